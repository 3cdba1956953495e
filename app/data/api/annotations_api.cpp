/*
 * Turns each annotation operation into one request over the shared client and hands the answer
 * back as plain Json or bytes, without decoding it into a value type. The parameters are taken by
 * value, so a suspended call does not depend on the caller's strings.
 */
#include "data/api/annotations_api.h"

#include "data/api/endpoint_support.h"
#include "data/api_client.h"

namespace quorvel {

using endpoint::apiPath;
using endpoint::Fields;

QCoro::Task<Json> AnnotationsApi::palette(QString projectId) {
  co_return co_await endpoint::getObject(_client, apiPath("/projects/", projectId, "/annotations/palette"));
}

QCoro::Task<Json> AnnotationsApi::renamePalette(QString projectId, QList<Json> labels) {
  // Starts as an array so that an empty list of labels is sent as [] and not as null.
  Json list = Json::array();
  // Iterating by non-const reference detaches the QList first, so moving the elements out cannot
  // empty a list the caller still shares.
  for (Json& label : labels) list.push_back(std::move(label));
  co_return co_await endpoint::sendObject(_client, QStringLiteral("PUT"),
                                          apiPath("/projects/", projectId, "/annotations/palette"),
                                          Fields().set("labels", list));
}

QCoro::Task<Json> AnnotationsApi::reply(QString annotationId, QString body) {
  co_return co_await endpoint::sendObject(_client, QStringLiteral("POST"),
                                          apiPath("/annotations/", annotationId, "/replies"),
                                          Fields().set("body", body));
}

QCoro::Task<Json> AnnotationsApi::editReply(QString replyId, QString body) {
  co_return co_await endpoint::sendObject(
      _client, QStringLiteral("PATCH"), apiPath("/annotation-replies/", replyId), Fields().set("body", body));
}

QCoro::Task<Json> AnnotationsApi::deleteReply(QString replyId) {
  // Sends no body, and hands back the answer's Json where AskApi::deleteThread returns nothing.
  co_return co_await endpoint::sendStrict(_client, QStringLiteral("DELETE"),
                                          apiPath("/annotation-replies/", replyId), std::nullopt);
}

QCoro::Task<Json> AnnotationsApi::resolve(QString annotationId, bool resolved) {
  // Both states use the same verb and path; only the flag in the body tells them apart.
  co_return co_await endpoint::sendObject(_client, QStringLiteral("POST"),
                                          apiPath("/annotations/", annotationId, "/resolve"),
                                          Fields().set("resolved", resolved));
}

QCoro::Task<Json> AnnotationsApi::exportPreview(Json request) {
  co_return co_await endpoint::sendObject(_client, QStringLiteral("POST"),
                                          QStringLiteral("/annotations/export/preview"), std::move(request));
}

QCoro::Task<QByteArray> AnnotationsApi::exportFile(Json request) {
  // The verb is named because getBytes otherwise sends a GET, as AskApi::exportThread relies on.
  co_return co_await _client.getBytes(QStringLiteral("/annotations/export"), std::move(request),
                                      QStringLiteral("POST"));
}

QCoro::Task<QList<Json>> AnnotationsApi::devices() {
  co_return co_await _client.getList(QStringLiteral("/annotations/devices"));
}

}  // namespace quorvel
