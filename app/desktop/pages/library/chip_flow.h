#pragma once

// Child widgets flowing in rows across the width at their natural sizes, a
// fixed gap apart both ways; its height follows its width. The rail's tags
// and the chips of the filters in force both wrap so.

#include <QWidget>

namespace quorvel {

class ChipFlow : public QWidget {
  Q_OBJECT
 public:
  explicit ChipFlow(int gap, QWidget* parent = nullptr);

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return place(width, false); }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Lays the children out at `width` when `apply`; gives the height used.
  int place(int width, bool apply) const;

  int _gap;
};

}  // namespace quorvel
