#include "desktop/pages/writing/writing_line_spans.h"

#include <algorithm>
#include <set>
#include <vector>

namespace quorvel {

QList<LineSpan> lineSpans(qsizetype length, const QList<SourceToken>& tokens,
                          const QList<std::pair<qsizetype, qsizetype>>& found) {
  std::vector<qsizetype> cuts;
  cuts.reserve(2 + 2 * (tokens.size() + found.size()));
  cuts.push_back(0);
  cuts.push_back(length);
  for (const SourceToken& token : tokens) {
    cuts.push_back(token.start);
    cuts.push_back(token.end);
  }
  for (const auto& [start, end] : found) {
    cuts.push_back(start);
    cuts.push_back(end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  // A range covers the stretch from cut `a` to the next cut exactly when it
  // starts at or before `a` and ends after it, since its end is a cut too.
  // Only non-empty ranges ever cover; their starts and ends are swept in
  // order beside the cuts.
  std::vector<std::pair<qsizetype, qsizetype>> tokenStarts;  // (start, index)
  std::vector<std::pair<qsizetype, qsizetype>> tokenEnds;    // (end, index)
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    if (tokens[i].start >= tokens[i].end) continue;
    tokenStarts.emplace_back(tokens[i].start, i);
    tokenEnds.emplace_back(tokens[i].end, i);
  }
  std::vector<qsizetype> foundStarts;
  std::vector<qsizetype> foundEnds;
  for (const auto& [start, end] : found) {
    if (start >= end) continue;
    foundStarts.push_back(start);
    foundEnds.push_back(end);
  }
  std::sort(tokenStarts.begin(), tokenStarts.end());
  std::sort(tokenEnds.begin(), tokenEnds.end());
  std::sort(foundStarts.begin(), foundStarts.end());
  std::sort(foundEnds.begin(), foundEnds.end());

  // The tokens covering the current stretch by their place in the list:
  // the first of them colours it. The line's tokens never overlap, so this
  // holds at most one in practice.
  std::set<qsizetype> covering;
  size_t nextTokenStart = 0;
  size_t nextTokenEnd = 0;
  size_t startedMatches = 0;
  size_t endedMatches = 0;
  QList<LineSpan> out;
  for (size_t c = 0; c + 1 < cuts.size(); ++c) {
    const qsizetype a = cuts[c];
    for (; nextTokenStart < tokenStarts.size() && tokenStarts[nextTokenStart].first <= a; ++nextTokenStart)
      covering.insert(tokenStarts[nextTokenStart].second);
    for (; nextTokenEnd < tokenEnds.size() && tokenEnds[nextTokenEnd].first <= a; ++nextTokenEnd)
      covering.erase(tokenEnds[nextTokenEnd].second);
    while (startedMatches < foundStarts.size() && foundStarts[startedMatches] <= a) ++startedMatches;
    while (endedMatches < foundEnds.size() && foundEnds[endedMatches] <= a) ++endedMatches;
    LineSpan span{a, cuts[c + 1], std::nullopt, startedMatches > endedMatches};
    if (!covering.empty()) span.token = tokens[*covering.begin()].kind;
    if (span.token || span.found) out << span;
  }
  return out;
}

}  // namespace quorvel
