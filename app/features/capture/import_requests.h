#pragma once

// The service calls an import makes: the project a dropped folder becomes,
// the folders of its plan, the project's Inbox and the price catalogue. Holds
// only the facade; the coordinator that runs the import owns the guards,
// toasts and joins.

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class Project;
class QuorvelApi;
struct FolderImportPlan;

class ImportRequests {
 public:
  explicit ImportRequests(QuorvelApi& api) : _api(api) {}

  // The service path an upload into the project goes to, as the platform's
  // gates name it; an id that cannot be a path segment throws.
  static QString importPath(const QString& projectId);

  QCoro::Task<Project> createProject(QString name);
  // Makes the folder, or finds the one of that name the service says exists.
  QCoro::Task<std::optional<qint64>> ensureFolder(QString projectId, QString name,
                                                  std::optional<qint64> parentId);
  // Makes the plan's sub-folders under `parentId`, parents first; the ids by
  // relative path, "" for `parentId` itself when given. A folder whose
  // parent got no id lands at the top of the tree, never under a made-up id.
  QCoro::Task<QHash<QString, qint64>> folderTree(QString projectId, FolderImportPlan plan,
                                                 std::optional<qint64> parentId);
  // The project's top-level Inbox (any case and spacing), made when missing.
  QCoro::Task<std::optional<qint64>> inboxFolder(QString projectId);
  QCoro::Task<Json> catalogue();

 private:
  QuorvelApi& _api;
};

}  // namespace quorvel
