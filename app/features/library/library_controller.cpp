#include "features/library/library_controller.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "data/sse_event.h"
#include "data/store/background_task.h"
#include "data/store/local_store.h"
#include "models/json_helpers.h"
#include "models/wire/folders_wire.h"
#include "models/wire/library_events_wire.h"
#include "models/wire/papers_wire.h"
#include "models/wire/project_settings_wire.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// Takes the new value of a filter field; whether it differed.
template <class T>
bool assignChanged(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

const QString kPaperKind = QStringLiteral("paper");
const QString kFolderKind = QStringLiteral("folder");
const QString kSummaryKind = QStringLiteral("summary");

bool isLiveReloadEvent(const QString& name) {
  return name == u"paper.progress" || name == u"job" || name == u"activity" || name == u"recovery";
}

void appendRows(QList<FolderRow>& rows, const QList<FolderNode>& level, int depth) {
  QList<FolderNode> sorted = level;
  std::stable_sort(sorted.begin(), sorted.end(), [](const FolderNode& a, const FolderNode& b) {
    return a.name().toLower() < b.name().toLower();
  });
  for (const FolderNode& node : sorted) {
    rows.append({node, depth});
    appendRows(rows, node.children(), depth + 1);
  }
}

// A smart folder's filter as the service stores a new one: no conditions.
bool isBlankFilter(const Json& filter) {
  return filter.is_object() && (filter.empty() || filterIsEmpty(filter));
}

}  // namespace

LibraryController::LibraryController(QuorvelApi& api, AppController& app, ProjectSession& session,
                                     QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _session(session),
      _clock(api.client.clock()),
      _projectId(session.projectId()) {
  QObject::connect(&session, &ProjectSession::eventArrived, this,
                   [this](const SseEvent& event) { onEvent(event); });
  // A sync or a queued write changes the cached papers.
  QObject::connect(&app, &ChangeNotifier::changed, this, [this] { invalidateCachedPapers(); });
  _viewSaveChain.finish();
}

LibraryController::~LibraryController() = default;

bool LibraryController::online() const { return _app.online(); }

bool LibraryController::isKept(const QString& kind, const QString& id) const {
  return _app.hasScope(kind, id);
}

QCoro::Task<> LibraryController::toggleKeep(QString kind, QString id) {
  // The application controller outlives every project controller.
  AppController& app = _app;
  OfflineScope scope{std::move(kind), std::move(id), _projectId};
  co_await app.toggleScope(std::move(scope));
}

bool LibraryController::isAvailableOffline(const Paper& paper) const { return _app.keepsOffline(paper); }

void LibraryController::notify() {
  if (!_disposed) notifyListeners();
}

void LibraryController::dispose() {
  _disposed = true;
  _queryTimer.reset();
  _eventTimer.reset();
  if (_viewPreferences) _viewPreferences->dispose();
  QObject::disconnect(&_session, nullptr, this, nullptr);
}

// ---- Derived state ------------------------------------------------------------

std::optional<ProjectSettingsWire> LibraryController::settings() const {
  if (!_session.project()) return std::nullopt;
  return ProjectWire(_session.project()->raw()).settings();
}

bool LibraryController::showChildPapers() const {
  const auto shared = settings();
  return !(shared && shared->showChildPapers() == false);
}

QString LibraryController::tagMode() const {
  const auto shared = settings();
  return shared && shared->tagFilterMode() == QStringLiteral("OR") ? QStringLiteral("any")
                                                                   : QStringLiteral("all");
}

bool LibraryController::filtering() const { return !_query.trimmed().isEmpty() || paperFiltering(); }

QString LibraryController::folderName() const {
  if (!_folderId) return QStringLiteral("All papers");
  const FolderNode* node = folder(*_folderId);
  return node ? node->name() : QStringLiteral("Folder");
}

QString LibraryController::placeName() const {
  if (_shelf) {
    if (*_shelf == u"favourites") return QStringLiteral("Favourites");
    if (*_shelf == u"archived") return QStringLiteral("Archived");
    if (*_shelf == u"deleted") return QStringLiteral("Recently deleted");
    return *_shelf;
  }
  if (const SmartFolder* smart = currentSmartFolder()) return smart->name;
  if (_smartFolderId) return QStringLiteral("Smart folder");
  return folderName();
}

QStringList LibraryController::selectedTags() const {
  if (_linkedTag) return {*_linkedTag};
  return _tagFilter;
}

std::optional<LibraryDateFilter> LibraryController::effectiveDate() const {
  if (_dateFilter) return _dateFilter;
  if (_publishedYear) return LibraryDateFilter::year(*_publishedYear);
  return std::nullopt;
}

const SmartFolder* LibraryController::currentSmartFolder() const {
  if (!_smartFolderId) return nullptr;
  for (const SmartFolder& folder : _smartFolders) {
    if (folder.id == *_smartFolderId) return &folder;
  }
  return nullptr;
}

std::optional<Json> LibraryController::activeFilter() const {
  if (const SmartFolder* folder = currentSmartFolder()) {
    if (isBlankFilter(folder->filter)) return std::nullopt;
    return folder->filter;
  }
  return _advancedFilter;
}

bool LibraryController::paperFiltering() const {
  return !selectedTags().isEmpty() || _readState != u"all" || !_topic.isEmpty() || !_methodology.isEmpty() ||
         !_language.isEmpty() || _hasNotes || effectiveDate().has_value() || activeFilter().has_value();
}

QString LibraryController::directionInForce() const {
  return _direction.value_or(librarySortDefaultDirection(_sort));
}

namespace {

const FolderNode* findFolder(const QList<FolderNode>& nodes, qint64 id) {
  for (const FolderNode& node : nodes) {
    if (node.id() == id) return &node;
    if (const FolderNode* found = findFolder(node.children(), id)) return found;
  }
  return nullptr;
}

}  // namespace

const FolderNode* LibraryController::folder(qint64 id) const { return findFolder(_folders, id); }

QList<FolderRow> LibraryController::rows() const {
  QList<FolderRow> rows;
  appendRows(rows, _folders, 0);
  return rows;
}

// ---- Loading ------------------------------------------------------------------

QCoro::Task<> LibraryController::load() {
  const OwnerGuard guard(this);
  if (online()) {
    auto folders = loadFolders();
    auto smart = loadSmartFolders();
    auto papers = loadPapers();
    co_await awaitFor(guard, std::move(folders));
    co_await awaitFor(guard, std::move(smart));
    co_await awaitFor(guard, std::move(papers));
    co_return;
  }
  auto folders = loadFolders();
  auto smart = loadSmartFolders();
  const auto foldersDone = co_await awaitFor(guard, std::move(folders));
  const auto smartDone = co_await awaitFor(guard, std::move(smart));
  if (!foldersDone || !smartDone) co_return;
  foldersDone->rethrowIfFailed();
  co_await loadPapers();
}

QCoro::Task<PaperPage> LibraryController::fetch(std::optional<QString> cursor, bool paging, qint64 size) {
  PapersOptions options = viewOptions();
  options.cursor = std::move(cursor);
  options.cursorPaging = paging;
  co_return co_await _api.library.papers(_projectId, size, std::move(options));
}

PapersOptions LibraryController::viewOptions() const {
  PapersOptions options;
  options.folderId = _folderId;
  options.includeChildFolders = showChildPapers();
  if (!_query.isEmpty()) options.query = _query;
  options.sort = librarySortKey(_sort);
  options.direction = directionInForce();
  if (_then) {
    options.then = librarySortKey(*_then);
    options.thenDirection = _thenDirection.value_or(librarySortDefaultDirection(*_then));
  }
  if (const auto date = effectiveDate()) {
    options.dateField = date->field;
    options.dateRange = date->range;
    options.dateFrom = date->from;
    options.dateTo = date->to;
    options.includeUndated = date->includeUndated;
  }
  options.shelf = _shelf;
  options.filter = activeFilter();
  options.tags = selectedTags();
  if (!options.tags.isEmpty()) options.tagMode = tagMode();
  if (_readState != u"all") options.readState = _readState;
  if (!_topic.isEmpty()) options.topic = _topic;
  if (!_methodology.isEmpty()) options.methodology = _methodology;
  if (!_language.isEmpty()) options.language = _language;
  options.hasNotes = _hasNotes;
  return options;
}

QCoro::Task<> LibraryController::loadPapers() {
  ++_loadGeneration;
  const OwnerGuard current(this, _loadGeneration);
  _loading = true;
  _loadingMore = false;
  _error.reset();
  notify();

  std::exception_ptr failure;
  std::optional<QString> message;  // a failure's text when it is not a service error
  // An answer that arrives after the connection went is older than the
  // changes made offline since: the offline copy is shown instead.
  bool fromCache = !online();
  if (!fromCache) {
    if (_smartFolderId && !currentSmartFolder()) {
      if (!co_await awaitFor(current, loadSmartFolders())) co_return;
    }
    if (_smartFolderId && !currentSmartFolder()) {
      // Listing the whole library under the smart folder's name would show
      // papers the folder does not hold.
      _papers.clear();
      _total = 0;
      _hasMore = false;
      _nextCursor.reset();
      _error = _smartFoldersFailed ? kSmartFolderNotFetched : kSmartFolderGone;
    } else {
      auto page = co_await awaitLogged(current, fetch(std::nullopt, cursorPaging, pageSize));
      if (!page) co_return;
      if (!online()) {
        fromCache = true;
      } else if (page->ok()) {
        _papers = page->value().papers;
        _total = page->value().total;
        _hasMore = cursorPaging && page->value().hasMore;
        _nextCursor = page->value().nextCursor;
        if (!_folderId && !_shelf && !_smartFolderId && _query.isEmpty() && !_publishedYear &&
            !paperFiltering()) {
          _allCount = _total;
        }
      } else {
        failure = page->error();
      }
    }
  }
  if (fromCache) {
    if (_smartFolderId) {
      if (!co_await awaitFor(current, loadSmartFolders())) co_return;
    }
    if (_smartFolderId && !currentSmartFolder()) {
      _papers.clear();
      _total = 0;
      _hasMore = false;
      _nextCursor.reset();
      _error = kSmartFolderNotKept;
    } else {
      auto cached = co_await awaitLogged(current, cachedPapers());
      if (!cached) co_return;
      if (cached->ok()) {
        try {
          const auto& all = *cached->value();
          offlineCounts(all);
          _papers = filterOffline(all);
          _total = _papers.size();
          _hasMore = false;
          _nextCursor.reset();
        } catch (const OfflineFilterError& invalid) {
          failure = std::current_exception();
          message = QString::fromUtf8(invalid.what());
          logControllerError(failure);
        }
      } else {
        failure = cached->error();
      }
    }
  }
  if (failure) _error = message ? *message : apiErrorMessage(failure);
  if (!failure && autoSelect) {
    const bool kept =
        _selectedPaperId && std::any_of(_papers.begin(), _papers.end(),
                                        [&](const Paper& paper) { return paper.id() == *_selectedPaperId; });
    if (!kept) {
      _selectedPaperId = _papers.isEmpty() ? std::nullopt : std::optional<qint64>(_papers.first().id());
      _summary.reset();
      if (_selectedPaperId) {
        startDetached(loadSummary());
      }
    }
  }
  _loading = false;
  notify();
}

QCoro::Task<> LibraryController::loadSummary() {
  if (!_selectedPaperId) co_return;
  const OwnerGuard guard(this);
  const qint64 paperId = *_selectedPaperId;
  _summaryLoading = true;
  notify();
  LocalStore& store = _app.store();
  auto stored = co_await awaitLogged(guard, store.record(kSummaryKind, QString::number(paperId)));
  if (!stored) co_return;
  std::optional<SummaryData> cachedSummary;
  if (stored->ok() && stored->value()) cachedSummary = SummaryData::fromJson(stored->value());
  const auto useCache = [&] {
    _summary = cachedSummary;
    _summaryFromCache = cachedSummary.has_value();
  };
  if (online()) {
    auto fetched = co_await awaitLogged(guard, _api.library.summary(paperId));
    if (!fetched) co_return;
    if (_selectedPaperId != paperId) co_return;
    if (fetched->ok()) {
      _summary = fetched->value();
      _summaryFetchedAt = _clock.now();
      _summaryFromCache = false;
      if (_summary) {
        RecordOptions options;
        options.projectId = _projectId;
        options.paperId = paperId;
        co_await awaitLogged(
            guard, store.upsertRecord(kSummaryKind, QString::number(paperId), *_summary->raw(), options));
        if (!guard) co_return;
      }
    } else {
      useCache();
    }
  } else {
    useCache();
  }
  if (_selectedPaperId == paperId) {
    _summaryLoading = false;
    notify();
  }
}

QCoro::Task<> LibraryController::selectPaper(std::optional<qint64> id) {
  if (id == _selectedPaperId) co_return;
  _selectedPaperId = id;
  _summary.reset();
  notify();
  if (id) co_await loadSummary();
}

QCoro::Task<> LibraryController::retry() {
  const OwnerGuard guard(this);
  if (!online()) {
    if (!co_await awaitFor(guard, _app.recheckOnline())) co_return;
  }
  co_await load();
}

// ---- Live reload --------------------------------------------------------------

void LibraryController::onEvent(const SseEvent& event) {
  if (_disposed || !isLiveReloadEvent(event.event)) return;
  // Every event of a burst adds what it needs; the one reload at its end
  // does all of it, so a later "job" cannot cancel the folder reload that an
  // earlier "activity" asked for.
  if (event.event == u"activity" || event.event == u"recovery") _pendingReload.folders = true;
  if (event.event == u"recovery" && _selectedPaperId) _pendingReload.summary = true;
  const LibraryLiveEventWire data(shareJson(event.json()));
  if (_selectedPaperId && data.paperId() == *_selectedPaperId && data.complete() == true) {
    _pendingReload.summary = true;
  }
  _eventTimer = _clock.singleShot(eventDelay, [this] { onEventTimer(); });
}

void LibraryController::onEventTimer() {
  const PendingReload pending = std::exchange(_pendingReload, {});
  startDetached(loadPapers());
  if (pending.folders) startDetached(loadFolders());
  if (pending.summary) startDetached(loadSummary());
}

// ---- Folders and smart folders ------------------------------------------------

QCoro::Task<> LibraryController::loadFolders() {
  if (online()) {
    co_await onlineFolders();
  } else {
    co_await offlineFolders();
  }
}

QCoro::Task<> LibraryController::onlineFolders() {
  const OwnerGuard guard(this);
  auto tree = co_await awaitLogged(guard, _api.library.folderTree(_projectId));
  if (!tree) co_return;
  // A tree that arrives after the connection went is older than the folder
  // changes made offline since.
  if (!online()) {
    co_await offlineFolders();
    co_return;
  }
  if (!tree->ok()) {
    _error = apiErrorMessage(tree->error());
    notify();
    co_return;
  }
  _folders = tree->value();
  auto counts = co_await awaitLogged(guard, _api.library.libraryCounts(_projectId));
  if (!counts) co_return;
  if (!online()) {
    co_await offlineFolders();
    co_return;
  }
  if (counts->ok()) {
    _counts = counts->value();
    _allCount = _counts.all;
    _favouritesCount = _counts.favourites;
    _archivedCount = _counts.archived;
    _deletedCount = _counts.deleted;
    _folderCounts.clear();
    _folderDirectCounts.clear();
    for (auto it = _counts.folders.cbegin(); it != _counts.folders.cend(); ++it) {
      _folderCounts.insert(it.key(), it.value().total);
      _folderDirectCounts.insert(it.key(), it.value().direct);
    }
  } else {
    _folderCounts.clear();
    for (const FolderRow& row : rows()) _folderCounts.insert(row.node.id(), row.node.paperCount());
  }
  notify();
}

QCoro::Task<> LibraryController::offlineFolders() {
  const OwnerGuard guard(this);
  RecordFilter filter;
  filter.projectId = _projectId;
  const QList<JsonPtr> records = co_await _app.store().records(kFolderKind, filter);
  if (!guard) co_return;
  // Nest by "parent_id"; a folder whose parent is not kept is left out with
  // everything under it.
  QHash<qint64, QList<FolderNode>> byParent;
  QList<qint64> parentOrder;
  QMap<qint64, qint64> counts;
  constexpr qint64 kRoot = std::numeric_limits<qint64>::min();
  for (const JsonPtr& record : records) {
    const FolderNode node = FolderNode::fromJson(record);
    const auto parent = FolderNodeWire(record).parentId();
    byParent[parent.value_or(kRoot)].append(node);
    counts.insert(node.id(), node.paperCount());
  }
  std::function<QList<FolderNode>(qint64, int)> nest = [&](qint64 parent, int depth) {
    QList<FolderNode> level;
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
  notify();
}

QCoro::Task<> LibraryController::loadSmartFolders() {
  if (_smartFoldersLoad) {
    const SharedRun<> running = *_smartFoldersLoad;
    co_await running.result();
    co_return;
  }
  const OwnerGuard guard(this);
  SharedRun<> run;
  _smartFoldersLoad = run;
  const auto done = co_await awaitFor(guard, fetchSmartFolders());
  if (!done) {
    run.finish();
    co_return;
  }
  _smartFoldersLoad.reset();
  run.finish();
}

QCoro::Task<bool> LibraryController::restoreSmartFolders(qint64 account) {
  const OwnerGuard guard(this);
  LocalStore& store = _app.store();
  const JsonPtr record = co_await store.record(kSmartFoldersKind, _projectId);
  if (!guard || store.accountGeneration() != account || !record || !record->is_object()) co_return false;
  const auto list = record->find("folders");
  if (list == record->end() || !list->is_array()) co_return false;
  QList<SmartFolder> folders;
  for (const auto& entry : *list) {
    if (entry.is_object()) folders.append(SmartFolder::fromJson(shareJson(entry)));
  }
  _smartFolders = folders;
  co_return true;
}

QCoro::Task<> LibraryController::fetchSmartFolders() {
  const OwnerGuard guard(this);
  LocalStore& store = _app.store();
  const qint64 account = store.accountGeneration();
  bool restore = !online();
  bool failed = false;
  if (!restore) {
    auto fetched = co_await awaitLogged(guard, _api.library.smartFolders(_projectId));
    if (!fetched) co_return;
    if (store.accountGeneration() != account) co_return;
    if (fetched->ok()) {
      _smartFoldersFailed = false;
      _smartFolders = fetched->value();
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
  seedSmartSort();
  notify();
}

// ---- Offline evaluation -------------------------------------------------------

QCoro::Task<std::shared_ptr<const QList<OfflinePaper>>> LibraryController::cachedPapers() {
  if (_cachedPapers) co_return _cachedPapers;
  const OwnerGuard guard(this);
  RecordFilter filter;
  filter.projectId = _projectId;
  auto reading = _app.store().records(kPaperKind, filter);
  const QList<JsonPtr> records = co_await std::move(reading);
  // Decoding ten thousand papers takes longer than a frame, so it runs on a
  // worker over the shared, read-only records.
  auto decode = [records] {
    QList<OfflinePaper> papers;
    papers.reserve(records.size());
    for (const JsonPtr& record : records) papers.append(OfflinePaper::decode(Paper::fromJson(record)));
    return papers;
  };
  QList<OfflinePaper> papers = co_await runInBackground(std::move(decode));
  auto decoded = std::make_shared<const QList<OfflinePaper>>(std::move(papers));
  if (guard) _cachedPapers = decoded;
  co_return decoded;
}

QList<Paper> LibraryController::filterOffline(const QList<OfflinePaper>& papers) const {
  OfflineView view;
  if (_folderId) {
    view.folders = QSet<qint64>{*_folderId};
    if (showChildPapers()) {
      // Rows come depth first, so a parent joins the set before its children.
      for (const FolderRow& row : rows()) {
        const auto parent = FolderNodeWire(row.node.raw()).parentId();
        if (parent && view.folders->contains(*parent)) view.folders->insert(row.node.id());
      }
    }
  }
  view.shelf = _shelf;
  view.date = effectiveDate();
  view.filter = activeFilter();
  view.topic = _topic;
  view.readState = _readState;
  view.tags = selectedTags();
  view.anyTag = tagMode() == u"any";
  view.methodology = _methodology;
  view.language = _language;
  view.hasNotes = _hasNotes;
  view.query = _query;
  view.sort = _sort;
  view.direction = directionInForce();
  view.then = _then;
  if (_then) view.thenDirection = _thenDirection.value_or(librarySortDefaultDirection(*_then));
  return filterOfflinePapers(papers, view, _clock.now(), &_offlineOrder);
}

void LibraryController::offlineCounts(const QList<OfflinePaper>& papers) {
  const QDateTime now = _clock.now().toUTC();
  qint64 all = 0, favourites = 0, archived = 0, deleted = 0;
  struct Topic {
    QString name;
    qint64 count = 0;
  };
  QMap<QString, Topic> topics;  // by lower-cased name, once per level
  for (const OfflinePaper& paper : papers) {
    archived += matchesOfflineShelf(paper, QStringLiteral("archived"));
    deleted += matchesOfflineShelf(paper, QStringLiteral("deleted"));
    if (!matchesOfflineShelf(paper, std::nullopt)) continue;
    ++all;
    favourites += paper.starred;
    QSet<QString> seen;
    for (const ResearchArea& area : paper.areas) {
      const QString key = area.name.toLower();
      if (seen.contains(area.level + u'\n' + key)) continue;
      seen.insert(area.level + u'\n' + key);
      Topic& topic = topics[key];
      topic.name = area.name;
      ++topic.count;
    }
  }
  _allCount = all;
  _favouritesCount = favourites;
  _archivedCount = archived;
  _deletedCount = deleted;
  _counts.all = all;
  _counts.favourites = favourites;
  _counts.archived = archived;
  _counts.deleted = deleted;
  _counts.topics.clear();
  for (const Topic& topic : topics) _counts.topics.append({topic.name, topic.count});
  std::sort(_counts.topics.begin(), _counts.topics.end(),
            [](const TopicCount& a, const TopicCount& b) { return a.name < b.name; });
  for (SmartFolder& folder : _smartFolders) {
    // One folder whose filter cannot be evaluated here keeps the count the
    // service gave it; the others are still counted.
    if (isBlankFilter(folder.filter)) {
      folder.paperCount = all;
      continue;
    }
    try {
      folder.paperCount = countOfflineMatches(papers, OfflineLibraryFilter(folder.filter, now));
    } catch (const OfflineFilterError&) {
      logControllerError(std::current_exception());
    }
  }
}

// ---- Scope, search, sort, filters ---------------------------------------------

void LibraryController::startLoad() { startDetached(loadPapers()); }

void LibraryController::clearScopedFilters() {
  _readState = QStringLiteral("all");
  _topic.clear();
  _methodology.clear();
  _language.clear();
  _hasNotes = false;
  _dateFilter.reset();
  _advancedFilter.reset();
}

void LibraryController::scopeChanged(bool seedSort) {
  clearScopedFilters();
  if (seedSort) seedSmartSort();
  notify();
  startLoad();
}

void LibraryController::seedSmartSort() {
  const SmartFolder* folder = currentSmartFolder();
  if (!folder) {
    _seededSmartFolderId.reset();
    return;
  }
  if (_seededSmartFolderId != folder->id && folder->sort.is_object() && !folder->sort.empty()) {
    _seededSmartFolderId = folder->id;
    const auto key = jsonString(folder->sort.value("key", Json()));
    if (const auto sort = key ? librarySortByKey(*key) : std::nullopt) {
      _sort = *sort;
      _direction = jsonString(folder->sort.value("direction", Json()));
      const auto then = jsonString(folder->sort.value("then", Json()));
      _then = then ? librarySortByKey(*then) : std::nullopt;
      _thenDirection = jsonString(folder->sort.value("then_direction", Json()));
    }
    return;
  }
  _seededSmartFolderId = folder->id;
}

void LibraryController::selectFolder(std::optional<qint64> id) {
  if (_folderId == id && !_shelf && !_smartFolderId) return;
  _folderId = id;
  _shelf.reset();
  _smartFolderId.reset();
  scopeChanged(false);
}

void LibraryController::selectShelf(std::optional<QString> shelf) {
  if (_shelf == shelf && !_folderId && !_smartFolderId) return;
  _shelf = std::move(shelf);
  _folderId.reset();
  _smartFolderId.reset();
  scopeChanged(false);
}

void LibraryController::selectSmartFolder(std::optional<qint64> id) {
  if (_smartFolderId == id && !_folderId) return;
  _smartFolderId = id;
  _folderId.reset();
  _shelf.reset();
  scopeChanged(true);
}

QCoro::Task<VersionLink> LibraryController::linkPair(qint64 firstId, qint64 secondId) {
  const OwnerGuard guard(this);
  VersionLink link = co_await _api.library.linkVersions(_projectId, firstId, secondId);
  if (guard) startDetached(load());
  co_return link;
}

QCoro::Task<MergeResult> LibraryController::mergePair(qint64 firstId, qint64 secondId) {
  const OwnerGuard guard(this);
  MergeResult merged = co_await _api.library.mergePapers(_projectId, firstId, secondId);
  if (guard) startDetached(load());
  co_return merged;
}

void LibraryController::selectScope(std::optional<qint64> folderId, std::optional<QString> shelf,
                                    std::optional<qint64> smartFolderId) {
  // The first given wins: a shelf counts only without a folder, a smart
  // folder only without both.
  if (folderId) {
    shelf.reset();
    smartFolderId.reset();
  } else if (shelf) {
    smartFolderId.reset();
  }
  if (_folderId == folderId && _shelf == shelf && _smartFolderId == smartFolderId) return;
  _folderId = folderId;
  _shelf = std::move(shelf);
  _smartFolderId = smartFolderId;
  scopeChanged(_smartFolderId.has_value());
}

void LibraryController::seed(const LibrarySeed& seed) {
  _folderId = seed.folderId;
  _shelf = seed.shelf;
  _smartFolderId = seed.smartFolderId;
  _publishedYear = seed.publishedYear;
  _topic = seed.topic;
  _linkedTag = seed.linkedTag;
  if (seed.query) _query = *seed.query;
}

void LibraryController::adoptOutside(std::optional<Paper> paper) {
  _adoptedPaper = std::move(paper);
  notify();
}

namespace {

// The service answered and refused (not found, no access): the offline copy
// must not stand in for what the service has just withheld.
bool outsideRefusedByService(const std::exception_ptr& error) {
  const std::optional<int> status = failureStatus(error);
  return status && *status >= 400 && *status < 500;
}

}  // namespace

QCoro::Task<std::optional<Paper>> LibraryController::findOutside(qint64 id) {
  const OwnerGuard guard(this);
  auto fetched = co_await awaitFor(guard, _api.library.paper(id));
  if (!fetched) co_return std::nullopt;
  if (fetched->ok()) co_return fetched->value();
  if (_app.online() && outsideRefusedByService(fetched->error())) co_return std::nullopt;
  // Only when the service could not be reached does the offline copy answer.
  auto kept = co_await awaitFor(guard, _app.store().record(QStringLiteral("paper"), QString::number(id)));
  if (!kept || !kept->ok() || !kept->value()) co_return std::nullopt;
  co_return Paper::fromJson(kept->value());
}

void LibraryController::setQuery(const QString& text) {
  _query = text;
  _queryTimer = _clock.singleShot(queryDelay, [this] { startLoad(); });
}

void LibraryController::sortChanged() {
  notify();
  startLoad();
  saveView();
  if (const SmartFolder* folder = currentSmartFolder(); folder && _seededSmartFolderId == folder->id) {
    startDetached(saveSmartSort(*folder));
  }
}

void LibraryController::setSort(LibrarySort sort) {
  _sort = sort;
  _direction.reset();
  if (_then == sort) _then.reset();
  sortChanged();
}

void LibraryController::setDirection(const QString& direction) {
  if (_direction && direction == directionInForce()) return;
  _direction = direction;
  sortChanged();
}

void LibraryController::setThen(std::optional<LibrarySort> sort) {
  if (sort == _sort) sort.reset();
  _then = sort;
  _thenDirection.reset();
  sortChanged();
}

void LibraryController::filtersChanged() {
  notify();
  startLoad();
}

void LibraryController::setReadStateFilter(const QString& state) {
  if (assignChanged(_readState, state)) filtersChanged();
}

void LibraryController::setTopic(const QString& topic) {
  if (assignChanged(_topic, topic)) filtersChanged();
}

void LibraryController::setMethodology(const QString& methodology) {
  if (assignChanged(_methodology, methodology)) filtersChanged();
}

void LibraryController::setLanguage(const QString& language) {
  if (assignChanged(_language, language)) filtersChanged();
}

void LibraryController::setHasNotes(bool hasNotes) {
  if (assignChanged(_hasNotes, hasNotes)) filtersChanged();
}

void LibraryController::setYear(std::optional<int> year) {
  if (year == _publishedYear) return;
  _publishedYear = year;
  startLoad();
}

void LibraryController::setDateFilter(std::optional<LibraryDateFilter> filter) {
  if (filter == _dateFilter && !(!filter && _publishedYear)) return;
  _dateFilter = std::move(filter);
  _publishedYear.reset();
  filtersChanged();
  saveView();
}

void LibraryController::setAdvancedFilter(std::optional<Json> tree) {
  if (const SmartFolder* folder = currentSmartFolder()) {
    // The list shows the smart folder's own filter, so an edit belongs to it.
    if (tree) startDetached(updateSmartFilter(*folder, std::move(*tree)));
    return;
  }
  _advancedFilter = std::move(tree);
  filtersChanged();
}

QCoro::Task<> LibraryController::editFilter(std::optional<Json> tree) {
  if (!_smartFolderId) {
    setAdvancedFilter(std::move(tree));
    co_return;
  }
  const SmartFolder* folder = currentSmartFolder();
  if (!folder) throw std::runtime_error(kSmartFolderNotLoaded.toStdString());
  if (!tree || filterIsEmpty(*tree)) throw std::runtime_error(kSmartFolderNeedsFilter.toStdString());
  co_await updateSmartFilter(*folder, std::move(*tree));
}

void LibraryController::toggleTag(const QString& tag) {
  if (_linkedTag) {
    setLinkedTag(tag == *_linkedTag ? std::nullopt : std::optional<QString>(tag));
    return;
  }
  QStringList tags = selectedTags();
  if (tags.contains(tag)) {
    tags.removeAll(tag);
  } else {
    tags.append(tag);
  }
  _tagFilter = tags;
  filtersChanged();
  saveView();
}

void LibraryController::setLinkedTag(std::optional<QString> tag) {
  if (tag == _linkedTag) return;
  _linkedTag = std::move(tag);
  filtersChanged();
}

void LibraryController::setSelectedTags(QStringList tags) {
  if (_linkedTag && tags.size() == 1) {
    setLinkedTag(tags.first());
    return;
  }
  _linkedTag.reset();
  _tagFilter = std::move(tags);
  filtersChanged();
  saveView();
}

void LibraryController::clearTags() { setSelectedTags({}); }

void LibraryController::clearFilters() {
  _query.clear();
  _linkedTag.reset();
  _tagFilter.clear();
  clearScopedFilters();
  _publishedYear.reset();
  filtersChanged();
  saveView();
}

}  // namespace quorvel
