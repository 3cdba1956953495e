/*
 * Pins the small rules behind the paper detail pane: counts, tab keys, copied links, openable
 * addresses, grid columns, the summary's language and the words shown when there is no summary.
 * The cases pass plain values or JSON to functions and compare what comes back. Table-driven cases
 * stream their input into the failure message, so a failing row names itself. The cases share no
 * state.
 */
#include <gtest/gtest.h>

#include "desktop/pages/paper_detail/paper_detail_pane.h"
#include "desktop/pages/paper_detail/paper_header.h"
#include "desktop/pages/paper_detail/paper_metadata_tab.h"
#include "desktop/pages/paper_detail/paper_summary_text.h"
#include "test_support.h"

namespace quorvel {
namespace {

// One decimal shows from 1000 to below 10000 and none from there on. 9999 is still in the decimal
// range and rounds up, so it reads 10.0k while 10000 reads 10k. A million gets no larger unit and
// stays 1000k.
TEST(PaperDetailTextTest, CountsShowCompactAroundTheThousands) {
  const std::pair<qint64, const char*> cases[] = {{0, "0"},       {999, "999"},      {1000, "1.0k"},
                                                  {1234, "1.2k"}, {9999, "10.0k"},   {10000, "10k"},
                                                  {12345, "12k"}, {1000000, "1000k"}};
  for (const auto& [count, shown] : cases)
    EXPECT_EQ(compactCount(count), QString::fromLatin1(shown)) << count;
}

TEST(PaperDetailTextTest, RouteKeysNameTheirTabAndAnythingElseIsTheSummary) {
  for (PaperTab tab : kPaperTabs)
    EXPECT_EQ(paperTabFromKey(paperTabKey(tab)), tab) << paperTabLabel(tab).toStdString();
  EXPECT_EQ(paperTabKey(PaperTab::exhibits), QStringLiteral("media"));
  // The enum's name is not a key: the tab travels as media, so this text falls back to the
  // summary.
  EXPECT_EQ(paperTabFromKey(QStringLiteral("exhibits")), PaperTab::summary);
  EXPECT_EQ(paperTabFromKey(QStringLiteral("nonsense")), PaperTab::summary);
  EXPECT_EQ(paperTabFromKey(std::nullopt), PaperTab::summary);
}

TEST(PaperDetailTextTest, TheCopiedLinkNamesProjectPaperAndTab) {
  // The base's trailing slash must not double, and the space in the project id is percent-encoded
  // as %20.
  EXPECT_EQ(paperLink("https://app.example/", "p 1", 42, QStringLiteral("original")),
            "https://app.example/workspace/p%201/library?paper=42&tab=original");
  EXPECT_EQ(paperLink("https://app.example", "p1", 42, std::nullopt),
            "https://app.example/workspace/p1/library?paper=42");
}

TEST(PaperDetailTextTest, OnlyWebAddressesFromTheRecordOpen) {
  const std::pair<const char*, bool> cases[] = {{"https://doi.org/10.1000/xyz", true},
                                                {"http://example.org/paper", true},
                                                {"HTTPS://Example.org", true},
                                                {"javascript:alert(1)", false},
                                                {"file:///etc/passwd", false},
                                                {"ftp://example.org/x", false},
                                                {"mailto:a@b.org", false},
                                                {"not an address", false},
                                                {"", false},
                                                {"https://", false}};
  for (const auto& [text, opens] : cases)
    EXPECT_EQ(openableAddress(QString::fromLatin1(text)).has_value(), opens) << text;
  EXPECT_FALSE(openableAddress(std::nullopt));
}

TEST(PaperDetailTextTest, GridsTakeTheirColumnsFromTheWidth) {
  struct Case {
    double width;
    int fields, stats, sources;
  };
  // The smallest widths hold the floor of one column, so these grids do not drop to zero. The
  // three counts step on their own: from 1000 to 1140 just the source rows grow, from 2 to 3.
  const Case cases[] = {{1000, 4, 6, 2}, {480, 2, 4, 1}, {200, 1, 1, 1}, {90, 1, 1, 1},
                        {500, 2, 4, 1},  {800, 3, 6, 2}, {1140, 4, 6, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(recordGridColumns(c.width), c.fields) << c.width;
    EXPECT_EQ(statsTilesPerRow(c.width), c.stats) << c.width;
    EXPECT_EQ(sourceRowsPerLine(c.width), c.sources) << c.width;
  }
}

// Wraps literal JSON the way PaperSummaries takes it, so the cases below can state just the fields
// they need.
PaperSummaries summaries(Json json) { return PaperSummaries(shareJson(std::move(json))); }

TEST(PaperDetailTextTest, TheSummaryLanguageFollowsTheChoiceThenThePreferenceThenEnglish) {
  const Json en = {{"language", "en"}, {"overview", "E"}};
  const Json ja = {{"language", "ja"}, {"language_name", "Japanese"}, {"overview", "J"}};
  const Json de = {{"language", "de"}, {"language_name", "German"}, {"overview", "D"}};
  {
    SCOPED_TRACE("preferred language without a summary is offered, English shows");
    const auto s = summaries({{"preferred_language", "fr"}, {"paper_language", "en"}, {"summaries", {en}}});
    const SummaryChoice c = chooseSummary(s, std::nullopt);
    EXPECT_EQ(c.language, "en");
    EXPECT_FALSE(c.translated);
    EXPECT_EQ(c.suggestions, QList<QString>{"fr"});
  }
  {
    SCOPED_TRACE("the preferred translation shows and is the fallback");
    const auto s =
        summaries({{"preferred_language", "ja"}, {"paper_language", "de"}, {"summaries", {en, de, ja}}});
    const SummaryChoice c = chooseSummary(s, std::nullopt);
    EXPECT_EQ(c.language, "ja");
    ASSERT_TRUE(c.translated);
    // An index into the summaries list, not a count: en is 0, de is 1 and ja is 2.
    EXPECT_EQ(*c.translated, 2);
    EXPECT_EQ(c.fallback, 2);
    EXPECT_TRUE(c.suggestions.isEmpty()) << "languages with a summary are not offered";
  }
  {
    SCOPED_TRACE("a choice wins; choosing English shows no translation");
    const auto s = summaries({{"preferred_language", "ja"}, {"summaries", {en, de, ja}}});
    EXPECT_EQ(chooseSummary(s, QStringLiteral("de")).translated, 1);
    EXPECT_FALSE(chooseSummary(s, QStringLiteral("en")).translated);
  }
  {
    SCOPED_TRACE("no summaries part");
    const SummaryChoice c = chooseSummary(std::nullopt, std::nullopt);
    EXPECT_EQ(c.language, "en");
    EXPECT_TRUE(c.suggestions.isEmpty());
    EXPECT_FALSE(c.fallback);
  }
}

TEST(PaperDetailTextTest, LanguageNamesComeFromTheTableOrTheCode) {
  EXPECT_EQ(languageName("JA"), "Japanese");
  EXPECT_EQ(languageName("xx"), "XX");
  EXPECT_EQ(languageName(""), "");
  // The code follows the name in lower case; with no code the label is empty, even though a name
  // is given.
  EXPECT_EQ(languageLabel("Japanese", "JA"), "Japanese (ja)");
  EXPECT_EQ(languageLabel("English", ""), "");
}

TEST(PaperDetailTextTest, TheNoSummaryViewFollowsTheProcessingState) {
  const auto paper = [](Json json) { return Paper::fromJson(std::move(json)); };
  {
    // A completed status without a summary is not treated as a failure: processing is offered at
    // its price.
    const auto w = noSummaryWords(
        paper({{"id", 1}, {"has_file", true}, {"summarization_status", "completed"}}), std::nullopt, 12);
    EXPECT_EQ(w.title, "No summary yet");
    EXPECT_EQ(w.button, "Process · 12 CR");
  }
  {
    const auto w = noSummaryWords(paper({{"id", 1}, {"has_file", true}}), std::nullopt, std::nullopt);
    EXPECT_EQ(w.button, "Process") << "no price known";
  }
  {
    // A text of blanks counts as none, so the general sentence shows. The retry button carries no
    // price although 12 is passed.
    const auto w = noSummaryWords(paper({{"id", 1}, {"has_file", true}, {"summarization_status", "failed"}}),
                                  QStringLiteral("  "), 12);
    EXPECT_EQ(w.title, "Processing failed");
    EXPECT_EQ(w.text, "The paper could not be read.");
    EXPECT_EQ(w.button, "Try again");
  }
  {
    const auto w = noSummaryWords(paper({{"id", 1},
                                         {"has_file", true},
                                         {"summarization_status", "pending"},
                                         {"summarization_stage", "queued"}}),
                                  std::nullopt, 12);
    EXPECT_EQ(w.title, "Processing this paper");
    EXPECT_EQ(w.text, "Now: queued. The summary appears here when it is ready.");
    EXPECT_FALSE(w.progress) << "a queued paper has no progress bar";
    // While the paper is being processed, this view offers no second start.
    EXPECT_TRUE(w.button.isEmpty());
  }
}

}  // namespace
}  // namespace quorvel
