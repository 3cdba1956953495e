#pragma once

// One node of a project's folder tree, with its subfolders.

#include <QList>
#include <QString>

#include "models/json.h"

namespace quorvel {

class FolderNode {
 public:
  // An empty node, the same as fromJson of an empty object.
  FolderNode();
  // Never fails; child elements that are not objects are dropped.
  static FolderNode fromJson(JsonPtr json);
  static FolderNode fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] qint64 id() const { return _id; }
  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] const QString& name() const { return _name; }
  [[nodiscard]] qint64 paperCount() const { return _paperCount; }
  [[nodiscard]] const QList<FolderNode>& children() const { return _children; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  // Read from raw: the folder's version, 1 when absent.
  [[nodiscard]] qint64 version() const;

 private:
  explicit FolderNode(JsonPtr raw);

  qint64 _id = 0;
  QString _projectId;
  QString _name;
  qint64 _paperCount = 0;
  QList<FolderNode> _children;
  JsonPtr _raw;
};

}  // namespace quorvel
