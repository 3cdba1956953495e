#pragma once

// One project as the client holds it: id, name, paper count and the user's role
// read once, the service's object kept whole as `raw` for the rest.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ProjectWire;

// One face of a project's member preview.
struct ProjectMemberPreview {
  // Empty when the service names none.
  QString userId;
  QString name;
  bool hasAvatar = false;
};

class Project {
 public:
  // An empty project, the same as fromJson of an empty object.
  Project();
  // Never fails: missing and mistyped fields take their defaults.
  static Project fromJson(JsonPtr json);
  static Project fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] const QString& name() const { return _name; }
  [[nodiscard]] qint64 paperCount() const { return _paperCount; }
  [[nodiscard]] const QString& role() const { return _role; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] QString description() const;
  [[nodiscard]] qint64 memberCount() const;
  // The member preview objects, in order.
  [[nodiscard]] QList<JsonPtr> members() const;
  [[nodiscard]] QList<ProjectMemberPreview> memberPreviews() const;
  [[nodiscard]] QList<QString> permissions() const;
  [[nodiscard]] bool isArchived() const;
  [[nodiscard]] std::optional<QDateTime> updatedAt() const;
  [[nodiscard]] std::optional<QDateTime> lastOpenedAt() const;
  [[nodiscard]] std::optional<QDateTime> deletedAt() const;
  // When a deleted project goes for good.
  [[nodiscard]] std::optional<QDateTime> purgeAt() const;
  // The days a deleted project waits: the record's whole number, else 30.
  [[nodiscard]] qint64 purgeAfterDays() const;
  [[nodiscard]] bool isSample() const;
  [[nodiscard]] bool isOwner() const { return _role == u"owner"; }

  // Whether the user may do what the dotted permission name says ("project.edit").
  // An owner may do everything; anyone else needs the exact name in permissions.
  [[nodiscard]] bool can(const QString& permission) const;

 private:
  explicit Project(JsonPtr raw);
  [[nodiscard]] ProjectWire wire() const;

  QString _id;
  QString _name;
  qint64 _paperCount = 0;
  QString _role;
  JsonPtr _raw;
};

}  // namespace quorvel
