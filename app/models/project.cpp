/*
 * Holds one project by reading id, name, paper count and role once at construction and the other
 * fields from the kept JSON object on each call. Such a call makes a short-lived wire reader over
 * that object, and the list getters build a new list every time, so a caller in a loop should keep
 * the result.
 */
#include "models/project.h"

#include "models/value_reading.h"
#include "models/wire/projects_wire.h"

namespace quorvel {

Project::Project() : Project(nullptr) {}

Project::Project(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  // Reads from _raw because the parameter has been moved from by now.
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

QList<ProjectMemberPreview> Project::memberPreviews() const {
  QList<ProjectMemberPreview> out;
  for (const auto& member : listOr(wire().members())) {
    out.append({textOr(member.userId()), textOr(member.name()), onlyTrue(member.hasAvatar())});
  }
  return out;
}

QList<QString> Project::permissions() const { return listOr(wire().permissions()); }
bool Project::isArchived() const { return onlyTrue(wire().isArchived()); }
std::optional<QDateTime> Project::updatedAt() const { return timeOf(wire().updatedAt()); }
std::optional<QDateTime> Project::lastOpenedAt() const { return timeOf(wire().lastOpenedAt()); }
std::optional<QDateTime> Project::deletedAt() const { return timeOf(wire().deletedAt()); }
std::optional<QDateTime> Project::purgeAt() const { return timeOf(wire().purgeAt()); }
qint64 Project::purgeAfterDays() const {
  // Only a whole number counts: a real number of days is not one the service
  // means, so the default stands.
  const auto it = _raw->find("purge_after_days");
  if (it == _raw->end() || !(it->is_number_integer() || it->is_number_unsigned())) return 30;
  return wire().purgeAfterDays().value_or(30);
}
bool Project::isSample() const { return onlyTrue(wire().isSample()); }

bool Project::can(const QString& permission) const {
  // The owner is answered first, since an owner's permission list may be empty.
  if (isOwner()) return true;
  return permissions().contains(permission);
}

}  // namespace quorvel
