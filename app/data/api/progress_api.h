#pragma once

// The endpoint group of a project's research progress: the progress report
// and the research goals with their milestones. Holds only the shared client.

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
struct ResearchProgress;

class ProgressApi {
 public:
  explicit ProgressApi(ApiClient& client) : _client(client) {}

  QCoro::Task<ResearchProgress> get(QString projectId, std::optional<QString> grouping = std::nullopt);
  // Every key is sent; an absent due date or target count as null.
  QCoro::Task<Json> createGoal(QString projectId, std::optional<QString> dueDate, QString kind,
                               std::optional<qint64> targetCount, QString title);
  // A cleared due date is sent as null (whatever `dueDate` says); without
  // clearing, an absent due date and an absent target count are left out.
  QCoro::Task<Json> updateGoal(QString projectId, QString goalId, bool clearDueDate,
                               std::optional<QString> dueDate, std::optional<qint64> targetCount,
                               std::optional<QString> title);
  QCoro::Task<> deleteGoal(QString projectId, QString goalId);
  QCoro::Task<Json> addMilestone(QString projectId, QString goalId, QString title);
  // Sends only what is given; {} when neither is.
  QCoro::Task<Json> updateMilestone(QString projectId, QString goalId, QString milestoneId,
                                    std::optional<QString> title = std::nullopt,
                                    std::optional<bool> completed = std::nullopt);
  QCoro::Task<> deleteMilestone(QString projectId, QString goalId, QString milestoneId);
  QCoro::Task<Json> reorderMilestones(QString projectId, QString goalId, QStringList milestoneIds);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
