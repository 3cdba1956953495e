/*
 * Checks picks, anchor and notification count in two ways. The plain tests and the pick table call
 * the selection directly with made-up papers. The select-everything tests run it against a library
 * controller whose pages come from a scripted service. Stalled replies hold a request open until
 * release(), so that a test can act in the middle of a load.
 */
#include "features/library/library_selection.h"

#include <gtest/gtest.h>

#include "features/library/library_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

Paper paper(qint64 id) { return Paper::fromJson(Json{{"id", id}, {"title", "Paper " + std::to_string(id)}}); }

// Counts the notifications of a selection.
struct Notes {
  // context is the receiver of the connection, so the counting stops when this object goes; the
  // lambda holds its address, and the QObject member keeps it from being copied.
  explicit Notes(LibrarySelection& selection) {
    QObject::connect(&selection, &ChangeNotifier::changed, &context, [this] { ++count; });
  }
  QObject context;
  int count = 0;
};

TEST(LibrarySelectionTest, ModeChangesNotifyOnlyWhenSomethingChanges) {
  LibrarySelection selection;
  Notes notes(selection);
  selection.leave();
  selection.clear();
  EXPECT_EQ(notes.count, 0) << "a new selection has nothing to leave or clear";
  selection.enter();
  selection.enter();
  EXPECT_EQ(notes.count, 1);
  selection.toggle(3, paper(3));
  // The second toggle unpicks 3, which leaves an anchor with no picks; clear() returns early in
  // that state, so the anchor survives.
  selection.toggle(3, paper(3));
  EXPECT_EQ(selection.anchor(), 3) << "a toggle that removes still moves the anchor";
  const int before = notes.count;
  selection.clear();
  EXPECT_EQ(notes.count, before) << "nothing picked: clear keeps the anchor and says nothing";
  EXPECT_EQ(selection.anchor(), 3);
  selection.toggle(4, paper(4));
  selection.clear();
  EXPECT_TRUE(selection.active()) << "clear keeps selection mode";
  EXPECT_EQ(selection.anchor(), std::nullopt);
  selection.toggleMode();
  EXPECT_FALSE(selection.active());
}

// A sequence of row picks over papers 1..6 in list order, and the picks in
// pick order afterwards.
struct PickCase {
  const char* name;
  std::vector<std::pair<qint64, bool>> picks;  // (id, shift)
  QList<qint64> order;
  QList<qint64> expected;
};

class LibrarySelectionPicks : public ::testing::TestWithParam<PickCase> {};

TEST_P(LibrarySelectionPicks, RangesOnlyAdd) {
  const PickCase& c = GetParam();
  LibrarySelection selection;
  selection.enter();
  QList<Paper> loaded;
  for (qint64 id : c.order) loaded.append(paper(id));
  for (const auto& [id, shift] : c.picks) {
    if (shift) {
      selection.pickRange(c.order, id, loaded);
    } else {
      selection.toggle(id, paper(id));
    }
  }
  EXPECT_EQ(selection.picked(), c.expected);
  for (qint64 id : c.expected) EXPECT_TRUE(selection.contains(id));
  // Each click moves the anchor to its own id, even one that removes a pick or has no anchor in
  // the order; back() needs at least one pick in the case.
  EXPECT_EQ(selection.anchor(), c.picks.back().first);
}

// RangeUpwardsInListOrder: 6 and 5 are picked, then Shift on 2 spans 2 to 5; 2, 3 and 4 are
// appended top to bottom while 5 keeps its place, giving 6, 5, 2, 3, 4.
// RangeReaddsTheAnchorJustRemoved: toggling 5 twice unpicks it but leaves it as the anchor, so the
// range brings it back last. AnchorGoneFromTheListPicksOne: 9 is not in the order, so only 2 joins
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySelectionPicks,
    ::testing::Values(
        PickCase{"ShiftWithoutAnchorPicksOne", {{2, true}}, {1, 2, 3, 4, 5, 6}, {2}},
        PickCase{"RangeUpwardsInListOrder",
                 {{6, false}, {5, false}, {2, true}},
                 {1, 2, 3, 4, 5, 6},
                 {6, 5, 2, 3, 4}},
        PickCase{"RangeReaddsTheAnchorJustRemoved",
                 {{5, false}, {5, false}, {2, true}},
                 {1, 2, 3, 4, 5, 6},
                 {2, 3, 4, 5}},
        PickCase{"RangeNeverRemovesTheClickedPaper",
                 {{3, false}, {1, false}, {3, true}},
                 {1, 2, 3, 4, 5, 6},
                 {3, 1, 2}},
        PickCase{"AnchorGoneFromTheListPicksOne", {{9, false}, {2, true}}, {1, 2, 3, 4, 5, 6}, {9, 2}},
        PickCase{"ToggleAgainAppendsAtTheEnd",
                 {{1, false}, {2, false}, {1, false}, {1, false}},
                 {1, 2, 3},
                 {2, 1}}),
    test::CaseName());

TEST(LibrarySelectionTest, PapersComeFromTheListElseFromMemory) {
  LibrarySelection selection;
  selection.enter();
  const Paper older = Paper::fromJson(Json{{"id", 1}, {"title", "Old title"}});
  selection.toggle(1, older);
  selection.toggle(2, paper(2));
  selection.toggle(7, paper(7));
  selection.toggle(7, paper(7));  // unpicked: forgotten
  const Paper newer = Paper::fromJson(Json{{"id", 1}, {"title", "New title"}});
  // 5 is loaded but not picked, so it is not returned; the result follows the picks 1, 2.
  const QList<Paper> result = selection.papers({paper(5), newer});
  ASSERT_EQ(result.size(), 2);
  EXPECT_EQ(result.at(0).title(), "New title") << "the loaded copy wins";
  EXPECT_EQ(result.at(1).id(), 2) << "a paper no longer loaded is still known";
  // setAll() without papers drops the copy of 2, which is no longer picked, keeps that of 1 and
  // has none for 3.
  selection.setAll({3, 1}, {});
  EXPECT_EQ(selection.papers({}).size(), 1) << "3 was never seen; 1 is remembered";
}

class SelectEverythingTest : public LibraryControllerTest {};

TEST_F(SelectEverythingTest, PicksEveryPageOfTheViewInListOrder) {
  library->cursorPaging = true;
  library->autoSelect = false;
  // The first page carries the cursor c2, so the ids of the second page take a further request,
  // made while the selection waits.
  service.onSequence(
      "GET", api("/papers"),
      {FixtureReply::json(200, page({kPaperA, kPaperB}, "c2")), FixtureReply::json(200, page({kPaperC}))});
  test::await(library->loadPapers());
  LibrarySelection selection;
  selection.toggle(9, Paper::fromJson(Json{{"id", 9}}));
  test::await(selection.selectEverything(*library));
  EXPECT_TRUE(selection.active());
  EXPECT_FALSE(selection.selectingAll());
  EXPECT_EQ(selection.picked(), (QList<qint64>{1, 2, 3})) << "a pick outside the view is dropped";
}

TEST_F(SelectEverythingTest, DoneBeforeTheIdsArriveLeavesNothingPicked) {
  library->cursorPaging = true;
  library->autoSelect = false;
  FixtureReply slow = FixtureReply::json(200, page({kPaperC}));
  slow.stallBeforeHeaders = true;
  service.onSequence("GET", api("/papers"), {FixtureReply::json(200, page({kPaperA}, "c2")), slow});
  test::await(library->loadPapers());
  LibrarySelection selection;
  auto run = selection.selectEverything(*library);
  EXPECT_TRUE(selection.selectingAll());
  // Waiting for the second request makes sure leave() falls between sending it and its answer, not
  // before the load began.
  ASSERT_TRUE(test::waitUntil([&] { return sent("GET", "/papers").size() == 2; }));
  selection.leave();
  service.release();
  test::await(std::move(run));
  EXPECT_FALSE(selection.active());
  EXPECT_EQ(selection.count(), 0);
  EXPECT_FALSE(selection.selectingAll());
}

TEST_F(SelectEverythingTest, NothingWhileTheFirstPageLoads) {
  FixtureReply slow = FixtureReply::json(200, page({kPaperA}));
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/papers"), slow);
  auto load = library->loadPapers();
  ASSERT_TRUE(library->loading());
  LibrarySelection selection;
  Notes notes(selection);
  test::await(selection.selectEverything(*library));
  EXPECT_FALSE(selection.active());
  EXPECT_EQ(notes.count, 0);
  // The stalled load is let finish before the test ends, so no coroutine stays suspended on the
  // fixture.
  service.release();
  test::await(std::move(load));
}

TEST_F(SelectEverythingTest, AFailedPageClearsTheBusyStateAndPicksNothing) {
  library->cursorPaging = true;
  library->autoSelect = false;
  service.onSequence("GET", api("/papers"),
                     {FixtureReply::json(200, page({kPaperA}, "c2")), FixtureReply::json(500, "{}")});
  test::await(library->loadPapers());
  LibrarySelection selection;
  selection.enter();
  selection.toggle(1, Paper::fromJson(Json::parse(kPaperA)));
  // The load ends without ids, so setAll() is not reached and the pick of 1 survives; the failure
  // is read from the library.
  test::await(selection.selectEverything(*library));
  EXPECT_FALSE(selection.selectingAll());
  EXPECT_EQ(selection.picked(), QList<qint64>{1}) << "a failed load changes no pick";
  EXPECT_TRUE(library->error().has_value());
}

}  // namespace
}  // namespace quorvel
