/*
 * Copies the account's projects, folders and papers from the service into the local store. The
 * short refresh rewrites the project rows and turns into the full one when a listed project is not
 * stored yet; the full one reads the folders and papers of each project and then writes everything
 * in one transaction. Both finish by removing stored projects that are no longer listed, unless
 * unsent writes or open conflicts name them. The account generation taken at the start is checked
 * after the reads from the service and again inside the transaction, so an answer for one account
 * is not stored under the next.
 */
#include "services/library_refresher.h"

#include <QSet>
#include <QStringList>

#include <functional>

#include "data/api_client.h"
#include "data/store/local_store.h"
#include "data/store/local_store_sync.h"
#include "data/store/store_json.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/paper.h"
#include "models/project.h"
#include "models/queued_write.h"
#include "services/sync_context.h"

namespace quorvel {

using store::dumpJson;
using store::member;

namespace {

const QString kProjectKind = QStringLiteral("project");

// An object without raw JSON is stored as an empty object, so the row still holds valid JSON.
QString rawText(const JsonPtr& raw) { return dumpJson(raw ? *raw : Json::object()); }

}  // namespace

QList<FolderNode> flattenFolders(const QList<FolderNode>& folders) {
  QList<FolderNode> flat;
  // A std::function, because the lambda has to call itself by name. A node is appended before its
  // children: A with the child B, followed by C, gives A, B, C.
  const std::function<void(const QList<FolderNode>&)> walk = [&](const QList<FolderNode>& nodes) {
    for (const FolderNode& node : nodes) {
      flat.append(node);
      walk(node.children());
    }
  };
  walk(folders);
  return flat;
}

LibraryRefresher::LibraryRefresher(SyncContext& context) : _context(context) {}

LibraryRefresher::~LibraryRefresher() = default;

// True means that a full refresh ran to its end. False covers both the plain update of the project
// rows and an owner that went away during a wait, so it does not tell the caller that something
// was stored.
QCoro::Task<bool> LibraryRefresher::refreshProjects() {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 generation = _context.accountGeneration();
  const auto listedRead = co_await guarded(guard, _context.api().listProjects());
  if (!listedRead) co_return false;
  const QList<Project>& listed = *listedRead;
  _context.requireAccount(generation);

  const auto stored = co_await guarded(guard, store.records(kProjectKind));
  if (!stored) co_return false;
  QSet<QString> storedIds;
  for (const JsonPtr& record : *stored) {
    if (const auto id = jsonString(member(*record, "id"))) storedIds.insert(*id);
  }
  // With P1 stored and P1 and P2 listed, P2 has no folders or papers here yet, so writing its row
  // alone would leave an empty project. The list already read is passed on, which saves a second
  // request.
  for (const Project& project : listed) {
    if (!storedIds.contains(project.id())) {
      const auto refreshed = co_await guarded(guard, refreshLibrary(listed));
      if (!refreshed) co_return false;
      co_return true;
    }
  }

  // The list is captured by value and the time is read once, so the rows of one refresh carry the
  // same time whenever the transaction runs.
  auto storeProjects = [target = &store, generation, listed,
                        updatedAt =
                            LocalStore::storedTime(_context.api().clock().now())](SqlConnection& connection) {
    // Checked again here because the account may change between asking for the transaction and its
    // start; it comes before the first row is written.
    target->requireAccountGeneration(generation);
    for (const Project& project : listed) {
      store::putRecord(connection, kProjectKind, project.id(), project.id(), std::nullopt,
                       rawText(project.raw()), updatedAt);
    }
  };
  const auto written = co_await guarded(guard, store.database().runInTransaction(std::move(storeProjects)));
  if (!written) co_return false;
  const auto removed = co_await guarded(guard, removeInaccessibleProjects(listed));
  (void)removed;
  co_return false;
}

QCoro::Task<> LibraryRefresher::refreshLibrary(std::optional<QList<Project>> knownProjects) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  ApiClient& api = _context.api();
  const qint64 generation = _context.accountGeneration();
  QList<Project> projects;
  if (knownProjects) {
    projects = std::move(*knownProjects);
  } else {
    const auto listed = co_await guarded(guard, api.listProjects());
    if (!listed) co_return;
    projects = *listed;
  }
  _context.requireAccount(generation);

  // Everything is read before anything is written, so a failed read leaves
  // the stored library as it was.
  struct ProjectContent {
    QList<FolderNode> folders;
    QList<Paper> papers;
  };
  // Runs parallel to the projects: entry i belongs to project i. The loop below either appends one
  // entry for a project or leaves the method, so the index used while writing stays in range.
  QList<ProjectContent> contents;
  contents.reserve(projects.size());
  // The requests go out one after another, two for each project, so three projects take six. The
  // account is checked after each pair, which stops the rest once it has changed.
  for (const Project& project : projects) {
    const auto tree = co_await guarded(guard, api.listFolders(project.id()));
    if (!tree) co_return;
    const auto papers = co_await guarded(guard, api.listPapers(project.id()));
    if (!papers) co_return;
    _context.requireAccount(generation);
    contents.append({flattenFolders(*tree), *papers});
  }

  // The projects are copied into the lambda, not moved, because the removal after the transaction
  // needs them again.
  auto storeLibrary = [target = &store, generation, projects, contents,
                       updatedAt = LocalStore::storedTime(api.clock().now())](SqlConnection& connection) {
    target->requireAccountGeneration(generation);
    for (qsizetype i = 0; i < projects.size(); ++i) {
      const Project& project = projects.at(i);
      const QString projectId = project.id();
      store::putRecord(connection, kProjectKind, projectId, projectId, std::nullopt, rawText(project.raw()),
                       updatedAt);
      for (const FolderNode& folder : contents.at(i).folders) {
        store::putRecord(connection, QStringLiteral("folder"), QString::number(folder.id()), projectId,
                         std::nullopt, rawText(folder.raw()), updatedAt);
      }
      for (const Paper& paper : contents.at(i).papers) {
        // The numeric id is turned into text for the record id and is also passed as the paper id;
        // the project and folder rows pass none.
        store::putRecord(connection, QStringLiteral("paper"), QString::number(paper.id()), projectId,
                         paper.id(), rawText(paper.raw()), updatedAt);
      }
    }
  };
  const auto written = co_await guarded(guard, store.database().runInTransaction(std::move(storeLibrary)));
  if (!written) co_return;
  const auto removed = co_await guarded(guard, removeInaccessibleProjects(projects));
  (void)removed;
}

// Runs after the new rows are written and compares what is stored with the list. A stored record
// without a string id cannot be matched and is left alone.
QCoro::Task<> LibraryRefresher::removeInaccessibleProjects(QList<Project> projects) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  QSet<QString> listed;
  for (const Project& project : projects) listed.insert(project.id());

  const auto stored = co_await guarded(guard, store.records(kProjectKind));
  if (!stored) co_return;
  QStringList gone;
  for (const JsonPtr& record : *stored) {
    const auto id = jsonString(member(*record, "id"));
    if (id && !listed.contains(*id)) gone.append(*id);
  }
  // The usual case ends here, without reading the outbox and the conflicts.
  if (gone.isEmpty()) co_return;

  // A project that left the list (archived, or access lost) may still hold
  // work made here that was never sent, or conflicts the user has not
  // settled. Removing its data would drop them without a word, so such a
  // project is kept until its outbox rows and conflicts are gone.
  const auto outbox = co_await guarded(guard, store.outbox());
  if (!outbox) co_return;
  const auto conflicts = co_await guarded(guard, store.conflicts());
  if (!conflicts) co_return;
  QSet<QString> withUnsentWork;
  for (const QueuedWrite& write : *outbox) {
    if (write.projectId) withUnsentWork.insert(*write.projectId);
  }
  for (const Json& conflict : *conflicts) {
    // A conflict may name its project at the top, in the service's version, or in both. Both
    // places are read, and if they differ both projects are kept.
    if (const auto projectId = jsonString(member(conflict, "project_id"))) withUnsentWork.insert(*projectId);
    if (const auto projectId = jsonString(member(member(conflict, "server"), "project_id")))
      withUnsentWork.insert(*projectId);
  }

  // With P1 and P2 gone and an unsent write for P2, only P1 is removed. P2 stays in the store, so
  // the next refresh finds it again and decides anew. A removal that fails ends the loop with the
  // earlier ones already done.
  for (const QString& projectId : gone) {
    if (withUnsentWork.contains(projectId)) continue;
    const auto removed = co_await guarded(guard, store.removeProjectData(projectId));
    if (!removed) co_return;
  }
}

}  // namespace quorvel
