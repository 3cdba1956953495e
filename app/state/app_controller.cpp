#include "state/app_controller.h"

#include <QHostInfo>
#include <QSysInfo>

#include <exception>

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/resume_slot.h"
#include "data/store/local_store.h"
#include "services/local_error_log.h"
#include "services/sync_service.h"

namespace quorvel {

namespace {

const QString kSignedOut = QStringLiteral("This device was signed out. Connect again to continue.");

QString revokeFailure(const std::exception_ptr& error) {
  return QStringLiteral(
             "Quorvel could not revoke this device securely. Check the connection and try again. (") +
         apiErrorMessage(error) + QStringLiteral(")");
}

}  // namespace

AppController::AppController(ApiClient& client, AuthService& auth, LocalStore& store, SyncService& sync,
                             QObject* parent)
    : SessionHost(parent), _client(client), _auth(auth), _store(store), _sync(sync) {
  QPointer<AppController> self(this);
  _client.onKeyRejected = [self] {
    if (self) self->keyRejected();
  };
}

AppController::~AppController() { dispose(); }

void AppController::dispose() {
  if (_disposed) return;
  _disposed = true;
  _client.onKeyRejected = nullptr;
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
  if (signedIn) {
    co_await afterAuthentication();
    if (!self) co_return;
  }
  co_await refreshOfflineState();
}

QCoro::Task<> AppController::afterAuthentication() {
  QPointer<AppController> self(this);
  connectNotice.reset();
  recovery.reset();
  const std::optional<QString> known = co_await _auth.userId();
  if (!self) co_return;
  userId = known;
}

QCoro::Task<> AppController::refreshOfflineState() {
  QPointer<AppController> self(this);
  const QList<QueuedWrite> queued = co_await _store.outbox();
  if (!self) co_return;
  pendingCount = queued.size();
  notifyListeners();
}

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
    if (online) {
      auto pass = _sync.syncNow(onProgress, rebuildOfflineCopy);
      co_await pass;
      if (!self) co_return;
    }
    // Offline too: what is kept here is shown again.
    co_await refreshOfflineState();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logControllerError(failure);
    if (!self) co_return;
    if (!silent && signedIn) message = apiErrorMessage(failure);
    const bool reachable = co_await _sync.isOnline();
    if (!self) co_return;
    online = reachable;
  }
  if (!self) co_return;
  syncing = false;
  notifyListeners();
}

QCoro::Task<> AppController::settleAuthentication() {
  QPointer<AppController> self(this);
  while (self && _rejecting) {
    ResumeSlot slot;
    _rejectionWaiters.append([&slot] { slot.resume(); });
    co_await slot.wait();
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
      co_await afterAuthentication();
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
  ++_connectGeneration;
  handoff.reset();
  busy = false;
  notifyListeners();
}

void AppController::clearSignedIn() {
  signedIn = false;
  userId.reset();
}

QCoro::Task<> AppController::signOut() {
  QPointer<AppController> self(this);
  busy = true;
  signingOut = true;
  message.reset();
  notifyListeners();
  std::exception_ptr failure;
  try {
    co_await _auth.signOut();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logControllerError(failure);
  if (!self) co_return;
  if (failure) {
    // The token stays; the device stays signed in.
    message = revokeFailure(failure);
  } else {
    clearSignedIn();
  }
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
  std::exception_ptr failure;
  std::optional<KeptWrites> kept;
  std::optional<AccountRecovery> held;
  try {
    kept = co_await _auth.forgetRejectedKey();
    if (self) held = co_await _auth.recovery();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logControllerError(failure);
  if (!self) co_return;
  if (failure) {
    message = QStringLiteral("Quorvel could not sign out this device. (") + apiErrorMessage(failure) +
              QStringLiteral(")");
  } else {
    clearSignedIn();
    message.reset();
    connectNotice = signedOutMessage(*kept);
    recovery = held;
  }
  _rejecting = false;
  const auto waiters = std::exchange(_rejectionWaiters, {});
  for (const auto& resume : waiters) resume();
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

}  // namespace quorvel
