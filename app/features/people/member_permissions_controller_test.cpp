/*
 * Drives a MemberPermissionsController through its public calls against scripted HTTP answers,
 * with a real PeopleController supplying the manager's side. SetUp loads both, so a test starts
 * from Bo's four permissions on screen and scripts only the answer it wants changed. The checks
 * then look at two ends: the JSON body that went out, and the state and status line the panel
 * shows afterwards.
 */
#include "features/people/member_permissions_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/people/people_controller.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// An admin who holds "papers.add" and "members.manage" but not "credits.spend".
const char* kMembers = R"({"members":[{"id":"m2","user_id":"u2","email":"bo@uni.edu","role":"editor"}],
  "your_role":"admin","your_permissions":["members.manage","papers.add"]})";

// The titles run A, A, B, A on purpose, so that the last A is cut off from the first two. Two rows
// are overrides, one the manager holds (papers.add) and one they do not (credits.spend). Tests
// address the rows by position, so a new row belongs at the end.
const char* kBo =
    R"({"id":"m2","user_id":"u2","email":"bo@uni.edu","name":"Bo","role":"editor","permissions":[
  {"key":"papers.add","label":"Add papers","group":"A","granted":false,"is_override":true,"grantable":true},
  {"key":"papers.delete","label":"Delete papers","group":"A","granted":true,"grantable":true},
  {"key":"credits.spend","label":"Spend credits","group":"B","granted":true,"is_override":true,"grantable":true},
  {"key":"project.delete","label":"Delete project","group":"A","granted":false,"grantable":false}]})";

class MemberPermissionsTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    service.on("GET", api("/projects/p1/members"), FixtureReply::json(200, kMembers));
    service.on("GET", api("/roles"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/invitations"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/projects/p1/members/m2"), FixtureReply::json(200, kBo));
    // The project's members come first because that answer carries the manager's role and rights,
    // which the panel's permission checks are tested against.
    test::await(people.load());
    test::await(panel.load());
  }
  void TearDown() override {
    // The panel holds a pointer to people, so it is shut down before it.
    panel.dispose();
    people.dispose();
  }
  // Valid only once a member has been read. The reference points into the panel's current member,
  // so it must not be kept across a load or a save.
  const PermissionState& key(int index) const { return panel.member()->permissions[index]; }

  QuorvelApi quorvelApi{client};
  PeopleController people{quorvelApi, "p1"};
  // Declared after people and therefore destroyed before it.
  MemberPermissionsController panel{"m2", people};
};

TEST_F(MemberPermissionsTest, AdjacentTitlesGroupAndTitlesApartStayApart) {
  const QList<PermissionGroup> groups = panel.groups();
  // Four permissions in the order A, A, B, A give groups of 2, 1 and 1; sorting or merging by
  // title would give two.
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].group, QString("A"));
  EXPECT_EQ(groups[0].keys.size(), 2);
  EXPECT_EQ(groups[1].group, QString("B"));
  EXPECT_EQ(groups[2].group, QString("A"));
}

TEST_F(MemberPermissionsTest, OnlyRightsTheManagerHoldsCanBeToggledOrResetTogether) {
  EXPECT_TRUE(panel.editable());
  EXPECT_TRUE(panel.canToggle(key(0))) << "held by the manager";
  EXPECT_FALSE(panel.canToggle(key(1))) << "not held by the manager";
  EXPECT_FALSE(panel.canToggle(key(2))) << "not held by the manager";
  EXPECT_FALSE(panel.canToggle(key(3))) << "stays with the owner";
  // Bo has two overrides. The manager holds papers.add, but credits.spend alone is enough to rule
  // out the reset.
  EXPECT_FALSE(panel.canResetAll()) << "one overridden right is out of the manager's reach";
  EXPECT_EQ(panel.status().text, QString("You can change the permissions you hold yourself."));
}

TEST_F(MemberPermissionsTest, ARefusedOverrideSpringsBackAndSaysWhy) {
  service.on("PATCH", api("/projects/p1/members/m2"),
             FixtureReply::json(403, R"({"error":{"message":"Not yours to give."}})"));
  EXPECT_FALSE(test::await(panel.setKey("papers.add", true)));
  // The path also received SetUp's GET; the PATCH is the latest request there, hence back().
  EXPECT_EQ(Json::parse(service.requestsTo(api("/projects/p1/members/m2")).back().body),
            Json::parse(R"({"overrides":{"papers.add":true}})"));
  EXPECT_FALSE(key(0).granted) << "the member as the service last confirmed it";
  EXPECT_FALSE(panel.saving());
  EXPECT_EQ(panel.status().text, QString("That didn't save. Not yours to give."));
  EXPECT_EQ(panel.status().tone, SaveStatusTone::danger);
}

TEST_F(MemberPermissionsTest, ASaveShowsTheAnsweredMemberAndRefreshesTheList) {
  service.on("PATCH", api("/projects/p1/members/m2"),
             FixtureReply::json(200, R"({"id":"m2","user_id":"u2","email":"bo@uni.edu","permissions":[]})"));
  const std::size_t before = service.requestsTo(api("/projects/p1/members")).size();
  EXPECT_TRUE(test::await(panel.setKey("papers.add", std::nullopt)));
  // Going back to the role's default travels as an explicit null under the key, not as a missing
  // key.
  EXPECT_EQ(Json::parse(service.requestsTo(api("/projects/p1/members/m2")).back().body),
            Json::parse(R"({"overrides":{"papers.add":null}})"));
  EXPECT_TRUE(panel.member()->permissions.isEmpty());
  EXPECT_EQ(panel.status().text, QString("Saved"));
  // Polled, as the list may still be on its way when setKey has finished. Exactly one more read is
  // expected.
  ASSERT_TRUE(
      test::waitUntil([&] { return service.requestsTo(api("/projects/p1/members")).size() == before + 1; }));
}

TEST_F(MemberPermissionsTest, TheOwnerCannotBeNarrowed) {
  service.on("GET", api("/projects/p1/members/m2"),
             FixtureReply::json(200, R"({"id":"m2","is_owner":true,"permissions":[
               {"key":"papers.add","group":"A","granted":true,"grantable":true}]})"));
  // This second load replaces the member from SetUp. The manager holds papers.add and it is
  // grantable, so only the owner flag can make canToggle false.
  test::await(panel.load());
  EXPECT_FALSE(panel.editable());
  EXPECT_FALSE(panel.canToggle(key(0)));
  EXPECT_EQ(panel.status().text, QString("Only the owner or an Admin can change these permissions."));
}

TEST_F(MemberPermissionsTest, AFailedReReadKeepsTheShownMember) {
  service.on("GET", api("/projects/p1/members/m2"),
             FixtureReply::json(500, R"({"error":{"message":"Down."}})"));
  test::await(panel.load());
  EXPECT_EQ(panel.error(), QString("Down."));
  ASSERT_TRUE(panel.member());
  // All four rows from SetUp are still there next to the error message.
  EXPECT_EQ(panel.member()->permissions.size(), 4);
}

}  // namespace
}  // namespace quorvel
