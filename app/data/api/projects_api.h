#pragma once

// The endpoint group of the user's projects: the paged project list, the whole
// active list, one project, create, rename, archive, delete, restore, leave,
// visit and member photos. Holds only the shared client; calls may overlap.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/json.h"
#include "models/project.h"

namespace quorvel {

class ApiClient;

// One page of the project list.
struct ProjectPage {
  QList<Project> projects;
  // Exactly the keys "active", "archived" and "deleted".
  QMap<QString, qint64> counts;
  qint64 activePaperCount = 0;
  std::optional<Project> resume;
  qint64 purgeAfterDays = 30;
  qint64 total = 0;
  qint64 page = 1;
  QString cursor;
  // Absent on the last page.
  std::optional<QString> nextCursor;

  // Never fails: missing and mistyped fields take their defaults.
  static ProjectPage fromJson(const JsonPtr& json);
};

class ProjectsApi {
 public:
  explicit ProjectsApi(ApiClient& client) : _client(client) {}

  // A search text made only of blanks is not sent; any other is sent trimmed.
  QCoro::Task<ProjectPage> page(std::optional<QString> cursor, qint64 pageSize, std::optional<QString> search,
                                QString tab, QString sort = QStringLiteral("recent"));
  // Every active project, gathered page by page and listed once each, at the
  // place it was first seen with the latest record of it. Fails when the
  // signed-in token changes while the pages are loading, or when the service
  // gives an empty or repeated cursor.
  QCoro::Task<QList<Project>> list();
  QCoro::Task<Project> get(QString projectId);
  QCoro::Task<Project> create(QString name, QString description = {});
  QCoro::Task<Project> update(QString projectId, std::optional<QString> name = std::nullopt,
                              std::optional<bool> archived = std::nullopt);
  QCoro::Task<> deleteProject(QString projectId, bool permanent);
  QCoro::Task<Project> restore(QString projectId);
  QCoro::Task<> leave(QString projectId);
  QCoro::Task<> visit(QString projectId);
  [[nodiscard]] static QString memberAvatarPath(const QString& projectId, const QString& userId);
  QCoro::Task<QByteArray> memberAvatar(QString projectId, QString userId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
