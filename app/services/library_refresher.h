#pragma once

// The cached library: the projects, folders and papers this account can see,
// read from the service and stored for offline use. A project that left the
// list loses its cached data once nothing unsent or unsettled belongs to it.

#include <QList>
#include <QObject>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class FolderNode;
class Project;
class SyncContext;

// The folders and all their descendants, depth first, each kept with its children.
QList<FolderNode> flattenFolders(const QList<FolderNode>& folders);

class LibraryRefresher : public QObject {
 public:
  explicit LibraryRefresher(SyncContext& context);
  ~LibraryRefresher() override;

  // Stores the listed projects; when one of them is new, refreshes the whole
  // library instead and answers true.
  QCoro::Task<bool> refreshProjects();
  // Stores every project with its folders and papers (the projects given, or
  // those the service lists).
  QCoro::Task<> refreshLibrary(std::optional<QList<Project>> knownProjects = std::nullopt);

 private:
  QCoro::Task<> removeInaccessibleProjects(QList<Project> projects);

  // What the refresher works with.
  SyncContext& _context;
};

}  // namespace quorvel
