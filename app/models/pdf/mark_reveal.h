#pragma once

// Where a mark lies on a drawn page, and where to scroll so that it comes into
// view at a fixed place: its top 120 logical pixels below the view's top,
// horizontally centred on it but never past the page's edges.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "models/pdf/mark_shapes.h"

namespace quorvel {

// The smallest rectangle in frame pixels holding the mark's boxes, its ink
// (a square per point, as wide as the stroke drawn) and its note pin; none
// when the mark shows nothing on the page.
std::optional<QRectF> markBounds(const AnnotationMark& mark, const PageFrame& frame);

// The document point to centre the view on, all in document units: `page` is
// the page's laid-out rectangle, `bounds` the mark's bounds on it (page-local),
// `visible` the view's visible rectangle at `zoom`.
QPointF revealCentre(const QRectF& page, const QRectF& bounds, const QRectF& visible, double zoom);

// The part of a page (its rectangle in view coordinates) inside a view of
// `viewSize`, in page-local pixels; negative in size when none of it shows.
QRectF visiblePageBounds(const QRectF& pageRect, QSizeF viewSize);

}  // namespace quorvel
