#pragma once

// The sync engine: decides whether the service can be reached, sends the
// outbox of writes made on this computer, refreshes the cached projects,
// folders and papers, pulls the service's change feed into the offline
// records and keeps the offline copies of the papers the user chose up to
// date. One per process, owned by the application controller.
//
// Split by topic: the object, reachability, the sync pass, the library refresh
// and the change pull (sync_service.cpp); the outbox flush (sync_flush.cpp);
// the offline content (sync_offline_content.cpp); the queueing operations
// (sync_queue.cpp); conflict resolution (sync_conflicts.cpp).
//
// Everything runs on the event loop. Every coroutine checks that the service
// still exists after each wait (a QPointer to it) and, for work done for one
// account, that the store's account generation has not moved.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "data/api_exception.h"
#include "models/json.h"
#include "data/async/shared_run.h"

namespace quorvel {

class AnnotationMark;
class ApiClient;
class FolderNode;
class LocalStore;
class NoteOutbox;
class Paper;
class Project;
struct OfflineScope;
struct PendingCapture;
struct QueuedWrite;

// The answer of a sync pass; its arrival means that the pass ended normally.
struct SyncReport {};

// (done, total): how many queued writes were handed to sending so far.
using SyncProgress = std::function<void(qint64 done, qint64 total)>;

// The folder id and every descendant's id, at any depth, among the given
// folder records ("id" and "parent_id" numbers).
QSet<qint64> folderScopeClosure(const QList<JsonPtr>& folders, qint64 rootId);

// Thrown out of a coroutine of the service that resumed after the service was
// destroyed; nothing is touched after it.
class SyncServiceGone : public std::runtime_error {
 public:
  SyncServiceGone() : std::runtime_error("The sync service was closed.") {}
};

class SyncService : public QObject {
  Q_OBJECT

 public:
  SyncService(ApiClient& api, LocalStore& store, QObject* parent = nullptr);
  ~SyncService() override;

  [[nodiscard]] ApiClient& api() const { return _api; }
  [[nodiscard]] LocalStore& store() const { return _store; }
  // Made over the store on first use, then kept.
  NoteOutbox& noteOutbox();

  // ---- Seams

  // Answers true when the platform knows that there is no network connection
  // at all. The default asks Qt's network information backend; without a
  // backend nothing is known and the reachability request decides.
  using NoConnectionCheck = std::function<bool()>;
  void setNoConnectionCheck(NoConnectionCheck check) { _noConnection = std::move(check); }
  // A random UUID (version 4) in its lower-case text form, for row ids.
  using UuidSource = std::function<QString()>;
  void setUuidSource(UuidSource source) { _uuidSource = std::move(source); }
  [[nodiscard]] QString newUuid() const { return _uuidSource(); }

  // ---- Reachability and the sync pass

  QCoro::Task<bool> isOnline();
  QCoro::Task<SyncReport> syncNow(SyncProgress onProgress = {}, bool rebuildOfflineCopy = false);
  // True when the whole library was refreshed because a listed project was new.
  QCoro::Task<bool> refreshProjects();
  QCoro::Task<> refreshLibrary(std::optional<QList<Project>> knownProjects = std::nullopt);
  static QList<FolderNode> _flattenFolders(const QList<FolderNode>& folders);
  QCoro::Task<> _removeInaccessibleProjects(QList<Project> projects);
  // The number of changes applied.
  QCoro::Task<qint64> _pullChanges();

  // ---- Outbox flush

  // Starts a flush, or joins the one running (with `afterQueue` asking it for
  // one more pass, for a row queued just now). Answers the rows completed by
  // the whole flush. `onProgress` is used only by the caller that starts it.
  QCoro::Task<qint64> _flushOutbox(bool afterQueue = false, SyncProgress onProgress = {});
  [[nodiscard]] bool flushRunning() const { return _runningFlush.has_value(); }

  // ---- Offline content

  QCoro::Task<> addOfflineScope(OfflineScope scope);
  QCoro::Task<> removeOfflineScope(OfflineScope scope);
  // One refresh at a time: a call while one runs joins it and asks it to go
  // over the scopes once more, so that a scope added meanwhile is covered.
  QCoro::Task<> refreshOfflineContent();
  QCoro::Task<> _cachePaper(Paper paper, qint64 accountGeneration);
  QCoro::Task<> _pruneDocuments();
  QCoro::Task<bool> _allowDownload();

  // ---- Queueing (sync_queue.cpp)
  // Each operation stores its outbox row (with the local copy that shows the
  // change at once) and, when the service is reachable, flushes with
  // `afterQueue` set and waits, so an online change normally leaves sent.

  // Gives the id of the row that carries the write (for a note save merged
  // into an unsent save of the same note, that save's id). `cacheValues` are
  // stored in kv together with the row.
  QCoro::Task<QString> queueApiWrite(QString label, QString method, QString path,
                                     std::optional<QString> projectId, std::optional<Json> body,
                                     std::optional<Json> query = std::nullopt,
                                     std::optional<qint64> paperId = std::nullopt,
                                     QHash<QString, QString> cacheValues = {});
  // Gives the new mark's client id, which is also its local record's id.
  QCoro::Task<QString> queueAnnotation(std::optional<QString> authorId, Json data, qint64 paperId,
                                       QString projectId);
  QCoro::Task<> queueAnnotationUpdate(AnnotationMark mark, Json data);
  QCoro::Task<> queueAnnotationDelete(AnnotationMark mark);
  // The mark as stored here, once no write of it is being sent.
  QCoro::Task<AnnotationMark> _settledAnnotation(AnnotationMark mark);
  // Queues through the note outbox; gives the stored record (the service's
  // version when the write was sent at once).
  QCoro::Task<Json> queueNoteWrite(bool autosave, Json body, QString kind, QString label, QString method,
                                   QString path, QString projectId, std::optional<Json> current,
                                   std::optional<QString> recordId);
  struct CaptureOptions {
    // The file as read by the caller; requires the capture's file path.
    std::optional<QByteArray> fileBytes;
    // Lower-case hexadecimal SHA-256 the stored copy must have.
    std::optional<QString> expectedFileSha256;
    std::function<void()> onSourceChanged;
    // Asked inside the queueing transaction; false queues nothing.
    std::function<bool()> canQueue;
    // Run once the row is stored; its failure is only logged.
    std::function<QCoro::Task<>()> onQueued;
    bool intoInbox = false;
  };
  // True when the capture was queued.
  QCoro::Task<bool> queueCapture(PendingCapture capture, std::optional<qint64> folderId, QString projectId,
                                 CaptureOptions options);
  // Stores the PDF as a protected "queued-capture" file; gives its path.
  QCoro::Task<QString> prepareCaptureFile(QByteArray bytes);

  // ---- Conflict resolution (sync_conflicts.cpp)

  // Settles one entry of LocalStore::conflicts with "keep_both" or
  // "keep_newest". A note conflict accepts only "keep_both": it queues this
  // computer's version as a second note and flushes when reachable. An
  // annotation conflict is settled by the service, whose answer is stored.
  QCoro::Task<> resolveConflict(Json conflict, QString strategy);

 private:
  // What the passes of one flush learn about failed rows. A row that failed
  // is left for the next flush (not sent again by a further pass of this
  // one), and what it holds back (later saves of the same note, later
  // preference writes) stays held for the rest of the flush too.
  struct FlushMemory {
    QSet<QString> failedRows;
    QSet<QString> failedNotePaths;
    bool preferencesFailed = false;
  };
  enum class RowOutcome { completed, skipped, endPass };

  QCoro::Task<> runOutboxFlush(SharedRun<qint64> run, SyncProgress onProgress);
  QCoro::Task<qint64> flushOutboxPass(SyncProgress onProgress, FlushMemory& memory);
  // Sends one chosen row; failures propagate to the pass.
  QCoro::Task<RowOutcome> sendRow(QueuedWrite row, qint64 accountGeneration, qint64 tokenGeneration);
  // Settles a failed row; true when the pass must end.
  QCoro::Task<bool> settleFailure(QueuedWrite row, std::exception_ptr failure, qint64 accountGeneration,
                                  qint64 tokenGeneration, FlushMemory& memory);
  QCoro::Task<> runOfflineRefresh(SharedRun<bool> run);
  QCoro::Task<> refreshOfflineContentOnce();
  // Throws SyncServiceGone when the guard lost the service.
  static void requireAlive(const QPointer<SyncService>& self);

  // In order: what the engine was given, then its flush state.
  ApiClient& _api;
  LocalStore& _store;
  std::shared_ptr<NoteOutbox> _noteOutbox;
  UuidSource _uuidSource;
  std::optional<SharedRun<qint64>> _runningFlush;
  bool _flushAgain = false;
  // Capture row id → the storage-quota refusal the flush saw for it; an entry
  // exists only while the capture's queueing waits for its flush.
  QHash<QString, std::optional<ApiException>> _captureFailures;

  NoConnectionCheck _noConnection;
  std::optional<SharedRun<bool>> _runningRefresh;
  bool _refreshAgain = false;
};

}  // namespace quorvel
