/*
 * Joins the background sync service to the platform's window events for the length of a sign-in.
 * Starting runs the service before listening, and stopping cuts the connection before the service
 * ends, so a window event does not reach a service that was already stopped.
 */
#include "desktop/coordinators/desktop_background_sync.h"

#include "desktop/native/desktop_platform.h"
#include "desktop/state/desktop_services.h"

namespace quorvel {

DesktopBackgroundSync::DesktopBackgroundSync(DesktopServices& services, ConnectivityMonitor* connectivity,
                                             BackgroundSyncService::Sync sync, QObject* parent)
    : QObject(parent),
      _services(services),
      _service(services.app(), services.clock(), connectivity, std::move(sync)) {}

DesktopBackgroundSync::~DesktopBackgroundSync() { stop(); }

QCoro::Task<> DesktopBackgroundSync::start() {
  _service.start();
  if (DesktopPlatform* platform = _services.platform()) {
    _windowConnection = connect(platform, &DesktopPlatform::windowEvent, this, [this](WindowEventKind kind) {
      // Other kinds, such as a mere change of focus, do not count as a return to the window.
      if (kind == WindowEventKind::show) _service.windowShown();
    });
  }
  co_return;
}

void DesktopBackgroundSync::stop() {
  disconnect(_windowConnection);
  _service.stop();
}

}  // namespace quorvel

#include "moc_desktop_background_sync.cpp"
