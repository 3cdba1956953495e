#pragma once

// The library of one open project, composed of parts with one job each, in
// dependency order:
//   LibraryFolders      the folder tree, smart folders and shelf counts
//   LibraryViewState    scope, search, sort, filters and display toggles
//   LibraryPaperList    the listed papers and their paging
//   LibrarySummary      the selected paper and its summary
//   LibraryPaperWrites  the paper writes (some offline) and duplicates
//   LibraryTags         the tag writes
// The controller wires them (a view change reloads the list, a failed tree
// shows over the list, a loaded list keeps or moves the selection), reloads
// on the project's live events, and forwards what its callers use. A caller
// that uses one job only may hold that part. Each part's change is told at
// once through changed() and, once per event-loop turn, by the part's flag
// (Change) through changesFlushed().

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/api/library_results.h"
#include "data/clock.h"
#include "features/library/library_folders.h"
#include "features/library/library_paper_list.h"
#include "features/library/library_paper_writes.h"
#include "features/library/library_summary.h"
#include "features/library/library_tags.h"
#include "features/library/library_view_state.h"
#include "models/change_notifier.h"
#include "models/folder_node.h"
#include "models/json.h"
#include "models/library_counts.h"
#include "models/paper.h"

namespace quorvel {

class AppController;
class ProjectSession;
class QuorvelApi;
struct SseEvent;

class LibraryController : public ChangeNotifier {
  Q_OBJECT

 public:
  // Which part changed, as changesFlushed() delivers it.
  enum Change : ChangeFlags {
    papersChanged = 1U << 0,      // the list, its paging and its error
    viewChanged = 1U << 1,        // scope, search, sort and filters
    foldersChanged = 1U << 2,     // folders, smart folders and counts
    summaryChanged = 1U << 3,     // the selected paper and its summary
    duplicatesChanged = 1U << 4,  // the duplicate count
    // The display toggles, each where it shows: on the list's rows (scores,
    // abstracts), in the rail (the tag rail, folded tags), in the paper's
    // details (empty fields hidden).
    listTogglesChanged = 1U << 5,
    railTogglesChanged = 1U << 6,
    detailTogglesChanged = 1U << 7,
  };

  static constexpr Clock::Duration queryDelay = LibraryViewState::queryDelay;
  static constexpr Clock::Duration eventDelay = std::chrono::milliseconds(600);
  static inline const QString& kSmartFolderNotKept = LibraryPaperList::kSmartFolderNotKept;
  static inline const QString& kSmartFolderGone = LibraryPaperList::kSmartFolderGone;
  static inline const QString& kSmartFolderNotFetched = LibraryPaperList::kSmartFolderNotFetched;
  static inline const QString kSmartFolderNotLoaded =
      QStringLiteral("The smart folder hasn\u2019t loaded yet. Try again in a moment.");
  static inline const QString kSmartFolderNeedsFilter = QStringLiteral(
      "A smart folder needs at least one condition. Delete the smart folder to show every paper.");

  // The services outlive the controller; timers run on the client's clock.
  LibraryController(QuorvelApi& api, AppController& app, ProjectSession& session, QObject* parent = nullptr);
  ~LibraryController() override;

  // ---- The parts, for callers that use one job only
  [[nodiscard]] LibraryFolders& foldersPart() { return _folders; }
  [[nodiscard]] LibraryViewState& viewPart() { return _view; }
  [[nodiscard]] LibraryPaperList& listPart() { return _list; }
  [[nodiscard]] LibrarySummary& summaryPart() { return _summary; }
  [[nodiscard]] LibraryPaperWrites& writesPart() { return _writes; }
  [[nodiscard]] LibraryTags& tagsPart() { return _tags; }

  // ---- Loading
  // Folders, smart folders and the first page.
  QCoro::Task<> load();
  QCoro::Task<> loadPapers() { return _list.loadPapers(); }
  QCoro::Task<> loadMore() { return _list.loadMore(); }
  QCoro::Task<QList<qint64>> fetchPaperIds() { return _list.fetchPaperIds(); }
  QCoro::Task<std::optional<QList<qint64>>> loadAllPaperIds() { return _list.loadAllPaperIds(); }
  QCoro::Task<QList<qint64>> fetchShelfPaperIds(QString shelf) {
    return _list.fetchShelfPaperIds(std::move(shelf));
  }
  QCoro::Task<> loadSummary() { return _summary.loadSummary(); }
  QCoro::Task<> selectPaper(std::optional<qint64> id) { return _summary.selectPaper(id); }
  QCoro::Task<> loadFolders() { return _folders.loadFolders(); }
  QCoro::Task<> loadSmartFolders() { return _folders.loadSmartFolders(); }
  // Checks the connection first when offline, then loads.
  QCoro::Task<> retry();
  void dispose();

  // ---- Scope, search, sort, filters and toggles
  void selectFolder(std::optional<qint64> id) { _view.selectFolder(id); }
  void selectShelf(std::optional<QString> shelf) { _view.selectShelf(std::move(shelf)); }
  void selectSmartFolder(std::optional<qint64> id) { _view.selectSmartFolder(id); }
  void selectScope(std::optional<qint64> folderId, std::optional<QString> shelf,
                   std::optional<qint64> smartFolderId) {
    _view.selectScope(folderId, std::move(shelf), smartFolderId);
  }
  void seed(const LibrarySeed& seed) { _view.seed(seed); }
  void adoptOutside(std::optional<Paper> paper) { _list.adoptOutside(std::move(paper)); }
  QCoro::Task<std::optional<Paper>> findOutside(qint64 id) { return _list.findOutside(id); }
  [[nodiscard]] const std::optional<Paper>& adoptedPaper() const { return _list.adoptedPaper(); }
  void setQuery(const QString& text) { _view.setQuery(text); }
  void setSort(LibrarySort sort) { _view.setSort(sort); }
  void setDirection(const QString& direction) { _view.setDirection(direction); }
  void setThen(std::optional<LibrarySort> sort) { _view.setThen(sort); }
  void setReadStateFilter(const QString& state) { _view.setReadStateFilter(state); }
  void setTopic(const QString& topic) { _view.setTopic(topic); }
  void setMethodology(const QString& methodology) { _view.setMethodology(methodology); }
  void setLanguage(const QString& language) { _view.setLanguage(language); }
  void setHasNotes(bool hasNotes) { _view.setHasNotes(hasNotes); }
  void setYear(std::optional<int> year) { _view.setYear(year); }
  void setDateFilter(std::optional<LibraryDateFilter> filter) { _view.setDateFilter(std::move(filter)); }
  // With a smart folder shown, a tree becomes that smart folder's filter on
  // the service (failures are logged) and none changes nothing.
  void setAdvancedFilter(std::optional<Json> tree);
  // The filter builder's and the chips' edit: with a smart folder shown it
  // goes to the smart folder and its failure, or the refusal of an empty
  // filter, passes to the caller; otherwise as setAdvancedFilter.
  QCoro::Task<> editFilter(std::optional<Json> tree);
  void toggleTag(const QString& tag) { _view.toggleTag(tag); }
  void setLinkedTag(std::optional<QString> tag) { _view.setLinkedTag(std::move(tag)); }
  void setSelectedTags(QStringList tags) { _view.setSelectedTags(std::move(tags)); }
  void clearTags() { _view.clearTags(); }
  void clearFilters() { _view.clearFilters(); }
  void setShowScores(bool value) { _view.setShowScores(value); }
  void setShowAbstracts(bool value) { _view.setShowAbstracts(value); }
  void setShowTagRail(bool value) { _view.setShowTagRail(value); }
  void setTagsFolded(bool value) { _view.setTagsFolded(value); }
  void setMetaHideEmpty(bool value) { _view.setMetaHideEmpty(value); }
  QCoro::Task<> restoreView() { return _view.restoreView(); }

  QCoro::Task<> requestProcessing(qint64 paperId) { return _writes.requestProcessing(paperId); }

  // ---- Paper writes (online, or queued when offline)
  QCoro::Task<> toggleStar(Paper paper) { return _writes.toggleStar(std::move(paper)); }
  QCoro::Task<Paper> setPaperFolders(Paper paper, QList<qint64> folderIds) {
    return _writes.setPaperFolders(std::move(paper), std::move(folderIds));
  }
  QCoro::Task<> addTag(Paper paper, QString name) {
    return _writes.addTag(std::move(paper), std::move(name));
  }
  QCoro::Task<> removeTag(Paper paper, PaperTag tag) {
    return _writes.removeTag(std::move(paper), std::move(tag));
  }
  QCoro::Task<> setReadState(Paper paper, QString state) {
    return _writes.setReadState(std::move(paper), std::move(state));
  }
  QCoro::Task<BulkResult> moveTo(QList<qint64> ids, std::optional<qint64> folderId) {
    return _writes.moveTo(std::move(ids), folderId);
  }
  QCoro::Task<BulkResult> tagPapers(QList<qint64> ids, QString name) {
    return _writes.tagPapers(std::move(ids), std::move(name));
  }
  QCoro::Task<BulkResult> setRead(QList<qint64> ids, QString state) {
    return _writes.setRead(std::move(ids), std::move(state));
  }
  QCoro::Task<BulkResult> setArchived(QList<qint64> ids, bool archived) {
    return _writes.setArchived(std::move(ids), archived);
  }
  QCoro::Task<BulkResult> deletePapers(QList<qint64> ids) { return _writes.deletePapers(std::move(ids)); }
  QCoro::Task<BulkResult> restorePapers(QList<qint64> ids) { return _writes.restorePapers(std::move(ids)); }
  QCoro::Task<std::optional<Paper>> refreshPaper(qint64 id) { return _writes.refreshPaper(id); }
  QCoro::Task<DuplicatePage> fetchDuplicates() { return _writes.fetchDuplicates(); }
  // Links a pair as versions of one paper, or merges the two copies into
  // one; the library reloads after a success. Failures pass to the caller.
  QCoro::Task<VersionLink> linkPair(qint64 firstId, qint64 secondId);
  QCoro::Task<MergeResult> mergePair(qint64 firstId, qint64 secondId);
  QCoro::Task<> loadDuplicates() { return _writes.loadDuplicates(); }

  // ---- Folder, smart-folder and tag writes (need the service; failures pass
  // to the caller and nothing changes in memory before the answer)
  QCoro::Task<> createFolder(QString name, std::optional<qint64> parentId) {
    return _folders.createFolder(std::move(name), parentId);
  }
  QCoro::Task<> renameFolder(FolderNode folder, QString name) {
    return _folders.renameFolder(std::move(folder), std::move(name));
  }
  QCoro::Task<> moveFolder(FolderNode folder, std::optional<qint64> parentId) {
    return _folders.moveFolder(std::move(folder), parentId);
  }
  // The folder's going ends its scope (the shelf and the filters stay) and
  // reloads the library.
  QCoro::Task<> deleteFolder(FolderNode folder);
  [[nodiscard]] Json saveableFilter() const { return _view.saveableFilter(); }
  [[nodiscard]] bool canSaveSmartFolder() const;
  // Saves the view's filters and sort as a new smart folder, whose filter
  // then holds the tags. The smart-folder writes throw
  // CacheProtectionException when the signed-in account changed before the
  // answer came, and leave the list as it was.
  QCoro::Task<SmartFolder> saveSmartFolder(QString name);
  QCoro::Task<> renameSmartFolder(SmartFolder folder, QString name) {
    return _folders.renameSmartFolder(std::move(folder), std::move(name));
  }
  // The list reloads under the new filter.
  QCoro::Task<> updateSmartFilter(SmartFolder folder, Json tree);
  // A shown smart folder's going shows the whole library.
  QCoro::Task<> deleteSmartFolder(SmartFolder folder);
  QCoro::Task<> renameTag(TagCount tag, QString name) {
    return _tags.renameTag(std::move(tag), std::move(name));
  }
  QCoro::Task<> recolourTag(TagCount tag, QString colour) {
    return _tags.recolourTag(std::move(tag), std::move(colour));
  }
  QCoro::Task<> mergeTag(TagCount source, TagCount target) {
    return _tags.mergeTag(std::move(source), std::move(target));
  }
  QCoro::Task<> deleteTag(TagCount tag) { return _tags.deleteTag(std::move(tag)); }

  // ---- Keeping offline: the application's offline scopes of this project
  // (kind "paper", "folder" or "project", id as text). A failed change
  // becomes the application controller's message.
  [[nodiscard]] bool isKept(const QString& kind, const QString& id) const;
  QCoro::Task<> toggleKeep(QString kind, QString id);
  // Kept by its own scope, by the project's or by a folder that holds it.
  [[nodiscard]] bool isAvailableOffline(const Paper& paper) const;

  // ---- State
  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] const QList<Paper>& papers() const { return _list.papers(); }
  [[nodiscard]] qint64 total() const { return _list.total(); }
  [[nodiscard]] bool loading() const { return _list.loading(); }
  [[nodiscard]] bool loadingMore() const { return _list.loadingMore(); }
  [[nodiscard]] bool hasMore() const { return _list.hasMore(); }
  [[nodiscard]] const std::optional<QString>& error() const { return _list.error(); }
  [[nodiscard]] qint64 allCount() const { return _folders.allCount(); }
  [[nodiscard]] qint64 favouritesCount() const { return _folders.favouritesCount(); }
  [[nodiscard]] qint64 archivedCount() const { return _folders.archivedCount(); }
  [[nodiscard]] qint64 deletedCount() const { return _folders.deletedCount(); }
  [[nodiscard]] const LibraryCounts& counts() const { return _folders.counts(); }
  [[nodiscard]] std::optional<qint64> duplicateCount() const { return _writes.duplicateCount(); }
  [[nodiscard]] const QList<FolderNode>& folders() const { return _folders.folders(); }
  [[nodiscard]] const QMap<qint64, qint64>& folderCounts() const { return _folders.folderCounts(); }
  [[nodiscard]] const QMap<qint64, qint64>& folderDirectCounts() const {
    return _folders.folderDirectCounts();
  }
  [[nodiscard]] QList<FolderRow> rows() const { return _folders.rows(); }
  // The folder of that id anywhere in the tree, or null.
  [[nodiscard]] const FolderNode* folder(qint64 id) const { return _folders.folder(id); }
  [[nodiscard]] const QList<SmartFolder>& smartFolders() const { return _folders.smartFolders(); }
  [[nodiscard]] const SmartFolder* currentSmartFolder() const { return _view.currentSmartFolder(); }
  [[nodiscard]] std::optional<qint64> folderId() const { return _view.folderId(); }
  [[nodiscard]] std::optional<qint64> smartFolderId() const { return _view.smartFolderId(); }
  [[nodiscard]] const std::optional<QString>& shelf() const { return _view.shelf(); }
  [[nodiscard]] const QString& query() const { return _view.query(); }
  [[nodiscard]] LibrarySort sort() const { return _view.sort(); }
  [[nodiscard]] QString directionInForce() const { return _view.directionInForce(); }
  [[nodiscard]] std::optional<LibrarySort> then() const { return _view.then(); }
  [[nodiscard]] const QString& readState() const { return _view.readState(); }
  [[nodiscard]] const QString& topic() const { return _view.topic(); }
  [[nodiscard]] const QString& methodology() const { return _view.methodology(); }
  [[nodiscard]] const QString& language() const { return _view.language(); }
  [[nodiscard]] bool hasNotes() const { return _view.hasNotes(); }
  [[nodiscard]] const std::optional<Json>& advancedFilter() const { return _view.advancedFilter(); }
  [[nodiscard]] std::optional<int> publishedYear() const { return _view.publishedYear(); }
  [[nodiscard]] const std::optional<LibraryDateFilter>& dateFilter() const { return _view.dateFilter(); }
  [[nodiscard]] QString tagMode() const { return _view.tagMode(); }
  [[nodiscard]] bool filtering() const { return _view.filtering(); }
  [[nodiscard]] QString folderName() const { return _view.folderName(); }
  [[nodiscard]] QString placeName() const { return _view.placeName(); }
  [[nodiscard]] QStringList selectedTags() const { return _view.selectedTags(); }
  [[nodiscard]] const std::optional<QString>& linkedTag() const { return _view.linkedTag(); }
  [[nodiscard]] std::optional<LibraryDateFilter> effectiveDate() const { return _view.effectiveDate(); }
  [[nodiscard]] std::optional<Json> activeFilter() const { return _view.activeFilter(); }
  [[nodiscard]] bool paperFiltering() const { return _view.paperFiltering(); }
  [[nodiscard]] bool showScores() const { return _view.showScores(); }
  [[nodiscard]] bool showAbstracts() const { return _view.showAbstracts(); }
  [[nodiscard]] bool showTagRail() const { return _view.showTagRail(); }
  [[nodiscard]] bool tagsFolded() const { return _view.tagsFolded(); }
  [[nodiscard]] bool metaHideEmpty() const { return _view.metaHideEmpty(); }
  [[nodiscard]] std::optional<qint64> selectedPaperId() const { return _summary.selectedPaperId(); }
  [[nodiscard]] const std::optional<SummaryData>& summary() const { return _summary.summary(); }
  [[nodiscard]] bool summaryLoading() const { return _summary.summaryLoading(); }
  [[nodiscard]] bool summaryFromCache() const { return _summary.summaryFromCache(); }
  [[nodiscard]] const std::optional<QDateTime>& summaryFetchedAt() const {
    return _summary.summaryFetchedAt();
  }
  [[nodiscard]] bool disposed() const { return _disposed; }
  [[nodiscard]] bool showChildPapers() const { return _view.showChildPapers(); }
  [[nodiscard]] bool online() const;

 private:
  void notify(ChangeFlags part);
  void connectParts();
  void onEvent(const SseEvent& event);
  void onEventTimer();

  AppController& _app;
  ProjectSession& _session;
  Clock& _clock;
  const QString _projectId;

  // In dependency order: each part reads only those above it.
  LibraryFolders _folders;
  LibraryViewState _view;
  LibraryPaperList _list;
  LibrarySummary _summary;
  LibraryPaperWrites _writes;
  LibraryTags _tags;

  // What a burst of live events asked for; reloaded together when it ends.
  struct PendingReload {
    bool folders = false;
    bool summary = false;
  };
  PendingReload _pendingReload;
  std::unique_ptr<TimerHandle> _eventTimer;
  bool _disposed = false;

 public:
  // Set by the screen right after it gets the controller: whether a load
  // selects the first paper when the selection is not listed, and the list's
  // paging.
  bool autoSelect = true;
  bool& cursorPaging = _list.cursorPaging;
  qint64& pageSize = _list.pageSize;
};

}  // namespace quorvel
