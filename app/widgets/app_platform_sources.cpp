/*
 * Forwards what the platform banners and the gate lifecycle ask for to one application controller,
 * its gates and its announcements. Values are read from the controllers at the moment of the call
 * and nothing is cached here, so a caller learns of a change through the notifiers and then reads
 * again. Some actions hand their task back, so the caller sees a failure; the others are started
 * detached, with no caller left to see one.
 */
#include "widgets/app_platform_sources.h"

#include <exception>
#include <utility>

#include "data/async/start_detached.h"
#include "services/local_error_log.h"
#include "state/announcements/announcements_controller.h"
#include "state/app_controller.h"
#include "state/platform_gates_controller.h"

namespace quorvel {

namespace {

// Nobody waits for the refresh on return to the foreground, so its failures
// (an unreadable store, a failed reachability test) end here, in the log.
QCoro::Task<> platformSourcesRefreshLogged(QPointer<AppController> app) {
  // A controller that is already destroyed reads as null through the QPointer, and the refresh is
  // then skipped.
  if (!app) co_return;
  std::exception_ptr failure;
  try {
    // Creating the task and awaiting it both sit inside the try block, so a failure in either step
    // ends up in the log.
    auto refresh = app->refreshPlatformState();
    co_await refresh;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logControllerError(failure);
}

}  // namespace

AppPlatformSources::AppPlatformSources(AppController& app) : _app(app) {}

void AppPlatformSources::configureGates() { _app.configureGates(); }

void AppPlatformSources::setGatesActive(bool active) { _app.gates().setActive(active); }

void AppPlatformSources::setAnnouncementsActive(bool active) { _app.announcements().setActive(active); }

void AppPlatformSources::refreshPlatformState() {
  // The task gets its own guarded pointer to the controller and nothing of this object, so it does
  // not depend on how long this object lives.
  startDetached(platformSourcesRefreshLogged(QPointer<AppController>(&_app)));
}

ChangeNotifier* AppPlatformSources::notifier() { return &_app; }

bool AppPlatformSources::signedIn() const { return _app.signedIn(); }

bool AppPlatformSources::online() const { return _app.online(); }

bool AppPlatformSources::busy() const { return _app.busy(); }

std::optional<QString> AppPlatformSources::message() const { return _app.message(); }

std::optional<QString> AppPlatformSources::keyLossNotice() const { return _app.keyLossNotice(); }

void AppPlatformSources::dismissKeyLossNotice() { _app.dismissKeyLossNotice(); }

QCoro::Task<> AppPlatformSources::reconnect() { return _app.reconnect(); }

void AppPlatformSources::setNotice(const QString& notice) { _app.notice().set(notice); }

// Builds a new snapshot on each call. Its signedIn and online are the gates' own values, while
// signedIn() and online() above ask the application controller.
PlatformGateState AppPlatformSources::gates() const {
  const PlatformGatesController& gates = _app.gates();
  PlatformGateState state;
  state.signedIn = gates.signedIn();
  state.online = gates.online();
  state.status = gates.status();
  state.verificationRequired = gates.verificationRequired();
  // Unknown until the service said so: only a known bounce blocks the resend.
  state.deliverySuppressed = gates.deliverySuppressed().value_or(false);
  state.email = gates.email();
  state.resent = gates.resent();
  state.resending = gates.resending();
  state.scopeMissing = gates.scopeMissing();
  state.resendError = gates.resendError();
  state.termsRequired = gates.termsRequired();
  return state;
}

void AppPlatformSources::resendVerification() {
  // The gates keep a failure as the strip's detail.
  startDetached(_app.gates().resend());
}

QList<JsonPtr> AppPlatformSources::announcements() const {
  QList<JsonPtr> items;
  for (Json& item : _app.announcements().items()) items.append(shareJson(std::move(item)));
  return items;
}

bool AppPlatformSources::announcementsNeedReconnect() const { return _app.announcements().unavailable(); }

// The task is returned, not detached, because the caller needs the outcome: a dismissal the
// service refuses raises where the task is awaited.
QCoro::Task<> AppPlatformSources::dismissAnnouncement(QString id) {
  return _app.announcements().dismiss(std::move(id));
}

void AppPlatformSources::markAnnouncementsShown(const QSet<QString>& ids) {
  // Failures are logged by the controller, which reports the id again later.
  startDetached(_app.announcements().markShown(ids));
}

// The values above come from all three objects, so a view has to listen to each of them;
// notifier() gives the application controller alone.
QList<ChangeNotifier*> AppPlatformSources::notifiers() {
  return {&_app, &_app.gates(), &_app.announcements()};
}

}  // namespace quorvel
