#pragma once

// The application-wide state hub: whether the device is signed in and online,
// the running browser sign-in, the held writes of a previous account, the
// signed-in user and one-shot texts for the connect page. Its operations are
// the only way the rest of the application signs in and out.
//
// A 401 to the current token signs the device out once, however many requests
// it answers, and keeps the unsent writes for the same account. A newer
// connect or a cancel moves the connect generation, and a hand-off loop that
// sees it move stops without touching anything.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "models/queued_write.h"
#include "services/auth_service.h"
#include "state/session_host.h"

namespace quorvel {

class ApiClient;
class LocalStore;
class SyncService;

class AppController : public SessionHost {
  Q_OBJECT

 public:
  // The client, the auth service and the store outlive the controller.
  AppController(ApiClient& client, AuthService& auth, LocalStore& store, SyncService& sync,
                QObject* parent = nullptr);
  ~AppController() override;

  [[nodiscard]] bool isOnline() const override { return online; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return userId; }

  // Restores the sign-in at start; store, secure-storage and reachability
  // failures pass to the caller.
  QCoro::Task<> initialize();
  // Waits for a running rejected-token sign-out.
  QCoro::Task<> settleAuthentication();
  QCoro::Task<> connect(QStringList scopes, std::optional<QString> clientName = std::nullopt);
  QCoro::Task<> reopenApproval();
  void cancelConnect();
  QCoro::Task<> signOut();
  QCoro::Task<> refreshAccountRecovery();
  // One sync; dropped while one runs or syncs are held. A shown sync (not
  // silent) clears and sets `message`; a silent one only logs its failure.
  QCoro::Task<> syncNow(bool silent = false, std::function<void(qint64 sent, qint64 total)> onProgress = {},
                        bool rebuildOfflineCopy = false);
  // Reloads the counts of what waits to be sent.
  QCoro::Task<> refreshOfflineState();
  void dispose();

  // Texts of the connect page.
  static QString changes(qint64 n);
  static QString keptSentence(const KeptWrites& kept);
  static std::optional<QString> reconnectedMessage(const KeptWrites& kept);
  static QString signedOutMessage(const KeptWrites& kept);
  static QString connectionClientName(const QString& hostName);
  static QString connectionClientName();

  // State read by the views (written only here).
  bool signedIn = false;
  bool busy = false;
  bool online = true;
  bool signingOut = false;
  bool syncing = false;
  bool syncHeld = false;
  std::optional<QString> message;
  std::optional<HandoffSession> handoff;
  std::optional<QString> connectNotice;
  std::optional<AccountRecovery> recovery;
  std::optional<QString> userId;
  qsizetype pendingCount = 0;

 private:
  void keyRejected();
  QCoro::Task<> forgetRejectedKey();
  QCoro::Task<> afterAuthentication();
  void clearSignedIn();

  ApiClient& _client;
  AuthService& _auth;
  LocalStore& _store;
  SyncService& _sync;
  qint64 _connectGeneration = 0;
  // The rejected-token sign-out while it runs; callers that must wait for it
  // are resumed when it ends.
  bool _rejecting = false;
  QList<std::function<void()>> _rejectionWaiters;
  bool _disposed = false;
};

}  // namespace quorvel
