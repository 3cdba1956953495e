/*
 * Checks the width rules with a table of windows, drags and stored widths, and the fold rules with
 * short sequences of calls on a fresh PaneFolds. Each width case is run through both the rail's
 * and the list's bounds.
 */
#include "desktop/pages/library/library_page_panes.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

struct WidthCase {
  const char* name;
  double window;
  std::optional<double> dragging, stored;
  double rail, list;
};

// Shares its name with the struct in the header; inside this unnamed namespace the fixture is the
// one found.
class PaneWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(PaneWidths, FollowTheWindow) {
  const WidthCase& c = GetParam();
  EXPECT_EQ(paneWidth(railBounds(c.window), c.dragging, c.stored), c.rail);
  EXPECT_EQ(paneWidth(listBounds(c.window), c.dragging, c.stored), c.list);
}

// At a window of 1000 the cap is 0.3 of it, 300. The rail's stored 500 stops there, but the list's
// floor of 320 lies above the cap, so both its limits become 320.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaneWidths,
    ::testing::Values(WidthCase{"DefaultsOnAWideWindow", 1920, {}, {}, 272, 404},
                      WidthCase{"WideWindowCapsAtTheirOwnLimits", 1280, 9000.0, {}, 420, 560},
                      WidthCase{"WideWindowFloors", 1280, 10.0, {}, 220, 320},
                      WidthCase{"StoredWidthIsOnlyClamped", 1280, {}, 500.0, 420, 500},
                      WidthCase{"ThousandWideCapsTheRailAtThreeHundred", 1000, {}, 500.0, 300, 320},
                      WidthCase{"NarrowWindowKeepsBothAtTheirFloors", 600, {}, 500.0, 220, 320},
                      WidthCase{"ADragWinsOverTheStoredWidth", 1920, 300.0, 400.0, 300, 320},
                      WidthCase{"ANonsenseStoredWidthFallsBackToTheDefault", 1920, {}, -4.0, 272, 404}),
    test::CaseName());

TEST(PaneFolds, TheSecondFoldTurnsThePreferenceOffAndAnyUnfoldTurnsItOn) {
  PaneFolds folds;
  folds.follow(true);
  EXPECT_FALSE(folds.railFolded());
  EXPECT_EQ(folds.fold(true, false), std::nullopt) << "one pane folded leaves the preference alone";
  EXPECT_EQ(folds.fold(false, true), false);
  folds.follow(false);  // the stored preference comes back: nothing more changes
  EXPECT_TRUE(folds.railFolded() && folds.listFolded());
  EXPECT_EQ(folds.unfold(false, true), true);
  // unfold has already recorded the preference as on, so this call returns early and the rail
  // keeps its fold.
  folds.follow(true);
  EXPECT_TRUE(folds.railFolded()) << "unfolding the list leaves the rail folded";
  EXPECT_FALSE(folds.listFolded());
}

TEST(PaneFolds, TheSharedShortcutFoldsAndUnfoldsBothWhateverEachWas) {
  PaneFolds folds;
  folds.follow(true);
  (void)folds.fold(true, false);
  // The lone rail fold left the recorded preference on, so turning it off is a real change and
  // folds the list too.
  folds.follow(false);
  EXPECT_TRUE(folds.railFolded() && folds.listFolded());
  folds.follow(true);
  EXPECT_FALSE(folds.railFolded() || folds.listFolded());
}

TEST(PaneFolds, APageOpenedWhileThePreferenceIsOffStartsFolded) {
  PaneFolds folds;
  folds.follow(false);
  EXPECT_TRUE(folds.railFolded() && folds.listFolded());
}

}  // namespace
}  // namespace quorvel
