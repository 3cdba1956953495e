// Offline records (one service JSON object per kind and id), stored values and
// the unsent drafts of co-edited writing files.

#include <algorithm>
#include <memory>

#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "data/store/local_store_rows.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"

namespace quorvel {

using store::dumpJson;
using store::member;
using store::parseObject;

namespace {

// A number truncated toward zero; anything else counts as absent.
std::optional<qint64> truncatedNumber(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return jsonInt(value);
}

// Turns an absent member into an exception that names the key. putWritingDraft calls this before
// it queues any work, so a draft without "file_id", say, fails with nothing written.
QString requiredText(const Json& object, const char* key) {
  auto text = jsonString(member(object, key));
  if (!text) throw std::invalid_argument(std::string("A writing draft has no \"") + key + "\".");
  return *text;
}

}  // namespace

// The prefix keeps these entries apart from the other stored values: note "n5" gets the key
// "note_save_version:n5".
QString LocalStore::noteSaveVersionKey(const QString& noteId) {
  return QStringLiteral("note_save_version:") + noteId;
}

// The two filter fields combine. With neither set the whole kind is returned; with both set a
// record must match the two of them.
QCoro::Task<QList<JsonPtr>> LocalStore::records(QString kind, RecordFilter filter) {
  return _database->run([kind, filter](SqlConnection& connection) {
    QList<JsonPtr> records;
    for (auto& record : store::readRecords(connection, kind, filter.projectId, filter.paperId))
      records.append(shareJson(std::move(record)));
    return records;
  });
}

QCoro::Task<JsonPtr> LocalStore::record(QString kind, QString id) {
  // The return type is spelled out because the two returns differ in type, nullptr and a shared
  // record, and could not be deduced together.
  return _database->run([kind, id](SqlConnection& connection) -> JsonPtr {
    auto record = store::readRecord(connection, kind, id);
    // A missing record is an ordinary result and comes back as a null pointer, which callers must
    // test before use. A row that cannot be read throws instead.
    if (!record) return nullptr;
    return shareJson(std::move(*record));
  });
}

// This is a plain function that returns a task, not a coroutine, so the check below throws at the
// call itself and not when the task is awaited.
QCoro::Task<> LocalStore::upsertRecord(QString kind, QString id, Json json, RecordOptions options) {
  if (!json.is_object()) throw std::invalid_argument("A record must be a JSON object.");
  RecordWrite write{std::move(kind), std::move(id), std::move(json), options.projectId, options.paperId};
  // The time is taken while the job is being built, so the record carries the moment of the call
  // and not the moment the database thread reaches it.
  return execute(options.transaction,
                 [write = std::move(write), updatedAt = now()](SqlConnection& connection) {
                   store::putRecordWrite(connection, write, updatedAt);
                 });
}

QCoro::Task<> LocalStore::upsertRecords(QList<RecordWrite> records, Transaction* transaction) {
  // The whole batch is checked before a job exists. One value that is not an object therefore
  // rejects every record, including valid ones listed before it.
  for (const RecordWrite& write : records) {
    if (!write.json.is_object()) throw std::invalid_argument("A record must be a JSON object.");
  }
  // The job owns the records: it runs on the database thread on values of its
  // own, and their text is made there rather than on the event loop.
  auto job = [records = std::move(records), updatedAt = now()](SqlConnection& connection) {
    // Records are written in list order, so if a kind and id occur twice the later one stays. The
    // whole batch shares one update time.
    for (const RecordWrite& write : records) store::putRecordWrite(connection, write, updatedAt);
  };
  // Given a transaction, the batch joins it and is undone if a later step there fails. Without one
  // it opens its own, so that a failure halfway leaves none of the batch behind.
  if (transaction) return transaction->run(std::move(job));
  return _database->runInTransaction(std::move(job));
}

QCoro::Task<> LocalStore::removeRecord(QString kind, QString id, Transaction* transaction) {
  return execute(transaction,
                 [kind, id](SqlConnection& connection) { store::deleteRecord(connection, kind, id); });
}

QCoro::Task<std::optional<QString>> LocalStore::value(QString key) {
  return _database->run([key](SqlConnection& connection) { return store::readValue(connection, key); });
}

QCoro::Task<> LocalStore::setValue(QString key, QString value) {
  return _database->run(
      [key, value](SqlConnection& connection) { store::writeValue(connection, key, value); });
}

// For values that must land together with other writes, such as a cursor with the page it belongs
// to. If the transaction fails, the value set here is rolled back with it.
QCoro::Task<> LocalStore::setValueIn(Transaction& transaction, QString key, QString value) {
  return transaction.run(
      [key, value](SqlConnection& connection) { store::writeValue(connection, key, value); });
}

QCoro::Task<> LocalStore::deleteValue(QString key) {
  return _database->run([key](SqlConnection& connection) { store::deleteValue(connection, key); });
}

QCoro::Task<> LocalStore::putWritingDraft(Json draft, qint64 generation) {
  if (!draft.is_object()) throw std::invalid_argument("A writing draft must be a JSON object.");
  // These four columns must be read before the move below, which hands the contents of the draft
  // over to the shared copy.
  SqlValues row{requiredText(draft, "id"), requiredText(draft, "account_id"),
                requiredText(draft, "writing_id"), requiredText(draft, "file_id")};
  // A live file's draft holds the whole text and its encoded state: its JSON
  // text is written out on the database's thread, not on the caller's.
  auto whole = std::make_shared<const Json>(std::move(draft));
  return _database->runInTransaction([this, generation, row, whole](SqlConnection& connection) {
    // Checked inside the transaction, ahead of the insert: if the account changed while the job
    // was waiting, this throws and the draft is not stored.
    requireAccountGeneration(generation);
    // The lambda is not mutable, so the captured row is const. The JSON text goes into a copy as
    // the fifth value, in the order of the columns below.
    SqlValues values = row;
    values.append(dumpJson(*whole));
    connection.execute(
        QStringLiteral("INSERT OR REPLACE INTO writing_drafts (id, account_id, writing_id, file_id, "
                       "json) VALUES (?, ?, ?, ?, ?)"),
        values);
  });
}

QCoro::Task<QList<Json>> LocalStore::writingDrafts(QString accountId, QString writingId, QString fileId) {
  return _database->run([accountId, writingId, fileId](SqlConnection& connection) {
    QList<std::pair<QString, Json>> drafts;
    const auto rows = connection.query(
        QStringLiteral(
            "SELECT json FROM writing_drafts WHERE account_id = ? AND writing_id = ? AND file_id = ?"),
        {accountId, writingId, fileId});
    for (const auto& row : rows) {
      Json draft = parseObject(*row.text(0));
      // A draft without a time sorts as the text "null", before every time.
      QString updatedAt = jsonString(member(draft, "updated_at")).value_or(QStringLiteral("null"));
      drafts.append({std::move(updatedAt), std::move(draft)});
    }
    // The times are compared as text, newest first, which follows real time only while they share
    // one format. "2026-01-05T09:30" sorts ahead of "2026-01-05T09:00"; equal times keep the order
    // of the query.
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Json> sorted;
    sorted.reserve(drafts.size());
    for (auto& draft : drafts) sorted.append(std::move(draft.second));
    return sorted;
  });
}

QCoro::Task<> LocalStore::removeWritingDrafts(QList<Json> drafts) {
  // Each draft matches only as it was read: one stored again since keeps its row.
  SqlValues pairs;
  for (const auto& draft : drafts) {
    pairs.append(jsonString(member(draft, "id")).value_or(QString()));
    // The draft must be passed exactly as writingDrafts returned it. The text is made with the
    // same dumpJson as in putWritingDraft, and any difference between the two would make the
    // delete match nothing.
    pairs.append(dumpJson(draft));
  }
  return _database->runInTransaction([pairs](SqlConnection& connection) {
    // Pairs never split: the chunk length is even.
    for (const auto& chunk : sqlChunks(pairs, kSqlMaxBoundValues - 1)) {
      QStringList conditions;
      // Each condition uses two bound values, id then JSON text, in the order they were appended
      // above. A chunk of 4 values gives two conditions joined by OR.
      for (qsizetype i = 0; i < chunk.size(); i += 2)
        conditions.append(QStringLiteral("(id = ? AND json = ?)"));
      connection.execute(
          QStringLiteral("DELETE FROM writing_drafts WHERE ") + conditions.join(QStringLiteral(" OR ")),
          chunk);
    }
  });
}

QCoro::Task<qint64> LocalStore::writingDraftCount() {
  return _database->run([](SqlConnection& connection) -> qint64 {
    // COUNT(*) without grouping yields one row even for an empty table, so the result can be
    // dereferenced directly.
    return connection.queryOne(QStringLiteral("SELECT COUNT(*) total FROM writing_drafts"))
        ->integer(0)
        .value_or(0);
  });
}

QCoro::Task<QList<std::pair<QString, QString>>> LocalStore::writingDraftFiles(QString accountId) {
  return _database->run([accountId](SqlConnection& connection) {
    QList<std::pair<QString, QString>> files;
    // Each file is listed once, placed by the lowest rowid among its drafts. A draft stored again
    // is a new row, so a file whose only draft is rewritten moves to the end.
    const auto rows = connection.query(
        QStringLiteral(
            "SELECT writing_id, file_id, MIN(rowid) first FROM writing_drafts WHERE account_id = ? "
            "GROUP BY writing_id, file_id ORDER BY first"),
        {accountId});
    for (const auto& row : rows)
      files.append({row.text(0).value_or(QString()), row.text(1).value_or(QString())});
    return files;
  });
}

// The order of the steps matters: the last one deletes the rows from which the earlier ones learn
// the paper ids and captured files. The parameters are taken by value because the coroutine still
// needs them after it has suspended.
QCoro::Task<> LocalStore::removeProjectData(QString projectId, QueuedWrites queued) {
  const bool keepQueued = queued == QueuedWrites::Keep;
  // 1. The offline copies of the project's papers.
  RecordFilter ofProject;
  ofProject.projectId = projectId;
  const QList<JsonPtr> papers = co_await records(QStringLiteral("paper"), ofProject);
  QList<qint64> paperIds;
  for (const JsonPtr& paper : papers) {
    // A paper whose id is not a number is passed over here, but its record still goes with the
    // project's rows below.
    if (const auto id = truncatedNumber(member(*paper, "id"))) paperIds.append(*id);
  }
  for (const qint64 paperId : paperIds) co_await removeDocument(paperId);

  // 2. The captured files of its queued writes.
  auto readPayloads = [projectId](SqlConnection& connection) {
    QList<Json> found;
    const auto rows =
        connection.query(QStringLiteral("SELECT payload FROM outbox WHERE project_id = ?"), {projectId});
    for (const auto& row : rows) found.append(parseObject(row.text(0).value_or(QString())));
    return found;
  };
  // Kept writes still need their captured files, so Keep skips this step as well as the outbox and
  // conflict deletes below.
  if (!keepQueued) {
    const QList<Json> payloads = co_await _database->run(std::move(readPayloads));
    for (const Json& payload : payloads) co_await deleteQueuedCapture(payload);
  }

  // 3. and 4.
  auto remove = [projectId, paperIds, keepQueued](SqlConnection& connection) {
    QStringList conflictIds;
    // With Keep the list stays empty, and the loop and the delete of conflicts that depend on it
    // do nothing.
    const SqlRows conflicts =
        keepQueued ? SqlRows() : connection.query(QStringLiteral("SELECT id, payload FROM conflicts"));
    for (const auto& row : conflicts) {
      const Json payload = parseObject(row.text(1).value_or(QString()));
      const Json& server = member(payload, "server");
      // The project is named inside the service's copy, so each payload has to be parsed. A
      // conflict whose "server" is plain text, even the text "p1", does not match and stays.
      if (server.is_object() &&
          jsonString(member(server, "project_id")) == std::optional<QString>(projectId)) {
        conflictIds.append(row.text(0).value_or(QString()));
      }
    }
    QStringList tables{QStringLiteral("records"), QStringLiteral("offline_scopes")};
    if (!keepQueued) tables.append(QStringLiteral("outbox"));
    store::recordsChanged();
    for (const QString& table : tables) {
      // A table name cannot be bound as a value, so it is put into the text from the fixed list
      // above. The project id is bound.
      connection.execute(QStringLiteral("DELETE FROM %1 WHERE project_id = ?").arg(table), {projectId});
    }
    for (const auto& chunk : sqlChunks(conflictIds, kSqlMaxBoundValues)) {
      connection.execute(
          QStringLiteral("DELETE FROM conflicts WHERE id IN (%1)").arg(sqlPlaceholders(chunk.size())),
          SqlValues(chunk.cbegin(), chunk.cend()));
    }
    QStringList keys;
    for (const qint64 paperId : paperIds) {
      const QString paper = QString::number(paperId);
      // These entries are found by key alone, so the keys are rebuilt from the paper ids: paper 7
      // gives "annotation_cursor:7", "summary_marker:7" and "annotation_paper_marker:7".
      keys << QStringLiteral("annotation_cursor:") + paper << QStringLiteral("summary_marker:") + paper
           << QStringLiteral("annotation_paper_marker:") + paper;
    }
    for (const auto& chunk : sqlChunks(keys, kSqlMaxBoundValues)) {
      connection.execute(
          QStringLiteral("DELETE FROM kv WHERE key IN (%1)").arg(sqlPlaceholders(chunk.size())),
          SqlValues(chunk.cbegin(), chunk.cend()));
    }
  };
  // Records, scopes, outbox rows, conflicts and keys go in one transaction, so a failure here
  // leaves all of them in place.
  co_await _database->runInTransaction(std::move(remove));
}

}  // namespace quorvel
