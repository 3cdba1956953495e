/*
 * Checks the rail's menus row by row: each test fills an input struct, builds the menu, flattens
 * it with menuOutline and compares the strings in order. In an outline "—" stands for a divider,
 * brackets hold a shortcut or note, "✓" marks a ticked row and "(off)" a disabled one. A changed
 * label, order or enabled state therefore fails here.
 */
#include "desktop/pages/library/folder_rail_menus.h"

#include <gtest/gtest.h>

#include "design/quorvel_theme.h"
#include "desktop/pages/library/library_menus.h"
#include "test_support.h"

namespace quorvel {
namespace {

// The %1 stays open, so kA.arg("3 papers") gives the whole row. The key comes from shortcutLabel,
// not from a spelling fixed here.
const QString kA = QStringLiteral("Select all %1 [") + shortcutLabel(QStringLiteral("A")) + u']';

// Filled by position: add, edit, delete, export, online. Reordering those bools in RailMenuRights
// would still compile but change what the tests grant.
RailMenuRights everything(bool online) { return {true, true, true, true, online}; }

// The actions are all empty here, yet just the Notion and Zotero rows turn off and say "Not
// available yet". For those two a missing action is what disables the row.
TEST(FolderRailMenus, FolderMenuEntryByEntryOnlineWithEveryRight) {
  FolderMenuInput input;
  input.rights = everything(true);
  input.hasChildren = true;
  input.count = 3;
  input.styleShort = "APA 7";
  EXPECT_EQ(menuOutline(folderMenuItems(input, {})), (QStringList{"Add paper here…",
                                                                  "New subfolder…",
                                                                  "Rename… [F2]",
                                                                  "—",
                                                                  "Collapse",
                                                                  "Expand all subfolders",
                                                                  "Collapse all subfolders",
                                                                  "—",
                                                                  kA.arg("3 papers"),
                                                                  "Export bibliography…",
                                                                  "Copy references in APA 7",
                                                                  "—",
                                                                  "Open in the graph",
                                                                  "Copy folder link",
                                                                  "—",
                                                                  "Ask about this folder",
                                                                  "Send to Notion… [Not available yet] (off)",
                                                                  "Send to Zotero… [Not available yet] (off)",
                                                                  "Keep folder available offline",
                                                                  "—",
                                                                  "Delete folder…"}));
}

// Deleting is permitted by the rights, but offline the row is left out together with its divider,
// while New subfolder and Rename stay in place, disabled.
TEST(FolderRailMenus, OfflineTheServiceEntriesSaySoAndDeleteGoes) {
  FolderMenuInput input;
  input.rights = everything(false);
  // No papers turns off the select, export and copy rows; hasChildren left false turns off the
  // three collapse and expand rows.
  input.count = 0;
  input.kept = true;
  FolderMenuActions a;
  const Action any = [] {};
  // Sixteen actions in declaration order. A shorter list would still compile and leave the last
  // ones empty.
  a = {any, any, any, any, any, any, any, any, any, any, any, any, any, any, any, any};
  EXPECT_EQ(
      menuOutline(folderMenuItems(input, a)),
      (QStringList{"Add paper here…", "New subfolder… (online only) (off)", "Rename… [F2] (off)", "—",
                   "Collapse (off)", "Expand all subfolders (off)", "Collapse all subfolders (off)", "—",
                   kA.arg("0 papers") + " (off)", "Export bibliography… (off)", "Copy references in  (off)",
                   "—", "Open in the graph", "Copy folder link", "—", "Ask about this folder",
                   "Send to Notion…", "Send to Zotero…", "Stop keeping offline"}));
}

// The root menu has no rights, so its first group is empty and the outline opens on the divider.
// The background menu does have add and edit rights and opens on New folder.
TEST(FolderRailMenus, RootAndBackgroundMenusWithoutRightsBeginWithTheirDivider) {
  const Action any = [] {};
  RootMenuInput root;
  root.rights = {false, false, false, false, true};
  root.count = 1;
  RootMenuActions r{any, any, any, any, any, any, any, any, any, any};
  EXPECT_EQ(menuOutline(rootMenuItems(root, r)),
            (QStringList{"—", "Collapse (off)", "Expand all subfolders (off)",
                         "Collapse all subfolders (off)", "—", kA.arg("1 paper"), "Export bibliography…",
                         "Copy references in ", "—", "Open in the graph", "Keep project available offline"}));
  BackgroundRailMenuInput background;
  // Add and edit rights, but offline: New folder is disabled and Add paper is not.
  background.rights = {true, true, false, false, false};
  background.settingsEditable = true;
  // Shown but not enabled: the subfolder row keeps its tick, which comes from showChildPapers, and
  // is still off.
  background.settingsEnabled = false;
  BackgroundRailMenuActions b{any, any, any, any, any, any, any, any, any};
  EXPECT_EQ(menuOutline(railBackgroundMenuItems(background, b)),
            (QStringList{"New folder… (online only) (off)", "Add paper…", "—", "Expand every folder",
                         "Collapse every folder", "—", "Include subfolder papers ✓ (off)", "Tag rail ✓", "—",
                         "Library settings…", "Project settings…", "Keep project available offline"}));
}

// Without edit rights the divider goes along with Rename and Delete, so no stray line ends the
// menu.
TEST(FolderRailMenus, SmartFolderRenameAndDeleteNeedEditRights) {
  const Action any = [] {};
  const SmartMenuActions a{any, any, any, any};
  EXPECT_EQ(menuOutline(smartFolderMenuItems(true, a)),
            (QStringList{"Open", "Edit filters…", "Rename…", "—", "Delete smart folder…"}));
  EXPECT_EQ(menuOutline(smartFolderMenuItems(false, a)), (QStringList{"Open", "Edit filters…"}));
  // The outline does not show the danger flag, so it is checked on the row itself.
  EXPECT_TRUE(smartFolderMenuItems(true, a).last().danger);
}

// Both rows stay in an empty shelf's menu and are merely disabled, so the menu keeps its shape.
TEST(FolderRailMenus, AnEmptyShelfCannotBeSelectedOrExported) {
  const Action any = [] {};
  EXPECT_EQ(menuOutline(shelfMenuItems(0, {any, any})),
            (QStringList{kA.arg("0 papers") + " (off)", "Export bibliography… (off)"}));
  EXPECT_EQ(menuOutline(shelfMenuItems(2, {any, any})),
            (QStringList{kA.arg("2 papers"), "Export bibliography…"}));
}

}  // namespace
}  // namespace quorvel
