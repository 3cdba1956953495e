// The folder, smart-folder and tag writes of LibraryController. They all need
// the service; nothing in memory changes before it answered, and after each
// write the controller reloads what the write changed.

#include <QSet>

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "data/store/cache_protection.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/local_store.h"
#include "features/library/library_controller.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

namespace {

// One smart folder as it is written into the local record; cacheSmartFolders() collects these into
// a list.
Json smartFolderRecord(const SmartFolder& folder) {
  return Json{{"id", folder.id},
              {"name", folder.name.toStdString()},
              {"filter", folder.filter},
              {"paper_count", folder.paperCount},
              {"sort", folder.sort}};
}

}  // namespace

// Each request is built in a named task before it is awaited: GCC 12 may
// destroy the temporaries of an awaited expression twice.

// ---- Folders ----------------------------------------------------------------------

QCoro::Task<> LibraryController::createFolder(QString name, std::optional<qint64> parentId) {
  // The guard is asked after a co_await and before members are used again, because the controller
  // may be gone by the time the service answers. An exception from the request leaves through the
  // co_await, so the reload is not reached.
  const OwnerGuard guard(this);
  const QString project = _projectId;
  auto request = _api.library.createFolder(project, std::move(name), parentId);
  co_await std::move(request);
  if (!guard) co_return;
  co_await loadFolders();
}

// The folder is taken by value: a reference parameter could dangle once the coroutine is
// suspended. Its id and version are those the caller held, not looked up again in the current
// tree.
QCoro::Task<> LibraryController::renameFolder(FolderNode folder, QString name) {
  const OwnerGuard guard(this);
  const QString project = _projectId;
  auto request = _api.library.renameFolder(project, folder.id(), folder.version(), std::move(name));
  co_await std::move(request);
  if (!guard) co_return;
  co_await loadFolders();
}

// Nodes are not moved in memory; the new nesting shows only after loadFolders().
QCoro::Task<> LibraryController::moveFolder(FolderNode folder, std::optional<qint64> parentId) {
  const OwnerGuard guard(this);
  const QString project = _projectId;
  auto request = _api.library.moveFolder(project, folder.id(), folder.version(), parentId);
  co_await std::move(request);
  if (!guard) co_return;
  co_await loadFolders();
}

// Unlike the other folder writes this ends in load(), not loadFolders(), as the selected folder
// itself may be the one that went.
QCoro::Task<> LibraryController::deleteFolder(FolderNode folder) {
  const OwnerGuard guard(this);
  const QString project = _projectId;
  auto request = _api.library.deleteFolder(project, folder.id(), folder.version());
  co_await std::move(request);
  if (!guard) co_return;
  // Only the selection goes: the shelf and the filters of the view stay.
  if (_folderId == folder.id()) _folderId.reset();
  co_await load();
}

// ---- Smart folders ----------------------------------------------------------------

Json LibraryController::saveableFilter() const {
  // Gathers the view's filters only; the selected folder or shelf is not part of what is saved.
  // "all" becomes empty for the reading status, and the fold treats both as no filter.
  QuickFilters filters;
  filters.advanced = _advancedFilter;
  filters.date = effectiveDate();
  filters.hasNotes = _hasNotes;
  filters.language = _language;
  filters.methodology = _methodology;
  filters.query = _query;
  filters.readState = _readState == u"all" ? QString() : _readState;
  filters.tagMode = tagMode();
  filters.tags = selectedTags();
  filters.topic = _topic;
  return combineLibraryFilters(filters);
}

// With no filter in force the fold gives an empty group, so a sort order alone cannot be saved as
// a smart folder.
bool LibraryController::canSaveSmartFolder() const { return !filterIsEmpty(saveableFilter()); }

// All four keys are written every time. Without a second sort "then" is null, and "then_direction"
// is "asc" unless a direction was set; with one, its own default direction applies when none was
// chosen.
Json LibraryController::sortJson() const {
  Json sort = Json::object();
  sort["key"] = librarySortKey(_sort).toStdString();
  sort["direction"] = directionInForce().toStdString();
  sort["then"] = _then ? Json(librarySortKey(*_then).toStdString()) : Json();
  const QString thenDirection =
      _thenDirection.value_or(_then ? librarySortDefaultDirection(*_then) : QStringLiteral("asc"));
  sort["then_direction"] = thenDirection.toStdString();
  return sort;
}

// `account` is the generation read before a request was sent. If the store has moved on since,
// this throws, so an answer for the earlier account does not enter the lists or the cache.
void LibraryController::checkAccount(qint64 account) const {
  if (_app.store().accountGeneration() != account)
    throw CacheProtectionException(CacheMessages::accountChanged());
}

// Writes the project's whole list as one record, so removing the last folder stores an empty list
// and not a stale one. A changed account ends it quietly here, where checkAccount() throws. No
// guard is needed, as nothing of the controller is used after the co_await.
QCoro::Task<> LibraryController::cacheSmartFolders(qint64 account) {
  LocalStore& store = _app.store();
  if (store.accountGeneration() != account) co_return;
  Json folders = Json::array();
  for (const SmartFolder& folder : _smartFolders) folders.push_back(smartFolderRecord(folder));
  Json cached = Json::object();
  cached["folders"] = std::move(folders);
  RecordOptions options;
  options.projectId = _projectId;
  const QString project = _projectId;
  auto storing = store.upsertRecord(kSmartFoldersKind, project, std::move(cached), options);
  co_await std::move(storing);
}

// Matches by id; a folder that is no longer listed is not added back. The list changes first, then
// the cache, and listeners are told last.
QCoro::Task<> LibraryController::replaceSmart(SmartFolder folder, qint64 account) {
  checkAccount(account);
  for (SmartFolder& listed : _smartFolders) {
    if (listed.id == folder.id) listed = folder;
  }
  const OwnerGuard guard(this);
  co_await cacheSmartFolders(account);
  if (!guard) co_return;
  notify();
}

QCoro::Task<SmartFolder> LibraryController::saveSmartFolder(QString name) {
  const OwnerGuard guard(this);
  // Taken before the request, so that checkAccount() can compare it with the generation in force
  // when the answer arrives.
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  // Filter and sort are read before the first co_await, so changes to the view while the service
  // works do not alter what is saved.
  Json filter = saveableFilter();
  Json sort = sortJson();
  auto request = _api.library.createSmartFolder(project, std::move(filter), name.trimmed(), std::move(sort));
  SmartFolder made = co_await std::move(request);
  if (!guard) co_return made;
  checkAccount(account);
  _smartFolders.append(made);
  co_await cacheSmartFolders(account);
  if (!guard) co_return made;
  // The tags now live in the smart folder's filter.
  _linkedTag.reset();
  _tagFilter.clear();
  saveView();
  notify();
  co_return made;
}

QCoro::Task<> LibraryController::renameSmartFolder(SmartFolder folder, QString name) {
  const OwnerGuard guard(this);
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  // std::nullopt stands where updateSmartFilter() passes its tree, so a rename sends no filter.
  auto request = _api.library.updateSmartFolder(project, folder.id, std::nullopt, name);
  SmartFolder renamed = co_await std::move(request);
  if (!guard) co_return;
  co_await replaceSmart(std::move(renamed), account);
}

QCoro::Task<> LibraryController::updateSmartFilter(SmartFolder folder, Json tree) {
  const OwnerGuard guard(this);
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  auto request = _api.library.updateSmartFolder(project, folder.id, std::move(tree));
  SmartFolder updated = co_await std::move(request);
  if (!guard) co_return;
  // The new tree has to be in the list before startLoad(), since the papers shown can depend on
  // it. The guard is asked again because this step suspends too.
  co_await replaceSmart(std::move(updated), account);
  if (!guard) co_return;
  startLoad();
}

QCoro::Task<> LibraryController::deleteSmartFolder(SmartFolder folder) {
  const OwnerGuard guard(this);
  const qint64 account = _app.store().accountGeneration();
  const QString project = _projectId;
  auto request = _api.library.deleteSmartFolder(project, folder.id);
  co_await std::move(request);
  if (!guard) co_return;
  checkAccount(account);
  // Runs after the account check, and before caching so that the record is written without the
  // folder.
  _smartFolders.removeIf([&](const SmartFolder& listed) { return listed.id == folder.id; });
  co_await cacheSmartFolders(account);
  if (!guard) co_return;
  // Its name must not stay over a list of the whole library.
  if (_smartFolderId == folder.id) selectFolder(std::nullopt);
  notify();
}

// ---- Tags -------------------------------------------------------------------------

void LibraryController::tagChanged(const QString& before, const std::optional<QString>& after) {
  // Rebuilds the filter in its order and without duplicates. Merging "ml" into "ai" turns [ml,
  // new, ai] into [ai, new]; without `after`, the tag is dropped. The view is saved only if the
  // tag was in the filter.
  if (_tagFilter.contains(before)) {
    QStringList rebuilt;
    // std::as_const keeps the loop from detaching, and so copying, the shared list.
    for (const QString& tag : std::as_const(_tagFilter)) {
      const std::optional<QString> kept = tag == before ? after : std::optional<QString>(tag);
      if (kept && !rebuilt.contains(*kept)) rebuilt.append(*kept);
    }
    _tagFilter = rebuilt;
    saveView();
  }
  // An unset link never equals a name, so it stays unset; deleting the linked tag clears it.
  if (_linkedTag == before) _linkedTag = after;
  notify();
  // Detached because this is a plain function: the tasks of its callers can finish before the
  // refresh does.
  startDetached(refreshAfterWrite());
}

QCoro::Task<> LibraryController::renameTag(TagCount tag, QString name) {
  const OwnerGuard guard(this);
  auto request = _api.tags.rename(tag.id, name.trimmed(), tag.version);
  const PaperTag renamed = co_await std::move(request);
  if (!guard) co_return;
  // Uses the name the service returned, not the one typed, so the filter holds the tag as the
  // service knows it.
  tagChanged(tag.name, renamed.name());
}

QCoro::Task<> LibraryController::recolourTag(TagCount tag, QString colour) {
  const OwnerGuard guard(this);
  auto request = _api.tags.setColor(tag.id, std::move(colour), tag.version);
  co_await std::move(request);
  if (!guard) co_return;
  // The name is unchanged, so filter and link need no tagChanged(); here the refresh is awaited.
  co_await refreshAfterWrite();
}

QCoro::Task<> LibraryController::mergeTag(TagCount source, TagCount target) {
  const OwnerGuard guard(this);
  auto request = _api.tags.merge(source.id, target.id, source.version);
  co_await std::move(request);
  if (!guard) co_return;
  // To the view a merge is a rename of the source to the target's name; tagChanged() drops the
  // duplicate when both were selected.
  tagChanged(source.name, target.name);
}

QCoro::Task<> LibraryController::deleteTag(TagCount tag) {
  const OwnerGuard guard(this);
  auto request = _api.tags.deleteTag(tag.id, tag.version);
  co_await std::move(request);
  if (!guard) co_return;
  // No new name means the tag leaves both the filter and the link.
  tagChanged(tag.name, std::nullopt);
}

}  // namespace quorvel
