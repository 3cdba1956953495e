/*
 * Finds the places where a query occurs in page text and converts them to marks counted in code
 * points. findInPages splits the query with findTerms, collects UTF-16 spans for each term, drops
 * pages that lack one, and passes the remaining spans through codePointsBefore.
 * PaperFindHit::terms goes the other way, cutting the marked texts out of a snippet. No state is
 * kept between calls.
 */
#include "features/paper/paper_find_matching.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace quorvel {

QStringList PaperFindHit::terms() const {
  const QList<uint> points = snippet.toUcs4();
  const auto length = static_cast<qint64>(points.size());
  QStringList out;
  for (const QList<qint64>& mark : marks) {
    if (mark.size() < 2) continue;
    const qint64 start = std::clamp<qint64>(mark[0], 0, length);
    // The end is clamped from start upwards, so a reversed mark such as {5, 3} becomes 5..5 and is
    // dropped as empty.
    const qint64 end = std::clamp<qint64>(mark[1], start, length);
    if (end <= start) continue;
    const auto* first = reinterpret_cast<const char32_t*>(points.constData()) + start;
    out.append(QString::fromUcs4(first, static_cast<qsizetype>(end - start)));
  }
  return out;
}

QStringList findTerms(const QString& query) {
  QStringList terms;
  // The size check stops a lone quote from serving as both the opening and the closing one; it
  // falls through and becomes a plain term.
  if (query.size() >= 2 && query.startsWith(u'"') && query.endsWith(u'"')) {
    terms.append(query.mid(1, query.size() - 2));
  } else {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    terms = query.split(space);
  }
  terms.removeIf([](const QString& term) { return term.isEmpty(); });
  return terms;
}

qint64 codePointsBefore(const QString& text, qsizetype unit) {
  qint64 points = 0;
  const qsizetype end = std::min(unit, text.size());
  for (qsizetype i = 0; i < end; ++i) {
    // A low surrogate that follows a high one ends the same code point.
    if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) continue;
    ++points;
  }
  return points;
}

PaperFindResult findInPages(const QStringList& pages, const QString& query) {
  PaperFindResult result;
  const QStringList terms = findTerms(query);
  if (terms.isEmpty()) return result;

  for (qsizetype index = 0; index < pages.size(); ++index) {
    const QString& text = pages[index];
    QList<std::pair<qsizetype, qsizetype>> spans;
    bool everyTerm = true;
    for (const QString& term : terms) {
      bool found = false;
      // The search resumes after the whole match, so "aa" is found once in "aaa". An empty term
      // would never advance, which is why findTerms must drop them.
      for (qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
           at = text.indexOf(term, at + term.size(), Qt::CaseInsensitive)) {
        spans.append({at, at + term.size()});
        found = true;
      }
      if (!found) {
        everyTerm = false;
        break;
      }
    }
    if (!everyTerm) continue;
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(spans.begin(), spans.end());
    spans.erase(std::unique(spans.begin(), spans.end()), spans.end());

    PaperFindHit hit;
    hit.page = index + 1;
    hit.snippet = text;
    hit.marks.reserve(spans.size());
    for (const auto& [start, end] : spans) {
      hit.marks.append(QList<qint64>{codePointsBefore(text, start), codePointsBefore(text, end)});
    }
    result.count += static_cast<qint64>(hit.marks.size());
    result.hits.append(std::move(hit));
  }
  return result;
}

}  // namespace quorvel
