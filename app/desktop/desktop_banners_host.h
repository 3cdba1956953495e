#pragma once

// The desktop's host of the platform banners: it opens web pages and the
// support mail and shows messages through the desktop application.

#include <QString>
#include <QUrl>

#include <functional>

#include "widgets/platform_banners.h"

namespace quorvel {

class DesktopApp;

class DesktopBannersHost final : public PlatformBannersHost {
 public:
  // The mailbox that "Contact support" writes to.
  static inline const QString supportAddress = QStringLiteral("support@quorvel.app");

  // Hands an address to the system; false when it could not be opened.
  using Opener = std::function<bool(const QUrl& address)>;

  // Web pages go through the system browser (http and https only) and the
  // mail link to the system's mail handler, unless openers are given.
  explicit DesktopBannersHost(DesktopApp& desktop, Opener browser = {}, Opener mail = {});

  // The page under the web application's base address.
  bool openWebPage(const QString& path, const QString& failure = {}) override;
  void openSupportMail() override;
  void showMessage(const QString& message, bool error) override;

 private:
  DesktopApp& _desktop;
  Opener _browser;
  Opener _mail;
};

}  // namespace quorvel
