/*
 * Checks the local find from query to marks, then its two helpers on their own. The table of
 * LocalCase rows drives findInPages through one parameterized test, which compares the occurrence
 * count, the pages hit and the marks of the first hit. The remaining tests call findTerms and
 * PaperFindHit::terms directly, the latter with malformed marks that findInPages would not
 * produce.
 */
#include "features/paper/paper_find_matching.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct LocalCase {
  const char* name;
  QStringList pages;
  QString query;
  qint64 count;
  QList<qint64> hitPages;
  // Marks of the first hit only; those of later hits are checked through count alone.
  QList<QList<qint64>> firstMarks;
};

class LocalFind : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalFind, FindsTheTermsOfEachPage) {
  const LocalCase& c = GetParam();
  const PaperFindResult result = findInPages(c.pages, c.query);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.count, c.count);
  QList<qint64> pages;
  for (const PaperFindHit& hit : result.hits) {
    // A hit without a page would show up as -1 and fail the comparison, as page numbers start at
    // 1.
    pages.append(hit.page.value_or(-1));
    EXPECT_FALSE(hit.section);
  }
  EXPECT_EQ(pages, c.hitPages);
  // Rows that expect no hits stop here, because first() needs a non-empty list.
  if (!result.hits.isEmpty()) {
    EXPECT_EQ(result.hits.first().marks, c.firstMarks);
    EXPECT_EQ(result.hits.first().snippet, c.pages[result.hits.first().page.value() - 1]);
  }
}

const QString kPhrase = QStringLiteral("the DEEP Learning age");
// "learning" covers 0 to 8 and "deep" 12 to 16, so both words occur here but the phrase does not.
const QString kScattered = QStringLiteral("learning is deep");

// Count adds up the marks of all pages: the two words occur once on each of two pages, which gives
// 4. The last argument turns each row's name into the test's name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalFind,
    ::testing::Values(
        LocalCase{"QuotedPhraseOnlyWhereThePhraseIs",
                  {kScattered, kPhrase},
                  "\"deep learning\"",
                  1,
                  {2},
                  {{4, 17}}},
        LocalCase{
            "WordsAnywhereOnThePage", {kScattered, kPhrase}, "deep learning", 4, {1, 2}, {{0, 8}, {12, 16}}},
        LocalCase{"EveryTermMustBeOnThePage",
                  {kScattered, QStringLiteral("deep water")},
                  "deep learning",
                  2,
                  {1},
                  {{0, 8}, {12, 16}}},
        LocalCase{"TwoQuotesAloneHaveNoTerms", {QStringLiteral("\"\" quoted")}, "\"\"", 0, {}, {}},
        LocalCase{"ALoneQuoteIsAPlainTerm", {QStringLiteral("say \"hi")}, "\"", 1, {1}, {{4, 5}}},
        LocalCase{"RepeatedWordAndPrefix",
                  {QStringLiteral("Data and data in a database")},
                  "data",
                  3,
                  {1},
                  {{0, 4}, {9, 13}, {19, 23}}},
        // U+1D400 is two UTF-16 units but one code point.
        LocalCase{"SurrogatePairCountsOnce",
                  {QString::fromUtf8("\xF0\x9D\x90\x80 x data")},
                  "data",
                  1,
                  {1},
                  {{4, 8}}},
        LocalCase{"NoCharacterIsAPattern", {QStringLiteral("a.b and axb")}, "a.b", 1, {1}, {{0, 3}}},
        // The same span from two terms is one mark; overlapping spans stay two.
        LocalCase{"SharedSpansOnceOverlapsTwice",
                  {QStringLiteral("database")},
                  "data DATA ata",
                  2,
                  {1},
                  {{0, 4}, {1, 4}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FindTerms, QuotesKeepSpacesElseWordsSplitOnAnyWhiteSpace) {
  EXPECT_EQ(findTerms(QStringLiteral("\"deep  learning\"")), QStringList{QStringLiteral("deep  learning")});
  EXPECT_EQ(findTerms(QStringLiteral("deep \t learning")),
            (QStringList{QStringLiteral("deep"), QStringLiteral("learning")}));
  EXPECT_EQ(findTerms(QStringLiteral("\"open")), QStringList{QStringLiteral("\"open")});
  EXPECT_TRUE(findTerms(QStringLiteral("\"\"")).isEmpty());
}

TEST(PaperFindHitTerms, ReadsCodePointSpansAndDropsWhatCoversNothing) {
  PaperFindHit hit;
  hit.snippet = QString::fromUtf8("\xF0\x9D\x90\x80 alpha beta");  // one code point, then text
  // The snippet has 12 code points. {5, 3} and {5} give nothing, {40, 50} is clamped to 12..12 and
  // gives nothing, and {-3, 1} becomes 0..1, the surrogate pair. The repeated {2, 7} gives "alpha"
  // a second time, since terms() does not remove duplicates.
  hit.marks = {{2, 7}, {5, 3}, {5}, {8, 12}, {40, 50}, {-3, 1}, {2, 7}};
  EXPECT_EQ(hit.terms(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"),
                                      QString::fromUtf8("\xF0\x9D\x90\x80"), QStringLiteral("alpha")}));
}

}  // namespace
}  // namespace quorvel
