/*
 * Sends a project's progress, goal and milestone calls, each as one request built from a path and,
 * where needed, a set of fields. The fields carry the main distinction: set() sends an absent
 * value as null, while setWhenGiven() leaves its key out. Calls that delete hand nothing back, and
 * the others return the answer.
 */
#include "data/api/progress_api.h"

#include "data/api/endpoint_support.h"
#include "models/research_progress.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

// The grouping becomes a query parameter: "tag" gives ?group_by=tag, and without one the path has
// no query.
QCoro::Task<ResearchProgress> ProgressApi::get(QString projectId, std::optional<QString> grouping) {
  co_return co_await endpoint::getValue<ResearchProgress>(
      _client, apiPath("/projects/", projectId, "/progress"), Fields().setWhenGiven("group_by", grouping));
}

QCoro::Task<Json> ProgressApi::createGoal(QString projectId, std::optional<QString> dueDate, QString kind,
                                          std::optional<qint64> targetCount, QString title) {
  Fields body;
  body.set("title", title).set("kind", kind).set("target_count", targetCount).set("due_date", dueDate);
  co_return co_await endpoint::sendObject(_client, verb::post, apiPath("/projects/", projectId, "/goals"),
                                          std::move(body));
}

QCoro::Task<Json> ProgressApi::updateGoal(QString projectId, QString goalId, bool clearDueDate,
                                          std::optional<QString> dueDate, std::optional<qint64> targetCount,
                                          std::optional<QString> title) {
  Fields body;
  // An absent title goes out as null, unlike an absent target count, whose key is dropped. A
  // target count can therefore be changed here but not cleared.
  body.set("title", title).setWhenGiven("target_count", targetCount);
  // An optional date cannot tell "leave it alone" from "remove it", so the flag carries the
  // removal. It is tested first: clearing with 2027-01-01 also passed still sends null.
  if (clearDueDate) {
    body.set("due_date", Json());
  } else {
    body.setWhenGiven("due_date", dueDate);
  }
  co_return co_await endpoint::sendObject(
      _client, verb::patch, apiPath("/projects/", projectId, "/goals/", goalId), std::move(body));
}

QCoro::Task<> ProgressApi::deleteGoal(QString projectId, QString goalId) {
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/projects/", projectId, "/goals/", goalId));
}

QCoro::Task<Json> ProgressApi::addMilestone(QString projectId, QString goalId, QString title) {
  co_return co_await endpoint::sendObject(_client, verb::post,
                                          apiPath("/projects/", projectId, "/goals/", goalId, "/milestones"),
                                          Fields().set("title", title));
}

QCoro::Task<Json> ProgressApi::updateMilestone(QString projectId, QString goalId, QString milestoneId,
                                               std::optional<QString> title, std::optional<bool> completed) {
  Fields body;
  // What counts is whether a value was given, not whether it is true, so completed = false is
  // sent.
  body.setWhenGiven("title", title).setWhenGiven("completed", completed);
  co_return co_await endpoint::sendObject(
      _client, verb::patch, apiPath("/projects/", projectId, "/goals/", goalId, "/milestones/", milestoneId),
      std::move(body));
}

QCoro::Task<> ProgressApi::deleteMilestone(QString projectId, QString goalId, QString milestoneId) {
  co_await endpoint::sendOnly(
      _client, verb::del, apiPath("/projects/", projectId, "/goals/", goalId, "/milestones/", milestoneId));
}

QCoro::Task<Json> ProgressApi::reorderMilestones(QString projectId, QString goalId,
                                                 QStringList milestoneIds) {
  // The whole order travels in one request, with the ids in the sequence the caller passed.
  co_return co_await endpoint::sendObject(
      _client, verb::put, apiPath("/projects/", projectId, "/goals/", goalId, "/milestones/order"),
      Fields().set("milestone_ids", milestoneIds));
}

}  // namespace quorvel
