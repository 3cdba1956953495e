#pragma once

// The presence heartbeat of an open project, the path of the project's event
// stream and leaving presence. Holds only the shared client.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
class PresenceMemberWire;

// One member of a project's presence roster: the member's object kept whole,
// read on demand, and the signed-in user's id the heartbeat was sent with.
class PresenceMember {
 public:
  PresenceMember(JsonPtr raw, std::optional<QString> signedInUserId);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] QString userId() const;
  // False whenever the heartbeat was sent without a signed-in user id.
  [[nodiscard]] bool isYou() const;
  [[nodiscard]] bool idle() const;
  [[nodiscard]] bool editing() const;
  [[nodiscard]] bool hasAvatar() const;
  [[nodiscard]] std::optional<qint64> idleForSeconds() const;
  [[nodiscard]] std::optional<QString> locationLabel() const;
  [[nodiscard]] std::optional<QString> detail() const;
  // One of the project's known views ("library" ... "reader"); any other value
  // counts as absent.
  [[nodiscard]] std::optional<QString> view() const;
  // The line shown for where the member is: "label · detail", either one alone,
  // else the view, else "In the project".
  [[nodiscard]] QString location() const;

 private:
  [[nodiscard]] PresenceMemberWire wire() const;

  JsonPtr _raw;
  std::optional<QString> _signedInUserId;
};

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
