/*
 * Sends each tag operation as one request and reads the answer into the changed Paper or PaperTag.
 * Calls that start from a paper return the paper, while calls on a tag itself also send
 * base_version, the tag version the change is based on. Nothing is kept between calls, so the
 * caller has to supply that version each time.
 */
#include "data/api/tags_api.h"

#include "data/api/endpoint_support.h"
#include "models/paper.h"

namespace quorvel {

using endpoint::apiPath;
using endpoint::Fields;

QCoro::Task<Paper> TagsApi::addToPaper(qint64 paperId, QString name) {
  co_return co_await endpoint::sendValue<Paper>(
      _client, QStringLiteral("POST"), apiPath("/papers/", paperId, "/tags"), Fields().set("name", name));
}

QCoro::Task<Paper> TagsApi::removeFromPaper(qint64 paperId, qint64 tagId) {
  co_return co_await endpoint::sendStrictValue<Paper>(
      _client, QStringLiteral("DELETE"), apiPath("/papers/", paperId, "/tags/", tagId), std::nullopt);
}

QCoro::Task<Paper> TagsApi::acceptSuggestion(qint64 paperId, qint64 suggestionId) {
  // Accepting and rejecting differ only in the last path segment; both post an empty object.
  co_return co_await endpoint::sendValue<Paper>(
      _client, QStringLiteral("POST"),
      apiPath("/papers/", paperId, "/tag-suggestions/", suggestionId, "/accept"), Json::object());
}

QCoro::Task<Paper> TagsApi::rejectSuggestion(qint64 paperId, qint64 suggestionId) {
  co_return co_await endpoint::sendValue<Paper>(
      _client, QStringLiteral("POST"),
      apiPath("/papers/", paperId, "/tag-suggestions/", suggestionId, "/reject"), Json::object());
}

QCoro::Task<PaperTag> TagsApi::rename(qint64 tagId, QString name, qint64 baseVersion) {
  co_return co_await endpoint::sendValue<PaperTag>(
      _client, QStringLiteral("PATCH"), apiPath("/tags/", tagId),
      Fields().set("name", name).set("base_version", baseVersion));
}

QCoro::Task<PaperTag> TagsApi::setColor(qint64 tagId, QString color, qint64 baseVersion) {
  co_return co_await endpoint::sendValue<PaperTag>(
      _client, QStringLiteral("PATCH"), apiPath("/tags/", tagId, "/color"),
      Fields().set("color", color).set("base_version", baseVersion));
}

// The path names the tag being merged and the body the one it goes into. All three arguments are
// qint64, so a swapped pair still compiles.
QCoro::Task<PaperTag> TagsApi::merge(qint64 tagId, qint64 targetTagId, qint64 baseVersion) {
  co_return co_await endpoint::sendValue<PaperTag>(
      _client, QStringLiteral("POST"), apiPath("/tags/", tagId, "/merge"),
      Fields().set("target_tag_id", targetTagId).set("base_version", baseVersion));
}

QCoro::Task<> TagsApi::deleteTag(qint64 tagId, qint64 baseVersion) {
  // The version travels in the query, since the DELETE has no body.
  co_await endpoint::sendOnly(_client, QStringLiteral("DELETE"), apiPath("/tags/", tagId), std::nullopt,
                              Fields().set("base_version", baseVersion));
}

}  // namespace quorvel
