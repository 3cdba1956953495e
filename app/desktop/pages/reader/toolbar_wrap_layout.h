#pragma once

// The markup toolbar's row: its groups sit side by side from the left and
// wrap onto further lines when the bar is too narrow; the trailing group
// (paging and zoom) keeps to the right end of the line it lands on. The row
// answers its height for a width, so the bar grows a line instead of
// squeezing or clipping its groups when the annotations panel takes room.

#include <QLayout>
#include <QList>

namespace quorvel {

class ToolbarWrapLayout : public QLayout {
 public:
  explicit ToolbarWrapLayout(QWidget* parent = nullptr);
  ~ToolbarWrapLayout() override;

  // The group at the right end; every other item is a leading group.
  void setTrailing(QWidget* widget);
  // Puts a leading group before the trailing one, after those added so far.
  void addLeading(QWidget* widget);

  void addItem(QLayoutItem* item) override;
  [[nodiscard]] int count() const override { return int(_items.size()); }
  [[nodiscard]] QLayoutItem* itemAt(int index) const override { return _items.value(index); }
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize minimumSize() const override;
  [[nodiscard]] QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (moving them when `apply`); gives the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> _items;
  QLayoutItem* _trailing = nullptr;
};

}  // namespace quorvel
