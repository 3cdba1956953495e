/*
 * Places two child widgets by the width offered. heightForWidth reports the height to the parent's
 * layout and place() sets the geometry, both by the same breakpoint, so the two have to change
 * together.
 */
#include "ui/kit/columns.h"

#include <QEvent>

#include <algorithm>

namespace quorvel {

namespace {

int columnsChildHeight(const QWidget* child, int width) {
  const int wanted = child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
  // An invalid size hint has height -1; the 0 keeps it from becoming a negative height.
  return std::max({0, wanted, child->minimumHeight()});
}

}  // namespace

TTwoColumns::TTwoColumns(QWidget* first, QWidget* second, Spacing spacing, QWidget* parent)
    : KitWidget(parent), _first(first), _second(second), _spacing(spacing) {
  // Both blocks now belong to this widget, which deletes them with itself.
  _first->setParent(this);
  _second->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int TTwoColumns::heightForWidth(int width) const {
  if (sideBySideAt(width)) {
    const int column = (width - _spacing.columnGap) / 2;
    return std::max(columnsChildHeight(_first, column), columnsChildHeight(_second, column));
  }
  return columnsChildHeight(_first, width) + _spacing.stackGap + columnsChildHeight(_second, width);
}

QSize TTwoColumns::sizeHint() const {
  const int width = _spacing.breakpoint;
  return {width, heightForWidth(width)};
}

void TTwoColumns::resizeEvent(QResizeEvent*) { place(); }

bool TTwoColumns::event(QEvent* event) {
  // A block that grew or shrank asks for a new height and a new placement.
  if (event->type() == QEvent::LayoutRequest) {
    // The parent may answer with the same size, and then no resize event follows, so place() is
    // called here too.
    updateGeometry();
    place();
  }
  return KitWidget::event(event);
}

void TTwoColumns::place() {
  const int full = width();
  if (sideBySideAt(full)) {
    const int column = (full - _spacing.columnGap) / 2;
    _first->setGeometry(0, 0, column, columnsChildHeight(_first, column));
    // The second column takes the pixel lost in halving: at 701 wide, 677 is split into 338 and
    // 339.
    _second->setGeometry(column + _spacing.columnGap, 0, full - column - _spacing.columnGap,
                         columnsChildHeight(_second, full - column - _spacing.columnGap));
    return;
  }
  const int top = columnsChildHeight(_first, full);
  _first->setGeometry(0, 0, full, top);
  _second->setGeometry(0, top + _spacing.stackGap, full, columnsChildHeight(_second, full));
}

}  // namespace quorvel

#include "moc_columns.cpp"
