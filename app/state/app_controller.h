#pragma once

// The application-wide state hub: whether the device is signed in and online,
// whether a sync runs and how the last one ended, what is kept offline and what
// waits to be sent, the running browser sign-in, the held writes of a previous
// account, the signed-in user and one-shot notices. Its operations are the only
// way the rest of the application signs in and out, syncs, queues a write made
// offline, keeps or drops offline scopes and settles conflicts.
//
// It gives the service client three hooks: the gates' check before every
// request, the report of a refusal the service answered, and the report of a
// 401 to the current token. That 401 signs the device out once, however many
// requests it answers, and keeps the unsent writes for the same account. A
// newer connect or a cancel moves the connect generation, and a hand-off loop
// that sees it move stops without touching anything. A user answer or a
// kept-writes decision taken under a token that is no longer current is
// dropped.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "features/offline/offline_state_source.h"
#include "models/annotation_mark.h"
#include "models/json.h"
#include "models/offline_scope.h"
#include "models/paper.h"
#include "models/project.h"
#include "models/queued_write.h"
#include "services/auth_service.h"
#include "data/async/shared_run.h"
#include "state/link_target.h"
#include "state/observable.h"
#include "state/session_host.h"

namespace quorvel {

class AnnouncementsController;
class ApiClient;
class ApiException;
class AppConfig;
class LocalStore;
class PlatformGatesController;
class PushService;
class ShareService;
class SseClient;
class SyncService;
class WelcomeGuideController;

// The operations that store unsaved edits on this computer before the
// application quits, in the order they were added. Each answers whether it
// succeeded.
class EditFlushers {
 public:
  using Flusher = std::function<QCoro::Task<bool>()>;
  using Handle = qint64;

  // The handle removes this flusher again.
  Handle add(Flusher flusher) {
    const Handle handle = ++_lastHandle;
    _flushers.emplace(handle, std::move(flusher));
    return handle;
  }
  void remove(Handle handle) { _flushers.erase(handle); }
  [[nodiscard]] bool empty() const { return _flushers.empty(); }
  [[nodiscard]] qsizetype size() const { return static_cast<qsizetype>(_flushers.size()); }
  // A copy, in insertion order.
  [[nodiscard]] QList<Flusher> snapshot() const {
    QList<Flusher> all;
    for (const auto& [handle, flusher] : _flushers) all.append(flusher);
    return all;
  }

 private:
  // Handles only grow, so their order is the order of insertion.
  std::map<Handle, Flusher> _flushers;
  Handle _lastHandle = 0;
};

class AppController : public SessionHost, public OfflineStateSource {
  Q_OBJECT

 public:
  // Every service passed in outlives the controller.
  AppController(ApiClient& client, AuthService& auth, const AppConfig& config, PushService& push,
                ShareService& share, LocalStore& store, SyncService& sync, QObject* parent = nullptr);
  ~AppController() override;

  [[nodiscard]] bool isOnline() const override { return online; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return userId; }

  // The services it works with.
  [[nodiscard]] const AppConfig& config() const { return _config; }
  [[nodiscard]] ApiClient& client() const { return _client; }
  [[nodiscard]] AuthService& auth() const { return _auth; }
  [[nodiscard]] SyncService& sync() const { return _sync; }
  [[nodiscard]] PushService& push() const { return _push; }
  [[nodiscard]] ShareService& share() const { return _share; }
  [[nodiscard]] PlatformGatesController& gates() const { return *_gates; }
  [[nodiscard]] AnnouncementsController& announcements() const { return *_announcements; }
  // Made on first use.
  [[nodiscard]] WelcomeGuideController& welcomeGuide();

  // ---- The "Offline and sync" page's view of this controller
  [[nodiscard]] ChangeNotifier& offlineNotifier() override { return *this; }
  [[nodiscard]] OfflineState offlineState() const override;
  [[nodiscard]] LocalStore& store() const override { return _store; }
  QCoro::Task<> shownSync(bool rebuildOfflineCopy) override;

  // Restores the sign-in at start; store, secure-storage and reachability
  // failures pass to the caller.
  QCoro::Task<> initialize();
  // Waits for a running user fetch and a running rejected-token sign-out.
  QCoro::Task<> settleAuthentication();
  // One sync; dropped while one runs or syncs are held. A shown sync (not
  // silent) clears and sets `message`; a silent one only logs its failure.
  QCoro::Task<> syncNow(bool silent = false, std::function<void(qint64 sent, qint64 total)> onProgress = {},
                        bool rebuildOfflineCopy = false);
  // Queues a write for the send queue under `label`, reloads the offline
  // state and notifies; gives the row's id. Failures pass to the caller.
  QCoro::Task<QString> queueApiWrite(QString label, QString method, QString path,
                                     std::optional<QString> projectId,
                                     std::optional<Json> body = std::nullopt,
                                     std::optional<Json> query = std::nullopt,
                                     std::optional<qint64> paperId = std::nullopt);
  // Reloads what is kept offline and what waits to be sent, then notifies.
  QCoro::Task<> refreshOfflineState() override;
  // Reloads the cached projects and the offline state, then notifies.
  QCoro::Task<> loadCachedLibrary();
  [[nodiscard]] bool hasScope(const QString& kind, const QString& scopeId) const;
  // Kept by its paper scope, its project scope or one of its folders' scopes.
  [[nodiscard]] bool keepsOffline(const Paper& paper) const;
  QCoro::Task<> toggleScope(OfflineScope scope) override;
  // The paper's stored marks, refreshed from the service first when online
  // (a failure of that refresh is only logged).
  QCoro::Task<QList<AnnotationMark>> annotations(Paper paper);
  // The path of the paper's stored PDF, or of a protected copy downloaded
  // now; none offline or without a PDF. Download failures pass to the caller.
  QCoro::Task<std::optional<QString>> document(Paper paper);
  QCoro::Task<> resolveConflict(Json conflict, QString strategy) override;
  // The user fetch, shared by every caller while it runs.
  QCoro::Task<> refreshUser();
  // Re-tests reachability and refreshes the gates and announcements.
  QCoro::Task<> refreshPlatformState();
  // Answers the new online flag.
  QCoro::Task<bool> recheckOnline();
  // Passes the online and signed-in state on to the gates, the announcements
  // and the welcome guide.
  void configureGates();

  QCoro::Task<> connect(QStringList scopes, std::optional<QString> clientName = std::nullopt);
  QCoro::Task<> reopenApproval();
  void cancelConnect();
  // Signs out and keeps this account's unsent writes, to connect another.
  QCoro::Task<> reconnect();
  QCoro::Task<> signOut();
  QCoro::Task<> discardHeldChanges();
  QCoro::Task<> refreshAccountRecovery();
  // True when every pending-edit flusher succeeded; stops at the first that
  // answers false. A flusher's failure passes to the caller.
  QCoro::Task<bool> persistPendingEdits();
  void dismissKeyLossNotice();
  void dispose();

  // Texts of the connect page.
  static QString changes(qint64 n);
  static QString keptSentence(const KeptWrites& kept);
  static std::optional<QString> reconnectedMessage(const KeptWrites& kept);
  static QString signedOutMessage(const KeptWrites& kept);
  static QString connectionClientName(const QString& hostName);
  static QString connectionClientName();
  // "1 change left by the previous account was discarded." and the like.
  static QString discardedNotice(qint64 n);

  // State read by the views (written only here, except `syncHeld`, `notice`
  // and `editFlushers`, which their owners set).
  bool signedIn = false;
  bool busy = false;
  bool online = true;
  bool signingOut = false;
  bool syncing = false;
  bool syncHeld = false;
  bool discarding = false;
  std::optional<QString> message;
  std::optional<HandoffSession> handoff;
  // The stored projects, most recently opened first.
  QList<Project> projects;
  QList<OfflineScope> scopes;
  // kind + ":" + scope id to the stored record's title (paper) or name.
  QHash<QString, QString> scopeLabels;
  qsizetype pendingCount = 0;
  QList<QueuedWrite> pendingWrites;
  qsizetype conflictCount = 0;
  QList<Json> conflicts;
  qint64 storageBytes = 0;
  // Local time.
  std::optional<QDateTime> lastSyncAt;
  std::optional<QString> connectNotice;
  std::optional<AccountRecovery> recovery;
  // One-shot notice that the shells show as a toast and reset.
  Observable<std::optional<QString>> notice;
  // Where a tapped push notification leads.
  Observable<std::optional<LinkTarget>> pendingLink;
  std::optional<QString> userId;
  std::optional<QString> userName;
  std::optional<QString> userEmail;
  EditFlushers editFlushers;
  std::optional<QString> keyLossNotice;

 private:
  struct Hook;

  void keyRejected();
  QCoro::Task<> forgetRejectedKey();
  void gateRefused(const ApiException& error);
  QCoro::Task<> afterAuthentication(bool sync);
  QCoro::Task<> runUserFetch(qint64 run, SharedRun<bool> shared);
  QCoro::Task<> fetchUser();
  QCoro::Task<> settleKeptWrites();
  QCoro::Task<> loadOfflineState();
  QCoro::Task<> runOfflineOperation(std::function<QCoro::Task<>()> work);
  QCoro::Task<> removeEarlierPreviews();
  void openNotification(const Json& payload);
  void clearSignedIn();
  QCoro::Task<> waitForRejection();

  ApiClient& _client;
  AuthService& _auth;
  const AppConfig& _config;
  PushService& _push;
  ShareService& _share;
  LocalStore& _store;
  SyncService& _sync;
  // The owned controllers, in the order they depend on each other: the
  // announcements read the event stream, the guide reads the gates.
  std::unique_ptr<SseClient> _sse;
  std::unique_ptr<AnnouncementsController> _announcements;
  std::unique_ptr<PlatformGatesController> _gates;
  std::unique_ptr<WelcomeGuideController> _welcomeGuide;
  bool _gatesOnline = true;
  bool _pushStarted = false;
  qint64 _connectGeneration = 0;
  // The rejected-token sign-out while it runs; callers that must wait for it
  // are resumed when it ends.
  bool _rejecting = false;
  QList<std::function<void()>> _rejectionWaiters;
  // The user fetch in flight, shared by every caller, and its number.
  std::optional<SharedRun<bool>> _userRefresh;
  qint64 _userRefreshRun = 0;
  bool _disposed = false;
};

}  // namespace quorvel
