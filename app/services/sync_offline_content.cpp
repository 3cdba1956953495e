// What reading offline needs for the papers the user keeps on this computer:
// the summary, the annotations and the PDF, encrypted; and the removal of the
// PDFs that nothing keeps any more.

#include "data/api_client.h"
#include "data/store/local_store.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"
#include "models/offline_scope.h"
#include "models/paper.h"
#include "services/sync_service.h"

namespace quorvel {

using store::member;

namespace {

const QString kPaperKind = QStringLiteral("paper");
const QString kFolderKind = QStringLiteral("folder");
const QString kSummaryKind = QStringLiteral("summary");

// Gives an empty string when the paper has no raw JSON or no usable updated_at, so a marker can
// still be built: version 2 without a date gives "2:".
QString updatedAtOf(const Paper& paper) {
  return paper.raw() ? jsonString(member(*paper.raw(), "updated_at")).value_or(QString()) : QString();
}

bool sharesFolder(const Paper& paper, const QSet<qint64>& folders) {
  for (const qint64 id : paper.folderIds()) {
    if (folders.contains(id)) return true;
  }
  return false;
}

// Yields nothing when the id is not a whole number. Returning 0 instead would make it look like a
// real folder id.
std::optional<qint64> scopeNumber(const OfflineScope& scope) {
  bool ok = false;
  const qint64 value = scope.scopeId.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

// Collects the root and its descendants by going over the list until a pass adds nothing, because
// a child may be listed before its parent. For root 1 and the pairs 4 under 3, 2 under 1 and 3
// under 2, the first pass adds 2 and 3, the second adds 4 and the third ends it. An id is added
// once, so even a ring of parents comes to an end. The root is in the result even if no such
// folder is listed.
QSet<qint64> folderScopeClosure(const QList<JsonPtr>& folders, qint64 rootId) {
  QSet<qint64> closure{rootId};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const JsonPtr& folder : folders) {
      if (!folder) continue;
      const Json& id = member(*folder, "id");
      const Json& parent = member(*folder, "parent_id");
      // A root folder has no parent number, and an id stored as text is passed over; the check
      // also has to come before the two results of jsonInt are dereferenced.
      if (!id.is_number() || !parent.is_number()) continue;
      const qint64 folderId = *jsonInt(id);
      if (closure.contains(*jsonInt(parent)) && !closure.contains(folderId)) {
        closure.insert(folderId);
        grew = true;
      }
    }
  }
  return closure;
}

QCoro::Task<> SyncService::addOfflineScope(OfflineScope scope) {
  // The service can be destroyed while a coroutine waits. The pointer then becomes null, and
  // requireAlive has to run after an await before any member is used again.
  QPointer<SyncService> self(this);
  co_await _store.addScope(scope);
  requireAlive(self);
  const bool online = co_await isOnline();
  requireAlive(self);
  // Offline, the scope is only stored; its content is fetched by a later refresh, which reads all
  // scopes from the store.
  if (online) {
    co_await refreshOfflineContent();
    requireAlive(self);
  }
}

QCoro::Task<> SyncService::removeOfflineScope(OfflineScope scope) {
  QPointer<SyncService> self(this);
  co_await _store.removeScope(scope.kind, scope.scopeId);
  requireAlive(self);
  // Needs no connection. What goes are the PDFs that no remaining scope covers; a paper that
  // another scope also names keeps its copy.
  co_await _pruneDocuments();
  requireAlive(self);
}

QCoro::Task<> SyncService::refreshOfflineContent() {
  // Two refreshes side by side would each store a new encrypted copy of the
  // same paper and each delete only the copy it saw before, leaving one of
  // the new files without a row. So they never overlap: a later caller joins
  // the running refresh, which then goes over the scopes once more.
  if (_runningRefresh) {
    _refreshAgain = true;
    // A copy of its own, because the driver resets the member before it finishes the run.
    const SharedRun<bool> running = *_runningRefresh;
    co_await running.result();
    co_return;
  }
  const SharedRun<bool> run;
  _runningRefresh = run;
  // The driver is not awaited directly. It catches its exceptions and passes them to the run, so
  // this caller and those who joined learn of the same result or failure.
  auto driver = runOfflineRefresh(run);
  co_await run.result();
}

// Repeats the whole pass for as long as someone joined during the last one, so a scope added after
// the pass had read its list is still covered. Several callers joining one pass cause a single
// further pass. A failure ends the loop at once and reaches those who joined as well.
QCoro::Task<> SyncService::runOfflineRefresh(SharedRun<bool> run) {
  QPointer<SyncService> self(this);
  std::exception_ptr failure;
  try {
    do {
      _refreshAgain = false;
      co_await refreshOfflineContentOnce();
      requireAlive(self);
    } while (_refreshAgain);
  } catch (...) {
    failure = std::current_exception();
  }
  // After a failed requireAlive the members are gone and must not be touched. If the service
  // lives, the state is cleared before the run is finished, or a caller woken by the result could
  // join a run that is already over.
  if (self) {
    _runningRefresh.reset();
    _refreshAgain = false;
  }
  if (failure) {
    run.fail(failure);
  } else {
    run.finish(true);
  }
}

QCoro::Task<> SyncService::refreshOfflineContentOnce() {
  QPointer<SyncService> self(this);
  LocalStore& store = _store;
  // Read before the first await, so that a change of account at any later point in the pass shows
  // as a different generation.
  const qint64 generation = store.accountGeneration();
  const QList<OfflineScope> scopes = co_await store.scopes();
  requireAlive(self);

  for (const OfflineScope& scope : scopes) {
    QList<Paper> papers;
    // Turns a scope into papers using local records only. A kind has to be handled here and in
    // _pruneDocuments alike: a PDF fetched here but not kept there would be deleted at the end of
    // the same pass.
    if (scope.kind == u"paper") {
      const JsonPtr record = co_await store.record(kPaperKind, scope.scopeId);
      requireAlive(self);
      // A scope may name a paper that has no local record; it then contributes nothing.
      if (record) papers.append(Paper::fromJson(record));
    } else {
      RecordFilter ofProject;
      ofProject.projectId = scope.projectId;
      const QList<JsonPtr> stored = co_await store.records(kPaperKind, ofProject);
      requireAlive(self);
      if (scope.kind == u"folder") {
        const QList<JsonPtr> folders = co_await store.records(kFolderKind, ofProject);
        requireAlive(self);
        const std::optional<qint64> root = scopeNumber(scope);
        // Without a usable root the closure is empty, so the scope matches no paper rather than
        // the whole project.
        const QSet<qint64> closure = root ? folderScopeClosure(folders, *root) : QSet<qint64>();
        for (const JsonPtr& record : stored) {
          Paper paper = Paper::fromJson(record);
          if (sharesFolder(paper, closure)) papers.append(std::move(paper));
        }
      } else {
        for (const JsonPtr& record : stored) papers.append(Paper::fromJson(record));
      }
    }

    for (const Paper& paper : papers) {
      store.requireAccountGeneration(generation);
      co_await _cachePaper(paper, generation);
      requireAlive(self);
    }
  }

  co_await _pruneDocuments();
  requireAlive(self);
}

// Takes the paper by value, since the coroutine goes on using it after its awaits. Each part is
// stored before the next is asked for, so a failure further down leaves the earlier parts in
// place.
QCoro::Task<> SyncService::_cachePaper(Paper paper, qint64 generation) {
  QPointer<SyncService> self(this);
  LocalStore& store = _store;
  const qint64 paperId = paper.id();
  const QString id = QString::number(paperId);
  const QString projectId = paper.projectId();
  const Json raw = paper.raw() ? *paper.raw() : Json::object();

  // 1. The paper itself.
  RecordOptions options;
  options.projectId = projectId;
  options.paperId = paperId;
  co_await store.upsertRecord(kPaperKind, id, raw, options);
  requireAlive(self);

  // 2. The summary, asked for only when what it depends on changed.
  const QString summaryMarker = QString::number(paper.version()) + QLatin1Char(':') + updatedAtOf(paper) +
                                QLatin1Char(':') + paper.summarizationStatus();
  const QString summaryMarkerKey = QStringLiteral("summary_marker:") + id;
  const std::optional<QString> storedSummaryMarker = co_await store.value(summaryMarkerKey);
  requireAlive(self);
  if (storedSummaryMarker != summaryMarker) {
    const std::optional<SummaryData> summary = co_await _api.getSummary(paperId);
    requireAlive(self);
    // The answer belongs to the account that asked. This check stands between each request and its
    // write, so that data does not land in another account's store.
    store.requireAccountGeneration(generation);
    if (!summary) {
      co_await store.removeRecord(kSummaryKind, id);
    } else {
      const Json summaryJson = summary->raw() ? *summary->raw() : Json::object();
      co_await store.upsertRecord(kSummaryKind, id, summaryJson, options);
    }
    requireAlive(self);
    // Written only after the summary is stored or removed, so a failure before this line makes the
    // next refresh ask again. It is also written when there is no summary, which saves asking for
    // it each time.
    co_await store.setValue(summaryMarkerKey, summaryMarker);
    requireAlive(self);
  }

  // 3. The annotations, incrementally while the paper is unchanged.
  const QString annotationMarker = QString::number(paper.version()) + QLatin1Char(':') + updatedAtOf(paper);
  const std::optional<QString> storedAnnotationMarker =
      co_await store.value(QStringLiteral("annotation_paper_marker:") + id);
  requireAlive(self);
  std::optional<QString> cursor;
  // A cursor is used only while the marker still matches. If the paper changed, or no cursor is
  // stored, the list is read in full.
  if (storedAnnotationMarker == annotationMarker) {
    cursor = co_await store.value(QStringLiteral("annotation_cursor:") + id);
    requireAlive(self);
  }
  const Json annotations = co_await _api.listAnnotations(paperId, cursor);
  requireAlive(self);
  store.requireAccountGeneration(generation);
  ReconcileOptions reconcile;
  // Tells the store how to read the answer: with a cursor it holds only changes, and marks it
  // leaves out must not be taken for deleted.
  reconcile.incremental = cursor.has_value();
  reconcile.paperMarker = annotationMarker;
  co_await store.reconcileAnnotations(paperId, projectId, annotations, reconcile);
  requireAlive(self);

  // 4. The PDF.
  if (!paper.hasFile()) {
    co_await store.removeDocument(paperId);
    requireAlive(self);
    co_return;
  }
  const std::optional<qint64> storedVersion = co_await store.documentVersion(paperId);
  requireAlive(self);
  // An absent version never equals a number, so a paper without a stored copy goes on to the
  // download.
  if (storedVersion == paper.version()) co_return;
  const bool allowed = co_await _allowDownload();
  requireAlive(self);
  if (!allowed) co_return;
  const std::optional<QString> etag = co_await store.documentETag(paperId);
  requireAlive(self);
  std::optional<PaperFileDownload> download = co_await _api.downloadPaperIfChanged(paperId, etag);
  requireAlive(self);
  store.requireAccountGeneration(generation);
  // No download means that the service found the stored copy unchanged. Only its version is moved
  // up, so the next refresh stops at the version check.
  if (!download) {
    co_await store.markDocumentCurrent(paperId, paper.version());
  } else {
    co_await store.saveDocument(paperId, std::move(download->bytes), download->etag, paper.version());
  }
  requireAlive(self);
}

QCoro::Task<> SyncService::_pruneDocuments() {
  QPointer<SyncService> self(this);
  LocalStore& store = _store;
  const QList<OfflineScope> scopes = co_await store.scopes();
  requireAlive(self);
  const QList<JsonPtr> paperRecords = co_await store.records(kPaperKind);
  requireAlive(self);
  const QList<JsonPtr> folderRecords = co_await store.records(kFolderKind);
  requireAlive(self);

  QSet<QString> keptProjects;
  QSet<QString> keptPapers;
  QSet<qint64> keptFolders;
  for (const OfflineScope& scope : scopes) {
    if (scope.kind == u"project") {
      keptProjects.insert(scope.projectId);
    } else if (scope.kind == u"paper") {
      keptPapers.insert(scope.scopeId);
    } else if (scope.kind == u"folder") {
      if (const auto root = scopeNumber(scope)) keptFolders.unite(folderScopeClosure(folderRecords, *root));
    }
  }
  // Built from paper records alone. A document whose paper has no record is therefore removed,
  // even if a scope names that paper.
  QSet<qint64> kept;
  for (const JsonPtr& record : paperRecords) {
    const Paper paper = Paper::fromJson(record);
    if (keptProjects.contains(paper.projectId()) || keptPapers.contains(QString::number(paper.id())) ||
        sharesFolder(paper, keptFolders)) {
      kept.insert(paper.id());
    }
  }

  auto readDocuments = [](SqlConnection& connection) {
    QList<qint64> ids;
    for (const auto& row : connection.query(QStringLiteral("SELECT paper_id FROM documents"))) {
      if (const auto id = row.integer(0)) ids.append(*id);
    }
    return ids;
  };
  // Reads the ids from the documents table itself, since a PDF left over from a removed scope can
  // be found nowhere else.
  const QList<qint64> documents = co_await store.database().run(std::move(readDocuments));
  requireAlive(self);
  for (const qint64 paperId : documents) {
    if (kept.contains(paperId)) continue;
    co_await store.removeDocument(paperId);
    requireAlive(self);
  }
}

// Asked only once a new copy is needed. A false answer would leave the stored copy and its version
// as they are, so the next refresh would ask again.
QCoro::Task<bool> SyncService::_allowDownload() {
  // Downloads are limited to Wi-Fi only on devices that offer the choice; on
  // the desktop there is no such limit.
  co_return true;
}

}  // namespace quorvel
