/*
 * Compares the credit, price and Lab pool texts with exact strings, mostly at the values where a
 * text gains or loses a part: zero, negative, empty and absent. Several tests change one row or
 * pool between assertions, so later checks rely on earlier assignments and their order matters.
 * Times are fixed, which keeps the results independent of the day of the run.
 */
#include <gtest/gtest.h>

#include "features/account/tablet_credit_texts.h"

namespace quorvel {
namespace {

// Each mode is tried with and without more rows, and only all without more gives no label.
TEST(TabletCreditTexts, WideningButtonFollowsModeAndWhatIsLeft) {
  struct Case {
    ActivityMode mode;
    bool hasMore;
    std::optional<QString> label;
  };
  const QList<Case> cases = {
      {ActivityMode::recent, true, QStringLiteral("Show the full cycle")},
      {ActivityMode::recent, false, QStringLiteral("Show earlier activity")},
      {ActivityMode::cycle, true, QStringLiteral("Show more")},
      {ActivityMode::cycle, false, QStringLiteral("Show earlier activity")},
      {ActivityMode::all, true, QStringLiteral("Show more")},
      {ActivityMode::all, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Doubling the mode leaves the lowest bit for hasMore, so no two cases share a trace number.
    SCOPED_TRACE(int(c.mode) * 2 + int(c.hasMore));
    EXPECT_EQ(creditActivityMoreLabel(c.mode, c.hasMore), c.label);
  }
}

TEST(TabletCreditTexts, LedgerRowsNameHoldsAndTheirDetail) {
  // Noon leaves room to step back an hour and stay on the same day.
  const QDateTime now(QDate(2026, 3, 14), QTime(12, 0));
  LedgerRow row;
  row.task = QStringLiteral("Ask");
  row.when = now.addDays(-1);
  row.target = QStringLiteral("Methods review");
  row.projectName = QStringLiteral("Thesis");
  row.balanceAfter = 1240;
  EXPECT_EQ(ledgerRowTitle(row), QStringLiteral("Ask"));
  EXPECT_EQ(ledgerRowSubtitle(row, now), QStringLiteral("Y\u2019DAY · Methods review · Thesis"));
  EXPECT_EQ(ledgerBalanceLeft(row), QStringLiteral("1,240 left"));
  // The state text alone makes the row a hold. With target and project cleared there is no detail
  // either, so no separator may follow the time.
  row.state = QStringLiteral("held");
  row.target.reset();
  row.projectName.reset();
  // 3600 seconds before 12:00 is 11:00 today, which is shown as a bare time.
  row.when = now.addSecs(-3600);
  EXPECT_EQ(ledgerRowTitle(row), QStringLiteral("Ask · held"));
  EXPECT_EQ(ledgerRowSubtitle(row, now), QStringLiteral("11:00"));
}

TEST(TabletCreditTexts, PriceRowsShowFreeOverCreditsAndOnlyPresentNotes) {
  PriceRow free;
  free.free = true;
  // These credits would read "50 CR" if the free flag were not tested first.
  free.credits = 50;
  EXPECT_EQ(priceRowPrice(free), QStringLiteral("FREE"));
  EXPECT_EQ(priceRowSubtitle(free), QString());

  PriceRow banded;
  banded.credits = 1200;
  banded.detail = QStringLiteral("Up to 40 pages");
  banded.bandCredits = 5;
  banded.bandPages = 20;
  EXPECT_EQ(priceRowPrice(banded), QStringLiteral("1,200 CR"));
  EXPECT_EQ(priceRowSubtitle(banded), QStringLiteral("Up to 40 pages\n+5 PER STARTED 20 PAGES OVER 20"));
  // An empty text inside the optional still counts as set, unlike the unset detail of the free
  // row, so this reaches the check for emptiness.
  banded.detail = QString();
  EXPECT_EQ(priceRowSubtitle(banded), QStringLiteral("+5 PER STARTED 20 PAGES OVER 20"));
}

TEST(TabletCreditTexts, LabPoolSeatsCapsAndPeriod) {
  LabPool pool;
  pool.ownerName = QStringLiteral("Ada");
  pool.allowancePerSeat = 4000;
  // An overdrawn pool: the available amount must stop at 0 and not show the debt.
  pool.balance = -20;
  EXPECT_EQ(labPoolLead(pool),
            QStringLiteral("4,000 credits per seat flow into one balance. Billing is managed by Ada."));
  EXPECT_EQ(labPoolAvailable(pool), 0);
  EXPECT_EQ(labPoolPeriod(pool), std::nullopt);
  pool.periodStart = QDateTime(QDate(2026, 3, 3), QTime(12, 0));
  EXPECT_EQ(labPoolPeriod(pool), std::nullopt) << "one date alone is no period";
  pool.periodEnd = QDateTime(QDate(2026, 4, 2), QTime(12, 0));
  EXPECT_EQ(labPoolPeriod(pool), QStringLiteral("3 MAR – 2 APR"));

  struct Case {
    LabMember member;
    QString title;
    QString subtitle;
    QString cap;
  };
  // A cap of 0 must not be taken for a missing cap. Held at 0 and an absent remaining both drop
  // their parts, which leaves only what was spent.
  LabMember owner{.name = QStringLiteral("Ada"),
                  .email = QStringLiteral("ada@lab.org"),
                  .isOwner = true,
                  .monthlyCreditCap = 0,
                  .spent = 1500,
                  .held = 0,
                  .remaining = std::nullopt};
  // The opposite case: held and remaining are both present, so the subtitle shows every part.
  LabMember removed{.name = QStringLiteral("Alan"),
                    .email = QStringLiteral("alan@lab.org"),
                    .monthlyCreditCap = std::nullopt,
                    .spent = 12,
                    .held = 3,
                    .remaining = 985,
                    .active = false};
  const QList<Case> cases = {
      {owner, QStringLiteral("Ada · Owner"), QStringLiteral("ada@lab.org\n1,500 spent"),
       QStringLiteral("0 cap")},
      {removed, QStringLiteral("Alan · Removed"),
       QStringLiteral("alan@lab.org\n12 spent + 3 held · 985 left"), QStringLiteral("No cap")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    EXPECT_EQ(labMemberTitle(c.member), c.title);
    EXPECT_EQ(labMemberSubtitle(c.member), c.subtitle);
    EXPECT_EQ(labMemberCap(c.member), c.cap);
  }
}

}  // namespace
}  // namespace quorvel
