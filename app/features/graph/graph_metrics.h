#pragma once

// The pure functions the citation graph shares: which links are visible, node
// degrees, the size metrics and their normalisation and texts, labels, node
// colours per colouring mode, the ranking by size and the colour legend.
// Colours are 0xRRGGBB values; the views turn them into QColor.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

#include "features/graph/graph_layout.h"
#include "models/citation_graph.h"

namespace quorvel {

// The metric that sizes nodes.
enum class SizeKey { citations, significance, relevance, draft, degree, recency };
// How nodes are coloured.
enum class ColorMode { cluster, year, status, library };
// What node labels show.
enum class LabelMode { name, year, off };

// "SizeKey.citations" and so on.
QString toString(SizeKey key);
QString toString(ColorMode mode);
QString toString(LabelMode mode);

using GraphRgb = std::uint32_t;

struct LegendRow {
  GraphRgb color = 0;
  QString label;
  qint64 count = 0;
  bool dashed = false;
  friend bool operator==(const LegendRow&, const LegendRow&) = default;
};

namespace graph_colours {
inline constexpr GraphRgb kCluster[6] = {0x4C7BD9, 0x8A6D1F, 0x2F6B4F, 0x6D5BC6, 0xB8487A, 0x3A8FA3};
inline constexpr GraphRgb kYear[5] = {0xD8D7D6, 0xA4A2A0, 0x81807E, 0x43AEDC, 0x0079A2};
inline constexpr GraphRgb kRead = 0x2F6B4F;
inline constexpr GraphRgb kSkimmed = 0x8A6D1F;
inline constexpr GraphRgb kUnread = 0x81807E;
inline constexpr GraphRgb kSuggested = 0xA4A2A0;
inline constexpr GraphRgb kInLibrary = 0x0691C1;
inline constexpr GraphRgb kNotInLibrary = 0xA4A2A0;
}  // namespace graph_colours

// The edges, in order, of weight at least threshold − 0.0001 whose two ends
// are both in `ids`.
QList<GraphEdge> visibleEdges(const QList<GraphEdge>& edges, const QSet<QString>& ids, double threshold);
QHash<QString, qint64> degrees(const QList<GraphNode>& nodes, const QList<GraphEdge>& edges);
double rawMetric(const GraphNode& node, SizeKey key, const QHash<QString, qint64>& degrees);
// Maps a value into [0, 1] over the range of `values`; every input maps to 0.5
// when the values do not vary (or there are none).
std::function<double(double)> normaliser(const QList<double>& values);
QString displayMetric(const GraphNode& node, SizeKey key, const QHash<QString, qint64>& degrees);
QString labelOf(const GraphNode& node, LabelMode mode);
GraphRgb colorOf(const GraphNode& node, ColorMode mode, const YearBounds& bounds);
// The year bucket (0 to 4) of a node for the year colours.
int yearBucket(std::optional<qint64> year, const YearBounds& bounds);
QList<GraphNode> rankedBySize(const QList<GraphNode>& nodes, SizeKey key,
                              const QHash<QString, qint64>& degrees);
QList<LegendRow> legendRows(const QList<GraphNode>& nodes, ColorMode mode,
                            const QList<GraphClusterInfo>& clusters, const YearBounds& bounds);

// The count with "," between groups of three digits.
QString groupedCount(qint64 count);

}  // namespace quorvel
