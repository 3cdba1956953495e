/*
 * Opens web pages and the support mail through the openers given at construction, or through the
 * desktop's locator where none was given; when a given opener fails, the address is offered to the
 * user.
 */
#include "desktop/desktop_banners_host.h"

#include <utility>

#include "desktop/desktop_start.h"
#include "desktop/native/system_browser.h"
#include "desktop/state/desktop_services.h"
#include "launch/app_services.h"
#include "services/auth_service.h"

namespace quorvel {

DesktopBannersHost::DesktopBannersHost(DesktopApp& desktop, Opener browser, Opener mail)
    : _desktop(desktop), _browser(std::move(browser)), _mail(std::move(mail)) {}

bool DesktopBannersHost::openWebPage(const QString& path, const QString& failure) {
  const QUrl address = _desktop.services().config().webUri(path);
  // Whatever opens it, only an http or https address leaves the program.
  if (!_browser) return _desktop.locator().openOrOffer(address, failure);
  const bool opened = SystemBrowser(_browser).open(address);
  // False has two causes: the address is not http or https, or the opener failed. The second alone
  // is offered here, so a file: base just returns false.
  if (!opened && isBrowserAddress(address)) offerUnopenedAddress(_desktop.locator(), address, failure);
  return opened;
}

void DesktopBannersHost::openSupportMail() {
  const QUrl address(QStringLiteral("mailto:") + supportAddress);
  if (!_mail) {
    _desktop.locator().openOrOffer(address);
    return;
  }
  if (!_mail(address)) offerUnopenedAddress(_desktop.locator(), address);
}

void DesktopBannersHost::showMessage(const QString& message, bool error) {
  _desktop.showMessage(message, error);
}

}  // namespace quorvel
