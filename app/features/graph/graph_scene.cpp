#include "features/graph/graph_scene.h"

#include <cmath>
#include <vector>

namespace quorvel {

double GraphScene::radiusFor(double t, double scale) { return (std::sqrt(t) * 18 + 9) * scale; }

std::optional<GraphNode> GraphScene::nodeById(const QString& id) const {
  const auto found = indexById.constFind(id);
  if (found == indexById.cend()) return std::nullopt;
  return nodes[*found];
}

GraphScene GraphScene::build(const GraphSceneInput& input) {
  GraphScene scene;
  if (input.graph) {
    for (const GraphNode& node : input.graph->nodes()) {
      bool visible = false;
      if (node.inLibrary()) {
        const auto paperId = node.paperId();
        visible = !input.paperIds || (paperId && input.paperIds->contains(*paperId));
      } else {
        visible = input.suggested;
      }
      if (visible) scene.nodes.append(node);
    }
  }
  // One map from id to index serves the edge filter, the degrees and the
  // scene's own lookup (a repeated id names its last node, as before).
  QList<LayoutNode> layoutNodes;
  layoutNodes.reserve(scene.nodes.size());
  scene.indexById.reserve(scene.nodes.size());
  for (const GraphNode& node : scene.nodes) {
    layoutNodes.append({node.id(), node.year(), node.relevance()});
    scene.indexById.insert(layoutNodes.back().id, static_cast<int>(layoutNodes.size() - 1));
  }
  // One read of every edge's ends and weight serves both edge lists, the
  // degrees and the layout links (as visibleEdges and degrees would give).
  QList<LayoutLink> layoutLinks;
  std::vector<qint64> degrees(static_cast<std::size_t>(layoutNodes.size()), 0);
  if (input.graph) {
    const double minimum = input.threshold - 0.0001;
    const QList<GraphEdge> graphEdges = input.graph->edges();
    scene.allEdges.reserve(graphEdges.size());
    scene.edges.reserve(graphEdges.size());
    layoutLinks.reserve(graphEdges.size());
    for (const GraphEdge& edge : graphEdges) {
      const double w = edge.w();
      if (!(w >= -0.0001)) continue;
      QString a = edge.a();
      const auto from = scene.indexById.constFind(a);
      if (from == scene.indexById.cend()) continue;
      QString b = edge.b();
      const auto to = scene.indexById.constFind(b);
      if (to == scene.indexById.cend()) continue;
      scene.allEdges.append(edge);
      if (!(w >= minimum)) continue;
      scene.edges.append(edge);
      ++degrees[static_cast<std::size_t>(*from)];
      ++degrees[static_cast<std::size_t>(*to)];
      layoutLinks.append({std::move(a), std::move(b), w});
    }
  }
  scene.degreeMap.reserve(layoutNodes.size());
  for (auto it = scene.indexById.cbegin(); it != scene.indexById.cend(); ++it)
    scene.degreeMap.insert(it.key(), degrees[static_cast<std::size_t>(it.value())]);

  QList<double> metrics;
  metrics.reserve(scene.nodes.size());
  for (const GraphNode& node : scene.nodes) metrics.append(rawMetric(node, input.size, scene.degreeMap));
  const auto normalise = normaliser(metrics);
  QList<double> layoutRadii;
  scene.radii.reserve(metrics.size());
  for (double metric : metrics) scene.radii.append(radiusFor(normalise(metric), input.scale));
  if (input.committedScale == input.scale) {
    layoutRadii = scene.radii;
  } else {
    layoutRadii.reserve(metrics.size());
    for (double metric : metrics) layoutRadii.append(radiusFor(normalise(metric), input.committedScale));
  }

  scene.bounds = yearBounds(layoutNodes);

  const LayoutRequest request(std::move(layoutLinks), input.layout, layoutNodes, std::move(layoutRadii),
                              input.seed);
  if (input.resolver) scene.points = input.resolver(request);
  // A resolver that answers fewer points (none at all, say) leaves the rest
  // at the stage centre rather than out of step with the nodes.
  while (scene.points.size() < scene.nodes.size()) scene.points.append({kStageCentreX, kStageCentreY});
  scene.yearTicks = quorvel::yearTicks(layoutNodes);
  return scene;
}

}  // namespace quorvel
