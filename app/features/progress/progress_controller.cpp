/*
 * Keeps one project's progress for its listeners and sends changes to the service. Most goal and
 * milestone changes pass a request to mutate, which holds `_saving` while it sends and reloads,
 * then rethrows a failure; createGoal follows the same pattern itself because it may send two
 * requests. Adding a suggestion has its own flag, so it doesn't block goal changes. After each
 * wait a method checks its OwnerGuard or the guarded answer before touching members again, and
 * returns early if that check fails.
 */
#include "features/progress/progress_controller.h"

#include <algorithm>
#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "state/app_host.h"
#include "state/link_target.h"
#include "state/logged_await.h"

namespace quorvel {

QString goalDateText(const QDate& date) {
  // An invalid QDate reports 0 for all three parts and would come out as "0000-00-00", so callers
  // should pass a valid date.
  return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

namespace {

std::optional<QString> dateText(const std::optional<QDate>& date) {
  if (!date) return std::nullopt;
  return goalDateText(*date);
}

}  // namespace

ProgressController::ProgressController(QuorvelApi& api, QString projectId, QObject* parent)
    : ChangeNotifier(parent), _api(api), _projectId(std::move(projectId)) {}

void ProgressController::notify() {
  // A coroutine that resumes after dispose() may still set fields, but it no longer signals
  // listeners.
  if (!_disposed) notifyListeners();
}

QCoro::Task<> ProgressController::load() {
  const OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  notify();
  const QString grouping = _grouping;
  auto answer = co_await awaitLogged(guard, _api.progress.get(_projectId, grouping));
  if (!answer) co_return;
  if (answer->ok()) {
    _progress = std::move(answer->value());
  } else {
    // `_progress` is left alone here, so the earlier goals remain available beside the error text.
    _error = apiErrorMessage(answer->error());
  }
  _loading = false;
  notify();
}

QCoro::Task<> ProgressController::setGrouping(QString grouping) {
  if (grouping == _grouping) co_return;
  // The new value must be stored before load(), which reads `_grouping` for its request.
  _grouping = std::move(grouping);
  co_await load();
}

QCoro::Task<> ProgressController::mutate(std::function<QCoro::Task<>()> request) {
  // Thrown inside a coroutine, this reaches the caller when the returned task is awaited, not at
  // the call itself.
  if (_saving) throw std::logic_error(kAlreadySaving.toStdString());
  const OwnerGuard guard(this);
  _saving = true;
  notify();
  // A lambda coroutine reads its captures from the lambda object. `request` is a by-value
  // parameter and lives in this coroutine's frame, so the captures stay valid until the request
  // has finished.
  auto sent = co_await awaitFor(guard, request());
  if (!sent) co_return;
  // This runs after a refused request too: a successful reload replaces the local goals and so
  // undoes a tick the service didn't accept. `_saving` is still set, which keeps other goal
  // changes out until the reload is over.
  co_await load();
  if (!guard) co_return;
  _saving = false;
  notify();
  // Rethrowing comes last. Thrown any earlier, the failure would leave `_saving` set and block
  // every later goal change.
  sent->rethrowIfFailed();
}

QCoro::Task<> ProgressController::createGoal(std::optional<QDate> due, QString firstMilestone,
                                             bool milestones, std::optional<qint64> target, QString title) {
  if (_saving) co_return;
  const OwnerGuard guard(this);
  _saving = true;
  notify();
  const GoalKind kind = milestones ? GoalKind::milestones : GoalKind::papersSummarized;
  // A milestones goal is sent without a target, even if the caller passed one.
  const std::optional<qint64> count = milestones ? std::nullopt : target;
  auto created = co_await awaitFor(
      guard, _api.progress.createGoal(_projectId, dateText(due), kind.wire(), count, title));
  if (!created) co_return;
  // The failure is kept rather than thrown, so that both requests share the clean-up at the end.
  std::exception_ptr failure = created->error();
  if (!failure) {
    // The reload has to come before the title search below, which can find the new goal only in
    // fresh progress.
    co_await load();
    if (!guard) co_return;
    if (milestones && !firstMilestone.isEmpty()) {
      // The milestone belongs to the goal just created. Two goals may share
      // a title, so the answer's id decides; matching by title is the
      // fallback only for an answer that names no goal.
      QString goalId = ResearchGoal::fromJson(shareJson(created->value())).id;
      if (goalId.isEmpty() && _progress) {
        for (const ResearchGoal& goal : _progress->goals) {
          // There is no break, so among several matches the last in the list wins.
          if (goal.title == title && goal.kind == GoalKind::milestones) goalId = goal.id;
        }
      }
      if (!goalId.isEmpty()) {
        auto added = co_await awaitFor(guard, _api.progress.addMilestone(_projectId, goalId, firstMilestone));
        if (!added) co_return;
        // If only the milestone fails, the goal already exists and the reload above has run; the
        // form still stays open and the failure is passed on.
        failure = added->error();
        if (!failure) {
          co_await load();
          if (!guard) co_return;
        }
      }
    }
  }
  if (!failure) _newGoalOpen = false;
  _saving = false;
  notify();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> ProgressController::updateGoal(QString goalId, QString title, std::optional<qint64> target,
                                             GoalDueEdit due) {
  // The edit becomes two arguments: keep sends false and no date, clear sends true and no date,
  // and set sends false with a text such as "2025-03-07".
  const bool clear = due.change == GoalDueEdit::Change::clear;
  const std::optional<QString> date =
      due.change == GoalDueEdit::Change::set ? std::optional(goalDateText(due.date)) : std::nullopt;
  std::function<QCoro::Task<>()> request = [this, goalId, title, target, clear, date]() -> QCoro::Task<> {
    co_await _api.progress.updateGoal(_projectId, goalId, clear, date, target, title);
  };
  co_await mutate(std::move(request));
}

QCoro::Task<> ProgressController::deleteGoal(QString goalId) {
  std::function<QCoro::Task<>()> request = [this, goalId]() {
    return _api.progress.deleteGoal(_projectId, goalId);
  };
  co_await mutate(std::move(request));
}

QCoro::Task<> ProgressController::addMilestone(QString goalId, QString title) {
  // Awaiting the call inside the lambda drops any result it has, which fits the plain Task<> that
  // mutate expects.
  std::function<QCoro::Task<>()> request = [this, goalId, title]() -> QCoro::Task<> {
    co_await _api.progress.addMilestone(_projectId, goalId, title);
  };
  co_await mutate(std::move(request));
}

QCoro::Task<> ProgressController::deleteMilestone(QString goalId, QString milestoneId) {
  std::function<QCoro::Task<>()> request = [this, goalId, milestoneId]() {
    return _api.progress.deleteMilestone(_projectId, goalId, milestoneId);
  };
  co_await mutate(std::move(request));
}

QCoro::Task<> ProgressController::renameMilestone(QString goalId, QString milestoneId, QString title) {
  std::function<QCoro::Task<>()> request = [this, goalId, milestoneId, title]() -> QCoro::Task<> {
    const std::optional<QString> name = title;
    co_await _api.progress.updateMilestone(_projectId, goalId, milestoneId, name);
  };
  co_await mutate(std::move(request));
}

QCoro::Task<> ProgressController::reorderMilestones(QString goalId, QStringList milestoneIds) {
  std::function<QCoro::Task<>()> request = [this, goalId, milestoneIds]() -> QCoro::Task<> {
    co_await _api.progress.reorderMilestones(_projectId, goalId, milestoneIds);
  };
  co_await mutate(std::move(request));
}

QCoro::Task<> ProgressController::toggleMilestone(QString goalId, QString milestoneId, bool done) {
  // Checked here, before the tick is changed, because mutate would throw while another change is
  // being saved.
  if (_saving || !_progress) co_return;
  auto goal = std::find_if(_progress->goals.begin(), _progress->goals.end(),
                           [&](const ResearchGoal& g) { return g.id == goalId; });
  if (goal == _progress->goals.end()) co_return;
  auto milestone = std::find_if(goal->milestones.begin(), goal->milestones.end(),
                                [&](const ResearchMilestone& m) { return m.id == milestoneId; });
  if (milestone == goal->milestones.end()) co_return;
  // Counts and status stay as the service computed them; the reload after
  // the save brings its own.
  milestone->completed = done;
  notify();
  std::function<QCoro::Task<>()> request = [this, goalId, milestoneId, done]() -> QCoro::Task<> {
    // No name is passed, so this request carries the tick alone, whereas renameMilestone passes a
    // name and no tick.
    co_await _api.progress.updateMilestone(_projectId, goalId, milestoneId, std::nullopt, done);
  };
  co_await mutate(std::move(request));
}

QCoro::Task<std::optional<DiscoverAddResult>> ProgressController::addSuggestion(QString workId) {
  if (_addingSuggestion) co_return std::nullopt;
  const OwnerGuard guard(this);
  // Holding the work's id rather than a plain flag lets a listener see which suggestion is being
  // added.
  _addingSuggestion = workId;
  notify();
  auto added = co_await awaitFor(guard, _api.discover.addWork(_projectId, workId));
  if (!added) co_return std::nullopt;
  // Unlike a goal change, a failed addition doesn't reload, since nothing was changed locally
  // beforehand.
  if (added->ok()) {
    co_await load();
    if (!guard) co_return std::nullopt;
  }
  _addingSuggestion.reset();
  notify();
  // This must stand before value() is read: past this line the answer is known to hold a result.
  added->rethrowIfFailed();
  co_return std::move(added->value());
}

void ProgressController::openThinAreaInDiscover(AppHost& host, const QString& area) const {
  host.open(ProjectTarget{.projectId = _projectId, .area = ProjectArea::discover, .detail = area});
}

void ProgressController::toggleShowCompleted() {
  _showCompleted = !_showCompleted;
  notify();
}

void ProgressController::toggleNewGoal() {
  _newGoalOpen = !_newGoalOpen;
  notify();
}

QList<ResearchGoal> ProgressController::activeGoals() const {
  QList<ResearchGoal> goals;
  if (!_progress) return goals;
  for (const ResearchGoal& goal : _progress->goals) {
    // Every status other than completed counts as active, so this list and completedGoals()
    // together cover each loaded goal exactly once.
    if (goal.status != GoalStatus::completed) goals.append(goal);
  }
  return goals;
}

QList<ResearchGoal> ProgressController::completedGoals() const {
  QList<ResearchGoal> goals;
  if (!_progress) return goals;
  for (const ResearchGoal& goal : _progress->goals) {
    if (goal.status == GoalStatus::completed) goals.append(goal);
  }
  return goals;
}

void ProgressController::dispose() {
  if (_disposed) return;
  _disposed = true;
  // Drops every connection to the changed signal, whoever made it; a second dispose() returns
  // before reaching this.
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

}  // namespace quorvel

#include "moc_progress_controller.cpp"
