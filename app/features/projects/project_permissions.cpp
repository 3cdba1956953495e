#include "features/projects/project_permissions.h"

#include <array>

namespace quorvel {

namespace {

// The permissions any one of which makes a member more than a reader.
const std::array<QString, 10>& editingPermissions() {
  static const std::array<QString, 10> names{
      QStringLiteral("project.edit"),   QStringLiteral("library.add"),  QStringLiteral("library.edit"),
      QStringLiteral("library.delete"), QStringLiteral("comment"),      QStringLiteral("annotations.share"),
      QStringLiteral("writing.create"), QStringLiteral("writing.edit"), QStringLiteral("writing.delete"),
      QStringLiteral("writing.review")};
  return names;
}

// Every library permission changes the library, so an archived project
// refuses them all.
bool isLibraryWrite(const QString& action) { return action.startsWith(QLatin1String("library.")); }

}  // namespace

bool projectCan(const std::optional<Project>& project, const QString& action) {
  return project && projectCan(*project, action);
}

bool projectCan(const Project& project, const QString& action) {
  if (project.isArchived() && isLibraryWrite(action)) return false;
  if (project.can(action)) return true;
  // Older project records carry no list: the role alone decides.
  if (project.permissions().isEmpty()) return project.role() == u"admin" || project.role() == u"editor";
  return false;
}

bool projectIsViewOnly(const std::optional<Project>& project) {
  if (!project) return false;
  if (project->role() == u"owner") return false;
  const QList<QString> granted = project->permissions();
  if (granted.isEmpty()) return project->role() == u"viewer";
  for (const QString& name : editingPermissions()) {
    if (granted.contains(name)) return false;
  }
  return true;
}

QString viewOnlyTooltip(const QString& role) {
  static const QString vowels = QStringLiteral("aeiou");
  const bool vowel = !role.isEmpty() && vowels.contains(role.front());
  return QStringLiteral("You are %1 %2 on this project, so you can read it but not change it.")
      .arg(vowel ? QStringLiteral("an") : QStringLiteral("a"), role);
}

}  // namespace quorvel
