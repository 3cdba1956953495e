/*
 * Turns the research progress JSON sent by the service into plain values for display. The readers
 * wrap their JSON in a wire type and replace missing values with placeholder texts, zeros or other
 * defaults. ResearchProgress::fromJson is the way in for a whole answer and descends into goals,
 * coverage and suggestions; a missing summary makes it throw. Goal kinds take both their wire name
 * and their label from one table.
 */
#include "models/research_progress.h"

#include "models/json_helpers.h"
#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/analytics_wire.h"

namespace quorvel {
namespace {

struct GoalKindRow {
  GoalKind::Value value;
  const char16_t* wire;
  const char16_t* label;
};

// Searched in both directions, by wire name in byWire and by value in goalRowOf. A kind without a
// row here would be shown and sent as papers summarized.
constexpr GoalKindRow kGoalKinds[] = {
    {GoalKind::papersAdded, u"papers_added", u"Papers added"},
    {GoalKind::papersSummarized, u"papers_summarized", u"Papers summarized"},
    {GoalKind::papersRead, u"papers_read", u"Papers read"},
    {GoalKind::milestones, u"milestones", u"Milestones"},
};

const GoalKindRow& goalRowOf(GoalKind::Value value) {
  for (const auto& row : kGoalKinds) {
    if (row.value == value) return row;
  }
  // Index 1 is the papers_summarized row, the same fallback as in byWire, so reordering the table
  // means changing this index.
  return kGoalKinds[1];
}

// An absent text equals neither literal, so a missing status reads as active, just like an unknown
// one.
GoalStatus statusOf(const std::optional<QString>& text) {
  if (text == QLatin1String("overdue")) return GoalStatus::overdue;
  if (text == QLatin1String("completed")) return GoalStatus::completed;
  return GoalStatus::active;
}

}  // namespace

GoalKind GoalKind::byWire(const std::optional<QString>& text) {
  if (!text) return papersSummarized;
  for (const auto& row : kGoalKinds) {
    if (*text == QStringView(row.wire)) return row.value;
  }
  return papersSummarized;
}

QString GoalKind::wire() const { return QString::fromUtf16(goalRowOf(_value).wire); }
QString GoalKind::label() const { return QString::fromUtf16(goalRowOf(_value).label); }

ResearchMilestone ResearchMilestone::fromJson(const JsonPtr& json) {
  const ResearchMilestoneWire milestone(json);
  return {textOr(milestone.id()), textOr(milestone.title()), onlyTrue(milestone.completed())};
}

ResearchGoal ResearchGoal::fromJson(const JsonPtr& json) {
  const ResearchGoalWire goal(json);
  // The braces fill the goal by position, with current before target. A missing target reads as 0,
  // so code that divides by it has to check first.
  return {textOr(goal.id()),
          textOr(goal.title(), QStringLiteral("Untitled goal")),
          GoalKind::byWire(goal.kind()),
          timeOf(goal.dueDate()),
          goal.current().value_or(0),
          goal.target().value_or(0),
          statusOf(goal.status()),
          valuesFrom<ResearchMilestone>(goal.milestones())};
}

qint64 ResearchGoal::completedMilestones() const {
  qint64 count = 0;
  for (const auto& milestone : milestones) {
    if (milestone.completed) ++count;
  }
  return count;
}

QString ResearchGoal::progressCaption() const { return kind.label() + QStringLiteral(" · counts itself"); }

ResearchProgressSummary ResearchProgressSummary::fromJson(const JsonPtr& json) {
  const ResearchProgressSummaryWire summary(json);
  return {summary.papersSummarized().value_or(0), summary.papersRead().value_or(0)};
}

ResearchCoverageRow ResearchCoverageRow::fromJson(const JsonPtr& json) {
  const ResearchCoverageRowWire row(json);
  // The three counts are taken as sent; none is derived from the others.
  return {textOr(row.name(), QStringLiteral("Untitled")), row.count().value_or(0),
          row.readCount().value_or(0), row.unreadCount().value_or(0), onlyTrue(row.thin())};
}

QString ResearchCoverageRow::readLabel() const {
  // The first arg fills %1 and the second %2: 3 read out of 5 gives "3 of 5 read".
  return QStringLiteral("%1 of %2 read").arg(readCount).arg(count);
}

ResearchSuggestedPaper ResearchSuggestedPaper::fromJson(const JsonPtr& json) {
  const ResearchSuggestedPaperWire paper(json);
  return {textOr(paper.workId()), textOr(paper.title(), QStringLiteral("Untitled")),
          paper.citedBy().value_or(0)};
}

ResearchTopicSuggestions ResearchTopicSuggestions::fromJson(const JsonPtr& json) {
  const ResearchTopicSuggestionsWire suggestions(json);
  return {textOr(suggestions.topic()), valuesFrom<ResearchSuggestedPaper>(suggestions.items())};
}

ResearchProgress ResearchProgress::fromJson(const JsonPtr& json) {
  const ResearchProgressWire progress(json);
  const auto summary = progress.summary();
  // Raised before the other parts are read, so an answer without its summary is not mistaken for
  // one whose counts are zero.
  if (!summary) throw JsonTypeError("The service sent research progress without its summary.");
  return {ResearchProgressSummary::fromJson(summary->shared()), valuesFrom<ResearchGoal>(progress.goals()),
          textOr(progress.groupBy(), QStringLiteral("topic")),
          valuesFrom<ResearchCoverageRow>(progress.coverage()),
          valuesFrom<ResearchTopicSuggestions>(progress.suggestions())};
}

// The empty first argument makes a pointer that owns nothing: json is neither copied nor freed,
// and it must stay alive while the call reads it.
ResearchProgress ResearchProgress::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

}  // namespace quorvel
