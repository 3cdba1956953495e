/*
 * Shows the graph controller's state as a painted, interactive stage with a hover card beside the
 * hovered node. Pointer, wheel and key input becomes controller calls, except a plain click, which
 * goes to the pick callback; the controller's change notifiers then come back as repaints. Node
 * positions pass from the scene's points through the interpolated base arrays to the drawing's
 * place(), which must run after each change to those arrays or to the pins. Hit tests and the card
 * read the current drawing, so one has to exist before any event arrives; the constructor builds
 * it.
 */
#include "desktop/pages/library/graph/graph_canvas.h"

#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "features/graph/graph_controller.h"
#include "features/graph/graph_metrics.h"

namespace quorvel {

namespace {

// Shared by the card's fixed width, its placement left of a node and the title's elision, so the
// three stay in step.
constexpr double kCardWidth = 248;

QString countedNoun(qsizetype count, const char* one, const char* many) {
  return QString::number(count) + u' ' + QString::fromLatin1(count == 1 ? one : many);
}

}  // namespace

// The card is created before the connections because the repaint handler updates it, and the
// drawing is built before applyAnimation, which writes into its arrays.
GraphCanvas::GraphCanvas(GraphController& controller, std::function<void(std::optional<QString>)> onPick,
                         QWidget* parent)
    : QWidget(parent), _controller(controller), _onPick(std::move(onPick)) {
  setObjectName(QStringLiteral("graph-canvas"));
  setFocusPolicy(Qt::ClickFocus);
  // Without tracking, move events arrive only while a button is down and hovering would not work.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setCursor(Qt::OpenHandCursor);
  grabGesture(Qt::PinchGesture);
  _card = new GraphHoverCard(this);
  _card->hide();
  refreshInk();
  const auto repaint = [this] { repaintStage(); };
  connect(&controller.viewport(), &ChangeNotifier::changed, this, repaint);
  connect(&controller.hoverId(), &ChangeNotifier::changed, this, repaint);
  // Pins are copied into the drawing, so a change is patched in and the nodes placed again without
  // building a new drawing.
  connect(&controller.pinRevision(), &ChangeNotifier::changed, this, [this] {
    if (_drawing) {
      _drawing->pins = _controller.pins();
      _drawing->place();
    }
    repaintStage();
  });
  buildDrawing();
  // The first drawing snaps into place.
  _toX = _drawing->baseX;
  _toY = _drawing->baseY;
  applyAnimation();
}

// Runs while the painter still exists; the members go afterwards in reverse order of declaration,
// the painter before the cache it was given.
GraphCanvas::~GraphCanvas() { _cache.clear(); }

QWidget* GraphCanvas::hoverCard() const { return _card; }

// Compares the address of the tokens, so calling it for each paint costs little while the theme
// stays the same. On a change the cache is emptied and the painter dropped, because the painter
// was constructed with the old ink and type; the next paint makes a new one.
void GraphCanvas::refreshInk() {
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  if (_tokens == &tokens && _type) return;
  _tokens = &tokens;
  _ink = GraphInk::of(tokens);
  _type.emplace(tokens, false);
  _cache.clear();
  if (_drawing) _painter.reset();
}

void GraphCanvas::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    refreshInk();
    update();
  }
  QWidget::changeEvent(event);
}

// Takes a snapshot of the controller's scene, selection, matches and display settings. Colours are
// stored in node order, so a node's index also finds its colour. The accessible name is set last
// because it counts the new drawing's nodes and links.
void GraphCanvas::buildDrawing() {
  std::shared_ptr<const GraphScene> scene = _controller.sharedScene();
  GraphDrawing::Highlight highlight;
  if (const auto selected = _controller.selectedNode()) {
    highlight.selectedId = selected->id();
    for (const auto& [node, weight] : _controller.selectedNeighbours())
      highlight.neighbourIds.insert(node.id());
  }
  highlight.matches = _controller.matches();
  std::vector<GraphRgb> colours;
  colours.reserve(std::size_t(scene->nodes.size()));
  for (const GraphNode& node : scene->nodes)
    colours.push_back(colorOf(node, _controller.color(), scene->bounds));
  _drawing = std::make_shared<GraphDrawing>(std::move(colours), _controller.fade(), _controller.labels(),
                                            _controller.layout(), _controller.pins(), scene, highlight);
  // The painter keeps showing the old drawing's layers until the new ones
  // are painted.
  if (_painter) _painter->setDrawing(_drawing);
  ++_drawingsBuilt;
  setAccessibleName(accessibleLabel());
}

QString GraphCanvas::accessibleLabel() const {
  const qsizetype nodes = _drawing ? _drawing->nodeCount() : 0;
  const qsizetype links = _drawing ? _drawing->scene->edges.size() : 0;
  return QStringLiteral("Related-work graph of ") + countedNoun(nodes, "paper", "papers") +
         QStringLiteral(" and ") + countedNoun(links, "link", "links");
}

// The old drawing is held here so its positions outlive the replacement. Scene identity is
// compared by pointer: with the same scene, the new drawing merely has to be given the positions
// of the current moment in the move.
void GraphCanvas::rebuild() {
  const std::shared_ptr<GraphDrawing> old = _drawing;
  buildDrawing();
  if (old && old->scene == _drawing->scene) {
    // Only colours, labels, fade, selection, search or pins changed: the
    // move carries on unchanged.
    applyAnimation();
  } else {
    settleInto(old);
  }
  repaintStage();
}

// Matches nodes by id and starts each match from where the old drawing has it now, even halfway
// through a move. A node interrupted at 50 on its way from 0 to 100 therefore sets off from 50.
// Nodes new to the scene start at their target and do not travel.
void GraphCanvas::settleInto(const std::shared_ptr<GraphDrawing>& old) {
  const GraphScene& scene = *_drawing->scene;
  const int count = _drawing->nodeCount();
  _toX.assign(std::size_t(count), 0);
  _toY.assign(std::size_t(count), 0);
  std::vector<double> fromX(static_cast<std::size_t>(count)), fromY(static_cast<std::size_t>(count));
  bool moved = false;
  for (int i = 0; i < count; ++i) {
    // value() gives a default point when there is none for this index.
    const LayoutPoint target = scene.points.value(i);
    _toX[std::size_t(i)] = target.x;
    _toY[std::size_t(i)] = target.y;
    double x = target.x, y = target.y;
    if (old) {
      const auto index = old->scene->indexById.find(scene.nodes[i].id());
      if (index != old->scene->indexById.end() && *index < old->nodeCount()) {
        x = old->baseX[std::size_t(*index)];
        y = old->baseY[std::size_t(*index)];
      }
    }
    fromX[std::size_t(i)] = x;
    fromY[std::size_t(i)] = y;
    moved = moved || x != target.x || y != target.y;
  }
  // With nothing to move, or with reduced motion, any earlier move is dropped too and
  // applyAnimation puts the nodes straight on their targets.
  if (moved && !FrameClock::instance().reducedMotion()) {
    _fromX = std::move(fromX);
    _fromY = std::move(fromY);
    _animStart = FrameClock::instance().now();
    // A subscription left from a move still running is reused; only the start time and the start
    // positions change.
    if (!_ticks) _ticks = FrameClock::instance().subscribe(this, [this] { onFrame(); });
  } else {
    _fromX.reset();
    _fromY.reset();
    _animStart.reset();
    _ticks.reset();
  }
  applyAnimation();
}

void GraphCanvas::onFrame() {
  applyAnimation();
  repaintStage();
}

// Without a start time t stays 1 and the targets are used directly. During a move, 200 of the 400
// ms give value 0.5, which this symmetric ease-in-out curve also maps to 0.5, so a node going from
// 0 to 100 stands at 50.
void GraphCanvas::applyAnimation() {
  double t = 1;
  if (_animStart) {
    const double elapsed = double((FrameClock::instance().now() - *_animStart).count());
    const double value = std::clamp(elapsed / kMoveMs, 0.0, 1.0);
    t = cubicBezier(0.42, 0, 0.58, 1, value);
    // Dropping the start positions makes the loop below copy the targets exactly, with no rounding
    // left over from the interpolation.
    if (value >= 1) {
      _animStart.reset();
      _fromX.reset();
      _fromY.reset();
      // Ends the frame subscription after this frame.
      QTimer::singleShot(0, this, [this] {
        // This function can be running inside the subscription's own callback, so the subscription
        // is not destroyed there but on a later turn of the event loop. A new move may have begun
        // by then and needs it, hence the second look at the start time.
        if (!_animStart) _ticks.reset();
      });
    }
  }
  const int count = _drawing->nodeCount();
  for (int i = 0; i < count && std::size_t(i) < _toX.size(); ++i) {
    const std::size_t k = std::size_t(i);
    if (_fromX) {
      _drawing->baseX[k] = (*_fromX)[k] + (_toX[k] - (*_fromX)[k]) * t;
      _drawing->baseY[k] = (*_fromY)[k] + (_toY[k] - (*_fromY)[k]) * t;
    } else {
      _drawing->baseX[k] = _toX[k];
      _drawing->baseY[k] = _toY[k];
    }
  }
  _drawing->place();
}

void GraphCanvas::repaintStage() {
  update();
  updateHoverCard();
}

GraphGeometry GraphCanvas::geometry() const {
  return GraphGeometry{QSizeF(size()), _controller.viewport().value()};
}

// The slack is in stage units and shrinks as the zoom grows: 1 unit at zoom 2, 4 units at zoom
// 0.5.
std::optional<int> GraphCanvas::hit(const QPointF& point) const {
  const GraphGeometry g = geometry();
  return _drawing->hitTest(g.toStage(point), 2 / g.viewport.zoom);
}

void GraphCanvas::paintEvent(QPaintEvent*) {
  // Must come before the painter check, since it may drop the painter.
  refreshInk();
  if (!_painter) {
    // The callbacks read viewport and hover when called, so panning or hovering needs no new
    // painter.
    GraphController* controller = &_controller;
    _painter = std::make_unique<GraphPainter>(
        _drawing, _ink, _cache, *_type, [controller] { return controller->viewport().value(); },
        [controller] { return controller->hoverId().value(); });
    // The layers are painted off the event loop; the painter lives no
    // longer than this canvas.
    _painter->paintInBackground([this] { update(); });
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  _painter->paint(painter, QSizeF(size()));
  ++_framesPainted;
}

void GraphCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (size() == _reportedSize) return;
  _reportedSize = size();
  // After the frame: the controller's viewport change must not happen while
  // the layout is being worked out.
  QTimer::singleShot(0, this, [this] {
    // The size is read when the timer fires, so a burst of resizes reports the latest one.
    if (isVisible()) _controller.canvasResized(QSizeF(size()));
  });
}

// Chooses between dragging a node and panning, from what the press hit. The grab offset keeps the
// node from jumping to the pointer: pressed at stage x 97 with its centre at 100, it is pinned 3
// units right of the pointer throughout the drag.
void GraphCanvas::startGesture(int pointers) {
  _startZoom = _controller.viewport().value().zoom;
  _lastScale = 1;
  _gesturing = true;
  if (pointers == 1 && _downHit && _downPosition) {
    _dragIndex = _downHit;
    _grabOffset = _drawing->at(*_dragIndex) - geometry().toStage(*_downPosition);
    _controller.setHover(_drawing->ids.value(*_dragIndex));
  } else {
    _dragIndex.reset();
  }
  _panning = pointers == 1 && !_downHit && _downPosition;
  setCursor(Qt::ClosedHandCursor);
  updateHoverCard();
}

void GraphCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  _downPosition = event->position();
  _lastFocal = event->position();
  _downOffset = _controller.viewport().value().offset;
  // A node is grabbed only when the left button alone is down; any other press counts as a miss
  // and pans once it moves.
  _downHit = event->buttons() == Qt::LeftButton ? hit(event->position()) : std::nullopt;
  event->accept();
}

void GraphCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (event->buttons() == Qt::NoButton) {
    const auto over = hit(at);
    _controller.setHover(over ? std::optional(_drawing->ids.value(*over)) : std::nullopt);
    return;
  }
  if (!_downPosition) return;
  if (!_gesturing) {
    // A move of (3, 2) is about 3.6 pixels and still a tap, while (3, 3) is about 4.2 and starts
    // the gesture. Once started, it stays a gesture even if the pointer returns to the press.
    if (QLineF(*_downPosition, at).length() <= kTapSlop) return;
    startGesture(1);
  }
  if (_dragIndex) {
    const QPointF p = geometry().toStage(at) + _grabOffset;
    _controller.pin(_drawing->ids.value(*_dragIndex), p.x(), p.y());
  } else if (_panning) {
    // Worked out from the offset at the press, not step by step, so the slop distance is included
    // and no error builds up. Offset (10, 0) with the pointer 30 to the right gives (40, 0).
    _controller.panTo(_downOffset + (at - *_downPosition));
  } else {
    _controller.panBy(at - _lastFocal);
  }
  _lastFocal = at;
}

// The end of a drag or pan picks nothing. A left click reports the node under the release point,
// or no id on empty stage. The drag index is cleared before the card is updated, because a drag
// keeps the card hidden.
void GraphCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (_gesturing) {
    _gesturing = false;
    _dragIndex.reset();
    _panning = false;
    setCursor(Qt::OpenHandCursor);
    updateHoverCard();
  } else if (_downPosition && event->button() == Qt::LeftButton) {
    const auto picked = hit(event->position());
    if (_onPick) _onPick(picked ? std::optional(_drawing->ids.value(*picked)) : std::nullopt);
  }
  _downPosition.reset();
  _downHit.reset();
}

void GraphCanvas::wheelEvent(QWheelEvent* event) {
  // A notch (angle 120) counts as 100 pixels; a touchpad's pixel delta as it
  // comes. Up (positive) zooms in.
  double pixels = 0;
  if (!event->pixelDelta().isNull())
    pixels = event->pixelDelta().y();
  else
    pixels = event->angleDelta().y() * 100.0 / 120.0;
  // The exponential makes equal steps cancel out: one notch up multiplies by exp(0.16), about
  // 1.17, and one notch down by about 0.85. A purely horizontal scroll gives 0 and does nothing.
  if (pixels != 0) _controller.zoomBy(event->position(), std::exp(0.0016 * pixels));
  event->accept();
}

bool GraphCanvas::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::BeginNativeGesture) {
      _startZoom = _controller.viewport().value().zoom;
      _lastScale = 1;
    } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // Native zoom events carry increments, so they are multiplied up: two steps of 0.1 give 1.21
      // times the zoom at the start.
      _lastScale *= 1 + gesture->value();
      _controller.zoomTo(_startZoom * _lastScale, gesture->position());
    }
    return true;
  }
  if (event->type() == QEvent::Gesture) {
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      // The pinch centre comes in global coordinates, while the controller is given widget ones.
      const QPointF focal = mapFromGlobal(pinch->centerPoint().toPoint());
      if (pinch->state() == Qt::GestureStarted) {
        _startZoom = _controller.viewport().value().zoom;
        _lastScale = 1;
        _lastFocal = focal;
      } else {
        // Pans by the movement of the fingers' centre first, then zooms about the new centre. The
        // total scale factor is already cumulative, so it applies to the starting zoom without
        // being multiplied up.
        _controller.panBy(focal - _lastFocal);
        _lastFocal = focal;
        if (pinch->totalScaleFactor() != _lastScale) {
          _lastScale = pinch->totalScaleFactor();
          _controller.zoomTo(_startZoom * _lastScale, focal);
        }
      }
      gestures->accept(pinch);
      return true;
    }
  }
  return QWidget::event(event);
}

void GraphCanvas::keyPressEvent(QKeyEvent* event) {
  // Keys held with these modifiers are passed on, leaving such shortcuts to other widgets. Shift
  // is not in the list because many keyboards need it for plus.
  if (event->modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier)) {
    event->ignore();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      _controller.zoomIn();
      break;
    case Qt::Key_Minus:
      _controller.zoomOut();
      break;
    case Qt::Key_0:
      _controller.fitView();
      break;
    case Qt::Key_Escape:
      _controller.escape();
      break;
    default:
      event->ignore();
      return;
  }
  event->accept();
}

void GraphCanvas::leaveEvent(QEvent* event) {
  // No move events follow once the pointer is outside, so the hover would otherwise stay on the
  // last node.
  _controller.setHover(std::nullopt);
  QWidget::leaveEvent(event);
}

void GraphCanvas::updateHoverCard() {
  const auto& hovered = _controller.hoverId().value();
  const GraphScene& scene = *_drawing->scene;
  const auto index = hovered ? scene.indexById.find(*hovered) : scene.indexById.end();
  // The hovered id may be absent from this scene, so the index is read only after the end check.
  if (!hovered || index == scene.indexById.end() || _dragIndex || *index >= _drawing->nodeCount()) {
    _card->hide();
    return;
  }
  const int i = *index;
  const GraphNode& node = scene.nodes[i];
  _card->set(node, graphColour(_drawing->colours[std::size_t(i)]), _controller.clusterName(node.cluster()),
             displayMetric(node, _controller.size(), scene.degreeMap));
  const QPointF p = _drawing->at(i);
  const QPointF s = geometry().toScreen(p);
  // The order matters: the text is set first, then the width is fixed so the labels wrap to it,
  // and then adjustSize finds the height used to centre the card on the node.
  _card->setFixedWidth(int(kCardWidth));
  _card->adjustSize();
  // The card opens to the right of nodes in the left 62 percent of the stage and to the left of
  // the others. For a node at screen x 500 its left edge is 522 or 230.
  const double left = p.x() <= 0.62 * kStageWidth ? s.x() + 22 : s.x() - 22 - kCardWidth;
  _card->move(int(std::round(left)), int(std::round(s.y() - _card->height() / 2.0)));
  _card->show();
  _card->raise();
}

// ---- The hover card

GraphHoverCard::GraphHoverCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("graph-hover-card"));
  // If the card took the pointer, the canvas would get a leave event when it appeared under the
  // cursor, and the hover would be cleared.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 10);
  column->setSpacing(0);
  _title = plainLabel({}, this);
  _title->setWordWrap(true);
  _meta = plainLabel({}, this);
  _meta->setWordWrap(true);
  _footer = plainLabel({}, this);
  _metric = plainLabel({}, this);
  column->addWidget(_title);
  column->addSpacing(5);
  column->addWidget(_meta);
  column->addSpacing(10);
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  // The left margin leaves room for the dot that paintEvent draws, and the top margin of 8 is
  // repeated in the dot's height there; change them together.
  row->setContentsMargins(17, 8, 0, 0);
  row->setSpacing(9);
  row->addWidget(_footer, 1);
  row->addWidget(_metric);
  column->addWidget(footer);
}

void GraphHoverCard::set(const GraphNode& node, const QColor& colour, const QString& clusterName,
                         const QString& metric) {
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const QuorvelType type(tokens, false);
  _colour = colour;
  QString title = node.title();
  if (title.isEmpty()) title = QStringLiteral("Untitled");
  _title->setFont(type.sans(13, {.weight = QFont::DemiBold}).font());
  // Measured after the font is set. The limit is the length of two lines laid end to end, 2 * (248
  // - 28) - 8 = 432 pixels, the 8 allowing for space lost where words wrap.
  const QFontMetrics titleMetrics(_title->font());
  // Two lines at most, cut with an ellipsis.
  _title->setText(titleMetrics.elidedText(title, Qt::ElideRight, int(2 * (kCardWidth - 28) - 8)));
  QStringList venueYear;
  if (node.venue() && !node.venue()->isEmpty()) venueYear << *node.venue();
  if (node.year()) venueYear << QString::number(*node.year());
  QStringList meta;
  if (!node.authors().isEmpty()) meta << node.authors();
  if (!venueYear.isEmpty()) meta << venueYear.join(u' ');
  _meta->setText(meta.join(QStringLiteral(" · ")));
  // A hidden label takes no room in the column, so a node without authors, venue or year gets a
  // shorter card.
  _meta->setVisible(!meta.isEmpty());
  _meta->setFont(type.sans(12).font());
  QPalette metaPalette = _meta->palette();
  metaPalette.setColor(QPalette::WindowText, tokens.inkTertiary);
  _meta->setPalette(metaPalette);
  _footer->setText(clusterName + QStringLiteral(" · ") +
                   (node.inLibrary() ? QStringLiteral("in library") : QStringLiteral("suggested")));
  _footer->setFont(type.mono(10).font());
  QPalette footerPalette = _footer->palette();
  footerPalette.setColor(QPalette::WindowText, tokens.inkSecondary);
  _footer->setPalette(footerPalette);
  _metric->setText(metric);
  _metric->setFont(type.mono(11, {.weight = QFont::DemiBold}).font());
  QPalette inkPalette = _title->palette();
  inkPalette.setColor(QPalette::WindowText, tokens.ink);
  _title->setPalette(inkPalette);
  _metric->setPalette(inkPalette);
  update();
}

QString GraphHoverCard::footerText() const { return _footer->text(); }
// Asks about visibility relative to the card, so the answer holds even while the card itself is
// hidden.
QString GraphHoverCard::metaText() const { return _meta->isVisibleTo(this) ? _meta->text() : QString(); }

void GraphHoverCard::paintEvent(QPaintEvent*) {
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
  // widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(tokens.borderStrong, 1));
  painter.setBrush(tokens.surface);
  painter.drawRoundedRect(box, 12, 12);
  // The footer's top rule and its dot.
  const QWidget* footer = _footer->parentWidget();
  // Read from the laid-out footer, so the rule follows the height of the wrapped title and the
  // meta line.
  const double top = footer->geometry().top();
  painter.setPen(QPen(tokens.fill, 1));
  painter.drawLine(QPointF(14, top + 0.5), QPointF(width() - 14, top + 0.5));
  painter.setPen(Qt::NoPen);
  painter.setBrush(_colour);
  const double dotY = footer->geometry().top() + 8 + _footer->height() / 2.0;
  painter.drawEllipse(QPointF(14 + 4, dotY), 4, 4);
}

}  // namespace quorvel

#include "moc_graph_canvas.cpp"
