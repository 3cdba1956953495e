#include "features/offline/offline_controller.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

#include "data/store/local_store.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

const QString kNoText = QStringLiteral("(no text)");
const QString kUntitledNote = QStringLiteral("Untitled note");
const QString kAPaper = QStringLiteral("a paper");

// A member of an object, or null when the value is no object or lacks it.
const Json& member(const Json& object, const char* key) {
  static const Json null;
  if (!object.is_object()) return null;
  const auto found = object.find(key);
  return found == object.end() ? null : *found;
}

// A member that must be an object; an empty one otherwise.
Json objectMember(const Json& object, const char* key) {
  const Json& value = member(object, key);
  return value.is_object() ? value : Json::object();
}

QString textOf(const Json& value) { return jsonString(value).value_or(QString()); }

// A JSON text value, never a number or list rendered as text.
QString plainText(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// An id or page as the service writes it: a whole number or a text.
std::optional<QString> idText(const Json& value) {
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  if (value.is_number_unsigned()) return QString::number(value.get<quint64>());
  return jsonString(value);
}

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

// An integer count; 0 when missing or not a number.
qint64 countOf(const Json& value) {
  if (!value.is_number()) return 0;
  return jsonInt(value).value_or(0);
}

// The last path component, for paths of either separator.
QString fileNameOf(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

QCoro::Task<qint64> countPdfs(LocalStore& store) {
  auto count = [](SqlConnection& connection) -> qint64 {
    const auto row = connection.queryOne(QStringLiteral("SELECT COUNT(*) AS total FROM documents"));
    return row ? row->integer(0).value_or(0) : 0;
  };
  qint64 total = 0;
  try {
    total = co_await store.database().run(std::move(count));
  } catch (...) {
    logControllerError(std::current_exception());
    total = 0;
  }
  co_return total;
}

// The stored PDFs' size of the papers, formatted; absent for no papers and
// when the store cannot tell. Long lists are summed in runs the database
// accepts.
QCoro::Task<std::optional<QString>> sizeForPapers(LocalStore& store, QList<qint64> ids) {
  QList<qint64> distinct;
  QSet<qint64> seen;
  for (const qint64 id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      distinct.append(id);
    }
  if (distinct.isEmpty()) co_return std::nullopt;
  auto sum = [runs = sqlChunks(distinct, kSqlMaxBoundValues)](SqlConnection& connection) -> qint64 {
    qint64 total = 0;
    for (const auto& run : runs) {
      SqlValues args;
      QStringList marks;
      for (const qint64 id : run) {
        args.append(id);
        marks.append(QStringLiteral("?"));
      }
      const auto row = connection.queryOne(
          QStringLiteral("SELECT COALESCE(SUM(bytes), 0) AS total FROM documents WHERE paper_id IN (") +
              marks.join(QLatin1Char(',')) + QStringLiteral(")"),
          args);
      total += row ? row->integer(0).value_or(0) : 0;
    }
    return total;
  };
  std::optional<qint64> bytes;
  try {
    bytes = co_await store.database().run(std::move(sum));
  } catch (...) {
    logControllerError(std::current_exception());
  }
  if (!bytes) co_return std::nullopt;
  co_return formatMegabytes(*bytes);
}

QString projectName(const OfflineState& state, const QString& projectId) {
  for (const auto& project : state.projects)
    if (project.id() == projectId) return project.name();
  const auto label = state.scopeLabels.constFind(QStringLiteral("project:") + projectId);
  if (label != state.scopeLabels.constEnd()) return *label;
  return QStringLiteral("a project");
}

QCoro::Task<QString> paperTitle(LocalStore& store, std::optional<QString> paperId) {
  if (!paperId) co_return kAPaper;
  const JsonPtr record = co_await store.record(QStringLiteral("paper"), *paperId);
  if (!record) co_return kAPaper;
  const QString title = textOf(member(*record, "title"));
  co_return title.isEmpty() ? kAPaper : title;
}

QCoro::Task<QList<OfflineScopeRow>> buildScopeRows(LocalStore& store, OfflineState state) {
  QList<OfflineScopeRow> rows;
  for (const auto& scope : state.scopes) {
    OfflineScopeRow row;
    row.scope = scope;
    row.title = state.scopeLabels.value(scope.kind + QLatin1Char(':') + scope.scopeId, scope.scopeId);
    if (scope.kind == u"project") {
      row.kind = OfflineRowKind::project;
      RecordFilter filter;
      filter.projectId = scope.projectId;
      const QList<JsonPtr> papers = co_await store.records(QStringLiteral("paper"), filter);
      // One paper takes the same plural words: the line names what is kept.
      row.detail = QStringLiteral("Whole project · ") + QString::number(papers.size()) +
                   QStringLiteral(" papers, drafts and notes");
      QList<qint64> ids;
      for (const auto& paper : papers) {
        const auto id = paper ? paperIdOf(member(*paper, "id")) : std::nullopt;
        if (id) ids.append(*id);
      }
      row.size = co_await sizeForPapers(store, ids);
    } else if (scope.kind == u"folder") {
      row.kind = OfflineRowKind::folder;
      const JsonPtr folder = co_await store.record(QStringLiteral("folder"), scope.scopeId);
      const qint64 count = folder ? countOf(member(*folder, "paper_count")) : 0;
      row.detail = projectName(state, scope.projectId) + QStringLiteral(" · ") + QString::number(count) +
                   (count == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
    } else if (scope.kind == u"paper") {
      row.kind = OfflineRowKind::paper;
      row.detail = projectName(state, scope.projectId) + QStringLiteral(" · 1 paper");
      if (const auto id = integerOf(scope.scopeId)) {
        QList<qint64> ids{*id};
        row.size = co_await sizeForPapers(store, ids);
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
QCoro::Task<QHash<QString, QDateTime>> outboxCreatedAt(LocalStore& store) {
  auto read = [](SqlConnection& connection) {
    QHash<QString, QDateTime> times;
    for (const auto& row : connection.query(QStringLiteral("SELECT id, created_at FROM outbox"))) {
      const auto id = row.text(0);
      const auto created = row.text(1);
      if (!id || !created) continue;
      if (const auto time = parseTime(Json(created->toStdString()))) times.insert(*id, *time);
    }
    return times;
  };
  QHash<QString, QDateTime> times;
  try {
    times = co_await store.database().run(std::move(read));
  } catch (...) {
    logControllerError(std::current_exception());
    times.clear();
  }
  co_return times;
}

QCoro::Task<QList<OfflineQueueRow>> buildQueueRows(LocalStore& store, OfflineState state) {
  const QHash<QString, QDateTime> created = co_await outboxCreatedAt(store);
  QList<OfflineQueueRow> rows;
  for (const auto& write : state.pendingWrites) {
    OfflineQueueRow row;
    const auto time = created.constFind(write.id);
    if (time != created.constEnd()) row.created = *time;
    row.lastError = write.lastError;
    const QString label = plainText(member(write.payload, "label"));
    if (!label.isEmpty()) {
      row.kind = OfflineRowKind::api;
      row.label = label;
    } else if (write.kind == QueuedWrite::kAnnotation) {
      row.kind = OfflineRowKind::annotation;
      std::optional<QString> paperId;
      if (write.paperId) paperId = QString::number(*write.paperId);
      const QString title = co_await paperTitle(store, paperId);
      row.label = QStringLiteral("Note · ") + title;
    } else if (write.kind == QueuedWrite::kCapture) {
      row.kind = OfflineRowKind::capture;
      const QString input = textOf(member(write.payload, "input"));
      const QString path = textOf(member(write.payload, "file_path"));
      const QString fileName = fileNameOf(path);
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
QString noteText(const Json& note) {
  QString title = textOf(member(note, "title"));
  if (title.isEmpty()) title = kUntitledNote;
  const QString body = textOf(member(note, "body_md"));
  QString text = title + QLatin1Char('\n') + (body.isEmpty() ? kNoText : body);
  const Json& tags = member(note, "tags");
  if (tags.is_array() && !tags.empty()) {
    QStringList names;
    for (const auto& tag : tags) names.append(textOf(tag));
    text += QStringLiteral("\nTags: ") + names.join(QStringLiteral(", "));
  }
  return text;
}

QCoro::Task<QList<OfflineConflictRow>> buildConflictRows(LocalStore& store, OfflineState state) {
  QList<OfflineConflictRow> rows;
  for (const auto& conflict : state.conflicts) {
    OfflineConflictRow row;
    row.conflict = conflict;
    const Json server = objectMember(conflict, "server");
    if (textOf(member(conflict, "kind")) == u"note") {
      const Json local = objectMember(conflict, "local");
      QString title = textOf(member(local, "title"));
      if (title.isEmpty()) title = kUntitledNote;
      row.title = QStringLiteral("Project note · ") + title;
      row.localText = noteText(local);
      row.serverText = noteText(server);
      row.localTime = parseTime(member(local, "updated_at"));
      row.serverTime = parseTime(member(server, "updated_at"));
    } else {
      const Json queued = objectMember(conflict, "queued");
      const Json data = objectMember(queued, "data");
      std::optional<QString> page = idText(member(data, "page"));
      if (!page) page = idText(member(server, "page"));
      const QString paper = co_await paperTitle(store, idText(member(conflict, "paper_id")));
      row.title = QStringLiteral("Note on ") + paper;
      if (page) row.title += QStringLiteral(", page ") + *page;
      const QString localBody = textOf(member(data, "body"));
      row.localText = localBody.isEmpty() ? kNoText : localBody;
      row.localTime = parseTime(member(queued, "edited_at"));
      const QString serverBody = textOf(member(server, "body"));
      row.serverText = serverBody.isEmpty() ? kNoText : serverBody;
      row.serverTime = parseTime(member(server, "edited_at"));
      if (!row.serverTime) row.serverTime = parseTime(member(server, "updated_at"));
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
  const QPointer<OfflineController> self(this);
  co_await _source.refreshOfflineState();
  if (!self) co_return;
  co_await rebuild();
}

QCoro::Task<> OfflineController::toggleScope(OfflineScope scope) {
  const QPointer<OfflineController> self(this);
  co_await _source.toggleScope(std::move(scope));
  if (!self) co_return;
  co_await rebuild();
}

QCoro::Task<> OfflineController::resolveConflict(Json conflict, QString strategy) {
  if (_resolving) co_return;
  const QPointer<OfflineController> self(this);
  _resolving = true;
  notify();
  std::exception_ptr failure;
  try {
    co_await _source.resolveConflict(std::move(conflict), strategy);
    if (!self) co_return;
    co_await rebuild();
    if (!self) co_return;
    if (!_disposed && _conflictRows.isEmpty() && !_source.offlineState().message) {
      _notice = strategy == u"keep_both"
                    ? QStringLiteral("Kept both — the offline edit is now a second note.")
                    : QStringLiteral("No conflicts. The newest version was kept.");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    _resolving = false;
    notify();
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> OfflineController::syncNow(bool rebuildOfflineCopy) {
  if (_syncing) co_return;
  const QPointer<OfflineController> self(this);
  _syncing = true;
  _justSynced = false;
  notify();
  try {
    co_await _source.shownSync(rebuildOfflineCopy);
  } catch (...) {
    logControllerError(std::current_exception());
  }
  if (!self) co_return;
  // A failed build must not leave the page syncing for good: it is logged and
  // the rows stay as they were.
  try {
    co_await rebuild();
  } catch (...) {
    logControllerError(std::current_exception());
  }
  if (!self) co_return;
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
  requestRebuild();
  if (!_rebuildInFlight) co_return;
  const SharedRun<bool> run = *_rebuildInFlight;
  co_await run.result();
}

void OfflineController::requestRebuild() {
  if (_disposed) return;
  _rebuildWanted = true;
  // A build in flight notices the flag and runs one more pass.
  if (_rebuildInFlight) return;
  _rebuildInFlight.emplace();
  (void)runBuilds(*_rebuildInFlight);
}

QCoro::Task<> OfflineController::runBuilds(SharedRun<bool> run) {
  const QPointer<OfflineController> self(this);
  std::exception_ptr failure;
  try {
    co_await buildPasses();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) _rebuildInFlight.reset();
  // Waiters resume here and may end the controller.
  if (failure)
    run.fail(failure);
  else
    run.finish(true);
  if (self && !_disposed && _rebuildWanted && !_rebuildInFlight) {
    _rebuildInFlight.emplace();
    (void)runBuilds(*_rebuildInFlight);
  }
}

QCoro::Task<> OfflineController::buildPasses() {
  const QPointer<OfflineController> self(this);
  LocalStore& store = _source.store();
  while (self && !_disposed && _rebuildWanted) {
    _rebuildWanted = false;
    const OfflineState state = _source.offlineState();
    const qint64 pdfs = co_await countPdfs(store);
    if (!self || _disposed) co_return;
    QList<OfflineScopeRow> scopeRows = co_await buildScopeRows(store, state);
    if (!self || _disposed) co_return;
    QList<OfflineQueueRow> queueRows = co_await buildQueueRows(store, state);
    if (!self || _disposed) co_return;
    QList<OfflineConflictRow> conflictRows = co_await buildConflictRows(store, state);
    if (!self || _disposed) co_return;
    // The inputs changed meanwhile: these rows are already stale.
    if (_rebuildWanted) continue;
    _pdfCount = pdfs;
    _scopeRows = std::move(scopeRows);
    _queueRows = std::move(queueRows);
    _conflictRows = std::move(conflictRows);
    notify();
  }
}

}  // namespace quorvel
