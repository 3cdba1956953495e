#pragma once

// The text shown under a search result: what comes before the match, the
// match and what follows, cut around the first match of a plain text or
// around the first range the service marked.

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

struct SearchSnippet {
  QString before;
  QString match;
  QString after;

  bool operator==(const SearchSnippet&) const = default;
  // "SearchSnippet(before|match|after)".
  [[nodiscard]] QString toString() const;
};

// Around the first case-insensitive match of the trimmed query: up to 48
// characters before it and 70 after, "…" where the text was cut. None for an
// empty query or no match.
std::optional<SearchSnippet> snippetOf(const QString& text, const QString& query);

// Around the first of the service's [start, end] ranges, clamped to the text.
SearchSnippet snippetFromMarks(const QString& text, const QList<QList<qint64>>& marks);

}  // namespace quorvel
