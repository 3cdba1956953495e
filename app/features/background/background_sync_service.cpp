/*
 * Drives silent syncs from a periodic timer, from controller changes, from connectivity reports
 * and from the restored window, all of which end in syncOnce(). A controller change runs onApp(),
 * which picks the timer's period again, starts or ends the offline tests and notices a return to
 * online. The connections and timers exist only between start() and stop().
 */
#include "features/background/background_sync_service.h"

#include <QPointer>

#include "data/async/owner_guard.h"
#include "features/background/connectivity_monitor.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

namespace {

// Nobody awaits this detached task, so a failure ends in the log here. The QPointer covers a
// controller destroyed before the task runs.
QCoro::Task<> silentSync(QPointer<AppController> app) {
  if (!app) co_return;
  try {
    co_await app->syncNow(true);
  } catch (...) {
    logControllerError(std::current_exception());
  }
}

}  // namespace

BackgroundSyncService::BackgroundSyncService(AppController& app, Clock& clock,
                                             ConnectivityMonitor* connectivity, Sync sync, QObject* parent)
    : QObject(parent), _app(app), _clock(clock), _connectivity(connectivity), _sync(std::move(sync)) {
  if (!_sync) {
    _sync = [app = QPointer<AppController>(&_app)] { startDetached(silentSync(app)); };
  }
}

BackgroundSyncService::~BackgroundSyncService() { stop(); }

void BackgroundSyncService::start() {
  // A second pass would connect the signals twice, and each change would then be handled twice.
  if (_running) return;
  _running = true;
  // Taken from the controller so that being online already at the start does not count as a
  // return.
  _wasOnline = _app.online();
  schedule();
  watchReachability();
  _appConnection = connect(&_app, &ChangeNotifier::changed, this, &BackgroundSyncService::onApp);
  if (_connectivity != nullptr) {
    _connectivityConnection =
        connect(_connectivity, &ConnectivityMonitor::connectivityChanged, this, [this](bool connected) {
          if (connected) syncOnce();
        });
  }
}

void BackgroundSyncService::stop() {
  if (!_running) return;
  _running = false;
  _timer.reset();
  _interval.reset();
  _probeTimer.reset();
  disconnect(_appConnection);
  disconnect(_connectivityConnection);
}

void BackgroundSyncService::windowShown() { syncOnce(); }

void BackgroundSyncService::onApp() {
  if (!_running) return;
  // Nothing here starts the service again after a sign-out; the next sign-in needs a new start().
  if (!_app.signedIn()) {
    stop();
    return;
  }
  schedule();
  const bool online = _app.online();
  const bool cameBack = online && !_wasOnline;
  // Updated before the sync below, because a sync can change the controller and lead back into
  // onApp(), which would otherwise see the same return again.
  _wasOnline = online;
  watchReachability();
  // The service answers again: what waits in the outbox goes now.
  if (cameBack) syncOnce();
}

void BackgroundSyncService::watchReachability() {
  if (_app.online()) {
    _probeTimer.reset();
    return;
  }
  // Keeps the phase of the running timer, so repeated changes while offline cannot postpone the
  // test.
  if (_probeTimer) return;
  _probeTimer = _clock.periodic(offlineProbeInterval, [this] { startDetached(probe()); });
}

QCoro::Task<> BackgroundSyncService::probe() {
  // A sync tests the service itself; one test at a time is enough.
  if (!_running || !_app.signedIn() || _app.syncing() || _probeRunning) co_return;
  const OwnerGuard guard(this);
  _probeRunning = true;
  const std::optional<Outcome<bool>> answer = co_await awaitFor(guard, _app.recheckOnline());
  // The service may have been destroyed during the wait; from here on no member may be touched
  // without this check.
  if (!guard) co_return;
  _probeRunning = false;
  // A successful answer needs no handling: going online changes the controller, and onApp() does
  // the rest.
  if (answer && !answer->ok()) logControllerError(answer->error());
}

void BackgroundSyncService::schedule() {
  const Clock::Duration wanted = _app.library().pendingWrites().isEmpty() ? idleInterval : busyInterval;
  // A running timer of the same period keeps its phase: frequent controller
  // changes (sync progress, online flips) must not push the next tick away.
  if (_timer && _interval == wanted) return;
  _timer = _clock.periodic(wanted, [this] { syncOnce(); });
  _interval = wanted;
}

void BackgroundSyncService::syncOnce() {
  if (!_running || !_app.signedIn()) return;
  _sync();
}

}  // namespace quorvel

#include "moc_background_sync_service.cpp"
