#pragma once

// The measures of the reader's side panel of marks and of its parts.

#include <QMargins>

namespace quorvel {

// The annotations panel: the filter chips, the list's group headers, the
// head (title, search, chips), the new-note card, the footer, and the empty
// states in the list. A mark's row has its own style (mark_row.h).
struct AnnotationsPanelStyle {
  // A filter chip: a pill with an optional dot or icon before its text.
  double chipHeight = 24;
  double chipGap = 6;
  double chipPadX = 10;
  double chipTextRight = 8;
  // The text's padding on both sides together, and the room a glyph takes.
  double chipPadding = 20;
  double chipGlyph = 16;
  double chipRadius = 12;
  double chipDot = 8;
  double chipDotLeft = 1;
  double chipIcon = 12;
  double chipSize = 12;
  double chipRingOutset = 2;
  double chipRingRadius = 14;
  double focusPen = 2;
  int stripHintWidth = 300;
  int stripMinWidth = 200;
  // A group header: caps label, a rule, the count at the right.
  double headerHeight = 28;
  double headerPadX = 16;
  double headerGap = 8;
  double headerSize = 10;
  double headerLabelShare = 0.6;
  // A focused row's ring inside its rect.
  double rowRingInset = 2;
  double rowRingRadius = 6;
  // The panel's width as laid out in a window this wide, until it is placed.
  int initialWindowWidth = 1280;
  // The head.
  QMargins headMargins{16, 14, 16, 10};
  int headSpacing = 10;
  int titleRowSpacing = 6;
  double titleSize = 14;
  int strongWeight = 600;
  double groupMenuWidth = 200;
  QMargins hintMargins{16, 6, 16, 6};
  // The new-note card.
  QMargins cardMargins{16, 10, 16, 10};
  int cardSpacing = 8;
  double smallSize = 12;
  int quoteLines = 2;
  int noteMaxLines = 5;
  int noteMinLines = 3;
  double cardButtonHeight = 28;
  double emptySize = 13;
  // The footer.
  QMargins footMargins{16, 10, 16, 12};
  int footSpacing = 8;
  double footButtonHeight = 32;
  int rowMenuWidth = 240;
  // The empty states, centred in the list below its top.
  int emptyMaxWidth = 300;
  int emptyMinWidth = 100;
  int emptyPadX = 32;
  int emptyTop = 40;
  // Nothing marked yet: a badge, a title, a hint with the key in mono.
  double nothingBadge = 40;
  double nothingIcon = 18;
  double nothingTitleGap = 12;
  double nothingHintGap = 6;
  double nothingKeySize = 12;
  double nothingLeading = 0.4;
};
inline constexpr AnnotationsPanelStyle kAnnotationsPanelStyle;

}  // namespace quorvel
