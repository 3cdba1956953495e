// The outbox of writes made on this computer, the conflicts the service
// refused, and the files already taken from the watched folder.

#include "data/store/local_store.h"
#include "data/store/local_store_rows.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"
#include "models/queued_write.h"

namespace quorvel {

using store::dumpJson;
using store::member;
using store::parseObject;
using store::utf8;

namespace {

// queuedWriteFromRow() reads these columns by position, id being 0 and last_error 6, so a change
// of order here needs the same change there.
const QString kOutboxColumns =
    QStringLiteral("id, kind, project_id, paper_id, payload, attempts, last_error");
// Queue order: the order the writes were queued in (see local_store_rows.cpp).
const QString kOutboxOrder = QStringLiteral(" ORDER BY rowid");

// A value that is absent or is not a JSON number gives nothing, so text such as "3" does not count
// as a version.
std::optional<qint64> number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return jsonInt(value);
}

std::optional<QueuedWrite> readWrite(SqlConnection& connection, const QString& id) {
  auto stored = store::storedWrite(connection, id);
  if (!stored) return std::nullopt;
  return std::move(stored->write);
}

// The row as it stands once its attempt is counted. It is read before the
// count, so a row that cannot be read keeps its count with nothing to take
// back, and a count that fails is taken back with its one statement.
std::optional<QueuedWrite> countAttempt(SqlConnection& connection, const QString& id) {
  auto write = readWrite(connection, id);
  if (!write) return std::nullopt;
  // The caller must hold a transaction around the read above and this count, or the returned write
  // could differ from the row.
  connection.execute(QStringLiteral("UPDATE outbox SET attempts = attempts + 1 WHERE id = ?"), {id});
  // The copy was read before the update, so it is raised by hand to match: a row at 0 attempts is
  // returned with 1.
  ++write->attempts;
  return write;
}

}  // namespace

// A NULL project, paper or error stays an empty optional, while a NULL id or kind becomes empty
// text and NULL attempts become 0.
QueuedWrite LocalStore::queuedWriteFromRow(const SqlRow& row) {
  QueuedWrite write;
  write.id = row.text(0).value_or(QString());
  write.kind = row.text(1).value_or(QString());
  write.projectId = row.text(2);
  write.paperId = row.integer(3);
  write.payload = parseObject(row.text(4).value_or(QString()));
  write.attempts = row.integer(5).value_or(0);
  write.lastError = row.text(6);
  // How the last attempt failed is stored inside the payload, so this must follow the parsing
  // above.
  write.lastFailure = store::takeWriteFailure(write.payload);
  return write;
}

// This is not a coroutine, so the queueing time is taken when the method is called and not when
// the database gets to the job.
QCoro::Task<> LocalStore::enqueue(QueuedWrite write, Transaction* transaction) {
  return execute(transaction, [write, createdAt = now()](SqlConnection& connection) {
    store::insertWrite(connection, write, createdAt);
  });
}

QCoro::Task<QList<QueuedWrite>> LocalStore::outbox() {
  return _database->run([](SqlConnection& connection) {
    QList<QueuedWrite> writes;
    for (auto& stored : store::storedWrites(connection)) writes.append(std::move(stored.write));
    return writes;
  });
}

QCoro::Task<std::optional<QueuedWrite>> LocalStore::queuedWrite(QString id) {
  return _database->run([id](SqlConnection& connection) { return readWrite(connection, id); });
}

// Reading the row and counting its attempt share one transaction. An unknown id gives nothing and
// changes nothing.
QCoro::Task<std::optional<QueuedWrite>> LocalStore::beginWriteAttempt(QString id) {
  return _database->runInTransaction(
      [id](SqlConnection& connection) { return countAttempt(connection, id); });
}

// Stores how earlier writes ended and counts the next write's attempt in one commit. The result is
// empty when the next row is gone, and the settlement is stored even then.
QCoro::Task<std::optional<QueuedWrite>> LocalStore::beginWriteAttempt(QString id, WriteSettlement settled) {
  struct Attempt {
    std::optional<QueuedWrite> write;
    // Carries the failure out of the job as a value. Thrown inside the job, it would take the
    // settled rows back with it.
    std::exception_ptr failure;
  };
  // An empty settlement has nothing tied to an account, so its generation is not checked.
  if (!settled.empty()) requireAccountGeneration(settled.accountGeneration());
  auto job = [id, settled = std::move(settled), at = now()](SqlConnection& connection) {
    // The settlement goes first, so the attempt below sees the rows as its steps left them.
    applySettlement(connection, settled, at);
    // Only the attempt fails when the row cannot be read or counted: the
    // rows settled above stay settled, or they would be sent again. No
    // savepoint is needed for that, which saves two statements in every
    // commit of a flush. A failure that took the whole transaction back
    // (a full disk) is the call's own, with its cause.
    Attempt attempt;
    try {
      attempt.write = countAttempt(connection, id);
    } catch (...) {
      // With the transaction already gone there is nothing left to commit, and returning normally
      // would report the settlement as stored.
      if (!connection.inTransaction()) throw;
      attempt.failure = std::current_exception();
    }
    return attempt;
  };
  Attempt attempt = co_await _database->runInTransaction(std::move(job));
  // Reached only after the commit, so the caller gets the error while the settled rows stay
  // settled.
  if (attempt.failure) std::rethrow_exception(attempt.failure);
  co_return std::move(attempt.write);
}

// The generation is checked before a task exists, so after an account change the exception comes
// from the call itself and not from awaiting its result.
QCoro::Task<> LocalStore::settleWrites(WriteSettlement settled) {
  if (!settled.empty()) requireAccountGeneration(settled.accountGeneration());
  return _database->runInTransaction([settled = std::move(settled), at = now()](SqlConnection& connection) {
    applySettlement(connection, settled, at);
  });
}

// Steps run in the order they were added and share one time. A step that throws stops the rest,
// and the caller's transaction must undo those before it.
void LocalStore::applySettlement(SqlConnection& connection, const WriteSettlement& settled,
                                 const QString& at) {
  for (const auto& step : settled._steps) step(connection, at);
}

// Like the other builders of a settlement, this only records a step and touches no row. The values
// are captured by copy because the step runs later, in the database job.
void WriteSettlement::complete(const QString& id) {
  _steps.append([id](SqlConnection& connection, const QString&) { store::deleteWrite(connection, id); });
}

// The row stays in the outbox with its error, and its attempts are left as they are.
void WriteSettlement::fail(const QString& id, const QString& error, QueuedWrite::Failure failure) {
  _steps.append([id, error, failure](SqlConnection& connection, const QString&) {
    store::setWriteError(connection, id, error, failure);
  });
}

void WriteSettlement::setValue(const QString& key, const QString& value) {
  _steps.append(
      [key, value](SqlConnection& connection, const QString&) { store::writeValue(connection, key, value); });
}

void WriteSettlement::putRecord(RecordWrite record) {
  // Checked while the settlement is built, so a malformed record fails at its source instead of
  // taking back a whole commit of settled writes.
  if (!record.json.is_object()) throw std::invalid_argument("A record must be a JSON object.");
  _steps.append([record = std::move(record)](SqlConnection& connection, const QString& at) {
    store::putRecordWrite(connection, record, at);
  });
}

void WriteSettlement::removeRecord(const QString& kind, const QString& id) {
  _steps.append(
      [kind, id](SqlConnection& connection, const QString&) { store::deleteRecord(connection, kind, id); });
}

void WriteSettlement::saveConflict(const QString& id, const QString& kind, const Json& payload) {
  if (!payload.is_object()) throw std::invalid_argument("A conflict's payload must be a JSON object.");
  // The payload is turned into text now, so the step needs neither the JSON value nor its owner
  // later.
  _steps.append([id, kind, text = dumpJson(payload)](SqlConnection& connection, const QString& at) {
    store::replaceConflict(connection, id, kind, text, at);
  });
}

// The function is called inside the transaction for each write still queued, after the steps added
// earlier have run. Whatever it captures must live until then. Returning nothing leaves that
// write's payload alone.
void WriteSettlement::rebaseWrites(std::function<std::optional<Json>(const QueuedWrite&)> rebase) {
  _steps.append([rebase = std::move(rebase)](SqlConnection& connection, const QString&) {
    for (const store::StoredWrite& stored : store::storedWrites(connection)) {
      if (auto payload = rebase(stored.write))
        store::updateWritePayload(connection, stored.write.id, *payload);
    }
  });
}

QCoro::Task<> LocalStore::completeWrite(QString id) {
  return _database->run([id](SqlConnection& connection) { store::deleteWrite(connection, id); });
}

QCoro::Task<> LocalStore::failWrite(QString id, QString error) {
  return _database->run(
      [id, error](SqlConnection& connection) { store::setWriteError(connection, id, error); });
}

// Gives a watched capture its folder once, and returns the write as it then stands. An id no
// longer queued gives nothing.
QCoro::Task<std::optional<QueuedWrite>> LocalStore::bindCaptureInbox(QString id, qint64 folderId,
                                                                     qint64 expectedGeneration) {
  return _database->runInTransaction(
      [this, id, folderId, expectedGeneration](SqlConnection& connection) -> std::optional<QueuedWrite> {
        // Checked inside the transaction and before the row is read, so a change of account is
        // reported even when the capture is gone.
        requireAccountGeneration(expectedGeneration);
        auto write = readWrite(connection, id);
        if (!write) return std::nullopt;
        if (write->kind != QueuedWrite::kCapture || member(write->payload, "into_inbox") != Json(true)) {
          throw std::logic_error("Only a watched capture can bind its Inbox.");
        }
        // The first binding wins, whatever the attempts: a capture bound to 7 and tried once still
        // returns 7 when asked to bind to 42. This test must therefore come before the one on
        // attempts.
        if (!member(write->payload, "folder_id").is_null()) return write;
        // The service may already hold an attempted capture under its old destination.
        if (write->attempts != 0) throw std::logic_error("An attempted capture destination is immutable.");
        write->payload["folder_id"] = folderId;
        connection.execute(QStringLiteral("UPDATE outbox SET payload = ? WHERE id = ? AND attempts = 0"),
                           {dumpJson(write->payload), id});
        return write;
      });
}

// Returns the id of the queued write that now holds the edit: the older save's id after a merge,
// or the new write's own. An empty result means that nothing was stored.
QCoro::Task<std::optional<QString>> LocalStore::enqueueNoteSave(QueuedWrite write) {
  return _database->runInTransaction(
      [write, createdAt = now()](SqlConnection& connection) mutable -> std::optional<QString> {
        // Refers into write.payload, so its uses all come before the body is put back into that
        // payload.
        const Json& path = member(write.payload, "path");
        // 1. The unsent plain saves of the same note.
        QList<QueuedWrite> kept;
        const auto rows = connection.query(QStringLiteral("SELECT ") + kOutboxColumns +
                                               QStringLiteral(" FROM outbox WHERE kind = ?") + kOutboxOrder,
                                           {QueuedWrite::kApi});
        for (const auto& row : rows) {
          QueuedWrite queued = queuedWriteFromRow(row);
          if (member(queued.payload, "method") == Json("PATCH") && member(queued.payload, "path") == path) {
            kept.append(std::move(queued));
          }
        }
        // 2. A save already on its way, or a note the note outbox owns.
        for (const auto& queued : kept) {
          // One such save among the matches is enough to refuse. Changing a save already attempted
          // could make the row differ from what was sent.
          if (queued.attempts >= 1 || !member(queued.payload, "record_kind").is_null()) return std::nullopt;
        }

        // 3. The unsent body with the new one over it.
        Json body = Json::object();
        if (!kept.isEmpty() && member(kept.first().payload, "body").is_object())
          body = kept.first().payload["body"];
        const Json& newBody = member(write.payload, "body");
        if (newBody.is_object()) {
          // Fields are replaced one by one: title "A" and body "one" with a new body "two" give
          // title "A" and body "two". A null in the new body is stored as null and does not remove
          // the field.
          for (const auto& [key, value] : newBody.items()) body[key] = value;
        }

        // 4. Merged into the unsent save, which keeps its id, place and base version.
        if (!kept.isEmpty()) {
          const QueuedWrite& target = kept.first();
          const Json& baseVersion = member(member(target.payload, "body"), "base_version");
          if (baseVersion.is_null()) {
            // The loop above may have copied in the new save's version. The unsent save had none,
            // so the merged one must not gain one.
            body.erase("base_version");
          } else {
            // The merged save still contains the first edit, so it keeps the version that edit
            // started from: 3 in the queue and 4 in the new save stay 3.
            body["base_version"] = baseVersion;
          }
          // Everything outside the body comes from the newer save.
          Json payload = write.payload;
          payload["body"] = std::move(body);
          store::updateWritePayload(connection, target.id, payload);
          return target.id;
        }

        // 5. A new save starts from the version the last accepted save reached.
        const QString pathText = jsonString(path).value_or(QString());
        // "/notes/n1" gives "n1". Without a slash lastIndexOf() is -1, so the whole text is taken.
        const QString noteId = pathText.mid(pathText.lastIndexOf(QLatin1Char('/')) + 1);
        const auto savedVersion = store::savedNoteVersion(connection, noteId);
        // A missing base version counts as 0. With 5 saved, 3 or none becomes 5 and 6 stays; with
        // nothing saved the body is left as it came.
        if (savedVersion && number(member(body, "base_version")).value_or(0) < *savedVersion) {
          body["base_version"] = *savedVersion;
        }
        write.payload["body"] = std::move(body);
        store::insertWrite(connection, write, createdAt);
        return write.id;
      });
}

QCoro::Task<std::optional<qint64>> LocalStore::savedNoteVersion(QString noteId) {
  return _database->run(
      [noteId](SqlConnection& connection) { return store::savedNoteVersion(connection, noteId); });
}

QCoro::Task<QList<Json>> LocalStore::conflicts() {
  return _database->run([](SqlConnection& connection) {
    QList<Json> conflicts;
    // Conflicts saved in the same millisecond fall back to the order of their rows.
    const auto rows = connection.query(
        QStringLiteral("SELECT id, kind, payload FROM conflicts ORDER BY created_at, rowid"));
    for (const auto& row : rows) {
      Json conflict = Json::object();
      conflict["id"] = utf8(row.text(0).value_or(QString()));
      conflict["kind"] = utf8(row.text(1).value_or(QString()));
      // Kept in a named value because items() only refers to the object it walks.
      const Json payload = parseObject(row.text(2).value_or(QString()));
      // Payload fields are laid over the row's own, so a "kind" or "id" in the payload replaces
      // the column's value in the result.
      for (const auto& [key, value] : payload.items()) conflict[key] = value;
      conflicts.append(std::move(conflict));
    }
    return conflicts;
  });
}

// Saving again under the same id replaces the earlier conflict.
QCoro::Task<> LocalStore::saveConflict(QString id, QString kind, Json payload) {
  if (!payload.is_object()) throw std::invalid_argument("A conflict's payload must be a JSON object.");
  return _database->run([id, kind, text = dumpJson(payload), createdAt = now()](SqlConnection& connection) {
    store::replaceConflict(connection, id, kind, text, createdAt);
  });
}

QCoro::Task<> LocalStore::removeConflict(QString id) {
  return _database->run([id](SqlConnection& connection) { store::deleteConflict(connection, id); });
}

QCoro::Task<qint64> LocalStore::conflictCount() {
  return _database->run([](SqlConnection& connection) -> qint64 {
    // COUNT(*) yields a row even for an empty table, so the result is used without a check.
    return connection.queryOne(QStringLiteral("SELECT COUNT(*) total FROM conflicts"))
        ->integer(0)
        .value_or(0);
  });
}

QCoro::Task<std::optional<Json>> LocalStore::watchedFile(QString path) {
  return _database->run([path](SqlConnection& connection) -> std::optional<Json> {
    const auto row = connection.queryOne(
        QStringLiteral("SELECT path, size, modified, sha256, queued_at FROM watched_files WHERE path = ?"),
        {path});
    if (!row) return std::nullopt;
    // A NULL column becomes a JSON null, so the keys are present in the result whichever columns
    // are filled.
    const auto text = [&](int column) { return row->text(column) ? Json(utf8(*row->text(column))) : Json(); };
    Json file = Json::object();
    file["path"] = text(0);
    file["size"] = row->integer(1) ? Json(*row->integer(1)) : Json();
    file["modified"] = text(2);
    file["sha256"] = text(3);
    file["queued_at"] = text(4);
    return file;
  });
}

// Runs in the caller's transaction, so the record of the file is kept or undone together with the
// caller's other changes. The transaction must outlive the returned task.
QCoro::Task<> LocalStore::upsertWatchedFile(Transaction& transaction, QString path, qint64 size,
                                            QDateTime modified, QString sha256) {
  return transaction.run(
      [path, size, modifiedAt = storedTime(modified), sha256, queuedAt = now()](SqlConnection& connection) {
        // A colliding row is replaced whole, so queued_at is renewed along with the size, time and
        // hash.
        connection.execute(
            QStringLiteral("INSERT OR REPLACE INTO watched_files (path, size, modified, sha256, queued_at) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {path, size, modifiedAt, sha256, queuedAt});
      });
}

}  // namespace quorvel
