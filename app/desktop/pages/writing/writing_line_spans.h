#pragma once

// How one line of the source editor is cut into coloured stretches: the
// line's syntax tokens and its find matches are cut at every edge, and each
// stretch between two neighbouring edges takes the first token covering it
// and whether a match covers it. One sort of the edges and one sweep, so a
// line of millions of code units with thousands of citations and matches
// costs a few milliseconds on every keystroke.

#include <QList>

#include <optional>
#include <utility>

#include "features/writing/source_syntax.h"

namespace quorvel {

struct LineSpan {
  qsizetype start = 0;  // inclusive
  qsizetype end = 0;    // exclusive
  // The first token of the line's list covering the stretch, if any.
  std::optional<SourceTokenKind> token;
  // Whether a find match covers the stretch.
  bool found = false;

  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// The stretches of a line of `length` code units that a token or a match
// covers, in order. The cuts are 0, `length` and every edge of `tokens` and
// `found` (half-open ranges of code units); an empty range cuts but covers
// nothing.
QList<LineSpan> lineSpans(qsizetype length, const QList<SourceToken>& tokens,
                          const QList<std::pair<qsizetype, qsizetype>>& found);

}  // namespace quorvel
