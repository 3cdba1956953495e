/*
 * Checks the comparison types against one realistic workspace text and a number of small objects.
 * The workspace text serves the tests of reading, of choosing the newest run per kind, of
 * summaries and of typed results, so changing a run or a date in it affects several expectations
 * at once. Tests parse their own copy and share no mutable state. The smaller objects cover
 * defaults, wrong JSON types and the status rules.
 */
#include "models/comparison.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

using test::object;

// A comparison as the service opens it: two table runs (the later one wins),
// an outdated gaps run, a methodology run without a readable time and a run of
// an unknown kind.
const char* const kWorkspace = R"({
  "id": "cmp-1", "title": "", "pinned": true, "updated_at": "2024-04-02T10:00:00Z",
  "archived_at": null, "created_at": "2024-04-01T09:00:00Z",
  "papers": [{"id": 7, "title": "", "year": 2020.0, "parsed_ready": true, "summary_ready": "yes"}, 3,
             {"id": 0, "title": "Gone", "unavailable": true}],
  "suggested_columns": [{"key": "task", "label": "Task"}],
  "analyses": [
    {"id": "an-1", "kind": "table", "status": "complete", "created_at": "2024-04-01T10:00:00Z",
     "result": {"columns": [{"key": "task", "label": "Task", "description": ""}],
                "rows": [{"paper_id": 7, "cells": {"task": {"value": "QA", "reported": true, "quote": "We study QA", "page": 2.8},
                                                   "data": "not a cell"}}]}},
    {"id": "an-2", "kind": "", "status": "running", "created_at": "2024-04-03T10:00:00Z"},
    {"id": "an-3", "kind": "gaps", "status": "outdated", "created_at": "2024-04-02T08:00:00Z",
     "result": {"caution": "Few papers", "gaps": [{"theme": "Scale", "paper_count": 2,
                "evidence": [{"paper_id": 7, "sentence": "We could not scale."}], "external_check": {}},
                {"theme": "Data", "external_check": "none"}]}},
    {"id": "an-4", "kind": "methodology", "status": "complete",
     "result": {"dimensions": [{"label": "Design", "points": [{"text": "RCT", "paper_ids": [7, "x"]}, 4, {"text": ""}]}],
                "missing_paper_ids": [3]}},
    {"id": "an-5", "kind": "sentiment", "status": "complete", "created_at": "2024-03-01T00:00:00Z", "result": {}}
  ]
})";

TEST(ComparisonWorkspace, ReadsARealisticComparison) {
  const auto workspace = ComparisonWorkspace::fromJson(object(kWorkspace));
  EXPECT_EQ(workspace.title(), "Comparison");
  EXPECT_TRUE(workspace.pinned());
  // The papers array has three elements, but the bare number 3 is not an object and is dropped.
  ASSERT_EQ(workspace.papers().size(), 2);
  EXPECT_EQ(workspace.papers()[0].title(), "Untitled");
  EXPECT_EQ(workspace.papers()[0].year(), 2020);
  EXPECT_TRUE(workspace.papers()[0].parsedReady());
  // "yes" is text, not a boolean, so the flag falls back to false.
  EXPECT_FALSE(workspace.papers()[0].summaryReady());
  EXPECT_TRUE(workspace.papers()[1].unavailable());
  EXPECT_EQ(workspace.analyses().size(), 5);
  ASSERT_EQ(workspace.suggestedColumns().size(), 1);
  EXPECT_EQ(workspace.suggestedColumns()[0].description(), "");
}

// The dated runs sort as an-2 (3 April), an-3 (2 April), an-1 (1 April) and an-5 (1 March),
// followed by the undated an-4. Here an-1 is skipped because an-2 already holds the table kind.
TEST(ComparisonWorkspace, LatestByKindTakesTheNewestRunOfEachKind) {
  const auto workspace = ComparisonWorkspace::fromJson(object(kWorkspace));
  const auto latest = workspace.latestByKind();
  // Newest first; the run without a creation time comes after every dated one.
  EXPECT_THAT(latest.keys(), ElementsAre("table", "gaps", "sentiment", "methodology"));
  EXPECT_EQ(latest.find(QStringLiteral("table"))->id(), "an-2");  // the empty kind counts as table
  ASSERT_TRUE(workspace.latestTable().has_value());
  EXPECT_EQ(workspace.latestTable()->id(), "an-2");
  EXPECT_EQ(workspace.latestOf(QStringLiteral("agreements")), std::nullopt);
  // gaps is outdated (which counts as complete), sentiment and methodology complete; table still runs.
  EXPECT_EQ(workspace.resultCount(), 3);
}

TEST(ComparisonWorkspace, WithoutAnalysesHasNoLatestRuns) {
  const auto workspace = ComparisonWorkspace::fromJson(object(R"({"id": "c"})"));
  EXPECT_TRUE(workspace.latestByKind().isEmpty());
  EXPECT_EQ(workspace.resultCount(), 0);
  EXPECT_EQ(workspace.latestTable(), std::nullopt);
  // With no runs there is nothing to be outdated, and the property is still written, as false
  // instead of being left out.
  EXPECT_EQ((*ComparisonSummary::ofWorkspace(workspace).raw())["has_outdated"], false);
}

// The dated run comes last in the array and is decades old, yet it wins: any readable time beats
// none. With no times at all, the first run sent stays in front.
TEST(ComparisonWorkspace, RunsWithoutTimesKeepTheServiceOrder) {
  const auto workspace = ComparisonWorkspace::fromJson(object(
      R"({"analyses": [{"id": "first", "kind": "table"}, {"id": "second", "kind": "table"},
                       {"id": "dated", "kind": "table", "created_at": "1990-01-01T00:00:00Z"}]})"));
  EXPECT_EQ(workspace.latestTable()->id(), "dated");
  const auto undated = ComparisonWorkspace::fromJson(
      object(R"({"analyses": [{"id": "first", "kind": "table"}, {"id": "second", "kind": "table"}]})"));
  EXPECT_EQ(undated.latestTable()->id(), "first");
}

TEST(ComparisonSummary, OfWorkspaceReadsBackLikeAServiceSummary) {
  const auto summary = ComparisonSummary::ofWorkspace(ComparisonWorkspace::fromJson(object(kWorkspace)));
  // Comparing the dumped text fixes the order of the properties as well as their values, so
  // reordering the assignments in ofWorkspace breaks this test. The empty title is already
  // replaced by "Comparison", and paper_count is 2 because the non-object element is not counted.
  EXPECT_EQ(summary.raw()->dump(),
            R"({"id":"cmp-1","title":"Comparison","paper_count":2,"analysis_count":5,"result_count":3,)"
            R"("has_outdated":true,"pinned":true,"archived_at":null,"created_at":"2024-04-01T09:00:00Z",)"
            R"("updated_at":"2024-04-02T10:00:00Z"})");
  EXPECT_EQ(summary.resultCount(), 3);
  EXPECT_TRUE(summary.hasOutdated());
  EXPECT_EQ(summary.archivedAt(), std::nullopt);
  EXPECT_TRUE(summary.createdAt().has_value());
}

// An object with only analysis_count 3 gives 3; once result_count is present its value 1 is used,
// although it is smaller.
TEST(ComparisonSummary, ResultCountFallsBackToAnalysisCount) {
  EXPECT_EQ(ComparisonSummary::fromJson(object(R"({"analysis_count": 3})")).resultCount(), 3);
  EXPECT_EQ(ComparisonSummary::fromJson(object(R"({"analysis_count": 3, "result_count": 1})")).resultCount(),
            1);
  const auto empty = ComparisonSummary::fromJson(object(R"({"title": "", "has_outdated": "yes"})"));
  EXPECT_EQ(empty.title(), "Comparison");
  EXPECT_FALSE(empty.hasOutdated());
  EXPECT_EQ(empty.id(), "");
}

// One status text with the expected answers, in the order running, complete, outdated, failed. A
// null status means that the property is left out of the object.
struct AnalysisStateCase {
  const char* name;
  const char* status;
  bool running, complete, outdated, failed;
};

class AnalysisStateTest : public ::testing::TestWithParam<AnalysisStateCase> {};

TEST_P(AnalysisStateTest, DerivesTheFourTests) {
  Json json = Json::object();
  // The null check is required: building a JSON string from a null pointer would be undefined
  // behaviour. It also makes the "Absent" case test a missing property and not an empty text.
  if (GetParam().status) json["status"] = GetParam().status;
  const auto analysis = ComparativeAnalysis::fromJson(std::move(json));
  EXPECT_EQ(analysis.isRunning(), GetParam().running);
  EXPECT_EQ(analysis.isComplete(), GetParam().complete);
  EXPECT_EQ(analysis.isOutdated(), GetParam().outdated);
  EXPECT_EQ(analysis.isFailed(), GetParam().failed);
}

// "Outdated" is the one case with two true answers, since it counts as complete too. "Other" has
// none, which fixes how an unknown status behaves.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisStateTest,
    ::testing::Values(AnalysisStateCase{"Absent", nullptr, true, false, false, false},
                      AnalysisStateCase{"Queued", "queued", true, false, false, false},
                      AnalysisStateCase{"Running", "running", true, false, false, false},
                      AnalysisStateCase{"Complete", "complete", false, true, false, false},
                      AnalysisStateCase{"Outdated", "outdated", false, true, true, false},
                      AnalysisStateCase{"Failed", "failed", false, false, false, true},
                      AnalysisStateCase{"Other", "paused", false, false, false, false}),
    test::CaseName());

TEST(ComparativeAnalysis, TypedResultsOnlyForTheirKind) {
  const auto workspace = ComparisonWorkspace::fromJson(object(kWorkspace));
  // The indices used below follow the order of the runs in the text: 0 is an-1 and 4 is an-5.
  // Inserting a run before the end shifts them.
  const auto analyses = workspace.analyses();

  const auto table = analyses[0].result();
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->rows().size(), 1);
  // cells() builds a new map on each call, so the map is kept in a local; the pointer taken from
  // find below points into it.
  const auto cells = table->rows()[0].cells();
  EXPECT_THAT(cells.keys(), ElementsAre("task"));  // the text member is not a cell
  const auto* cell = cells.find(QStringLiteral("task"));
  EXPECT_EQ(cell->value(), "QA");
  EXPECT_TRUE(cell->reported());
  EXPECT_FALSE(cell->edited());
  // The page is sent as 2.8 and is cut to 2.
  EXPECT_EQ(cell->page(), 2);
  EXPECT_EQ(table->columns()[0].toJson().dump(), R"({"key":"task","label":"Task","description":""})");
  EXPECT_EQ(analyses[0].methodology(), std::nullopt);

  const auto methodology = analyses[3];
  EXPECT_EQ(methodology.result(), std::nullopt);  // a methodology run has no table
  const auto structure = methodology.methodology();
  ASSERT_TRUE(structure.has_value());
  ASSERT_EQ(structure->dimensions.size(), 1);
  // Of the three points sent, the bare 4 is dropped while the object with an empty text stays, so
  // two remain.
  ASSERT_EQ(structure->dimensions[0].points.size(), 2);
  // The ids are sent as [7, "x"]; the text is left out and does not turn into 0.
  EXPECT_THAT(structure->dimensions[0].points[0].paperIds, ElementsAre(7));
  EXPECT_EQ(structure->dimensions[0].points[1].text, "");
  EXPECT_THAT(structure->missingPaperIds, ElementsAre(3));

  // This run does carry a result object, so the missing table comes from its kind, "sentiment",
  // and not from missing data.
  EXPECT_EQ(analyses[4].result(), std::nullopt);  // unknown kinds have no typed result
  // Its empty kind passes as table, so here the absent result object alone leads to nullopt.
  EXPECT_EQ(analyses[1].result(), std::nullopt);  // a table run without a result object
  EXPECT_EQ(analyses[1].parameters()->dump(), "{}");
}

TEST(ComparativeAnalysis, GapResultAndExternalCheck) {
  // The workspace and the list are temporaries that end with this statement; the result is
  // returned by value and stays usable.
  const auto gaps = ComparisonWorkspace::fromJson(object(kWorkspace)).analyses()[2].gapResult();
  ASSERT_TRUE(gaps.has_value());
  EXPECT_EQ(gaps->caution, "Few papers");
  ASSERT_EQ(gaps->gaps.size(), 2);
  const auto& scale = gaps->gaps[0];
  EXPECT_EQ(scale.paperCount, 2);
  ASSERT_EQ(scale.evidence.size(), 1);
  EXPECT_EQ(scale.evidence[0].sentence, "We could not scale.");
  // An empty object still counts as a check that is present, and its getters then give defaults.
  // The second gap sends the text "none", which is no object, so it has no check at all.
  ASSERT_TRUE(scale.externalCheck.has_value());
  EXPECT_EQ(scale.externalCheck->query(), "");
  EXPECT_EQ(scale.externalCheck->status(), "unavailable");
  EXPECT_TRUE(scale.externalCheck->results().isEmpty());
  EXPECT_FALSE(gaps->gaps[1].externalCheck.has_value());
  EXPECT_TRUE(GapResult::fromJson(object(R"({})")).gaps.isEmpty());
}

TEST(AnalysisResults, AgreementsAndOutsideCandidates) {
  const auto agreements = AgreementResult::fromJson(object(R"({"groups": [
    {"question": "Does it scale?", "classification": "conflicting", "summary": "Mixed",
     "claims": [{"paper_id": 7, "position": "yes", "claim": "It scales", "quote": "scales", "page": 12.9},
                {"paper_id": 8, "claim": "No"}]},
    {"question": "Other"}]})"));
  ASSERT_EQ(agreements.groups.size(), 2);
  // The page 12.9 is cut to 12, while the second claim sends no page and keeps nullopt instead of
  // 0.
  EXPECT_EQ(agreements.groups[0].claims[0].page, 12);
  EXPECT_EQ(agreements.groups[0].claims[1].page, std::nullopt);
  EXPECT_EQ(agreements.groups[1].classification, "");

  const auto check = ExternalCheck::fromJson(object(R"({"query": "scaling laws", "status": "ok",
    "results": [{"title": "Newer", "url": "", "venue": "arXiv", "year": 2024, "authors": ["A", 1, "B"]}]})"));
  ASSERT_EQ(check.results().size(), 1);
  const auto candidate = check.results()[0];
  // An empty link reads as absent, so a caller needs one test to know whether there is something
  // to open.
  EXPECT_EQ(candidate.url(), std::nullopt);
  EXPECT_EQ(candidate.venue(), "arXiv");
  // The number between the two names is dropped, and the names keep their order.
  EXPECT_THAT(candidate.authors(), ElementsAre("A", "B"));
}

TEST(AnalysisQuote, DefaultsAndWarning) {
  const auto quote = AnalysisQuote::fromJson(object(
      R"({"credits": 30, "analysis_credits": 20, "summary_credits": 10, "missing_summary_paper_ids": [4, 5],
          "balance": 100, "payer_name": "", "can_run": true, "reason": "Two summaries are missing"})"));
  EXPECT_EQ(quote.credits(), 30);
  EXPECT_THAT(quote.missingSummaryPaperIds(), ElementsAre(4, 5));
  EXPECT_EQ(quote.payerName(), "");
  EXPECT_TRUE(quote.canRun());
  EXPECT_EQ(quote.reason(), "Two summaries are missing");
  // An empty quote must not allow a run, and it gives no reason for that, so callers cannot rely
  // on a text being there.
  const auto empty = AnalysisQuote::fromJson(Json::object());
  EXPECT_FALSE(empty.canRun());
  EXPECT_EQ(empty.reason(), std::nullopt);
}

TEST(ComparisonCell, EmptyValueAndTextFlag) {
  // The cell is an object with an empty value, so it is listed, unlike a member that is not an
  // object. "yes" does not count as reported, and the missing paper id reads as 0.
  const auto row = TableResultRow::fromJson(object(R"({"cells": {"x": {"value": "", "reported": "yes"}}})"));
  const auto cells = row.cells();
  ASSERT_EQ(cells.size(), 1);
  EXPECT_EQ(cells.find(QStringLiteral("x"))->value(), "");
  EXPECT_FALSE(cells.find(QStringLiteral("x"))->reported());
  EXPECT_EQ(row.paperId(), 0);
  // An array in place of the cells object gives an empty map instead of an error.
  EXPECT_TRUE(TableResultRow::fromJson(object(R"({"cells": []})")).cells().isEmpty());
}

}  // namespace
}  // namespace quorvel
