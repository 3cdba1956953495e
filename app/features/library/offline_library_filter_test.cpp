/*
 * Builds papers and filter trees from small JSON snippets, runs them through the offline filter,
 * the date checks and the sorted list, and compares the outcome with values worked out by hand.
 * One set of helpers makes the inputs: papers pass through the real decoding, and trees take the
 * shape the filter compiles. The filter cases are mostly tables whose name column is printed on
 * failure. The ordering tests go further and carry one kept order through several calls, so there
 * the sequence of calls is itself under test.
 */
#include "features/library/offline_library_filter.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace quorvel {
namespace {

// A fixed clock keeps the relative ranges independent of the day the tests run. The 31st matters:
// February has no such day, so looking back one month has to clamp.
const QDateTime kNow(QDate(2026, 3, 31), QTime(10, 0), QTimeZone::utc());

// Fields left out of the JSON stay missing through decoding, which is how the cases reach the
// defaults for an absent language, read state or year.
OfflinePaper paperOf(const char* json) { return OfflinePaper::decode(Paper::fromJson(Json::parse(json))); }

// The negate key is written just when it is set. The combined trees further down are compared as
// whole JSON values, so a stray "negate": false here would make them unequal.
Json cond(const char* field, const char* op, Json value, bool negate = false) {
  Json node{{"type", "condition"}, {"field", field}, {"operator", op}, {"value", std::move(value)}};
  if (negate) node["negate"] = true;
  return node;
}

// `children` must arrive as a JSON array. A braced list of several conditions becomes one, but a
// single condition in braces may be taken as a plain copy of that object, so one-child groups are
// spelled with Json::array.
Json group(const char* conjunction, Json children, bool negate = false) {
  Json node{{"type", "group"}, {"conjunction", conjunction}, {"conditions", std::move(children)}};
  if (negate) node["negate"] = true;
  return node;
}

bool matches(const Json& tree, const OfflinePaper& paper) {
  return OfflineLibraryFilter(tree, kNow).matches(paper);
}

struct MatchCase {
  const char* name;
  const char* paper;
  Json tree;
  bool expected;
};

// The year cases show why unknown is not the same as no. For a paper without a year, "after 2000"
// is unknown and "not starred" is yes: "and" gives unknown, and negating it leaves unknown, so
// both reject. Were unknown folded into no, the negated group would turn to yes and accept the
// paper. "or" gives yes, since one true branch settles it.
TEST(OfflineLibraryFilter, EvaluatesConditionsWithThreeValuedLogic) {
  // The title holds a real percent sign, so the escaped needle finds it here and fails on "Top 50
  // papers". The tag "X" is upper case while the conditions ask for "x".
  const char* tagged = R"({"id":1,"title":"Fifty 50% off","tags":[{"id":1,"name":"X"},{"id":2,"name":"y"}]})";
  const char* noYear = R"({"id":2,"title":"Untimed"})";
  const std::vector<MatchCase> cases{
      {"tag is_not matches ignoring case", tagged, cond("tag", "is_not", "x"), false},
      {"tag is matches ignoring case", tagged, cond("tag", "is", "x"), true},
      {"percent is a wildcard", R"({"title":"Top 50 papers"})", cond("text", "contains", "50%"), true},
      {"escaped percent is literal", R"({"title":"Top 50 papers"})", cond("text", "contains", "50\\%"),
       false},
      {"escaped percent matches a percent", tagged, cond("text", "contains", "50\\%"), true},
      {"underscore is one character", R"({"title":"abc"})", cond("text", "contains", "a_c"), true},
      {"year unknown rejects", noYear,
       group("and", {cond("year", "after", 2000), cond("starred", "is", false)}), false},
      {"negated unknown still rejects", noYear,
       group("and", {cond("year", "after", 2000), cond("starred", "is", false)}, true), false},
      {"or with a true branch overrides unknown", noYear,
       group("or", {cond("year", "after", 2000), cond("starred", "is", false)}), true},
      {"published year overlaps a month", R"({"published":"2020"})", cond("date_published", "on", "2020-05"),
       true},
      {"published day precision", R"({"published":"2020-01-03","date_precision":"day"})",
       cond("date_published", "on", "2020-05"), false},
      {"language missing counts as en", noYear, cond("language", "is", "en"), true},
      {"read state missing counts as unread", noYear, cond("read_state", "is", "unread"), true},
      {"processing missing counts as pending", noYear, cond("processing_status", "is", "pending"), true},
      {"topic matches its field level", R"({"topics":[{"name":"NLP","field":{"name":"Computer Science"}}]})",
       cond("topic", "is", "computer science"), true},
      {"source by external source", R"({"external_source":"ArXiv"})", cond("source", "is", "arxiv"), true},
      {"archived is true", R"({"archived_at":"2025-01-01T00:00:00Z"})", cond("archived", "is", true), true},
      {"unreadable published date is unknown, not an error", R"({"published":"someday"})",
       cond("date_published", "before", "2020"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(matches(c.tree, paperOf(c.paper)), c.expected) << c.name;
}

TEST(OfflineLibraryFilter, RefusesTreesOutsideTheLimits) {
  // 21 children is one more than maxChildren, while the total stays well below maxNodes, so the
  // width rule is what refuses this tree.
  Json wide = Json::array();
  for (int i = 0; i < 21; ++i) wide.push_back(cond("starred", "is", true));
  // Five groups around one condition make six nested levels, past maxDepth of 4, with one child in
  // each group and six nodes in all.
  Json deep = cond("starred", "is", true);
  for (int i = 0; i < 5; ++i) deep = group("and", Json::array({deep}));
  // Three groups of 17 give 51 conditions, past maxNodes of 50 even before the groups are counted.
  // No group exceeds 20 children and the nesting is shallow, so neither of the other limits can be
  // the cause.
  Json many = Json::array();
  for (int i = 0; i < 3; ++i) {
    Json inner = Json::array();
    for (int j = 0; j < 17; ++j) inner.push_back(cond("starred", "is", true));
    many.push_back(group("and", inner));
  }
  const std::vector<std::pair<const char*, Json>> invalid{
      {"21 children", group("and", wide)},
      {"sixth level", deep},
      {"51 nodes", group("or", many)},
      {"empty group", group("and", Json::array())},
      {"unknown conjunction", group("xor", Json::array({cond("starred", "is", true)}))},
      {"unknown field", cond("colour", "is", "red")},
      {"operator of another field", cond("tag", "contains", "x")},
      {"blank text", cond("tag", "is", "  ")},
      {"text over 500", cond("tag", "is", std::string(501, 'a'))},
      {"status outside its choices", cond("read_state", "is", "later")},
      {"year out of range", cond("year", "is", 999)},
      {"between reversed", cond("year", "between", Json::array({2021, 2019}))},
      {"added needs a full date", cond("date_added", "before", "2021-01")},
      {"rolled-over date", cond("date_published", "on", "2021-02-30")},
      {"default smart-folder filter", Json::object()},
  };
  // The constructor itself must throw. No paper is involved, so a bad tree is refused before
  // anything is matched against it.
  for (const auto& [name, tree] : invalid) {
    EXPECT_THROW(OfflineLibraryFilter(tree, kNow), OfflineFilterError) << name;
  }
  // The accepted counterpart of the month-only date above: same field and operator, with a
  // complete day.
  EXPECT_NO_THROW(OfflineLibraryFilter(cond("date_added", "before", "2021-01-01"), kNow));
}

// The answer is known once the tree is compiled, without looking at a paper. "Deleted is false",
// negated, asks for deleted papers just as "is true" would, so the negate flag has to be weighed
// together with the value.
TEST(OfflineLibraryFilter, InactivePapersAreAskedForByTrueOrNegatedFalse) {
  EXPECT_TRUE(OfflineLibraryFilter(cond("archived", "is", true), kNow).includesInactive());
  EXPECT_TRUE(OfflineLibraryFilter(cond("deleted", "is", false, true), kNow).includesInactive());
  EXPECT_FALSE(OfflineLibraryFilter(cond("archived", "is", false), kNow).includesInactive());
}

TEST(OfflineLibraryFilter, DateRangesLookBackFromNow) {
  LibraryDateFilter lastMonth;
  lastMonth.field = "added";
  lastMonth.range = "last_month";
  // 31 March looks back to the last day of February at the same time.
  EXPECT_TRUE(matchesOfflineDate(paperOf(R"({"created_at":"2026-02-28T10:00:00Z"})"), lastMonth, kNow));
  // One minute earlier falls outside, so the bound carries the time of day of `now` rather than
  // starting at midnight, and the bound itself is included.
  EXPECT_FALSE(matchesOfflineDate(paperOf(R"({"created_at":"2026-02-28T09:59:00Z"})"), lastMonth, kNow));
  // With no end set the range is open upwards. The papers carry a bare year, which must serve as
  // their published period: 2024 lies after the start of 2019, and 2018 ends before it.
  LibraryDateFilter custom;
  custom.field = "published";
  custom.range = "custom";
  custom.from = "2019";
  EXPECT_TRUE(matchesOfflineDate(paperOf(R"({"year":2024})"), custom, kNow));
  EXPECT_FALSE(matchesOfflineDate(paperOf(R"({"year":2018})"), custom, kNow));
  custom.includeUndated = true;
  EXPECT_TRUE(matchesOfflineDate(paperOf(R"({})"), custom, kNow));
  // Month 13 must raise an error instead of quietly rejecting the paper, even with undated papers
  // let in.
  custom.from = "2019-13";
  EXPECT_THROW(matchesOfflineDate(paperOf(R"({"year":2024})"), custom, kNow), OfflineFilterError);
}

TEST(LibraryFilterTree, CombinesQuickFiltersAndKeepsOneSidedDateRanges) {
  QuickFilters only;
  // The query is trimmed, and a lone filter comes back as the bare condition, not wrapped in a
  // group of one.
  only.query = "  graphs ";
  EXPECT_EQ(combineLibraryFilters(only), cond("text", "contains", "graphs"));
  EXPECT_TRUE(filterIsEmpty(combineLibraryFilters({})));

  QuickFilters tags;
  tags.tags = {"a", "b"};
  tags.tagMode = "any";
  EXPECT_EQ(combineLibraryFilters(tags), group("or", {cond("tag", "is", "a"), cond("tag", "is", "b")}));
  tags.tagMode = "all";
  EXPECT_EQ(combineLibraryFilters(tags), group("and", {cond("tag", "is", "a"), cond("tag", "is", "b")}));

  // A range with only a start still filters: from that day on.
  QuickFilters dated;
  LibraryDateFilter from;
  from.field = "added";
  from.range = "custom";
  from.from = "2021-03-01";
  dated.date = from;
  // The combined tree is compiled by the offline filter, so this also checks that what one side
  // writes the other accepts. The start day counts in full: 08:00 on 1 March passes and the day
  // before does not.
  const Json tree = combineLibraryFilters(dated);
  const OfflineLibraryFilter filter(tree, kNow);
  EXPECT_TRUE(filter.matches(paperOf(R"({"created_at":"2021-03-01T08:00:00Z"})")));
  EXPECT_TRUE(filter.matches(paperOf(R"({"created_at":"2022-01-01T08:00:00Z"})")));
  EXPECT_FALSE(filter.matches(paperOf(R"({"created_at":"2021-02-28T08:00:00Z"})")));
}

// One filter object is changed step by step, so each check inherits the fields set before it;
// reordering the steps changes what is tested.
TEST(LibraryFilterTree, DateFilterErrorsNameTheProblem) {
  LibraryDateFilter filter;
  filter.range = "custom";
  filter.field = "added";
  filter.from = "2021-03";
  EXPECT_EQ(dateFilterError(filter), QString("Use a complete date."));
  filter.field = "published";
  // Partial dates are compared by the days they cover: February starts after 31 January, so this
  // pair is refused, while 2021 to 2021-06 runs from 1 January to 30 June and is accepted.
  filter.from = "2021-02";
  filter.to = "2021-01-31";
  EXPECT_EQ(dateFilterError(filter), QString("The start must be before the end."));
  filter.from = "2021";
  filter.to = "2021-06";
  EXPECT_EQ(dateFilterError(filter), std::nullopt);
  filter.from = "2021-02-30";
  EXPECT_EQ(dateFilterError(filter), QString("Use YYYY, YYYY-MM, or YYYY-MM-DD."));
  filter.from.reset();
  filter.to.reset();
  EXPECT_EQ(dateFilterError(filter), QString("Enter a start or end."));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Keeps the list's order, so comparing ids checks the sorting, the selection and any duplicates at
// once.
QList<qint64> idsOf(const QList<Paper>& papers) {
  QList<qint64> ids;
  for (const Paper& paper : papers) ids.append(paper.id());
  return ids;
}

struct OrderCase {
  const char* name;
  LibrarySort sort;
  const char* direction;
  std::optional<LibrarySort> then;
  const char* thenDirection;
  const char* query;
  QList<qint64> expected;
};

// One kept order serves a run of keystrokes and sort changes: each result is
// the one sorting the matches gives, including the ties between equal titles
// and years, which keep the cache's order.
TEST(OfflineOrder, FilteringAKeptOrderGivesTheSortedMatches) {
  // Titles tie for 1 and 3, years for 1 and 4 and for 2 and 3. The lower-case "alpha waves" must
  // still sort next to "Alpha rays". Turning the direction must not reverse ties: descending
  // titles give 4, 1, 3, 2, 5, whereas reading the ascending order backwards would put 3 before 1.
  const QList<OfflinePaper> papers{
      paperOf(R"({"id":1,"title":"Beta waves","year":2001})"),
      paperOf(R"({"id":2,"title":"alpha waves","year":1999})"),
      paperOf(R"({"id":3,"title":"Beta waves","year":1999})"),
      paperOf(R"({"id":4,"title":"Gamma rays","year":2001})"),
      paperOf(R"({"id":5,"title":"Alpha rays","year":2010})"),
  };
  const std::vector<OrderCase> cases{
      {"title ascending, ties in cache order",
       LibrarySort::title,
       "asc",
       std::nullopt,
       "asc",
       "",
       {5, 2, 1, 3, 4}},
      {"a narrower query on the same order",
       LibrarySort::title,
       "asc",
       std::nullopt,
       "asc",
       "waves",
       {2, 1, 3}},
      {"the direction turned", LibrarySort::title, "desc", std::nullopt, "asc", "", {4, 1, 3, 2, 5}},
      {"a second key breaks ties", LibrarySort::title, "asc", LibrarySort::year, "asc", "", {5, 2, 3, 1, 4}},
      {"the second key turned", LibrarySort::title, "asc", LibrarySort::year, "desc", "", {5, 2, 1, 3, 4}},
      {"another sort", LibrarySort::year, "desc", std::nullopt, "asc", "", {5, 1, 4, 2, 3}},
      {"another sort, narrowed", LibrarySort::year, "desc", std::nullopt, "asc", "rays", {5, 4}},
  };
  // Declared outside the loop so that each case meets the order left by the one before it, either
  // to reuse it or to replace it.
  OfflineOrder order;
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineView view;
    view.sort = c.sort;
    view.direction = QString::fromUtf8(c.direction);
    view.then = c.then;
    view.thenDirection = QString::fromUtf8(c.thenDirection);
    view.query = QString::fromUtf8(c.query);
    EXPECT_EQ(idsOf(filterOfflinePapers(papers, view, kNow)), c.expected);
    EXPECT_EQ(idsOf(filterOfflinePapers(papers, view, kNow, &order)), c.expected);
  }
}

// A new cache (papers added, or the same count read again) is ordered anew,
// never walked in the order of the list before it.
TEST(OfflineOrder, ANewListIsOrderedAgain) {
  OfflineView view;
  view.sort = LibrarySort::title;
  view.direction = QStringLiteral("asc");
  OfflineOrder order;
  QList<OfflinePaper> papers{paperOf(R"({"id":1,"title":"B"})"), paperOf(R"({"id":2,"title":"A"})")};
  EXPECT_EQ(idsOf(filterOfflinePapers(papers, view, kNow, &order)), (QList<qint64>{2, 1}));
  // Same variable and same count as before, but other papers. The old order, indexes 1 then 0,
  // would wrongly list 4 before 3.
  papers = {paperOf(R"({"id":3,"title":"A"})"), paperOf(R"({"id":4,"title":"C"})")};
  EXPECT_EQ(idsOf(filterOfflinePapers(papers, view, kNow, &order)), (QList<qint64>{3, 4}));
  // The kept order shares the list's data, so appending detaches `papers` and leaves that copy
  // with two entries. Walking the old two indexes would lose paper 5.
  papers.append(paperOf(R"({"id":5,"title":"B"})"));
  EXPECT_EQ(idsOf(filterOfflinePapers(papers, view, kNow, &order)), (QList<qint64>{3, 5, 4}));
}

// A library large enough that the kept order is walked on several threads
// lists what sorting the matches gives, in order and each paper once, and a
// date filter that cannot be evaluated still fails the whole list.
TEST(OfflineOrder, ALargeLibraryWalkedInPartsKeepsTheSortedMatches) {
  QList<OfflinePaper> papers;
  // This is 23001. It shares no factor with 7919, so the title numbers below are all different and
  // scattered: indexes 1, 2 and 3 get 7919, 15838 and 756. The cache order is therefore far from
  // the title order.
  const qsizetype count = kOfflineSplitAt + 3001;
  papers.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    Json paper{{"id", i + 1},
               {"title", "Paper " + std::to_string((i * 7919) % count) + (i % 3 ? " waves" : "")}};
    // Dated papers only at the end of the list, so a date test fails away
    // from the first part of the walk.
    if (i >= count - 10) paper["created_at"] = "2026-01-01T09:00:00Z";
    papers.append(OfflinePaper::decode(Paper::fromJson(std::move(paper))));
  }
  OfflineView view;
  view.sort = LibrarySort::title;
  view.direction = QStringLiteral("asc");
  view.query = QStringLiteral("waves");
  OfflineOrder order;
  const QList<qint64> sorted = idsOf(filterOfflinePapers(papers, view, kNow));
  // Indexes divisible by 3 lack "waves": 23003 / 3 gives 7667 of them, leaving 15334 matches.
  // Fixing the size first keeps the comparisons below from passing on two empty or equally short
  // lists.
  ASSERT_EQ(sorted.size(), count - (count + 2) / 3);
  EXPECT_EQ(idsOf(filterOfflinePapers(papers, view, kNow, &order)), sorted);
  view.direction = QStringLiteral("desc");
  EXPECT_EQ(idsOf(filterOfflinePapers(papers, view, kNow, &order)),
            idsOf(filterOfflinePapers(papers, view, kNow)));

  // The query stays set, and seven of the ten dated papers contain "waves", so narrowing by text
  // still leaves dated papers for the date test. The error has to reach the caller even though the
  // walk is split.
  view.date = LibraryDateFilter{};
  view.date->range = QStringLiteral("no such range");
  EXPECT_THROW(filterOfflinePapers(papers, view, kNow, &order), OfflineFilterError);
}

}  // namespace
}  // namespace quorvel
