#pragma once

// Push messaging. The desktop registers no push device and receives no
// pushes; what remains is forgetting a registration that an earlier sign-in
// may have left in the store ("push_device_id").

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
class LocalStore;

class PushService : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* deviceIdKey = "push_device_id";
  static constexpr const char* installationIdKey = "push_installation_id";

  PushService(ApiClient& client, LocalStore& store, QObject* parent = nullptr)
      : QObject(parent), _client(client), _store(store) {}

  // Registers nothing on the desktop; `onTap` is never called.
  QCoro::Task<> initialize(std::function<void(const Json& payload)> onTap);
  // Forgets this device's push registration: with `server`, also on the
  // service (a failure there is ignored). The stored id is always deleted.
  QCoro::Task<> unregister(bool server = true);
  void dispose() {}

  [[nodiscard]] bool registered() const { return _registered; }

 private:
  ApiClient& _client;
  LocalStore& _store;
  bool _registered = false;
};

}  // namespace quorvel
