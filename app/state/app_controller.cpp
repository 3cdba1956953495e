#include "state/app_controller.h"

#include <QHostInfo>

#include <exception>
#include <utility>

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/resume_slot.h"
#include "data/sse_client.h"
#include "data/store/local_store.h"
#include "state/announcements/announcements_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/platform_gates_controller.h"

namespace quorvel {

namespace {

const QString kSignedOut = QStringLiteral("This device was signed out. Connect again to continue.");
const QString kCacheKeyRecovered = QStringLiteral("cache_key_recovered");

QString revokeFailure(const std::exception_ptr& error) {
  return QStringLiteral(
             "Quorvel could not revoke this device securely. Check the connection and try again. (") +
         apiErrorMessage(error) + QStringLiteral(")");
}

// A user id as the service sends it: text, or a whole number.
std::optional<QString> userIdOf(const Json& user) {
  const auto found = user.find("id");
  if (found == user.end()) return std::nullopt;
  if (found->is_string()) return jsonString(*found);
  if (found->is_number_integer()) return QString::number(found->get<qint64>());
  return std::nullopt;
}

std::optional<QString> textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  return jsonString(*found);
}

}  // namespace

// The three client hooks. One callable type serves all three so that dispose
// can tell whether a hook installed on the client is still this controller's.
struct AppController::Hook {
  QPointer<AppController> owner;

  // The request gate: the gates' refusal of a request about to leave.
  std::optional<ApiException> operator()(const QString& method, const QString& path, const Json&) const {
    if (!owner || !owner->_gates) return std::nullopt;
    return owner->_gates->refusal(method, path);
  }
  // A refusal the service answered.
  void operator()(const ApiException& error) const {
    if (owner) owner->gateRefused(error);
  }
  // A 401 to the current token.
  void operator()() const {
    if (owner) owner->keyRejected();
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
      _sse(std::make_unique<SseClient>(client)),
      _announcements(std::make_unique<AnnouncementsController>(client, *_sse, client.clock())),
      _gates(std::make_unique<PlatformGatesController>(client)) {
  const Hook hook{QPointer<AppController>(this)};
  _client.onKeyRejected = hook;
  _client.gate = hook;
  _client.onGateRefused = hook;
}

AppController::~AppController() { dispose(); }

WelcomeGuideController& AppController::welcomeGuide() {
  if (!_welcomeGuide) {
    _welcomeGuide = std::make_unique<WelcomeGuideController>(_client, *_gates, _client.clock());
    if (_disposed) _welcomeGuide->dispose();
  }
  return *_welcomeGuide;
}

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
  _gates->dispose();
  _announcements->dispose();
  if (_welcomeGuide) _welcomeGuide->dispose();
  notice.dispose();
  pendingLink.dispose();
  _push.dispose();
  _share.dispose();
}

QString AppController::discardedNotice(qint64 n) {
  return changes(n) + QStringLiteral(" left by the previous account ") +
         (n == 1 ? QStringLiteral("was") : QStringLiteral("were")) + QStringLiteral(" discarded.");
}

QString AppController::changes(qint64 n) {
  return n == 1 ? QStringLiteral("1 change") : QString::number(n) + QStringLiteral(" changes");
}

QString AppController::keptSentence(const KeptWrites& kept) {
  return changes(kept.count()) +
         QStringLiteral(" waiting here will be sent when you connect to the same account.");
}

std::optional<QString> AppController::reconnectedMessage(const KeptWrites& kept) {
  if (kept.count() < 1) return std::nullopt;
  return keptSentence(kept);
}

QString AppController::signedOutMessage(const KeptWrites& kept) {
  if (kept.count() > 0) return kSignedOut + QStringLiteral(" ") + keptSentence(kept);
  if (kept.dropped < 1) return kSignedOut;
  return kSignedOut + QStringLiteral(" ") + changes(kept.dropped) +
         QStringLiteral(" waiting here couldn't be kept.");
}

QString AppController::connectionClientName(const QString& hostName) {
  const QString name = hostName.section(u'.', 0, 0).trimmed();
  if (!name.isEmpty()) return (QStringLiteral("Quorvel on ") + name).left(100);
#if defined(Q_OS_WIN)
  return QStringLiteral("Quorvel for Windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("Quorvel for macOS");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("Quorvel for Linux");
#else
  return QStringLiteral("Quorvel for this device");
#endif
}

QString AppController::connectionClientName() { return connectionClientName(QHostInfo::localHostName()); }

// ---- Start, user and gates

QCoro::Task<> AppController::initialize() {
  QPointer<AppController> self(this);
  const bool restored = co_await _auth.restore();
  if (!self) co_return;
  signedIn = restored;
  if (signedIn) {
    recovery.reset();
  } else {
    const std::optional<AccountRecovery> held = co_await _auth.recovery();
    if (!self) co_return;
    recovery = held;
  }
  const bool reachable = co_await _sync.isOnline();
  if (!self) co_return;
  online = reachable;
  _share.initialize();
  if (signedIn) {
    co_await afterAuthentication(false);
    if (!self) co_return;
  }
  if (_store.cacheKeyRecovered()) {
    keyLossNotice = QStringLiteral(
        "The device key for the offline copy was lost. Synced research can be downloaded again; changes "
        "that had not synced could not be recovered.");
    co_await _store.deleteValue(kCacheKeyRecovered);
    if (!self) co_return;
    _store.setCacheKeyRecovered(false);
  }
  // Nothing of the start waits for this clean-up.
  [[maybe_unused]] auto cleaning = removeEarlierPreviews();
  notifyListeners();
}

QCoro::Task<> AppController::afterAuthentication(bool sync) {
  QPointer<AppController> self(this);
  connectNotice.reset();
  recovery.reset();
  const std::optional<QString> known = co_await _auth.userId();
  if (!self) co_return;
  userId = known;
  configureGates();
  if (online) {
    auto gatesRefresh = _gates->refresh();
    co_await gatesRefresh;
    if (!self) co_return;
    refreshUser();
    co_await settleKeptWrites();
    if (!self) co_return;
  }
  co_await loadCachedLibrary();
  if (!self) co_return;
  if (!_pushStarted) {
    _pushStarted = true;
    std::function<void(const Json&)> onTap = [self](const Json& payload) {
      if (self) self->openNotification(payload);
    };
    std::exception_ptr failure;
    try {
      auto starting = _push.initialize(std::move(onTap));
      co_await starting;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) logControllerError(failure);
    if (!self) co_return;
    if (failure && signedIn) {
      message = QStringLiteral("Push notifications are unavailable: ") + apiErrorMessage(failure);
      notifyListeners();
    }
  }
  if (sync) syncNow(true);
}

void AppController::openNotification(const Json& payload) {
  if (auto target = linkTargetForPush(payload)) pendingLink.set(std::move(target));
}

void AppController::configureGates() {
  const bool cameOnline = online && !_gatesOnline;
  _gatesOnline = online;
  _gates->configure(online, signedIn);
  _announcements->configure(online, signedIn);
  welcomeGuide().configure(online, signedIn);
  // The guide learns whether it is due from the user record.
  if (cameOnline && signedIn && !welcomeGuide().pending().has_value()) refreshUser();
}

void AppController::gateRefused(const ApiException& error) {
  _gates->refused(error);
  if (error.code() == QStringLiteral("verification_required")) refreshUser();
}

QCoro::Task<> AppController::refreshUser() {
  std::optional<SharedRun<bool>> run = _userRefresh;
  if (!run) {
    run.emplace();
    _userRefresh = run;
    runUserFetch(++_userRefreshRun, *run);
  }
  auto waiting = run->result();
  co_await waiting;
}

QCoro::Task<> AppController::runUserFetch(qint64 number, SharedRun<bool> shared) {
  QPointer<AppController> self(this);
  co_await fetchUser();
  if (self && self->_userRefreshRun == number) self->_userRefresh.reset();
  shared.finish(true);
}

QCoro::Task<> AppController::fetchUser() {
  QPointer<AppController> self(this);
  const qint64 tokenGeneration = _client.tokenGeneration();
  bool changedState = false;
  std::exception_ptr failure;
  try {
    const Json user = co_await _client.getJson(QStringLiteral("/users/me"));
    if (!self) co_return;
    // An answer for a token that is no longer the one in use is dropped.
    if (!signedIn || _client.tokenGeneration() != tokenGeneration) co_return;
    userName = textAt(user, "name");
    userEmail = textAt(user, "email");
    changedState = true;
    configureGates();
    _gates->updateUser(user);
    welcomeGuide().updateUser(user);
    const std::optional<QString> id = userIdOf(user);
    if (id && id != userId) {
      userId = id;
      co_await _auth.rememberUserId(*id);
      if (!self) co_return;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logControllerError(failure);
  if (!self) co_return;
  if (changedState) notifyListeners();
}

QCoro::Task<> AppController::settleKeptWrites() {
  if (!signedIn || _rejecting || signingOut) co_return;
  QPointer<AppController> self(this);
  const qint64 tokenGeneration = _client.tokenGeneration();
  const std::optional<KeptWrites> kept = co_await _store.keptWrites();
  if (!self || !kept) co_return;
  co_await refreshUser();
  if (!self) co_return;
  // A decision taken for another token, or without knowing who signed in,
  // would hand one account's writes to another.
  if (!signedIn || _rejecting || signingOut || _client.tokenGeneration() != tokenGeneration || !userId) {
    co_return;
  }
  if (kept->count() == 0 || kept->userId == userId) {
    co_await _store.releaseKeptWrites();
    co_return;
  }
  const qint64 discarded = co_await _store.discardKeptWrites();
  if (!self) co_return;
  if (discarded > 0) notice.set(discardedNotice(discarded));
}

QCoro::Task<> AppController::refreshPlatformState() {
  QPointer<AppController> self(this);
  const bool reachable = co_await _sync.isOnline();
  if (!self) co_return;
  online = reachable;
  configureGates();
  const bool termsBefore = _gates->termsRequired();
  auto gatesRefresh = _gates->refresh();
  co_await gatesRefresh;
  if (!self) co_return;
  auto announcementsRefresh = _announcements->refresh();
  co_await announcementsRefresh;
  if (!self) co_return;
  if (termsBefore && !_gates->termsRequired() && signedIn && online) {
    // The Terms were accepted elsewhere: what was held back can go now.
    auto syncing = syncNow(true);
    co_await syncing;
    if (!self) co_return;
  }
  notifyListeners();
}

QCoro::Task<bool> AppController::recheckOnline() {
  QPointer<AppController> self(this);
  const bool reachable = co_await _sync.isOnline();
  if (!self) co_return reachable;
  if (reachable != online) {
    online = reachable;
    configureGates();
    notifyListeners();
  }
  co_return online;
}

// ---- Sync

QCoro::Task<> AppController::syncNow(bool silent, std::function<void(qint64, qint64)> onProgress,
                                     bool rebuildOfflineCopy) {
  if (syncing || syncHeld) co_return;
  QPointer<AppController> self(this);
  syncing = true;
  if (!silent) message.reset();
  notifyListeners();
  std::exception_ptr failure;
  try {
    const bool reachable = co_await _sync.isOnline();
    if (!self) co_return;
    online = reachable;
    configureGates();
    if (online) {
      auto gatesRefresh = _gates->refresh();
      co_await gatesRefresh;
      if (!self) co_return;
      co_await settleKeptWrites();
      if (!self) co_return;
      auto pass = _sync.syncNow(onProgress, rebuildOfflineCopy);
      co_await pass;
      if (!self) co_return;
    }
    // Offline too: what is kept here is shown again.
    co_await loadCachedLibrary();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logControllerError(failure);
    if (!self) co_return;
    if (!silent && signedIn) message = apiErrorMessage(failure);
    bool reachable = false;
    std::exception_ptr retest;
    try {
      reachable = co_await _sync.isOnline();
    } catch (...) {
      retest = std::current_exception();
    }
    if (retest) logControllerError(retest);
    if (!self) co_return;
    online = reachable;
    configureGates();
  }
  if (!self) co_return;
  syncing = false;
  notifyListeners();
}

// ---- Sign-in and sign-out

QCoro::Task<> AppController::waitForRejection() {
  QPointer<AppController> self(this);
  while (self && _rejecting) {
    ResumeSlot slot;
    _rejectionWaiters.append([&slot] { slot.resume(); });
    co_await slot.wait();
  }
}

QCoro::Task<> AppController::settleAuthentication() {
  QPointer<AppController> self(this);
  while (self && (_userRefresh || _rejecting)) {
    if (_userRefresh) {
      const SharedRun<bool> run = *_userRefresh;
      auto waiting = run.result();
      co_await waiting;
    } else {
      co_await waitForRejection();
    }
  }
}

QCoro::Task<> AppController::connect(QStringList scopes, std::optional<QString> clientName) {
  if (busy || (recovery && recovery->unfinishedDiscard)) co_return;
  QPointer<AppController> self(this);
  const qint64 generation = ++_connectGeneration;
  busy = true;
  message.reset();
  notifyListeners();
  // A loop that was cancelled or overtaken by a newer connect, or whose
  // controller is gone, stops without touching anything.
  const std::function<bool()> current = [self, generation] {
    return self && self->_connectGeneration == generation;
  };
  std::exception_ptr failure;
  try {
    const HandoffSession session = co_await _auth.start(clientName.value_or(connectionClientName()), scopes);
    if (!current()) co_return;
    handoff = session;
    notifyListeners();
    co_await _auth.openApproval(session);
    if (!current()) co_return;
    auto approval = _auth.awaitApproval(session, current);
    const HandoffOutcome outcome = co_await approval;
    if (!current()) co_return;
    if (outcome == HandoffOutcome::approved) {
      signedIn = true;
      handoff.reset();
      co_await afterAuthentication(true);
      if (!current()) co_return;
      busy = false;
      notifyListeners();
      co_return;
    }
    throw ApiException(QStringLiteral("The approval expired. Start the connection again."));
  } catch (...) {
    failure = std::current_exception();
  }
  logControllerError(failure);
  if (!current()) co_return;
  message = apiErrorMessage(failure);
  handoff.reset();
  busy = false;
  notifyListeners();
}

QCoro::Task<> AppController::reopenApproval() {
  if (!handoff) co_return;
  QPointer<AppController> self(this);
  std::exception_ptr failure;
  try {
    co_await _auth.openApproval(*handoff);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  logControllerError(failure);
  if (!self) co_return;
  message = apiErrorMessage(failure);
  notifyListeners();
}

void AppController::cancelConnect() {
  if (discarding) return;
  ++_connectGeneration;
  handoff.reset();
  busy = false;
  notifyListeners();
}

void AppController::clearSignedIn() {
  signedIn = false;
  keyLossNotice.reset();
  userId.reset();
  userName.reset();
  userEmail.reset();
  configureGates();
  projects.clear();
  scopes.clear();
  scopeLabels.clear();
  _pushStarted = false;
  _push.dispose();
}

QCoro::Task<> AppController::signOut() {
  QPointer<AppController> self(this);
  busy = true;
  signingOut = true;
  message.reset();
  notifyListeners();
  std::exception_ptr failure;
  try {
    co_await _push.unregister();
    if (!self) co_return;
    co_await _auth.signOut();
    if (!self) co_return;
    clearSignedIn();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logControllerError(failure);
  if (!self) co_return;
  // On failure the token stays and the device stays signed in.
  if (failure) message = revokeFailure(failure);
  busy = false;
  signingOut = false;
  notifyListeners();
}

QCoro::Task<> AppController::reconnect() {
  QPointer<AppController> self(this);
  message.reset();
  if (!userId) {
    co_await refreshUser();
    if (!self) co_return;
  }
  if (_rejecting) {
    co_await waitForRejection();
    if (!self) co_return;
  }
  if (!signedIn) co_return;
  if (!userId) {
    message = QStringLiteral(
        "Quorvel couldn\u2019t confirm which account this device belongs to, so it stayed connected to keep "
        "the changes waiting here. Check the connection and try again.");
    notifyListeners();
    co_return;
  }
  busy = true;
  signingOut = true;
  notifyListeners();
  const QString account = *userId;
  std::exception_ptr failure;
  try {
    co_await _push.unregister();
    if (!self) co_return;
    const KeptWrites kept = co_await _auth.signOutKeepingUnsent(account);
    if (!self) co_return;
    clearSignedIn();
    connectNotice = reconnectedMessage(kept);
    const std::optional<AccountRecovery> held = co_await _auth.recovery();
    if (!self) co_return;
    recovery = held;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logControllerError(failure);
  if (!self) co_return;
  if (failure) message = revokeFailure(failure);
  busy = false;
  signingOut = false;
  notifyListeners();
}

void AppController::keyRejected() {
  if (!signedIn || signingOut || _rejecting) return;
  _rejecting = true;
  forgetRejectedKey();
}

QCoro::Task<> AppController::forgetRejectedKey() {
  QPointer<AppController> self(this);
  std::exception_ptr pushFailure;
  try {
    // A request under the refused token would fail anyway: forgotten here only.
    co_await _push.unregister(false);
  } catch (...) {
    pushFailure = std::current_exception();
  }
  if (pushFailure) logControllerError(pushFailure);
  if (!self) co_return;
  std::exception_ptr failure;
  try {
    const KeptWrites kept = co_await _auth.forgetRejectedKey();
    if (!self) co_return;
    clearSignedIn();
    message.reset();
    connectNotice = signedOutMessage(kept);
    const std::optional<AccountRecovery> held = co_await _auth.recovery();
    if (!self) co_return;
    recovery = held;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logControllerError(failure);
  if (!self) co_return;
  if (failure) {
    message = QStringLiteral("Quorvel could not sign out this device. (") + apiErrorMessage(failure) +
              QStringLiteral(")");
  }
  _rejecting = false;
  const auto waiters = std::exchange(_rejectionWaiters, {});
  for (const auto& resume : waiters) resume();
  notifyListeners();
}

QCoro::Task<> AppController::discardHeldChanges() {
  if (signedIn || busy || handoff || _rejecting) co_return;
  QPointer<AppController> self(this);
  busy = true;
  discarding = true;
  message.reset();
  notifyListeners();
  const qint64 heldCount = recovery ? recovery->count : 0;
  std::exception_ptr failure;
  try {
    co_await _auth.discardRecovery();
    if (!self) co_return;
    recovery.reset();
    connectNotice.reset();
    co_await loadOfflineState();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logControllerError(failure);
  if (!self) co_return;
  if (failure) {
    // Until a discard finishes, no other account may connect over the
    // half-cleared writes.
    recovery = AccountRecovery{heldCount, true};
    message = QStringLiteral(
        "Held changes could not be cleared securely. Retry discarding them before connecting.");
  }
  busy = false;
  discarding = false;
  notifyListeners();
}

QCoro::Task<> AppController::refreshAccountRecovery() {
  QPointer<AppController> self(this);
  if (signedIn) {
    recovery.reset();
  } else {
    const std::optional<AccountRecovery> held = co_await _auth.recovery();
    if (!self) co_return;
    recovery = held;
  }
  notifyListeners();
}

QCoro::Task<bool> AppController::persistPendingEdits() {
  // A copy: a flusher may remove itself, or another be added, while it runs.
  const QList<EditFlushers::Flusher> flushers = editFlushers.snapshot();
  for (const EditFlushers::Flusher& flusher : flushers) {
    auto flushing = flusher();
    const bool stored = co_await flushing;
    if (!stored) co_return false;
  }
  co_return true;
}

void AppController::dismissKeyLossNotice() {
  keyLossNotice.reset();
  notifyListeners();
}

}  // namespace quorvel
