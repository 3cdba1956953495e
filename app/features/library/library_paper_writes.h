#pragma once

// The writes to a library's papers, one by one or in bulk, and the duplicate
// pairs. Five of them also work offline (star, folders, add tag, remove tag,
// read state): they patch the paper at once and, offline, store the patched
// paper and queue exactly the request the online path sends. A failed
// request or a failed queue puts the paper back as it was and passes the
// error on. The others need the service, and the list reloads after them.

#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "data/api/library_results.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/paper.h"

namespace quorvel {

class AppController;
class LibraryFolders;
class LibraryPaperList;
class LibraryViewState;
class QuorvelApi;

class LibraryPaperWrites : public ChangeNotifier {
  Q_OBJECT

 public:
  // Keeps `list` and the favourites count of `folders` in step; reads the
  // view to tell whether a write changes what the list holds. All of them
  // outlive the writes.
  LibraryPaperWrites(QuorvelApi& api, AppController& app, QString projectId, LibraryPaperList& list,
                     LibraryFolders& folders, const LibraryViewState& view, QObject* parent = nullptr);

  // ---- Online, or queued when offline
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

  // ---- Always to the service. One id takes the paper's own request (done
  // 1 when it answers), several the bulk action; the list refreshes.
  QCoro::Task<BulkResult> setArchived(QList<qint64> ids, bool archived);
  QCoro::Task<BulkResult> deletePapers(QList<qint64> ids);
  QCoro::Task<BulkResult> restorePapers(QList<qint64> ids);
  // Asks the service to process the paper (extraction, summary); throws its
  // refusal. The caller reloads and refreshes the balance.
  QCoro::Task<> requestProcessing(qint64 paperId);
  // The paper fresh from the service (stored offline and put in the list),
  // else the copy in memory; offline the copy in memory at once. Never
  // throws: a failure is logged.
  QCoro::Task<std::optional<Paper>> refreshPaper(qint64 id);

  // ---- Duplicates
  // The possible duplicate pairs; failures pass to the caller.
  QCoro::Task<DuplicatePage> fetchDuplicates();
  // Online only: updates the count; a failure is logged and dropped.
  QCoro::Task<> loadDuplicates();
  // Links a pair as versions of one paper, or merges the two copies into
  // one. Failures pass to the caller; the library is the caller's to reload.
  QCoro::Task<VersionLink> linkPair(qint64 firstId, qint64 secondId);
  QCoro::Task<MergeResult> mergePair(qint64 firstId, qint64 secondId);
  [[nodiscard]] std::optional<qint64> duplicateCount() const { return _duplicateCount; }

  // The list, the folders and the duplicate count again after a write.
  QCoro::Task<> refreshAfterWrite();

 private:
  QCoro::Task<BulkResult> bulk(QList<qint64> ids, QString action, std::optional<qint64> folderId,
                               std::optional<Json> tag);
  // Queues the write and stores the patched paper; on a failed queue the
  // paper is put back from `before`. Gives the queued write's id.
  QCoro::Task<QString> queueOffline(QString label, QString method, QString path, std::optional<Json> body,
                                    std::optional<Json> query, qint64 paperId, Paper before);
  [[nodiscard]] static QString provisionalTagKey(qint64 paperId, const QString& name);

  QuorvelApi& _api;
  AppController& _app;
  const QString _projectId;
  LibraryPaperList& _list;
  LibraryFolders& _folders;
  const LibraryViewState& _view;

  std::optional<qint64> _duplicateCount;
  // The queued additions of tags made offline (id -1 until the next reload),
  // by paper and lower-cased name, so that removing one drops its addition.
  QHash<QString, QString> _provisionalTags;
};

}  // namespace quorvel
