#pragma once

// The library of one open project: the current page of papers, shelf counts,
// folders and smart folders, the scope, search, sort and filters that choose
// the list, and the selected paper with its summary. Online the service
// filters and pages; offline the list is built from the cached papers by the
// same filters (offline_library_filter.h). Every first-page load takes a new
// load generation, so the answer of an older load is dropped.
//
// The five writes that also work offline (star, folders, add tag, remove
// tag, read state) patch the paper at once; offline they store the patched
// paper and queue exactly the request the online path sends. A failed
// request or a failed queue puts the paper back as it was and passes the
// error on.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/api/library_results.h"
#include "data/async/shared_run.h"
#include "data/clock.h"
#include "features/library/library_filter_tree.h"
#include "features/library/offline_library_filter.h"
#include "features/library/project_view_preferences.h"
#include "models/change_notifier.h"
#include "models/folder_node.h"
#include "models/json.h"
#include "models/library_counts.h"
#include "models/paper.h"

namespace quorvel {

class AppController;
class ProjectSession;
class ProjectSettingsWire;
struct PapersOptions;
class QuorvelApi;
struct SseEvent;

// What a page seeds the controller with before its first load.
struct LibrarySeed {
  std::optional<qint64> folderId;
  std::optional<QString> shelf;
  std::optional<qint64> smartFolderId;
  std::optional<int> publishedYear;
  QString topic;
  std::optional<QString> linkedTag;
  // Absent: the controller keeps its query.
  std::optional<QString> query;
};

// The stored values' kind under which a project's smart folders are kept.
inline const QString kSmartFoldersKind = QStringLiteral("smart_folders");

struct FolderRow {
  FolderNode node;
  int depth = 0;
};

class LibraryController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration queryDelay = std::chrono::milliseconds(250);
  static constexpr Clock::Duration eventDelay = std::chrono::milliseconds(600);
  static inline const QString kSmartFolderNotKept =
      QStringLiteral("This smart folder is not kept on this computer. Connect to load it.");
  static inline const QString kSmartFolderGone = QStringLiteral("This smart folder no longer exists.");
  static inline const QString kSmartFolderNotFetched =
      QStringLiteral("The smart folders didn\u2019t load. Check the connection and try again.");
  static inline const QString kSmartFolderNotLoaded =
      QStringLiteral("The smart folder hasn\u2019t loaded yet. Try again in a moment.");
  static inline const QString kSmartFolderNeedsFilter = QStringLiteral(
      "A smart folder needs at least one condition. Delete the smart folder to show every paper.");

  // The services outlive the controller; timers run on the client's clock.
  LibraryController(QuorvelApi& api, AppController& app, ProjectSession& session, QObject* parent = nullptr);
  ~LibraryController() override;

  // ---- Loading
  // Folders, smart folders and the first page.
  QCoro::Task<> load();
  QCoro::Task<> loadPapers();
  // Appends the next cursor page, skipping papers already listed.
  QCoro::Task<> loadMore();
  // Ids of every paper of the view, each once, in list order (online: every
  // cursor page); failures pass to the caller.
  QCoro::Task<QList<qint64>> fetchPaperIds();
  // Loads the remaining pages into the list and gives the ids of every
  // listed paper; none when a newer load replaced the view or a page failed.
  QCoro::Task<std::optional<QList<qint64>>> loadAllPaperIds();
  // Ids of every paper of a shelf for an export, each once, by cursor to the
  // last page; failures pass to the caller.
  QCoro::Task<QList<qint64>> fetchShelfPaperIds(QString shelf);
  QCoro::Task<> loadSummary();
  QCoro::Task<> selectPaper(std::optional<qint64> id);
  QCoro::Task<> loadFolders();
  // Joins the load in flight.
  QCoro::Task<> loadSmartFolders();
  QCoro::Task<> retry();
  void dispose();

  // ---- Scope, search, sort, filters and toggles
  void selectFolder(std::optional<qint64> id);
  void selectShelf(std::optional<QString> shelf);
  void selectSmartFolder(std::optional<qint64> id);
  // Folder, shelf and smart folder at once (at most one set); an unchanged
  // scope changes nothing, a changed one clears the scoped filters and reloads.
  void selectScope(std::optional<qint64> folderId, std::optional<QString> shelf,
                   std::optional<qint64> smartFolderId);
  // Writes the scope and filters without notifying or loading; the caller
  // loads next, so no listener sees a half-seeded view.
  void seed(const LibrarySeed& seed);
  // A paper shown although it is not on a loaded page; writes keep it up to
  // date. None forgets it.
  void adoptOutside(std::optional<Paper> paper);
  // A paper that lies outside the loaded pages: from the service, or from the
  // offline copy when the service cannot be reached (a paper the service has
  // refused is not taken from the copy). None when neither has it.
  QCoro::Task<std::optional<Paper>> findOutside(qint64 id);
  [[nodiscard]] const std::optional<Paper>& adoptedPaper() const { return _adoptedPaper; }
  // Stored at once; the list reloads 250 ms after the last call.
  void setQuery(const QString& text);
  void setSort(LibrarySort sort);
  void setDirection(const QString& direction);
  void setThen(std::optional<LibrarySort> sort);
  void setReadStateFilter(const QString& state);
  void setTopic(const QString& topic);
  void setMethodology(const QString& methodology);
  void setLanguage(const QString& language);
  void setHasNotes(bool hasNotes);
  void setYear(std::optional<int> year);
  void setDateFilter(std::optional<LibraryDateFilter> filter);
  // With a smart folder shown, a tree becomes that smart folder's filter on
  // the service (failures are logged) and none changes nothing.
  void setAdvancedFilter(std::optional<Json> tree);
  // The filter builder's and the chips' edit: with a smart folder shown it
  // goes to the smart folder and its failure, or the refusal of an empty
  // filter, passes to the caller; otherwise as setAdvancedFilter.
  QCoro::Task<> editFilter(std::optional<Json> tree);
  void toggleTag(const QString& tag);
  void setLinkedTag(std::optional<QString> tag);
  void setSelectedTags(QStringList tags);
  void clearTags();
  void clearFilters();
  void setShowScores(bool value);
  void setShowAbstracts(bool value);
  void setShowTagRail(bool value);
  void setTagsFolded(bool value);
  void setMetaHideEmpty(bool value);
  // Puts back the sort, toggles and tag filter saved for the project (on
  // this computer, the account's copy and queued changes over it); neither
  // notifies nor reloads, the caller loads next.
  QCoro::Task<> restoreView();

  // Asks the service to process the paper (extraction, summary); throws its
  // refusal. The caller reloads and refreshes the balance.
  QCoro::Task<> requestProcessing(qint64 paperId);

  // ---- Paper writes (online, or queued when offline)
  QCoro::Task<> toggleStar(Paper paper);
  QCoro::Task<Paper> setPaperFolders(Paper paper, QList<qint64> folderIds);
  QCoro::Task<> addTag(Paper paper, QString name);
  QCoro::Task<> removeTag(Paper paper, PaperTag tag);
  QCoro::Task<> setReadState(Paper paper, QString state);
  // One loaded paper takes the single-paper road (which works offline);
  // otherwise the service's bulk action.
  QCoro::Task<BulkResult> moveTo(QList<qint64> ids, std::optional<qint64> folderId);
  QCoro::Task<BulkResult> tagPapers(QList<qint64> ids, QString name);
  QCoro::Task<BulkResult> setRead(QList<qint64> ids, QString state);
  // These always go to the service. One id takes the paper's own request
  // (done 1 when it answers), several the bulk action; the list refreshes.
  QCoro::Task<BulkResult> setArchived(QList<qint64> ids, bool archived);
  QCoro::Task<BulkResult> deletePapers(QList<qint64> ids);
  QCoro::Task<BulkResult> restorePapers(QList<qint64> ids);
  // The paper fresh from the service (stored offline and put in the list),
  // else the copy in memory; offline the copy in memory at once. Never
  // throws: a failure is logged.
  QCoro::Task<std::optional<Paper>> refreshPaper(qint64 id);
  // The possible duplicate pairs; failures pass to the caller.
  QCoro::Task<DuplicatePage> fetchDuplicates();
  // Links a pair as versions of one paper, or merges the two copies into
  // one; the library reloads after a success. Failures pass to the caller.
  QCoro::Task<VersionLink> linkPair(qint64 firstId, qint64 secondId);
  QCoro::Task<MergeResult> mergePair(qint64 firstId, qint64 secondId);
  // Online only: updates the count; a failure is logged and dropped.
  QCoro::Task<> loadDuplicates();

  // ---- Folder, smart-folder and tag writes (need the service; failures pass
  // to the caller and nothing changes in memory before the answer)
  QCoro::Task<> createFolder(QString name, std::optional<qint64> parentId);
  QCoro::Task<> renameFolder(FolderNode folder, QString name);
  // No parent moves the folder to the top level.
  QCoro::Task<> moveFolder(FolderNode folder, std::optional<qint64> parentId);
  QCoro::Task<> deleteFolder(FolderNode folder);
  // The quick filters and the advanced filter of the view as one tree.
  [[nodiscard]] Json saveableFilter() const;
  [[nodiscard]] bool canSaveSmartFolder() const;
  // Saves the view's filters and sort as a new smart folder. The smart-folder
  // writes throw CacheProtectionException when the signed-in account changed
  // before the answer came, and leave the list as it was.
  QCoro::Task<SmartFolder> saveSmartFolder(QString name);
  QCoro::Task<> renameSmartFolder(SmartFolder folder, QString name);
  QCoro::Task<> updateSmartFilter(SmartFolder folder, Json tree);
  QCoro::Task<> deleteSmartFolder(SmartFolder folder);
  QCoro::Task<> renameTag(TagCount tag, QString name);
  QCoro::Task<> recolourTag(TagCount tag, QString colour);
  QCoro::Task<> mergeTag(TagCount source, TagCount target);
  QCoro::Task<> deleteTag(TagCount tag);

  // ---- Keeping offline: the application's offline scopes of this project
  // (kind "paper", "folder" or "project", id as text). A failed change
  // becomes the application controller's message.
  [[nodiscard]] bool isKept(const QString& kind, const QString& id) const;
  QCoro::Task<> toggleKeep(QString kind, QString id);
  // Kept by its own scope, by the project's or by a folder that holds it.
  [[nodiscard]] bool isAvailableOffline(const Paper& paper) const;

  // ---- State
  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] const QList<Paper>& papers() const { return _papers; }
  [[nodiscard]] qint64 total() const { return _total; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool loadingMore() const { return _loadingMore; }
  [[nodiscard]] bool hasMore() const { return _hasMore; }
  [[nodiscard]] const std::optional<QString>& nextCursor() const { return _nextCursor; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] qint64 loadGeneration() const { return _loadGeneration; }
  [[nodiscard]] qint64 allCount() const { return _allCount; }
  [[nodiscard]] qint64 favouritesCount() const { return _favouritesCount; }
  [[nodiscard]] qint64 archivedCount() const { return _archivedCount; }
  [[nodiscard]] qint64 deletedCount() const { return _deletedCount; }
  [[nodiscard]] const LibraryCounts& counts() const { return _counts; }
  [[nodiscard]] std::optional<qint64> duplicateCount() const { return _duplicateCount; }
  [[nodiscard]] const QList<FolderNode>& folders() const { return _folders; }
  [[nodiscard]] const QMap<qint64, qint64>& folderCounts() const { return _folderCounts; }
  [[nodiscard]] const QMap<qint64, qint64>& folderDirectCounts() const { return _folderDirectCounts; }
  [[nodiscard]] QList<FolderRow> rows() const;
  // The folder of that id anywhere in the tree, or null.
  [[nodiscard]] const FolderNode* folder(qint64 id) const;
  [[nodiscard]] const QList<SmartFolder>& smartFolders() const { return _smartFolders; }
  [[nodiscard]] const SmartFolder* currentSmartFolder() const;
  [[nodiscard]] std::optional<qint64> folderId() const { return _folderId; }
  [[nodiscard]] std::optional<qint64> smartFolderId() const { return _smartFolderId; }
  [[nodiscard]] const std::optional<QString>& shelf() const { return _shelf; }
  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] LibrarySort sort() const { return _sort; }
  [[nodiscard]] QString directionInForce() const;
  [[nodiscard]] std::optional<LibrarySort> then() const { return _then; }
  [[nodiscard]] const QString& readState() const { return _readState; }
  [[nodiscard]] const QString& topic() const { return _topic; }
  [[nodiscard]] const QString& methodology() const { return _methodology; }
  [[nodiscard]] const QString& language() const { return _language; }
  [[nodiscard]] bool hasNotes() const { return _hasNotes; }
  [[nodiscard]] const std::optional<Json>& advancedFilter() const { return _advancedFilter; }
  [[nodiscard]] std::optional<int> publishedYear() const { return _publishedYear; }
  // The quick date filter as set, without the published-year shortcut.
  [[nodiscard]] const std::optional<LibraryDateFilter>& dateFilter() const { return _dateFilter; }
  // "any" when the project matches any selected tag, else "all".
  [[nodiscard]] QString tagMode() const;
  // A non-blank query or any paper filter.
  [[nodiscard]] bool filtering() const;
  // "All papers" without a folder, the folder's name, or "Folder" for an id
  // that is not in the tree.
  [[nodiscard]] QString folderName() const;
  // The shelf's, smart folder's or folder's name, else "All papers".
  [[nodiscard]] QString placeName() const;
  [[nodiscard]] QStringList selectedTags() const;
  [[nodiscard]] const std::optional<QString>& linkedTag() const { return _linkedTag; }
  [[nodiscard]] std::optional<LibraryDateFilter> effectiveDate() const;
  [[nodiscard]] std::optional<Json> activeFilter() const;
  [[nodiscard]] bool paperFiltering() const;
  [[nodiscard]] bool showScores() const { return _showScores; }
  [[nodiscard]] bool showAbstracts() const { return _showAbstracts; }
  [[nodiscard]] bool showTagRail() const { return _showTagRail; }
  [[nodiscard]] bool tagsFolded() const { return _tagsFolded; }
  [[nodiscard]] bool metaHideEmpty() const { return _metaHideEmpty; }
  [[nodiscard]] std::optional<qint64> selectedPaperId() const { return _selectedPaperId; }
  [[nodiscard]] const std::optional<SummaryData>& summary() const { return _summary; }
  [[nodiscard]] bool summaryLoading() const { return _summaryLoading; }
  [[nodiscard]] bool summaryFromCache() const { return _summaryFromCache; }
  // When the summary shown last came from the service (this computer's time).
  [[nodiscard]] const std::optional<QDateTime>& summaryFetchedAt() const { return _summaryFetchedAt; }
  [[nodiscard]] bool disposed() const { return _disposed; }
  // A folder's view includes the papers of its subfolders (the project's
  // setting; on unless it says false).
  [[nodiscard]] bool showChildPapers() const;
  [[nodiscard]] bool online() const;

  // Set by the screen right after it gets the controller.
  bool autoSelect = true;
  bool cursorPaging = false;
  qint64 pageSize = 100;

 private:
  friend struct LibraryControllerTestAccess;

  [[nodiscard]] std::optional<ProjectSettingsWire> settings() const;
  void notify();
  void onEvent(const SseEvent& event);
  void onEventTimer();
  void scopeChanged(bool seedSort);
  void filtersChanged();
  void sortChanged();
  void clearScopedFilters();
  void seedSmartSort();
  void startLoad();

  QCoro::Task<PaperPage> fetch(std::optional<QString> cursor, bool paging, qint64 size);
  // The query of the view as it stands: scope, search, sort and filters.
  [[nodiscard]] PapersOptions viewOptions() const;
  QCoro::Task<> fetchSmartFolders();
  // The copy kept on this computer; false when there is none or the account
  // changed meanwhile.
  QCoro::Task<bool> restoreSmartFolders(qint64 account);
  QCoro::Task<> onlineFolders();
  QCoro::Task<> offlineFolders();
  // The cached papers of the project, decoded once per change of the cache.
  QCoro::Task<std::shared_ptr<const QList<OfflinePaper>>> cachedPapers();
  // Filters and sorts the cached papers by the view; throws OfflineFilterError.
  [[nodiscard]] QList<Paper> filterOffline(const QList<OfflinePaper>& papers) const;
  // Recounts shelves, topics and smart folders from the cached papers.
  void offlineCounts(const QList<OfflinePaper>& papers);

  // ---- In-memory upkeep of the writes
  [[nodiscard]] std::optional<Paper> findPaper(qint64 id) const;
  void replacePaper(const Paper& paper);
  // Rebuilds each copy of the paper from `change` applied to its record.
  void patchPaper(qint64 id, const std::function<void(Json&)>& change);
  QCoro::Task<> cache(Paper paper);
  void drop(const QList<qint64>& ids);
  QCoro::Task<> refreshAfterWrite();
  QCoro::Task<BulkResult> bulk(QList<qint64> ids, QString action, std::optional<qint64> folderId,
                               std::optional<Json> tag);
  // Queues the write and stores the patched paper; on a failed queue the
  // paper is put back from `before`.
  // Gives the queued write's id.
  QCoro::Task<QString> queueOffline(QString label, QString method, QString path, std::optional<Json> body,
                                    std::optional<Json> query, qint64 paperId, Paper before);
  [[nodiscard]] static QString provisionalTagKey(qint64 paperId, const QString& name);
  // The smart folders as kept on this computer, unless the account changed
  // since `account` was read.
  QCoro::Task<> cacheSmartFolders(qint64 account);
  // Puts `folder` in place of the one with its id, keeps the copy on this
  // computer in step and notifies; throws when the account changed.
  QCoro::Task<> replaceSmart(SmartFolder folder, qint64 account);
  void checkAccount(qint64 account) const;
  // The tag filter and the linked tag follow a renamed, merged or deleted tag.
  void tagChanged(const QString& before, const std::optional<QString>& after);
  [[nodiscard]] Json sortJson() const;

  // ---- The saved view (library_view_state.cpp)
  [[nodiscard]] QString viewKey() const { return QStringLiteral("library_view:") + _projectId; }
  [[nodiscard]] Json savedView() const;
  void applySavedView(const Json& view);
  // Stores the view on this computer and, once restored, in the account.
  void saveView();
  QCoro::Task<> saveLocalView(SharedRun<> previous, SharedRun<> step, QString text);
  // The sort of the selected smart folder follows the list's sort.
  QCoro::Task<> saveSmartSort(SmartFolder folder);
  void invalidateCachedPapers() { _cachedPapers.reset(); }

  QuorvelApi& _api;
  AppController& _app;
  ProjectSession& _session;
  Clock& _clock;
  QString _projectId;

  QList<Paper> _papers;
  qint64 _total = 0;
  bool _loading = false;
  bool _loadingMore = false;
  bool _hasMore = false;
  std::optional<QString> _nextCursor;
  std::optional<QString> _error;
  qint64 _loadGeneration = 0;
  std::optional<SharedRun<>> _moreLoad;

  QList<FolderNode> _folders;
  QMap<qint64, qint64> _folderCounts;
  QMap<qint64, qint64> _folderDirectCounts;
  qint64 _allCount = 0;
  qint64 _favouritesCount = 0;
  qint64 _archivedCount = 0;
  qint64 _deletedCount = 0;
  LibraryCounts _counts;
  std::optional<qint64> _duplicateCount;
  QList<SmartFolder> _smartFolders;
  std::optional<SharedRun<>> _smartFoldersLoad;
  // The last fetch failed and no copy was kept on this computer.
  bool _smartFoldersFailed = false;
  std::optional<qint64> _seededSmartFolderId;

  std::optional<qint64> _folderId;
  std::optional<qint64> _smartFolderId;
  std::optional<QString> _shelf;
  QString _query;
  LibrarySort _sort = LibrarySort::relevance;
  std::optional<QString> _direction;
  std::optional<LibrarySort> _then;
  std::optional<QString> _thenDirection;
  std::optional<int> _publishedYear;
  QString _readState = QStringLiteral("all");
  QString _topic;
  QString _methodology;
  QString _language;
  bool _hasNotes = false;
  std::optional<LibraryDateFilter> _dateFilter;
  std::optional<Json> _advancedFilter;
  QStringList _tagFilter;
  std::optional<QString> _linkedTag;
  bool _showScores = true;
  bool _showAbstracts = true;
  bool _showTagRail = true;
  bool _tagsFolded = false;
  bool _metaHideEmpty = false;
  std::unique_ptr<ProjectViewPreferences> _viewPreferences;
  SharedRun<> _viewSaveChain;

  std::optional<qint64> _selectedPaperId;
  std::optional<SummaryData> _summary;
  bool _summaryLoading = false;
  bool _summaryFromCache = false;
  std::optional<QDateTime> _summaryFetchedAt;
  std::optional<Paper> _adoptedPaper;

  // What a burst of live events asked for; reloaded together when it ends.
  struct PendingReload {
    bool folders = false;
    bool summary = false;
  };
  PendingReload _pendingReload;
  std::unique_ptr<TimerHandle> _queryTimer;
  std::unique_ptr<TimerHandle> _eventTimer;
  std::shared_ptr<const QList<OfflinePaper>> _cachedPapers;
  // The cached papers in the sort last asked for, so a keystroke offline
  // filters them without sorting them again.
  mutable OfflineOrder _offlineOrder;
  // The queued additions of tags made offline (id -1 until the next reload),
  // by paper and lower-cased name, so that removing one drops its addition.
  QHash<QString, QString> _provisionalTags;
  bool _disposed = false;
};

}  // namespace quorvel
