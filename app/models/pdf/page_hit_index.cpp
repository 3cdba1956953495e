/*
 * Answers which mark, and which ink stroke of it, lies under a point. The constructor turns each
 * mark into an entry of pixel shapes with a bounding extent, in the order of the list it is given.
 * markAt and strokeAt then only read those entries: they discard what is too far away by its
 * extent, and measure exact distances for the rest. The index keeps no link to the marks, so it
 * has to be built again when they or the frame change.
 */
#include "models/pdf/page_hit_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "models/pdf/mark_shapes.h"
#include "models/wire/annotations_wire.h"

namespace quorvel {

namespace {

// How far from a stroke the eraser still takes it, as inkStrokeAt has it.
constexpr double kStrokeReach = 4.0;

double vectorLength(QPointF v) { return std::hypot(v.x(), v.y()); }

// The distance from the point to the rectangle, 0 inside.
double outside(const QRectF& r, QPointF p) {
  const double dx = std::max({r.left() - p.x(), p.x() - r.right(), 0.0});
  const double dy = std::max({r.top() - p.y(), p.y() - r.bottom(), 0.0});
  return std::hypot(dx, dy);
}

}  // namespace

// Points that are not finite are left out, as an infinite one would stretch the extent without
// limit. The first point sets all four edges; comparing it with the initial zeros would pull the
// extent to the origin.
void PageHitIndex::Extent::add(QPointF q) {
  if (!std::isfinite(q.x()) || !std::isfinite(q.y())) return;
  if (!any) {
    left = right = q.x();
    top = bottom = q.y();
    any = true;
    return;
  }
  left = std::min(left, q.x());
  right = std::max(right, q.x());
  top = std::min(top, q.y());
  bottom = std::max(bottom, q.y());
}

void PageHitIndex::Extent::add(const Extent& other) {
  if (!other.any) return;
  add(QPointF(other.left, other.top));
  add(QPointF(other.right, other.bottom));
}

// An empty extent stays empty, so a width alone never creates an area around the origin.
PageHitIndex::Extent PageHitIndex::Extent::grown(double by) const {
  Extent out = *this;
  if (!out.any) return out;
  out.left -= by;
  out.top -= by;
  out.right += by;
  out.bottom += by;
  return out;
}

double PageHitIndex::Extent::distance(QPointF p) const {
  if (!any) return std::numeric_limits<double>::infinity();
  const double dx = std::max({left - p.x(), p.x() - right, 0.0});
  const double dy = std::max({top - p.y(), p.y() - bottom, 0.0});
  return std::hypot(dx, dy);
}

PageHitIndex::PageHitIndex(const QList<AnnotationMark>& marks, const PageFrame& frame) : _frame(frame) {
  _entries.reserve(size_t(marks.size()));
  for (const AnnotationMark& mark : marks) {
    Entry entry;
    // A mark without a creation date gets an empty string, which sorts before any other text, so
    // it loses a tie to a dated mark.
    entry.created = AnnotationWire(mark.raw()).createdAt().value_or(QString());
    entry.ink = mark.kind() == u"ink";
    if (entry.ink) {
      for (const IndexedStroke& indexed : markStrokesIndexed(mark, frame)) {
        Stroke stroke;
        // strokeAt returns this index, not the position in entry.strokes.
        stroke.index = indexed.index;
        stroke.halfWidth = indexed.stroke.drawnWidth(frame) / 2;
        const auto segments = indexed.stroke.segments(frame);
        stroke.segments.assign(segments.begin(), segments.end());
        // A stroke with points but no segments is kept as a dot, or it could not be hit at all.
        if (stroke.segments.empty() && !indexed.stroke.points.isEmpty())
          stroke.dot = indexed.stroke.points.first();
        Extent bounds;
        for (const auto& [a, b] : stroke.segments) {
          bounds.add(a);
          bounds.add(b);
        }
        if (stroke.dot) bounds.add(*stroke.dot);
        // Growing comes before the join with the entry's bounds, so the quick rejections in both
        // markAt and strokeAt allow for the drawn width.
        stroke.bounds = bounds.grown(stroke.halfWidth);
        entry.bounds.add(stroke.bounds);
        entry.strokes.push_back(std::move(stroke));
      }
    } else {
      for (const Box& box : markRects(mark, frame.page())) {
        const QRectF r = frame.toPixels(box);
        entry.boxes.push_back(r);
        entry.bounds.add(r.topLeft());
        entry.bounds.add(r.bottomRight());
      }
      if (const auto pin = markPinPoint(mark, frame.page())) {
        entry.pin = frame.pointToPixels(pin->x(), pin->y());
        entry.bounds.add(*entry.pin);
      }
    }
    // An entry is added even for a mark without shapes; skipping one would shift every later index
    // that markAt returns.
    _entries.push_back(std::move(entry));
  }
}

// Measures to the edge of the drawn line rather than its middle: with a half width of 2, a point 5
// pixels from the segment is 3 away, and one within the line is 0 away. The result is empty when
// the stroke has neither segments nor a dot.
std::optional<double> PageHitIndex::strokeDistance(const Stroke& stroke, QPointF p) {
  if (!stroke.segments.empty()) {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [a, b] : stroke.segments) {
      best = std::min(best, std::max(distanceToSegment(p, a, b) - stroke.halfWidth, 0.0));
    }
    return best;
  }
  if (!stroke.dot) return std::nullopt;
  return std::max(vectorLength(p - *stroke.dot) - stroke.halfWidth, 0.0);
}

// Takes the smallest distance over the entry's shapes, or nothing when it has none, which markAt
// treats as no hit.
std::optional<double> PageHitIndex::distance(const Entry& entry, QPointF p) {
  std::optional<double> best;
  const auto take = [&best](double d) { best = best ? std::min(*best, d) : d; };
  if (entry.ink) {
    for (const Stroke& stroke : entry.strokes) {
      if (const auto d = strokeDistance(stroke, p)) take(*d);
    }
    return best;
  }
  for (const QRectF& r : entry.boxes) take(outside(r, p));
  if (entry.pin) take(vectorLength(p - *entry.pin));
  return best;
}

std::optional<qsizetype> PageHitIndex::markAt(QPointF p, double tolerance) const {
  std::optional<qsizetype> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  const QString* bestCreated = nullptr;
  for (size_t i = 0; i < _entries.size(); ++i) {
    const Entry& entry = _entries[i];
    // Every shape of the mark lies inside its bounds (strokes grown by their
    // half width), so a point farther from them than the tolerance is
    // farther from each shape.
    if (entry.bounds.any && entry.bounds.distance(p) > tolerance) continue;
    const auto d = distance(entry, p);
    // NaN needs its own test, because NaN > tolerance is false and would let it through.
    if (!d || std::isnan(*d) || *d > tolerance) continue;
    // Dates are compared as text, so "2026-02-01" beats "2026-01-01". With >= a later mark of the
    // same date replaces an earlier one.
    if (*d < bestDistance || (*d == bestDistance && entry.created >= *bestCreated)) {
      best = qsizetype(i);
      bestDistance = *d;
      bestCreated = &entry.created;
    }
  }
  return best;
}

std::optional<qsizetype> PageHitIndex::strokeAt(qsizetype mark, QPointF p) const {
  // The test for a negative index comes before the cast, which would turn it into a huge unsigned
  // number.
  if (mark < 0 || size_t(mark) >= _entries.size() || !_entries[size_t(mark)].ink) return std::nullopt;
  std::optional<qsizetype> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const Stroke& stroke : _entries[size_t(mark)].strokes) {
    if (stroke.bounds.any && stroke.bounds.distance(p) > kStrokeReach) continue;
    const auto d = strokeDistance(stroke, p);
    if (!d || *d > kStrokeReach) continue;
    // With <= the later of two equally near strokes wins, as where two strokes cross and both are
    // 0 away. A NaN distance gets past the limit above but fails here.
    if (*d <= bestDistance) {
      best = stroke.index;
      bestDistance = *d;
    }
  }
  return best;
}

}  // namespace quorvel
