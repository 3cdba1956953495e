#pragma once

// The top bar of the pages that belong to no project: the account page on
// its profile, settings and credits tabs, and the projects home. A home link,
// on the account page the "Account" group with its tab switch and a close
// button, an optional search in the middle (at most 440 pixels wide), and at
// the end the page's action and a feedback button. Switching tabs replaces
// the history entry, so Back leaves the account page.

#include <QPointer>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/state/workspace_chrome.h"

namespace quorvel {

class DButton;
class DesktopAppBar;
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

class AccountChrome : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSearchMaxWidth = 440;
  AccountChrome(DesktopNavigator& navigator, AccountChromeOptions options, QWidget* parent = nullptr);

  [[nodiscard]] DesktopAppBar* bar() const { return _bar; }
  [[nodiscard]] KitWidget* homeLink() const { return _home; }
  [[nodiscard]] DSegmented<AccountTab>* tabs() const { return _tabs; }
  [[nodiscard]] KitWidget* closeButton() const { return _close; }
  [[nodiscard]] DButton* actionButton() const { return _action; }
  [[nodiscard]] DIconButton* feedbackButton() const { return _feedback; }

 private:
  QPointer<DesktopNavigator> _navigator;
  DesktopAppBar* _bar;
  KitWidget* _home;
  DSegmented<AccountTab>* _tabs = nullptr;
  KitWidget* _close = nullptr;
  DButton* _action = nullptr;
  DIconButton* _feedback = nullptr;
};

}  // namespace quorvel
