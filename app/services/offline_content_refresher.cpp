/*
 * Keeps offline copies of papers in step with the scopes the user chose. addScope and refresh lead
 * to refreshOnce, which finds each scope's papers among the stored records and runs cachePaper for
 * them: record, summary, annotations, then PDF. Stored markers and versions let each step skip
 * what has not changed. pruneDocuments then deletes PDFs that no scope covers. Store and service
 * calls are awaited through guarded, and when one comes back empty the coroutine returns without
 * touching its members again; the account generation is checked after service answers, before they
 * are stored.
 */
#include "services/offline_content_refresher.h"

#include <QDir>
#include <QTemporaryDir>

#include <stdexcept>

#include "data/api_client.h"
#include "data/api_client_download.h"
#include "data/store/local_store.h"
#include "data/store/local_store_sync.h"
#include "models/offline_scope.h"
#include "models/paper.h"
#include "models/wire/folders_wire.h"
#include "models/wire/papers_wire.h"
#include "services/sync_context.h"

namespace quorvel {

namespace {

const QString kPaperKind = QStringLiteral("paper");
const QString kFolderKind = QStringLiteral("folder");
const QString kSummaryKind = QStringLiteral("summary");

// The text as the service sent it: the marker compares it, never its meaning.
QString updatedAtOf(const Paper& paper) { return PaperWire(paper.raw()).updatedAt().value_or(QString()); }

bool sharesFolder(const Paper& paper, const QSet<qint64>& folders) {
  for (const qint64 id : paper.folderIds()) {
    if (folders.contains(id)) return true;
  }
  return false;
}

// Empty when the scope's id is not a number. Such a folder scope then matches no papers.
std::optional<qint64> scopeNumber(const OfflineScope& scope) {
  bool ok = false;
  const qint64 value = scope.scopeId.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

RecordOptions placeOf(const Paper& paper) {
  RecordOptions options;
  options.projectId = paper.projectId();
  options.paperId = paper.id();
  return options;
}

}  // namespace

// Collects a folder and everything below it, whatever order the records come in. With root 1 and
// the records "3 in 2" and "2 in 1", the first pass adds 2, the second adds 3 and the third adds
// nothing and ends the loop. Only new ids count as growth, so folders that form a ring cannot keep
// it running. The root is included even without a record of its own.
QSet<qint64> folderScopeClosure(const QList<JsonPtr>& folders, qint64 rootId) {
  QSet<qint64> closure{rootId};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const JsonPtr& folder : folders) {
      if (!folder) continue;
      const FolderNodeWire node(folder);
      const std::optional<qint64> folderId = node.id();
      const std::optional<qint64> parentId = node.parentId();
      if (!folderId || !parentId) continue;
      if (closure.contains(*parentId) && !closure.contains(*folderId)) {
        closure.insert(*folderId);
        grew = true;
      }
    }
  }
  return closure;
}

OfflineContentRefresher::OfflineContentRefresher(SyncContext& context) : _context(context) {}

OfflineContentRefresher::~OfflineContentRefresher() = default;

// The scope is stored before the online check, so one added offline is kept and picked up by a
// later refresh.
QCoro::Task<> OfflineContentRefresher::addScope(OfflineScope scope) {
  const OwnerGuard guard(this);
  const auto added = co_await guarded(guard, _context.store().addScope(scope));
  if (!added) co_return;
  const auto online = co_await guarded(guard, _context.isOnline());
  if (!online || !*online) co_return;
  const auto refreshed = co_await guarded(guard, refresh());
  (void)refreshed;
}

// The scope has to be gone before pruning, which reads the scope list again. PDFs that another
// scope still covers therefore stay.
QCoro::Task<> OfflineContentRefresher::removeScope(OfflineScope scope) {
  const OwnerGuard guard(this);
  const auto removed = co_await guarded(guard, _context.store().removeScope(scope.kind, scope.scopeId));
  if (!removed) co_return;
  const auto pruned = co_await guarded(guard, pruneDocuments());
  (void)pruned;
}

QCoro::Task<> OfflineContentRefresher::refresh() {
  // Two refreshes side by side would each store a new encrypted copy of the
  // same paper and each delete only the copy it saw before, leaving one of
  // the new files without a row. So they never overlap: a later caller joins
  // the running refresh, which then goes over the scopes once more. Only the
  // shared result is awaited here.
  const OwnerGuard guard(this);
  auto pass = [this] { return refreshOnce(); };
  co_await _run.join(guard, true, std::move(pass));
}

QCoro::Task<> OfflineContentRefresher::refreshOnce() {
  const OwnerGuard guard(this);
  // Taken before the first wait, so that everything fetched in this pass is tied to the account it
  // started under.
  const qint64 generation = _context.accountGeneration();
  const auto scopes = co_await guarded(guard, _context.store().scopes());
  if (!scopes) co_return;

  // A paper that fails (its file refused, the service busy for it) is left
  // for the next refresh; the papers after it, in every scope, go on. The
  // first failure is passed on once the rest are done, so the caller still
  // says that not everything was kept.
  std::exception_ptr firstFailure;
  QSet<qint64> done;
  for (const OfflineScope& scope : *scopes) {
    const auto papers = co_await guarded(guard, papersOf(scope));
    if (!papers) co_return;
    for (const Paper& paper : *papers) {
      _context.requireAccount(generation);
      // A paper in two scopes is fetched once a pass.
      if (done.contains(paper.id())) continue;
      done.insert(paper.id());
      std::exception_ptr failure;
      try {
        const auto cached = co_await guarded(guard, cachePaper(paper, generation));
        if (!cached) co_return;
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        // Asked before the failure is noted, so that an error brought on by an account change is
        // not put down to the paper.
        _context.requireAccount(generation);
        _failed.insert(paper.id(), failure);
        if (!firstFailure) firstFailure = failure;
      } else {
        // A success clears what an earlier refresh noted, so _failed holds the papers whose latest
        // try failed.
        _failed.remove(paper.id());
      }
    }
  }

  // Pruning runs even when papers failed, and the first failure is rethrown only afterwards.
  const auto pruned = co_await guarded(guard, pruneDocuments());
  (void)pruned;
  if (firstFailure) std::rethrow_exception(firstFailure);
}

// Lists a scope's papers from stored records, without asking the service. A paper scope gives one
// or none, a folder scope the project's papers in that folder or below it, and any other kind the
// whole project.
QCoro::Task<QList<Paper>> OfflineContentRefresher::papersOf(OfflineScope scope) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  QList<Paper> papers;
  if (scope.kind == u"paper") {
    const auto record = co_await guarded(guard, store.record(kPaperKind, scope.scopeId));
    if (!record) co_return papers;
    if (*record) papers.append(Paper::fromJson(*record));
    co_return papers;
  }
  RecordFilter ofProject;
  ofProject.projectId = scope.projectId;
  const auto stored = co_await guarded(guard, store.records(kPaperKind, ofProject));
  if (!stored) co_return papers;
  if (scope.kind != u"folder") {
    for (const JsonPtr& record : *stored) papers.append(Paper::fromJson(record));
    co_return papers;
  }
  const auto folders = co_await guarded(guard, store.records(kFolderKind, ofProject));
  if (!folders) co_return papers;
  const std::optional<qint64> root = scopeNumber(scope);
  // A root that is not a number gives an empty set, and with it an empty list of papers.
  const QSet<qint64> closure = root ? folderScopeClosure(*folders, *root) : QSet<qint64>();
  for (const JsonPtr& record : *stored) {
    Paper paper = Paper::fromJson(record);
    if (sharesFolder(paper, closure)) papers.append(std::move(paper));
  }
  co_return papers;
}

// Runs the four steps in turn; one that throws leaves the later ones for the next refresh. Steps
// already done are not repeated in full then: if the annotations failed after the summary was
// stored, the summary's marker matches and it is skipped.
QCoro::Task<> OfflineContentRefresher::cachePaper(Paper paper, qint64 generation) {
  const OwnerGuard guard(this);
  const QString id = QString::number(paper.id());
  const Json raw = paper.raw() ? *paper.raw() : Json::object();

  // 1. The paper itself.
  const auto stored =
      co_await guarded(guard, _context.store().upsertRecord(kPaperKind, id, raw, placeOf(paper)));
  if (!stored) co_return;
  // 2. The summary, asked for only when what it depends on changed.
  const auto summary = co_await guarded(guard, cacheSummary(paper, generation));
  if (!summary) co_return;
  // 3. The annotations, incrementally while the paper is unchanged.
  const auto annotations = co_await guarded(guard, cacheAnnotations(paper, generation));
  if (!annotations) co_return;
  // 4. The PDF.
  const auto document = co_await guarded(guard, cacheDocument(paper, generation));
  (void)document;
}

QCoro::Task<> OfflineContentRefresher::cacheSummary(Paper paper, qint64 generation) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const QString id = QString::number(paper.id());
  // Joins version, update time and summarization status, for instance
  // "3:2026-01-05T09:00:00Z:done". A change in any of them causes the summary to be asked for
  // again.
  const QString marker = QString::number(paper.version()) + QLatin1Char(':') + updatedAtOf(paper) +
                         QLatin1Char(':') + paper.summarizationStatus();
  const QString markerKey = QStringLiteral("summary_marker:") + id;
  const auto storedMarker = co_await guarded(guard, store.value(markerKey));
  if (!storedMarker || *storedMarker == marker) co_return;

  const auto summary = co_await guarded(guard, _context.api().getSummary(paper.id()));
  if (!summary) co_return;
  _context.requireAccount(generation);
  std::optional<std::monostate> written;
  // The service having no summary is an answer too: the stored one is removed and the marker is
  // still set, so the question is not repeated until the paper changes.
  if (!*summary) {
    written = co_await guarded(guard, store.removeRecord(kSummaryKind, id));
  } else {
    const Json summaryJson = (*summary)->raw() ? *(*summary)->raw() : Json::object();
    written = co_await guarded(guard, store.upsertRecord(kSummaryKind, id, summaryJson, placeOf(paper)));
  }
  if (!written) co_return;
  // Set last. If fetching or storing fails, the old marker stays and the next refresh tries again.
  const auto marked = co_await guarded(guard, store.setValue(markerKey, marker));
  (void)marked;
}

QCoro::Task<> OfflineContentRefresher::cacheAnnotations(Paper paper, qint64 generation) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const QString id = QString::number(paper.id());
  const QString marker = QString::number(paper.version()) + QLatin1Char(':') + updatedAtOf(paper);
  const auto storedMarker =
      co_await guarded(guard, store.value(QStringLiteral("annotation_paper_marker:") + id));
  if (!storedMarker) co_return;
  // Without a cursor the whole list is fetched. That happens when the paper changed since the
  // marker was stored, or when no cursor has been kept yet.
  std::optional<QString> cursor;
  if (*storedMarker == marker) {
    const auto storedCursor = co_await guarded(guard, store.value(QStringLiteral("annotation_cursor:") + id));
    if (!storedCursor) co_return;
    cursor = *storedCursor;
  }
  const auto annotations = co_await guarded(guard, _context.api().listAnnotations(paper.id(), cursor));
  if (!annotations) co_return;
  _context.requireAccount(generation);
  ReconcileOptions reconcile;
  // Tells the store whether the answer is a full list or just what followed the cursor, since an
  // annotation missing from a partial answer has not been deleted. The marker travels in the same
  // call and is not set separately here.
  reconcile.incremental = cursor.has_value();
  reconcile.paperMarker = marker;
  const auto reconciled = co_await guarded(
      guard, store.reconcileAnnotations(paper.id(), paper.projectId(), *annotations, reconcile));
  (void)reconciled;
}

QCoro::Task<> OfflineContentRefresher::cacheDocument(Paper paper, qint64 generation) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 paperId = paper.id();
  // A paper that lost its file must not keep an old PDF, so the stored copy is removed.
  if (!paper.hasFile()) {
    const auto removed = co_await guarded(guard, store.removeDocument(paperId));
    (void)removed;
    co_return;
  }
  const auto storedVersion = co_await guarded(guard, store.documentVersion(paperId));
  if (!storedVersion || *storedVersion == paper.version()) co_return;
  // When downloading is not allowed, the older copy and its version stay, so a later refresh finds
  // the mismatch and tries again.
  if (!downloadAllowed()) co_return;
  const auto etag = co_await guarded(guard, store.documentETag(paperId));
  if (!etag) co_return;
  // Streamed into a plain file of its own beside the offline copies, then
  // encrypted into the store a chunk at a time: a large PDF never sits in
  // memory whole, and a body cut short never takes the stored copy's place.
  // The folder goes with this frame, whatever happens.
  const QTemporaryDir downloads(QDir(store.offlineFolder()).filePath(QStringLiteral("download-XXXXXX")));
  if (!downloads.isValid())
    throw std::runtime_error("No folder for the download: " + downloads.errorString().toStdString());
  const QString pdfPath = downloads.filePath(QStringLiteral("paper.pdf"));
  auto download =
      co_await guarded(guard, downloadPaperToFileIfChanged(_context.api(), paperId, *etag, pdfPath));
  if (!download) co_return;
  _context.requireAccount(generation);
  std::optional<std::monostate> saved;
  // An empty answer means the file behind the etag is unchanged although the paper's version
  // moved, say from 3 to 4. Recording 4 is enough, and the next refresh then stops at the version
  // check.
  if (!*download) {
    saved = co_await guarded(guard, store.markDocumentCurrent(paperId, paper.version()));
  } else {
    saved =
        co_await guarded(guard, store.saveDocumentFile(paperId, pdfPath, (*download)->etag, paper.version()));
  }
  (void)saved;
}

// Works out every paper that some scope still covers, then deletes the stored PDFs of the rest.
// Records are read for all projects, because the scopes may span several. All reading comes before
// the first removal, so an early return during it deletes nothing.
QCoro::Task<> OfflineContentRefresher::pruneDocuments() {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const auto scopes = co_await guarded(guard, store.scopes());
  if (!scopes) co_return;
  const auto paperRecords = co_await guarded(guard, store.records(kPaperKind));
  if (!paperRecords) co_return;
  const auto folderRecords = co_await guarded(guard, store.records(kFolderKind));
  if (!folderRecords) co_return;

  QSet<QString> keptProjects;
  QSet<QString> keptPapers;
  QSet<qint64> keptFolders;
  for (const OfflineScope& scope : *scopes) {
    if (scope.kind == u"project") {
      keptProjects.insert(scope.projectId);
    } else if (scope.kind == u"paper") {
      keptPapers.insert(scope.scopeId);
    } else if (scope.kind == u"folder") {
      // Scopes of several folders add up. One whose id is not a number protects nothing.
      if (const auto root = scopeNumber(scope)) keptFolders.unite(folderScopeClosure(*folderRecords, *root));
    }
  }
  QSet<qint64> kept;
  for (const JsonPtr& record : *paperRecords) {
    const Paper paper = Paper::fromJson(record);
    if (keptProjects.contains(paper.projectId()) || keptPapers.contains(QString::number(paper.id())) ||
        sharesFolder(paper, keptFolders)) {
      kept.insert(paper.id());
    }
  }

  auto readDocuments = [](SqlConnection& connection) { return store::documentPaperIds(connection); };
  const auto documents = co_await guarded(guard, store.database().run(std::move(readDocuments)));
  if (!documents) co_return;
  for (const qint64 paperId : *documents) {
    // A PDF whose paper no longer has a record is not among the kept ones either, so it is removed
    // as well.
    if (kept.contains(paperId)) continue;
    const auto removed = co_await guarded(guard, store.removeDocument(paperId));
    if (!removed) co_return;
  }
}

}  // namespace quorvel
