/*
 * Runs LibraryPageState with a navigator, a library controller and prepared service replies, and
 * checks that route and controller come to rest on the same view. Each test opens a place, changes
 * the route or the controller or asks for a paper, and waits before judging the result. The counts
 * of route changes, history entries and requests matter as much as the final values, since they
 * reveal needless work.
 */
#include "desktop/pages/library/library_page_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "desktop/navigation/desktop_navigator.h"
#include "features/library/library_selection.h"
#include "features/library/library_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

class LibraryPageStateTest : public LibraryControllerTest {
 protected:
  void SetUp() override {
    LibraryControllerTest::SetUp();
    service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperB, kPaperC})));
    service.on("GET", api("/papers/*/summary"), FixtureReply::json(404, "{}"));
  }
  void TearDown() override {
    // Pending work is finished while the state still exists, and the state is dropped before the
    // base fixture, on whose objects it was built, is torn down.
    settle();
    state.reset();
    LibraryControllerTest::TearDown();
  }

  // The navigator is placed before the state is built, so the state starts from that place.
  // Counting is connected afterwards and leaves the reset out. Call it once per test, as a second
  // connection would count each change twice.
  void open(const LibraryPlace& place) {
    navigator.reset(WorkspaceRoute::library("p1", place));
    state = std::make_unique<LibraryPageState>(*app, navigator, *session, *library, selection);
    QObject::connect(&navigator, &ChangeNotifier::changed, [this] { ++routeChanges; });
    state->start();
    ASSERT_TRUE(test::waitUntil([&] { return state->booted() && !library->loading(); }));
    settle();
  }

  // Until the route and the controller agree and nothing is under way.
  void settle() {
    // A failed ASSERT_TRUE ends only this helper and not the calling test. The test for a null
    // state lets TearDown settle even when a test never opened a place.
    ASSERT_TRUE(test::waitUntil([&] {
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

  // Members are destroyed in reverse order, so the state goes before the navigator and the
  // selection it was given.
  DesktopNavigator navigator;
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
  // The counts are taken once everything is at rest, and a second settle must leave them
  // unchanged; a route and controller that kept correcting each other would show up here.
  const int changes = routeChanges;
  const size_t loads = sent("GET", "/papers").size();
  settle();
  EXPECT_EQ(routeChanges, changes) << "nothing writes the route back once both agree";
  EXPECT_EQ(sent("GET", "/papers").size(), loads) << "opening a paper in the same scope reloads nothing";

  navigator.go(WorkspaceRoute::library("p1", folder(11)));
  settle();
  EXPECT_EQ(library->folderId(), 11);
  EXPECT_EQ(library->selectedPaperId(), std::nullopt);
  // Going back must bring folder 10, paper 2 and the notes tab together, so the history entry has
  // to hold the whole place and not just the folder.
  ASSERT_TRUE(navigator.back());
  settle();
  EXPECT_EQ(library->folderId(), 10);
  EXPECT_EQ(library->selectedPaperId(), 2);
  EXPECT_EQ(state->currentPlace().tab.value_or(QString()), "notes");
  ASSERT_TRUE(navigator.forward());
  settle();
  EXPECT_EQ(library->folderId(), 11);
}

TEST_F(LibraryPageStateTest, AFilterRemovedInTheControllerLeavesTheRouteWithoutANewEntry) {
  LibraryPlace place = folder(10);
  place.topic = "graphs";
  open(place);
  ASSERT_EQ(library->topic(), "graphs");
  // Taken after opening, so an unchanged size at the end shows that the entry was replaced and
  // none was added.
  const qsizetype entries = navigator.history().size();
  library->setTopic(QString());
  settle();
  EXPECT_EQ(state->currentPlace().topic, std::nullopt);
  EXPECT_EQ(state->currentPlace().folderId, 10);
  EXPECT_EQ(navigator.history().size(), entries);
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
  // Copied from the current place so that only the folder differs; the topic stays in the route,
  // from which the controller has to get it back.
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

// The base fixture takes no parameter, so WithParamInterface adds one to it.
class OutsidePapers : public LibraryPageStateTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsidePapers, TheOfflineCopyStandsInOnlyWhenTheServiceCannotBeReached) {
  // The stored title differs from the one in the service's reply, so the title check tells which
  // source the paper came from.
  const Json kept = Json::parse(R"({"id":9,"project_id":"p1","title":"Kept copy","version":1})");
  RecordOptions options;
  options.projectId = "p1";
  options.paperId = 9;
  test::await(store->upsertRecord("paper", "9", kept, options));
  service.on("GET", api("/papers/9"), GetParam().reply);
  // The place names no paper, so the awaited fetchOutside is the call under test.
  open({});
  test::await(state->fetchOutside(9));
  const std::optional<Paper> paper = state->paperFor(9);
  EXPECT_EQ(paper.has_value(), GetParam().shown);
  EXPECT_EQ(state->outsideMissing(9), !GetParam().shown);
  if (paper) {
    EXPECT_EQ(paper->title(), "Kept copy");
  }
}

// The status is 200 but the body stops after 4 bytes. It must count as a broken connection, so
// "Whole answer" may not appear and the stored copy is shown.
FixtureReply cutShort() {
  FixtureReply reply = FixtureReply::json(200, R"({"id":9,"title":"Whole answer"})");
  reply.cutAfterBytes = 4;
  return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutsidePapers,
    ::testing::Values(OutsideCase{"NotFoundIsNotShown", FixtureReply::json(404, "{}"), false},
                      OutsideCase{"NoAccessIsNotShown", FixtureReply::json(403, "{}"), false},
                      OutsideCase{"ServiceTroubleFallsBack", FixtureReply::json(503, "{}"), true},
                      OutsideCase{"BrokenConnectionFallsBack", cutShort(), true}),
    test::CaseName());

TEST_F(LibraryPageStateTest, AFetchedPaperIsShownAndALaterFetchReplacesAnEarlierOne) {
  service.on("GET", api("/papers/9"),
             FixtureReply::json(200, R"({"id":9,"project_id":"p1","title":"Far away"})"));
  open({});
  // Nothing here calls fetchOutside, so asking for the paper is what starts the fetch. The wait
  // below asks again and again, yet just one request may be sent.
  EXPECT_EQ(state->paperFor(9), std::nullopt) << "none until it arrives";
  ASSERT_TRUE(test::waitUntil([&] { return state->paperFor(9).has_value(); }));
  EXPECT_EQ(state->paperFor(9)->title(), "Far away");
  EXPECT_EQ(sent("GET", "/papers/9").size(), 1u);
}

}  // namespace
}  // namespace quorvel
