#include "features/graph/graph_scene.h"

#include <cmath>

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
  QSet<QString> ids;
  ids.reserve(scene.nodes.size());
  QList<LayoutNode> layoutNodes;
  layoutNodes.reserve(scene.nodes.size());
  for (const GraphNode& node : scene.nodes) {
    layoutNodes.append({node.id(), node.year(), node.relevance()});
    ids.insert(layoutNodes.back().id);
  }
  // One read of every edge's ends and weight serves both edge lists, the
  // degrees and the layout links (as visibleEdges and degrees would give).
  QList<LayoutLink> layoutLinks;
  scene.degreeMap.reserve(layoutNodes.size());
  for (const LayoutNode& node : layoutNodes) scene.degreeMap.insert(node.id, 0);
  if (input.graph) {
    const double minimum = input.threshold - 0.0001;
    for (const GraphEdge& edge : input.graph->edges()) {
      const double w = edge.w();
      if (!(w >= -0.0001)) continue;
      QString a = edge.a();
      if (!ids.contains(a)) continue;
      QString b = edge.b();
      if (!ids.contains(b)) continue;
      scene.allEdges.append(edge);
      if (!(w >= minimum)) continue;
      scene.edges.append(edge);
      ++scene.degreeMap[a];
      ++scene.degreeMap[b];
      layoutLinks.append({std::move(a), std::move(b), w});
    }
  }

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

  scene.indexById.reserve(layoutNodes.size());
  for (qsizetype i = 0; i < layoutNodes.size(); ++i)
    scene.indexById.insert(layoutNodes[i].id, static_cast<int>(i));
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
