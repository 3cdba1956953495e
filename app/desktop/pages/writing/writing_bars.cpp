/*
 * Builds the tooltip texts for the writing page's actions and implements the button its bars are
 * made of. A button's appearance comes from one look value, and refresh() turns that value, the
 * action and the hover or focus state into focus policy, cursor, tooltip and two colour
 * animations. paintEvent() then draws from the animated colours and the look. Mouse, keyboard and
 * accessibility activation all meet in press(), which checks again that the button can act.
 */
#include "desktop/pages/writing/writing_bars.h"

#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "design/surface_colours.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_sidebar.h"
#include "models/wire/writing_wire.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// ---- tooltips

QString compileTooltip(WritingFormat format, bool engineAvailable,
                       const std::optional<QString>& engineMessage, bool online) {
  // A missing engine is reported before a lost connection, since reconnecting would not make
  // compiling possible. An absent message and an empty one both fall back to the generic text.
  if (!engineAvailable)
    return engineMessage && !engineMessage->isEmpty() ? *engineMessage
                                                      : QStringLiteral("No compiler on this server");
  if (!online) return QStringLiteral("Compiling needs a connection");
  const QString verb =
      format.value() == WritingFormat::typst ? QStringLiteral("Compile") : QStringLiteral("Compile PDF");
  return verb + QStringLiteral(" (") + shortcutLabel(QStringLiteral("⏎")) + u')';
}

QString citeTooltip(bool canCite) {
  return canCite ? QStringLiteral("Cite (") + shortcutLabel(QStringLiteral("C"), true) + u')'
                 : QStringLiteral("Citing needs an editable file");
}

QString exportTooltip(bool online) {
  return online ? QStringLiteral("Export as PDF or DOCX") : QStringLiteral("Exporting needs a connection");
}

// Returns no text while online, so a caller has to handle the empty optional as well as the
// offline explanation.
std::optional<QString> historyTooltip(bool online) {
  if (online) return std::nullopt;
  return QStringLiteral("Version history needs a connection");
}

QString checkTooltip(const std::optional<QString>& blocked, const std::optional<QString>& target,
                     qint64 price) {
  // Presence alone decides here: a blocked reason that is set but empty still replaces the normal
  // text.
  if (blocked) return *blocked;
  // arg() binds to the last literal only, before the pieces are joined. A target named "a%1.typ"
  // therefore keeps its "%1", and the price lands in the price slot.
  return QStringLiteral("Check ") + target.value_or(QStringLiteral("this file")) +
         QStringLiteral(" against the library now \u00B7 %1 CR per pass").arg(price);
}

QString suggestTooltip(const std::optional<QString>& blocked, qint64 price) {
  if (blocked) return *blocked;
  return QStringLiteral("Suggest as I type \u00B7 %1 CR per pass, accepting is free").arg(price);
}

namespace {

constexpr double kBarButtonHeight = WritingBarButton::kHeight;
constexpr double kBarIconSize = 14;
constexpr double kBarGap = 6;
constexpr double kBarInset = 9;
constexpr double kToolSize = 28;
constexpr double kToolCell = 30;
constexpr double kToolIconSize = 15;

QuorvelTextStyle barLabelStyle(const QuorvelType& type, const QColor& colour) {
  return type.sans(12.5, {.colour = colour, .weight = 500});
}

QuorvelTextStyle barBadgeStyle(const QuorvelType& type) {
  return type.mono(10, {.colour = type.tokens().onAccent, .weight = 600});
}

// The pill is the text width plus 10, but at least 16 wide so a single digit stays round: text 5
// wide gives 16, text 14 wide gives 24. sizeHint() and paintEvent() both use this, which keeps the
// reserved and drawn widths equal.
QSizeF badgeSize(const QuorvelType& type, int count) {
  const QuorvelTextStyle style = barBadgeStyle(type);
  return {std::max(16.0, textWidth(QString::number(count), style) + 10), 16};
}

}  // namespace

// ---- WritingBarButton

WritingBarButton::WritingBarButton(QWidget* parent) : KitWidget(parent) {
  setFocusRingShape(8, 3, 0.22);
  setFixedHeight(int(kBarButtonHeight));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  refresh();
}

// Replaces the whole look, including the active flag, so a value set earlier through setActive()
// is lost unless the new look carries it. Height and focus ring change only when switching between
// tool and bar shape. updateGeometry() is needed because the width policy is Fixed and a new label
// or badge alters sizeHint().
void WritingBarButton::setLook(const Look& look) {
  if (look == _look) return;
  const bool shapeChanged = look.tool != _look.tool;
  _look = look;
  if (shapeChanged) {
    setFocusRingShape(8, _look.tool ? 2 : 3, 0.22);
    setFixedHeight(int(_look.tool ? kToolSize : kBarButtonHeight));
  }
  refresh();
  updateGeometry();
}

// Active affects colours and accessibility state but not size, so no geometry update is needed.
void WritingBarButton::setActive(bool active) {
  if (active == _look.active) return;
  _look.active = active;
  refresh();
}

// Swapping one action for another changes nothing visible; only gaining or losing an action calls
// for a refresh.
void WritingBarButton::setAction(Action action) {
  const bool was = bool(_action);
  _action = std::move(action);
  if (was != bool(_action)) refresh();
}

bool WritingBarButton::isHighlighted() const { return isActionable() && (isHovered() || focusShown()); }

// The tool shape takes precedence over boxed. A plain button, neither tool nor boxed, ignores the
// active flag and shows a fill only while highlighted.
QColor WritingBarButton::fillTarget() const {
  const QuorvelTokens& t = tokens();
  if (_look.tool)
    return _look.active ? t.chromeSelected : (isHighlighted() ? t.fill : QColor(Qt::transparent));
  if (_look.boxed) return _look.active ? accentSubtle(t) : (isHighlighted() ? t.fill : t.surface);
  return isHighlighted() ? t.fill : QColor(Qt::transparent);
}

QColor WritingBarButton::borderTarget() const {
  const QuorvelTokens& t = tokens();
  if (!_look.boxed || _look.tool) return QColor(Qt::transparent);
  return _look.active ? withAlpha(t.accent, 0.3) : t.border;
}

// Must add up the same insets, gaps and text widths that paintEvent() steps through, or content
// would be cut off. A label 40 wide with no badge gives 9 + 14 + 6 + 40 + 9 = 78. With an icon
// alone, the width is at least the bar height, so the button is never narrower than it is tall.
QSize WritingBarButton::sizeHint() const {
  if (_look.tool) return {int(kToolCell), int(kToolSize)};
  double width = kBarInset + kBarIconSize;
  if (!_look.label.isEmpty()) width += kBarGap + textWidth(_look.label, barLabelStyle(type(), tokens().ink));
  if (_look.badge) width += kBarGap + badgeSize(type(), *_look.badge).width();
  width += kBarInset;
  if (_look.label.isEmpty() && !_look.badge) width = std::max(width, kBarButtonHeight);
  return {int(std::ceil(width)), int(kBarButtonHeight)};
}

QAccessible::State WritingBarButton::accessibleState() const {
  QAccessible::State state;
  state.disabled = !isActionable();
  // Only tools and boxed buttons with a badge are announced as toggles; for the rest, the active
  // flag is not exposed.
  if (_look.tool || (_look.boxed && _look.badge)) {
    state.checkable = true;
    state.checked = _look.active;
  }
  return state;
}

QString WritingBarButton::accessibleFallbackName() const {
  if (!_look.accessibleLabel.isEmpty()) return _look.accessibleLabel;
  return _look.label.isEmpty() ? _look.tooltip : _look.label;
}

void WritingBarButton::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) press();
}

void WritingBarButton::press() {
  if (isActionable()) runAction(_action);
}

void WritingBarButton::refresh() {
  const bool enabled = isActionable();
  // A formatting tool is reached by Tab; a click leaves the keyboard with
  // the editor it formats.
  setFocusPolicy(enabled ? (_look.tool ? Qt::TabFocus : Qt::StrongFocus) : Qt::NoFocus);
  // Changing the focus policy does not take away focus already held, so a button that stops being
  // actionable gives it up here.
  if (!enabled && hasFocus()) clearFocus();
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setToolTip(plainToolTip(_look.tooltip));
  animate(_fill, fillTarget());
  animate(_border, borderTarget());
  update();
}

void WritingBarButton::interactionChanged() { refresh(); }

void WritingBarButton::themeChanged() {
  refresh();
  // refresh() has just started fades towards the new theme's colours; jumping to the targets makes
  // the switch immediate.
  _fill.jumpTo(fillTarget());
  _border.jumpTo(borderTarget());
}

void WritingBarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity());
  const QuorvelTokens& t = tokens();
  if (_look.tool) {
    // The 28-pixel square is centred in its 30-pixel cell, leaving one pixel on each side.
    const QRectF square((width() - kToolSize) / 2, 0, kToolSize, kToolSize);
    paintBox(painter, square, 8, _fill.value());
    paintIcon(painter, square, _look.icon, kToolIconSize,
              _look.active || isHighlighted() ? t.accentHover : t.inkSecondary);
    return;
  }
  // The half-pixel inset puts a one-pixel border on pixel centres, so it stays sharp with
  // antialiasing.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, _fill.value(), _border.value());

  QColor ink = t.inkSecondary;
  QColor labelInk = _look.boxed ? t.ink : t.inkSecondary;
  if (!_look.boxed && isHighlighted()) ink = labelInk = t.accentHover;
  // Applied last, so a custom icon colour outranks the hover colour, while the label keeps its own
  // ink.
  if (_look.iconColour) ink = t.*_look.iconColour;

  const double midY = height() / 2.0;
  // A lone icon is centred; otherwise content runs from the left inset, and x moves along past
  // each piece drawn.
  double x = _look.label.isEmpty() && !_look.badge ? (width() - kBarIconSize) / 2 : kBarInset;
  paintIcon(painter, QRectF(x, midY - kBarIconSize / 2, kBarIconSize, kBarIconSize), _look.icon, kBarIconSize,
            ink);
  x += kBarIconSize;
  if (!_look.label.isEmpty()) {
    x += kBarGap;
    const QuorvelTextStyle style = barLabelStyle(type(), labelInk);
    const double w = textWidth(_look.label, style);
    paintText(painter, QRectF(x, 0, w + 1, height()), _look.label, style,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    x += w;
  }
  if (_look.badge) {
    x += kBarGap;
    const QSizeF size = badgeSize(type(), *_look.badge);
    const QRectF pill(x, midY - size.height() / 2, size.width(), size.height());
    paintBox(painter, pill, size.height() / 2, t.accent);
    paintText(painter, pill, QString::number(*_look.badge), barBadgeStyle(type()),
              {.alignment = Qt::AlignCenter, .wrap = false});
  }
}

void WritingBarButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Releasing outside the button cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

void WritingBarButton::keyPressEvent(QKeyEvent* event) {
  if (isActionable() && isActivationKey(event)) {
    event->accept();
    press();
    return;
  }
  // Other keys, and activation keys on a button that cannot act, go to the base class.
  KitWidget::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_writing_bars.cpp"
