#pragma once

// The pieces both popovers of the paper list header are made of; the
// popovers themselves are the shell's ChromePopover.

#include <QLayout>
#include <QMargins>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "design/kit_widget.h"

namespace quorvel {

// The popovers' panels run to the panel's edge: heads and foot bars are
// full-bleed, so the panel keeps only a hairline of its own.
QMargins libraryPopoverPadding();

// Redraws a popover panel's content in place: empties `layout` (of `panel`)
// and calls `fill`. The control that held the keyboard focus takes it back in
// the new content (found by its kind and name); until then, and when it is
// gone, the panel itself holds it, so the popover's keys still reach it.
void redrawPopoverPanel(QWidget* panel, QLayout* layout, const std::function<void()>& fill);

QWidget* popoverHead(QWidget* content, std::function<void()> onClose);
QWidget* popoverMicro(const QString& caption);
QWidget* popoverFoot(QWidget* content);
QWidget* popoverSwitchRow(const QString& title, const QString& description, bool value,
                          std::function<void(bool)> onChanged);

// A segmented choice; the selected index matches no label when out of range.
// Left and right choose the neighbour while it has the focus.
class PopoverSegments : public KitWidget {
  Q_OBJECT
 public:
  PopoverSegments(QStringList labels, int selected, std::function<void(int)> onChanged, bool fill);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] int accessibleItemCount() const override { return int(_labels.size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;
  [[nodiscard]] QRectF segmentRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QStringList _labels;
  int _selected;
  std::function<void(int)> _onChanged;
  bool _fill;
};

// A pill-shaped choice chip, normal or quiet; Return, Enter and Space tap it.
class PopoverChip : public KitWidget {
  Q_OBJECT
 public:
  PopoverChip(QString label, bool selected, std::function<void()> onTap, std::optional<qint64> count = {},
              bool quiet = false);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;
  [[nodiscard]] bool selected() const { return _selected; }
  [[nodiscard]] const QString& label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
  std::optional<qint64> _count;
  bool _quiet;
};

}  // namespace quorvel
