/*
 * Pins the wording, the paths and the order of the filter chips, then the controller's offline
 * keeping and place names. The first tests call the free functions on hand-built date filters and
 * JSON trees, with parameterised tables for the summaries. The later ones drive the fixture's
 * controller against canned service replies and read its chip row back as strings. The expected
 * strings are the displayed text itself, so a change of wording in the field table or the operator
 * labels must be made here too.
 */
#include "features/library/library_filter_chips.h"

#include "features/library/library_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

// The case names hold letters only, which keeps them valid as part of a parameterised test's name,
// where googletest refuses spaces and punctuation.
struct DateSummaryCase {
  const char* name;
  LibraryDateFilter filter;
  QString summary;
};

class DateFilterSummaries : public ::testing::TestWithParam<DateSummaryCase> {};

TEST_P(DateFilterSummaries, ReadAsTheChipShowsThem) {
  EXPECT_EQ(dateFilterSummary(GetParam().filter), GetParam().summary);
}

// Passing {} for `from` leaves that bound absent rather than blank, which is how the UntilOnly
// case gets a range with an end alone.
LibraryDateFilter date(const char* field, const char* range, std::optional<QString> from = {},
                       std::optional<QString> to = {}, bool undated = false) {
  LibraryDateFilter filter;
  filter.field = field;
  filter.range = range;
  filter.from = std::move(from);
  filter.to = std::move(to);
  filter.includeUndated = undated;
  return filter;
}

// Custom bounds are printed as typed: "2020-05" stays a month and is not widened to its last day.
// The undated suffix needs both the flag and the published field, so the same flag on "added"
// leaves no trace.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateFilterSummaries,
    ::testing::Values(
        DateSummaryCase{"AddedLastWeek", date("added", "last_7_days"), "Added · last 7 days"},
        DateSummaryCase{"PublishedThisYear", date("published", "this_year"), "Published · this year"},
        DateSummaryCase{"UnknownRangeAsItself", date("added", "last_decade"), "Added · last_decade"},
        DateSummaryCase{"BothBounds", date("published", "custom", "2019", "2021"), "Published · 2019–2021"},
        DateSummaryCase{"FromOnly", date("added", "custom", "2026-01-02"), "Added · from 2026-01-02"},
        DateSummaryCase{"UntilOnly", date("published", "custom", {}, "2020-05"), "Published · until 2020-05"},
        DateSummaryCase{"PublishedWithUndated", date("published", "last_month", {}, {}, true),
                        "Published · last month · including undated"},
        DateSummaryCase{"AddedNeverSaysUndated", date("added", "last_month", {}, {}, true),
                        "Added · last month"}),
    test::CaseName());

// The condition is held as JSON text and parsed when the case runs, so one plain struct can carry
// string, boolean and array values.
struct ConditionCase {
  const char* name;
  const char* condition;
  QString summary;
};

class ConditionSummaries : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionSummaries, LabelOperatorAndValue) {
  EXPECT_EQ(filterConditionSummary(Json::parse(GetParam().condition)), GetParam().summary);
}

// The expected words follow the field table and filterOperatorLabel(): "is_not" reads "is not",
// and the value "read" is shown by its choice label "Read". A condition's range has spaces around
// its dash, unlike the date summary's "2019–2021".
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionSummaries,
    ::testing::Values(
        ConditionCase{"Text", R"({"type":"condition","field":"author","operator":"contains","value":"Ada"})",
                      "Author contains Ada"},
        ConditionCase{"Negated",
                      R"({"type":"condition","field":"venue","operator":"is","value":"ICML","negate":true})",
                      "NOT Venue is ICML"},
        ConditionCase{"Boolean", R"({"type":"condition","field":"has_notes","operator":"is","value":false})",
                      "Has notes is no"},
        ConditionCase{"ChoiceByItsLabel",
                      R"({"type":"condition","field":"read_state","operator":"is_not","value":"read"})",
                      "Reading status is not Read"},
        ConditionCase{"RangeJoined",
                      R"({"type":"condition","field":"year","operator":"between","value":[2019,2021]})",
                      "Publication year is between 2019 – 2021"}),
    test::CaseName());

// The operator is fixed to "contains" and there is no "negate" key, so a summary is the field's
// label, "contains" and the value.
Json condition(const char* field, const char* value) {
  return Json{{"type", "condition"}, {"field", field}, {"operator", "contains"}, {"value", value}};
}

// Members are pushed into an explicit array, so a group of one or of none still carries a list:
// andGroup({}) holds "conditions": [].
Json andGroup(std::initializer_list<Json> members) {
  Json list = Json::array();
  for (const Json& member : members) list.push_back(member);
  return Json{{"type", "group"}, {"conjunction", "and"}, {"conditions", list}};
}

// The outer group has three members and the negated one has two, so both get parentheses. The
// middle group has one member and reads as that member alone.
TEST(FilterChips, AWholeTreeReadsAsOneLine) {
  Json either = andGroup({condition("author", "Ada"), condition("venue", "ICML")});
  either["conjunction"] = "or";
  either["negate"] = true;
  const Json tree = andGroup({either, andGroup({condition("text", "graphs")}), condition("source", "arXiv")});
  EXPECT_EQ(
      filterSummary(tree),
      "(NOT (Author contains Ada OR Venue contains ICML) AND Title, abstract or DOI contains graphs AND "
      "Source contains arXiv)")
      << "a group of one takes no parentheses";
  // A bare condition is a whole tree too, and a group without members reads as an empty string.
  EXPECT_EQ(filterSummary(condition("author", "Ada")), "Author contains Ada");
  EXPECT_EQ(filterSummary(andGroup({})), "");
}

// A path counts positions from the top: {1, 0} is the first member of the outer group's second
// member.
TEST(FilterChips, EveryLeafWithItsPathAndRemovalTidiesEmptyGroups) {
  const Json tree = andGroup({condition("author", "Ada"), andGroup({condition("venue", "ICML")})});
  const QList<FilterChipEntry> chips = filterChips(tree);
  ASSERT_EQ(chips.size(), 2);
  EXPECT_EQ(chips.at(0), (FilterChipEntry{"Author contains Ada", {0}}));
  EXPECT_EQ(chips.at(1), (FilterChipEntry{"Venue contains ICML", {1, 0}}));

  // The inner group loses its only member and goes with it.
  EXPECT_EQ(removeFilterAt(tree, {1, 0}), andGroup({condition("author", "Ada")}));
  // Removal does not flatten what remains. The venue group stays a group of one inside the outer
  // group, so its leaf moves from path {1, 0} to {0, 0}.
  EXPECT_EQ(removeFilterAt(tree, {0}), andGroup({andGroup({condition("venue", "ICML")})}));
  // The tidying climbs to the top: the only leaf goes, its group is left without members, and no
  // tree remains.
  EXPECT_EQ(removeFilterAt(andGroup({condition("author", "Ada")}), {0}), std::nullopt);
  EXPECT_EQ(removeFilterAt(tree, {5}), tree) << "a path that leads nowhere changes nothing";

  // When the tree is one condition, the empty path names that condition itself, so removing at {}
  // leaves nothing.
  const Json single = condition("author", "Ada");
  ASSERT_EQ(filterChips(single).size(), 1);
  EXPECT_TRUE(filterChips(single).at(0).path.isEmpty());
  EXPECT_EQ(removeFilterAt(single, {}), std::nullopt);
  EXPECT_TRUE(filterChips(Json::object()).isEmpty()) << "a blank smart-folder filter makes no chip";
}

TEST(FilterChips, MethodNamesTakeAnUpperCaseFirstCharacterOnlyAfterALetterDigitOrUnderscore) {
  EXPECT_EQ(methodologyName("survey"), "Survey");
  // An underscore qualifies but has no upper-case form, and the letter after it is not touched.
  EXPECT_EQ(methodologyName("_raw"), "_raw");
  EXPECT_EQ(methodologyName("-x"), "-x");
  EXPECT_EQ(methodologyName(""), "");
}

// Loads the library once per test from a counts reply with one coloured tag and one named
// language; the expected colour "red" and the name "German" come from there.
class LibraryChipRowTest : public LibraryControllerTest {
 protected:
  void SetUp() override {
    LibraryControllerTest::SetUp();
    // The replies must be registered before load() runs, since load() is what asks for them.
    service.on("GET", api("/projects/p1/library/counts"),
               FixtureReply::json(200, R"({"all":3,"tags":[{"id":7,"name":"ml","color":"red","count":2}],)"
                                       R"("languages":[{"code":"de","name":"German","count":1}]})"));
    service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
    test::await(library->load());
  }

  // Replaces the session's project by one with the same id and another tag mode. The setting is
  // spelled "AND" or "OR", while QuickFilters uses "all" and "any".
  void tagMode(const char* mode) {
    session->setProject(
        Project::fromJson(Json{{"id", "p1"}, {"name", "Thesis"}, {"settings", {{"tagFilterMode", mode}}}}));
  }

  // Joins label and tooltip with a bar, so a caption without a tooltip ends in one, as in
  // "Tagged|". One comparison then covers wording and order; colours need their own checks.
  QStringList labels() const {
    QStringList out;
    for (const LibraryChip& chip : libraryChipRow(*library)) out << chip.label + u'|' + chip.tooltip;
    return out;
  }
};

TEST_F(LibraryChipRowTest, AReadingStatusAloneMakesNoChipButCountsAsFiltering) {
  EXPECT_TRUE(libraryChipRow(*library).isEmpty());
  EXPECT_FALSE(library->filtering());
  library->setReadStateFilter("unread");
  EXPECT_TRUE(libraryChipRow(*library).isEmpty());
  EXPECT_TRUE(library->filtering());
  // The reading status has to go back to "all" first, or it would still count as filtering and
  // hide what the blank query does.
  library->setReadStateFilter("all");
  library->setQuery("   ");
  EXPECT_FALSE(library->filtering()) << "a query of blanks filters nothing";
}

// One tag under AND reads "Tagged" and two read "All of", while OR reads "Any of" even for one
// tag. The caption is chip 0, so the tags start at index 1; "new" is not among the counts and has
// no colour.
TEST_F(LibraryChipRowTest, TheCaptionFollowsTheTagModeAndTheNumberOfTags) {
  tagMode("AND");
  library->setSelectedTags({"ml"});
  EXPECT_EQ(labels(), (QStringList{"Tagged|", "ml|Remove the ml filter"}));
  EXPECT_EQ(libraryChipRow(*library).at(1).colour, "red") << "the colour of the count of that name";
  library->setSelectedTags({"ml", "new"});
  EXPECT_EQ(labels().first(), "All of|");
  EXPECT_EQ(libraryChipRow(*library).at(2).colour, std::nullopt);
  tagMode("OR");
  EXPECT_EQ(labels().first(), "Any of|");
  library->setSelectedTags({"ml"});
  EXPECT_EQ(labels().first(), "Any of|");
}

// The setters run in another order than the expected list, which shows that the row's order does
// not depend on the order of setting. "pt" has no name in the counts, so its code appears in upper
// case.
TEST_F(LibraryChipRowTest, EveryScopedFilterInTheRowsOrder) {
  library->setLanguage("pt");
  library->setHasNotes(true);
  library->setMethodology("case_study");
  library->setTopic("Ecology");
  library->setYear(2019);
  library->setAdvancedFilter(andGroup({condition("author", "Ada")}));
  EXPECT_EQ(labels(),
            (QStringList{
                "Published 2019|Remove date filter", "Research area is Ecology|Remove research area filter",
                "Method is Case_study|Remove method filter", "Has notes is yes|Remove Has notes filter",
                "Author contains Ada|Remove Author contains Ada", "Language is PT|Remove language filter"}));
  library->setLanguage("de");
  EXPECT_EQ(labels().last(), "Language is German|Remove language filter");
  library->setDateFilter(date("added", "this_year"));
  EXPECT_EQ(labels().first(), "Added · this year|Remove date filter") << "a date filter replaces the year";
}

// The controller's offline keeping and place names, apart from the
// controller's own suite (a suite has one fixture class).
class LibraryControllerPlaces : public LibraryControllerTest {};

// isKept() answers for the paper's own mark only, while isAvailableOffline() also counts a folder
// that is kept. Hence the two differ at the end, after the paper's mark was taken off and folder
// 10 was kept.
TEST_F(LibraryControllerPlaces, KeepingAPaperOfflineGoesThroughTheApplicationsScopes) {
  offline();
  RecordOptions options;
  options.projectId = "p1";
  test::await(store->upsertRecord("project", "p1", Json{{"id", "p1"}, {"name", "Thesis"}}, options));
  const Paper paper = Paper::fromJson(Json::parse(kPaperA));
  EXPECT_FALSE(library->isKept("paper", "1"));
  EXPECT_FALSE(library->isAvailableOffline(paper));
  test::await(library->toggleKeep("paper", "1"));
  EXPECT_TRUE(library->isKept("paper", "1"));
  EXPECT_TRUE(library->isAvailableOffline(paper));
  test::await(library->toggleKeep("paper", "1"));
  EXPECT_FALSE(library->isKept("paper", "1"));
  test::await(library->toggleKeep("folder", "10"));
  EXPECT_FALSE(library->isKept("paper", "1"));
  EXPECT_TRUE(library->isAvailableOffline(paper)) << "a folder that holds it keeps it";
}

// The selected folder is named by folderName() and the shelf by placeName(); with nothing selected
// both read "All papers".
TEST_F(LibraryControllerPlaces, PlaceAndFolderNames) {
  EXPECT_EQ(library->placeName(), "All papers");
  EXPECT_EQ(library->folderName(), "All papers");
  library->selectFolder(99);
  EXPECT_EQ(library->folderName(), "Folder") << "an id outside the tree";
  library->selectShelf(QString("deleted"));
  EXPECT_EQ(library->placeName(), "Recently deleted");
  library->selectShelf(QString("favourites"));
  EXPECT_EQ(library->placeName(), "Favourites");
}

}  // namespace
}  // namespace quorvel
