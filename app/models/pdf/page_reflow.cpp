/*
 * Rebuilds readable blocks from the loose characters of a page. reflowPage picks the character
 * boxes that read best, gathers them into lines, drops vertical margin text, groups lines into
 * paragraphs, joins each paragraph into one string and decides which are headings before cutting
 * sentences. Page-character indexes are carried along the whole path: a Line holds a range of them
 * and Joined holds one per output character, which is how a sentence finds its way back to the
 * page. Gaps and type sizes are compared as ratios to the page's own glyphs, not in pixels.
 */
#include "models/pdf/page_reflow.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "models/pdf/reflow_sentences.h"

namespace quorvel {

namespace {

constexpr char16_t kSoftHyphen = 0x00AD;
constexpr char16_t kHyphen = 0x2010;
// A hyphen marker some PDF engines leave where a word was broken.
constexpr char16_t kBreakMarker = 0x0002;
constexpr char16_t kEnDash = 0x2013;
constexpr char16_t kEmDash = 0x2014;
// The line pitch when a page gives nothing to measure, in glyph widths.
constexpr double kDefaultStep = 2.6;

struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  [[nodiscard]] double width() const { return right - left; }
  [[nodiscard]] double height() const { return bottom - top; }
  [[nodiscard]] double cx() const { return (left + right) / 2; }
  [[nodiscard]] double cy() const { return (top + bottom) / 2; }
  [[nodiscard]] Rect united(const Rect& o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
};

using Boxes = std::vector<std::optional<Rect>>;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) / 2;
}

// A half-open range of page characters with the measurements of its glyphs. linesOf opens it at a
// visible character, so `text[start]` is a real glyph, which breaksAWord and runsOn rely on. `end`
// may take in trailing spaces and characters without a box, which add nothing to the measurements.
struct Line {
  qsizetype start = 0;
  qsizetype end = 0;
  Rect bounds;
  Rect last;
  std::vector<double> heights;
  std::vector<double> widths;

  void add(const Rect& box) {
    // The first box replaces the default bounds; uniting with them would stretch the line to the
    // page's origin.
    bounds = heights.empty() ? box : bounds.united(box);
    last = box;
    heights.push_back(box.height());
    widths.push_back(box.width());
  }
  // The typical glyph height and width, not the line's extent.
  [[nodiscard]] double height() const { return median(heights); }
  [[nodiscard]] double width() const { return median(widths); }
};

Boxes drawnBoxes(const PageGlyphs& glyphs, qsizetype n) {
  Boxes boxes(static_cast<size_t>(n));
  for (qsizetype i = 0; i < n; ++i) {
    const QRectF& r = glyphs.rects[i];
    if (r.width() > 0 && r.height() > 0) boxes[size_t(i)] = Rect{r.left(), r.top(), r.right(), r.bottom()};
  }
  return boxes;
}

// Neighbouring characters whose second lies to the right of the first more
// than above or below it: how well a box list reads left to right.
qsizetype advances(const QString& text, const Boxes& boxes) {
  qsizetype count = 0;
  for (size_t i = 1; i < boxes.size(); ++i) {
    const auto& a = boxes[i - 1];
    const auto& b = boxes[i];
    if (!a || !b || isReflowSpace(text[qsizetype(i) - 1].unicode()) ||
        isReflowSpace(text[qsizetype(i)].unicode())) {
      continue;
    }
    const double dx = b->cx() - a->cx();
    const double dy = b->cy() - a->cy();
    if (dx > 0 && dx > std::abs(dy)) ++count;
  }
  return count;
}

// The drawn boxes, or the same boxes turned back onto the unrotated page when
// that reads better left to right (text set along a rotated page).
Boxes readingBoxes(const PageGlyphs& glyphs, qsizetype n) {
  Boxes drawn = drawnBoxes(glyphs, n);
  const int r = normaliseRotation(glyphs.rotation);
  const double W = glyphs.pageSize.width();
  const double H = glyphs.pageSize.height();
  if (r == 0 || !(W > 0) || !(H > 0)) return drawn;
  // A quarter turn swaps the page's sides: drawn as 800 by 1000, it is 1000 by 800 unrotated.
  // Boxes are turned as fractions of the drawn page, then scaled by the unrotated sides.
  const bool quarter = r == 90 || r == 270;
  const double uw = quarter ? H : W;
  const double uh = quarter ? W : H;
  Boxes turned(drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (!drawn[i]) continue;
    const Rect& d = *drawn[i];
    const Box back = boxToUnrotated(Box{d.left / W, d.top / H, d.width() / W, d.height() / H}, r);
    turned[i] = Rect{back.x * uw, back.y * uh, (back.x + back.w) * uw, (back.y + back.h) * uh};
  }
  return advances(glyphs.text, turned) > advances(glyphs.text, drawn) ? turned : drawn;
}

// Compares with the line's last glyph, not its whole extent. The boxes must overlap by half the
// smaller height, and the new one may start from half the larger height left of the last one to
// three heights right of it. After a glyph from 100 to 106 that is 10 high, one of the same height
// may start between 95 and 136; a wider gap, as between columns, opens another line.
bool sameLine(const Line& line, const Rect& c) {
  const Rect& p = line.last;
  const double overlap = std::min(p.bottom, c.bottom) - std::max(p.top, c.top);
  if (overlap < 0.5 * std::min(p.height(), c.height())) return false;
  const double m = std::max(p.height(), c.height());
  return c.left >= p.left - 0.5 * m && c.left <= p.right + 3 * m;
}

// Characters are taken in text order and nothing is sorted by position, so the reading order is
// the one the page's text gives. Spaces before the first visible glyph belong to no line.
std::vector<Line> linesOf(const QString& text, const Boxes& boxes) {
  std::vector<Line> lines;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const qsizetype at = qsizetype(i);
    const bool visible = boxes[i] && !isReflowSpace(text[at].unicode());
    if (!visible) {
      // Spaces and box-less characters belong to the line before them.
      if (!lines.empty()) lines.back().end = at + 1;
      continue;
    }
    if (lines.empty() || !sameLine(lines.back(), *boxes[i])) {
      Line line;
      line.start = at;
      lines.push_back(line);
    }
    lines.back().add(*boxes[i]);
    lines.back().end = at + 1;
  }
  return lines;
}

// The longest side of the two lines sets the scale: single letters of 6 by 10 set 12 apart give a
// side of 10, and 12 is within 2.5 times that.
bool stacked(const Line& a, const Line& b) {
  if (a.heights.size() > 2 || b.heights.size() > 2) return false;
  const double side = std::max({a.bounds.width(), a.bounds.height(), b.bounds.width(), b.bounds.height()});
  return std::abs(a.bounds.cx() - b.bounds.cx()) < 0.5 * side &&
         std::abs(a.bounds.cy() - b.bounds.cy()) < 2.5 * side;
}

// Drops runs of three or more stacked one- or two-character lines: text set
// vertically in a margin.
std::vector<Line> withoutVertical(const std::vector<Line>& lines) {
  std::vector<Line> kept;
  size_t i = 0;
  while (i < lines.size()) {
    size_t j = i + 1;
    while (j < lines.size() && stacked(lines[j - 1], lines[j])) ++j;
    if (j - i < 3) {
      for (size_t k = i; k < j; ++k) kept.push_back(lines[k]);
    }
    i = j;
  }
  return kept;
}

// Both ratios must be exceeded, since glyph heights or widths alone shift with the letters a line
// holds. Going from 6 by 10 to 12 by 20 gives 2 for both. The floor of 0.01 keeps the divisor
// above zero.
bool resized(const Line& a, const Line& b) {
  const double ha = a.height(), hb = b.height(), wa = a.width(), wb = b.width();
  return std::max(ha, hb) / std::max(std::min(ha, hb), 0.01) > 1.2 &&
         std::max(wa, wb) / std::max(std::min(wa, wb), 0.01) > 1.1;
}

char16_t lastCharOf(const QString& text, const Line& line) {
  qsizetype k = line.end - 1;
  while (k > line.start && isReflowSpace(text[k].unicode())) --k;
  return text[k].unicode();
}

// A word broken over the two lines: the first ends in a hyphen, the next
// goes on in lower case.
bool breaksAWord(const QString& text, const Line& p, const Line& c) {
  const char16_t last = lastCharOf(text, p);
  const bool hyphen = last == u'-' || last == kHyphen || last == kSoftHyphen || last == kBreakMarker;
  return hyphen && isLowerLetter(text[c.start].unicode());
}

// Looser than breaksAWord: a letter or a comma at the end also leaves the line open. paragraphsOf
// asks this where the next line is no lower and there is no pitch to judge by.
bool runsOn(const QString& text, const Line& p, const Line& c) {
  const char16_t last = lastCharOf(text, p);
  const bool open = last == u'-' || last == kHyphen || last == kSoftHyphen || last == kBreakMarker ||
                    last == u',' || isCasedLetter(last);
  return open && isLowerLetter(text[c.start].unicode());
}

struct Paragraphs {
  std::vector<std::vector<size_t>> lines;
};

// Splits the lines by their vertical step, measured in glyph widths so that large and small type
// compare. `hg` is the page's typical glyph height and serves the indent test.
Paragraphs paragraphsOf(const QString& text, const std::vector<Line>& lines, double hg) {
  auto stepAt = [&](size_t i) {
    const Line& p = lines[i - 1];
    const Line& c = lines[i];
    const double pitch = std::min(c.bounds.top - p.bounds.top, c.bounds.bottom - p.bounds.bottom);
    return pitch / std::max({c.width(), p.width(), 0.01});
  };
  std::vector<double> steps;
  for (size_t i = 1; i < lines.size(); ++i) {
    // A jump to a line no lower, such as the top of a new column, says nothing about the pitch.
    if (!(lines[i].bounds.cy() > lines[i - 1].bounds.cy())) continue;
    const double step = stepAt(i);
    if (step > 0) steps.push_back(step);
  }
  double typical = kDefaultStep;
  qsizetype bestCount = 0;
  // Picks the step with the largest number of steps within 8% of it, the smaller one on a tie.
  // Steps of 2, 8, 2 and 2 give 2, so a paragraph gap starts above 2.4.
  for (const double g : steps) {
    qsizetype count = 0;
    for (const double h : steps) count += std::abs(h - g) <= 0.08 * g ? 1 : 0;
    if (count > bestCount || (count == bestCount && g < typical)) {
      bestCount = count;
      typical = g;
    }
  }
  const double threshold = 1.2 * typical;

  auto breaksBefore = [&](size_t i) {
    const Line& p = lines[i - 1];
    const Line& c = lines[i];
    if (!(c.bounds.cy() > p.bounds.cy())) return resized(c, p) || !runsOn(text, p, c);
    // The line pitch measured against the glyphs' width varies with the
    // letters a line holds; a word broken over the lines is one word unless
    // the gap is plainly a paragraph's.
    const double step = stepAt(i);
    // With a typical step of 2, a step of 3 breaks the paragraph unless a word is split over it;
    // above 4 it breaks even then.
    if (step > threshold && !(breaksAWord(text, p, c) && step <= 2 * typical)) return true;
    if (resized(c, p)) return true;
    if (i + 1 < lines.size()) {
      // An indented first line: set in by more than 0.8 glyph heights while the line after it
      // returns to the old left edge. A block set in as a whole does not return, so this test
      // leaves it joined.
      const Line& n = lines[i + 1];
      if (n.bounds.cy() > c.bounds.cy() && c.bounds.left - p.bounds.left > 0.8 * hg &&
          std::abs(n.bounds.left - p.bounds.left) < 0.5 * hg) {
        return true;
      }
    }
    return false;
  };

  Paragraphs result;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0 || breaksBefore(i)) result.lines.emplace_back();
    result.lines.back().push_back(i);
  }
  return result;
}

// Both lists must grow and shrink together; join drops a hyphen from the two at once.
struct Joined {
  QString text;
  QList<qsizetype> sources;
};

Joined join(const QString& page, const std::vector<Line>& lines, const std::vector<size_t>& paragraph) {
  Joined out;
  // Whether the last character written came from a break marker.
  bool lastFromMarker = false;
  // First character of the previous line's trailing spaces, or -1 when it had none; it becomes the
  // source of the space put between the lines.
  qsizetype previousEndSpace = -1;
  for (size_t k = 0; k < paragraph.size(); ++k) {
    const Line& line = lines[paragraph[k]];
    // The line's own characters, space runs folded, trailing spaces dropped.
    QString own;
    QList<qsizetype> ownSources;
    QList<bool> ownMarkers;
    qsizetype pendingSpace = -1;
    for (qsizetype i = line.start; i < line.end; ++i) {
      const char16_t c = page[i].unicode();
      if (isReflowSpace(c)) {
        if (pendingSpace < 0) pendingSpace = i;
        continue;
      }
      // A space is written once a visible character follows it, so a run at the line's end stays
      // out of the text and is left in `pendingSpace`.
      if (pendingSpace >= 0) {
        own.append(u' ');
        ownSources.append(pendingSpace);
        ownMarkers.append(false);
        pendingSpace = -1;
      }
      own.append(c == kBreakMarker ? QChar(u'-') : QChar(c));
      ownSources.append(i);
      ownMarkers.append(c == kBreakMarker);
    }
    if (k > 0 && !out.text.isEmpty()) {
      const char16_t last = out.text.back().unicode();
      const std::optional<char16_t> before =
          out.text.size() > 1 ? std::optional<char16_t>(out.text[out.text.size() - 2].unicode())
                              : std::nullopt;
      const qsizetype firstSpace = own.indexOf(u' ');
      const QStringView firstWord = QStringView(own).first(firstSpace < 0 ? own.size() : firstSpace);
      const bool startsLower = !own.isEmpty() && isLowerLetter(own[0].unicode());
      if (last == kSoftHyphen) {
        out.text.chop(1);
        out.sources.removeLast();
      } else if (last == u'-' || last == kHyphen) {
        // A printed hyphen may belong to the word, so it stays when the next word has one of its
        // own, as in "well-" and "known-good". A hyphen made from a break marker gets no such
        // benefit. "1990-" and "2000" keep theirs because no letter stands before it.
        const bool compound = !lastFromMarker && firstWord.contains(u'-');
        if (!compound && before && isCasedLetter(*before) && startsLower) {
          out.text.chop(1);
          out.sources.removeLast();
        }
      } else if (last != kEnDash && last != kEmDash) {
        out.text.append(u' ');
        out.sources.append(previousEndSpace);
      }
    }
    out.text.append(own);
    out.sources.append(ownSources);
    if (!ownMarkers.isEmpty()) lastFromMarker = ownMarkers.back();
    previousEndSpace = pendingSpace;
  }
  return out;
}

bool isHeading(const QString& text, const std::vector<Line>& lines, const std::vector<size_t>& paragraph,
               double hg, double wg, double lw) {
  static const QRegularExpression word(QStringLiteral("\\p{L}{3}"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  const QString t = text.trimmed();
  if (t.isEmpty() || QStringView(u".,;:?!").contains(t.back())) return false;
  if (!word.match(t).hasMatch()) return false;
  const bool allLarger = std::all_of(paragraph.begin(), paragraph.end(), [&](size_t i) {
    return lines[i].height() > 1.15 * hg && lines[i].width() > 1.1 * wg;
  });
  if (allLarger) return true;
  // Type of ordinary size needs a single short line: where the median line is 720 wide, 80
  // characters of 6 make 480, which is under 504 and passes.
  return paragraph.size() == 1 && t.size() <= 80 && lines[paragraph[0]].bounds.width() < 0.7 * lw;
}

Rect unionOf(const std::vector<Line>& lines, const std::vector<size_t>& paragraph) {
  Rect all = lines[paragraph[0]].bounds;
  for (const size_t i : paragraph) all = all.united(lines[i].bounds);
  return all;
}

bool isPageNumber(const QString& trimmed) {
  if (trimmed.isEmpty() || trimmed.size() > 4) return false;
  return std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Leaves lower-case letters and digits alone, so spacing and punctuation do not matter when a
// heading is compared with the title.
QString letters(const QString& text) {
  static const QRegularExpression other(QStringLiteral("[^\\p{L}\\p{N}]"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  QString lower = text.toLower();
  lower.remove(other);
  return lower;
}

}  // namespace

bool isReflowSpace(char16_t c) {
  return c == 0x20 || c == u'\n' || c == u'\r' || c == u'\t' || c == 0xA0 || c == 0x2002 || c == 0x2003 ||
         c == 0x2009;
}

QString ReflowSentence::toString() const {
  return QStringLiteral("ReflowSentence(p%1 #%2 [%3, %4) \"%5\")")
      .arg(page)
      .arg(index)
      .arg(start)
      .arg(end)
      .arg(text);
}

QString ReflowBlock::toString() const {
  const QString kind =
      heading ? QStringLiteral("heading %1").arg(align == ReflowAlign::centre ? "centre" : "left")
              : "paragraph";
  return QStringLiteral("ReflowBlock(%1 \"%2\")").arg(kind, text);
}

ReflowPage::ReflowPage(QList<ReflowBlock> blocks, PageGlyphs glyphs)
    : _glyphs(std::move(glyphs)), _blocks(std::move(blocks)) {
  for (const ReflowBlock& block : _blocks) _sentences.append(block.sentences);
}

ReflowPage ReflowPage::withoutTitle(const QString& title, bool* removed) const {
  if (removed) *removed = false;
  const QString key = letters(title);
  if (key.isEmpty()) return *this;
  QList<ReflowBlock> kept;
  bool body = false;
  bool dropped = false;
  for (const ReflowBlock& block : _blocks) {
    // The first block that is not a heading ends the search for good. A leading heading that does
    // not match is kept, and the search goes on past it.
    if (!body && !block.heading) body = true;
    if (!body) {
      const QString own = letters(block.text);
      // The title must contain the heading, not the reverse, so a title split over several
      // headings goes piece by piece.
      if (own.size() > 3 && key.contains(own)) {
        dropped = true;
        continue;
      }
    }
    kept.append(block);
  }
  if (!dropped) return *this;
  if (removed) *removed = true;
  // The sentences are copied with their old `index`, so from here on an index need not equal the
  // position in `sentences()`.
  return ReflowPage(std::move(kept), _glyphs);
}

TextMark ReflowPage::markFor(const ReflowSentence& sentence) const {
  // `start` and `end` count page characters; `textStart` and `textEnd` count within the block's
  // text and would mark another place.
  return markForRange(_glyphs, sentence.start, sentence.end);
}

ReflowPage reflowPage(const PageGlyphs& glyphs) {
  const qsizetype n = glyphs.usableCount();
  const QString& text = glyphs.text;
  const Boxes boxes = readingBoxes(glyphs, n);
  const std::vector<Line> lines = withoutVertical(linesOf(text, boxes));
  if (lines.empty()) return ReflowPage({}, glyphs);

  std::vector<double> heights, widths, lineWidths;
  for (qsizetype i = 0; i < n; ++i) {
    if (!boxes[size_t(i)] || isReflowSpace(text[i].unicode())) continue;
    heights.push_back(boxes[size_t(i)]->height());
    widths.push_back(boxes[size_t(i)]->width());
  }
  for (const Line& line : lines) lineWidths.push_back(line.bounds.width());
  const double hg = median(heights);
  const double wg = median(widths);
  const double lw = median(lineWidths);

  const Paragraphs paragraphs = paragraphsOf(text, lines, hg);
  const size_t count = paragraphs.lines.size();
  std::vector<Joined> joined;
  std::vector<bool> headings;
  for (const auto& paragraph : paragraphs.lines) {
    joined.push_back(join(text, lines, paragraph));
    headings.push_back(isHeading(joined.back().text, lines, paragraph, hg, wg, lw));
  }

  auto alignOf = [&](size_t at) {
    std::optional<Rect> reference;
    // The nearest body paragraph below gives the column to compare with, then the nearest above,
    // and the extent of all lines when there is no body.
    for (size_t k = at + 1; k < count && !reference; ++k) {
      if (!headings[k]) reference = unionOf(lines, paragraphs.lines[k]);
    }
    for (size_t k = at; k-- > 0 && !reference;) {
      if (!headings[k]) reference = unionOf(lines, paragraphs.lines[k]);
    }
    if (!reference) {
      Rect all = lines[0].bounds;
      for (const Line& line : lines) all = all.united(line.bounds);
      reference = all;
    }
    const Rect own = unionOf(lines, paragraphs.lines[at]);
    // The inset of more than a glyph height is needed as well, or a heading as wide as the column
    // would pass. One from 279 to 321 over a body from 0 to 606 is 3 off centre with 48 allowed.
    const bool centred =
        std::abs(own.cx() - reference->cx()) < 0.08 * reference->width() && own.left > reference->left + hg;
    return centred ? ReflowAlign::centre : ReflowAlign::left;
  };

  QList<ReflowBlock> blocks;
  qsizetype counter = 0;
  for (size_t k = 0; k < count; ++k) {
    const QString trimmed = joined[k].text.trimmed();
    if (trimmed.isEmpty()) continue;
    if ((k == 0 || k == count - 1) && isPageNumber(trimmed)) continue;
    ReflowBlock block;
    block.text = joined[k].text;
    block.sources = joined[k].sources;
    block.heading = headings[k];
    block.align = block.heading ? alignOf(k) : ReflowAlign::left;
    const QList<SentenceRange> ranges =
        block.heading ? QList<SentenceRange>{{0, block.text.size()}} : splitSentences(block.text);
    for (const SentenceRange& range : ranges) {
      // Spaces put in between lines have no page character, so the range runs from the first to
      // the last position that has one. A range without any gives no sentence and uses up no
      // number.
      qsizetype u = -1, v = -1;
      for (qsizetype p = range.start; p < range.end; ++p) {
        if (block.sources[p] < 0) continue;
        if (u < 0) u = p;
        v = p;
      }
      if (u < 0) continue;
      block.sentences.append(ReflowSentence{glyphs.page, counter++, block.sources[u], block.sources[v] + 1,
                                            range.start, range.end,
                                            block.text.mid(range.start, range.end - range.start)});
    }
    blocks.append(std::move(block));
  }
  return ReflowPage(std::move(blocks), glyphs);
}

}  // namespace quorvel
