/*
 * Checks the label and fact functions against fixed moments and small JSON records. Each time
 * label gets its "now" and its zone explicitly, so the results depend neither on the day of the
 * run nor on the machine's local zone. The day classes are covered by a table of cases, the
 * strings built on them by a plain test with one "now", and the fact readers by a bare and a full
 * record that show the fallback and the stored value.
 */
#include "features/ask/ask_labels.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

// A zone with daylight-saving changes, which the short-day and long-day cases need.
const QTimeZone berlin("Europe/Berlin");

// The arguments are Berlin wall-clock time, not UTC.
QDateTime at(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), berlin); }

// One row of the table: a moment, the "now" it is seen from and the class expected for it.
struct DayCase {
  const char* name;
  QDateTime time;
  QDateTime now;
  AskDay day;
};

class AskDayTest : public ::testing::TestWithParam<DayCase> {};

// Elapsed hours would mislead here. From 00:30 on 29 March to 00:10 on 30 March only 22 h 40 min
// pass, yet that is yesterday; from 23:30 on 24 October to 00:10 on 26 October 25 h 40 min pass,
// yet that is two dates back and so thisWeek.
TEST_P(AskDayTest, CountsLocalCalendarDays) {
  // Without time zone data on the machine the zone is invalid; stopping here shows that cause
  // instead of a wrong day class.
  ASSERT_TRUE(berlin.isValid());
  EXPECT_EQ(askDayOf(GetParam().time, GetParam().now, berlin), GetParam().day);
}

// Clocks in Berlin went forward on 29 March 2026 (a 23-hour day) and go back
// on 25 October 2026 (a 25-hour day).
INSTANTIATE_TEST_SUITE_P(
    Cases, AskDayTest,
    ::testing::Values(
        DayCase{"MidnightToday", at(2026, 5, 6, 0, 0), at(2026, 5, 6, 15, 0), AskDay::today},
        DayCase{"LastMinuteYesterday", at(2026, 5, 5, 23, 59), at(2026, 5, 6, 0, 1), AskDay::yesterday},
        DayCase{"Tomorrow", at(2026, 5, 7, 9, 0), at(2026, 5, 6, 9, 0), AskDay::today},
        DayCase{"SixDays", at(2026, 5, 1, 9, 0), at(2026, 5, 7, 9, 0), AskDay::thisWeek},
        DayCase{"SevenDays", at(2026, 5, 1, 9, 0), at(2026, 5, 8, 9, 0), AskDay::older},
        DayCase{"AcrossTheShortDay", at(2026, 3, 29, 0, 30), at(2026, 3, 30, 0, 10), AskDay::yesterday},
        DayCase{"AcrossTheLongDay", at(2026, 10, 24, 23, 30), at(2026, 10, 26, 0, 10), AskDay::thisWeek},
        DayCase{"LongDayItself", at(2026, 10, 25, 23, 30), at(2026, 10, 26, 0, 10), AskDay::yesterday}),
    test::CaseName());

TEST(AskTimeLabels, RailDayWordAndStarted) {
  const QDateTime now = at(2026, 5, 7, 10, 0);  // a Thursday
  const auto yesterday = std::optional(at(2026, 5, 6, 18, 40));
  EXPECT_EQ(railTime(yesterday, now, berlin), "18:40");
  EXPECT_EQ(dayWord(yesterday, now, berlin), "yesterday");
  EXPECT_EQ(startedLabel(yesterday, now, berlin), "YESTERDAY 18:40");

  const auto today = std::optional(at(2026, 5, 7, 9, 5));
  EXPECT_EQ(railTime(today, now, berlin), "09:05");
  EXPECT_EQ(dayWord(today, now, berlin), "today");
  EXPECT_EQ(startedLabel(today, now, berlin), "TODAY 09:05");

  // Two days before the Thursday, so the weekday form is used: short in the rail and the header,
  // long in a sentence.
  const auto tuesday = std::optional(at(2026, 5, 5, 14, 30));
  EXPECT_EQ(railTime(tuesday, now, berlin), "Tue");
  EXPECT_EQ(dayWord(tuesday, now, berlin), "Tuesday");
  EXPECT_EQ(startedLabel(tuesday, now, berlin), "TUE 14:30");

  // 65 days back, so each label falls to day and month, and only the started label keeps the clock
  // time.
  const auto march = std::optional(at(2026, 3, 3, 8, 0));
  EXPECT_EQ(railTime(march, now, berlin), "3 Mar");
  EXPECT_EQ(dayWord(march, now, berlin), "3 Mar");
  EXPECT_EQ(startedLabel(march, now, berlin), "3 MAR 08:00");

  // A missing time yields a null QString, which Qt compares as equal to "".
  EXPECT_EQ(railTime(std::nullopt, now, berlin), "");
  EXPECT_EQ(dayWord(std::nullopt, now, berlin), "");
  EXPECT_EQ(startedLabel(std::nullopt, now, berlin), "");
}

TEST(AskLabels, PluralSectionsLociAndScores) {
  EXPECT_EQ(plural(1, "turn"), "1 turn");
  EXPECT_EQ(plural(0, "turn"), "0 turns");
  // The sign plays no part in the choice: only 1 is singular.
  EXPECT_EQ(plural(-2, "paper"), "-2 papers");
  EXPECT_EQ(plural(2, "PAPER", QStringLiteral("PAPERS")), "2 PAPERS");

  // The dot after "3.2" belongs to neither captured group, so it is missing from the label.
  EXPECT_EQ(askSectionLabel(QStringLiteral("3.2. Results and discussion")), "§3.2 Results and discussion");
  EXPECT_EQ(askSectionLabel(QStringLiteral("3.2. Results and discussion"), true), "§3.2");
  EXPECT_EQ(askSectionLabel(QStringLiteral("Introduction to the problem space"), true),
            "Introduction to the");
  EXPECT_EQ(askSectionLabel(QStringLiteral("Introduction to the problem space")),
            "Introduction to the problem space");
  // A heading that is present but empty is treated like no heading at all; the next check covers
  // the absent one.
  EXPECT_EQ(askSectionLabel(QString()), std::nullopt);
  EXPECT_EQ(askSectionLabel(std::nullopt), std::nullopt);

  EXPECT_EQ(locusLong(AskLocus{}), "PAGE UNKNOWN");
  EXPECT_EQ(locusShort(AskLocus{}), "p. ?");
  EXPECT_EQ(locusLong(AskLocus{4, QStringLiteral("3 Methods"), false}), "PAGE 4 · §3 METHODS");
  EXPECT_EQ(locusShort(AskLocus{4, QStringLiteral("3 Methods"), false}), "p. 4 · §3");
  EXPECT_EQ(locusLong(AskLocus{4, QString(), false}), "PAGE 4") << "an empty heading adds no part";
  // Page 4 and section "x" are set on purpose, to show that the abstract flag overrides both.
  EXPECT_EQ(locusLong(AskLocus{4, QStringLiteral("x"), true}), "ABSTRACT");
  EXPECT_EQ(locusShort(AskLocus{4, QStringLiteral("x"), true}), "abstract");

  EXPECT_EQ(formatScore(0.873), "0.87");
  EXPECT_EQ(formatScore(1.0), "1.00");
  EXPECT_EQ(formatScore(std::nullopt), "—");
}

TEST(AskFacts, ReadTheRecord) {
  // Holds no optional fields, so each reader has to show its default.
  const Conversation bare =
      Conversation::fromJson(Json{{"id", "t"}, {"questions", {{{"id", "q1"}}, {{"id", "q2"}}}}});
  EXPECT_TRUE(ConversationFacts::isMine(bare)) << "absent counts as the user's own";
  EXPECT_EQ(ConversationFacts::questionCount(bare), 2) << "counts the questions held";
  EXPECT_EQ(ConversationFacts::authorName(bare), std::nullopt);
  EXPECT_EQ(ConversationFacts::createdAt(bare), std::nullopt);

  // The count of 7.9 differs from the two questions held, so the expected 7 proves both that the
  // record's count is preferred and that its fraction is cut.
  const Conversation full = Conversation::fromJson(
      Json{{"id", "t"},
           {"is_mine", false},
           {"question_count", 7.9},
           {"author_name", "Bo"},
           {"created_at", "2026-01-02T03:04:05Z"},
           {"questions", {{{"id", "q1"}, {"created_at", "2026-01-02T04:00:00Z"}}, {{"id", "q2"}}}}});
  EXPECT_FALSE(ConversationFacts::isMine(full));
  EXPECT_EQ(ConversationFacts::questionCount(full), 7);
  EXPECT_EQ(ConversationFacts::authorName(full), "Bo");
  EXPECT_EQ(ConversationFacts::createdAt(full)->toUTC(),
            QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
  EXPECT_EQ(QuestionFacts::createdAtIn(full.questions()[0], full)->toUTC(),
            QDateTime(QDate(2026, 1, 2), QTime(4, 0), QTimeZone::utc()));
  // The entry for this question is found but has no "created_at", so the result is empty.
  EXPECT_EQ(QuestionFacts::createdAtIn(full.questions()[1], full), std::nullopt);

  EXPECT_TRUE(AnswerFacts::grounded(Answer::fromJson(Json{{"id", "a"}})));
  EXPECT_FALSE(AnswerFacts::grounded(Answer::fromJson(Json{{"id", "a"}, {"grounded", false}})));
  // The text "no" is not the JSON value false, so the answer still counts as grounded.
  EXPECT_TRUE(AnswerFacts::grounded(Answer::fromJson(Json{{"id", "a"}, {"grounded", "no"}})));
}

}  // namespace
}  // namespace quorvel
