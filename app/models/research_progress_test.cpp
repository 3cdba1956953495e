/*
 * Parses JSON literals into progress values and checks both the fields that arrive and the
 * defaults that replace missing or unusable ones. One large document mixes well-formed and damaged
 * entries, so a single parse exercises several reading rules. Smaller tests pin the required
 * summary and the mapping between goal kinds and their wire text.
 */
#include "models/research_progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/json_helpers.h"
#include "test_support.h"

namespace quorvel {
namespace {

TEST(ResearchProgress, ReadsGoalsCoverageAndSuggestions) {
  const auto progress = ResearchProgress::fromJson(Json::parse(R"({
    "summary": {"papers_summarized": 12, "papers_read": 8.9},
    "group_by": "field",
    "goals": [
      {"id": "g1", "title": "Read the core", "kind": "papers_read", "current": 3, "target": 10,
       "due_date": "2024-09-01", "status": "overdue"},
      {"id": "g2", "title": "", "kind": "milestones", "status": "completed",
       "milestones": [{"id": "m1", "title": "Outline", "completed": true}, {"id": "m2", "completed": "yes"},
                      {"id": "m3", "completed": true}, "m4"]},
      {"kind": "pages", "status": "done"}],
    "coverage": [{"name": "Control", "count": 12, "read_count": 3, "unread_count": 9, "thin": false}, {"thin": true}],
    "suggestions": [{"topic": "Control", "items": [{"work_id": "W1", "title": "LQR", "cited_by": 40}, {}]}]})"));
  EXPECT_EQ(progress.summary.papersSummarized, 12);
  // The real 8.9 reads as 8: the fraction is cut off, not rounded.
  EXPECT_EQ(progress.summary.papersRead, 8);
  EXPECT_EQ(progress.groupBy, "field");
  ASSERT_EQ(progress.goals.size(), 3);

  const auto& reading = progress.goals[0];
  EXPECT_EQ(reading.kind, GoalKind::papersRead);
  EXPECT_EQ(reading.status, GoalStatus::overdue);
  EXPECT_EQ(reading.current, 3);
  EXPECT_TRUE(reading.dueDate.has_value());
  EXPECT_EQ(reading.progressCaption(), "Papers read · counts itself");

  const auto& milestones = progress.goals[1];
  EXPECT_EQ(milestones.title, "");  // an empty title is kept
  EXPECT_EQ(milestones.status, GoalStatus::completed);
  // Four elements give three milestones, because the bare text "m4" is not an object and is left
  // out.
  ASSERT_EQ(milestones.milestones.size(), 3);
  // m1 and m3 count. The "yes" of m2 is text rather than the boolean true, so that milestone is
  // kept but not completed.
  EXPECT_EQ(milestones.completedMilestones(), 2);

  // The unknown kind "pages" and status "done" fall back instead of failing, and a missing title
  // takes the default, unlike the empty one above.
  const auto& fallback = progress.goals[2];
  EXPECT_EQ(fallback.title, "Untitled goal");
  EXPECT_EQ(fallback.kind, GoalKind::papersSummarized);
  EXPECT_EQ(fallback.status, GoalStatus::active);

  ASSERT_EQ(progress.coverage.size(), 2);
  EXPECT_EQ(progress.coverage[0].readLabel(), "3 of 12 read");
  EXPECT_EQ(progress.coverage[1].name, "Untitled");
  EXPECT_TRUE(progress.coverage[1].thin);
  // The empty object stays in the list as a paper with default fields.
  ASSERT_EQ(progress.suggestions[0].items.size(), 2);
  EXPECT_EQ(progress.suggestions[0].items[1].title, "Untitled");
}

TEST(ResearchProgress, RequiresASummaryObject) {
  EXPECT_THROW(ResearchProgress::fromJson(Json::parse(R"({"goals": []})")), JsonTypeError);
  // A list under "summary" is refused just like a missing one, while the empty object below is
  // enough.
  EXPECT_THROW(ResearchProgress::fromJson(Json::parse(R"({"summary": [0]})")), JsonTypeError);
  const auto minimal = ResearchProgress::fromJson(Json::parse(R"({"summary": {}})"));
  EXPECT_EQ(minimal.groupBy, "topic");
  EXPECT_TRUE(minimal.goals.isEmpty());
}

TEST(GoalKind, ByWireWithDefault) {
  EXPECT_EQ(GoalKind::byWire(QStringLiteral("papers_added")), GoalKind::papersAdded);
  EXPECT_EQ(GoalKind::byWire(QStringLiteral("milestones")), GoalKind::milestones);
  // Matching is case-sensitive, so the capital P misses papers_read and gives the default.
  EXPECT_EQ(GoalKind::byWire(QStringLiteral("Papers_read")), GoalKind::papersSummarized);
  EXPECT_EQ(GoalKind::byWire(std::nullopt), GoalKind::papersSummarized);
  EXPECT_EQ(GoalKind(GoalKind::milestones).label(), "Milestones");
  EXPECT_EQ(GoalKind(GoalKind::papersAdded).wire(), "papers_added");
}

}  // namespace
}  // namespace quorvel
