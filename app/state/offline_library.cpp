#include "state/offline_library.h"

#include <QDate>
#include <QDir>
#include <QTime>

#include <algorithm>
#include <utility>

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/local_store.h"
#include "models/json_helpers.h"
#include "models/wire/folders_wire.h"
#include "models/wire/papers_wire.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "services/mark_write_count.h"
#include "services/sync_service.h"
#include "state/app_notices.h"
#include "state/network_state.h"

namespace quorvel {

namespace {

const QString kAccountChanged = QStringLiteral("The account changed during this operation.");
const QString kLastSyncAt = QStringLiteral("last_sync_at");

// The time a project sorts by: when it was last opened here, else when it
// last changed, else the start of 1970.
QDateTime projectKeyTime(const Project& project) {
  if (auto opened = project.lastOpenedAt()) return *opened;
  if (auto updated = project.updatedAt()) return *updated;
  return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// What a kept scope is called: its stored paper's title, else the stored
// folder's or project's name.
std::optional<QString> scopeLabel(const OfflineScope& scope, const JsonPtr& record) {
  if (scope.kind == u"paper") return PaperWire(record).title();
  if (scope.kind == u"folder") return FolderNodeWire(record).name();
  return ProjectWire(record).name();
}

// Refreshes the stored marks of one paper from the service. Runs on values
// the caller's owner outlives (the client and the store live for the process). A listing asked for before a
// mark write of the paper that was queued meanwhile is older than the store and is dropped: written in, it
// would bring back a mark that was just deleted.
QCoro::Task<> refreshStoredMarks(ApiClient& client, LocalStore& store, Paper paper, qint64 generation) {
  const qint64 writes = markWriteCount::of(paper.id());
  const Json response = co_await client.listAnnotations(paper.id());
  if (store.accountGeneration() != generation) throw CacheProtectionException(kAccountChanged);
  if (markWriteCount::of(paper.id()) != writes) co_return;
  co_await store.reconcileAnnotations(paper.id(), paper.projectId(), response);
}

}  // namespace

OfflineLibrary::OfflineLibrary(ApiClient& client, LocalStore& store, SyncService& sync,
                               const NetworkState& network, AppNotices& notices, QObject* parent)
    : ChangeNotifier(parent),
      _client(client),
      _store(store),
      _sync(sync),
      _network(network),
      _notices(notices) {}

QCoro::Task<> OfflineLibrary::load() {
  const OwnerGuard guard(this);
  const QList<OfflineScope> kept = co_await _store.scopes();
  if (!guard) co_return;
  QHash<QString, QString> labels;
  for (const OfflineScope& scope : kept) {
    const JsonPtr record = co_await _store.record(scope.kind, scope.scopeId);
    if (!guard) co_return;
    if (!record || !record->is_object()) continue;
    const std::optional<QString> label = scopeLabel(scope, record);
    if (label && !label->isEmpty()) labels.insert(scope.kind + u':' + scope.scopeId, *label);
  }
  const QList<QueuedWrite> writes = co_await _store.outbox();
  if (!guard) co_return;
  const QList<Json> open = co_await _store.conflicts();
  if (!guard) co_return;
  const qint64 bytes = co_await _store.storageBytes();
  if (!guard) co_return;
  const std::optional<QString> lastSync = co_await _store.value(kLastSyncAt);
  if (!guard) co_return;
  // Copied: the refresher may change its list while the records are read.
  const QHash<qint64, std::exception_ptr> failures = _sync.failedOfflinePapers();
  QList<std::pair<Paper, QString>> failedRecords;
  for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
    const JsonPtr record = co_await _store.record(QStringLiteral("paper"), QString::number(it.key()));
    if (!guard) co_return;
    // A paper no longer stored (another account's, or deleted) has nothing
    // left to keep.
    if (!record || !record->is_object()) continue;
    failedRecords.append({Paper::fromJson(record), apiErrorMessage(it.value())});
  }

  _scopes = kept;
  // Only papers something still keeps: a scope removed since the failure
  // takes its papers' failures with it.
  QList<OfflinePaperFailure> failed;
  for (const auto& [paper, reason] : failedRecords)
    if (keepsOffline(paper)) failed.append({paper.id(), paper.projectId(), paper.title(), reason});
  std::sort(failed.begin(), failed.end(), [](const OfflinePaperFailure& a, const OfflinePaperFailure& b) {
    const int byTitle = QString::localeAwareCompare(a.title, b.title);
    return byTitle != 0 ? byTitle < 0 : a.paperId < b.paperId;
  });
  _failedPapers = std::move(failed);
  _scopeLabels = std::move(labels);
  _pendingWrites = writes;
  _conflicts = open;
  _storageBytes = bytes;
  _lastSyncAt.reset();
  if (lastSync) {
    if (const auto at = parseTime(Json(lastSync->toStdString()))) _lastSyncAt = at->toLocalTime();
  }
}

QCoro::Task<> OfflineLibrary::refresh() {
  const OwnerGuard guard(this);
  co_await load();
  if (!guard) co_return;
  notifyListeners();
}

QCoro::Task<> OfflineLibrary::loadCachedLibrary() {
  const OwnerGuard guard(this);
  const QList<JsonPtr> records = co_await _store.records(QStringLiteral("project"));
  if (!guard) co_return;
  struct Keyed {
    QDateTime time;
    QString name;
    Project project;
  };
  QList<Keyed> keyed;
  keyed.reserve(records.size());
  for (const JsonPtr& record : records) {
    Project project = Project::fromJson(record);
    keyed.append({projectKeyTime(project), project.name().toLower(), project});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.name < b.name;
  });
  QList<Project> sorted;
  sorted.reserve(keyed.size());
  for (Keyed& each : keyed) sorted.append(std::move(each.project));
  _projects = std::move(sorted);
  co_await load();
  if (!guard) co_return;
  notifyListeners();
}

void OfflineLibrary::clearAccount() {
  _projects.clear();
  _failedPapers.clear();
  _scopes.clear();
  _scopeLabels.clear();
}

bool OfflineLibrary::hasScope(const QString& kind, const QString& scopeId) const {
  return std::any_of(_scopes.cbegin(), _scopes.cend(), [&](const OfflineScope& scope) {
    return scope.kind == kind && scope.scopeId == scopeId;
  });
}

std::optional<OfflinePaperFailure> OfflineLibrary::failedPaper(qint64 paperId) const {
  for (const OfflinePaperFailure& failure : _failedPapers)
    if (failure.paperId == paperId) return failure;
  return std::nullopt;
}

bool OfflineLibrary::keepsOffline(const Paper& paper) const {
  if (hasScope(QStringLiteral("paper"), QString::number(paper.id()))) return true;
  if (hasScope(QStringLiteral("project"), paper.projectId())) return true;
  const QList<qint64>& folders = paper.folderIds();
  return std::any_of(folders.cbegin(), folders.cend(), [this](qint64 folder) {
    return hasScope(QStringLiteral("folder"), QString::number(folder));
  });
}

QCoro::Task<QString> OfflineLibrary::queueApiWrite(QString label, QString method, QString path,
                                                   std::optional<QString> projectId, std::optional<Json> body,
                                                   std::optional<Json> query, std::optional<qint64> paperId) {
  const OwnerGuard guard(this);
  auto queueing = _sync.queueApiWrite(std::move(label), std::move(method), std::move(path),
                                      std::move(projectId), std::move(body), std::move(query), paperId);
  const QString id = co_await queueing;
  if (!guard) co_return id;
  co_await load();
  if (!guard) co_return id;
  notifyListeners();
  co_return id;
}

QCoro::Task<> OfflineLibrary::toggleScope(OfflineScope scope) {
  SyncService* sync = &_sync;
  const bool kept = hasScope(scope.kind, scope.scopeId);
  std::function<QCoro::Task<>()> work = [sync, kept, scope]() -> QCoro::Task<> {
    if (kept) {
      co_await sync->removeOfflineScope(scope);
    } else {
      co_await sync->addOfflineScope(scope);
    }
  };
  auto running = runOperation(std::move(work));
  co_await running;
}

QCoro::Task<> OfflineLibrary::resolveConflict(Json conflict, QString strategy) {
  SyncService* sync = &_sync;
  std::function<QCoro::Task<>()> work = [sync, conflict = std::move(conflict),
                                         strategy = std::move(strategy)]() -> QCoro::Task<> {
    co_await sync->resolveConflict(conflict, strategy);
  };
  auto running = runOperation(std::move(work));
  co_await running;
}

QCoro::Task<bool> OfflineLibrary::retryFailedPapers() {
  const OwnerGuard guard(this);
  if (_network.online()) {
    // Each paper's failure is kept in the list with its reason, which is what
    // the user reads; the refresh's own failure only repeats the first one.
    const std::optional<Outcome<>> refreshed = co_await awaitFor(guard, _sync.refreshOfflineContent());
    if (!refreshed) co_return false;
    if (!refreshed->ok()) logControllerError(refreshed->error());
  }
  co_await refresh();
  if (!guard) co_return false;
  co_return _failedPapers.isEmpty();
}

QCoro::Task<> OfflineLibrary::discardWrite(QString id) {
  SyncService* sync = &_sync;
  std::function<QCoro::Task<>()> work = [sync, id = std::move(id)]() -> QCoro::Task<> {
    co_await sync->discardWrite(id);
  };
  auto running = runOperation(std::move(work));
  co_await running;
}

// A scope toggle, a conflict resolution and a discarded write are all
// user-started offline work: busy while they run, their failure shown, the offline state reloaded.
QCoro::Task<> OfflineLibrary::runOperation(std::function<QCoro::Task<>()> work) {
  const OwnerGuard guard(this);
  _notices.setBusy(true);
  _notices.clearMessage();
  notifyListeners();
  const std::optional<Outcome<>> outcome = co_await awaitFor(guard, workThenLoad(std::move(work)));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    logControllerError(outcome->error());
    _notices.setMessage(apiErrorMessage(outcome->error()));
  }
  _notices.setBusy(false);
  notifyListeners();
}

QCoro::Task<> OfflineLibrary::workThenLoad(std::function<QCoro::Task<>()> work) {
  const OwnerGuard guard(this);
  // Work that failed part way may still have changed the state (a scope kept
  // with one paper that could not be stored): what is shown is reloaded
  // either way, and the failure passes on after.
  const std::optional<Outcome<>> worked = co_await awaitFor(guard, work());
  if (!worked) co_return;
  co_await load();
  worked->rethrowIfFailed();
}

QCoro::Task<QList<AnnotationMark>> OfflineLibrary::annotations(Paper paper) {
  const OwnerGuard guard(this);
  const qint64 generation = _store.accountGeneration();
  if (_network.online()) {
    const std::optional<Outcome<>> refreshed =
        co_await awaitFor(guard, refreshStoredMarks(_client, _store, paper, generation));
    if (!refreshed) co_return {};
    // The stored marks are still answered.
    if (!refreshed->ok()) logControllerError(refreshed->error());
  }
  RecordFilter filter;
  filter.paperId = paper.id();
  const QList<JsonPtr> records = co_await _store.records(QStringLiteral("annotation"), filter);
  QList<AnnotationMark> marks;
  marks.reserve(records.size());
  for (const JsonPtr& record : records) marks.append(AnnotationMark::fromJson(record));
  co_return marks;
}

QCoro::Task<std::optional<QString>> OfflineLibrary::document(Paper paper) {
  const OwnerGuard guard(this);
  const qint64 generation = _store.accountGeneration();
  const std::optional<QString> stored = co_await _store.documentPath(paper.id());
  if (stored) co_return stored;
  if (!guard || !_network.online() || !paper.hasFile()) co_return std::nullopt;
  std::optional<PaperFileDownload> download = co_await _client.downloadPaperIfChanged(paper.id());
  if (!guard) co_return std::nullopt;
  if (_store.accountGeneration() != generation) throw CacheProtectionException(kAccountChanged);
  // Asked without an ETag, so "unchanged" is not an answer the service may give.
  if (!download) throw ApiException(QStringLiteral("Quorvel could not complete the request."), 304);
  if (keepsOffline(paper)) {
    // A paper kept offline whose copy the offline refresh has not made yet
    // (the refresh has not run since the scope was added, or stopped at
    // another paper): the download made to show it becomes that copy, so the
    // paper opens without the service from now on.
    co_await _store.saveDocument(paper.id(), std::move(download->bytes), download->etag, paper.version());
    if (!guard) co_return std::nullopt;
    const std::optional<QString> kept = co_await _store.documentPath(paper.id());
    if (!guard) co_return kept;
    co_await refresh();
    co_return kept;
  }
  const QString written = co_await _store.writeProtectedFile(
      QStringLiteral("preview-") + QString::number(paper.id()), std::move(download->bytes));
  co_return written;
}

// A preview is a download to show one paper during one run; nothing refers to
// it afterwards. Without this, every run that opens papers it does not keep
// would leave their encrypted copies behind for good.
QCoro::Task<> OfflineLibrary::removeEarlierPreviews() {
  const OwnerGuard guard(this);
  const QDir folder(_store.offlineFolder());
  const QStringList names = folder.entryList(QStringList(QStringLiteral("preview-*.enc")), QDir::Files);
  for (const QString& name : names) {
    const std::optional<Outcome<>> removed =
        co_await awaitFor(guard, _store.deleteProtectedFile(folder.filePath(name)));
    if (!removed) co_return;
    if (!removed->ok()) logControllerError(removed->error());
  }
}

}  // namespace quorvel

#include "moc_offline_library.cpp"
