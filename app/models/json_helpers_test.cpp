/*
 * Fixes the lenient JSON conversions case by case: what each gives for a good value, for null, and
 * for a value of the wrong type. Text and time readings run from tables, where one test body is
 * repeated for each row; numbers, maps and lists have plain tests. Expected times are built with
 * utc() and local() and compared as instants, so the results do not depend on the time zone of the
 * machine.
 */
#include "models/json_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

// One row of the text table. An expected nullopt means the conversion must give absent, which is
// different from an empty text.
struct StringCase {
  const char* name;
  Json value;
  std::optional<QString> expected;
};

class JsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, GivesTextForm) { EXPECT_EQ(jsonString(GetParam().value), GetParam().expected); }

// An empty text is absent but a single space is kept, so nothing is trimmed. False and 0 give text
// as well and are not taken for missing. The object row has "b" before "a" to show that keys stay
// in their order and are not sorted.
INSTANTIATE_TEST_SUITE_P(Values, JsonStringTest,
                         ::testing::Values(StringCase{"Null", Json(), std::nullopt},
                                           StringCase{"EmptyText", Json(""), std::nullopt},
                                           StringCase{"Space", Json(" "), QStringLiteral(" ")},
                                           StringCase{"Text", Json("Zürich"), QStringLiteral("Zürich")},
                                           StringCase{"Zero", Json(0), QStringLiteral("0")},
                                           StringCase{"Negative", Json(-12), QStringLiteral("-12")},
                                           StringCase{"WholeReal", Json(1.0), QStringLiteral("1.0")},
                                           StringCase{"Real", Json(0.1), QStringLiteral("0.1")},
                                           StringCase{"False", Json(false), QStringLiteral("false")},
                                           StringCase{"True", Json(true), QStringLiteral("true")},
                                           StringCase{"List", Json::parse("[1,\"a\"]"),
                                                      QStringLiteral("[1,\"a\"]")},
                                           StringCase{"Object", Json::parse(R"({"b":1,"a":2})"),
                                                      QStringLiteral(R"({"b":1,"a":2})")}),
                         test::CaseName());

// Reals lose their fraction toward zero on both sides: -2.9 gives -2, where rounding down would
// give -3. Null is the one value here that gives absent; text, booleans, lists and objects throw,
// even the text "3".
TEST(JsonInt, ReadsNumbersAndRefusesOtherShapes) {
  EXPECT_EQ(jsonInt(Json(3.99)), 3);
  EXPECT_EQ(jsonInt(Json(-0.5)), 0);
  EXPECT_EQ(jsonInt(Json(-2.9)), -2);
  EXPECT_EQ(jsonInt(Json(42)), 42);
  EXPECT_EQ(jsonInt(Json()), std::nullopt);
  EXPECT_THROW(jsonInt(Json("3")), JsonTypeError);
  EXPECT_THROW(jsonInt(Json(true)), JsonTypeError);
  EXPECT_THROW(jsonInt(Json::array()), JsonTypeError);
  EXPECT_THROW(jsonInt(Json::object()), JsonTypeError);
}

// A number too large is absent and does not throw, since its type is right and just its size is
// not.
TEST(JsonInt, GivesAbsentForNumbersNoSigned64BitIntegerHolds) {
  constexpr auto largest = std::numeric_limits<qint64>::max();
  constexpr auto smallest = std::numeric_limits<qint64>::min();
  EXPECT_EQ(jsonInt(Json(static_cast<std::uint64_t>(largest))), largest);
  // One past the largest value still fits the unsigned type, so this reaches the range check made
  // before the cast.
  EXPECT_EQ(jsonInt(Json(static_cast<std::uint64_t>(largest) + 1)), std::nullopt);
  EXPECT_EQ(jsonInt(Json::parse("18446744073709551615")), std::nullopt);
  EXPECT_EQ(jsonInt(Json(smallest)), smallest);
  // As reals, the two ends differ: -2^63 is exactly the smallest qint64 and is kept, while 2^63 is
  // one more than the largest and is refused.
  EXPECT_EQ(jsonInt(Json(-9223372036854775808.0)), smallest);
  EXPECT_EQ(jsonInt(Json(9223372036854775808.0)), std::nullopt);
  EXPECT_EQ(jsonInt(Json(1e300)), std::nullopt);
  EXPECT_EQ(jsonInt(Json(-1e300)), std::nullopt);
  EXPECT_EQ(jsonInt(Json(std::numeric_limits<double>::infinity())), std::nullopt);
  // 2^53 is held exactly by a double, so the integer must come back without any change.
  EXPECT_EQ(jsonInt(Json(9007199254740992.0)), 9007199254740992);
}

TEST(JsonDouble, ReadsNumbersAndRefusesOtherShapes) {
  // An integer is accepted where a real is asked for; the reverse, in jsonInt, truncates.
  const auto two = jsonDouble(Json(2));
  ASSERT_TRUE(two.has_value());
  EXPECT_DOUBLE_EQ(*two, 2.0);
  EXPECT_EQ(jsonDouble(Json()), std::nullopt);
  EXPECT_THROW(jsonDouble(Json("2.5")), JsonTypeError);
  EXPECT_THROW(jsonDouble(Json(false)), JsonTypeError);
}

// Changes both the copy and the source after the call. Neither change may show on the other side,
// so a caller is free to edit what jsonMap returns. Null is refused here, though jsonList takes it
// as empty.
TEST(JsonMap, CopiesIndependentlyAndRefusesNonObjects) {
  Json source = Json::parse(R"({"z":1,"a":{"n":2}})");
  Json copy = jsonMap(source);
  EXPECT_EQ(copy.begin().key(), "z");  // order kept
  copy["added"] = true;
  source["z"] = 9;
  EXPECT_FALSE(source.contains("added"));
  EXPECT_EQ(copy["z"], 1);
  EXPECT_THROW(jsonMap(Json()), JsonTypeError);
  EXPECT_THROW(jsonMap(Json::array()), JsonTypeError);
  EXPECT_THROW(jsonMap(Json("x")), JsonTypeError);
}

// Of six elements the two objects remain. The number, null, text and inner list are dropped
// without a throw; just the outer value has to be a list.
TEST(JsonList, KeepsObjectElementsInOrder) {
  const auto list = jsonList(Json::parse(R"([{"a":1}, 2, null, "t", [], {"b":2}])"));
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0], Json::parse(R"({"a":1})"));
  EXPECT_EQ(list[1], Json::parse(R"({"b":2})"));
  EXPECT_TRUE(jsonList(Json()).isEmpty());
  // A lone object is refused, not wrapped in a list of one.
  EXPECT_THROW(jsonList(Json::object()), JsonTypeError);
  EXPECT_THROW(jsonList(Json(3)), JsonTypeError);
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
// Reads its parts in the zone of the machine, as parseTime does for a text without a zone, so
// those rows hold wherever the tests run.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// One row of the time table; the value is Json and not text so that null and a number can be tried
// as well.
struct TimeCase {
  const char* name;
  Json value;
  std::optional<QDateTime> expected;  // compared as instants
};

class ParseTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ParseTimeTest, ReadsIsoShape) {
  const auto parsed = parseTime(GetParam().value);
  // Both sides must agree on whether there is a time. After this, returning on an absent result
  // also ensures that expected holds a value when it is dereferenced.
  ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
  if (!parsed) return;
  EXPECT_EQ(parsed->toMSecsSinceEpoch(), GetParam().expected->toMSecsSinceEpoch());
  // The result is in local time even when the text was in UTC, so the instants are compared above
  // and the time specification here.
  EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
}

// Offsets are taken off to reach UTC: 12:00+02:30 is 09:30 and 12:00-0500 is 17:00. The long
// fraction is cut to 123 ms. The number 2024 is tried as the text "2024" and fails for want of a
// month. A zone needs a time before it, so "2024-03-01Z" is refused. Signed 64-bit microseconds
// reach about 292,000 years either side of 1970, which the years 300000 and -300000 pass.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ParseTimeTest,
    ::testing::Values(
        TimeCase{"UtcZ", Json("2024-03-01T12:00:00Z"), utc(2024, 3, 1, 12)},
        TimeCase{"LowerZWithSpace", Json("2024-03-01 12:00:00 z"), utc(2024, 3, 1, 12)},
        TimeCase{"DateOnlyIsLocalMidnight", Json("2024-03-01"), local(2024, 3, 1)},
        TimeCase{"CompactDate", Json("20240301"), local(2024, 3, 1)},
        TimeCase{"CompactTime", Json("20240301T101530Z"), utc(2024, 3, 1, 10, 15, 30)},
        TimeCase{"HourOnly", Json("2024-03-01T09Z"), utc(2024, 3, 1, 9)},
        TimeCase{"PositiveOffset", Json("2024-03-01T12:00:00+02:30"), utc(2024, 3, 1, 9, 30)},
        TimeCase{"NegativeOffsetCompact", Json("2024-03-01T12:00-0500"), utc(2024, 3, 1, 17)},
        TimeCase{"OffsetHoursOnly", Json("2024-03-01T12:00+01"), utc(2024, 3, 1, 11)},
        TimeCase{"CommaFraction", Json("2024-03-01T12:00:00,250Z"), utc(2024, 3, 1, 12, 0, 0, 250)},
        TimeCase{"LongFraction", Json("2024-03-01T12:00:00.123456789Z"), utc(2024, 3, 1, 12, 0, 0, 123)},
        TimeCase{"SixDigitYear", Json("+002024-03-01T00:00:00Z"), utc(2024, 3, 1)},
        TimeCase{"LocalTime", Json("2024-03-01T08:30:00"), local(2024, 3, 1, 8, 30)},
        TimeCase{"Word", Json("yesterday"), std::nullopt}, TimeCase{"EmptyText", Json(""), std::nullopt},
        TimeCase{"Null", Json(), std::nullopt}, TimeCase{"Number", Json(2024), std::nullopt},
        TimeCase{"ZoneWithoutTime", Json("2024-03-01Z"), std::nullopt},
        TimeCase{"MonthThirteen", Json("2024-13-01"), std::nullopt},
        TimeCase{"ThirtyFirstOfApril", Json("2024-04-31"), std::nullopt},
        TimeCase{"ThreeDigitYear", Json("999-01-01"), std::nullopt},
        TimeCase{"TrailingText", Json("2024-03-01T12:00:00Z!"), std::nullopt},
        TimeCase{"TrailingLineFeed", Json("2024-03-01T12:00:00Z\n"), std::nullopt},
        TimeCase{"DateWithTrailingLineFeed", Json("2024-03-01\n"), std::nullopt},
        TimeCase{"YearPastTheMicrosecondRange", Json("+300000-01-01T00:00:00Z"), std::nullopt},
        TimeCase{"YearBeforeTheMicrosecondRange", Json("-300000-01-01T00:00:00Z"), std::nullopt}),
    test::CaseName());

// Microseconds that parseTime would drop are kept here. ".5" means half a second, 500000, not 5.
// One microsecond before the epoch must give -1 and not 0, so the fraction has to be added to a
// negative second.
TEST(ParseTimeUsecs, KeepsMicroseconds) {
  EXPECT_EQ(parseTimeUsecs(Json("1970-01-01T00:00:01.000123Z")), 1'000'123);
  EXPECT_EQ(parseTimeUsecs(Json("1970-01-01T00:00:00.5Z")), 500'000);
  EXPECT_EQ(parseTimeUsecs(Json("1969-12-31T23:59:59.999999Z")), -1);
}

// These years lie just inside the 64-bit range. Had the multiplication wrapped around, the late
// one could come out below the year 9999 or the early one above zero.
TEST(ParseTimeUsecs, FarYearsThatFitKeepTheirSign) {
  const auto late = parseTimeUsecs(Json("+290000-01-01T00:00:00Z"));
  ASSERT_TRUE(late.has_value());
  EXPECT_GT(*late, parseTimeUsecs(Json("9999-12-31T23:59:59Z")).value());
  const auto early = parseTimeUsecs(Json("-290000-01-01T00:00:00Z"));
  ASSERT_TRUE(early.has_value());
  EXPECT_LT(*early, 0);
}

}  // namespace
}  // namespace quorvel
