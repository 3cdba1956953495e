/*
 * Places child widgets in lines by hand, without a QLayout. One routine, arrange, both measures
 * and places, so the height given to the parent layout and the geometry given to the cells come
 * from the same arithmetic. Resizes, new cell lists and layout requests from cells lead to a
 * placing pass; height queries only measure.
 */
#include "desktop/pages/paper_detail/paper_column_grid.h"

#include <QEvent>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {
int cellHeight(const QWidget* cell, int width) {
  return cell->hasHeightForWidth() ? cell->heightForWidth(width) : cell->sizeHint().height();
}
}  // namespace

PaperColumnGrid::PaperColumnGrid(Columns columns, int gap, QWidget* parent)
    : QWidget(parent), _columns(std::move(columns)), _gap(gap) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void PaperColumnGrid::addCell(QWidget* cell) {
  cell->setParent(this);
  _cells.append(cell);
  cell->show();
  updateGeometry();
}

void PaperColumnGrid::setCells(const QList<QWidget*>& cells) {
  _cells = cells;
  for (QWidget* cell : _cells) {
    if (cell->parentWidget() != this) cell->setParent(this);
    cell->show();
  }
  // Placed at once, since a changed list at an unchanged width brings no resize event.
  arrange(width(), true);
  updateGeometry();
}

void PaperColumnGrid::setEqualHeights(bool equal) {
  _equalHeights = equal;
  updateGeometry();
}

int PaperColumnGrid::columnsFor(int width) const { return std::max(1, _columns(width)); }

int PaperColumnGrid::arrange(int width, bool apply) const {
  if (_cells.isEmpty()) return 0;
  const int columns = columnsFor(width);
  // Gaps lie between columns only: width 720, gap 12 and 3 columns give (720 - 24) / 3 = 232, with
  // cells at x 0, 244 and 488. A width smaller than the gaps gives 0, not a negative size.
  const int cellWidth = std::max(0, (width - (columns - 1) * _gap) / columns);
  int tallest = 0;
  if (_equalHeights) {
    for (const QWidget* cell : _cells) tallest = std::max(tallest, cellHeight(cell, cellWidth));
  }
  int y = 0;
  for (qsizetype start = 0; start < _cells.size(); start += columns) {
    const qsizetype end = std::min<qsizetype>(start + columns, _cells.size());
    int lineHeight = tallest;
    if (!_equalHeights) {
      for (qsizetype i = start; i < end; ++i)
        lineHeight = std::max(lineHeight, cellHeight(_cells[i], cellWidth));
    }
    if (apply) {
      for (qsizetype i = start; i < end; ++i) {
        const int column = static_cast<int>(i - start);
        _cells[i]->setGeometry(column * (cellWidth + _gap), y, cellWidth, lineHeight);
      }
    }
    // No gap follows the last line, so y ends as the exact height of the grid.
    y += lineHeight + (end < _cells.size() ? _gap : 0);
  }
  return y;
}

int PaperColumnGrid::heightForWidth(int width) const { return arrange(width, false); }

QSize PaperColumnGrid::sizeHint() const {
  const int w = width() > 0 ? width() : 480;
  return {w, heightForWidth(w)};
}

void PaperColumnGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(width(), true);
}

bool PaperColumnGrid::event(QEvent* event) {
  // A cell that changed its size asks its parent to lay out again.
  if (event->type() == QEvent::LayoutRequest) {
    arrange(width(), true);
    // New cell sizes may change the grid's own height, so the parent layout has to ask again.
    updateGeometry();
  }
  return QWidget::event(event);
}

}  // namespace quorvel

#include "moc_paper_column_grid.cpp"
