/*
 * Reads a project's analytics and its tag list through the shared client, which must outlive each
 * pending task. The analytics are decoded into a value type, while the tags are picked out of the
 * wider library counts.
 */
#include "data/api/analytics_api.h"

#include "data/api/endpoint_support.h"
#include "models/json_helpers.h"
#include "models/library_analytics.h"

namespace quorvel {

using endpoint::apiPath;
using endpoint::Fields;

QCoro::Task<LibraryAnalytics> AnalyticsApi::get(QString projectId, std::optional<qint64> folderId,
                                                std::optional<QString> tag) {
  Fields query;
  // An absent scope adds no query member at all.
  query.setWhenGiven("folder_id", folderId).setWhenGiven("tag", tag);
  co_return co_await endpoint::getValue<LibraryAnalytics>(
      _client, apiPath("/projects/", projectId, "/analytics"), std::move(query));
}

QCoro::Task<QList<Json>> AnalyticsApi::tags(QString projectId) {
  const Json counts =
      co_await endpoint::getObject(_client, apiPath("/projects/", projectId, "/library/counts"));
  // Counts without this member give an empty list.
  const auto tags = counts.find("tags");
  if (tags == counts.end()) co_return QList<Json>();
  // Null gives none, a list its objects; anything else throws JsonTypeError.
  co_return jsonList(*tags);
}

}  // namespace quorvel
