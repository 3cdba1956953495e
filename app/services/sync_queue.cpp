// The queueing side of the sync engine: every change made on this computer
// becomes an outbox row together with the local copy that shows it at once,
// and is then sent by the shared outbox flush when the service is reachable.

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <stdexcept>

#include "data/api_client.h"
#include "data/api_paths.h"
#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "data/store/store_json.h"
#include "models/annotation_mark.h"
#include "models/json_helpers.h"
#include "models/offline_scope.h"
#include "models/queued_write.h"
#include "services/local_error_log.h"
#include "services/note_outbox.h"
#include "services/sync_service.h"

namespace quorvel {

using store::member;
using store::utf8;

namespace {

// Stored marks are written, looked up and removed under this kind, in the raw SQL of the delete as
// well, so a changed value would orphan the records already on disk.
const QString kAnnotationKind = QStringLiteral("annotation");

// Only a PATCH on one whole note counts: /notes/n1 matches, while /notes/n1/links or a POST does
// not. The answer selects the merging branch of queueApiWrite.
bool isNoteSave(const QString& method, const QString& path) {
  static const QRegularExpression notePath(QStringLiteral("^/notes/[^/]+$"));
  return method == QLatin1String("PATCH") && notePath.match(path).hasMatch();
}

// What the capture check reads of a file, off the event loop.
struct CaptureFile {
  // False until the opening bytes have been read in full, so a caller tests it before looking at
  // the other two fields.
  bool readable = false;
  QByteArray start;  // the first five bytes, read alone
  QByteArray bytes;  // the whole file, when asked for
};

// Runs on a worker thread, so it touches no service state and reports a failure through the result
// instead of throwing.
CaptureFile readCaptureFile(const QString& path, bool whole) {
  CaptureFile file;
  QFile source(path);
  if (!source.open(QIODevice::ReadOnly) || source.size() < 5) return file;
  file.start = source.read(5);
  file.readable = file.start.size() == 5;
  if (whole && file.readable) {
    // The first read left the position at 5; without the rewind the bytes would lack the signature
    // that queueCapture tests again.
    source.seek(0);
    file.bytes = source.readAll();
  }
  return file;
}

// Lets a local copy take named fields even when the caller's data is null or an array; the
// outgoing payload still carries the data as given.
Json objectOr(const Json& value) { return value.is_object() ? value : Json::object(); }

}  // namespace

// Returns the id of the row that carries the write. For a note save this can be an earlier row
// that absorbed the new body, so callers must not assume a fresh id.
QCoro::Task<QString> SyncService::queueApiWrite(QString label, QString method, QString path,
                                                std::optional<QString> projectId, std::optional<Json> body,
                                                std::optional<Json> query, std::optional<qint64> paperId,
                                                QHash<QString, QString> cacheValues) {
  // The service can be destroyed while this coroutine is suspended. The requireAlive call after an
  // await stops it before a member is touched again, and new awaits need the same call.
  QPointer<SyncService> self(this);
  // Taken before the first await, so that a change made under one account is refused if the
  // account data has been replaced by the time it is stored.
  const qint64 generation = _store.accountGeneration();

  QueuedWrite write;
  write.id = QStringLiteral("desktop-write-") + newUuid();
  write.kind = QueuedWrite::kApi;
  write.projectId = projectId;
  write.paperId = paperId;
  write.payload = QueuedWrite::apiPayload(method, path, body, query, label);
  QString carrierId = write.id;

  if (isNoteSave(method, path)) {
    // A save of the same note waiting for an answer decides whether this one merges.
    if (_runningFlush) {
      auto running = _runningFlush->result();
      co_await running;
      requireAlive(self);
    }
    _store.requireAccountGeneration(generation);
    // An empty result means that an earlier save of this note has already been attempted and its
    // outcome is unknown, so the new body can be neither merged into it nor queued behind it.
    std::optional<QString> carried = co_await _store.enqueueNoteSave(write);
    requireAlive(self);
    if (!carried) {
      const bool online = co_await isOnline();
      requireAlive(self);
      if (online) {
        // A flush may settle the blocking save, which is why the merge is tried once more. The
        // generation is checked again because the account may have changed during the send.
        co_await _flushOutbox();
        requireAlive(self);
        _store.requireAccountGeneration(generation);
        carried = co_await _store.enqueueNoteSave(write);
        requireAlive(self);
      }
    }
    if (!carried) {
      throw ApiException(QStringLiteral(
          "This note has a save waiting for acknowledgement. Reconnect and sync before saving it again."));
    }
    carrierId = *carried;
  } else {
    LocalStore* store = &_store;
    // Captures copies and the store pointer instead of references to locals. Cache values and row
    // share one transaction, so an exception from either leaves neither behind.
    auto storeRow = [store, generation, write, cacheValues](Transaction& transaction) -> QCoro::Task<> {
      store->requireAccountGeneration(generation);
      for (auto value = cacheValues.cbegin(); value != cacheValues.cend(); ++value) {
        co_await store->setValueIn(transaction, value.key(), value.value());
      }
      // The awaits of the loop above give an account change room to happen, hence a second check
      // just before the row is written.
      store->requireAccountGeneration(generation);
      co_await store->enqueue(write, &transaction);
    };
    co_await _store.transaction(std::move(storeRow));
    requireAlive(self);
  }

  _store.requireAccountGeneration(generation);
  const bool online = co_await isOnline();
  requireAlive(self);
  if (online) {
    co_await _flushOutbox(true);
    requireAlive(self);
  }
  co_return carrierId;
}

// Stores a new mark and its outbox row together and returns the client id, which is also the key
// of the local record until the service assigns its own.
QCoro::Task<QString> SyncService::queueAnnotation(std::optional<QString> authorId, Json data, qint64 paperId,
                                                  QString projectId) {
  QPointer<SyncService> self(this);
  const qint64 generation = _store.accountGeneration();
  const QString clientId = newUuid();
  const std::string now = utf8(LocalStore::storedTime(_api.clock().now()));

  Json local = objectOr(data);
  // These assignments come after the caller's data and so win over it: data holding "id": "x"
  // still gives a local record with the new client id.
  local["id"] = utf8(clientId);
  local["client_id"] = utf8(clientId);
  local["paper_id"] = paperId;
  local["project_id"] = utf8(projectId);
  local["author_name"] = "You";
  if (authorId) local["author_id"] = utf8(*authorId);
  local["is_mine"] = true;
  local["version"] = 1;
  local["replies"] = Json::array();
  local["created_at"] = now;
  local["updated_at"] = now;
  local["edited_at"] = now;
  local["queued"] = true;

  QueuedWrite write;
  // queueAnnotationDelete rebuilds this id from the mark's client id to find a creation that was
  // not sent yet, so the two prefixes must stay equal.
  write.id = QStringLiteral("annotation-") + clientId;
  write.kind = QueuedWrite::kAnnotation;
  write.projectId = projectId;
  write.paperId = paperId;
  write.payload = Json::object();
  write.payload["client_id"] = utf8(clientId);
  write.payload["op"] = "create";
  write.payload["edited_at"] = now;
  write.payload["data"] = data;

  LocalStore* store = &_store;
  auto body = [store, generation, clientId, local, write, paperId,
               projectId](Transaction& transaction) -> QCoro::Task<> {
    store->requireAccountGeneration(generation);
    RecordOptions options;
    options.paperId = paperId;
    options.projectId = projectId;
    options.transaction = &transaction;
    co_await store->upsertRecord(kAnnotationKind, clientId, local, options);
    co_await store->enqueue(write, &transaction);
  };
  co_await _store.transaction(std::move(body));
  requireAlive(self);

  const bool online = co_await isOnline();
  requireAlive(self);
  if (online) {
    co_await _flushOutbox(true);
    requireAlive(self);
  }
  co_return clientId;
}

// Folds an edit into a creation that is still unsent, or else queues an update against the version
// the mark is based on. Both ways the local copy shows the edit at once.
QCoro::Task<> SyncService::queueAnnotationUpdate(AnnotationMark mark, Json data) {
  QPointer<SyncService> self(this);
  const qint64 generation = _store.accountGeneration();
  // Read before the wait below, so the edit carries the moment it was made and not the moment a
  // running flush ended.
  const QString now = LocalStore::storedTime(_api.clock().now());
  AnnotationMark settled = co_await _settledAnnotation(std::move(mark));
  requireAlive(self);
  _store.requireAccountGeneration(generation);

  // A mark without a client id is looked up by its own id instead.
  const QString clientKey = settled.clientId().value_or(settled.id());
  // True means that the pending creation now holds the new data, so no second row is needed. With
  // body "a" waiting and an edit to "b", the single creation row sends "b".
  const bool folded = co_await _store.patchPendingAnnotation(clientKey, data, now, settled.id());
  requireAlive(self);
  if (!folded) {
    const Json& stored = settled.raw() ? *settled.raw() : Json::object();
    const std::optional<QString> projectId = jsonString(member(stored, "project_id"));
    QueuedWrite write;
    write.id = QStringLiteral("annotation-edit-") + newUuid();
    write.kind = QueuedWrite::kAnnotation;
    write.projectId = projectId;
    write.paperId = settled.paperId();
    write.payload = Json::object();
    // A fresh id for this edit, not the client id of the mark. Update and delete rows are
    // therefore recognised by annotation_id in _settledAnnotation.
    write.payload["client_id"] = utf8(newUuid());
    write.payload["annotation_id"] = utf8(settled.id());
    write.payload["base_version"] = settled.baseVersion();
    write.payload["op"] = "update";
    write.payload["edited_at"] = utf8(now);
    write.payload["data"] = data;

    Json local = objectOr(stored);
    if (data.is_object()) {
      // Only the keys named in the edit are replaced; the other stored fields survive. The three
      // fields set afterwards win over the same names in the edit.
      for (const auto& [key, value] : data.items()) local[key] = value;
    }
    local["queued"] = true;
    local["updated_at"] = utf8(now);
    local["edited_at"] = utf8(now);

    LocalStore* store = &_store;
    const QString annotationId = settled.id();
    const qint64 paperId = settled.paperId();
    auto body = [store, generation, write, local, annotationId, paperId,
                 projectId](Transaction& transaction) -> QCoro::Task<> {
      store->requireAccountGeneration(generation);
      co_await store->enqueue(write, &transaction);
      RecordOptions options;
      options.paperId = paperId;
      options.projectId = projectId;
      options.transaction = &transaction;
      co_await store->upsertRecord(kAnnotationKind, annotationId, local, options);
    };
    co_await _store.transaction(std::move(body));
    requireAlive(self);
  }

  const bool online = co_await isOnline();
  requireAlive(self);
  if (online) {
    co_await _flushOutbox(true);
    requireAlive(self);
  }
}

// Either erases a creation that was not attempted, leaving nothing to send, or queues a delete and
// removes the local copy in the same transaction.
QCoro::Task<> SyncService::queueAnnotationDelete(AnnotationMark mark) {
  QPointer<SyncService> self(this);
  const qint64 generation = _store.accountGeneration();
  AnnotationMark settled = co_await _settledAnnotation(std::move(mark));
  requireAlive(self);
  _store.requireAccountGeneration(generation);

  const QString clientKey = settled.clientId().value_or(settled.id());
  const QString annotationId = settled.id();
  const QString createId = QStringLiteral("annotation-") + clientKey;
  LocalStore* store = &_store;

  // A mark whose creation never left this computer is simply forgotten.
  auto dropCreation = [store, generation, createId, annotationId](SqlConnection& connection) {
    store->requireAccountGeneration(generation);
    const auto row =
        connection.queryOne(QStringLiteral("SELECT attempts FROM outbox WHERE id = ?"), {createId});
    // A creation with attempts above 0 may have reached the service, so it cannot just be erased;
    // returning false leads to the queued delete. The count is read in the same transaction that
    // deletes, so no attempt can be recorded in between.
    if (!row || row->integer(0).value_or(0) != 0) return false;
    connection.execute(QStringLiteral("DELETE FROM outbox WHERE id = ?"), {createId});
    connection.execute(QStringLiteral("DELETE FROM records WHERE kind = ? AND id = ?"),
                       {kAnnotationKind, annotationId});
    return true;
  };
  const bool dropped = co_await _store.database().runInTransaction(std::move(dropCreation));
  requireAlive(self);
  if (dropped) co_return;

  const Json& stored = settled.raw() ? *settled.raw() : Json::object();
  QueuedWrite write;
  write.id = QStringLiteral("annotation-delete-") + newUuid();
  write.kind = QueuedWrite::kAnnotation;
  write.projectId = jsonString(member(stored, "project_id"));
  write.paperId = settled.paperId();
  write.payload = Json::object();
  write.payload["client_id"] = utf8(newUuid());
  write.payload["annotation_id"] = utf8(annotationId);
  write.payload["base_version"] = settled.baseVersion();
  write.payload["op"] = "delete";

  auto body = [store, generation, write, annotationId](Transaction& transaction) -> QCoro::Task<> {
    store->requireAccountGeneration(generation);
    co_await store->enqueue(write, &transaction);
    co_await store->removeRecord(kAnnotationKind, annotationId, &transaction);
  };
  co_await _store.transaction(std::move(body));
  requireAlive(self);

  const bool online = co_await isOnline();
  requireAlive(self);
  if (online) {
    co_await _flushOutbox(true);
    requireAlive(self);
  }
}

// Brings a mark to a state that can be edited: it waits for a running flush, tries to clear
// attempted rows of the same mark, then reads the stored copy again. Throws if such a row remains
// or the account changed.
QCoro::Task<AnnotationMark> SyncService::_settledAnnotation(AnnotationMark mark) {
  QPointer<SyncService> self(this);
  const qint64 tokenGeneration = _api.tokenGeneration();
  if (_runningFlush) {
    auto running = _runningFlush->result();
    co_await running;
    requireAlive(self);
  }

  const QString clientKey = mark.clientId().value_or(mark.id());
  const QString annotationId = mark.id();
  auto busyNow = [&]() -> QCoro::Task<bool> {
    const QList<QueuedWrite> rows = co_await _store.outbox();
    for (const auto& row : rows) {
      // Rows with no attempt do not block, since an edit can still fold into them or follow them.
      if (row.kind != QueuedWrite::kAnnotation || row.attempts <= 0) continue;
      const auto client = jsonString(member(row.payload, "client_id"));
      const auto annotation = jsonString(member(row.payload, "annotation_id"));
      // Creations are matched by client_id and carry no annotation_id; later edits and deletes are
      // matched by annotation_id.
      if ((client && *client == clientKey) || (annotation && *annotation == annotationId)) co_return true;
    }
    co_return false;
  };
  bool busy = co_await busyNow();
  requireAlive(self);
  if (busy) {
    const bool online = co_await isOnline();
    requireAlive(self);
    if (online) {
      co_await _flushOutbox();
      requireAlive(self);
      busy = co_await busyNow();
      requireAlive(self);
    }
  }
  // Tested before the busy state, so that after an account change the caller learns of that and is
  // not told to retry.
  if (_api.tokenGeneration() != tokenGeneration)
    throw ApiException(QStringLiteral("The account changed before this edit could be saved."));
  if (busy)
    throw ApiException(QStringLiteral("This mark is waiting to finish syncing. Retry before editing it."));

  RecordFilter filter;
  filter.paperId = mark.paperId();
  const QList<JsonPtr> records = co_await _store.records(kAnnotationKind, filter);
  requireAlive(self);
  // A sync may have replaced the id or version the caller holds. Matching on either id finds the
  // current record, so base_version is taken from it and not from the stale argument.
  for (const auto& record : records) {
    const auto id = jsonString(member(*record, "id"));
    const auto client = jsonString(member(*record, "client_id"));
    if ((id && *id == annotationId) || (client && *client == clientKey))
      co_return AnnotationMark::fromJson(record);
  }
  // With no stored record the caller's own mark is used unchanged.
  co_return mark;
}

// Hands the note to the note outbox, sends when online, and returns the record as it stands
// afterwards, which may already have the service's id.
QCoro::Task<Json> SyncService::queueNoteWrite(bool autosave, Json body, QString kind, QString label,
                                              QString method, QString path, QString projectId,
                                              std::optional<Json> current, std::optional<QString> recordId) {
  QPointer<SyncService> self(this);
  const qint64 generation = _store.accountGeneration();
  const qint64 tokenGeneration = _api.tokenGeneration();
  // Tests both the store's and the API client's generation, and runs again after the waits because
  // either can change while the coroutine is suspended.
  auto check = [&] {
    _store.requireAccountGeneration(generation);
    if (_api.tokenGeneration() != tokenGeneration)
      throw ApiException(QStringLiteral("The account changed before this note could be saved."));
  };
  if (autosave && _runningFlush) {
    auto running = _runningFlush->result();
    co_await running;
    requireAlive(self);
  }
  check();
  Json record = co_await noteOutbox().queue(autosave, std::move(body), kind, std::move(label),
                                            std::move(method), std::move(path), std::move(projectId),
                                            std::move(current), std::move(recordId));
  requireAlive(self);
  check();
  const bool online = co_await isOnline();
  requireAlive(self);
  if (online) {
    co_await _flushOutbox(true);
    requireAlive(self);
  }
  check();
  const QString id = jsonString(member(record, "id")).value_or(QString());
  // Read again because the flush may have changed the record: a note queued under a local- id can
  // come back as n5. If nothing is stored, the record from the queueing is returned.
  std::optional<Json> stored = co_await noteOutbox().read(kind, id);
  requireAlive(self);
  co_return stored.value_or(record);
}

QCoro::Task<QString> SyncService::prepareCaptureFile(QByteArray bytes) {
  co_return co_await _store.writeProtectedFile(QStringLiteral("queued-capture"), std::move(bytes));
}

// Copies a PDF into protected storage, then queues a row that points to the copy. Returns false
// when the source changed or canQueue declined, true once the row is stored, and throws on failure
// or when the service refuses the capture outright.
QCoro::Task<bool> SyncService::queueCapture(PendingCapture capture, std::optional<qint64> folderId,
                                            QString projectId, CaptureOptions options) {
  QPointer<SyncService> self(this);
  const qint64 generation = _store.accountGeneration();
  // Comes first, so that a disallowed import ends before a file is read or copied.
  _api.ensureAllowed(QStringLiteral("/projects/") + pathSegment(projectId) +
                     QStringLiteral("/papers/import"));
  if (options.fileBytes && !capture.filePath)
    throw std::invalid_argument("A PDF byte snapshot requires a source path");

  const auto unreadable = [] { return ApiException(QStringLiteral("The selected PDF could not be read.")); };
  const auto notPdf = [] { return ApiException(QStringLiteral("The selected file is not a PDF.")); };
  std::optional<QString> storedPath;
  if (capture.filePath) {
    QByteArray bytes;
    if (options.fileBytes) {
      bytes = *options.fileBytes;
    } else {
      const QString path = *capture.filePath;
      // Read off the event loop, as a large file would otherwise stall it.
      QFuture<CaptureFile> reading = QtConcurrent::run(readCaptureFile, path, true);
      CaptureFile file = co_await reading;
      requireAlive(self);
      if (!file.readable) throw unreadable();
      if (file.start != "%PDF-") throw notPdf();
      bytes = std::move(file.bytes);
    }
    if (bytes.size() < 5) throw unreadable();
    if (!bytes.startsWith("%PDF-")) throw notPdf();
    storedPath = co_await prepareCaptureFile(std::move(bytes));
    requireAlive(self);
  }

  const QString rowId = QStringLiteral("mobile-capture-") + newUuid();
  // Once a copy is stored, every failure below removes it again.
  std::exception_ptr failed;
  bool queued = false;
  bool sourceChanged = false;
  try {
    if (options.expectedFileSha256) {
      _store.requireAccountGeneration(generation);
      if (!storedPath) throw std::invalid_argument("A watched fingerprint requires a prepared PDF.");
      // The digest is taken from the stored copy, so it vouches for the bytes that will be
      // uploaded even if the source file changes later. It is compared as lower-case hex text, the
      // form toHex gives.
      const QByteArray stored = co_await _store.readProtectedFile(*storedPath);
      requireAlive(self);
      const QString digest =
          QString::fromLatin1(QCryptographicHash::hash(stored, QCryptographicHash::Sha256).toHex());
      sourceChanged = digest != *options.expectedFileSha256;
    }
    if (!sourceChanged) {
      QueuedWrite write;
      write.id = rowId;
      write.kind = QueuedWrite::kCapture;
      write.projectId = projectId;
      write.payload = QueuedWrite::capturePayload(capture.input, folderId, options.intoInbox, storedPath);
      LocalStore* store = &_store;
      std::function<bool()> canQueue = options.canQueue;
      auto body = [store, generation, write, canQueue](Transaction& transaction) -> QCoro::Task<bool> {
        store->requireAccountGeneration(generation);
        // Asked inside the transaction, right before the row is written, so the caller's answer is
        // as fresh as possible. False adds no row and leads to the clean-up below.
        if (canQueue && !canQueue()) co_return false;
        co_await store->enqueue(write, &transaction);
        co_return true;
      };
      queued = co_await _store.transaction(std::move(body));
      requireAlive(self);
    }
  } catch (const SyncServiceGone&) {
    // The clean-up needs the store, which must not be reached through a service that is gone.
    throw;
  } catch (...) {
    // A catch block cannot contain co_await, so the exception is kept here and rethrown after the
    // stored copy has been deleted.
    failed = std::current_exception();
  }
  if (failed || !queued) {
    if (storedPath) {
      co_await _store.deleteProtectedFile(*storedPath);
      requireAlive(self);
    }
    if (failed) std::rethrow_exception(failed);
    // Called only after the stored copy is gone, so the caller can start a new capture from its
    // callback.
    if (sourceChanged && options.onSourceChanged) options.onSourceChanged();
    co_return false;
  }

  if (options.onQueued) {
    // The row is already stored, so a failing follow-up is logged and does not make the capture
    // look failed.
    try {
      auto onQueued = options.onQueued();
      co_await onQueued;
    } catch (...) {
      logControllerError(std::current_exception());
    }
    requireAlive(self);
  }

  const bool online = co_await isOnline();
  requireAlive(self);
  if (online) {
    // An empty entry marks this capture as one whose caller is still waiting; a refusal met by the
    // flush is picked up from it afterwards.
    _captureFailures.insert(rowId, std::nullopt);
    try {
      co_await _flushOutbox(true);
    } catch (...) {
      // The flush can also fail because the service was destroyed, and then the map no longer
      // exists.
      if (self) _captureFailures.remove(rowId);
      throw;
    }
    requireAlive(self);
    const std::optional<ApiException> refusal = _captureFailures.take(rowId);
    if (refusal) {
      // A refused capture would be refused again, so its row is dropped. The row goes before the
      // file, so that no queued row points to a missing copy.
      co_await _store.completeWrite(rowId);
      requireAlive(self);
      if (storedPath) {
        co_await _store.deleteProtectedFile(*storedPath);
        requireAlive(self);
      }
      throw *refusal;
    }
  }
  // Also reached when offline or when the send failed without a refusal; the row then waits for a
  // later flush.
  co_return true;
}

}  // namespace quorvel
