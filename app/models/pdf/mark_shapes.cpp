/*
 * Reads boxes, strokes and pin points out of a mark's JSON, turns them into pixels through a
 * PageFrame, and measures pointer distances to them. Reading comes first: markRects,
 * markStrokesIndexed and markPinPoint drop entries of other pages, and the pins, distances and hit
 * tests build on what they return. The functions hold no state between calls. A stroke's index
 * refers to the full stored list, so the result of inkStrokeAt can be handed to inkWithoutStroke
 * for the same mark.
 */
#include "models/pdf/mark_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "models/truncated_integer.h"

namespace quorvel {

namespace {

// Measured from the stroke's painted edge, not its centre line, and independent of the tolerance
// passed to hitTestMark.
constexpr double inkHitReach = 4.0;

// A number stored as a string counts as absent; nothing is converted.
std::optional<double> numberAt(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

double numberOr(const Json& object, const char* key, double fallback) {
  return numberAt(object, key).value_or(fallback);
}

// "page" truncated to an integer, else the mark's own page (also for a page
// number past the integer range, which names no page).
qint64 pageOf(const Json& object, qint64 fallback) {
  // Truncation means 2.9 names page 2. An entry without a page belongs to the mark's own page, so
  // callers pass that as the fallback.
  const auto page = numberAt(object, "page");
  if (!page) return fallback;
  return truncatedInteger(*page).value_or(fallback);
}

// Borrows a pointer into the mark's own raw JSON, so it must not outlive that data. Null when any
// level down to the "strokes" array is missing or mistyped.
const Json* strokesOf(const AnnotationMark& mark) {
  const JsonPtr& raw = mark.raw();
  if (!raw || !raw->is_object()) return nullptr;
  const auto ink = raw->find("ink");
  if (ink == raw->end() || !ink->is_object()) return nullptr;
  const auto strokes = ink->find("strokes");
  if (strokes == ink->end() || !strokes->is_array()) return nullptr;
  return &*strokes;
}

// A missing or null time gives an empty string, which sorts before any other text, so an undated
// mark loses a tie to a dated one. hitTestMark compares these as text, which follows time order
// just when the stamps share a sortable format such as ISO 8601 in one zone.
QString createdAtOf(const AnnotationMark& mark) {
  const JsonPtr& raw = mark.raw();
  if (!raw || !raw->is_object()) return {};
  const auto it = raw->find("created_at");
  if (it == raw->end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

}  // namespace

double DrawnStroke::drawnWidth(const PageFrame& frame) const {
  // A width of 0.1 at scale 1 would give 0.12, which is raised to 1 so that a thin stroke keeps a
  // visible, clickable body.
  return std::max(width * 1.2 * frame.strokeScale(), 1.0);
}

QList<std::pair<QPointF, QPointF>> DrawnStroke::segments(const PageFrame& frame) const {
  // An ellipse stores two opposite corners of its box. With fewer than two points it falls through
  // to the raw points and yields no segments, which distanceToStroke handles as a dot.
  const QList<QPointF> path =
      shape == u"ellipse" && points.size() >= 2 ? ellipsePoints(points[0], points[1]) : points;
  QList<std::pair<QPointF, QPointF>> result;
  for (qsizetype i = 0; i + 1 < path.size(); ++i) result.append({path[i], path[i + 1]});
  if (shape == u"arrow" && points.size() >= 2) {
    // The head points along the line from first to last point, whatever lies between them. Its two
    // sides are added as segments, so a click on the head also hits the stroke.
    const auto [one, two] = arrowHead(points.first(), points.last(), arrowHeadSize(frame));
    result.append({points.last(), one});
    result.append({points.last(), two});
  }
  return result;
}

QRectF NotePin::rect(double size) const {
  // The inner max keeps the clamp's upper bound from going below 0: a pin of 26 on a page 20 wide
  // would give -6. Such a pin starts at 0 and overhangs the far edge.
  const double left = std::clamp(position.x() - size / 2, 0.0, std::max(pageSize.width() - size, 0.0));
  const double top = std::clamp(position.y() - size / 2, 0.0, std::max(pageSize.height() - size, 0.0));
  return QRectF(left, top, size, size);
}

QList<Box> markRects(const AnnotationMark& mark, qint64 page) {
  QList<Box> boxes;
  const Json& geometry = mark.geometry();
  const auto rects = geometry.find("rects");
  if (rects == geometry.end() || !rects->is_array()) return boxes;
  for (const Json& entry : *rects) {
    if (!entry.is_object() || pageOf(entry, mark.page()) != page) continue;
    boxes.append(Box{numberOr(entry, "x", 0), numberOr(entry, "y", 0), numberOr(entry, "w", 0),
                     numberOr(entry, "h", 0)});
  }
  return boxes;
}

QList<IndexedStroke> markStrokesIndexed(const AnnotationMark& mark, const PageFrame& frame) {
  QList<IndexedStroke> result;
  const Json* strokes = strokesOf(mark);
  if (strokes == nullptr) return result;
  for (qsizetype i = 0; i < qsizetype(strokes->size()); ++i) {
    const Json& entry = (*strokes)[i];
    // Skipping here leaves i counting each stored entry, which keeps the index valid for erasing
    // from the full list.
    if (!entry.is_object() || pageOf(entry, mark.page()) != frame.page()) continue;
    DrawnStroke stroke;
    const auto points = entry.find("points");
    if (points != entry.end() && points->is_array()) {
      for (const Json& point : *points) {
        // A malformed point is dropped by itself, so its neighbours become joined directly.
        if (!point.is_array() || point.size() < 2 || !point[0].is_number() || !point[1].is_number()) continue;
        stroke.points.append(frame.pointToPixels(point[0].get<double>(), point[1].get<double>()));
      }
    }
    const auto shape = entry.find("shape");
    if (shape == entry.end() || shape->is_null()) {
      stroke.shape = QStringLiteral("path");
    } else {
      stroke.shape = QString::fromStdString(shape->is_string() ? shape->get<std::string>() : shape->dump());
    }
    const auto colour = entry.find("colour");
    if (colour != entry.end() && colour->is_string())
      stroke.colour = QString::fromStdString(colour->get<std::string>());
    stroke.width = numberOr(entry, "width", 2);
    // A stroke left without usable points is still listed; distanceToStroke gives none for it.
    result.append(IndexedStroke{i, std::move(stroke)});
  }
  return result;
}

QList<DrawnStroke> markStrokes(const AnnotationMark& mark, const PageFrame& frame) {
  QList<DrawnStroke> result;
  // The indexed list is a temporary owned by this loop, so its strokes can be moved out instead of
  // copied.
  for (IndexedStroke& indexed : markStrokesIndexed(mark, frame)) result.append(std::move(indexed.stroke));
  return result;
}

std::optional<QPointF> markPinPoint(const AnnotationMark& mark, qint64 page) {
  const Json& geometry = mark.geometry();
  const auto point = geometry.find("point");
  if (point == geometry.end() || !point->is_object() || pageOf(*point, mark.page()) != page)
    return std::nullopt;
  // A point object without coordinates still counts as a pin, at the page's top left corner.
  return QPointF(numberOr(*point, "x", 0), numberOr(*point, "y", 0));
}

QList<NotePin> notePins(const QList<AnnotationMark>& marks, const PageFrame& frame, bool onText) {
  QList<NotePin> pins;
  for (const AnnotationMark& mark : marks) {
    // A stored point takes precedence over the boxes, so a mark gets at most one pin.
    if (const auto pin = markPinPoint(mark, frame.page())) {
      pins.append(NotePin{mark, frame.pointToPixels(pin->x(), pin->y()), frame.size(), false});
      continue;
    }
    if (!onText) continue;
    // A note gets its pin on text even when empty; other kinds need a body that is more than white
    // space.
    if (mark.kind() != u"note" && mark.body().value_or(QString()).trimmed().isEmpty()) continue;
    const QList<Box> boxes = markRects(mark, frame.page());
    if (boxes.isEmpty()) continue;
    const QRectF first = frame.toPixels(boxes.first());
    pins.append(NotePin{mark, first.topRight(), frame.size(), true});
  }
  return pins;
}

std::pair<QPointF, QPointF> arrowHead(QPointF from, QPointF to, double size) {
  const QPointF d = to - from;
  const double len = length(d);
  // Without a length there is no direction, and the division below would be by zero.
  if (len == 0) return {to, to};
  // Caps the head at 35% of the arrow: for a length of 10 and a size of 11, s is 3.5 and each side
  // stands 0.55 * 3.5 = 1.925 off the shaft.
  const double s = std::min(size, 0.35 * len);
  const QPointF u = d / len;
  const QPointF base = to - u * s;
  const double half = 0.55 * s;
  return {QPointF(base.x() + u.y() * half, base.y() - u.x() * half),
          QPointF(base.x() - u.y() * half, base.y() + u.x() * half)};
}

QList<QPointF> ellipsePoints(QPointF a, QPointF b) {
  const QPointF centre = (a + b) / 2;
  // Absolute values let the two corners come in any order. Each of the 48 steps turns 7.5 degrees,
  // starting at the right-hand end.
  const double rx = std::abs(b.x() - a.x()) / 2;
  const double ry = std::abs(b.y() - a.y()) / 2;
  QList<QPointF> points;
  points.reserve(49);
  for (int i = 0; i <= 48; ++i) {
    const double angle = i / 48.0 * 2 * std::numbers::pi;
    points.append(QPointF(centre.x() + rx * std::cos(angle), centre.y() + ry * std::sin(angle)));
  }
  return points;
}

double arrowHeadSize(const PageFrame& frame) { return std::max(11 * frame.strokeScale(), 8.0); }

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double squared = QPointF::dotProduct(d, d);
  // t is how far along the segment the nearest point lies, held to 0..1 so that the ends count as
  // limits. A segment of no length is treated as the point a.
  const double t = squared == 0 ? 0.0 : std::clamp(QPointF::dotProduct(p - a, d) / squared, 0.0, 1.0);
  return length(p - (a + d * t));
}

std::optional<double> distanceToStroke(const DrawnStroke& stroke, QPointF p, const PageFrame& frame) {
  const double halfWidth = stroke.drawnWidth(frame) / 2;
  const auto segments = stroke.segments(frame);
  if (!segments.isEmpty()) {
    double best = std::numeric_limits<double>::infinity();
    // Anywhere inside the painted width the distance is 0, never negative, so overlapping strokes
    // tie there.
    for (const auto& [a, b] : segments)
      best = std::min(best, std::max(distanceToSegment(p, a, b) - halfWidth, 0.0));
    return best;
  }
  if (stroke.points.isEmpty()) return std::nullopt;
  return std::max(length(p - stroke.points.first()) - halfWidth, 0.0);
}

std::optional<double> distanceToMark(const AnnotationMark& mark, QPointF p, const PageFrame& frame) {
  std::optional<double> best;
  const auto take = [&best](double d) { best = best ? std::min(*best, d) : d; };
  // Ink is measured by its strokes alone; other kinds take the nearest of their boxes and their
  // pin point.
  if (mark.kind() == u"ink") {
    for (const DrawnStroke& stroke : markStrokes(mark, frame)) {
      if (const auto d = distanceToStroke(stroke, p, frame)) take(*d);
    }
    return best;
  }
  for (const Box& box : markRects(mark, frame.page())) {
    const QRectF r = frame.toPixels(box);
    // At most one of the two differences is positive for a box of normal width, and both are below
    // 0 inside it, leaving 0.
    const double dx = std::max({r.left() - p.x(), p.x() - r.right(), 0.0});
    const double dy = std::max({r.top() - p.y(), p.y() - r.bottom(), 0.0});
    take(std::hypot(dx, dy));
  }
  if (const auto pin = markPinPoint(mark, frame.page()))
    take(length(p - frame.pointToPixels(pin->x(), pin->y())));
  return best;
}

std::optional<AnnotationMark> hitTestMark(const QList<AnnotationMark>& marks, QPointF p,
                                          const PageFrame& frame, double tolerance) {
  std::optional<AnnotationMark> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  QString bestCreated;
  for (const AnnotationMark& mark : marks) {
    const auto d = distanceToMark(mark, p, frame);
    if (!d || std::isnan(*d) || *d > tolerance) continue;
    const QString created = createdAtOf(mark);
    // Using >= lets a later mark replace an earlier one of equal distance and equal time.
    if (*d < bestDistance || (*d == bestDistance && created >= bestCreated)) {
      best = mark;
      bestDistance = *d;
      bestCreated = created;
    }
  }
  return best;
}

std::optional<qsizetype> inkStrokeAt(const AnnotationMark& mark, QPointF p, const PageFrame& frame) {
  if (mark.kind() != u"ink") return std::nullopt;
  std::optional<qsizetype> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const IndexedStroke& indexed : markStrokesIndexed(mark, frame)) {
    const auto d = distanceToStroke(indexed.stroke, p, frame);
    if (!d || *d > inkHitReach) continue;
    if (*d <= bestDistance) {
      best = indexed.index;
      bestDistance = *d;
    }
  }
  return best;
}

AnnotationMark draftMark(Json data) {
  // Setting a key needs an object, so any other kind of data is replaced by an empty one.
  if (!data.is_object()) data = Json::object();
  data["id"] = "draft";
  return AnnotationMark::fromJson(std::move(data));
}

std::optional<Json> inkWithoutStroke(const AnnotationMark& mark, qsizetype index) {
  const Json* strokes = strokesOf(mark);
  if (strokes == nullptr || index < 0 || index >= qsizetype(strokes->size())) return std::nullopt;
  // Works on a copy, leaving the mark unchanged and keeping the ink's other fields. strokesOf has
  // already proved that both keys exist with the right types.
  Json ink = (*mark.raw())["ink"];
  ink["strokes"].erase(static_cast<size_t>(index));
  return ink;
}

PageRect rectMapOf(const Json& map, qint64 fallbackPage) {
  // Anything but an object becomes an empty box on the fallback page.
  if (!map.is_object()) return PageRect{fallbackPage, Box{}};
  return PageRect{pageOf(map, fallbackPage), Box{numberOr(map, "x", 0), numberOr(map, "y", 0),
                                                 numberOr(map, "w", 0), numberOr(map, "h", 0)}};
}

}  // namespace quorvel
