/*
 * Decides by the first rule that matches; the archive test must stay above the owner test, or
 * owners would keep "library." permissions in archived projects.
 */
#include "features/library/project_access.h"

namespace quorvel {

bool projectAllows(const std::optional<Project>& project, const QString& permission) {
  if (!project) return false;
  if (project->isArchived() && permission.startsWith(QLatin1String("library."))) return false;
  if (project->isOwner()) return true;
  const QList<QString> permissions = project->permissions();
  // The role counts only while the list is empty; otherwise an editor needs the permission listed.
  if (permissions.isEmpty()) return project->role() == u"admin" || project->role() == u"editor";
  return permissions.contains(permission);
}

}  // namespace quorvel
