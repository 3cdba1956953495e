/*
 * Lists how each coordinator of a sign-in is made and, for two of them, how it is published in the
 * locator. A slot's first function creates the object; its last, where present, registers the made
 * object under the type by which others look it up. The connectivity monitor stands apart, because
 * it belongs to the process and not to a sign-in.
 */
#include "desktop/coordinators/signed_in_slots.h"

#include "desktop/coordinators/desktop_background_sync.h"
#include "desktop/coordinators/desktop_notification_center.h"
#include "desktop/coordinators/tray_controller.h"
#include "desktop/local_imports/folder_watch_service.h"
#include "desktop/quick_note/quick_capture_coordinator.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/window_close_coordinator.h"
#include "features/background/connectivity_monitor.h"

namespace quorvel {

ConnectivityMonitor& processConnectivityMonitor() {
  // Allocated once and not deleted, so the reference stays valid even for objects destroyed late
  // in the process's exit. C++ guarantees that this initialisation runs once, even with concurrent
  // first calls.
  static auto* monitor = new SystemConnectivityMonitor();
  return *monitor;
}

QList<CoordinatorSlot> signedInCoordinatorSlots() {
  QList<CoordinatorSlot> all;
  all.append(CoordinatorSlot{QStringLiteral("tray"),
                             [](DesktopServices& services) -> std::shared_ptr<SignedInCoordinator> {
                               // The close coordinator is looked up when the tray is made, so it
                               // must be registered by then to be used. The lookup may yield null,
                               // and the tray controller checks for that.
                               return std::make_shared<TrayController>(
                                   services, services.lookup<WindowCloseCoordinator>());
                             },
                             true,
                             {}});
  all.append(CoordinatorSlot{QStringLiteral("background sync"),
                             [](DesktopServices& services) -> std::shared_ptr<SignedInCoordinator> {
                               // Passes the shared monitor, so a later sign-in reuses it instead
                               // of making another. The sync function keeps its empty default.
                               return std::make_shared<DesktopBackgroundSync>(services,
                                                                              &processConnectivityMonitor());
                             },
                             false,
                             {}});
  all.append(CoordinatorSlot{QStringLiteral("notification centre"),
                             [](DesktopServices& services) -> std::shared_ptr<SignedInCoordinator> {
                               return std::make_shared<DesktopNotificationCenter>(services);
                             },
                             true,
                             {}});
  all.append(CoordinatorSlot{QStringLiteral("watched folder"),
                             [](DesktopServices& services) -> std::shared_ptr<SignedInCoordinator> {
                               return std::make_shared<FolderWatchService>(services);
                             },
                             false,
                             [](DesktopServices& services, const std::shared_ptr<SignedInCoordinator>& made) {
                               // The static cast holds because this same slot's first function
                               // made the object. The registered pointer shares ownership with the
                               // one passed in.
                               services.registerAs<FolderWatchService>(
                                   std::static_pointer_cast<FolderWatchService>(made));
                             }});
  all.append(CoordinatorSlot{QStringLiteral("quick note"),
                             [](DesktopServices& services) -> std::shared_ptr<SignedInCoordinator> {
                               return std::make_shared<QuickCaptureCoordinator>(services);
                             },
                             true,
                             [](DesktopServices& services, const std::shared_ptr<SignedInCoordinator>& made) {
                               auto quick = std::static_pointer_cast<QuickCaptureCoordinator>(made);
                               // Registered under the interface, since that is the type the tray
                               // asks for; a lookup of the concrete class would not find this
                               // entry. The aliasing pointer refers to the interface part but
                               // shares the coordinator's reference count, so it cannot outlive
                               // its object.
                               services.registerAs<QuickCaptureActions>(
                                   std::shared_ptr<QuickCaptureActions>(quick, quick.get()));
                             }});
  return all;
}

}  // namespace quorvel
