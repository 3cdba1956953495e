/*
 * Turns authors and their shared-paper counts into a graph in stage units. The build filters the
 * pairs, picks the authors, sizes their circles, asks the layout for positions and fits each axis
 * to the stage. The lists of shown authors, radii and coordinates run in parallel by index, so
 * they must keep one order. Links copy their end positions from the finished nodes, so the nodes
 * come first.
 */
#include "desktop/pages/overview/collaboration_graph.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

// Returns the first match, or null for an unknown id. The pointer leads into `nodes` and holds
// only while that list stays unchanged.
const CollaborationNode* CollaborationGraph::node(const QString& id) const {
  for (const CollaborationNode& candidate : nodes) {
    if (candidate.author.id == id) return &candidate;
  }
  return nullptr;
}

// The returned function captures numbers, not the list, so it may outlive `values`.
std::function<double(double)> stageFitter(const QList<double>& values, double extent, double margin) {
  if (values.isEmpty()) return [extent](double) { return extent / 2; };
  const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
  const double low = *lo;
  const double spread = *hi - *lo;
  // A NaN spread fails `spread < 1` and so maps like a wide one.
  if (spread < 1) return [extent](double) { return extent / 2; };
  const double inset = margin + kCollaborationGraphStyle.stageInset;
  // With values from 0 to 30, an extent of 560 and a margin of 22, the inset is 26: 0 maps to 26,
  // 15 to 280 and 30 to 534.
  return [=](double value) { return inset + (value - low) / spread * (extent - 2 * inset); };
}

CollaborationGraph buildCollaborationGraph(const QList<AnalyticsAuthor>& authors,
                                           const QList<AnalyticsCollaboration>& collaborations,
                                           qint64 minimumShared, const LayoutFunction& layout) {
  QList<AnalyticsCollaboration> kept;
  QSet<QString> linked;
  for (const AnalyticsCollaboration& pair : collaborations) {
    if (pair.paperCount < minimumShared) continue;
    kept.append(pair);
    // Both ends count as linked before anyone checks that the partner is among the authors.
    linked.insert(pair.source);
    linked.insert(pair.target);
  }
  QList<AnalyticsAuthor> shown;
  QSet<QString> shownIds;
  for (int i = 0; i < authors.size(); ++i) {
    const AnalyticsAuthor& author = authors[i];
    // The index is the caller's order, so the order of `authors` decides who is shown regardless
    // of links.
    if (i < kAlwaysShownAuthors || linked.contains(author.id)) {
      shown.append(author);
      shownIds.insert(author.id);
    }
  }
  CollaborationGraph graph;
  if (shown.isEmpty()) return graph;

  QList<AnalyticsCollaboration> links;
  // A link needs both ends on the stage: the index lookup below would give 0, the first node, for
  // an absent id.
  for (const AnalyticsCollaboration& pair : kept) {
    if (shownIds.contains(pair.source) && shownIds.contains(pair.target)) links.append(pair);
  }
  // Starting at 1 keeps the division below defined when nobody has papers.
  qint64 maxPapers = 1;
  for (const AnalyticsAuthor& author : shown) maxPapers = std::max(maxPapers, author.paperCount);
  qint64 maxShared = 1;
  for (const AnalyticsCollaboration& pair : links) maxShared = std::max(maxShared, pair.paperCount);

  QList<double> radii;
  QList<LayoutNode> layoutNodes;
  QList<double> layoutRadii;
  for (const AnalyticsAuthor& author : shown) {
    // A quarter of the busiest author's papers gives sqrt(0.25) * 14 + 8 = 15.
    const double radius =
        std::sqrt(double(author.paperCount) / double(maxPapers)) * kCollaborationGraphStyle.radiusRange +
        kCollaborationGraphStyle.minRadius;
    radii.append(radius);
    layoutNodes.append({author.id, std::nullopt, std::nullopt});
    layoutRadii.append(radius * kCollaborationGraphStyle.layoutSpacing);
  }
  QList<LayoutLink> layoutLinks;
  for (const AnalyticsCollaboration& pair : links)
    layoutLinks.append({pair.source, pair.target, double(pair.paperCount) / double(maxShared)});
  const LayoutPoints points =
      layout(LayoutRequest(layoutLinks, LayoutMode::force, layoutNodes, layoutRadii, kCollaborationSeed));

  QList<double> xs, ys;
  for (int i = 0; i < shown.size(); ++i) {
    // A layout with too few points yields default ones here instead of an index out of range.
    const LayoutPoint point = points.value(i);
    xs.append(point.x);
    ys.append(point.y);
  }
  const double margin = *std::max_element(radii.cbegin(), radii.cend());
  const auto fitX = stageFitter(xs, kCollaborationStageWidth, margin);
  const auto fitY = stageFitter(ys, kCollaborationStageHeight, margin);
  QHash<QString, int> nodeIndex;
  for (int i = 0; i < shown.size(); ++i) {
    graph.nodes.append({shown[i], fitX(xs[i]), fitY(ys[i]), radii[i]});
    // For a repeated id the first node takes the links.
    if (!nodeIndex.contains(shown[i].id)) nodeIndex.insert(shown[i].id, i);
  }
  for (const LayoutLink& link : layoutLinks) {
    graph.neighbours[link.source].insert(link.target);
    graph.neighbours[link.target].insert(link.source);
    const CollaborationNode& from = graph.nodes[nodeIndex.value(link.source)];
    const CollaborationNode& to = graph.nodes[nodeIndex.value(link.target)];
    graph.links.append({link.source, link.target, from.x, from.y, to.x, to.y, link.weight});
  }
  return graph;
}

QString authorInitials(const QString& name) {
  QString joined;
  for (const QString& part : name.split(u' ')) {
    if (part.isEmpty()) continue;
    // Taking a code point keeps a surrogate pair whole.
    const char32_t first = QStringView(part).toUcs4().value(0);
    joined += QString::fromUcs4(&first, 1);
  }
  // Upper case can lengthen the text, as ß becomes SS, so the cut to two comes afterwards.
  const QList<uint> upper = joined.toUpper().toUcs4();
  QString out;
  for (int i = 0; i < std::min<qsizetype>(2, upper.size()); ++i) {
    const char32_t codePoint = upper[i];
    out += QString::fromUcs4(&codePoint, 1);
  }
  return out;
}

}  // namespace quorvel
