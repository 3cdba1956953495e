#pragma once

// A row of widgets that wraps onto further lines: `gap` between items,
// `lineGap` between lines, each line aligned to the start or the end and its
// items centred on the line. An item wider than the row is cut to its width.

#include <QList>
#include <QWidget>

namespace quorvel {

class PaperFlowRow : public QWidget {
 public:
  PaperFlowRow(int gap, int lineGap, bool alignEnd, QWidget* parent = nullptr);

  // Takes the item into the row, after the others.
  void add(QWidget* item);

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return place(width, false); }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;

  int _gap, _lineGap;
  bool _alignEnd;
  QList<QWidget*> _items;
};

}  // namespace quorvel
