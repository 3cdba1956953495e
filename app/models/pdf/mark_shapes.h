#pragma once

// The geometry of stored marks on one drawn page: their boxes, ink strokes and
// note pins in pixels, the drawn form of strokes (paths, lines, arrows,
// ellipses) and the pointer distances that choose the mark, or the one ink
// stroke, under a click. Pure; read leniently (mistyped entries are skipped).

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>

#include "models/annotation_mark.h"
#include "models/pdf/page_geometry.h"

namespace quorvel {

// One ink stroke as drawn on a frame.
struct DrawnStroke {
  QList<QPointF> points;          // display pixels, stored order
  QString shape;                  // "path", "line", "arrow" or "ellipse"; others draw as "path"
  std::optional<QString> colour;  // the stroke's own hex colour text, when it has one
  double width = 2;

  [[nodiscard]] double drawnWidth(const PageFrame& frame) const;
  [[nodiscard]] QList<std::pair<QPointF, QPointF>> segments(const PageFrame& frame) const;
};

struct IndexedStroke {
  qsizetype index;  // in the mark's full "strokes" list, other pages counted
  DrawnStroke stroke;
};

struct NotePin {
  AnnotationMark mark;
  QPointF position;
  QSizeF pageSize;
  bool onText = false;
  // A square centred on the anchor that never leaves the drawn page.
  [[nodiscard]] QRectF rect(double size = 26) const;
};

// A stored rect map {"page", "x", "y", "w", "h"}, a missing or non-numeric
// value counting as 0 and a missing page as the fallback page.
PageRect rectMapOf(const Json& map, qint64 fallbackPage);
// The mark's anchor boxes on that page (normalised), in stored order.
QList<Box> markRects(const AnnotationMark& mark, qint64 page);
QList<IndexedStroke> markStrokesIndexed(const AnnotationMark& mark, const PageFrame& frame);
QList<DrawnStroke> markStrokes(const AnnotationMark& mark, const PageFrame& frame);
// The stored pin point of the mark on that page, normalised.
std::optional<QPointF> markPinPoint(const AnnotationMark& mark, qint64 page);
QList<NotePin> notePins(const QList<AnnotationMark>& marks, const PageFrame& frame, bool onText = false);

// The two outer points of an open arrow head at `to`.
std::pair<QPointF, QPointF> arrowHead(QPointF from, QPointF to, double size);
// 49 points round the oval inscribed in the box of a and b; first and last coincide.
QList<QPointF> ellipsePoints(QPointF a, QPointF b);
double arrowHeadSize(const PageFrame& frame);

double distanceToSegment(QPointF p, QPointF a, QPointF b);
// To the stroke's painted edge; none for a stroke without points.
std::optional<double> distanceToStroke(const DrawnStroke& stroke, QPointF p, const PageFrame& frame);
std::optional<double> distanceToMark(const AnnotationMark& mark, QPointF p, const PageFrame& frame);

// The nearest mark within the tolerance; ties go to the newer "created_at",
// then to the later mark in the list.
std::optional<AnnotationMark> hitTestMark(const QList<AnnotationMark>& marks, QPointF p,
                                          const PageFrame& frame, double tolerance);
// The index of the ink stroke under the point (within 4 pixels), later wins ties.
std::optional<qsizetype> inkStrokeAt(const AnnotationMark& mark, QPointF p, const PageFrame& frame);

// A mark being drawn, for preview: the data with the id "draft".
AnnotationMark draftMark(Json data);

// The mark's ink with one stroke taken out; none when the index names no
// stroke, so a stale index can never wipe the whole drawing.
std::optional<Json> inkWithoutStroke(const AnnotationMark& mark, qsizetype index);

}  // namespace quorvel
