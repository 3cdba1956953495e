#pragma once

// The row of project menu buttons beside the home logo. It behaves like a
// native menu bar: a click opens or closes a menu; while one is open, moving
// the pointer over another button switches to it; Left and Right move
// between menus (wrapping) and Escape closes the open one and gives the
// focus back to where it was before the click. The Edit menu starts with
// the text commands, which act on the text field that had the focus when
// the menu was opened. The buttons never take the focus themselves, so a
// click on them leaves the text being edited focused; the keyboard reaches
// the menus as in any desktop program: F10 opens the first, Alt with a
// menu's first letter opens that one, and the open menu holds the focus.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "design/kit_widget.h"
#include "desktop/chrome/project_menus.h"

class QShortcut;

namespace quorvel {

class DMenu;

class MenubarButton : public KitWidget {
  Q_OBJECT
 public:
  MenubarButton(const QString& title, QWidget* parent = nullptr);
  void setOpen(bool open);
  [[nodiscard]] bool isOpen() const { return _open; }
  void setOnHover(std::function<void()> handler) { _onHover = std::move(handler); }
  void setOnPressed(std::function<void()> handler) { _onPressed = std::move(handler); }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _title + QStringLiteral(" menu"); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;
  // Told by the bar while a menu's overlay holds the pointer.
  void hoverFromBar();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString _title;
  bool _open = false;
  std::function<void()> _onHover;
  std::function<void()> _onPressed;
};

class ChromeMenubar : public QWidget {
  Q_OBJECT
 public:
  static constexpr double menuWidth = 284;
  static constexpr int menuOffset = 9;
  explicit ChromeMenubar(QWidget* parent = nullptr);
  ~ChromeMenubar() override;

  // Replaces the menus; an open menu takes the new entries.
  void setMenus(QList<ChromeMenu> menus);
  // Closes the open menu, if any.
  void closeAll();

  [[nodiscard]] std::optional<QString> openId() const { return _openId; }
  [[nodiscard]] MenubarButton* button(const QString& id) const;
  [[nodiscard]] DMenu* menu(const QString& id) const;
  [[nodiscard]] const QList<ChromeMenu>& menus() const { return _menus; }
  // The entries the menu shows: the text commands first in Edit.
  [[nodiscard]] QList<DMenuItem> itemsOf(const ChromeMenu& menu) const;
  // Opens a menu as a click does: the focused widget becomes the return focus.
  void toggle(const QString& id);
  void step(int delta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DMenu& controller(const QString& id);
  void openMenu(const QString& id);
  void opened(const QString& id);
  void closed(const QString& id);
  void switchTo(const QString& id);
  void escape();
  void bindKeys();
  [[nodiscard]] const ChromeMenu* find(const QString& id) const;

  QList<ChromeMenu> _menus;
  std::map<QString, std::unique_ptr<DMenu>> _controllers;
  std::map<QString, QPointer<MenubarButton>> _buttons;
  std::optional<QString> _openId;
  QPointer<QWidget> _returnFocus;
  QPointer<QWidget> _watched;
  std::vector<std::unique_ptr<QShortcut>> _keys;
};

}  // namespace quorvel
