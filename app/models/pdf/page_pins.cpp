/*
 * Turns a page's annotation marks into touch pin squares and finds the mark under a finger. pinsOn
 * hands the page notes and the pins from notePins to layoutPins. The order of the resulting list
 * carries meaning, because markAt walks it backwards so that the last pin wins. The marks' own
 * shapes are tested once no pin is hit. No state is kept, so a hit test lays the pins out again
 * from the marks and the frame.
 */
#include "models/pdf/page_pins.h"

#include <algorithm>
#include <limits>

namespace quorvel {

QList<AnnotationMark> pageNotesOn(const QList<AnnotationMark>& marks, qint64 page) {
  QList<AnnotationMark> notes;
  for (const AnnotationMark& mark : marks) {
    if (mark.page() != page) continue;
    const bool note = mark.kind() == u"note" || !mark.body().value_or(QString()).trimmed().isEmpty();
    if (!note || mark.kind() == u"ink" || mark.kind() == u"area") continue;
    if (!markRects(mark, page).isEmpty()) continue;
    const Json& geometry = mark.geometry();
    if (geometry.is_object() && geometry.contains("point") && geometry["point"].is_object()) continue;
    notes.append(mark);
  }
  return notes;
}

QList<LaidOutPin> layoutPins(const QList<AnnotationMark>& pageNotes, const QList<NotePin>& pins,
                             QSizeF pageSize) {
  const double w = pageSize.width();
  const double h = pageSize.height();
  const double x = std::max(0.0, w - kTouchPinSize - kTouchPinGap);
  // The floor at zero keeps the clamp bounds in order on a page smaller than a pin.
  const double lowest = std::max(0.0, h - kTouchPinSize);
  QList<LaidOutPin> points;
  struct Column {
    AnnotationMark mark;
    double top;
  };
  QList<Column> column;
  for (const NotePin& pin : pins) {
    if (pin.onText) {
      column.append({pin.mark, pin.position.y() - kTouchPinGap});
      continue;
    }
    const double left =
        std::clamp(pin.position.x() - kTouchPinSize / 2, 0.0, std::max(0.0, w - kTouchPinSize));
    const double top = std::clamp(pin.position.y() - kTouchPinSize / 2, 0.0, lowest);
    points.append({pin.mark, QRectF(left, top, kTouchPinSize, kTouchPinSize)});
  }
  // Added after the text pins, so the stable sort leaves a text pin whose top is also 8 above the
  // page notes, and page notes keep their mark order.
  for (const AnnotationMark& note : pageNotes) column.append({note, 8});
  std::stable_sort(column.begin(), column.end(),
                   [](const Column& a, const Column& b) { return a.top < b.top; });
  double least = -std::numeric_limits<double>::infinity();
  for (const Column& pin : std::as_const(column)) {
    const double top = std::clamp(std::max(pin.top, least), 0.0, lowest);
    points.append({pin.mark, QRectF(x, top, kTouchPinSize, kTouchPinSize)});
    // Computed from the clamped top: once a pin sits at `lowest`, the next ones are pushed past it
    // and clamped back, so they share that place instead of leaving the page.
    least = top + kTouchPinSize + kTouchPinGap;
  }
  return points;
}

QList<LaidOutPin> pinsOn(const QList<AnnotationMark>& marks, const PageFrame& frame) {
  return layoutPins(pageNotesOn(marks, frame.page()), notePins(marks, frame, true), frame.size());
}

std::optional<AnnotationMark> markAt(const QList<AnnotationMark>& marks, const PageFrame& frame,
                                     QPointF point, double slop) {
  const QList<LaidOutPin> pins = pinsOn(marks, frame);
  for (auto it = pins.crbegin(); it != pins.crend(); ++it) {
    const QRectF& r = it->rect;
    if (point.x() >= r.left() - kTouchPinGap && point.x() < r.right() + kTouchPinGap &&
        point.y() >= r.top() - kTouchPinGap && point.y() < r.bottom() + kTouchPinGap) {
      return it->mark;
    }
  }
  return hitTestMark(marks, point, frame, slop);
}

}  // namespace quorvel
