/*
 * Turns the JSON of the Zotero, Notion, Dropbox and library import services into plain values, and
 * derives paths, counts and progress from them. Most fromJson functions wrap the JSON in a wire
 * type and copy its fields out with a fallback for each missing one, so a sparse answer still
 * gives a usable value. Lists are converted element by element through the element type's own
 * fromJson. Overloads that take a Json reference lead to the same reading code as those that take
 * a pointer.
 */
#include "models/integrations.h"

#include <algorithm>

#include "models/json_helpers.h"
#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/integrations_wire.h"

namespace quorvel {
namespace {

double fractionOf(qint64 part, qint64 total) {
  // Without this check 0 of 0 would give NaN, which clamp does not repair. Otherwise 3 of 12 gives
  // 0.25, and counters that overshoot, such as 12 of 10, give 1.
  if (total == 0) return 0.0;
  return std::clamp(static_cast<double>(part) / static_cast<double>(total), 0.0, 1.0);
}

// The names from the top down to `key`, at most `limit` of them (the nearest
// ones); a parent missing from the list ends the path there.
template <class Collection, class ParentOf>
QList<QString> pathNames(const QList<Collection>& collections, const QString& key, qsizetype limit,
                         ParentOf parentOf) {
  // A linear search that returns a pointer into the caller's list, or null for an unknown key; if
  // a key occurs twice, the first entry wins.
  const auto find = [&](const QString& wanted) -> const Collection* {
    for (const auto& collection : collections) {
      if (collection.key == wanted) return &collection;
    }
    return nullptr;
  };
  QList<QString> names;
  const Collection* current = find(key);
  // Walks from the collection up to its ancestors and prepends each name, so "RL" inside "ML"
  // gives ML, RL. The limit also ends the walk when parents form a loop, which would otherwise
  // never stop.
  while (current != nullptr && names.size() < limit) {
    names.prepend(current->name);
    const QString& parent = parentOf(*current);
    if (parent.isEmpty()) break;
    current = find(parent);
  }
  return names;
}

const QString kPathSeparator = QStringLiteral(" / ");

}  // namespace

// A partial or failed run is done as well. Any other text, including "queued" and a status not
// known here, counts as still going.
bool runIsDone(const QString& status) {
  return status == QLatin1String("completed") || status == QLatin1String("partial") ||
         status == QLatin1String("failed");
}

// --- connections and collections ----------------------------------------------------

ZoteroConnection ZoteroConnection::fromJson(const JsonPtr& json) {
  const GetZoteroConnection200ResponseWire connection(json);
  // The values are matched to the members by position. Both are of the same type, so swapping them
  // would compile and go unnoticed.
  return {onlyTrue(connection.connected()), onlyTrue(connection.canWriteFiles())};
}

ZoteroCollection ZoteroCollection::fromJson(const JsonPtr& json) {
  const ListZoteroCollections200ResponseCollectionsWire collection(json);
  return {textOr(collection.key()), textOr(collection.name()), textOr(collection.parentKey())};
}

QString zoteroCollectionPath(const QList<ZoteroCollection>& collections, const QString& key) {
  // At most the 20 nearest levels are shown; in a deeper tree the topmost names are left out.
  const auto names = pathNames(collections, key, 20,
                               [](const ZoteroCollection& c) -> const QString& { return c.parentKey; });
  // An unknown key is shown as the key itself, so the user still sees something; the import
  // preview's collectionPath() gives an empty text instead.
  return names.isEmpty() ? key : names.join(kPathSeparator);
}

NotionConnection NotionConnection::fromJson(const JsonPtr& json) {
  const GetNotionConnection200ResponseWire connection(json);
  // The two data source fields get no fallback text, so a missing one stays distinct from an empty
  // one.
  return {onlyTrue(connection.configured()), onlyTrue(connection.connected()),
          jsonStringAt(connection, "dataSourceId"), jsonStringAt(connection, "dataSourceName")};
}

NotionDataSource NotionDataSource::fromJson(const JsonPtr& json) {
  return {textOr(ListNotionDataSources200ResponseDataSourcesWire(json).id())};
}

// --- Zotero import ------------------------------------------------------------------

ZoteroImportCollection ZoteroImportCollection::fromJson(const JsonPtr& json) {
  const PreviewZoteroImport201ResponseSnapshotCollectionsWire collection(json);
  return {textOr(collection.key()), textOr(collection.name()), textOr(collection.parent())};
}

ZoteroImportItem ZoteroImportItem::fromJson(const JsonPtr& json) {
  const PreviewZoteroImport201ResponseSnapshotItemsWire item(json);
  // Either a key or a path is enough for the item to count as having a PDF.
  return {onlyTrue(item.duplicate()), jsonStringAt(item, "pdfKey") || jsonStringAt(item, "pdfPath")};
}

ZoteroImportPreview ZoteroImportPreview::fromJson(const JsonPtr& json) {
  const PreviewZoteroImport201ResponseWire preview(json);
  // A preview without a snapshot gets an empty one, which leads to empty lists and no notes.
  const auto snapshot = preview.snapshot().value_or(PreviewZoteroImport201ResponseSnapshotWire());
  return {textOr(preview.id()), valuesFrom<ZoteroImportCollection>(snapshot.collections()),
          valuesFrom<ZoteroImportItem>(snapshot.items()), snapshot.notes().value_or(0)};
}

ZoteroImportPreview ZoteroImportPreview::fromJson(const Json& json) {
  // The pointer has no owner: it refers to the caller's json without copying it or keeping it
  // alive. It must not be kept beyond this call. The other overloads written this way follow the
  // same rule.
  return fromJson(JsonPtr(JsonPtr(), &json));
}

qint64 ZoteroImportPreview::duplicateCount() const {
  return std::count_if(items.begin(), items.end(),
                       [](const ZoteroImportItem& item) { return item.duplicate; });
}

qint64 ZoteroImportPreview::pdfCount() const {
  return std::count_if(items.begin(), items.end(), [](const ZoteroImportItem& item) { return item.hasPdf; });
}

QString ZoteroImportPreview::collectionPath(const QString& key) const {
  // The length of the list is limit enough: without a loop, no path can have more names than there
  // are collections.
  return pathNames(collections, key, collections.size(),
                   [](const ZoteroImportCollection& c) -> const QString& { return c.parent; })
      .join(kPathSeparator);
}

ZoteroImportIssue ZoteroImportIssue::fromJson(const JsonPtr& json) {
  const GetZoteroImport200ResponseErrorsWire issue(json);
  return {textOr(issue.title()), textOr(issue.message())};
}

ZoteroImportRun ZoteroImportRun::fromJson(const JsonPtr& json) {
  const GetZoteroImport200ResponseWire run(json);
  // A run without a status reads as "queued", which runIsDone() treats as unfinished.
  return {textOr(run.status(), QStringLiteral("queued")),
          run.total().value_or(0),
          run.processed().value_or(0),
          run.imported().value_or(0),
          run.reused().value_or(0),
          run.failed().value_or(0),
          run.notesSkipped().value_or(0),
          valuesFrom<ZoteroImportIssue>(run.errors())};
}

ZoteroImportRun ZoteroImportRun::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

// Based on the processed counter alone; the imported, reused and failed counts play no part.
double ZoteroImportRun::progress() const { return fractionOf(processed, total); }

// --- sends --------------------------------------------------------------------------

SendRunItem SendRunItem::fromNotionJson(const JsonPtr& json) {
  const NotionExportItemWire item(json);
  // Notion and Zotero items share one type, so the page's address goes where Zotero puts its
  // item's address, and the warning, which is not read for Notion, stays empty.
  return {textOr(item.paperId()), textOr(item.status(), QStringLiteral("pending")), textOr(item.pageUrl()),
          QString(), textOr(item.error())};
}

SendRunItem SendRunItem::fromZoteroJson(const JsonPtr& json) {
  const ZoteroExportItemWire item(json);
  return {textOr(item.paperId()), textOr(item.status(), QStringLiteral("pending")), textOr(item.itemUrl()),
          textOr(item.warning()), textOr(item.error())};
}

namespace {

// A template because the two run records are separate types that merely offer the same accessors.
// The items are passed in ready-made, since reading them is where the services differ.
template <class RunRecord>
SendRun sendRunOf(const RunRecord& run, QList<SendRunItem> items) {
  return {textOr(run.id()),         textOr(run.status(), QStringLiteral("queued")),
          run.total().value_or(0),  run.succeeded().value_or(0),
          run.failed().value_or(0), jsonStringAt(run, "error"),
          std::move(items)};
}

}  // namespace

SendRun SendRun::fromNotionJson(const JsonPtr& json) {
  const NotionExportRunWire run(json);
  QList<SendRunItem> items;
  for (const auto& item : listOr(run.items())) items.append(SendRunItem::fromNotionJson(item.shared()));
  return sendRunOf(run, std::move(items));
}

SendRun SendRun::fromZoteroJson(const JsonPtr& json) {
  const ZoteroExportRunWire run(json);
  QList<SendRunItem> items;
  for (const auto& item : listOr(run.items())) items.append(SendRunItem::fromZoteroJson(item.shared()));
  return sendRunOf(run, std::move(items));
}

// Failed items count as progress too, so a run can reach 1 with failures: 3 succeeded and 1 failed
// of 8 give 0.5.
double SendRun::progress() const { return fractionOf(succeeded + failed, total); }

// Returns copies in the order of the run, leaving out the items that are still pending.
QList<SendRunItem> SendRun::settledItems() const {
  QList<SendRunItem> out;
  for (const auto& item : items) {
    if (!item.pending()) out.append(item);
  }
  return out;
}

// --- library import -----------------------------------------------------------------

LibraryImportEntry LibraryImportEntry::fromJson(const JsonPtr& json) {
  const LibraryImportReportEntriesWire entry(json);
  return {textOr(entry.key()),    textOr(entry.title()), textOr(entry.status()),
          textOr(entry.reason()), textOr(entry.pdf()),   listOr(entry.folders())};
}

LibraryImportReport LibraryImportReport::fromJson(const JsonPtr& json) {
  const LibraryImportReportWire report(json);
  // Missing counts become an empty map, for which count() returns 0 whatever the outcome asked
  // for.
  return {onlyTrue(report.preview()), report.counts().value_or(WireMap<qint64>()),
          valuesFrom<LibraryImportEntry>(report.entries())};
}

LibraryImportReport LibraryImportReport::fromJson(const Json& json) {
  return fromJson(JsonPtr(JsonPtr(), &json));
}

qint64 LibraryImportReport::count(const char* outcome) const {
  // find() gives null for an outcome that the report does not mention, so such an outcome and one
  // counted as zero look the same to the caller.
  const qint64* value = counts.find(QString::fromLatin1(outcome));
  return value ? *value : 0;
}

LibraryImportRun LibraryImportRun::fromJson(const Json& json) {
  // Looks a key up without throwing: a missing key, or json that is no object, gives a shared
  // null, for which the defaults below apply. That null is static because the lambda returns a
  // reference, which has to outlive the call.
  const auto member = [&](const char* key) -> const Json& {
    static const Json null;
    if (!json.is_object()) return null;
    const auto it = json.find(key);
    return it == json.end() ? null : *it;
  };
  LibraryImportRun out;
  out.runId = jsonString(member("run_id")).value_or(QString());
  out.status = jsonString(member("status")).value_or(QStringLiteral("queued"));
  out.progress = jsonInt(member("progress")).value_or(0);
  out.total = jsonInt(member("total")).value_or(0);
  // The report is set only when there is an object to read; otherwise it keeps its initial state.
  if (const Json& report = member("report"); report.is_object())
    out.report = LibraryImportReport::fromJson(report);
  out.error = jsonString(member("error")).value_or(QString());
  return out;
}

LibraryImportRun LibraryImportRun::fromJson(const JsonPtr& json) {
  // Here the pointer overload leads to the reference one, so a null pointer needs a real object to
  // refer to; the empty one gives a queued run with zero counters.
  static const Json empty = Json::object();
  return fromJson(json ? *json : empty);
}

// --- Dropbox ------------------------------------------------------------------------

DropboxImport DropboxImport::fromJson(const JsonPtr& json) {
  const DropboxImportWire entry(json);
  return {textOr(entry.id()),
          textOr(entry.sourcePath()),
          entry.folderId(),
          onlyTrue(entry.watching()),
          textOr(entry.status()),
          entry.importedCount().value_or(0),
          entry.skippedCount().value_or(0),
          textOr(entry.lastError())};
}

DropboxStatus DropboxStatus::fromJson(const JsonPtr& json) {
  const DropboxStatusWire status(json);
  return {onlyTrue(status.configured()), onlyTrue(status.available()), onlyTrue(status.connected()),
          valuesFrom<DropboxImport>(status.imports())};
}

DropboxStatus DropboxStatus::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

// Adds up the imported counts over the listed imports; skipped files are not included, and no
// imports give 0.
qint64 DropboxStatus::importedTotal() const {
  qint64 total = 0;
  for (const auto& entry : imports) total += entry.importedCount;
  return total;
}

DropboxFolder DropboxFolder::fromJson(const JsonPtr& json) {
  const DropboxFolderWire folder(json);
  return {textOr(folder.name()), textOr(folder.path())};
}

}  // namespace quorvel
