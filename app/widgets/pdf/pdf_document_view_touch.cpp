/*
 * Turns touch and tablet input into scrolling, flinging, pinch zoom, taps and word selection in a
 * PDF view. viewportEvent() boils a touch event down to the points still on the glass and
 * feedTouch() routes them: one point runs pointerDown(), pointerMoved() and pointerUp(), two or
 * more go to pinch(). A pen calls the pointer methods directly. _pointer and _pinch hold the
 * gesture under way, and empty means there is none. Once a second finger has joined, the pointer
 * stays cancelled until all fingers are up or the touch is cancelled.
 */
#include "widgets/pdf/pdf_document_view.h"

#include <QLineF>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// A finger pans once it has moved this far, and a second tap this soon and
// near is a double tap.
constexpr double panSlop = 6;
constexpr int doubleTapMs = 300;
constexpr double doubleTapSlop = 24;
// A fling: the velocity is measured over the finger's last moments, then
// falls by this share every second; it stops below the last figure.
constexpr qint64 flingSampleMs = 80;
constexpr double flingDecayPerSecond = 0.06;
constexpr double flingStopSpeed = 30;

}  // namespace

void PdfDocumentView::setTouchReading(bool on) {
  _touchReading = on;
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents, on);
  if (!on) {
    _fling.stop();
    _pointer.reset();
    _pinch.reset();
  }
}

bool PdfDocumentView::viewportEvent(QEvent* event) {
  if (!_touchReading || !_document) return QAbstractScrollArea::viewportEvent(event);
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* touch = static_cast<QTouchEvent*>(event);
      QList<QPointF> down;
      for (const QEventPoint& point : touch->points()) {
        if (point.state() != QEventPoint::Released) down.append(point.position());
      }
      // Read by feedTouch() only when no finger is left down, and then every point in the event is
      // a released one, so the first will do.
      const std::optional<QPointF> lifted =
          touch->points().isEmpty() ? std::nullopt : std::optional(touch->points().first().position());
      feedTouch(event->type(), down, lifted);
      event->accept();
      return true;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
      auto* tablet = static_cast<QTabletEvent*>(event);
      if (event->type() == QEvent::TabletPress) pointerDown(tablet->position());
      // A hovering pen can send moves without a press; with no _pointer they are swallowed and
      // scroll nothing.
      if (event->type() == QEvent::TabletMove && _pointer) pointerMoved(tablet->position());
      if (event->type() == QEvent::TabletRelease && _pointer) pointerUp(tablet->position());
      event->accept();
      return true;
    }
    default:
      return QAbstractScrollArea::viewportEvent(event);
  }
}

void PdfDocumentView::feedTouch(QEvent::Type type, const QList<QPointF>& down,
                                std::optional<QPointF> lifted) {
  if (!_touchReading || !_document) return;
  if (type == QEvent::TouchCancel) {
    _longPress.stop();
    _pointer.reset();
    _pinch.reset();
  } else if (down.size() >= 2) {
    if (_pointer) {
      // A second finger: no tap, no long press; the two zoom and pan.
      _pointer->cancelled = true;
      _longPress.stop();
    }
    pinch(down[0], down[1], !_pinch);
  } else if (_pinch) {
    // Back to one finger after a pinch: nothing more until all are up.
    if (down.isEmpty()) {
      _pinch.reset();
      _pointer.reset();
    }
  } else if (type == QEvent::TouchBegin && down.size() == 1) {
    pointerDown(down[0]);
  } else if (down.size() == 1) {
    if (!_pointer) pointerDown(down[0]);
    pointerMoved(down[0]);
  } else if (lifted) {
    pointerUp(*lifted);
  }
}

void PdfDocumentView::pointerDown(QPointF at) {
  _fling.stop();
  _move.stop();
  _pointer = Pointer{at, at};
  _pointer->since.start();
  _pointer->trail.append({_clock.elapsed(), at});
  _longPress.start();
}

void PdfDocumentView::pointerMoved(QPointF at) {
  if (!_pointer || _pointer->cancelled) return;
  // Nothing scrolls inside the slop, but last keeps following. A finger going from 0 to 5 and then
  // to 8 crosses 6 on the second move and pans by 3, not 8, so the page does not jump.
  if (!_pointer->panning && QLineF(_pointer->origin, at).length() > panSlop) {
    _pointer->panning = true;
    _longPress.stop();
  }
  if (_pointer->panning) panBy(_pointer->last - at);
  _pointer->last = at;
  const qint64 now = _clock.elapsed();
  _pointer->trail.append({now, at});
  // Keeps about the last 80 ms for the release speed: with samples at 0, 30, 60, 90 and 120 the
  // first two go. Two samples stay however old they are.
  while (_pointer->trail.size() > 2 && now - _pointer->trail.first().first > flingSampleMs)
    _pointer->trail.removeFirst();
}

void PdfDocumentView::pointerUp(QPointF at) {
  _longPress.stop();
  if (!_pointer) return;
  // Emptied first, so the signal and the tap handler below run with no gesture under way.
  const Pointer pointer = *std::exchange(_pointer, std::nullopt);
  if (pointer.cancelled || pointer.longPressed) return;
  if (pointer.panning) {
    // 40 pixels in 80 ms give 500 pixels a second. interactionEnded() is sent at the lift, even if
    // a fling then carries on.
    const auto& [then, from] = pointer.trail.first();
    const double seconds = double(_clock.elapsed() - then) / 1000.0;
    if (seconds > 0) fling((at - from) / seconds);
    emit interactionEnded();
    return;
  }
  if (!deliverTap(at, PageTapKind::tap)) clearSelection();
}

void PdfDocumentView::pinch(QPointF a, QPointF b, bool begin) {
  const double distance = std::max(1.0, QLineF(a, b).length());
  const QPointF centre = (a + b) / 2;
  if (begin || !_pinch) {
    _fling.stop();
    _pinch = Pinch{distance, _zoom, centre};
    return;
  }
  // Scaled from the zoom and distance at the start, so steps do not compound: begun at 100 pixels
  // and zoom 1.5, a spread of 200 asks for 3.0. Only the centre is renewed on each call.
  setZoom(_pinch->zoom * distance / _pinch->distance, centre);
  panBy(_pinch->centre - centre);
  _pinch->centre = centre;
}

void PdfDocumentView::panBy(QPointF delta) {
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(delta.x())));
  verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(delta.y())));
}

void PdfDocumentView::fling(QPointF velocity) {
  if (std::hypot(velocity.x(), velocity.y()) < flingStopSpeed) return;
  _flingVelocity = velocity;
  _flingClock.start();
  _fling.start();
}

void PdfDocumentView::flingStep() {
  const double seconds = std::max<qint64>(1, _flingClock.restart()) / 1000.0;
  const QPoint before(horizontalScrollBar()->value(), verticalScrollBar()->value());
  // Negated because the page follows the finger while the scroll value runs the other way. 1000
  // pixels a second over a 16 ms step scrolls 16; the decay goes by time, not by the number of
  // steps, and leaves 60 after one second.
  panBy(-_flingVelocity * seconds);
  _flingVelocity *= std::pow(flingDecayPerSecond, seconds);
  const QPoint after(horizontalScrollBar()->value(), verticalScrollBar()->value());
  // Stopped by its own slowing, or by the document's end.
  if (std::hypot(_flingVelocity.x(), _flingVelocity.y()) < flingStopSpeed || before == after) _fling.stop();
}

std::optional<PageTap> PdfDocumentView::tapAt(QPointF viewPoint, PageTapKind kind) const {
  if (!_document) return std::nullopt;
  for (const int page : _layout.pagesIn(visibleRect())) {
    const QRectF rect = pageRectInView(page);
    if (viewPoint.x() >= rect.left() && viewPoint.x() < rect.right() && viewPoint.y() >= rect.top() &&
        viewPoint.y() < rect.bottom()) {
      // The position is from the page's corner in view pixels, not divided by the zoom.
      return PageTap{frameOf(page), viewPoint - rect.topLeft(), kind};
    }
  }
  return std::nullopt;
}

bool PdfDocumentView::deliverTap(QPointF at, PageTapKind kind) {
  if (!_tapHandler || !_document) return false;
  if (kind == PageTapKind::tap) {
    const qint64 now = _clock.elapsed();
    // The first tap has already been delivered by now; it is not held back to wait for a second.
    // Clearing _lastTap makes a quick third tap count as a first one again.
    if (_lastTap && now - _lastTap->first <= doubleTapMs &&
        QLineF(_lastTap->second, at).length() <= doubleTapSlop) {
      // The second tap of a double tap is no tap of its own.
      _lastTap.reset();
      return false;
    }
    _lastTap = std::pair{now, at};
  }
  const std::optional<PageTap> tap = tapAt(at, kind);
  return tap && _tapHandler(*tap);
}

void PdfDocumentView::selectWordAt(QPointF at) {
  if (!_selectionEnabled) return;
  const auto point = textPointAt(at);
  if (!point) return;
  const PageGlyphs& glyphs = _glyphs[point->page];
  const auto isWord = [&glyphs](qsizetype i) { return glyphs.text[i].isLetterOrNumber(); };
  if (!isWord(point->index)) return;
  // Both ends are inclusive: in "a cat." a press on index 3 gives anchor 2 and focus 4.
  qsizetype start = point->index;
  qsizetype end = point->index;
  while (start > 0 && isWord(start - 1)) --start;
  while (end + 1 < glyphs.usableCount() && isWord(end + 1)) ++end;
  _anchor = TextPoint{point->page, start};
  _focus = TextPoint{point->page, end};
  selectionMoved();
}

}  // namespace quorvel
