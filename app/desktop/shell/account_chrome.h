#pragma once

// The top bar of the pages that belong to no project: the account page on
// its profile, settings and credits tabs, and the projects home. A home link,
// on the account page the "Account" group with its tab switch and a close
// button, an optional search in the middle (at most 440 pixels wide), and at
// the end the credit meter, the page's action, a feedback button, the bell
// and the user menu, which follow the signed-in account. Switching tabs
// replaces the history entry, so Back leaves the account page.

#include <QPointer>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/state/workspace_chrome.h"

class QHBoxLayout;

namespace quorvel {

class CreditMeter;
class DButton;
class DesktopAppBar;
class DesktopServices;
class NotificationBell;
class UserMenu;
enum class UserMenuPage;
class DesktopNavigator;
class DIconButton;
template <class T>
class DSegmented;

struct AccountChromeOptions {
  std::optional<AccountTab> tab;
  bool showClose = false;
  bool showCredits = false;
  bool showBell = false;
  std::optional<ChromeAction> action;
  std::function<void()> onFeedback;
  // The page's search field; the chrome takes it over.
  QWidget* search = nullptr;
};

// Goes to the tab, or replaces the current account tab by it.
void selectAccountTab(DesktopNavigator& navigator, AccountTab tab);
// The user menu entry of an account route's tab; none elsewhere.
std::optional<UserMenuPage> userMenuPageFor(const DesktopRoute& route);

class AccountChrome : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSearchMaxWidth = 440;
  // The bar alone: no credit meter, bell or user menu.
  AccountChrome(DesktopNavigator& navigator, AccountChromeOptions options, QWidget* parent = nullptr);
  // The whole chrome, over the signed-in account's controllers.
  AccountChrome(DesktopServices& services, AccountChromeOptions options, QWidget* parent = nullptr);

  [[nodiscard]] DesktopAppBar* bar() const { return _bar; }
  [[nodiscard]] KitWidget* homeLink() const { return _home; }
  [[nodiscard]] DSegmented<AccountTab>* tabs() const { return _tabs; }
  [[nodiscard]] KitWidget* closeButton() const { return _close; }
  [[nodiscard]] DButton* actionButton() const { return _action; }
  [[nodiscard]] DIconButton* feedbackButton() const { return _feedback; }
  [[nodiscard]] CreditMeter* creditMeter() const { return _credits; }
  [[nodiscard]] NotificationBell* bell() const { return _bell; }
  [[nodiscard]] UserMenu* userMenu() const { return _userMenu; }

 private:
  void build(AccountChromeOptions options, DesktopServices* services);
  void addAccountGroup(QHBoxLayout* row, const AccountChromeOptions& options, QWidget* content);
  void addSignedInTools(QHBoxLayout* row, const AccountChromeOptions& options, DesktopServices& services,
                        QWidget* content);
  void refreshCredits();

  QPointer<DesktopServices> _services;
  QPointer<DesktopNavigator> _navigator;
  DesktopAppBar* _bar;
  KitWidget* _home;
  DSegmented<AccountTab>* _tabs = nullptr;
  KitWidget* _close = nullptr;
  DButton* _action = nullptr;
  DIconButton* _feedback = nullptr;
  CreditMeter* _credits = nullptr;
  NotificationBell* _bell = nullptr;
  UserMenu* _userMenu = nullptr;
};

}  // namespace quorvel
