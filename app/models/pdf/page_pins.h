#pragma once

// The note pins of one touch page and what lies under a finger. Page notes
// and notes on text sit in a column at the page's right edge, kept 4 pixels
// apart and inside the page; pins placed at a point keep their own square.
// The hit test tries the pins first, the later drawn first, with a 4-pixel
// margin, then the marks themselves within a slop. Page pixels at the
// current zoom; thresholds do not scale with it. Pure.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "models/annotation_mark.h"
#include "models/pdf/mark_shapes.h"
#include "models/pdf/page_geometry.h"

namespace quorvel {

struct LaidOutPin {
  AnnotationMark mark;
  QRectF rect;
};

inline constexpr double kTouchPinSize = 28;
inline constexpr double kTouchPinGap = 4;
// The slop of a tap that opens a mark, and of the eraser.
inline constexpr double kOpenSlop = 12;
inline constexpr double kEraseSlop = 14;

// Notes of that page without text rectangles or a point: notes on the page
// as a whole. Drawings and areas never are.
QList<AnnotationMark> pageNotesOn(const QList<AnnotationMark>& marks, qint64 page);
// Point pins first, in mark order, then the column in its order down the page.
QList<LaidOutPin> layoutPins(const QList<AnnotationMark>& pageNotes, const QList<NotePin>& pins,
                             QSizeF pageSize);
QList<LaidOutPin> pinsOn(const QList<AnnotationMark>& marks, const PageFrame& frame);
std::optional<AnnotationMark> markAt(const QList<AnnotationMark>& marks, const PageFrame& frame,
                                     QPointF point, double slop = kOpenSlop);

}  // namespace quorvel
