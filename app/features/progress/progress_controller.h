#pragma once

// A project's research progress as the service computes it: the goals with
// their milestones, the literature coverage by a grouping and suggested works
// for thin areas. Every write goes straight to the service and is followed by
// a full reload; one goal change is saved at a time. A milestone tick shows at
// once and springs back when the service refuses it.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/change_notifier.h"
#include "models/discover.h"
#include "models/research_progress.h"

namespace quorvel {

class AppHost;
class QuorvelApi;

// What an edit does to a goal's due date: a form that only renames a goal
// keeps the date it had; removing the date is its own choice.
struct GoalDueEdit {
  enum class Change { keep, clear, set };
  Change change = Change::keep;
  QDate date;

  static GoalDueEdit keep() { return {}; }
  static GoalDueEdit clear() { return {Change::clear, {}}; }
  static GoalDueEdit on(QDate date) { return {Change::set, date}; }
};

// "2025-03-07": the year padded to four digits, month and day to two.
QString goalDateText(const QDate& date);

class ProgressController : public ChangeNotifier {
  Q_OBJECT

 public:
  static inline const QString kAlreadySaving = QStringLiteral("A goal change is already being saved.");

  ProgressController(QuorvelApi& api, QString projectId, QObject* parent = nullptr);

  // Never fails: a failure becomes the error text and the last progress stays.
  QCoro::Task<> load();
  // Another grouping reloads; the same one does nothing.
  QCoro::Task<> setGrouping(QString grouping);

  // A milestones goal (with its first milestone when the text is not empty)
  // or a papers-summarised goal with a target. Does nothing while a change is
  // saved; a failure passes on and leaves the new-goal form open.
  QCoro::Task<> createGoal(std::optional<QDate> due, QString firstMilestone, bool milestones,
                           std::optional<qint64> target, QString title);
  // The changes below fail with kAlreadySaving (a std::logic_error) while
  // another is saved; a refused one reloads, then passes the failure on.
  QCoro::Task<> updateGoal(QString goalId, QString title, std::optional<qint64> target, GoalDueEdit due);
  QCoro::Task<> deleteGoal(QString goalId);
  QCoro::Task<> addMilestone(QString goalId, QString title);
  QCoro::Task<> deleteMilestone(QString goalId, QString milestoneId);
  QCoro::Task<> renameMilestone(QString goalId, QString milestoneId, QString title);
  QCoro::Task<> reorderMilestones(QString goalId, QStringList milestoneIds);
  // Shown at once, then saved; does nothing while a change is saved or when
  // the goal or milestone is not loaded.
  QCoro::Task<> toggleMilestone(QString goalId, QString milestoneId, bool done);
  // None while another suggestion is being added.
  QCoro::Task<std::optional<DiscoverAddResult>> addSuggestion(QString workId);
  void openThinAreaInDiscover(AppHost& host, const QString& area) const;

  void toggleShowCompleted();
  void toggleNewGoal();
  void dispose();

  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<ResearchProgress>& progress() const { return _progress; }
  [[nodiscard]] const QString& grouping() const { return _grouping; }
  [[nodiscard]] bool showCompleted() const { return _showCompleted; }
  [[nodiscard]] bool newGoalOpen() const { return _newGoalOpen; }
  [[nodiscard]] bool saving() const { return _saving; }
  [[nodiscard]] const std::optional<QString>& addingSuggestion() const { return _addingSuggestion; }
  [[nodiscard]] bool disposed() const { return _disposed; }
  // Active and overdue goals, in the service's order.
  [[nodiscard]] QList<ResearchGoal> activeGoals() const;
  [[nodiscard]] QList<ResearchGoal> completedGoals() const;

 private:
  void notify();
  // One guarded change: refused while saving, reloads after success and
  // failure alike, then passes a failure on.
  QCoro::Task<> mutate(std::function<QCoro::Task<>()> request);

  QuorvelApi& _api;
  QString _projectId;
  bool _loading = false;
  std::optional<QString> _error;
  std::optional<ResearchProgress> _progress;
  QString _grouping = QStringLiteral("topic");
  bool _showCompleted = false;
  bool _newGoalOpen = false;
  bool _saving = false;
  std::optional<QString> _addingSuggestion;
  bool _disposed = false;
};

}  // namespace quorvel
