/*
 * Checks the menu table against real navigation: a test puts the navigator on a route, builds the
 * menus, runs an entry's action and compares the route that results. The palette's commands are
 * read from the same state, to show that they follow the enabled entries. The tests after the
 * fixture's own need no services: one drives the in-window menu bar by keys, the others cover the
 * palette's filter, highlight and bylines.
 */
#include "desktop/shell/desktop_menus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "design/kit_test_support.h"
#include "desktop/shell/in_window_menu_bar.h"
#include "desktop/shell/palette_commands.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/desktop_actions.h"
#include "models/paper.h"

namespace quorvel {
namespace {

class DesktopMenusTest : public test::ShellServicesTest {
 protected:
  // Builds anew from the current route at each call. A list kept from before a navigation still
  // describes the old route, so tests call this again after moving.
  QList<DesktopMenuDefinition> menus(bool signedIn = true, bool editingText = false,
                                     DesktopMenuHandlers handlers = {}) {
    return desktopMenus(*locator, navigator.current(), signedIn, editingText, handlers);
  }
  // Returns a copy, so the action can run after the temporary list is gone. An unknown id fails
  // the test without stopping it and gives a default entry, whose action is empty and must not be
  // called.
  static DesktopMenuEntry find(const QList<DesktopMenuDefinition>& menus, const QString& id) {
    for (const DesktopMenuDefinition& menu : menus) {
      for (const DesktopMenuEntry& entry : menu.entries) {
        if (entry.id == id) return entry;
      }
    }
    ADD_FAILURE() << "no entry " << id.toStdString();
    return {};
  }
  // For checks that an entry is absent, where find() would record a failure.
  static bool has(const QList<DesktopMenuDefinition>& menus, const QString& id) {
    for (const DesktopMenuDefinition& menu : menus) {
      for (const DesktopMenuEntry& entry : menu.entries) {
        if (entry.id == id) return true;
      }
    }
    return false;
  }
  QStringList paletteTitles() {
    QStringList titles;
    for (const PaletteCommand& command : paletteCommands(*locator, navigator.current()))
      titles << command.title;
    return titles;
  }
  // The entries that need a project and nothing more. "import" is left out because it also depends
  // on the right to add papers.
  static const inline QStringList kProjectIds = {
      "new_comparison", "project_settings", "select_papers", "people",   "library", "graph", "reader", "ask",
      "compare",        "writing",          "notes",         "discover", "overview"};
  static const inline QStringList kAccountIds = {"profile", "account_settings", "credits", "offline",
                                                 "this_computer"};
};

TEST_F(DesktopMenusTest, SignedOutOnlyTheAccountEntriesAndTheUpdateCheckCanBeChosen) {
  navigator.reset(ConnectRoute{});
  int updates = 0;
  // The handlers stand in the order update check, feedback, sign out. All three are set, so
  // feedback and sign out can be disabled here only for want of a signed-in user.
  const auto all = menus(false, false, {[&] { ++updates; }, [] {}, [] {}});
  QStringList titles;
  for (const DesktopMenuDefinition& menu : all) titles << menu.title;
  EXPECT_EQ(titles, QStringList({"File", "Edit", "View", "Help", "Account"}));
  for (const DesktopMenuDefinition& menu : all) {
    for (const DesktopMenuEntry& entry : menu.entries) {
      if (entry.separator) continue;
      const bool open = kAccountIds.contains(entry.id) || entry.id == "check_for_updates";
      // Compares in both directions: an entry wrongly enabled fails as well as one wrongly
      // disabled.
      EXPECT_EQ(entry.enabled, open) << entry.id.toStdString();
    }
  }
  // "Offline and sync" opens the page without a sync.
  find(all, "offline").action();
  // No project because the user is signed out, and false because the route left was not the
  // computer tab.
  EXPECT_EQ(navigator.current(), DesktopRoute(OfflineRoute{std::nullopt, false}));
  EXPECT_FALSE(app->syncing());
  find(all, "check_for_updates").action();
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(has(menus(false), "check_for_updates")) << "absent where the copy cannot update itself";
}

TEST_F(DesktopMenusTest, OffTheProjectThePlacesActOnTheLastProjectVisitedAndOnNoneBefore) {
  signIn();
  cacheProject("pa", "Thesis");
  navigator.reset(ProjectsRoute{});
  // The project "pa" is cached but was never visited, and that is not enough to enable its places.
  for (const QString& id : kProjectIds) EXPECT_FALSE(find(menus(), id).enabled) << id.toStdString();
  // The exact list also shows that not every enabled entry is a palette command: "Go to…" is
  // enabled here and does not appear.
  EXPECT_EQ(paletteTitles(), QStringList({"All projects", "Offline and sync", "Profile", "Settings",
                                          "Plan & credits", "This computer"}));

  // Ask and the projects page are visited after the reader, so the reader is no longer the newest
  // step when the entry has to find it.
  const ReaderRoute reader{"pa", 7, 3, {}, {}};
  navigator.go(WorkspaceRoute::library("pa"));
  navigator.go(reader);
  navigator.go(WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}});
  navigator.go(ProjectsRoute{});
  for (const QString& id : kProjectIds) EXPECT_TRUE(find(menus(), id).enabled) << id.toStdString();
  find(menus(), "overview").action();
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::overview("pa")));
  find(menus(), "reader").action();
  EXPECT_EQ(navigator.current(), DesktopRoute(reader)) << "the reader of the history, not a new one";

  // From the offline page opened from another project, that project.
  navigator.go(OfflineRoute{QStringLiteral("pb"), false});
  // The history also holds "pa", but the offline page's own project comes first.
  find(menus(), "people").action();
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute{"pb", WorkspaceMode::people, {}, {}}));
  navigator.go(WorkspaceRoute::library("pb"));
  // The reader in the history belongs to "pa", so it must not be opened for "pb".
  find(menus(), "reader").action();
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::library("pb"))) << "no reader yet: the library";
}

TEST_F(DesktopMenusTest, ImportOpensTheProjectsLibraryFirstAndOnlyWherePapersMayBeAdded) {
  signIn();
  cacheProject("pa", "Thesis");
  // The last argument makes the project one to which papers may not be added.
  cacheProject("pr", "Read only", false);
  auto imports = std::make_shared<test::RecordingImports>();
  // Without this registration importPdfInto() would find no import actions, and only the
  // navigation could be tested.
  locator->registerAs<ImportActions>(imports);
  navigator.reset(WorkspaceRoute::library("pa"));
  // On the account page no project is open, so the import has to go to the library of "pa" before
  // it picks.
  navigator.go(AccountRoute{AccountTab::computer, {}});
  const DesktopMenuEntry import = find(menus(), "import");
  ASSERT_TRUE(import.enabled);
  EXPECT_EQ(import.keys(), std::optional<QString>("CTRL O"));
  import.action();
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::library("pa")));
  EXPECT_EQ(imports->calls, QStringList{"pick"});
  EXPECT_TRUE(paletteTitles().contains("Import PDF…"));

  navigator.go(WorkspaceRoute::library("pr"));
  EXPECT_FALSE(find(menus(), "import").enabled);
  EXPECT_FALSE(paletteTitles().contains("Import PDF…"));
  // With a read-only project open, Import is the one row of the palette's table that is missing.
  EXPECT_EQ(paletteTitles().size(), paletteTable().size() - 1);
}

TEST_F(DesktopMenusTest, ItemEntriesCarryTheAskPagesCommandsAndLeaveDeleteAndRenameToAFocusedEditor) {
  signIn();
  int pins = 0;
  int deletes = 0;
  ChromeClaim claim;
  claim.itemActions[DesktopItemAction::pin] = {QStringLiteral("Unpin from top"), [&] { ++pins; }};
  claim.itemActions[DesktopItemAction::deleteItem] = {QStringLiteral("Delete thread"), [&] { ++deletes; }};
  claim.itemActions[DesktopItemAction::rename] = {QStringLiteral("Rename thread…"), [] {}};
  // Just an address to claim the chrome with; its value is not read.
  int page = 0;
  locator->workspaceChrome().claim(&page, claim);

  navigator.reset(WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}});
  const auto ask = menus();
  EXPECT_EQ(find(ask, "item_pin").label, "Unpin from top");
  ASSERT_TRUE(find(ask, "item_pin").enabled);
  find(ask, "item_pin").action();
  EXPECT_EQ(pins, 1);
  EXPECT_TRUE(find(ask, "item_delete").enabled);
  // The page claimed three of the six actions, so export falls back to its default label and stays
  // disabled.
  EXPECT_FALSE(find(ask, "item_export").enabled) << "no command from the page";
  EXPECT_EQ(find(ask, "item_export").label, "Export item…");

  // The claim is the same as before; the editing flag alone turns off Delete and Rename and leaves
  // Pin enabled.
  const auto editing = menus(true, true);
  EXPECT_FALSE(find(editing, "item_delete").enabled);
  EXPECT_FALSE(find(editing, "item_rename").enabled);
  EXPECT_TRUE(find(editing, "item_pin").enabled);

  // Any other mode: the defaults, disabled.
  navigator.go(WorkspaceRoute::library("pa"));
  // The claim has not been released, so the default labels prove that the mode decides and not the
  // presence of a claim.
  const auto library = menus();
  EXPECT_EQ(find(library, "item_pin").label, "Pin to top");
  EXPECT_FALSE(find(library, "item_pin").enabled);
  EXPECT_EQ(find(library, "item_delete").label, "Delete item");
  EXPECT_FALSE(find(library, "item_delete").enabled);
  // Building the menus and reading their entries must not run a command.
  EXPECT_EQ(deletes, 0);
}

TEST_F(DesktopMenusTest, KeysAreCaptionedByTheKeyLabelRule) {
  signIn();
  navigator.reset(WorkspaceRoute::library("pa"));
  const auto all = menus();
  // Covers each kind of caption: primary, primary with Shift, a bare key, and none. The two
  // Settings entries differ: the File menu's has a key, the Account menu's has not.
  const QList<std::pair<QString, std::optional<QString>>> cases = {{"new_project", "CTRL N"},
                                                                   {"go_to", "CTRL ⇧P"},
                                                                   {"settings", "CTRL ,"},
                                                                   {"item_delete", "CTRL ⌫"},
                                                                   {"item_rename", "F2"},
                                                                   {"offline", "CTRL R"},
                                                                   {"project_settings", std::nullopt},
                                                                   {"account_settings", std::nullopt}};
  for (const auto& [id, keys] : cases) EXPECT_EQ(find(all, id).keys(), keys) << id.toStdString();

  // The palette shows the keys of its entries.
  for (const PaletteCommand& command : paletteCommands(*locator, navigator.current())) {
    if (command.title == "Offline and sync") {
      EXPECT_EQ(command.keys, std::optional<QString>("CTRL R"));
    }
    // The Account menu's "Settings" has no key, so this caption shows that the command takes its
    // keys from the File menu's entry.
    if (command.title == "Settings") {
      EXPECT_EQ(command.keys, std::optional<QString>("CTRL ,"));
    }
    if (command.title == "Library") {
      EXPECT_FALSE(command.keys);
    }
  }
}

// The in-window menus open from the keyboard: F10 the first, Alt with a
// letter that one, keys typed at the window.
TEST(InWindowMenuBarKeys, F10AndAltLetterOpenTheMenus) {
  // A plain TEST has no fixture, so the kit's SetUp and TearDown are called by hand around the
  // body.
  test::KitSetup kit;
  kit.SetUp();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* bar = new InWindowMenuBar;
  column->addWidget(bar);
  auto* field = new QLineEdit;
  column->addWidget(field);
  QList<DesktopMenuDefinition> menus;
  for (const char* title : {"File", "Edit", "Help"}) {
    DesktopMenuEntry entry;
    entry.label = QStringLiteral("Do");
    entry.enabled = true;
    entry.action = [] {};
    menus << DesktopMenuDefinition{QString::fromLatin1(title), {entry}};
  }
  bar->setMenus(menus);
  window.resize(600, 300);
  window.show();
  QApplication::setActiveWindow(&window);
  // The focus is in the text field, so the menus must open although the bar itself is not focused.
  field->setFocus();
  test::windowKey(&window, Qt::Key_F10);
  EXPECT_EQ(bar->openIndex(), std::optional<int>(0));
  test::windowKey(&window, Qt::Key_Escape);
  EXPECT_FALSE(bar->openIndex());
  // H stands for "Help", the third title, hence index 2.
  test::windowKey(&window, Qt::Key_H, Qt::AltModifier);
  EXPECT_EQ(bar->openIndex(), std::optional<int>(2));
  bar->closeMenu();
  // Lets events queued by the closing run before the kit is torn down.
  QCoreApplication::processEvents();
  kit.TearDown();
}

TEST(PaletteModelTest, TheFilterKeepsTableOrderAndTheHighlightWraps) {
  QList<PaletteCommand> commands;
  for (const char* title : {"All projects", "Library", "Library as graph", "Ask the library", "Writing"})
    commands << PaletteCommand{QString::fromUtf8(title), icons::list, std::nullopt, {}};
  // The query is trimmed and case is ignored, and a match may lie anywhere in the title: "Ask the
  // library" is index 3.
  EXPECT_EQ(filterPaletteCommands(commands, paletteQuery("  LIB ")), QList<int>({1, 2, 3}));
  EXPECT_EQ(filterPaletteCommands(commands, paletteQuery("")).size(), 5);
  EXPECT_TRUE(filterPaletteCommands(commands, paletteQuery("zzz")).isEmpty());

  struct Step {
    int selected, step, count;
    std::optional<int> expected;
  };
  // From 0 a step back in a list of 5 gives 4, and from 4 a step on gives 0. The 9 is a highlight
  // left over from a longer list and still lands inside, on 0. An empty list has no highlight.
  for (const Step& c :
       QList<Step>{{0, -1, 5, 4}, {4, 1, 5, 0}, {2, 1, 5, 3}, {9, 1, 5, 0}, {0, 1, 0, std::nullopt}})
    EXPECT_EQ(stepSelection(c.selected, c.step, c.count), c.expected) << c.selected << "+" << c.step;
  // Clamping does not wrap: 7 in a list of 3 becomes the last index, 2.
  EXPECT_EQ(clampSelection(7, 3), std::optional<int>(2));
  EXPECT_EQ(clampSelection(0, 0), std::nullopt);
}

TEST(PaletteModelTest, ABylineIsTheFirstAuthorsLastNameWithEtAlAndTheYear) {
  struct Case {
    const char* json;
    const char* byline;
  };
  // The last word of the full name counts, so "Ada King Lovelace" gives "Lovelace". An empty
  // author list gives "Unknown author", and without a year the dot still ends the line.
  for (const Case& c : QList<Case>{
           {R"({"authors":[{"full_name":"Ada King Lovelace"}],"year":1843})", "Lovelace · 1843"},
           {R"({"authors":[{"full_name":"Ada Lovelace"},{"full_name":"C. Babbage"}],"year":1843})",
            "Lovelace et al. · 1843"},
           {R"({"authors":[],"year":2020})", "Unknown author · 2020"},
           {R"({"authors":[{"full_name":"Lovelace"}]})", "Lovelace ·"},
       }) {
    const Paper paper = Paper::fromJson(shareJson(Json::parse(c.json)));
    EXPECT_EQ(paletteByline(paper), QString::fromUtf8(c.byline)) << c.json;
  }
}

}  // namespace
}  // namespace quorvel
