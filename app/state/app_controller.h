#pragma once

// The application-wide state: the composition of the parts below, which own
// one job each, and the flows that cross them (the start, the sync, the
// platform refresh and the client's hooks). Views and tests read the parts
// through the const accessors; only the owning part writes its state. Its
// operations are the only way the rest of the application signs in and out,
// syncs, queues a write made offline, keeps or drops offline scopes and
// settles conflicts.
//
// It gives the service client three hooks: the gates' check before every
// request, the report of a refusal the service answered, and the report of a
// 401 to the current token (which signs the device out once, see
// AccountSession).

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "models/annotation_mark.h"
#include "models/json.h"
#include "models/offline_scope.h"
#include "models/paper.h"
#include "services/writing_draft_sender.h"
#include "state/account_session.h"
#include "state/app_notices.h"
#include "state/network_state.h"
#include "state/offline_library.h"
#include "state/offline_state_source.h"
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
class SyncService;
class WelcomeGuideController;
struct AppStateTestAccess;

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

  // How often a service that answers requests but fails its health check is
  // asked again on the strength of an answer.
  static constexpr Clock::Duration heardProbeInterval = std::chrono::seconds(30);

  [[nodiscard]] bool isOnline() const override { return _network.online(); }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return _account.userId(); }

  // The services it works with.
  [[nodiscard]] const AppConfig& config() const { return _config; }
  [[nodiscard]] ApiClient& client() const { return _client; }
  [[nodiscard]] AuthService& auth() const { return _auth; }
  [[nodiscard]] SyncService& sync() const { return _sync; }
  [[nodiscard]] PushService& push() const { return _push; }
  [[nodiscard]] ShareService& share() const { return _share; }
  [[nodiscard]] PlatformGatesController& gates() const { return _network.gates(); }
  [[nodiscard]] AnnouncementsController& announcements() const { return _network.announcements(); }
  // Made on first use.
  [[nodiscard]] WelcomeGuideController& welcomeGuide() { return _network.welcomeGuide(); }

  // ---- The parts, read-only
  [[nodiscard]] const AccountSession& account() const { return _account; }
  [[nodiscard]] const OfflineLibrary& library() const { return _offline; }
  [[nodiscard]] const NetworkState& network() const { return _network; }
  [[nodiscard]] const AppNotices& notices() const { return _notices; }

  // ---- What the views read most, from the parts
  [[nodiscard]] bool signedIn() const { return _account.signedIn(); }
  [[nodiscard]] bool online() const { return _network.online(); }
  // A user-started operation runs.
  [[nodiscard]] bool busy() const { return _notices.busy(); }
  [[nodiscard]] bool syncing() const { return _syncing; }
  // Syncs are held (while the sign-out question is open).
  [[nodiscard]] bool syncHeld() const { return _syncHeld; }
  // The last failure shown to the user.
  [[nodiscard]] const std::optional<QString>& message() const { return _notices.message(); }
  [[nodiscard]] const std::optional<QString>& keyLossNotice() const { return _notices.keyLossNotice(); }
  // One-shot notice that the shells show as a toast and reset.
  [[nodiscard]] Observable<std::optional<QString>>& notice() { return _notices.notice(); }
  // Where a tapped push notification leads; the shells follow and reset it.
  [[nodiscard]] Observable<std::optional<LinkTarget>>& pendingLink() { return _notices.pendingLink(); }
  // The operations that store unsaved edits; their owners add and remove them.
  [[nodiscard]] EditFlushers& editFlushers() { return _editFlushers; }
  // The drafts a stopped program left that this run has told the user of
  // (by draft and its time): one that cannot be sent yet is found again on
  // every visit of its project, and announced only the first time.
  [[nodiscard]] QSet<QString>& recoveredDraftsTold() { return _recoveredDraftsTold; }
  // Sends the writing drafts a previous run left here, after each sync that
  // reached the service.
  [[nodiscard]] WritingDraftSender& writingDrafts() { return _writingDrafts; }

  // ---- The "Offline and sync" page's view of this controller
  [[nodiscard]] ChangeNotifier& offlineNotifier() override { return *this; }
  [[nodiscard]] OfflineState offlineState() const override;
  [[nodiscard]] LocalStore& store() const override { return _store; }
  QCoro::Task<> shownSync(bool rebuildOfflineCopy) override;

  // The platform's network monitor (answers true for "no connection at
  // all"); by default Qt's network information backend.
  void setNoConnectionCheck(NetworkState::NoConnectionCheck check);
  // Holds syncs (a held syncNow is dropped) or lets them run again.
  void holdSyncs(bool held) { _syncHeld = held; }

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
  [[nodiscard]] bool hasScope(const QString& kind, const QString& scopeId) const {
    return _offline.hasScope(kind, scopeId);
  }
  [[nodiscard]] bool keepsOffline(const Paper& paper) const { return _offline.keepsOffline(paper); }
  QCoro::Task<> toggleScope(OfflineScope scope) override;
  QCoro::Task<bool> retryFailedPapers() override;
  // Online, a discarded write is followed by a silent sync that reads the
  // library again, so what this device shows is the service's version, not
  // the change that was never sent.
  QCoro::Task<> discardWrite(QString writeId) override;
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

  QCoro::Task<> connect(QStringList scopes, std::optional<QString> clientName = std::nullopt,
                        UnownedHeldWrites unowned = UnownedHeldWrites::stayHeld);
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

 private:
  friend struct AppStateTestAccess;
  struct Hook;
  struct NoAnswer;
  struct Answered;

  void gateRefused(const ApiException& error);
  // A request got no answer at all: the service counts as unreachable until
  // a reachability test finds it again.
  void serviceSilent();
  // A request was answered while the device counted as offline on the
  // platform's word: asks the service whether it is reachable.
  void serviceHeard();
  QCoro::Task<> syncSteps(std::function<void(qint64, qint64)> onProgress, bool rebuildOfflineCopy);
  QCoro::Task<> sendWritingDrafts(QString accountId);

  ApiClient& _client;
  AuthService& _auth;
  // When an answered request last had the service's health asked: a service
  // that answers requests but fails its health is asked once in a while, not
  // after every answer.
  std::optional<Clock::Duration> _heardProbeAt;
  const AppConfig& _config;
  PushService& _push;
  ShareService& _share;
  LocalStore& _store;
  SyncService& _sync;
  // The parts, in the order they depend on each other: the notices depend on
  // nothing; the network state owns the gates, the announcements and the
  // guide; the offline library reads the online flag and shows its failures
  // through the notices; the account session uses all three.
  AppNotices _notices;
  NetworkState _network;
  OfflineLibrary _offline;
  AccountSession _account;
  EditFlushers _editFlushers;
  QSet<QString> _recoveredDraftsTold;
  WritingDraftSender _writingDrafts;
  bool _syncing = false;
  bool _syncHeld = false;
  bool _disposed = false;
};

}  // namespace quorvel
