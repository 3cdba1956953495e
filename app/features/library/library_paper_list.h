#pragma once

// The papers a library lists for its view: the first page, the cursor pages
// after it, and a paper shown although no loaded page holds it. Online the
// service filters and pages; offline the list is built from the cached
// papers by the same view. Every first-page load takes a new load
// generation, so the answer of an older load is dropped. The writes keep the
// list in step through replacePaper, patchPaper and drop.

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "data/api/library_results.h"
#include "data/async/shared_run.h"
#include "features/library/library_folders.h"
#include "features/library/offline_library_filter.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/paper.h"

namespace quorvel {

class AppController;
class LibraryViewState;
struct PapersOptions;
class QuorvelApi;

class LibraryPaperList : public ChangeNotifier {
  Q_OBJECT

 public:
  static inline const QString kSmartFolderNotKept =
      QStringLiteral("This smart folder is not kept on this computer. Connect to load it.");
  static inline const QString kSmartFolderGone = QStringLiteral("This smart folder no longer exists.");
  static inline const QString kSmartFolderNotFetched =
      QStringLiteral("The smart folders didn\u2019t load. Check the connection and try again.");

  // Lists what `view` chooses; offline it counts the cached papers into
  // `folders`. The services, the view and the folders outlive the list.
  LibraryPaperList(QuorvelApi& api, AppController& app, QString projectId, LibraryFolders& folders,
                   const LibraryViewState& view, QObject* parent = nullptr);
  ~LibraryPaperList() override;

  QCoro::Task<> loadPapers();
  // Starts loadPapers without awaiting it.
  void startLoad();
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
  // A failure of another load of the library, shown over the list.
  void showError(const QString& message);

  // A paper shown although it is not on a loaded page; writes keep it up to
  // date. None forgets it.
  void adoptOutside(std::optional<Paper> paper);
  // A paper that lies outside the loaded pages: from the service, or from the
  // offline copy when the service cannot be reached (a paper the service has
  // refused is not taken from the copy). None when neither has it.
  QCoro::Task<std::optional<Paper>> findOutside(qint64 id);

  // ---- Keeping the list in step with a write
  // The listed or adopted paper of that id.
  [[nodiscard]] std::optional<Paper> findPaper(qint64 id) const;
  void replacePaper(const Paper& paper);
  // Rebuilds each copy of the paper from `change` applied to its record.
  void patchPaper(qint64 id, const std::function<void(Json&)>& change);
  void drop(const QList<qint64>& ids);
  // Stores the paper in the offline copy.
  QCoro::Task<> cache(Paper paper);
  // The offline copy changed: decode it again at the next offline load.
  void invalidateCachedPapers() {
    _cachedPapers.reset();
    _cachedRead.reset();
  }

  [[nodiscard]] const QList<Paper>& papers() const { return _papers; }
  [[nodiscard]] qint64 total() const { return _total; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool loadingMore() const { return _loadingMore; }
  [[nodiscard]] bool hasMore() const { return _hasMore; }
  [[nodiscard]] const std::optional<QString>& nextCursor() const { return _nextCursor; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] qint64 loadGeneration() const { return _loadGeneration; }
  [[nodiscard]] const std::optional<Paper>& adoptedPaper() const { return _adoptedPaper; }

  bool cursorPaging = false;
  qint64 pageSize = 100;

 signals:
  // A first-page load listed the view's papers (it did not fail); sent
  // before the load's end is told.
  void listed();

 private:
  QCoro::Task<PaperPage> fetch(std::optional<QString> cursor, bool paging, qint64 size);
  // The cached papers of the project, decoded once per change of the
  // records (a sync, a queued write, a download).
  QCoro::Task<std::shared_ptr<const QList<OfflinePaper>>> cachedPapers();
  // The view's papers from the cached papers.
  struct OfflineListing {
    QList<Paper> papers;
    std::exception_ptr invalid;  // the view's filter cannot be evaluated
  };
  // A hundred thousand papers take longer than a frame to filter, and the
  // smart folders as long again to count: both run on a worker, over the
  // view and the smart folders as they are when asked.
  QCoro::Task<OfflineListing> listOffline(std::shared_ptr<const QList<OfflinePaper>> papers, QDateTime now);
  QCoro::Task<LibraryFolders::OfflineCounts> countOffline(std::shared_ptr<const QList<OfflinePaper>> papers,
                                                          QDateTime now);
  void clearForMissingSmartFolder(const QString& message);
  void replacePapers(QList<Paper> papers);

  QuorvelApi& _api;
  AppController& _app;
  const QString _projectId;
  LibraryFolders& _folders;
  const LibraryViewState& _view;

  QList<Paper> _papers;
  qint64 _total = 0;
  bool _loading = false;
  bool _loadingMore = false;
  bool _hasMore = false;
  std::optional<QString> _nextCursor;
  std::optional<QString> _error;
  qint64 _loadGeneration = 0;
  std::optional<SharedRun<>> _moreLoad;
  std::optional<Paper> _adoptedPaper;
  std::shared_ptr<const QList<OfflinePaper>> _cachedPapers;
  qint64 _cachedRevision = 0;  // the records' revision when they were read
  // The read of the cached papers in flight, and the records' revision it reads.
  using CachedRead = SharedRun<std::shared_ptr<const QList<OfflinePaper>>>;
  std::optional<CachedRead> _cachedRead;
  qint64 _cachedReadRevision = 0;
  // The cached papers in the sort last asked for, so a keystroke offline
  // filters them without sorting them again. Workers take turns with it: an
  // older keystroke's filter may still be running when the next one starts.
  struct SharedOrder {
    std::mutex lock;
    OfflineOrder order;
  };
  std::shared_ptr<SharedOrder> _offlineOrder = std::make_shared<SharedOrder>();
};

}  // namespace quorvel
