/*
 * Drives the launch page from the stored sign-in to the first real page. secondPhase initializes
 * the application controller, then either announces offline work, sends queued changes with
 * progress, or starts a sync in the background, and holds the page for its shortest time. A
 * failure goes through showFailure and stops there, with errorTitle set, which is what retry looks
 * for. Since listeners and awaited work may destroy the controller, its guard is tested before
 * members are used again.
 */
#include "state/boot_controller.h"

#include <QSet>

#include <algorithm>
#include <utility>

#include "data/app_config.h"
#include "data/async/owner_guard.h"
#include "data/store/cache_protection_exception.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

namespace {

// The application controller's part of the start: the stored sign-in, then
// whatever the sign-in started (the user fetch, a rejected-token sign-out).
QCoro::Task<> startApplication(AppController& app) {
  const OwnerGuard guard(&app);
  co_await app.initialize();
  // The application controller may be destroyed while initialize is suspended, so it is not
  // touched again before this test.
  if (!guard) co_return;
  co_await app.settleAuthentication();
}

}  // namespace

BootController::BootController(QString keyStoreName, Restart restart, std::optional<QString> keyMessage,
                               std::optional<QString> offlineMessage, Clock& clock, QObject* parent)
    : ChangeNotifier(parent),
      _keyStoreName(std::move(keyStoreName)),
      _restart(std::move(restart)),
      _keyMessage(std::move(keyMessage)),
      _offlineMessage(std::move(offlineMessage)),
      _clock(clock) {}

BootController::~BootController() { releaseFinishWaits(false); }

// The first answer stands: the destructor's false changes nothing once a finished start has given
// true.
void BootController::releaseFinishWaits(bool finishedStart) {
  if (!_finishRun.finished()) _finishRun.finish(finishedStart);
}

QCoro::Task<bool> BootController::untilFinished() {
  if (finished) co_return true;
  // A copy: the run's state outlives this controller, so a waiter resumed by
  // the destructor still has its answer.
  const SharedRun<bool> run = _finishRun;
  auto waiting = run.result();
  co_return co_await waiting;
}

// Rethrows the stored error to choose the texts by its type. Configuration and schema errors bring
// their own message; protection errors and everything else get a fixed one. The error is logged
// first, whichever branch follows.
void BootController::showFailure(const std::exception_ptr& failure) {
  logControllerError(failure);
  const QString offlineTitle = QStringLiteral("Your offline library couldn\u2019t open");
  try {
    std::rethrow_exception(failure);
  } catch (const ReleaseConfigurationException& error) {
    errorTitle = QStringLiteral("Quorvel release configuration is invalid");
    message = error.message();
  } catch (const UnsupportedCacheSchemaException& error) {
    errorTitle = offlineTitle;
    message = error.message();
  } catch (const CacheProtectionException&) {
    errorTitle = offlineTitle;
    message = QStringLiteral(
        "Unlock this device and its key store, and check that there is free storage. Then try again. If it "
        "still fails, restart Quorvel or contact support. Your saved research stays protected.");
  } catch (...) {
    errorTitle = QStringLiteral("Quorvel couldn\u2019t start");
    message = QStringLiteral(
        "Try again, or restart Quorvel. If it still fails, contact support. Your saved research stays "
        "protected.");
  }
}

// Keeps the count within 0 and total, so sending(5, 1) reads "1 of 1". The inner max keeps the
// clamp's upper bound from falling below its lower one.
QString BootController::sending(qint64 sent, qint64 total) {
  return QStringLiteral("Sending ") + QString::number(total) + QStringLiteral(" change") +
         (total == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" made offline \u00b7 ") +
         QString::number(std::clamp<qint64>(sent, 0, std::max<qint64>(total, 0))) + QStringLiteral(" of ") +
         QString::number(total);
}

QString BootController::offlineProjects(qsizetype projects) {
  if (projects < 1) return QStringLiteral("No connection. Opening what this computer keeps.");
  return QStringLiteral("No connection. Opening the ") + QString::number(projects) +
         QStringLiteral(" project") + (projects == 1 ? QString() : QStringLiteral("s")) +
         QStringLiteral(" kept on this computer.");
}

BootOutcome BootController::outcome() const {
  return appController && appController->signedIn() ? BootOutcome::signedIn : BootOutcome::signedOut;
}

// Waits only for what is left of the shortest time. If the phase already took 250 ms, a plain hold
// sleeps 700 - 250 = 450 ms and an offline one 1,050 ms; after a slower phase it does not sleep.
QCoro::Task<> BootController::hold(Clock::Duration started, Clock::Duration extra) {
  const Clock::Duration left = minimumLaunch + extra - (_clock.elapsed() - started);
  if (left > Clock::Duration(0)) co_await _clock.sleep(left);
}

QCoro::Task<> BootController::run() { co_await secondPhase(); }

QCoro::Task<> BootController::secondPhase() {
  const OwnerGuard guard(this);
  const Clock::Duration started = _clock.elapsed();
  // A phase run again after a failure starts from the launch page's first look.
  _secondPhaseFailed = false;
  // Cleared before the first suspension, so a second retry during this run finds no error and
  // returns.
  errorTitle.reset();
  progress.reset();
  offline = false;
  message =
      _keyMessage.value_or(QStringLiteral("Reading this computer\u2019s key from the ") + _keyStoreName);
  notifyListeners();
  QPointer<AppController> app = appController;
  std::exception_ptr failure;
  if (app) {
    const std::optional<Outcome<>> initialized = co_await awaitFor(guard, startApplication(*app));
    // An empty result or a vanished application controller ends the phase without writing to this
    // object.
    if (!initialized || !app) co_return;
    failure = initialized->error();
  }
  if (failure) {
    // The launch page shows the recovery panel; nothing moves on until Try again.
    showFailure(failure);
    _secondPhaseFailed = true;
    notifyListeners();
    co_return;
  }
  // Tested before the queue: someone offline with queued changes gets the offline message, and no
  // sync is tried here.
  if (app && app->signedIn() && !app->online()) {
    offline = true;
    // The projects that the kept scopes belong to, each counted once.
    QSet<QString> keptProjects;
    for (const OfflineScope& scope : app->library().scopes()) keptProjects.insert(scope.projectId);
    message = _offlineMessage.value_or(offlineProjects(keptProjects.size()));
    notifyListeners();
    co_await hold(started, offlineExtra);
  } else if (app && app->signedIn() && app->library().pendingCount() > 0) {
    const qint64 queued = app->library().pendingCount();
    progress = 0.0;
    message = sending(0, queued);
    notifyListeners();
    // Captures the guard instead of `this`, so a report that comes after the controller has gone
    // is ignored.
    const std::function<void(qint64, qint64)> report = [guard](qint64 sent, qint64 total) {
      if (!guard) return;
      BootController* self = guard.owner();
      self->progress = total == 0 ? 1.0 : static_cast<double>(sent) / static_cast<double>(total);
      self->message = sending(sent, total);
      self->notifyListeners();
    };
    auto sendingQueued = app->syncNow(true, report);
    co_await sendingQueued;
    if (!guard) co_return;
    co_await hold(started);
  } else {
    // Signed in with nothing queued: the sync runs behind the first page.
    if (app && app->signedIn()) startDetached(app->syncNow(true));
    co_await hold(started);
  }
  if (!guard) co_return;
  if (app) {
    co_await app->settleAuthentication();
    if (!guard) co_return;
  }
  // Set before the notification so that listeners already see the end. The waiters are released
  // last, after another guard test, because a listener may destroy this controller; its destructor
  // then answers them with false.
  finished = true;
  notifyListeners();
  if (!guard) co_return;
  releaseFinishWaits(true);
}

QCoro::Task<> BootController::retry() {
  // errorTitle marks a failure of either phase; _secondPhaseFailed then decides which one runs
  // again.
  if (preparing || !errorTitle) co_return;
  if (_secondPhaseFailed) {
    // The services exist: only the second phase runs again.
    co_await secondPhase();
    co_return;
  }
  if (!_restart) co_return;
  co_await _restart();
}

}  // namespace quorvel

#include "moc_boot_controller.cpp"
