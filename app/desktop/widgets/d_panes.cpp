/*
 * Paints two kinds of pickable row and turns a left click or an accessible press into a call of
 * the row's callback. A tap doesn't change the selection: the owner calls setSelected, which
 * stores the flag and asks for a repaint. Painting and the reported accessible state both read
 * that flag, so the two agree. SelectableRow hosts a child widget in a layout, while NavRow
 * measures and draws its own label.
 */
#include "desktop/widgets/d_panes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/paint.h"

namespace quorvel {

namespace {
constexpr int kBar = 3;
}  // namespace

SelectableRow::SelectableRow(QWidget* child, bool selected, std::function<void()> onTap, QMargins padding,
                             QWidget* parent)
    : KitWidget(parent), _child(child), _selected(selected), _onTap(std::move(onTap)) {
  // The extra pixel at the bottom keeps the child off the divider drawn there. The default padding
  // of 12 gives a bottom margin of 13.
  auto* layout = new QVBoxLayout(this);
  // The 3-pixel bar is always reserved (the left inset is 3 + 11), so the
  // content does not move when the row is picked.
  layout->setContentsMargins(padding.left(), padding.top(), padding.right(), padding.bottom() + 1);
  if (child) {
    child->setParent(this);
    // Mouse events pass through the child to the row, so a click on the content counts as a tap on
    // the row. A button placed inside would get no clicks of its own.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(child);
  }
  setCursor(Qt::PointingHandCursor);
}

void SelectableRow::setSelected(bool selected) {
  _selected = selected;
  update();
}

QAccessible::State SelectableRow::accessibleState() const {
  QAccessible::State state;
  state.selectable = true;
  state.selected = _selected;
  return state;
}

void SelectableRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  // Selection is tested first, so a selected row looks the same with or without the pointer over
  // it.
  if (_selected)
    painter.fillRect(rect(), t.canvas);
  else if (isHovered())
    painter.fillRect(rect(), withAlpha(t.canvas, 0.6));
  // The bar stops one pixel short of the bottom to leave room for the divider. In a row 44 high it
  // covers y 0 to 42 and the divider takes y 43.
  if (_selected) painter.fillRect(QRect(0, 0, kBar, height() - 1), t.accent);
  painter.fillRect(QRect(0, height() - 1, width(), 1), t.divider);
}

// QWidget ignores a press by default, which would pass it to the parent. Accepting it here makes
// this row receive the matching release.
void SelectableRow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SelectableRow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // The release also arrives here after a drag off the row, so the position is checked before the
  // callback runs.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
    // Calls a copy, because the action may call setOnTap on this row and so replace the function
    // object while it is still running.
    const auto action = _onTap;
    action();
  }
}

void SelectableRow::doAccessibleAction(const QString& name) {
  if (name != QAccessibleActionInterface::pressAction() || !(_onTap)) return;
  const auto action = _onTap;
  action();
}

NavRow::NavRow(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : KitWidget(parent), _label(label), _selected(selected), _onTap(std::move(onTap)) {
  setFixedHeight(32);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void NavRow::setSelected(bool selected) {
  _selected = selected;
  update();
}

// The selected label is heavier as well as coloured, so its measured width can differ from the
// unselected one. Measuring and painting must both go through this method.
QuorvelTextStyle NavRow::style() const {
  const auto t = type();
  return _selected ? t.sans(13, {.colour = t.tokens().accent, .weight = 600})
                   : t.sans(13, {.colour = t.tokens().ink});
}

// The 18 pixels taken off are the 9 on each side that paintEvent leaves free. A row 160 wide has
// 142 for text. Change this, sizeHint and paintEvent together.
bool NavRow::isElided() const { return textElides(_label, style(), width() - 2 * 8 - 2, {.wrap = false}); }

// Rounds up so that a fractional text width still fits: 100.2 plus 18 gives 119.
QSize NavRow::sizeHint() const { return {int(std::ceil(textWidth(_label, style()) + 2 * 8 + 2)), 32}; }

QAccessible::State NavRow::accessibleState() const {
  QAccessible::State state;
  state.selectable = true;
  state.selected = _selected;
  return state;
}

void NavRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  // An idle, unselected row keeps this transparent fill and shows whatever lies behind it.
  QColor fill(Qt::transparent);
  if (_selected)
    fill = t.fill;
  else if (isHovered())
    fill = withAlpha(t.fill, 0.7);
  paintBox(painter, QRectF(rect()), 8, fill);
  paintText(painter, QRectF(rect()).adjusted(9, 0, -9, 0), _label, style(),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

void NavRow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void NavRow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
    const auto action = _onTap;
    action();
  }
}

void NavRow::doAccessibleAction(const QString& name) {
  if (name != QAccessibleActionInterface::pressAction() || !(_onTap)) return;
  const auto action = _onTap;
  action();
}

}  // namespace quorvel

#include "moc_d_panes.cpp"
