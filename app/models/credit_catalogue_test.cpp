#include "models/credit_catalogue.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(CreditCatalogueTest, PricesAFullPaperFromItsFourActions) {
  const auto catalogue = CreditCatalogue::fromJson(Json::parse(R"({
    "actions": {"paper.extract_text": {"credits": 10, "unit": "paper"}, "paper.references": {"credits": 20},
                "paper.summarize": {"credits": 60}, "paper.index": 30, "paper.figures_tables": {"credits": 7}},
    "page_band_size": 25, "low_balance_share": 0.2})"));
  EXPECT_TRUE(catalogue.hasFullPaperPrice());
  EXPECT_EQ(catalogue.paper(), 120);
  EXPECT_EQ(catalogue.price(QStringLiteral("paper.figures_tables")), 7);
  EXPECT_EQ(catalogue.pageBandSize(), 25);
  EXPECT_EQ(catalogue.lowBalanceShare(), 0.2);
}

TEST(CreditCatalogueTest, MissingOrUnreadablePricesLeaveTheActionUnpriced) {
  const auto catalogue = CreditCatalogue::fromJson(Json::parse(R"({
    "actions": {"paper.extract_text": {"credits": 10}, "paper.references": {"credits": "20"},
                "paper.summarize": {"unit": "paper"}, "paper.index": {"credits": 30}}})"));
  EXPECT_FALSE(catalogue.hasFullPaperPrice());
  EXPECT_FALSE(catalogue.isPriced(QStringLiteral("paper.references")));
  EXPECT_EQ(catalogue.paper(), 40);
  EXPECT_EQ(catalogue.pageBandSize(), 20);
  EXPECT_FALSE(catalogue.lowBalanceShare());

  // Numbers past the integer range price nothing and keep the default band.
  const auto huge = CreditCatalogue::fromJson(Json::parse(R"({
    "actions": {"paper.extract_text": {"credits": 1e300}, "paper.index": -1e300, "paper.summarize": 60.7},
    "page_band_size": 1e300})"));
  EXPECT_FALSE(huge.isPriced(QStringLiteral("paper.extract_text")));
  EXPECT_FALSE(huge.isPriced(QStringLiteral("paper.index")));
  EXPECT_TRUE(huge.isPriced(QStringLiteral("paper.summarize")));
  EXPECT_EQ(huge.pageBandSize(), 20);

  const auto empty = CreditCatalogue::fromJson(Json::parse(R"(["not", "an", "object"])"));
  EXPECT_FALSE(empty.hasFullPaperPrice());
  EXPECT_EQ(empty.paper(), 0);
}

}  // namespace
}  // namespace quorvel
