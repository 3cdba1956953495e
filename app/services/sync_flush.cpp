// The outbox flush: the rows queued on this computer go to the service one at
// a time, in queue order, each settled on its own. One flush runs at a time
// and is shared by every caller.

#include <QRegularExpression>

#include "data/api/library_api.h"
#include "data/api_client.h"
#include "data/request_failure.h"
#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "data/store/store_json.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/paper.h"
#include "models/queued_write.h"
#include "services/note_outbox.h"
#include "services/sync_service.h"

namespace quorvel {

using store::member;

namespace {

const QString kPreferencesPath = QStringLiteral("/me/preferences");

QString payloadText(const Json& payload, const char* key) {
  return jsonString(member(payload, key)).value_or(QString());
}

QString requestMethod(const QueuedWrite& row) {
  if (row.kind != QueuedWrite::kApi) return QStringLiteral("POST");
  const Json& method = member(row.payload, "method");
  if (method.is_null()) return QStringLiteral("POST");
  return jsonString(method).value_or(QStringLiteral("POST"));
}

// Only API rows are sent to this path; for annotations and captures it serves the gate and the
// comparisons in the pass, while sendRow uses the client's own calls for them. An annotation for
// paper 7 gives /papers/7/annotations/sync. A missing paperId or projectId leaves an empty
// segment, and sendRow rejects such a row.
QString requestPath(const QueuedWrite& row) {
  if (row.kind == QueuedWrite::kApi) return payloadText(row.payload, "path");
  if (row.kind == QueuedWrite::kAnnotation)
    return QStringLiteral("/papers/") + (row.paperId ? QString::number(*row.paperId) : QString()) +
           QStringLiteral("/annotations/sync");
  if (row.kind == QueuedWrite::kCapture)
    return QStringLiteral("/projects/") + row.projectId.value_or(QString()) +
           QStringLiteral("/papers/import");
  return {};
}

// A plain save of one note: PATCH "/notes/<id>".
bool isNoteSave(const QueuedWrite& row) {
  // Matches /notes/n1 but neither /notes/n1/x nor /notes/, so writes below a note get no conflict
  // handling and are not held behind its failed saves.
  static const QRegularExpression notePath(QStringLiteral("^/notes/[^/]+$"));
  return row.kind == QueuedWrite::kApi && requestMethod(row) == u"PATCH" &&
         notePath.match(payloadText(row.payload, "path")).hasMatch();
}

QString noteIdOf(const QString& notePath) { return notePath.section(QLatin1Char('/'), -1); }

bool hasRecordKind(const QueuedWrite& row) { return !member(row.payload, "record_kind").is_null(); }

// The service's error inside a failure: the ApiException itself or the one
// carried by the HTTP client's failure.
std::optional<ApiException> serviceError(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    return error;
  } catch (const RequestFailure& error) {
    if (error.apiException()) return *error.apiException();
  } catch (...) {
  }
  return std::nullopt;
}

ApiException unsupportedChange() {
  return ApiException(QStringLiteral("This queued change is not supported."));
}

}  // namespace

// Starts a flush or joins the running one. A caller that joins gets the total of the whole shared
// run, and its onProgress is not called, since the driver holds the one it was started with.
QCoro::Task<qint64> SyncService::_flushOutbox(bool afterQueue, SyncProgress onProgress) {
  if (_runningFlush) {
    // The running pass works from a snapshot and would miss a row queued since; the flag makes the
    // driver add a pass before it settles the shared result.
    if (afterQueue) _flushAgain = true;
    const SharedRun<qint64> running = *_runningFlush;
    const qint64 completed = co_await running.result();
    co_return completed;
  }
  const SharedRun<qint64> run;
  // Must be set before the driver is called: a QCoro task starts running at once and could reach
  // its reset of _runningFlush before this assignment, which would then leave a finished run for
  // later callers to join.
  _runningFlush = run;
  // The driver runs on by itself; every caller, this one included, waits for
  // the shared result.
  auto driver = runOutboxFlush(run, std::move(onProgress));
  const qint64 completed = co_await run.result();
  co_return completed;
}

// Takes run by value so that waiting callers still get an answer when the service is destroyed
// during a pass. Passes repeat while _flushAgain is set and their counts are added: 3 completed
// and then 1 gives 4.
QCoro::Task<> SyncService::runOutboxFlush(SharedRun<qint64> run, SyncProgress onProgress) {
  QPointer<SyncService> self(this);
  qint64 total = 0;
  // Lives as long as the flush, not the pass, so what settleFailure notes in the first pass still
  // holds rows back in the second.
  FlushMemory memory;
  std::exception_ptr failure;
  try {
    do {
      // Cleared before the pass, so a request for another pass made while this one waits is still
      // seen by the loop condition.
      _flushAgain = false;
      const qint64 completed = co_await flushOutboxPass(onProgress, memory);
      requireAlive(self);
      total += completed;
    } while (_flushAgain);
  } catch (...) {
    failure = std::current_exception();
  }
  // Members are touched only while the service lives, but the run is settled either way. The reset
  // comes first: a caller resumed by finish() or fail() may flush again and must start a new run,
  // not join this one.
  if (self) {
    _runningFlush.reset();
    _flushAgain = false;
  }
  if (failure) {
    run.fail(failure);
  } else {
    run.finish(total);
  }
}

// Sends one snapshot of the outbox and returns how many rows were completed, not attempted. A row
// that must wait is passed over and the loop goes on; a changed token ends the pass, and a changed
// account throws out of it. memory refers into the frame of runOutboxFlush, which waits for this
// pass.
QCoro::Task<qint64> SyncService::flushOutboxPass(SyncProgress onProgress, FlushMemory& memory) {
  QPointer<SyncService> self(this);
  LocalStore& store = _store;

  // Preparation.
  const qint64 generation = store.accountGeneration();
  const std::optional<KeptWrites> keptAtStart = co_await store.keptWrites();
  requireAlive(self);
  const QList<QueuedWrite> outbox = co_await store.outbox();
  requireAlive(self);
  QList<QueuedWrite> snapshot;
  for (const QueuedWrite& row : outbox) {
    if (!keptAtStart || !keptAtStart->writes.contains(row.id)) snapshot.append(row);
  }
  const qint64 tokenGeneration = _api.tokenGeneration();
  const QList<Json> conflicts = co_await store.conflicts();
  requireAlive(self);
  // Only conflicts of kind note hold a row; one of kind annotation is saved by sendRow for a row
  // that it then completes.
  QSet<QString> noteConflictIds;
  for (const Json& conflict : conflicts) {
    if (jsonString(member(conflict, "kind")) == std::optional<QString>(QStringLiteral("note")))
      noteConflictIds.insert(payloadText(conflict, "id"));
  }

  const qint64 size = snapshot.size();
  qint64 attempted = 0;
  qint64 completed = 0;

  for (QueuedWrite row : snapshot) {
    // A row that failed earlier in this flush waits for the next one.
    if (memory.failedRows.contains(row.id)) continue;
    // 1. Held by a note conflict of its own id.
    if (noteConflictIds.contains(row.id)) continue;
    // 2. Note-outbox rows change as earlier rows are acknowledged.
    if (hasRecordKind(row)) {
      const std::optional<QueuedWrite> current = co_await store.queuedWrite(row.id);
      requireAlive(self);
      if (!current) continue;
      row = *current;
    }
    // 3. Waiting for the row it must follow.
    if (const auto afterWrite = jsonString(member(row.payload, "after_write"))) {
      // If B names A here, B can go out in the same pass once A has left the store; if A failed it
      // is still found, and B waits.
      const std::optional<QueuedWrite> before = co_await store.queuedWrite(*afterWrite);
      requireAlive(self);
      if (before) continue;
    }
    // 4. Another token: what follows belongs to someone else's session.
    if (_api.tokenGeneration() != tokenGeneration) break;
    // 5. Kept for another account since the pass began.
    const std::optional<KeptWrites> kept = co_await store.keptWrites();
    requireAlive(self);
    if (kept && kept->writes.contains(row.id)) continue;
    // 6.
    store.requireAccountGeneration(generation);
    // 7. A later save of a note never overtakes a failed earlier one.
    const bool noteSave = isNoteSave(row);
    const QString path = requestPath(row);
    // If the first of two saves of /notes/n1 fails, the second is held for the rest of the flush,
    // while saves of other notes go on.
    if (noteSave && memory.failedNotePaths.contains(path)) continue;
    // 8.
    if (path == kPreferencesPath && memory.preferencesFailed) continue;
    // 9. Refused on this computer by the service gates: left untouched.
    if (_api.gate) {
      const std::optional<ApiException> refusal =
          _api.gate(requestMethod(row), path, member(row.payload, "body"));
      // A refused row gets no attempt, no error and no entry in memory, so another pass of this
      // flush asks the gate again.
      if (refusal) continue;
    }
    // 10.
    if (onProgress) onProgress(attempted, size);
    ++attempted;

    std::exception_ptr failure;
    RowOutcome outcome = RowOutcome::skipped;
    try {
      outcome = co_await sendRow(row, generation, tokenGeneration);
    } catch (const SyncServiceGone&) {
      throw;
    } catch (...) {
      // Kept for after the handler, because co_await is not allowed inside a catch block and
      // settleFailure has to be awaited.
      failure = std::current_exception();
    }
    requireAlive(self);
    if (failure) {
      const bool endPass = co_await settleFailure(row, failure, generation, tokenGeneration, memory);
      requireAlive(self);
      if (endPass) break;
      continue;
    }
    if (outcome == RowOutcome::endPass) break;
    if (outcome == RowOutcome::completed) ++completed;
  }

  // Skipped rows are in size but not in attempted: with five rows and one skipped the loop reports
  // 0 to 3 of 5, and this call closes with 5 of 5, also after an early break.
  if (size > 0 && onProgress) onProgress(size, size);
  co_return completed;
}

// Carries one row from preparation to completion. Both endPass and skipped return without
// completing it, and an exception is handed to settleFailure by the pass. After a wait
// requireAlive comes first, since tokenMoved and the calls that follow use members of the service.
QCoro::Task<SyncService::RowOutcome> SyncService::sendRow(QueuedWrite row, qint64 generation,
                                                          qint64 tokenGeneration) {
  QPointer<SyncService> self(this);
  LocalStore& store = _store;
  const auto tokenMoved = [this, tokenGeneration] { return _api.tokenGeneration() != tokenGeneration; };

  // Captures into the Inbox get their folder before the first attempt.
  if (row.kind == QueuedWrite::kCapture && member(row.payload, "into_inbox") == Json(true) &&
      member(row.payload, "folder_id").is_null() && row.projectId) {
    std::optional<qint64> folderId;
    const QList<FolderNode> folders = co_await _api.listFolders(*row.projectId);
    requireAlive(self);
    for (const FolderNode& folder : folders) {
      if (folder.name().trimmed().toLower() == u"inbox") {
        folderId = folder.id();
        break;
      }
    }
    if (!folderId) {
      LibraryApi library(_api);
      folderId = co_await library.ensureFolder(*row.projectId, QStringLiteral("Inbox"));
      requireAlive(self);
    }
    if (!folderId) throw ApiException(QStringLiteral("The import Inbox is unavailable."));
    store.requireAccountGeneration(generation);
    if (tokenMoved()) co_return RowOutcome::endPass;
    // The row is replaced by the one the store returns, so the import below reads its folder_id
    // from the bound row and not from the snapshot.
    const std::optional<QueuedWrite> bound = co_await store.bindCaptureInbox(row.id, *folderId, generation);
    requireAlive(self);
    if (!bound) co_return RowOutcome::skipped;
    row = *bound;
  }

  // The attempt is counted before the request, so an interrupted send counts.
  const std::optional<QueuedWrite> attempt = co_await store.beginWriteAttempt(row.id);
  requireAlive(self);
  if (!attempt) co_return RowOutcome::skipped;
  // A row may still be rewritten until its first attempt is stored, so what goes out is the row
  // returned here, not the earlier copy.
  row = *attempt;
  store.requireAccountGeneration(generation);
  if (tokenMoved()) co_return RowOutcome::endPass;

  Json answer = nullptr;
  if (row.kind == QueuedWrite::kApi) {
    if (const auto conflictId = jsonString(member(row.payload, "resolution_for"))) {
      // The write that keeps both versions of a note carries the service's
      // copy as it is now, so the conflict shows what the write resolves.
      const QList<Json> conflicts = co_await store.conflicts();
      requireAlive(self);
      std::optional<Json> conflict;
      for (const Json& candidate : conflicts) {
        if (payloadText(candidate, "id") == *conflictId) {
          conflict = candidate;
          break;
        }
      }
      if (!conflict) throw ApiException(QStringLiteral("The current server note could not be read."));
      const QString noteId = payloadText(*conflict, "note_id");
      const Json server = co_await _api.getJson(QStringLiteral("/notes/") + noteId);
      requireAlive(self);
      store.requireAccountGeneration(generation);
      if (tokenMoved()) co_return RowOutcome::endPass;
      // The answer must carry the note's own id and a whole-number version. The throw comes before
      // the send, so the resolving write does not go out against a copy that could not be read.
      if (noteId.isEmpty() || jsonString(member(server, "id")) != std::optional<QString>(noteId) ||
          !member(server, "version").is_number_integer()) {
        throw ApiException(QStringLiteral("The current server note could not be read."));
      }
      Json payload = *conflict;
      payload.erase("id");
      payload.erase("kind");
      payload["server"] = server;
      co_await store.saveConflict(*conflictId, QStringLiteral("note"), payload);
      requireAlive(self);
    }

    const Json& storedQuery = member(row.payload, "query");
    const Json query = storedQuery.is_object() ? storedQuery : Json(nullptr);
    const Json& storedBody = member(row.payload, "body");
    const std::optional<Json> body = storedBody.is_null() ? std::nullopt : std::optional<Json>(storedBody);
    const std::optional<Json> response =
        co_await _api.send(requestMethod(row), requestPath(row), body, row.id, query);
    requireAlive(self);
    store.requireAccountGeneration(generation);
    // The row stays queued; a later pass sends it again under the same key.
    if (tokenMoved()) co_return RowOutcome::endPass;
    answer = response.value_or(Json(nullptr));
    // An answer of {"id": "n1", "version": 4} to PATCH /notes/n1 stores "4" under the version key
    // of n1. Rows with a record_kind are left out, because their answer goes to acknowledge below.
    if (isNoteSave(row) && !hasRecordKind(row) && answer.is_object() && answer.contains("version") &&
        answer["version"].is_number()) {
      const std::optional<qint64> version = jsonInt(answer["version"]);
      co_await store.setValue(LocalStore::noteSaveVersionKey(noteIdOf(requestPath(row))),
                              QString::number(version.value_or(0)));
      requireAlive(self);
    }
  } else if (row.kind == QueuedWrite::kAnnotation && row.paperId) {
    Json op = row.payload;
    op.erase("edited_at");
    QList<Json> operations;
    operations.append(std::move(op));
    const Json response = co_await _api.syncAnnotations(*row.paperId, std::move(operations));
    requireAlive(self);
    store.requireAccountGeneration(generation);
    answer = response;
    const QList<Json> results = jsonList(member(response, "results"));
    // One operation was sent, so the first result is the row's own. With no results the empty
    // object gives an empty status, which ends in "Annotation was rejected".
    const Json result = results.isEmpty() ? Json::object() : results.first();
    const QString status = payloadText(result, "status");
    const Json& annotation = member(result, "annotation");
    // A conflict is not a failure: the local edit is preserved under queued next to the service's
    // copy, and the row goes on to be completed, so it is not sent again.
    if (status == u"conflict") {
      Json conflict = Json::object();
      conflict["paper_id"] = *row.paperId;
      conflict["queued"] = row.payload;
      conflict["server"] = annotation;
      co_await store.saveConflict(row.id, QStringLiteral("annotation"), conflict);
      requireAlive(self);
    } else if (status != u"applied") {
      const auto error = jsonString(member(result, "error"));
      throw ApiException(error.value_or(QStringLiteral("Annotation was rejected")));
    }
    if (annotation.is_object()) {
      const QString annotationId = payloadText(annotation, "id");
      RecordOptions options;
      options.projectId = jsonString(member(annotation, "project_id"));
      options.paperId = row.paperId;
      co_await store.upsertRecord(QStringLiteral("annotation"), annotationId, annotation, options);
      requireAlive(self);
      const auto clientId = jsonString(member(row.payload, "client_id"));
      // The service may answer with an id of its own. For client_id c1 and annotation a1, a1 is
      // stored first and c1 then removed, so the mark has a record throughout and does not remain
      // twice.
      if (clientId && *clientId != annotationId) {
        co_await store.removeRecord(QStringLiteral("annotation"), *clientId);
        requireAlive(self);
      }
    }
  } else if (row.kind == QueuedWrite::kCapture && row.projectId) {
    std::optional<QString> filePath;
    std::optional<QByteArray> bytes;
    if (const auto stored = jsonString(member(row.payload, "file_path"))) {
      filePath = store.resolveStoredPath(*stored);
      // The stored copy is encrypted: what is sent is its plaintext.
      bytes = co_await store.readProtectedFile(*filePath);
      requireAlive(self);
    }
    const std::optional<qint64> folderId = member(row.payload, "folder_id").is_number()
                                               ? jsonInt(member(row.payload, "folder_id"))
                                               : std::nullopt;
    const Paper paper = co_await _api.importPaper(*row.projectId, payloadText(row.payload, "input"), folderId,
                                                  filePath, bytes, row.id);
    requireAlive(self);
    answer = paper.raw() ? *paper.raw() : Json(nullptr);
  } else {
    // Reached by an unknown kind, an annotation without paperId and a capture without projectId,
    // after their attempt was counted; settleFailure then records the message on the row.
    throw unsupportedChange();
  }

  // Completing the row.
  store.requireAccountGeneration(generation);
  if (tokenMoved()) co_return RowOutcome::endPass;
  if (hasRecordKind(row)) {
    co_await noteOutbox().acknowledge(row, answer);
    requireAlive(self);
    // The pass read its conflict ids at the start, so a row held by the conflict that this write
    // resolves can go out only in another pass.
    if (!member(row.payload, "resolution_for").is_null()) _flushAgain = true;
  } else {
    co_await store.completeWrite(row.id);
    requireAlive(self);
  }

  if (row.kind == QueuedWrite::kCapture) {
    if (const auto stored = jsonString(member(row.payload, "file_path"))) {
      const QString path = store.resolveStoredPath(*stored);
      // Files with other names are left alone. The deletion follows the completion of the row,
      // since a row still queued would need its file for the next send.
      if (path.section(QLatin1Char('/'), -1).startsWith(u"queued-capture-")) {
        try {
          co_await store.deleteProtectedFile(path);
        } catch (const std::exception&) {
          // The import went through; a file left behind only takes space.
        }
        requireAlive(self);
      }
    }
  }
  co_return RowOutcome::completed;
}

// Records a failed send on the row, tries to turn a 409 on a note save into a stored conflict, and
// notes in memory what must wait for the next flush. Returns true when the pass must end. If the
// account has changed, the first check throws before anything is written.
QCoro::Task<bool> SyncService::settleFailure(QueuedWrite row, std::exception_ptr failure, qint64 generation,
                                             qint64 tokenGeneration, FlushMemory& memory) {
  QPointer<SyncService> self(this);
  LocalStore& store = _store;
  store.requireAccountGeneration(generation);

  const std::optional<ApiException> error = serviceError(failure);
  const std::optional<QString> code = error ? error->code() : std::nullopt;
  if (code == u"terms_acceptance_required") {
    co_await store.failWrite(row.id, apiErrorMessage(failure));
    requireAlive(self);
    co_return true;
  }
  // Only an id already in _captureFailures is filled in. It keeps the exception itself, with its
  // code, whereas failWrite gets just the message text.
  if (code == u"storage_quota_exceeded" && _captureFailures.contains(row.id))
    _captureFailures[row.id] = *error;
  co_await store.failWrite(row.id, apiErrorMessage(failure));
  requireAlive(self);

  const bool noteSave = isNoteSave(row);
  const QString path = requestPath(row);
  if (noteSave && error && error->statusCode() == 409 && _api.tokenGeneration() == tokenGeneration) {
    std::exception_ptr conflictFailure;
    bool endPass = false;
    try {
      const Json details = error->errorDetails();
      Json server = member(details, "current");
      // The service may send its current note inside the error; otherwise the note is fetched from
      // the path of the save, such as /notes/n1.
      if (!server.is_object()) {
        server = co_await _api.getJson(path);
        requireAlive(self);
      }
      store.requireAccountGeneration(generation);
      if (_api.tokenGeneration() != tokenGeneration) {
        endPass = true;
      } else {
        co_await noteOutbox().saveConflict(row, server);
        requireAlive(self);
      }
    } catch (const SyncServiceGone&) {
      throw;
    } catch (...) {
      conflictFailure = std::current_exception();
    }
    if (conflictFailure) {
      store.requireAccountGeneration(generation);
      co_await store.failWrite(row.id, apiErrorMessage(conflictFailure));
      requireAlive(self);
    }
    if (endPass) {
      // Noted even though the pass ends, because _flushAgain may start another pass with the same
      // memory.
      memory.failedRows.insert(row.id);
      memory.failedNotePaths.insert(path);
      co_return true;
    }
  }

  if (noteSave) memory.failedNotePaths.insert(path);
  if (path == kPreferencesPath) memory.preferencesFailed = true;
  // Reached also when a conflict was stored, so the row is not sent again in this flush. Returning
  // false lets the rows behind it go on, so one failure does not block the queue.
  memory.failedRows.insert(row.id);
  co_return false;
}

}  // namespace quorvel
