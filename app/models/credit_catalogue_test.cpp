/*
 * Checks the price catalogue by feeding small JSON texts through fromJson and comparing the costs
 * and quotes that come out. The cases cover good input, defaults for absent or unusable values,
 * entries left out one by one, and answers refused whole. Most tests loop over a table and print
 * the JSON of a failing row. kPrices is shared by the reading and quoting tests, so changing one
 * of its numbers shifts expected totals in both.
 */
#include "models/credit_catalogue.h"
#include "models/json_helpers.h"

#include <gtest/gtest.h>

#include "models/paper.h"

namespace quorvel {
namespace {

CreditCatalogue catalogueOf(const char* json) { return CreditCatalogue::fromJson(Json::parse(json)); }

// Only the text extraction is page-banded; the other actions are flat. Two of the four passes
// carry no credits to read, one for lack of the key and one for being plain text, and reading has
// to skip both.
const char* const kPrices = R"({
  "actions": {"paper.extract_text": {"credits": 10, "unit": "page_band"}, "paper.references": {"credits": 20},
              "paper.summarize": {"credits": 60}, "paper.summarize_brief": {"credits": 25},
              "paper.summarize_deep": {"credits": 90}, "paper.index": {"credits": 30},
              "paper.figures_tables": {"credits": 7, "unit": "flat"}},
  "page_band_size": 20, "low_balance_share": 0.2,
  "passes": [{"credits": 300}, {"name": "x"}, "not an object", {"credits": 900}]})";

TEST(CreditCatalogueTest, ReadsPricesBandSharesAndPasses) {
  const auto catalogue = catalogueOf(kPrices);
  EXPECT_TRUE(catalogue.hasFullPaperPrice());
  // 10 + 20 + 60 + 30: one band of text, references, the standard summary and the index. The
  // brief, deep and figures prices stay out of it.
  EXPECT_EQ(catalogue.paper(), 120);
  EXPECT_EQ(catalogue.price(QStringLiteral("paper.figures_tables")), 7);
  EXPECT_EQ(catalogue.lowBalanceShare(), 0.2);
  EXPECT_EQ(catalogue.passes(), (QList<qint64>{300, 900}));
  EXPECT_EQ(catalogue.largestPass(), 900);
}

// An object without keys runs through every lookup, while a list returns before any of them; both
// have to end in the same defaults.
TEST(CreditCatalogueTest, AnEmptyCatalogueCostsNothing) {
  for (const char* json : {"{}", R"(["not", "an", "object"])"}) {
    const auto catalogue = catalogueOf(json);
    EXPECT_EQ(catalogue.costOf(QStringLiteral("paper.index")), 0) << json;
    EXPECT_EQ(catalogue.paper(), 0) << json;
    EXPECT_FALSE(catalogue.hasFullPaperPrice()) << json;
    // The defaults are written out as numbers here, so changing the constants in the header makes
    // this test fail.
    EXPECT_EQ(catalogue.pageBandSize(), 20) << json;
    EXPECT_EQ(catalogue.lowBalanceShare(), 0.15) << json;
    EXPECT_EQ(catalogue.largestPass(), 0) << json;
  }
}

TEST(CreditCatalogueTest, TheLowBalanceShareIsPositiveAndFinite) {
  // The share is pasted into the JSON as it stands, so the row with inner quotes arrives as text
  // and 0.3 as a number. Zero, a negative number, unreadable text and null all have to give the
  // default.
  const struct {
    const char* share;
    double expected;
  } cases[] = {{R"("0.2")", 0.2}, {"0.3", 0.3},       {"0", 0.15},
               {"-0.1", 0.15},    {R"("abc")", 0.15}, {"null", 0.15}};
  for (const auto& each : cases) {
    // The joined string is a temporary that lives until the whole statement ends, so its c_str()
    // stays valid while catalogueOf parses it.
    const auto catalogue = catalogueOf((std::string(R"({"low_balance_share": )") + each.share + "}").c_str());
    EXPECT_EQ(catalogue.lowBalanceShare(), each.expected) << each.share;
  }
}

// At 5 credits a band of 20 pages, 45 pages start three bands and cost 15, while exactly 40 fill
// two and cost 10. The rows at 20 and 21 pages pin the step between one band and two, and 0 pages
// or no count still pay for one.
TEST(CreditCatalogueTest, PageBandedPricesCountStartedBands) {
  const struct {
    const char* json;
    std::optional<qint64> pages;
    qint64 cost;
  } cases[] = {
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5}}, "page_band_size": 20})", 45, 15},
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5}}, "page_band_size": 20})", 40, 10},
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5}}, "page_band_size": 20})", 21, 10},
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5}}, "page_band_size": 20})", 20, 5},
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5}}, "page_band_size": 20})", 0, 5},
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5}}, "page_band_size": 20})", std::nullopt, 5},
      // Its own band wins; a band of 0 falls back to the catalogue's, and a
      // catalogue band below 1 to 20.
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5, "band_pages": 10}}})", 21, 15},
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5, "band_pages": 0}}, "page_band_size": 30})",
       31, 10},
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5, "band_pages": 0}}, "page_band_size": 0})", 21,
       10},
      {R"({"actions": {"a": {"unit": "page_band", "credits": 5}}, "page_band_size": -4})", 41, 15},
      // Flat and per-thousand-words prices ignore the pages.
      {R"({"actions": {"a": {"unit": "flat", "credits": 5}}})", 200, 5},
      {R"({"actions": {"a": {"credits": 5}}})", 200, 5},
      {R"({"actions": {"a": {"unit": "thousand_words", "credits": 5}}})", 200, 5},
  };
  for (const auto& each : cases) {
    // A missing page count is printed as -1, which keeps that row apart from the one with 0 pages.
    EXPECT_EQ(catalogueOf(each.json).costOf(QStringLiteral("a"), each.pages), each.cost)
        << each.json << " pages " << each.pages.value_or(-1);
  }
}

// Separates three outcomes: credits that are null or absent leave the action priced at 0, a number
// too large leaves it unpriced, and a bare number is taken as a flat price.
TEST(CreditCatalogueTest, AbsentCreditsCostNothingAndANumberBeyondRangeLeavesTheActionOut) {
  const auto catalogue = catalogueOf(R"({
    "actions": {"paper.extract_text": {"credits": 10}, "paper.references": {"credits": null},
                "paper.summarize": {"unit": "paper"}, "paper.index": 30, "big": {"credits": 1e300},
                "skipped": "x"}})");
  EXPECT_TRUE(catalogue.isPriced(QStringLiteral("paper.references")));
  EXPECT_EQ(catalogue.costOf(QStringLiteral("paper.references")), 0) << "null reads as absent";
  EXPECT_EQ(catalogue.costOf(QStringLiteral("paper.index"), 90), 30) << "a bare number is a flat price";
  EXPECT_FALSE(catalogue.isPriced(QStringLiteral("big")));
  // Text in place of a whole price is skipped quietly; text in place of the credits inside a price
  // object throws instead, as the refusal test shows.
  EXPECT_FALSE(catalogue.isPriced(QStringLiteral("skipped")));
  EXPECT_TRUE(catalogue.isPriced(QStringLiteral("paper.summarize")));
  EXPECT_EQ(catalogue.costOf(QStringLiteral("paper.summarize")), 0);
  EXPECT_TRUE(catalogue.hasFullPaperPrice());
  // 10 for the text and 30 for the index; references and summary are priced but add 0, which is
  // why hasFullPaperPrice holds as well.
  EXPECT_EQ(catalogue.paper(), 40);
  // The answer's order, not a hash's.
  EXPECT_EQ(catalogue.actions(),
            (QList<QString>{"paper.extract_text", "paper.references", "paper.summarize", "paper.index"}));
}

// A catalogue with a price, a band or a pass that is not a number, or passes
// that are not a list, is refused whole: no price of 0 and no missing
// action passes for the service's word.
TEST(CreditCatalogueTest, ABrokenAnswerIsRefusedWhole) {
  // Each row has one value of the wrong type. In the last row a good pass comes before the broken
  // one, so a pass already read must not save the answer.
  const char* broken[] = {
      R"({"actions": {"paper.index": {"credits": "20"}}})",
      R"({"actions": {"paper.index": {"credits": [20]}}})",
      R"({"actions": {"paper.extract_text": {"unit": "page_band", "credits": 5, "band_pages": "20"}}})",
      R"({"page_band_size": "20"})",
      R"({"page_band_size": true})",
      R"({"passes": {"credits": 300}})",
      R"({"passes": "300"})",
      R"({"passes": [{"credits": 300}, {"credits": "900"}]})",
  };
  for (const char* json : broken) EXPECT_THROW(catalogueOf(json), JsonTypeError) << json;
  // Absent and null stay what they were: defaults.
  const auto defaults = catalogueOf(R"({"page_band_size": null, "passes": null})");
  EXPECT_EQ(defaults.pageBandSize(), CreditCatalogue::kDefaultPageBand);
  EXPECT_TRUE(defaults.passes().isEmpty());
}

// Each expected sum is written in the order text, references, summary, index, with the parts not
// due left out. A status that is absent counts as pending, so the first row pays for all four.
TEST(CreditCatalogueTest, QuotesWhatAPaperStillNeeds) {
  const auto catalogue = catalogueOf(kPrices);
  const struct {
    const char* paper;
    std::optional<QuoteSettings> settings;
    qint64 quote;
  } cases[] = {
      // 45 pages are three bands of text, then references, summary and index.
      {R"({"id": 1, "has_file": true, "page_count": 45})", std::nullopt, 30 + 20 + 60 + 30},
      {R"({"id": 1, "has_file": true, "parsing_status": "failed", "summarization_status": "completed",
           "index_status": "completed"})",
       std::nullopt, 10 + 20},
      // Without its file only the summary and the index are due.
      {R"({"id": 1, "has_file": false, "parsing_status": "pending"})", std::nullopt, 60 + 30},
      // Brief drops the references whatever the settings say; deep prices its own summary.
      {R"({"id": 1, "has_file": true})", QuoteSettings{QStringLiteral("brief"), true}, 10 + 25 + 30},
      {R"({"id": 1, "has_file": true})", QuoteSettings{QStringLiteral("deep"), false}, 10 + 90 + 30},
      {R"({"id": 1, "has_file": true})", QuoteSettings{QStringLiteral("unknown"), true}, 10 + 20 + 60 + 30},
      {R"({"id": 1, "has_file": true, "parsing_status": "completed", "summarization_status": "completed",
           "index_status": "done"})",
       std::nullopt, 0},
  };
  for (const auto& each : cases) {
    // Rows without a page_count pay for one band of text, hence 10 where the 45-page paper pays
    // 30.
    EXPECT_EQ(catalogue.quoteForPaper(Paper::fromJson(Json::parse(each.paper)), each.settings), each.quote)
        << each.paper;
  }
  // The standard upload is 10 + 20 + 60 + 30. Turning references off takes away 20, brief gives 10
  // + 25 + 30 although references are asked for, and deep swaps the 60 for 90.
  EXPECT_EQ(catalogue.quoteForUpload(QStringLiteral("standard")), 120);
  EXPECT_EQ(catalogue.quoteForUpload(QStringLiteral("standard"), false), 100);
  EXPECT_EQ(catalogue.quoteForUpload(QStringLiteral("brief"), true), 65);
  EXPECT_EQ(catalogue.quoteForUpload(QStringLiteral("deep")), 150);
}

}  // namespace
}  // namespace quorvel
