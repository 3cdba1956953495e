#pragma once

// The endpoint group of project membership: members, roles, permission
// overrides, invitations sent and received, the invite link and recent
// activity. Holds only the shared client; calls may overlap freely.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/json.h"
#include "models/people.h"

namespace quorvel {

class ApiClient;

class PeopleApi {
 public:
  explicit PeopleApi(ApiClient& client) : _client(client) {}

  QCoro::Task<MemberList> members(QString projectId);
  QCoro::Task<ProjectMemberRow> member(QString projectId, QString userId);
  QCoro::Task<ProjectMemberRow> updateMember(QString projectId, QString userId,
                                             std::optional<QString> role = std::nullopt,
                                             std::optional<Json> overrides = std::nullopt);
  QCoro::Task<> removeMember(QString projectId, QString userId);
  QCoro::Task<RoleMatrix> roles();
  // Events without a readable time are dated by the client's clock.
  QCoro::Task<QList<ActivityEvent>> activity(QString projectId, qint64 limit = 20);
  QCoro::Task<InviteResponse> invite(QString projectId, QStringList emails, std::optional<QString> message,
                                     QString role);
  QCoro::Task<Invitation> resendInvitation(qint64 invitationId);
  QCoro::Task<> revokeInvitation(qint64 invitationId);
  QCoro::Task<QList<ReceivedInvitation>> myInvitations();
  // The joined project's id; absent when the service names none.
  QCoro::Task<std::optional<QString>> acceptInvitation(qint64 invitationId);
  QCoro::Task<> declineInvitation(qint64 invitationId);
  QCoro::Task<InviteLinkInfo> inviteLink(QString projectId);
  QCoro::Task<InviteLinkInfo> setInviteLink(QString projectId, std::optional<bool> enabled = std::nullopt,
                                            std::optional<QString> role = std::nullopt);
  QCoro::Task<InviteLinkInfo> rotateInviteLink(QString projectId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
