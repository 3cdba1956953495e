#include "desktop/native/system_browser.h"

#include <QDesktopServices>

namespace quorvel {

SystemBrowser::SystemBrowser()
    : _opener([](const QUrl& address) { return QDesktopServices::openUrl(address); }) {}

bool SystemBrowser::open(const QUrl& address) {
  if (!isBrowserAddress(address)) return false;
  return _opener(address);
}

}  // namespace quorvel
