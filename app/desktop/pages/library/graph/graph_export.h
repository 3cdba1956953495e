#pragma once

// The citation graph as a picture to save: a PNG of the whole stage at twice
// its size, and a self-contained one-line SVG document, both in the fixed
// export colours whatever the theme; and the file name made from a title.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

#include "desktop/pages/library/graph/graph_paint.h"
#include "models/citation_graph.h"

namespace quorvel {

struct ExportNode {
  GraphNode node;
  double x = 0;
  double y = 0;
  double r = 0;
  QColor colour;
  QString label;
};

struct ExportLink {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double w = 0;
};

// The PNG bytes (1440 by 944); none when the encoder gave nothing.
std::optional<QByteArray> renderGraphPng(const GraphDrawing& drawing, GraphPaintCache& cache,
                                         const QuorvelType& type);
QString graphSvg(const QList<ExportLink>& links, const QList<ExportNode>& nodes, bool labels,
                 const QString& description, const QString& title);
// Lower-case letters and digits joined by "-", at most 64 characters.
QString safeGraphFilename(const QString& title);

// The nodes and links of a drawing as placed now.
QList<ExportNode> exportNodes(const GraphDrawing& drawing);
QList<ExportLink> exportLinks(const GraphDrawing& drawing);

}  // namespace quorvel
