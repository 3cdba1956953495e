/*
 * Gives both rows a selection flag, a replaceable callback and the accessibility overrides that
 * report them. The callback serves pointer taps and the accessible press action alike, so setOnTap
 * changes both at once. Neither row selects itself when tapped; the owner has to call setSelected.
 */
#pragma once

// Two list rows of the desktop kit: SelectableRow, a full-width pickable row
// that marks the picked one with a bar at its left edge, and NavRow, a
// compact rounded row with one label.

#include <functional>

#include "design/kit_widget.h"

namespace quorvel {

class SelectableRow : public KitWidget {
  Q_OBJECT
 public:
  // The child is reparented to the row and may be null, which leaves just the padding and the
  // painted parts. An empty onTap is allowed, and taps then do nothing.
  explicit SelectableRow(QWidget* child, bool selected = false, std::function<void()> onTap = {},
                         QMargins padding = QMargins(14, 12, 14, 12), QWidget* parent = nullptr);
  void setSelected(bool selected);
  [[nodiscard]] bool isSelected() const { return _selected; }
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  [[nodiscard]] QWidget* child() const { return _child; }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  // Tests the callback at each query, so the answer follows later setOnTap calls.
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onTap)); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Holds the pointer given to the constructor and is not reset if the child is deleted elsewhere.
  // Ownership lies with the Qt parent link.
  QWidget* _child;
  bool _selected;
  std::function<void()> _onTap;
};

class NavRow : public KitWidget {
  Q_OBJECT
 public:
  explicit NavRow(const QString& label, bool selected = false, std::function<void()> onTap = {},
                  QWidget* parent = nullptr);
  void setSelected(bool selected);
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  [[nodiscard]] bool isElided() const;

  [[nodiscard]] QSize sizeHint() const override;
  // Smaller than most labels need, so a layout can squeeze the row and the text is then elided.
  // The height matches the fixed 32 set in the constructor.
  [[nodiscard]] QSize minimumSizeHint() const override { return {40, 32}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  // Returns the full label, even when the painted text is elided.
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onTap)); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Depends on _selected, and is shared by sizeHint, isElided and paintEvent.
  [[nodiscard]] QuorvelTextStyle style() const;
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

}  // namespace quorvel
