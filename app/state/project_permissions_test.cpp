/*
 * Checks projectCan, projectIsViewOnly and viewOnlyTooltip against projects built from literal
 * JSON. Both permission tests walk a table of cases and put the case name in the failure message,
 * so a broken rule points to its row. The tables pin down how role, permission list and archived
 * state interact; the last test pins the tooltip wording.
 */
#include "state/project_permissions.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Leaves the permissions key out for std::nullopt but writes it for Json::array(), because a
// missing list and an empty one are different inputs to the rules below.
std::optional<Project> project(const char* role, std::optional<Json> permissions, bool archived = false) {
  Json json{{"id", "p1"}, {"name", "Optics"}, {"role", role}, {"is_archived", archived}};
  if (permissions) json["permissions"] = *permissions;
  return Project::fromJson(json);
}

TEST(ProjectCan, FallsBackOnTheRoleWithoutAListAndRefusesLibraryWritesWhenArchived) {
  struct Case {
    const char* name;
    std::optional<Project> project;
    const char* action;
    bool expected;
  };
  // A list outranks the role for a viewer or editor: the viewer listed for export may export, and
  // the editor listed only for export may not add. The owner and admin rows pass with an empty
  // list. Archiving refuses library writes even to an owner but leaves export allowed.
  const Case cases[] = {
      {"no record", std::nullopt, "library.add", false},
      {"owner", project("owner", Json::array()), "export", true},
      {"archived owner adding", project("owner", Json::array(), true), "library.add", false},
      {"archived owner editing", project("owner", Json::array(), true), "library.edit", false},
      {"archived owner deleting", project("owner", Json::array(), true), "library.delete", false},
      {"archived owner exporting", project("owner", Json::array(), true), "export", true},
      {"editor without a list", project("editor", std::nullopt), "library.add", true},
      {"admin with an empty list", project("admin", Json::array()), "writing.create", true},
      {"viewer without a list", project("viewer", std::nullopt), "export", false},
      {"listed permission", project("viewer", Json::array({"export"})), "export", true},
      {"unlisted permission", project("editor", Json::array({"export"})), "library.add", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(projectCan(c.project, QString::fromLatin1(c.action)), c.expected) << c.name;
  }
}

TEST(ProjectIsViewOnly, ReadsTheRoleOnlyWithoutAList) {
  struct Case {
    const char* name;
    std::optional<Project> project;
    bool expected;
  };
  // A list decides for an editor: comment in it keeps the project from being view-only, export
  // alone makes it so. An owner with that same export list is still not view-only, and neither is
  // a missing record.
  const Case cases[] = {
      {"no record", std::nullopt, false},
      {"viewer without a list", project("viewer", std::nullopt), true},
      {"editor without a list", project("editor", std::nullopt), false},
      {"admin without a list", project("admin", std::nullopt), false},
      {"editor who may comment", project("editor", Json::array({"comment"})), false},
      {"editor who may only export", project("editor", Json::array({"export"})), true},
      {"owner with a reader's list", project("owner", Json::array({"export"})), false},
      {"owner viewer-like", project("owner", std::nullopt), false},
  };
  for (const Case& c : cases) EXPECT_EQ(projectIsViewOnly(c.project), c.expected) << c.name;
}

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
