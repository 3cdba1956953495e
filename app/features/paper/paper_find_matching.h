#pragma once

// Where a text occurs in a paper: one hit per passage, with the matched parts
// of its text. The service finds passages when it can be reached; otherwise
// findInPages searches the text of the open PDF's pages with the rules below.
// Marks count Unicode code points (a surrogate pair is one), as the service's
// do, so both roads give marks the view reads the same way.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

struct PaperFindHit {
  std::optional<qint64> page;  // 1-based page of the PDF
  std::optional<QString> section;
  QString snippet;
  // Each normally [start, end) in code points of `snippet`.
  QList<QList<qint64>> marks;

  // The texts the marks cover, in the marks' order; a mark with fewer than two
  // numbers, or one that covers nothing, gives none.
  [[nodiscard]] QStringList terms() const;
  friend bool operator==(const PaperFindHit&, const PaperFindHit&) = default;
};

struct PaperFindResult {
  qint64 count = 0;  // occurrences, not hits
  QList<PaperFindHit> hits;
  bool failed = false;
};

// The terms of a local find: the text between the quotes of a query wrapped
// in straight double quotes (spaces kept), else its words. Empty terms are
// dropped.
QStringList findTerms(const QString& query);

// One hit per page (page numbers from 1) on which every term occurs, ignoring
// case; its marks are the distinct spans of all terms' matches, sorted by
// start. `query` is trimmed and not empty. Pure: safe on any thread.
PaperFindResult findInPages(const QStringList& pages, const QString& query);

// The number of code points in `text` before the UTF-16 position `unit`.
qint64 codePointsBefore(const QString& text, qsizetype unit);

}  // namespace quorvel
