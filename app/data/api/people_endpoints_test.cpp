// The people and project settings operations against the scripted service,
// and the failures they pass on unchanged.

#include <gtest/gtest.h>

#include <string>

#include "data/api/endpoint_support.h"
#include "data/api/endpoint_table_test.h"
#include "data/request_failure.h"
#include "models/json_helpers.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::ok;
using test::str;

const std::string memberJson =
    R"({"id": "m1", "user_id": "u1", "email": "ada@example.org", "role": "editor", "override_count": 2})";

std::string memberOf(const ProjectMemberRow& member) {
  return str(member.userId) + ":" + str(member.role) + ":" + std::to_string(member.overrideCount);
}

std::string linkOf(const InviteLinkInfo& link) {
  return std::string(link.enabled ? "on" : "off") + ":" + str(link.role) + ":" + str(link.url.value_or("-"));
}

const EndpointCase peopleCases[] = {
    {"members", "GET", "/projects/p/members",
     ok(R"({"members": [)" + memberJson + R"(], "invitations": [{"id": 7, "email": "bo@example.org"}],
           "your_role": "admin", "your_permissions": ["members.invite"]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const MemberList list = co_await a.people.members("p");
       co_return std::to_string(list.members.size()) + "," + std::to_string(list.invitations.value(0).id) +
           "," + str(list.yourRole) + "," + (list.canInvite() ? "invite" : "-");
     },
     "/projects/p/members", "", "1,7,admin,invite"},
    {"member", "GET", "/projects/p/members/u 1", ok(memberJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return memberOf(co_await a.people.member("p", "u 1"));
     },
     "/projects/p/members/u%201", "", "u1:editor:2"},
    {"updateMemberRoleOnly", "PATCH", "/projects/p/members/u1", ok(memberJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return memberOf(co_await a.people.updateMember("p", "u1", QStringLiteral("editor")));
     },
     "/projects/p/members/u1", R"({"role":"editor"})", "u1:editor:2"},
    {"updateMemberOverridesOnly", "PATCH", "/projects/p/members/u1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const Json overrides = Json::parse(R"({"credits.spend": false})");
       co_return memberOf(co_await a.people.updateMember("p", "u1", std::nullopt, overrides));
     },
     "/projects/p/members/u1", R"({"overrides":{"credits.spend":false}})", ":viewer:0"},
    {"updateMemberNothing", "PATCH", "/projects/p/members/u1", ok(memberJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return memberOf(co_await a.people.updateMember("p", "u1"));
     },
     "/projects/p/members/u1", "{}", "u1:editor:2"},
    {"removeMember", "DELETE", "/projects/p/members/u1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.people.removeMember("p", "u1");
       co_return "done";
     },
     "/projects/p/members/u1", "", "done"},
    {"roles", "GET", "/roles",
     ok(R"({"roles": ["owner", "editor"], "groups": [{"group": "Library", "rows": [{"label": "Add papers"}]}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const RoleMatrix matrix = co_await a.people.roles();
       co_return str(matrix.roles.join(',')) + "," + str(matrix.groups.value(0).group) + "," +
           std::to_string(matrix.groups.value(0).rows.size());
     },
     "/roles", "", "owner,editor,Library,1"},
    {"activityWithDefaultLimit", "GET", "/projects/p/activity",
     ok(R"([{"actor_name": "Ada", "what": "added a paper", "created_at": "2026-03-01T10:00:00Z"}, {"what": "left"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       std::string out;
       for (const ActivityEvent& event : co_await a.people.activity("p")) {
         out += str(event.actorName) + " " + str(event.what) + ";";
       }
       co_return out;
     },
     "/projects/p/activity?limit=20", "", "Ada added a paper;Someone left;"},
    {"activityWithLimit", "GET", "/projects/p/activity", FixtureReply::json(200, ""),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return std::to_string((co_await a.people.activity("p", 5)).size());
     },
     "/projects/p/activity?limit=5", "", "0"},
    {"inviteWithoutMessageSendsNull", "POST", "/projects/p/invitations",
     ok(R"({"outcomes": [{"email": "Ada@Example.org", "result": "sent"}, {"email": "bo@example.org", "result": "member"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const InviteResponse response = co_await a.people.invite("p",
                                                                QStringList() << "Ada@Example.org"
                                                                              << "bo@example.org",
                                                                std::nullopt, "editor");
       co_return str(response.sent().join(','));
     },
     "/projects/p/invitations",
     R"({"emails":["Ada@Example.org","bo@example.org"],"role":"editor","message":null})", "ada@example.org"},
    {"inviteWithMessage", "POST", "/projects/p/invitations", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const InviteResponse response = co_await a.people.invite("p", QStringList() << "c@example.org",
                                                                QStringLiteral("Join us"), "viewer");
       co_return std::to_string(response.outcomes.size());
     },
     "/projects/p/invitations", R"({"emails":["c@example.org"],"role":"viewer","message":"Join us"})", "0"},
    {"resendInvitation", "POST", "/invitations/7/resend", ok(R"({"id": 7, "email": "bo@example.org"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const Invitation invitation = co_await a.people.resendInvitation(7);
       co_return std::to_string(invitation.id) + "," + str(invitation.email) + "," + str(invitation.status);
     },
     "/invitations/7/resend", "{}", "7,bo@example.org,pending"},
    {"revokeInvitation", "DELETE", "/invitations/7", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.people.revokeInvitation(7);
       co_return "done";
     },
     "/invitations/7", "", "done"},
    {"myInvitations", "GET", "/invitations", ok(R"([{"id": 3, "project_name": "Graphs"}, {"id": 4}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       std::string out;
       for (const ReceivedInvitation& invitation : co_await a.people.myInvitations()) {
         out += std::to_string(invitation.id) + " " + str(invitation.projectName) + ";";
       }
       co_return out;
     },
     "/invitations", "", "3 Graphs;4 Untitled project;"},
    {"acceptInvitation", "POST", "/invitations/3/accept", ok(R"({"project_id": "p9"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return str((co_await a.people.acceptInvitation(3)).value_or("absent"));
     },
     "/invitations/3/accept", "{}", "p9"},
    {"acceptInvitationNumericProject", "POST", "/invitations/3/accept", ok(R"({"project_id": 42})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return str((co_await a.people.acceptInvitation(3)).value_or("absent"));
     },
     "/invitations/3/accept", "{}", "42"},
    {"acceptInvitationEmptyProject", "POST", "/invitations/3/accept", ok(R"({"project_id": ""})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return str((co_await a.people.acceptInvitation(3)).value_or("absent"));
     },
     "/invitations/3/accept", "{}", "absent"},
    {"acceptInvitationWithoutProject", "POST", "/invitations/3/accept", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return str((co_await a.people.acceptInvitation(3)).value_or("absent"));
     },
     "/invitations/3/accept", "{}", "absent"},
    {"declineInvitation", "POST", "/invitations/3/decline", ok(R"({"declined": true})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.people.declineInvitation(3);
       co_return "done";
     },
     "/invitations/3/decline", "{}", "done"},
    {"inviteLink", "GET", "/projects/p/invite-link",
     ok(R"({"enabled": true, "role": "commenter", "url": "https://quorvel.example/j/abc"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return linkOf(co_await a.people.inviteLink("p")); },
     "/projects/p/invite-link", "", "on:commenter:https://quorvel.example/j/abc"},
    {"setInviteLinkNothing", "PUT", "/projects/p/invite-link", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return linkOf(co_await a.people.setInviteLink("p"));
     },
     "/projects/p/invite-link", "{}", "off:viewer:-"},
    {"setInviteLinkBoth", "PUT", "/projects/p/invite-link", ok(R"({"enabled": false, "role": "editor"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return linkOf(co_await a.people.setInviteLink("p", false, QStringLiteral("editor")));
     },
     "/projects/p/invite-link", R"({"enabled":false,"role":"editor"})", "off:editor:-"},
    {"rotateInviteLink", "POST", "/projects/p/invite-link/rotate",
     ok(R"({"enabled": true, "role": "viewer", "url": "https://quorvel.example/j/new"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return linkOf(co_await a.people.rotateInviteLink("p"));
     },
     "/projects/p/invite-link/rotate", "{}", "on:viewer:https://quorvel.example/j/new"},
};

INSTANTIATE_TEST_SUITE_P(People, EndpointTable, ::testing::ValuesIn(peopleCases), test::CaseName());

const std::string settingsJson =
    R"({"version": 4, "visibility": "private", "settings": {"summaryDepth": "deep"},
        "keywords": [{"id": "k1", "keyword": "graphs"}], "monthly_credit_cap": 500})";

std::string settingsOf(const ProjectSettingsState& state) {
  return std::to_string(state.version) + ":" + str(state.visibility) + ":" +
         str(state.values.summaryDepth()) + ":" + std::to_string(state.keywords.size()) + ":" +
         (state.monthlyCreditCap ? std::to_string(*state.monthlyCreditCap) : "none");
}

const EndpointCase settingsCases[] = {
    {"get", "GET", "/projects/p/settings", ok(settingsJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return settingsOf(co_await a.projectSettings.get("p"));
     },
     "/projects/p/settings", "", "4:private:deep:1:500"},
    {"patchVersionOnly", "PATCH", "/projects/p/settings", ok(settingsJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return settingsOf(co_await a.projectSettings.patch("p", 3));
     },
     "/projects/p/settings", R"({"version":3})", "4:private:deep:1:500"},
    {"patchSettingsAndCap", "PATCH", "/projects/p/settings", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const Json settings = Json::parse(R"({"summaryDepth": "brief"})");
       co_return settingsOf(co_await a.projectSettings.patch("p", 3, settings, 200));
     },
     "/projects/p/settings", R"({"version":3,"settings":{"summaryDepth":"brief"},"monthly_credit_cap":200})",
     "1:team:standard:0:none"},
    {"patchCapOnly", "PATCH", "/projects/p/settings", ok(settingsJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return settingsOf(co_await a.projectSettings.patch("p", 3, std::nullopt, 0));
     },
     "/projects/p/settings", R"({"version":3,"monthly_credit_cap":0})", "4:private:deep:1:500"},
    {"updateProjectInOrder", "PATCH", "/projects/p", ok(R"({"id": "p", "name": "N"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return (
           co_await a.projectSettings.updateProject("p", QStringLiteral("N"), QStringLiteral("D"), true))
           .dump();
     },
     "/projects/p", R"({"name":"N","description":"D","is_archived":true})", R"({"id":"p","name":"N"})"},
    {"updateProjectNothing", "PATCH", "/projects/p", ok("[1]"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return (co_await a.projectSettings.updateProject("p")).dump();
     },
     "/projects/p", "{}", "{}"},
    {"setVisibility", "PUT", "/projects/p/visibility", ok(settingsJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return settingsOf(co_await a.projectSettings.setVisibility("p", "private"));
     },
     "/projects/p/visibility", R"({"visibility":"private"})", "4:private:deep:1:500"},
    {"keywords", "GET", "/projects/p/keywords",
     ok(R"([{"id": "k1", "keyword": "graphs"}, {"id": "k2", "keyword": "nets"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       std::string out;
       for (const ProjectKeyword& keyword : co_await a.projectSettings.keywords("p")) {
         out += str(keyword.id) + "=" + str(keyword.keyword) + ";";
       }
       co_return out;
     },
     "/projects/p/keywords", "", "k1=graphs;k2=nets;"},
    {"addKeyword", "POST", "/projects/p/keywords", ok(R"({"id": "k3", "keyword": "trees"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const ProjectKeyword keyword = co_await a.projectSettings.addKeyword("p", "trees");
       co_return str(keyword.id) + "=" + str(keyword.keyword);
     },
     "/projects/p/keywords", R"({"keyword":"trees"})", "k3=trees"},
    {"removeKeyword", "DELETE", "/projects/p/keywords/k 3", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.projectSettings.removeKeyword("p", "k 3");
       co_return "done";
     },
     "/projects/p/keywords/k%203", "", "done"},
    {"membersForTransfer", "GET", "/projects/p/members",
     ok(R"({"members": [{"user_id": "u1"}, 3, {"user_id": "u2"}], "your_role": "owner"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       std::string out;
       for (const Json& member : co_await a.projectSettings.membersForTransfer("p"))
         out += member.dump() + ";";
       co_return out;
     },
     "/projects/p/members", "", R"({"user_id":"u1"};{"user_id":"u2"};)"},
    {"membersForTransferWithoutMembers", "GET", "/projects/p/members", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return std::to_string((co_await a.projectSettings.membersForTransfer("p")).size());
     },
     "/projects/p/members", "", "0"},
    {"transferOwnership", "POST", "/projects/p/transfer-ownership", ok(R"({"status": "offered"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return (co_await a.projectSettings.transferOwnership("p", "u2")).dump();
     },
     "/projects/p/transfer-ownership", R"({"user_id":"u2"})", R"({"status":"offered"})"},
    {"deleteProject", "DELETE", "/projects/p", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.projectSettings.deleteProject("p");
       co_return "done";
     },
     "/projects/p", "", "done"},
};

INSTANTIATE_TEST_SUITE_P(ProjectSettings, EndpointTable, ::testing::ValuesIn(settingsCases),
                         test::CaseName());

class ProjectSettingsFailures : public test::ServiceTest {};

// A write against a version that is no longer current reaches the caller as
// the service's 409, sent once: recovering is the caller's decision.
TEST_F(ProjectSettingsFailures, StaleVersionIsPassedOnWithoutRetry) {
  service.on(
      "PATCH", api("/projects/p/settings"),
      FixtureReply::json(409, R"({"error": {"code": "version_conflict", "message": "Settings changed."}})"));
  QuorvelApi quorvel(client);
  try {
    (void)test::await(quorvel.projectSettings.patch("p", 3));
    FAIL() << "the stale write succeeded";
  } catch (const RequestFailure& failure) {
    EXPECT_EQ(failure.statusCode(), 409);
    const auto exception = endpoint::apiExceptionOf(std::current_exception());
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception->message(), QStringLiteral("Settings changed."));
  }
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(ProjectSettingsFailures, MembersThatAreNotAListFail) {
  service.on("GET", api("/projects/p/members"), test::ok(R"({"members": {"u1": {}}})"));
  QuorvelApi quorvel(client);
  EXPECT_THROW((void)test::await(quorvel.projectSettings.membersForTransfer("p")), JsonTypeError);
}

TEST_F(ProjectSettingsFailures, ListsWithANonObjectElementFail) {
  service.on("GET", api("/projects/p/keywords"), test::ok(R"([{"id": "k1"}, "k2"])"));
  service.on("GET", api("/invitations"), test::ok(R"({"data": []})"));
  QuorvelApi quorvel(client);
  EXPECT_THROW((void)test::await(quorvel.projectSettings.keywords("p")), JsonTypeError);
  EXPECT_THROW((void)test::await(quorvel.people.myInvitations()), JsonTypeError);
}

}  // namespace
}  // namespace quorvel
