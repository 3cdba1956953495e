#include "features/imports/integration_send_controllers.h"

#include <algorithm>

#include "data/api/notion_api.h"
#include "data/api/quorvel_api.h"
#include "data/api/zotero_api.h"
#include "data/api_exception.h"
#include "features/account/account_controller.h"
#include "state/logged_await.h"

namespace quorvel {

IntegrationSendController::IntegrationSendController(
    QuorvelApi& api, Clock& clock, QString projectId, SendScope scope,
    std::function<QCoro::Task<SendRun>(QuorvelApi&, QString runId)> fetch)
    : _api(api), _projectId(std::move(projectId)), _scope(std::move(scope)) {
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
    self->_runError = error ? std::optional<QString>(apiErrorMessage(error)) : std::nullopt;
    self->notify();
  };
  _follower = std::make_unique<RunFollower<SendRun>>(clock, std::move(options));
}

IntegrationSendController::~IntegrationSendController() = default;

void IntegrationSendController::notify() {
  if (!_disposed) notifyListeners();
}

QString IntegrationSendController::fail(const std::exception_ptr& error) {
  if (isAccountScopeError(error)) _needsReconnect = true;
  return apiErrorMessage(error);
}

void IntegrationSendController::started(SendRun run) {
  _runId = run.id;
  _run = std::move(run);
  _follower->start();
}

void IntegrationSendController::dispose() {
  _disposed = true;
  _follower->stop();
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

// ---- Zotero ------------------------------------------------------------------------------

ZoteroSendController::ZoteroSendController(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope)
    : IntegrationSendController(api, clock, std::move(projectId), std::move(scope),
                                [](QuorvelApi& on, QString runId) { return on.zotero.exportRun(runId); }) {}

bool ZoteroSendController::canSend() const {
  return connected() && !_collectionKey.isEmpty() && !_starting && !_runId;
}

QCoro::Task<> ZoteroSendController::load() {
  const OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  notify();
  auto answer = co_await awaitLogged(guard, _api.zotero.connection());
  if (!answer) co_return;
  if (answer->ok()) {
    _connection = answer->value();
    _needsReconnect = false;
  } else {
    _error = fail(answer->error());
  }
  _loading = false;
  notify();
  if (connected()) co_await loadCollections();
}

QCoro::Task<> ZoteroSendController::loadCollections() {
  const OwnerGuard guard(this);
  _loadingCollections = true;
  _collectionsError.reset();
  notify();
  auto answer = co_await awaitLogged(guard, _api.zotero.collections());
  if (!answer) co_return;
  if (answer->ok()) {
    _collections = std::move(answer->value());
    _collectionsLoaded = true;
    // A collection deleted in Zotero is no longer chosen.
    const bool known = std::any_of(_collections.cbegin(), _collections.cend(),
                                   [this](const ZoteroCollection& c) { return c.key == _collectionKey; });
    if (!known) _collectionKey.clear();
  } else {
    _collectionsError = fail(answer->error());
  }
  _loadingCollections = false;
  notify();
}

QCoro::Task<> ZoteroSendController::refreshConnection() {
  if (_loading || _starting || _runId) co_return;
  const OwnerGuard guard(this);
  const bool wasConnected = connected();
  auto answer = co_await awaitLogged(guard, _api.zotero.connection());
  if (!answer) co_return;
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
  if (connected() && (!wasConnected || _collectionsError)) co_await loadCollections();
}

void ZoteroSendController::chooseCollection(const QString& key) {
  _collectionKey = key;
  notify();
}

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
    started(std::move(answer->value()));
  } else {
    _sendError = fail(answer->error());
    if (!_needsReconnect) {
      // Zotero may have been disconnected meanwhile: then the dialog shows
      // the way to connect instead of the error.
      auto check = co_await awaitLogged(guard, _api.zotero.connection());
      if (!check) co_return;
      if (check->ok() && !check->value().connected) {
        _connection = check->value();
        _sendError.reset();
      }
    }
  }
  _starting = false;
  notify();
}

// ---- Notion ------------------------------------------------------------------------------

NotionSendController::NotionSendController(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope)
    : IntegrationSendController(api, clock, std::move(projectId), std::move(scope),
                                [](QuorvelApi& on, QString runId) { return on.notion.exportRun(runId); }) {}

bool NotionSendController::destinationUnshared() const {
  if (!_connection || !_connection->dataSourceId || !_dataSources) return false;
  const QString& id = *_connection->dataSourceId;
  return std::none_of(_dataSources->cbegin(), _dataSources->cend(),
                      [&id](const NotionDataSource& source) { return source.id == id; });
}

bool NotionSendController::canSend() const {
  return connected() && hasDestination() && !_starting && !_runId;
}

QCoro::Task<> NotionSendController::load() {
  const OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  notify();
  auto answer = co_await awaitLogged(guard, _api.notion.connection());
  if (!answer) co_return;
  if (answer->ok()) {
    _connection = answer->value();
    _needsReconnect = false;
  } else {
    _error = fail(answer->error());
  }
  _loading = false;
  notify();
  if (connected()) co_await loadSources();
}

QCoro::Task<> NotionSendController::loadSources() {
  const OwnerGuard guard(this);
  _loadingSources = true;
  _sourcesError.reset();
  notify();
  auto answer = co_await awaitLogged(guard, _api.notion.dataSources());
  if (!answer) co_return;
  if (answer->ok()) {
    _dataSources = std::move(answer->value());
  } else {
    _sourcesError = fail(answer->error());
  }
  _loadingSources = false;
  notify();
}

QCoro::Task<> NotionSendController::refreshConnection() {
  if (_loading || _starting || _runId) co_return;
  const OwnerGuard guard(this);
  auto answer = co_await awaitLogged(guard, _api.notion.connection());
  if (!answer) co_return;
  if (!answer->ok()) {
    if (!connected()) _error = fail(answer->error());
    notify();
    co_return;
  }
  _connection = answer->value();
  _error.reset();
  _needsReconnect = false;
  notify();
  // Every focus while connected reloads the databases: one shared or chosen
  // meanwhile is seen.
  if (connected()) co_await loadSources();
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
