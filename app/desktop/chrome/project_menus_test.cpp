/*
 * Checks the menus by building them from a hand-made context and comparing the entries as lines of
 * text. The fixture records what the go, run and saveStyle handlers receive, so a test changes the
 * context, builds a menu, selects an entry and looks at what was recorded. Every call to menu()
 * builds afresh, which is why a change to the context shows in the next call but not in an item
 * already fetched. The last test calls citationStyleMayChange directly and needs no fixture.
 */
#include "desktop/chrome/project_menus.h"

#include <gtest/gtest.h>

#include "desktop/state/workspace_chrome.h"
#include "models/library_place.h"

namespace quorvel {
namespace {

// Goes through Project::fromJson so that rights are worked out from a record as they are in use,
// not set by hand.
std::optional<Project> project(const char* role, std::optional<Json> permissions = std::nullopt,
                               bool archived = false) {
  Json json{{"id", "p1"}, {"name", "Optics"}, {"role", role}, {"is_archived", archived}};
  // The key is left out altogether when no list is given. A record without a list and one with an
  // empty list are different inputs, and the tests use both.
  if (permissions) json["permissions"] = *permissions;
  return Project::fromJson(json);
}

// One line per entry: the label, "-" for a rule (with its section label),
// "[off]" for a disabled entry and "[x]" for a checked one.
QStringList lines(const ChromeMenu& menu) {
  QStringList out;
  for (const DMenuItem& item : menu.items) {
    // A divider is handled first because its text comes from sectionLabel, not from the label.
    if (item.divider) {
      out << (item.sectionLabel.isEmpty() ? QStringLiteral("-") : QStringLiteral("- ") + item.sectionLabel);
      continue;
    }
    QString line = item.label;
    // The marks have a fixed order, so an entry that is both disabled and checked reads "Label
    // [off] [x]".
    if (!item.enabled) line += QStringLiteral(" [off]");
    if (item.checked) line += QStringLiteral(" [x]");
    out << line;
  }
  return out;
}

// A copy: the menus are values rebuilt for every look.
DMenuItem find(const ChromeMenu& menu, const QString& label) {
  // The match is exact and the first one wins. An entry that gains " (online only)" offline must
  // be looked up with that suffix.
  for (const DMenuItem& item : menu.items) {
    if (item.label == label) return item;
  }
  // ADD_FAILURE records the failure without ending the test, so a default item is still returned
  // to the caller.
  ADD_FAILURE() << "no entry " << label.toStdString();
  return {};
}

// Starts as an editor online in the library with nothing open; tests state only what differs. The
// handlers capture `this` and append to the vectors, and a test that selects several entries
// clears `ran` or counts on from what is there.
struct MenusFixture : ::testing::Test {
  ProjectMenuContext context;
  ProjectMenuHandlers handlers;
  std::vector<DesktopRoute> went;
  std::vector<ProjectMenuCommand> ran;
  std::vector<QString> saved;

  MenusFixture() {
    context.route = WorkspaceRoute::library("p1");
    context.online = true;
    context.project = project("editor");
    handlers.go = [this](const DesktopRoute& route) { went.push_back(route); };
    handlers.run = [this](const ProjectMenuCommand& command) { ran.push_back(command); };
    handlers.saveStyle = [this](const QString& id) { saved.push_back(id); };
  }
  [[nodiscard]] QList<ChromeMenu> menus() const { return appChromeMenus(context, handlers); }
  // The index follows the order of appChromeMenus: 0 is File, 1 Edit, 2 Cite and 3 View.
  [[nodiscard]] ChromeMenu menu(int index) const { return menus().at(index); }
};

// The other tests reach menus by position, so this order has to hold for them to look at the right
// one.
TEST_F(MenusFixture, TheFourMenusComeInOrder) {
  QStringList ids;
  for (const ChromeMenu& m : menus()) ids << m.id + ":" + m.title;
  EXPECT_EQ(ids, QStringList({"file:File", "edit:Edit", "cite:Cite", "view:View"}));
}

TEST_F(MenusFixture, FileMenuPerPermissionSetOnlineAndOffline) {
  const QStringList notesAndSettings{"- Export notes",
                                     "Notes as Markdown (.md)",
                                     "Notes as Word document (.docx)",
                                     "Notes as Obsidian vault (.zip)",
                                     "-",
                                     "Project settings…",
                                     "Account settings…"};
  // Offline only the three note exports change. The rules and the two settings entries are plain
  // navigation or dividers and stay as they are.
  QStringList notesOffline = notesAndSettings;
  for (QString& line : notesOffline) {
    if (line.startsWith("Notes as")) line += " [off]";
  }
  struct Case {
    const char* name;
    std::optional<Project> project;
    bool online;
    QStringList expected;
  };
  // Covers a role with no permission list, a viewer given extra rights, an archived project and a
  // project not loaded. Offline, imports gain the suffix and "[off]", while exports gain only
  // "[off]". The archived owner keeps writing and export but loses adding papers and notes.
  const Case cases[] = {
      {"editor without a list, online", project("editor"), true,
       QStringList{"Add paper…", "Import BibTeX or RIS…", "New writing…", "New note…", "New thread…", "-",
                   "Import from Google Drive…", "Import from Zotero…", "-", "Export bibliography…",
                   "Send to Zotero…"} +
           notesAndSettings},
      {"editor without a list, offline", project("editor"), false,
       QStringList{"Add paper…", "Import BibTeX or RIS… (online only) [off]", "New writing…", "New note…",
                   "New thread…", "-", "Import from Google Drive… (online only) [off]",
                   "Import from Zotero… (online only) [off]", "-", "Export bibliography… [off]",
                   "Send to Zotero… [off]"} +
           notesOffline},
      {"viewer without a list", project("viewer"), true,
       QStringList{"New note… [off]", "New thread…"} + notesAndSettings},
      {"commenter who may export, online", project("viewer", Json::array({"comment", "export"})), true,
       QStringList{"New note…", "New thread…", "-", "Export bibliography…", "Send to Zotero…"} +
           notesAndSettings},
      {"commenter who may export, offline", project("viewer", Json::array({"comment", "export"})), false,
       QStringList{"New note…", "New thread…", "-", "Export bibliography… [off]", "Send to Zotero… [off]"} +
           notesOffline},
      {"archived owner", project("owner", Json::array(), true), true,
       QStringList{"New writing…", "New note… [off]", "New thread…", "-", "Export bibliography…",
                   "Send to Zotero…"} +
           notesAndSettings},
      {"no record yet", std::nullopt, true, QStringList{"New note… [off]", "New thread…"} + notesAndSettings},
  };
  for (const Case& c : cases) {
    context.project = c.project;
    context.online = c.online;
    // The case name is printed on failure, since all cases share this one line.
    EXPECT_EQ(lines(menu(0)), c.expected) << c.name;
  }
}

// Leaving the library swaps the bibliography import for the whole-library one. The Dropbox entry
// is checked separately, because it depends on the service flag and not on the mode.
TEST_F(MenusFixture, OutsideTheLibraryTheFileMenuOffersTheWholeLibraryImport) {
  context.route.mode = WorkspaceMode::discover;
  context.project = project("owner", Json::array());
  const QStringList file = lines(menu(0));
  EXPECT_FALSE(file.contains("Import BibTeX or RIS…"));
  EXPECT_TRUE(file.contains("Import library…"));
  context.dropboxAvailable = true;
  EXPECT_TRUE(lines(menu(0)).contains("Import from Dropbox…"));
}

TEST_F(MenusFixture, AddPaperNamesTheFolderItWillFileInto) {
  struct Case {
    std::optional<qint64> openFolder;
    bool coordinator;
    std::optional<qint64> coordinatorFolder;
    const char* expected;
  };
  // In order: no folder open, so the coordinator's folder 4 is ignored; folder 4 open and
  // matching, so its name is used; coordinator on folder 9, so its name does not apply; no
  // coordinator at all.
  const Case cases[] = {
      {std::nullopt, true, 4, "All papers"},
      {4, true, 4, "Reading"},
      {4, true, 9, "the open folder"},
      {4, false, std::nullopt, "the open folder"},
  };
  for (const Case& c : cases) {
    // Needed because the size check below expects exactly one command per case.
    ran.clear();
    context.openFolder = c.openFolder;
    context.importCoordinator = c.coordinator;
    context.importFolderId = c.coordinatorFolder;
    context.importFolderName = "Reading";
    find(menu(0), "Add paper…").onSelected();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].request, ProjectMenuRequest::addPaper);
    EXPECT_EQ(ran[0].text, c.expected);
  }
}

TEST_F(MenusFixture, SendToZoteroAndTheReaderFollowTheOpenPaper) {
  context.project = project("owner", Json::array());
  // The fixture's route is the library, and Zotero takes the paper as its scope only there.
  context.openPaper = 42;
  find(menu(0), "Send to Zotero…").onSelected();
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].text, "Current paper");
  EXPECT_EQ(ran[0].paperId, 42);
  const DMenuItem reader = find(menu(3), "Reader and annotations");
  ASSERT_TRUE(reader.enabled);
  reader.onSelected();
  ASSERT_EQ(went.size(), 1u);
  EXPECT_EQ(went[0], DesktopRoute(ReaderRoute{"p1", 42, {}, {}, {}}));

  ran.clear();
  // Both the mode and the paper change here, so the scope falls through to the whole project and
  // the reader entry has nothing to open.
  context.route.mode = WorkspaceMode::discover;
  context.openPaper.reset();
  find(menu(0), "Send to Zotero…").onSelected();
  EXPECT_EQ(ran.at(0).text, "Whole project");
  EXPECT_FALSE(ran.at(0).paperId);
  EXPECT_FALSE(find(menu(3), "Reader and annotations").enabled);
}

TEST_F(MenusFixture, SendToNotionStaysEnabledOfflineInTheLibraryWithAFolder) {
  context.project = project("owner", Json::array());
  context.online = false;
  // Online state is not what hides the entry: with neither a paper nor a folder open there is
  // nothing to send, so it is absent.
  EXPECT_FALSE(lines(menu(0)).join('|').contains("Notion"));
  context.openFolder = 7;
  const DMenuItem notion = find(menu(0), "Send to Notion…");
  EXPECT_TRUE(notion.enabled);
  notion.onSelected();
  // No paper is open, so the scope is folder 7 and its id stays in the command.
  EXPECT_EQ(ran.at(0).text, "Current folder and its subfolders");
  EXPECT_EQ(ran.at(0).folderId, 7);
}

TEST_F(MenusFixture, TheOpenPaperComesFromTheClaimElseTheLibraryPlace) {
  ChromeClaim claim;
  LibraryPlace place;
  // The place carries the paper id as text and the context as a number, so this also covers the
  // conversion.
  place.paperId = "17";
  place.folderId = 3;
  const WorkspaceRoute route = WorkspaceRoute::library("p1", place);
  ProjectMenuContext read = ProjectMenuContext::of(route, claim);
  EXPECT_EQ(read.openPaper, 17);
  EXPECT_EQ(read.openFolder, 3);
  // Now both sources name a paper, 5 in the claim and 17 in the place, and the claim's has to win.
  claim.openPaperId = 5;
  EXPECT_EQ(ProjectMenuContext::of(route, claim).openPaper, 5);
  // The copied route still carries the place with paper 17 and folder 3; only the mode differs,
  // which shows that the place is ignored outside the library.
  WorkspaceRoute discover = route;
  discover.mode = WorkspaceMode::discover;
  read = ProjectMenuContext::of(discover, ChromeClaim{});
  EXPECT_FALSE(read.openPaper);
  EXPECT_FALSE(read.openFolder);
}

TEST_F(MenusFixture, NewNoteUsesTheClaimsHandlerWhenItHasOne) {
  // The "comment" right is what enables the entry for a viewer.
  context.project = project("viewer", Json::array({"comment"}));
  find(menu(0), "New note…").onSelected();
  EXPECT_EQ(went.at(0), DesktopRoute(WorkspaceRoute::note("p1", "new")));
  int claimed = 0;
  context.onNewNote = [&claimed] { ++claimed; };
  find(menu(0), "New note…").onSelected();
  EXPECT_EQ(claimed, 1);
  // The count is still the 1 from the first selection, so the page's handler replaced the
  // navigation and did not run in addition to it.
  EXPECT_EQ(went.size(), 1u);
}

TEST_F(MenusFixture, EditMenuFindsInTheViewOnlyWhenTheChromeShowsASearch) {
  // By default no search is shown and no findInView handler is set, so the entry is present but
  // off.
  EXPECT_EQ(lines(menu(1)), QStringList({"Find in this view [off]", "Find papers not in this library",
                                         "Find across full text", "-", "People and permissions"}));
  int found = 0;
  // The flag and the handler are set together, since the entry needs both to be enabled.
  context.showsSearch = true;
  handlers.findInView = [&found] { ++found; };
  const DMenuItem findHere = find(menu(1), "Find in this view");
  EXPECT_TRUE(findHere.enabled);
  findHere.onSelected();
  EXPECT_EQ(found, 1);
  context.claimedSearchText = "  optics ";
  find(menu(1), "Find across full text").onSelected();
  EXPECT_EQ(ran.at(0).request, ProjectMenuRequest::findAcrossFullText);
  EXPECT_EQ(ran.at(0).text, "optics");
}

TEST_F(MenusFixture, ThePagesExtrasShowOnlyInTheLibrary) {
  DMenuItem extra;
  extra.label = "Show abstracts";
  context.editExtras = [extra] { return QList<DMenuItem>{extra}; };
  context.viewExtras = [extra] { return QList<DMenuItem>{extra}; };
  // The three find entries fill positions 0 to 2, so the extras' rule is at 3 and the extra entry
  // at 4. In View the extras come first, with the rule after them.
  EXPECT_EQ(lines(menu(1)).mid(3, 2), QStringList({"-", "Show abstracts"}));
  EXPECT_EQ(lines(menu(3)).mid(0, 2), QStringList({"Show abstracts", "-"}));
  EXPECT_TRUE(lines(menu(3)).contains("Fold folders and papers"));
  // The extras are still set in the context; the mode alone makes them disappear.
  context.route.mode = WorkspaceMode::ask;
  EXPECT_FALSE(lines(menu(1)).contains("Show abstracts"));
  EXPECT_FALSE(lines(menu(3)).contains("Show abstracts"));
  EXPECT_FALSE(lines(menu(3)).contains("Fold folders and papers"));
}

TEST_F(MenusFixture, CiteStylesAreDisabledUntilKnownAndChangeableAndTheCurrentOneIsChecked) {
  const QStringList unknown = lines(menu(2));
  // Ten lines are "Cite in the draft", the section rule and eight styles. The styles start at
  // index 2, where the loop below begins, so adding a style means changing both numbers.
  ASSERT_EQ(unknown.size(), 10);
  for (int i = 2; i < 10; ++i) EXPECT_TRUE(unknown[i].endsWith("[off]")) << unknown[i].toStdString();
  context.citationStyle = "ieee";
  context.citationStyleMayChange = true;
  const ChromeMenu cite = menu(2);
  // Index 5 is the fourth style after the entry and the rule, so this depends on the order of
  // citationStyles().
  EXPECT_EQ(lines(cite).at(5), "IEEE [x]");
  // The checked style carries no action, so choosing it again cannot trigger a save.
  EXPECT_FALSE(find(cite, "IEEE").onSelected);
  find(cite, "Nature").onSelected();
  EXPECT_EQ(saved, std::vector<QString>{"nature"});
}

TEST(CitationStyleMayChange, NeedsOnlineAKnownStyleAndTheRightToEdit) {
  // The lists are chosen so that role and permission can be told apart: the admin lacks
  // "project.edit" but has the role, and `granted` has the permission but not the role.
  const auto editor = project("editor", Json::array({"comment"}));
  const auto admin = project("admin", Json::array({"comment"}));
  const auto granted = project("editor", Json::array({"project.edit"}));
  EXPECT_FALSE(citationStyleMayChange(false, "apa", true, admin));
  EXPECT_FALSE(citationStyleMayChange(true, std::nullopt, true, admin));
  // This pair shows the settings' verdict overruling the project: true admits an editor without
  // the right, false refuses an admin. The lines after it pass no verdict, so the project decides,
  // and without a project the answer is no.
  EXPECT_TRUE(citationStyleMayChange(true, "apa", true, editor));
  EXPECT_FALSE(citationStyleMayChange(true, "apa", false, admin));
  EXPECT_TRUE(citationStyleMayChange(true, "apa", std::nullopt, admin));
  EXPECT_TRUE(citationStyleMayChange(true, "apa", std::nullopt, granted));
  EXPECT_FALSE(citationStyleMayChange(true, "apa", std::nullopt, editor));
  EXPECT_FALSE(citationStyleMayChange(true, "apa", std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace quorvel
