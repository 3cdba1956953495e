/*
 * Turns edits into rows of the local outbox and then tries to send them. A queueing method notes
 * the account generation before its first wait, builds a QueuedWrite, stores it in one transaction
 * with the local changes that belong to it, and flushes if online; queueNoteWrite leaves the
 * storing to NoteOutbox. The generation is checked again along the way, because the account can
 * change while a coroutine waits. Changes to an existing annotation first pass through
 * settledAnnotation, so that they build on the stored record and not on a row still being sent. An
 * empty result from guarded or awaitFor ends the method at once, without touching the queue again.
 */
#include "services/write_queue.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

#include "data/api_client.h"
#include "data/api_paths.h"
#include "data/store/background_task.h"
#include "data/store/local_store.h"
#include "data/store/local_store_sync.h"
#include "data/store/store_json.h"
#include "models/annotation_mark.h"
#include "models/json_helpers.h"
#include "models/offline_scope.h"
#include "models/queued_write.h"
#include "services/local_error_log.h"
#include "services/note_outbox.h"
#include "services/outbox_flusher.h"
#include "services/sync_context.h"

namespace quorvel {

using store::member;
using store::utf8;

namespace {

// The kind of the record in the local store. QueuedWrite::kAnnotation is the kind of the outbox
// row, and the two are used side by side below.
const QString kAnnotationKind = QStringLiteral("annotation");

// True for a PATCH of exactly one segment after /notes/: "/notes/42" matches, while
// "/notes/42/tags" and "/notes/" do not. queueApiWrite sends matching writes through the merging
// path.
bool isNoteSaveRequest(const QString& method, const QString& path) {
  static const QRegularExpression notePath(QStringLiteral("^/notes/[^/]+$"));
  return method == QLatin1String("PATCH") && notePath.match(path).hasMatch();
}

// What the capture check reads of a file before anything is copied: its
// size and its first five bytes, off the event loop.
struct CaptureFile {
  // Set only once five bytes were really read. The size can be known while this is false: a 3-byte
  // file gives size 3 and readable false.
  bool readable = false;
  qint64 size = 0;
  QByteArray start;
};

// A file that cannot be opened comes back with the defaults, size 0 and not readable, so a failure
// here is a result for queueCapture to interpret and not an exception.
CaptureFile lookAtCaptureFile(const QString& path) {
  CaptureFile file;
  QFile source(path);
  if (!source.open(QIODevice::ReadOnly)) return file;
  file.size = source.size();
  if (file.size < 5) return file;
  file.start = source.read(5);
  file.readable = file.start.size() == 5;
  return file;
}

// The path is taken by value and copied again into the lambda, so the background work holds its
// own string whatever becomes of the caller's.
QCoro::Task<CaptureFile> lookAtCaptureFileOffLoop(QString path) {
  auto look = [path] { return lookAtCaptureFile(path); };
  CaptureFile file = co_await runInBackground(std::move(look));
  co_return file;
}

// Runs the caller's hook inside a coroutine, so that a failure while making
// its task is caught like a failure while awaiting it.
QCoro::Task<> runHook(std::function<QCoro::Task<>()> hook) { co_await hook(); }

}  // namespace

WriteQueue::WriteQueue(SyncContext& context, OutboxFlusher& flusher, NoteOutbox& noteOutbox)
    : _context(context), _flusher(flusher), _noteOutbox(noteOutbox) {}

WriteQueue::~WriteQueue() = default;

// Being offline is no error: the rows stay in the outbox for a later flush. An exception from the
// flush is not caught here, so a caller can see a throw although its row is already stored.
QCoro::Task<> WriteQueue::flushIfOnline() {
  const OwnerGuard guard(this);
  const auto online = co_await guarded(guard, _context.isOnline());
  if (!online || !*online) co_return;
  const auto flushed = co_await guarded(guard, _flusher.flush(true));
  (void)flushed;
}

// Returns the id of the row that carries the write. That is this write's own id, or the id
// enqueueNoteSave gives back when the save went into another row. The result is empty when the
// wait was cut short by the guard.
QCoro::Task<QString> WriteQueue::queueApiWrite(QString label, QString method, QString path,
                                               std::optional<QString> projectId, std::optional<Json> body,
                                               std::optional<Json> query, std::optional<qint64> paperId,
                                               QHash<QString, QString> cacheValues) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 generation = _context.accountGeneration();

  QueuedWrite write;
  write.id = QStringLiteral("desktop-write-") + _context.newUuid();
  write.kind = QueuedWrite::kApi;
  write.projectId = projectId;
  write.paperId = paperId;
  write.payload = QueuedWrite::apiPayload(method, path, body, query, label);
  QString carrierId = write.id;

  if (isNoteSaveRequest(method, path)) {
    // A save of the same note waiting for an answer decides whether this one merges.
    const auto joined = co_await guarded(guard, _flusher.join());
    // The join is a wait, so the account is checked again before anything is written to the store.
    if (!joined) co_return QString();
    _context.requireAccount(generation);
    const auto merged = co_await guarded(guard, store.enqueueNoteSave(write));
    if (!merged) co_return QString();
    // Two optionals are nested here. The outer one, from guarded, was tested above; the inner one
    // is empty when the store could not take the save, which is what the next step tries to
    // resolve.
    std::optional<QString> carried = *merged;
    if (!carried) {
      const auto online = co_await guarded(guard, _context.isOnline());
      if (!online) co_return QString();
      // A flush may settle the save that stands in the way, so the same write, with the same id,
      // is offered once more afterwards. Offline there is nothing to settle it with, and the code
      // falls through to the exception below.
      if (*online) {
        const auto flushed = co_await guarded(guard, _flusher.flush());
        if (!flushed) co_return QString();
        _context.requireAccount(generation);
        const auto mergedAfterFlush = co_await guarded(guard, store.enqueueNoteSave(write));
        if (!mergedAfterFlush) co_return QString();
        carried = *mergedAfterFlush;
      }
    }
    if (!carried) {
      throw ApiException(QStringLiteral(
          "This note has a save waiting for acknowledgement. Reconnect and sync before saving it again."));
    }
    carrierId = *carried;
  } else {
    // The body captures copies and a plain pointer to the store, not references to this frame's
    // locals. The cache values and the row share one transaction, so the cached state and the
    // write that explains it are stored together.
    LocalStore* target = &store;
    auto storeRow = [target, generation, write, cacheValues](Transaction& transaction) -> QCoro::Task<> {
      target->requireAccountGeneration(generation);
      for (auto value = cacheValues.cbegin(); value != cacheValues.cend(); ++value) {
        co_await target->setValueIn(transaction, value.key(), value.value());
      }
      // Writing the values awaits, so the account is checked a second time before the row goes in.
      target->requireAccountGeneration(generation);
      co_await target->enqueue(write, &transaction);
    };
    const auto stored = co_await guarded(guard, store.transaction(std::move(storeRow)));
    if (!stored) co_return QString();
  }

  _context.requireAccount(generation);
  const auto flushed = co_await guarded(guard, flushIfOnline());
  if (!flushed) co_return QString();
  co_return carrierId;
}

// Stores a new mark twice over: as a local record to show at once, and as a "create" row to send.
// One client id ties them together, serving as the record's id, as client_id in both, and as the
// tail of the row's id.
QCoro::Task<QString> WriteQueue::queueAnnotation(std::optional<QString> authorId, Json data, qint64 paperId,
                                                 QString projectId) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 generation = _context.accountGeneration();
  const QString clientId = _context.newUuid();
  const std::string now = utf8(LocalStore::storedTime(_context.api().clock().now()));

  // The caller's fields go in first and the fixed ones after them, so an id or version inside data
  // is overwritten in the local record. The payload further down takes data as it came.
  Json local = objectOr(data);
  local["id"] = utf8(clientId);
  local["client_id"] = utf8(clientId);
  local["paper_id"] = paperId;
  local["project_id"] = utf8(projectId);
  local["author_name"] = "You";
  if (authorId) local["author_id"] = utf8(*authorId);
  local["is_mine"] = true;
  local["version"] = 1;
  // A mark made again (an undone erase) carries its discussion; a new one
  // starts with none.
  const auto replies = local.find("replies");
  if (replies == local.end() || !replies->is_array()) local["replies"] = Json::array();
  local["created_at"] = now;
  local["updated_at"] = now;
  local["edited_at"] = now;
  local["queued"] = true;

  QueuedWrite write;
  // queueAnnotationDelete rebuilds this id from the mark's client key to find the creation again.
  // With client id "c1" both must give "annotation-c1", so the prefix has to change in both places
  // or in neither.
  write.id = QStringLiteral("annotation-") + clientId;
  write.kind = QueuedWrite::kAnnotation;
  write.projectId = projectId;
  write.paperId = paperId;
  write.payload = Json::object();
  write.payload["client_id"] = utf8(clientId);
  write.payload["op"] = "create";
  write.payload["edited_at"] = now;
  write.payload["data"] = data;

  LocalStore* target = &store;
  auto body = [target, generation, clientId, local, write, paperId,
               projectId](Transaction& transaction) -> QCoro::Task<> {
    target->requireAccountGeneration(generation);
    RecordOptions options;
    options.paperId = paperId;
    options.projectId = projectId;
    // Handing over the open transaction puts the record and the row in the same one, so a mark is
    // not shown as queued without a row that will send it.
    options.transaction = &transaction;
    co_await target->upsertRecord(kAnnotationKind, clientId, local, options);
    co_await target->enqueue(write, &transaction);
  };
  const auto stored = co_await guarded(guard, store.transaction(std::move(body)));
  if (!stored) co_return QString();

  const auto flushed = co_await guarded(guard, flushIfOnline());
  if (!flushed) co_return QString();
  co_return clientId;
}

// Tries to fold the edit into a write already waiting for this mark, and queues an "update" row of
// its own only when the store reports that nothing took it.
QCoro::Task<> WriteQueue::queueAnnotationUpdate(AnnotationMark mark, Json data) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 generation = _context.accountGeneration();
  // Read before the waits below, so edited_at tells when the edit was made and not when earlier
  // writes had settled.
  const QString now = LocalStore::storedTime(_context.api().clock().now());
  const auto settledRead = co_await guarded(guard, settledAnnotation(std::move(mark)));
  if (!settledRead) co_return;
  const AnnotationMark& settled = *settledRead;
  _context.requireAccount(generation);

  // A mark without a client id is looked up under its plain id, the same fallback that
  // settledAnnotation and the delete use.
  const QString clientKey = settled.clientId().value_or(settled.id());
  const auto folded =
      co_await guarded(guard, store.patchPendingAnnotation(clientKey, data, now, settled.id()));
  if (!folded) co_return;
  if (!*folded) {
    // The conditional yields a temporary, and binding it to a const reference keeps it alive to
    // the end of this block.
    const Json& stored = settled.raw() ? *settled.raw() : Json::object();
    const std::optional<QString> projectId = jsonString(member(stored, "project_id"));
    QueuedWrite write;
    write.id = QStringLiteral("annotation-edit-") + _context.newUuid();
    write.kind = QueuedWrite::kAnnotation;
    write.projectId = projectId;
    write.paperId = settled.paperId();
    write.payload = Json::object();
    // This id is new and names the edit, not the mark; annotation_id names the mark.
    // annotationBeingSent therefore has to compare both fields to recognise creations as well as
    // edits.
    write.payload["client_id"] = utf8(_context.newUuid());
    write.payload["annotation_id"] = utf8(settled.id());
    write.payload["base_version"] = settled.baseVersion();
    write.payload["op"] = "update";
    write.payload["edited_at"] = utf8(now);
    write.payload["data"] = data;

    // The local record is the stored one with the edit's top-level keys laid over it. Stored
    // {"color":"red","text":"a"} with data {"text":"b"} becomes {"color":"red","text":"b"}, plus
    // the queued flag and the new times. A nested object is replaced whole, not merged.
    Json local = objectOr(stored);
    if (data.is_object()) {
      for (const auto& [key, value] : data.items()) local[key] = value;
    }
    local["queued"] = true;
    local["updated_at"] = utf8(now);
    local["edited_at"] = utf8(now);

    LocalStore* target = &store;
    const QString annotationId = settled.id();
    const qint64 paperId = settled.paperId();
    auto body = [target, generation, write, local, annotationId, paperId,
                 projectId](Transaction& transaction) -> QCoro::Task<> {
      target->requireAccountGeneration(generation);
      co_await target->enqueue(write, &transaction);
      RecordOptions options;
      options.paperId = paperId;
      options.projectId = projectId;
      options.transaction = &transaction;
      co_await target->upsertRecord(kAnnotationKind, annotationId, local, options);
    };
    const auto queued = co_await guarded(guard, store.transaction(std::move(body)));
    if (!queued) co_return;
  }

  const auto flushed = co_await guarded(guard, flushIfOnline());
  (void)flushed;
}

// Either takes back a creation that was not yet attempted, which leaves nothing to send, or
// removes the local record and queues a "delete" row for the mark.
QCoro::Task<> WriteQueue::queueAnnotationDelete(AnnotationMark mark) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 generation = _context.accountGeneration();
  const auto settledRead = co_await guarded(guard, settledAnnotation(std::move(mark)));
  if (!settledRead) co_return;
  const AnnotationMark& settled = *settledRead;
  _context.requireAccount(generation);

  const QString clientKey = settled.clientId().value_or(settled.id());
  const QString annotationId = settled.id();
  // The row id that queueAnnotation gave the creation: client key "c1" gives "annotation-c1".
  const QString createId = QStringLiteral("annotation-") + clientKey;
  LocalStore* target = &store;

  // A mark whose creation never left this computer is simply forgotten.
  auto dropCreation = [target, generation, createId, annotationId](SqlConnection& connection) {
    target->requireAccountGeneration(generation);
    // Testing and deleting the row in the same transaction as the record leaves no gap in which a
    // flush could start sending the creation. False means there was no such row to drop, and the
    // record is left for the second transaction.
    if (!store::deleteUnattemptedWrite(connection, createId)) return false;
    store::deleteRecord(connection, kAnnotationKind, annotationId);
    return true;
  };
  const auto dropped = co_await guarded(guard, store.database().runInTransaction(std::move(dropCreation)));
  // Two outcomes end here: the guard cut the wait short, or the creation was dropped and no
  // request is needed.
  if (!dropped || *dropped) co_return;

  const Json& stored = settled.raw() ? *settled.raw() : Json::object();
  QueuedWrite write;
  write.id = QStringLiteral("annotation-delete-") + _context.newUuid();
  write.kind = QueuedWrite::kAnnotation;
  write.projectId = jsonString(member(stored, "project_id"));
  write.paperId = settled.paperId();
  write.payload = Json::object();
  write.payload["client_id"] = utf8(_context.newUuid());
  write.payload["annotation_id"] = utf8(annotationId);
  write.payload["base_version"] = settled.baseVersion();
  write.payload["op"] = "delete";

  auto body = [target, generation, write, annotationId](Transaction& transaction) -> QCoro::Task<> {
    target->requireAccountGeneration(generation);
    co_await target->enqueue(write, &transaction);
    // The record goes as soon as the row is stored, so the mark disappears locally even while the
    // deletion waits for a connection.
    co_await target->removeRecord(kAnnotationKind, annotationId, &transaction);
  };
  const auto queued = co_await guarded(guard, store.transaction(std::move(body)));
  if (!queued) co_return;

  const auto flushed = co_await guarded(guard, flushIfOnline());
  (void)flushed;
}

// True if some annotation row for this mark has been attempted and is still in the outbox. A
// creation matches by client_id; an edit or deletion matches by annotation_id, since its client_id
// is one of its own.
QCoro::Task<bool> WriteQueue::annotationBeingSent(QString clientKey, QString annotationId) {
  // Only the store is read, and nothing of the queue is touched after the wait.
  const QList<QueuedWrite> rows = co_await _context.store().outbox();
  for (const auto& row : rows) {
    // Rows with no attempts do not count as busy: their content can still be patched or dropped
    // locally.
    if (row.kind != QueuedWrite::kAnnotation || row.attempts <= 0) continue;
    const auto client = jsonString(member(row.payload, "client_id"));
    const auto annotation = jsonString(member(row.payload, "annotation_id"));
    if ((client && *client == clientKey) || (annotation && *annotation == annotationId)) co_return true;
  }
  co_return false;
}

// Gives the stored state of a mark once no attempted write for it remains, and throws if one does.
// When a wait is cut short it returns the mark it was given; the callers' own guards then decide
// whether to go on.
QCoro::Task<AnnotationMark> WriteQueue::settledAnnotation(AnnotationMark mark) {
  const OwnerGuard guard(this);
  const qint64 tokenGeneration = _context.tokenGeneration();
  const auto joined = co_await guarded(guard, _flusher.join());
  if (!joined) co_return mark;

  const QString clientKey = mark.clientId().value_or(mark.id());
  const QString annotationId = mark.id();
  const auto firstLook = co_await guarded(guard, annotationBeingSent(clientKey, annotationId));
  if (!firstLook) co_return mark;
  bool busy = *firstLook;
  // One flush is tried when online, followed by a second look. Offline, busy stays true and the
  // edit is refused below.
  if (busy) {
    const auto online = co_await guarded(guard, _context.isOnline());
    if (!online) co_return mark;
    if (*online) {
      const auto flushed = co_await guarded(guard, _flusher.flush());
      if (!flushed) co_return mark;
      const auto secondLook = co_await guarded(guard, annotationBeingSent(clientKey, annotationId));
      if (!secondLook) co_return mark;
      busy = *secondLook;
    }
  }
  // Compared with the value taken before the first wait, so a change of token during the join or
  // the flush is noticed before the records are read.
  if (_context.tokenMoved(tokenGeneration))
    throw ApiException(QStringLiteral("The account changed before this edit could be saved."));
  if (busy)
    throw ApiException(QStringLiteral("This mark is waiting to finish syncing. Retry before editing it."));

  RecordFilter filter;
  filter.paperId = mark.paperId();
  const auto records = co_await guarded(guard, _context.store().records(kAnnotationKind, filter));
  if (!records) co_return mark;
  for (const auto& record : *records) {
    const auto id = jsonString(member(*record, "id"));
    const auto client = jsonString(member(*record, "client_id"));
    // Either id is enough. A mark made by queueAnnotation starts with its client id as its id, so
    // a caller may still hold that one after the stored record has received another, and client_id
    // then finds it.
    if ((id && *id == annotationId) || (client && *client == clientKey))
      co_return AnnotationMark::fromJson(record);
  }
  // With no stored record left to match, the caller's copy is the best there is.
  co_return mark;
}

// Queues a note write through NoteOutbox, flushes, and returns the note as stored afterwards. Cut
// short before queueing has finished it returns an empty Json; after that it returns the queued
// record, since the write is already kept.
QCoro::Task<Json> WriteQueue::queueNoteWrite(bool autosave, Json body, QString kind, QString label,
                                             QString method, QString path, QString projectId,
                                             std::optional<Json> current, std::optional<QString> recordId) {
  const OwnerGuard guard(this);
  const qint64 generation = _context.accountGeneration();
  const qint64 tokenGeneration = _context.tokenGeneration();
  // Run after the waits, at three points: before queueing, before flushing and before reading
  // back. It covers the account and the token, which are counted separately.
  const auto check = [this, generation, tokenGeneration] {
    _context.requireAccount(generation);
    if (_context.tokenMoved(tokenGeneration))
      throw ApiException(QStringLiteral("The account changed before this note could be saved."));
  };
  if (autosave) {
    const auto joined = co_await guarded(guard, _flusher.join());
    if (!joined) co_return Json();
  }
  check();
  const auto queued =
      co_await guarded(guard, _noteOutbox.queue(autosave, std::move(body), kind, std::move(label),
                                                std::move(method), std::move(path), std::move(projectId),
                                                std::move(current), std::move(recordId)));
  if (!queued) co_return Json();
  const Json& record = *queued;
  check();
  const auto flushed = co_await guarded(guard, flushIfOnline());
  if (!flushed) co_return record;
  check();
  // The flush may have changed the stored note, so it is read again by its id. The queued record
  // stands in if the read finds none.
  const QString id = jsonString(member(record, "id")).value_or(QString());
  const auto stored = co_await guarded(guard, _noteOutbox.read(kind, id));
  if (!stored) co_return record;
  co_return stored->value_or(record);
}

// Not a coroutine itself: it passes on the store's task, with the bytes moved into it.
QCoro::Task<QString> WriteQueue::prepareCaptureFile(QByteArray bytes) {
  return _context.store().writeProtectedFile(QStringLiteral("queued-capture"), std::move(bytes));
}

// Stores the capture's row, with three quiet outcomes: queued, sourceChanged, or neither when
// canQueue declined. It does not delete the prepared copy in any of them; queueCapture does that.
QCoro::Task<WriteQueue::CaptureRow> WriteQueue::storeCaptureRow(QString rowId, PendingCapture capture,
                                                                std::optional<qint64> folderId,
                                                                QString projectId,
                                                                std::optional<QString> storedPath,
                                                                std::optional<QString> storedDigest,
                                                                CaptureOptions options, qint64 generation) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  CaptureRow result;
  if (options.expectedFileSha256) {
    _context.requireAccount(generation);
    if (!storedPath || !storedDigest)
      throw std::invalid_argument("A watched fingerprint requires a prepared PDF.");
    // The digests are compared as text, case included. The byte-snapshot path makes lowercase hex,
    // so an expected "AB12" would differ from a stored "ab12" and count as a changed source.
    result.sourceChanged = *storedDigest != *options.expectedFileSha256;
  }
  if (result.sourceChanged) co_return result;

  QueuedWrite write;
  write.id = rowId;
  write.kind = QueuedWrite::kCapture;
  write.projectId = projectId;
  write.payload = QueuedWrite::capturePayload(capture.input, folderId, options.intoInbox, storedPath);
  LocalStore* target = &store;
  std::function<bool()> canQueue = options.canQueue;
  auto body = [target, generation, write, canQueue](Transaction& transaction) -> QCoro::Task<bool> {
    target->requireAccountGeneration(generation);
    // Asked inside the transaction, right before the row is added, so the answer is as fresh as
    // possible. An empty function means there is no condition.
    if (canQueue && !canQueue()) co_return false;
    co_await target->enqueue(write, &transaction);
    co_return true;
  };
  const auto queued = co_await guarded(guard, store.transaction(std::move(body)));
  if (!queued) co_return result;
  result.queued = *queued;
  co_return result;
}

// Returns true once the row is stored, even if it could not be sent yet, and false if nothing was
// queued. A file that fails the checks, a failed flush or a refused capture is reported by an
// exception.
QCoro::Task<bool> WriteQueue::queueCapture(PendingCapture capture, std::optional<qint64> folderId,
                                           QString projectId, CaptureOptions options) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 generation = _context.accountGeneration();
  // Asked before the file is read or copied, so a project that does not permit imports costs no
  // disk work.
  _context.api().ensureAllowed(QStringLiteral("/projects/") + pathSegment(projectId) +
                               QStringLiteral("/papers/import"));
  if (options.fileBytes && !capture.filePath)
    throw std::invalid_argument("A PDF byte snapshot requires a source path");

  const auto unreadable = [] { return ApiException(QStringLiteral("The selected PDF could not be read.")); };
  const auto notPdf = [] { return ApiException(QStringLiteral("The selected file is not a PDF.")); };
  const auto tooLarge = [] { return ApiException(QString::fromLatin1(captureTooLargeMessage)); };
  std::optional<QString> storedPath;
  std::optional<QString> storedDigest;
  if (capture.filePath && options.fileBytes) {
    const QByteArray& bytes = *options.fileBytes;
    if (bytes.size() > maximumCaptureBytes) throw tooLarge();
    if (bytes.size() < minimumCaptureBytes) throw unreadable();
    if (!bytes.startsWith("%PDF-")) throw notPdf();
    // The digest is used only for the comparison in storeCaptureRow, so it is not computed when
    // there is nothing to compare with.
    if (options.expectedFileSha256) {
      storedDigest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    const auto prepared = co_await guarded(guard, prepareCaptureFile(bytes));
    if (!prepared) co_return false;
    storedPath = *prepared;
  } else if (capture.filePath) {
    // Its size and signature first, so a file above the cap (a disk image
    // named .pdf) is refused before a byte of it is copied; then the copy is
    // streamed into the protected file, never held whole.
    const auto file = co_await guarded(guard, lookAtCaptureFileOffLoop(*capture.filePath));
    if (!file) co_return false;
    // Size is tested before readability because it is known even if the five-byte read failed. A
    // file of fewer than five bytes is not readable and stops at the next line, before its empty
    // start could be taken for a wrong signature.
    if (file->size > maximumCaptureBytes) throw tooLarge();
    if (!file->readable) throw unreadable();
    if (file->start != "%PDF-") throw notPdf();
    if (file->size < minimumCaptureBytes) throw unreadable();
    std::optional<LocalStore::ProtectedCopy> copy;
    try {
      // The cap is passed again because the file can grow between the first look and the copy. The
      // caught exception becomes the same message as the earlier size check.
      copy = co_await guarded(guard, store.protectFileCopy(QStringLiteral("queued-capture"),
                                                           *capture.filePath, maximumCaptureBytes));
    } catch (const ProtectedCopyTooLarge&) {
      throw tooLarge();
    }
    if (!copy) co_return false;
    storedPath = copy->path;
    storedDigest = copy->sha256;
    // What was copied is what will be sent: the file may have changed since
    // the first look.
    if (copy->size < minimumCaptureBytes || copy->start != "%PDF-") {
      // The copy is deleted before throwing, as no row refers to it yet and nothing later in this
      // method would remove it.
      const auto removed = co_await guarded(guard, store.deleteProtectedFile(copy->path));
      if (!removed) co_return false;
      if (copy->size < minimumCaptureBytes) throw unreadable();
      throw notPdf();
    }
  }

  const QString rowId = QStringLiteral("mobile-capture-") + _context.newUuid();
  // Once a copy is stored, every failure below removes it again.
  const auto stored = co_await awaitFor(
      guard,
      storeCaptureRow(rowId, capture, folderId, projectId, storedPath, storedDigest, options, generation));
  if (!stored) co_return false;
  // ok() is tested first, since value() has meaning only for a task that succeeded.
  if (!stored->ok() || !stored->value().queued) {
    if (storedPath) {
      const auto removed = co_await guarded(guard, store.deleteProtectedFile(*storedPath));
      if (!removed) co_return false;
    }
    // Rethrown only after the cleanup, and before value() is read on the next line. A row declined
    // by canQueue passes both lines and simply gives false.
    stored->rethrowIfFailed();
    if (stored->value().sourceChanged && options.onSourceChanged) options.onSourceChanged();
    co_return false;
  }

  if (options.onQueued) {
    // Its failure is only logged: the capture is queued either way.
    const auto ran = co_await awaitFor(guard, runHook(options.onQueued));
    // From here on an early return gives true, because the row is stored and will be sent by a
    // later flush.
    if (!ran) co_return true;
    if (!ran->ok()) logControllerError(ran->error());
  }

  const auto online = co_await guarded(guard, _context.isOnline());
  if (!online) co_return true;
  if (*online) {
    // The watch is set before the flush, so that a refusal of this row during it can be collected
    // by takeCaptureFailure afterwards.
    _flusher.watchCapture(rowId);
    const auto flushed = co_await awaitFor(guard, _flusher.flush(true));
    if (!flushed) co_return true;
    if (!flushed->ok()) {
      // The flush itself failed, which says nothing about this capture: the watch is dropped, the
      // row and its file stay queued, and the caller gets the error.
      _flusher.forgetCapture(rowId);
      flushed->rethrowIfFailed();
    }
    const std::optional<ApiException> refusal = _flusher.takeCaptureFailure(rowId);
    if (refusal) {
      // A refused capture would be refused again, so it leaves the outbox. The row goes before the
      // file, so that no row is left pointing at a deleted copy if the method ends in between.
      const auto completed = co_await guarded(guard, store.completeWrite(rowId));
      if (!completed) co_return true;
      if (storedPath) {
        const auto removed = co_await guarded(guard, store.deleteProtectedFile(*storedPath));
        if (!removed) co_return true;
      }
      throw *refusal;
    }
  }
  co_return true;
}

}  // namespace quorvel
