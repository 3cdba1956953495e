#pragma once

// The immutable snapshot of what the citation graph shows: the visible nodes,
// the links among them, degrees, the year range, drawn radii, laid-out
// positions and the timeline's year marks. Building one hands its layout job
// to the resolver, which answers with positions at once.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "features/graph/async_graph_layout.h"
#include "features/graph/graph_layout.h"
#include "features/graph/graph_metrics.h"
#include "models/citation_graph.h"

namespace quorvel {

// What part of the stage the canvas shows: stage units to pixels, and the
// displacement of the stage centre from the canvas centre in pixels.
struct GraphViewport {
  double zoom = 0.8;
  QPointF offset;
  friend bool operator==(const GraphViewport& a, const GraphViewport& b) {
    return a.zoom == b.zoom && a.offset == b.offset;
  }
};

using LayoutResolver = std::function<LayoutPoints(const LayoutRequest&)>;

struct GraphSceneInput {
  std::optional<GraphView> graph;
  std::optional<QSet<qint64>> paperIds;
  bool suggested = false;
  double threshold = 0.3;
  SizeKey size = SizeKey::citations;
  double scale = 1.0;
  double committedScale = 1.0;
  LayoutMode layout = LayoutMode::force;
  qint64 seed = 1;
  LayoutResolver resolver;
};

class GraphScene {
 public:
  static GraphScene build(const GraphSceneInput& input);

  // The drawn radius of a node of normalised metric t at a node scale.
  static double radiusFor(double t, double scale);

  [[nodiscard]] std::optional<GraphNode> nodeById(const QString& id) const;

  QList<GraphNode> nodes;
  QHash<QString, int> indexById;
  QList<GraphEdge> allEdges;
  QList<GraphEdge> edges;
  QHash<QString, qint64> degreeMap;
  YearBounds bounds;
  QList<double> radii;
  LayoutPoints points;
  QList<YearTick> yearTicks;
};

}  // namespace quorvel
