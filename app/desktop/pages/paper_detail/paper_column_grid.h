#pragma once

// A grid of equally wide cells whose number of columns follows the width it
// is given: the stat cards of the citations tab and the reference rows of the
// references tab. Cells run left to right and wrap; each line is as high as
// its highest cell, and the grid answers its height for a width.

#include <QList>
#include <QWidget>

#include <functional>

namespace quorvel {

class PaperColumnGrid : public QWidget {
  Q_OBJECT
 public:
  // The number of columns for a width; clamped to at least 1.
  using Columns = std::function<int(int width)>;
  PaperColumnGrid(Columns columns, int gap, QWidget* parent = nullptr);

  // Takes the cell over.
  void addCell(QWidget* cell);
  // Takes the cells over in this order; cells left out are no longer laid
  // out here (the caller disposes of them).
  void setCells(const QList<QWidget*>& cells);
  // Every line as high as the highest cell of all (the cards of one row of
  // three keep one height).
  void setEqualHeights(bool equal);
  [[nodiscard]] int columnsFor(int width) const;
  [[nodiscard]] const QList<QWidget*>& cells() const { return _cells; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Places the cells for `width` when `apply`; gives the height taken.
  int arrange(int width, bool apply) const;

  Columns _columns;
  int _gap;
  bool _equalHeights = false;
  QList<QWidget*> _cells;
};

}  // namespace quorvel
