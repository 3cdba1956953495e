/*
 * Sends the Notion requests through the shared endpoint helpers and turns their answers into model
 * values. An export is started for a project, but its progress is then asked for under the
 * account, by the export's id alone.
 */
#include "data/api/notion_api.h"

#include "data/api/endpoint_support.h"
#include "models/integrations.h"
#include "models/value_lists.h"
#include "models/wire/integrations_wire.h"

namespace quorvel {

using endpoint::apiPath;
using endpoint::Fields;

QCoro::Task<NotionConnection> NotionApi::connection() {
  co_return co_await endpoint::getValue<NotionConnection>(_client, QStringLiteral("/me/notion"));
}

QCoro::Task<QList<NotionDataSource>> NotionApi::dataSources() {
  Json answer = co_await endpoint::getObject(_client, QStringLiteral("/me/notion/data-sources"));
  // The answer is an object wrapping the list, so it is read through the wire type first and its
  // entries are converted afterwards.
  const ListNotionDataSources200ResponseWire listing(shareJson(std::move(answer)));
  co_return valuesFrom<NotionDataSource>(listing.dataSources());
}

QCoro::Task<SendRun> NotionApi::startExport(QString projectId, bool includeNotes,
                                            std::optional<qint64> folderId,
                                            std::optional<QList<qint64>> paperIds) {
  Fields body;
  body.setWhenGiven("paperIds", paperIds)
      .setWhenGiven("folderId", folderId)
      .set("includeNotes", includeNotes);
  const Json answer = co_await endpoint::sendObject(
      _client, QStringLiteral("POST"), apiPath("/projects/", projectId, "/notion/exports"), std::move(body));
  // The same reader serves the start and the later progress requests, so callers handle both
  // alike.
  co_return SendRun::fromNotionJson(shareJson(answer));
}

QCoro::Task<SendRun> NotionApi::exportRun(QString exportId) {
  const Json answer = co_await endpoint::getObject(_client, apiPath("/me/notion/exports/", exportId));
  co_return SendRun::fromNotionJson(shareJson(answer));
}

}  // namespace quorvel
