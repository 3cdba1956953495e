/*
 * Matches quoted passages and search terms against a page by comparing squeezed copies of both and
 * turning each hit back into page indices through the map that squeezeText builds. locateTerms and
 * locatePassage search the squeezed page directly. locatePassageRanges asks locatePassage first
 * and keeps that answer as its fallback, then tries to cover the passage with whole page lines,
 * calling locatePassage again inside each chosen line. No state outlives a call, and a passage
 * that can't be found gives an empty result.
 */
#include "models/pdf/passage_locator.h"

#include <QSet>

#include <algorithm>

#include "models/pdf/text_anchor.h"

namespace quorvel {

namespace {

// Fewer letters and digits than this match too much by chance.
constexpr qsizetype minimumLength = 12;
// Beyond these, line matching costs more than it can find.
constexpr qsizetype lineMatchLimit = 5000;
constexpr qsizetype lineCountLimit = 513;

// Shared by the squeezing and by leadOf and trailOf, so what those two return is exactly the edge
// text that squeezing drops.
bool isWordUnit(QChar c) { return c.isLetterOrNumber(); }

// Text before the first letter or digit, leading white space removed.
QString leadOf(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && !isWordUnit(text[i])) ++i;
  qsizetype from = 0;
  while (from < i && isTextSpace(text[from].unicode())) ++from;
  // White space between the punctuation and the first word stays: " - word" gives "- ", which then
  // matches only a page with the same space there.
  return text.mid(from, i - from);
}

// Text after the last letter or digit, trailing white space removed.
QString trailOf(const QString& text) {
  qsizetype i = text.size();
  while (i > 0 && !isWordUnit(text[i - 1])) --i;
  qsizetype to = text.size();
  while (to > i && isTextSpace(text[to - 1].unicode())) --to;
  return text.mid(i, to - i);
}

QString trimEnd(QString text) {
  qsizetype to = text.size();
  while (to > 0 && isTextSpace(text[to - 1].unicode())) --to;
  text.truncate(to);
  return text;
}

QString trimStart(const QString& text) {
  qsizetype from = 0;
  while (from < text.size() && isTextSpace(text[from].unicode())) ++from;
  return text.mid(from);
}

}  // namespace

// Keeps text and map the same length, which lets callers index map with any position found in
// text. "A-b" gives text "ab" and map {0, 2}.
SqueezedText squeezeText(const QString& text) {
  SqueezedText squeezed;
  squeezed.text.reserve(text.size());
  squeezed.map.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Each unit on its own: a surrogate half is never a letter, so characters
    // beyond the Basic Multilingual Plane drop out on both sides alike.
    const QString lowered = QString(text[i]).toLower();
    if (!std::any_of(lowered.begin(), lowered.end(), isWordUnit)) continue;
    squeezed.text.append(lowered);
    // Lowering one unit may yield several; each of them points back to the same source unit, or
    // later map entries would shift.
    for (qsizetype k = 0; k < lowered.size(); ++k) squeezed.map.append(i);
  }
  return squeezed;
}

QList<TextRange> locateTerms(const QString& pageText, const QList<QString>& terms) {
  const SqueezedText page = squeezeText(pageText);
  QList<TextRange> found;
  QSet<QPair<qsizetype, qsizetype>> seen;
  for (const QString& term : terms) {
    const QString t = squeezeText(term).text;
    // An empty needle is found at every position and would advance the search by zero, so the loop
    // below would never end.
    if (t.isEmpty()) continue;
    // The search resumes after the whole hit, so "aa" is found once in "aaa".
    for (qsizetype a = page.text.indexOf(t); a >= 0; a = page.text.indexOf(t, a + t.size())) {
      // The end comes from the last matched unit plus one, not from the first unit of what
      // follows, so punctuation and spaces after the hit stay out while those inside it are
      // covered.
      const TextRange range{page.map[a], page.map[a + t.size() - 1] + 1};
      // Different terms can squeeze to the same text, as "data set" and "DATASET" do, and would
      // report the same range twice.
      if (seen.contains({range.start, range.end})) continue;
      seen.insert({range.start, range.end});
      found.append(range);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
  return found;
}

std::optional<TextRange> locatePassage(const QString& pageText, const QString& passage) {
  const SqueezedText page = squeezeText(pageText);
  const QString p = squeezeText(passage).text;
  const qsizetype whole = p.size();
  for (const qsizetype k : {whole, qsizetype(160), qsizetype(80), qsizetype(40), qsizetype(24)}) {
    // A step longer than the passage shrinks to the whole of it: with 139 letters and digits the
    // tries are 139, 139 again, then 80, 40 and 24.
    const qsizetype n = std::min(k, whole);
    if (n < minimumLength) continue;
    const qsizetype a = page.text.indexOf(QStringView(p).left(n));
    if (a < 0) continue;
    qsizetype start = page.map[a];
    qsizetype end = page.map[a + n - 1] + 1;
    // A prefix ends somewhere inside the passage, so the passage's outer punctuation says nothing
    // about its edges; only a whole match is widened.
    if (n == whole) {
      // Take the quotation marks, brackets and stops that hug the words on both
      // sides when the page has the same ones there.
      const QString lead = leadOf(passage);
      const QString trail = trailOf(passage);
      // The comparison is exact, so a curly quotation mark on the page doesn't match a straight
      // one in the passage. The size test keeps the start index from going below zero.
      if (!lead.isEmpty() && start >= lead.size() &&
          QStringView(pageText).mid(start - lead.size(), lead.size()) == lead) {
        start -= lead.size();
      }
      if (!trail.isEmpty() && end + trail.size() <= pageText.size() &&
          QStringView(pageText).mid(end, trail.size()) == trail) {
        end += trail.size();
      }
    }
    return TextRange{start, end};
  }
  return std::nullopt;
}

QList<TextRange> locatePassageRanges(const QString& pageText, const QString& passage) {
  const SqueezedText p = squeezeText(passage);
  const qsizetype total = p.text.size();
  const auto whole = locatePassage(pageText, passage);
  QList<TextRange> fallback;
  if (whole) fallback.append(*whole);
  if (total < minimumLength || total > lineMatchLimit) return fallback;
  const SqueezedText page = squeezeText(pageText);
  // A passage that is on the page in one piece has already been found whole by locatePassage.
  if (page.text.contains(p.text)) return fallback;

  // A non-empty page line: offset is its start in the page text, flat its squeezed text.
  struct Line {
    qsizetype offset;
    QString text;
    QString flat;
  };
  QList<Line> lines;
  for (qsizetype i = 0; i < pageText.size();) {
    if (pageText[i] == u'\r' || pageText[i] == u'\n') {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < pageText.size() && pageText[j] != u'\r' && pageText[j] != u'\n') ++j;
    const QString text = pageText.mid(i, j - i);
    lines.append(Line{i, text, squeezeText(text).text});
    // The limit counts non-empty lines and stops at the 513th, so pages of up to 512 are matched.
    if (lines.size() >= lineCountLimit) return fallback;
    i = j;
  }

  QList<bool> used(lines.size(), false);
  QList<TextRange> ranges;
  // Position in the squeezed passage; everything before it is already covered by chosen lines.
  qsizetype a = 0;
  while (a < total) {
    qsizetype longest = -1;
    qsizetype chosen = -1;
    int atLongest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QString& flat = lines[i].flat;
      // A line serves once. Lines under the minimum are passed over, since locatePassage would
      // refuse them below.
      if (used[i] || flat.size() < minimumLength) continue;
      // Near the end of the passage mid returns fewer units than asked for, so a line that is
      // longer than the rest never fits.
      if (QStringView(p.text).mid(a, flat.size()) != flat) continue;
      if (flat.size() > longest) {
        longest = flat.size();
        chosen = i;
        atLongest = 1;
      } else if (flat.size() == longest) {
        ++atLongest;
      }
    }
    // No line fits here, or two equal lines do and either could be meant.
    if (chosen < 0 || atLongest > 1) break;
    const Line& line = lines[chosen];
    const qsizetype b = a + longest;
    const qsizetype sectionStart = p.map[a];
    const qsizetype sectionEnd = p.map[b - 1] + 1;
    const QString section = passage.mid(sectionStart, sectionEnd - sectionStart);
    // The gaps are the passage text between this section and its neighbouring letters or digits,
    // or the passage's edge. Trimming the side next to the section leaves the punctuation nearest
    // to it.
    const qsizetype gapBeforeStart = a == 0 ? 0 : p.map[a - 1] + 1;
    const QString gapBefore = trimEnd(passage.mid(gapBeforeStart, sectionStart - gapBeforeStart));
    const qsizetype gapAfterEnd = b == total ? passage.size() : p.map[b];
    const QString gapAfter = trimStart(passage.mid(sectionEnd, gapAfterEnd - sectionEnd));
    const QString lead = leadOf(line.text);
    const QString trail = trailOf(line.text);
    // Counts outwards from the words how much punctuation the line and the passage share, so the
    // piece carries only marks found in both. A line ending in "quote," keeps its comma when the
    // passage goes on with ", the".
    qsizetype l = 0;
    while (l < lead.size() && l < gapBefore.size() &&
           lead[lead.size() - 1 - l] == gapBefore[gapBefore.size() - 1 - l]) {
      ++l;
    }
    qsizetype m = 0;
    while (m < trail.size() && m < gapAfter.size() && trail[m] == gapAfter[m]) ++m;
    const QString piece = lead.right(l) + section + trail.left(m);
    const auto r = locatePassage(line.text, piece);
    if (!r) break;
    // The hit is relative to the line, so the line's offset moves it into page indices.
    ranges.append(TextRange{line.offset + r->start, line.offset + r->end});
    used[chosen] = true;
    a = b;
  }
  // A walk that stopped early is dropped altogether; its partial ranges are not returned.
  if (a == total && ranges.size() >= 2) {
    // Ranges were gathered in passage order; callers get them in page order.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TextRange& x, const TextRange& y) { return x.start < y.start; });
    return ranges;
  }
  return fallback;
}

}  // namespace quorvel
