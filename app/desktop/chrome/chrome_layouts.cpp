/*
 * Computes pixel positions for the two chrome rows from the natural widths of their parts, keeping
 * no state between calls. The app bar is laid out once with the full trailing width and, if the
 * name comes out too short, again from scratch with the compact one. The mode bar sizes the switch
 * first, then the search from what is left, then places the action against the search.
 */
#include "desktop/chrome/chrome_layouts.h"

#include <algorithm>

namespace quorvel {

namespace {
AppBarPlacement layoutAppBarWith(const AppBarSizes& sizes, int trailing);
}  // namespace

AppBarPlacement layoutAppBar(const AppBarSizes& sizes) {
  AppBarPlacement placed = layoutAppBarWith(sizes, sizes.trailing);
  // A 60-pixel name is tested against 60, not 120, so a short name that fits whole never triggers
  // the second pass.
  if (sizes.trailingCompact && placed.nameWidth < std::min(sizes.name, app_bar::nameRoom)) {
    placed = layoutAppBarWith(sizes, *sizes.trailingCompact);
    placed.trailingCompact = true;
  }
  return placed;
}

namespace {

AppBarPlacement layoutAppBarWith(const AppBarSizes& sizes, int trailing) {
  using namespace app_bar;
  AppBarPlacement placed;
  const int badgeRoom = sizes.badge ? *sizes.badge + gap : 0;
  int free = sizes.width - sizes.lead - gap - reserve - trailing;
  // Counting the badge's room here means a shown chip always leaves enough for the badge too.
  if (sizes.status && free - nameRoom - badgeRoom >= *sizes.status + statusGap) {
    placed.statusShown = true;
    free -= *sizes.status + statusGap;
  }
  placed.badgeShown = sizes.badge && badgeRoom <= free - nameRoom;
  placed.nameMaxWidth = std::clamp(placed.badgeShown ? free - badgeRoom : free, nameMin, nameMax);
  placed.nameWidth = std::min(sizes.name, placed.nameMaxWidth);
  placed.nameX = sizes.lead + gap;
  placed.badgeX = placed.nameX + placed.nameWidth + gap;
  placed.trailingX = sizes.width - trailing;
  // Set even when the chip is hidden, so read statusShown first.
  placed.statusX = placed.trailingX - statusGap - sizes.status.value_or(0);
  return placed;
}

}  // namespace

ModeBarPlacement layoutModeBar(const ModeBarSizes& sizes) {
  using namespace mode_bar;
  ModeBarPlacement placed;
  const int actionRoom = sizes.action ? *sizes.action + (sizes.search ? actionGap : 0) : 0;
  const int reserved = (sizes.search ? searchMin : 0) + actionRoom;
  const int gapWidth = reserved > 0 ? switchGap : 0;
  placed.switchMaxWidth = std::max(0, sizes.width - reserved - gapWidth);
  placed.switchWidth = std::min(sizes.modeSwitch, placed.switchMaxWidth);
  if (sizes.search) {
    // Uses the switch's actual width, so a narrow switch lets the search grow: 900 - 400 - 26 -
    // 133 gives 341.
    placed.searchWidth =
        std::clamp(sizes.width - placed.switchWidth - gapWidth - actionRoom, searchMin, searchMax);
    placed.searchX = sizes.width - placed.searchWidth;
  }
  if (sizes.action) {
    const int right = sizes.search ? sizes.width - placed.searchWidth - actionGap : sizes.width;
    placed.actionX = right - *sizes.action;
  }
  return placed;
}

}  // namespace quorvel
