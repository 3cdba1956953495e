/*
 * Drives a send of papers to Zotero or Notion: it reads the account's connection, lists where the
 * papers can go, starts an export and follows the run. load() asks for the connection and then the
 * destinations, send() starts the export, and started() hands the run to the follower, whose
 * callbacks write the run state back. Each state change ends in notify(). Once a run id is set it
 * is not cleared, so a controller starts at most one run.
 */
#include "features/imports/integration_send_controllers.h"

#include <algorithm>

#include "data/api/notion_api.h"
#include "data/api/quorvel_api.h"
#include "data/api/zotero_api.h"
#include "data/api_exception.h"
#include "features/account/account_controller.h"
#include "state/logged_await.h"

namespace quorvel {

// Wires the follower but does not start it; started() does that once a run id exists.
IntegrationSendController::IntegrationSendController(
    QuorvelApi& api, Clock& clock, QString projectId, SendScope scope,
    std::function<QCoro::Task<SendRun>(QuorvelApi&, QString runId)> fetch)
    : _api(api), _projectId(std::move(projectId)), _scope(std::move(scope)) {
  // Becomes null when the controller is destroyed, so a result or error reported after that is
  // dropped.
  const QPointer<IntegrationSendController> self(this);
  RunFollower<SendRun>::Options options;
  // The follower is a member: while it fetches, the controller lives.
  options.fetch = [this, fetch = std::move(fetch)] { return fetch(_api, _runId.value_or(QString())); };
  options.isDone = [](const SendRun& run) { return run.done(); };
  options.onRun = [self](const SendRun& run) {
    if (!self) return;
    self->_run = run;
    self->notify();
  };
  options.onError = [self](const std::exception_ptr& error) {
    if (!self) return;
    // A null error clears the shown message instead of setting one.
    self->_runError = error ? std::optional<QString>(apiErrorMessage(error)) : std::nullopt;
    self->notify();
  };
  _follower = std::make_unique<RunFollower<SendRun>>(clock, std::move(options));
}

IntegrationSendController::~IntegrationSendController() = default;

void IntegrationSendController::notify() {
  if (!_disposed) notifyListeners();
}

// Only raises the reconnect flag. Lowering it is left to a connection check that succeeds, in
// load() or refreshConnection().
QString IntegrationSendController::fail(const std::exception_ptr& error) {
  if (isAccountScopeError(error)) _needsReconnect = true;
  return apiErrorMessage(error);
}

void IntegrationSendController::started(SendRun run) {
  // The id is copied before the run is moved from, and set before the follower starts, because the
  // fetch reads _runId.
  _runId = run.id;
  _run = std::move(run);
  _follower->start();
}

// The flag goes first, so a coroutine still waiting for an answer can finish without notifying.
// Listeners on changed are then cut off as well.
void IntegrationSendController::dispose() {
  _disposed = true;
  _follower->stop();
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

// ---- What both sends share over their service's types -----------------------------------

template <typename Connection, typename Destination>
IntegrationSend<Connection, Destination>::IntegrationSend(QuorvelApi& api, Clock& clock, QString projectId,
                                                          SendScope scope, Endpoints endpoints)
    : IntegrationSendController(api, clock, std::move(projectId), std::move(scope), std::move(endpoints.run)),
      _endpoints(std::move(endpoints)) {}

template <typename Connection, typename Destination>
QCoro::Task<> IntegrationSend<Connection, Destination>::load() {
  const OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  notify();
  auto answer = co_await awaitLogged(guard, _endpoints.connection(_api));
  // With no answer the coroutine ends at once and touches no member after the wait.
  if (!answer) co_return;
  if (answer->ok()) {
    _connection = answer->value();
    _needsReconnect = false;
  } else {
    // An earlier connection stays in place on failure, so connected() below can still be true and
    // the destinations are then loaded despite the error.
    _error = fail(answer->error());
  }
  // Lowered before the destinations load, which has its own flag, so the connection can be shown
  // while the list is still on its way.
  _loading = false;
  notify();
  if (connected()) co_await loadDestinations();
}

template <typename Connection, typename Destination>
QCoro::Task<> IntegrationSend<Connection, Destination>::loadDestinations() {
  const OwnerGuard guard(this);
  _loadingDestinations = true;
  _destinationsError.reset();
  notify();
  auto answer = co_await awaitLogged(guard, _endpoints.destinations(_api));
  if (!answer) co_return;
  if (answer->ok()) {
    // Stored before the hook runs, since an override reads the new list through destinations().
    _destinations = std::move(answer->value());
    destinationsArrived();
  } else {
    // The earlier list, if there was one, stays available beside the error.
    _destinationsError = fail(answer->error());
  }
  _loadingDestinations = false;
  notify();
}

// By default a list that loaded without error is kept: connected before and no destinations error
// gives false, while newly connected or a failed last load gives true.
template <typename Connection, typename Destination>
bool IntegrationSend<Connection, Destination>::reloadAfterRecheck(bool wasConnected) const {
  return !wasConnected || _destinationsError;
}

template <typename Connection, typename Destination>
QCoro::Task<> IntegrationSend<Connection, Destination>::refreshConnection() {
  // Stays out of the way of a load or a start in progress, and does nothing more once a run was
  // started.
  if (_loading || _starting || _runId) co_return;
  const OwnerGuard guard(this);
  // Read before the wait, because the answer overwrites _connection.
  const bool wasConnected = connected();
  auto answer = co_await awaitLogged(guard, _endpoints.connection(_api));
  if (!answer) co_return;
  // With a connection already held, fail() is not called, so the reconnect flag stays as it was
  // too.
  if (!answer->ok()) {
    // A failed re-check never hides a working connection.
    if (!connected()) _error = fail(answer->error());
    notify();
    co_return;
  }
  _connection = answer->value();
  _error.reset();
  _needsReconnect = false;
  notify();
  if (connected() && reloadAfterRecheck(wasConnected)) co_await loadDestinations();
}

// The template bodies live in this source file, so each service's pair of types must be
// instantiated here for other files to link against it.
template class IntegrationSend<ZoteroConnection, ZoteroCollection>;
template class IntegrationSend<NotionConnection, NotionDataSource>;

// ---- Zotero ------------------------------------------------------------------------------

ZoteroSendController::ZoteroSendController(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope)
    : IntegrationSend(api, clock, std::move(projectId), std::move(scope),
                      {.run = [](QuorvelApi& on, QString runId) { return on.zotero.exportRun(runId); },
                       .connection = [](QuorvelApi& on) { return on.zotero.connection(); },
                       .destinations = [](QuorvelApi& on) { return on.zotero.collections(); }}) {}

// The shared empty list lets a reference be returned before anything was loaded. Callers tell "not
// loaded" from "loaded but empty" with collectionsLoaded().
const QList<ZoteroCollection>& ZoteroSendController::collections() const {
  static const QList<ZoteroCollection> none;
  return destinations() ? *destinations() : none;
}

bool ZoteroSendController::canSend() const {
  return connected() && !_collectionKey.isEmpty() && !_starting && !_runId;
}

void ZoteroSendController::destinationsArrived() {
  // A collection deleted in Zotero is no longer chosen.
  const QList<ZoteroCollection>& known = collections();
  // An empty list also clears the key. With K2 chosen and only K1 returned, nothing matches and
  // canSend() turns false; loadDestinations() notifies right after.
  if (std::none_of(known.cbegin(), known.cend(),
                   [this](const ZoteroCollection& c) { return c.key == _collectionKey; }))
    _collectionKey.clear();
}

void ZoteroSendController::chooseCollection(const QString& key) {
  _collectionKey = key;
  notify();
}

// Keeps the wish even if the key may not write files; attachPdfs() combines the two.
void ZoteroSendController::setIncludePdfs(bool value) {
  _includePdfs = value;
  notify();
}

QCoro::Task<> ZoteroSendController::send() {
  if (!canSend()) co_return;
  const OwnerGuard guard(this);
  _starting = true;
  _sendError.reset();
  notify();
  auto answer =
      co_await awaitLogged(guard, _api.zotero.startExport(_projectId, _collectionKey, attachPdfs(),
                                                          sendFolderId(_scope), sendPaperIds(_scope)));
  if (!answer) co_return;
  if (answer->ok()) {
    // Sets _runId before _starting is lowered, so canSend() does not turn true in between.
    started(std::move(answer->value()));
  } else {
    _sendError = fail(answer->error());
    // When a reconnect is already asked for, the second request is skipped.
    if (!_needsReconnect) {
      // Zotero may have been disconnected meanwhile: then the dialog shows
      // the way to connect instead of the error.
      auto check = co_await awaitLogged(guard, _api.zotero.connection());
      if (!check) co_return;
      // Only a clear "not connected" replaces the error. A failed check, or one that finds the
      // account connected, leaves the start's message standing.
      if (check->ok() && !check->value().connected) {
        _connection = check->value();
        _sendError.reset();
      }
    }
  }
  // Held up through the re-check, so neither a second send nor refreshConnection() can overlap it.
  _starting = false;
  notify();
}

// ---- Notion ------------------------------------------------------------------------------

NotionSendController::NotionSendController(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope)
    : IntegrationSend(api, clock, std::move(projectId), std::move(scope),
                      {.run = [](QuorvelApi& on, QString runId) { return on.notion.exportRun(runId); },
                       .connection = [](QuorvelApi& on) { return on.notion.connection(); },
                       .destinations = [](QuorvelApi& on) { return on.notion.dataSources(); }}) {}

// Answers false while the connection, the chosen id or the list is unknown, so no warning shows
// before there is something to compare. A loaded but empty list counts as unshared.
bool NotionSendController::destinationUnshared() const {
  if (!_connection || !_connection->dataSourceId || !dataSources()) return false;
  const QString& id = *_connection->dataSourceId;
  return std::none_of(dataSources()->cbegin(), dataSources()->cend(),
                      [&id](const NotionDataSource& source) { return source.id == id; });
}

// An unshared destination does not block the send; destinationUnshared() is a separate question.
bool NotionSendController::canSend() const {
  return connected() && hasDestination() && !_starting && !_runId;
}

void NotionSendController::setIncludeNotes(bool value) {
  _includeNotes = value;
  notify();
}

QCoro::Task<> NotionSendController::send() {
  if (!canSend()) co_return;
  const OwnerGuard guard(this);
  _starting = true;
  _sendError.reset();
  notify();
  // The request names no database, only the notes wish and the scope.
  auto answer = co_await awaitLogged(
      guard, _api.notion.startExport(_projectId, _includeNotes, sendFolderId(_scope), sendPaperIds(_scope)));
  if (!answer) co_return;
  if (answer->ok()) {
    started(std::move(answer->value()));
  } else {
    _sendError = fail(answer->error());
  }
  _starting = false;
  notify();
}

}  // namespace quorvel

#include "moc_integration_send_controllers.cpp"
