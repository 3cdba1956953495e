#pragma once

// Normalised page coordinates and the conversions to and from a page as drawn.
// Every stored position is over the unrotated page, x to the right and y down,
// from (0, 0) to (1, 1), rounded to 4 decimals, so a mark does not depend on the
// size or rotation it was made at; the drawn page is turned clockwise by its
// rotation. All functions are pure.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// A rectangle of four reals: normalised, or display pixels from normToPixels.
struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  [[nodiscard]] double right() const { return x + w; }
  [[nodiscard]] double bottom() const { return y + h; }
  // Exact comparison: a NaN never equals anything.
  friend bool operator==(const Box& a, const Box& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
  }
  // {"x", "y", "w", "h"} as reals, in that order.
  [[nodiscard]] Json toJson() const;
  // "Box(x, y, w, h)", each number in its shortest round-trip form with a
  // fractional part ("1.0").
  [[nodiscard]] QString toString() const;
};

// A stored rectangle: {"page", "x", "y", "w", "h"}.
struct PageRect {
  qint64 page = 1;
  Box box;
  friend bool operator==(const PageRect&, const PageRect&) = default;
  [[nodiscard]] Json toJson() const;
};

// A stored point: {"page", "x", "y"}.
struct PagePoint {
  qint64 page = 1;
  double x = 0;
  double y = 0;
  friend bool operator==(const PagePoint&, const PagePoint&) = default;
  [[nodiscard]] Json toJson() const;
};

// One page as drawn: its number, display size in logical pixels and rotation in
// degrees as the PDF engine reports it (kept as given).
class PageFrame {
 public:
  PageFrame() = default;
  PageFrame(qint64 page, QSizeF size, int rotation) : _page(page), _size(size), _rotation(rotation) {}

  [[nodiscard]] qint64 page() const { return _page; }
  [[nodiscard]] QSizeF size() const { return _size; }
  [[nodiscard]] int rotation() const { return _rotation; }

  // A stored box as a display rectangle in pixels (the rotation normalised here).
  [[nodiscard]] QRectF toPixels(const Box& box) const;
  [[nodiscard]] QPointF pointToPixels(double x, double y) const;
  // Line widths and arrow heads are given for a page drawn 720 pixels wide.
  [[nodiscard]] double strokeScale() const { return _size.width() / 720.0; }

  friend bool operator==(const PageFrame& a, const PageFrame& b) {
    return a._page == b._page && a._size == b._size && a._rotation == b._rotation;
  }

 private:
  qint64 _page = 1;
  QSizeF _size;
  int _rotation = 0;
};

size_t qHash(const PageFrame& frame, size_t seed = 0);

// Rounds to a quarter turn, halves away from zero, into 0..270.
int normaliseRotation(double degrees);
// Half away from zero at the fourth decimal.
double round4(double value);
double clamp01(double value);
// The box spanned by two corners in any order.
Box boxThrough(QPointF a, QPointF b);

// The conversions below take 90, 180 or 270 as given and treat any other value
// as 0: callers normalise where the source may hold another value.
QPointF pageToDisplay(QPointF point, int rotation);
QPointF displayToPage(QPointF point, int rotation);
Box boxToDisplay(const Box& box, int rotation);
Box normToPixels(const Box& box, int rotation, double width, double height);
Box boxToUnrotated(const Box& displayBox, int rotation);

// Joins the pieces of each text line: lines top to bottom, pieces left to right.
QList<Box> mergeLineBoxes(QList<Box> boxes);

// Display rectangles of selected text (left, top, width, height in pixels) as
// merged, rounded line boxes. Slivers below half a pixel are dropped before
// merging, merged boxes below 0.001 before rounding. A page of no size gives none.
QList<PageRect> displayRectsToNorm(const QList<QRectF>& rects, qint64 page, int rotation,
                                   double displayHeight, double displayWidth);

// A click on the drawn page as a stored point; none on a page of no size.
std::optional<PagePoint> displayPointToNorm(qint64 page, int rotation, double dx, double dy,
                                            double displayHeight, double displayWidth);

}  // namespace quorvel
