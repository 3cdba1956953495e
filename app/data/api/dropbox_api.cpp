/*
 * Carries the Dropbox operations over the shared client: reading the connection status, listing
 * folders, building the address that connects an account, and starting or stopping imports.
 * Listing is the one operation that loops, following cursors from page to page before it sorts the
 * whole result. Building the connect address sends nothing.
 */
#include "data/api/dropbox_api.h"

#include <algorithm>
#include <set>

#include "data/api/endpoint_support.h"
#include "models/integrations.h"
#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/integrations_wire.h"

namespace quorvel {

using endpoint::apiPath;
using endpoint::Fields;

namespace {

// Bounds the requests of one listing even if the service keeps handing out new cursors.
constexpr int maxFolderPages = 100;

}  // namespace

QCoro::Task<DropboxStatus> DropboxApi::status(QString projectId) {
  co_return co_await endpoint::getValue<DropboxStatus>(
      _client, apiPath("/projects/", projectId, "/integrations/dropbox"));
}

QCoro::Task<QList<DropboxFolder>> DropboxApi::folders(QString path) {
  QList<DropboxFolder> out;
  QString cursor;
  // With answers carrying the cursors "a", "b", "a", the third insert fails and the loop ends
  // after three requests. Their folders are kept, since each page is appended before its cursor is
  // checked.
  std::set<QString> usedCursors;
  for (int page = 0; page < maxFolderPages; ++page) {
    Fields query;
    query.set("path", path);
    if (!cursor.isEmpty()) query.set("cursor", cursor);
    Json answer = co_await endpoint::getObject(_client, QStringLiteral("/integrations/dropbox/folders"),
                                               std::move(query));
    const DropboxFoldersWire listing(shareJson(std::move(answer)));
    out.append(valuesFrom<DropboxFolder>(listing.folders()));
    // A cursor counts only while the page says there is more; otherwise it is cleared, which ends
    // the loop.
    cursor = onlyTrue(listing.hasMore()) ? textOr(listing.cursor()) : QString();
    if (cursor.isEmpty()) break;
    // A cursor that comes round again would only bring the same pages again.
    if (!usedCursors.insert(cursor).second) break;
  }
  // Sorted after the last page, as order within pages would not order the whole. Being stable, it
  // leaves names that differ only in case in the order received.
  std::stable_sort(out.begin(), out.end(), [](const DropboxFolder& a, const DropboxFolder& b) {
    return a.name.toLower() < b.name.toLower();
  });
  co_return out;
}

QUrl DropboxApi::connectUri(const QString& next) const {
  QUrl address = _client.baseAddress();
  QString path = address.path();
  // Avoids a double slash: a base path of "/api/" or "/api" gives
  // "/api/integrations/dropbox/start".
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  address.setPath(path + QStringLiteral("/integrations/dropbox/start"));
  // Encoded in full, so the next address's own "?", "&" and "=" stay inside
  // the one value.
  address.setQuery(QStringLiteral("next=") + QString::fromLatin1(QUrl::toPercentEncoding(next)));
  address.setFragment(QString());
  return address;
}

QCoro::Task<> DropboxApi::disconnect() {
  co_await endpoint::sendOnly(_client, QStringLiteral("DELETE"), QStringLiteral("/integrations/dropbox"));
}

QCoro::Task<QString> DropboxApi::startImport(QString projectId, std::optional<qint64> folderId,
                                             QString idempotencyKey, QString sourcePath, bool watch) {
  endpoint::RequestOptions options;
  // Travels as a request header, not in the body.
  options.idempotencyKey = std::move(idempotencyKey);
  const Json answer = co_await endpoint::sendObject(
      _client, QStringLiteral("POST"), apiPath("/projects/", projectId, "/integrations/dropbox/imports"),
      Fields().set("source_path", sourcePath).set("folder_id", folderId).set("watch", watch), nullptr,
      std::move(options));
  // An id that is missing or not text, such as a number, gives empty text.
  const auto id = answer.find("id");
  co_return id != answer.end() && id->is_string() ? QString::fromStdString(id->get<std::string>())
                                                  : QString();
}

QCoro::Task<> DropboxApi::stopImport(QString projectId, QString importId) {
  co_await endpoint::sendOnly(_client, QStringLiteral("DELETE"),
                              apiPath("/projects/", projectId, "/integrations/dropbox/imports/", importId));
}

}  // namespace quorvel
