#pragma once

// The sync engine: decides whether the service can be reached, sends the
// outbox of writes made on this computer, refreshes the cached projects,
// folders and papers, pulls the service's change feed into the offline
// records and keeps the offline copies of the papers the user chose up to
// date. One per process, owned by the application controller.
//
// A thin facade over one object per job: the outbox flush (OutboxFlusher),
// the queueing of changes (WriteQueue), conflict resolution
// (ConflictResolver), the library refresh (LibraryRefresher), the change pull
// (ChangePuller) and the offline content (OfflineContentRefresher), with what
// they share in SyncContext. The sync pass itself, which runs them in turn, is
// here.
//
// Everything runs on the event loop. Every coroutine holds a guard of its
// owner and returns at once when it resumes after the owner is gone; work
// done for one account fails once the store's account generation has moved.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/json.h"
#include "services/change_puller.h"
#include "services/conflict_resolver.h"
#include "services/library_refresher.h"
#include "services/note_outbox.h"
#include "services/offline_content_refresher.h"
#include "services/outbox_flusher.h"
#include "services/sync_context.h"
#include "services/write_queue.h"

namespace quorvel {

class AnnotationMark;
class ApiClient;
class LocalStore;
class Project;
struct OfflineScope;
struct PendingCapture;

// The answer of a sync pass; its arrival means that the pass ended normally.
struct SyncReport {};

class SyncService : public QObject {
  Q_OBJECT

 public:
  SyncService(ApiClient& api, LocalStore& store, QObject* parent = nullptr);
  ~SyncService() override;

  [[nodiscard]] ApiClient& api() const { return _context.api(); }
  [[nodiscard]] LocalStore& store() const { return _context.store(); }
  NoteOutbox& noteOutbox() { return _noteOutbox; }

  // ---- Seams

  // Answers true when the platform knows that there is no network connection
  // at all. The default asks Qt's network information backend; without a
  // backend nothing is known and the reachability request decides.
  using NoConnectionCheck = SyncContext::NoConnectionCheck;
  void setNoConnectionCheck(NoConnectionCheck check) { _context.setNoConnectionCheck(std::move(check)); }
  // A random UUID (version 4) in its lower-case text form, for row ids.
  using UuidSource = SyncContext::UuidSource;
  void setUuidSource(UuidSource source) { _context.setUuidSource(std::move(source)); }
  [[nodiscard]] QString newUuid() const { return _context.newUuid(); }

  // ---- Reachability and the sync pass

  QCoro::Task<bool> isOnline() { return _context.isOnline(); }
  QCoro::Task<SyncReport> syncNow(SyncProgress onProgress = {}, bool rebuildOfflineCopy = false);
  // True when the whole library was refreshed because a listed project was new.
  QCoro::Task<bool> refreshProjects() { return _library.refreshProjects(); }
  QCoro::Task<> refreshLibrary(std::optional<QList<Project>> knownProjects = std::nullopt);
  // The number of changes applied.
  QCoro::Task<qint64> pullChanges() { return _changes.pull(); }

  // ---- Outbox flush

  // Starts a flush, or joins the one running (with `afterQueue` asking it for
  // one more pass, for a row queued just now). Answers the rows completed by
  // the whole flush. `onProgress` is used only by the caller that starts it.
  QCoro::Task<qint64> flushOutbox(bool afterQueue = false, SyncProgress onProgress = {}) {
    return _flusher.flush(afterQueue, std::move(onProgress));
  }
  [[nodiscard]] bool flushRunning() const { return _flusher.running(); }
  // Takes one write out of the outbox unsent, with the file a queued import
  // holds; a flush running now finishes first, so the row is never sent and
  // dropped at once.
  QCoro::Task<> discardWrite(QString id);

  // ---- Offline content

  QCoro::Task<> addOfflineScope(OfflineScope scope);
  QCoro::Task<> removeOfflineScope(OfflineScope scope);
  // One refresh at a time: a call while one runs joins it and asks it to go
  // over the scopes once more, so that a scope added meanwhile is covered.
  QCoro::Task<> refreshOfflineContent() { return _offline.refresh(); }
  // The kept papers the last refreshes could not store, with why.
  [[nodiscard]] const QHash<qint64, std::exception_ptr>& failedOfflinePapers() const {
    return _offline.failedPapers();
  }

  // ---- Queueing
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
  // Queues through the note outbox; gives the stored record (the service's
  // version when the write was sent at once).
  QCoro::Task<Json> queueNoteWrite(bool autosave, Json body, QString kind, QString label, QString method,
                                   QString path, QString projectId, std::optional<Json> current,
                                   std::optional<QString> recordId);
  using CaptureOptions = WriteQueue::CaptureOptions;
  static constexpr qint64 maximumCaptureBytes = WriteQueue::maximumCaptureBytes;
  // True when the capture was queued.
  QCoro::Task<bool> queueCapture(PendingCapture capture, std::optional<qint64> folderId, QString projectId,
                                 CaptureOptions options);
  // Stores the PDF as a protected "queued-capture" file; gives its path.
  QCoro::Task<QString> prepareCaptureFile(QByteArray bytes);

  // ---- Conflict resolution

  // Settles one entry of LocalStore::conflicts with "keep_both" or
  // "keep_newest". A note conflict accepts only "keep_both": it queues this
  // computer's version as a second note and flushes when reachable. An
  // annotation conflict is settled by the service, whose answer is stored.
  QCoro::Task<> resolveConflict(Json conflict, QString strategy) {
    return _conflicts.resolve(std::move(conflict), std::move(strategy));
  }

 private:
  // In dependency order: what every job shares, the note outbox over the
  // store, the flush, the jobs that queue and flush, then those that read
  // the service into the store. Destroyed in reverse, so no job outlives what
  // it uses.
  SyncContext _context;
  NoteOutbox _noteOutbox;
  OutboxFlusher _flusher;
  WriteQueue _queue;
  ConflictResolver _conflicts;
  LibraryRefresher _library;
  ChangePuller _changes;
  OfflineContentRefresher _offline;
};

}  // namespace quorvel
