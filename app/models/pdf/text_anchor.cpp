/*
 * Turns a character range, or two points on a drawn page, into a TextMark with its boxes, raw text
 * and cleaned context. markBetween picks a character for each point with nearestChar and hands the
 * range to markForRange; cleanText shapes both the quote and the context. Rectangles arrive in
 * display pixels of the turned page, so nearestChar brings them and the point into the page's own
 * frame before it measures. Nothing is kept between calls.
 */
#include "models/pdf/text_anchor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// Raw units read on each side before cleaning. Cleaning only shortens text, so more is read than
// the 80 units kept.
constexpr qsizetype contextSpan = 320;
constexpr qsizetype contextKept = 80;
constexpr qsizetype quoteLimit = 5000;
// How far a point may lie from the nearest character and still pick it.
constexpr double nearestReach = 40.0;
// A character this much farther than the nearest line still counts as on it.
constexpr double lineSlack = 0.5;

}  // namespace

bool isTextSpace(char16_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

QString cleanText(const QString& text) {
  // Pass 1: a hyphen followed by a white space run that holds a line feed is a
  // word broken at the line end; U+0002 with the white space after it is a
  // soft-hyphen marker some engines leave.
  QString joined;
  joined.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    const char16_t c = text[i].unicode();
    if (c == u'-' || c == 0x0002) {
      // Looks ahead without moving i: if no line feed turns up, a hyphen falls through and is
      // kept, as in "two - words". In "infor-\nmation" the hyphen is at 5, j stops at 7 and
      // reading resumes at the "m".
      qsizetype j = i + 1;
      bool lineFeed = false;
      while (j < n && isTextSpace(text[j].unicode())) {
        if (text[j] == u'\n') lineFeed = true;
        ++j;
      }
      if (c == 0x0002 || lineFeed) {
        i = j;
        continue;
      }
    }
    joined.append(text[i]);
    ++i;
  }
  // Pass 2: runs of white space become one space, ends trimmed.
  QString result;
  result.reserve(joined.size());
  bool pendingSpace = false;
  for (const QChar ch : joined) {
    if (isTextSpace(ch.unicode())) {
      pendingSpace = true;
      continue;
    }
    // A space is written only once a further character follows and something stands before it,
    // which trims both ends.
    if (pendingSpace && !result.isEmpty()) result.append(u' ');
    pendingSpace = false;
    result.append(ch);
  }
  return result;
}

// The limit applies after cleaning, so dropped hyphens and folded spaces do not use it up.
QString quoteOf(const QString& text) { return cleanText(text).left(quoteLimit); }

QString TextMark::quote() const { return quoteOf(text); }

// A range of nothing but white space has boxes but no quote, and so counts as empty.
bool TextMark::isEmpty() const { return rects.isEmpty() || quote().isEmpty(); }

PageGlyphs PageGlyphs::scaledTo(QSizeF size) const {
  // An unchanged size, or a page without a size to divide by, gives back the glyphs as they are.
  if (size == pageSize || !(pageSize.width() > 0) || !(pageSize.height() > 0)) return *this;
  PageGlyphs scaled{page, text, {}, size, rotation};
  const double sx = size.width() / pageSize.width();
  const double sy = size.height() / pageSize.height();
  scaled.rects.reserve(rects.size());
  for (const QRectF& r : rects) {
    scaled.rects.append(
        QRectF(QPointF(r.left() * sx, r.top() * sy), QPointF(r.right() * sx, r.bottom() * sy)));
  }
  return scaled;
}

TextMark markForRange(const PageGlyphs& glyphs, qsizetype start, qsizetype end) {
  const qsizetype n = glyphs.usableCount();
  const qsizetype s = std::clamp<qsizetype>(start, 0, n);
  // Clamped from s, not 0, so a reversed range becomes empty at s, and one wholly past the end
  // becomes empty at n.
  const qsizetype e = std::clamp<qsizetype>(end, s, n);
  const QList<QRectF> pieces = glyphs.rects.mid(s, e - s);
  TextMark mark;
  mark.page = glyphs.page;
  mark.rects = displayRectsToNorm(pieces, glyphs.page, normaliseRotation(glyphs.rotation),
                                  glyphs.pageSize.height(), glyphs.pageSize.width());
  mark.text = glyphs.text.mid(s, e - s);
  // With s at 400 this reads units 80 to 400, and the next line keeps the 80 cleaned units closest
  // to the mark.
  const qsizetype before = std::max<qsizetype>(s - contextSpan, 0);
  mark.prefix = cleanText(glyphs.text.mid(before, s - before)).right(contextKept);
  // Uses the full text length, so characters without a rectangle can still give context.
  const qsizetype after = std::min<qsizetype>(e + contextSpan, glyphs.text.size());
  mark.suffix = cleanText(glyphs.text.mid(e, after - e)).left(contextKept);
  return mark;
}

std::optional<qsizetype> nearestChar(const PageGlyphs& glyphs, QPointF point) {
  const int r = normaliseRotation(glyphs.rotation);
  const double width = glyphs.pageSize.width();
  const double height = glyphs.pageSize.height();
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  const bool turned = r == 90 || r == 270;
  // At 90 or 270 degrees width and height swap: a page drawn 500 by 1000 is 1000 by 500 in its own
  // frame.
  const double pageWidth = turned ? height : width;
  const double pageHeight = turned ? width : height;
  const QPointF p = displayToPage(QPointF(point.x() / width, point.y() / height), r);
  const double px = p.x() * pageWidth;
  const double py = p.y() * pageHeight;

  struct Kept {
    qsizetype index;
    Box box;
    double vertical;
  };
  QList<Kept> kept;
  // The first pass must see every character before the second can tell which ones lie on the
  // nearest line.
  double nearestLine = std::numeric_limits<double>::infinity();
  for (qsizetype i = 0; i < glyphs.usableCount(); ++i) {
    const QRectF& rect = glyphs.rects[i];
    if (!(rect.width() > 0) || !(rect.height() > 0)) continue;
    const Box unit = boxThrough(displayToPage(QPointF(rect.left() / width, rect.top() / height), r),
                                displayToPage(QPointF(rect.right() / width, rect.bottom() / height), r));
    const Box box{unit.x * pageWidth, unit.y * pageHeight, unit.w * pageWidth, unit.h * pageHeight};
    const double vertical = py < box.y ? box.y - py : (py > box.bottom() ? py - box.bottom() : 0.0);
    nearestLine = std::min(nearestLine, vertical);
    kept.append(Kept{i, box, vertical});
  }
  if (kept.isEmpty()) return std::nullopt;
  const Kept* best = nullptr;
  double bestHorizontal = std::numeric_limits<double>::infinity();
  for (const Kept& k : kept) {
    if (k.vertical > nearestLine + lineSlack) continue;
    const double horizontal = px < k.box.x ? k.box.x - px : (px > k.box.right() ? px - k.box.right() : 0.0);
    // Strictly less, so the earlier character wins a tie.
    if (horizontal < bestHorizontal) {
      bestHorizontal = horizontal;
      best = &k;
    }
  }
  if (best == nullptr) return std::nullopt;
  const double distance = std::hypot(bestHorizontal, best->vertical);
  // Checked after the line is chosen: if the nearest line is out of reach sideways, no other line
  // is tried.
  if (distance > nearestReach) return std::nullopt;
  return best->index;
}

std::optional<TextMark> markBetween(const PageGlyphs& glyphs, QPointF from, QPointF to) {
  const auto a = nearestChar(glyphs, from);
  const auto b = nearestChar(glyphs, to);
  if (!a || !b) return std::nullopt;
  // Adding 1 turns the later character into an exclusive end; min and max make the drag direction
  // irrelevant.
  TextMark mark = markForRange(glyphs, std::min(*a, *b), std::max(*a, *b) + 1);
  if (mark.isEmpty()) return std::nullopt;
  return mark;
}

std::optional<TextMark> combineTextMarks(const QList<TextMark>& marks) {
  if (marks.isEmpty()) return std::nullopt;
  const qint64 page = marks.first().page;
  TextMark combined;
  combined.page = page;
  combined.prefix = marks.first().prefix;
  for (const TextMark& mark : marks) {
    if (mark.page != page) continue;
    // Boxes and texts are joined as they come, with no separator. The prefix stays the first
    // mark's, and the suffix ends up as the last one's on that page.
    combined.rects.append(mark.rects);
    combined.text.append(mark.text);
    combined.suffix = mark.suffix;
  }
  return combined;
}

}  // namespace quorvel
