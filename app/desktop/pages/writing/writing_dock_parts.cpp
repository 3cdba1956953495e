/*
 * Lays out and paints the pane's small widgets, taking their colours from the design tokens again
 * at each paint. A pill fixes its size once, from its label and icons, and its paint places them
 * in the room set aside then, so the widths in the two places have to change together. Mouse, key
 * and accessibility presses on a pill meet in one function, which runs the action from the event
 * loop. State setters store a flag and ask for a repaint; the flag is read when painting.
 */
#include "desktop/pages/writing/writing_dock_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/writing/assistant_answer.h"

namespace quorvel {

// Each takeAt(0) moves the remaining items up and hands over the one taken, until an empty layout
// returns null. An inner layout is its own item, so it is emptied first and then goes with the
// item. The outer layout stays and can be filled again.
void clearDockLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QLayout* inner = item->layout()) clearDockLayout(inner);
    // Null for a spacer or an inner layout, where delete does nothing. A widget goes at once
    // rather than through deleteLater, so a widget's own event handler must not clear the layout
    // that holds it.
    delete item->widget();
    delete item;
  }
}

// ---- DockBand ------------------------------------------------------------------------------

void DockBand::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  painter.fillRect(rect(), t.chrome);
  painter.fillRect(QRect(0, _lineBelow ? height() - 1 : 0, width(), 1), t.divider);
}

// ---- QuestionBubble ------------------------------------------------------------------------

QuestionBubble::QuestionBubble(const QString& text, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // Stretch 12 against the label's 88: a row 500 wide leaves 60 empty on the left and gives the
  // label 440, as far as its size limits allow.
  row->addStretch(12);
  _label = assistantLabel(text, QuorvelType::of(this).sans(13), this);
  _label->setContentsMargins(12, 8, 12, 8);
  row->addWidget(_label, 88);
}

void QuestionBubble::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  // Painted by the parent at the label's geometry, behind the label, so the label's content
  // margins of 12 and 8 serve as the bubble's padding.
  paintBox(painter, QRectF(_label->geometry()), Radii{12, 12, 3, 12}, t.fill);
}

// ---- DockPill ------------------------------------------------------------------------------

DockPill::DockPill(QString label, Icon leading, Icon trailing, double height, std::function<void()> onTap,
                   const QString& tooltip, QWidget* parent)
    : KitWidget(parent),
      _label(std::move(label)),
      _leading(leading),
      _trailing(trailing),
      _height(height),
      _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(_label);
  if (!tooltip.isEmpty()) setToolTip(plainToolTip(tooltip));
  const QuorvelTextStyle style = type().sans(12);
  // The 20 is 10 of padding at each end. A label 80.3 wide with both icons comes to 130.3 and a
  // fixed width of 131; painting then runs the text from 26 to 109, which is 83 for the 80.3 it
  // needs.
  double width = textWidth(_label, style) + 20;
  if (!_leading.isNull()) width += 16;
  if (!_trailing.isNull()) width += 14;
  // Rounded up: a width cut to the whole pixel below elides the label.
  setFixedSize(int(std::ceil(std::min(width, 260.0))), int(_height));
}

void DockPill::setExpanded(bool expanded) {
  _expanded = expanded;
  update();
}

QAccessible::State DockPill::accessibleState() const {
  QAccessible::State state;
  // A trailing icon is what marks a pill as one that opens something.
  state.expandable = !_trailing.isNull();
  state.expanded = _expanded;
  return state;
}

QStringList DockPill::accessibleActionNames() const { return pressActionWhile(bool(_onTap)); }

void DockPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // Half a pixel in, so that a one-pixel border is not cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  paintBox(painter, box, _height / 2, isHovered() || _expanded ? t.rowHover : t.surface, t.border);
  double x = 10;
  if (!_leading.isNull()) {
    paintIcon(painter, QRectF(x - 2, 0, 16, height()), _leading, 12, t.accent);
    x += 16;
  }
  const double right = _trailing.isNull() ? width() - 10 : width() - 22;
  paintText(painter, QRectF(x, 0, right - x, height()), _label, type().sans(12, {.colour = t.inkSecondary}),
            {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  if (!_trailing.isNull())
    paintIcon(painter, QRectF(width() - 20, 0, 12, height()), _trailing, 11, t.inkTertiary);
}

void DockPill::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the pill and released outside it does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void DockPill::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    tap();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void DockPill::tap() {
  if (!_onTap) return;
  // The job holds its own copy of the action, which stays whole even if the action deletes this
  // pill. With the pill as context, the job is dropped when the pill goes first.
  QTimer::singleShot(0, this, [run = _onTap] { run(); });
}

// ---- ComposerBox ---------------------------------------------------------------------------

void ComposerBox::setDrafting(bool drafting) {
  _drafting = drafting;
  update();
}

void ComposerBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  // The inset of 3.5 leaves room for the glow, which reaches 3 beyond the box. Its radius of 15 is
  // the box's 12 plus those 3, which keeps the corners concentric.
  const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
  if (_drafting) paintBox(painter, box.adjusted(-3, -3, 3, 3), 15, withAlpha(t.accent, 0.10));
  paintBox(painter, box, 12, t.surface, _drafting ? withAlpha(t.accent, 0.55) : t.border);
}

// ---- layout helpers ------------------------------------------------------------------------

std::pair<QWidget*, QHBoxLayout*> chipLead(AssistantFlow* flow, const QString& text,
                                           const QuorvelTextStyle& style) {
  auto* group = new QWidget(flow);
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(dockmetrics::kChipGap);
  QLabel* label = assistantLabel(text, style, group, false);
  label->setFixedHeight(dockmetrics::kChipHeight);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(label);
  // The group enters the flow holding the word alone; the caller adds the chip to the returned
  // row.
  flow->add(group);
  return {group, row};
}

// No parent is passed on, as `context` serves for type and colour alone: the caller has to place
// the label where something owns it.
QLabel* priceLabel(const QString& text, QWidget* context) {
  return assistantLabel(text,
                        QuorvelType::of(context).mono(10, {.colour = QuorvelTokens::of(context).onAccent}),
                        nullptr, false);
}

}  // namespace quorvel
