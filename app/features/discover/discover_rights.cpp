/*
 * Asks projectCan once per right, but only for an existing, unarchived project; the returned
 * values must stay in the field order of DiscoverRights.
 */
#include "features/discover/discover_rights.h"

#include "features/projects/project_permissions.h"

namespace quorvel {

DiscoverRights discoverRights(const std::optional<Project>& project) {
  const bool open = project && !project->isArchived();
  auto can = [&](const char* action) { return open && projectCan(project, QString::fromLatin1(action)); };
  return {can("library.add"), can("library.edit"), can("library.delete"), can("credits.spend")};
}

}  // namespace quorvel
