/*
 * Keeps the tray's icon and menu in step with the application's sync state and turns menu clicks
 * into actions. start() subscribes to both sides and draws the menu once; after that, onApp
 * redraws it when the status text differs from the last one, and onAction dispatches on the ids
 * that menuFor gave the entries. stop() ends both subscriptions and removes the icon.
 */
#include "desktop/coordinators/tray_controller.h"

#include "data/async/owner_guard.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/state/desktop_actions.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/window_close_coordinator.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/sync_status.h"

namespace quorvel {

TrayController::TrayController(DesktopServices& services, WindowCloseCoordinator* close, QObject* parent)
    : QObject(parent), _services(services), _close(close) {}

TrayController::~TrayController() {
  disconnect(_appConnection);
  disconnect(_actionConnection);
}

// These ids are the contract with onAction: renaming one here without changing it there leaves its
// entry without effect. The status line has no branch there, as it only displays text.
QList<TrayMenuItem> TrayController::menuFor(const QString& status) {
  return {TrayMenuItem::action(QStringLiteral("status"), status, false),
          TrayMenuItem::action(QStringLiteral("open"), QStringLiteral("Open Quorvel")),
          TrayMenuItem::action(QStringLiteral("quick_note"), QStringLiteral("Quick note…")),
          TrayMenuItem::action(QStringLiteral("sync"), QStringLiteral("Sync now")),
          TrayMenuItem::separator(),
          TrayMenuItem::action(QStringLiteral("quit"), QStringLiteral("Quit"))};
}

// The current time is part of the input, converted to local time, so the text may differ between
// two calls although the library has not changed.
QString TrayController::statusLine() const {
  const AppController& app = _services.app();
  const auto& library = app.library();
  return syncStatusLabel(static_cast<int>(library.conflicts().size()), library.lastSyncAt(), app.online(),
                         app.syncing(), static_cast<int>(library.pendingWrites().size()),
                         _services.clock().now().toLocalTime());
}

QCoro::Task<> TrayController::start() {
  const OwnerGuard guard(this);
  // Both connections are made before the first drawing, so a change or a click that arrives while
  // the tray is being shown is still handled.
  _appConnection = connect(&_services.app(), &ChangeNotifier::changed, this, &TrayController::onApp);
  if (DesktopPlatform* platform = _services.platform()) {
    _actionConnection = connect(platform, &DesktopPlatform::trayAction, this, &TrayController::onAction);
  }
  QCoro::Task<> rendering = render(statusLine());
  co_await std::move(rendering);
}

void TrayController::stop() {
  if (_stopped) return;
  // Set before the removal begins, so that onApp and onAction do nothing from here on and a second
  // stop() does not remove the tray twice.
  _stopped = true;
  disconnect(_appConnection);
  disconnect(_actionConnection);
  if (DesktopPlatform* platform = _services.platform()) startDetached(platform->removeTray());
}

QCoro::Task<> TrayController::render(QString status) {
  // Recorded before the platform is asked, so that changes arriving during the wait are compared
  // with the newest text and do not start the same drawing again.
  _lastShown = status;
  DesktopPlatform* platform = _services.platform();
  if (platform == nullptr) co_return;
  QCoro::Task<> showing = platform->showTray(menuFor(status), tooltip);
  co_await std::move(showing);
}

void TrayController::onApp() {
  if (_stopped) return;
  QString status = statusLine();
  // The application signals many kinds of change; only one that alters the visible text is worth a
  // redraw.
  if (status == _lastShown) return;
  // A session without a tray was told so once, by the start; the error log
  // (which users attach to feedback) does not hear it again at every change
  // of the sync status. A tray host that appears later gets the icon at the
  // next change.
  const DesktopPlatform* platform = _services.platform();
  if (platform == nullptr || !platform->traySupported()) return;
  startDetached(render(std::move(status)));
}

void TrayController::onAction(const QString& id) {
  if (_stopped) return;
  if (id == u"open") {
    if (_close) {
      startDetached(_close->showWindow());
    } else if (DesktopPlatform* platform = _services.platform()) {
      platform->show();
    }
  } else if (id == u"quick_note") {
    // Looked up at each click and not kept, because the quick-note slot comes after the tray's in
    // the list. Until it is registered, the click does nothing.
    if (auto* quick = _services.lookup<QuickCaptureActions>()) quick->openQuickCapture();
  } else if (id == u"sync") {
    // Not silent: a failure becomes the application's message.
    startDetached(_services.app().syncNow());
  } else if (id == u"quit") {
    if (_close) startDetached(_close->quit());
  }
}

}  // namespace quorvel

#include "moc_tray_controller.cpp"
