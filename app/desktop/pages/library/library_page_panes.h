#pragma once

// The widths and folding of the library page's two side panes, as plain
// rules the page follows on every build: each pane's width in use (a drag in
// progress, else the stored width, else the default) clamped to limits that
// follow the window width, and the fold state that tracks the shared
// "side panel" preference while leaving single folds to the user.

#include <optional>

namespace quorvel {

struct PaneBounds {
  double defaultWidth = 0;
  double lower = 0;
  double upper = 0;
};

// Each side pane's own default, least and greatest width, before the window
// caps them: the folder rail and the paper list.
struct PaneWidths {
  double defaultWidth = 0;
  double lower = 0;
  double cap = 0;
};
inline constexpr PaneWidths kRailWidths{272, 220, 420};
inline constexpr PaneWidths kListWidths{404, 320, 560};

// Below 1280 the side panes may take at most 0.3 of the window (never less
// than 180); from 1280 they grow to their own caps.
[[nodiscard]] PaneBounds railBounds(double windowWidth);
[[nodiscard]] PaneBounds listBounds(double windowWidth);

// The width drawn: the drag, else the stored width, else the default, then
// clamped. A stored width outside the limits is only clamped, never rewritten.
[[nodiscard]] double paneWidth(const PaneBounds& bounds, std::optional<double> dragging,
                               std::optional<double> stored);

// Whether each side pane is folded, and what the shared preference should
// become after a user fold or unfold.
class PaneFolds {
 public:
  // Follows the preference when it changed since last seen: on unfolds both,
  // off folds both. The first call always applies it.
  void follow(bool sidePanel);
  // Folds the given panes; gives the preference value to store, if any (off
  // once both panes are folded while it is on).
  std::optional<bool> fold(bool rail, bool list);
  // Unfolds the given panes; gives on when the preference was off.
  std::optional<bool> unfold(bool rail, bool list);

  [[nodiscard]] bool railFolded() const { return _railFolded; }
  [[nodiscard]] bool listFolded() const { return _listFolded; }

 private:
  bool _railFolded = false;
  bool _listFolded = false;
  std::optional<bool> _sidePanel;
};

}  // namespace quorvel
