#pragma once

// The interactive stage of the citation graph: paints the controller's scene
// through GraphPainter, moves nodes from their old to their new positions
// over 400 ms when the scene changes, and turns mouse, wheel, gesture and key
// input into operations of the GraphController. Selection, hover, pins and
// the viewport live in the controller; the canvas keeps the drawing, the move
// and the gesture in progress.
//
// Hover, viewport and pin changes repaint this widget alone; only rebuild()
// (after a controller notification) makes a new drawing.

#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "design/frame_clock.h"
#include "desktop/pages/library/graph/graph_paint.h"

class QLabel;

namespace quorvel {

class GraphController;
class GraphHoverCard;

class GraphCanvas : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMoveMs = 400;
  // A release this close to the press is a tap.
  static constexpr double kTapSlop = 4;

  GraphCanvas(GraphController& controller, std::function<void(std::optional<QString>)> onPick,
              QWidget* parent = nullptr);
  ~GraphCanvas() override;

  // A new drawing of the controller's scene; a new scene settles into place.
  void rebuild();

  [[nodiscard]] const GraphDrawing& drawing() const { return *_drawing; }
  [[nodiscard]] qint64 drawingsBuilt() const { return _drawingsBuilt; }
  [[nodiscard]] qint64 framesPainted() const { return _framesPainted; }
  [[nodiscard]] bool animating() const { return _animStart.has_value(); }
  // Whether layers of the drawing are being painted off the event loop, and
  // whether the last frame showed older ones in their place.
  [[nodiscard]] bool paintingLayers() const { return _painter && _painter->painting(); }
  [[nodiscard]] bool showedOlderLayers() const { return _painter && _painter->showedStale(); }
  [[nodiscard]] qint64 layerBytes() const { return _painter ? _painter->layerBytes() : 0; }
  [[nodiscard]] QWidget* hoverCard() const;
  [[nodiscard]] QString accessibleLabel() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildDrawing();
  void settleInto(const std::shared_ptr<GraphDrawing>& old);
  void applyAnimation();
  void onFrame();
  void repaintStage();
  void updateHoverCard();
  void refreshInk();
  [[nodiscard]] GraphGeometry geometry() const;
  [[nodiscard]] std::optional<int> hit(const QPointF& point) const;
  void startGesture(int pointers);

  GraphController& _controller;
  std::function<void(std::optional<QString>)> _onPick;
  GraphPaintCache _cache;
  GraphInk _ink;
  std::optional<QuorvelType> _type;
  const void* _tokens = nullptr;
  std::shared_ptr<GraphDrawing> _drawing;
  std::unique_ptr<GraphPainter> _painter;
  std::optional<std::vector<double>> _fromX, _fromY;
  std::vector<double> _toX, _toY;
  std::optional<Millis> _animStart;
  std::unique_ptr<FrameClock::Subscription> _ticks;
  QSize _reportedSize;
  std::optional<QPointF> _downPosition;
  QPointF _downOffset;
  std::optional<int> _downHit;
  std::optional<int> _dragIndex;
  bool _panning = false;
  bool _gesturing = false;
  QPointF _grabOffset;
  double _startZoom = 1;
  double _lastScale = 1;
  QPointF _lastFocal;
  GraphHoverCard* _card = nullptr;
  qint64 _drawingsBuilt = 0;
  qint64 _framesPainted = 0;
};

// The card beside the hovered node; it never takes the pointer.
class GraphHoverCard : public QWidget {
  Q_OBJECT
 public:
  explicit GraphHoverCard(QWidget* parent = nullptr);
  void set(const GraphNode& node, const QColor& colour, const QString& clusterName, const QString& metric);
  [[nodiscard]] QString footerText() const;
  [[nodiscard]] QString metaText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* _title;
  QLabel* _meta;
  QLabel* _footer;
  QLabel* _metric;
  QColor _colour;
};

}  // namespace quorvel
