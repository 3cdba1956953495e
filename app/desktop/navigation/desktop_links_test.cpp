/*
 * Checks the link and target conversions with one table each, then checks that Ask scopes survive
 * being written as text and read again. Table rows compare complete routes, so a wrong mode, item
 * or place fails as surely as a wrong kind of route. Some expected routes come from the
 * WorkspaceRoute factories and others are spelled out field by field; the spelled-out ones also
 * pin the exact place text, such as "view=graph&q=x".
 */
#include "desktop/navigation/desktop_links.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include "desktop/navigation/desktop_route_test_printer.h"
#include "models/ask_scope.h"
#include "models/library_place.h"

namespace quorvel {

namespace {

// The project id that most links below spell out as p1, so changing it means changing those link
// texts as well.
const QString P = QStringLiteral("p1");

// Arguments left out stay empty optionals, which do not equal an optional holding an empty string.
// A row therefore notices when a blank parameter is passed on as a value.
WorkspaceRoute inMode(WorkspaceMode mode, std::optional<QString> item = {},
                      std::optional<QString> place = {}) {
  return {P, mode, std::move(item), std::move(place)};
}

// The parsed counterpart of folder=__fav__&q=x: the special folder name selects a shelf, and q
// becomes the search text.
LibraryPlace favouritesSearchedForX() {
  LibraryPlace place;
  place.shelf = LibraryShelf::favourites;
  place.query = QStringLiteral("x");
  return place;
}

// An empty expected value means the link must lead nowhere, so accepted and refused links share
// one table and one comparison.
struct LinkCase {
  const char* name;
  QString link;
  std::optional<DesktopRoute> expected;
};

// A fixture has a single parameter type, which is why links and targets each have their own.
class DesktopRouteForLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DesktopRouteForLinkTest, Routes) {
  EXPECT_EQ(desktopRouteForLink(GetParam().link), GetParam().expected);
}

// The rows lean towards the edges. An empty tab counts as no tab, spaces around a link are
// ignored, and a seed with an unreadable paper falls back to the search text. In papers=3,%20x,7
// the middle piece decodes to " x" and is dropped, leaving 3 and 7. The project id rows show that
// checks run on decoded text: a%20b is accepted as "a b", while %2E%2E, a%2Fb and a%0Ab turn into
// "..", a slash and a line feed and are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopRouteForLinkTest,
    ::testing::Values(
        LinkCase{"Home", QStringLiteral("https://app.example/home"), ProjectsRoute{}},
        LinkCase{"Profile", QStringLiteral("/profile"), AccountRoute{AccountTab::profile}},
        LinkCase{"SettingsEmptyTab", QStringLiteral("/settings?tab="), AccountRoute{AccountTab::settings}},
        LinkCase{"SettingsTab", QStringLiteral("/settings?tab=sessions"),
                 AccountRoute{AccountTab::settings, QStringLiteral("sessions")}},
        LinkCase{"Credits", QStringLiteral("/settings/credits"), AccountRoute{AccountTab::credits}},
        LinkCase{"OnlySlash", QStringLiteral("/"), std::nullopt},
        LinkCase{"EmptyPath", QStringLiteral("https://app.example"), std::nullopt},
        LinkCase{"UnknownFirstSegment", QStringLiteral("/pricing"), std::nullopt},
        LinkCase{"BadQuery", QStringLiteral("/home?q=%zz"), std::nullopt},
        LinkCase{"ProjectOnly", QStringLiteral("  https://app.example/workspace/p1  "),
                 WorkspaceRoute::library(P)},
        LinkCase{"FavouritesSearch", QStringLiteral("/workspace/p1/library?folder=__fav__&q=x"),
                 WorkspaceRoute::library(P, favouritesSearchedForX())},
        LinkCase{"NotesIsTheLibrary", QStringLiteral("/workspace/p1/notes?folder=3"),
                 WorkspaceRoute{P, WorkspaceMode::library, {}, QStringLiteral("folder=3")}},
        LinkCase{"Graph", QStringLiteral("/workspace/p1/graph?q=x"),
                 WorkspaceRoute{P, WorkspaceMode::library, {}, QStringLiteral("view=graph&q=x")}},
        LinkCase{"Recommended", QStringLiteral("/workspace/p1/library/recommended"),
                 inMode(WorkspaceMode::discover)},
        LinkCase{"DiscoverSeeded", QStringLiteral("/workspace/p1/discover?seed=paper&paper=8"),
                 WorkspaceRoute::discoverFromPaper(P, 8)},
        LinkCase{"DiscoverSearch", QStringLiteral("/workspace/p1/discover?seed=paper&paper=x&q=spin"),
                 inMode(WorkspaceMode::discover, {}, QStringLiteral("spin"))},
        LinkCase{"AskAboutFolder", QStringLiteral("/workspace/p1/ask?about=folder:4:only"),
                 WorkspaceRoute::newThreadAbout(P, AskScope::folder(4, false))},
        LinkCase{"AskAboutNothing", QStringLiteral("/workspace/p1/ask?about=nonsense"),
                 inMode(WorkspaceMode::ask, QStringLiteral("new"))},
        LinkCase{"AskThread", QStringLiteral("/workspace/p1/ask/t9"),
                 inMode(WorkspaceMode::ask, QStringLiteral("t9"))},
        LinkCase{"Comparisons", QStringLiteral("/workspace/p1/compare"),
                 inMode(WorkspaceMode::ask, {}, QStringLiteral("compare"))},
        LinkCase{"CompareDraft", QStringLiteral("/workspace/p1/compare/new?papers=3,%20x,7"),
                 WorkspaceRoute::compareDraft(P, {3, 7})},
        LinkCase{"Comparison", QStringLiteral("/workspace/p1/compare/c2"),
                 inMode(WorkspaceMode::ask, QStringLiteral("c2"), QStringLiteral("compare"))},
        LinkCase{"Write", QStringLiteral("/workspace/p1/write"), inMode(WorkspaceMode::writing)},
        LinkCase{"WritingItem", QStringLiteral("/workspace/p1/writing/w1"),
                 inMode(WorkspaceMode::writing, QStringLiteral("w1"))},
        LinkCase{"Analytics", QStringLiteral("/workspace/p1/analytics?folder=x&tag=t"),
                 WorkspaceRoute::overview(P, std::nullopt, QStringLiteral("t"))},
        LinkCase{"SettingsTabOfProject", QStringLiteral("/workspace/p1/settings?tab=members"),
                 inMode(WorkspaceMode::settings, {}, QStringLiteral("members"))},
        LinkCase{"Reader", QStringLiteral("/workspace/p1/paper/12/read?page=3&a=an&p=4"),
                 ReaderRoute{P, 12, 3, QStringLiteral("an"), QStringLiteral("4")}},
        LinkCase{"ReaderPageZeroEmptyAnchor", QStringLiteral("/workspace/p1/paper/12/read?page=0&a="),
                 ReaderRoute{P, 12}},
        // Not a reader link: the shared link reader gives the project's library.
        LinkCase{"ReaderWithLetters", QStringLiteral("/workspace/p1/paper/abc/read"),
                 WorkspaceRoute::library(P)},
        LinkCase{"EscapedProjectId", QStringLiteral("/workspace/a%20b/people"),
                 WorkspaceRoute{QStringLiteral("a b"), WorkspaceMode::people, {}, {}}},
        LinkCase{"DotDotProject", QStringLiteral("/workspace/%2E%2E/library"), std::nullopt},
        LinkCase{"SlashInProject", QStringLiteral("/workspace/a%2Fb"), std::nullopt},
        LinkCase{"ControlInProject", QStringLiteral("/workspace/a%0Ab/people"), std::nullopt}),
    test::CaseName());

// The expected route is not optional here, unlike in the link table, because the conversion of a
// target has no empty result.
struct TargetCase {
  const char* name;
  LinkTarget target;
  DesktopRoute expected;
};

class DesktopRouteForTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(DesktopRouteForTargetTest, Routes) {
  EXPECT_EQ(desktopRouteFor(GetParam().target), GetParam().expected);
}

// Fills in the shared project id, so a row states only the area and whichever of item and detail
// it is about.
ProjectTarget area(ProjectArea which, std::optional<QString> item = {}, std::optional<QString> detail = {}) {
  return {P, which, std::move(item), std::move(detail)};
}

// Several rows pin what is changed or dropped on the way. The passage number 3 becomes the text
// "3", the library detail __arch__ becomes the place text folder=__arch__, and the detail of the
// progress area disappears. "invite" is kept as a place while "Invite" is not, which fixes the
// comparison as case-sensitive. An Ask target with the item "new" and the unreadable scope
// folder:x still opens a new thread.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopRouteForTargetTest,
    ::testing::Values(
        TargetCase{"Paper", PaperTarget{P, 5, 2, QStringLiteral("a1"), 3},
                   ReaderRoute{P, 5, 2, QStringLiteral("a1"), QStringLiteral("3")}},
        TargetCase{"LibraryFolder", area(ProjectArea::library, {}, QStringLiteral("__arch__")),
                   WorkspaceRoute{P, WorkspaceMode::library, {}, QStringLiteral("folder=__arch__")}},
        TargetCase{"LibraryNoDetail", area(ProjectArea::library), WorkspaceRoute::library(P)},
        TargetCase{"NewNote", area(ProjectArea::notes), WorkspaceRoute::note(P, QStringLiteral("new"))},
        TargetCase{"Graph", area(ProjectArea::graph), WorkspaceRoute::graph(P)},
        TargetCase{"Discover", area(ProjectArea::discover, {}, QStringLiteral("spin")),
                   inMode(WorkspaceMode::discover, {}, QStringLiteral("spin"))},
        TargetCase{"AskThread", area(ProjectArea::ask, QStringLiteral("t")),
                   inMode(WorkspaceMode::ask, QStringLiteral("t"))},
        TargetCase{"AskNewNoScope", area(ProjectArea::ask, QStringLiteral("new"), QStringLiteral("folder:x")),
                   inMode(WorkspaceMode::ask, QStringLiteral("new"))},
        TargetCase{"AskNewFolderScope", area(ProjectArea::ask, {}, QStringLiteral("folder:4")),
                   WorkspaceRoute::newThreadAbout(P, AskScope::folder(4))},
        TargetCase{"CompareNew", area(ProjectArea::compare, QStringLiteral("new")),
                   WorkspaceRoute::compareDraft(P)},
        TargetCase{"Comparison", area(ProjectArea::compare, QStringLiteral("c")),
                   inMode(WorkspaceMode::ask, QStringLiteral("c"), QStringLiteral("compare"))},
        TargetCase{"Writing", area(ProjectArea::writing, QStringLiteral("w"), QStringLiteral("v")),
                   inMode(WorkspaceMode::writing, QStringLiteral("w"), QStringLiteral("v"))},
        TargetCase{"Progress", area(ProjectArea::progress, {}, QStringLiteral("x")),
                   WorkspaceRoute::overview(P)},
        TargetCase{"PeopleInvite", area(ProjectArea::people, {}, QStringLiteral("invite")),
                   inMode(WorkspaceMode::people, {}, QStringLiteral("invite"))},
        TargetCase{"PeopleOther", area(ProjectArea::people, {}, QStringLiteral("Invite")),
                   inMode(WorkspaceMode::people)},
        TargetCase{"Settings", area(ProjectArea::settings, {}, QStringLiteral("members")),
                   inMode(WorkspaceMode::settings, {}, QStringLiteral("members"))}),
    test::CaseName());

TEST(AskScopeKey, ReadsOnlyPositiveIdsAndRoundTrips) {
  // The scopes cover the default one, a folder with and without the second argument set to false,
  // a single paper, and a list whose ids are deliberately out of numeric order. A new kind of
  // scope needs an entry here to have its text form checked.
  for (const AskScope& scope : {AskScope(), AskScope::folder(3), AskScope::folder(3, false),
                                AskScope::paper(8), AskScope::papers({4, 2, 9})}) {
    // The key is written to the failure message because the loop runs every scope through this one
    // line.
    EXPECT_EQ(askScopeFromView(encodeAskScope(scope)), scope) << encodeAskScope(scope).toStdString();
  }
  // Each key breaks one rule: ids of zero or below, letters in place of an id, an empty list, a
  // list without a single usable id, a list where a folder takes one id, and a word that is no
  // scope at all. A list mixing good and bad ids is not covered.
  for (const char* bad :
       {"folder:0", "folder:-1", "paper:x", "papers:", "papers:x,-3", "folder:2,3", "nothing"}) {
    // A failed expectation does not stop the loop, so one run reports every key that was wrongly
    // accepted.
    EXPECT_FALSE(askScopeFromView(QString::fromLatin1(bad))) << bad;
  }
}

}  // namespace
}  // namespace quorvel
