#include "services/push_service.h"

#include "data/api_client.h"
#include "data/store/local_store.h"

namespace quorvel {

QCoro::Task<> PushService::initialize(std::function<void(const Json& payload)> onTap) {
  (void)onTap;
  co_return;
}

QCoro::Task<> PushService::unregister(bool server) {
  const std::optional<QString> deviceId = co_await _store.value(QString::fromLatin1(deviceIdKey));
  if (server && deviceId && !deviceId->isEmpty()) {
    try {
      co_await _client.unregisterPushDevice(*deviceId);
    } catch (...) {
      // The registration is forgotten here whatever the service says.
    }
  }
  co_await _store.deleteValue(QString::fromLatin1(deviceIdKey));
}

}  // namespace quorvel
