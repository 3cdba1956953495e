/*
 * Keeps the signed-in state of the device and moves it between connecting, signed in, signed out
 * and key refused, together with the unsent writes held for an account. A connect starts a
 * handoff, opens its approval page, waits for the approval and then runs afterAuthentication,
 * which settles held writes before a sync may start. Ways out of an account end in clearSignedIn.
 * The steps are coroutines on one object, so each checks its OwnerGuard after a wait before it
 * touches members. The flags _signingOut, _rejection and _discarding and the connect generation
 * keep overlapping runs apart.
 */
#include "state/account_session.h"

#include <QHostInfo>

#include <exception>
#include <utility>

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "data/store/local_store.h"
#include "models/account.h"
#include "services/local_error_log.h"
#include "services/push_service.h"
#include "state/app_notices.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/link_target.h"
#include "state/network_state.h"
#include "state/offline_library.h"
#include "state/platform_gates_controller.h"

namespace quorvel {

namespace {

const QString kSignedOut = QStringLiteral("This device was signed out. Connect again to continue.");

// The reason is appended only when the revoke surely did not land. When it may have, the text
// promises neither outcome.
QString revokeFailure(const std::exception_ptr& error) {
  // The revoke went out and heard nothing: the key may be revoked all the
  // same, and the next answer (a refusal of the key) then signs this device out.
  if (writeMayHaveLanded(error)) {
    return QStringLiteral(
        "Quorvel did not confirm that this device's key was revoked, so the device stays signed in for now. "
        "The revoke may still go through; the device then signs out the next time Quorvel answers.");
  }
  return QStringLiteral(
             "Quorvel could not revoke this device securely. Check the connection and try again. (") +
         apiErrorMessage(error) + QStringLiteral(")");
}

// Turns an empty email into no email, so that userLabel falls back to the name instead of showing
// an empty label.
std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

// startSilentSync may be empty; afterAuthentication tests it before calling.
AccountSession::AccountSession(ApiClient& client, AuthService& auth, PushService& push, LocalStore& store,
                               NetworkState& network, OfflineLibrary& offline, AppNotices& notices,
                               std::function<void()> startSilentSync, QObject* parent)
    : ChangeNotifier(parent),
      _client(client),
      _auth(auth),
      _push(push),
      _store(store),
      _network(network),
      _offline(offline),
      _notices(notices),
      _startSilentSync(std::move(startSilentSync)) {}

// ---- Texts of the connect page

QString AccountSession::changes(qint64 n) {
  // Just 1 takes the singular, so 0 would read "0 changes".
  return n == 1 ? QStringLiteral("1 change") : QString::number(n) + QStringLiteral(" changes");
}

QString AccountSession::keptSentence(const KeptWrites& kept) {
  return changes(kept.count()) +
         QStringLiteral(" waiting here will be sent when you connect to the same account.");
}

// Nothing kept gives no message, and assigning that result also clears an older connect notice.
std::optional<QString> AccountSession::reconnectedMessage(const KeptWrites& kept) {
  if (kept.count() < 1) return std::nullopt;
  return keptSentence(kept);
}

// Cases are tried in order: kept writes without a known owner, kept writes with one, then writes
// that could not be kept. With 2 kept and 1 dropped, the text speaks of the 2 alone.
QString AccountSession::signedOutMessage(const KeptWrites& kept) {
  if (kept.count() > 0 && !kept.userId) {
    return kSignedOut + QStringLiteral(" ") + changes(kept.count()) + QStringLiteral(" waiting here ") +
           (kept.count() == 1 ? QStringLiteral("is") : QStringLiteral("are")) +
           QStringLiteral(" kept, but Quorvel couldn't confirm which account made ") +
           (kept.count() == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
           QStringLiteral(": you choose what becomes of ") +
           (kept.count() == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
           QStringLiteral(" when you connect.");
  }
  if (kept.count() > 0) return kSignedOut + QStringLiteral(" ") + keptSentence(kept);
  if (kept.dropped < 1) return kSignedOut;
  return kSignedOut + QStringLiteral(" ") + changes(kept.dropped) +
         QStringLiteral(" waiting here couldn't be kept.");
}

QString AccountSession::discardedNotice(qint64 n) {
  return changes(n) + QStringLiteral(" left by the previous account ") +
         (n == 1 ? QStringLiteral("was") : QStringLiteral("were")) + QStringLiteral(" discarded.");
}

// With n = 1 and no owner label, the middle reads "1 change waiting here belongs to the account
// signed in before".
QString AccountSession::heldForAnotherMessage(qint64 n, const std::optional<QString>& owner) {
  const QString them = n == 1 ? QStringLiteral("it") : QStringLiteral("them");
  return QStringLiteral("That is another account. ") + changes(n) + QStringLiteral(" waiting here ") +
         (n == 1 ? QStringLiteral("belongs") : QStringLiteral("belong")) +
         (owner ? QStringLiteral(" to ") + *owner : QStringLiteral(" to the account signed in before")) +
         QStringLiteral(": connect that account to send ") + them + QStringLiteral(", or discard ") + them +
         QStringLiteral(" to connect another one.");
}

// The email wins over the name; with neither known there is no label.
std::optional<QString> AccountSession::userLabel() const { return _userEmail ? _userEmail : _userName; }

QString AccountSession::heldUnclaimedMessage(qint64 n) {
  const bool one = n == 1;
  const QString them = one ? QStringLiteral("it") : QStringLiteral("them");
  return changes(n) + QStringLiteral(" waiting here ") +
         (one ? QStringLiteral("was") : QStringLiteral("were")) +
         QStringLiteral(
             " made before Quorvel could confirm which account was signed in, so this account was "
             "signed out again before anything was sent: connect and say whether it made ") +
         them + QStringLiteral(", or discard ") + them + QStringLiteral(".");
}

// The part before the first dot is used, so "studio.local" gives "Quorvel on studio". A host name
// that is blank, or starts with a dot, falls through to the platform's text. The cut to 100
// characters counts the prefix too.
QString AccountSession::connectionClientName(const QString& hostName) {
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

QString AccountSession::connectionClientName() { return connectionClientName(QHostInfo::localHostName()); }

// ---- Start, user and held writes

QCoro::Task<> AccountSession::restore() {
  // The owner may be gone when a co_await returns, so the guard is tested after each wait and
  // before any member is used.
  const OwnerGuard guard(this);
  const bool restored = co_await _auth.restore();
  if (!guard) co_return;
  _signedIn = restored;
  // A signed-in device shows no recovery, so the store of held writes is asked about only when the
  // restore found no sign-in.
  if (_signedIn) {
    _recovery.reset();
    co_return;
  }
  const std::optional<AccountRecovery> held = co_await _auth.recovery();
  if (!guard) co_return;
  _recovery = held;
}

QCoro::Task<> AccountSession::afterAuthentication(bool sync) {
  const OwnerGuard guard(this);
  _connectNotice.reset();
  _recovery.reset();
  // The remembered id is set first, so the account is known even when the device is offline and
  // the user record cannot be fetched.
  const std::optional<QString> known = co_await _auth.userId();
  if (!guard) co_return;
  _userId = known;
  configureGates();
  if (_network.online()) {
    auto gatesRefresh = _network.gates().refresh();
    co_await gatesRefresh;
    if (!guard) co_return;
    // Started without waiting, so the record is fetched even if settleKeptWrites returns early.
    // The refresh inside settleKeptWrites joins this run if it is still going.
    startDetached(refreshUser());
    co_await settleKeptWrites();
    // Signed out again: the writes held here belong to another account.
    if (!guard || !_signedIn) co_return;
  }
  co_await _offline.loadCachedLibrary();
  if (!guard) co_return;
  // Push is started once per sign-in; clearSignedIn resets the flag for the next one.
  if (!_pushStarted) {
    co_await startPush();
    if (!guard) co_return;
  }
  // Comes last, so the sync starts after kept writes were released or left held, and does not
  // start for an account that was signed out again above.
  if (sync && _startSilentSync) _startSilentSync();
}

QCoro::Task<> AccountSession::startPush() {
  const OwnerGuard guard(this);
  // Set before the first wait, so a second afterAuthentication that overlaps this one does not
  // start push again.
  _pushStarted = true;
  // A tapped notification leads where its payload says.
  std::function<void(const Json&)> onTap = [guard](const Json& payload) {
    if (!guard) return;
    // A payload that leads to no target is ignored and leaves a pending link as it is.
    if (auto target = linkTargetForPush(payload))
      guard.owner()->_notices.pendingLink().set(std::move(target));
  };
  // The result of awaitFor has two layers. An empty optional means the guard no longer holds, so
  // nothing may be touched; otherwise the Outcome tells success from the exception it carries.
  const std::optional<Outcome<>> started = co_await awaitFor(guard, _push.initialize(std::move(onTap)));
  if (!started || started->ok()) co_return;
  logControllerError(started->error());
  // The user may have signed out during the wait, and then a message about push would be out of
  // place.
  if (_signedIn) {
    _notices.setMessage(QStringLiteral("Push notifications are unavailable: ") +
                        apiErrorMessage(started->error()));
    notifyListeners();
  }
}

void AccountSession::configureGates() {
  // fetchUser calls this method as well. The refresh started below then joins the fetch in
  // progress, because _userRefresh is still set, and does not begin another one.
  const bool cameOnline = _network.configure(_signedIn);
  // The guide learns whether it is due from the user record.
  if (cameOnline && _signedIn && !_network.welcomeGuide().pending().has_value()) startDetached(refreshUser());
}

QCoro::Task<> AccountSession::refreshUser() {
  // Callers that arrive during a fetch share it; a new fetch starts only when none is running.
  std::optional<SharedRun<>> run = _userRefresh;
  if (!run) {
    // The run is stored in the member before the fetch starts. If the fetch ended without waiting
    // and the member were set afterwards, a finished run would stay there and later callers would
    // join it.
    run.emplace();
    _userRefresh = run;
    startDetached(runUserFetch(++_userRefreshRun, *run));
  }
  auto waiting = run->result();
  co_await waiting;
}

QCoro::Task<> AccountSession::runUserFetch(qint64 number, SharedRun<> shared) {
  const OwnerGuard guard(this);
  co_await fetchUser();
  // The member is cleared before the waiters are released, so one that asks again starts a fresh
  // fetch. The number check keeps a run from clearing any but its own entry.
  if (guard && _userRefreshRun == number) _userRefresh.reset();
  // Finished even when the owner is gone, since the shared run is held by value and its waiters
  // would otherwise stay suspended.
  shared.finish();
}

QCoro::Task<> AccountSession::fetchUser() {
  const OwnerGuard guard(this);
  // Noted before the request, to be compared once the answer is there.
  const qint64 tokenGeneration = _client.tokenGeneration();
  const std::optional<Outcome<Json>> answer =
      co_await awaitFor(guard, _client.getJson(QStringLiteral("/users/me")));
  if (!answer) co_return;
  // A failed fetch is logged and leaves the known name, email and id alone. Callers of refreshUser
  // are not told, so they have to look at _userId themselves.
  if (!answer->ok()) {
    logControllerError(answer->error());
    co_return;
  }
  // An answer for a token that is no longer the one in use is dropped.
  if (!_signedIn || _client.tokenGeneration() != tokenGeneration) co_return;
  const Json& user = answer->value();
  const UserProfile profile = UserProfile::fromJson(user);
  _userName = profile.name;
  _userEmail = nonEmpty(profile.email);
  configureGates();
  _network.gates().updateUser(user);
  _network.welcomeGuide().updateUser(user);
  // A record without an id leaves the known id in place, and an unchanged id is not written again.
  if (profile.id && profile.id != _userId) {
    _userId = profile.id;
    const std::optional<Outcome<>> remembered = co_await awaitFor(guard, _auth.rememberUserId(*profile.id));
    if (!remembered) co_return;
    if (!remembered->ok()) logControllerError(remembered->error());
  }
  notifyListeners();
}

// Decides what becomes of writes held from an earlier sign-in: release them to this account, leave
// everything as it is, or sign this account out again. It does nothing while a sign-out or a key
// refusal is under way.
QCoro::Task<> AccountSession::settleKeptWrites() {
  if (!_signedIn || _rejection || _signingOut) co_return;
  const OwnerGuard guard(this);
  const qint64 tokenGeneration = _client.tokenGeneration();
  const std::optional<KeptWrites> kept = co_await _store.keptWrites();
  if (!guard || !kept) co_return;
  // Waits for the user record, because the decision below needs the id of the account that is
  // signed in now.
  co_await refreshUser();
  if (!guard) co_return;
  // A decision taken for another token, or without knowing who signed in,
  // would hand one account's writes to another.
  if (!_signedIn || _rejection || _signingOut || _client.tokenGeneration() != tokenGeneration || !_userId) {
    co_return;
  }
  // Writes kept without a known owner go to this account only when the user
  // said so before this connect started.
  const bool claimed = !kept->userId && _unownedClaim && *_unownedClaim == _connectGeneration;
  // _userId is set at this point, so writes without an owner do not match it and need the claim.
  // An empty set is released as well, which ends the matter.
  if (kept->count() == 0 || kept->userId == _userId || claimed) {
    // A claim counts once and for its own connect. If it was made in connect 4 and this is connect
    // 5, the generations differ and the writes stay held.
    if (claimed) _unownedClaim.reset();
    co_await _store.releaseKeptWrites();
    co_return;
  }
  // Another account connected over writes held for the one that made them.
  // Sent, they would land in the wrong account; deleted, the user never
  // chose it. This account is signed straight out again before anything
  // runs under it, the writes stay held for their owner, and the connect
  // page offers both roads: connect that account (they are sent then) or
  // discard them. Writes of an owner not known that nobody said were this
  // account's are treated alike: signed in beside them, this account would
  // take them over at its next sign-out, which keeps its own writes.
  // Writes this account queued since it signed in (offline until now) would
  // be handed to the other one by that sign-out: with any, all stay as they
  // are, the held ones still held.
  const QList<QueuedWrite> queued = co_await _store.outbox();
  if (!guard) co_return;
  // The outbox may mix held writes with those this account queued itself. One id that is not among
  // the kept ones is enough to stop the sign-out.
  for (const QueuedWrite& write : queued) {
    if (!kept->writes.contains(write.id)) co_return;
  }
  // Reading the outbox was another wait, so the sign-in is checked again before anything is
  // undone.
  if (!_signedIn || _signingOut || _client.tokenGeneration() != tokenGeneration) co_return;
  // While this is set, keyRejected ignores refusals, so the two ways of signing out do not run
  // side by side.
  _signingOut = true;
  notifyListeners();
  // The steps are given the owner of the held writes, not the account being signed out.
  const std::optional<Outcome<>> outcome =
      co_await awaitFor(guard, reconnectSteps(kept->userId, kept->userLabel));
  if (!outcome) co_return;
  if (outcome->ok()) {
    // Replaces the notice that reconnectSteps has just set, which would not say why the new
    // account was signed out.
    _connectNotice = kept->userId ? heldForAnotherMessage(kept->count(), kept->userLabel)
                                  : heldUnclaimedMessage(kept->count());
  } else {
    // The revoke failed, so the account may still be signed in; the held writes were not released.
    logControllerError(outcome->error());
    _notices.setMessage(revokeFailure(outcome->error()));
  }
  _signingOut = false;
  notifyListeners();
}

// Loops because a new refresh or refusal can begin while an earlier one is awaited; it returns
// when neither is left.
QCoro::Task<> AccountSession::settle() {
  const OwnerGuard guard(this);
  while (guard && (_userRefresh || _rejection)) {
    // The run is copied, since the member is reset before its waiters resume.
    const SharedRun<> run = _userRefresh ? *_userRefresh : *_rejection;
    auto waiting = run.result();
    co_await waiting;
  }
}

QCoro::Task<> AccountSession::waitForRejection() {
  const OwnerGuard guard(this);
  while (guard && _rejection) {
    const SharedRun<> run = *_rejection;
    auto waiting = run.result();
    co_await waiting;
  }
}

// ---- Sign-in

QCoro::Task<> AccountSession::connect(QStringList scopes, std::optional<QString> clientName,
                                      UnownedHeldWrites unowned) {
  // An unfinished discard blocks connecting, because a part of the held writes may already be
  // gone.
  if (_notices.busy() || (_recovery && _recovery->unfinishedDiscard)) co_return;
  // A new generation makes the guards of earlier connects fail, so at most the newest one goes on.
  ++_connectGeneration;
  if (unowned == UnownedHeldWrites::sendWithThisAccount) {
    // The user's answer is tied to this connect's generation, which settleKeptWrites compares
    // later.
    _unownedClaim = _connectGeneration;
  } else {
    _unownedClaim.reset();
  }
  // A loop that was cancelled or overtaken by a newer connect, or whose
  // owner is gone, stops without touching anything.
  const OwnerGuard guard(this, _connectGeneration);
  _notices.setBusy(true);
  _notices.clearMessage();
  notifyListeners();

  const QString name = clientName.value_or(connectionClientName());
  const std::optional<Outcome<HandoffSession>> started = co_await awaitFor(guard, _auth.start(name, scopes));
  // Nothing is cleaned up here: cancelConnect has already cleared the busy state, or a newer
  // connect now owns it.
  if (!started) co_return;
  if (!started->ok()) {
    failConnect(started->error());
    co_return;
  }
  const HandoffSession session = started->value();
  // Kept so that reopenApproval can open the same approval again. While it is set,
  // discardHeldChanges refuses to run.
  _handoff = session;
  notifyListeners();

  const std::optional<Outcome<>> opened = co_await awaitFor(guard, _auth.openApproval(session));
  if (!opened) co_return;
  if (!opened->ok()) {
    failConnect(opened->error());
    co_return;
  }

  // Lets awaitApproval ask whether anyone still waits for its answer; this turns false after a
  // cancel, a newer connect or the end of the owner.
  std::function<bool()> stillWanted = [guard] { return guard.current(); };
  const std::optional<Outcome<HandoffOutcome>> approval =
      co_await awaitFor(guard, _auth.awaitApproval(session, std::move(stillWanted)));
  if (!approval) co_return;
  if (!approval->ok()) {
    failConnect(approval->error());
    co_return;
  }
  // Any outcome but approval is turned into an exception, so it takes the same road as other
  // failures: logged, shown and the handoff dropped.
  if (approval->value() != HandoffOutcome::approved) {
    failConnect(std::make_exception_ptr(
        ApiException(QStringLiteral("The approval expired. Start the connection again."))));
    co_return;
  }

  // Set before afterAuthentication, whose gates, user fetch and settling all read it.
  _signedIn = true;
  _handoff.reset();
  // The service just answered with a token: it is reachable, whatever the
  // platform's network monitor says.
  _network.serviceAnswered();
  const std::optional<Outcome<>> settled = co_await awaitFor(guard, afterAuthentication(true));
  if (!settled) co_return;
  if (!settled->ok()) {
    failConnect(settled->error());
    co_return;
  }
  // Also reached when settleKeptWrites signed the account out again; _connectNotice then carries
  // the reason.
  _notices.setBusy(false);
  notifyListeners();
}

// Ends the attempt with a message, and drops the handoff and the busy flag so that the user can
// start another.
void AccountSession::failConnect(const std::exception_ptr& error) {
  logControllerError(error);
  _notices.setMessage(apiErrorMessage(error));
  _handoff.reset();
  _notices.setBusy(false);
  notifyListeners();
}

// Opens the page of the running handoff once more. The connect that is already waiting picks up
// the approval, so no second wait starts.
QCoro::Task<> AccountSession::reopenApproval() {
  if (!_handoff) co_return;
  const OwnerGuard guard(this);
  const std::optional<Outcome<>> opened = co_await awaitFor(guard, _auth.openApproval(*_handoff));
  if (!opened || opened->ok()) co_return;
  logControllerError(opened->error());
  _notices.setMessage(apiErrorMessage(opened->error()));
  notifyListeners();
}

void AccountSession::cancelConnect() {
  // The busy flag belongs to the discard at that time, and clearing it would let a connect start
  // over writes that are being removed.
  if (_discarding) return;
  // Stops the waiting connect through its guard. That connect then returns without cleaning up, so
  // the handoff and the busy flag are cleared here.
  ++_connectGeneration;
  _handoff.reset();
  _notices.setBusy(false);
  notifyListeners();
}

// ---- Sign-out

void AccountSession::clearSignedIn() {
  // Comes before configureGates, which passes this value on to the network state.
  _signedIn = false;
  _notices.setKeyLossNotice(std::nullopt);
  _userId.reset();
  _userName.reset();
  _userEmail.reset();
  configureGates();
  _offline.clearAccount();
  // Lets the next sign-in start push again.
  _pushStarted = false;
  _push.dispose();
}

QCoro::Task<> AccountSession::signOut() {
  const OwnerGuard guard(this);
  _notices.setBusy(true);
  // Keeps keyRejected from starting its own sign-out when the revoked key is refused during these
  // steps.
  _signingOut = true;
  _notices.clearMessage();
  notifyListeners();
  const std::optional<Outcome<>> outcome = co_await awaitFor(guard, signOutSteps());
  if (!outcome) co_return;
  // On failure the token stays and the device stays signed in.
  if (!outcome->ok()) {
    logControllerError(outcome->error());
    _notices.setMessage(revokeFailure(outcome->error()));
  }
  _notices.setBusy(false);
  _signingOut = false;
  notifyListeners();
}

// Push is unregistered first, while the key is still valid for the request. If the revoke throws,
// clearSignedIn is not reached and the device stays signed in.
QCoro::Task<> AccountSession::signOutSteps() {
  const OwnerGuard guard(this);
  co_await _push.unregister();
  if (!guard) co_return;
  co_await _auth.signOut();
  if (!guard) co_return;
  clearSignedIn();
}

// Signs out but keeps unsent writes for the same account. That needs a known owner, so the user
// record is fetched first if the id is missing.
QCoro::Task<> AccountSession::reconnect() {
  const OwnerGuard guard(this);
  _notices.clearMessage();
  if (!_userId) {
    co_await refreshUser();
    if (!guard) co_return;
  }
  // The fetch may have shown that the key is refused. That sign-out is then left to finish, and if
  // it succeeded there is nothing more to do here.
  if (_rejection) {
    co_await waitForRejection();
    if (!guard) co_return;
  }
  if (!_signedIn) co_return;
  // Signing out now would leave the writes without an owner, so the device stays connected and the
  // user is asked to try again.
  if (!_userId) {
    _notices.setMessage(QStringLiteral(
        "Quorvel couldn't confirm which account this device belongs to, so it stayed connected to keep "
        "the changes waiting here. Check the connection and try again."));
    notifyListeners();
    co_return;
  }
  _notices.setBusy(true);
  _signingOut = true;
  notifyListeners();
  // Id and label are read here and passed by value, because clearSignedIn empties the members
  // during the steps.
  const std::optional<Outcome<>> outcome = co_await awaitFor(guard, reconnectSteps(*_userId, userLabel()));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    logControllerError(outcome->error());
    _notices.setMessage(revokeFailure(outcome->error()));
  }
  _notices.setBusy(false);
  _signingOut = false;
  notifyListeners();
}

// Shared by reconnect and settleKeptWrites, which differ in whose id they pass. A failed sign-out
// throws before clearSignedIn, so the account is left in place.
QCoro::Task<> AccountSession::reconnectSteps(std::optional<QString> account, std::optional<QString> label) {
  const OwnerGuard guard(this);
  co_await _push.unregister();
  if (!guard) co_return;
  const KeptWrites kept = co_await _auth.signOutKeepingUnsent(account, std::move(label));
  if (!guard) co_return;
  clearSignedIn();
  _connectNotice = reconnectedMessage(kept);
  // Read after the sign-out, so that it reflects the writes kept just now.
  const std::optional<AccountRecovery> held = co_await _auth.recovery();
  if (!guard) co_return;
  _recovery = held;
}

void AccountSession::keyRejected() {
  // Several requests can be refused for the same key; the first one starts the sign-out and the
  // rest return here.
  if (!_signedIn || _signingOut || _rejection) return;
  // Set before the coroutine starts, since forgetRejectedKey reads it at its end and may get there
  // without waiting.
  _rejection.emplace();
  startDetached(forgetRejectedKey());
}

QCoro::Task<> AccountSession::forgetRejectedKey() {
  const OwnerGuard guard(this);
  // A request under the refused token would fail anyway: forgotten here only.
  const std::optional<Outcome<>> unregistered = co_await awaitFor(guard, _push.unregister(false));
  if (!unregistered) co_return;
  // A failure to unregister push is logged and no more, because the refused key has to be
  // forgotten in any case.
  if (!unregistered->ok()) logControllerError(unregistered->error());
  const std::optional<Outcome<>> forgotten = co_await awaitFor(guard, forgetRejectedKeySteps());
  if (!forgotten) co_return;
  if (!forgotten->ok()) {
    logControllerError(forgotten->error());
    _notices.setMessage(QStringLiteral("Quorvel could not sign out this device. (") +
                        apiErrorMessage(forgotten->error()) + QStringLiteral(")"));
  }
  // Whoever waited for the sign-out resumes before the listeners hear of it.
  SharedRun<> run = *_rejection;
  // Reset before finish, so the loops in settle and waitForRejection find it empty when they
  // resume. After a failed attempt this also lets a later refusal try again.
  _rejection.reset();
  run.finish();
  notifyListeners();
}

QCoro::Task<> AccountSession::forgetRejectedKeySteps() {
  const OwnerGuard guard(this);
  // The id may still be unknown here. The writes are then kept without an owner, and
  // signedOutMessage says that the user will choose.
  const KeptWrites kept = co_await _auth.forgetRejectedKey(_userId, userLabel());
  if (!guard) co_return;
  clearSignedIn();
  _notices.clearMessage();
  _connectNotice = signedOutMessage(kept);
  const std::optional<AccountRecovery> held = co_await _auth.recovery();
  if (!guard) co_return;
  _recovery = held;
}

// ---- Held writes of a previous account

QCoro::Task<> AccountSession::discardHeldChanges() {
  // Held writes may be discarded only while signed out with nothing else running, so neither a
  // connect nor a refusal can work on them at the same time.
  if (_signedIn || _notices.busy() || _handoff || _rejection) co_return;
  const OwnerGuard guard(this);
  _notices.setBusy(true);
  // Makes cancelConnect return at once, so it cannot clear the busy flag in the middle of the
  // discard.
  _discarding = true;
  _notices.clearMessage();
  notifyListeners();
  // Remembered for the failure path. If 3 writes are held and clearing fails, the recovery becomes
  // 3 with the unfinished flag set, and connect refuses until a retry succeeds.
  const qint64 heldCount = _recovery ? _recovery->count : 0;
  const std::optional<Outcome<>> outcome = co_await awaitFor(guard, discardSteps());
  if (!outcome) co_return;
  if (!outcome->ok()) {
    logControllerError(outcome->error());
    // Until a discard finishes, no other account may connect over the
    // half-cleared writes.
    _recovery = AccountRecovery{heldCount, true};
    _notices.setMessage(QStringLiteral(
        "Held changes could not be cleared securely. Retry discarding them before connecting."));
  }
  _notices.setBusy(false);
  _discarding = false;
  notifyListeners();
}

// The recovery and the notice are cleared after the discard has succeeded. A throw before that
// leaves them for discardHeldChanges to handle.
QCoro::Task<> AccountSession::discardSteps() {
  const OwnerGuard guard(this);
  co_await _auth.discardRecovery();
  if (!guard) co_return;
  _recovery.reset();
  _connectNotice.reset();
  // Loads the offline library again now that the held writes are gone.
  co_await _offline.load();
}

// Brings the recovery in line with the sign-in state: none while signed in, otherwise what the
// auth service reports now. Listeners are told in both cases.
QCoro::Task<> AccountSession::refreshAccountRecovery() {
  const OwnerGuard guard(this);
  if (_signedIn) {
    _recovery.reset();
  } else {
    const std::optional<AccountRecovery> held = co_await _auth.recovery();
    if (!guard) co_return;
    _recovery = held;
  }
  notifyListeners();
}

}  // namespace quorvel

#include "moc_account_session.cpp"
