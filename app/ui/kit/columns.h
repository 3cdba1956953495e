#pragma once

// Two blocks of a tablet page: side by side in equal columns, both at the
// top, when the width offered reaches the breakpoint; else stacked, the first
// above the second.

#include "design/kit_widget.h"

namespace quorvel {

class TTwoColumns : public KitWidget {
  Q_OBJECT
 public:
  struct Spacing {
    int breakpoint = 640;
    int columnGap = 24;  // between the columns side by side
    int stackGap = 24;   // between the blocks stacked
  };
  TTwoColumns(QWidget* first, QWidget* second, Spacing spacing, QWidget* parent = nullptr);

  [[nodiscard]] bool sideBySideAt(int width) const { return width >= _spacing.breakpoint; }
  [[nodiscard]] bool sideBySide() const { return sideBySideAt(width()); }
  [[nodiscard]] QWidget* first() const { return _first; }
  [[nodiscard]] QWidget* second() const { return _second; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void place();
  QWidget* _first;
  QWidget* _second;
  Spacing _spacing;
};

}  // namespace quorvel
