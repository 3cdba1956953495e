#pragma once

// A project's research progress: goals with milestones, reading coverage by
// area and suggested papers per area. Plain values, read whole when built and
// constructible from their fields (the progress controller replaces a goal by
// a copy with one milestone ticked before the change is sent).

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// What a goal counts.
class GoalKind {
 public:
  enum Value { papersAdded, papersSummarized, papersRead, milestones };

  constexpr GoalKind(Value value = papersSummarized) : _value(value) {}  // NOLINT: implicit by design
  [[nodiscard]] constexpr Value value() const { return _value; }

  // The kind whose wire text equals the text; papersSummarized otherwise.
  static GoalKind byWire(const std::optional<QString>& text);

  [[nodiscard]] QString wire() const;
  [[nodiscard]] QString label() const;

  friend constexpr bool operator==(GoalKind, GoalKind) = default;

 private:
  Value _value;
};

enum class GoalStatus { active, completed, overdue };

struct ResearchMilestone {
  QString id;
  QString title;
  bool completed = false;

  static ResearchMilestone fromJson(const JsonPtr& json);
  friend bool operator==(const ResearchMilestone&, const ResearchMilestone&) = default;
};

struct ResearchGoal {
  QString id;
  QString title = QStringLiteral("Untitled goal");
  GoalKind kind;
  std::optional<QDateTime> dueDate;
  qint64 current = 0;
  qint64 target = 0;
  GoalStatus status = GoalStatus::active;
  QList<ResearchMilestone> milestones;

  static ResearchGoal fromJson(const JsonPtr& json);

  [[nodiscard]] qint64 completedMilestones() const;
  // The kind's label followed by " · counts itself".
  [[nodiscard]] QString progressCaption() const;
};

struct ResearchProgressSummary {
  qint64 papersSummarized = 0;
  // Papers marked read by an active member.
  qint64 papersRead = 0;

  static ResearchProgressSummary fromJson(const JsonPtr& json);
};

// One area of the library.
struct ResearchCoverageRow {
  QString name = QStringLiteral("Untitled");
  qint64 count = 0;
  qint64 readCount = 0;
  qint64 unreadCount = 0;
  // Fewer papers than half the largest area, as the service counts it.
  bool thin = false;

  static ResearchCoverageRow fromJson(const JsonPtr& json);
  // "3 of 12 read".
  [[nodiscard]] QString readLabel() const;
};

struct ResearchSuggestedPaper {
  QString workId;
  QString title = QStringLiteral("Untitled");
  qint64 citedBy = 0;

  static ResearchSuggestedPaper fromJson(const JsonPtr& json);
};

struct ResearchTopicSuggestions {
  QString topic;
  QList<ResearchSuggestedPaper> items;

  static ResearchTopicSuggestions fromJson(const JsonPtr& json);
};

struct ResearchProgress {
  ResearchProgressSummary summary;
  QList<ResearchGoal> goals;
  // "topic" (the default), "subfield", "field", "domain" or "tag".
  QString groupBy = QStringLiteral("topic");
  QList<ResearchCoverageRow> coverage;
  QList<ResearchTopicSuggestions> suggestions;

  // Throws JsonTypeError when the object has no "summary" object.
  static ResearchProgress fromJson(const JsonPtr& json);
  static ResearchProgress fromJson(const Json& json);
};

}  // namespace quorvel
