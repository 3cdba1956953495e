#pragma once

// The account menu of the chrome: a round avatar button that opens who is
// signed in, the four account pages, the guides, the theme choice and
// signing out. The theme choice is kept on this computer and saved with the
// service; choosing the theme already in force sends nothing.

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_pressable.h"

class QLabel;

namespace quorvel {

class ChromeMenuRow;
class ChromePopover;
class DesktopServices;
template <class T>
class DSegmented;

enum class UserMenuPage { profile, credits, settings, computer };

struct UserMenuModel {
  std::optional<QString> name;
  std::optional<QString> email;
  QImage photo;
  // The bytes the photo was decoded from; the same bytes are not decoded again.
  QByteArray photoBytes;
  std::optional<qint64> credits;
  std::optional<UserMenuPage> page;
  ThemeMode themeMode = ThemeMode::system;
  // The brightness the application shows now, for "Auto · dark".
  bool darkNow = false;

  friend bool operator==(const UserMenuModel& a, const UserMenuModel& b) {
    return a.name == b.name && a.email == b.email && a.photoBytes.isSharedWith(b.photoBytes) &&
           a.photo.isNull() == b.photo.isNull() && a.credits == b.credits && a.page == b.page &&
           a.themeMode == b.themeMode && a.darkNow == b.darkNow;
  }
};

struct UserMenuActions {
  std::function<void(ThemeMode mode)> onThemeMode;
  std::function<void()> onProfile, onCredits, onSettings, onComputer, onGuide, onWelcomeGuide, onSignOut;
};

// "You" for a missing or blank name.
QString userMenuName(const std::optional<QString>& name);
// "AUTO · DARK", "LIGHT", "DARK".
QString themeChoiceCaption(ThemeMode mode, bool darkNow);

class UserMenu : public DPressable {
  Q_OBJECT
 public:
  UserMenu(UserMenuModel model, UserMenuActions actions, QWidget* parent = nullptr);
  ~UserMenu() override;
  // Also brings an open panel's header, credits and theme choice up to date.
  void setModel(UserMenuModel model);
  void setOnSignOut(std::function<void()> onSignOut);
  [[nodiscard]] const UserMenuModel& model() const { return _model; }
  [[nodiscard]] ChromePopover* popover() const { return _popover.get(); }

  [[nodiscard]] QSize sizeHint() const override { return {34, 34}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("User menu"); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void pressed() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildPanel(QWidget* parent, const std::function<void()>& close);

  UserMenuModel _model;
  UserMenuActions _actions;
  std::unique_ptr<ChromePopover> _popover;
  // The open panel's header, credits row, theme caption and choice, none
  // while it is closed.
  QPointer<QLabel> _nameLabel;
  QPointer<QLabel> _emailLabel;
  QPointer<ChromeMenuRow> _creditsRow;
  QPointer<QLabel> _themeCaption;
  QPointer<DSegmented<ThemeMode>> _themeChoice;
};

// The user menu bound to the desktop services: the user from the application
// controller and the account controller, followed as they change; the theme
// from the preferences, saved with the account; signing out through the
// sign-out question.
UserMenu* makeDesktopUserMenu(DesktopServices& services, std::optional<UserMenuPage> page, QWidget* parent);

}  // namespace quorvel
