#pragma once

// The small rounded badges that sit in the app bar row: the "View only"
// badge (an icon, then a label) and the sync pill (a status dot, then a
// line of mono text). Both share the height, inset and corner; the rest is
// what leads each label.

namespace quorvel {

struct ChromeBadgeStyle {
  double height = 24;
  double padding = 9;
  double radius = 12;
  // A leading icon and the sans label after it.
  double iconSize = 12;
  double iconGap = 5;
  double labelSize = 11.5;
  // A leading status dot and the mono text after it.
  double dot = 7;
  double dotGap = 7;
  double statusSize = 10.5;
};

inline constexpr ChromeBadgeStyle kChromeBadge;

}  // namespace quorvel
