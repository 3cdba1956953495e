/*
 * Checks the order in which the empty states win and the switch between clock and date on a
 * notification card.
 */
#include <gtest/gtest.h>

#include "features/notifications/activity_texts.h"

namespace quorvel {
namespace {

TEST(ActivityTexts, EmptyStateOrderIsConnectionThenFailureThenCaughtUp) {
  struct Case {
    bool online;
    bool failed;
    QString title;
  };
  // The four rows cover each pair of the two flags; being offline hides a failed load as well as
  // an empty list.
  const QList<Case> cases = {
      {false, true, QStringLiteral("No connection")},
      {false, false, QStringLiteral("No connection")},
      {true, true, QStringLiteral("Couldn't load notifications")},
      {true, false, QStringLiteral("You're all caught up")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    EXPECT_EQ(activityEmptyText(c.online, c.failed).title, c.title);
  }
  EXPECT_EQ(activityEmptyText(true, true).message, QStringLiteral("Pull down to try again."));
}

TEST(ActivityTexts, TodayShowsTheClockOtherDaysTheDate) {
  // Built without a time zone, so the times are local and the results do not depend on where the
  // test runs.
  const QDateTime now(QDate(2026, 3, 14), QTime(18, 30));
  EXPECT_EQ(activityCardWhen(QDateTime(QDate(2026, 3, 14), QTime(9, 5)), now), QStringLiteral("09:05"));
  EXPECT_EQ(activityCardWhen(QDateTime(QDate(2026, 3, 14), QTime(0, 0)), now), QStringLiteral("00:00"));
  // Only 18 hours and 31 minutes before now, yet shown as a date: the calendar day decides, not
  // the time passed.
  EXPECT_EQ(activityCardWhen(QDateTime(QDate(2026, 3, 13), QTime(23, 59)), now), QStringLiteral("13 Mar"));
  // Same day and month of another year is not today.
  EXPECT_EQ(activityCardWhen(QDateTime(QDate(2025, 3, 14), QTime(9, 5)), now), QStringLiteral("14 Mar"));
}

}  // namespace
}  // namespace quorvel
