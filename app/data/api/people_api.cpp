#include "data/api/people_api.h"

#include "data/api/endpoint_support.h"
#include "data/api_client.h"
#include "models/json_helpers.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

// ---- PeopleApi ---------------------------------------------------------------------

QCoro::Task<MemberList> PeopleApi::members(QString projectId) {
  co_return co_await endpoint::getValue<MemberList>(_client, apiPath("/projects/", projectId, "/members"));
}

QCoro::Task<ProjectMemberRow> PeopleApi::member(QString projectId, QString userId) {
  co_return co_await endpoint::getValue<ProjectMemberRow>(
      _client, apiPath("/projects/", projectId, "/members/", userId));
}

QCoro::Task<ProjectMemberRow> PeopleApi::updateMember(QString projectId, QString userId,
                                                      std::optional<QString> role,
                                                      std::optional<Json> overrides) {
  Json body = Fields().setWhenGiven("role", role).setWhenGiven("overrides", overrides).json();
  co_return co_await endpoint::sendValue<ProjectMemberRow>(
      _client, verb::patch, apiPath("/projects/", projectId, "/members/", userId), std::move(body));
}

QCoro::Task<> PeopleApi::removeMember(QString projectId, QString userId) {
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/projects/", projectId, "/members/", userId));
}

QCoro::Task<RoleMatrix> PeopleApi::roles() {
  co_return co_await endpoint::getValue<RoleMatrix>(_client, QStringLiteral("/roles"));
}

QCoro::Task<QList<ActivityEvent>> PeopleApi::activity(QString projectId, qint64 limit) {
  Json query = Fields().set("limit", limit).json();
  const QList<Json> entries =
      co_await _client.getList(apiPath("/projects/", projectId, "/activity"), std::move(query));
  const QDateTime now = _client.clock().now();
  QList<ActivityEvent> events;
  events.reserve(entries.size());
  for (const Json& entry : entries) events.append(ActivityEvent::fromJson(shareJson(entry), now));
  co_return events;
}

QCoro::Task<InviteResponse> PeopleApi::invite(QString projectId, QStringList emails,
                                              std::optional<QString> message, QString role) {
  Json body = Fields().set("emails", emails).set("role", role).set("message", message).json();
  co_return co_await endpoint::sendValue<InviteResponse>(
      _client, verb::post, apiPath("/projects/", projectId, "/invitations"), std::move(body));
}

QCoro::Task<Invitation> PeopleApi::resendInvitation(qint64 invitationId) {
  co_return co_await endpoint::sendValue<Invitation>(
      _client, verb::post, apiPath("/invitations/", invitationId, "/resend"), Json::object());
}

QCoro::Task<> PeopleApi::revokeInvitation(qint64 invitationId) {
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/invitations/", invitationId));
}

QCoro::Task<QList<ReceivedInvitation>> PeopleApi::myInvitations() {
  co_return co_await endpoint::getValues<ReceivedInvitation>(_client, QStringLiteral("/invitations"));
}

QCoro::Task<std::optional<QString>> PeopleApi::acceptInvitation(qint64 invitationId) {
  const Json answer = co_await endpoint::sendObject(
      _client, verb::post, apiPath("/invitations/", invitationId, "/accept"), Json::object());
  const auto it = answer.find("project_id");
  if (it == answer.end()) co_return std::nullopt;
  co_return jsonString(*it);
}

QCoro::Task<> PeopleApi::declineInvitation(qint64 invitationId) {
  co_await endpoint::sendOnly(_client, verb::post, apiPath("/invitations/", invitationId, "/decline"),
                              Json::object());
}

QCoro::Task<InviteLinkInfo> PeopleApi::inviteLink(QString projectId) {
  co_return co_await endpoint::getValue<InviteLinkInfo>(_client,
                                                        apiPath("/projects/", projectId, "/invite-link"));
}

QCoro::Task<InviteLinkInfo> PeopleApi::setInviteLink(QString projectId, std::optional<bool> enabled,
                                                     std::optional<QString> role) {
  Json body = Fields().setWhenGiven("enabled", enabled).setWhenGiven("role", role).json();
  co_return co_await endpoint::sendValue<InviteLinkInfo>(
      _client, verb::put, apiPath("/projects/", projectId, "/invite-link"), std::move(body));
}

QCoro::Task<InviteLinkInfo> PeopleApi::rotateInviteLink(QString projectId) {
  co_return co_await endpoint::sendValue<InviteLinkInfo>(
      _client, verb::post, apiPath("/projects/", projectId, "/invite-link/rotate"), Json::object());
}

}  // namespace quorvel
