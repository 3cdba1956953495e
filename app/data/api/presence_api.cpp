/*
 * Turns the answer to a presence heartbeat into a roster of members, and works out the text that
 * says where a member is. The heartbeat wraps every entry of the answer in its own shared document
 * together with the signed-in user's id. A member keeps that document whole, and its accessors
 * read it again on each call, so nothing is parsed ahead or cached.
 */
#include "data/api/presence_api.h"

#include <array>

#include "data/api/endpoint_support.h"
#include "models/json_helpers.h"
#include "models/value_reading.h"
#include "models/wire/projects_wire.h"

namespace quorvel {

using endpoint::apiPath;

namespace {

// The project's views a member can be on, and where that is in words.
struct KnownView {
  const char* key;
  const char* words;
};
// Shared by view(), which accepts these keys alone, and whereInWords(), which translates them. The
// count must match the rows: too few rows would leave null pointers at the end, too many would not
// compile.
const std::array<KnownView, 8> knownViews = {{
    {"library", "In the library"},
    {"overview", "In Overview"},
    {"discover", "In Discover"},
    {"writing", "In Writing"},
    {"ask", "In Ask"},
    {"people", "In People"},
    {"settings", "In Settings"},
    {"reader", "In the reader"},
}};

}  // namespace

PresenceMember::PresenceMember(JsonPtr raw, std::optional<QString> signedInUserId)
    : _raw(objectOrEmpty(std::move(raw))), _signedInUserId(std::move(signedInUserId)) {}

PresenceMemberWire PresenceMember::wire() const { return PresenceMemberWire(_raw); }

QString PresenceMember::userId() const { return textOr(wire().userId()); }
std::optional<QString> PresenceMember::name() const {
  const std::optional<QString> text = wire().name();
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text->trimmed();
}
// The id is tested for presence before it is dereferenced.
bool PresenceMember::isYou() const { return _signedInUserId && userId() == *_signedInUserId; }
bool PresenceMember::idle() const { return onlyTrue(wire().idle()); }
bool PresenceMember::editing() const { return onlyTrue(wire().editing()); }
bool PresenceMember::hasAvatar() const { return onlyTrue(wire().hasAvatar()); }
std::optional<qint64> PresenceMember::idleForSeconds() const { return wire().idleForSeconds(); }
std::optional<QString> PresenceMember::locationLabel() const { return nonEmptyText(wire().location()); }
std::optional<QString> PresenceMember::detail() const { return nonEmptyText(wire().detail()); }

std::optional<QString> PresenceMember::view() const {
  const auto view = wire().view();
  if (!view) return std::nullopt;
  for (const KnownView& known : knownViews) {
    // The comparison is exact and case-sensitive: "ask" is returned, "Ask" ends as absent.
    if (*view == QLatin1String(known.key)) return view;
  }
  return std::nullopt;
}

QString PresenceMember::whereInWords() const {
  // A label or a detail outranks the view, so both lines agree whenever either exists. They differ
  // for a bare view: "ask" gives "In Ask" here and "ask" from location().
  if (locationLabel() || detail()) return location();
  if (const std::optional<QString> shown = view()) {
    for (const KnownView& known : knownViews)
      if (*shown == QLatin1String(known.key)) return QString::fromUtf8(known.words);
  }
  // Reached just when view() is absent, since it returns no value outside the table.
  return QStringLiteral("In the project");
}

QString PresenceMember::location() const {
  const auto label = locationLabel();
  const auto more = detail();
  if (label && more) return *label + QStringLiteral(" · ") + *more;
  if (label) return *label;
  if (more) return *more;
  return view().value_or(QStringLiteral("In the project"));
}

QCoro::Task<QList<PresenceMember>> PresenceApi::heartbeat(QString projectId, Json body,
                                                          std::optional<QString> signedInUserId) {
  const Json answer = co_await endpoint::sendObject(
      _client, QStringLiteral("POST"), apiPath("/projects/", projectId, "/presence"), std::move(body));
  // An answer without "members" is an empty roster, not a failure.
  const auto members = answer.find("members");
  QList<PresenceMember> roster;
  if (members == answer.end()) co_return roster;
  // Each entry is moved out of the list that jsonList returns, while the id is copied because
  // every member needs its own.
  for (Json& member : jsonList(*members))
    roster.append(PresenceMember(shareJson(std::move(member)), signedInUserId));
  co_return roster;
}

QString PresenceApi::eventsPath(const QString& projectId) {
  return apiPath("/projects/", projectId, "/events");
}

QCoro::Task<> PresenceApi::leave(QString projectId, QString connectionId) {
  co_await endpoint::sendOnly(_client, QStringLiteral("DELETE"),
                              apiPath("/projects/", projectId, "/presence/", connectionId));
}

}  // namespace quorvel
