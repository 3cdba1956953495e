/*
 * Pins down the permission rules with tables of project records, each built from JSON as the
 * service would send it. The cases cross the role, the permission list (missing, empty or filled)
 * and the archive flag, because projectCan and projectIsViewOnly weigh these in a fixed order.
 * Both overloads of projectCan are covered, as is the article in the view-only tooltip.
 */
#include "features/projects/project_permissions.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Without `permissions` the key is left out of the JSON altogether, while an empty array is
// written as such; the rules treat both as having no list.
std::optional<Project> projectRecord(const char* role, std::optional<Json> permissions,
                                     bool archived = false) {
  Json json{{"id", "p1"}, {"name", "Optics"}, {"role", role}, {"is_archived", archived}};
  if (permissions) json["permissions"] = *permissions;
  return Project::fromJson(json);
}

// An owner with an empty list may export although the role fallback names just admins and editors,
// so that answer has to come from Project::can. The last case shows that a filled list switches
// the fallback off: an editor listed with "export" alone may not add to the library.
TEST(ProjectCan, FallsBackOnTheRoleWithoutAListAndRefusesLibraryWritesWhenArchived) {
  struct Case {
    const char* name;
    std::optional<Project> project;
    const char* action;
    bool expected;
  };
  const Case cases[] = {
      {"no record", std::nullopt, "library.add", false},
      {"owner", projectRecord("owner", Json::array()), "export", true},
      {"archived owner adding", projectRecord("owner", Json::array(), true), "library.add", false},
      {"archived owner editing", projectRecord("owner", Json::array(), true), "library.edit", false},
      {"archived owner deleting", projectRecord("owner", Json::array(), true), "library.delete", false},
      {"archived owner exporting", projectRecord("owner", Json::array(), true), "export", true},
      {"editor without a list", projectRecord("editor", std::nullopt), "library.add", true},
      {"admin with an empty list", projectRecord("admin", Json::array()), "writing.create", true},
      {"viewer without a list", projectRecord("viewer", std::nullopt), "export", false},
      {"listed permission", projectRecord("viewer", Json::array({"export"})), "export", true},
      {"unlisted permission", projectRecord("editor", Json::array({"export"})), "library.add", false},
  };
  // The case's name is printed on failure, as the line number is the same for the whole table.
  for (const Case& c : cases) {
    EXPECT_EQ(projectCan(c.project, QString::fromLatin1(c.action)), c.expected) << c.name;
  }
}

// The reader asks with the record itself: the same rule must hold there,
// the archive's refusal of library changes included, whoever the owner is.
TEST(ProjectCan, ARecordAtHandFollowsTheSameRule) {
  struct Case {
    const char* name;
    Project project;
    const char* action;
    bool expected;
  };
  // The records are dereferenced without a check, so each JSON here has to parse. In the second
  // case the right is listed and still refused, because the archive test runs before the list is
  // read.
  const Case cases[] = {
      {"archived owner editing the library", *projectRecord("owner", Json::array(), true), "library.edit",
       false},
      {"archived owner with the right listed", *projectRecord("owner", Json::array({"library.edit"}), true),
       "library.edit", false},
      {"archived editor without a list adding", *projectRecord("editor", std::nullopt, true), "library.add",
       false},
      {"archived owner exporting", *projectRecord("owner", Json::array(), true), "export", true},
      {"archived owner annotating", *projectRecord("owner", Json::array(), true), "annotations.share", true},
      {"owner with an empty list", *projectRecord("owner", Json::array()), "writing.edit", true},
      {"viewer without a list", *projectRecord("viewer", std::nullopt), "comment", false},
      {"admin without a list", *projectRecord("admin", std::nullopt), "library.edit", true},
      {"editor with another right listed", *projectRecord("editor", Json::array({"export"})), "comment",
       false},
  };
  for (const Case& c : cases) {
    const QString action = QString::fromLatin1(c.action);
    EXPECT_EQ(projectCan(c.project, action), c.expected) << c.name;
    // Wrapped explicitly, since a plain Project would pick the other overload again.
    EXPECT_EQ(projectCan(std::optional<Project>(c.project), action), c.expected) << c.name;
  }
}

// With a list, what counts is whether it holds an editing permission: "comment" is one, "export"
// is not, so an editor listed with "export" alone is view-only. An owner never is, whatever the
// list says, and a missing record is not reported as view-only either.
TEST(ProjectIsViewOnly, ReadsTheRoleOnlyWithoutAList) {
  struct Case {
    const char* name;
    std::optional<Project> project;
    bool expected;
  };
  const Case cases[] = {
      {"no record", std::nullopt, false},
      {"viewer without a list", projectRecord("viewer", std::nullopt), true},
      {"editor without a list", projectRecord("editor", std::nullopt), false},
      {"admin without a list", projectRecord("admin", std::nullopt), false},
      {"editor who may comment", projectRecord("editor", Json::array({"comment"})), false},
      {"editor who may only export", projectRecord("editor", Json::array({"export"})), true},
      {"owner with a reader's list", projectRecord("owner", Json::array({"export"})), false},
      {"owner viewer-like", projectRecord("owner", std::nullopt), false},
  };
  for (const Case& c : cases) EXPECT_EQ(projectIsViewOnly(c.project), c.expected) << c.name;
}

// The article follows the role's first letter: "editor" takes "an", "viewer" takes "a".
TEST(ProjectIsViewOnly, TooltipTakesAnBeforeAVowel) {
  EXPECT_EQ(viewOnlyTooltip("editor"),
            "You are an editor on this project, so you can read it but not change it.");
  EXPECT_EQ(viewOnlyTooltip("viewer"),
            "You are a viewer on this project, so you can read it but not change it.");
  EXPECT_EQ(viewOnlyTooltip("Admin"),
            "You are a Admin on this project, so you can read it but not change it.");
}

}  // namespace
}  // namespace quorvel
