#pragma once

// The membership of one open project and every membership operation: the
// members with the user's own role and rights, the role matrix, the invite
// link, the owner's plan and the recent activity; inviting, changing and
// removing members, offering ownership, leaving, the link and the pending
// invitations; and the invitations the user received, which it leaves to the
// one ReceivedInvitationsController.
//
// Reads never fail to their caller: they log, and a first load keeps its
// message in error(). Writes pass their failure on. Re-reads asked for by
// live events are coalesced: a members or activity refresh asked for while
// one runs makes exactly one more run, and the asking call completes at once.
// Only the newest answer of each read is kept, so a slow older answer never
// overwrites a newer one. A project id that is empty (the projects home's
// instance, for received invitations only) never reads the project.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "models/change_notifier.h"
#include "models/people.h"

namespace quorvel {

class QuorvelApi;
class ReceivedInvitationsController;

// The addresses of a typed text: split at runs of commas, semicolons and
// white space, trimmed, and only whole addresses kept, in order, duplicates
// included.
QStringList splitInviteEmails(const QString& text);

// The draft left once `sent` went out while the field came to hold `now`:
// what was typed after the sent text stays (without the separators that
// joined it on); a draft rewritten meanwhile stays whole.
QString inviteTextAfterSending(const QString& sent, const QString& now);

// Runs an action so that calls made while it runs cause exactly one further
// run; those calls complete at once, the starting call after the last run.
class CoalescedRun : public QObject {
  Q_OBJECT
 public:
  CoalescedRun(std::function<QCoro::Task<>()> action, QObject* parent);
  QCoro::Task<> call();
  [[nodiscard]] bool running() const { return _running; }

 private:
  std::function<QCoro::Task<>()> _action;
  bool _running = false;
  bool _again = false;
};

class PeopleController : public ChangeNotifier {
  Q_OBJECT

 public:
  PeopleController(QuorvelApi& api, QString projectId, QObject* parent = nullptr);
  ~PeopleController() override;

  // Members and roles together, then the owner's plan, then the link when
  // the user may manage it; then the received invitations, not awaited.
  QCoro::Task<> load();
  QCoro::Task<> loadReceived();
  QCoro::Task<> refreshMembers();
  QCoro::Task<> refreshActivity();
  // The last 20 events, for the caller alone; a failure passes on.
  QCoro::Task<QList<ActivityEvent>> loadActivity();

  // The role sent is `role`, else the default invite role, else the first
  // fitting assignable role, else "commenter". Reloads after the request.
  QCoro::Task<InviteResponse> invite(QStringList emails, std::optional<QString> message = std::nullopt,
                                     std::optional<QString> role = std::nullopt);
  // Invites the addresses of the draft text; none sends nothing. Only the
  // text that was sent leaves the draft.
  QCoro::Task<QList<InviteOutcome>> sendInvite();
  void setInviteText(const QString& text);

  QCoro::Task<> toggleInviteLink();
  // Shown at once; a refusal puts back the role the service last confirmed.
  QCoro::Task<> setInviteLinkRole(QString role);
  QCoro::Task<> rotateInviteLink();

  QCoro::Task<> setMemberRole(ProjectMemberRow member, QString role);
  QCoro::Task<> removeMember(ProjectMemberRow member);
  QCoro::Task<> transferOwnership(ProjectMemberRow member);
  QCoro::Task<> leave();
  QCoro::Task<> revokeInvitation(Invitation invitation);
  QCoro::Task<> resendInvitation(Invitation invitation);
  QCoro::Task<std::optional<QString>> acceptInvitation(ReceivedInvitation invitation);
  QCoro::Task<> declineInvitation(ReceivedInvitation invitation);

  void dispose();

  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<MemberList>& members() const { return _members; }
  [[nodiscard]] const std::optional<RoleMatrix>& roles() const { return _roles; }
  [[nodiscard]] const std::optional<InviteLinkInfo>& inviteLink() const { return _inviteLink; }
  [[nodiscard]] const QString& inviteText() const { return _inviteText; }
  [[nodiscard]] const std::optional<QString>& inviteRole() const { return _inviteRole; }
  [[nodiscard]] bool inviting() const { return _inviting; }
  [[nodiscard]] std::optional<bool> ownerPro() const { return _ownerPro; }
  [[nodiscard]] const std::optional<QString>& inviteNotice() const { return _inviteNotice; }
  [[nodiscard]] const std::optional<QList<ActivityEvent>>& activity() const { return _activity; }
  [[nodiscard]] const QList<ReceivedInvitation>& received() const;
  [[nodiscard]] bool disposed() const { return _disposed; }

  [[nodiscard]] bool canManage() const { return _members && _members->canManage(); }
  [[nodiscard]] bool canInvite() const { return _members && _members->canInvite(); }
  [[nodiscard]] bool canManageLink() const { return _members && _members->canManageLink(); }
  [[nodiscard]] bool isOwner() const { return _members && _members->isOwner(); }
  [[nodiscard]] std::optional<ProjectMemberRow> owner() const;
  [[nodiscard]] std::optional<ProjectMemberRow> you() const;
  // A manager may edit anyone but themselves and the owner, given a membership id.
  [[nodiscard]] bool canEditMember(const ProjectMemberRow& member) const;

  // "commenter" when assignable, else the first assignable role, else none.
  [[nodiscard]] std::optional<QString> defaultRole() const;

  [[nodiscard]] QuorvelApi& api() const { return _api; }

 private:
  void notify();
  [[nodiscard]] bool hasProject() const { return !_projectId.isEmpty(); }
  QCoro::Task<> readMembers();
  QCoro::Task<> readActivity();
  QCoro::Task<> readOwnerPlan();
  // Keeps the member list of the request numbered `ticket` unless a newer
  // one was kept already.
  bool keepMembers(qint64 ticket, MemberList members);
  void keepConfirmedLink(InviteLinkInfo link);

  QuorvelApi& _api;
  QString _projectId;
  bool _loading = false;
  std::optional<QString> _error;
  std::optional<MemberList> _members;
  std::optional<RoleMatrix> _roles;
  std::optional<InviteLinkInfo> _inviteLink;
  // The link as the service last answered it; what a refused change goes back to.
  std::optional<InviteLinkInfo> _confirmedLink;
  QString _inviteText;
  std::optional<QString> _inviteRole;
  bool _inviting = false;
  std::optional<bool> _ownerPro;
  std::optional<QString> _inviteNotice;
  std::optional<QList<ActivityEvent>> _activity;
  bool _disposed = false;

  // Request numbers: a newer load, members read, activity read or link
  // change makes the older one's answer stale.
  qint64 _loadGeneration = 0;
  qint64 _membersIssued = 0;
  qint64 _membersKept = 0;
  qint64 _activityGeneration = 0;
  qint64 _linkGeneration = 0;
  int _linkRolesInFlight = 0;

  CoalescedRun* _membersRead = nullptr;
  CoalescedRun* _activityRead = nullptr;
  ReceivedInvitationsController* _received = nullptr;
};

}  // namespace quorvel
