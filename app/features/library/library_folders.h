#pragma once

// The folders of a project's library and the counts beside them: the folder
// tree with its paper counts, the shelves' counts and the smart folders.
// Online the service gives them; offline the tree is built from the kept
// folders and the counts from the cached papers (countOffline). The writes
// need the service, and nothing in memory changes before it answered.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

#include "data/api/library_results.h"
#include "data/async/shared_run.h"
#include "features/library/offline_library_filter.h"
#include "models/change_notifier.h"
#include "models/folder_node.h"
#include "models/json.h"
#include "models/library_counts.h"

namespace quorvel {

class AppController;
class QuorvelApi;

// The stored values' kind under which a project's smart folders are kept.
inline const QString kSmartFoldersKind = QStringLiteral("smart_folders");

struct FolderRow {
  FolderNode node;
  int depth = 0;
};

// A smart folder's filter as the service stores a new one: no conditions.
[[nodiscard]] bool smartFilterIsBlank(const Json& filter);

class LibraryFolders : public ChangeNotifier {
  Q_OBJECT

 public:
  // The services outlive the folders.
  LibraryFolders(QuorvelApi& api, AppController& app, QString projectId, QObject* parent = nullptr);

  QCoro::Task<> loadFolders();
  // Joins the load in flight.
  QCoro::Task<> loadSmartFolders();

  // ---- Folder writes; failures pass to the caller. A deleted folder's
  // scope and list are the caller's to reload.
  QCoro::Task<> createFolder(QString name, std::optional<qint64> parentId);
  QCoro::Task<> renameFolder(FolderNode folder, QString name);
  // No parent moves the folder to the top level.
  QCoro::Task<> moveFolder(FolderNode folder, std::optional<qint64> parentId);
  QCoro::Task<> deleteFolder(FolderNode folder);

  // ---- Smart-folder writes. They throw CacheProtectionException when the
  // signed-in account changed before the answer came, and leave the list as
  // it was; other failures pass to the caller.
  QCoro::Task<SmartFolder> createSmartFolder(QString name, Json filter, Json sort);
  QCoro::Task<> renameSmartFolder(SmartFolder folder, QString name);
  QCoro::Task<> updateSmartFilter(SmartFolder folder, Json tree);
  QCoro::Task<> deleteSmartFolder(SmartFolder folder);
  // Keeps `sort` as the smart folder's sort; failures are logged.
  QCoro::Task<> saveSmartSort(SmartFolder folder, Json sort);

  // What a count of the cached papers finds, worked out apart from the
  // folders so that it can run on a worker over copies of the smart folders.
  struct OfflineCounts {
    qint64 all = 0, favourites = 0, archived = 0, deleted = 0;
    QList<TopicCount> topics;                       // by name
    QList<std::pair<qint64, qint64>> smartFolders;  // id and count of each folder counted
    // Smart folders whose filter cannot be evaluated here: they keep their count.
    QList<std::exception_ptr> failures;
  };
  // Thread-safe: reads only its arguments.
  [[nodiscard]] static OfflineCounts countOfflineIn(const QList<OfflinePaper>& papers,
                                                    const QList<SmartFolder>& smartFolders,
                                                    const QDateTime& now);
  // Takes the counts in and notifies; the failures are logged.
  void applyOfflineCounts(const OfflineCounts& counts);
  // Recounts the shelves, topics and smart folders from the cached papers.
  void countOffline(const QList<OfflinePaper>& papers, const QDateTime& now) {
    applyOfflineCounts(countOfflineIn(papers, _smartFolders, now));
  }
  // The total of a list of the whole library without filters.
  void setAllCount(qint64 count);
  void setFavouritesCount(qint64 count);

  [[nodiscard]] const QList<FolderNode>& folders() const { return _folders; }
  [[nodiscard]] const QMap<qint64, qint64>& folderCounts() const { return _folderCounts; }
  [[nodiscard]] const QMap<qint64, qint64>& folderDirectCounts() const { return _folderDirectCounts; }
  // The tree depth first, each level by name.
  [[nodiscard]] QList<FolderRow> rows() const;
  // The folder of that id anywhere in the tree, or null.
  [[nodiscard]] const FolderNode* folder(qint64 id) const;
  [[nodiscard]] const QList<SmartFolder>& smartFolders() const { return _smartFolders; }
  [[nodiscard]] const SmartFolder* smartFolder(qint64 id) const;
  // The last fetch failed and no copy was kept on this computer.
  [[nodiscard]] bool smartFoldersFailed() const { return _smartFoldersFailed; }
  [[nodiscard]] const LibraryCounts& counts() const { return _counts; }
  [[nodiscard]] qint64 allCount() const { return _allCount; }
  [[nodiscard]] qint64 favouritesCount() const { return _favouritesCount; }
  [[nodiscard]] qint64 archivedCount() const { return _archivedCount; }
  [[nodiscard]] qint64 deletedCount() const { return _deletedCount; }

 signals:
  // The folder tree did not load; the library shows the message.
  void failed(const QString& message);
  // The smart folders were loaded again; sent before the change is.
  void smartFoldersLoaded();

 private:
  QCoro::Task<> onlineFolders();
  QCoro::Task<> offlineFolders();
  QCoro::Task<> fetchSmartFolders();
  // The copy kept on this computer; false when there is none or the account
  // changed meanwhile.
  QCoro::Task<bool> restoreSmartFolders(qint64 account);
  // The smart folders as kept on this computer, unless the account changed
  // since `account` was read.
  QCoro::Task<> cacheSmartFolders(qint64 account);
  // Puts `folder` in place of the one with its id, keeps the copy on this
  // computer in step and notifies; throws when the account changed.
  QCoro::Task<> replaceSmart(SmartFolder folder, qint64 account);
  void checkAccount(qint64 account) const;

  QuorvelApi& _api;
  AppController& _app;
  const QString _projectId;

  QList<FolderNode> _folders;
  QMap<qint64, qint64> _folderCounts;
  QMap<qint64, qint64> _folderDirectCounts;
  qint64 _allCount = 0;
  qint64 _favouritesCount = 0;
  qint64 _archivedCount = 0;
  qint64 _deletedCount = 0;
  LibraryCounts _counts;
  QList<SmartFolder> _smartFolders;
  std::optional<SharedRun<>> _smartFoldersLoad;
  bool _smartFoldersFailed = false;
};

}  // namespace quorvel
