#include "desktop/chrome/chrome_layouts.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Lead 200 and trailing 300 leave free = W - 551 for the name, badge and chip.
AppBarSizes bar(int width, std::optional<int> badge, std::optional<int> status, int name = 400) {
  return AppBarSizes{width, 200, 300, name, badge, status};
}

TEST(AppBarLayout, TheStatusChipGivesWayBeforeTheBadgeAndTheNameShrinksLast) {
  struct Case {
    int width;
    bool status;
    bool badge;
    int nameMax;
  };
  // badge 80 (room 97), status 100 (room 109).
  const Case cases[] = {
      {1400, true, true, 340},   // free 849: all shown
      {877, true, true, 120},    // free 326 = 120 + 97 + 109: the chip just fits, name keeps 120
      {876, false, true, 228},   // one pixel less: the chip goes first, the badge stays
      {768, false, true, 120},   // free 217 = 120 + 97: the badge just fits
      {767, false, false, 216},  // then the badge goes and the name takes it all
      {600, false, false, 49},   // the name shrinks
      {560, false, false, 38},   // never below 38
  };
  for (const Case& c : cases) {
    const AppBarPlacement placed = layoutAppBar(bar(c.width, 80, 100));
    EXPECT_EQ(placed.statusShown, c.status) << c.width;
    EXPECT_EQ(placed.badgeShown, c.badge) << c.width;
    EXPECT_EQ(placed.nameMaxWidth, c.nameMax) << c.width;
  }
}

// The credit meter's short form is taken only where the name would be cut
// below 120 pixels (or below its own width, if shorter), and then the name
// gets the room it gives.
TEST(AppBarLayout, TheCreditMeterShortensOnlyWhereTheNameWouldBeCutShort) {
  struct Case {
    int width;
    int name;
    bool compact;
    int nameWidth;
  };
  // Lead 200, trailing 300 or 170 with the short meter; no badge, no chip.
  const Case cases[] = {
      {900, 400, false, 340},  // room enough
      {671, 400, false, 120},  // the name keeps exactly 120
      {670, 400, true, 249},   // one pixel less: the meter shortens and the name takes the room
      {620, 60, false, 60},    // a short name that fits whole keeps the meter whole
      {560, 100, true, 100},   // one that would be cut takes the room
  };
  for (const Case& c : cases) {
    AppBarSizes sizes = bar(c.width, std::nullopt, std::nullopt, c.name);
    sizes.trailingCompact = 170;
    const AppBarPlacement placed = layoutAppBar(sizes);
    EXPECT_EQ(placed.trailingCompact, c.compact) << c.width;
    EXPECT_EQ(placed.nameWidth, c.nameWidth) << c.width;
    EXPECT_EQ(placed.trailingX, c.width - (c.compact ? 170 : 300)) << c.width;
  }
  EXPECT_FALSE(layoutAppBar(bar(560, std::nullopt, std::nullopt)).trailingCompact) << "no short form given";
}

TEST(AppBarLayout, PlacesThePartsFromBothEnds) {
  const AppBarPlacement placed = layoutAppBar(bar(1400, 80, 100, 150));
  EXPECT_EQ(placed.nameX, 217);
  EXPECT_EQ(placed.nameWidth, 150);
  EXPECT_EQ(placed.badgeX, 217 + 150 + 17);
  EXPECT_EQ(placed.trailingX, 1100);
  EXPECT_EQ(placed.statusX, 1100 - 9 - 100);
}

TEST(AppBarLayout, WithoutBadgeOrChipTheNameUsesTheWholeRoom) {
  const AppBarPlacement placed = layoutAppBar(bar(800, std::nullopt, std::nullopt));
  EXPECT_FALSE(placed.badgeShown);
  EXPECT_FALSE(placed.statusShown);
  EXPECT_EQ(placed.nameMaxWidth, 249);
}

TEST(ModeBarLayout, TheSearchStaysWithin261And381) {
  struct Case {
    int width;
    std::optional<int> action;
    int search;
    int switchWidth;
  };
  // The switch wants 500.
  const Case cases[] = {
      {2000, std::nullopt, 381, 500},  // room to spare: the search stops at 381
      {880, std::nullopt, 354, 500},   // 880 - 500 - 26: the search fills what is left
      {700, std::nullopt, 261, 413},   // below 261 the switch gives way and scrolls
      {1100, 120, 381, 500},          {900, 120, 241 + 20, 480},  // switch max 900 - 261 - 133 - 26 = 480
  };
  for (const Case& c : cases) {
    const ModeBarPlacement placed = layoutModeBar({c.width, 500, c.action, true});
    EXPECT_EQ(placed.searchWidth, c.search) << c.width;
    EXPECT_EQ(placed.switchWidth, c.switchWidth) << c.width;
    EXPECT_EQ(placed.searchX, c.width - c.search) << c.width;
    if (c.action) {
      EXPECT_EQ(placed.actionX, c.width - c.search - 13 - *c.action) << c.width;
    }
  }
}

TEST(ModeBarLayout, WithNeitherSearchNorActionTheSwitchTakesTheWholeWidth) {
  const ModeBarPlacement placed = layoutModeBar({600, 900, std::nullopt, false});
  EXPECT_EQ(placed.switchMaxWidth, 600);
  EXPECT_EQ(placed.switchWidth, 600);
  EXPECT_EQ(placed.searchWidth, 0);
  const ModeBarPlacement action = layoutModeBar({600, 900, 100, false});
  EXPECT_EQ(action.switchMaxWidth, 600 - 100 - 26);
  EXPECT_EQ(action.actionX, 500);
}

TEST(ModeBarLayout, ANarrowBarNeverGivesTheSwitchANegativeWidth) {
  const ModeBarPlacement placed = layoutModeBar({200, 500, 80, true});
  EXPECT_EQ(placed.switchMaxWidth, 0);
  EXPECT_EQ(placed.searchWidth, 261);
}

}  // namespace
}  // namespace quorvel
