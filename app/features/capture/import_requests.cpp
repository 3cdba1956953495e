/*
 * Carries out the service calls of an import through the API facade and keeps no state between
 * them. Most methods only forward; folderTree and inboxFolder chain several calls, each waiting
 * for the answer the next one depends on. Strings and plans are taken by value because a coroutine
 * may still need them after the caller's own have gone.
 */
#include "features/capture/import_requests.h"

#include "data/api/quorvel_api.h"
#include "data/api_paths.h"
#include "features/capture/reference_recognition.h"
#include "models/folder_node.h"
#include "models/project.h"

namespace quorvel {

namespace {

// The first top-level folder named Inbox in any case and spacing.
std::optional<qint64> inboxIn(const QList<FolderNode>& tree) {
  for (const FolderNode& node : tree) {
    // Only the nodes handed in are compared, not their children: " INBOX " at the top matches, an
    // Inbox inside another folder does not.
    if (node.name().trimmed().toLower() == u"inbox") return node.id();
  }
  return std::nullopt;
}

}  // namespace

QString ImportRequests::importPath(const QString& projectId) {
  return QStringLiteral("/projects/") + pathSegment(projectId) + QStringLiteral("/papers/import");
}

QCoro::Task<Project> ImportRequests::createProject(QString name) {
  co_return co_await _api.projects.create(std::move(name));
}

QCoro::Task<std::optional<qint64>> ImportRequests::ensureFolder(QString projectId, QString name,
                                                                std::optional<qint64> parentId) {
  co_return co_await _api.library.ensureFolder(std::move(projectId), std::move(name), parentId);
}

QCoro::Task<QHash<QString, qint64>> ImportRequests::folderTree(QString projectId, FolderImportPlan plan,
                                                               std::optional<qint64> parentId) {
  QHash<QString, qint64> ids;
  // Without a parentId the map has no entry for the empty path, so a caller must not count on
  // finding one.
  if (parentId) ids.insert(QString(), *parentId);
  LibraryApi& library = _api.library;
  for (const QString& relative : plan.folders) {
    const qsizetype slash = relative.lastIndexOf(u'/');
    const QString parentPath = slash < 0 ? QString() : relative.left(slash);
    const QString name = slash < 0 ? relative : relative.mid(slash + 1);
    // The contains check matters: value() on a missing key would return 0, which would then be
    // sent as a folder id.
    const std::optional<qint64> parent = parentPath.isEmpty() || !ids.contains(parentPath)
                                             ? parentId
                                             : std::optional<qint64>(ids.value(parentPath));
    // Folders are made one at a time, since a later one may need the id this call returns. This
    // relies on plan.folders listing parents first.
    const auto made = co_await library.ensureFolder(projectId, name, parent);
    if (made) ids.insert(relative, *made);
  }
  co_return ids;
}

QCoro::Task<std::optional<qint64>> ImportRequests::inboxFolder(QString projectId) {
  LibraryApi& library = _api.library;
  const QList<FolderNode> tree = co_await library.folderTree(projectId);
  // Looking before making lets a folder spelled "inbox" or "INBOX" be reused instead of gaining a
  // second one beside it.
  if (const auto existing = inboxIn(tree)) co_return existing;
  co_return co_await library.ensureFolder(projectId, QStringLiteral("Inbox"));
}

QCoro::Task<Json> ImportRequests::catalogue() { co_return co_await _api.credits.catalogue(); }

}  // namespace quorvel
