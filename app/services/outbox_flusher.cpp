#include "services/outbox_flusher.h"

#include <QRegularExpression>

#include "data/api/library_api.h"
#include "data/api_client.h"
#include "data/api_paths.h"
#include "data/request_failure.h"
#include "data/store/local_store.h"
#include "data/store/store_json.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/paper.h"
#include "models/wire/annotations_wire.h"
#include "models/wire/notes_wire.h"
#include "models/wire/sync_wire.h"
#include "services/note_outbox.h"
#include "services/sync_context.h"

namespace quorvel {

using store::member;

namespace {

const QString kPreferencesPath = QStringLiteral("/me/preferences");
// The code of a mark operation the annotation sync answered "rejected" for:
// the service looked at it and will not apply it.
const QString kAnnotationRejected = QStringLiteral("annotation_rejected");

QString payloadText(const Json& payload, const char* key) {
  return jsonString(member(payload, key)).value_or(QString());
}

QString requestMethod(const QueuedWrite& row) {
  if (row.kind != QueuedWrite::kApi) return QStringLiteral("POST");
  const Json& method = member(row.payload, "method");
  if (method.is_null()) return QStringLiteral("POST");
  return jsonString(method).value_or(QStringLiteral("POST"));
}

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
  static const QRegularExpression notePath(QStringLiteral("^/notes/[^/]+$"));
  return row.kind == QueuedWrite::kApi && requestMethod(row) == u"PATCH" &&
         notePath.match(payloadText(row.payload, "path")).hasMatch();
}

QString noteIdOf(const QString& notePath) { return notePath.section(QLatin1Char('/'), -1); }

bool hasRecordKind(const QueuedWrite& row) { return !member(row.payload, "record_kind").is_null(); }

// Methods that set what is at their path belong together: a later PATCH,
// PUT or DELETE of a path must not overtake an earlier one.
QString methodFamily(const QString& method) {
  const QString upper = method.toUpper();
  if (upper == u"PATCH" || upper == u"PUT" || upper == u"DELETE") return QStringLiteral("set");
  return upper;
}

// The resources a row writes; a later row that writes any of them waits
// behind it once it failed. The record a row names is one (note-outbox rows
// and marks); a plain write's path under its method family is another,
// except for a POST that names its new record, whose path is only the
// collection it adds to. Every write to the preferences is one resource.
// A capture imports a new paper each time and holds nothing back.
QStringList resourcesOf(const QueuedWrite& row) {
  QStringList resources;
  if (row.kind == QueuedWrite::kAnnotation) {
    // An update or delete names its mark; a creation's client id is the id
    // the mark goes by until the service names it.
    std::optional<QString> mark = jsonString(member(row.payload, "annotation_id"));
    if (!mark) mark = jsonString(member(row.payload, "client_id"));
    if (mark) resources << QStringLiteral("annotation ") + *mark;
    return resources;
  }
  if (row.kind != QueuedWrite::kApi) return resources;
  const QString method = requestMethod(row);
  const QString path = requestPath(row);
  const auto recordKind = jsonString(member(row.payload, "record_kind"));
  const auto recordId = jsonString(member(row.payload, "record_id"));
  if (recordKind && recordId) resources << QStringLiteral("record ") + *recordKind + u'/' + *recordId;
  if (resources.isEmpty() || methodFamily(method) != u"POST") resources << methodFamily(method) + u' ' + path;
  if (path == kPreferencesPath) resources << QStringLiteral("any ") + path;
  return resources;
}

// Writes of a paper carry the version they were based on. Edits made offline
// one after another all carry the version last seen, each on top of the one
// before: once the first is taken, the later ones of the same chain start
// from the version it produced instead of meeting a conflict of their own. A
// write based on another version is left alone, so a real conflict still
// shows. The record's edits form one chain per paper (its "sync_version"),
// the paper's star and folders another (its "version").
struct VersionChain {
  QString name;
  const char* versionKey;
};

std::optional<VersionChain> versionChainOf(const QueuedWrite& row) {
  if (row.kind != QueuedWrite::kApi) return std::nullopt;
  static const QRegularExpression recordPath(QStringLiteral("^/papers/(\\d+)/record$"));
  static const QRegularExpression paperPath(QStringLiteral("^/papers/(\\d+)/(?:star|folders)$"));
  const QString method = requestMethod(row).toUpper();
  const QString path = requestPath(row);
  if (const auto record = recordPath.match(path); record.hasMatch() && method == u"PATCH")
    return VersionChain{QStringLiteral("record ") + record.captured(1), "sync_version"};
  if (const auto paper = paperPath.match(path); paper.hasMatch() && method == u"PUT")
    return VersionChain{QStringLiteral("paper ") + paper.captured(1), "version"};
  return std::nullopt;
}

// The "base_version" of the body, or of the query.
std::optional<qint64> baseVersionOf(const Json& payload) {
  for (const char* part : {"body", "query"}) {
    const Json& version = member(member(payload, part), "base_version");
    if (version.is_number_integer()) return version.get<qint64>();
  }
  return std::nullopt;
}

void chainVersions(const QueuedWrite& done, const Json& answer, WriteSettlement& settled) {
  const auto chain = versionChainOf(done);
  if (!chain) return;
  const auto base = baseVersionOf(done.payload);
  const Json& produced = member(answer, chain->versionKey);
  if (!base || !produced.is_number_integer()) return;
  const qint64 next = produced.get<qint64>();
  settled.rebaseWrites([name = chain->name, base = *base, next, id = done.id](const QueuedWrite& write) {
    std::optional<Json> rebased;
    if (write.id == id) return rebased;
    const auto other = versionChainOf(write);
    if (!other || other->name != name || baseVersionOf(write.payload) != base) return rebased;
    Json payload = write.payload;
    for (const char* part : {"body", "query"}) {
      Json& values = payload[part];
      if (values.is_object() && values.contains("base_version")) values["base_version"] = next;
      if (values.is_null()) payload.erase(part);
    }
    rebased = std::move(payload);
    return rebased;
  });
}

bool heldBy(const QStringList& resources, const QSet<QString>& held) {
  for (const QString& resource : resources) {
    if (held.contains(resource)) return true;
  }
  return false;
}

ApiException unsupportedChange() {
  return ApiException(QStringLiteral("This queued change is not supported."));
}

}  // namespace

OutboxFlusher::OutboxFlusher(SyncContext& context, NoteOutbox& noteOutbox)
    : _context(context), _noteOutbox(noteOutbox) {}

OutboxFlusher::~OutboxFlusher() = default;

QCoro::Task<qint64> OutboxFlusher::flush(bool afterQueue, SyncProgress onProgress) {
  // A flush while one runs joins it; `afterQueue` asks it for one more pass
  // over the rows queued meanwhile. Only the shared result is awaited:
  // nothing of the flusher is touched after the wait.
  const OwnerGuard guard(this);
  auto pass = [this, onProgress = std::move(onProgress), memory = FlushMemory()]() mutable {
    return flushPass(onProgress, memory);
  };
  const qint64 completed = co_await _run.join(guard, afterQueue, std::move(pass));
  co_return completed;
}

QCoro::Task<> OutboxFlusher::join() {
  const std::optional<SharedRun<qint64>> running = _run.current();
  if (!running) co_return;
  co_await running->result();
}

QCoro::Task<> OutboxFlusher::discard(QString id) {
  const OwnerGuard guard(this);
  // A row the running flush is sending now may still be taken: deleting it
  // under the flush would drop a write the service has, or keep one it
  // refused. The flush's own failure is the flush's to show.
  const auto joined = co_await awaitFor(guard, join());
  if (!joined) co_return;
  LocalStore& store = _context.store();
  const auto row = co_await guarded(guard, store.queuedWrite(id));
  if (!row || !*row) co_return;
  const auto removed = co_await guarded(guard, store.completeWrite(id));
  if (!removed) co_return;
  if ((*row)->kind == QueuedWrite::kCapture) co_await removeCapturedFile(**row);
}

void OutboxFlusher::watchCapture(const QString& rowId) { _captureFailures.insert(rowId, std::nullopt); }

void OutboxFlusher::forgetCapture(const QString& rowId) { _captureFailures.remove(rowId); }

std::optional<ApiException> OutboxFlusher::takeCaptureFailure(const QString& rowId) {
  return _captureFailures.take(rowId);
}

QCoro::Task<qint64> OutboxFlusher::flushPass(SyncProgress onProgress, FlushMemory& memory) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();

  // Preparation.
  PassPlan plan;
  plan.accountGeneration = _context.accountGeneration();
  const auto keptRead = co_await guarded(guard, store.keptWrites());
  if (!keptRead) co_return 0;
  const std::optional<KeptWrites>& keptAtStart = *keptRead;
  const auto outbox = co_await guarded(guard, store.outbox());
  if (!outbox) co_return 0;
  for (const QueuedWrite& row : *outbox) {
    if (!keptAtStart || !keptAtStart->writes.contains(row.id)) plan.snapshot.append(row);
  }
  plan.tokenGeneration = _context.tokenGeneration();
  const auto conflicts = co_await guarded(guard, store.conflicts());
  if (!conflicts) co_return 0;
  for (const Json& conflict : *conflicts) {
    if (jsonString(member(conflict, "kind")) == std::optional<QString>(QStringLiteral("note")))
      plan.noteConflictIds.insert(payloadText(conflict, "id"));
  }

  // What the last rows settled goes to the store however the rows ended:
  // their answers are in, and a later pass must not send them again.
  WriteSettlement settled(plan.accountGeneration);
  const auto sent = co_await awaitFor(guard, sendRows(plan, onProgress, memory, settled));
  if (!sent) co_return 0;
  if (!settled.empty()) {
    const auto stored = co_await awaitFor(guard, store.settleWrites(settled.take()));
    if (!stored) co_return 0;
    sent->rethrowIfFailed();
    stored->rethrowIfFailed();
  }
  sent->rethrowIfFailed();

  const qint64 size = plan.snapshot.size();
  if (size > 0 && onProgress) onProgress(size, size);
  co_return sent->value();
}

QCoro::Task<bool> OutboxFlusher::storeSettled(WriteSettlement& settled) {
  if (settled.empty()) co_return true;
  const OwnerGuard guard(this);
  const auto stored = co_await guarded(guard, _context.store().settleWrites(settled.take()));
  co_return stored.has_value();
}

QCoro::Task<qint64> OutboxFlusher::sendRows(const PassPlan& plan, const SyncProgress& onProgress,
                                            FlushMemory& memory, WriteSettlement& settled) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  ApiClient& api = _context.api();
  const qint64 generation = plan.accountGeneration;
  const qint64 tokenGeneration = plan.tokenGeneration;
  const qint64 size = plan.snapshot.size();
  qint64 attempted = 0;
  qint64 completed = 0;

  for (QueuedWrite row : plan.snapshot) {
    // A row that failed earlier in this flush waits for the next one.
    if (memory.failedRows.contains(row.id)) continue;
    // 1. Held by a note conflict of its own id.
    if (plan.noteConflictIds.contains(row.id)) continue;
    // 2. Note-outbox rows change as earlier rows are acknowledged.
    if (hasRecordKind(row)) {
      if (!co_await storeSettled(settled)) co_return completed;
      const auto current = co_await guarded(guard, store.queuedWrite(row.id));
      if (!current) co_return completed;
      if (!*current) continue;
      row = **current;
    }
    // 3. Waiting for the row it must follow.
    if (const auto afterWrite = jsonString(member(row.payload, "after_write"))) {
      if (!co_await storeSettled(settled)) co_return completed;
      const auto before = co_await guarded(guard, store.queuedWrite(*afterWrite));
      if (!before) co_return completed;
      if (*before) continue;
    }
    // 4. Another token: what follows belongs to someone else's session.
    if (_context.tokenMoved(tokenGeneration)) break;
    // 5. Kept for another account since the pass began. Only a clearing of
    // the account's data keeps writes, and it moves the account generation
    // before anything else: while that stands, the kept writes are the ones
    // read at the start, which the snapshot left out.
    if (_context.accountGeneration() != generation) {
      if (!co_await storeSettled(settled)) co_return completed;
      const auto kept = co_await guarded(guard, store.keptWrites());
      if (!kept) co_return completed;
      if (*kept && (*kept)->writes.contains(row.id)) continue;
    }
    // 6.
    _context.requireAccount(generation);
    // 7. and 8. A later write of a resource never overtakes a failed earlier
    // one; what it writes waits with it, for the rows behind it.
    const QString path = requestPath(row);
    const QStringList resources = resourcesOf(row);
    if (heldBy(resources, memory.heldResources)) {
      for (const QString& resource : resources) memory.heldResources.insert(resource);
      continue;
    }
    // 9. Refused on this computer by the service gates: left untouched.
    if (api.gate) {
      const std::optional<ApiException> refusal =
          api.gate(requestMethod(row), path, member(row.payload, "body"));
      if (refusal) continue;
    }
    // 10.
    if (onProgress) onProgress(attempted, size);
    ++attempted;

    const auto sent = co_await awaitFor(guard, sendRow(row, generation, tokenGeneration, settled));
    if (!sent) co_return completed;
    if (!sent->ok()) {
      const auto endPass = co_await guarded(
          guard, settleFailure(row, sent->error(), generation, tokenGeneration, memory, settled));
      if (!endPass) co_return completed;
      if (*endPass) break;
      continue;
    }
    if (sent->value() == RowOutcome::endPass) break;
    if (sent->value() == RowOutcome::completed) ++completed;
  }
  co_return completed;
}

OutboxFlusher::RowSender OutboxFlusher::senderFor(const QueuedWrite& row) {
  if (row.kind == QueuedWrite::kApi) return &OutboxFlusher::sendApiRow;
  if (row.kind == QueuedWrite::kAnnotation && row.paperId) return &OutboxFlusher::sendAnnotationRow;
  if (row.kind == QueuedWrite::kCapture && row.projectId) return &OutboxFlusher::sendCaptureRow;
  return nullptr;
}

QCoro::Task<OutboxFlusher::RowOutcome> OutboxFlusher::sendRow(QueuedWrite row, qint64 generation,
                                                              qint64 tokenGeneration,
                                                              WriteSettlement& settled) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();

  if (row.kind == QueuedWrite::kCapture && member(row.payload, "into_inbox") == Json(true) &&
      member(row.payload, "folder_id").is_null() && row.projectId) {
    if (!co_await storeSettled(settled)) co_return RowOutcome::endPass;
    const auto bound = co_await guarded(guard, bindInbox(row, generation, tokenGeneration));
    if (!bound) co_return RowOutcome::endPass;
    if (!bound->row) co_return bound->ended;
    row = *bound->row;
  }

  // The attempt is counted before the request, so an interrupted send counts,
  // in the commit that stores how the rows before it ended.
  const auto attempt = co_await guarded(guard, store.beginWriteAttempt(row.id, settled.take()));
  if (!attempt) co_return RowOutcome::endPass;
  if (!*attempt) co_return RowOutcome::skipped;
  row = **attempt;
  _context.requireAccount(generation);
  if (_context.tokenMoved(tokenGeneration)) co_return RowOutcome::endPass;

  const RowSender send = senderFor(row);
  if (!send) throw unsupportedChange();
  const auto sent = co_await guarded(guard, (this->*send)(row, generation, tokenGeneration, settled));
  if (!sent) co_return RowOutcome::endPass;
  if (sent->outcome != RowOutcome::completed) co_return sent->outcome;

  // Completing the row.
  _context.requireAccount(generation);
  if (_context.tokenMoved(tokenGeneration)) co_return RowOutcome::endPass;
  if (hasRecordKind(row)) {
    const auto acknowledged = co_await guarded(guard, _noteOutbox.acknowledge(row, sent->answer));
    if (!acknowledged) co_return RowOutcome::endPass;
    if (!member(row.payload, "resolution_for").is_null()) _run.again();
  } else if (row.kind == QueuedWrite::kCapture) {
    // The stored PDF goes only once the row's end is stored: a capture that
    // is sent again still has its file.
    const auto done = co_await guarded(guard, store.completeWrite(row.id));
    if (!done) co_return RowOutcome::endPass;
    const auto removed = co_await guarded(guard, removeCapturedFile(row));
    if (!removed) co_return RowOutcome::endPass;
  } else {
    // Stored with the next row's attempt, or at the end of the pass.
    settled.complete(row.id);
    chainVersions(row, sent->answer, settled);
  }
  co_return RowOutcome::completed;
}

QCoro::Task<OutboxFlusher::Bound> OutboxFlusher::bindInbox(QueuedWrite row, qint64 generation,
                                                           qint64 tokenGeneration) {
  const OwnerGuard guard(this);
  ApiClient& api = _context.api();
  std::optional<qint64> folderId;
  const auto folders = co_await guarded(guard, api.listFolders(*row.projectId));
  if (!folders) co_return Bound{std::nullopt, RowOutcome::endPass};
  for (const FolderNode& folder : *folders) {
    if (folder.name().trimmed().toLower() == u"inbox") {
      folderId = folder.id();
      break;
    }
  }
  if (!folderId) {
    LibraryApi library(api);
    const auto ensured =
        co_await guarded(guard, library.ensureFolder(*row.projectId, QStringLiteral("Inbox")));
    if (!ensured) co_return Bound{std::nullopt, RowOutcome::endPass};
    folderId = *ensured;
  }
  if (!folderId) throw ApiException(QStringLiteral("The import Inbox is unavailable."));
  _context.requireAccount(generation);
  if (_context.tokenMoved(tokenGeneration)) co_return Bound{std::nullopt, RowOutcome::endPass};
  const auto bound =
      co_await guarded(guard, _context.store().bindCaptureInbox(row.id, *folderId, generation));
  if (!bound) co_return Bound{std::nullopt, RowOutcome::endPass};
  co_return Bound{*bound, RowOutcome::skipped};
}

QCoro::Task<OutboxFlusher::Sent> OutboxFlusher::sendApiRow(QueuedWrite row, qint64 generation,
                                                           qint64 tokenGeneration, WriteSettlement& settled) {
  const OwnerGuard guard(this);
  ApiClient& api = _context.api();
  if (const auto conflictId = jsonString(member(row.payload, "resolution_for"))) {
    const auto refreshed =
        co_await guarded(guard, refreshResolvedConflict(*conflictId, generation, tokenGeneration));
    if (!refreshed || !*refreshed) co_return Sent{RowOutcome::endPass, nullptr};
  }

  const Json& storedQuery = member(row.payload, "query");
  const Json query = storedQuery.is_object() ? storedQuery : Json(nullptr);
  const Json& storedBody = member(row.payload, "body");
  const std::optional<Json> body = storedBody.is_null() ? std::nullopt : std::optional<Json>(storedBody);
  const auto response =
      co_await guarded(guard, api.send(requestMethod(row), requestPath(row), body, row.id, query));
  if (!response) co_return Sent{RowOutcome::endPass, nullptr};
  _context.requireAccount(generation);
  // The row stays queued; a later pass sends it again under the same key.
  if (_context.tokenMoved(tokenGeneration)) co_return Sent{RowOutcome::endPass, nullptr};
  Json answer = response->value_or(Json(nullptr));
  const std::optional<qint64> version = isNoteSave(row) && !hasRecordKind(row)
                                            ? ProjectNoteWire(shareJson(Json(answer))).version()
                                            : std::nullopt;
  if (version)
    settled.setValue(LocalStore::noteSaveVersionKey(noteIdOf(requestPath(row))), QString::number(*version));
  co_return Sent{RowOutcome::completed, std::move(answer)};
}

QCoro::Task<bool> OutboxFlusher::refreshResolvedConflict(QString conflictId, qint64 generation,
                                                         qint64 tokenGeneration) {
  // The write that keeps both versions of a note carries the service's copy
  // as it is now, so the conflict shows what the write resolves.
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const auto conflicts = co_await guarded(guard, store.conflicts());
  if (!conflicts) co_return false;
  std::optional<Json> conflict;
  for (const Json& candidate : *conflicts) {
    if (payloadText(candidate, "id") == conflictId) {
      conflict = candidate;
      break;
    }
  }
  if (!conflict) throw ApiException(QStringLiteral("The current server note could not be read."));
  const QString noteId = payloadText(*conflict, "note_id");
  if (noteId.isEmpty()) throw ApiException(QStringLiteral("The current server note could not be read."));
  // The id is the service's, so it goes into the address as one encoded segment.
  const auto server =
      co_await guarded(guard, _context.api().getJson(QStringLiteral("/notes/") + pathSegment(noteId)));
  if (!server) co_return false;
  _context.requireAccount(generation);
  if (_context.tokenMoved(tokenGeneration)) co_return false;
  const ProjectNoteWire note(shareJson(Json(*server)));
  if (note.id() != std::optional<QString>(noteId) || !note.version()) {
    throw ApiException(QStringLiteral("The current server note could not be read."));
  }
  Json payload = *conflict;
  payload.erase("id");
  payload.erase("kind");
  payload["server"] = *server;
  const auto saved = co_await guarded(guard, store.saveConflict(conflictId, QStringLiteral("note"), payload));
  co_return saved.has_value();
}

QCoro::Task<OutboxFlusher::Sent> OutboxFlusher::sendAnnotationRow(QueuedWrite row, qint64 generation,
                                                                  qint64 /*tokenGeneration*/,
                                                                  WriteSettlement& settled) {
  const OwnerGuard guard(this);
  Json op = row.payload;
  op.erase("edited_at");
  QList<Json> operations;
  operations.append(std::move(op));
  const auto response =
      co_await guarded(guard, _context.api().syncAnnotations(*row.paperId, std::move(operations)));
  if (!response) co_return Sent{RowOutcome::endPass, nullptr};
  _context.requireAccount(generation);
  const AnnotationSyncAnswerWire answer(shareJson(Json(*response)));
  const QList<AnnotationSyncResultWire> results =
      answer.results().value_or(QList<AnnotationSyncResultWire>());
  const AnnotationSyncResultWire result = results.isEmpty() ? AnnotationSyncResultWire() : results.first();
  const QString status = result.status().value_or(QString());
  const std::optional<JsonPtr> returned = result.annotation();
  const Json annotation = returned && *returned ? **returned : Json();
  if (status == u"conflict") {
    Json conflict = Json::object();
    conflict["paper_id"] = *row.paperId;
    conflict["queued"] = row.payload;
    conflict["server"] = annotation;
    settled.saveConflict(row.id, QStringLiteral("annotation"), conflict);
  } else if (status != u"applied") {
    throw ApiException(result.error().value_or(QStringLiteral("Annotation was rejected")), std::nullopt, {},
                       kAnnotationRejected);
  }
  if (annotation.is_object()) {
    const AnnotationWire mark(*returned);
    const QString annotationId = mark.id().value_or(QString());
    settled.putRecord(
        {QStringLiteral("annotation"), annotationId, annotation, mark.projectId(), row.paperId});
    const auto clientId = jsonString(member(row.payload, "client_id"));
    if (clientId && *clientId != annotationId) settled.removeRecord(QStringLiteral("annotation"), *clientId);
  }
  co_return Sent{RowOutcome::completed, *response};
}

QCoro::Task<OutboxFlusher::Sent> OutboxFlusher::sendCaptureRow(QueuedWrite row, qint64 /*generation*/,
                                                               qint64 /*tokenGeneration*/,
                                                               WriteSettlement& /*settled*/) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  std::optional<QString> filePath;
  std::optional<UploadBody> body;
  if (const auto stored = jsonString(member(row.payload, "file_path"))) {
    filePath = store.resolveStoredPath(*stored);
    // The stored copy is encrypted: what is sent is its plaintext, decrypted
    // as it goes out (a copy can be hundreds of megabytes), once the copy is
    // proved whole; a damaged one fails the row before anything is sent.
    const auto source = co_await guarded(guard, store.protectedFileSource(*filePath));
    if (!source) co_return Sent{RowOutcome::endPass, nullptr};
    body = UploadBody((*source)->open);
  }
  const std::optional<qint64> folderId =
      member(row.payload, "folder_id").is_number() ? jsonInt(member(row.payload, "folder_id")) : std::nullopt;
  const auto paper =
      co_await guarded(guard, _context.api().importPaper(*row.projectId, payloadText(row.payload, "input"),
                                                         folderId, filePath, std::move(body), row.id));
  if (!paper) co_return Sent{RowOutcome::endPass, nullptr};
  co_return Sent{RowOutcome::completed, paper->raw() ? *paper->raw() : Json(nullptr)};
}

QCoro::Task<> OutboxFlusher::removeCapturedFile(QueuedWrite row) {
  const auto stored = jsonString(member(row.payload, "file_path"));
  if (!stored) co_return;
  LocalStore& store = _context.store();
  const QString path = store.resolveStoredPath(*stored);
  if (!path.section(QLatin1Char('/'), -1).startsWith(u"queued-capture-")) co_return;
  // The import went through; a file left behind only takes space, so a
  // failure to delete it is not the row's failure. Nothing of the flusher is
  // touched after the wait.
  auto deleted = co_await capture(store.deleteProtectedFile(path));
  (void)deleted;
}

QCoro::Task<bool> OutboxFlusher::settleFailure(QueuedWrite row, std::exception_ptr failure, qint64 generation,
                                               qint64 tokenGeneration, FlushMemory& memory,
                                               WriteSettlement& settled) {
  const OwnerGuard guard(this);
  _context.requireAccount(generation);

  const std::optional<ApiException> error = apiExceptionOf(failure);
  const std::optional<QString> code = error ? error->code() : std::nullopt;
  // The error is stored with the next row's attempt, like a completion;
  // when the store itself failed it is stored at once, so a store that
  // cannot take it ends the flush here instead of at every later row.
  const bool refused = failureIsRefusal(failure) || failureHasCode(failure, kAnnotationRejected);
  settled.fail(row.id, apiErrorMessage(failure),
               refused ? QueuedWrite::Failure::refused : QueuedWrite::Failure::unsent);
  bool storeFailed = false;
  try {
    std::rethrow_exception(failure);
  } catch (const SqlException&) {
    storeFailed = true;
  } catch (...) {
  }
  if (storeFailed && !co_await storeSettled(settled)) co_return true;
  if (code == u"terms_acceptance_required") co_return true;
  if (code == u"storage_quota_exceeded" && _captureFailures.contains(row.id))
    _captureFailures[row.id] = *error;

  const auto holdResources = [&memory, resources = resourcesOf(row)] {
    for (const QString& resource : resources) memory.heldResources.insert(resource);
  };
  if (isNoteSave(row) && error && error->statusCode() == 409 && !_context.tokenMoved(tokenGeneration)) {
    // The note outbox replaces the row's error with its own: the row's goes first.
    if (!co_await storeSettled(settled)) co_return true;
    const auto conflict =
        co_await awaitFor(guard, saveNoteConflict(row, *error, generation, tokenGeneration));
    if (!conflict) co_return true;
    if (!conflict->ok()) {
      _context.requireAccount(generation);
      settled.fail(row.id, apiErrorMessage(conflict->error()));
    } else if (conflict->value()) {
      memory.failedRows.insert(row.id);
      holdResources();
      co_return true;
    }
  }

  holdResources();
  memory.failedRows.insert(row.id);
  co_return false;
}

QCoro::Task<bool> OutboxFlusher::saveNoteConflict(QueuedWrite row, ApiException refusal, qint64 generation,
                                                  qint64 tokenGeneration) {
  const OwnerGuard guard(this);
  const std::optional<JsonPtr> given = WriteRefusalDetailsWire(shareJson(refusal.errorDetails())).current();
  Json server = given && *given ? **given : Json();
  if (!server.is_object()) {
    const auto current = co_await guarded(guard, _context.api().getJson(requestPath(row)));
    if (!current) co_return true;
    server = *current;
  }
  _context.requireAccount(generation);
  if (_context.tokenMoved(tokenGeneration)) co_return true;
  const auto saved = co_await guarded(guard, _noteOutbox.saveConflict(row, server));
  if (!saved) co_return true;
  co_return false;
}

}  // namespace quorvel
