/*
 * Checks the low-balance code from the inside out. A table of balances runs through the pure rule
 * first, then the reading of required fields is tested, and last the controller runs against a
 * fixture service and an app with a stored sign-in. The controller tests set the service's reply
 * first and then load, because notice() answers from what load() left in memory.
 */
#include "features/projects/low_balance.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/projects/low_balance_controller.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// 5 March 2025 at noon, local time, so the UTC day is the same in any zone
// within twelve hours of UTC.
const char* kMarch5 = "2025-03-05T12:00:00";

// A valid answer with no dates, no welcome credits and no top-up. Left as it is, it leads to the
// "your credits" wording and a "one-time" key; cases add fields to reach the other branches.
Json balanceJson(qint64 available, qint64 base, qint64 allowance = 0) {
  return Json{{"available", available},
              {"tier", "pro"},
              {"topup_eligible", false},
              {"monthly_allowance", allowance},
              {"low_balance_base", base}};
}

// One row of the table. The name becomes part of the test's name, so it has to be unique and made
// of letters, digits or underscores. An empty `expected` means that no notice may appear.
struct NoticeCase {
  const char* name;
  Json balance;
  double share;
  std::optional<LowBalanceNotice> expected;
};

class LowBalanceRule : public testing::TestWithParam<NoticeCase> {};

// The balance goes through fromJson instead of being filled in by hand, so each row also covers
// the reading of its fields. ASSERT_TRUE ends the test before an empty optional is dereferenced.
TEST_P(LowBalanceRule, GivesTheNoticeOfTheBalance) {
  const auto balance = AccountBalance::fromJson(shareJson(GetParam().balance));
  ASSERT_TRUE(balance);
  EXPECT_EQ(lowBalanceNotice(*balance, GetParam().share), GetParam().expected);
}

// Takes the document by value and returns it, so calls can be nested and rows share nothing. A key
// that is already there is overwritten, which is how a row changes the tier.
Json with(Json json, const char* key, Json value) {
  json[key] = std::move(value);
  return json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LowBalanceRule,
    testing::Values(
        NoticeCase{"AllowanceRunningLow", with(balanceJson(120, 1000, 1000), "period_end", kMarch5), 0.15,
                   LowBalanceNotice{LowBalanceLevel::low, "Low balance — 120 credits left",
                                    "12% of your Pro monthly allowance. The allowance resets 5 Mar.",
                                    "low:2025-03-05"}},
        NoticeCase{
            "LabAllowance",
            with(with(balanceJson(100, 1000, 1000), "tier", "enterprise"), "period_end", kMarch5), 0.15,
            LowBalanceNotice{LowBalanceLevel::low, "Low balance — 100 credits left",
                             "10% of your Lab allowance. The allowance resets 5 Mar.", "low:2025-03-05"}},
        NoticeCase{"OutOfCreditsWhateverTheShare", balanceJson(0, 1000), 0.0,
                   LowBalanceNotice{LowBalanceLevel::critical, "Out of credits — AI tasks are paused",
                                    "Reading existing papers, notes, search and exports still work.",
                                    "critical:one-time"}},
        NoticeCase{"UnderFivePercentIsCriticalButStillLow", balanceJson(40, 1000), 0.15,
                   LowBalanceNotice{LowBalanceLevel::critical, "Low balance — 40 credits left",
                                    "4% of your credits.", "critical:one-time"}},
        NoticeCase{"OneCreditIsSingular", balanceJson(1, 10), 0.15,
                   LowBalanceNotice{LowBalanceLevel::low, "Low balance — 1 credit left",
                                    "10% of your credits.", "low:one-time"}},
        NoticeCase{"HalfRoundsAwayFromZero", balanceJson(1, 8), 0.15,
                   LowBalanceNotice{LowBalanceLevel::low, "Low balance — 1 credit left",
                                    "13% of your credits.", "low:one-time"}},
        NoticeCase{"ExactlyAtTheShareIsNoNotice", balanceJson(150, 1000), 0.15, std::nullopt},
        NoticeCase{"NoBaseIsNoNoticeForAnyShare", balanceJson(5, 0), 1.0, std::nullopt},
        NoticeCase{"AllowanceWithoutPeriodEndFallsBackToTheEndsDateInTheSentence",
                   with(with(balanceJson(100, 1000, 1000), "welcome_credits", Json{{"ends_at", kMarch5}}),
                        "topup_eligible", false),
                   0.15,
                   LowBalanceNotice{LowBalanceLevel::low, "Low balance — 100 credits left",
                                    "10% of your Pro monthly allowance. Ends 5 Mar.", "low:one-time"}},
        NoticeCase{"WelcomeCreditsEnding",
                   with(balanceJson(100, 1000), "welcome_credits", Json{{"ends_at", kMarch5}}), 0.15,
                   LowBalanceNotice{LowBalanceLevel::low, "Low balance — 100 credits left",
                                    "10% of your welcome credits. Ends 5 Mar.", "low:2025-03-05"}},
        NoticeCase{"TopUpPassUsesItsExpiryOverTheTrial",
                   with(with(with(balanceJson(100, 1000), "topup_eligible", true), "welcome_credits",
                             Json{{"ends_at", "2025-04-01T12:00:00"}}),
                        "pass_expires_at", kMarch5),
                   0.15,
                   LowBalanceNotice{LowBalanceLevel::low, "Low balance — 100 credits left",
                                    "10% of your Pro, 3 months allowance. Ends 5 Mar.", "low:2025-03-05"}}),
    [](const testing::TestParamInfo<NoticeCase>& each) { return std::string(each.param.name); });

TEST(AccountBalance, NeedsEveryRequiredFieldOfItsType) {
  EXPECT_TRUE(AccountBalance::fromJson(shareJson(with(balanceJson(5, 10), "available", 5.9))));
  // A fraction is accepted and cut off, not rounded: 5.9 becomes 5.
  EXPECT_EQ(AccountBalance::fromJson(shareJson(with(balanceJson(5, 10), "available", 5.9)))->available, 5);
  for (const char* key : {"available", "tier", "topup_eligible", "monthly_allowance", "low_balance_base"}) {
    // Starts from a complete document in each round and takes out one key, so a failure points to
    // that key alone and not to one removed earlier.
    Json missing = balanceJson(5, 10);
    missing.erase(key);
    EXPECT_FALSE(AccountBalance::fromJson(shareJson(missing))) << key;
  }
  EXPECT_FALSE(AccountBalance::fromJson(shareJson(with(balanceJson(5, 10), "topup_eligible", 1))))
      << "the flag must be a JSON boolean";
}

// Joins the fixture service with the app stack. ServiceTest is named first because bases are built
// in the order listed, and AppStack's constructor is handed service, client and clock.
class LowBalanceControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  LowBalanceControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // The sign-in has to be stored before initialize() runs, since the controller answers nothing
    // while no user is signed in.
    storeSignIn();
    test::await(app->initialize());
  }
  // From here on current() is false, so a load that is still waiting would set nothing and notify
  // nobody.
  void TearDown() override { balance->dispose(); }

  void answer(const Json& body) {
    service.on("GET", api("/billing/credits"), FixtureReply::json(200, body.dump()));
  }

  // Declared before `balance`, which is given a reference to it: members are built in this order
  // and destroyed in reverse.
  QuorvelApi quorvelApi{client};
  std::unique_ptr<LowBalanceController> balance = std::make_unique<LowBalanceController>(quorvelApi, *app);
};

TEST_F(LowBalanceControllerTest, ADismissedNoticeStaysAwayAcrossControllersOfTheSameUser) {
  // 40 of 1000 is 0.04, under the 5% limit, and there is no date, which gives the key
  // "critical:one-time" expected below.
  answer(balanceJson(40, 1000));
  test::await(balance->load());
  const auto notice = balance->notice(kDefaultLowBalanceShare);
  ASSERT_TRUE(notice);
  test::await(balance->dismiss(*notice));
  EXPECT_FALSE(balance->notice(kDefaultLowBalanceShare)) << "gone at once";

  // A second controller begins with no keys in memory, so it can know of the dismissal only
  // through the store.
  LowBalanceController again(quorvelApi, *app);
  test::await(again.load());
  EXPECT_FALSE(again.notice(kDefaultLowBalanceShare)) << "the key was kept in the store";
  EXPECT_EQ(again.dismissedKeys(), QStringList{"critical:one-time"});
  again.dispose();
}

TEST_F(LowBalanceControllerTest, KeepsTheLastEightKeysAndMovesARepeatedOneToTheEnd) {
  const QStringList stored{"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"};
  Json keys = Json::array();
  for (const QString& key : stored) keys.push_back(key.toStdString());
  keys.push_back(7);  // not a text: skipped
  test::await(store->setValue(LowBalanceController::storeKey("u1"), QString::fromStdString(keys.dump())));
  answer(balanceJson(40, 1000));
  test::await(balance->load());
  // An assertion and not an expectation, because the orders checked below make sense only from
  // this list. It also shows that the number was left out while the eight texts kept their order.
  ASSERT_EQ(balance->dismissedKeys(), stored);

  // dismiss() uses nothing but the key, so the level and the texts can stay at their defaults.
  LowBalanceNotice notice;
  notice.dismissKey = "k3";
  test::await(balance->dismiss(notice));
  EXPECT_EQ(balance->dismissedKeys(), (QStringList{"k1", "k2", "k4", "k5", "k6", "k7", "k8", "k3"}));
  // k9 is new, so the list has nine keys for a moment and the front one, k1, is dropped. k3 stays
  // because the call before made it the newest but one.
  notice.dismissKey = "k9";
  test::await(balance->dismiss(notice));
  EXPECT_EQ(balance->dismissedKeys(), (QStringList{"k2", "k4", "k5", "k6", "k7", "k8", "k3", "k9"}));
}

TEST_F(LowBalanceControllerTest, AFailedOrMalformedBalanceShowsNothing) {
  // The first reply fails as a request; the second succeeds but has null in a required field. With
  // 0 credits the second would give a critical notice if it were read, so the empty result comes
  // from the null.
  for (const FixtureReply& reply :
       {FixtureReply::json(500, R"({"error":{"code":"boom","message":"Down"}})"),
        FixtureReply::json(200, with(balanceJson(0, 1000), "low_balance_base", nullptr).dump())}) {
    service.on("GET", api("/billing/credits"), reply);
    test::await(balance->load());
    EXPECT_FALSE(balance->balance());
    EXPECT_FALSE(balance->notice(kDefaultLowBalanceShare));
  }
}

TEST_F(LowBalanceControllerTest, ABalanceLoadedUnderAnotherTokenIsNotAnswered) {
  // 0 credits give a notice for whatever share, so only the change of token can make it disappear.
  answer(balanceJson(0, 1000));
  test::await(balance->load());
  ASSERT_TRUE(balance->notice(kDefaultLowBalanceShare));
  // No reload follows: notice() itself compares the sign-in of the load with the present one.
  client.setToken("another");
  EXPECT_FALSE(balance->notice(kDefaultLowBalanceShare));
}

}  // namespace
}  // namespace quorvel
