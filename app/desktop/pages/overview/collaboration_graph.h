#pragma once

// Who writes with whom in a library scope, laid out on a stage of 560 by 200:
// the first eight authors always, and every later author with a collaboration
// of at least the minimum shared papers. The positions come from a layout
// function that answers at once (the card's AsyncGraphLayout hands out
// provisional positions until the worker's are ready), so building never waits.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "features/graph/async_graph_layout.h"
#include "models/library_analytics.h"

namespace quorvel {

inline constexpr double kCollaborationStageWidth = 560;
inline constexpr double kCollaborationStageHeight = 200;
inline constexpr int kAlwaysShownAuthors = 8;
inline constexpr qint64 kCollaborationSeed = 7;

// A node's size: the smallest circle, grown by up to `radiusRange` with the
// square root of the author's share of the busiest author's papers; the layout
// keeps nodes `layoutSpacing` times their radius apart, and the stage keeps
// them `stageInset` in from its edges past the largest radius.
struct CollaborationGraphStyle {
  double minRadius = 8;
  double radiusRange = 14;
  double layoutSpacing = 1.8;
  double stageInset = 4;
};
inline constexpr CollaborationGraphStyle kCollaborationGraphStyle;

struct CollaborationNode {
  AnalyticsAuthor author;
  double x = 0;
  double y = 0;
  double radius = kCollaborationGraphStyle.minRadius;
};

struct CollaborationLink {
  QString source;
  QString target;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double weight = 0;  // shared papers over the most any kept link shares
};

struct CollaborationGraph {
  QList<CollaborationNode> nodes;
  QList<CollaborationLink> links;
  QHash<QString, QSet<QString>> neighbours;

  [[nodiscard]] const CollaborationNode* node(const QString& id) const;
  [[nodiscard]] bool isEmpty() const { return nodes.isEmpty(); }
};

using LayoutFunction = std::function<LayoutPoints(const LayoutRequest&)>;

CollaborationGraph buildCollaborationGraph(const QList<AnalyticsAuthor>& authors,
                                           const QList<AnalyticsCollaboration>& collaborations,
                                           qint64 minimumShared, const LayoutFunction& layout);

// Maps layout coordinates into [margin + 4, extent - margin - 4]; a spread
// below 1 puts every value on the centre line.
std::function<double(double)> stageFitter(const QList<double>& values, double extent, double margin);

// The first code point of each space-separated part, upper case, at most two.
QString authorInitials(const QString& name);

}  // namespace quorvel
