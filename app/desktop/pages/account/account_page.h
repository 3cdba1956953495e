#pragma once

// The account area: one page for every account route, over the desktop
// account controller. It starts the account's loads once per visit (the
// shell keeps the page while the routes stay account routes), shows the
// route's tab under the account chrome, and "This computer" in its own
// frame. Every tab is rebuilt from the controllers when they change.

#include <QPointer>

#include <optional>

#include "design/kit_widget.h"
#include "desktop/navigation/desktop_route.h"

namespace quorvel {

class AccountChrome;
class DesktopAccountController;
class DesktopServices;

// A tab of the account page: made for one visit of its tab, refreshed on
// every change of the controllers it reads.
class AccountTabView : public KitWidget {
  Q_OBJECT
 public:
  using KitWidget::KitWidget;
  virtual void refresh() = 0;
};

// The tab of the current route; the profile when the route is no account route.
AccountTab accountTabOf(const DesktopRoute& route);
// The section key of the current route, when it is an account route.
std::optional<QString> accountSectionOf(const DesktopRoute& route);

class AccountPage : public KitWidget {
  Q_OBJECT
 public:
  explicit AccountPage(DesktopServices& services, QWidget* parent = nullptr);

  [[nodiscard]] std::optional<AccountTab> shownTab() const { return _shownTab; }
  [[nodiscard]] AccountTabView* tabView() const { return _view; }
  // Null on "This computer", which brings its own frame.
  [[nodiscard]] AccountChrome* chrome() const { return _chrome; }

 private:
  void refresh();

  DesktopServices& _services;
  DesktopAccountController& _account;
  std::optional<AccountTab> _shownTab;
  AccountChrome* _chrome = nullptr;
  AccountTabView* _view = nullptr;
};

}  // namespace quorvel
