#pragma once

#include "design/kit_widget.h"

class QTextLayout;

namespace quorvel {

// What the panel shows while the paper has no marks: a round badge with the
// highlighter, a title, and a centred hint in which the note key is set in
// the monospace face.
class NothingMarkedView : public KitWidget {
  Q_OBJECT
 public:
  explicit NothingMarkedView(QWidget* parent = nullptr);
  // Title and hint as one plain text.
  [[nodiscard]] static QString text();
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the hint out in lines at most `width` wide; answers its height.
  double layoutHint(QTextLayout& layout, double width) const;
};

}  // namespace quorvel
