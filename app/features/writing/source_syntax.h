#pragma once

// Stateless reading of LaTeX and Typst source: the highlighted spans of one
// line (headings, citations, comments), the citation keys a source uses and the
// key under a position, the citation text of a key, word counts, the prefix of
// an inline review comment, and near keys by edit distance. Offsets count
// UTF-16 code units from the start of the line given. Nothing here touches the
// service, the editor or the disk; every pattern is compiled once per process.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

#include "models/writing.h"
#include "models/writing_assistant.h"

namespace quorvel {

enum class SourceTokenKind { heading, citation, comment };

struct SourceToken {
  qsizetype start = 0;  // inclusive
  qsizetype end = 0;    // exclusive
  SourceTokenKind kind = SourceTokenKind::citation;

  friend bool operator==(const SourceToken&, const SourceToken&) = default;
};

size_t qHash(const SourceToken& token, size_t seed = 0);

// The key of a citation under a position and where it lies in its line.
struct CitationPosition {
  QString key;
  qsizetype start = 0;  // first code unit of the key
  qsizetype end = 0;    // one past its last

  friend bool operator==(const CitationPosition&, const CitationPosition&) = default;
};

// The spans of one line without its line break: either one heading over the
// code part or the citations in ascending order, then at most one comment to
// the end of the line. Tokens never overlap. Author-year citations such as
// "(Smith, 2020)" are found in every format, plain text included.
QList<SourceToken> tokenizeLine(WritingFormat format, QStringView line);

// Where the line's comment starts, or -1. A LaTeX "%" is a comment unless an
// odd run of backslashes escapes it ("\\%" is a line break, then a comment);
// a Typst "//" right after ":" belongs to a link.
qsizetype commentStart(WritingFormat format, QStringView line);

// The keys a whole source cites, in order of first use, without duplicates;
// commented-out citations are left out. Empty for plain.
QStringList citedKeys(WritingFormat format, QStringView source);

// The citation key lying under `offset` of one line (both ends of the key
// count as under it), or none. Typst references to labels ("@fig:x") are not
// citations. Always none for plain.
std::optional<CitationPosition> citationAt(WritingFormat format, QStringView line, qsizetype offset);

// "\citep{key}" for LaTeX, "@key" for Typst; none for plain, whose caller
// inserts the service's formatted citation instead.
std::optional<QString> citationFor(WritingFormat format, const QString& key);

// The prose words of a LaTeX or Typst source: citations, comments, command
// names and the arguments of structure commands (environments, labels,
// references, inputs, packages) are not words; heading titles are.
qsizetype countWords(WritingFormat format, QStringView source);

// The words of a text with no source syntax (a flattened Plain document).
qsizetype plainWords(QStringView text);

// "% Ada, 7 Mar: " for LaTeX and "// Ada, 7 Mar: " for Typst, the date read
// in English whatever the user's locale; "Member" stands in for a blank name.
// None for plain.
std::optional<QString> commentPrefix(WritingFormat format, const QString& name, const QDateTime& time);

// Levenshtein distance of the two texts with case ignored.
qsizetype editDistance(QStringView a, QStringView b);

// The (at most) three candidates whose keys lie nearest to `query`, nearest
// first; candidates without a key are left out, equal distances keep the
// service's order. No distance is too far.
QList<CiteCandidate> closestCandidates(const QString& query, const QList<CiteCandidate>& candidates);

}  // namespace quorvel
