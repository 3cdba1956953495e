/*
 * Checks how role, permission list and archiving turn into the reader's rights. Each case parses a
 * small project from JSON and compares the whole set of rights at once, so a wrong value in a
 * single one fails it.
 */
#include "features/reader/reader_permissions.h"

#include <gtest/gtest.h>

#include "models/project.h"

namespace quorvel {
namespace {

struct RightsCase {
  const char* name;
  const char* projectJson;
  ReaderPermissions expected;
};

class ReaderPermissionsTest : public ::testing::TestWithParam<RightsCase> {};

TEST_P(ReaderPermissionsTest, FollowRoleListAndArchive) {
  const Project project = Project::fromJson(Json::parse(GetParam().projectJson));
  EXPECT_EQ(ReaderPermissions::of(project), GetParam().expected);
}

// Relies on the defaults in the struct, while `kNone` lists its values in field order: annotate,
// comment, library, export, writing.
constexpr ReaderPermissions kAll{};
constexpr ReaderPermissions kNone{false, false, false, false, false};

// A list that has entries decides alone: the editor with "comment" and "export" gets just the
// second and fourth right. The names become part of the test names, so they must be unique and
// purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Projects, ReaderPermissionsTest,
    ::testing::Values(
        RightsCase{"OwnerWithEmptyList", R"({"id":"p","role":"owner","permissions":[]})", kAll},
        RightsCase{"ArchivedOwner", R"({"id":"p","role":"owner","is_archived":true})", kNone},
        RightsCase{"ViewerWithoutList", R"({"id":"p","role":"viewer"})", kNone},
        RightsCase{"EditorWithoutList", R"({"id":"p","role":"editor"})", kAll},
        RightsCase{"AdminWithoutList", R"({"id":"p","role":"admin"})", kAll},
        RightsCase{"EditorWithList", R"({"id":"p","role":"editor","permissions":["comment","export"]})",
                   ReaderPermissions{false, true, false, true, false}},
        RightsCase{
            "ViewerWithList",
            R"({"id":"p","role":"viewer","permissions":["annotations.share","library.edit","writing.edit"]})",
            ReaderPermissions{true, false, true, false, true}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(ReaderPermissionsNoProject, GrantsNothingUntilTheRecordArrives) {
  EXPECT_EQ(ReaderPermissions::of(std::optional<Project>()), ReaderPermissions::none());
}

}  // namespace
}  // namespace quorvel
