#pragma once

// The endpoint group of the account's notifications: the notification list
// and read marks. Holds only the shared client.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;

class NotificationsApi {
 public:
  explicit NotificationsApi(ApiClient& client) : _client(client) {}

  // One page of 50 notifications, the newest first.
  QCoro::Task<Json> list(std::optional<QString> cursor = std::nullopt, bool unreadOnly = false);
  // Marks the given notifications, or all of them, read or unread.
  QCoro::Task<Json> markRead(bool read, std::optional<QList<qint64>> ids = std::nullopt, bool all = false);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
