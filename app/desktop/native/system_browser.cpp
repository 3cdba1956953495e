#include "desktop/native/system_browser.h"

#include <QDesktopServices>

namespace quorvel {

bool isBrowserAddress(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) return false;
  const QString scheme = address.scheme().toLower();
  return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

SystemBrowser::SystemBrowser()
    : _opener([](const QUrl& address) { return QDesktopServices::openUrl(address); }) {}

bool SystemBrowser::open(const QUrl& address) {
  if (!isBrowserAddress(address)) return false;
  return _opener(address);
}

}  // namespace quorvel
