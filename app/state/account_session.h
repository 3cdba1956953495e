#pragma once

// Who is signed in on this device, and the roads in and out: the browser
// sign-in (hand-off), the user fetch, the sign-out, the reconnect that keeps
// this account's unsent writes, the sign-out after the service rejected the
// token, and the writes held from a previous account.
//
// A rejected token signs the device out once, however many requests it
// answers, and keeps the unsent writes for the same account. A newer connect
// or a cancel moves the connect generation, and a hand-off loop that sees it
// move stops without touching anything. A user answer or a kept-writes
// decision taken under a token that is no longer current is dropped.

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "data/async/shared_run.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/queued_write.h"
#include "services/auth_service.h"

namespace quorvel {

class ApiClient;
class AppNotices;
class LocalStore;
class NetworkState;
class OfflineLibrary;
class PushService;
struct AppStateTestAccess;

// What a connect does with writes held without a known owner: they stay
// held, or the user said the account about to connect made them.
enum class UnownedHeldWrites { stayHeld, sendWithThisAccount };

class AccountSession : public ChangeNotifier {
  Q_OBJECT

 public:
  // Everything passed in outlives this object. `startSilentSync` starts a
  // silent sync without waiting; a completed sign-in ends with one.
  AccountSession(ApiClient& client, AuthService& auth, PushService& push, LocalStore& store,
                 NetworkState& network, OfflineLibrary& offline, AppNotices& notices,
                 std::function<void()> startSilentSync, QObject* parent = nullptr);

  [[nodiscard]] bool signedIn() const { return _signedIn; }
  // A sign-out or a reconnect runs.
  [[nodiscard]] bool signingOut() const { return _signingOut; }
  // A discard of held changes runs.
  [[nodiscard]] bool discarding() const { return _discarding; }
  // The running browser sign-in.
  [[nodiscard]] const std::optional<HandoffSession>& handoff() const { return _handoff; }
  // The sentence the last sign-out left for the connect page.
  [[nodiscard]] const std::optional<QString>& connectNotice() const { return _connectNotice; }
  // Writes held from a previous account, while signed out.
  [[nodiscard]] const std::optional<AccountRecovery>& recovery() const { return _recovery; }
  [[nodiscard]] const std::optional<QString>& userId() const { return _userId; }
  [[nodiscard]] const std::optional<QString>& userName() const { return _userName; }
  [[nodiscard]] const std::optional<QString>& userEmail() const { return _userEmail; }
  // How the user knows the signed-in account: its e-mail address, else its
  // name; none before the user fetch answered.
  [[nodiscard]] std::optional<QString> userLabel() const;
  // The rejected-token sign-out runs.
  [[nodiscard]] bool rejecting() const { return _rejection.has_value(); }

  // Reads the stored sign-in at start: signed in with a stored token, else
  // the held writes of a previous account. Failures pass to the caller.
  QCoro::Task<> restore();
  // After a completed sign-in and at start: the user, the gates, the held
  // writes, the cached library and push; with `sync`, a silent sync after.
  QCoro::Task<> afterAuthentication(bool sync);
  // Waits for a running user fetch and a running rejected-token sign-out.
  QCoro::Task<> settle();
  // The user fetch, shared by every caller while it runs.
  QCoro::Task<> refreshUser();
  // Decides what becomes of writes kept across a sign-out.
  QCoro::Task<> settleKeptWrites();
  // Passes the online and signed-in state on to the gates, the announcements
  // and the welcome guide; fetches the user when the device came online and
  // the guide does not know yet whether it is due.
  void configureGates();

  // `unowned` says whether writes held without a known owner go to the
  // account this connect signs in (the user was asked before it started).
  QCoro::Task<> connect(QStringList scopes, std::optional<QString> clientName,
                        UnownedHeldWrites unowned = UnownedHeldWrites::stayHeld);
  QCoro::Task<> reopenApproval();
  void cancelConnect();
  // Signs out and keeps this account's unsent writes, to connect another.
  QCoro::Task<> reconnect();
  QCoro::Task<> signOut();
  QCoro::Task<> discardHeldChanges();
  QCoro::Task<> refreshAccountRecovery();
  // The service refused the current token (a 401): signs out once.
  void keyRejected();

  // Texts of the connect page.
  static QString changes(qint64 n);
  static QString keptSentence(const KeptWrites& kept);
  static std::optional<QString> reconnectedMessage(const KeptWrites& kept);
  static QString signedOutMessage(const KeptWrites& kept);
  static QString connectionClientName(const QString& hostName);
  static QString connectionClientName();
  // "1 change left by the previous account was discarded." and the like.
  static QString discardedNotice(qint64 n);
  // Why another account was signed straight out again over held changes;
  // `owner` names the account they belong to, when known.
  static QString heldForAnotherMessage(qint64 n, const std::optional<QString>& owner = std::nullopt);
  // Why an account was signed straight out again over held changes whose
  // owner is not known and that nobody said were its own.
  static QString heldUnclaimedMessage(qint64 n);

 private:
  friend struct AppStateTestAccess;

  QCoro::Task<> runUserFetch(qint64 number, SharedRun<> shared);
  QCoro::Task<> fetchUser();
  QCoro::Task<> startPush();
  void failConnect(const std::exception_ptr& error);
  QCoro::Task<> signOutSteps();
  // Without `account` the writes stay kept for an owner not known.
  QCoro::Task<> reconnectSteps(std::optional<QString> account, std::optional<QString> label);
  QCoro::Task<> forgetRejectedKey();
  QCoro::Task<> forgetRejectedKeySteps();
  QCoro::Task<> discardSteps();
  QCoro::Task<> waitForRejection();
  void clearSignedIn();

  ApiClient& _client;
  AuthService& _auth;
  PushService& _push;
  LocalStore& _store;
  NetworkState& _network;
  OfflineLibrary& _offline;
  AppNotices& _notices;
  std::function<void()> _startSilentSync;

  bool _signedIn = false;
  bool _signingOut = false;
  bool _discarding = false;
  std::optional<HandoffSession> _handoff;
  std::optional<QString> _connectNotice;
  std::optional<AccountRecovery> _recovery;
  std::optional<QString> _userId;
  std::optional<QString> _userName;
  std::optional<QString> _userEmail;
  bool _pushStarted = false;
  qint64 _connectGeneration = 0;
  // The connect generation whose sign-in may take the writes held without a
  // known owner: the user said, before it started, that they are its own.
  std::optional<qint64> _unownedClaim;
  // The rejected-token sign-out while it runs; callers that must wait for it
  // join it.
  std::optional<SharedRun<>> _rejection;
  // The user fetch in flight, shared by every caller, and its number.
  std::optional<SharedRun<>> _userRefresh;
  qint64 _userRefreshRun = 0;
};

}  // namespace quorvel
