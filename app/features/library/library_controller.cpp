/*
 * Wires the library's parts to each other and runs the work that crosses them. Signals from the
 * parts are turned into this controller's change flags or into calls on another part, and session
 * events are gathered behind a timer into one reload. Writes that affect several parts go to the
 * owning part first and touch the view or the list only after it succeeds. Coroutines that use
 * members after a suspension hold an OwnerGuard, since the controller may be destroyed while they
 * wait.
 */
#include "features/library/library_controller.h"

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "data/sse_event.h"
#include "features/library/library_filter_tree.h"
#include "models/json_helpers.h"
#include "models/wire/library_events_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

bool isLiveReloadEvent(const QString& name) {
  return name == u"paper.progress" || name == u"job" || name == u"activity" || name == u"recovery";
}

}  // namespace

LibraryController::LibraryController(QuorvelApi& api, AppController& app, ProjectSession& session,
                                     QObject* parent)
    : ChangeNotifier(parent),
      _app(app),
      _session(session),
      _clock(api.client.clock()),
      _projectId(session.projectId()),
      _folders(api, app, _projectId),
      _view(api, app, session, _folders),
      _list(api, app, _projectId, _folders, _view),
      _summary(api, app, _projectId),
      _writes(api, app, _projectId, _list, _folders, _view),
      _tags(api, _view, _writes) {
  // Runs once all the parts exist, since the connections take their addresses.
  connectParts();
  QObject::connect(&session, &ProjectSession::eventArrived, this,
                   [this](const SseEvent& event) { onEvent(event); });
}

LibraryController::~LibraryController() = default;

void LibraryController::connectParts() {
  const auto tell = [this](ChangeNotifier* part, ChangeFlags flag) {
    QObject::connect(part, &ChangeNotifier::changed, this, [this, flag] { notify(flag); });
  };
  tell(&_list, papersChanged);
  QObject::connect(&_view, &LibraryViewState::told, this, [this](quint32 flags) {
    // The view has flag values of its own, so each is translated by name. One emission may carry
    // several, and they go out in a single notify().
    ChangeFlags mine = 0;
    if (flags & LibraryViewState::queryChanged) mine |= viewChanged;
    if (flags & LibraryViewState::listTogglesChanged) mine |= listTogglesChanged;
    if (flags & LibraryViewState::railTogglesChanged) mine |= railTogglesChanged;
    if (flags & LibraryViewState::detailTogglesChanged) mine |= detailTogglesChanged;
    notify(mine);
  });
  tell(&_folders, foldersChanged);
  tell(&_summary, summaryChanged);
  tell(&_writes, duplicatesChanged);

  QObject::connect(&_view, &LibraryViewState::reloadWanted, this, [this] { _list.startLoad(); });
  QObject::connect(&_view, &LibraryViewState::sortEdited, this, [this] {
    // A sort edited under a smart folder is also saved to that folder. The dereference below
    // counts on sortFollowsSmartFolder() being true only while the folder is loaded.
    if (!_view.sortFollowsSmartFolder()) return;
    startDetached(_folders.saveSmartSort(*_view.currentSmartFolder(), _view.sortJson()));
  });
  QObject::connect(&_folders, &LibraryFolders::smartFoldersLoaded, this, [this] { _view.seedSmartSort(); });
  QObject::connect(&_folders, &LibraryFolders::failed, this,
                   [this](const QString& message) { _list.showError(message); });
  QObject::connect(&_list, &LibraryPaperList::listed, this, [this] {
    // autoSelect is read at each listing, not when connecting, so a caller can still change it
    // after construction.
    if (autoSelect) _summary.keepOrSelectFirst(_list.papers());
  });
}

bool LibraryController::online() const { return _app.online(); }

bool LibraryController::isKept(const QString& kind, const QString& id) const {
  return _app.hasScope(kind, id);
}

QCoro::Task<> LibraryController::toggleKeep(QString kind, QString id) {
  // The application controller outlives every project controller.
  AppController& app = _app;
  // Everything the call needs is in locals before the suspension, and no member is read after it,
  // so the controller may go while the change is under way.
  OfflineScope scope{std::move(kind), std::move(id), _projectId};
  co_await app.toggleScope(std::move(scope));
}

bool LibraryController::isAvailableOffline(const Paper& paper) const { return _app.keepsOffline(paper); }

void LibraryController::notify(ChangeFlags part) {
  if (!_disposed) notifyListeners(part);
}

// Stops what would still reach listeners: the pending reload is cancelled, the view is disposed
// and the session's events are disconnected. The parts stay connected, so a request that ends
// later still arrives in notify(), where _disposed holds it back.
void LibraryController::dispose() {
  _disposed = true;
  _eventTimer.reset();
  _view.dispose();
  QObject::disconnect(&_session, nullptr, this, nullptr);
}

// ---- Loading ----------------------------------------------------------------------

QCoro::Task<> LibraryController::load() {
  const OwnerGuard guard(this);
  if (online()) {
    // All three tasks start before the first await, so online the requests run side by side. Their
    // outcomes are not rethrown here.
    auto folders = _folders.loadFolders();
    auto smart = _folders.loadSmartFolders();
    auto papers = _list.loadPapers();
    co_await awaitFor(guard, std::move(folders));
    co_await awaitFor(guard, std::move(smart));
    co_await awaitFor(guard, std::move(papers));
    co_return;
  }
  // Offline the papers wait for the folders and smart folders, instead of loading beside them.
  auto folders = _folders.loadFolders();
  auto smart = _folders.loadSmartFolders();
  const auto foldersDone = co_await awaitFor(guard, std::move(folders));
  const auto smartDone = co_await awaitFor(guard, std::move(smart));
  // An empty result means that the controller went during the wait, so no member may be touched.
  if (!foldersDone || !smartDone) co_return;
  // A failed folder tree ends the load before the papers and passes to the caller. A failed
  // smart-folder load does not stop it.
  foldersDone->rethrowIfFailed();
  co_await _list.loadPapers();
}

QCoro::Task<> LibraryController::retry() {
  const OwnerGuard guard(this);
  if (!online()) {
    if (!co_await awaitFor(guard, _app.recheckOnline())) co_return;
  }
  // load() asks online() again, so the recheck decides which of its two paths runs.
  co_await load();
}

// ---- Live reload ------------------------------------------------------------------

void LibraryController::onEvent(const SseEvent& event) {
  if (_disposed || !isLiveReloadEvent(event.event)) return;
  // Every event of a burst adds what it needs; the one reload at its end
  // does all of it, so a later "job" cannot cancel the folder reload that an
  // earlier "activity" asked for.
  const std::optional<qint64> selected = _summary.selectedPaperId();
  if (event.event == u"activity" || event.event == u"recovery") _pendingReload.folders = true;
  if (event.event == u"recovery" && selected) _pendingReload.summary = true;
  const LibraryLiveEventWire data(shareJson(event.json()));
  // Progress on another paper, or on the selected one before it is complete, leaves the summary
  // alone. With paper 1 selected, {"paper_id":1,"complete":true} asks for its reload; a missing
  // "complete" does not.
  if (selected && data.paperId() == *selected && data.complete() == true) _pendingReload.summary = true;
  // Replacing the handle drops the earlier timer, so the delay counts from the last event: events
  // at 0, 300 and 600 ms reload at 1200 ms.
  _eventTimer = _clock.singleShot(eventDelay, [this] { onEventTimer(); });
}

void LibraryController::onEventTimer() {
  // The requests are taken and cleared before the reloads start, so an event arriving meanwhile
  // begins a fresh set.
  const PendingReload pending = std::exchange(_pendingReload, {});
  startDetached(_list.loadPapers());
  if (pending.folders) startDetached(_folders.loadFolders());
  if (pending.summary) startDetached(_summary.loadSummary());
}

// ---- Writes that reach across the parts ---------------------------------------------

void LibraryController::setAdvancedFilter(std::optional<Json> tree) {
  // updateSmartFilter takes the folder by value, so the detached write does not depend on this
  // pointer staying valid.
  if (const SmartFolder* folder = _view.currentSmartFolder()) {
    // The list shows the smart folder's own filter, so an edit belongs to it.
    if (tree) startDetached(updateSmartFilter(*folder, std::move(*tree)));
    return;
  }
  _view.setAdvancedFilter(std::move(tree));
}

QCoro::Task<> LibraryController::editFilter(std::optional<Json> tree) {
  if (!_view.smartFolderId()) {
    setAdvancedFilter(std::move(tree));
    co_return;
  }
  const SmartFolder* folder = _view.currentSmartFolder();
  // An id can be selected before its folder has loaded. The edit is refused then, as there is no
  // folder to write it to.
  if (!folder) throw std::runtime_error(kSmartFolderNotLoaded.toStdString());
  if (!tree || filterIsEmpty(*tree)) throw std::runtime_error(kSmartFolderNeedsFilter.toStdString());
  co_await updateSmartFilter(*folder, std::move(*tree));
}

bool LibraryController::canSaveSmartFolder() const { return !filterIsEmpty(_view.saveableFilter()); }

QCoro::Task<SmartFolder> LibraryController::saveSmartFolder(QString name) {
  const OwnerGuard guard(this);
  auto request = _folders.createSmartFolder(std::move(name), _view.saveableFilter(), _view.sortJson());
  SmartFolder made = co_await std::move(request);
  // The smart folder exists by now, so it is returned even when the controller is gone; only the
  // view is left untouched.
  if (!guard) co_return made;
  // The tags now live in the smart folder's filter.
  _view.dropTagFilter();
  co_return made;
}

QCoro::Task<> LibraryController::updateSmartFilter(SmartFolder folder, Json tree) {
  const OwnerGuard guard(this);
  auto request = _folders.updateSmartFilter(std::move(folder), std::move(tree));
  co_await std::move(request);
  if (!guard) co_return;
  _list.startLoad();
}

QCoro::Task<> LibraryController::deleteSmartFolder(SmartFolder folder) {
  const OwnerGuard guard(this);
  // The id is read before the folder is moved into the request.
  const qint64 id = folder.id;
  auto request = _folders.deleteSmartFolder(std::move(folder));
  co_await std::move(request);
  if (!guard) co_return;
  // Its name must not stay over a list of the whole library.
  if (_view.smartFolderId() == id) _view.selectFolder(std::nullopt);
}

QCoro::Task<> LibraryController::deleteFolder(FolderNode folder) {
  const OwnerGuard guard(this);
  const qint64 id = folder.id();
  auto request = _folders.deleteFolder(std::move(folder));
  co_await std::move(request);
  if (!guard) co_return;
  // The scope is dropped before the reload, or the list would be asked for under the deleted
  // folder.
  _view.forgetFolder(id);
  co_await load();
}

QCoro::Task<VersionLink> LibraryController::linkPair(qint64 firstId, qint64 secondId) {
  const OwnerGuard guard(this);
  auto request = _writes.linkPair(firstId, secondId);
  VersionLink link = co_await std::move(request);
  // The reload is detached, so the caller gets the link without waiting, and a failed reload does
  // not turn a successful write into an error.
  if (guard) startDetached(load());
  co_return link;
}

QCoro::Task<MergeResult> LibraryController::mergePair(qint64 firstId, qint64 secondId) {
  const OwnerGuard guard(this);
  auto request = _writes.mergePair(firstId, secondId);
  MergeResult merged = co_await std::move(request);
  if (guard) startDetached(load());
  co_return merged;
}

}  // namespace quorvel

#include "moc_library_controller.cpp"
