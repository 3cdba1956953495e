/*
 * Turns each membership operation into a service request and folds the answer into the state the
 * views read, then notifies them. Each coroutine that touches members after an await holds an
 * OwnerGuard and tests it first, since the controller may be gone or a newer load may have taken
 * over by then. Answers that can overtake each other are ordered by numbers drawn when the request
 * is made: tickets for member lists, generations for loads, activity and link changes. Writes on
 * members and sent invitations finish by asking for a fresh member list instead of editing the one
 * held.
 */
#include "features/people/people_controller.h"

#include <QRegularExpression>

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "features/projects/received_invitations_controller.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

const QString kCommenter = QStringLiteral("commenter");

// Built on the first call and shared afterwards. The + takes a whole run such as ", ;" as one
// separator.
const QRegularExpression& inviteSeparators() {
  static const QRegularExpression pattern(QStringLiteral("[,;\\s]+"));
  return pattern;
}

const QRegularExpression& wholeAddress() {
  static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  return pattern;
}

// The membership id of a member; a member without one cannot be changed.
QString membershipId(const ProjectMemberRow& member) {
  // An empty id counts as none, the same test canEditMember makes. The exception names the member
  // by email.
  if (!member.id || member.id->isEmpty())
    throw std::logic_error((member.email + QStringLiteral(" has no membership id")).toStdString());
  return *member.id;
}

// The task's value; its failure is recorded, then passed on. (logged() of a
// task without value only records.)
template <class T>
QCoro::Task<T> passedOn(QCoro::Task<T> task, SourceLocation where = SourceLocation::current()) {
  return detail::loggingFailure(std::move(task), where);
}

}  // namespace

QStringList splitInviteEmails(const QString& text) {
  QStringList addresses;
  for (const QString& piece : text.split(inviteSeparators())) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty() && wholeAddress().match(trimmed).hasMatch()) addresses.append(trimmed);
  }
  return addresses;
}

QString inviteTextAfterSending(const QString& sent, const QString& now) {
  // A draft that no longer begins with the sent text was edited in that part, so nothing can be
  // cut from it reliably.
  if (!now.startsWith(sent)) return now;
  QString rest = now.mid(sent.size());
  const QRegularExpressionMatch lead = inviteSeparators().match(rest);
  if (lead.hasMatch() && lead.capturedStart() == 0) rest.remove(0, lead.capturedLength());
  return rest;
}

// ---- CoalescedRun ------------------------------------------------------------------

CoalescedRun::CoalescedRun(std::function<QCoro::Task<>()> action, QObject* parent)
    : QObject(parent), _action(std::move(action)) {}

// The flag holds one request however many calls set it: three calls during a run lead to a single
// further run. Calls made during that further run set it again.
QCoro::Task<> CoalescedRun::call() {
  if (_running) {
    _again = true;
    co_return;
  }
  _running = true;
  // The object can be deleted while the action is suspended, so it is checked before any member is
  // touched again.
  const QPointer<CoalescedRun> self(this);
  do {
    // Cleared before the action starts. Clearing it afterwards would lose a call made while the
    // action ran.
    _again = false;
    const Outcome<> ran = co_await capture(_action());
    if (!self) co_return;
    if (!ran) {
      // A further run asked for meanwhile is dropped with the failure.
      _running = false;
      _again = false;
      // Thrown only after _running is down; otherwise later calls would just set _again and no run
      // would ever start.
      ran.rethrowIfFailed();
    }
  } while (_again);
  _running = false;
}

// ---- PeopleController --------------------------------------------------------------

PeopleController::PeopleController(QuorvelApi& api, QString projectId, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _projectId(std::move(projectId)),
      _membersRead(new CoalescedRun([this] { return readMembers(); }, this)),
      _activityRead(new CoalescedRun([this] { return readActivity(); }, this)),
      _received(new ReceivedInvitationsController(api, this)) {
  // The received invitations are the one implementation's; their changes are ours.
  connect(_received, &ChangeNotifier::changed, this, &PeopleController::notify);
}

// Both CoalescedRun objects are QObject children of this controller and are deleted with it.
PeopleController::~PeopleController() = default;

// The single way out for change signals, including those of the received invitations, so the flag
// silences them all after dispose().
void PeopleController::notify() {
  if (!_disposed) notifyListeners();
}

void PeopleController::dispose() {
  // Set first, so a change signalled while the received invitations shut down is no longer passed
  // on.
  _disposed = true;
  _received->dispose();
}

const QList<ReceivedInvitation>& PeopleController::received() const { return _received->received(); }

std::optional<ProjectMemberRow> PeopleController::owner() const {
  if (!_members) return std::nullopt;
  for (const ProjectMemberRow& member : _members->members) {
    if (member.isOwner) return member;
  }
  return std::nullopt;
}

std::optional<ProjectMemberRow> PeopleController::you() const {
  if (!_members) return std::nullopt;
  for (const ProjectMemberRow& member : _members->members) {
    if (member.isYou) return member;
  }
  return std::nullopt;
}

// The id test matches membershipId(), so a member accepted here does not make setMemberRole or
// removeMember throw.
bool PeopleController::canEditMember(const ProjectMemberRow& member) const {
  return canManage() && !member.isYou && !member.isOwner && member.id && !member.id->isEmpty();
}

std::optional<QString> PeopleController::defaultRole() const {
  if (!_members || _members->assignableRoles.isEmpty()) return std::nullopt;
  // Commenter wins wherever it stands in the list: viewer, commenter, editor gives commenter,
  // while editor, viewer gives editor.
  if (_members->assignableRoles.contains(kCommenter)) return kCommenter;
  return _members->assignableRoles.first();
}

bool PeopleController::keepMembers(qint64 ticket, MemberList members) {
  // Tickets are shared by load() and readMembers(). If requests 1 and 2 are out and 2 answers
  // first, _membersKept is 2 and the late answer 1 is refused.
  if (ticket < _membersKept) return false;
  _membersKept = ticket;
  _members = std::move(members);
  return true;
}

void PeopleController::keepConfirmedLink(InviteLinkInfo link) {
  // Copied here because the next line moves the value away.
  _confirmedLink = link;
  _inviteLink = std::move(link);
}

// ---- Reads -------------------------------------------------------------------------

QCoro::Task<> PeopleController::load() {
  if (!hasProject() || _disposed) co_return;
  // Each load takes a new generation, which makes the guard of a load still under way fail at its
  // next check.
  const OwnerGuard guard(this, ++_loadGeneration);
  _loading = true;
  _error.reset();
  notify();

  std::exception_ptr failure;
  // Drawn when the request goes out, not when it answers, since the order of asking decides which
  // list is newer.
  const qint64 ticket = ++_membersIssued;
  // Both requests are under way before either is awaited.
  auto membersRead = capture(passedOn(_api.people.members(_projectId)));
  auto rolesRead = capture(passedOn(_api.people.roles()));
  Outcome<MemberList> members = co_await std::move(membersRead);
  Outcome<RoleMatrix> roles = co_await std::move(rolesRead);
  if (!guard) co_return;
  if (members) {
    // The result is not needed: if a later refresh has already stored its list, the rest of this
    // load works with that one.
    keepMembers(ticket, std::move(members).value());
  } else {
    failure = members.error();
  }
  // Steps build on the members: without them neither the plan, the roles nor the link is updated,
  // and earlier values stay. The first failure is the one reported.
  if (!failure) {
    co_await readOwnerPlan();
    if (!guard) co_return;
    if (roles) {
      _roles = std::move(roles).value();
    } else {
      failure = roles.error();
    }
  }
  if (!failure) {
    if (canManageLink()) {
      // Remembered before the request, so that a toggle, role change or rotation started during
      // the read can be noticed.
      const qint64 linkGeneration = _linkGeneration;
      auto linkRead = _api.people.inviteLink(_projectId);
      const auto link = co_await awaitLogged(guard, std::move(linkRead));
      if (!link) co_return;
      if (!link->ok()) {
        failure = link->error();
      } else if (linkGeneration == _linkGeneration) {
        // A link change made meanwhile answers for itself.
        keepConfirmedLink(link->value());
      }
    } else {
      // The user may have lost the right to manage the link since an earlier load, so the old one
      // is taken away.
      _inviteLink.reset();
      _confirmedLink.reset();
    }
  }
  // Chosen once. Later reads leave it alone even if the assignable roles change.
  if (!_inviteRole) _inviteRole = defaultRole();
  if (failure) _error = apiErrorMessage(failure);
  _loading = false;
  notify();
  // Started last and not awaited, so a slow invitation list does not keep the load open.
  startDetached(loadReceived());
}

QCoro::Task<> PeopleController::loadReceived() {
  if (_disposed) co_return;
  co_await _received->load();
}

QCoro::Task<> PeopleController::readOwnerPlan() {
  const OwnerGuard guard(this);
  auto balanceRead = _api.credits.projectBalance(_projectId);
  const auto balance = co_await awaitLogged(guard, std::move(balanceRead));
  // A failed read leaves the plan as last known, while a successful answer without a balance
  // clears it below.
  if (!balance || !balance->ok()) co_return;
  const std::optional<CreditBalance>& value = balance->value();
  _ownerPro = value ? value->ownerPro : std::nullopt;
}

QCoro::Task<> PeopleController::refreshMembers() { return _membersRead->call(); }

QCoro::Task<> PeopleController::refreshActivity() { return _activityRead->call(); }

// Unlike load(), this leaves loading() and error() alone: a failed refresh just keeps the list
// already shown.
QCoro::Task<> PeopleController::readMembers() {
  if (_disposed || !hasProject()) co_return;
  const OwnerGuard guard(this);
  const qint64 ticket = ++_membersIssued;
  auto membersRead = _api.people.members(_projectId);
  auto members = co_await awaitLogged(guard, std::move(membersRead));
  if (!members || !members->ok() || _disposed) co_return;
  // A refused list means a newer one is in place, so there is nothing to announce.
  if (!keepMembers(ticket, std::move(*members).value())) co_return;
  co_await readOwnerPlan();
  if (!guard) co_return;
  if (!_inviteRole) _inviteRole = defaultRole();
  notify();
}

QCoro::Task<> PeopleController::readActivity() {
  if (_disposed || !hasProject()) co_return;
  // The generation lets only the latest activity read store its answer.
  const OwnerGuard guard(this, ++_activityGeneration);
  auto activityRead = _api.people.activity(_projectId, 12);
  auto events = co_await awaitLogged(guard, std::move(activityRead));
  if (!events) co_return;
  if (events->ok()) {
    _activity = std::move(*events).value();
  } else if (!_activity) {
    // Views stop waiting for a first list that did not come.
    _activity = QList<ActivityEvent>();
  }
  notify();
}

// Leaves _activity alone, so it neither disturbs the shorter list of 12 nor notifies.
QCoro::Task<QList<ActivityEvent>> PeopleController::loadActivity() {
  co_return co_await passedOn(_api.people.activity(_projectId, 20));
}

// ---- Invitations sent --------------------------------------------------------------

QCoro::Task<InviteResponse> PeopleController::invite(QStringList emails, std::optional<QString> message,
                                                     std::optional<QString> role) {
  const OwnerGuard guard(this);
  _inviting = true;
  notify();
  // The inner fallbacks matter before the first load, when no invite role has been picked and no
  // roles are known.
  const QString sentRole = role.value_or(_inviteRole.value_or(defaultRole().value_or(kCommenter)));
  auto sending = _api.people.invite(_projectId, std::move(emails), std::move(message), sentRole);
  // Captured instead of thrown, so that _inviting can be taken down before the failure leaves.
  Outcome<InviteResponse> answer = co_await capture(passedOn(std::move(sending)));
  if (guard && answer) {
    _inviteNotice = answer.value().notice;
    // The reload runs while inviting() is still true. Its own failure ends up in error() and does
    // not turn a sent invitation into a failed one.
    co_await load();
  }
  // Tested again because the reload suspended as well.
  if (guard) {
    _inviting = false;
    notify();
  }
  answer.rethrowIfFailed();
  co_return std::move(answer).value();
}

QCoro::Task<QList<InviteOutcome>> PeopleController::sendInvite() {
  const QStringList addresses = splitInviteEmails(_inviteText);
  if (addresses.isEmpty()) co_return QList<InviteOutcome>();
  // Kept because the user can go on typing during the request. If invite() throws, the draft is
  // not touched.
  const QString sent = _inviteText;
  const OwnerGuard guard(this);
  const InviteResponse answer = co_await invite(addresses);
  if (guard) {
    _inviteText = inviteTextAfterSending(sent, _inviteText);
    notify();
  }
  co_return answer.outcomes;
}

void PeopleController::setInviteText(const QString& text) {
  _inviteText = text;
  notify();
}

// ---- Invite link -------------------------------------------------------------------

QCoro::Task<> PeopleController::toggleInviteLink() {
  const OwnerGuard guard(this);
  // No link yet and a disabled link both mean the click enables.
  const bool enable = !(_inviteLink && _inviteLink->enabled);
  const qint64 generation = ++_linkGeneration;
  auto sending = _api.people.setInviteLink(_projectId, enable, std::nullopt);
  const Outcome<InviteLinkInfo> answer = co_await capture(passedOn(std::move(sending)));
  answer.rethrowIfFailed();
  if (!guard) co_return;
  _confirmedLink = answer.value();
  // The answer counts as confirmed in any case, but it is shown only if no other link change has
  // started since.
  if (generation == _linkGeneration) _inviteLink = answer.value();
  notify();
}

QCoro::Task<> PeopleController::setInviteLinkRole(QString role) {
  // Without a link there is nothing to show the role on, and the same role needs no request.
  if (!_inviteLink || _inviteLink->role == role) co_return;
  const OwnerGuard guard(this);
  const qint64 generation = ++_linkGeneration;
  ++_linkRolesInFlight;
  InviteLinkInfo shown = *_inviteLink;
  shown.role = role;
  _inviteLink = shown;
  notify();
  auto sending = _api.people.setInviteLink(_projectId, std::nullopt, role);
  const Outcome<InviteLinkInfo> answer = co_await capture(passedOn(std::move(sending)));
  // With the controller gone its members are off limits, yet the caller still learns of a failure.
  if (!guard) {
    answer.rethrowIfFailed();
    co_return;
  }
  // Counted down before the test below, so that zero means no other role change is out.
  --_linkRolesInFlight;
  // With viewer confirmed, commenter asked for and then editor: if editor is refused first, viewer
  // is shown again; when commenter is then accepted it is not the newest, but none is in flight,
  // so it is shown. A refusal that is not the newest changes nothing.
  const bool newest = generation == _linkGeneration;
  if (answer.ok()) {
    _confirmedLink = answer.value();
    // An older change's answer is not shown over a newer change still under
    // way; once none is, the service's last word is what it holds.
    if (newest || _linkRolesInFlight == 0) _inviteLink = answer.value();
  } else if (newest) {
    // Back to what the service last confirmed, never to a role that was only
    // shown while an earlier change ran.
    _inviteLink = _confirmedLink;
  }
  notify();
  // Thrown after the notification, so views already show the restored role when the caller handles
  // the failure.
  answer.rethrowIfFailed();
}

QCoro::Task<> PeopleController::rotateInviteLink() {
  const OwnerGuard guard(this);
  const qint64 generation = ++_linkGeneration;
  auto sending = _api.people.rotateInviteLink(_projectId);
  const Outcome<InviteLinkInfo> answer = co_await capture(passedOn(std::move(sending)));
  answer.rethrowIfFailed();
  if (!guard) co_return;
  _confirmedLink = answer.value();
  if (generation == _linkGeneration) _inviteLink = answer.value();
  notify();
}

// ---- Members -----------------------------------------------------------------------

QCoro::Task<> PeopleController::setMemberRole(ProjectMemberRow member, QString role) {
  // Taken before the request, so a member without an id fails with nothing sent.
  const QString id = membershipId(member);
  const OwnerGuard guard(this);
  co_await passedOn(_api.people.updateMember(_projectId, id, role, std::nullopt));
  // Reached only when the service accepted the change, as a refusal throws in the line above. If a
  // refresh is already running, this returns at once and that run repeats.
  if (guard) co_await refreshMembers();
}

QCoro::Task<> PeopleController::removeMember(ProjectMemberRow member) {
  const QString id = membershipId(member);
  const OwnerGuard guard(this);
  co_await passedOn(_api.people.removeMember(_projectId, id));
  if (guard) co_await refreshMembers();
}

QCoro::Task<> PeopleController::transferOwnership(ProjectMemberRow member) {
  const OwnerGuard guard(this);
  // Works on the user id, so no membership id is required here.
  co_await passedOn(_api.projectSettings.transferOwnership(_projectId, member.userId));
  if (guard) co_await refreshMembers();
}

QCoro::Task<> PeopleController::leave() { co_await passedOn(_api.projects.leave(_projectId)); }

QCoro::Task<> PeopleController::revokeInvitation(Invitation invitation) {
  const OwnerGuard guard(this);
  co_await passedOn(_api.people.revokeInvitation(invitation.id));
  // Pending invitations are part of the member list answer, so that is what is read again.
  if (guard) co_await refreshMembers();
}

QCoro::Task<> PeopleController::resendInvitation(Invitation invitation) {
  const OwnerGuard guard(this);
  co_await passedOn(_api.people.resendInvitation(invitation.id));
  if (guard) co_await refreshMembers();
}

// ---- Invitations received ----------------------------------------------------------

QCoro::Task<std::optional<QString>> PeopleController::acceptInvitation(ReceivedInvitation invitation) {
  const OwnerGuard guard(this);
  const std::optional<QString> joined = co_await passedOn(_received->accept(std::move(invitation)));
  // The received list was read again by the accept itself; the project's own
  // lists only when there is a project (the projects home's instance has none).
  if (guard && hasProject()) startDetached(load());
  // Returned even when the controller has gone meanwhile, because the join itself went through.
  co_return joined;
}

QCoro::Task<> PeopleController::declineInvitation(ReceivedInvitation invitation) {
  co_await passedOn(_received->decline(std::move(invitation)));
}

}  // namespace quorvel

#include "moc_people_controller.cpp"
