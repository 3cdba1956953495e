#pragma once

// The presence heartbeat of an open project, the path of the project's event
// stream and leaving presence. Holds only the shared client.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "data/api/presence_member.h"
#include "models/json.h"

namespace quorvel {

class ApiClient;

class PresenceApi {
 public:
  explicit PresenceApi(ApiClient& client) : _client(client) {}

  // Posts the caller's body unchanged and answers the roster, each member
  // carrying `signedInUserId`. A "members" that is not a list fails the call.
  QCoro::Task<QList<PresenceMember>> heartbeat(QString projectId, Json body,
                                               std::optional<QString> signedInUserId = std::nullopt);
  // The path of the project's event stream, for the event-stream client.
  [[nodiscard]] static QString eventsPath(const QString& projectId);
  QCoro::Task<> leave(QString projectId, QString connectionId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
