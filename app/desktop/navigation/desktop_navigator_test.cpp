/*
 * Drives a real navigator through short sequences of moves and checks the history, the index, the
 * remembered modes and places, and the number of notifications. The fixture counts each change
 * signal, so a test can tell a move that did nothing from one that ended on an equal route. Later
 * tests cover the library view of the navigator, then the route values themselves: the texts their
 * factories build, the reads that parse those texts, equality, hashing and mode names.
 */
#include "desktop/navigation/desktop_navigator.h"

#include <gtest/gtest.h>

#include <memory>

#include "desktop/navigation/desktop_library_routes.h"
#include "desktop/navigation/desktop_route_test_printer.h"
#include "models/library_place.h"

namespace quorvel {

namespace {

// Leaves item and place absent, so it equals the fresh route that mode() builds.
WorkspaceRoute modeRoute(const QString& project, WorkspaceMode mode) { return {project, mode, {}, {}}; }

struct DesktopNavigatorTest : ::testing::Test {
  DesktopNavigatorTest() {
    // The signal arrives during the call that causes it, so the count can be compared right after
    // a move.
    QObject::connect(&navigator, &ChangeNotifier::changed, &navigator, [this] { ++notified; });
  }
  DesktopNavigator navigator;
  int notified = 0;
};

// Equality of routes, not identity, decides whether a go is a move. The ignored one adds neither
// an entry nor a notification, while a different request on the same page counts as a real move.
TEST_F(DesktopNavigatorTest, StartsAtTheLaunchRouteAndIgnoresAMoveToTheCurrentRoute) {
  EXPECT_TRUE(holds<LaunchRoute>(navigator.current()));
  navigator.go(ProjectsRoute{});
  EXPECT_EQ(notified, 1);
  // Built anew, but equal.
  navigator.go(ProjectsRoute{std::nullopt});
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(navigator.history().size(), 2);
  navigator.go(ProjectsRoute{QStringLiteral("new")});
  EXPECT_EQ(navigator.history().size(), 3);
}

// The list is launch, connect, projects when back moves the index to 1. The next go must overwrite
// the entry at 2 rather than add a fourth.
TEST_F(DesktopNavigatorTest, GoAfterBackDropsTheForwardEntries) {
  navigator.go(ConnectRoute{});
  navigator.go(ProjectsRoute{});
  ASSERT_TRUE(navigator.back());
  EXPECT_TRUE(holds<ConnectRoute>(navigator.current()));
  navigator.go(ProjectsRoute{QStringLiteral("new")});
  EXPECT_FALSE(navigator.forward());
  EXPECT_EQ(navigator.history(),
            (QList<DesktopRoute>{LaunchRoute{}, ConnectRoute{}, ProjectsRoute{QStringLiteral("new")}}));
  // Two steps lead from index 2 to the launch route at 0; the third has nowhere to go and answers
  // false.
  EXPECT_TRUE(navigator.back());
  EXPECT_TRUE(navigator.back());
  EXPECT_FALSE(navigator.back());
}

TEST_F(DesktopNavigatorTest, KeepsAtMostOneHundredRoutes) {
  // Alternating routes, so each go is a real move: 101 entries with the launch route.
  for (int i = 0; i < 100; ++i) {
    // The number in each projects route keeps those routes distinct from one another as well as
    // from the connect route.
    navigator.go(i % 2 == 0 ? DesktopRoute(ProjectsRoute{QString::number(i)}) : DesktopRoute(ConnectRoute{}));
  }
  EXPECT_EQ(navigator.history().size(), 100);
  EXPECT_EQ(navigator.index(), 99);
  // The launch route was the oldest entry, so the hundredth go removed it and the projects route
  // with request 0 is now first.
  EXPECT_FALSE(holds<LaunchRoute>(navigator.history().first()));
  int steps = 0;
  while (navigator.back()) ++steps;
  EXPECT_EQ(steps, 99);
}

// A fresh navigator already holds just the launch route and no places, so the first reset must
// stay silent.
TEST_F(DesktopNavigatorTest, ResetStartsANewHistoryUnlessItHoldsOnlyThatRoute) {
  navigator.reset(LaunchRoute{});
  EXPECT_EQ(notified, 0);
  navigator.go(ConnectRoute{});
  navigator.go(ProjectsRoute{});
  navigator.reset(ConnectRoute{});
  EXPECT_EQ(navigator.history(), QList<DesktopRoute>{ConnectRoute{}});
  EXPECT_EQ(navigator.index(), 0);
  const int before = notified;
  // With a single entry, replace must change it in place: the list keeps its length and the index
  // stays at 0.
  navigator.replace(ProjectsRoute{});
  EXPECT_EQ(notified, before + 1);
  EXPECT_EQ(navigator.history(), QList<DesktopRoute>{ProjectsRoute{}});
}

// Walks through library, ask, people and settings in one project, then back to the library, to
// show that detours leave the way back intact.
TEST_F(DesktopNavigatorTest, RemembersTheLastModeAndPlaceButNeverADetour) {
  QList<std::pair<QString, WorkspaceMode>> reported;
  navigator.setOnModeRemembered([&](const QString& project, WorkspaceMode mode) {
    reported.append({project, mode});
  });
  LibraryPlace folder;
  folder.folderId = 7;
  folder.paperId = QStringLiteral("12");
  folder.query = QStringLiteral("spin");
  // A place with several fields set, so that a return to a bare library route would be noticed.
  const WorkspaceRoute browsed = WorkspaceRoute::library(QStringLiteral("P"), folder);
  navigator.go(browsed);
  navigator.switchMode(WorkspaceMode::ask);
  // mode() is used for the detours because it opens a fresh route without looking for a remembered
  // one.
  navigator.mode(WorkspaceMode::people);
  navigator.mode(WorkspaceMode::settings);
  // The detours changed neither the last mode nor the places.
  EXPECT_EQ(navigator.lastModes().value(QStringLiteral("P")), WorkspaceMode::ask);
  EXPECT_FALSE(navigator.place(QStringLiteral("P"), WorkspaceMode::people));
  // Leaves the settings detour for the library, where the remembered place brings back the folder,
  // paper and query.
  navigator.switchMode(WorkspaceMode::library);
  EXPECT_EQ(navigator.current(), DesktopRoute(browsed));
  // Three reports for five moves: the two detours are not reported, and the last entry appears
  // because the mode went from ask back to library.
  EXPECT_EQ(reported,
            (QList<std::pair<QString, WorkspaceMode>>{{QStringLiteral("P"), WorkspaceMode::library},
                                                      {QStringLiteral("P"), WorkspaceMode::ask},
                                                      {QStringLiteral("P"), WorkspaceMode::library}}));
  // Already in that mode: nothing moves.
  const int before = notified;
  navigator.switchMode(WorkspaceMode::library);
  EXPECT_EQ(notified, before);
}

// Places belong to the history that is thrown away, while last modes outlive it, whether they were
// restored or learned from moves.
TEST_F(DesktopNavigatorTest, ResetForgetsPlacesButKeepsLastModes) {
  navigator.restoreLastModes({{QStringLiteral("Q"), WorkspaceMode::writing}});
  // The graph is a library route with its own place text, so this stores a place under library
  // mode.
  navigator.go(WorkspaceRoute::graph(QStringLiteral("P")));
  navigator.go(modeRoute(QStringLiteral("P"), WorkspaceMode::discover));
  navigator.reset(ConnectRoute{});
  EXPECT_FALSE(navigator.place(QStringLiteral("P"), WorkspaceMode::library));
  EXPECT_EQ(navigator.lastModes().value(QStringLiteral("P")), WorkspaceMode::discover);
  EXPECT_EQ(navigator.lastModes().value(QStringLiteral("Q")), WorkspaceMode::writing);
  // A reset to the one route held still notifies while places were remembered.
  navigator.go(WorkspaceRoute::library(QStringLiteral("P")));
  // At this point the history has two entries and a place for P, so the reset has work to do. It
  // does not remember its own route, so the places stay empty afterwards.
  navigator.reset(WorkspaceRoute::library(QStringLiteral("P")));
  const int before = notified;
  // One equal entry and no places are left, so this second reset returns before it notifies.
  navigator.reset(WorkspaceRoute::library(QStringLiteral("P")));
  EXPECT_EQ(notified, before);
}

TEST_F(DesktopNavigatorTest, CloseDetourReturnsWithinTheSameProjectElseToItsLibrary) {
  navigator.go(modeRoute(QStringLiteral("P"), WorkspaceMode::writing));
  navigator.go(modeRoute(QStringLiteral("P"), WorkspaceMode::people));
  navigator.go(modeRoute(QStringLiteral("P"), WorkspaceMode::settings));
  // The search back passes over the people entry, itself a detour, and stops at writing.
  navigator.closeDetour();
  EXPECT_EQ(navigator.current(), DesktopRoute(modeRoute(QStringLiteral("P"), WorkspaceMode::writing)));

  navigator.go(WorkspaceRoute::library(QStringLiteral("Q")));
  navigator.go(modeRoute(QStringLiteral("P"), WorkspaceMode::settings));
  // The nearest outside route is now the library of Q. The older writing entry of P is not looked
  // for, so P opens at its library.
  navigator.closeDetour();
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::library(QStringLiteral("P"))));
}

TEST_F(DesktopNavigatorTest, CloseAccountSkipsLaunchConnectAndAccountRoutes) {
  navigator.go(ConnectRoute{});
  navigator.go(AccountRoute{AccountTab::profile});
  navigator.go(AccountRoute{AccountTab::credits});
  // Behind the current entry are only an account, a connect and a launch route. None is a place to
  // return to, so the projects home is the fallback.
  navigator.closeAccount();
  EXPECT_EQ(navigator.current(), DesktopRoute(ProjectsRoute{}));

  navigator.go(ProjectsRoute{QStringLiteral("new")});
  navigator.go(ReaderRoute{QStringLiteral("P"), 4});
  navigator.go(OfflineRoute{});
  navigator.go(AccountRoute{AccountTab::settings});
  // The offline page is passed over too, and the reader before it is returned with its paper
  // number.
  navigator.closeAccount();
  EXPECT_EQ(navigator.current(), DesktopRoute(ReaderRoute{QStringLiteral("P"), 4}));
}

// The entries are launch, reader 1, projects, reader 2 and reader 3. Two steps back put the index
// at 2, which gives the search order 2, 1, 0, 4, 3.
TEST_F(DesktopNavigatorTest, NewestFirstLooksBehindBeforeAhead) {
  navigator.go(ReaderRoute{QStringLiteral("P"), 1});
  navigator.go(ProjectsRoute{});
  navigator.go(ReaderRoute{QStringLiteral("P"), 2});
  navigator.go(ReaderRoute{QStringLiteral("Q"), 3});
  ASSERT_TRUE(navigator.back());
  ASSERT_TRUE(navigator.back());
  // Behind: reader 1; ahead: readers 2 (P) and 3 (Q).
  EXPECT_EQ(navigator.lastReader(QStringLiteral("P"))->paperId, 1);
  EXPECT_EQ(navigator.lastReader(QStringLiteral("Q"))->paperId, 3);
  EXPECT_FALSE(navigator.lastReader(QStringLiteral("R")));
  EXPECT_EQ(navigator.lastProjectId(), QStringLiteral("P"));
  ASSERT_TRUE(navigator.back());
  ASSERT_TRUE(navigator.back());
  // At the launch route: the newest forward entry with a project comes first.
  EXPECT_EQ(navigator.lastProjectId(), QStringLiteral("Q"));
}

// Checks which routes count as library routes, then that a replace through this view reaches the
// navigator and its followers.
TEST_F(DesktopNavigatorTest, TheLibraryRoutesAreTheWorkspaceRoutesInLibraryMode) {
  DesktopLibraryRoutes routes(navigator);
  EXPECT_FALSE(routes.libraryRoute()) << "the launch route";
  navigator.go(modeRoute(QStringLiteral("P"), WorkspaceMode::ask));
  EXPECT_FALSE(routes.libraryRoute()) << "another mode of a workspace";
  LibraryPlace place;
  place.folderId = 4;
  place.paperId = QStringLiteral("9");
  navigator.go(WorkspaceRoute::library(QStringLiteral("P"), place));
  EXPECT_EQ(routes.libraryRoute(), (LibraryRoute{QStringLiteral("P"), place}));
  navigator.go(
      WorkspaceRoute{QStringLiteral("Q"), WorkspaceMode::library, std::nullopt, QStringLiteral("%zz")});
  EXPECT_EQ(routes.libraryRoute(), (LibraryRoute{QStringLiteral("Q"), LibraryPlace{}}))
      << "unreadable place text is the default place";

  // Held by pointer so that the test can destroy it midway and see the follower fall silent.
  auto context = std::make_unique<QObject>();
  int moves = 0;
  routes.followMoves(context.get(), [&] { ++moves; });
  const qsizetype entries = navigator.history().size();
  routes.replace({QStringLiteral("P"), place.withScope(FolderScope{5})});
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(navigator.history().size(), entries) << "the current entry is replaced";
  EXPECT_EQ(navigator.current(),
            DesktopRoute(WorkspaceRoute::library(QStringLiteral("P"), place.withScope(FolderScope{5}))));
  // Steps made on the navigator itself reach the follower as well, not just those made through the
  // library view.
  ASSERT_TRUE(navigator.back());
  EXPECT_EQ(moves, 2);
  context.reset();
  ASSERT_TRUE(navigator.forward());
  EXPECT_EQ(moves, 2) << "a follower goes with its context";
}

TEST(DesktopRoute, DerivedReadsOfWorkspaceRoutes) {
  // The piece between the commas is no number and must be dropped without losing the 7 after it.
  const WorkspaceRoute compare{QStringLiteral("P"), WorkspaceMode::ask, QStringLiteral("new"),
                               QStringLiteral("compare:3, x,7")};
  EXPECT_TRUE(compare.isComparison());
  EXPECT_EQ(compare.comparePaperIds(), (QList<qint64>{3, 7}));
  EXPECT_EQ(WorkspaceRoute::compareDraft(QStringLiteral("P")).place, QStringLiteral("compare"));
  EXPECT_EQ(WorkspaceRoute::compareDraft(QStringLiteral("P"), {4, 5}).place, QStringLiteral("compare:4,5"));
  // The colon belongs to the prefix, so a text that merely begins with the word compare is no
  // comparison.
  EXPECT_FALSE((WorkspaceRoute{QStringLiteral("P"), WorkspaceMode::ask, {}, QStringLiteral("comparex")}
                    .isComparison()));

  const WorkspaceRoute letters{QStringLiteral("P"), WorkspaceMode::discover, {}, QStringLiteral("paper:ab")};
  // The paper prefix rules out a search text even when no number follows, so both reads give none.
  EXPECT_FALSE(letters.discoverPaperId());
  EXPECT_FALSE(letters.discoverQuery());
  EXPECT_EQ(WorkspaceRoute::discoverFromPaper(QStringLiteral("P"), 9).discoverPaperId(), 9);
  EXPECT_EQ((WorkspaceRoute{QStringLiteral("P"), WorkspaceMode::discover, {}, QStringLiteral("  spin  ")}
                 .discoverQuery()),
            QStringLiteral("spin"));

  EXPECT_EQ(WorkspaceRoute::library(QStringLiteral("P")).place, std::nullopt);
  EXPECT_EQ(WorkspaceRoute::graph(QStringLiteral("P")).place, QStringLiteral("view=graph"));
  // The folder comes before the tag, and the space in the tag is written as a plus.
  EXPECT_EQ(WorkspaceRoute::overview(QStringLiteral("P"), 4, QStringLiteral("a b")).place,
            QStringLiteral("folder=4&tag=a+b"));
  // An empty tag counts as no tag, and with no folder either there is no place text at all.
  EXPECT_EQ(WorkspaceRoute::overview(QStringLiteral("P"), std::nullopt, QString()).place, std::nullopt);
  EXPECT_EQ(WorkspaceRoute::paper(QStringLiteral("P"), 12).libraryPlace()->paperNumber(), 12);
  EXPECT_FALSE(modeRoute(QStringLiteral("P"), WorkspaceMode::ask).libraryPlace());
}

TEST(DesktopRoute, EqualRoutesHashAlikeAndKindsDiffer) {
  const DesktopRoute a = ReaderRoute{QStringLiteral("P"), 3, 2, QStringLiteral("x"), std::nullopt};
  const DesktopRoute b = ReaderRoute{QStringLiteral("P"), 3, 2, QStringLiteral("x"), std::nullopt};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // An absent request and a present but empty one are different values, so moving between them is
  // a real move.
  EXPECT_NE(DesktopRoute(ProjectsRoute{}), DesktopRoute(ProjectsRoute{QString()}));
  // Neither kind has fields, so their hashes can differ only through the kind.
  EXPECT_NE(qHash(DesktopRoute(LaunchRoute{})), qHash(DesktopRoute(ConnectRoute{})));
  EXPECT_EQ(routeProjectId(a), QStringLiteral("P"));
  // The project an offline route came from is its origin, not a project it shows.
  EXPECT_EQ(routeProjectId(OfflineRoute{QStringLiteral("P"), false}), std::nullopt);
}

// Each mode must survive the trip through its name, while the stored form accepts only the modes
// that are not detours.
TEST(WorkspaceMode, NamesAndStoredForms) {
  for (const WorkspaceMode mode : workspaceModes()) {
    EXPECT_EQ(workspaceModeByName(workspaceModeName(mode)), mode);
    EXPECT_EQ(workspaceModeFromStored(workspaceModeName(mode)).has_value(), !isDetour(mode));
  }
  // Names match by exact case, so a label such as this one is not accepted in their place.
  EXPECT_FALSE(workspaceModeByName(QStringLiteral("Library")));
  EXPECT_EQ(workspaceModeLabel(WorkspaceMode::ask), QStringLiteral("Threads"));
}

}  // namespace
}  // namespace quorvel
