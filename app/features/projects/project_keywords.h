#pragma once

// Where a view asks for a project's keywords: the endpoint group stays behind
// this, so a card that only reads them never holds the service's facade.

#include <QList>
#include <QString>

#include <QCoroTask>

#include "models/project_settings.h"

namespace quorvel {

class ProjectSettingsApi;
class QuorvelApi;

class ProjectKeywordsSource {
 public:
  explicit ProjectKeywordsSource(ProjectSettingsApi& api) : _api(&api) {}
  explicit ProjectKeywordsSource(QuorvelApi& api);

  // The project's keywords as the service holds them; throws its failure.
  [[nodiscard]] QCoro::Task<QList<ProjectKeyword>> keywords(QString projectId) const;

 private:
  ProjectSettingsApi* _api;
};

}  // namespace quorvel
