/*
 * Cuts a text into three parts around a match, found either by searching the text or from ranges
 * given with it. Only the search shortens the text.
 */
#include "features/search/search_snippet.h"

#include <algorithm>

namespace quorvel {

namespace {

constexpr qsizetype kBefore = 48;
constexpr qsizetype kAfter = 70;
const QString kEllipsis = QStringLiteral("\u2026");

}  // namespace

QString SearchSnippet::toString() const {
  return QStringLiteral("SearchSnippet(") + before + u'|' + match + u'|' + after + u')';
}

std::optional<SearchSnippet> snippetOf(const QString& text, const QString& query) {
  const QString needle = query.trimmed();
  if (needle.isEmpty()) return std::nullopt;
  // Found in the text itself, case-insensitively, so the position needs no
  // mapping back from a lower-cased copy whose length may differ.
  const qsizetype i = text.indexOf(needle, 0, Qt::CaseInsensitive);
  if (i < 0) return std::nullopt;
  const qsizetype end = std::min(text.size(), i + needle.size());
  SearchSnippet snippet;
  // A match at 60 keeps characters 12 to 59 behind an ellipsis; at 48 the whole start fits uncut.
  snippet.before = i - kBefore > 0 ? kEllipsis + text.mid(i - kBefore, kBefore) : text.left(i);
  snippet.match = text.mid(i, end - i);
  snippet.after = end + kAfter < text.size() ? text.mid(end, kAfter) + kEllipsis : text.mid(end);
  return snippet;
}

SearchSnippet snippetFromMarks(const QString& text, const QList<QList<qint64>>& marks) {
  // Without a usable range the full text is kept as the part before, with an empty match.
  if (marks.isEmpty() || marks.first().isEmpty()) return {text, {}, {}};
  const QList<qint64>& mark = marks.first();
  const qint64 length = text.size();
  const qint64 start = std::clamp<qint64>(mark[0], 0, length);
  // Never before the start: [5,2] gives an empty match at 5, as does [5] alone.
  const qint64 end = std::clamp<qint64>(mark.size() > 1 ? mark[1] : start, start, length);
  return {text.left(start), text.mid(start, end - start), text.mid(end)};
}

}  // namespace quorvel
