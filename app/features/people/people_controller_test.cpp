/*
 * Runs PeopleController and its two text helpers against a scripted service that records each
 * request. The tests assert on both sides: what was sent and how often, and what the controller
 * then shows. Timing cases are made repeatable by delayed or stalled answers, combined with
 * waiting until a request has been recorded before the next call is made. SetUp only scripts
 * answers, so a test can replace one before its first load or count requests from zero.
 */
#include "features/people/people_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The owner Ada (the user), an editor with a membership id and a member without one.
std::string membersBody(const std::string& yourRole = "owner",
                        const std::string& assignable = R"(["viewer","commenter","editor","admin"])",
                        const std::string& permissions = "[]") {
  // The role is inserted between quotes, while the other two arguments are spliced in as they are
  // and must be valid JSON arrays.
  return R"({"members":[
    {"id":"m1","user_id":"u1","email":"ada@uni.edu","name":"Ada","role":"owner","is_owner":true,"is_you":true},
    {"id":"m2","user_id":"u2","email":"bo@uni.edu","name":"Bo","role":"editor"},
    {"user_id":"u3","email":"cy@uni.edu","role":"viewer"}],
    "invitations":[{"id":7,"email":"dee@uni.edu","status":"pending"}],
    "assignable_roles":)" +
         assignable + R"(,"your_role":")" + yourRole + R"(","your_permissions":)" + permissions + "}";
}

const char* kRoles = R"({"roles":["viewer","commenter","editor","admin","owner"],
  "groups":[{"group":"Papers","rows":[{"label":"Read","roles":["viewer"]}]}]})";
const char* kLink = R"({"enabled":true,"role":"viewer","url":"https://q.example/j/abc"})";

class PeopleControllerTest : public test::ServiceTest {
 protected:
  // Nothing is loaded here. Scripting the same method and path again in a test replaces the
  // answer.
  void SetUp() override {
    service.on("GET", api("/projects/p1/members"), FixtureReply::json(200, membersBody()));
    service.on("GET", api("/roles"), FixtureReply::json(200, kRoles));
    service.on("GET", api("/projects/p1/credits"),
               FixtureReply::json(200, R"({"balance":{"available":10},"owner_pro":false})"));
    service.on("GET", api("/projects/p1/invite-link"), FixtureReply::json(200, kLink));
    service.on("GET", api("/invitations"), FixtureReply::json(200, "[]"));
  }
  // Silences the controller before the fixture's parts are destroyed.
  void TearDown() override { people.dispose(); }

  // Counts requests of any method to the path, so on a path that also takes writes it is not a
  // count of GETs alone.
  std::size_t reads(const std::string& path) const { return service.requestsTo(api(path)).size(); }
  // Gives a null Json when nothing was sent, so a comparison fails instead of reading past an
  // empty list.
  Json lastBody(const std::string& path) const {
    const auto requests = service.requestsTo(api(path));
    return requests.empty() ? Json() : Json::parse(requests.back().body);
  }

  QuorvelApi quorvelApi{client};
  // Declared after quorvelApi, which it holds by reference, so it is destroyed first.
  PeopleController people{quorvelApi, "p1"};
};

TEST(SplitInviteEmails, KeepsWholeAddressesInOrderAndDropsTheRest) {
  struct Case {
    const char* text;
    QStringList addresses;
  };
  // The cases cover mixed separators, a duplicate that must survive, and malformed addresses: no
  // dot after the @, nothing before it, and two @ signs.
  const Case cases[] = {
      {"a@x.io, b@y.org;c@z.net", {"a@x.io", "b@y.org", "c@z.net"}},
      {"  a@x.io\n\ta@x.io  ", {"a@x.io", "a@x.io"}},
      {"nodot@host, @start.io, two@@x.io, a@b@c.io, ok@uni.ac.uk", {"ok@uni.ac.uk"}},
      {" ,; \n ", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitInviteEmails(c.text), c.addresses) << c.text;
}

TEST_F(PeopleControllerTest, LoadReadsMembersRolesPlanAndTheLinkThenTheReceivedInvitations) {
  test::await(people.load());
  ASSERT_TRUE(people.members());
  EXPECT_EQ(people.members()->members.size(), 3);
  ASSERT_TRUE(people.roles());
  EXPECT_EQ(people.roles()->roles.size(), 5);
  // Compares an optional, so this passes only for an explicit false and not for a plan that was
  // never read.
  EXPECT_EQ(people.ownerPro(), false);
  ASSERT_TRUE(people.inviteLink());
  EXPECT_EQ(people.inviteLink()->url, QString("https://q.example/j/abc"));
  EXPECT_FALSE(people.loading());
  EXPECT_FALSE(people.error());
  EXPECT_EQ(people.owner()->userId, QString("u1"));
  EXPECT_EQ(people.you()->userId, QString("u1"));
  // The received invitations are started by load() but not awaited, so their request has to be
  // waited for.
  ASSERT_TRUE(test::waitUntil([&] { return reads("/invitations") == 1; }));
}

TEST_F(PeopleControllerTest, AViewerNeverReadsTheLink) {
  // The empty assignable list serves the last check: with no role to offer, no default invite role
  // is picked.
  service.on("GET", api("/projects/p1/members"), FixtureReply::json(200, membersBody("viewer", "[]")));
  test::await(people.load());
  EXPECT_FALSE(people.inviteLink());
  EXPECT_EQ(reads("/projects/p1/invite-link"), 0u);
  EXPECT_FALSE(people.canManage());
  EXPECT_FALSE(people.inviteRole()) << "nothing is assignable";
}

TEST_F(PeopleControllerTest, AFailedLinkReadKeepsMembersAndRolesAndSetsTheError) {
  // The link is the last thing load() reads, so members and roles are already stored when it
  // fails.
  service.on("GET", api("/projects/p1/invite-link"),
             FixtureReply::json(503, R"({"error":{"message":"Link service down."}})"));
  test::await(people.load());
  EXPECT_TRUE(people.members());
  EXPECT_TRUE(people.roles());
  EXPECT_EQ(people.error(), QString("Link service down."));
  EXPECT_FALSE(people.loading());
}

TEST_F(PeopleControllerTest, OnlyTheNewestLoadsAnswerIsKept) {
  // The first load's member list answers last; it must not replace the second's.
  FixtureReply slow = FixtureReply::json(200, membersBody("owner"));
  slow.delay = std::chrono::milliseconds(400);
  service.onSequence("GET", api("/projects/p1/members"),
                     {slow, FixtureReply::json(200, membersBody("viewer", "[]"))});
  auto first = people.load();
  // Makes sure the first load has taken the slow answer from the sequence. Without the wait the
  // second load might get it and the order would be reversed.
  ASSERT_TRUE(test::waitUntil([&] { return reads("/projects/p1/members") == 1; }));
  test::await(people.load());
  EXPECT_EQ(people.members()->yourRole, QString("viewer"));
  // The first load still has to finish cleanly; its answer arrives some 400 ms after the second
  // load's was stored.
  test::await(std::move(first));
  EXPECT_EQ(people.members()->yourRole, QString("viewer")) << "the older answer was dropped";
  // The overtaken load returns early without lowering the flag, so it is the newer load that has
  // done so.
  EXPECT_FALSE(people.loading());
}

TEST_F(PeopleControllerTest, RefreshesAskedForDuringARunMakeExactlyOneMoreRead) {
  test::await(people.load());
  const std::size_t before = reads("/projects/p1/members");
  FixtureReply stalled = FixtureReply::json(200, membersBody());
  // Holds the answer back until release(), which keeps the first run open for as long as the test
  // needs.
  stalled.stallBeforeHeaders = true;
  service.on("GET", api("/projects/p1/members"), stalled);
  auto running = people.refreshMembers();
  // Only when the request is recorded is the first run certainly under way.
  ASSERT_TRUE(test::waitUntil([&] { return reads("/projects/p1/members") == before + 1; }));
  auto second = people.refreshMembers();
  auto third = people.refreshMembers();
  auto fourth = people.refreshMembers();
  EXPECT_TRUE(test::finished(second) && test::finished(third) && test::finished(fourth))
      << "calls during a run complete at once";
  EXPECT_FALSE(test::finished(running));
  service.release();
  test::await(std::move(running));
  // One read for the stalled run plus one for the three later calls together.
  EXPECT_EQ(reads("/projects/p1/members"), before + 2);
}

TEST_F(PeopleControllerTest, TheDefaultInviteRoleFollowsTheAssignableRoles) {
  struct Case {
    const char* assignable;
    std::optional<QString> role;
    const char* sent;
  };
  const Case cases[] = {
      {R"(["viewer","commenter","editor"])", "commenter", "commenter"},
      {R"(["editor","viewer"])", "editor", "editor"},
      {"[]", std::nullopt, "commenter"},
  };
  service.on("POST", api("/projects/p1/invitations"), FixtureReply::json(200, R"({"outcomes":[]})"));
  for (const Case& c : cases) {
    service.on("GET", api("/projects/p1/members"),
               FixtureReply::json(200, membersBody("admin", c.assignable)));
    // A new controller for each case, because the invite role is picked once and would carry over
    // from the case before.
    PeopleController fresh(quorvelApi, "p1");
    test::await(fresh.load());
    EXPECT_EQ(fresh.inviteRole(), c.role) << c.assignable;
    (void)test::await(fresh.invite({"x@y.io"}));
    EXPECT_EQ(lastBody("/projects/p1/invitations")["role"], c.sent) << c.assignable;
    fresh.dispose();
  }
}

TEST_F(PeopleControllerTest, InviteSendsTheBodyKeepsTheNoticeAndReloads) {
  service.on(
      "POST", api("/projects/p1/invitations"),
      FixtureReply::json(200, R"({"outcomes":[{"email":"A@x.io","result":"sent"}],"notice":"Soon."})"));
  test::await(people.load());
  const std::size_t before = reads("/projects/p1/members");
  const InviteResponse answer = test::await(people.invite({"A@x.io"}, std::nullopt, QString("editor")));
  // The address is lower-cased in the parsed answer, while the body checked next keeps the capital
  // as typed.
  EXPECT_EQ(answer.sent(), QList<QString>{"a@x.io"});
  // A message that was not given is sent as null, not left out.
  EXPECT_EQ(lastBody("/projects/p1/invitations"),
            Json::parse(R"({"emails":["A@x.io"],"role":"editor","message":null})"));
  EXPECT_EQ(people.inviteNotice(), QString("Soon."));
  // No waiting needed: invite() awaits its reload before it completes.
  EXPECT_EQ(reads("/projects/p1/members"), before + 1);
  EXPECT_FALSE(people.inviting());
}

TEST_F(PeopleControllerTest, ARefusedInviteClearsInvitingAndPassesTheFailureOn) {
  service.on("POST", api("/projects/p1/invitations"),
             FixtureReply::json(403, R"({"error":{"message":"You may not invite."}})"));
  test::await(people.load());
  bool sawInviting = false;
  // The flag is up only while the request runs, so it is caught in the change signal and kept with
  // |=.
  QObject::connect(&people, &ChangeNotifier::changed, [&] { sawInviting |= people.inviting(); });
  EXPECT_ANY_THROW((void)test::await(people.invite({"a@x.io"})));
  EXPECT_TRUE(sawInviting);
  EXPECT_FALSE(people.inviting());
}

TEST(InviteTextAfterSending, OnlyTheSentTextLeavesTheDraft) {
  struct Case {
    const char* sent;
    const char* now;
    const char* left;
  };
  const Case cases[] = {
      {"a@x.io", "a@x.io", ""},
      {"a@x.io", "a@x.io, b@y.org", "b@y.org"},
      {"a@x.io,", "a@x.io,  ;b@y", "b@y"},
      {"a@x.io", "c@z.net", "c@z.net"},
      {"a@x.io, b@y.org", "a@x.io", "a@x.io"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inviteTextAfterSending(c.sent, c.now), QString(c.left)) << c.sent << " | " << c.now;
}

TEST_F(PeopleControllerTest, SendInviteSendsTheWholeAddressesAndKeepsWhatWasTypedMeanwhile) {
  service.on("POST", api("/projects/p1/invitations"),
             FixtureReply::json(200, R"({"outcomes":[{"email":"a@x.io","result":"sent"},
               {"email":"b@y.org","result":"already_member"}]})"));
  test::await(people.load());
  // Two whole addresses among an empty run, a bare word and a host without a dot. Only the two are
  // sent.
  people.setInviteText("a@x.io;,,b@y.org word c@nodot");
  // Not awaited yet: the call has taken its copy of the draft and is waiting for the service when
  // the text changes below.
  QCoro::Task<QList<InviteOutcome>> sending = people.sendInvite();
  // Typed while the request is on its way.
  people.setInviteText(people.inviteText() + ", d@later.io");
  const QList<InviteOutcome> outcomes = test::await(std::move(sending));
  ASSERT_EQ(outcomes.size(), 2);
  EXPECT_EQ(outcomes.at(1).result, QString("already_member"));
  EXPECT_EQ(lastBody("/projects/p1/invitations")["emails"], Json::parse(R"(["a@x.io","b@y.org"])"));
  // The word and the incomplete address leave the draft too, since the whole sent text is cut off
  // and not just the addresses found in it.
  EXPECT_EQ(people.inviteText(), QString("d@later.io"));
}

TEST_F(PeopleControllerTest, SendInviteOfSeparatorsOnlySendsNothing) {
  people.setInviteText(" ,; ");
  EXPECT_TRUE(test::await(people.sendInvite()).isEmpty());
  // An empty address list ends the call before any request, and the draft stays exactly as typed.
  EXPECT_EQ(reads("/projects/p1/invitations"), 0u);
  EXPECT_EQ(people.inviteText(), QString(" ,; "));
}

TEST_F(PeopleControllerTest, ARefusedLinkRoleGoesBackToTheRoleTheServiceConfirmed) {
  test::await(people.load());
  // The first change is taken slowly; the second, made while it runs, is refused.
  service.onRequest("PUT", api("/projects/p1/invite-link"), [](const test::RecordedRequest& request) {
    // Answers by the role in the body, so the outcome does not depend on which request arrives
    // first.
    const Json body = Json::parse(request.body);
    if (body.value("role", "") == "commenter") {
      FixtureReply taken = FixtureReply::json(200, R"({"enabled":true,"role":"commenter","url":"u"})");
      // Long enough for the second change to be refused while the first is still out.
      taken.delay = std::chrono::milliseconds(400);
      return taken;
    }
    return FixtureReply::json(403, R"({"error":{"message":"Not allowed."}})");
  });
  auto first = people.setInviteLinkRole("commenter");
  EXPECT_EQ(people.inviteLink()->role, QString("commenter")) << "shown at once";
  // This is the newest change, so its refusal is what resets the shown role.
  EXPECT_ANY_THROW(test::await(people.setInviteLinkRole("editor")));
  EXPECT_EQ(people.inviteLink()->role, QString("viewer"))
      << "not the commenter role the service had not confirmed yet";
  test::await(std::move(first));
  // The first change is older, but with no role change left in flight its accepted answer is
  // shown.
  EXPECT_EQ(people.inviteLink()->role, QString("commenter")) << "the service's last word once none runs";
}

TEST_F(PeopleControllerTest, LinkChangesWithoutALinkOrToTheSameRoleSendNothing) {
  int changes = 0;
  QObject::connect(&people, &ChangeNotifier::changed, [&] { ++changes; });
  // load() has not run, so there is no link whose role could change.
  test::await(people.setInviteLinkRole("commenter"));
  EXPECT_EQ(changes, 0);
  service.on("PUT", api("/projects/p1/invite-link"), FixtureReply::json(200, kLink));
  test::await(people.toggleInviteLink());
  // A missing link counts as off, so the toggle asks for on. No role is sent along.
  EXPECT_EQ(lastBody("/projects/p1/invite-link"), Json::parse(R"({"enabled":true})"));
  const std::size_t puts = service.requestsTo(api("/projects/p1/invite-link")).size();
  changes = 0;
  // The toggle's answer brought in a link with the role viewer, so this asks for what is already
  // there.
  test::await(people.setInviteLinkRole("viewer"));
  EXPECT_EQ(service.requestsTo(api("/projects/p1/invite-link")).size(), puts);
  EXPECT_EQ(changes, 0);
}

TEST_F(PeopleControllerTest, WhoMayBeEditedAndWhatAnOwnerMay) {
  test::await(people.load());
  // Refers to the list held by the controller, so nothing that replaces it may run before the
  // checks are done.
  const auto& rows = people.members()->members;
  EXPECT_FALSE(people.canEditMember(rows[0])) << "the user, the owner";
  EXPECT_TRUE(people.canEditMember(rows[1]));
  EXPECT_FALSE(people.canEditMember(rows[2])) << "no membership id";
  EXPECT_TRUE(people.canManage() && people.canInvite() && people.canManageLink())
      << "an owner holds every right with an empty list";
}

TEST_F(PeopleControllerTest, AMemberWithoutMembershipIdFailsBeforeAnyRequest) {
  test::await(people.load());
  const ProjectMemberRow nobody = people.members()->members[2];
  // The load leaves the invitation read running. If it were recorded after the count below, the
  // final comparison would fail for the wrong reason.
  ASSERT_TRUE(test::waitUntil([&] { return reads("/invitations") == 1; }));
  const std::size_t before = service.requestCount();
  try {
    test::await(people.removeMember(nobody));
    // Reports a call that returned normally; without it the test would pass when nothing is
    // thrown.
    ADD_FAILURE() << "the removal went through";
  } catch (const std::logic_error& error) {
    // The type and text show that the exception came from the controller's own check and not from
    // the service.
    EXPECT_STREQ(error.what(), "cy@uni.edu has no membership id");
  }
  EXPECT_ANY_THROW(test::await(people.setMemberRole(nobody, "editor")));
  EXPECT_EQ(service.requestCount(), before);
}

TEST_F(PeopleControllerTest, MemberChangesSendTheirRequestsThenReadTheMembers) {
  service.on("PATCH", api("/projects/p1/members/m2"), FixtureReply::json(200, R"({"id":"m2"})"));
  service.on("DELETE", api("/projects/p1/members/m2"), FixtureReply::json(204, ""));
  service.on("POST", api("/projects/p1/transfer-ownership"), FixtureReply::json(200, "{}"));
  service.on("POST", api("/invitations/7/resend"), FixtureReply::json(200, R"({"id":7})"));
  service.on("DELETE", api("/invitations/7"), FixtureReply::json(204, ""));
  test::await(people.load());
  // Copies, because each change below is followed by a refresh that replaces the list they come
  // from.
  const ProjectMemberRow bo = people.members()->members[1];
  const Invitation dee = people.members()->invitations[0];
  std::size_t reads0 = reads("/projects/p1/members");
  test::await(people.setMemberRole(bo, "admin"));
  // Checked before the removal, which uses the same path and would become the last request there.
  // Only the role is sent, without any overrides.
  EXPECT_EQ(lastBody("/projects/p1/members/m2"), Json::parse(R"({"role":"admin"})"));
  test::await(people.transferOwnership(bo));
  // Ownership goes by user id u2, while the other member changes use the membership id m2.
  EXPECT_EQ(lastBody("/projects/p1/transfer-ownership"), Json::parse(R"({"user_id":"u2"})"));
  test::await(people.removeMember(bo));
  test::await(people.resendInvitation(dee));
  test::await(people.revokeInvitation(dee));
  // Each of the five changes awaits one member read, and as they run one after another none of
  // them are merged.
  EXPECT_EQ(reads("/projects/p1/members"), reads0 + 5);
}

TEST_F(PeopleControllerTest, ARefusedRemovalPassesTheServicesRefusalOn) {
  service.on("DELETE", api("/projects/p1/members/m2"),
             FixtureReply::json(403, R"({"error":{"message":"Viewers cannot remove members."}})"));
  test::await(people.load());
  try {
    test::await(people.removeMember(people.members()->members[1]));
    ADD_FAILURE() << "the refusal was not passed on";
  } catch (...) {
    // The service's own wording must still be readable from the exception after it has been logged
    // and passed on.
    EXPECT_EQ(apiErrorMessage(std::current_exception()), QString("Viewers cannot remove members."));
  }
}

TEST_F(PeopleControllerTest, AFailedFirstActivityReadLeavesAnEmptyList) {
  service.on("GET", api("/projects/p1/activity"), FixtureReply::json(500, "{}"));
  // No load is needed first: the activity read depends only on the project id.
  test::await(people.refreshActivity());
  // A set but empty list tells views that the waiting is over, where an unset one would mean
  // nothing has come yet.
  ASSERT_TRUE(people.activity());
  EXPECT_TRUE(people.activity()->isEmpty());
  EXPECT_EQ(service.requestsTo(api("/projects/p1/activity")).back().paramValues("limit"),
            std::vector<std::string>{"12"});
}

TEST_F(PeopleControllerTest, AfterDisposeRefreshesSendNothingAndNothingNotifies) {
  int changes = 0;
  QObject::connect(&people, &ChangeNotifier::changed, [&] { ++changes; });
  // Disposed before any request, so the count below has to be exactly zero.
  people.dispose();
  test::await(people.refreshMembers());
  test::await(people.refreshActivity());
  EXPECT_EQ(service.requestCount(), 0u);
  EXPECT_EQ(changes, 0);
}

TEST_F(PeopleControllerTest, AcceptingWithoutAProjectReadsNoMembers) {
  // The first answer is for loadReceived(), the second for the re-read that follows the
  // acceptance.
  service.onSequence(
      "GET", api("/invitations"),
      {FixtureReply::json(200, R"([{"id":3,"project_name":"Graphs"}])"), FixtureReply::json(200, "[]")});
  service.on("POST", api("/invitations/3/accept"), FixtureReply::json(200, R"({"project_id":"p-graphs"})"));
  // The empty project id is the case under test: such an instance serves received invitations
  // only.
  PeopleController home(quorvelApi, "");
  test::await(home.loadReceived());
  ASSERT_EQ(home.received().size(), 1);
  const auto joined = test::await(home.acceptInvitation(home.received().first()));
  EXPECT_EQ(joined, QString("p-graphs"));
  EXPECT_TRUE(home.received().isEmpty());
  // Gives a project load that was wrongly started in the background the chance to send its request
  // before the paths are searched.
  QCoreApplication::processEvents();
  for (const auto& request : service.requests())
    EXPECT_EQ(request.path.find("/members"), std::string::npos) << request.path;
  test::await(home.load());
  // With an empty id the path would have two slashes in a row, so this is where a member read
  // would show up.
  EXPECT_EQ(service.requestsTo(api("/projects//members")).size(), 0u);
  home.dispose();
}

}  // namespace
}  // namespace quorvel
