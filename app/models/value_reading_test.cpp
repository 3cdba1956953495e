/*
 * Runs one table of JSON values through the reading rules that turn a loosely typed member into
 * text, a flag or an id. A row's value is stored in a shared object and read through a record
 * view's getter; rules that also accept raw JSON get it directly and must give the same answer.
 * Separate tests cover cases the table does not hold: missing members, views without an object,
 * the id rule that throws, and the list, time and object helpers.
 */
#include "models/value_reading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/wire/annotations_wire.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

struct RuleCase {
  const char* name;
  Json value;
  QString text;                      // textOr with the fallback "-"
  std::optional<QString> nonEmpty;   // nonEmptyText
  // Numbers and booleans become text here, so 12 gives "12" where nonEmpty is absent; empty text
  // and null stay absent in both.
  std::optional<QString> anyAsText;  // jsonStringAt
  bool onlyTrue;
  // Turns false for the JSON boolean false alone: the text "false", 0 and null all leave it true.
  bool unlessFalse;
  // A value that is not text gives the word "null", but empty text stays empty.
  QString id;  // idOrNull
};

class ReadingRuleTest : public ::testing::TestWithParam<RuleCase> {};

// Every rule over the same member, read both through a view's getter and raw.
TEST_P(ReadingRuleTest, ReadsTheMemberByItsRule) {
  const auto& c = GetParam();
  // The same value goes under a text member and a boolean member, so each getter also meets values
  // of the wrong type.
  const JsonPtr object = shareJson(Json{{"body", c.value}, {"queued", c.value}});
  const AnnotationWire view(object);

  EXPECT_EQ(textOr(view.body(), QStringLiteral("-")), c.text);
  EXPECT_EQ(textOr(c.value, QStringLiteral("-")), c.text);
  EXPECT_EQ(nonEmptyText(view.body()), c.nonEmpty);
  EXPECT_EQ(nonEmptyText(c.value), c.nonEmpty);
  EXPECT_EQ(nonEmptyTextOr(view.body(), QStringLiteral("-")), c.nonEmpty.value_or(QStringLiteral("-")));
  EXPECT_EQ(jsonStringAt(view, "body"), c.anyAsText);
  EXPECT_EQ(onlyTrue(view.queued()), c.onlyTrue);
  EXPECT_EQ(onlyTrue(c.value), c.onlyTrue);
  EXPECT_EQ(unlessFalse(view.queued()), c.unlessFalse);
  EXPECT_EQ(unlessFalse(c.value), c.unlessFalse);
  EXPECT_EQ(idOrNull(view.body()), c.id);
  EXPECT_EQ(idOrNull(c.value), c.id);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadingRuleTest,
    ::testing::Values(
        RuleCase{"Text", "abc", "abc", QStringLiteral("abc"), QStringLiteral("abc"), false, true, "abc"},
        RuleCase{"EmptyText", "", "", std::nullopt, std::nullopt, false, true, ""},
        RuleCase{"Space", " ", " ", QStringLiteral(" "), QStringLiteral(" "), false, true, " "},
        RuleCase{"Null", Json(), "-", std::nullopt, std::nullopt, false, true, "null"},
        RuleCase{"Number", 12, "-", std::nullopt, QStringLiteral("12"), false, true, "null"},
        RuleCase{"WholeReal", 2.0, "-", std::nullopt, QStringLiteral("2.0"), false, true, "null"},
        RuleCase{"True", true, "-", std::nullopt, QStringLiteral("true"), true, true, "null"},
        RuleCase{"False", false, "-", std::nullopt, QStringLiteral("false"), false, false, "null"},
        RuleCase{"TextFalse", "false", "false", QStringLiteral("false"), QStringLiteral("false"), false, true,
                 "false"},
        RuleCase{"Zero", 0, "-", std::nullopt, QStringLiteral("0"), false, true, "null"}),
    test::CaseName());

TEST(ValueReading, MissingMembersAndEmptyViews) {
  const AnnotationWire empty;
  EXPECT_EQ(jsonStringAt(empty, "body"), std::nullopt);
  // A list has no members to look up, so the read must come back absent, not throw.
  EXPECT_EQ(jsonStringAt(AnnotationWire(shareJson(Json::array({1}))), "body"), std::nullopt);
  EXPECT_EQ(jsonStringAt(AnnotationWire(shareJson(Json::object())), "body"), std::nullopt);
  EXPECT_TRUE(unlessFalse(empty.queued()));
  EXPECT_FALSE(onlyTrue(empty.queued()));
  EXPECT_EQ(idOrNull(empty.id()), u"null");
}

TEST(ValueReading, RequireIdRefusesTheMissingId) {
  EXPECT_EQ(requireId(QStringLiteral("w-1"), "writing"), u"w-1");
  // The display text "null" is never a usable id.
  EXPECT_THROW((void)requireId(std::nullopt, "writing"), MissingIdError);
}

TEST(ValueReading, SharedListAndTimeReads) {
  // Blank entries are dropped, but kept ones are not trimmed: " a " retains its spaces.
  EXPECT_THAT(nonBlankEntries(QList<QString>{" a ", "", "  ", "\t", "b"}), ElementsAre(" a ", "b"));
  EXPECT_TRUE(nonBlankEntries(std::nullopt).isEmpty());
  // The Z marks noon UTC, and QDateTime compares instants, so this holds in any local time zone.
  EXPECT_EQ(timeOf(QStringLiteral("2024-03-01T12:00:00Z")),
            QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC).toLocalTime());
  EXPECT_EQ(timeOf(QStringLiteral("yesterday")), std::nullopt);
  EXPECT_EQ(timeOf(std::nullopt), std::nullopt);
  EXPECT_TRUE(objectOrEmpty(JsonPtr())->is_object());
}

}  // namespace
}  // namespace quorvel
