/*
 * Loads a project's folder tree, smart folders and counts, from the service when online and from
 * the local store otherwise, and sends the folder and smart-folder writes. A folder write reloads
 * the whole tree, except a deletion, while a smart-folder write puts the service's answer into the
 * list and then stores the list again. Every await may outlast this object or the signed-in
 * account. The code therefore tests an `OwnerGuard` before it touches members again, and compares
 * the account generation read at the start before it takes in smart folders. Offline counting is
 * split into a pure calculation and a step that applies its result.
 */
#include "features/library/library_folders.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/cache_protection.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/local_store.h"
#include "features/library/library_filter_tree.h"
#include "models/json_helpers.h"
#include "models/wire/folders_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

const QString kKeptFolderKind = QStringLiteral("folder");

// Writes the tree out parent first, comparing names without case at each level; the stable sort
// leaves equal names in their given order. With top-level folders "b" (child "a") and "A", the
// rows are A at depth 0, b at 0, a at 1.
void appendFolderRows(QList<FolderRow>& rows, const QList<FolderNode>& level, int depth) {
  QList<FolderNode> sorted = level;
  std::stable_sort(sorted.begin(), sorted.end(), [](const FolderNode& a, const FolderNode& b) {
    return a.name().toLower() < b.name().toLower();
  });
  for (const FolderNode& node : sorted) {
    rows.append({node, depth});
    appendFolderRows(rows, node.children(), depth + 1);
  }
}

// Searches depth first and returns the first match. The pointer is good at most until a load
// replaces the tree, so it must not be kept across an await.
const FolderNode* findFolderNode(const QList<FolderNode>& nodes, qint64 id) {
  for (const FolderNode& node : nodes) {
    if (node.id() == id) return &node;
    if (const FolderNode* found = findFolderNode(node.children(), id)) return found;
  }
  return nullptr;
}

// `restoreSmartFolders` hands each stored entry to `SmartFolder::fromJson`, so the keys written
// here have to be the ones that function reads.
Json smartFolderRecord(const SmartFolder& folder) {
  return Json{{"id", folder.id},
              {"name", folder.name.toStdString()},
              {"filter", folder.filter},
              {"paper_count", folder.paperCount},
              {"sort", folder.sort}};
}

}  // namespace

bool smartFilterIsBlank(const Json& filter) {
  // Both `{}` and a tree without conditions count as blank. Anything that is not an object, such
  // as null, does not, and goes on to the filter evaluation.
  return filter.is_object() && (filter.empty() || filterIsEmpty(filter));
}

LibraryFolders::LibraryFolders(QuorvelApi& api, AppController& app, QString projectId, QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app), _projectId(std::move(projectId)) {}

QList<FolderRow> LibraryFolders::rows() const {
  QList<FolderRow> rows;
  appendFolderRows(rows, _folders, 0);
  return rows;
}

const FolderNode* LibraryFolders::folder(qint64 id) const { return findFolderNode(_folders, id); }

const SmartFolder* LibraryFolders::smartFolder(qint64 id) const {
  for (const SmartFolder& folder : _smartFolders) {
    if (folder.id == id) return &folder;
  }
  return nullptr;
}

void LibraryFolders::setAllCount(qint64 count) {
  // An unchanged count notifies nobody, which spares the listeners a needless refresh.
  if (count == _allCount) return;
  _allCount = count;
  notifyListeners();
}

void LibraryFolders::setFavouritesCount(qint64 count) {
  if (count == _favouritesCount) return;
  _favouritesCount = count;
  notifyListeners();
}

// ---- Loading --------------------------------------------------------------------

QCoro::Task<> LibraryFolders::loadFolders() {
  // This picks the starting path only; `onlineFolders` looks at the connection again after each of
  // its requests.
  if (_app.online()) {
    co_await onlineFolders();
  } else {
    co_await offlineFolders();
  }
}

QCoro::Task<> LibraryFolders::onlineFolders() {
  const OwnerGuard guard(this);
  auto tree = co_await awaitLogged(guard, _api.library.folderTree(_projectId));
  // An empty result means this object is gone, so nothing of it may be read past this point. A
  // failed request is different: it gives a result that is not `ok()`.
  if (!tree) co_return;
  // A tree that arrives after the connection went is older than the folder
  // changes made offline since.
  if (!_app.online()) {
    co_await offlineFolders();
    co_return;
  }
  // On failure the tree and counts from the last load stay, and the message is the only signal.
  if (!tree->ok()) {
    emit failed(apiErrorMessage(tree->error()));
    co_return;
  }
  // The new tree is in place while the counts are still being fetched, but listeners hear of both
  // together at the end.
  _folders = tree->value();
  auto counts = co_await awaitLogged(guard, _api.library.libraryCounts(_projectId));
  if (!counts) co_return;
  if (!_app.online()) {
    co_await offlineFolders();
    co_return;
  }
  if (counts->ok()) {
    _counts = counts->value();
    _allCount = _counts.all;
    _favouritesCount = _counts.favourites;
    _archivedCount = _counts.archived;
    _deletedCount = _counts.deleted;
    // Cleared before filling, so that folders which no longer exist leave no counts behind.
    _folderCounts.clear();
    _folderDirectCounts.clear();
    for (auto it = _counts.folders.cbegin(); it != _counts.folders.cend(); ++it) {
      _folderCounts.insert(it.key(), it.value().total);
      _folderDirectCounts.insert(it.key(), it.value().direct);
    }
  } else {
    // Without the counts request the tree still carries a paper count per folder, so those are
    // used; `rows()` serves here to walk every level. The shelf counts stay as they were.
    _folderCounts.clear();
    for (const FolderRow& row : rows()) _folderCounts.insert(row.node.id(), row.node.paperCount());
  }
  notifyListeners();
}

QCoro::Task<> LibraryFolders::offlineFolders() {
  const OwnerGuard guard(this);
  RecordFilter filter;
  filter.projectId = _projectId;
  const QList<JsonPtr> records = co_await _app.store().records(kKeptFolderKind, filter);
  if (!guard) co_return;
  // Nest by "parent_id"; a folder whose parent is not kept is left out with
  // everything under it.
  QHash<qint64, QList<FolderNode>> byParent;
  QMap<qint64, qint64> counts;
  // The key for folders without a parent. An extreme value is used because ordinary numbers such
  // as 0 could be taken for a folder's id.
  constexpr qint64 kRoot = std::numeric_limits<qint64>::min();
  for (const JsonPtr& record : records) {
    const FolderNode node = FolderNode::fromJson(record);
    const auto parent = FolderNodeWire(record).parentId();
    byParent[parent.value_or(kRoot)].append(node);
    counts.insert(node.id(), node.paperCount());
  }
  // Builds each level from its children upwards, replacing the "children" of a copied record with
  // the nested ones. With records 10 (no parent), 11 (parent 10) and 12 (parent 99, not kept), the
  // result is 10 holding 11, and 12 is left out. It is a `std::function` because it calls itself.
  std::function<QList<FolderNode>(qint64, int)> nest = [&](qint64 parent, int depth) {
    QList<FolderNode> level;
    // Depths 0 to 64 are built; anything deeper comes back empty, which ends the recursion.
    if (depth > 64) return level;  // a cycle in the records
    for (const FolderNode& node : byParent.value(parent)) {
      Json copy = *node.raw();
      Json children = Json::array();
      for (const FolderNode& child : nest(node.id(), depth + 1)) children.push_back(*child.raw());
      copy["children"] = std::move(children);
      level.append(FolderNode::fromJson(std::move(copy)));
    }
    return level;
  };
  _folders = nest(kRoot, 0);
  _folderCounts = counts;
  notifyListeners();
}

QCoro::Task<> LibraryFolders::loadSmartFolders() {
  if (_smartFoldersLoad) {
    // Copied before waiting, because the load that is running resets the member when it ends.
    const SharedRun<> running = *_smartFoldersLoad;
    co_await running.result();
    co_return;
  }
  const OwnerGuard guard(this);
  SharedRun<> run;
  // Set before the fetch starts, so a call that comes in during the fetch joins it and sends no
  // second request.
  _smartFoldersLoad = run;
  const auto done = co_await awaitFor(guard, fetchSmartFolders());
  // The object is gone, so the member must not be touched, but the local run still has to finish
  // or the callers that joined would wait for ever.
  if (!done) {
    run.finish();
    co_return;
  }
  // Reset first: a waiter woken by `finish` may ask for another load, and that has to start a new
  // one instead of joining the finished one.
  _smartFoldersLoad.reset();
  run.finish();
}

QCoro::Task<bool> LibraryFolders::restoreSmartFolders(qint64 account) {
  const OwnerGuard guard(this);
  LocalStore& store = _app.store();
  const JsonPtr record = co_await store.record(kSmartFoldersKind, _projectId);
  // The generation is compared after the read, so a copy read for one account is never shown to
  // the next.
  if (!guard || store.accountGeneration() != account || !record || !record->is_object()) co_return false;
  const auto list = record->find("folders");
  // False leaves the current list alone. A kept list that is empty still counts as a copy and
  // gives true.
  if (list == record->end() || !list->is_array()) co_return false;
  QList<SmartFolder> folders;
  for (const auto& entry : *list) {
    if (entry.is_object()) folders.append(SmartFolder::fromJson(shareJson(entry)));
  }
  _smartFolders = folders;
  co_return true;
}

QCoro::Task<> LibraryFolders::fetchSmartFolders() {
  const OwnerGuard guard(this);
  LocalStore& store = _app.store();
  // Read before the first await; a later reading would already belong to the new account and the
  // comparisons below would prove nothing.
  const qint64 account = store.accountGeneration();
  bool restore = !_app.online();
  bool failed = false;
  if (!restore) {
    auto fetched = co_await awaitLogged(guard, _api.library.smartFolders(_projectId));
    if (!fetched) co_return;
    // The answer belongs to the former account: neither the list nor the failure flag changes, and
    // no signal is sent.
    if (store.accountGeneration() != account) co_return;
    if (fetched->ok()) {
      _smartFoldersFailed = false;
      _smartFolders = fetched->value();
      // The fetched list stays in place even if storing it fails, as only the guard is looked at
      // afterwards.
      co_await awaitLogged(guard, cacheSmartFolders(account));
      if (!guard) co_return;
    } else {
      restore = true;
      failed = true;
    }
  }
  if (restore) {
    const auto restored = co_await awaitLogged(guard, restoreSmartFolders(account));
    if (!restored) co_return;
    // Without a kept copy nothing says whether a smart folder still exists.
    _smartFoldersFailed = failed && !(restored->ok() && restored->value());
  }
  // Sent after a failed load too, so the flag has to be settled before this line.
  emit smartFoldersLoaded();
  notifyListeners();
}

LibraryFolders::OfflineCounts LibraryFolders::countOfflineIn(const QList<OfflinePaper>& papers,
                                                             const QList<SmartFolder>& smartFolders,
                                                             const QDateTime& now) {
  // One moment is used for all the filters, so conditions that depend on the time agree with each
  // other.
  const QDateTime utc = now.toUTC();
  OfflineCounts out;
  struct Topic {
    QString name;
    qint64 count = 0;
  };
  QMap<QString, Topic> topics;  // by lower-cased name, once per level
  for (const OfflinePaper& paper : papers) {
    // The archived and deleted shelves are counted before papers outside the main shelf are
    // skipped; those papers add nothing to the total, the favourites or the topics.
    out.archived += matchesOfflineShelf(paper, QStringLiteral("archived"));
    out.deleted += matchesOfflineShelf(paper, QStringLiteral("deleted"));
    if (!matchesOfflineShelf(paper, std::nullopt)) continue;
    ++out.all;
    out.favourites += paper.starred;
    QSet<QString> seen;
    for (const ResearchArea& area : paper.areas) {
      const QString key = area.name.toLower();
      // A name counts once per level within a paper, whatever its case. Areas "ML" and "ml" on one
      // level and "ML" on another add 2 to the topic "ml". The line break keeps level and name
      // apart in the joined key.
      if (seen.contains(area.level + u'\n' + key)) continue;
      seen.insert(area.level + u'\n' + key);
      Topic& topic = topics[key];
      // The spelling met last is the one shown.
      topic.name = area.name;
      ++topic.count;
    }
  }
  for (const Topic& topic : topics) out.topics.append({topic.name, topic.count});
  // The map is ordered by lower-cased key, while this order goes by the shown name and is
  // case-sensitive: "Zoo" comes before "ant".
  std::sort(out.topics.begin(), out.topics.end(),
            [](const TopicCount& a, const TopicCount& b) { return a.name < b.name; });
  for (const SmartFolder& folder : smartFolders) {
    // One folder whose filter cannot be evaluated here keeps the count the
    // service gave it; the others are still counted.
    if (smartFilterIsBlank(folder.filter)) {
      // A blank filter matches the whole main shelf, so its count is the total, which is complete
      // only after the loop over the papers.
      out.smartFolders.append({folder.id, out.all});
      continue;
    }
    try {
      out.smartFolders.append(
          {folder.id, countOfflineMatches(papers, OfflineLibraryFilter(folder.filter, utc))});
    } catch (const OfflineFilterError&) {
      // Kept as a pointer so that the error can be logged later by `applyOfflineCounts`, as this
      // function may run on a worker. Other exceptions are not caught and end the count.
      out.failures.append(std::current_exception());
    }
  }
  return out;
}

void LibraryFolders::applyOfflineCounts(const OfflineCounts& counts) {
  _allCount = counts.all;
  _favouritesCount = counts.favourites;
  _archivedCount = counts.archived;
  _deletedCount = counts.deleted;
  _counts.all = counts.all;
  _counts.favourites = counts.favourites;
  _counts.archived = counts.archived;
  _counts.deleted = counts.deleted;
  _counts.topics = counts.topics;
  // Matched by id, since the count may have run over an older copy of the list: an id that has
  // since gone is ignored, and a folder added since keeps its count.
  for (const auto& [id, count] : counts.smartFolders) {
    for (SmartFolder& folder : _smartFolders) {
      if (folder.id == id) folder.paperCount = count;
    }
  }
  for (const std::exception_ptr& failure : counts.failures) logControllerError(failure);
  notifyListeners();
}

// ---- Folder writes ----------------------------------------------------------------

// Each request is built in a named task before it is awaited: GCC 12 may
// destroy the temporaries of an awaited expression twice.

QCoro::Task<> LibraryFolders::createFolder(QString name, std::optional<qint64> parentId) {
  const OwnerGuard guard(this);
  const QString project = _projectId;
  auto request = _api.library.createFolder(project, std::move(name), parentId);
  // A refused write throws here, before the reload, so the tree stays as it was.
  co_await std::move(request);
  if (!guard) co_return;
  co_await loadFolders();
}

QCoro::Task<> LibraryFolders::renameFolder(FolderNode folder, QString name) {
  const OwnerGuard guard(this);
  const QString project = _projectId;
  // The version of the caller's copy goes along as the base of the change, which is why the whole
  // node is passed and not just its id.
  auto request = _api.library.renameFolder(project, folder.id(), folder.version(), std::move(name));
  co_await std::move(request);
  if (!guard) co_return;
  co_await loadFolders();
}

QCoro::Task<> LibraryFolders::moveFolder(FolderNode folder, std::optional<qint64> parentId) {
  const OwnerGuard guard(this);
  const QString project = _projectId;
  // Without a parent the request still names one, as null, which is what moves the folder to the
  // top.
  auto request = _api.library.moveFolder(project, folder.id(), folder.version(), parentId);
  co_await std::move(request);
  if (!guard) co_return;
  co_await loadFolders();
}

QCoro::Task<> LibraryFolders::deleteFolder(FolderNode folder) {
  // Needs no guard: the id is copied out first and no member is used after the await.
  const QString project = _projectId;
  auto request = _api.library.deleteFolder(project, folder.id(), folder.version());
  co_await std::move(request);
}

// ---- Smart-folder writes ------------------------------------------------------------

void LibraryFolders::checkAccount(qint64 account) const {
  // To be called after an await and before the answer is put into the list. It throws, where
  // `cacheSmartFolders` with the same comparison just returns.
  if (_app.store().accountGeneration() != account)
    throw CacheProtectionException(CacheMessages::accountChanged());
}

QCoro::Task<> LibraryFolders::cacheSmartFolders(qint64 account) {
  LocalStore& store = _app.store();
  if (store.accountGeneration() != account) co_return;
  Json folders = Json::array();
  // The whole list is written as one record under the project's id, so it must already hold the
  // change when this runs. It is copied before the await; changes made during the storing are not
  // part of it.
  for (const SmartFolder& folder : _smartFolders) folders.push_back(smartFolderRecord(folder));
  Json cached = Json::object();
  cached["folders"] = std::move(folders);
  RecordOptions options;
  options.projectId = _projectId;
  const QString project = _projectId;
  auto storing = store.upsertRecord(kSmartFoldersKind, project, std::move(cached), options);
  co_await std::move(storing);
}

QCoro::Task<> LibraryFolders::replaceSmart(SmartFolder folder, qint64 account) {
  // Comes before any change, so an exception leaves the list untouched.
  checkAccount(account);
  for (SmartFolder& listed : _smartFolders) {
    if (listed.id == folder.id) listed = folder;
  }
  const OwnerGuard guard(this);
  co_await cacheSmartFolders(account);
  if (!guard) co_return;
  notifyListeners();
}

QCoro::Task<SmartFolder> LibraryFolders::createSmartFolder(QString name, Json filter, Json sort) {
  const OwnerGuard guard(this);
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  auto request = _api.library.createSmartFolder(project, std::move(filter), name.trimmed(), std::move(sort));
  SmartFolder made = co_await std::move(request);
  // The folder exists at the service by now, so the caller still gets it even though there is no
  // list left to add it to.
  if (!guard) co_return made;
  checkAccount(account);
  _smartFolders.append(made);
  co_await cacheSmartFolders(account);
  if (!guard) co_return made;
  notifyListeners();
  co_return made;
}

QCoro::Task<> LibraryFolders::renameSmartFolder(SmartFolder folder, QString name) {
  const OwnerGuard guard(this);
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  // The filter is passed as absent, and absent fields are not sent, so a rename leaves it alone.
  auto request = _api.library.updateSmartFolder(project, folder.id, std::nullopt, name);
  SmartFolder renamed = co_await std::move(request);
  if (!guard) co_return;
  co_await replaceSmart(std::move(renamed), account);
}

QCoro::Task<> LibraryFolders::updateSmartFilter(SmartFolder folder, Json tree) {
  const OwnerGuard guard(this);
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  auto request = _api.library.updateSmartFolder(project, folder.id, std::move(tree));
  SmartFolder updated = co_await std::move(request);
  if (!guard) co_return;
  // The list takes the filter from the service's answer, not the `tree` that was sent.
  co_await replaceSmart(std::move(updated), account);
}

QCoro::Task<> LibraryFolders::deleteSmartFolder(SmartFolder folder) {
  const OwnerGuard guard(this);
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  auto request = _api.library.deleteSmartFolder(project, folder.id);
  co_await std::move(request);
  if (!guard) co_return;
  checkAccount(account);
  // Removed before the list is stored, or the kept copy would bring the folder back offline.
  _smartFolders.removeIf([&](const SmartFolder& listed) { return listed.id == folder.id; });
  co_await cacheSmartFolders(account);
  if (!guard) co_return;
  notifyListeners();
}

QCoro::Task<> LibraryFolders::saveSmartSort(SmartFolder folder, Json sort) {
  const OwnerGuard guard(this);
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  auto request =
      _api.library.updateSmartFolder(project, folder.id, std::nullopt, std::nullopt, std::move(sort));
  // `awaitFor` turns an exception into a result, so a failed request is logged and the caller sees
  // nothing of it.
  auto updated = co_await awaitFor(guard, std::move(request));
  if (!updated) co_return;
  if (!updated->ok()) {
    logControllerError(updated->error());
    co_return;
  }
  auto replacing = replaceSmart(std::move(updated->value()), account);
  // Awaited the same way because `replaceSmart` throws when the account has changed; that too ends
  // up in the log.
  auto replaced = co_await awaitFor(guard, std::move(replacing));
  if (replaced && !replaced->ok()) logControllerError(replaced->error());
}

}  // namespace quorvel

#include "moc_library_folders.cpp"
