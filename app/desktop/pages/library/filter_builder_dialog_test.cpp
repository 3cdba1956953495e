/*
 * Tests the pure JSON edits behind the filter editor, with no widgets or dialog involved. Each
 * test parses a small tree, applies one or more edits and compares the resulting JSON. Together
 * they cover the starting draft, changes of operator, field and typed value, and edits to a
 * group's members, including malformed input.
 */
#include "desktop/pages/library/filter_builder_dialog.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(FilterBuilderTest, TheDraftIsADeepCopyAndAlwaysAGroup) {
  EXPECT_EQ(filterBuilderDraft(std::nullopt),
            parse(R"({"type":"group","conjunction":"and","conditions":[{"type":"condition","field":"text",)"
                  R"("operator":"contains","value":""}]})"));
  const Json single = parse(R"({"type":"condition","field":"year","operator":"is","value":2020})");
  const Json draft = filterBuilderDraft(single);
  EXPECT_EQ(draft, parse(R"({"type":"group","conjunction":"and","conditions":[)"
                         R"({"type":"condition","field":"year","operator":"is","value":2020}]})"))
      << "a bare condition comes back inside a new group";
  Json group =
      parse(R"({"type":"group","conjunction":"or","conditions":[{"type":"condition","field":"tag"}]})");
  const Json before = group;
  // An empty object is enough as the old condition, because withFilterField takes nothing from it.
  Json edited = withMember(filterBuilderDraft(group), 0, withFilterField(Json::object(), "starred"));
  EXPECT_EQ(group, before) << "no edit reaches the caller's tree";
  EXPECT_EQ(edited["conditions"][0],
            parse(R"({"type":"condition","field":"starred","operator":"is","value":true})"));
}

// Both condition and value are JSON text, so an expected string carries its own quotes: the empty
// string is written as two quote characters.
struct OperatorCase {
  const char* name;
  const char* condition;
  QString op;
  const char* value;
};

class FilterOperatorChange : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(FilterOperatorChange, KeepsOrResetsTheValue) {
  const Json next = withFilterOperator(parse(GetParam().condition), GetParam().op);
  EXPECT_EQ(next["value"], parse(GetParam().value));
  EXPECT_EQ(next["operator"], GetParam().op.toStdString());
}

// A range name survives the move to "between", which copies any single value to both sides, but is
// cleared for "before". Going to "within" discards the old sides "a" and "b" for the default
// range.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterOperatorChange,
    ::testing::Values(
        OperatorCase{"RangeToBeforeEmpties",
                     R"({"field":"date_added","operator":"within","value":"last_7_days"})", "before",
                     R"("")"},
        OperatorCase{"RangeToBetweenKeepsBothSides",
                     R"({"field":"date_added","operator":"within","value":"last_7_days"})", "between",
                     R"(["last_7_days","last_7_days"])"},
        OperatorCase{"BackToWithin", R"({"field":"date_added","operator":"between","value":["a","b"]})",
                     "within", R"("last_7_days")"},
        OperatorCase{"NumberKept", R"({"field":"year","operator":"is","value":2019})", "after", "2019"},
        OperatorCase{"MissingBecomesEmpty", R"({"field":"year","operator":"is"})", "before", R"("")"}),
    test::CaseName());

TEST(FilterBuilderTest, TypingIntoANumberFieldStoresNumbers) {
  const Json year = parse(R"({"type":"condition","field":"year","operator":"is","value":2000})");
  EXPECT_EQ(withFilterValueText(year, "2019", 0)["value"], 2019);
  // One stray character makes the whole text invalid: "19x" is stored as 0, not as 19.
  EXPECT_EQ(withFilterValueText(year, "19x", 0)["value"], 0);
  // The change to "between" first turns 2000 into [2000,2000]; typing into side 1 then replaces
  // only the second number.
  const Json between = withFilterOperator(year, "between");
  const Json typed = withFilterValueText(between, "2021", 1);
  EXPECT_EQ(typed["value"], parse("[2000,2021]"));
  const Json text = parse(R"({"type":"condition","field":"author","operator":"is","value":""})");
  EXPECT_EQ(withFilterValueText(text, "  Ada ", 0)["value"], "  Ada ") << "text is kept as typed";
}

TEST(FilterBuilderTest, ChangingTheFieldDropsTheNegation) {
  const Json negated =
      parse(R"({"type":"condition","field":"tag","operator":"is","value":"x","negate":true})");
  const Json next = withFilterField(negated, "read_state");
  EXPECT_FALSE(next.contains("negate"));
  EXPECT_EQ(next["value"], "unread") << "a status field starts on its first choice";
  EXPECT_EQ(filterFieldOrFirst("nope").field, "text");
  EXPECT_EQ(filterOperatorLabel("not_contains"), "does not contain");
  // An operator without a label of its own is shown by its key.
  EXPECT_EQ(filterOperatorLabel("odd"), "odd");
}

TEST(FilterBuilderTest, RemovingAndAppendingMembers) {
  Json group = emptyFilterGroup();
  group = withAppended(group, emptyFilterGroup());
  ASSERT_EQ(group["conditions"].size(), 2u);
  // The group held a condition and then a nested group. Removing index 0 moves the nested group to
  // the front.
  group = withoutMember(group, 0);
  EXPECT_TRUE(isFilterGroup(group["conditions"][0]));
  // The stray 1 is dropped and the one condition kept, so appending another gives two members, not
  // three.
  Json odd = parse(R"({"type":"group","conditions":[1,{"type":"condition"}]})");
  EXPECT_EQ(withAppended(odd, emptyFilterCondition())["conditions"].size(), 2u) << "non-objects are left out";
}

}  // namespace
}  // namespace quorvel
