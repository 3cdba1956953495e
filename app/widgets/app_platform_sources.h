#pragma once

// The platform banners and the gate lifecycle of either form, wired to the
// real controllers: AppPlatformSources reads the application controller, its
// gates and its announcements. Each form gives the banners its own host (web
// pages, the support mail, messages).

#include <QString>

#include "widgets/platform_banners.h"

namespace quorvel {

class AppController;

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

}  // namespace quorvel
