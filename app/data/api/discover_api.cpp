/*
 * Turns each discovery operation on a project into a request and reads the JSON answer into a
 * typed value. A seed is first reduced to the member its kind names; the view sends the result as
 * its query, while a scan and the digest extend it into a body. Triage and the digest inspect the
 * answer themselves, because a missing or odd answer has a meaning of its own there.
 */
#include "data/api/discover_api.h"

#include "data/api/endpoint_support.h"
#include "data/api_client.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

namespace {

// The comparison is exact, so an unknown kind such as "other" matches none of the four calls below
// and only the seed key carries a value.
template <class T>
std::optional<T> onlyFor(const QString& kind, const char* wanted, const std::optional<T>& value) {
  return kind == QLatin1String(wanted) ? value : std::nullopt;
}

}  // namespace

// Both forms keep the same five keys in the same order; a query drops the
// JSON nulls when it is sent, a body keeps them.
Json DiscoverSeed::bodyParams() const {
  return Fields()
      .set("seed", seed)
      .set("paper_id", onlyFor(seed, "paper", paperId))
      .set("folder_id", onlyFor(seed, "folder", folderId))
      .set("writing_id", onlyFor(seed, "draft", writingId))
      .set("q", onlyFor(seed, "words", q))
      .json();
}

Json DiscoverSeed::queryParams() const {
  // The object needs a name: items() only refers to it, so looping over bodyParams().items() could
  // read a destroyed temporary.
  const Json body = bodyParams();
  Json query = Json::object();
  for (const auto& [key, value] : body.items()) {
    if (!value.is_null()) query[key] = value;
  }
  return query;
}

QCoro::Task<DiscoverView> DiscoverApi::view(QString projectId, DiscoverSeed seed) {
  co_return co_await endpoint::getValue<DiscoverView>(_client, apiPath("/projects/", projectId, "/discover"),
                                                      seed.queryParams());
}

QCoro::Task<DiscoverScan> DiscoverApi::startScan(QString projectId, DiscoverSeed seed, QStringList sources) {
  Json body = seed.bodyParams();
  // Follows the five seed keys; an empty list is sent as [] rather than left out.
  body["sources"] = endpoint::toJson(sources);
  co_return co_await endpoint::sendValue<DiscoverScan>(
      _client, verb::post, apiPath("/projects/", projectId, "/discover/scans"), std::move(body));
}

QCoro::Task<std::optional<DiscoverTriage>> DiscoverApi::setTriage(QString projectId, QString workId,
                                                                  QString state,
                                                                  std::optional<qint64> folderId) {
  Json body = Fields().set("state", state).set("folder_id", folderId).set("reason", Json()).json();
  // Goes through the client directly, because sendValue would replace a missing or non-object
  // answer by an empty object, which the caller could not tell from a real triage.
  std::optional<Json> answer = co_await _client.send(
      verb::put, apiPath("/projects/", projectId, "/discover/works/", workId, "/triage"), std::move(body));
  if (!answer || !answer->is_object()) co_return std::nullopt;
  co_return DiscoverTriage::fromJson(shareJson(std::move(*answer)));
}

QCoro::Task<DiscoverAddResult> DiscoverApi::addWork(QString projectId, QString workId,
                                                    std::optional<qint64> folderId, bool referenceOnly) {
  Json body = Fields().set("folder_id", folderId).set("reference_only", referenceOnly).json();
  co_return co_await endpoint::sendValue<DiscoverAddResult>(
      _client, verb::post, apiPath("/projects/", projectId, "/discover/works/", workId, "/add"),
      std::move(body));
}

QCoro::Task<DiscoverAddAllResult> DiscoverApi::addAll(QString projectId, QList<DiscoverAddItem> items) {
  Json list = Json::array();
  for (const DiscoverAddItem& item : items) {
    list.push_back(Fields().set("work_id", item.workId).set("folder_id", item.folderId).json());
  }
  Json body = Fields().set("items", list).json();
  co_return co_await endpoint::sendValue<DiscoverAddAllResult>(
      _client, verb::post, apiPath("/projects/", projectId, "/discover/add-all"), std::move(body));
}

QCoro::Task<bool> DiscoverApi::setDigest(QString projectId, DiscoverSeed seed, bool on, QStringList sources) {
  Json body = seed.bodyParams();
  body["on"] = on;
  body["sources"] = endpoint::toJson(sources);
  const Json answer = co_await endpoint::sendObject(
      _client, verb::put, apiPath("/projects/", projectId, "/discover/digest"), std::move(body));
  // The type is checked first, since get<bool> throws on another type such as the text "true".
  const auto it = answer.find("on");
  co_return it != answer.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace quorvel
