#include "features/reader/markup_drag_recognizer.h"

#include <QLineF>

namespace quorvel {

bool isMarkupTool(ReaderTool tool) {
  switch (tool) {
    case ReaderTool::highlight:
    case ReaderTool::underline:
    case ReaderTool::strike:
    case ReaderTool::pen:
    case ReaderTool::eraser:
      return true;
    case ReaderTool::select:
    case ReaderTool::note:
    case ReaderTool::arrow:
    case ReaderTool::ellipse:
    case ReaderTool::area:
      return false;
  }
  return false;
}

PointerKinds inkKindsFor(mobile::FormFactor form, ReaderTool tool) {
  if (!isMarkupTool(tool)) return {};
  if (form == mobile::FormFactor::tablet)
    return {PointerKind::stylus, PointerKind::invertedStylus, PointerKind::mouse};
  return {PointerKind::touch, PointerKind::stylus, PointerKind::invertedStylus, PointerKind::mouse};
}

MarkupDragRecognizer::MarkupDragRecognizer(PointerKinds supported, Callbacks callbacks)
    : _supported(supported), _callbacks(std::move(callbacks)) {}

bool MarkupDragRecognizer::addAllowedPointer(int pointer, PointerKind kind, QPointF position) {
  if (!_supported.contains(kind)) return false;
  if (_pointer) {
    // A second pointer: two fingers scroll and zoom, so the first is let go
    // and a stroke it started is dropped. The new one is not followed.
    giveUp(true);
    return false;
  }
  _pointer = pointer;
  _kind = kind;
  _origin = position;
  _last = position;
  if (kind != PointerKind::touch && _eager) claim();
  return true;
}

void MarkupDragRecognizer::pointerMoved(int pointer, QPointF position) {
  if (_pointer != pointer) return;
  _last = position;
  if (_accepted) {
    if (_callbacks.onUpdate) _callbacks.onUpdate(position, _kind);
    return;
  }
  if (_claimed) return;
  const double slop = _kind == PointerKind::touch ? touchSlop : otherSlop;
  if (QLineF(_origin, position).length() > slop) claim();
}

void MarkupDragRecognizer::pointerUp(int pointer) {
  if (_pointer != pointer) return;
  if (_accepted) {
    if (_callbacks.onEnd) _callbacks.onEnd();
    finish();
  } else if (_claimed) {
    _upPending = true;
  } else {
    // A tap, or a drag too short to be a stroke: it belongs to the viewer
    // and the page's overlays.
    giveUp(false);
  }
}

void MarkupDragRecognizer::pointerCancelled(int pointer) {
  if (_pointer == pointer) giveUp(true);
}

void MarkupDragRecognizer::acceptGesture(int pointer) {
  if (_pointer != pointer || _accepted) return;
  _accepted = true;
  // The moves between the claim and now were kept only as the latest one.
  if (_callbacks.onStart) _callbacks.onStart(_origin, _kind);
  if (_last != _origin && _callbacks.onUpdate) _callbacks.onUpdate(_last, _kind);
  if (_upPending) {
    if (_callbacks.onEnd) _callbacks.onEnd();
    finish();
  }
}

void MarkupDragRecognizer::rejectGesture(int pointer) {
  if (_pointer == pointer) giveUp(true);
}

void MarkupDragRecognizer::dispose() { reset(); }

void MarkupDragRecognizer::claim() {
  _claimed = true;
  if (_callbacks.declareWon && _pointer) _callbacks.declareWon(*_pointer);
}

void MarkupDragRecognizer::giveUp(bool cancelStroke) {
  const std::optional<int> pointer = _pointer;
  const bool wasAccepted = _accepted;
  reset();
  if (pointer && _callbacks.declareLost) _callbacks.declareLost(*pointer);
  if (wasAccepted && cancelStroke && _callbacks.onCancel) _callbacks.onCancel();
}

void MarkupDragRecognizer::finish() { reset(); }

void MarkupDragRecognizer::reset() {
  _pointer.reset();
  _claimed = false;
  _accepted = false;
  _upPending = false;
}

}  // namespace quorvel
