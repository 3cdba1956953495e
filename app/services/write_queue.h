#pragma once

// The queueing side of the sync engine: every change made on this computer
// becomes an outbox row together with the local copy that shows it at once.
// Each operation stores its row and, when the service is reachable, flushes
// with `afterQueue` set and waits, so an online change normally leaves sent.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/json.h"

namespace quorvel {

class AnnotationMark;
class NoteOutbox;
class OutboxFlusher;
class SyncContext;
struct PendingCapture;

class WriteQueue : public QObject {
 public:
  WriteQueue(SyncContext& context, OutboxFlusher& flusher, NoteOutbox& noteOutbox);
  ~WriteQueue() override;

  // Gives the id of the row that carries the write (for a note save merged
  // into an unsent save of the same note, that save's id). `cacheValues` are
  // stored in kv together with the row.
  QCoro::Task<QString> queueApiWrite(QString label, QString method, QString path,
                                     std::optional<QString> projectId, std::optional<Json> body,
                                     std::optional<Json> query, std::optional<qint64> paperId,
                                     QHash<QString, QString> cacheValues);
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

  // Larger PDFs are refused before they are read, whichever road they came by.
  static constexpr qint64 maximumCaptureBytes = 256LL * 1024 * 1024;
  static constexpr char captureTooLargeMessage[] = "The PDF is larger than 256 MB.";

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

 private:
  // Flushes with `afterQueue` set when the service is reachable, so the row
  // just stored normally leaves at once.
  QCoro::Task<> flushIfOnline();
  // The mark as stored here, once no write of it is being sent.
  QCoro::Task<AnnotationMark> settledAnnotation(AnnotationMark mark);
  // Whether an annotation write of the mark was handed to sending and waits
  // for its answer.
  QCoro::Task<bool> annotationBeingSent(QString clientKey, QString annotationId);
  // Stores the capture's row unless the stored copy no longer matches what
  // the caller watched; gives whether it was queued and whether the source
  // changed.
  struct CaptureRow {
    bool queued = false;
    bool sourceChanged = false;
  };
  QCoro::Task<CaptureRow> storeCaptureRow(QString rowId, PendingCapture capture,
                                          std::optional<qint64> folderId, QString projectId,
                                          std::optional<QString> storedPath,
                                          std::optional<QString> storedDigest, CaptureOptions options,
                                          qint64 accountGeneration);

  // In order: what the queue works with.
  SyncContext& _context;
  OutboxFlusher& _flusher;
  NoteOutbox& _noteOutbox;
};

}  // namespace quorvel
