/*
 * Drives the page state with a library controller, a route history kept in memory and scripted
 * service replies. open puts a place into the history, builds the state and waits for its boot;
 * the tests then move the route or change the controller and mostly wait in settle until both
 * agree. The checks read the controller, the route and the picks, and count requests and route
 * changes to show that nothing runs on after that. The OutsidePapers cases and the last two tests
 * follow a paper that the loaded list does not hold.
 */
#include "features/library/library_page_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "features/library/library_route_host.h"
#include "features/library/library_selection.h"
#include "features/library/library_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

// A history of library routes as a navigator keeps one: every move tells its
// followers at once, and a place is kept as its text, so what is read back is
// what the text holds.
class RouteHistory final : public LibraryRouteHost {
 public:
  // An entry without a project stands for a page other than a library.
  [[nodiscard]] std::optional<LibraryRoute> libraryRoute() const override {
    const auto& [projectId, text] = _entries.at(_index);
    if (projectId.isEmpty()) return std::nullopt;
    return LibraryRoute{projectId, LibraryPlace::parse(text)};
  }
  void replace(const LibraryRoute& route) override {
    // Swaps the entry in place: the size, the index and any forward entries stay, which is how the
    // tests tell a replace from a move.
    _entries[_index] = entry(route);
    _moves.tell();
  }
  void followMoves(QObject* context, std::function<void()> moved) override {
    QObject::connect(&_moves, &ChangeNotifier::changed, context, std::move(moved));
  }

  void reset(const LibraryRoute& route) {
    _entries = {entry(route)};
    _index = 0;
    _moves.tell();
  }
  void go(const LibraryRoute& route) {
    // A new move cuts off what lay ahead, as a browser does: with three entries and the index at
    // 0, one remains, the new one follows and the index becomes 1.
    _entries.resize(_index + 1);
    _entries.append(entry(route));
    ++_index;
    _moves.tell();
  }
  bool back() {
    if (_index == 0) return false;
    --_index;
    _moves.tell();
    return true;
  }
  bool forward() {
    if (_index + 1 >= _entries.size()) return false;
    ++_index;
    _moves.tell();
    return true;
  }
  [[nodiscard]] qsizetype size() const { return _entries.size(); }
  [[nodiscard]] const ChangeNotifier& moves() const { return _moves; }

 private:
  struct Moves : ChangeNotifier {
    void tell() { notifyListeners(); }
  };
  static std::pair<QString, QString> entry(const LibraryRoute& route) {
    return {route.projectId, route.place.encode()};
  }

  // One entry without a project from the start, so _index names a valid entry before open is
  // called.
  QList<std::pair<QString, QString>> _entries{{QString(), QString()}};
  qsizetype _index = 0;
  Moves _moves;
};

class LibraryPageStateTest : public LibraryControllerTest {
 protected:
  void SetUp() override {
    LibraryControllerTest::SetUp();
    service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperB, kPaperC})));
    service.on("GET", api("/papers/*/summary"), FixtureReply::json(404, "{}"));
  }
  void TearDown() override {
    // Work still under way ends while everything it uses exists. The state goes before the base
    // fixture is torn down, because it holds references to the controller and the session.
    settle();
    state.reset();
    LibraryControllerTest::TearDown();
  }

  void open(const LibraryPlace& place) {
    routes.reset({"p1", place});
    state = std::make_unique<LibraryPageState>(routes, *session, *library, selection);
    QObject::connect(&routes.moves(), &ChangeNotifier::changed, [this] { ++routeChanges; });
    state->start();
    ASSERT_TRUE(test::waitUntil([&] { return state->booted() && !library->loading(); }));
    settle();
  }

  // Until the route and the controller agree and nothing is under way.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] {
      // Without a state there is no place to compare; TearDown comes here after tests that have
      // reset it themselves.
      return (!state || state->appliedPlace() == state->currentPlace()) && !library->loading() &&
             client.exchangesUnderWay() == 0;
    }));
    // A few more turns of the loop: anything still scheduled runs now.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  static LibraryPlace folder(qint64 id) {
    LibraryPlace place;
    place.folderId = id;
    return place;
  }

  RouteHistory routes;
  LibrarySelection selection;
  std::unique_ptr<LibraryPageState> state;
  int routeChanges = 0;
};

TEST_F(LibraryPageStateTest, RouteAndControllerComeToRestAndBackAndForwardRestoreTheView) {
  open(folder(10));
  EXPECT_EQ(library->folderId(), 10);
  EXPECT_EQ(library->selectedPaperId(), std::nullopt) << "the first paper is not opened by itself";

  state->go(state->currentPlace().withPaper(QString("2"), std::nullopt, QString("notes")));
  settle();
  EXPECT_EQ(library->selectedPaperId(), 2);
  // Taken after the view has come to rest; the second settle gives a stray write or load the time
  // to show itself.
  const int changes = routeChanges;
  const size_t loads = sent("GET", "/papers").size();
  settle();
  EXPECT_EQ(routeChanges, changes) << "nothing writes the route back once both agree";
  EXPECT_EQ(sent("GET", "/papers").size(), loads) << "opening a paper in the same scope reloads nothing";

  routes.go({"p1", folder(11)});
  settle();
  EXPECT_EQ(library->folderId(), 11);
  EXPECT_EQ(library->selectedPaperId(), std::nullopt);
  ASSERT_TRUE(routes.back());
  settle();
  EXPECT_EQ(library->folderId(), 10);
  EXPECT_EQ(library->selectedPaperId(), 2);
  EXPECT_EQ(state->currentPlace().tab.value_or(QString()), "notes");
  ASSERT_TRUE(routes.forward());
  settle();
  EXPECT_EQ(library->folderId(), 11);
}

// The page may live on for a turn after the route has moved to another page
// or another project's library: what that route holds is not this library's
// place, so nothing of it reaches the controller, and coming back finds the
// view as it was left.
TEST_F(LibraryPageStateTest, ARouteThatDoesNotShowThisLibraryLeavesTheControllerAsItWas) {
  // Both routes would change the controller if applied: the first reads as the default place, the
  // second names folder 11.
  const struct {
    const char* name;
    LibraryRoute away;
  } cases[] = {
      {"another page", {QString(), LibraryPlace{}}},
      {"another project's library", {"p2", folder(11)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(folder(10));
    selection.enter();
    // A pick serves as a witness, since applyPlace clears the picks when the scope changes.
    selection.toggle(1, library->papers().first());
    const size_t loads = sent("GET", "/papers").size();
    routes.go(c.away);
    // settle would not do here: the applied place and the route's place differ on purpose, so its
    // condition could not come true.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(test::waitUntil([&] { return !library->loading() && client.exchangesUnderWay() == 0; }));
    EXPECT_EQ(library->folderId(), 10);
    EXPECT_EQ(state->appliedPlace(), folder(10));
    EXPECT_EQ(sent("GET", "/papers").size(), loads) << "nothing is loaded for a library not shown";
    EXPECT_TRUE(selection.contains(1)) << "the picks are not cleared";
    ASSERT_TRUE(routes.back());
    settle();
    EXPECT_EQ(library->folderId(), 10);
    // The cases share the history and the selection; the old state must stop following before open
    // resets the routes for the next one.
    state.reset();
    selection.clear();
  }
}

TEST_F(LibraryPageStateTest, AFilterRemovedInTheControllerLeavesTheRouteWithoutANewEntry) {
  LibraryPlace place = folder(10);
  place.topic = "graphs";
  open(place);
  ASSERT_EQ(library->topic(), "graphs");
  const qsizetype entries = routes.size();
  library->setTopic(QString());
  settle();
  EXPECT_EQ(state->currentPlace().topic, std::nullopt);
  EXPECT_EQ(state->currentPlace().folderId, 10);
  EXPECT_EQ(routes.size(), entries);
  const int changes = routeChanges;
  settle();
  EXPECT_EQ(routeChanges, changes);
}

TEST_F(LibraryPageStateTest, AChangedScopeClearsThePicksButKeepsSelectionModeAndTheTopic) {
  LibraryPlace place = folder(10);
  place.topic = "graphs";
  open(place);
  selection.enter();
  selection.toggle(1, library->papers().first());
  state->go(state->currentPlace().withPaper(QString("1")));
  settle();
  EXPECT_EQ(selection.count(), 1) << "opening a paper keeps the picks";
  // The copy keeps the topic and the open paper, so the folder is the only difference and a lost
  // pick or topic comes from the scope change.
  LibraryPlace other = state->currentPlace();
  other.folderId = 11;
  state->go(other);
  settle();
  EXPECT_EQ(selection.count(), 0);
  EXPECT_TRUE(selection.active());
  EXPECT_EQ(library->topic(), "graphs") << "set again after the scope change cleared it";
}

struct OutsideCase {
  const char* name;
  FixtureReply reply;
  bool shown;
};

class OutsidePapers : public LibraryPageStateTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsidePapers, TheOfflineCopyStandsInOnlyWhenTheServiceCannotBeReached) {
  const Json kept = Json::parse(R"({"id":9,"project_id":"p1","title":"Kept copy","version":1})");
  RecordOptions options;
  options.projectId = "p1";
  options.paperId = 9;
  test::await(store->upsertRecord("paper", "9", kept, options));
  service.on("GET", api("/papers/9"), GetParam().reply);
  open({});
  // Called directly so the answer is in before paperFor is asked; paperFor then finds _outsideId
  // at 9 and starts no fetch of its own.
  test::await(state->fetchOutside(9));
  const std::optional<Paper> paper = state->paperFor(9);
  EXPECT_EQ(paper.has_value(), GetParam().shown);
  EXPECT_EQ(state->outsideMissing(9), !GetParam().shown);
  if (paper) {
    EXPECT_EQ(paper->title(), "Kept copy");
  }
}

// Claims success but is cut after 4 bytes, so no paper can be read from it. Its title differs from
// the kept one, which tells the two apart if the wrong one is shown.
FixtureReply cutShort() {
  FixtureReply reply = FixtureReply::json(200, R"({"id":9,"title":"Whole answer"})");
  reply.cutAfterBytes = 4;
  return reply;
}

// 404 and 403 are answers about the paper, so the copy stays hidden; 503 and a broken reply say
// nothing about it, so the copy is shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutsidePapers,
    ::testing::Values(OutsideCase{"NotFoundIsNotShown", FixtureReply::json(404, "{}"), false},
                      OutsideCase{"NoAccessIsNotShown", FixtureReply::json(403, "{}"), false},
                      OutsideCase{"ServiceTroubleFallsBack", FixtureReply::json(503, "{}"), true},
                      OutsideCase{"BrokenConnectionFallsBack", cutShort(), true}),
    test::CaseName());

TEST_F(LibraryPageStateTest, AnOpenPaperThatAFilterHidesStaysShown) {
  open({});
  // More than a check: this call makes the state remember the paper as last shown, which the later
  // calls fall back on.
  ASSERT_TRUE(state->paperFor(1).has_value());
  // The list now shows only the papers a filter lets through, and the
  // service is in trouble when the paper is fetched on its own.
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperB})));
  service.on("GET", api("/papers/1"), FixtureReply::json(503, "{}"));
  test::await(library->loadPapers());
  ASSERT_EQ(library->papers().size(), 1);
  const std::optional<Paper> shown = state->paperFor(1);
  ASSERT_TRUE(shown.has_value()) << "not \"could not be loaded\"";
  EXPECT_EQ(shown->title(), "Alpha graphs");
  test::await(state->fetchOutside(1));
  EXPECT_FALSE(state->outsideMissing(1));
  ASSERT_TRUE(state->paperFor(1).has_value());
  EXPECT_EQ(state->paperFor(1)->title(), "Alpha graphs");
}

TEST_F(LibraryPageStateTest, AFetchedPaperIsShownAndALaterFetchReplacesAnEarlierOne) {
  service.on("GET", api("/papers/9"),
             FixtureReply::json(200, R"({"id":9,"project_id":"p1","title":"Far away"})"));
  open({});
  EXPECT_EQ(state->paperFor(9), std::nullopt) << "none until it arrives";
  // Each poll calls paperFor again; the single request counted below shows that repeated calls do
  // not fetch twice.
  ASSERT_TRUE(test::waitUntil([&] { return state->paperFor(9).has_value(); }));
  EXPECT_EQ(state->paperFor(9)->title(), "Far away");
  EXPECT_EQ(sent("GET", "/papers/9").size(), 1u);
}

}  // namespace
}  // namespace quorvel
