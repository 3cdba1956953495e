/*
 * Maps each Zotero operation to a call on the shared client and turns the JSON answer into model
 * values. An import goes in order: previewImport comes first, startImport posts the user's choices
 * to the path of that import, and importRun reads the same path again. An export starts under its
 * project but is then followed by its own id alone, under the account's path. Nothing is kept
 * between calls and nothing is caught here, so a failed request reaches whoever awaits the task.
 */
#include "data/api/zotero_api.h"

#include "data/api/endpoint_support.h"
#include "models/integrations.h"
#include "models/value_lists.h"
#include "models/wire/integrations_wire.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

namespace {

// Absent and empty text both leave the key out of the body. Text is not trimmed, so a single space
// is still sent.
void setWhenNotEmpty(Fields& fields, const char* key, const std::optional<QString>& text) {
  if (text && !text->isEmpty()) fields.set(key, *text);
}

}  // namespace

QCoro::Task<ZoteroConnection> ZoteroApi::connection() {
  co_return co_await endpoint::getValue<ZoteroConnection>(_client, QStringLiteral("/me/zotero"));
}

QCoro::Task<QList<ZoteroCollection>> ZoteroApi::collections() {
  Json answer = co_await endpoint::getObject(_client, QStringLiteral("/me/zotero/collections"));
  // The list comes wrapped in an object, so it is read through the wire type and not as a bare
  // array.
  const ListZoteroCollections200ResponseWire listing(shareJson(std::move(answer)));
  co_return valuesFrom<ZoteroCollection>(listing.collections());
}

QCoro::Task<ZoteroImportPreview> ZoteroApi::previewImport(QString projectId, ZoteroImportSource source) {
  const QString path = apiPath("/projects/", projectId, "/zotero/imports/preview");
  // The file path wins: when it is set, even to an empty string, the key and the WebDAV settings
  // are ignored.
  if (source.filePath) {
    MultipartForm form;
    endpoint::addFilePart(form, QStringLiteral("file"), *source.filePath);
    Json answer = co_await endpoint::sendFormStrict(_client, path, std::move(form));
    co_return endpoint::build<ZoteroImportPreview>(std::move(answer));
  }
  Fields body;
  body.set("api_key", source.apiKey);
  setWhenNotEmpty(body, "webdav_url", source.webdavUrl);
  setWhenNotEmpty(body, "webdav_user", source.webdavUser);
  setWhenNotEmpty(body, "webdav_password", source.webdavPassword);
  co_return co_await endpoint::sendValue<ZoteroImportPreview>(_client, verb::post, path, std::move(body));
}

QCoro::Task<ZoteroImportRun> ZoteroApi::startImport(QString projectId, QString importId, bool autoProcess,
                                                    QStringList collectionKeys) {
  co_return co_await endpoint::sendValue<ZoteroImportRun>(
      _client, verb::post, apiPath("/projects/", projectId, "/zotero/imports/", importId),
      Fields().set("collection_keys", collectionKeys).set("auto_process", autoProcess));
}

QCoro::Task<ZoteroImportRun> ZoteroApi::importRun(QString projectId, QString importId) {
  co_return co_await endpoint::getValue<ZoteroImportRun>(
      _client, apiPath("/projects/", projectId, "/zotero/imports/", importId));
}

QCoro::Task<SendRun> ZoteroApi::startExport(QString projectId, QString collectionKey, bool includePdfs,
                                            std::optional<qint64> folderId,
                                            std::optional<QList<qint64>> paperIds) {
  Fields body;
  // These keys are camelCase, unlike the snake_case ones of the import bodies.
  body.set("collectionKey", collectionKey)
      .setWhenGiven("paperIds", paperIds)
      .setWhenGiven("folderId", folderId)
      .set("includePdfs", includePdfs);
  const Json answer = co_await endpoint::sendObject(
      _client, verb::post, apiPath("/projects/", projectId, "/zotero/exports"), std::move(body));
  co_return SendRun::fromZoteroJson(shareJson(answer));
}

QCoro::Task<SendRun> ZoteroApi::exportRun(QString exportId) {
  const Json answer = co_await endpoint::getObject(_client, apiPath("/me/zotero/exports/", exportId));
  // Same reader as in startExport, so the first answer and later progress give the same type.
  co_return SendRun::fromZoteroJson(shareJson(answer));
}

}  // namespace quorvel
