#pragma once

// The per-frame drawing state of one graph scene on flat arrays (positions,
// opacities, link ends, draw order), the canvas geometry between pixels and
// stage units, and the inks the graph is drawn in.

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "features/graph/graph_metrics.h"
#include "features/graph/graph_scene.h"

namespace quorvel {

class QuorvelTokens;

struct GraphGeometry {
  QSizeF size;
  GraphViewport viewport;

  [[nodiscard]] QPointF toScreen(const QPointF& stage) const;
  [[nodiscard]] QPointF toStage(const QPointF& screen) const;
  // The stage the canvas shows, grown by 80 stage units on every side.
  [[nodiscard]] QRectF visibleStage() const;
};

struct GraphInk {
  QColor background;
  QColor edge;
  QColor litEdge;
  double edgeAlpha = 0.3;
  QColor label;
  QColor strongLabel;
  QColor outline;
  double outlineAlpha = 0.12;
  QColor selectionRing;
  QColor pinFill;
  QColor pinStroke;
  QColor pinIcon;
  QColor yearLine;
  QColor markText;
  QColor ring;

  static GraphInk of(const QuorvelTokens& tokens);
  // The fixed ink of exported pictures, whatever the theme.
  static GraphInk exportInk();
};

// A node colour of the graph engine as a QColor.
inline QColor graphColour(GraphRgb rgb) { return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb)); }

// Each node's colour in a colouring mode.
std::vector<GraphRgb> nodeColours(const GraphScene& scene, ColorMode mode);

class GraphDrawing {
 public:
  struct Highlight {
    std::optional<QString> selectedId;
    QSet<QString> neighbourIds;
    // The ids that match a search in force; none when no search is.
    std::optional<QSet<QString>> matches;
  };

  GraphDrawing(std::vector<GraphRgb> colours, bool fade, LabelMode labelMode, LayoutMode layoutMode,
               QHash<QString, LayoutPoint> pins, std::shared_ptr<const GraphScene> scene,
               Highlight highlight = {});

  // Base positions with the pins put over them. Whoever moves base positions
  // or pins calls it, which also moves `revision` on.
  void place();
  [[nodiscard]] QPointF at(int i) const { return {placedX[std::size_t(i)], placedY[std::size_t(i)]}; }
  // The node under a stage point: the selected node first, then the nodes from
  // the top of the drawing down.
  [[nodiscard]] std::optional<int> hitTest(const QPointF& point, double slop) const;
  [[nodiscard]] int nodeCount() const { return static_cast<int>(baseX.size()); }
  [[nodiscard]] bool matched(int i) const { return matchedFlags[std::size_t(i)] != 0; }

  std::shared_ptr<const GraphScene> scene;
  std::vector<GraphRgb> colours;
  bool fade;
  LabelMode labelMode;
  LayoutMode layoutMode;
  QHash<QString, LayoutPoint> pins;
  std::optional<QString> selectedId;
  std::optional<int> selectedIndex;
  std::optional<QSet<QString>> matches;
  QStringList ids;
  QStringList labels;
  std::vector<std::uint8_t> libraryFlags;
  std::vector<std::uint8_t> matchedFlags;
  std::vector<double> baseX, baseY;
  std::vector<double> placedX, placedY;
  std::vector<double> opacity;
  std::vector<std::int32_t> edgeFrom, edgeTo;
  std::vector<double> edgeWidth;
  // All indexes, largest drawn radius first.
  std::vector<int> order;
  // Unique to this drawing, and growing with every place(), so that a
  // painter can tell another drawing or moved positions.
  std::uint64_t serial = 0;
  std::uint64_t revision = 0;

 private:
  // The nodes by the square cells their bodies touch, each cell's in paint
  // order, made again by the first hit test after the positions moved.
  struct HitGrid {
    std::uint64_t revision = 0;
    double left = 0, top = 0, side = 1;
    int columns = 0, rows = 0;
    std::vector<int> starts;
    std::vector<int> ranks;
  };
  void buildHitGrid() const;
  mutable HitGrid _grid;
};

}  // namespace quorvel
