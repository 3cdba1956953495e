// The progress and analytics endpoints against the scripted service: one
// table row per operation, and the analytics tag list's failure.

#include <gtest/gtest.h>

#include <string>

#include "data/api/endpoint_table_test.h"
#include "models/json_helpers.h"
#include "models/library_analytics.h"
#include "models/research_progress.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::joined;
using test::ok;
using test::str;

// An answer without a JSON value.
using test::noJson;

// Must stay above progressCases: globals in one file are initialised in order of definition, and
// the first row reads this string while the table is built. The two counts differ, so swapping
// them would show.
const std::string progressJson =
    R"({"summary": {"papers_summarized": 4, "papers_read": 2}, "group_by": "field",
        "goals": [{"id": "g1", "title": "Read the core", "milestones": [{"id": "m1", "title": "A", "completed": true}]}]})";

// Flattens a report into one line that a row can compare as text. The sample above becomes
// "4,2,field|g1:Read the core:1": summarized, read, grouping, then one "|id:title:completed" part
// per goal.
std::string progressOf(const ResearchProgress& progress) {
  std::string out = std::to_string(progress.summary.papersSummarized) + "," +
                    std::to_string(progress.summary.papersRead) + "," + str(progress.groupBy);
  for (const ResearchGoal& goal : progress.goals) {
    out.append("|").append(str(goal.id)).append(":").append(str(goal.title)).append(":");
    // The count is derived from the goal's milestones rather than read from the answer; m1 is the
    // sole completed one, hence 1.
    out += std::to_string(goal.completedMilestones());
  }
  return out;
}

// A row holds the case name, method, plain path, scripted answer, the call, the path as sent with
// its query, the body sent ("" for none) and the result as text. The first row's "p 1" has a space
// so that the escaping to p%201 is covered.
const EndpointCase progressCases[] = {
    {"getWithoutGroupingSendsNoQuery", "GET", "/projects/p 1/progress", ok(progressJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return progressOf(co_await a.progress.get("p 1")); },
     "/projects/p%201/progress", "", "4,2,field|g1:Read the core:1"},
    {"getGrouped", "GET", "/projects/p/progress", ok(R"({"summary": {}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The request asks for "tag" but the expected text says "topic": the grouping is read from
       // the answer, which has none here, and falls back to that default. The empty summary
       // likewise reads as 0,0.
       co_return progressOf(co_await a.progress.get("p", QStringLiteral("tag")));
     },
     "/projects/p/progress?group_by=tag", "", "0,0,topic"},
    {"createMilestonesGoalWithoutDate", "POST", "/projects/p/goals", ok(R"({"id": "g2"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Both optionals are absent, and their keys must still appear in the body as null.
       co_return (co_await a.progress.createGoal("p", std::nullopt, "milestones", std::nullopt, "Draft"))
           .dump();
     },
     "/projects/p/goals", R"({"title":"Draft","kind":"milestones","target_count":null,"due_date":null})",
     R"({"id":"g2"})"},
    {"createCountedGoal", "POST", "/projects/p/goals", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The scripted answer is empty, so this row also pins that an empty answer comes back as
       // the object {} rather than as null or a failure.
       co_return (co_await a.progress.createGoal("p", QStringLiteral("2027-03-01"), "papers_summarized", 20,
                                                 "Summaries"))
           .dump();
     },
     "/projects/p/goals",
     R"({"title":"Summaries","kind":"papers_summarized","target_count":20,"due_date":"2027-03-01"})", "{}"},
    {"updateGoalClearingWinsOverADate", "PATCH", "/projects/p/goals/g 1", ok(R"({"id": "g 1"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A date is passed along with the clearing flag, and the body must still hold null. The
       // absent target count must not appear at all.
       co_return (co_await a.progress.updateGoal("p", "g 1", true, QStringLiteral("2027-01-01"), std::nullopt,
                                                 QStringLiteral("T")))
           .dump();
     },
     "/projects/p/goals/g%201", R"({"title":"T","due_date":null})", R"({"id":"g 1"})"},
    {"updateGoalWithoutDateLeavesItOut", "PATCH", "/projects/p/goals/g1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The counterpart of the row before: without the flag, a missing date drops the key instead
       // of sending null.
       co_return (co_await a.progress.updateGoal("p", "g1", false, std::nullopt, 5, QStringLiteral("T")))
           .dump();
     },
     "/projects/p/goals/g1", R"({"title":"T","target_count":5})", "{}"},
    {"updateGoalSetsDateAndSendsAbsentTitleAsNull", "PATCH", "/projects/p/goals/g1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Title and target count are both absent, yet only the title shows up, as null.
       co_return (co_await a.progress.updateGoal("p", "g1", false, QStringLiteral("2027-05-31"), std::nullopt,
                                                 std::nullopt))
           .dump();
     },
     "/projects/p/goals/g1", R"({"title":null,"due_date":"2027-05-31"})", "{}"},
    {"deleteGoal", "DELETE", "/projects/p/goals/g1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.progress.deleteGoal("p", "g1");
       // A delete returns no value to compare, so this fixed word shows that the call finished
       // without throwing.
       co_return "done";
     },
     "/projects/p/goals/g1", "", "done"},
    {"addMilestone", "POST", "/projects/p/goals/g1/milestones", ok(R"({"id": "m2"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return (co_await a.progress.addMilestone("p", "g1", "Outline")).dump();
     },
     "/projects/p/goals/g1/milestones", R"({"title":"Outline"})", R"({"id":"m2"})"},
    {"updateMilestoneCompletedOnly", "PATCH", "/projects/p/goals/g1/milestones/m1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An absent title must be left out here, while updateGoal sends it as null.
       co_return (co_await a.progress.updateMilestone("p", "g1", "m1", std::nullopt, true)).dump();
     },
     "/projects/p/goals/g1/milestones/m1", R"({"completed":true})", "{}"},
    {"updateMilestoneNothingSendsEmptyObject", "PATCH", "/projects/p/goals/g1/milestones/m1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With neither value given, a body is still sent: the empty object, not an empty body.
       co_return (co_await a.progress.updateMilestone("p", "g1", "m1")).dump();
     },
     "/projects/p/goals/g1/milestones/m1", "{}", "{}"},
    {"updateMilestoneBoth", "PATCH", "/projects/p/goals/g1/milestones/m1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // False is a given value and must reach the body, which a test for truth instead of
       // presence would lose.
       co_return (co_await a.progress.updateMilestone("p", "g1", "m1", QStringLiteral("B"), false)).dump();
     },
     "/projects/p/goals/g1/milestones/m1", R"({"title":"B","completed":false})", "{}"},
    {"deleteMilestone", "DELETE", "/projects/p/goals/g1/milestones/m1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.progress.deleteMilestone("p", "g1", "m1");
       co_return "done";
     },
     "/projects/p/goals/g1/milestones/m1", "", "done"},
    {"reorderMilestones", "PUT", "/projects/p/goals/g1/milestones/order", ok(R"({"milestones": []})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The ids are out of alphabetical order on purpose of the check: sorting them on the way
       // would fail this row.
       co_return (co_await a.progress.reorderMilestones("p", "g1",
                                                        QStringList() << "m2"
                                                                      << "m1"))
           .dump();
     },
     "/projects/p/goals/g1/milestones/order", R"({"milestone_ids":["m2","m1"]})", R"({"milestones":[]})"},
};

// Makes one test of each row, named through CaseName.
INSTANTIATE_TEST_SUITE_P(Progress, EndpointTable, ::testing::ValuesIn(progressCases), test::CaseName());

// Defined before analyticsCases for the same reason as progressJson: a row reads it during
// initialisation.
const std::string analyticsJson =
    R"({"summary": {"papers": 9, "venues": 3}, "publication_years": [{"year": 2020, "count": 4}]})";

// Gives "papers,venues" and then "|year:count" for each publication year, so the sample becomes
// "9,3|2020:4" and a report without years ends after the venues.
std::string analyticsOf(const LibraryAnalytics& analytics) {
  std::string out = std::to_string(analytics.summary.papers) + "," + std::to_string(analytics.summary.venues);
  for (const auto& bucket : analytics.publicationYears) {
    out.append("|").append(std::to_string(bucket.year)).append(":").append(std::to_string(bucket.count));
  }
  return out;
}

const EndpointCase analyticsCases[] = {
    {"getWithoutScopeSendsNoQuery", "GET", "/projects/p/analytics", ok(analyticsJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return analyticsOf(co_await a.analytics.get("p")); },
     "/projects/p/analytics", "", "9,3|2020:4"},
    {"getForFolderAndTag", "GET", "/projects/p/analytics", noJson(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An answer without JSON reads as a report of zeros, hence "0,0". The row also fixes the
       // query's order, folder before tag, and the space escaped as %20.
       co_return analyticsOf(co_await a.analytics.get("p", 12, QStringLiteral("deep learning")));
     },
     "/projects/p/analytics?folder_id=12&tag=deep%20learning", "", "0,0"},
    {"getForTagOnly", "GET", "/projects/p/analytics", noJson(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A missing folder leaves no folder_id behind, not even an empty one.
       co_return analyticsOf(co_await a.analytics.get("p", std::nullopt, QStringLiteral("ml")));
     },
     "/projects/p/analytics?tag=ml", "", "0,0"},
    {"tags", "GET", "/projects/p/library/counts",
     ok(R"({"total": 3, "tags": [{"name": "ml", "count": 2}, 7, {"name": "nlp", "count": 1}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return joined(co_await a.analytics.tags("p")); },
     "/projects/p/library/counts", "", R"({"name":"ml","count":2}|{"name":"nlp","count":1})"},
    {"tagsAbsentAreNone", "GET", "/projects/p/library/counts", ok(R"({"total": 0})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A missing "tags" key counts as no tags. In the row before, the bare 7 between two tag
       // objects is dropped without failing the call.
       co_return std::to_string((co_await a.analytics.tags("p")).size());
     },
     "/projects/p/library/counts", "", "0"},
};

INSTANTIATE_TEST_SUITE_P(Analytics, EndpointTable, ::testing::ValuesIn(analyticsCases), test::CaseName());

// Adds nothing to the fixture; it gives the test below a suite name of its own.
class AnalyticsTags : public test::ServiceTest {};

TEST_F(AnalyticsTags, FailWhenTagsIsNotAList) {
  // "tags" is present but is an object, which must fail, unlike an absent key or a stray entry
  // inside a list.
  service.on("GET", api("/projects/p/library/counts"), ok(R"({"tags": {"ml": 2}})"));
  AnalyticsApi analytics(client);
  // The await belongs inside the macro, because a coroutine's exception surfaces when its task is
  // awaited.
  EXPECT_THROW(test::await(analytics.tags("p")), JsonTypeError);
}

}  // namespace
}  // namespace quorvel
