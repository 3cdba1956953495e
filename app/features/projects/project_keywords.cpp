/*
 * Passes a request for a project's keywords on to the settings endpoints, which must outlive the
 * source as it keeps only their address.
 */
#include "features/projects/project_keywords.h"

#include "data/api/project_settings_api.h"
#include "data/api/quorvel_api.h"

namespace quorvel {

ProjectKeywordsSource::ProjectKeywordsSource(QuorvelApi& api) : _api(&api.projectSettings) {}

QCoro::Task<QList<ProjectKeyword>> ProjectKeywordsSource::keywords(QString projectId) const {
  return _api->keywords(std::move(projectId));
}

}  // namespace quorvel
