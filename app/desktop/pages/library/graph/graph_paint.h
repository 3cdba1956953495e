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
  // Only this node and its links, as they would show in the whole frame.
  std::optional<int> onlyNode;
  // Only the nodes whose bodies, rings and badges reach into this rectangle.
  std::optional<QRectF> reaching;
  // The pin icon drawn beforehand in its colour, for a painter off the event
  // loop, where icons cannot be drawn.
  const QImage* pinIcon = nullptr;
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
// answers how many were drawn. With `onlyNode`, only that node's links.
int paintGraphLinks(QPainter& painter, const GraphDrawing& drawing, const GraphInk& ink,
                    const QRectF& visible, std::optional<int> onlyNode = {});

// Paints a drawing through the viewport of its canvas. A frame is three
// layers of the part of the stage the canvas shows and a margin round it, at
// the current zoom, which a pan inside the margin only moves: the marks and
// links, most of a frame's cost; the nodes, drawn as if none were hovered;
// their labels. The hovered node is painted over the node layer in the small
// square it covers, with the nodes about it, so that hovering paints no layer
// but the labels (which the hover can change all over: it takes a label of
// the 400). A new drawing, zoom, size, moved positions or a pan past the
// margin paint the three again.
//
// In the background (the canvas's way) those layers are painted on a thread
// of the pool, from copies of the drawing and the viewport: until they are in,
// a frame shows the layers it has, moved and scaled to the viewport, with the
// hovered node (the one dragged) and its links over them, and `ready` is told
// on the event loop when the new ones can be shown. A pan that changes which
// nodes are labelled has the label layer alone painted there too, its frames
// moving the labels shown until then (a hover's label still shows at once).
// Otherwise every frame paints what it lacks at once. The jobs of a painter
// that is gone stop before their next layer.
class GraphPainter {
 public:
  GraphPainter(std::shared_ptr<const GraphDrawing> drawing, GraphInk ink, GraphPaintCache& cache,
               QuorvelType type, std::function<GraphViewport()> viewport,
               std::function<std::optional<QString>()> hover);
  ~GraphPainter();
  GraphPainter(const GraphPainter&) = delete;
  GraphPainter& operator=(const GraphPainter&) = delete;

  // Layers from now on painted in the background; `ready` is called on the
  // event loop each time new ones are in (never after the painter is gone).
  void paintInBackground(std::function<void()> ready);
  // Another drawing to paint; in the background the layers of the old one
  // are shown until the new ones are in.
  void setDrawing(std::shared_ptr<const GraphDrawing> drawing);

  GraphFrameStats paint(QPainter& painter, const QSizeF& size) const;
  [[nodiscard]] bool shouldRepaint() const { return true; }
  // How often each layer was painted, for the tests and the benchmark.
  [[nodiscard]] int linkLayerPaints() const;
  [[nodiscard]] int nodeLayerPaints() const;
  [[nodiscard]] int labelLayerPaints() const;
  // Whether layers (or labels alone) are being painted in the background,
  // and whether the last frame showed layers of another drawing, zoom or
  // positions, or labels of another pan.
  [[nodiscard]] bool painting() const;
  [[nodiscard]] bool showedStale() const { return _showedStale; }
  // The bytes the layers being shown hold.
  [[nodiscard]] qint64 layerBytes() const;
  // Over every painter: the jobs queued or under way off the event loop, and
  // the layers (or labels alone) they painted, for the tests.
  [[nodiscard]] static int backgroundJobs();
  [[nodiscard]] static qint64 backgroundLayers();

  struct Layers;
  struct Plan;
  struct Shared;

 private:
  std::shared_ptr<const GraphDrawing> _drawing;
  GraphInk _ink;
  GraphPaintCache* _cache;
  QuorvelType _type;
  std::function<GraphViewport()> _viewport;
  std::function<std::optional<QString>()> _hover;
  std::shared_ptr<Shared> _shared;
  mutable bool _showedStale = false;
};

}  // namespace quorvel
