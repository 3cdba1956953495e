/*
 * Turns window close requests and sign-in changes into hiding, quitting or showing the window.
 * Starting it connects both signals, and each handler launches a detached coroutine that logs its
 * own failure. A close request ends in a hide or in the quit sequence, which saves, runs the
 * caller's hook and only then tears down. The active flag is set by the start and cleared by a
 * quit that gets past those steps, and it gates the showing of a hidden window.
 */
#include "desktop/state/window_close_coordinator.h"

#include "data/async/owner_guard.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

WindowCloseCoordinator::WindowCloseCoordinator(DesktopServices& services, QObject* parent)
    : QObject(parent), _services(services) {}

QCoro::Task<> WindowCloseCoordinator::start() {
  _active = true;
  // Taken before connecting. Left at false, a sign-out arriving as the first notification would
  // not look like a change, and a hidden window would stay hidden.
  _lastSignedIn = _services.app().signedIn();
  _coreConnection =
      connect(&_services.app(), &ChangeNotifier::changed, this, &WindowCloseCoordinator::onCore);
  if (DesktopPlatform* platform = _services.platform()) {
    platform->setPreventClose(true);
    connect(platform, &DesktopPlatform::windowEvent, this, &WindowCloseCoordinator::onWindowEvent);
  }
  co_await revealCheck();
}

void WindowCloseCoordinator::onWindowEvent(WindowEventKind kind) {
  if (kind != WindowEventKind::closeRequested) return;
  // Runs on by itself; a failure of it is recorded, as nobody awaits it.
  startDetached([](QPointer<WindowCloseCoordinator> self) -> QCoro::Task<> {
    // The pointer comes in as a parameter because parameters are copied into the coroutine, while
    // captures would die with the temporary lambda. It is null if the coordinator is already gone.
    if (!self) co_return;
    try {
      co_await self->requestClose();
    } catch (...) {
      logControllerError(std::current_exception());
    }
  }(this));
}

// Without a platform this falls through to the quit, which still saves pending edits.
QCoro::Task<> WindowCloseCoordinator::requestClose() {
  DesktopPlatform* platform = _services.platform();
  // Hiding without a tray would leave a running application nobody can reach.
  if (_services.app().signedIn() && _services.preferences().keepSyncingInTray && platform != nullptr &&
      platform->traySupported()) {
    platform->hide();
    co_return;
  }
  co_await quit();
}

QCoro::Task<> WindowCloseCoordinator::quit(BeforeExit beforeExit) {
  const OwnerGuard guard(this);
  const bool stored = co_await _services.app().persistPendingEdits();
  // The coordinator may have been destroyed during the wait, so no member is touched before this
  // check; the hook below gets the same check.
  if (!guard) co_return;
  if (!stored) {
    _services.showMessage(unsavedEditsMessage, AppHost::MessageOptions{std::nullopt, true, {}});
    // Returns normally, so a caller sees no exception when the quit was called off.
    co_return;
  }
  if (beforeExit) {
    co_await beforeExit();
    if (!guard) co_return;
  }
  // Cleared and disconnected before the platform quits, so a sign-out during shutdown cannot bring
  // the window back.
  _active = false;
  disconnect(_coreConnection);
  if (DesktopPlatform* platform = _services.platform()) {
    platform->setPreventClose(false);
    platform->quit();
  }
}

QCoro::Task<> WindowCloseCoordinator::showWindow() {
  if (DesktopPlatform* platform = _services.platform()) platform->show();
  co_return;
}

void WindowCloseCoordinator::onCore() {
  const bool signedIn = _services.app().signedIn();
  // Stores the new state before any return. Only signed in to signed out goes on; repeated
  // notifications in the same state stop at the next line.
  const bool wasSignedIn = std::exchange(_lastSignedIn, signedIn);
  if (!wasSignedIn || signedIn) return;
  startDetached([](QPointer<WindowCloseCoordinator> self) -> QCoro::Task<> {
    if (!self) co_return;
    try {
      co_await self->revealCheck();
    } catch (...) {
      logControllerError(std::current_exception());
    }
  }(this));
}

QCoro::Task<> WindowCloseCoordinator::revealCheck() {
  if (!_active || _revealing || _services.app().signedIn()) co_return;
  DesktopPlatform* platform = _services.platform();
  if (platform == nullptr) co_return;
  _revealing = true;
  // The flag is cleared on every way out, a failing platform call included.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{_revealing};
  if (platform->isVisible()) co_return;
  // Re-read: the user may have signed in or quit meanwhile.
  if (!_active || _services.app().signedIn()) co_return;
  platform->show(true);
}

}  // namespace quorvel

#include "moc_window_close_coordinator.cpp"
