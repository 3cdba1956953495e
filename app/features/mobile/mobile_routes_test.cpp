/*
 * Checks how routes compare, hash and belong to tabs, how stacks are rebuilt when a phone becomes
 * a tablet or the other way round, and which pages a stack turns into. Most tests are tables: a
 * row holds an input with the expected result, and the loop streams the route's text or the row's
 * description so that a failure names its row. paperOn and stacksWith build the inputs, and
 * linesOf reduces pages to lines that can be compared and printed. The tests share nothing but
 * constants and these helpers, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "features/mobile/mobile_pages.h"
#include "features/mobile/mobile_route.h"
#include "features/mobile/mobile_route_test_printer.h"

namespace quorvel::mobile {

namespace {

using enum MobileTab;

constexpr FormFactor phone = FormFactor::phone;
constexpr FormFactor tablet = FormFactor::tablet;

// Leaves the last field unset, so papers built here can differ only in id, section or tab; a test
// that needs that field spells out the PaperRoute itself.
PaperRoute paperOn(MobileTab tab, qint64 id = 5, PaperTab section = PaperTab::summary) {
  return PaperRoute{id, section, tab, std::nullopt};
}

TEST(MobileRoutes, EqualOnlyForTheSameKindWithEqualFieldsAndHashAlike) {
  // Pairs that differ in exactly one thing.
  const QList<std::pair<MobileRoute, MobileRoute>> different{
      {LibraryRoute{}, LibraryRoute{7}},
      {paperOn(library), paperOn(notifications)},
      {paperOn(library), PaperRoute{5, PaperTab::summary, library, QStringLiteral("a1")}},
      {paperOn(library, 5, PaperTab::summary), paperOn(library, 5, PaperTab::comments)},
      {ReaderRoute{5, library, 2, {}}, ReaderRoute{5, library, std::nullopt, {}}},
      {NotificationsRoute{false}, NotificationsRoute{true}},
      {AskRoute{}, AskRoute{QStringLiteral("new")}},
      {NoteComposeRoute{}, NoteComposeRoute{0}},
      // Routes without fields of different kinds.
      {AccountRoute{}, OfflineRoute{}},
      {WritingRoute{}, NotesRoute{}},
      {WebRoute{WebPlace::profile}, WebRoute{WebPlace::settings}},
  };
  // The first route of a pair is also compared with its own copy, so a comparison that calls
  // everything different would fail as surely as one that overlooks a field.
  for (const auto& [a, b] : different) {
    EXPECT_NE(a, b) << a.text().toStdString();
    // Hashing in general does not promise different values for different keys. These fixed pairs
    // are expected not to collide, so a hash that leaves out a field, or the kind of a route
    // without fields, is noticed here. A new hash function could also fail by a chance collision.
    EXPECT_NE(qHash(a), qHash(b)) << a.text().toStdString() << " vs " << b.text().toStdString();
    EXPECT_EQ(a, MobileRoute(a));
    // Equal keys must have equal hashes, or a hash container would look for a stored route in the
    // wrong bucket.
    EXPECT_EQ(qHash(a), qHash(MobileRoute(a)));
  }
  // Usable as keys of both hash containers.
  QSet<MobileRoute> set{LibraryRoute{}, LibraryRoute{}, AccountRoute{}, AccountRoute{}};
  EXPECT_EQ(set.size(), 2);
  // QSet hashes through qHash and std::unordered_set through std::hash, so both are tried. Two of
  // these three papers are equal and the third differs only in its tab, which leaves 2.
  std::unordered_set<MobileRoute> standard{paperOn(library), paperOn(library), paperOn(discover)};
  EXPECT_EQ(standard.size(), 2u);
}

TEST(MobileRoutes, OwningTabAndTabBarFollowTheKind) {
  struct Case {
    MobileRoute route;
    MobileTab tab;
    bool hidesTabBar;
  };
  // Paper, reader and search routes carry their tab as a field, while for the others the kind
  // decides. NotificationsRoute is the exception: its flag moves it from the notifications tab
  // (false) to the account tab (true). A discover work hides the tab bar although the Discover
  // list in the same tab keeps it.
  const QList<Case> cases{
      {LibraryRoute{3}, library, false},
      {paperOn(notifications), notifications, true},
      {ReaderRoute{1, discover, {}, {}}, discover, true},
      {SearchRoute{SearchScope::comments, library}, library, true},
      {DiscoverRoute{QStringLiteral("q")}, discover, false},
      {DiscoverWorkRoute{QStringLiteral("W1")}, discover, true},
      {NotificationsRoute{false}, notifications, false},
      {NotificationsRoute{true}, account, false},
      {AccountRoute{}, account, false},
      {OfflineRoute{}, account, false},
      {DeviceRoute{}, account, false},
      {ProjectsRoute{}, projects, false},
      {AskRoute{}, ask, false},
      {WritingRoute{}, writing, false},
      {NotesRoute{}, account, false},
      {NoteRoute{QStringLiteral("n")}, account, false},
      {NoteComposeRoute{}, account, false},
      {ProgressRoute{}, account, false},
      {PeopleRoute{}, account, false},
      {CreditsRoute{}, account, false},
      {WebRoute{WebPlace::graph}, account, false},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(each.route.tab(), each.tab) << each.route.text().toStdString();
    EXPECT_EQ(each.route.hidesTabBar(), each.hidesTabBar) << each.route.text().toStdString();
  }
}

TEST(MobileRoutes, TheFormFactorNeedsWidth760AndAShortSideOf500) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Both limits are tried at their edges: 759 is too narrow however tall the window, 760 by 499
  // fails on the short side alone, and 760 by 500 just meets both. Comparisons with NaN are false,
  // so the NaN rows check that an unknown side ends as a phone instead of slipping past a limit.
  // An infinite width leaves the height, 600, as the short side.
  const QList<std::pair<QSizeF, FormFactor>> cases{
      {{759, 1000}, phone}, {{760, 499}, phone},    {{760, 500}, tablet},      {{1024, 768}, tablet},
      {{390, 844}, phone},  {{1366, 1024}, tablet}, {{1024, 1366}, tablet},    {{nan, 1000}, phone},
      {{1000, nan}, phone}, {{nan, nan}, phone},    {{infinity, 600}, tablet}, {{0, 0}, phone},
  };
  for (const auto& [size, form] : cases)
    EXPECT_EQ(formFactorOf(size), form) << size.width() << "x" << size.height();
}

TEST(MobileRoutes, TabsAndRoutesExistOnTheirForms) {
  // The two flags stand for phone and tablet, in that order, here and in the table of routes.
  const QList<std::tuple<MobileTab, bool, bool>> tabs{
      {library, true, true},   {discover, true, true}, {notifications, true, false}, {account, true, true},
      {projects, false, true}, {ask, false, true},     {writing, false, true},
  };
  for (const auto& [tab, onPhone, onTablet] : tabs) {
    EXPECT_EQ(tabExistsOn(tab, phone), onPhone) << mobileTabName(tab).toStdString();
    EXPECT_EQ(tabExistsOn(tab, tablet), onTablet) << mobileTabName(tab).toStdString();
  }
  // A tab and its routes can disagree: the account tab is on both forms, but AccountRoute is only
  // on the phone. NotificationsRoute changes sides with its flag, so its two values are never on
  // the same form.
  const QList<std::tuple<MobileRoute, bool, bool>> routes{
      {LibraryRoute{}, true, true},
      {paperOn(library), true, true},
      {ReaderRoute{}, true, true},
      {SearchRoute{}, true, true},
      {DiscoverRoute{}, true, true},
      {DiscoverWorkRoute{}, true, true},
      {NotificationsRoute{false}, true, false},
      {NotificationsRoute{true}, false, true},
      {AccountRoute{}, true, false},
      {OfflineRoute{}, true, true},
      {DeviceRoute{}, true, true},
      {ProjectsRoute{}, false, true},
      {AskRoute{}, false, true},
      {WritingRoute{}, false, true},
      {NotesRoute{}, false, true},
      {NoteRoute{}, false, true},
      {NoteComposeRoute{}, false, true},
      {ProgressRoute{}, false, true},
      {PeopleRoute{}, false, true},
      {CreditsRoute{}, false, true},
      {WebRoute{WebPlace::profile}, false, true},
  };
  for (const auto& [route, onPhone, onTablet] : routes) {
    EXPECT_EQ(routeExistsOn(route, phone), onPhone) << route.text().toStdString();
    EXPECT_EQ(routeExistsOn(route, tablet), onTablet) << route.text().toStdString();
  }
}

// Starts from the default stacks and replaces those of the named tabs. The replacement is
// complete: a stack that should begin with its root has to list the root, and rows leave it out on
// purpose to get a stack without one.
TabStacks stacksWith(std::initializer_list<std::pair<MobileTab, RouteStack>> changed) {
  TabStacks stacks = rootStacks();
  for (const auto& [tab, stack] : changed) stacks[tab] = stack;
  return stacks;
}

TEST(MobileFormRoutes, AChangeOfFormKeepsMovesOrDropsEachStack) {
  struct Case {
    const char* what;
    TabStacks before;
    MobileTab current;
    FormFactor form;
    // The tabs that are not at their root afterwards, and the current tab.
    std::map<MobileTab, RouteStack> after;
    MobileTab currentAfter;
  };
  const PaperRoute libraryPaper = paperOn(library);
  // Routes that the new form lacks are dropped first, and what is left decides the tab. In the row
  // where an account stack replaces the library's, a phone has no NotesRoute, so only the library
  // paper remains. It goes to the library tab, takes the place of LibraryRoute{3} and gets a plain
  // LibraryRoute{} in front, which loses folder 3. In the activity row the account stack ends at
  // its root, yet the current tab becomes notifications, the phone's place for that page.
  const QList<Case> cases{
      {"the phone's account root does not exist on a tablet and no root is added",
       stacksWith({{account, {AccountRoute{}, CreditsRoute{}}}}),
       account,
       tablet,
       {{account, {CreditsRoute{}}}},
       account},
      {"a paper of the notifications tab survives but its tab does not",
       stacksWith({{notifications, {NotificationsRoute{}, paperOn(notifications)}}}),
       library,
       tablet,
       {},
       library},
      {"a tablet's notes leave nothing on a phone, and the library takes over",
       stacksWith({{account, {NotesRoute{}, NoteRoute{QStringLiteral("n1")}}}}),
       account,
       phone,
       {},
       library},
      {"a credits page falls back to the phone's account tab at its root",
       stacksWith({{account, {CreditsRoute{}}}}),
       account,
       phone,
       {},
       account},
      {"Ask is no phone tab", stacksWith({{ask, {AskRoute{QStringLiteral("t1")}}}}), ask, phone, {}, library},
      {"a library stack with a folder survives a move to a tablet",
       stacksWith({{library, {LibraryRoute{7}, libraryPaper}}}),
       library,
       tablet,
       {{library, {LibraryRoute{7}, libraryPaper}}},
       library},
      {"and a move to a phone",
       stacksWith({{library, {LibraryRoute{7}, libraryPaper}}}),
       library,
       phone,
       {{library, {LibraryRoute{7}, libraryPaper}}},
       library},
      {"an account stack led by a library paper replaces the library stack",
       stacksWith({{library, {LibraryRoute{3}}}, {account, {NotesRoute{}, libraryPaper}}}),
       library,
       phone,
       {{library, {LibraryRoute{}, libraryPaper}}},
       library},
      {"an account stack whose paper moved to the library leaves the tablet nothing to show there",
       stacksWith({{account, {AccountRoute{}, libraryPaper}}}),
       account,
       tablet,
       {{library, {LibraryRoute{}, libraryPaper}}},
       library},
      {"on a tablet an account tab left at its phone root gives way to the library",
       stacksWith({{account, {AccountRoute{}}}}),
       account,
       tablet,
       {},
       library},
      {"a tablet's activity page in More falls back to the phone's notifications tab",
       stacksWith({{account, {AccountRoute{}, NotificationsRoute{true}}}}),
       account,
       phone,
       {},
       notifications},
      {"the web profile falls back to the phone's account tab",
       stacksWith({{account, {WebRoute{WebPlace::profile}}}}),
       account,
       phone,
       {},
       account},
  };
  for (const Case& each : cases) {
    const FormStacks result = stacksForForm(each.before, each.current, each.form);
    // Tabs that a row does not name are expected at their default stack, so a row with an empty
    // `after` states that nothing but roots remains. The comparison covers tabs that the new form
    // does not show as well.
    TabStacks expected = rootStacks();
    for (const auto& [tab, stack] : each.after) expected[tab] = stack;
    EXPECT_EQ(result.stacks, expected) << each.what;
    EXPECT_EQ(result.current, each.currentAfter) << each.what;
    // Every tab still has a stack, in the tab order.
    EXPECT_EQ(result.stacks.size(), allMobileTabs.size()) << each.what;
  }
}

TEST(MobileFormRoutes, TheStepsPutRootsInFrontAndFallBackByKind) {
  EXPECT_EQ(withRoot(account, {CreditsRoute{}}, phone), (RouteStack{AccountRoute{}, CreditsRoute{}}));
  // The tablet has no AccountRoute to put in front, so the stack stays as it was given.
  EXPECT_EQ(withRoot(account, {CreditsRoute{}}, tablet), (RouteStack{CreditsRoute{}}));
  EXPECT_EQ(withRoot(account, {AccountRoute{}, DeviceRoute{}}, phone),
            (RouteStack{AccountRoute{}, DeviceRoute{}}));
  // The root's kind, whatever its fields, counts as the root.
  EXPECT_EQ(withRoot(discover, {DiscoverRoute{QStringLiteral("q")}}, phone),
            (RouteStack{DiscoverRoute{QStringLiteral("q")}}));
  // A work belongs to the Discover tab but is another kind than its root, so a DiscoverRoute
  // without a query goes in front.
  EXPECT_EQ(withRoot(discover, {DiscoverWorkRoute{QStringLiteral("W")}}, phone),
            (RouteStack{DiscoverRoute{}, DiscoverWorkRoute{QStringLiteral("W")}}));

  // On a phone the kind of the route picks the tab, and for a web route its place does: settings
  // leads to account, graph to the library. Without any route, and in both tablet rows, the
  // library is the answer.
  const QList<std::tuple<std::optional<MobileRoute>, FormFactor, MobileTab>> fallbacks{
      {CreditsRoute{}, phone, account},
      {WebRoute{WebPlace::settings}, phone, account},
      {WebRoute{WebPlace::graph}, phone, library},
      {NotificationsRoute{true}, phone, notifications},
      {NotesRoute{}, phone, library},
      {std::nullopt, phone, library},
      {CreditsRoute{}, tablet, library},
      {NotificationsRoute{false}, tablet, library},
  };
  for (const auto& [route, form, tab] : fallbacks)
    EXPECT_EQ(fallbackTab(route, form), tab) << (route ? route->text().toStdString() : "none");
}

// --- Pages -----------------------------------------------------------------------

struct PageLine {
  // The part of a page that the tables compare. The route and its folded detail are left out here
  // and checked in a test of their own.
  MobileScreen screen;
  // Either the page's own text key, such as "paper-5", or "route:" with the text of the route that
  // serves as the key.
  QString key;
  // Tells apart pages of one stack with the same key: three papers with id 5 get 0, 1 and 2. The
  // default lets rows leave it out for a first page.
  int repeat = 0;
};

QList<PageLine> linesOf(const QList<MobilePage>& pages) {
  QList<PageLine> lines;
  for (const MobilePage& page : pages) {
    // The prefix keeps the two sorts of key apart, so the tablet's "library" cannot be mistaken
    // for a phone's "route:LibraryRoute(null)".
    const QString key = std::holds_alternative<QString>(page.key.place)
                            ? std::get<QString>(page.key.place)
                            : QStringLiteral("route:") + std::get<MobileRoute>(page.key.place).text();
    lines.append(PageLine{page.screen, key, page.key.repeat});
  }
  return lines;
}

// Has to stand in the namespace of PageLine, where the comparison of two QLists finds it by
// argument-dependent lookup.
bool operator==(const PageLine& a, const PageLine& b) {
  return a.screen == b.screen && a.key == b.key && a.repeat == b.repeat;
}
// GoogleTest finds this by the type of its argument; without it a failed row would show the raw
// bytes of the struct.
void PrintTo(const PageLine& line, std::ostream* out) {
  *out << mobileScreenName(line.screen).toStdString() << " " << line.key.toStdString() << "#" << line.repeat;
}

TEST(MobilePages, ATabletFoldsAListWithItsNextRouteAndKeysPapersByTheirId) {
  using S = MobileScreen;
  const PaperRoute paper5 = paperOn(library, 5);
  struct Case {
    const char* what;
    RouteStack stack;
    FormFactor form;
    QList<PageLine> pages;
  };
  // In the first row the tablet folds LibraryRoute and paper 5 into one page, and the reader gets
  // its own, so three routes give two pages. Only the route directly after the list is folded:
  // with a search between them, the list, the search and the paper are three pages. A work without
  // its list still shows the Discover screen, but is keyed by its route. Papers are keyed by id
  // alone, so opening paper 5 again in another section needs the repeat count to stay distinct.
  const QList<Case> cases{
      {"library with a paper, then its reader",
       {LibraryRoute{}, paper5, ReaderRoute{5, library, 2, {}}},
       tablet,
       {{S::library, "library"}, {S::reader, "reader-5"}}},
      {"a search between the list and the paper folds nothing",
       {LibraryRoute{}, SearchRoute{SearchScope::all, library}, paper5},
       tablet,
       {{S::library, "library"}, {S::search, "route:SearchRoute(all, library)"}, {S::paper, "paper-5"}}},
      {"notes with the compose form", {NotesRoute{}, NoteComposeRoute{9}}, tablet, {{S::notes, "notes"}}},
      {"Discover with a work",
       {DiscoverRoute{QStringLiteral("q")}, DiscoverWorkRoute{QStringLiteral("W1")}},
       tablet,
       {{S::discover, "discover"}}},
      {"a work alone is Discover on a tablet",
       {DiscoverWorkRoute{QStringLiteral("W1")}},
       tablet,
       {{S::discover, "route:DiscoverWorkRoute(W1)"}}},
      {"a phone shows each route on its own page",
       {LibraryRoute{}, paper5, paperOn(library, 5, PaperTab::comments)},
       phone,
       {{S::phoneLibrary, "route:LibraryRoute(null)"}, {S::paper, "paper-5"}, {S::paper, "paper-5", 1}}},
      {"a phone's Discover and its work are two pages",
       {DiscoverRoute{}, DiscoverWorkRoute{QStringLiteral("W1")}},
       phone,
       {{S::phoneDiscover, "route:DiscoverRoute(null)"}, {S::discoverWork, "route:DiscoverWorkRoute(W1)"}}},
      {"a third repeat counts on",
       {paper5, paperOn(library, 5, PaperTab::comments), paper5},
       phone,
       {{S::paper, "paper-5"}, {S::paper, "paper-5", 1}, {S::paper, "paper-5", 2}}},
      {"the phone's account page, the tablet's web profile",
       {AccountRoute{}, DeviceRoute{}},
       phone,
       {{S::account, "route:AccountRoute"}, {S::deviceSettings, "route:DeviceRoute"}}},
      {"on a tablet the account route is the web profile",
       {AccountRoute{}},
       tablet,
       {{S::webHandoff, "route:AccountRoute"}}},
      {"a tablet-only route on a phone shows as on the tablet",
       {AccountRoute{}, CreditsRoute{}},
       phone,
       {{S::account, "route:AccountRoute"}, {S::credits, "route:CreditsRoute"}}},
  };
  for (const Case& each : cases) EXPECT_EQ(linesOf(pagesFor(each.stack, each.form)), each.pages) << each.what;
}

TEST(MobilePages, ASplitScreenCarriesItsDetailAndTheScreensReadTheirArguments) {
  // Every field has a value of its own, so the comparison with the page's paper also shows that
  // section and last field survive the folding.
  const PaperRoute paper5{5, PaperTab::comments, library, QStringLiteral("a1")};
  // From here on `library` names this list and no longer the tab, which is why the paper, whose
  // route needs the tab, is built before it.
  const QList<MobilePage> library = pagesFor({LibraryRoute{7}, paper5}, tablet);
  // Ends the test on a wrong count, before the lines below index into the list.
  ASSERT_EQ(library.size(), 1);
  // A folded page takes name and route from the list in front; the detail is reached through
  // accessors such as paper().
  EXPECT_EQ(library[0].name(), QStringLiteral("LibraryRoute"));
  EXPECT_EQ(library[0].route, MobileRoute(LibraryRoute{7}));
  EXPECT_EQ(library[0].folderId(), 7);
  ASSERT_NE(library[0].paper(), nullptr);
  EXPECT_EQ(*library[0].paper(), paper5);

  const QList<MobilePage> notes = pagesFor({NotesRoute{}, NoteRoute{QStringLiteral("n1")}}, tablet);
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes[0].noteId(), QStringLiteral("n1"));
  // A note and the compose form are folded into the same notes screen, and composing() is what
  // tells them apart.
  EXPECT_FALSE(notes[0].composing());
  const QList<MobilePage> compose = pagesFor({NotesRoute{}, NoteComposeRoute{9}}, tablet);
  EXPECT_TRUE(compose[0].composing());
  EXPECT_EQ(compose[0].composePaperId(), 9);

  const QList<MobilePage> web = pagesFor({AccountRoute{}}, tablet);
  // AccountRoute has no place of its own, so the tablet's page supplies the profile; a WebRoute
  // hands on the place it holds.
  EXPECT_EQ(web[0].webPlace(), WebPlace::profile);
  EXPECT_EQ(pagesFor({WebRoute{WebPlace::graph}}, tablet)[0].webPlace(), WebPlace::graph);
  EXPECT_EQ(pagesFor({DiscoverRoute{}, DiscoverWorkRoute{QStringLiteral("W")}}, tablet)[0].workId(),
            QStringLiteral("W"));
}

TEST(MobilePages, APaperKeepsItsKeyWhenOnlyItsSectionChanges) {
  // On a phone each route has its own page, so the paper's is the last. The key is returned by
  // value because the list of pages is gone once the statement ends.
  const auto keyOf = [](const PaperRoute& paper) {
    return pagesFor({LibraryRoute{}, paper}, phone).last().key;
  };
  // Each stack holds the paper once, so the repeat count is 0 in both and the whole keys match,
  // not only their text.
  EXPECT_EQ(keyOf(paperOn(library, 5, PaperTab::summary)), keyOf(paperOn(library, 5, PaperTab::comments)));
  EXPECT_NE(keyOf(paperOn(library, 5)), keyOf(paperOn(library, 6)));
  // Routes keyed by themselves differ when their fields do.
  EXPECT_NE(pagesFor({LibraryRoute{1}}, phone)[0].key, pagesFor({LibraryRoute{2}}, phone)[0].key);
}

}  // namespace
}  // namespace quorvel::mobile
