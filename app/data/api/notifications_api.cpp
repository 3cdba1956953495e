/*
 * Turns each call into one request on the shared client and returns the answer as a raw JSON
 * object, leaving its reading and the fetching of further pages to the caller.
 */
#include "data/api/notifications_api.h"

#include "data/api/endpoint_support.h"

namespace quorvel {

using endpoint::Fields;

QCoro::Task<Json> NotificationsApi::list(std::optional<QString> cursor, bool unreadOnly) {
  Fields query;
  query.setWhenGiven("cursor", cursor).set("limit", 50);
  if (unreadOnly) query.set("unread_only", true);
  co_return co_await endpoint::getObject(_client, QStringLiteral("/notifications"), std::move(query));
}

QCoro::Task<Json> NotificationsApi::markRead(bool read, std::optional<QList<qint64>> ids, bool all) {
  Fields body;
  body.setWhenGiven("ids", ids);
  // `ids` and `all` are independent and may go out together; `read` is sent in every case.
  if (all) body.set("all", true);
  body.set("read", read);
  co_return co_await endpoint::sendObject(_client, QStringLiteral("POST"),
                                          QStringLiteral("/notifications/read"), std::move(body));
}

}  // namespace quorvel
