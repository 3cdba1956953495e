/*
 * Checks both forms of an answer against exact strings. The Markdown table turns each row's JSON
 * into citations, runs toInsertMarkdown once and compares the text and the paper ids. The
 * clipboard test uses one list of four citations, each with a different set of fields.
 */
#include "models/answer_text.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

// Wraps the JSON in a shared pointer, so the tests can write citations as plain brace lists.
AskCitation citation(Json json) { return AskCitation::fromJson(shareJson(std::move(json))); }

struct MarkdownCase {
  const char* name;
  QString text;
  // Held as JSON and turned into citations in the test body, so a row can leave out any field it
  // wants to test as missing.
  QList<Json> citations;
  QString markdown;
  QStringList paperIds;
};

class InsertMarkdownTest : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(InsertMarkdownTest, RewritesMarkerRuns) {
  const MarkdownCase& c = GetParam();
  QList<AskCitation> citations;
  for (const Json& json : c.citations) citations << citation(json);
  const InsertMarkdown out = toInsertMarkdown(c.text, citations);
  EXPECT_EQ(out.markdown, c.markdown);
  EXPECT_EQ(out.paperIds, c.paperIds);
}

// Marker and paper id differ on purpose, so output that used the marker number as the paper would
// fail.
const Json p12{{"marker", 1}, {"paper_id", 12}};
const Json p15{{"marker", 2}, {"paper_id", 15}};

// In "A [4] [5] end" no citation has marker 4 and the one with marker 5 names no paper, so the
// whole run goes and "A end" remains. In "[2] x [1] y [2]" paper 15 is written twice but listed
// once, ahead of 12, because it is cited first.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertMarkdownTest,
    ::testing::Values(
        MarkdownCase{
            "TwoPapersOneRun", "Claim [1] [2].", {p12, p15}, "Claim [@paper:12; @paper:15].", {"12", "15"}},
        MarkdownCase{"NoSourceVanishesWithItsBlank", "Claim [No source].", {}, "Claim.", {}},
        MarkdownCase{"RemovedPaperVanishes",
                     "A [1] and B [2].",
                     {p12, Json{{"marker", 2}, {"paper_id", 15}, {"openable", false}}},
                     "A [@paper:12] and B.",
                     {"12"}},
        MarkdownCase{"SamePaperTwiceInARunOnce",
                     "A [1][3].",
                     {p12, Json{{"marker", 3}, {"paper_id", 12}}},
                     "A [@paper:12].",
                     {"12"}},
        MarkdownCase{
            "UnknownNumberAndMissingPaperVanish", "A [4] [5] end", {Json{{"marker", 5}}}, "A end", {}},
        MarkdownCase{"OrderOfFirstCitationAcrossRuns",
                     "[2] x [1] y [2]",
                     {p12, p15},
                     "[@paper:15] x [@paper:12] y [@paper:15]",
                     {"15", "12"}},
        MarkdownCase{"LaterCitationOfANumberWins",
                     "A [1]",
                     {p12, Json{{"marker", 1}, {"paper_id", 99}}},
                     "A [@paper:99]",
                     {"99"}},
        MarkdownCase{"HugeNumberIsNoCitation", "A [99999999999999999999999].", {p12}, "A.", {}},
        MarkdownCase{"TrimmedAtBothEnds", "  [No source] Text [1]  ", {p12}, "Text [@paper:12]", {"12"}}),
    test::CaseName());

TEST(AnswerForClipboard, BareTextWithoutCitationsAndASourcesBlockWithThem) {
  EXPECT_EQ(answerForClipboard("Plain [1].", {}), "Plain [1].");
  const QList<AskCitation> citations{
      citation({{"marker", 1},
                {"paper_title", "Graphs"},
                {"first_author", "Ada"},
                {"year", 2019},
                {"page", 4},
                {"quote", "q one"}}),
      citation(
          {{"marker", 2}, {"paper_title", "Trees"}, {"is_abstract", true}, {"page", 9}, {"quote", "q2"}}),
      citation({{"marker", 3}, {"paper_title", "Nets"}, {"year", 2001}, {"quote", ""}}),
      citation({{"marker", 4}, {"paper_title", "Maps"}, {"first_author", ""}, {"quote", "m"}})};
  // The text mentions only [1] and [2], yet four sources are expected, because the block follows
  // the citation list and not the markers. Source 2 shows "abstract" despite its page 9, source 3
  // keeps its empty quotation marks, and the empty author of source 4 adds no comma.
  EXPECT_EQ(answerForClipboard("Text [1] [2].", citations),
            "Text [1] [2].\n\nSources\n"
            "[1] Graphs, Ada 2019, p. 4: \"q one\"\n"
            "[2] Trees, abstract: \"q2\"\n"
            "[3] Nets, 2001, page unknown: \"\"\n"
            "[4] Maps, page unknown: \"m\"");
}

}  // namespace
}  // namespace quorvel
