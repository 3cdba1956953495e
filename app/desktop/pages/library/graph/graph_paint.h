#pragma once

// Painting a graph drawing: the caches of laid-out texts, node labels and
// dashed circles shared between frames, the frame itself in stage units
// (marks, links batched by width and opacity, nodes, labels, pin badges), and
// the painter that applies the viewport.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QString>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "design/quorvel_type.h"
#include "desktop/pages/library/graph/graph_drawing.h"

class QPainter;

namespace quorvel {

// A text laid out once: its lines, font, colour and size. A value that shares
// its layout, so a frame keeps what it draws even when the cache lets go.
class GraphText {
 public:
  GraphText() = default;
  // Centred lines; with a width, wrapped to it and cut to `maxLines` with "…".
  static GraphText layOut(const QString& text, const QuorvelTextStyle& style,
                          std::optional<double> width = {}, int maxLines = 0);

  [[nodiscard]] QSizeF size() const { return _data ? _data->size : QSizeF(); }
  [[nodiscard]] QStringList lines() const;
  [[nodiscard]] const QColor& colour() const;
  // Draws with its top-left corner at the point.
  void draw(QPainter& painter, const QPointF& topLeft) const;
  [[nodiscard]] bool isNull() const { return !_data; }

 private:
  struct Line {
    QStaticText text;
    QString plain;
    QPointF offset;
  };
  struct Data {
    std::vector<Line> lines;
    QFont font;
    QColor colour;
    QSizeF size;
  };
  std::shared_ptr<const Data> _data;
};

class GraphPaintCache {
 public:
  static constexpr int kTextLimit = 4000;
  static constexpr int kFaceLabelLimit = 3000;
  static constexpr int kDashLimit = 600;

  GraphText text(const QString& text, const QuorvelTextStyle& style);
  GraphText label(const QString& text, const QuorvelType& type, const GraphInk& ink, int alpha255,
                  bool selected, bool strong);
  // The dashed circle of a radius about the origin (radii that round to the
  // same tenth share one).
  QPainterPath dashedCircle(double radius);
  void clear();

  [[nodiscard]] int textCount() const { return static_cast<int>(_texts.size()); }
  [[nodiscard]] int faceCount() const { return static_cast<int>(_faces.size()); }
  [[nodiscard]] int labelCount(int faceKey) const;
  [[nodiscard]] int dashCount() const { return static_cast<int>(_dashes.size()); }
  static int dashCountFor(double radius);

 private:
  struct Face {
    QuorvelTextStyle style;
    QHash<QString, GraphText> painters;
  };
  QHash<QString, GraphText> _texts;
  QHash<int, Face> _faces;
  QHash<int, QPainterPath> _dashes;
};

// What one frame drew, for the tests and the benchmark.
struct GraphFrameStats {
  int links = 0;
  int nodes = 0;
  int labels = 0;
  // Node indexes in the order they were painted, and those labelled.
  std::vector<int> painted;
  std::vector<int> labelled;
};

struct GraphStageOptions {
  std::optional<QString> hoverId;
  bool interactive = true;
  // The parts of a frame, for a painter that keeps them in layers.
  bool marks = true;
  bool links = true;
  bool nodes = true;
  bool labels = true;
  // Only nodes inside this rectangle take labels (and count towards the
  // 400); by default the visible one.
  std::optional<QRectF> labelArea;
};

// One frame in stage units onto a painter whose transform maps stage units;
// nothing outside `visible` is drawn.
GraphFrameStats paintGraphStage(QPainter& painter, const GraphDrawing& drawing, const GraphInk& ink,
                                GraphPaintCache& cache, const QuorvelType& type, const QRectF& visible,
                                const GraphStageOptions& options = {});

// The nodes that a frame of `visible` labels, in the order they are painted.
std::vector<int> graphLabelledNodes(const GraphDrawing& drawing, const QRectF& visible,
                                    const std::optional<QString>& hoverId, bool interactive = true);

// The links alone (culled by `visible`), batched by colour, opacity and width;
// answers how many were drawn.
int paintGraphLinks(QPainter& painter, const GraphDrawing& drawing, const GraphInk& ink,
                    const QRectF& visible);

// Paints a drawing through the viewport of its canvas. A frame is three
// layers of the whole stage at the current zoom, which a pan only moves: the
// marks and links, most of a frame's cost; the nodes; their labels. A new
// drawing, zoom, size or moved positions paint all three again; the hover
// paints the nodes and labels again, and a pan that changes which nodes are
// labelled, the labels.
class GraphPainter {
 public:
  GraphPainter(std::shared_ptr<const GraphDrawing> drawing, GraphInk ink, GraphPaintCache& cache,
               QuorvelType type, std::function<GraphViewport()> viewport,
               std::function<std::optional<QString>()> hover);

  GraphFrameStats paint(QPainter& painter, const QSizeF& size) const;
  [[nodiscard]] bool shouldRepaint() const { return true; }
  // How often each layer was painted, for the tests and the benchmark.
  [[nodiscard]] int linkLayerPaints() const { return _below.paints; }
  [[nodiscard]] int nodeLayerPaints() const { return _nodes.paints; }
  [[nodiscard]] int labelLayerPaints() const { return _labels.paints; }

 private:
  std::shared_ptr<const GraphDrawing> _drawing;
  GraphInk _ink;
  GraphPaintCache* _cache;
  QuorvelType _type;
  std::function<GraphViewport()> _viewport;
  std::function<std::optional<QString>()> _hover;

  struct LayerKey {
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    double zoom = 0;
    double ratio = 0;
    QPointF phase;
    // Phases a pan by whole pixels left apart differ only by rounding.
    bool operator==(const LayerKey& other) const {
      return serial == other.serial && revision == other.revision && zoom == other.zoom &&
             ratio == other.ratio && std::abs(phase.x() - other.phase.x()) < 1e-6 &&
             std::abs(phase.y() - other.phase.y()) < 1e-6;
    }
  };
  struct Layer {
    QImage image;
    std::optional<LayerKey> key;
    GraphFrameStats stats;
    int paints = 0;
  };
  mutable Layer _below;
  mutable Layer _nodes;
  mutable Layer _labels;
  mutable std::optional<QString> _nodesHover;
  mutable std::optional<QString> _labelsHover;
  mutable std::vector<int> _labelled;
};

}  // namespace quorvel
