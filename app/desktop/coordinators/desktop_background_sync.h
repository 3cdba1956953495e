#pragma once

// The background sync of a sign-in on the desktop: the timer and the
// connectivity triggers of BackgroundSyncService, plus a sync when the
// platform reports the window restored from minimised.

#include <QMetaObject>
#include <QObject>

#include "desktop/state/signed_in_coordinators.h"
#include "features/background/background_sync_service.h"

namespace quorvel {

class DesktopServices;

class DesktopBackgroundSync final : public QObject, public SignedInCoordinator {
  Q_OBJECT

 public:
  DesktopBackgroundSync(DesktopServices& services, ConnectivityMonitor* connectivity,
                        BackgroundSyncService::Sync sync = {}, QObject* parent = nullptr);
  ~DesktopBackgroundSync() override;

  QCoro::Task<> start() override;
  void stop() override;

  [[nodiscard]] BackgroundSyncService& service() { return _service; }

 private:
  DesktopServices& _services;
  BackgroundSyncService _service;
  QMetaObject::Connection _windowConnection;
};

}  // namespace quorvel
