/*
 * Keeps one verdict on whether the service is reachable and passes it to the controllers that
 * follow it. Reachability tests and reports about requests set the online and answered flags, and
 * a change reaches the controllers with the next configure() call. The answered flag also
 * overrules the platform's monitor in the check installed on the sync service.
 */
#include "state/network_state.h"

#include <QPointer>

#include <utility>

#include "data/api_client.h"
#include "data/async/owner_guard.h"
#include "data/platform_network.h"
#include "data/sse_client.h"
#include "services/local_error_log.h"
#include "services/sync_service.h"
#include "state/announcements/announcements_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/platform_gates_controller.h"

namespace quorvel {

NetworkState::NetworkState(ApiClient& client, SyncService& sync, QObject* parent)
    : QObject(parent),
      _client(client),
      _sync(sync),
      _platformCheck(platformHasNoConnection),
      _sse(std::make_unique<SseClient>(client)),
      _announcements(std::make_unique<AnnouncementsController>(client, *_sse, client.clock())),
      _gates(std::make_unique<PlatformGatesController>(client)) {
  installCheck();
}

NetworkState::~NetworkState() = default;

// A guide first asked for after dispose() is disposed at once, so the caller still gets a
// reference but no live controller.
WelcomeGuideController& NetworkState::welcomeGuide() {
  if (!_welcomeGuide) {
    _welcomeGuide = std::make_unique<WelcomeGuideController>(_client, *_gates, _client.clock());
    if (_disposed) _welcomeGuide->dispose();
  }
  return *_welcomeGuide;
}

void NetworkState::setNoConnectionCheck(NoConnectionCheck check) {
  _platformCheck = std::move(check);
  installCheck();
}

// The lambda holds its own copy of the check, so a replaced check takes effect only by installing
// again.
void NetworkState::installCheck() {
  // The monitor's "no connection" holds only until the service answers; the
  // reachability request then decides. Once this object is gone the monitor
  // alone decides again.
  _sync.setNoConnectionCheck([check = _platformCheck, self = QPointer<NetworkState>(this)] {
    if (self && self->_answered) return false;
    return check && check();
  });
}

QCoro::Task<bool> NetworkState::recheck() {
  const OwnerGuard guard(this);
  const bool reachable = co_await _sync.isOnline();
  if (!guard) co_return reachable;
  _online = reachable;
  if (!reachable) _answered = false;
  co_return reachable;
}

QCoro::Task<bool> NetworkState::recheckOrOffline() {
  const OwnerGuard guard(this);
  // If the test throws, recheck() stops before it sets the flags, so they are cleared below; if
  // this object is gone, no member is touched.
  const std::optional<Outcome<bool>> outcome = co_await awaitFor(guard, recheck());
  if (!outcome) co_return false;
  if (outcome->ok()) co_return outcome->value();
  logControllerError(outcome->error());
  _online = false;
  _answered = false;
  co_return false;
}

void NetworkState::serviceAnswered() {
  _answered = true;
  _online = true;
}

void NetworkState::serviceSilent() {
  _online = false;
  _answered = false;
}

bool NetworkState::configure(bool signedIn) {
  // Compared before _gatesOnline is overwritten, so each return is reported once: configuring
  // while offline answers false, the next call after coming back true, the one after that false.
  const bool cameOnline = _online && !_gatesOnline;
  _gatesOnline = _online;
  _gates->configure(_online, signedIn);
  _announcements->configure(_online, signedIn);
  welcomeGuide().configure(_online, signedIn);
  return cameOnline;
}

void NetworkState::dispose() {
  if (_disposed) return;
  _disposed = true;
  _gates->dispose();
  _announcements->dispose();
  if (_welcomeGuide) _welcomeGuide->dispose();
}

}  // namespace quorvel

#include "moc_network_state.cpp"
