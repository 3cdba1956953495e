#include "models/project.h"

#include "models/value_reading.h"
#include "models/wire/projects_wire.h"

namespace quorvel {

Project::Project() : Project(nullptr) {}

Project::Project(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const ProjectWire project(_raw);
  _id = textOr(project.id());
  _name = textOr(project.name(), QStringLiteral("Untitled project"));
  _paperCount = project.paperCount().value_or(0);
  _role = textOr(project.role(), QStringLiteral("viewer"));
}

Project Project::fromJson(JsonPtr json) { return Project(std::move(json)); }

ProjectWire Project::wire() const { return ProjectWire(_raw); }

QString Project::description() const { return textOr(wire().description()); }
qint64 Project::memberCount() const { return wire().memberCount().value_or(1); }

QList<JsonPtr> Project::members() const {
  QList<JsonPtr> out;
  for (const auto& member : listOr(wire().members())) out.append(member.shared());
  return out;
}

QList<QString> Project::permissions() const { return listOr(wire().permissions()); }
bool Project::isArchived() const { return onlyTrue(wire().isArchived()); }
std::optional<QDateTime> Project::updatedAt() const { return timeOf(wire().updatedAt()); }
std::optional<QDateTime> Project::lastOpenedAt() const { return timeOf(wire().lastOpenedAt()); }
std::optional<QDateTime> Project::deletedAt() const { return timeOf(wire().deletedAt()); }

bool Project::can(const QString& permission) const {
  if (isOwner()) return true;
  return permissions().contains(permission);
}

}  // namespace quorvel
