#include "state/app_controller.h"

#include <exception>
#include <utility>

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "services/local_error_log.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/announcements/announcements_controller.h"
#include "state/platform_gates_controller.h"

namespace quorvel {

namespace {

const QString kCacheKeyRecovered = QStringLiteral("cache_key_recovered");

}  // namespace

// The three client hooks. One callable type serves all three so that dispose
// can tell whether a hook installed on the client is still this controller's.
struct AppController::Hook {
  QPointer<AppController> owner;

  // The request gate: the gates' refusal of a request about to leave.
  std::optional<ApiException> operator()(const QString& method, const QString& path, const Json&) const {
    if (!owner) return std::nullopt;
    return owner->_network.gates().refusal(method, path);
  }
  // A refusal the service answered.
  void operator()(const ApiException& error) const {
    if (owner) owner->gateRefused(error);
  }
  // A 401 to the current token.
  void operator()() const {
    if (owner) owner->_account.keyRejected();
  }
};

// Told by the client of a request that got no answer; its own type, as it has
// the key-rejected hook's signature.
struct AppController::NoAnswer {
  QPointer<AppController> owner;

  void operator()() const {
    // Heard inside the failing request: the state changes on a turn of its own.
    if (owner) QMetaObject::invokeMethod(owner.data(), &AppController::serviceSilent, Qt::QueuedConnection);
  }
};

// Told by the client of every request the service answered. Cheap on the
// usual road: only the first answer after a silence is passed on.
struct AppController::Answered {
  QPointer<AppController> owner;

  void operator()() const {
    if (owner && !owner->_network.heardFromService())
      QMetaObject::invokeMethod(owner.data(), &AppController::serviceHeard, Qt::QueuedConnection);
  }
};

AppController::AppController(ApiClient& client, AuthService& auth, const AppConfig& config, PushService& push,
                             ShareService& share, LocalStore& store, SyncService& sync, QObject* parent)
    : SessionHost(parent),
      _client(client),
      _auth(auth),
      _config(config),
      _push(push),
      _share(share),
      _store(store),
      _sync(sync),
      _network(client, sync),
      _offline(client, store, sync, _network, _notices),
      _account(client, auth, push, store, _network, _offline, _notices,
               [this] { startDetached(syncNow(true)); }),
      _writingDrafts(client, store, client.clock()) {
  // Every part's change is a change of the application state.
  for (ChangeNotifier* part :
       {static_cast<ChangeNotifier*>(&_notices), static_cast<ChangeNotifier*>(&_offline),
        static_cast<ChangeNotifier*>(&_account)}) {
    QObject::connect(part, &ChangeNotifier::changed, this, &ChangeNotifier::changed);
  }
  const Hook hook{QPointer<AppController>(this)};
  _client.onKeyRejected = hook;
  _client.gate = hook;
  _client.onGateRefused = hook;
  _client.onNoAnswer = NoAnswer{QPointer<AppController>(this)};
  _client.onAnswered = Answered{QPointer<AppController>(this)};
}

AppController::~AppController() { dispose(); }

void AppController::dispose() {
  if (_disposed) return;
  _disposed = true;
  // Another controller may have installed its own hooks since; those stay.
  const auto ours = [this](const auto& installed) {
    const Hook* hook = installed.template target<Hook>();
    return hook && hook->owner == this;
  };
  if (ours(_client.onKeyRejected)) _client.onKeyRejected = nullptr;
  if (ours(_client.gate)) _client.gate = nullptr;
  if (ours(_client.onGateRefused)) _client.onGateRefused = nullptr;
  if (const NoAnswer* hook = _client.onNoAnswer.target<NoAnswer>(); hook && hook->owner == this)
    _client.onNoAnswer = nullptr;
  if (const Answered* hook = _client.onAnswered.target<Answered>(); hook && hook->owner == this)
    _client.onAnswered = nullptr;
  _network.dispose();
  _notices.dispose();
  _push.dispose();
  _share.dispose();
}

void AppController::setNoConnectionCheck(NetworkState::NoConnectionCheck check) {
  _network.setNoConnectionCheck(std::move(check));
}

// ---- Start and platform state

QCoro::Task<> AppController::initialize() {
  const OwnerGuard guard(this);
  co_await _account.restore();
  if (!guard) co_return;
  co_await _network.recheck();
  if (!guard) co_return;
  _share.initialize();
  if (_account.signedIn()) {
    co_await _account.afterAuthentication(false);
    if (!guard) co_return;
  }
  if (_store.cacheKeyRecovered()) {
    _notices.setKeyLossNotice(QStringLiteral(
        "The device key for the offline copy was lost. Synced research can be downloaded again; changes "
        "that had not synced could not be recovered."));
    co_await _store.deleteValue(kCacheKeyRecovered);
    if (!guard) co_return;
    _store.setCacheKeyRecovered(false);
  }
  // Nothing of the start waits for this clean-up.
  startDetached(_offline.removeEarlierPreviews());
  notifyListeners();
}

QCoro::Task<> AppController::settleAuthentication() { co_await _account.settle(); }

void AppController::configureGates() { _account.configureGates(); }

void AppController::gateRefused(const ApiException& error) {
  _network.gates().refused(error);
  if (error.code() == QStringLiteral("verification_required")) startDetached(_account.refreshUser());
}

void AppController::serviceHeard() {
  if (_disposed || _network.heardFromService()) return;
  _network.serviceHeard();
  // Online already: nothing to test. Otherwise the platform's monitor said
  // "no connection" while the service answers (a monitor that lags, a VPN or
  // a local service it does not see): the service's own health decides.
  if (online() || !signedIn()) return;
  const Clock::Duration now = _client.clock().elapsed();
  if (_heardProbeAt && now - *_heardProbeAt < heardProbeInterval) return;
  _heardProbeAt = now;
  startDetached(recheckOnline());
}

void AppController::serviceSilent() {
  if (_disposed || !_network.online()) return;
  _network.serviceSilent();
  configureGates();
  notifyListeners();
}

QCoro::Task<> AppController::refreshUser() { co_await _account.refreshUser(); }

QCoro::Task<> AppController::refreshPlatformState() {
  const OwnerGuard guard(this);
  co_await _network.recheck();
  if (!guard) co_return;
  configureGates();
  const bool termsBefore = gates().termsRequired();
  auto gatesRefresh = gates().refresh();
  co_await gatesRefresh;
  if (!guard) co_return;
  auto announcementsRefresh = announcements().refresh();
  co_await announcementsRefresh;
  if (!guard) co_return;
  if (termsBefore && !gates().termsRequired() && signedIn() && online()) {
    // The Terms were accepted elsewhere: what was held back can go now.
    auto syncing = syncNow(true);
    co_await syncing;
    if (!guard) co_return;
  }
  notifyListeners();
}

QCoro::Task<bool> AppController::recheckOnline() {
  const OwnerGuard guard(this);
  const bool before = online();
  const bool reachable = co_await _network.recheck();
  if (!guard) co_return reachable;
  if (reachable != before) {
    configureGates();
    notifyListeners();
  }
  co_return online();
}

// ---- Sync

QCoro::Task<> AppController::syncNow(bool silent, std::function<void(qint64, qint64)> onProgress,
                                     bool rebuildOfflineCopy) {
  if (_syncing || _syncHeld) co_return;
  const OwnerGuard guard(this);
  _syncing = true;
  if (!silent) _notices.clearMessage();
  notifyListeners();
  const std::optional<Outcome<>> outcome =
      co_await awaitFor(guard, syncSteps(std::move(onProgress), rebuildOfflineCopy));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    logControllerError(outcome->error());
    if (!silent && signedIn()) _notices.setMessage(apiErrorMessage(outcome->error()));
    co_await _network.recheckOrOffline();
    if (!guard) co_return;
    configureGates();
    // A pass that stopped part way has still sent, failed or kept things:
    // what waits and what failed is shown as it now stands.
    const Outcome<> reloaded = co_await capture(_offline.load());
    if (!guard) co_return;
    if (!reloaded.ok()) logControllerError(reloaded.error());
  }
  _syncing = false;
  notifyListeners();
}

QCoro::Task<> AppController::syncSteps(std::function<void(qint64, qint64)> onProgress,
                                       bool rebuildOfflineCopy) {
  const OwnerGuard guard(this);
  co_await _network.recheck();
  if (!guard) co_return;
  configureGates();
  if (online()) {
    auto gatesRefresh = gates().refresh();
    co_await gatesRefresh;
    if (!guard) co_return;
    co_await _account.settleKeptWrites();
    if (!guard) co_return;
    // Writing drafts go when the outbox does, without holding the sync up
    // and whatever the rest of the sync meets.
    if (const auto account = _account.userId()) startDetached(sendWritingDrafts(*account));
    auto pass = _sync.syncNow(std::move(onProgress), rebuildOfflineCopy);
    co_await pass;
    if (!guard) co_return;
  }
  // Offline too: what is kept here is shown again.
  co_await _offline.loadCachedLibrary();
}

QCoro::Task<> AppController::sendWritingDrafts(QString accountId) {
  const OwnerGuard guard(this);
  QCoro::Task<WritingDraftSender::Result> sending = _writingDrafts.sendWaiting(std::move(accountId));
  const WritingDraftSender::Result result = co_await std::move(sending);
  if (!guard || _disposed) co_return;
  if (const auto text = WritingDraftSender::outcomeText(result)) _notices.notice().set(*text);
}

QCoro::Task<> AppController::shownSync(bool rebuildOfflineCopy) {
  const std::function<void(qint64, qint64)> noProgress;
  auto syncing = syncNow(false, noProgress, rebuildOfflineCopy);
  co_await syncing;
}

// ---- Offline state

OfflineState AppController::offlineState() const {
  OfflineState state;
  state.scopes = _offline.scopes();
  state.scopeLabels = _offline.scopeLabels();
  state.pendingWrites = _offline.pendingWrites();
  state.conflicts = _offline.conflicts();
  state.failedPapers = _offline.failedPapers();
  state.projects = _offline.projects();
  state.online = online();
  state.message = message();
  return state;
}

QCoro::Task<QString> AppController::queueApiWrite(QString label, QString method, QString path,
                                                  std::optional<QString> projectId, std::optional<Json> body,
                                                  std::optional<Json> query, std::optional<qint64> paperId) {
  auto queueing = _offline.queueApiWrite(std::move(label), std::move(method), std::move(path),
                                         std::move(projectId), std::move(body), std::move(query), paperId);
  co_return co_await queueing;
}

QCoro::Task<> AppController::refreshOfflineState() { co_await _offline.refresh(); }

QCoro::Task<> AppController::loadCachedLibrary() { co_await _offline.loadCachedLibrary(); }

QCoro::Task<> AppController::toggleScope(OfflineScope scope) {
  co_await _offline.toggleScope(std::move(scope));
}

QCoro::Task<bool> AppController::retryFailedPapers() { co_return co_await _offline.retryFailedPapers(); }

QCoro::Task<> AppController::discardWrite(QString writeId) {
  const OwnerGuard guard(this);
  co_await _offline.discardWrite(std::move(writeId));
  if (!guard || message() || !online()) co_return;
  co_await syncNow(true, {}, true);
}

QCoro::Task<> AppController::resolveConflict(Json conflict, QString strategy) {
  co_await _offline.resolveConflict(std::move(conflict), std::move(strategy));
}

QCoro::Task<QList<AnnotationMark>> AppController::annotations(Paper paper) {
  co_return co_await _offline.annotations(std::move(paper));
}

QCoro::Task<std::optional<QString>> AppController::document(Paper paper) {
  co_return co_await _offline.document(std::move(paper));
}

// ---- Sign-in and sign-out

QCoro::Task<> AppController::connect(QStringList scopes, std::optional<QString> clientName,
                                     UnownedHeldWrites unowned) {
  co_await _account.connect(std::move(scopes), std::move(clientName), unowned);
}

QCoro::Task<> AppController::reopenApproval() { co_await _account.reopenApproval(); }

void AppController::cancelConnect() { _account.cancelConnect(); }

QCoro::Task<> AppController::reconnect() { co_await _account.reconnect(); }

QCoro::Task<> AppController::signOut() { co_await _account.signOut(); }

QCoro::Task<> AppController::discardHeldChanges() { co_await _account.discardHeldChanges(); }

QCoro::Task<> AppController::refreshAccountRecovery() { co_await _account.refreshAccountRecovery(); }

QCoro::Task<bool> AppController::persistPendingEdits() {
  // A copy: a flusher may remove itself, or another be added, while it runs.
  const QList<EditFlushers::Flusher> flushers = _editFlushers.snapshot();
  for (const EditFlushers::Flusher& flusher : flushers) {
    auto flushing = flusher();
    const bool stored = co_await flushing;
    if (!stored) co_return false;
  }
  co_return true;
}

void AppController::dismissKeyLossNotice() {
  _notices.setKeyLossNotice(std::nullopt);
  notifyListeners();
}

}  // namespace quorvel

#include "moc_app_controller.cpp"
