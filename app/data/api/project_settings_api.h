#pragma once

// The endpoint group of a project's shared settings and of the project
// itself: name, brief, archive state, visibility, keywords, ownership transfer
// and deletion. Holds only the shared client and never retries: a settings
// write against an older version fails with 409, and reading the settings
// again and repeating the write is the caller's choice.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/json.h"
#include "models/project_settings.h"

namespace quorvel {

class ApiClient;

class ProjectSettingsApi {
 public:
  explicit ProjectSettingsApi(ApiClient& client) : _client(client) {}

  QCoro::Task<ProjectSettingsState> get(QString projectId);
  // `version` is the settings version last read; a stale one fails with 409.
  QCoro::Task<ProjectSettingsState> patch(QString projectId, qint64 version,
                                          std::optional<Json> settings = std::nullopt,
                                          std::optional<qint64> monthlyCreditCap = std::nullopt);
  // The service's answer as it is (not a project value).
  QCoro::Task<Json> updateProject(QString projectId, std::optional<QString> name = std::nullopt,
                                  std::optional<QString> description = std::nullopt,
                                  std::optional<bool> isArchived = std::nullopt);
  QCoro::Task<ProjectSettingsState> setVisibility(QString projectId, QString visibility);
  QCoro::Task<QList<ProjectKeyword>> keywords(QString projectId);
  QCoro::Task<ProjectKeyword> addKeyword(QString projectId, QString keyword);
  QCoro::Task<> removeKeyword(QString projectId, QString keywordId);
  // The member objects as the service sent them, non-objects left out.
  QCoro::Task<QList<Json>> membersForTransfer(QString projectId);
  QCoro::Task<Json> transferOwnership(QString projectId, QString userId);
  QCoro::Task<> deleteProject(QString projectId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
