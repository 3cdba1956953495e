#pragma once

// The notification centre of a sign-in on the desktop: alerts go to the
// platform's notifications (or a toast while the window has the focus) as
// the desktop preferences allow, and a click on one shows the window and
// opens the place it links to once the navigator has left the launch and
// connect pages.

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <optional>

#include "desktop/navigation/desktop_route.h"
#include "desktop/state/signed_in_coordinators.h"
#include "features/notifications/notification_center.h"

namespace quorvel {

class DesktopServices;

class DesktopNotificationCenter final : public QObject,
                                        public SignedInCoordinator,
                                        private NotificationCenter::Outlet {
  Q_OBJECT

 public:
  explicit DesktopNotificationCenter(DesktopServices& services, QObject* parent = nullptr);
  ~DesktopNotificationCenter() override;

  QCoro::Task<> start() override;
  void stop() override;

  [[nodiscard]] NotificationCenter& center() { return _center; }
  [[nodiscard]] const std::optional<DesktopRoute>& pendingRoute() const { return _pending; }

  // The tap handler: the payload text of the clicked notification.
  void onTap(const QString& payload);

 private:
  [[nodiscard]] bool alertsAllowed(NotificationCategory category) const override;
  [[nodiscard]] bool windowFocused() const override;
  QCoro::Task<> showSystem(NotificationCenter::Alert alert) override;
  void showToast(std::optional<QString> title, QString message) override;
  void openPending();

  DesktopServices& _services;
  NotificationCenter _center;
  std::optional<DesktopRoute> _pending;
  bool _stopped = false;
  QMetaObject::Connection _navigatorConnection;
};

}  // namespace quorvel
