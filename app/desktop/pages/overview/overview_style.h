#pragma once

// The measures the overview's panels, cards and rows share, so the goals, the
// coverage, the feed and the library shape keep one frame and one heading.

#include <QMargins>

namespace quorvel {

struct OverviewPanelStyle {
  // A panel (goals, coverage): its frame, its heading and the gap under it.
  QMargins panelMargins{20, 18, 20, 20};
  int panelSpacing = 12;
  double panelRadius = 12;
  int headingSpacing = 2;
  double titleSize = 16;
  double introSize = 13;
  double captionSize = 12;
  int strongWeight = 600;
  // A card of the page or of the library shape, and an empty state in one.
  QMargins cardMargins{18, 16, 18, 16};
  QMargins emptyMargins{16, 24, 16, 24};
  // A small action in a panel.
  int buttonHeight = 28;
  // A row that opens something: the corner of its hover box and its focus ring.
  double rowRadius = 8;
  double ringSpread = 3;
  double ringAlpha = 0.22;
  // A loading state.
  double spinnerSize = 18;
};
inline constexpr OverviewPanelStyle kOverviewPanelStyle;

}  // namespace quorvel
