#pragma once

#include "design/kit_widget.h"
#include "desktop/pages/reader/mark_list_entries.h"

namespace quorvel {

class ReaderController;

// The filter chips, wrapping onto further lines; painted as one widget whose
// chips assistive technology sees as buttons. Left and Right move between
// chips, Space or Enter chooses one.
class MarkChipStrip : public KitWidget {
  Q_OBJECT
 public:
  explicit MarkChipStrip(ReaderController& reader, QWidget* parent = nullptr);
  void refresh();
  [[nodiscard]] const QList<MarkChip>& chipList() const { return _chips; }
  // Chooses the chip with that key; false when there is none.
  bool choose(const QString& key);
  [[nodiscard]] QRect chipRect(const QString& key) const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] int accessibleItemCount() const override { return int(_chips.size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  [[nodiscard]] QList<QRectF> layoutFor(int width) const;
  [[nodiscard]] QString textOf(const MarkChip& chip) const;
  [[nodiscard]] int chipAt(QPoint point) const;

  ReaderController& _reader;
  QList<MarkChip> _chips;
  int _hovered = -1;
  int _focused = 0;
};

}  // namespace quorvel
