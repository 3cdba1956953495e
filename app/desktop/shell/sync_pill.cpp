/*
 * Turns the sync state into a short text with a tone and paints it as a dot and words in a small
 * badge. syncPillStatus makes the choice from plain counts and flags; setStatus stores a result
 * and asks for a new size and a repaint. Size, colours and accessible name are worked out from the
 * stored status when asked for. The press handler alone decides whether the badge acts as a
 * button, for mouse, keyboard and assistive technology alike.
 */
#include "desktop/shell/sync_pill.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "desktop/widgets/chrome_badge_style.h"

namespace quorvel {

QString syncPillToneName(SyncPillTone tone) {
  switch (tone) {
    case SyncPillTone::synced:
      return QStringLiteral("synced");
    case SyncPillTone::syncing:
      return QStringLiteral("syncing");
    case SyncPillTone::pending:
      return QStringLiteral("pending");
    case SyncPillTone::conflict:
      return QStringLiteral("conflict");
    case SyncPillTone::offline:
      return QStringLiteral("offline");
  }
  return {};
}

QString toString(const SyncPillStatus& status) {
  return QStringLiteral("SyncPillStatus(%1, %2)").arg(status.text, syncPillToneName(status.tone));
}

// Offline is tested first, so 2 conflicts, a running sync and 3 queued writes still read "OFFLINE
// · 3 WAITING". The same counts online and idle give "2 CONFLICTS", and the queued writes go
// unmentioned until the conflicts are gone.
SyncPillStatus syncPillStatus(qsizetype conflicts, bool online, bool syncing, qsizetype queued) {
  if (!online) {
    if (queued <= 0) return {QStringLiteral("OFFLINE"), SyncPillTone::offline};
    return {QStringLiteral("OFFLINE · %1 WAITING").arg(queued), SyncPillTone::offline};
  }
  if (syncing) return {QStringLiteral("SYNCING…"), SyncPillTone::syncing};
  if (conflicts > 0)
    return {QStringLiteral("%1 CONFLICT%2").arg(conflicts).arg(conflicts == 1 ? "" : "S"),
            SyncPillTone::conflict};
  if (queued > 0) return {QStringLiteral("%1 WAITING TO SYNC").arg(queued), SyncPillTone::pending};
  return {QStringLiteral("SYNCED"), SyncPillTone::synced};
}

SyncPill::SyncPill(QWidget* parent) : KitWidget(parent) {
  setToolTip(QStringLiteral("Offline and sync"));
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SyncPill::setStatus(const SyncPillStatus& status) {
  if (_status == status) return;
  _status = status;
  // The size hint depends on the text, so the layout has to ask again; a repaint alone would keep
  // the old width.
  updateGeometry();
  update();
}

void SyncPill::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  setCursor(_onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A pill that opens something is a Tab stop; a click leaves the focus.
  setFocusPolicy(_onPressed ? Qt::TabFocus : Qt::NoFocus);
  setFocusRingShape(kChromeBadge.radius, 2, 0.22);
  update();
}

void SyncPill::keyPressEvent(QKeyEvent* event) {
  if (_onPressed && isActivationKey(event)) {
    event->accept();
    // The handler runs from a copy because it may replace the stored one or destroy the pill;
    // nothing of the pill is touched afterwards.
    const auto run = _onPressed;
    run();
    return;
  }
  KitWidget::keyPressEvent(event);
}

QSize SyncPill::sizeHint() const {
  const QFontMetricsF metrics(type().mono(kChromeBadge.statusSize).font());
  // The same offsets place the text in paintEvent, so a change there must be made here too or the
  // text is cut off. Rounding up matters because text widths are fractional: 83.2 becomes 84.
  const double width = kChromeBadge.padding * 2 + kChromeBadge.dot + kChromeBadge.dotGap +
                       metrics.horizontalAdvance(_status.text);
  return {static_cast<int>(std::ceil(width)), static_cast<int>(kChromeBadge.height)};
}

QAccessible::Role SyncPill::accessibleRole() const {
  return pressable() ? QAccessible::Button : QAccessible::StaticText;
}

QString SyncPill::accessibleFallbackName() const {
  return QStringLiteral("Offline and sync: ") + _status.text;
}

void SyncPill::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction() && _onPressed) _onPressed();
}

QColor SyncPill::textColour() const {
  const auto& t = tokens();
  switch (_status.tone) {
    case SyncPillTone::synced:
    case SyncPillTone::syncing:
      return t.inkSecondary;
    case SyncPillTone::pending:
    case SyncPillTone::conflict:
    case SyncPillTone::offline:
      return t.warningInk;
  }
  return t.inkSecondary;
}

// Pending and offline share both the gold dot and the text colour, so only the words tell them
// apart. A conflict paints the dot in the colour of its text.
QColor SyncPill::dotColour() const {
  const auto& t = tokens();
  switch (_status.tone) {
    case SyncPillTone::synced:
      return t.success;
    case SyncPillTone::syncing:
      return t.accent;
    case SyncPillTone::pending:
    case SyncPillTone::offline:
      return t.gold;
    case SyncPillTone::conflict:
      return t.warningInk;
  }
  return t.success;
}

void SyncPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, (height() - kChromeBadge.height) / 2, width(), kChromeBadge.height);
  if (pressable() && isHovered()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().border);
    painter.drawRoundedRect(box, kChromeBadge.radius, kChromeBadge.radius);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(dotColour());
  painter.drawEllipse(QRectF(kChromeBadge.padding, box.center().y() - kChromeBadge.dot / 2, kChromeBadge.dot,
                             kChromeBadge.dot));
  const QuorvelTextStyle style = type().mono(kChromeBadge.statusSize, {.colour = textColour()});
  painter.setFont(style.font());
  painter.setPen(style.colour);
  const double left = kChromeBadge.padding + kChromeBadge.dot + kChromeBadge.dotGap;
  painter.drawText(QRectF(left, box.top(), width() - left, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   _status.text);
}

void SyncPill::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the pill does not count as a press, so a click can be called off by moving
  // away.
  if (event->button() == Qt::LeftButton && _onPressed && rect().contains(event->position().toPoint())) {
    const auto run = _onPressed;
    run();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

}  // namespace quorvel

#include "moc_sync_pill.cpp"
