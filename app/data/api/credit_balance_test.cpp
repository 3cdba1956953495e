// How a project's credits answer becomes the balance its pages show.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "data/api/credit_balance.h"
#include "test_support.h"

namespace quorvel {
namespace {

// One answer and what must be read from it. An empty optional means the value is expected to be
// absent, not that it goes unchecked.
struct FromProjectCase {
  std::string name;
  std::string json;
  qint64 balance;
  std::optional<qint64> base;
  std::optional<double> fraction;
  bool isOwn;
  std::optional<bool> ownerPro;
  std::optional<std::string> payer;
};

class CreditBalanceFromProject : public ::testing::TestWithParam<FromProjectCase> {};

TEST_P(CreditBalanceFromProject, ReadsBaseShareOwnerAndPayer) {
  const FromProjectCase& row = GetParam();
  const CreditBalance b = CreditBalance::fromProject(Json::parse(row.json));
  EXPECT_EQ(b.balance, row.balance);
  EXPECT_EQ(b.base, row.base);
  // Asserted rather than expected, because the comparison below dereferences the share and must
  // not run when only the row has one.
  ASSERT_EQ(b.fractionLeft().has_value(), row.fraction.has_value());
  if (row.fraction) {
    // Shares such as 0.2 and 0.1 have no exact binary form, hence the tolerance.
    EXPECT_NEAR(*b.fractionLeft(), *row.fraction, 1e-9);
  }
  EXPECT_EQ(b.isOwn, row.isOwn);
  EXPECT_EQ(b.ownerPro, row.ownerPro);
  // Converted inside an optional, so an absent payer stays distinct from an empty name.
  EXPECT_EQ(b.payerName ? std::optional<std::string>(b.payerName->toStdString()) : std::nullopt, row.payer);
}

// Values follow the member order of FromProjectCase. Rows with several bases use different numbers
// to show which one won: 30 against a monthly allowance of 300 gives 0.1, where the allowance of
// 200 would give 0.15. A zero base is still reported as 0, but without a share.
const FromProjectCase fromProjectCases[] = {
    {"empty", "{}", 0, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
    {"allowanceIsTheBase", R"({"balance": {"available": 40, "allowance": 200}})", 40, 200, 0.2, true,
     std::nullopt, std::nullopt},
    {"lowBalanceBaseComesFirst",
     R"({"balance": {"available": 40, "allowance": 200, "monthly_allowance": 300, "low_balance_base": 100}})",
     40, 100, 0.4, true, std::nullopt, std::nullopt},
    {"monthlyAllowanceBeforeAllowance",
     R"({"balance": {"available": 30, "allowance": 200, "monthly_allowance": 300}})", 30, 300, 0.1, true,
     std::nullopt, std::nullopt},
    {"shareIsClampedAtOne", R"({"balance": {"available": 500, "low_balance_base": 100}})", 500, 100, 1.0,
     true, std::nullopt, std::nullopt},
    {"zeroBaseHasNoShare", R"({"balance": {"available": 5, "allowance": 0}})", 5, 0, std::nullopt, true,
     std::nullopt, std::nullopt},
    {"negativeBalanceShareIsZero", R"({"balance": {"available": -20, "allowance": 100}})", -20, 100, 0.0,
     true, std::nullopt, std::nullopt},
    {"notOwnOnlyForFalse", R"({"balance": {}, "is_own": false, "payer_name": "Grace", "owner_pro": true})", 0,
     std::nullopt, std::nullopt, false, true, "Grace"},
    {"mistypedIsOwnCountsAsOwn", R"({"is_own": "false", "payer_name": ""})", 0, std::nullopt, std::nullopt,
     true, std::nullopt, std::nullopt},
    {"ownerProFallsBackToTopupEligible", R"({"balance": {"topup_eligible": false}, "owner_pro": "yes"})", 0,
     std::nullopt, std::nullopt, true, false, std::nullopt},
    {"balanceThatIsNotAnObjectIsIgnored", R"({"balance": 40, "is_own": true})", 0, std::nullopt, std::nullopt,
     true, std::nullopt, std::nullopt},
};

// Runs the test above once per row, so a new case needs only a new row.
INSTANTIATE_TEST_SUITE_P(Cases, CreditBalanceFromProject, ::testing::ValuesIn(fromProjectCases),
                         test::CaseName());

TEST(CreditBalanceSummary, IsTheBalanceObjectInTheAccountSummaryShape) {
  // The amounts all differ, so two members swapped on the way to the summary would show up.
  const CreditBalance b = CreditBalance::fromProject(Json::parse(R"({"balance": {
      "available": 70, "monthly_allowance": 100, "allowance": 25, "pass": 10, "topup": 30.7,
      "tier": "pro", "topup_eligible": true, "period_end": "2027-02-01T00:00:00Z",
      "pass_expires_at": 5, "welcome_credits": {"credits": 50, "remaining": 20}}})"));
  ASSERT_TRUE(b.summary);
  const CreditSummary& s = *b.summary;
  EXPECT_EQ(s.balance, 70);
  EXPECT_EQ(s.grant, 100);
  EXPECT_EQ(s.grantLeft, 25);
  EXPECT_EQ(s.passCredits, 10);
  // The fraction of 30.7 is dropped, not rounded up to 31.
  EXPECT_EQ(s.packCredits, 30);
  EXPECT_EQ(s.tier, QStringLiteral("pro"));
  EXPECT_EQ(s.topupEligible, true);
  // The sample gives the number 5 where a time is expected, and that reads as absent.
  EXPECT_FALSE(s.passExpiresAt);
  // The welcome_credits object comes out as the trial.
  ASSERT_TRUE(s.trial);
  EXPECT_EQ(s.trial->remaining, 20);
  ASSERT_TRUE(s.resetDate);
  EXPECT_EQ(s.resetDate->toUTC(), QDateTime(QDate(2027, 2, 1), QTime(0, 0), Qt::UTC));
  ASSERT_TRUE(b.resetsAt);
  // The two dates take separate routes from period_end, one read directly and one through the
  // summary object, and must agree.
  EXPECT_EQ(*b.resetsAt, *s.resetDate);
  // The sample has no owner_pro, so this true comes from topup_eligible.
  EXPECT_EQ(b.ownerPro, true);
  // A mistyped member reaches the summary as null, so it keeps its default.
  EXPECT_EQ(s.raw->at("pass_expires_at"), Json());
  // This member is missing from the sample altogether; the key exists because summaryObjectOf
  // writes it regardless, with null as its value.
  EXPECT_EQ(s.raw->at("welcome_credits_refusal"), Json());
}

TEST(CreditBalanceSummary, AbsentWithoutABalanceObject) {
  EXPECT_FALSE(CreditBalance::fromProject(Json::parse(R"({"is_own": false})")).summary);
  // Here a balance object exists, so reading goes past the early return, and the unreadable date
  // is what leaves resetsAt absent.
  EXPECT_FALSE(CreditBalance::fromProject(Json::parse(R"({"balance": {"period_end": "soon"}})")).resetsAt);
}

}  // namespace
}  // namespace quorvel
