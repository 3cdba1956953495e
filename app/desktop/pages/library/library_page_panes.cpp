/*
 * Computes how wide the two side panes may be drawn and tracks which of them are folded. The width
 * functions are stateless: the window gives a cap, the cap gives bounds, and paneWidth clamps to
 * them. PaneFolds remembers the last preference it saw or returned, which lets follow tell an
 * outside change from its own.
 */
#include "desktop/pages/library/library_page_panes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

double windowCap(double windowWidth) {
  // Infinity leaves the pane's own cap to decide. Below that, 1000 gives 300 and 600 gives 180.
  if (windowWidth >= 1280) return std::numeric_limits<double>::infinity();
  return std::max(180.0, 0.3 * windowWidth);
}

PaneBounds bounds(const PaneWidths& widths, double windowWidth) {
  // Clamping the cap keeps upper from falling under lower, which std::clamp in paneWidth requires:
  // at 600 the list's 180 is raised to 320.
  return {widths.defaultWidth, widths.lower, std::clamp(windowCap(windowWidth), widths.lower, widths.cap)};
}

}  // namespace

PaneBounds railBounds(double windowWidth) { return bounds(kRailWidths, windowWidth); }
PaneBounds listBounds(double windowWidth) { return bounds(kListWidths, windowWidth); }

double paneWidth(const PaneBounds& bounds, std::optional<double> dragging, std::optional<double> stored) {
  double width = bounds.defaultWidth;
  if (dragging) {
    width = *dragging;
  } else if (stored && std::isfinite(*stored) && *stored > 0) {
    width = *stored;
  }
  return std::clamp(width, bounds.lower, bounds.upper);
}

void PaneFolds::follow(bool sidePanel) {
  if (_sidePanel == sidePanel) return;
  _sidePanel = sidePanel;
  _railFolded = !sidePanel;
  _listFolded = !sidePanel;
}

std::optional<bool> PaneFolds::fold(bool rail, bool list) {
  if (rail) _railFolded = true;
  if (list) _listFolded = true;
  // Recorded before it is stored, so that its own change folds nothing else.
  if (_railFolded && _listFolded && _sidePanel.value_or(true)) {
    _sidePanel = false;
    return false;
  }
  return std::nullopt;
}

std::optional<bool> PaneFolds::unfold(bool rail, bool list) {
  if (rail) _railFolded = false;
  if (list) _listFolded = false;
  if (!_sidePanel.value_or(true)) {
    _sidePanel = true;
    return true;
  }
  return std::nullopt;
}

}  // namespace quorvel
