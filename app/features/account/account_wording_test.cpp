// The wording shared by the account and credit screens, as tables of inputs
// and the texts they give.

#include <gtest/gtest.h>

#include "features/account/account_wording.h"
#include "features/account/plan_wording.h"

namespace quorvel {
namespace {

// Local time with noon as the default keeps the expected dates the same in whatever zone the tests
// run, because the account dates are converted to local time before the day is taken.
QDateTime local(int y, int m, int d, int h = 12, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// The rows cover one, two and three parts, so both verbs and both ways of joining are checked. A
// repeated provider key is kept, not merged: two google keys and one apple key give three names.
TEST(AccountWordingTest, SignInSentencesAndNames) {
  const struct {
    bool password;
    QList<QString> providers;
    bool twoFactor;
    const char* sentence;
  } cases[] = {
      {false, {}, false, "Two-factor sign-in is managed under Sign-in & security."},
      {true, {}, true, "Password and two-factor codes are managed under Sign-in & security."},
      {true,
       {"google", "github"},
       false,
       "Password, linked Google and GitHub sign-ins, and two-factor sign-in are managed under Sign-in & "
       "security."},
      // A key the application does not know is shown as it is.
      {false,
       {"orcid"},
       true,
       "Linked orcid sign-ins and two-factor codes are managed under Sign-in & security."},
      {false,
       {"google", "google", "apple"},
       false,
       "Linked Google, Google and Apple sign-ins and two-factor sign-in are managed under Sign-in & "
       "security."},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(signInSummary(each.password, each.providers, each.twoFactor), QString::fromUtf8(each.sentence));
  }
  EXPECT_EQ(providerName("orcid"), QString("that account"));
  EXPECT_EQ(providerName("microsoft"), QString("Microsoft"));
  EXPECT_EQ(joinNames({}), QString());
  EXPECT_EQ(joinNames({"Google"}), QString("Google"));
  EXPECT_EQ(joinNames({"Google", "GitHub", "Apple"}), QString("Google, GitHub and Apple"));
}

TEST(AccountWordingTest, CountsAndDates) {
  const struct {
    bool password;
    qint64 linked;
    const char* note;
  } notes[] = {{false, 3, "SINGLE SIGN-ON ONLY"},
               {true, 0, "PASSWORD + 0 LINKED ACCOUNTS"},
               {true, 1, "PASSWORD + 1 LINKED ACCOUNT"},
               {true, 2, "PASSWORD + 2 LINKED ACCOUNTS"}};
  for (const auto& each : notes) EXPECT_EQ(credentialSummary(each.password, each.linked), QString(each.note));
  EXPECT_EQ(browserSessionsLine(0), QString("No browsers are signed in to this account."));
  EXPECT_EQ(browserSessionsLine(-1), QString("No browsers are signed in to this account."));
  EXPECT_EQ(browserSessionsLine(1), QString("1 browser is signed in to this account."));
  EXPECT_EQ(browserSessionsLine(2), QString("2 browsers are signed in to this account."));
  EXPECT_EQ(accountShortDate(local(2026, 3, 5)), QString("5 Mar 2026"));
  EXPECT_EQ(accountLongDate(local(2026, 9, 5)), QString("5 September 2026"));
  EXPECT_EQ(accountShortDate(std::nullopt), QString());
}

// The ledger goes by calendar days, not elapsed hours: at 10:00 on 1 January, 23:59 the evening
// before is only 10 hours and 11 minutes ago and still counts as yesterday. The same day shows the
// time; older days show the date, with the year once it differs from that of `now`.
TEST(PlanWordingTest, LedgerTimesDaysAndCycles) {
  const QDateTime now = local(2026, 1, 1, 10);
  const struct {
    QDateTime when;
    const char* text;
  } cases[] = {
      {local(2026, 1, 1, 9, 5), "09:05"},
      // The day before the first of January is yesterday, in last year.
      {local(2025, 12, 31, 23, 59), "Y\u2019DAY"},
      {local(2025, 12, 30, 8), "30 DEC 2025"},
  };
  for (const auto& each : cases) EXPECT_EQ(ledgerWhen(each.when, now), QString::fromUtf8(each.text));
  EXPECT_EQ(ledgerWhen(local(2026, 3, 3), local(2026, 3, 20)), QString("3 MAR"));
  EXPECT_EQ(ledgerWhen(local(2026, 2, 28), local(2026, 3, 1)), QString::fromUtf8("Y\u2019DAY"));
  EXPECT_EQ(cycleLabel(local(2026, 12, 1), local(2026, 12, 14)), QString::fromUtf8("1 DEC \u2013 14 DEC"));
  EXPECT_EQ(cycleLabel(std::nullopt, local(2026, 12, 14)), QString("14 DEC"));

  // A part that is missing or not a number falls back on its own: "x-2-x" keeps month 2 and takes
  // 1970 and day 1 for the rest. An empty text therefore gives 1 January 1970, at midnight like
  // the others.
  const struct {
    const char* text;
    QDate date;
  } days[] = {{"2025-03-07", QDate(2025, 3, 7)},
              {"2025", QDate(2025, 1, 1)},
              {"x-2-x", QDate(1970, 2, 1)},
              {"", QDate(1970, 1, 1)}};
  for (const auto& each : days) {
    EXPECT_EQ(parseDay(each.text).date(), each.date) << each.text;
    EXPECT_EQ(parseDay(each.text).time(), QTime(0, 0));
  }
}

// Shares are parts of the positive spend alone: 300 + 100 = 400, so the rows get 0.75 and 0.25.
// With the refund of -50 counted, the total would be 350 and the first share about 0.86. The
// refund keeps its row and its sign, with a share of 0.
TEST(PlanWordingTest, SpendShares) {
  const QList<SpendView> spread =
      spendRows({{"Summaries", 12, 300}, {"Questions", 3, 100}, {"Refund", 1, -50}});
  ASSERT_EQ(spread.size(), 3);
  EXPECT_EQ(spread[0].count, QString::fromUtf8("12\u00D7"));
  EXPECT_EQ(spread[0].credits, QString("300"));
  EXPECT_DOUBLE_EQ(spread[0].share, 0.75);
  EXPECT_DOUBLE_EQ(spread[1].share, 0.25);
  EXPECT_EQ(spread[2].credits, QString("-50"));
  EXPECT_DOUBLE_EQ(spread[2].share, 0.0);
  // With nothing spent there is no total to divide by; the share must then be 0 and not NaN.
  for (const SpendView& row : spendRows({{"A", 1, 0}, {"B", 2, 0}})) EXPECT_DOUBLE_EQ(row.share, 0.0);
}

// Heights are relative to the largest day: 1 of 1000 would be 0.001, so a floor of 0.06 applies. A
// day of 0 is not lifted to that floor; it has no height and is marked empty.
TEST(PlanWordingTest, DayBars) {
  const QList<ChartBar> bars = chartBars({{"2026-03-01", 1}, {"2026-03-02", 1000}, {"2026-03-03", 0}});
  ASSERT_EQ(bars.size(), 3);
  EXPECT_DOUBLE_EQ(*bars[0].height, 0.06) << "a small day stays visible";
  EXPECT_DOUBLE_EQ(*bars[1].height, 1.0);
  EXPECT_FALSE(bars[2].height);
  EXPECT_TRUE(bars[2].empty);
  EXPECT_FALSE(bars[0].empty);
  // No day is above zero here, so there is no peak to scale by, and a negative day counts as empty
  // too.
  for (const ChartBar& bar : chartBars({{"a", 0}, {"b", -3}})) {
    EXPECT_FALSE(bar.height);
    EXPECT_TRUE(bar.empty);
  }
}

// The steps share one summary, so their order matters. A balance of 0 gives "0" with a warning
// although no runway is set; once the balance is 500, an unset runway gives a dash instead.
TEST(PlanWordingTest, RunwayAndCompactTokens) {
  CreditSummary summary;
  summary.balance = 0;
  RunwayFigure figure = runway(summary);
  EXPECT_TRUE(figure.warning);
  EXPECT_EQ(figure.label, QString("DAYS OF RUNWAY"));
  EXPECT_EQ(figure.value, QString("0"));
  summary.balance = 500;
  summary.runwayDays = 1800;
  summary.low = true;
  figure = runway(summary);
  EXPECT_TRUE(figure.warning);
  EXPECT_EQ(figure.label, QString("RUNWAY AT THIS PACE"));
  EXPECT_EQ(figure.value, QString("1,800d"));
  summary.runwayDays.reset();
  summary.low = false;
  EXPECT_EQ(runway(summary).value, QString::fromUtf8("\u2014"));
  EXPECT_FALSE(runway(summary).warning);

  // Rounding to one decimal can move a figure to the next unit: 999,960 is 999.96K, which rounds
  // to 1000.0K and must read 1M. 1,250,000 is exactly 1.25M and rounds up to 1.3M, and a trailing
  // ".0" is dropped.
  const struct {
    qint64 tokens;
    const char* text;
  } cases[] = {{0, "0"},       {999, "999"},      {1000, "1K"},     {1234, "1.2K"},       {1500, "1.5K"},
               {999960, "1M"}, {1250000, "1.3M"}, {-1500, "-1.5K"}, {2000000000000, "2T"}};
  for (const auto& each : cases) EXPECT_EQ(compactTokens(each.tokens), QString(each.text)) << each.tokens;
}

TEST(PlanWordingTest, PriceNotes) {
  PriceRow banded;
  banded.variants = {{2, "brief"}, {6, "deep"}};
  banded.bandCredits = 3;
  banded.bandPages = 20;
  EXPECT_EQ(priceRowNote(banded),
            QString::fromUtf8("BRIEF 2 \u00B7 DEEP 6 \u00B7 +3 PER STARTED 20 PAGES OVER 20"));
  // Credits without a number of pages make no band, so the note stays empty.
  PriceRow halfBand;
  halfBand.bandCredits = 3;
  EXPECT_EQ(priceRowNote(halfBand), QString());
  PriceRow plain;
  EXPECT_EQ(priceRowNote(plain), QString());
}

TEST(PlanWordingTest, BalanceBuckets) {
  const QDateTime now = local(2026, 3, 10);
  auto texts = [&](const CreditSummary& summary) {
    QStringList out;
    for (const CreditBucket& bucket : creditBuckets(summary, now))
      out << bucket.label + u'|' + bucket.amount + u'|' + bucket.note.value_or(QStringLiteral("-"));
    return out;
  };
  // No grant, pack or pass accounts for these 40 credits, so they appear as other credits.
  CreditSummary onlyBalance;
  onlyBalance.balance = 40;
  EXPECT_EQ(texts(onlyBalance), QStringList{"Other credits|40|-"});

  // The parts add up to the balance, 1,500 + 250 = 1,750, so no row of other credits is left over.
  CreditSummary pro;
  pro.tier = "pro";
  pro.topupEligible = true;
  pro.grant = 2000;
  pro.grantLeft = 1500;
  pro.resetDate = local(2026, 4, 1);
  pro.packCredits = 250;
  pro.balance = 1750;
  EXPECT_EQ(texts(pro),
            (QStringList{QString::fromUtf8("Pro monthly allowance|1,500 left|of 2,000 \u00B7 resets 1 Apr"),
                         "Top-up credits|250|Never expire"}));

  // Welcome credits are held in the pass credits; more remaining than held
  // shows what is held, and leaves no pass row outside the three-month plan.
  CreditSummary welcome;
  welcome.topupEligible = false;
  welcome.trial = AccountTrial{local(2026, 4, 9), 500, 900, false};
  welcome.passCredits = 300;
  welcome.balance = 300;
  const QStringList rows = texts(welcome);
  // A wrong count ends the test here, before `rows[0]` is read. Only the start of that row is
  // compared, which leaves the rest of its note open.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0].startsWith(QString::fromUtf8("Welcome credits|300 left|of 500 \u00B7 900 of 500")))
      << rows[0].toStdString();

  CreditSummary pass;
  pass.topupEligible = true;
  pass.passCredits = 120;
  pass.passExpiresAt = local(2026, 6, 3);
  pass.balance = 120;
  EXPECT_EQ(
      texts(pass),
      QStringList{QString::fromUtf8("Pro, 3 months credits|120 left|ends 3 June 2026 \u00B7 never renews")});
}

}  // namespace
}  // namespace quorvel
