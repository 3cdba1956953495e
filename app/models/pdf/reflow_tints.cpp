/*
 * Works out which marks lie over each page character and turns the answer into runs of sentence
 * text that share one look. PageTints::of does the geometry once per page and stores a list of
 * marks per character; the free functions below only read those lists. Two kinds of index are in
 * use: textStart and textEnd count units of the block's text and reach a page character through
 * block.sources, while start and end are used directly as page character indexes. Mixing them up
 * still compiles but picks the wrong marks.
 */
#include "models/pdf/reflow_tints.h"

#include <vector>

#include "models/pdf/mark_shapes.h"

namespace quorvel {

namespace {

bool tints(const QString& kind) {
  return kind == u"highlight" || kind == u"note" || kind == u"underline" || kind == u"strike";
}

// Two absent marks count as the same, so neighbouring plain characters join into one run in
// spansOf.
bool sameMark(const std::optional<ReflowMark>& a, const std::optional<ReflowMark>& b) {
  if (!a || !b) return !a && !b;
  return a->id == b->id;
}

QString idOf(const std::optional<ReflowMark>& mark) { return mark ? mark->id : QStringLiteral("none"); }

}  // namespace

ReflowMark ReflowMark::of(const AnnotationMark& mark, bool mine) {
  return ReflowMark{mark.id(),      mark.kind(), mark.colourKey(), markRects(mark, mark.page()),
                    mark.hasNote(), mine};
}

QString ReflowMark::toString() const {
  return QStringLiteral("ReflowMark(%1, %2, %3)").arg(id, kind, colourKey);
}

QString ReflowSpan::toString() const {
  return QStringLiteral("ReflowSpan(\"%1\", %2, %3)").arg(text, idOf(fill), idOf(line));
}

PageTints PageTints::of(const PageGlyphs& glyphs, const QList<ReflowMark>& marks) {
  const int r = normaliseRotation(glyphs.rotation);
  const double W = glyphs.pageSize.width();
  const double H = glyphs.pageSize.height();
  struct Drawn {
    const ReflowMark* mark;
    std::vector<Box> boxes;
  };
  std::vector<Drawn> drawn;
  for (const ReflowMark& mark : marks) {
    if (!tints(mark.kind)) continue;
    Drawn entry{&mark, {}};
    // Boxes are turned into pixels here, once per mark, so the character loop below only compares
    // numbers.
    for (const Box& box : mark.rects) entry.boxes.push_back(normToPixels(box, r, W, H));
    drawn.push_back(std::move(entry));
  }
  PageTints result;
  const qsizetype n = glyphs.usableCount();
  // Sized before the page check, so size() matches the usable characters even when every entry
  // stays empty.
  result._entries.resize(size_t(n));
  if (!(W > 0) || !(H > 0)) return result;
  for (qsizetype i = 0; i < n; ++i) {
    const QRectF& rect = glyphs.rects[i];
    // Such a character keeps no entry at all, which differs from an empty list (a character with a
    // box but no mark). spansOf bridges only the former.
    if (!(rect.width() > 0) || !(rect.height() > 0)) continue;
    const QPointF centre = rect.center();
    QList<ReflowMark> covering;
    for (const Drawn& entry : drawn) {
      for (const Box& box : entry.boxes) {
        // The centre decides: a character from x 100 to 110 has its centre at 105, so a box ending
        // at 104 leaves it out.
        if (box.x <= centre.x() && centre.x() <= box.right() && box.y <= centre.y() &&
            centre.y() <= box.bottom()) {
          covering.append(*entry.mark);
          // One hit is enough; without this a mark with two overlapping boxes would be listed
          // twice.
          break;
        }
      }
    }
    result._entries[size_t(i)] = std::move(covering);
  }
  return result;
}

std::optional<ReflowMark> PageTints::fillAt(qsizetype i) const {
  if (!covered(i)) return std::nullopt;
  const QList<ReflowMark>& list = *entry(i);
  // Walks backwards so the last mark wins. For highlight, underline, note in that order, fillAt
  // gives the note and lineAt the underline.
  for (qsizetype k = list.size(); k-- > 0;) {
    if (list[k].fills()) return list[k];
  }
  return std::nullopt;
}

std::optional<ReflowMark> PageTints::lineAt(qsizetype i) const {
  if (!covered(i)) return std::nullopt;
  const QList<ReflowMark>& list = *entry(i);
  for (qsizetype k = list.size(); k-- > 0;) {
    if (list[k].lines()) return list[k];
  }
  return std::nullopt;
}

QList<ReflowSpan> spansOf(const ReflowBlock& block, const ReflowSentence& sentence, const PageTints& tints) {
  const qsizetype from = sentence.textStart;
  const qsizetype k = sentence.textEnd - sentence.textStart;
  if (k <= 0) return {};
  std::vector<bool> covered(static_cast<size_t>(k), false);
  std::vector<std::optional<ReflowMark>> fill(static_cast<size_t>(k)), line(static_cast<size_t>(k));
  for (qsizetype p = 0; p < k; ++p) {
    // Positions without a page character give -1 and stay uncovered, to be looked at again in the
    // gap step.
    const qsizetype s = block.sources.value(from + p, -1);
    if (s < 0 || !tints.covered(s)) continue;
    covered[size_t(p)] = true;
    fill[size_t(p)] = tints.fillAt(s);
    line[size_t(p)] = tints.lineAt(s);
  }
  // An uncovered gap between two covered characters of the same mark (the
  // space between two lines) takes that mark, so the mark stays unbroken.
  std::vector<qsizetype> before(static_cast<size_t>(k), -1), after(static_cast<size_t>(k), -1);
  for (qsizetype p = 0, last = -1; p < k; ++p) {
    before[size_t(p)] = last;
    if (covered[size_t(p)]) last = p;
  }
  for (qsizetype p = k - 1, next = -1; p >= 0; --p) {
    after[size_t(p)] = next;
    if (covered[size_t(p)]) next = p;
  }
  for (qsizetype p = 0; p < k; ++p) {
    // A gap at either end of the sentence lacks a neighbour on one side and stays plain.
    if (covered[size_t(p)] || before[size_t(p)] < 0 || after[size_t(p)] < 0) continue;
    const size_t b = size_t(before[size_t(p)]);
    const size_t a = size_t(after[size_t(p)]);
    // Both neighbours are covered positions, so a bridged value never feeds another. A, gap, A
    // becomes A throughout; A, gap, B leaves the gap plain.
    if (fill[b] && sameMark(fill[b], fill[a])) fill[size_t(p)] = fill[b];
    if (line[b] && sameMark(line[b], line[a])) line[size_t(p)] = line[b];
  }
  QList<ReflowSpan> spans;
  qsizetype runStart = 0;
  // Runs to k inclusive so the last run is closed too. Looks A A - - B give spans 0 to 2, 2 to 4
  // and 4 to 5.
  for (qsizetype p = 1; p <= k; ++p) {
    if (p < k && sameMark(fill[size_t(p)], fill[size_t(runStart)]) &&
        sameMark(line[size_t(p)], line[size_t(runStart)])) {
      continue;
    }
    spans.append(ReflowSpan{block.text.mid(from + runStart, p - runStart), fill[size_t(runStart)],
                            line[size_t(runStart)]});
    runStart = p;
  }
  return spans;
}

bool spansHaveNote(const QList<ReflowSpan>& spans) {
  for (const ReflowSpan& span : spans) {
    if ((span.fill && span.fill->hasNote) || (span.line && span.line->hasNote)) return true;
  }
  return false;
}

std::optional<ReflowMark> ownHighlight(const ReflowSentence& sentence, const PageTints& tints) {
  // The earliest character decides, then the earliest mark in its list, the reverse of the order
  // fillAt uses.
  for (qsizetype i = sentence.start; i < sentence.end; ++i) {
    if (!tints.covered(i)) continue;
    for (const ReflowMark& mark : *tints.entry(i)) {
      if (mark.mine && mark.kind == u"highlight") return mark;
    }
  }
  return std::nullopt;
}

std::optional<ReflowSentence> sentenceWithMark(const ReflowPage& page, const PageTints& tints,
                                               const QString& markId) {
  // A mark that runs over several sentences gives the first of them in the page's list.
  for (const ReflowSentence& sentence : page.sentences()) {
    for (qsizetype i = sentence.start; i < sentence.end; ++i) {
      if (!tints.covered(i)) continue;
      for (const ReflowMark& mark : *tints.entry(i)) {
        if (mark.id == markId) return sentence;
      }
    }
  }
  return std::nullopt;
}

}  // namespace quorvel
