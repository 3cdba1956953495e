/*
 * Converts between stored positions, normalised over the unrotated page, and positions on the page
 * as drawn. Going out, a box or point is turned first and then scaled by the drawn size. Coming
 * in, pixels are divided by the drawn size, clamped to the page, turned back, and rounded last.
 * Boxes are turned by mapping two opposite corners and spanning them again with boxThrough,
 * because a turn changes which corner is top left. Selection rectangles are also merged into
 * lines, after they are turned back, so merging works along the unrotated page's own axes.
 */
#include "models/pdf/page_geometry.h"

#include <QHashFunctions>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>

namespace quorvel {

namespace {

// Without a precision, std::to_chars writes the shortest text that reads back as the same double,
// so a whole number comes out as "1" and needs the ".0". Text with an exponent, such as "1e-07",
// is left alone, and so are NaN and infinity.
QString shortestReal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return QString::fromStdString(text);
}

}  // namespace

Json Box::toJson() const {
  Json json = Json::object();
  json["x"] = x;
  json["y"] = y;
  json["w"] = w;
  json["h"] = h;
  return json;
}

QString Box::toString() const {
  return QStringLiteral("Box(%1, %2, %3, %4)")
      .arg(shortestReal(x), shortestReal(y), shortestReal(w), shortestReal(h));
}

Json PageRect::toJson() const {
  Json json = Json::object();
  json["page"] = page;
  json["x"] = box.x;
  json["y"] = box.y;
  json["w"] = box.w;
  json["h"] = box.h;
  return json;
}

Json PagePoint::toJson() const {
  Json json = Json::object();
  json["page"] = page;
  json["x"] = x;
  json["y"] = y;
  return json;
}

QRectF PageFrame::toPixels(const Box& box) const {
  // The size is that of the page already turned, so the turn has to come before the scaling.
  // Scaling first would use the wrong side lengths at 90 and 270.
  const Box pixels = normToPixels(box, normaliseRotation(_rotation), _size.width(), _size.height());
  return QRectF(pixels.x, pixels.y, pixels.w, pixels.h);
}

QPointF PageFrame::pointToPixels(double x, double y) const {
  const QPointF display = pageToDisplay(QPointF(x, y), normaliseRotation(_rotation));
  return QPointF(display.x() * _size.width(), display.y() * _size.height());
}

size_t qHash(const PageFrame& frame, size_t seed) {
  return qHashMulti(seed, frame.page(), frame.size().width(), frame.size().height(), frame.rotation());
}

int normaliseRotation(double degrees) {
  // std::round rounds halves away from zero.
  const double turns = std::round(degrees / 90.0);
  // This has to precede the cast, as converting NaN or infinity to an integer is undefined.
  if (!std::isfinite(turns)) return 0;
  const long long quarter = static_cast<long long>(turns) % 4;
  // The remainder of a negative number is negative or zero in C++, so 4 is added before the second
  // remainder. For -450 degrees: -5 turns, remainder -1, then 3, giving 270.
  return static_cast<int>(((quarter + 4) % 4) * 90);
}

double round4(double value) { return std::round(value * 10000.0) / 10000.0; }

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

Box boxThrough(QPointF a, QPointF b) {
  return Box{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
             std::abs(a.y() - b.y())};
}

// Turns a normalised point clockwise within the unit square. At 90 the page's left edge becomes
// the top, so (0.2, 0.1) goes to (0.9, 0.2).
QPointF pageToDisplay(QPointF p, int rotation) {
  switch (rotation) {
    case 90:
      return QPointF(1 - p.y(), p.x());
    case 180:
      return QPointF(1 - p.x(), 1 - p.y());
    case 270:
      return QPointF(p.y(), 1 - p.x());
    default:
      return p;
  }
}

// The inverse of pageToDisplay: the formulas for 90 and 270 change places, while 180 undoes
// itself. At 90, (0.9, 0.2) goes back to (0.2, 0.1). A change to one function needs the matching
// change in the other.
QPointF displayToPage(QPointF p, int rotation) {
  switch (rotation) {
    case 90:
      return QPointF(p.y(), 1 - p.x());
    case 180:
      return QPointF(1 - p.x(), 1 - p.y());
    case 270:
      return QPointF(1 - p.y(), p.x());
    default:
      return p;
  }
}

Box boxToDisplay(const Box& box, int rotation) {
  return boxThrough(pageToDisplay(QPointF(box.x, box.y), rotation),
                    pageToDisplay(QPointF(box.right(), box.bottom()), rotation));
}

Box normToPixels(const Box& box, int rotation, double width, double height) {
  const Box display = boxToDisplay(box, rotation);
  return Box{display.x * width, display.y * height, display.w * width, display.h * height};
}

Box boxToUnrotated(const Box& displayBox, int rotation) {
  return boxThrough(displayToPage(QPointF(displayBox.x, displayBox.y), rotation),
                    displayToPage(QPointF(displayBox.right(), displayBox.bottom()), rotation));
}

QList<Box> mergeLineBoxes(QList<Box> boxes) {
  // Sorting by vertical centre puts pieces of different heights on one line next to each other.
  // std::strong_order is a total order even with NaN, which the sort needs; a plain < would not
  // give one.
  std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
    const auto byCentre = std::strong_order(a.y + a.h / 2, b.y + b.h / 2);
    if (byCentre != 0) return byCentre < 0;
    return std::strong_order(a.x, b.x) < 0;
  });
  // Horizontal slack, in page widths, for the gap between two words of a line.
  constexpr double slack = 0.012;
  QList<Box> merged;
  for (const Box& b : boxes) {
    if (!merged.isEmpty()) {
      // Only the last merged box is compared with the next piece, so the result depends on the
      // sort above.
      Box& l = merged.last();
      const double overlap = std::min(l.bottom(), b.bottom()) - std::max(l.y, b.y);
      // The overlap is measured against the smaller height, so a small character within a tall
      // line still joins it. Both sides are tested because a piece with a slightly lower centre
      // can lie to the left of the box so far.
      if (overlap >= 0.5 * std::min(l.h, b.h) && b.x <= l.right() + slack && b.right() >= l.x - slack) {
        // Both far edges are taken before x and y change, since right() and bottom() are computed
        // from them.
        const double right = std::max(l.right(), b.right());
        const double bottom = std::max(l.bottom(), b.bottom());
        l.x = std::min(l.x, b.x);
        l.y = std::min(l.y, b.y);
        l.w = right - l.x;
        l.h = bottom - l.y;
        continue;
      }
    }
    merged.append(b);
  }
  return merged;
}

QList<PageRect> displayRectsToNorm(const QList<QRectF>& rects, qint64 page, int rotation,
                                   double displayHeight, double displayWidth) {
  QList<PageRect> result;
  // Negated tests also catch a NaN size, and they keep zero out of the divisions below.
  if (!(displayWidth > 0) || !(displayHeight > 0)) return result;
  QList<Box> boxes;
  for (const QRectF& r : rects) {
    // Written so that a NaN width or height is dropped too.
    if (!(r.width() >= 0.5) || !(r.height() >= 0.5)) continue;
    // Each edge is clamped before the width and height are taken, so a rectangle hanging over the
    // page keeps just the part on it.
    const double x0 = clamp01(r.left() / displayWidth);
    const double y0 = clamp01(r.top() / displayHeight);
    const double x1 = clamp01((r.left() + r.width()) / displayWidth);
    const double y1 = clamp01((r.top() + r.height()) / displayHeight);
    boxes.append(boxToUnrotated(Box{x0, y0, x1 - x0, y1 - y0}, rotation));
  }
  for (const Box& b : mergeLineBoxes(boxes)) {
    if (b.w < 0.001 || b.h < 0.001) continue;
    result.append(PageRect{page, Box{round4(b.x), round4(b.y), round4(b.w), round4(b.h)}});
  }
  return result;
}

// The height comes before the width in the parameters, although dx comes before dy. All four are
// doubles, so a swapped call still compiles. A click outside the page is moved to the nearest
// edge.
std::optional<PagePoint> displayPointToNorm(qint64 page, int rotation, double dx, double dy,
                                            double displayHeight, double displayWidth) {
  if (!(displayWidth > 0) || !(displayHeight > 0)) return std::nullopt;
  const QPointF p = displayToPage(QPointF(clamp01(dx / displayWidth), clamp01(dy / displayHeight)), rotation);
  return PagePoint{page, round4(p.x()), round4(p.y())};
}

}  // namespace quorvel
