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
#include "desktop/widgets/d_button.h"

namespace quorvel {

class ChromePopover;

// A header button that opens and closes a popover of its own: the popover is
// made at the first opening and kept, and the button's look follows whether
// it is open. A press toggles it.
class LibraryPopoverButton : public DIconButton {
  Q_OBJECT
 public:
  ~LibraryPopoverButton() override;
  void open();
  [[nodiscard]] bool isOpen() const;
  [[nodiscard]] ChromePopover* popover() const { return _popover; }

 protected:
  LibraryPopoverButton(const Icon& icon, const QString& tooltip, QWidget* parent);
  // The popover, a child of this button, made at the first opening.
  [[nodiscard]] virtual ChromePopover* makePopover() = 0;
  // Redraws the button's look; called after each opening and closing.
  virtual void refresh() = 0;

 private:
  ChromePopover* _popover = nullptr;
};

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
