/*
 * Builds the account area from the navigator's current route, with an account chrome on top and
 * one tab view below it. The constructor starts the loads once and then connects four notifiers to
 * refresh(), the single place that builds or updates what is shown. While the tab stays the same,
 * refresh() just passes the call on to the view; a different tab replaces chrome and view
 * together. A route outside the account area counts as the profile tab.
 */
#include "desktop/pages/account/account_page.h"

#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/account/account_credits_tab.h"
#include "desktop/pages/account/account_profile_tab.h"
#include "desktop/pages/account/account_settings_tab.h"
#include "desktop/pages/account/computer_settings.h"
#include "desktop/shell/account_chrome.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/state/desktop_feedback.h"
#include "desktop/state/desktop_services.h"
#include "state/app_controller.h"

namespace quorvel {

AccountTab accountTabOf(const DesktopRoute& route) {
  if (const auto* account = std::get_if<AccountRoute>(&route)) return account->tab;
  return AccountTab::profile;
}

std::optional<QString> accountSectionOf(const DesktopRoute& route) {
  if (const auto* account = std::get_if<AccountRoute>(&route)) return account->section;
  return std::nullopt;
}

AccountPage::AccountPage(DesktopServices& services, QWidget* parent)
    : KitWidget(parent), _services(services), _account(services.account()) {
  setObjectName(QStringLiteral("accountPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Once per visit: switching tabs keeps this page.
  startDetached(_account.load());
  startDetached(_account.loadSecurity());
  connect(&_account, &ChangeNotifier::changed, this, &AccountPage::refresh);
  connect(&services.navigator(), &ChangeNotifier::changed, this, &AccountPage::refresh);
  connect(&services.preferences(), &ChangeNotifier::changed, this, &AccountPage::refresh);
  connect(&services.app(), &ChangeNotifier::changed, this, &AccountPage::refresh);
  refresh();
}

void AccountPage::refresh() {
  const AccountTab tab = accountTabOf(_services.navigator().current());
  // _shownTab starts empty and so equals no tab, which makes the constructor's own call build the
  // page. A change of section alone keeps the tab, so it reaches the living view here.
  if (_shownTab == tab && _view) {
    _view->refresh();
    return;
  }
  _shownTab = tab;
  auto* column = static_cast<QVBoxLayout*>(layout());
  for (QWidget* old : {static_cast<QWidget*>(_chrome), static_cast<QWidget*>(_view)}) {
    if (!old) continue;
    column->removeWidget(old);
    // deleteLater() frees the widget only once control is back in the event loop, since refresh()
    // may be running inside a signal from that widget. Hiding keeps it off the screen until then.
    old->hide();
    old->deleteLater();
  }
  // The computer tab builds no chrome, so the pointer must not keep the old one. _view needs no
  // reset because each case below assigns it.
  _chrome = nullptr;
  if (tab != AccountTab::computer) {
    AccountChromeOptions options;
    options.tab = tab;
    options.showClose = true;
    options.showCredits = tab == AccountTab::credits;
    options.showBell = true;
    // The chrome keeps this callback, so it holds a QPointer, which turns null when the page is
    // destroyed.
    QPointer<AccountPage> self(this);
    options.onFeedback = [self] {
      if (self) startDetached(sendDesktopFeedback(self->_services, self->window()));
    };
    _chrome = new AccountChrome(_services, std::move(options), this);
    column->addWidget(_chrome);
  }
  switch (tab) {
    case AccountTab::profile:
      _view = new AccountProfileTab(_services, _account, this);
      break;
    case AccountTab::settings:
      _view = new AccountSettingsTab(_services, _account, this);
      break;
    case AccountTab::credits:
      _view = new AccountCreditsTab(_services, _account, this);
      break;
    case AccountTab::computer:
      _view = new ComputerSettings(_services, _account, this);
      break;
  }
  column->addWidget(_view, 1);
  _view->refresh();
}

}  // namespace quorvel

#include "moc_account_page.cpp"
