#pragma once

// The platform banners and the gate lifecycle of the desktop application,
// wired to the real controllers: AppPlatformSources reads the application
// controller, its gates and its announcements, and DesktopBannersHost opens
// web pages and the support mail and shows messages through the desktop
// application.

#include <QString>
#include <QUrl>

#include <functional>

#include "widgets/platform_banners.h"

namespace quorvel {

class AppController;
class DesktopApp;

class AppPlatformSources final : public GateLifecycleSource, public PlatformBannersSource {
 public:
  // The controller outlives this object.
  explicit AppPlatformSources(AppController& app);

  [[nodiscard]] AppController& app() const { return _app; }

  // ---- GateLifecycleSource
  void configureGates() override;
  void setGatesActive(bool active) override;
  void setAnnouncementsActive(bool active) override;
  // Starts the refresh without waiting; a failed reachability test or store
  // read is logged, not raised.
  void refreshPlatformState() override;
  [[nodiscard]] ChangeNotifier* notifier() override;

  // ---- PlatformBannersSource
  [[nodiscard]] bool signedIn() const override;
  [[nodiscard]] bool online() const override;
  [[nodiscard]] bool busy() const override;
  [[nodiscard]] std::optional<QString> message() const override;
  [[nodiscard]] std::optional<QString> keyLossNotice() const override;
  void dismissKeyLossNotice() override;
  QCoro::Task<> reconnect() override;
  void setNotice(const QString& notice) override;
  [[nodiscard]] PlatformGateState gates() const override;
  void resendVerification() override;
  [[nodiscard]] QList<JsonPtr> announcements() const override;
  [[nodiscard]] bool announcementsNeedReconnect() const override;
  QCoro::Task<> dismissAnnouncement(QString id) override;
  void markAnnouncementsShown(const QSet<QString>& ids) override;
  [[nodiscard]] QList<ChangeNotifier*> notifiers() override;

 private:
  AppController& _app;
};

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
  bool openWebPage(const QString& path) override;
  void openSupportMail() override;
  void showMessage(const QString& message, bool error) override;

 private:
  DesktopApp& _desktop;
  Opener _browser;
  Opener _mail;
};

}  // namespace quorvel
