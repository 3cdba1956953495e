#pragma once

// The menu bar drawn in the title strip of the pages that use the native
// chrome: one button per menu of the desktop table, each opening a 272-pixel
// drop-down 6 pixels below it. With a menu open, pointing at another button
// (or Left and Right in the open menu) switches to it; Escape closes it and
// the focus goes back where it was. F10 and Alt with a menu's first letter
// open the menus from the keyboard.

#include <QList>
#include <QPointer>
#include <memory>
#include <vector>

#include "design/kit_widget.h"
#include "desktop/shell/desktop_menus.h"
#include "desktop/widgets/d_overlays.h"

class QShortcut;

namespace quorvel {

class MenuBarButton : public KitWidget {
  Q_OBJECT
 public:
  MenuBarButton(const QString& title, std::function<void()> onPressed, QWidget* parent = nullptr);
  void setOpen(bool open);
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _title + QStringLiteral(" menu"); }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString _title;
  std::function<void()> _onPressed;
  bool _open = false;
};

class InWindowMenuBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMenuWidth = 272;
  explicit InWindowMenuBar(QWidget* parent = nullptr);
  ~InWindowMenuBar() override;

  // Takes the menus of a rebuild; an open menu stays open with its new rows
  // while the number of menus stays the same.
  void setMenus(QList<DesktopMenuDefinition> menus);
  [[nodiscard]] const QList<DesktopMenuDefinition>& menus() const { return _menus; }
  [[nodiscard]] std::optional<int> openIndex() const { return _open; }
  [[nodiscard]] MenuBarButton* button(int index) const { return _buttons.value(index); }
  [[nodiscard]] DMenu* menu(int index) const { return _dropDowns.value(index); }

  void openMenu(int index);
  void closeMenu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildButtons();
  [[nodiscard]] QList<DMenuItem> itemsOf(const DesktopMenuDefinition& menu) const;
  void closed(int index);

  QList<DesktopMenuDefinition> _menus;
  QList<MenuBarButton*> _buttons;
  QList<DMenu*> _dropDowns;
  std::optional<int> _open;
  // Where the focus was before a menu opened.
  QPointer<QWidget> _returnFocus;
  bool _switching = false;
  std::vector<std::unique_ptr<QShortcut>> _keys;
};

}  // namespace quorvel
