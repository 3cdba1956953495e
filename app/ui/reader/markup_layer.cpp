/*
 * Turns touch, pen and mouse events over one page into strokes, erasures or scrolling. The device
 * handlers pass positions to a shared recognizer, whose callbacks start, extend, end or drop the
 * MarkupStroke; the stroke asks for a repaint and paintEvent draws its draft. A press that is
 * released unclaimed goes to tapped instead. Touch has a second path: once _forwarding is set, the
 * rest of the sequence goes to the document view. A tool change retunes or replaces the
 * recognizer, so the handlers reach it through the member each time.
 */
#include "ui/reader/markup_layer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTabletEvent>
#include <QTouchEvent>

#include "features/reader/reader_controller.h"
#include "features/reader/reader_surface.h"
#include "models/pdf/page_pins.h"
#include "widgets/pdf/pdf_document_view.h"

namespace quorvel {

namespace {

// Mouse and tablet pointers have no id of their own in the sequence.
constexpr int markupMousePointer = -1;
constexpr int markupPenPointer = -2;

PointerKind markupPenKind(const QTabletEvent* event) {
  return event->pointerType() == QPointingDevice::PointerType::Eraser ? PointerKind::invertedStylus
                                                                      : PointerKind::stylus;
}

}  // namespace

// The returned function may be called after the reader has gone, so it holds a QPointer and then
// falls back to the default label for the key.
PageMarksPainter::ColourLookup touchColourLookup(const ReaderController& reader) {
  QPointer<ReaderController> guarded(const_cast<ReaderController*>(&reader));
  return [guarded](const QString& key) {
    const HighlightLabel label = guarded ? guarded->palettePart().colour(key) : defaultHighlightLabel(key);
    return HighlightColour{label.key, label.name, QColor::fromRgba(label.dot), QColor::fromRgba(label.tint)};
  };
}

MarkupLayer::MarkupLayer(ReaderController& reader, ReaderSurfaceController& surface, PdfDocumentView* view,
                         PageFrame frame, mobile::FormFactor form, PageLayerCallbacks callbacks,
                         QWidget* parent)
    : QWidget(parent), _reader(reader), _surface(surface), _view(view), _form(form), _callbacks(callbacks) {
  // Without this attribute Qt sends the widget no touch events, and fingers would show up only as
  // synthesized mouse events, which the mouse handlers drop.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_TabletTracking);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("markup-%1").arg(frame.page()));
  // The stroke has to exist before makeRecognizer, which clears it. _callbacks already holds its
  // own copy, so the argument can be moved.
  _stroke = std::make_unique<MarkupStroke>(reader, surface, frame, std::move(callbacks));
  connect(_stroke.get(), &MarkupStroke::redraw, this, qOverload<>(&QWidget::update));
  makeRecognizer();
  connect(&reader, &ReaderController::partsChanged, this, [this](quint32 flags) {
    if (flags & ReaderController::toolChanged) {
      makeRecognizer();
      _stroke->preload();
    }
  });
  _stroke->preload();
}

MarkupLayer::~MarkupLayer() {
  // Disposed while _stroke is still alive, because the recognizer's callbacks reach into it.
  if (_recognizer) _recognizer->dispose();
}

void MarkupLayer::makeRecognizer() {
  const ReaderTool tool = _reader.toolsPart().tool();
  const PointerKinds kinds = inkKindsFor(_form, tool);
  const bool eager = tool == ReaderTool::pen || tool == ReaderTool::eraser;
  // With the same kinds the recognizer and a stroke in hand are left alone and only eagerness is
  // set: going from highlight to pen, eager turns from false to true.
  if (_recognizer && kinds == _kinds) {
    _recognizer->setEager(eager);
    return;
  }
  // A new set of kinds is a new recognizer: a stroke of the old one ends.
  if (_recognizer) _recognizer->dispose();
  _stroke->clear();
  _kinds = kinds;
  MarkupDragRecognizer::Callbacks callbacks;
  callbacks.onStart = [this](QPointF p, PointerKind kind) { _stroke->start(p, kind); };
  callbacks.onUpdate = [this](QPointF p, PointerKind kind) { _stroke->update(p, kind); };
  callbacks.onEnd = [this] { _stroke->end(); };
  callbacks.onCancel = [this] { _stroke->clear(); };
  // Over the page the layer is the arbiter: a claim is won at once, since
  // the view's pan needs more movement than the claim.
  callbacks.declareWon = [this](int pointer) { _recognizer->acceptGesture(pointer); };
  // Only a flag, as there is no event here to pass on: touch clears it before a press and reads it
  // straight after addAllowedPointer.
  callbacks.declareLost = [this](int) { _givenUp = true; };
  _recognizer = std::make_unique<MarkupDragRecognizer>(kinds, std::move(callbacks));
  _recognizer->setEager(eager);
}

bool MarkupLayer::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return touch(static_cast<QTouchEvent*>(event));
    default:
      return QWidget::event(event);
  }
}

bool MarkupLayer::touch(QTouchEvent* event) {
  const QList<QEventPoint>& points = event->points();
  if (event->type() == QEvent::TouchBegin) {
    // Decided when the sequence begins and reset only by the next TouchBegin, so fingers that have
    // started to scroll never go back to drawing.
    _forwarding = !_kinds.contains(PointerKind::touch);
    _givenUp = false;
  }
  if (_forwarding) {
    forward(event);
    return true;
  }
  if (event->type() == QEvent::TouchCancel) {
    if (const auto pointer = _recognizer->tracked()) _recognizer->pointerCancelled(*pointer);
    return true;
  }
  for (const QEventPoint& point : points) {
    const int id = point.id();
    switch (point.state()) {
      case QEventPoint::Pressed:
        if (!_recognizer->tracked()) _downAt = point.position();
        _givenUp = false;
        _recognizer->addAllowedPointer(id, PointerKind::touch, point.position());
        if (_givenUp) {
          // A second finger: the rest of this sequence scrolls and zooms.
          _forwarding = true;
          // The whole event goes, so the view learns of both fingers at once. If the second landed
          // later, the view's first event of this sequence is a TouchUpdate.
          forward(event);
          return true;
        }
        break;
      case QEventPoint::Updated:
        _recognizer->pointerMoved(id, point.position());
        break;
      case QEventPoint::Released: {
        // Both are read before pointerUp, so they describe the gesture as the finger lifts. An
        // empty optional is unequal to every id, so an untracked finger makes no tap.
        const bool wasTracked = _recognizer->tracked() == id;
        const bool claimed = _recognizer->claimed();
        _recognizer->pointerUp(id);
        if (wasTracked && !claimed) tapped(_downAt);
        break;
      }
      default:
        break;
    }
  }
  event->accept();
  return true;
}

// The layer must sit inside the view's viewport for mapTo to work. Lifted fingers are left out of
// the list, so when the last one goes up the list is empty and only the separate position tells
// where it was.
void MarkupLayer::forward(QTouchEvent* event) {
  if (!_view) return;
  QList<QPointF> down;
  for (const QEventPoint& point : event->points()) {
    if (point.state() != QEventPoint::Released) down.append(mapTo(_view->viewport(), point.position()));
  }
  std::optional<QPointF> lifted;
  if (!event->points().isEmpty()) lifted = mapTo(_view->viewport(), event->points().first().position());
  _view->feedTouch(event->type(), down, lifted);
  event->accept();
}

void MarkupLayer::tapped(QPointF at) {
  // Every tap over a page with a markup tool open is the layer's; only the
  // eraser does something with it.
  if (_reader.toolsPart().tool() != ReaderTool::eraser || !_callbacks.onErase) return;
  // Looked up in the stroke's frame, and only among the marks that the filters part gives for this
  // page.
  const auto mark =
      markAt(_reader.filtersPart().marksOnPage(_stroke->frame().page()), _stroke->frame(), at, kEraseSlop);
  if (mark) _callbacks.onErase(*mark);
}

void MarkupLayer::tabletEvent(QTabletEvent* event) {
  const PointerKind kind = markupPenKind(event);
  switch (event->type()) {
    case QEvent::TabletPress:
      _downAt = event->position();
      // When the recognizer refuses the pen the event is ignored; a mouse event Qt then makes from
      // it is dropped by its source in the mouse handlers.
      if (!_recognizer->addAllowedPointer(markupPenPointer, kind, event->position())) return event->ignore();
      break;
    case QEvent::TabletMove:
      _recognizer->pointerMoved(markupPenPointer, event->position());
      break;
    case QEvent::TabletRelease: {
      const bool wasTracked = _recognizer->tracked() == markupPenPointer;
      const bool claimed = _recognizer->claimed();
      _recognizer->pointerUp(markupPenPointer);
      if (wasTracked && !claimed) tapped(_downAt);
      break;
    }
    default:
      return event->ignore();
  }
  // Accepted, so no mouse event is made from the pen.
  event->accept();
}

void MarkupLayer::mousePressEvent(QMouseEvent* event) {
  // Made from a touch or a pen, which were handled as themselves.
  if (event->source() != Qt::MouseEventNotSynthesized) return event->accept();
  if (event->button() != Qt::LeftButton) return event->ignore();
  _downAt = event->position();
  if (!_recognizer->addAllowedPointer(markupMousePointer, PointerKind::mouse, event->position())) {
    return event->ignore();
  }
  event->accept();
}

void MarkupLayer::mouseMoveEvent(QMouseEvent* event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return event->accept();
  _recognizer->pointerMoved(markupMousePointer, event->position());
  event->accept();
}

void MarkupLayer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return event->accept();
  if (event->button() != Qt::LeftButton) return event->ignore();
  const bool wasTracked = _recognizer->tracked() == markupMousePointer;
  const bool claimed = _recognizer->claimed();
  _recognizer->pointerUp(markupMousePointer);
  if (wasTracked && !claimed) tapped(_downAt);
  event->accept();
}

void MarkupLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const PageFrame& frame = _stroke->frame();
  if (const auto draft = _stroke->draftMark()) {
    PageMarksPainter marks;
    // The list of saved marks stays empty, so that only the draft is painted here.
    marks.marks = std::make_shared<const QList<AnnotationMark>>();
    marks.frame = frame;
    marks.colour = touchColourLookup(_reader);
    marks.colourSource = &_reader;
    marks.draft = std::make_shared<const AnnotationMark>(*draft);
    marks.paint(painter, frame.size());
  }
  paintInkDraft(painter, _stroke->points(), QColor(_stroke->inkHex()), _stroke->inkWidth());
}

void paintInkDraft(QPainter& painter, const QList<QPointF>& points, const QColor& colour, double width) {
  if (points.isEmpty()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  if (points.size() == 1) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The radii are half the width, so a width of 4 gives a dot 4 across, as wide as the line that
    // may follow. A path of one point has no segment to stroke.
    painter.drawEllipse(points.first(), width / 2, width / 2);
    return;
  }
  QPainterPath path(points.first());
  for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

}  // namespace quorvel

#include "moc_markup_layer.cpp"
