/*
 * Checks the exact texts, tones and rounding of the credit meter, the presence line and the drop
 * summary against literal values. Where time matters it is passed in as a fixed date or comes from
 * a fake clock, so results do not depend on the day of the run. Small builders make minimal
 * balances, prices and member records, which the tests extend field by field. Table cases print
 * their name or input when they fail.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "desktop/chrome/credit_meter.h"
#include "desktop/chrome/credit_meter_text.h"
#include "desktop/chrome/drop_summary.h"
#include "desktop/chrome/presence_text.h"
#include "fake_clock.h"

namespace quorvel {
namespace {

// Leaving out base gives a balance without a reference of its own, for which the tone test expects
// 150 to stand in.
CreditBalance balance(qint64 available, std::optional<qint64> base = std::nullopt) {
  CreditBalance made;
  made.balance = available;
  made.base = base;
  return made;
}

// Every action of a full paper gets the same price, so a paper costs that price times the number
// of actions. The results expected below for 5 each, about 6 papers from 130 credits and 1 from
// 20, fit a paper at 20 credits, rounded down.
CreditCatalogue pricedCatalogue(qint64 each) {
  Json prices = Json::object();
  for (const QString& action : CreditCatalogue::fullPaperActions())
    prices[action.toStdString()] = Json{{"credits", each}};
  return CreditCatalogue::fromJson(Json{{"actions", prices}});
}

// The limit itself is not low: 15 % of 150 is 22.5, so 22 is low and 23 normal, while 15 % of 200
// is 30 and 30 is already normal. The fill is a true share only with a usable reference, as in 29
// / 200 = 0.145; without one, a positive balance fills the meter.
TEST(CreditMeterTone, LowStartsBelowFifteenPercentOfTheReference) {
  struct Case {
    const char* name;
    CreditBalance balance;
    CreditMeterTone tone;
    double fill;
  };
  const Case cases[] = {
      {"negative", balance(-5, 100), CreditMeterTone::out, 0.0},
      {"zero", balance(0), CreditMeterTone::out, 0.0},
      {"20 of the default 150", balance(20), CreditMeterTone::low, 1.0},
      {"22 of the default 150", balance(22), CreditMeterTone::low, 1.0},
      {"23 of the default 150", balance(23), CreditMeterTone::normal, 1.0},
      {"a reference below 1 counts as 150", balance(22, 0), CreditMeterTone::low, 1.0},
      {"29 of 200", balance(29, 200), CreditMeterTone::low, 0.145},
      {"30 of 200 is exactly 15 %", balance(30, 200), CreditMeterTone::normal, 0.15},
      {"more than the reference", balance(300, 200), CreditMeterTone::normal, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(creditMeterTone(c.balance), c.tone) << c.name;
    EXPECT_DOUBLE_EQ(creditMeterFill(c.balance), c.fill) << c.name;
  }
  // 900 of 1,000 is far above the limit, so only the summary's own flag can make this balance low.
  CreditBalance flagged = balance(900, 1000);
  flagged.summary = CreditSummary{};
  flagged.summary->low = true;
  EXPECT_EQ(creditMeterTone(flagged), CreditMeterTone::low);
}

TEST(CreditMeterText, TitlesWithAndWithoutASummary) {
  const QDateTime now(QDate(2026, 2, 1), QTime(12, 0));
  // A negative balance is shown as zero, not with its sign.
  EXPECT_EQ(creditChipTitle(balance(-3), std::nullopt, now), "0 credits left");
  EXPECT_EQ(creditChipTitle(balance(1), std::nullopt, now), "1 credit left");
  CreditBalance reset = balance(1200);
  reset.resetsAt = QDateTime(QDate(2026, 3, 3), QTime(12, 0));
  EXPECT_EQ(creditChipTitle(reset, std::nullopt, now), "1,200 credits left · resets 3 Mar");
  // The months are English whatever the system's language.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // German writes this month as "Mai", so a title that followed the default locale would fail
  // here.
  reset.resetsAt = QDateTime(QDate(2026, 5, 3), QTime(12, 0));
  EXPECT_EQ(creditChipTitle(reset, std::nullopt, now), "1,200 credits left · resets 3 May");
  QLocale::setDefault(before);
  EXPECT_EQ(creditChipText(reset, std::nullopt), "1,200");

  CreditBalance one = balance(1);
  one.summary = CreditSummary{};
  EXPECT_EQ(creditChipTitle(one, std::nullopt, now), "Free · 1 credits");
  CreditBalance pro = balance(130);
  pro.summary = CreditSummary{};
  pro.summary->tier = "pro";
  pro.summary->grant = 2000;
  pro.summary->resetDate = QDateTime(QDate(2025, 6, 1), QTime(9, 0));
  EXPECT_EQ(creditChipTitle(pro, pricedCatalogue(5), now),
            "Pro · About 6 full papers · Allowance resets 1 June 2025");
  EXPECT_EQ(creditChipText(pro, pricedCatalogue(5)), "About 6 papers");
  // 20 credits pay for exactly one paper, which needs the singular. Below zero the chip drops the
  // paper estimate and shows a plain 0.
  pro.balance = 20;
  EXPECT_EQ(creditChipText(pro, pricedCatalogue(5)), "About 1 paper");
  pro.balance = -1;
  EXPECT_EQ(creditChipText(pro, pricedCatalogue(5)), "0");
}

// In these cases an organization or the enterprise tier gives Lab, even beside a pro tier. Pro
// needs a grant above zero and no false topup_eligible. A true topup_eligible with a zero grant
// reads as the three-month pass, unless its end date has passed.
TEST(CreditMeterText, ThePlanIsNamedAfterWhatTheAccountPaysFor) {
  // Lies between the two pass dates used below, 3 January and 3 June 2025, so one pass has ended
  // and the other still runs.
  const QDateTime now(QDate(2025, 3, 1), QTime(12, 0));
  const auto summary = [](const char* json) { return CreditSummary::fromJson(Json::parse(json)); };
  const struct {
    const char* json;
    const char* title;
  } cases[] = {
      {R"({"balance": 10, "tier": "pro", "grant": 500, "organization": {}})", "Lab · 10 credits"},
      {R"({"balance": 10, "tier": "enterprise"})", "Lab · 10 credits"},
      {R"({"balance": 10, "tier": "pro", "grant": 500, "topup_eligible": false})", "Free · 10 credits"},
      {R"({"balance": 10, "tier": "pro", "grant": 0})", "Free · 10 credits"},
      {R"({"balance": 10, "topup_eligible": true, "grant": 0})", "Pro, 3 months · 10 credits · Never renews"},
      {R"({"balance": 10, "topup_eligible": true, "grant": 0, "pass_expires_at": "2025-06-03T10:00:00"})",
       "Pro, 3 months · 10 credits · Ends 3 June 2025 · never renews"},
      {R"({"balance": 10, "topup_eligible": true, "grant": 0, "pass_expires_at": "2025-01-03T10:00:00"})",
       "Free · 10 credits"},
      {R"({"balance": 10, "tier": "pro", "grant": 500})", "Pro · 10 credits"},
      {R"({"balance": 10, "welcome_credits": {"credits": 300, "remaining": 0, "ends_at": "2025-04-02T10:00:00"}})",
       "Free · 10 credits · Welcome credits used up · expire 2 April 2025"},
      {R"({"balance": 10, "welcome_credits": {"credits": 300, "remaining": 120, "ended": true,
           "ends_at": "2025-04-02T10:00:00"}})",
       "Free · 10 credits · Welcome credits expired 2 April 2025"},
  };
  for (const auto& each : cases) {
    CreditBalance shown = balance(10);
    shown.summary = summary(each.json);
    EXPECT_EQ(creditChipTitle(shown, std::nullopt, now), each.title) << each.json;
  }
}

// The meter's tooltip reads the program's clock: a pass that ends in June
// is still running on the 1st of March of the clock, whatever the computer's
// date says.
TEST(CreditMeterText, TheMetersTitleReadsTheProgramsClock) {
  test::FakeClock clock(QDateTime(QDate(2025, 3, 1), QTime(12, 0)));
  CreditMeter meter(CreditMeterSurface::account, clock, {});
  CreditBalance shown = balance(10);
  shown.summary = CreditSummary::fromJson(Json::parse(
      R"({"balance": 10, "topup_eligible": true, "grant": 0, "pass_expires_at": "2025-06-03T10:00:00"})"));
  meter.setBalance(shown, std::nullopt);
  EXPECT_EQ(meter.title(), "Pro, 3 months · 10 credits · Ends 3 June 2025 · never renews");
  // 100 days after 1 March is 9 June, past the pass's end on 3 June. setBalance is not called
  // again, so the title has to follow the clock by itself.
  clock.advance(std::chrono::days(100));
  EXPECT_EQ(meter.title(), "Free · 10 credits") << "the pass ended on the clock";
}

TEST(CreditMeterText, APayerWithoutANameIsTheOwner) {
  CreditBalance paid = balance(50);
  paid.isOwn = false;
  EXPECT_EQ(payerChipText(paid), "Paid by the owner");
  paid.payerName = "Ada";
  EXPECT_EQ(payerChipText(paid), "Paid by Ada");
  EXPECT_EQ(payerChipTooltip(paid), "Work in this project is paid from Ada's credits");
}

// Without a trial the reference is 100 + 30 + 20 = 150. With one running, the expected 620 equals
// 100 + 20 + 500, so the 30 pass credits are not part of it. A trial that ended a day ago brings
// back 150.
TEST(CreditMeterText, TheAccountsReferenceCountsWelcomeCreditsOnlyWhileTheTrialRuns) {
  const QDateTime now(QDate(2026, 1, 10), QTime(9, 0));
  CreditSummary summary;
  summary.balance = 40;
  summary.grant = 100;
  summary.passCredits = 30;
  summary.packCredits = 20;
  EXPECT_EQ(creditBalanceFromSummary(summary, now).base, 150);
  summary.trial = AccountTrial{now.addDays(3), 500, 400, false};
  EXPECT_EQ(creditBalanceFromSummary(summary, now).base, 620);
  summary.trial->endsAt = now.addDays(-1);
  EXPECT_EQ(creditBalanceFromSummary(summary, now).base, 150);
}

// Adds the id "u2" only when the fields have none, which keeps the member distinct from the "u1"
// passed beside it below. The fields come by value, so the caller's table entry stays as written.
Json memberJson(Json fields) {
  fields["user_id"] = fields.value("user_id", "u2");
  return fields;
}

// Seconds round up to whole minutes, so 61 gives 2. Zero is raised to 1, and 10,000,000 seconds,
// over 166,000 minutes, stops at 999. Without a duration the text is just "idle".
TEST(PresenceText, IdleMinutesRoundUpWithin1And999) {
  struct Case {
    Json fields;
    const char* doing;
  };
  const Case cases[] = {
      {Json{{"idle", true}}, "idle"},
      {Json{{"idle", true}, {"idle_for_seconds", 0}}, "idle for 1 min"},
      {Json{{"idle", true}, {"idle_for_seconds", 30}}, "idle for 1 min"},
      {Json{{"idle", true}, {"idle_for_seconds", 61}}, "idle for 2 min"},
      {Json{{"idle", true}, {"idle_for_seconds", 7200}}, "idle for 120 min"},
      {Json{{"idle", true}, {"idle_for_seconds", 10'000'000}}, "idle for 999 min"},
      {Json{{"location", "Reading"}, {"detail", "page 3"}}, "Reading · page 3"},
      {Json{{"view", "reader"}}, "reader"},
      {Json::object(), "In the project"},
  };
  for (const Case& c : cases) {
    const PresenceMember m(shareJson(memberJson(c.fields)), QString("u1"));
    EXPECT_EQ(presenceDoing(m), c.doing) << c.fields.dump();
  }
  EXPECT_EQ(presenceName(PresenceMember(shareJson(memberJson(Json::object())), std::nullopt)), "Someone");
  EXPECT_EQ(presenceAccessibleName(5), "5 other people in this project");
  EXPECT_EQ(presenceAccessibleName(1), "1 other person in this project");
  EXPECT_EQ(presenceAccessibleName(0), "Who is in this project");
}

// A megabyte is 1,048,576 bytes here, so 314,573 bytes come to 0.3. The second argument is a price
// per file: 3 files at 400 make 1,200. An absent price leaves the credits part out, while a price
// of zero is spelled out as NO CREDITS.
TEST(DropSummary, CountsFilesMegabytesAndCredits) {
  PendingDrop one;
  one.files = {"/tmp/a.pdf"};
  one.totalBytes = 314'573;  // 0.3 MB
  EXPECT_EQ(dropSummary(one, 12), "1 FILE · 0.3 MB · ABOUT 12 CREDITS");
  EXPECT_EQ(dropSummary(one, std::nullopt), "1 FILE · 0.3 MB");
  EXPECT_EQ(dropSummary(one, 0), "1 FILE · 0.3 MB · NO CREDITS");
  EXPECT_EQ(dropConfirmLabel(one), "Import 1 PDF");
  PendingDrop many;
  many.files = {"/a.pdf", "/b.pdf", "/c.pdf"};
  many.totalBytes = 5 * 1048576;
  EXPECT_EQ(dropSummary(many, 400), "3 FILES · 5.0 MB · ABOUT 1,200 CREDITS");
  EXPECT_EQ(dropConfirmLabel(many), "Import 3 PDFs");
}

}  // namespace
}  // namespace quorvel
