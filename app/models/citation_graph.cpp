/*
 * Gives typed read access to the citation graph's JSON: nodes, edges, clusters and the view that
 * holds them. Each fromJson passes its JSON through objectOrEmpty before storing it, and the
 * getters then read _raw through a wire view and fill in a default for what is missing. Nothing is
 * parsed ahead or cached here, so each call reads again.
 */
#include "models/citation_graph.h"

#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/discover_wire.h"

namespace quorvel {

GraphNode GraphNode::fromJson(JsonPtr json) { return GraphNode(objectOrEmpty(std::move(json))); }
QString GraphNode::id() const { return nonEmptyTextOr(GraphNodeWire(_raw).id(), {}); }
// Stays optional so that callers can tell a missing id from a number; citedBy and the other counts
// fall back to 0 instead.
std::optional<qint64> GraphNode::paperId() const { return GraphNodeWire(_raw).paperId(); }
std::optional<QString> GraphNode::workId() const { return nonEmptyText(GraphNodeWire(_raw).workId()); }
bool GraphNode::inLibrary() const { return GraphNodeWire(_raw).inLibrary().value_or(false); }
QString GraphNode::title() const {
  return nonEmptyTextOr(GraphNodeWire(_raw).title(), QStringLiteral("Untitled"));
}
// Falls back to title(), which has its own fallback, so a node with neither text is labelled
// "Untitled".
QString GraphNode::shortLabel() const {
  if (auto label = nonEmptyText(GraphNodeWire(_raw).short_())) return *label;
  return title();
}
QString GraphNode::authors() const { return nonEmptyTextOr(GraphNodeWire(_raw).authors(), {}); }
std::optional<QString> GraphNode::venue() const { return nonEmptyText(GraphNodeWire(_raw).venue()); }
std::optional<qint64> GraphNode::year() const { return GraphNodeWire(_raw).year(); }
QString GraphNode::status() const {
  return nonEmptyTextOr(GraphNodeWire(_raw).status(), QStringLiteral("unread"));
}
// A node without a cluster reads as 0, the same number that a cluster without an id gets.
qint64 GraphNode::cluster() const { return GraphNodeWire(_raw).cluster().value_or(0); }
qint64 GraphNode::citedBy() const { return GraphNodeWire(_raw).citedBy().value_or(0); }
std::optional<qint64> GraphNode::significance() const { return GraphNodeWire(_raw).significance(); }
std::optional<qint64> GraphNode::relevance() const { return GraphNodeWire(_raw).relevance(); }
qint64 GraphNode::draftCites() const { return GraphNodeWire(_raw).draftCites().value_or(0); }
qint64 GraphNode::linksIn() const { return GraphNodeWire(_raw).linksIn().value_or(0); }

GraphEdge GraphEdge::fromJson(JsonPtr json) { return GraphEdge(objectOrEmpty(std::move(json))); }
QString GraphEdge::a() const { return nonEmptyTextOr(GraphEdgeWire(_raw).a(), {}); }
QString GraphEdge::b() const { return nonEmptyTextOr(GraphEdgeWire(_raw).b(), {}); }
double GraphEdge::w() const { return GraphEdgeWire(_raw).w().value_or(0.0); }

GraphClusterInfo GraphClusterInfo::fromJson(JsonPtr json) {
  return GraphClusterInfo(objectOrEmpty(std::move(json)));
}
qint64 GraphClusterInfo::id() const { return GraphClusterWire(_raw).id().value_or(0); }
QString GraphClusterInfo::name() const {
  return nonEmptyTextOr(GraphClusterWire(_raw).name(), QStringLiteral("Cluster"));
}

GraphView GraphView::fromJson(JsonPtr json) { return GraphView(objectOrEmpty(std::move(json))); }
QString GraphView::status() const {
  return nonEmptyTextOr(GraphViewWire(_raw).status(), QStringLiteral("computing"));
}
bool GraphView::stale() const { return GraphViewWire(_raw).stale().value_or(false); }
// A stale graph counts as computing whatever its status says. Since a missing status reads as
// "computing", an empty object does too: callers see work in progress, not an empty finished
// graph.
bool GraphView::isComputing() const { return status() == QLatin1String("computing") || stale(); }
// Builds a new list on each call, as edges() and clusters() do; keep the result when looping over
// it.
QList<GraphNode> GraphView::nodes() const { return valuesFrom<GraphNode>(GraphViewWire(_raw).nodes()); }
QList<GraphEdge> GraphView::edges() const { return valuesFrom<GraphEdge>(GraphViewWire(_raw).edges()); }
QList<GraphClusterInfo> GraphView::clusters() const {
  return valuesFrom<GraphClusterInfo>(GraphViewWire(_raw).clusters());
}
qint64 GraphView::papers() const { return GraphViewWire(_raw).papers().value_or(0); }
qint64 GraphView::processed() const { return GraphViewWire(_raw).processed().value_or(0); }
// The fallback of 40 applies when no cost is given; a cost of 0 in the JSON stays 0.
qint64 GraphView::addCost() const { return GraphViewWire(_raw).addCost().value_or(40); }

}  // namespace quorvel
