/*
 * Checks the prices and texts with small JSON catalogues and quotes, parsed by the same fromJson
 * functions that build the real models. Tables of cases cover the prices and the quote labels,
 * while the title, order and review rules are checked by direct calls. The tests share no state,
 * so they can run in any order.
 */
#include "features/compare/compare_texts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel {
namespace {

// The text must be valid JSON, since Json::parse throws on anything else and the test then fails
// before its first check.
CreditCatalogue catalogueOf(const char* json) { return CreditCatalogue::fromJson(Json::parse(json)); }

AnalysisQuote quoteOf(const char* json) { return AnalysisQuote::fromJson(Json::parse(json)); }

TEST(DraftCostTest, PricesByUnitAndPaperCount) {
  // The four entries differ on purpose: a price per paper, a price per run, a fractional price
  // without a unit, and a unit without credits.
  const CreditCatalogue catalogue = catalogueOf(R"({"actions": {
      "analysis.methodology": {"credits": 3, "unit": "paper_batch"},
      "analysis.table": {"credits": 3, "unit": "run"},
      "analysis.gaps": {"credits": 2.9},
      "analysis.agreements": {"unit": "paper_batch"}}})");
  struct Case {
    // Left empty in one case, which must cost 0 just as the catalogue built from "{}" does.
    std::optional<CreditCatalogue> catalogue;
    const char* kind;
    qint64 papers;
    // The fractional 2.9 is expected as 2, so it is cut and not rounded. The unknown kind is
    // expected at 12, the same as "methodology", and not at 0.
    qint64 cost;
  } cases[] = {
      {catalogue, "methodology", 4, 12},  {catalogue, "table", 4, 3},    {catalogue, "gaps", 4, 2},
      {catalogue, "agreements", 4, 0},    {catalogue, "unknown", 4, 12}, {std::nullopt, "table", 4, 0},
      {catalogueOf("{}"), "table", 4, 0},
  };
  for (const Case& c : cases) {
    // The kind is printed on failure because the loop gives every case the same line number.
    EXPECT_EQ(draftKindCost(c.catalogue, QString::fromLatin1(c.kind), c.papers), c.cost) << c.kind;
  }
  // 3 credits for 4 papers make 12, the table adds 3 and the unpriced kind 0.
  EXPECT_EQ(draftTotal(catalogue, {"methodology", "table", "agreements"}, 4), 15);
}

TEST(DraftTextTest, SummaryLines) {
  EXPECT_EQ(draftSummary(3, 4), QStringLiteral("3 ANALYSES · 4 PAPERS"));
  EXPECT_EQ(draftSummary(1, 1), QStringLiteral("1 ANALYSIS · NO PAPERS YET"));
  // Zero takes the plural, and two is the lowest paper count that is shown.
  EXPECT_EQ(draftSummary(0, 2), QStringLiteral("0 ANALYSES · 2 PAPERS"));
}

TEST(DraftTextTest, TitlesStayWithinTheLimit) {
  EXPECT_EQ(draftTitle({}), std::nullopt);
  EXPECT_EQ(draftTitle({"  ", ""}), std::nullopt);
  EXPECT_EQ(draftTitle({" Alone "}), QStringLiteral("Alone"));
  // The blank title is passed over as a name but still counts among the others.
  EXPECT_EQ(draftTitle({"", " Second ", "Third"}), QStringLiteral("Second + 2 more"));

  // 130 characters with a blank where the cut falls: the blank goes.
  const QString long130 = QString(108, 'a') + QStringLiteral("  ") + QString(20, 'b');
  // The suffix takes 9 of the 120 characters, so the cut keeps 110: 108 letters and both blanks,
  // which are then dropped.
  const auto title = draftTitle({long130, "x", "y"});
  ASSERT_TRUE(title);
  EXPECT_EQ(*title, QString(108, 'a') + QChar(0x2026) + QStringLiteral(" + 2 more"));
  EXPECT_LE(title->size(), 120);
  // Without blanks at the cut nothing more is lost: 110 letters, the ellipsis and the 9 of the
  // suffix make exactly 120.
  const auto exact = draftTitle({QString(130, 'c'), "x", "y"});
  EXPECT_EQ(exact->size(), 120);
  EXPECT_TRUE(exact->startsWith(QString(110, 'c') + QChar(0x2026)));
  // A single title has no suffix, so all 120 characters fit uncut.
  EXPECT_EQ(draftTitle({QString(120, 'd')})->size(), 120);
}

TEST(DraftTextTest, KindsKeepDisplayOrder) {
  // The input is in another order and holds an unknown id, which must vanish.
  EXPECT_EQ(orderedKinds({"agreements", "gaps", "methodology", "nonsense"}),
            (QStringList{"methodology", "gaps", "agreements"}));
}

TEST(DraftReviewTest, ReviewOnlyWhenSomethingCannotRunOrCostsMore) {
  const KindQuote four{"methodology", quoteOf(R"({"credits": 4, "can_run": true})")};
  const KindQuote six{"table", quoteOf(R"({"credits": 6, "can_run": true})")};
  const KindQuote blocked{"gaps", quoteOf(R"({"credits": 5, "can_run": false, "reason": "Low balance"})")};
  // 4 and 6 make 10: an estimate of 10 passes, and 9 is already too low.
  EXPECT_FALSE(draftNeedsReview({four, six}, 10));
  EXPECT_TRUE(draftNeedsReview({four, six}, 9));
  // The high estimate rules out the cost, so only the blocked quote can cause this review.
  EXPECT_TRUE(draftNeedsReview({four, blocked}, 100));
  // A catalogue that failed to load estimates 0: any price asks for a look.
  EXPECT_TRUE(draftNeedsReview({four}, 0));
  // A quote without credits counts as 0, which does not exceed an estimate of 0.
  EXPECT_FALSE(draftNeedsReview({KindQuote{"table", quoteOf("{\"can_run\": true}")}}, 0));

  EXPECT_EQ(reviewRunLabel({four, six}), QStringLiteral("Run analyses · 10 CR"));
  // The 5 credits of the blocked quote stay out of the price, though it counts in the "3".
  EXPECT_EQ(reviewRunLabel({four, blocked, six}), QStringLiteral("Run 2 of 3 · 10 CR"));
  const QList<KindQuote> runnable = runnableQuotes({four, blocked, six});
  ASSERT_EQ(runnable.size(), 2);
  EXPECT_EQ(runnable[0].kind, QStringLiteral("methodology"));
  EXPECT_EQ(runnable[1].kind, QStringLiteral("table"));
}

TEST(QuoteTextTest, LinesAndLabels) {
  struct Case {
    const char* quote;
    bool rerun;
    const char* label;
    std::optional<QString> summarize;
  } cases[] = {
      {R"({"credits": 0})", false, "Run analysis", std::nullopt},
      {R"({})", true, "Rerun", std::nullopt},
      {R"({"credits": 9, "summary_credits": 4, "missing_summary_paper_ids": [7]})", false,
       "Run analysis · 9 CR", QStringLiteral("Summarize 1 paper first")},
      {R"({"credits": 9, "summary_credits": 4, "missing_summary_paper_ids": [7, 8, 9]})", true,
       "Rerun · 9 CR", QStringLiteral("Summarize 3 papers first")},
      {R"({"credits": 2, "summary_credits": 0, "missing_summary_paper_ids": [7, 8]})", false,
       "Run analysis · 2 CR", std::nullopt},
  };
  for (const Case& c : cases) {
    const AnalysisQuote quote = quoteOf(c.quote);
    EXPECT_EQ(quoteRunLabel(quote, c.rerun), QString::fromUtf8(c.label)) << c.quote;
    EXPECT_EQ(quoteSummarizeLine(quote), c.summarize) << c.quote;
  }
  EXPECT_EQ(quotePayerLine(quoteOf(R"({"payer_name": "Ada", "balance": 40})")),
            QStringLiteral("Paid by Ada · 40 credits available"));
}

}  // namespace
}  // namespace quorvel
