/*
 * Checks which stacks, tab, panel and project each navigator operation leaves behind, and how
 * often listeners hear of it. The fixture counts change signals and records project callbacks; a
 * test calls taken() after its setup to clear the count, acts, then reads the count again. The
 * routesFor() table needs no navigator and compares the result for both forms. The last test walks
 * a list of routes through a navigator per form and also asks pagesFor() for the pages of each
 * stack.
 */
#include <gtest/gtest.h>

#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_pages.h"
#include "features/mobile/mobile_route_test_printer.h"

namespace quorvel {
namespace {

using namespace mobile;
using enum MobileTab;

// GoogleTest builds a new fixture for each TEST_F, so every one starts on a phone with project p1,
// root stacks and a count of zero.
class MobileNavigatorTest : public ::testing::Test {
 protected:
  MobileNavigatorTest() {
    // A lambda connected without a context object is called directly, so the count is right as
    // soon as a navigator call returns and no event loop is needed.
    QObject::connect(&navigator, &ChangeNotifier::changed, [this] { ++notified; });
    // Kept apart from the signal count because one operation can cause both: a change of project
    // calls this and then notifies.
    navigator.onProjectChanged = [this](const std::optional<QString>& id) { projects.append(id); };
  }
  // The notifications since the last call.
  int taken() { return std::exchange(notified, 0); }

  // The constructor stores p1 without calling onProjectChanged, so `projects` starts empty.
  MobileNavigator navigator{QStringLiteral("p1")};
  int notified = 0;
  QList<std::optional<QString>> projects;
};

// The two constants differ only in their section, which is enough to make them unequal routes; the
// remove and replaceTop tests depend on that.
const PaperRoute paper5{5, PaperTab::summary, library, std::nullopt};
const PaperRoute paper5Comments{5, PaperTab::comments, library, std::nullopt};

TEST_F(MobileNavigatorTest, StartsAtTheLibraryWithEveryTabAtItsRoot) {
  EXPECT_EQ(navigator.formFactor(), FormFactor::phone);
  EXPECT_EQ(navigator.currentTab(), library);
  EXPECT_EQ(navigator.projectId(), QStringLiteral("p1"));
  EXPECT_EQ(navigator.stacks(), rootStacks());
  EXPECT_EQ(navigator.current(), MobileRoute(LibraryRoute{}));
  EXPECT_FALSE(navigator.canPop());
  EXPECT_FALSE(navigator.panel());
}

TEST_F(MobileNavigatorTest, PushAndPopNotifyOnlyWhenTheyMove) {
  // Opens a panel so that push() has something to close, and the next line drops the notification
  // this causes.
  navigator.showPanel(MobilePanel::folders);
  taken();
  // Pushed while the library is current: the tab comes from the route, not from where the user is.
  navigator.push(DiscoverWorkRoute{QStringLiteral("W1")});
  EXPECT_EQ(navigator.currentTab(), discover);
  EXPECT_FALSE(navigator.panel());
  EXPECT_EQ(taken(), 1);

  // The same route again adds nothing, yet switches, closes and notifies.
  navigator.selectTab(library);
  navigator.showPanel(MobilePanel::folders);
  taken();
  navigator.push(DiscoverWorkRoute{QStringLiteral("W1")});
  // One work route, not two: it was already on top of the discover stack when it was pushed again
  // from the library.
  EXPECT_EQ(navigator.stack(discover),
            (RouteStack{DiscoverRoute{}, DiscoverWorkRoute{QStringLiteral("W1")}}));
  EXPECT_EQ(navigator.currentTab(), discover);
  EXPECT_FALSE(navigator.panel());
  EXPECT_EQ(taken(), 1);

  EXPECT_TRUE(navigator.pop());
  EXPECT_EQ(taken(), 1);
  // Only the root is left. pop() refuses and stays on discover; moving to the library is a step of
  // handleBack() alone.
  EXPECT_FALSE(navigator.pop());
  EXPECT_EQ(taken(), 0);
  EXPECT_EQ(navigator.stack(discover), RouteStack{DiscoverRoute{}});
}

TEST_F(MobileNavigatorTest, RemoveCutsAtTheLastOccurrenceAndNeverTakesTheRoot) {
  // Builds [library, paper 5, reader, paper 5, search], with equal papers at indexes 1 and 3 so
  // that the first and last match can be told apart.
  navigator.push(paper5);
  navigator.push(ReaderRoute{5, library, 1, {}});
  navigator.push(paper5);
  navigator.push(SearchRoute{});
  taken();

  navigator.remove(LibraryRoute{});  // only the root
  // The route names the discover tab, so that stack is searched, although the library is current.
  navigator.remove(DiscoverRoute{QStringLiteral("never pushed")});
  navigator.remove(paper5Comments);  // not on the stack
  EXPECT_EQ(taken(), 0);
  EXPECT_EQ(navigator.stack(library).size(), 5);

  // The match at index 3 goes together with the search page above it; the paper at index 1 stays.
  navigator.remove(paper5);
  EXPECT_EQ(taken(), 1);
  EXPECT_EQ(navigator.stack(library), (RouteStack{LibraryRoute{}, paper5, ReaderRoute{5, library, 1, {}}}));
}

TEST_F(MobileNavigatorTest, ReplaceTopSwitchesAPapersSectionInPlace) {
  // Starts on another tab with a panel open, to show that replaceTop() switches tabs as push()
  // does but leaves the panel alone.
  navigator.selectTab(discover);
  navigator.showPanel(MobilePanel::projects);
  navigator.replaceTop(paper5);  // a stack of [LibraryRoute]: appended
  EXPECT_EQ(navigator.currentTab(), library);
  EXPECT_EQ(navigator.panel(), MobilePanel::projects);
  EXPECT_EQ(navigator.stack(library), (RouteStack{LibraryRoute{}, paper5}));
  // The stack now holds two routes, so the top is overwritten and the size stays at two.
  navigator.replaceTop(paper5Comments);
  EXPECT_EQ(navigator.stack(library), (RouteStack{LibraryRoute{}, paper5Comments}));

  // A stack holding only a paper (a tablet's "More" page): the paper is
  // replaced, not stacked.
  navigator.adaptTo(FormFactor::tablet);
  // On a tablet showMore() makes this paper the only route of the account stack, which sets up the
  // single-route case.
  navigator.showMore(PaperRoute{8, PaperTab::summary, account, std::nullopt});
  taken();
  navigator.replaceTop(PaperRoute{8, PaperTab::comments, account, QStringLiteral("c1")});
  EXPECT_EQ(taken(), 1);
  EXPECT_EQ(navigator.stack(account),
            (RouteStack{PaperRoute{8, PaperTab::comments, account, QStringLiteral("c1")}}));
}

TEST_F(MobileNavigatorTest, ASecondTapOnATabReturnsToItsStart) {
  // Grows the library stack to three routes, so the tap below has two to cut.
  navigator.push(paper5);
  navigator.push(ReaderRoute{5, library, {}, {}});
  taken();
  navigator.selectTab(library);
  EXPECT_EQ(navigator.stack(library), RouteStack{LibraryRoute{}});
  EXPECT_EQ(taken(), 1);
  navigator.selectTab(library);  // nothing changes, but listeners hear of it
  EXPECT_EQ(taken(), 1);
  EXPECT_EQ(navigator.stack(library), RouteStack{LibraryRoute{}});
}

TEST_F(MobileNavigatorTest, BackClosesThePanelThenPopsThenReturnsToTheLibrary) {
  navigator.push(paper5);
  navigator.showPanel(MobilePanel::folders);
  // The first back spends itself on the panel; the paper needs a second one.
  EXPECT_TRUE(navigator.handleBack());
  EXPECT_FALSE(navigator.panel());
  EXPECT_EQ(navigator.stack(library).size(), 2);  // the panel only
  EXPECT_TRUE(navigator.handleBack());
  EXPECT_EQ(navigator.stack(library).size(), 1);
  taken();
  EXPECT_FALSE(navigator.handleBack());  // the caller leaves the application
  EXPECT_EQ(taken(), 0);

  // Discover holds only its root and no panel is open, so just the last step of handleBack() is
  // left: the switch to the library.
  navigator.selectTab(discover);
  EXPECT_TRUE(navigator.handleBack());
  EXPECT_EQ(navigator.currentTab(), library);
}

TEST_F(MobileNavigatorTest, PanelsNotifyOnlyOnAChange) {
  // No panel is open yet, so asking for none is already the current state.
  navigator.showPanel(std::nullopt);
  EXPECT_EQ(taken(), 0);
  navigator.showPanel(MobilePanel::more);
  navigator.showPanel(MobilePanel::more);
  // Two calls, one notification: the second asked for the panel that was already open.
  EXPECT_EQ(taken(), 1);
}

TEST_F(MobileNavigatorTest, ShowMoreAndShowDetailReplaceTheirStacks) {
  // Still on a phone, where the account page is kept below the page that was asked for.
  navigator.showMore(CreditsRoute{});
  EXPECT_EQ(navigator.stack(account), (RouteStack{AccountRoute{}, CreditsRoute{}}));
  navigator.showMore(AccountRoute{});
  EXPECT_EQ(navigator.stack(account), RouteStack{AccountRoute{}});
  navigator.adaptTo(FormFactor::tablet);
  // The same call on a tablet stores the page alone, with no account page to go back to.
  navigator.showMore(PeopleRoute{});
  EXPECT_EQ(navigator.currentTab(), account);
  EXPECT_EQ(navigator.stack(account), RouteStack{PeopleRoute{}});

  // Notes belong to the account tab, so the stack grows to [people, notes, note n1].
  navigator.push(NotesRoute{});
  navigator.push(NoteRoute{QStringLiteral("n1")});
  // Keeps the first route, people, and not the notes list just below the old note: everything
  // above index 0 is replaced.
  navigator.showDetail(NoteRoute{QStringLiteral("n2")});
  EXPECT_EQ(navigator.stack(account), (RouteStack{PeopleRoute{}, NoteRoute{QStringLiteral("n2")}}));
}

TEST_F(MobileNavigatorTest, AdaptingToTheSameFormIsSilentAndAnotherRebuildsTheStacks) {
  navigator.showPanel(MobilePanel::folders);
  taken();
  // The fixture starts as a phone, so this returns before the line that would close the panel.
  navigator.adaptTo(FormFactor::phone);
  EXPECT_EQ(taken(), 0);
  EXPECT_EQ(navigator.panel(), MobilePanel::folders);

  navigator.push(paper5);
  // Leaves the library at [library, paper 5] and the account tab at [account, credits], so one
  // switch of form shows what happens to both.
  navigator.showMore(CreditsRoute{});
  taken();
  navigator.adaptTo(FormFactor::tablet);
  EXPECT_EQ(taken(), 1);
  EXPECT_FALSE(navigator.panel());
  // The tablet stack loses the account page from below the credits, matching what showMore() would
  // have built there.
  EXPECT_EQ(navigator.stack(account), RouteStack{CreditsRoute{}});
  EXPECT_EQ(navigator.stack(library), (RouteStack{LibraryRoute{}, paper5}));
  EXPECT_EQ(navigator.currentTab(), account);

  // Back to a phone: credits do not exist there and the account tab shows its
  // root.
  navigator.adaptTo(FormFactor::phone);
  EXPECT_EQ(navigator.currentTab(), account);
  EXPECT_EQ(navigator.stack(account), RouteStack{AccountRoute{}});
}

TEST_F(MobileNavigatorTest, AnotherProjectKeepsOnlyAnAccountWideAccountStack) {
  navigator.push(paper5);
  navigator.showMore(CreditsRoute{});
  taken();
  // applyProject() returns before it touches a stack, so neither the signal nor the callback
  // fires.
  navigator.selectProject(QStringLiteral("p1"));  // the current one
  EXPECT_EQ(taken(), 0);
  EXPECT_TRUE(projects.isEmpty());

  navigator.showPanel(MobilePanel::projects);
  taken();
  navigator.selectProject(QStringLiteral("p2"));
  EXPECT_EQ(taken(), 1);
  EXPECT_EQ(projects, (QList<std::optional<QString>>{QStringLiteral("p2")}));
  // Both routes are account-wide, so the stack outlives the change of project, and the account tab
  // stays current with it.
  EXPECT_EQ(navigator.stack(account), (RouteStack{AccountRoute{}, CreditsRoute{}}));
  EXPECT_EQ(navigator.stack(library), RouteStack{LibraryRoute{}});
  EXPECT_EQ(navigator.currentTab(), account);
  EXPECT_EQ(navigator.panel(), MobilePanel::projects);  // left as it was

  // The graph belongs to the project, so the account stack becomes [account, graph] and no longer
  // passes the account-wide test.
  navigator.showMore(WebRoute{WebPlace::graph});
  navigator.selectProject(QStringLiteral("p3"));
  EXPECT_EQ(navigator.stack(account), RouteStack{AccountRoute{}});
  // The page the user was on is gone, so the navigator moves to the library instead of showing the
  // bare account page.
  EXPECT_EQ(navigator.currentTab(), library);
}

TEST_F(MobileNavigatorTest, ResetSendsEverythingBackAndForgetsTheProject) {
  // Moves every part away from its start, form included, so the checks below can tell what reset()
  // restores from what it leaves.
  navigator.adaptTo(FormFactor::tablet);
  navigator.push(AskRoute{QStringLiteral("t1")});
  navigator.showPanel(MobilePanel::more);
  taken();
  navigator.reset();
  EXPECT_EQ(taken(), 1);
  EXPECT_EQ(navigator.stacks(), rootStacks());
  EXPECT_EQ(navigator.currentTab(), library);
  EXPECT_FALSE(navigator.panel());
  EXPECT_EQ(navigator.projectId(), std::nullopt);
  // The callback receives "no project" once, which lets its receiver forget the stored choice.
  EXPECT_EQ(projects, (QList<std::optional<QString>>{std::nullopt}));
  // The form is the window's, not the user's: it stays.
  EXPECT_EQ(navigator.formFactor(), FormFactor::tablet);
}

TEST_F(MobileNavigatorTest, OpeningAPaperLinkBuildsTheLibraryStack) {
  // Starts on discover with a panel open, so that open() has to change the tab, the panel, the
  // project and the stack.
  navigator.selectTab(discover);
  navigator.showPanel(MobilePanel::folders);
  taken();
  // Page 3 asks for the reader on top, and the anchor a1 makes the paper below it open at its
  // comments.
  EXPECT_TRUE(navigator.open(PaperTarget{QStringLiteral("p2"), 5, 3, QStringLiteral("a1"), std::nullopt}));
  EXPECT_EQ(taken(), 1);  // once, with the target in place
  EXPECT_EQ(navigator.projectId(), QStringLiteral("p2"));
  EXPECT_EQ(navigator.currentTab(), library);
  EXPECT_FALSE(navigator.panel());
  EXPECT_EQ(navigator.stack(library),
            (RouteStack{LibraryRoute{}, PaperRoute{5, PaperTab::comments, library, QStringLiteral("a1")},
                        ReaderRoute{5, library, 3, QStringLiteral("a1")}}));

  // The project is already p2, so applyProject() resets nothing; the old paper and reader go
  // because open() replaces the whole stack.
  EXPECT_TRUE(navigator.open(PaperTarget{QStringLiteral("p2"), 6, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(navigator.stack(library),
            (RouteStack{LibraryRoute{}, PaperRoute{6, PaperTab::summary, library, std::nullopt}}));
}

TEST_F(MobileNavigatorTest, ALinkWithoutAScreenHereChangesNothing) {
  navigator.push(paper5);
  taken();
  // A phone has no notes screen. routesFor() says so before the project is applied, so p1 and its
  // paper stay.
  EXPECT_FALSE(
      navigator.open(ProjectTarget{QStringLiteral("p2"), ProjectArea::notes, QStringLiteral("n1"), {}}));
  EXPECT_EQ(taken(), 0);
  EXPECT_EQ(navigator.projectId(), QStringLiteral("p1"));
  EXPECT_EQ(navigator.stack(library), (RouteStack{LibraryRoute{}, paper5}));

  navigator.adaptTo(FormFactor::tablet);
  EXPECT_TRUE(
      navigator.open(ProjectTarget{QStringLiteral("p2"), ProjectArea::notes, QStringLiteral("n1"), {}}));
  EXPECT_EQ(navigator.projectId(), QStringLiteral("p2"));
  // The notes routes belong to the account tab, so the link lands there although the library was
  // current.
  EXPECT_EQ(navigator.currentTab(), account);
  EXPECT_EQ(navigator.stack(account), (RouteStack{NotesRoute{}, NoteRoute{QStringLiteral("n1")}}));
  // The other project's paper is gone.
  EXPECT_EQ(navigator.stack(library), RouteStack{LibraryRoute{}});
}

// Calls the static routesFor() directly, so a wrong row points at the mapping and not at navigator
// state.
TEST(MobileNavigatorRoutes, EachAreaHasItsStackOnEachForm) {
  // The optional arguments come in the order item, detail; rows that need only a detail pass an
  // empty item first.
  const auto target = [](ProjectArea area, std::optional<QString> item = {},
                         std::optional<QString> detail = {}) {
    return LinkTarget(ProjectTarget{QStringLiteral("p"), area, std::move(item), std::move(detail)});
  };
  // An empty optional means that the form has no screen for the target, the answer that makes
  // open() return false.
  struct Case {
    LinkTarget target;
    std::optional<RouteStack> phone;
    std::optional<RouteStack> tablet;
  };
  // Covers each area of the switch in routesFor(). The rows for library, notes and ask also vary
  // the item or detail, and the writing row shows that its item is not carried into the route.
  const QList<Case> cases{
      {target(ProjectArea::library, {}, QStringLiteral("12")), RouteStack{LibraryRoute{12}},
       RouteStack{LibraryRoute{12}}},
      {target(ProjectArea::library, {}, QStringLiteral("twelve")), RouteStack{LibraryRoute{}},
       RouteStack{LibraryRoute{}}},
      {target(ProjectArea::library), RouteStack{LibraryRoute{}}, RouteStack{LibraryRoute{}}},
      {target(ProjectArea::discover, {}, QStringLiteral("graph neural nets")),
       RouteStack{DiscoverRoute{QStringLiteral("graph neural nets")}},
       RouteStack{DiscoverRoute{QStringLiteral("graph neural nets")}}},
      {target(ProjectArea::analytics), std::nullopt, RouteStack{ProgressRoute{}}},
      {target(ProjectArea::progress), std::nullopt, RouteStack{ProgressRoute{}}},
      {target(ProjectArea::graph), std::nullopt, RouteStack{WebRoute{WebPlace::graph}}},
      {target(ProjectArea::compare), std::nullopt, RouteStack{WebRoute{WebPlace::compare}}},
      {target(ProjectArea::writing, QStringLiteral("w1")), std::nullopt, RouteStack{WritingRoute{}}},
      {target(ProjectArea::notes), std::nullopt, RouteStack{NotesRoute{}}},
      {target(ProjectArea::notes, QStringLiteral("n1")), std::nullopt,
       RouteStack{NotesRoute{}, NoteRoute{QStringLiteral("n1")}}},
      {target(ProjectArea::ask, QStringLiteral("new")), std::nullopt,
       RouteStack{AskRoute{QStringLiteral("new")}}},
      {target(ProjectArea::ask), std::nullopt, RouteStack{AskRoute{}}},
      {target(ProjectArea::people), std::nullopt, RouteStack{PeopleRoute{}}},
      {target(ProjectArea::settings), std::nullopt, RouteStack{WebRoute{WebPlace::projectSettings}}},
  };
  for (const Case& each : cases) {
    // Added to each failure message, since all rows share the same two expectations and a line
    // number would not tell them apart.
    const std::string what = linkTargetText(each.target).toStdString();
    EXPECT_EQ(MobileNavigator::routesFor(each.target, FormFactor::phone), each.phone) << what;
    EXPECT_EQ(MobileNavigator::routesFor(each.target, FormFactor::tablet), each.tablet) << what;
  }
}

// Every route of both forms, walked as a user would: opened, popped back,
// switched between forms; the stacks stay whole all the way.
TEST(MobileNavigatorRoads, EveryRouteOfBothFormsCanBeOpenedAndLeft) {
  // The first entry has a folder and so differs from the library's root: it is pushed on top of it
  // instead of being ignored as a repeat.
  const RouteStack every{LibraryRoute{4},
                         PaperRoute{5, PaperTab::highlights, library, {}},
                         ReaderRoute{5, library, 2, {}},
                         SearchRoute{SearchScope::fullText, library},
                         DiscoverRoute{QStringLiteral("q")},
                         DiscoverWorkRoute{QStringLiteral("W")},
                         NotificationsRoute{false},
                         NotificationsRoute{true},
                         AccountRoute{},
                         OfflineRoute{},
                         DeviceRoute{},
                         ProjectsRoute{},
                         AskRoute{QStringLiteral("t")},
                         WritingRoute{},
                         NotesRoute{},
                         NoteRoute{QStringLiteral("n")},
                         NoteComposeRoute{5},
                         ProgressRoute{},
                         PeopleRoute{},
                         CreditsRoute{},
                         WebRoute{WebPlace::compare}};
  for (const FormFactor form : {FormFactor::phone, FormFactor::tablet}) {
    MobileNavigator navigator;
    // For the phone pass this is the form already set and does nothing.
    navigator.adaptTo(form);
    for (const MobileRoute& route : every) {
      // Routes without a screen on this form are skipped.
      if (!routeExistsOn(route, form)) continue;
      navigator.push(route);
      EXPECT_EQ(navigator.current(), route) << route.text().toStdString();
      EXPECT_EQ(navigator.currentTab(), route.tab());
      // The shell's pages of that stack: one at least, the top's last.
      EXPECT_FALSE(pagesFor(navigator.stack(navigator.currentTab()), form).isEmpty());
      // A turn of the device and back never leaves a tab without a stack.
      navigator.adaptTo(form == FormFactor::phone ? FormFactor::tablet : FormFactor::phone);
      // The turn may drop routes the other form lacks, as credits are dropped on a phone, so only
      // the presence of a stack is checked and not its old content.
      navigator.adaptTo(form);
      for (const MobileTab tab : allMobileTabs) EXPECT_FALSE(navigator.stack(tab).isEmpty());
      // Each true result closed a panel, removed a route or moved to the library, so the loop
      // ends, at the library's last route.
      while (navigator.handleBack()) {
      }
      EXPECT_EQ(navigator.currentTab(), library);
      // The root without a folder, not the pushed folder 4: back has removed everything above it.
      EXPECT_EQ(navigator.current(), MobileRoute(LibraryRoute{}));
    }
  }
}

}  // namespace
}  // namespace quorvel
