/*
 * Turns a laid-out scene into flat arrays, maps points between canvas pixels and stage units, and
 * supplies the inks. The GraphDrawing constructor fills arrays indexed like the scene's nodes,
 * sorts the paint order and ends with place(), which writes the placed positions. Each place()
 * raises the revision, and hitTest() compares it with that of its cell grid to know when to build
 * the grid again. A change to pins or base positions therefore takes effect only after place().
 * hitTest() is const but fills the mutable grid, so calls on one drawing must not overlap across
 * threads.
 */
#include "desktop/pages/library/graph/graph_drawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

#include "design/quorvel_tokens.h"

namespace quorvel {

namespace {
const QPointF kStageCentre(kStageCentreX, kStageCentreY);
// Atomic so that drawings constructed on different threads still get different serials. The first
// is 1, which leaves 0 for no drawing.
std::atomic<std::uint64_t> drawingSerial{0};
}  // namespace

// The offset is in pixels and added after the zoom, so a pan moves the picture equally at any
// zoom. On a 1000 by 600 canvas with zoom 1.6 and offset (30, -20) the stage centre lands at (530,
// 280).
QPointF GraphGeometry::toScreen(const QPointF& stage) const {
  const QPointF centre(size.width() / 2, size.height() / 2);
  return centre + viewport.offset + (stage - kStageCentre) * viewport.zoom;
}

// Undoes toScreen in reverse order; the zoom must not be zero.
QPointF GraphGeometry::toStage(const QPointF& screen) const {
  const QPointF centre(size.width() / 2, size.height() / 2);
  return (screen - centre - viewport.offset) / viewport.zoom + kStageCentre;
}

// A 1000 by 600 canvas at zoom 1.6 shows 625 by 375 stage units, so the result measures 785 by
// 535.
QRectF GraphGeometry::visibleStage() const {
  return QRectF(toStage({0, 0}), toStage({size.width(), size.height()}))
      .normalized()
      .adjusted(-80, -80, 80, 80);
}

// Colours follow the theme's tokens, while the two alphas are fixed numbers, the same for every
// theme.
GraphInk GraphInk::of(const QuorvelTokens& tokens) {
  GraphInk ink;
  ink.background = tokens.canvas;
  ink.edge = tokens.inkFaint;
  ink.litEdge = tokens.accent;
  ink.edgeAlpha = 0.3;
  ink.label = tokens.inkSecondary;
  ink.strongLabel = tokens.accentHover;
  ink.outline = tokens.accentHover;
  ink.outlineAlpha = 0.12;
  ink.selectionRing = tokens.accent;
  ink.pinFill = tokens.surface;
  ink.pinStroke = tokens.borderStrong;
  ink.pinIcon = tokens.inkSecondary;
  ink.yearLine = tokens.fillStrong;
  ink.markText = tokens.inkMeta;
  ink.ring = tokens.borderStrong;
  return ink;
}

// Lit links have the colour of plain ones and strong labels that of ordinary ones, so a highlight
// does not recolour them.
GraphInk GraphInk::exportInk() {
  GraphInk ink;
  ink.background = QColor(0xFA, 0xF9, 0xF8);
  ink.edge = QColor(0xA4, 0xA2, 0xA0);
  ink.litEdge = QColor(0xA4, 0xA2, 0xA0);
  ink.edgeAlpha = 0.34;
  ink.label = QColor(0x46, 0x45, 0x44);
  ink.strongLabel = QColor(0x46, 0x45, 0x44);
  ink.outline = QColor(0x00, 0x79, 0xA2);
  ink.outlineAlpha = 0.16;
  ink.selectionRing = QColor(0x00, 0x79, 0xA2);
  ink.pinFill = QColor(0xFF, 0xFE, 0xFD);
  ink.pinStroke = QColor(0xE4, 0xE3, 0xE2);
  ink.pinIcon = QColor(0x65, 0x64, 0x63);
  ink.yearLine = QColor(0xE4, 0xE3, 0xE2);
  ink.markText = QColor(0x65, 0x64, 0x63);
  ink.ring = QColor(0xE4, 0xE3, 0xE2);
  return ink;
}

std::vector<GraphRgb> nodeColours(const GraphScene& scene, ColorMode mode) {
  std::vector<GraphRgb> colours;
  colours.reserve(static_cast<std::size_t>(scene.nodes.size()));
  for (const GraphNode& node : scene.nodes) colours.push_back(colorOf(node, mode, scene.bounds));
  return colours;
}

// The scene must not be null and needs a radius for every node. The selected id and the matches
// are moved out of the highlight here, so the body reads the members; the neighbour ids are used
// only during construction and not kept.
GraphDrawing::GraphDrawing(std::vector<GraphRgb> nodeColours, bool fadeOn, LabelMode labels_,
                           LayoutMode layout, QHash<QString, LayoutPoint> pinned,
                           std::shared_ptr<const GraphScene> shown, Highlight highlight)
    : scene(std::move(shown)),
      colours(std::move(nodeColours)),
      fade(fadeOn),
      labelMode(labels_),
      layoutMode(layout),
      pins(std::move(pinned)),
      selectedId(std::move(highlight.selectedId)),
      matches(std::move(highlight.matches)) {
  serial = ++drawingSerial;
  const GraphScene& s = *scene;
  const auto n = static_cast<std::size_t>(s.nodes.size());
  // Makes the list exactly as long as the nodes, so any node index is valid in it even if the
  // caller passed too few colours.
  colours.resize(n, graph_colours::kUnread);
  baseX.resize(n);
  baseY.resize(n);
  opacity.assign(n, 1.0);
  libraryFlags.resize(n);
  matchedFlags.assign(n, 0);
  ids.reserve(s.nodes.size());
  labels.reserve(s.nodes.size());
  for (std::size_t i = 0; i < n; ++i) {
    const GraphNode& node = s.nodes[qsizetype(i)];
    // A node the layout gave no point goes to the stage centre.
    const LayoutPoint p =
        qsizetype(i) < s.points.size() ? s.points[qsizetype(i)] : LayoutPoint{kStageCentreX, kStageCentreY};
    baseX[i] = p.x;
    baseY[i] = p.y;
    ids.append(node.id());
    labels.append(labelOf(node, labelMode));
    libraryFlags[i] = node.inLibrary() ? 1 : 0;
  }
  if (selectedId) {
    const auto found = s.indexById.constFind(*selectedId);
    if (found != s.indexById.cend()) selectedIndex = *found;
  }
  // The search decides over the selection.
  for (std::size_t i = 0; i < n; ++i) {
    const QString& id = ids[qsizetype(i)];
    // With a search for c, node a selected and b its neighbour, the opacities are 0.16, 0.16 and
    // 1. Without the search they are 1, 1 and 0.22. A search that matches nothing is an empty set,
    // not an absent one, and dims every node.
    if (matches) {
      matchedFlags[i] = matches->contains(id) ? 1 : 0;
      opacity[i] = matchedFlags[i] ? 1.0 : 0.16;
    } else if (selectedId && fade) {
      opacity[i] = (id == *selectedId || highlight.neighbourIds.contains(id)) ? 1.0 : 0.22;
    }
  }
  edgeFrom.reserve(static_cast<std::size_t>(s.edges.size()));
  edgeTo.reserve(static_cast<std::size_t>(s.edges.size()));
  edgeWidth.reserve(static_cast<std::size_t>(s.edges.size()));
  for (const GraphEdge& edge : s.edges) {
    edgeFrom.push_back(s.indexById.value(edge.a(), 0));
    edgeTo.push_back(s.indexById.value(edge.b(), 0));
    // Weights from 0 to 1 give widths from 0.8 to 3.4, so the weakest link still shows.
    edgeWidth.push_back(edge.w() * 2.6 + 0.8);
  }
  order.resize(n);
  std::iota(order.begin(), order.end(), 0);
  // Large nodes are painted first and small ones end on top of them. The stable sort keeps equal
  // radii in scene order, so the drawing does not vary between runs.
  std::stable_sort(order.begin(), order.end(),
                   [&s](int a, int b) { return s.radii[qsizetype(a)] > s.radii[qsizetype(b)]; });
  // Needs the base positions and pins filled in above. It takes the revision to 1 while the grid's
  // is 0, so the first hit test builds the grid.
  place();
}

void GraphDrawing::place() {
  ++revision;
  // Starting from the base each time sends a node whose pin was removed back to its own place.
  placedX = baseX;
  placedY = baseY;
  for (auto pin = pins.cbegin(); pin != pins.cend(); ++pin) {
    const auto found = scene->indexById.constFind(pin.key());
    // A pin may name a node this scene does not hold.
    if (found == scene->indexById.cend()) continue;
    placedX[std::size_t(*found)] = pin->x;
    placedY[std::size_t(*found)] = pin->y;
  }
}

namespace {
constexpr double kHitCell = 24;
}  // namespace

// Sorts the nodes into cells by counting: one pass counts the entries of each cell, a running sum
// turns the counts into start positions, and a second pass writes the ranks. A rank is a position
// in the paint order, not a node index.
void GraphDrawing::buildHitGrid() const {
  HitGrid& grid = _grid;
  grid.revision = revision;
  const std::size_t n = order.size();
  double left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = placedX[i], y = placedY[i], r = scene->radii[qsizetype(i)];
    // One coordinate that is not finite would spoil the bounds of the whole grid.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) continue;
    left = any ? std::min(left, x - r) : x - r;
    top = any ? std::min(top, y - r) : y - r;
    right = any ? std::max(right, x + r) : x + r;
    bottom = any ? std::max(bottom, y + r) : y + r;
    any = true;
  }
  grid.starts.clear();
  grid.ranks.clear();
  // Zero columns tell hitTest() that there is no grid, and it then walks all nodes.
  grid.columns = grid.rows = 0;
  if (!any) return;
  // Cells of about two node radii, fewer where nodes are far apart.
  grid.side = std::max({kHitCell, (right - left) / 256, (bottom - top) / 256});
  if (!std::isfinite(grid.side)) return;
  grid.left = left;
  grid.top = top;
  grid.columns = static_cast<int>((right - left) / grid.side) + 1;
  grid.rows = static_cast<int>((bottom - top) / grid.side) + 1;
  // Visits every cell that the square around a node touches, so a large node is listed in several.
  const auto span = [&](std::size_t i, auto&& visit) {
    const double x = placedX[i], y = placedY[i], r = scene->radii[qsizetype(i)];
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) return;
    const int c0 = std::clamp(static_cast<int>((x - r - grid.left) / grid.side), 0, grid.columns - 1);
    const int c1 = std::clamp(static_cast<int>((x + r - grid.left) / grid.side), 0, grid.columns - 1);
    const int r0 = std::clamp(static_cast<int>((y - r - grid.top) / grid.side), 0, grid.rows - 1);
    const int r1 = std::clamp(static_cast<int>((y + r - grid.top) / grid.side), 0, grid.rows - 1);
    for (int row = r0; row <= r1; ++row) {
      for (int column = c0; column <= c1; ++column) visit(row * grid.columns + column);
    }
  };
  grid.starts.assign(std::size_t(grid.columns) * std::size_t(grid.rows) + 1, 0);
  for (std::size_t rank = 0; rank < n; ++rank)
    span(std::size_t(order[rank]), [&](int cell) { ++grid.starts[std::size_t(cell) + 1]; });
  // Counts of 2, 0 and 1 become starts of 0, 2, 2 and 3: cell k owns the ranks from starts[k] up
  // to starts[k + 1].
  for (std::size_t k = 1; k < grid.starts.size(); ++k) grid.starts[k] += grid.starts[k - 1];
  grid.ranks.resize(std::size_t(grid.starts.back()));
  // A separate copy of the starts moves forward during the fill, so the originals stay valid for
  // lookup.
  std::vector<int> fill(grid.starts.begin(), grid.starts.end() - 1);
  // In paint order, so that each cell lists the topmost node last.
  for (std::size_t rank = 0; rank < n; ++rank) {
    span(std::size_t(order[rank]),
         [&](int cell) { grid.ranks[std::size_t(fill[std::size_t(cell)]++)] = static_cast<int>(rank); });
  }
}

std::optional<int> GraphDrawing::hitTest(const QPointF& point, double slop) const {
  const auto hits = [&](int i) {
    const double dx = placedX[std::size_t(i)] - point.x(), dy = placedY[std::size_t(i)] - point.y();
    const double reach = scene->radii[i] + slop;
    return dx * dx + dy * dy <= reach * reach;
  };
  // The selected node wins even where a smaller one is painted over it.
  if (selectedIndex && hits(*selectedIndex)) return selectedIndex;
  if (_grid.revision != revision || _grid.starts.empty()) buildHitGrid();
  const HitGrid& grid = _grid;
  // The negated comparison also catches a slop that is not a number; such values take the plain
  // walk from the top down.
  if (grid.columns == 0 || !(std::abs(slop) < 1e300)) {
    for (auto i = order.rbegin(); i != order.rend(); ++i) {
      if (hits(*i)) return *i;
    }
    return std::nullopt;
  }
  // The cells the point reaches with the slop; the topmost node hit in any.
  const double reach = std::max(0.0, slop);
  const double gx0 = (point.x() - reach - grid.left) / grid.side,
               gx1 = (point.x() + reach - grid.left) / grid.side;
  const double gy0 = (point.y() - reach - grid.top) / grid.side,
               gy1 = (point.y() + reach - grid.top) / grid.side;
  // Written as a negation so that a point with a NaN coordinate also ends here, before the casts
  // to int.
  if (!(gx1 >= 0 && gy1 >= 0 && gx0 < grid.columns && gy0 < grid.rows)) return std::nullopt;
  const int c0 = std::max(0, static_cast<int>(gx0)), c1 = std::min(grid.columns - 1, static_cast<int>(gx1));
  const int r0 = std::max(0, static_cast<int>(gy0)), r1 = std::min(grid.rows - 1, static_cast<int>(gy1));
  int best = -1;
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      const std::size_t cell = std::size_t(row * grid.columns + column);
      // The decrement happens in the condition, so the body sees the last entry first, which is
      // the topmost node of the cell.
      for (int k = grid.starts[cell + 1]; k-- > grid.starts[cell];) {
        const int rank = grid.ranks[std::size_t(k)];
        // Ranks only fall from here on, so nothing left in this cell can lie above the best hit.
        // This also skips a second test of a node found through a neighbouring cell.
        if (rank <= best) break;
        if (hits(order[std::size_t(rank)])) {
          best = rank;
          break;
        }
      }
    }
  }
  if (best < 0) return std::nullopt;
  return order[std::size_t(best)];
}

}  // namespace quorvel
