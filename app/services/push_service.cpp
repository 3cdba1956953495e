/*
 * Forgets a stored push registration by reading its id, optionally telling the service, then
 * deleting the id, with an owner check after each of the first two awaits.
 */
#include "services/push_service.h"

#include "data/api_client.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"

namespace quorvel {

QCoro::Task<> PushService::initialize(std::function<void(const Json& payload)> onTap) {
  (void)onTap;
  co_return;
}

QCoro::Task<> PushService::unregister(bool server) {
  const OwnerGuard guard(this);
  const std::optional<QString> deviceId = co_await _store.value(QString::fromLatin1(deviceIdKey));
  if (!guard) co_return;
  // A missing or empty id skips the request but still reaches the deletion.
  if (server && deviceId && !deviceId->isEmpty()) {
    // The registration is forgotten here whatever the service says.
    const std::optional<Outcome<>> unregistered =
        co_await awaitFor(guard, _client.unregisterPushDevice(*deviceId));
    // Only an empty optional stops here, leaving the id stored; a failed Outcome goes on.
    if (!unregistered) co_return;
  }
  co_await _store.deleteValue(QString::fromLatin1(deviceIdKey));
}

}  // namespace quorvel

#include "moc_push_service.cpp"
