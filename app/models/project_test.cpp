/*
 * Checks how a project is read from JSON and how its role and permission list answer whether an
 * action is allowed. Projects are built from literals through projectOf, or from an empty object
 * for the defaults. Wrong types are tolerated field by field, so one bad value does not spoil the
 * rest, and the permission rules run as a table of role, list and expected answer.
 */
#include "models/project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

Project projectOf(const char* json) { return Project::fromJson(Json::parse(json)); }

TEST(Project, EmptyObjectTakesEveryDefault) {
  const Project project = Project::fromJson(Json::object());
  EXPECT_EQ(project.id(), u"");
  EXPECT_EQ(project.name(), u"Untitled project");
  EXPECT_EQ(project.paperCount(), 0);
  EXPECT_EQ(project.role(), u"viewer");
  EXPECT_EQ(project.memberCount(), 1);
  EXPECT_EQ(project.description(), u"");
  EXPECT_THAT(project.members(), IsEmpty());
  EXPECT_THAT(project.permissions(), IsEmpty());
  EXPECT_FALSE(project.isArchived());
  EXPECT_FALSE(project.isOwner());
  // The default role is "viewer" and the list is empty, so neither route to a permission is open.
  EXPECT_FALSE(project.can(QStringLiteral("project.edit")));
}

TEST(Project, MistypedFieldsReadLeniently) {
  const Project project = projectOf(R"({"id": 42, "name": ["x"], "paper_count": 9.9, "is_archived": "true",
                                        "members": [{"user_id": "u1"}, 3, {"user_id": "u2"}]})");
  // The number 42 is not converted to text; a project with such an id reads as having an empty one
  // and does not throw, unlike a note.
  EXPECT_EQ(project.id(), u"");
  EXPECT_EQ(project.name(), u"Untitled project");
  // 9.9 is cut to 9, not rounded.
  EXPECT_EQ(project.paperCount(), 9);
  EXPECT_FALSE(project.isArchived());
  ASSERT_EQ(project.members().size(), 2);
  // The stray 3 is left out, so "u2" moves from position 2 to 1. Members are handed out as
  // pointers to their JSON objects.
  EXPECT_EQ((*project.members()[1])["user_id"], "u2");
}

struct PermissionCase {
  const char* name;
  const char* json;
  const char* permission;
  bool allowed;
};

class ProjectCanTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(ProjectCanTest, AnswersFromRoleAndPermissions) {
  EXPECT_EQ(projectOf(GetParam().json).can(QString::fromUtf8(GetParam().permission)), GetParam().allowed);
}

// The exact role "owner" is allowed whatever is asked, even "no.such.thing" with no list at all.
// Other roles need the permission in their list, spelled with the same case, and the number 3
// there is ignored. "Owner" with a capital is therefore an ordinary role, and without a list it
// gets nothing.
INSTANTIATE_TEST_SUITE_P(
    Permissions, ProjectCanTest,
    ::testing::Values(PermissionCase{"OwnerWithoutPermissions", R"({"role": "owner", "permissions": []})",
                                     "project.delete", true},
                      PermissionCase{"OwnerUnknownPermission", R"({"role": "owner"})", "no.such.thing", true},
                      PermissionCase{"ListedPermission",
                                     R"({"role": "editor", "permissions": ["project.edit", 3]})",
                                     "project.edit", true},
                      PermissionCase{"UnlistedPermission",
                                     R"({"role": "editor", "permissions": ["project.edit", 3]})",
                                     "project.delete", false},
                      PermissionCase{"CaseSensitive", R"({"role": "admin", "permissions": ["Library.Add"]})",
                                     "library.add", false},
                      PermissionCase{"OwnerRoleIsExact", R"({"role": "Owner"})", "project.edit", false}),
    test::CaseName());

TEST(Project, ReadsAProjectListEntry) {
  const Project project = projectOf(R"({
    "id": "p-7f3a", "name": "Sequence models", "paper_count": 128, "role": "editor",
    "description": "Reading group", "member_count": 4, "permissions": ["library.add", "credits.spend"],
    "is_archived": false, "updated_at": "2024-06-01T09:15:00Z", "last_opened_at": "2024-06-02",
    "deleted_at": null, "settings": {"visibility": "team"}})");
  EXPECT_EQ(project.id(), u"p-7f3a");
  EXPECT_EQ(project.name(), u"Sequence models");
  EXPECT_EQ(project.paperCount(), 128);
  EXPECT_EQ(project.role(), u"editor");
  EXPECT_EQ(project.description(), u"Reading group");
  EXPECT_EQ(project.memberCount(), 4);
  EXPECT_THAT(project.permissions(), ElementsAre("library.add", "credits.spend"));
  // The text ends in Z, so it names a UTC instant; the comparison is by instant and does not
  // depend on the machine's zone.
  EXPECT_EQ(project.updatedAt(), QDateTime(QDate(2024, 6, 1), QTime(9, 15), Qt::UTC).toLocalTime());
  // A date without a time or zone reads as midnight in local time, not in UTC.
  EXPECT_EQ(project.lastOpenedAt(), QDateTime(QDate(2024, 6, 2), QTime(0, 0), Qt::LocalTime));
  // An explicit null reads the same as an absent date.
  EXPECT_EQ(project.deletedAt(), std::nullopt);
  EXPECT_TRUE(project.can(QStringLiteral("credits.spend")));
  // The whole object is kept, keys no accessor reads included.
  EXPECT_EQ((*project.raw())["settings"]["visibility"], "team");
}

}  // namespace
}  // namespace quorvel
