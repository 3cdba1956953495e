/*
 * Lays its items out from their size hints, without a layout object. `place` does all the work: it
 * breaks the items into lines, then sets geometry on a resize or merely adds up the height when
 * asked for one, so both answers agree.
 */
#include "desktop/pages/paper_detail/paper_flow_row.h"

#include <algorithm>

namespace quorvel {

PaperFlowRow::PaperFlowRow(int gap, int lineGap, bool alignEnd, QWidget* parent)
    : QWidget(parent), _gap(gap), _lineGap(lineGap), _alignEnd(alignEnd) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void PaperFlowRow::add(QWidget* item) {
  item->setParent(this);
  item->show();
  _items.append(item);
  updateGeometry();
}

QSize PaperFlowRow::sizeHint() const {
  int width = 0, height = 0;
  for (QWidget* item : _items) {
    width += item->sizeHint().width() + _gap;
    height = std::max(height, item->sizeHint().height());
  }
  // Every item added a gap, one too many; an empty row would go negative.
  return {std::max(0, width - _gap), height};
}

void PaperFlowRow::resizeEvent(QResizeEvent*) { place(width(), true); }

int PaperFlowRow::place(int width, bool apply) const {
  struct Line {
    QList<QWidget*> items;
    int width = 0, height = 0;
  };
  QList<Line> lines(1);
  for (QWidget* item : _items) {
    const QSize size = item->sizeHint();
    const int wanted = std::min(size.width(), width);
    // With width 100 and gap 4, items of 60 and 30 share a line (94); another of 10 would need 108
    // and wraps. The first item of a line is taken without this test.
    if (!lines.last().items.isEmpty() && lines.last().width + _gap + wanted > width) lines.append(Line());
    Line& target = lines.last();
    target.width += (target.items.isEmpty() ? 0 : _gap) + wanted;
    target.height = std::max(target.height, size.height());
    target.items.append(item);
  }
  int y = 0;
  for (const Line& line : lines) {
    int x = _alignEnd ? width - line.width : 0;
    for (QWidget* item : line.items) {
      const QSize size = item->sizeHint();
      const int w = std::min(size.width(), width);
      if (apply) item->setGeometry(x, y + (line.height - size.height()) / 2, w, size.height());
      x += w + _gap;
    }
    y += line.height + _lineGap;
  }
  return std::max(0, y - _lineGap);
}

}  // namespace quorvel
