// The offline half of the application controller: what is kept on this
// computer, what waits to be sent, the cached projects, and the paper data
// read through the store.

#include "state/app_controller.h"

#include <QDate>
#include <QDir>
#include <QTime>

#include <algorithm>
#include <utility>

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/local_store.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "services/sync_service.h"

namespace quorvel {

namespace {

const QString kAccountChanged = QStringLiteral("The account changed during this operation.");
// Key of the stored value that loadOfflineState() reads back and parses as a time.
const QString kLastSyncAt = QStringLiteral("last_sync_at");

// The time a project sorts by: when it was last opened here, else when it
// last changed, else the start of 1970.
QDateTime projectKeyTime(const Project& project) {
  // Opening wins even over a later change: a project opened on 1 January and changed on 5 January
  // sorts as 1 January.
  if (auto opened = project.lastOpenedAt()) return *opened;
  if (auto updated = project.updatedAt()) return *updated;
  return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// Gives nothing when the key is absent. loadOfflineState() checks that the record is an object
// before it asks.
std::optional<QString> textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  return jsonString(*found);
}

}  // namespace

OfflineState AppController::offlineState() const {
  OfflineState state;
  state.scopes = scopes;
  state.scopeLabels = scopeLabels;
  state.pendingWrites = pendingWrites;
  state.conflicts = conflicts;
  state.projects = projects;
  state.online = online;
  state.message = message;
  return state;
}

// Runs syncNow() with its silent flag off, so the old message is cleared and a failure is shown,
// and with an empty progress callback.
QCoro::Task<> AppController::shownSync(bool rebuildOfflineCopy) {
  const std::function<void(qint64, qint64)> noProgress;
  auto syncing = syncNow(false, noProgress, rebuildOfflineCopy);
  co_await syncing;
}

// Reads everything from the store into locals first and assigns the members afterwards with no
// suspension in between, so no other code on this thread sees new scopes beside an old queue. The
// guard is tested after each wait because the controller may be destroyed meanwhile. It does not
// notify; callers do that once their own changes are in place too.
QCoro::Task<> AppController::loadOfflineState() {
  QPointer<AppController> self(this);
  const QList<OfflineScope> kept = co_await _store.scopes();
  if (!self) co_return;
  QHash<QString, QString> labels;
  for (const OfflineScope& scope : kept) {
    const JsonPtr record = co_await _store.record(scope.kind, scope.scopeId);
    if (!self) co_return;
    // A scope whose record is not stored stays in the list but gets no label.
    if (!record || !record->is_object()) continue;
    const std::optional<QString> label = textAt(*record, scope.kind == u"paper" ? "title" : "name");
    // Keys join kind and id, for example "project:p1", as ids of different kinds may be equal.
    if (label && !label->isEmpty()) labels.insert(scope.kind + u':' + scope.scopeId, *label);
  }
  const QList<QueuedWrite> writes = co_await _store.outbox();
  if (!self) co_return;
  const QList<Json> open = co_await _store.conflicts();
  if (!self) co_return;
  const qint64 bytes = co_await _store.storageBytes();
  if (!self) co_return;
  const std::optional<QString> lastSync = co_await _store.value(kLastSyncAt);
  if (!self) co_return;

  scopes = kept;
  scopeLabels = std::move(labels);
  pendingWrites = writes;
  pendingCount = writes.size();
  conflicts = open;
  conflictCount = open.size();
  storageBytes = bytes;
  // Cleared first, so a missing or unreadable stored time leaves no last sync rather than the
  // previous one.
  lastSyncAt.reset();
  if (lastSync) {
    if (const auto at = parseTime(Json(lastSync->toStdString()))) lastSyncAt = at->toLocalTime();
  }
}

QCoro::Task<> AppController::refreshOfflineState() {
  QPointer<AppController> self(this);
  co_await loadOfflineState();
  if (!self) co_return;
  notifyListeners();
}

// Replaces the projects from the stored records, newest first, then reloads the rest of the
// offline state, so that listeners hear once about both.
QCoro::Task<> AppController::loadCachedLibrary() {
  QPointer<AppController> self(this);
  const QList<JsonPtr> records = co_await _store.records(QStringLiteral("project"));
  if (!self) co_return;
  // The sort keys are worked out once per project instead of at every comparison.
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
    // Equal times fall back to the lower-cased name, so "Alpha" comes before "beta"; when both are
    // equal the stable sort keeps the store's order.
    if (a.time != b.time) return a.time > b.time;
    return a.name < b.name;
  });
  QList<Project> sorted;
  sorted.reserve(keyed.size());
  for (Keyed& each : keyed) sorted.append(std::move(each.project));
  projects = std::move(sorted);
  co_await loadOfflineState();
  if (!self) co_return;
  notifyListeners();
}

// Looks in the list loaded last, not in the store, so a scope just written there counts after the
// next loadOfflineState().
bool AppController::hasScope(const QString& kind, const QString& scopeId) const {
  return std::any_of(scopes.cbegin(), scopes.cend(), [&](const OfflineScope& scope) {
    return scope.kind == kind && scope.scopeId == scopeId;
  });
}

// A paper is kept by its own scope, its project's or that of a folder it is in; one is enough.
// With folder ids [9], a scope for folder 9 answers true, while a paper in no folder falls through
// to false.
bool AppController::keepsOffline(const Paper& paper) const {
  if (hasScope(QStringLiteral("paper"), QString::number(paper.id()))) return true;
  if (hasScope(QStringLiteral("project"), paper.projectId())) return true;
  const QList<qint64>& folders = paper.folderIds();
  return std::any_of(folders.cbegin(), folders.cend(), [this](qint64 folder) {
    return hasScope(QStringLiteral("folder"), QString::number(folder));
  });
}

QCoro::Task<QString> AppController::queueApiWrite(QString label, QString method, QString path,
                                                  std::optional<QString> projectId, std::optional<Json> body,
                                                  std::optional<Json> query, std::optional<qint64> paperId) {
  QPointer<AppController> self(this);
  auto queueing = _sync.queueApiWrite(std::move(label), std::move(method), std::move(path),
                                      std::move(projectId), std::move(body), std::move(query), paperId);
  const QString id = co_await queueing;
  // The write is already queued here, so its id is returned even when the controller is gone.
  if (!self) co_return id;
  co_await loadOfflineState();
  if (!self) co_return id;
  notifyListeners();
  co_return id;
}

QCoro::Task<> AppController::toggleScope(OfflineScope scope) {
  QPointer<AppController> self(this);
  // The choice between adding and removing is made when the work runs, from the scopes loaded
  // last. The lambda holds the guard and a copy of the scope, as both are needed inside a
  // coroutine that may be suspended.
  std::function<QCoro::Task<>()> work = [self, scope]() -> QCoro::Task<> {
    if (!self) co_return;
    if (self->hasScope(scope.kind, scope.scopeId)) {
      co_await self->_sync.removeOfflineScope(scope);
    } else {
      co_await self->_sync.addOfflineScope(scope);
    }
  };
  auto running = runOfflineOperation(std::move(work));
  co_await running;
}

QCoro::Task<> AppController::resolveConflict(Json conflict, QString strategy) {
  QPointer<AppController> self(this);
  // Conflict and strategy are moved into the work, which runOfflineOperation() keeps alive until
  // its task has ended.
  std::function<QCoro::Task<>()> work = [self, conflict = std::move(conflict),
                                         strategy = std::move(strategy)]() -> QCoro::Task<> {
    if (!self) co_return;
    co_await self->_sync.resolveConflict(conflict, strategy);
  };
  auto running = runOfflineOperation(std::move(work));
  co_await running;
}

// A scope toggle and a conflict resolution are both user-started offline
// work: busy while they run, their failure shown, the offline state reloaded.
QCoro::Task<> AppController::runOfflineOperation(std::function<QCoro::Task<>()> work) {
  QPointer<AppController> self(this);
  busy = true;
  message.reset();
  notifyListeners();
  std::exception_ptr failure;
  try {
    // The lambda's captures live in work, not in the coroutine it starts, so work has to outlive
    // the task; as a parameter it stays in this coroutine's frame.
    auto working = work();
    co_await working;
    if (!self) co_return;
    co_await loadOfflineState();
  } catch (...) {
    failure = std::current_exception();
  }
  // Logged before the guard is tested, so a failure is recorded even when the controller has gone.
  if (failure) logControllerError(failure);
  if (!self) co_return;
  if (failure) message = apiErrorMessage(failure);
  busy = false;
  notifyListeners();
}

// Online, the service's answer is first merged into the store. The result is then read from the
// store in either case, so online and offline callers get their marks by the same path.
QCoro::Task<QList<AnnotationMark>> AppController::annotations(Paper paper) {
  QPointer<AppController> self(this);
  // Taken before the request, to notice a change of account while it is under way.
  const qint64 generation = _store.accountGeneration();
  if (online) {
    std::exception_ptr failure;
    try {
      const Json response = co_await _client.listAnnotations(paper.id());
      if (!self) co_return {};
      // Marks fetched for one account must not be merged into the store under the next. The
      // exception ends in the catch below, so here it is logged and not passed on.
      if (_store.accountGeneration() != generation) throw CacheProtectionException(kAccountChanged);
      co_await _store.reconcileAnnotations(paper.id(), paper.projectId(), response);
    } catch (...) {
      failure = std::current_exception();
    }
    // The stored marks are still answered.
    if (failure) logControllerError(failure);
    if (!self) co_return {};
  }
  RecordFilter filter;
  filter.paperId = paper.id();
  const QList<JsonPtr> records = co_await _store.records(QStringLiteral("annotation"), filter);
  QList<AnnotationMark> marks;
  marks.reserve(records.size());
  for (const JsonPtr& record : records) marks.append(AnnotationMark::fromJson(record));
  co_return marks;
}

// Answers a stored copy without asking the service. Otherwise it needs a connection and a paper
// with a file, and gives nothing when either is lacking. A failed download reaches the caller as
// an exception, unlike a failed refresh in annotations().
QCoro::Task<std::optional<QString>> AppController::document(Paper paper) {
  QPointer<AppController> self(this);
  const qint64 generation = _store.accountGeneration();
  const std::optional<QString> stored = co_await _store.documentPath(paper.id());
  if (stored) co_return stored;
  if (!self || !online || !paper.hasFile()) co_return std::nullopt;
  const QByteArray bytes = co_await _client.downloadPaperBytes(paper.id());
  if (!self) co_return std::nullopt;
  // Tested before anything is written, so bytes fetched under the previous account do not land in
  // the store under the new one.
  if (_store.accountGeneration() != generation) throw CacheProtectionException(kAccountChanged);
  const QString written =
      co_await _store.writeProtectedFile(QStringLiteral("preview-") + QString::number(paper.id()), bytes);
  co_return written;
}

// A preview is a download to show one paper during one run; nothing refers to
// it afterwards. Without this, every run that opens papers it does not keep
// would leave their encrypted copies behind for good.
QCoro::Task<> AppController::removeEarlierPreviews() {
  QPointer<AppController> self(this);
  const QDir folder(_store.offlineFolder());
  // The pattern has to match the prefix document() gives its files. The names are listed before
  // the first wait, so a preview written later in this run is not among them.
  const QStringList names = folder.entryList(QStringList(QStringLiteral("preview-*.enc")), QDir::Files);
  for (const QString& name : names) {
    std::exception_ptr failure;
    try {
      co_await _store.deleteProtectedFile(folder.filePath(name));
    } catch (...) {
      failure = std::current_exception();
    }
    // A file that cannot be deleted is logged, and the loop goes on with the next.
    if (failure) logControllerError(failure);
    if (!self) co_return;
  }
}

}  // namespace quorvel
