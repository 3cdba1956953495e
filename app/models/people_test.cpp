/*
 * Feeds small literal JSON texts to the fromJson builders of the people models and checks the
 * values that come out. The inputs leave fields out, send them empty or send the wrong type, so
 * the expectations pin the defaults and the derived answers such as can, sent and shownName. A
 * plain Json goes in where the type has such an overload; shareJson wraps it where only a shared
 * pointer is taken. The last two tests read no JSON: they check the role label and the colour
 * picked for a name. No state is shared, so the tests can run in any order.
 */
#include "models/people.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

TEST(MemberList, ReadsMembersInvitationsAndPermissions) {
  // The input mixes good and odd values on purpose: the 3 among the permissions is not text and is
  // dropped, the numeric id 12 is read as the text "12", and an override count of 1.9 is cut to 1,
  // not rounded to 2.
  const auto list = MemberList::fromJson(Json::parse(R"({
    "your_role": "admin", "your_permissions": ["members.invite", 3], "assignable_roles": ["editor", "viewer"],
    "members": [
      {"id": 12, "user_id": "u1", "email": "ada@lab.org", "name": "  Ada  ", "role": "owner", "role_label": "Owner",
       "is_owner": true, "colour": "#6D4FB0", "override_count": 1.9, "last_active_at": "2024-06-01T08:00:00Z",
       "permissions": [{"key": "notes.edit", "label": "", "group": "Notes", "granted": true, "is_override": true}]},
      {"user_id": "u2", "email": "bob@lab.org", "role": "editor", "is_you": true}],
    "invitations": [{"id": 5, "email": "cy@lab.org", "invited_by_name": "", "last_sent_at": "2024-06-02"}]})"));
  EXPECT_EQ(list.yourRole, "admin");
  EXPECT_THAT(list.yourPermissions, ElementsAre("members.invite"));
  EXPECT_TRUE(list.canInvite());
  EXPECT_FALSE(list.canManage());
  EXPECT_FALSE(list.canManageLink());
  // One of the three rights is enough: members.invite alone makes this true although canManage and
  // canManageLink are both false.
  EXPECT_TRUE(list.isManager());

  ASSERT_EQ(list.members.size(), 2);
  const auto& ada = list.members[0];
  EXPECT_EQ(ada.id, "12");
  EXPECT_EQ(ada.overrideCount, 1);
  EXPECT_EQ(ada.shownName(), "Ada");
  // Unlike shownName, displayName keeps the spaces around the name, so the two results differ for
  // the same member and cannot be swapped freely.
  EXPECT_EQ(ada.displayName(), "  Ada  ");
  EXPECT_TRUE(ada.permissions[0].granted);
  EXPECT_TRUE(ada.permissions[0].isOverride);
  // The input has no "grantable", so the right to change a permission has to be stated by the
  // service; it does not follow from "granted".
  EXPECT_FALSE(ada.permissions[0].grantable);
  EXPECT_EQ(ada.permissions[0].label, "");

  const auto& bob = list.members[1];
  EXPECT_EQ(bob.roleLabel, "Viewer");  // the service's label, not derived from the role
  EXPECT_EQ(bob.shownName(), "bob@lab.org");
  EXPECT_EQ(bob.displayName(), "bob@lab.org (you)");

  ASSERT_EQ(list.invitations.size(), 1);
  // Status and role are absent from this invitation, so both values come from the defaults.
  EXPECT_EQ(list.invitations[0].status, "pending");
  EXPECT_EQ(list.invitations[0].role, "viewer");
  // The name was sent as empty text. It reads as none, so a caller needs only one test for a
  // missing inviter.
  EXPECT_EQ(list.invitations[0].invitedByName, std::nullopt);
}

TEST(MemberList, EmptyListCanDoNothingAndOwnerCanDoEverything) {
  const auto empty = MemberList::fromJson(Json::object());
  EXPECT_EQ(empty.yourRole, "viewer");
  EXPECT_TRUE(empty.members.isEmpty() && empty.invitations.isEmpty() && empty.assignableRoles.isEmpty());
  EXPECT_FALSE(empty.can(QStringLiteral("members.invite")));
  EXPECT_FALSE(empty.isManager());

  // The permission list is empty here, so the answers below can only come from the role "owner".
  const auto owner = MemberList::fromJson(Json::parse(R"({"your_role": "owner", "your_permissions": []})"));
  EXPECT_TRUE(owner.can(QStringLiteral("members.manage")));
  EXPECT_TRUE(owner.canInvite());
  EXPECT_TRUE(owner.canManageLink());
  // The "viewer" default replaces a missing role only; a role sent as empty text stays empty.
  EXPECT_EQ(MemberList::fromJson(Json::parse(R"({"your_role": ""})")).yourRole, "");
}

TEST(InviteResponse, SentAddressesAreLowerCasedAndUnique) {
  // The first two addresses differ only in case and count as one. The third has another result
  // than "sent" and is left out, so four outcomes give two addresses.
  const auto response = InviteResponse::fromJson(Json::parse(R"({"notice": "", "outcomes": [
    {"email": "Ada@Lab.org", "result": "sent", "invitation_id": 3}, {"email": "ada@lab.org", "result": "sent"},
    {"email": "bob@lab.org", "result": "already_member"}, {"email": "cy@lab.org", "result": "sent"}]})"));
  EXPECT_THAT(response.sent(), ElementsAre("ada@lab.org", "cy@lab.org"));
  EXPECT_EQ(response.notice, std::nullopt);
  EXPECT_TRUE(InviteResponse::fromJson(Json::object()).sent().isEmpty());
}

TEST(ReceivedInvitationAndLink, Defaults) {
  const auto received = ReceivedInvitation::fromJson(shareJson(Json::parse(
      R"({"id": 9, "message": "Join us", "masked_email": "a***@lab.org", "expires_at": "2024-07-01T00:00:00Z"})")));
  EXPECT_EQ(received.projectName, "Untitled project");
  EXPECT_EQ(received.role, "viewer");
  EXPECT_EQ(received.message, "Join us");
  EXPECT_TRUE(received.expiresAt.has_value());

  const auto link =
      InviteLinkInfo::fromJson(Json::parse(R"({"enabled": true, "role": "commenter", "url": ""})"));
  EXPECT_TRUE(link.enabled);
  EXPECT_EQ(link.role, "commenter");
  // The link is enabled, yet its empty URL reads as none: callers must test url itself and not
  // rely on enabled.
  EXPECT_EQ(link.url, std::nullopt);
  EXPECT_FALSE(InviteLinkInfo::fromJson(Json::object()).enabled);
}

TEST(RoleMatrix, ReadsGroupsAndRows) {
  // The number 1 among the row's roles is dropped, leaving two. The second row has neither roles
  // nor a note and is still kept.
  const auto matrix = RoleMatrix::fromJson(Json::parse(R"({"roles": ["owner", "editor"], "groups": [
    {"group": "Library", "rows": [{"label": "Add papers", "roles": ["owner", "editor", 1], "note": "Uses credits"},
                                  {"label": "Delete"}]}]})"));
  EXPECT_THAT(matrix.roles, ElementsAre("owner", "editor"));
  ASSERT_EQ(matrix.groups[0].rows.size(), 2);
  EXPECT_THAT(matrix.groups[0].rows[0].roles, ElementsAre("owner", "editor"));
  EXPECT_EQ(matrix.groups[0].rows[0].note, "Uses credits");
  EXPECT_EQ(matrix.groups[0].rows[1].note, std::nullopt);
}

TEST(ActivityEvent, DefaultsToSomeoneAndTheBuildTime) {
  // A fixed build time makes the fallback for a missing "created_at" exact, with no dependence on
  // the clock.
  const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
  const auto bare = ActivityEvent::fromJson(
      shareJson(Json::parse(R"({"actor_colour": "", "what": "added a paper"})")), now);
  EXPECT_EQ(bare.actorName, "Someone");
  EXPECT_EQ(bare.actorColour, "");  // read as text, so the empty text is kept
  EXPECT_EQ(bare.createdAt, now);
  const auto dated = ActivityEvent::fromJson(
      shareJson(
          Json::parse(R"({"actor_name": "Ada", "actor_user_id": 4, "created_at": "2024-06-14T10:00:00Z"})")),
      now);
  // A numeric user id is accepted and turned into text, as with the member id above.
  EXPECT_EQ(dated.actorUserId, "4");
  EXPECT_EQ(dated.createdAt.toUTC(), QDateTime(QDate(2024, 6, 14), QTime(10, 0), Qt::UTC));
}

TEST(RoleLabel, CapitalisesTheFirstCharacter) {
  EXPECT_EQ(roleLabel(QStringLiteral("admin")), "Admin");
  EXPECT_EQ(roleLabel(QStringLiteral("x")), "X");
  EXPECT_EQ(roleLabel(QStringLiteral("commenter")), "Commenter");
  // Empty text has no first character to raise, so it must come back empty.
  EXPECT_EQ(roleLabel(QString()), "");
}

// Exact colours are pinned because a name must keep its colour from one run to the next. A seeded
// hash, such as qHash with Qt's per-process seed, would not hold these values. The expectations
// cover five distinct colours, matching the remainder by 5 worked out below.
TEST(PeopleColours, StablePaletteEntryForAName) {
  // An empty name adds nothing to the hash, which gives the same colour as a remainder of 0.
  EXPECT_EQ(PeopleColours::forName(QString()), 0xFF0079A2U);
  // "A" is 65: 65 mod 5 = 0; "B" is 66: entry 1; "Ab" is 65 * 31 + 98 = 2113: entry 3.
  EXPECT_EQ(PeopleColours::forName(QStringLiteral("A")), 0xFF0079A2U);
  EXPECT_EQ(PeopleColours::forName(QStringLiteral("B")), 0xFF6D4FB0U);
  EXPECT_EQ(PeopleColours::forName(QStringLiteral("Ab")), 0xFF2F6B4FU);
  // Longer names overflow 32 bits; only the low 31 bits of each step are kept.
  EXPECT_EQ(PeopleColours::forName(QStringLiteral("Grace Hopper")), 0xFF9B2C2CU);
  EXPECT_EQ(PeopleColours::forName(QStringLiteral("Margaret Hamilton-Smith")), 0xFFB7791FU);
  EXPECT_EQ(PeopleColours::forName(QStringLiteral("Ada Lovelace")), 0xFF0079A2U);
}

}  // namespace
}  // namespace quorvel
