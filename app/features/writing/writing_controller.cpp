/*
 * Holds what one project's writing page shows and moves it forward: it fetches or reads back the
 * list, opens one writing at a time, and turns service events and timers into reloads. Opening
 * runs through the list, the close of the previous file, the detail and then the first file, with
 * the side panels refreshed afterwards without being waited for. Because the owner may go or a
 * newer open may start during a wait, the code after it checks the guard's answer first and the
 * open number second. Changed state reaches listeners through one gate, which dispose() shuts.
 */
#include "features/writing/writing_controller.h"

#include "data/api/account_api.h"
#include "data/api/quorvel_api.h"
#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/local_store.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_files.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// The list is stored once per project, a detail under its writing id, and a file copy under the
// writing id and file id joined by a colon.
const QString kListRecord = QStringLiteral("writing_list");
const QString kDetailRecord = QStringLiteral("writing_detail");
const QString kFileCopyRecord = QStringLiteral("writing_file_copy");
// Consulted only when the project lists no permissions at all; see can().
const QStringList kEditorRoles{QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("editor")};

// An id of an event's data compared as text: a number counts as its digits.
QString idText(const Json& value) {
  // Text and whole numbers are the only accepted forms: 42 and "42" both give "42", while null or
  // 4.5 gives an empty string.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  return {};
}

// Writes one offline record inside `transaction`, refusing when the signed-in
// account changed since `generation` was read: another account's copy is
// never written.
QCoro::Task<> writeRecord(LocalStore* store, qint64 generation, QString kind, QString id, Json json,
                          QString projectId, Transaction* transaction) {
  // Checked here, inside the transaction, so that the check and the write belong to the same step.
  store->requireAccountGeneration(generation);
  RecordOptions options;
  options.projectId = std::move(projectId);
  options.transaction = transaction;
  co_await store->upsertRecord(std::move(kind), std::move(id), std::move(json), options);
}

// Callers that fetch must read `generation` before the request. Read afterwards, it would already
// be the new account's, and the check in writeRecord() would pass for the old account's data.
QCoro::Task<> storeRecord(LocalStore* store, qint64 generation, QString kind, QString id, Json json,
                          QString projectId) {
  // Named and moved in, as a temporary in the awaited expression would not
  // be safe with the compiler's coroutines.
  auto body = [=](Transaction& transaction) {
    // The arguments are copied into writeRecord()'s own coroutine frame, so that task does not
    // lean on the captures of this closure.
    return writeRecord(store, generation, kind, id, json, projectId, &transaction);
  };
  co_await store->transaction(std::move(body));
}

}  // namespace

QString toString(FileMode mode) {
  switch (mode) {
    case FileMode::none:
      return QStringLiteral("FileMode.none");
    case FileMode::live:
      return QStringLiteral("FileMode.live");
    case FileMode::readOnly:
      return QStringLiteral("FileMode.readOnly");
    case FileMode::plain:
      return QStringLiteral("FileMode.plain");
    case FileMode::binary:
      return QStringLiteral("FileMode.binary");
  }
  // Reached only for a value outside the enumeration; the switch has no default, which lets the
  // compiler point out a mode added later.
  return {};
}

// The assistant and the file operations receive this controller while it is still being built, so
// their constructors must not rely on the subscriptions and timers set up in the body.
WritingController::WritingController(QuorvelApi& api, AppController& app, ProjectSession& session,
                                     BridgeLoader loadBridge, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _session(session),
      _clock(api.client.clock()),
      _loadBridge(loadBridge ? std::move(loadBridge) : BridgeLoader([] { return YjsBridge::shared(); })),
      _assistant(std::make_unique<WritingAssistant>(api, *this)),
      _files(std::make_unique<WritingFiles>(*this)) {
  // The event subscription gets an object of its own, which dispose() can drop while the
  // controller itself still exists.
  _events = std::make_unique<QObject>();
  _session.listen(QStringLiteral("writing"), _events.get(),
                  [this](const SseEvent& event) { onEvent(event); });
  _planPoll = _clock.periodic(treeReloadInterval, [this] { planTick(); });
  // The callback holds a bare `this`, so the handle is kept and dispose() removes it from the
  // application's list.
  _flusher = _app.editFlushers().add([this]() { return persistEdits(); });
  // Rights follow the project record, which may arrive after the page opened.
  connect(&_session, &ChangeNotifier::changed, this, &WritingController::notify);
  connect(&_app, &ChangeNotifier::changed, this, &WritingController::followUserName);
}

// An earlier dispose() by the session is fine: the second call returns at once.
WritingController::~WritingController() { dispose(); }

// Work that was started without being waited for can end after dispose(), and its notification
// stops here.
void WritingController::notify() {
  if (!_disposed) notifyListeners();
}

bool WritingController::online() const { return _app.online(); }

QString WritingController::projectId() const { return _session.projectId(); }

WritingFormat WritingController::format() const { return _detail ? _detail->format() : WritingFormat::latex; }

// ---- Rights -------------------------------------------------------------------

bool WritingController::can(const QString& right, const QStringList& roles) const {
  // Until the project record is known nothing is granted: a viewer must never
  // open a file live or seed it while the record is still on its way.
  const std::optional<Project>& project = _session.project();
  if (!project) return false;
  const QList<QString> permissions = project->permissions();
  if (permissions.contains(right)) return true;
  // A listed set is final and the role is not asked: an owner whose project lists only
  // "writing.create" cannot edit. With an empty list, the same owner passes through the role.
  if (!permissions.isEmpty()) return false;
  return roles.contains(project->role());
}

// The right alone decides while no writing is open; an open one must also not be read-only.
bool WritingController::canEdit() const {
  return can(QStringLiteral("writing.edit"), kEditorRoles) && !(_detail && _detail->readOnly());
}

bool WritingController::canCreate() const { return can(QStringLiteral("writing.create"), kEditorRoles); }

bool WritingController::canDelete() const { return can(QStringLiteral("writing.delete"), kEditorRoles); }

// Wider than editing: commenters and viewers pass by role, and a read-only writing can still be
// exported.
bool WritingController::canExport() const {
  return can(QStringLiteral("export"),
             kEditorRoles + QStringList{QStringLiteral("commenter"), QStringLiteral("viewer")});
}

// Looks only at the open writing's read-only state, not at the user's rights, and passes when
// nothing is open.
void WritingController::requireWritable() const {
  if (_detail && _detail->readOnly())
    throw ApiException(readOnlyMessage, 402, {}, QStringLiteral("plan_required"));
}

// ---- The list -------------------------------------------------------------------

QCoro::Task<> WritingController::loadList() {
  OwnerGuard guard(this);
  // The work runs on copies: it may go on after the controller went.
  QCoro::Task<QList<WritingSummary>> work = [](LocalStore* store, WritingApi* api, QString project,
                                               bool online) -> QCoro::Task<QList<WritingSummary>> {
    if (online) {
      // Read before the request, so that an account change while the answer is on its way makes
      // the write refuse.
      const qint64 generation = store->accountGeneration();
      QList<WritingSummary> listed = co_await api->list(project);
      // The service's own JSON is kept, so the offline branch can rebuild each summary with the
      // same parser; a summary without it leaves an empty object.
      Json items = Json::array();
      for (const WritingSummary& summary : listed)
        items.push_back(summary.raw() ? *summary.raw() : Json::object());
      Json record = Json::object();
      record["items"] = std::move(items);
      // Waited for before the list is handed back, so a failed write fails the load too.
      co_await storeRecord(store, generation, kListRecord, project, std::move(record), project);
      co_return listed;
    }
    const JsonPtr stored = co_await store->record(kListRecord, project);
    if (!stored)
      throw ApiException(
          QStringLiteral("Open this project\u2019s Writing page online before using it offline."));
    QList<WritingSummary> kept;
    for (const Json& item : jsonList(stored->value("items", Json())))
      kept.append(WritingSummary::fromJson(item));
    co_return kept;
  }(&_app.store(), &_api.writing, projectId(), online());
  auto listed = co_await awaitFor(guard, std::move(work));
  // An empty answer means the controller has gone: no member may be touched from here on.
  if (!listed) co_return;
  if (!listed->ok()) {
    logControllerError(listed->error());
    _error = apiErrorMessage(listed->error());
    notify();
    listed->rethrowIfFailed();
  }
  _writings = std::move(listed->value());
  _listFresh = true;
  notify();
}

// Marked stale before the reload starts, so that if the reload fails the next open() that gets as
// far as loading fetches the list again.
void WritingController::listChanged() {
  _listFresh = false;
  reloadListInBackground();
}

void WritingController::reloadListInBackground() {
  // The controller is passed as a parameter, not captured: the closure dies at the end of this
  // statement, while a parameter lives in the coroutine's frame.
  startDetached([](WritingController* self) -> QCoro::Task<> {
    OwnerGuard guard(self);
    // A failure has been logged and shown by loadList itself.
    (void)co_await awaitFor(guard, self->loadList());
  }(this));
}

QCoro::Task<WritingDetail> WritingController::loadDetail(QString writingId) {
  // Nothing of the controller is read after the first wait.
  LocalStore* store = &_app.store();
  WritingApi* api = &_api.writing;
  const QString project = projectId();
  if (online()) {
    const qint64 generation = store->accountGeneration();
    WritingDetail detail = co_await api->get(writingId);
    // A named copy: a temporary inside the awaited call is not safe with the
    // compiler's coroutines.
    Json record = detail.raw() ? *detail.raw() : Json::object();
    co_await storeRecord(store, generation, kDetailRecord, writingId, std::move(record), project);
    co_return detail;
  }
  const JsonPtr stored = co_await store->record(kDetailRecord, writingId);
  if (!stored) throw ApiException(QStringLiteral("Open this writing online before using it offline."));
  co_return WritingDetail::fromJson(stored);
}

// ---- Kept copies of live files --------------------------------------------------------

void WritingController::keepFileCopy(WritingCollabSession& session) {
  std::optional<Json> state = session.keptState();
  // A session without a state to keep leaves any earlier copy as it was.
  if (!state) return;
  LocalStore* store = &_app.store();
  // Must match the key built in keptFileCopy(): writing 12 and file 7 give "12:7".
  const QString id = session.writingId() + QLatin1Char(':') + session.fileId();
  startDetached(
      storeRecord(store, store->accountGeneration(), kFileCopyRecord, id, std::move(*state), projectId()));
}

QCoro::Task<std::optional<Json>> WritingController::keptFileCopy(QString writingId, QString fileId) {
  LocalStore* store = &_app.store();
  const JsonPtr kept = co_await store->record(kFileCopyRecord, writingId + QLatin1Char(':') + fileId);
  // A record that is not a JSON object counts as no copy.
  if (!kept || !kept->is_object()) co_return std::nullopt;
  co_return *kept;
}

void WritingController::sessionReachability(WritingCollabSession& session) {
  const bool offline = session.state() == CollabState::offline;
  // The first report always passes, as the optional is still empty; after that, repeats of the
  // same state stop here.
  if (_sessionOffline == offline) return;
  _sessionOffline = offline;
  // Only a change against what the application believes is worth a test.
  if (offline == !_app.online()) return;
  // Holds the application and not the controller, so the test may finish after the controller has
  // gone.
  startDetached([](QPointer<AppController> app) -> QCoro::Task<> {
    if (app) (void)co_await app->recheckOnline();
  }(QPointer<AppController>(&_app)));
}

// ---- Opening a writing ------------------------------------------------------------

bool WritingController::writingIsOpen(const QString& writingId) const {
  return !_disposed && _detail && _detail->id() == writingId;
}

// No open writing also counts as current, since an open clears the old detail before the new one
// arrives.
bool WritingController::openIsCurrent(qint64 openNumber, const QString& writingId) const {
  return !_disposed && openNumber == _openNumber && (!_detail || _detail->id() == writingId);
}

QCoro::Task<> WritingController::open(std::optional<QString> writingId) {
  // Offline, asking for the first writing keeps the one already open instead of switching to
  // another.
  if (!online() && _detail && (!writingId || *writingId == _detail->id())) co_return;
  const QString target = writingId.value_or(QString());
  // A second request for the same target returns at once and does not wait for the first to
  // finish. The empty string stands for "the first writing".
  if (_opening && *_opening == target) co_return;
  if (writingId && _detail && _detail->id() == *writingId) co_return;
  co_await runOpen(std::move(writingId), target);
}

QCoro::Task<> WritingController::runOpen(std::optional<QString> writingId, QString target) {
  OwnerGuard guard(this);
  const qint64 number = ++_openNumber;
  _opening = target;
  _error.reset();
  // Only the latest open may change what is shown; an overtaken one stops at
  // its next wait.
  const auto stale = [this, number] { return _disposed || number != _openNumber; };
  std::exception_ptr failure;
  try {
    // Choosing the first writing needs the list, so it is loaded even when marked fresh; a named
    // writing reloads only a stale one.
    if (!_listFresh || !writingId) {
      auto listed = co_await awaitFor(guard, loadList());
      if (!listed) co_return;
      listed->rethrowIfFailed();
      if (stale()) co_return;
    }
    QString id;
    if (writingId) {
      id = *writingId;
    } else if (_writings.isEmpty()) {
      auto closed = co_await awaitFor(guard, closeFile());
      if (!closed) co_return;
      closed->rethrowIfFailed();
      if (stale()) co_return;
      _detail.reset();
      notify();
      if (_opening == target) _opening.reset();
      co_return;
    } else {
      id = _writings.first().id();
    }
    // open() could not see this case: with no id given, the first writing of the list may be the
    // one already open.
    if (_detail && _detail->id() == id) {
      if (_opening == target) _opening.reset();
      co_return;
    }
    // Closed before anything is cleared: if this fails, the error goes to the handler below and
    // the earlier writing stays open.
    auto closed = co_await awaitFor(guard, closeFile());
    if (!closed) co_return;
    closed->rethrowIfFailed();
    if (stale()) co_return;
    _openFileId.reset();
    _loading = true;
    _error.reset();
    _detail.reset();
    _assistant->reset();
    notify();

    auto loaded = co_await awaitFor(guard, loadDetail(id));
    // The order matters, as stale() reads the controller. An overtaken load also ends here before
    // its error is looked at.
    if (!loaded || stale()) co_return;
    loaded->rethrowIfFailed();
    _detail = std::move(loaded->value());
    const QStringList stored = _detail->expandedFolders();
    // Without stored folders the whole tree starts unfolded.
    _expanded = stored.isEmpty() ? allFolderPaths(*_detail) : stored;
    _loading = false;
    // What belonged to the previous writing goes before listeners are told, so its PDF, errors and
    // claims are not shown beside the new detail.
    _compileStatus.reset();
    _pdf.reset();
    _pdfCompileId.reset();
    _pdfAt.reset();
    _compileError.reset();
    _compileNotice.reset();
    _claims.clear();
    _outline.reset();
    _sections.clear();
    notify();

    std::optional<QString> first;
    // The last opened file is preferred, then the main file. An id that is gone or names a folder
    // is passed over, and then the first text file is taken; a writing with none opens without a
    // file.
    for (const auto& candidate : {_detail->lastFileId(), _detail->mainFileId()}) {
      if (const auto node = _detail->file(candidate); node && !node->isFolder()) {
        first = node->id();
        break;
      }
    }
    if (!first) first = firstTextFile(*_detail);
    if (first) {
      auto opened = co_await awaitFor(guard, openFile(*first, false));
      if (!opened) co_return;
      opened->rethrowIfFailed();
      if (stale()) co_return;
    }
    startDetached(refreshCompile());
    startDetached(refreshClaims());
    startDetached(refreshOutline());
    startDetached(_assistant->refresh());
  } catch (...) {
    failure = std::current_exception();
  }
  // The error of an overtaken open is dropped, because `_loading` and `_error` now belong to the
  // later one.
  if (failure && !stale()) {
    logControllerError(failure);
    _loading = false;
    _error = apiErrorMessage(failure);
    notify();
  }
  // Cleared only if it still names this target; a newer open may have put its own there.
  if (_opening == target) _opening.reset();
}

void WritingController::applyDetail(const WritingDetail& detail) {
  if (!_detail || detail.id() != _detail->id()) return;
  _detail = detail;
  notify();
  // The list came from an earlier answer and may differ from this detail, for instance in the
  // title.
  listChanged();
}

QStringList WritingController::allFolderPaths(const WritingDetail& detail) {
  QStringList paths;
  for (const WritingFileNode& node : detail.files()) {
    if (node.isFolder()) paths.append(node.path());
  }
  return paths;
}

std::optional<QString> WritingController::firstTextFile(const WritingDetail& detail) {
  for (const WritingFileNode& node : detail.files()) {
    if (node.isText()) return node.id();
  }
  return std::nullopt;
}

// ---- Events, presence, timers ---------------------------------------------------------

void WritingController::onEvent(const SseEvent& event) {
  if (_disposed) return;
  if (event.event == QStringLiteral("recovery")) {
    // A list already marked stale is left for the next open to load.
    if (_listFresh) reloadListInBackground();
    if (!_detail) return;
    startDetached(reloadTree());
    startDetached(refreshCompile());
    if (_mode == FileMode::live && _liveSession) {
      // Guarded by the session and not the controller, since the session can be closed while the
      // controller lives on.
      startDetached([](WritingCollabSession* session) -> QCoro::Task<> {
        OwnerGuard guard(session);
        (void)co_await awaitFor(guard, session->sync());
      }(_liveSession.get()));
    } else if (_mode == FileMode::readOnly || _mode == FileMode::plain) {
      startDetached(reloadContent());
    }
    return;
  }
  if (!_detail || event.event != QStringLiteral("writing")) return;
  const Json data = event.json();
  if (idText(data.value("writing_id", Json())) != _detail->id()) {
    // Only marked, not fetched: events about other writings cost no request until the list is
    // needed.
    _listFresh = false;
    return;
  }
  const QString action = jsonString(data.value("action", Json())).value_or(QString());
  const Json compileId = data.value("compile_id", Json());
  // A compile id outweighs the action: "saved" with a compile id refreshes the compile and does
  // nothing else.
  if (!compileId.is_null() || action == QStringLiteral("compiled")) {
    startDetached(refreshCompile());
    return;
  }
  if (action == QStringLiteral("restored_checkpoint") || action == QStringLiteral("checkpoint_created")) {
    startDetached(checkpointChanged());
  } else if (action == QStringLiteral("saved")) {
    scheduleOutline();
    const auto active = activeFile();
    // Only a JSON true counts, so an event without the flag is treated as a save from outside
    // co-editing and reloads the open file if its path matches.
    const bool collaborative = data.value("collaborative", Json()) == Json(true);
    if (active && !collaborative && jsonString(data.value("file_path", Json())) == active->path()) {
      if (_mode == FileMode::live && _liveSession) {
        startDetached([](WritingCollabSession* session) -> QCoro::Task<> {
          OwnerGuard guard(session);
          (void)co_await awaitFor(guard, session->sync());
        }(_liveSession.get()));
      } else if (_mode == FileMode::readOnly || _mode == FileMode::plain) {
        startDetached(reloadContent());
      }
    }
  } else if (action == QStringLiteral("created") || action == QStringLiteral("deleted") ||
             action == QStringLiteral("renamed")) {
    startDetached(reloadTree());
  }
}

void WritingController::reportPresence() {
  if (!_detail || _disposed) return;
  const auto active = activeFile();
  Json payload{{"view", "writing"},
               {"writing_id", _detail->id().toStdString()},
               {"writing_title", _detail->title().toStdString()},
               {"file_path", active ? Json(active->path().toStdString()) : Json()},
               {"editing", _mode == FileMode::live || (canEdit() && online())}};
  _session.updatePresence(std::move(payload));
}

// Fetching the tree on a timer lets a change of the writing's read-only state show without an
// event; Plain writings do not depend on the plan and are skipped.
void WritingController::planTick() {
  if (_disposed || !online() || !_detail || _detail->format() == WritingFormat::plain) return;
  startDetached(reloadTree());
}

QCoro::Task<bool> WritingController::persistEdits() {
  // With no live session there is nothing to store, which counts as success; a failed store is
  // thrown to the caller instead.
  if (!_liveSession) co_return true;
  OwnerGuard guard(this);
  auto stored = co_await awaitFor(guard, _liveSession->persistNow());
  if (!stored) co_return true;
  stored->rethrowIfFailed();
  co_return stored->value();
}

void WritingController::dispose() {
  if (_disposed) return;
  _planPoll.reset();
  // Set before the rest is taken down, so that nothing triggered by the steps below can reach
  // listeners.
  _disposed = true;
  if (_flusher) _app.editFlushers().remove(*_flusher);
  _flusher.reset();
  _compileTimer.reset();
  _pollTimer.reset();
  _claimsTimer.reset();
  _outlineTimer.reset();
  _citeTimer.reset();
  _events.reset();
  detachSession();
  // Disposed but not destroyed, because assistant() must keep giving a valid reference until the
  // controller itself is gone.
  _assistant->dispose();
}

}  // namespace quorvel

#include "moc_writing_controller.cpp"
