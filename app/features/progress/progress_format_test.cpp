/*
 * Checks the label functions against complete expected strings, using goals built in memory and
 * fixed dates.
 */
#include "features/progress/progress_format.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Turns each flag into one milestone whose id is its position: {true, false} gives "0" done and
// "1" open. Fields not set here keep their defaults.
ResearchGoal progressGoal(GoalStatus status, QList<bool> milestones = {}) {
  ResearchGoal goal;
  goal.status = status;
  for (qsizetype at = 0; at < milestones.size(); ++at)
    goal.milestones.append(ResearchMilestone{QString::number(at), "m", milestones.at(at)});
  return goal;
}

TEST(ProgressFormat, CaptionsCountOverdueGoalsAndMilestones) {
  EXPECT_EQ(goalsSectionLabel({}), QString("Goals"));
  EXPECT_EQ(goalsSectionLabel({progressGoal(GoalStatus::active), progressGoal(GoalStatus::completed)}),
            QString("Goals"));
  // Two of the three goals are overdue, and the active one between them must not be counted.
  EXPECT_EQ(goalsSectionLabel({progressGoal(GoalStatus::overdue), progressGoal(GoalStatus::active),
                               progressGoal(GoalStatus::overdue)}),
            QString("Goals · 2 overdue"));
  EXPECT_EQ(milestoneCountLabel(progressGoal(GoalStatus::active)), QString("0 / 0 MILESTONES"));
  EXPECT_EQ(milestoneCountLabel(progressGoal(GoalStatus::active, {true, false, true, false, false})),
            QString("2 / 5 MILESTONES"));
}

TEST(ProgressFormat, DatesAndGroupings) {
  // The expected text needs a locale whose short name for March is "Mar"; the labels use the
  // default locale, or the C locale when that has no month names.
  EXPECT_EQ(dueDateLabel(QDate(2026, 3, 5)), QString("Due 5 Mar 2026"));
  EXPECT_EQ(overdueBadgeLabel(QDate(2026, 3, 5)), QString("OVERDUE · 5 MAR"));
  EXPECT_EQ(overdueBadgeLabel(std::nullopt), QString("OVERDUE"));
  // "venue" is not a known grouping and checks the fallback to "Topics".
  const std::pair<const char*, const char*> groupings[] = {{"subfield", "Subfields"}, {"field", "Fields"},
                                                           {"domain", "Domains"},     {"tag", "Tags"},
                                                           {"topic", "Topics"},       {"venue", "Topics"}};
  for (const auto& [grouping, name] : groupings)
    EXPECT_EQ(coverageSectionLabel(grouping), QString("Reading coverage · ") + name) << grouping;
}

}  // namespace
}  // namespace quorvel
