/*
 * Carries alerts from the notification centre out to the platform or to toasts, and carries clicks
 * back in as routes. start() loads the centre, prepares the platform's notifications and only then
 * connects the feeds; it checks after each wait whether it may go on. A click passes through
 * onTap, which parks its route in _pending, and openPending releases it once the user is signed in
 * and past the first pages. Navigator changes call openPending again, so a parked route needs no
 * timer.
 */
#include "desktop/coordinators/desktop_notification_center.h"

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/navigation/desktop_links.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/state/window_close_coordinator.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

// Takes the task by value, so that it lives in this coroutine's frame until it ends, and swallows
// its failure: the caller runs it detached, with nobody left to handle an error.
QCoro::Task<> ignored(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(DesktopServices& services, QObject* parent)
    : QObject(parent),
      _services(services),
      _center(services.api(), services.app().store(), services.clock(), *this) {}

DesktopNotificationCenter::~DesktopNotificationCenter() { stop(); }

QCoro::Task<> DesktopNotificationCenter::start() {
  const OwnerGuard guard(this);
  // Connected before the first wait, so that a change of page during loading is not missed.
  _navigatorConnection = connect(&_services.navigator(), &ChangeNotifier::changed, this,
                                 &DesktopNotificationCenter::openPending);
  co_await _center.load();
  // While load() was suspended this object may have been destroyed, stopped or left behind by
  // another sign-in. The guard is tested first because the other two conditions read members.
  if (!guard || _stopped || !_center.current()) co_return;
  if (DesktopPlatform* platform = _services.platform()) {
    // Named first: GCC 12 destroys temporaries in an awaited call's
    // arguments too early.
    NotificationTaps::Tap tap = guardCallback(this, [this](const QString& payload) { onTap(payload); });
    NotificationTaps::CanOpen canOpen = guardCallback(this, [this] { return _center.current(); });
    QCoro::Task<> preparing = platform->initNotifications(this, std::move(tap), std::move(canOpen));
    const auto prepared = co_await awaitFor(guard, std::move(preparing));
    if (!prepared || _stopped) co_return;
    // Without a session bus or a notification service the centre still
    // polls: alerts become toasts while the window has the focus, and the
    // ones the system cannot show stay unseen for a later poll.
    if (!prepared->ok()) logControllerError(prepared->error());
  }
  _center.connectFeeds();
}

// The flag is set first and not cleared again: a second call, such as the one from the destructor,
// returns at once, and a start() that resumes later sees it and gives up.
void DesktopNotificationCenter::stop() {
  if (_stopped) return;
  _stopped = true;
  disconnect(_navigatorConnection);
  _pending.reset();
  _center.dispose();
  if (DesktopPlatform* platform = _services.platform())
    startDetached(ignored(platform->clearNotifications(this)));
}

// The general switch overrides the two specific ones. Processing has its own preference; every
// other category follows the one for mentions.
bool DesktopNotificationCenter::alertsAllowed(NotificationCategory category) const {
  const PreferencesController& preferences = _services.preferences();
  if (!preferences.desktopNotifications) return false;
  return category == NotificationCategory::processing ? preferences.notifyProcessing
                                                      : preferences.notifyMentions;
}

bool DesktopNotificationCenter::windowFocused() const {
  const DesktopPlatform* platform = _services.platform();
  return platform != nullptr && platform->isFocused();
}

QCoro::Task<> DesktopNotificationCenter::showSystem(NotificationCenter::Alert alert) {
  DesktopPlatform* platform = _services.platform();
  if (platform == nullptr) co_return;
  co_await platform->notify(alert.id, alert.title, alert.body, alert.payload);
}

void DesktopNotificationCenter::showToast(std::optional<QString> title, QString message) {
  ToastController::Options options;
  options.title = std::move(title);
  _services.toasts().show(message, options);
}

void DesktopNotificationCenter::onTap(const QString& payload) {
  if (_stopped || !_center.current()) return;
  // With exceptions turned off, the parser returns a discarded value for broken text, which the
  // next line filters out.
  const Json data = Json::parse(payload.toStdString(), nullptr, false);
  if (data.is_discarded()) return;
  if (auto* close = _services.lookup<WindowCloseCoordinator>()) {
    startDetached(close->showWindow());
  } else if (DesktopPlatform* platform = _services.platform()) {
    platform->show();
  }
  // Our own payload, written by alertFor.
  const auto link = data.is_object() ? jsonString(data.value("link", Json())) : std::nullopt;
  // The window has been shown by now, so a click without a usable link still brings the
  // application forward.
  if (!link) return;
  if (auto route = desktopRouteForLink(*link)) {
    _pending = std::move(*route);
    openPending();
  }
}

// Called after a tap and at each navigator change; when a condition is not met, the route stays
// parked for the next call.
void DesktopNotificationCenter::openPending() {
  if (!_pending || _stopped || !_center.current() || !_services.app().signedIn()) return;
  const DesktopRoute& here = _services.navigator().current();
  if (std::holds_alternative<LaunchRoute>(here) || std::holds_alternative<ConnectRoute>(here)) return;
  // _pending is emptied before navigating, because go() signals a change that enters this method
  // again; the nested call then finds nothing to open.
  const DesktopRoute route = *std::exchange(_pending, std::nullopt);
  _services.navigator().go(route);
}

}  // namespace quorvel

#include "moc_desktop_notification_center.cpp"
