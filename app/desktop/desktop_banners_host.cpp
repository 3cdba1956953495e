#include "desktop/desktop_banners_host.h"

#include <QDesktopServices>

#include <utility>

#include "desktop/desktop_start.h"
#include "desktop/native/system_browser.h"
#include "launch/app_services.h"

namespace quorvel {

DesktopBannersHost::DesktopBannersHost(DesktopApp& desktop, Opener browser, Opener mail)
    : _desktop(desktop), _browser(std::move(browser)), _mail(std::move(mail)) {}

bool DesktopBannersHost::openWebPage(const QString& path) {
  const QUrl address = _desktop.services().config().webUri(path);
  // Whatever opens it, only an http or https address leaves the program.
  if (_browser) return SystemBrowser(_browser).open(address);
  return SystemBrowser().open(address);
}

void DesktopBannersHost::openSupportMail() {
  const QUrl address(QStringLiteral("mailto:") + supportAddress);
  if (_mail) {
    _mail(address);
    return;
  }
  QDesktopServices::openUrl(address);
}

void DesktopBannersHost::showMessage(const QString& message, bool error) {
  _desktop.showMessage(message, error);
}

}  // namespace quorvel
