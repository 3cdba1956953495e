/*
 * Checks how credit, trial, ledger and storage values are read from JSON and what they derive from
 * it. The reading tests build a value from an inline object and compare its members with literals,
 * while two parameterized suites run one body each over a table of named cases. Where a result
 * depends on the time, the test passes in a fixed `now`, so the outcome does not follow the clock.
 * Missing or mistyped members are expected to give a default or an empty optional, not an error.
 */
#include "models/credits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "json_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::object;

TEST(FormatCredits, GroupsThreeDigitsFromTheRight) {
  EXPECT_EQ(formatCredits(1234567), QStringLiteral("1,234,567"));
  // The sign is not counted as a digit: the four digits split as 1 and 234.
  EXPECT_EQ(formatCredits(-1234), QStringLiteral("-1,234"));
  // Exactly three digits get no comma in front.
  EXPECT_EQ(formatCredits(100), QStringLiteral("100"));
  // The smallest qint64 has no positive counterpart, so a formatter that negates its input first
  // would overflow here.
  EXPECT_EQ(formatCredits(std::numeric_limits<qint64>::min()), QStringLiteral("-9,223,372,036,854,775,808"));
}

TEST(CreditSummary, ReadsARealisticSummary) {
  // The parts agree with the balance in this fixture: 640 + 200 + 500 = 1340.
  const auto summary = CreditSummary::fromJson(object(R"({
    "balance": 1340, "tier": "pro", "grant": 1000, "grant_left": 640, "pass_credits": 200, "pack_credits": 500,
    "pass_expires_at": "2024-07-01T00:00:00Z", "cycle_start": "2024-06-01", "reset_date": "2024-07-01",
    "runway_days": 12.9, "average_per_day": 45.5, "topup_eligible": false, "low": true, "empty": "no",
    "welcome_credits": {"credits": 300, "remaining": 200, "ends_at": "2024-06-20T00:00:00Z"},
    "spend_by_task": [{"label": "Ask", "count": 30, "credits": 60}, {"label": "", "credits": 5}, 1],
    "daily_burn": [{"day": "2024-06-10", "credits": 40}],
    "model_usage": {"calls": 12, "input_tokens": 12000, "output_tokens": 3400, "cost_usd": 0.42,
                    "daily": [{"day": "2024-06-10", "input_tokens": 500, "output_tokens": 80, "calls": 2}]},
    "organization": {"id": "org", "name": "Lab"}, "plan_name": "Pro", "auto_topup": {"enabled": true}})"));
  EXPECT_EQ(summary.balance, 1340);
  EXPECT_EQ(summary.tier, "pro");
  // Fractions are dropped, not rounded: 12.9 days read as 12.
  EXPECT_EQ(summary.runwayDays, 12);
  // 45.5 reads as 45, where rounding half up would give 46.
  EXPECT_EQ(summary.averagePerDay, 45);
  // The member is optional, so this passes just for a present false, not for an absent value.
  EXPECT_EQ(summary.topupEligible, false);
  EXPECT_TRUE(summary.low);
  // "no" is text, not a boolean, and must not count as true.
  EXPECT_FALSE(summary.empty);
  // ASSERT stops the test here, because the next line dereferences the optional.
  ASSERT_TRUE(summary.trial.has_value());
  EXPECT_EQ(summary.trial->remaining, 200);
  // Three entries are sent and two remain: the bare number 1 is no object and is dropped, while
  // the row with an empty label stays.
  ASSERT_EQ(summary.spendByTask.size(), 2);
  EXPECT_EQ(summary.spendByTask[1].label, "");
  EXPECT_EQ(summary.dailyBurn[0].day, "2024-06-10");
  EXPECT_DOUBLE_EQ(summary.modelUsage.costUsd, 0.42);
  ASSERT_EQ(summary.modelUsage.daily.size(), 1);
  EXPECT_EQ(summary.modelUsage.daily[0].outputTokens, 80);
  EXPECT_TRUE(summary.organization.has_value());
  EXPECT_TRUE(summary.passExpiresAt.has_value());
  // 640 left of a grant of 1000; pass and pack credits do not enter the fraction.
  EXPECT_DOUBLE_EQ(summary.fractionLeft(), 0.64);
}

TEST(CreditSummary, EmptyObjectGivesEveryDefault) {
  const auto summary = CreditSummary::fromJson(Json::object());
  EXPECT_EQ(summary.balance, 0);
  // The tier falls back to a named plan, not to empty text.
  EXPECT_EQ(summary.tier, "free");
  EXPECT_FALSE(summary.trial.has_value());
  EXPECT_EQ(summary.topupEligible, std::nullopt);
  EXPECT_EQ(summary.grant, 0);
  EXPECT_EQ(summary.grantLeft + summary.passCredits + summary.packCredits, 0);
  // One date that is set would make the whole condition true, so all three must be absent.
  EXPECT_FALSE(summary.passExpiresAt || summary.cycleStart || summary.resetDate);
  EXPECT_EQ(summary.runwayDays, std::nullopt);
  EXPECT_TRUE(summary.spendByTask.isEmpty());
  EXPECT_TRUE(summary.dailyBurn.isEmpty());
  EXPECT_EQ(summary.modelUsage.calls + summary.modelUsage.inputTokens + summary.modelUsage.outputTokens, 0);
  EXPECT_TRUE(summary.modelUsage.daily.isEmpty());
  EXPECT_FALSE(summary.low);
  EXPECT_FALSE(summary.empty);
  EXPECT_FALSE(summary.organization.has_value());
  EXPECT_EQ(summary.welcomeRefusal(), std::nullopt);
}

// A member of the wrong type, or an empty tier, reads as if it had not been sent.
TEST(CreditSummary, LenientMembers) {
  EXPECT_EQ(CreditSummary::fromJson(object(R"({"tier": ""})")).tier, "free");
  // The text "true" is not converted; the answer stays unknown instead of becoming true.
  EXPECT_EQ(CreditSummary::fromJson(object(R"({"topup_eligible": "true"})")).topupEligible, std::nullopt);
  // A sent zero is kept, so no days left stays distinct from an unknown runway.
  EXPECT_EQ(CreditSummary::fromJson(object(R"({"runway_days": 0})")).runwayDays, 0);
  EXPECT_FALSE(CreditSummary::fromJson(object(R"({"welcome_credits": [1]})")).trial.has_value());
  // A refusal counts when it is an object with a reason; plain text in its place is ignored.
  EXPECT_EQ(CreditSummary::fromJson(object(R"({"welcome_credits_refusal": "no"})")).welcomeRefusal(),
            std::nullopt);
  EXPECT_EQ(CreditSummary::fromJson(object(R"({"welcome_credits_refusal": {"reason": "Shared device"}})"))
                .welcomeRefusal(),
            "Shared device");
}

// One row of inputs with the expected fraction; left may exceed the grant or be negative.
struct FractionCase {
  const char* name;
  qint64 grant;
  qint64 left;
  double fraction;
};

class CreditFractionTest : public ::testing::TestWithParam<FractionCase> {};

// Sets the members directly, so the clamping is tested apart from the JSON reading.
TEST_P(CreditFractionTest, ClampsToTheUnitRange) {
  CreditSummary summary;
  summary.grant = GetParam().grant;
  summary.grantLeft = GetParam().left;
  EXPECT_DOUBLE_EQ(summary.fractionLeft(), GetParam().fraction);
}

// A grant of 0 gives 0.0 instead of a division by zero. 150 of 100 would be 1.5 and is cut to 1.0;
// -20 of 100 would be -0.2 and is raised to 0.0.
INSTANTIATE_TEST_SUITE_P(Cases, CreditFractionTest,
                         ::testing::Values(FractionCase{"NoGrant", 0, 50, 0.0},
                                           FractionCase{"Half", 200, 100, 0.5},
                                           FractionCase{"OverGrant", 100, 150, 1.0},
                                           FractionCase{"Negative", 100, -20, 0.0}),
                         test::CaseName());

TEST(AccountTrial, EndedAtComparesWithTheGivenTime) {
  const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
  // The flag alone ends the trial, although its end time is still five days ahead.
  EXPECT_TRUE((AccountTrial{now.addDays(5), 300, 100, true}).endedAt(now));
  // Without an end time and without the flag, the trial goes on.
  EXPECT_FALSE((AccountTrial{std::nullopt, 300, 100, false}).endedAt(now));
  // The end itself already counts as ended; one second before it, as in the next check, the trial
  // still runs.
  EXPECT_TRUE((AccountTrial{now, 300, 100, false}).endedAt(now));
  EXPECT_FALSE((AccountTrial{now.addSecs(1), 300, 100, false}).endedAt(now));
  EXPECT_TRUE((AccountTrial{now.addSecs(-1), 300, 100, false}).endedAt(now));
  // An empty welcome_credits object gives no trial, while the next check shows that credits alone
  // are enough for one.
  EXPECT_EQ(AccountTrial::fromCreditResponse(object(R"({"balance": {"welcome_credits": {}}})")),
            std::nullopt);
  EXPECT_EQ(AccountTrial::fromCreditResponse(object(R"({"welcome_credits": {"credits": 50}})"))->credits, 50);
}

TEST(LedgerPage, ReadsRowsAndUsesTheBuildTimeForMissingTimes) {
  const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
  const auto page = LedgerPage::fromJson(object(R"({"has_more": true, "entries": [
    {"when": "2024-06-14T09:00:00Z", "task": "Ask", "target": "", "project_name": "Thesis", "amount": -40,
     "balance_after": 960, "icon": "ask", "state": "held", "id": "l1"},
    {"when": "yesterday", "task": 7, "target": "Paper 3", "amount": 100},
    {"project_name": null}]})"),
                                         now);
  EXPECT_TRUE(page.hasMore);
  // A row holding just a null project name is kept too; the size is asserted before the rows are
  // indexed.
  ASSERT_EQ(page.entries.size(), 3);
  const auto& held = page.entries[0];
  EXPECT_EQ(held.when.toUTC(), QDateTime(QDate(2024, 6, 14), QTime(9, 0), Qt::UTC));
  EXPECT_EQ(held.amount, -40);
  EXPECT_EQ(held.balanceAfter, 960);
  EXPECT_TRUE(held.held());
  EXPECT_EQ(held.detail(), "Thesis");  // the empty target is missing
  // "yesterday" cannot be parsed as a time, so the row takes the `now` given to fromJson.
  EXPECT_EQ(page.entries[1].when, now);
  // A number in a text member is read as its digits.
  EXPECT_EQ(page.entries[1].task, "7");
  EXPECT_EQ(page.entries[1].detail(), "Paper 3");
  EXPECT_FALSE(page.entries[1].held());
  // With neither target nor project name there is no detail at all, not an empty text.
  EXPECT_EQ(page.entries[2].detail(), std::nullopt);

  // When both are present, the target comes first and a middle dot joins them.
  const auto both = LedgerRow::fromJson(object(R"({"target": "Paper 3", "project_name": "Thesis"})"), now);
  EXPECT_EQ(both.detail(), "Paper 3 · Thesis");
}

struct StorageCase {
  const char* name;
  const char* json;
  bool full;
  double fraction;
  const char* label;
};

class StorageUsageTest : public ::testing::TestWithParam<StorageCase> {};

// All three results derive from the same two byte counts.
TEST_P(StorageUsageTest, DerivesFullFractionAndLabel) {
  const StorageUsage usage(object(GetParam().json));
  EXPECT_EQ(usage.full(), GetParam().full);
  EXPECT_DOUBLE_EQ(usage.fraction(), GetParam().fraction);
  EXPECT_EQ(usage.label(), QString::fromUtf8(GetParam().label));
}

// A GB is 1,000,000,000 bytes here, so 1250000000 of 5000000000 gives 0.25 and "1.25 GB of 5 GB";
// the used part has two decimals, the cap none. A missing cap acts like a cap of 0: never full,
// fraction 0.0. Reaching the cap exactly already counts as full, and going over it, 6 of 5, still
// gives 1.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageUsageTest,
    ::testing::Values(StorageCase{"Quarter", R"({"used_bytes": 1250000000, "cap_bytes": 5000000000})", false,
                                  0.25, "1.25 GB of 5 GB"},
                      StorageCase{"ZeroCap", R"({"used_bytes": 10, "cap_bytes": 0})", false, 0.0,
                                  "0.00 GB of 0 GB"},
                      StorageCase{"NoCap", R"({"used_bytes": 10})", false, 0.0, "0.00 GB of 0 GB"},
                      StorageCase{"OverCap", R"({"used_bytes": 6000000000, "cap_bytes": 5000000000})", true,
                                  1.0, "6.00 GB of 5 GB"},
                      StorageCase{"AtCap", R"({"used_bytes": 2000000000, "cap_bytes": 2000000000})", true,
                                  1.0, "2.00 GB of 2 GB"}),
    test::CaseName());

TEST(StorageUsage, MeasurementFlag) {
  EXPECT_FALSE(StorageUsage(Json::object()).measurementComplete());
  EXPECT_TRUE(StorageUsage(Json::parse(R"({"measurement_complete": true})")).measurementComplete());
}

}  // namespace
}  // namespace quorvel
