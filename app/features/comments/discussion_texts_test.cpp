/*
 * Pins the wording of the discussion labels and the points where one wording gives way to the
 * next. Every time label is computed against a fixed `now` and an explicit zone, so the results
 * depend neither on the clock nor on the zone of the machine.
 */
#include "features/comments/discussion_texts.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

TEST(DiscussionTexts, CommentTimesCountMinutesHoursThenCalendarDays) {
  const QTimeZone utc = QTimeZone::utc();
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), utc);
  struct Case {
    std::optional<QDateTime> time;
    QString label;
  };
  // The cases sit on both sides of each limit: 59 seconds and 60, then 3599 seconds, which integer
  // division turns into 59 minutes. The two dated 9 and 8 March lie 35 and 37 hours back, yet only
  // the first is on the day before.
  const Case cases[] = {
      {std::nullopt, "NOW"},
      {now.addSecs(30), "NOW"},
      {now.addSecs(-59), "NOW"},
      {now.addSecs(-60), "1 MIN AGO"},
      {now.addSecs(-59 * 60 - 59), "59 MIN AGO"},
      {now.addSecs(-60 * 60), "1H AGO"},
      {now.addSecs(-(23 * 60 + 59) * 60), "23H AGO"},
      {QDateTime(QDate(2026, 3, 9), QTime(1, 0), utc), "YESTERDAY"},
      {QDateTime(QDate(2026, 3, 8), QTime(23, 0), utc), "8 MAR"},
      {QDateTime(QDate(2025, 12, 4), QTime(9, 0), utc), "4 DEC"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(relativeCommentTime(c.time, now, utc), c.label) << c.label.toStdString();
}

TEST(DiscussionTexts, YesterdayHoldsAcrossADaylightSavingChange) {
  const QTimeZone berlin("Europe/Berlin");
  ASSERT_TRUE(berlin.isValid());
  // The clocks went forward on 29 March 2026 and back on 25 October 2026:
  // those calendar days lasted 23 and 25 hours.
  const std::pair<QDateTime, QDateTime> cases[] = {
      {QDateTime(QDate(2026, 3, 29), QTime(1, 0), berlin),
       QDateTime(QDate(2026, 3, 30), QTime(12, 0), berlin)},
      {QDateTime(QDate(2026, 10, 25), QTime(0, 30), berlin),
       QDateTime(QDate(2026, 10, 26), QTime(22, 0), berlin)},
  };
  for (const auto& [time, now] : cases) {
    // The gaps are 34 and 46.5 hours. Below 24 hours the label would count hours and the calendar
    // comparison would not be reached.
    ASSERT_GE(time.secsTo(now), 24 * 60 * 60);
    EXPECT_EQ(relativeCommentTime(time, now, berlin), "YESTERDAY") << now.toString(Qt::ISODate).toStdString();
  }
  // Read in another zone, the same instants lie on other calendar days.
  const QDateTime late(QDate(2026, 3, 9), QTime(23, 30), QTimeZone::utc());
  const QDateTime now(QDate(2026, 3, 11), QTime(0, 30), QTimeZone::utc());
  // The instants are 25 hours apart. In UTC they fall on 9 and 11 March, two days apart; in
  // Berlin, one hour ahead, they read 00:30 on 10 March and 01:30 on 11 March, one day apart.
  EXPECT_EQ(relativeCommentTime(late, now, QTimeZone::utc()), "9 MAR");
  EXPECT_EQ(relativeCommentTime(late, now, berlin), "YESTERDAY");
}

TEST(DiscussionTexts, NamesLinesAndPlaceholders) {
  EXPECT_EQ(firstNameOf("  Ada   Lovelace "), "Ada");
  EXPECT_EQ(firstNameOf("Ada\tL"), "Ada");
  EXPECT_EQ(firstNameOf("   "), "");
  // Made without a zone, so it is local time; the line prints the date as the value itself holds
  // it, and the expected day is the same everywhere.
  const QDateTime added(QDate(2025, 3, 4), QTime(10, 0));
  EXPECT_EQ(formatAddedBy(QString("Ada"), added), "Ada · 4 Mar 2025");
  EXPECT_EQ(formatAddedBy(std::nullopt, added), "4 Mar 2025");
  EXPECT_EQ(formatAddedBy(QString("Ada"), std::nullopt), "Ada");
  EXPECT_EQ(formatAddedBy(std::nullopt, std::nullopt), "\u2014");
  EXPECT_EQ(replyPlaceholder(QString("Ada")), "Reply to Ada");
  EXPECT_EQ(replyPlaceholder(QString("")), "Add a comment");
  EXPECT_EQ(replyPlaceholder(std::nullopt), "Add a comment");
}

}  // namespace
}  // namespace quorvel
