/*
 * Checks the price list and Lab pool builders against literal JSON, from full objects down to
 * empty ones. The inputs include entries of the wrong type, zero and negative numbers and absent
 * fields, because the result depends on telling these apart.
 */
#include "models/price_list.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

TEST(PriceList, ReadsGroupsRowsAndVariants) {
  // The 5 among the groups and the "x" among the variants are not objects and are skipped, so two
  // groups and two variants remain. The group with an empty title and no rows is kept.
  const auto list = PriceList::fromJson(Json::parse(R"({
    "version": "2024-06", "footnote": "Prices in credits.",
    "groups": [
      5,
      {"title": "Reading", "rows": [
        {"label": "Summary", "detail": "", "icon": "sparkles", "credits": 30, "free": true,
         "variants": [{"credits": 10, "label": "Quick"}, {"credits": 50}, "x"], "band_credits": 5, "band_pages": 20},
        {"label": "Translate", "credits": 12, "free": 1, "band_credits": 5}]},
      {"title": ""}]})"));
  EXPECT_EQ(list.footnote, "Prices in credits.");
  ASSERT_EQ(list.groups.size(), 2);
  EXPECT_EQ(list.groups[0].title, "Reading");
  EXPECT_TRUE(list.groups[1].rows.isEmpty());

  const auto& summary = list.groups[0].rows[0];
  EXPECT_TRUE(summary.free);
  EXPECT_EQ(summary.credits, 30);
  // An empty detail reads as none, whereas the variant's missing label below reads as empty text.
  EXPECT_EQ(summary.detail, std::nullopt);
  ASSERT_EQ(summary.variants.size(), 2);
  EXPECT_EQ(summary.variants[1].label, "");
  EXPECT_EQ(summary.variants[1].credits, 50);
  EXPECT_TRUE(summary.hasPageBand());

  const auto& translate = list.groups[0].rows[1];
  // The input says 1, not true: a number does not make a row free.
  EXPECT_FALSE(translate.free);
  EXPECT_EQ(translate.bandCredits, 5);
  EXPECT_EQ(translate.bandPages, std::nullopt);
  EXPECT_FALSE(translate.hasPageBand());
}

TEST(PriceRow, PageBandNeedsBothPositive) {
  // PriceRow takes only a shared pointer, so the parsed value is wrapped first.
  const auto band = [](const char* text) {
    return PriceRow::fromJson(shareJson(Json::parse(text))).hasPageBand();
  };
  EXPECT_FALSE(band(R"({"band_credits": 0, "band_pages": 20})"));
  EXPECT_FALSE(band(R"({"band_credits": 5, "band_pages": -1})"));
  // 1 and 1 are the smallest values that make a band; 0 and -1 above do not.
  EXPECT_TRUE(band(R"({"band_credits": 1, "band_pages": 1})"));
}

TEST(LabPool, ReadsThePoolAndItsSeats) {
  const auto pool = LabPool::fromJson(Json::parse(R"({
    "id": "org", "name": "Vision Lab", "owner_name": "Ada", "seat_count": 4, "allowance_per_seat": 500,
    "monthly_allowance": 2000, "balance": -30, "period_start": "2024-06-01T00:00:00Z", "can_manage": true,
    "members": [
      {"name": "Ada", "email": "ada@lab.org", "role": "owner", "monthly_credit_cap": 0, "spent": 120, "held": 10,
       "remaining": 380},
      {"name": "Bob", "role": "admin", "active": false},
      {"name": "Cy", "active": "no"}]})"));
  EXPECT_EQ(pool.name, "Vision Lab");
  // The reader keeps a negative balance as sent and does not raise it to 0.
  EXPECT_EQ(pool.balance, -30);
  EXPECT_TRUE(pool.periodStart.has_value());
  EXPECT_FALSE(pool.periodEnd.has_value());
  ASSERT_EQ(pool.members.size(), 3);
  EXPECT_TRUE(pool.members[0].isOwner);
  EXPECT_EQ(pool.members[0].monthlyCreditCap, 0);  // a cap of 0, not none
  EXPECT_EQ(pool.members[0].remaining, 380);
  EXPECT_FALSE(pool.members[1].isOwner);
  EXPECT_FALSE(pool.members[1].active);
  EXPECT_EQ(pool.members[1].monthlyCreditCap, std::nullopt);
  // The text "no" is not the boolean false, so this member still counts as active. Only Bob, with
  // a real false, is inactive.
  EXPECT_TRUE(pool.members[2].active);
}

TEST(PriceListAndPool, EmptyObjects) {
  const auto list = PriceList::fromJson(Json::object());
  EXPECT_TRUE(list.groups.isEmpty());
  EXPECT_EQ(list.footnote, std::nullopt);
  const auto pool = LabPool::fromJson(Json::object());
  EXPECT_EQ(pool.name, "");
  EXPECT_EQ(pool.ownerName, "");
  EXPECT_EQ(pool.seatCount + pool.allowancePerSeat + pool.monthlyAllowance + pool.balance, 0);
  EXPECT_TRUE(pool.members.isEmpty());
}

}  // namespace
}  // namespace quorvel
