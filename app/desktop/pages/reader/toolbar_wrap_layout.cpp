/*
 * Keeps the groups in one list with the trailing group last, and works out lines from that list
 * whenever a height or a placement is asked for. Measuring and placing share a single pass, so the
 * height promised for a width matches the lines that are laid out. Hidden groups are skipped
 * throughout and take neither room nor a gap. Changes to the list invalidate the layout so that
 * the parent asks again.
 */
#include "desktop/pages/reader/toolbar_wrap_layout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace quorvel {

ToolbarWrapLayout::ToolbarWrapLayout(QWidget* parent) : QLayout(parent) {}

// Deletes the layout items only; the widgets belong to their parent widget.
ToolbarWrapLayout::~ToolbarWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

// Meant to be called once: a second call would leave the earlier group in the list as a leading
// one.
void ToolbarWrapLayout::setTrailing(QWidget* widget) {
  addChildWidget(widget);
  _trailing = new QWidgetItem(widget);
  _items.append(_trailing);
  invalidate();
}

void ToolbarWrapLayout::addLeading(QWidget* widget) {
  addChildWidget(widget);
  auto* item = new QWidgetItem(widget);
  // With A, B and the trailing T in the list, a new group goes in at index 2, giving A, B, new, T.
  const qsizetype at = _trailing ? _items.indexOf(_trailing) : _items.size();
  _items.insert(at, item);
  invalidate();
}

void ToolbarWrapLayout::addItem(QLayoutItem* item) {
  const qsizetype at = _trailing ? _items.indexOf(_trailing) : _items.size();
  _items.insert(at, item);
  invalidate();
}

QLayoutItem* ToolbarWrapLayout::takeAt(int index) {
  if (index < 0 || index >= _items.size()) return nullptr;
  QLayoutItem* item = _items.takeAt(index);
  // The caller now owns the item and may delete it, so no pointer to it may stay behind.
  if (item == _trailing) _trailing = nullptr;
  invalidate();
  return item;
}

int ToolbarWrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize ToolbarWrapLayout::minimumSize() const {
  // As narrow as the widest group: everything else wraps.
  QSize size;
  for (const QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    size = size.expandedTo(item->minimumSize());
  }
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize ToolbarWrapLayout::sizeHint() const {
  // One line with every group.
  int width = 0;
  int height = 0;
  int shown = 0;
  for (const QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += hint.width();
    height = std::max(height, hint.height());
    ++shown;
  }
  // Gaps go between shown groups only: widths 100, 80 and 60 with spacing 4 make 248. The lower
  // bound covers a row with nothing shown.
  width += spacing() * std::max(0, shown - 1);
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void ToolbarWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int ToolbarWrapLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int gap = std::max(0, spacing());
  // Lines of items, each line as tall as its tallest item.
  struct Line {
    QList<QLayoutItem*> items;
    int height = 0;
  };
  QList<Line> lines(1);
  int x = 0;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // A group wider than the row is narrowed to fit it.
    const int width = std::min(hint.width(), area.width());
    // In a row of 200 with gap 4, groups of 100 and 80 reach 184; a third of 60 would reach 248
    // and starts a new line. The first group of a line is accepted whatever its width.
    if (!lines.last().items.isEmpty() && x + gap + width > area.width()) {
      lines.append(Line{});
      x = 0;
    }
    x += (lines.last().items.isEmpty() ? 0 : gap) + width;
    lines.last().items.append(item);
    lines.last().height = std::max(lines.last().height, hint.height());
  }
  int y = area.top();
  int used = 0;
  for (const Line& line : lines) {
    if (line.items.isEmpty()) continue;
    int left = area.left();
    // QRect's right edge is its last pixel inside, hence the added 1: in a row from 0 to 199 a
    // trailing group of 60 starts at 140. It gives way to the right if the groups before it reach
    // further.
    for (QLayoutItem* item : line.items) {
      const QSize hint = item->sizeHint();
      const int width = std::min(hint.width(), area.width());
      // The trailing group keeps to the right end of its line.
      const int at = item == _trailing ? std::max(left, area.right() + 1 - width) : left;
      // Groups lower than their line are centred in its height.
      if (apply) item->setGeometry(QRect(at, y + (line.height - hint.height()) / 2, width, hint.height()));
      left = at + width + gap;
    }
    y += line.height + gap;
    // The gap is counted between lines and not after the last: lines of 30 and 24 with gap 4 use
    // 58.
    used += (used ? gap : 0) + line.height;
  }
  const QMargins margins = contentsMargins();
  return used + margins.top() + margins.bottom();
}

}  // namespace quorvel
