#pragma once

// Where the two rows of the project chrome put their parts, as pure
// functions of the parts' natural sizes, so the squeeze order can be checked
// without a window.
//
// App bar: lead (logo and menus) and trailing (presence, credits, bell, user
// menu) are never squeezed. As the window narrows the status chip gives way
// first (it needs 120 pixels left for the name with the badge still shown),
// the view-only badge second, and only then does the name shrink, down to 38.
// Where the name would be cut below 120 pixels (a name of a few letters and
// an ellipsis tells nobody which project this is), the credit meter takes its
// short form, icon and bar, and its words go to its tooltip.
//
// Mode bar: the search takes 261 to 381 pixels, the page's action keeps its
// natural width 13 pixels left of it, and the mode switch gets what remains
// after a 26-pixel gap, scrolling when that is too little.

#include <optional>

namespace quorvel {

struct AppBarSizes {
  int width = 0;
  int lead = 0;
  int trailing = 0;
  // The name's width on one line, unclipped.
  int name = 0;
  std::optional<int> badge;
  std::optional<int> status;
  // The trailing width with the credit meter in its short form, when it has one.
  std::optional<int> trailingCompact;
};

struct AppBarPlacement {
  int nameX = 0;
  int nameWidth = 0;
  int nameMaxWidth = 0;
  bool badgeShown = false;
  int badgeX = 0;
  bool statusShown = false;
  int statusX = 0;
  int trailingX = 0;
  bool trailingCompact = false;
};

namespace app_bar {
inline constexpr int height = 60;
inline constexpr int gap = 17;
inline constexpr int reserve = 34;
inline constexpr int nameRoom = 120;
inline constexpr int statusGap = 9;
inline constexpr int nameMin = 38;
inline constexpr int nameMax = 340;
}  // namespace app_bar

AppBarPlacement layoutAppBar(const AppBarSizes& sizes);

struct ModeBarSizes {
  int width = 0;
  // The switch's width when nothing limits it.
  int modeSwitch = 0;
  std::optional<int> action;
  bool search = false;
};

struct ModeBarPlacement {
  int switchWidth = 0;
  int switchMaxWidth = 0;
  int searchX = 0;
  int searchWidth = 0;
  int actionX = 0;
};

namespace mode_bar {
inline constexpr int height = 52;
inline constexpr int contentHeight = 48;
inline constexpr int sidePadding = 21;
inline constexpr int bottomPadding = 4;
inline constexpr int searchMin = 261;
inline constexpr int searchMax = 381;
inline constexpr int actionGap = 13;
inline constexpr int switchGap = 26;
inline constexpr int advancedGap = 7;
}  // namespace mode_bar

ModeBarPlacement layoutModeBar(const ModeBarSizes& sizes);

}  // namespace quorvel
