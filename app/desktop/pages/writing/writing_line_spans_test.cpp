// The stretches of a line against a plain reference: every stretch between
// two neighbouring edges is checked against every token and every match.

#include "desktop/pages/writing/writing_line_spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quorvel {
namespace {

using SpanRanges = QList<std::pair<qsizetype, qsizetype>>;

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds `PrintTo` by the argument's
// namespace, `quorvel`. A stretch without a token prints as -1, which keeps it apart from a kind
// whose value is 0.
void PrintTo(const LineSpan& span, std::ostream* out) {
  *out << "[" << span.start << ", " << span.end << ") token " << (span.token ? int(*span.token) : -1)
       << (span.found ? " found" : "");
}

namespace {

// Works out the same answer as `lineSpans` without its sweep: for each stretch it walks the whole
// token list and the whole match list. Keep it this plain, since a shortcut shared with the tested
// code could hide the same mistake in both.
QList<LineSpan> referenceLineSpans(qsizetype length, const QList<SourceToken>& tokens,
                                   const SpanRanges& found) {
  // For an empty line both cuts are 0 and collapse to one below, so no stretch is left and the
  // result is empty.
  QList<qsizetype> cuts{0, length};
  for (const SourceToken& token : tokens) cuts << token.start << token.end;
  for (const auto& range : found) cuts << range.first << range.second;
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  QList<LineSpan> out;
  for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
    LineSpan span{cuts[i], cuts[i + 1]};
    for (const SourceToken& token : tokens) {
      // Both comparisons allow equality, so a range that is exactly the stretch covers it. An
      // empty or reversed range never passes, because unique sorted cuts make each stretch at
      // least one unit long. The `break` keeps the first covering token of the list.
      if (token.start <= span.start && token.end >= span.end) {
        span.token = token.kind;
        break;
      }
    }
    span.found = std::any_of(found.begin(), found.end(), [&](const auto& range) {
      return range.first <= span.start && range.second >= span.end;
    });
    if (span.token || span.found) out << span;
  }
  return out;
}

// Where `needle` occurs in `line`, as the find matches of that line.
SpanRanges occurrencesIn(const QString& line, const QString& needle) {
  SpanRanges out;
  // The search resumes one unit after each hit, not after its end, so overlapping occurrences are
  // found as well.
  for (qsizetype at = line.indexOf(needle); at >= 0; at = line.indexOf(needle, at + 1))
    out << std::pair{at, at + needle.size()};
  return out;
}

struct SpanCase {
  const char* name;
  WritingFormat format;
  QString line;
  SpanRanges found;
  // An empty list means "not spelled out": such a case is held against the reference alone.
  QList<LineSpan> expected;  // checked as well when given
};

TEST(WritingLineSpans, MatchesTheReferenceOverLinesOfTokensAndMatches) {
  using K = SourceTokenKind;
  // The two citations begin at 5 and 20 and the percent sign stands at 30. So the match {3, 9}
  // crosses an edge, {0, 40} runs on past the percent sign, and "ab" lies at 12 to 14, inside the
  // first citation.
  const QString cited = QStringLiteral("flow \\citep{ab} and \\cite{cd} % gone \\cite{ef}");
  // Offsets count UTF-16 units: the first emoji takes 8 and 9, so the match {8, 9} below covers
  // only its first half.
  const QString wide = QStringLiteral("Ünïcödé 😀 \\citep{key😀} naïve % café");
  const SpanCase cases[] = {
      {"an empty line", WritingFormat::latex, QString(), {}, {}},
      {"an empty line with an empty match", WritingFormat::latex, QString(), {{0, 0}}, {}},
      {"no tokens, no matches", WritingFormat::latex, QStringLiteral("plain words only"), {}, {}},
      {"a heading", WritingFormat::latex, QStringLiteral("\\section{Flow}"), {}, {}},
      {"a match inside a citation",
       WritingFormat::latex,
       cited,
       occurrencesIn(cited, QStringLiteral("ab")),
       {}},
      {"a match across a citation's edge", WritingFormat::latex, cited, {{3, 9}}, {}},
      {"a match from the start past the comment", WritingFormat::latex, cited, {{0, 40}}, {}},
      {"matches at both ends of the line",
       WritingFormat::latex,
       cited,
       {{0, 1}, {cited.size() - 1, cited.size()}},
       {}},
      {"an empty match at a token edge", WritingFormat::latex, cited, {{5, 5}}, {}},
      {"a match over the whole line",
       WritingFormat::typst,
       QStringLiteral("= Heading @key // note"),
       {{0, 22}},
       {}},
      {"touching matches", WritingFormat::latex, cited, {{0, 5}, {5, 12}, {12, 13}}, {}},
      {"multi-byte text with a citation and a comment",
       WritingFormat::latex,
       wide,
       occurrencesIn(wide, QStringLiteral("😀")),
       {}},
      {"a match of one surrogate half", WritingFormat::latex, wide, {{8, 9}}, {}},
      {"spelled out: a citation split by a match",
       WritingFormat::latex,
       QStringLiteral("a \\cite{xy} b"),
       {{8, 9}},
       {{2, 8, K::citation, false}, {8, 9, K::citation, true}, {9, 11, K::citation, false}}},
  };
  for (const SpanCase& c : cases) {
    const QList<SourceToken> tokens = tokenizeLine(c.format, c.line);
    const QList<LineSpan> spans = lineSpans(c.line.size(), tokens, c.found);
    EXPECT_EQ(spans, referenceLineSpans(c.line.size(), tokens, c.found)) << c.name;
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(spans, c.expected) << c.name;
    }
  }
}

// SpanRanges the tokenizer never makes still follow the rule: the first token of
// the list covering a stretch colours it, empty and reversed ranges cut but
// cover nothing, and ranges past the end still cut.
TEST(WritingLineSpans, MatchesTheReferenceOverArbitraryRanges) {
  using K = SourceTokenKind;
  // Both tokens cover 2 to 8; the comment wins there because it is listed first, although the
  // heading starts earlier.
  EXPECT_EQ(
      lineSpans(10, {{2, 8, K::comment}, {0, 10, K::heading}}, {}),
      (QList<LineSpan>{{0, 2, K::heading, false}, {2, 8, K::comment, false}, {8, 10, K::heading, false}}));
  // The fixed seed repeats the same draws on each run with a given standard library, so the round
  // number in a failure leads back to its input.
  std::mt19937 random(87);
  const K kinds[] = {K::heading, K::citation, K::comment};
  for (int round = 0; round < 2000; ++round) {
    const qsizetype length = std::uniform_int_distribution<qsizetype>(0, 24)(random);
    // Edges may fall up to two units outside the line, and start and end are drawn independently,
    // so reversed, empty, negative and overlong ranges all can occur.
    std::uniform_int_distribution<qsizetype> edge(-2, length + 2);
    QList<SourceToken> tokens;
    SpanRanges found;
    for (int i = std::uniform_int_distribution<int>(0, 5)(random); i > 0; --i)
      tokens << SourceToken{edge(random), edge(random), kinds[random() % 3]};
    for (int i = std::uniform_int_distribution<int>(0, 5)(random); i > 0; --i)
      found << std::pair{edge(random), edge(random)};
    ASSERT_EQ(lineSpans(length, tokens, found), referenceLineSpans(length, tokens, found))
        << "round " << round;
  }
}

}  // namespace
}  // namespace quorvel
