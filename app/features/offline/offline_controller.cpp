#include "features/offline/offline_controller.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "data/store/local_store_rows.h"
#include "models/json_reading.h"
#include "models/wire/annotations_wire.h"
#include "models/wire/folders_wire.h"
#include "models/wire/notes_wire.h"
#include "models/wire/papers_wire.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

// Every step of a build holds the controller's guard: once the controller is
// gone, the step that resumes next returns at once, so a build issues no store
// work after its owner.
using Guard = OwnerGuard<OfflineController>;

const QString kNoText = QStringLiteral("(no text)");
const QString kUntitledNote = QStringLiteral("Untitled note");
const QString kAPaper = QStringLiteral("a paper");

// A JSON text value, never a number or list rendered as text.
QString plainText(const Json& value) { return wire::Text::from(nullptr, value).value_or(QString()); }

std::optional<qint64> integerOf(const QString& text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// A paper's id when it reads as an integer: a whole number, or a text of one.
std::optional<qint64> paperIdOf(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_string()) return integerOf(plainText(value));
  return std::nullopt;
}

// The last path component, for paths of either separator.
QString fileNameOf(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

std::optional<QDateTime> timeOf(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return parseTime(Json(text->toStdString()));
}

// The number of stored PDFs; 0 when the store cannot tell.
QCoro::Task<qint64> countPdfs(Guard guard, LocalStore& store) {
  auto count = [](SqlConnection& connection) { return store::documentCount(connection); };
  const auto total = co_await awaitFor(guard, store.database().run(std::move(count)));
  if (!total) co_return 0;
  if (!total->ok()) {
    logControllerError(total->error());
    co_return 0;
  }
  co_return total->value();
}

// The stored PDFs' size of the papers, formatted; absent for no papers and
// when the store cannot tell.
QCoro::Task<std::optional<QString>> sizeForPapers(Guard guard, LocalStore& store, QList<qint64> ids) {
  QList<qint64> distinct;
  QSet<qint64> seen;
  for (const qint64 id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      distinct.append(id);
    }
  if (distinct.isEmpty()) co_return std::nullopt;
  auto sum = [distinct](SqlConnection& connection) { return store::documentBytes(connection, distinct); };
  const auto bytes = co_await awaitFor(guard, store.database().run(std::move(sum)));
  if (!bytes) co_return std::nullopt;
  if (!bytes->ok()) {
    logControllerError(bytes->error());
    co_return std::nullopt;
  }
  co_return formatMegabytes(bytes->value());
}

QString projectName(const OfflineState& state, const QString& projectId) {
  for (const auto& project : state.projects)
    if (project.id() == projectId) return project.name();
  const auto label = state.scopeLabels.constFind(QStringLiteral("project:") + projectId);
  if (label != state.scopeLabels.constEnd()) return *label;
  return QStringLiteral("a project");
}

QCoro::Task<QString> paperTitle(Guard guard, LocalStore& store, std::optional<QString> paperId) {
  if (!paperId) co_return kAPaper;
  auto record = co_await awaitFor(guard, store.record(QStringLiteral("paper"), *paperId));
  if (!record) co_return kAPaper;
  record->rethrowIfFailed();
  const QString title = PaperWire(record->value()).title().value_or(QString());
  co_return title.isEmpty() ? kAPaper : title;
}

QCoro::Task<QList<OfflineScopeRow>> buildScopeRows(Guard guard, LocalStore& store, OfflineState state) {
  QList<OfflineScopeRow> rows;
  for (const auto& scope : state.scopes) {
    OfflineScopeRow row;
    row.scope = scope;
    row.title = state.scopeLabels.value(scope.kind + QLatin1Char(':') + scope.scopeId, scope.scopeId);
    if (scope.kind == u"project") {
      row.kind = OfflineRowKind::project;
      RecordFilter filter;
      filter.projectId = scope.projectId;
      auto papers = co_await awaitFor(guard, store.records(QStringLiteral("paper"), filter));
      if (!papers) co_return {};
      papers->rethrowIfFailed();
      // One paper takes the same plural words: the line names what is kept.
      row.detail = QStringLiteral("Whole project · ") + QString::number(papers->value().size()) +
                   QStringLiteral(" papers, drafts and notes");
      QList<qint64> ids;
      for (const auto& paper : papers->value()) {
        const auto id = paper ? paperIdOf(jsonMember(*paper, "id")) : std::nullopt;
        if (id) ids.append(*id);
      }
      auto size = co_await awaitFor(guard, sizeForPapers(guard, store, ids));
      if (!size) co_return {};
      row.size = size->value();
    } else if (scope.kind == u"folder") {
      row.kind = OfflineRowKind::folder;
      auto folder = co_await awaitFor(guard, store.record(QStringLiteral("folder"), scope.scopeId));
      if (!folder) co_return {};
      folder->rethrowIfFailed();
      const qint64 count = FolderNodeWire(folder->value()).paperCount().value_or(0);
      row.detail = projectName(state, scope.projectId) + QStringLiteral(" · ") + QString::number(count) +
                   (count == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
    } else if (scope.kind == u"paper") {
      row.kind = OfflineRowKind::paper;
      row.detail = projectName(state, scope.projectId) + QStringLiteral(" · 1 paper");
      if (const auto id = integerOf(scope.scopeId)) {
        QList<qint64> ids{*id};
        auto size = co_await awaitFor(guard, sizeForPapers(guard, store, ids));
        if (!size) co_return {};
        row.size = size->value();
      }
    } else {
      // A kind this version does not know has nothing to show.
      continue;
    }
    rows.append(std::move(row));
  }
  co_return rows;
}

// When each queued write was queued, by id; no times when the store cannot
// tell.
QCoro::Task<QHash<QString, QDateTime>> outboxCreatedAt(Guard guard, LocalStore& store) {
  auto read = [](SqlConnection& connection) { return store::writeTimes(connection); };
  auto stored = co_await awaitFor(guard, store.database().run(std::move(read)));
  QHash<QString, QDateTime> times;
  if (!stored) co_return times;
  if (!stored->ok()) {
    logControllerError(stored->error());
    co_return times;
  }
  for (auto it = stored->value().cbegin(); it != stored->value().cend(); ++it) {
    if (const auto time = timeOf(it.value())) times.insert(it.key(), *time);
  }
  co_return times;
}

QCoro::Task<QList<OfflineQueueRow>> buildQueueRows(Guard guard, LocalStore& store, OfflineState state) {
  auto created = co_await awaitFor(guard, outboxCreatedAt(guard, store));
  if (!created) co_return {};
  const QHash<QString, QDateTime> times = created->value();
  QList<OfflineQueueRow> rows;
  for (const auto& write : state.pendingWrites) {
    OfflineQueueRow row;
    row.writeId = write.id;
    row.discardable = jsonMember(write.payload, "record_kind").is_null();
    const auto time = times.constFind(write.id);
    if (time != times.constEnd()) row.created = *time;
    row.lastError = write.lastError;
    const QString label = plainText(jsonMember(write.payload, "label"));
    if (!label.isEmpty()) {
      row.kind = OfflineRowKind::api;
      row.label = label;
    } else if (write.kind == QueuedWrite::kAnnotation) {
      row.kind = OfflineRowKind::annotation;
      std::optional<QString> paperId;
      if (write.paperId) paperId = QString::number(*write.paperId);
      auto title = co_await awaitFor(guard, paperTitle(guard, store, paperId));
      if (!title) co_return {};
      title->rethrowIfFailed();
      row.label = QStringLiteral("Note · ") + title->value();
    } else if (write.kind == QueuedWrite::kCapture) {
      row.kind = OfflineRowKind::capture;
      const QString input = jsonText(jsonMember(write.payload, "input"));
      const QString fileName = fileNameOf(jsonText(jsonMember(write.payload, "file_path")));
      QString what = QStringLiteral("a PDF");
      if (!input.isEmpty())
        what = input;
      else if (!fileName.isEmpty())
        what = fileName;
      row.label = QStringLiteral("Import · ") + what;
    } else {
      row.kind = OfflineRowKind::api;
      row.label = QStringLiteral("Update");
    }
    rows.append(std::move(row));
  }
  co_return rows;
}

// A project note as one text: its title, its Markdown and its tags.
QString noteText(const ProjectNoteWire& note) {
  QString title = note.title().value_or(QString());
  if (title.isEmpty()) title = kUntitledNote;
  const QString body = note.bodyMd().value_or(QString());
  QString text = title + QLatin1Char('\n') + (body.isEmpty() ? kNoText : body);
  const QStringList tags = note.tags().value_or(QStringList());
  if (!tags.isEmpty()) text += QStringLiteral("\nTags: ") + tags.join(QStringLiteral(", "));
  return text;
}

QCoro::Task<QList<OfflineConflictRow>> buildConflictRows(Guard guard, LocalStore& store, OfflineState state) {
  QList<OfflineConflictRow> rows;
  for (const auto& conflict : state.conflicts) {
    OfflineConflictRow row;
    row.conflict = conflict;
    const AnnotationConflictWire record(shareJson(conflict));
    if (record.kind() == u"note") {
      // Both sides are project notes: this computer's copy and the service's.
      const ProjectNoteWire local(record.local().value_or(nullptr));
      const ProjectNoteWire current(record.server().value_or(nullptr));
      QString title = local.title().value_or(QString());
      if (title.isEmpty()) title = kUntitledNote;
      row.title = QStringLiteral("Project note · ") + title;
      row.localText = noteText(local);
      row.serverText = noteText(current);
      // When it was last changed here; a conflict stored before that time
      // was kept has the local copy's time.
      row.localTime = timeOf(record.localEditedAt());
      if (!row.localTime) row.localTime = timeOf(local.updatedAt());
      row.serverTime = timeOf(current.updatedAt());
    } else {
      // A mark: the write that waited here against the service's copy.
      const AnnotationOperationWire queued = record.queued().value_or(AnnotationOperationWire());
      const AnnotationWire mine = queued.data().value_or(AnnotationWire());
      const AnnotationWire server(record.server().value_or(nullptr));
      std::optional<qint64> page = mine.page();
      if (!page) page = server.page();
      // Made before the co_await: g++ 12 mishandles a conditional's
      // temporary in a co_await operand (the heap broke in the tests).
      std::optional<QString> paperId;
      if (const auto id = record.paperId()) paperId = QString::number(*id);
      auto paper = co_await awaitFor(guard, paperTitle(guard, store, std::move(paperId)));
      if (!paper) co_return {};
      paper->rethrowIfFailed();
      row.title = QStringLiteral("Note on ") + paper->value();
      if (page) row.title += QStringLiteral(", page ") + QString::number(*page);
      const QString localBody = mine.body().value_or(QString());
      row.localText = localBody.isEmpty() ? kNoText : localBody;
      row.localTime = timeOf(queued.editedAt());
      const QString serverBody = server.body().value_or(QString());
      row.serverText = serverBody.isEmpty() ? kNoText : serverBody;
      // The service's edit time, else its update time.
      row.serverTime = timeOf(server.editedAt());
      if (!row.serverTime) row.serverTime = timeOf(server.updatedAt());
    }
    rows.append(std::move(row));
  }
  co_return rows;
}

}  // namespace

OfflineController::OfflineController(OfflineStateSource& source, Clock& clock, QObject* parent)
    : ChangeNotifier(parent), _source(source), _clock(clock) {
  // A failure of a rebuild nobody waits for is dropped with its run.
  connect(&_source.offlineNotifier(), &ChangeNotifier::changed, this, [this] { requestRebuild(); });
}

OfflineController::~OfflineController() { dispose(); }

void OfflineController::dispose() {
  if (_disposed) return;
  _disposed = true;
  disconnect(&_source.offlineNotifier(), nullptr, this, nullptr);
  // Stopped, not destroyed: dispose may run inside the timer's own callback.
  if (_justSyncedTimer) _justSyncedTimer->stop();
}

void OfflineController::notify() {
  if (!_disposed) notifyListeners();
}

QCoro::Task<> OfflineController::load() {
  const OwnerGuard guard(this);
  auto refreshed = co_await awaitFor(guard, _source.refreshOfflineState());
  if (!refreshed) co_return;
  refreshed->rethrowIfFailed();
  co_await rebuild();
}

namespace {

QString offlineCandidatePapers(qint64 count) {
  return QString::number(count) + QStringLiteral(" paper") + (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

QCoro::Task<QList<OfflineScopeCandidate>> OfflineController::scopeCandidates() const {
  // Read everything from `this` before the first wait: the store outlives the
  // controller, the controller may not outlive the reads.
  const OfflineState state = _source.offlineState();
  LocalStore& store = _source.store();
  auto kept = [&state](const QString& kind, const QString& id) {
    return std::any_of(state.scopes.cbegin(), state.scopes.cend(),
                       [&](const OfflineScope& scope) { return scope.kind == kind && scope.scopeId == id; });
  };
  QList<OfflineScopeCandidate> candidates;
  for (const Project& project : state.projects) {
    if (kept(QStringLiteral("project"), project.id())) continue;
    candidates.append({OfflineScope::project(project.id()), project.name(),
                       offlineCandidatePapers(project.paperCount()), project.name()});
    RecordFilter filter;
    filter.projectId = project.id();
    const QList<JsonPtr> folders = co_await store.records(QStringLiteral("folder"), filter);
    for (const JsonPtr& record : folders) {
      if (!record || !record->is_object()) continue;
      const FolderNodeWire folder(record);
      const std::optional<qint64> folderId = folder.id();
      if (!folderId) continue;
      const QString id = QString::number(*folderId);
      if (kept(QStringLiteral("folder"), id)) continue;
      const QString name = folder.name().value_or(QString());
      const qint64 count = folder.paperCount().value_or(0);
      candidates.append({OfflineScope{QStringLiteral("folder"), id, project.id()},
                         name.isEmpty() ? QStringLiteral("Folder") : name,
                         project.name() + QStringLiteral(" · ") + offlineCandidatePapers(count),
                         name.isEmpty() ? QStringLiteral("This folder") : name});
    }
  }
  co_return candidates;
}

QCoro::Task<> OfflineController::toggleScope(OfflineScope scope) {
  const OwnerGuard guard(this);
  auto toggled = co_await awaitFor(guard, _source.toggleScope(std::move(scope)));
  if (!toggled) co_return;
  toggled->rethrowIfFailed();
  co_await rebuild();
}

QCoro::Task<> OfflineController::resolveConflict(Json conflict, QString strategy) {
  if (_resolving) co_return;
  const OwnerGuard guard(this);
  _resolving = true;
  notify();
  auto resolved = co_await awaitFor(guard, resolveAndRebuild(std::move(conflict), strategy));
  if (!resolved) co_return;
  _resolving = false;
  notify();
  resolved->rethrowIfFailed();
}

QCoro::Task<> OfflineController::resolveAndRebuild(Json conflict, QString strategy) {
  const OwnerGuard guard(this);
  auto resolved = co_await awaitFor(guard, _source.resolveConflict(std::move(conflict), strategy));
  if (!resolved) co_return;
  resolved->rethrowIfFailed();
  auto rebuilt = co_await awaitFor(guard, rebuild());
  if (!rebuilt) co_return;
  rebuilt->rethrowIfFailed();
  if (!_disposed && _conflictRows.isEmpty() && !_source.offlineState().message) {
    _notice = strategy == u"keep_both" ? QStringLiteral("Kept both — the offline edit is now a second note.")
                                       : QStringLiteral("No conflicts. The newest version was kept.");
  }
}

QCoro::Task<bool> OfflineController::retryFailedPapers() {
  if (_retryingPapers) co_return false;
  const OwnerGuard guard(this);
  _retryingPapers = true;
  notify();
  auto retried = co_await awaitFor(guard, _source.retryFailedPapers());
  if (!retried) co_return false;
  auto rebuilt = co_await awaitFor(guard, rebuild());
  if (!rebuilt) co_return false;
  _retryingPapers = false;
  notify();
  retried->rethrowIfFailed();
  rebuilt->rethrowIfFailed();
  co_return retried->value();
}

QCoro::Task<> OfflineController::discardWrite(QString writeId) {
  if (_discarding) co_return;
  const OwnerGuard guard(this);
  _discarding = writeId;
  notify();
  auto discarded = co_await awaitFor(guard, _source.discardWrite(std::move(writeId)));
  if (!discarded) co_return;
  auto rebuilt = co_await awaitFor(guard, rebuild());
  if (!rebuilt) co_return;
  _discarding.reset();
  notify();
  discarded->rethrowIfFailed();
  rebuilt->rethrowIfFailed();
}

QCoro::Task<> OfflineController::syncNow(bool rebuildOfflineCopy) {
  if (_syncing) co_return;
  const OwnerGuard guard(this);
  _syncing = true;
  _justSynced = false;
  notify();
  auto synced = co_await awaitFor(guard, _source.shownSync(rebuildOfflineCopy));
  if (!synced) co_return;
  if (!synced->ok()) logControllerError(synced->error());
  // A failed build must not leave the page syncing for good: it is logged and
  // the rows stay as they were.
  auto rebuilt = co_await awaitFor(guard, rebuild());
  if (!rebuilt) co_return;
  if (!rebuilt->ok()) logControllerError(rebuilt->error());
  _syncing = false;
  const OfflineState state = _source.offlineState();
  _justSynced = !_disposed && state.online && !state.message;
  notify();
  if (_justSyncedTimer) _justSyncedTimer->stop();
  if (!_justSynced) co_return;
  // The callback only stops the flag: the handle is replaced by the next sync
  // and freed with the controller.
  _justSyncedTimer = _clock.singleShot(justSyncedFor, [this] {
    _justSynced = false;
    notify();
  });
}

QCoro::Task<> OfflineController::rebuild() {
  const OwnerGuard guard(this);
  requestRebuild();
  if (!_rebuildInFlight) co_return;
  // The run's state is shared: this waiter resumes with its end even when the
  // controller is gone by then.
  const SharedRun<bool> run = *_rebuildInFlight;
  auto built = co_await awaitFor(guard, run.result());
  if (!built) co_return;
  built->rethrowIfFailed();
}

void OfflineController::requestRebuild() {
  if (_disposed) return;
  _rebuildWanted = true;
  // A build in flight notices the flag and runs one more pass.
  if (_rebuildInFlight) return;
  _rebuildInFlight.emplace();
  startDetached(runBuilds(*_rebuildInFlight));
}

QCoro::Task<> OfflineController::runBuilds(SharedRun<bool> run) {
  const OwnerGuard guard(this);
  // Captured rather than awaited for the owner: the waiters get the run's end
  // even when the controller is gone.
  const Outcome<> built = co_await capture(buildPasses());
  if (guard) _rebuildInFlight.reset();
  // Waiters resume here and may end the controller.
  if (built.ok())
    run.finish(true);
  else
    run.fail(built.error());
  if (guard && !_disposed && _rebuildWanted && !_rebuildInFlight) {
    _rebuildInFlight.emplace();
    startDetached(runBuilds(*_rebuildInFlight));
  }
}

QCoro::Task<> OfflineController::buildPasses() {
  const OwnerGuard guard(this);
  LocalStore& store = _source.store();
  while (!_disposed && _rebuildWanted) {
    _rebuildWanted = false;
    const OfflineState state = _source.offlineState();
    auto pdfs = co_await awaitFor(guard, countPdfs(guard, store));
    if (!pdfs || _disposed) co_return;
    auto scopeRows = co_await awaitFor(guard, buildScopeRows(guard, store, state));
    if (!scopeRows) co_return;
    scopeRows->rethrowIfFailed();
    if (_disposed) co_return;
    auto queueRows = co_await awaitFor(guard, buildQueueRows(guard, store, state));
    if (!queueRows) co_return;
    queueRows->rethrowIfFailed();
    if (_disposed) co_return;
    auto conflictRows = co_await awaitFor(guard, buildConflictRows(guard, store, state));
    if (!conflictRows) co_return;
    conflictRows->rethrowIfFailed();
    if (_disposed) co_return;
    // The inputs changed meanwhile: these rows are already stale.
    if (_rebuildWanted) continue;
    _pdfCount = pdfs->value();
    _scopeRows = std::move(*scopeRows).value();
    _queueRows = std::move(*queueRows).value();
    _conflictRows = std::move(*conflictRows).value();
    _failedPapers = state.failedPapers;
    notify();
  }
}

}  // namespace quorvel

#include "moc_offline_controller.cpp"
