// Clearing what the store keeps for an account, the unsent work kept across a
// sign-out, and the rotation of the database key that ends every clearing.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "data/store/background_task.h"
#include "data/store/cache_key_store.h"
#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "data/store/local_store_rows.h"
#include "data/store/protected_file_ledger.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"
#include "models/queued_write.h"

namespace quorvel {

using store::dumpJson;
using store::member;

namespace {

const QString kKeptWritesKey = QStringLiteral("kept_writes");

// Device values that outlive every account.
const QStringList kSurvivingValues{QStringLiteral("push_installation_id"),
                                   QStringLiteral("desktop_preferences"),
                                   QStringLiteral("account_recovery_discard")};

QStringList ids(SqlConnection& connection, const QString& sql) {
  QStringList ids;
  for (const auto& row : connection.query(sql)) ids.append(row.text(0).value_or(QString()));
  return ids;
}

// Deletes the rows of `table` whose id is listed; gives how many went.
qint64 deleteByIds(SqlConnection& connection, const QString& table, const QStringList& list) {
  qint64 deleted = 0;
  for (const auto& chunk : sqlChunks(list, kSqlMaxBoundValues)) {
    connection.execute(
        QStringLiteral("DELETE FROM %1 WHERE id IN (%2)").arg(table, sqlPlaceholders(chunk.size())),
        SqlValues(chunk.cbegin(), chunk.cend()));
    deleted += connection.changes();
  }
  return deleted;
}

}  // namespace

bool LocalStore::isQueuedCapture(const QString& path) const {
  return insideOfflineFolder(path) &&
         QFileInfo(path).fileName().startsWith(QStringLiteral("queued-capture-"));
}

QCoro::Task<> LocalStore::deleteQueuedCapture(Json payload) {
  const Json& filePath = member(payload, "file_path");
  if (!filePath.is_string()) co_return;
  const QString resolved = resolveStoredPath(QString::fromStdString(filePath.get<std::string>()));
  // Only a captured file of ours: a path elsewhere is the user's own file.
  if (isQueuedCapture(resolved)) co_await deleteProtectedFile(resolved);
}

QCoro::Task<> LocalStore::clearAccountData() { co_await clearAccount(false, std::nullopt, std::nullopt); }

QCoro::Task<KeptWrites> LocalStore::clearAccountDataKeepingUnsent(std::optional<QString> userId,
                                                                  std::optional<QString> userLabel) {
  co_return co_await clearAccount(true, std::move(userId), std::move(userLabel));
}

QCoro::Task<KeptWrites> LocalStore::clearAccount(bool recordKept, std::optional<QString> userId,
                                                 std::optional<QString> userLabel) {
  // Before anything else, so every operation begun for the old account fails
  // its next check even while the clearing runs.
  const qint64 clearedGeneration = _accountGeneration++;
  // The unsent work is kept even when no account is known: the flush holds
  // back what the record names, and the user decides at the next connect
  // which account sends it.
  if (!userId) userLabel.reset();

  struct Cleared {
    KeptWrites kept;
    QSet<QString> keptFiles;
  };
  // The unsent items are listed in the same transaction that deletes the rest:
  // a write queued while the clearing began is either named in the record or
  // deleted, never left in the outbox unnamed, to be sent for the next account.
  auto clear = [recordKept, userId, userLabel](SqlConnection& connection) {
    Cleared result;
    if (recordKept) {
      const QStringList writes = ids(connection, QStringLiteral("SELECT id FROM outbox ORDER BY rowid"));
      const QStringList conflicts =
          ids(connection, QStringLiteral("SELECT id FROM conflicts ORDER BY created_at, rowid"));
      const QStringList drafts =
          ids(connection, QStringLiteral("SELECT id FROM writing_drafts ORDER BY rowid"));
      result.kept.userId = userId;
      result.kept.userLabel = userLabel;
      for (const auto& id : writes) result.kept.writes.insert(id);
      for (const auto& id : conflicts) result.kept.conflicts.insert(id);
      for (const auto& id : drafts) result.kept.writingDrafts.insert(id);
      const auto rows = connection.query(QStringLiteral("SELECT payload FROM outbox WHERE kind = ?"),
                                         {QueuedWrite::kCapture});
      for (const auto& row : rows) {
        const Json payload = store::parseObject(row.text(0).value_or(QString()));
        if (const auto path = jsonString(member(payload, "file_path")))
          result.keptFiles.insert(QFileInfo(*path).fileName());
      }
    }

    QList<std::pair<QString, QString>> surviving;
    for (const auto& key : kSurvivingValues) {
      const auto row = connection.queryOne(QStringLiteral("SELECT value FROM kv WHERE key = ?"), {key});
      if (row && row->text(0)) surviving.append({key, *row->text(0)});
    }
    QStringList tables{QStringLiteral("kv"), QStringLiteral("records"), QStringLiteral("offline_scopes"),
                       QStringLiteral("documents")};
    if (!recordKept) {
      tables << QStringLiteral("outbox") << QStringLiteral("conflicts") << QStringLiteral("writing_drafts");
    }
    tables << QStringLiteral("watched_files") << QStringLiteral("paper_text");
    store::recordsChanged();
    for (const auto& table : tables) connection.execute(QStringLiteral("DELETE FROM ") + table);
    for (const auto& [key, value] : surviving) {
      connection.execute(QStringLiteral("INSERT INTO kv (key, value) VALUES (?, ?)"), {key, value});
    }
    if (recordKept) {
      connection.execute(QStringLiteral("INSERT INTO kv (key, value) VALUES (?, ?)"),
                         {kKeptWritesKey, dumpJson(result.kept.toJson())});
    }
    return result;
  };
  const Cleared cleared = co_await _database->runInTransaction(std::move(clear));

  // 5. and 6. The protected files and their keys, but the captured files of
  // kept writes and the files written for a newer generation since the
  // clearing began. The keys go first: a file without its key is unreadable.
  const std::shared_ptr<ProtectedFileLedger> ledger = ProtectedFileLedger::of(this);
  const auto swept = [keptFiles = cleared.keptFiles, ledger, clearedGeneration](const QString& name) {
    return !keptFiles.contains(name) && !ledger->newerThan(name, clearedGeneration);
  };
  auto deleteKeys = [swept](SqlConnection& connection) {
    QStringList doomed;
    for (const auto& name : ids(connection, QStringLiteral("SELECT name FROM file_keys"))) {
      if (swept(name)) doomed.append(name);
    }
    for (const auto& chunk : sqlChunks(doomed, kSqlMaxBoundValues)) {
      connection.execute(
          QStringLiteral("DELETE FROM file_keys WHERE name IN (%1)").arg(sqlPlaceholders(chunk.size())),
          SqlValues(chunk.cbegin(), chunk.cend()));
    }
  };
  co_await _database->run(std::move(deleteKeys));
  auto deleteFiles = [folder = _offlineFolder, swept] {
    const QDir dir(folder);
    if (!dir.exists()) return;
    for (const auto& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
      if (swept(name)) QFile::remove(dir.filePath(name));
    }
  };
  co_await runInBackground(std::move(deleteFiles));
  ledger->forgetUpTo(clearedGeneration);

  // 7.
  co_await rotateCacheKey();
  co_return cleared.kept;
}

QCoro::Task<> LocalStore::rotateCacheKey() {
  // 1. The new key is stored before the file is encrypted with it, so an
  // interruption at any point leaves a stored key that opens the file.
  const QString newKey = newCacheKey();
  co_await _keyStore->write(CacheKeyNames::pending(), newKey);

  // 2. Deleted pages leave the write-ahead log and the free list before the
  // file is re-encrypted under the new key.
  // The re-key runs under a rollback journal: leaving the log checkpoints it
  // into the file and deletes it, so no page under the old key stays behind in
  // it, and the re-encryption rewrites only the file.
  auto rekey = [newKey](SqlConnection& connection) {
    connection.executeOnce(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    connection.query(QStringLiteral("PRAGMA journal_mode = DELETE"));
    connection.executeOnce(QStringLiteral("VACUUM"));
    connection.executeOnce(rawKeyPragma(QStringLiteral("rekey"), newKey));
    connection.query(QStringLiteral("PRAGMA journal_mode = WAL"));
  };
  try {
    co_await _database->run(std::move(rekey));
  } catch (const std::exception&) {
    throw CacheProtectionException(CacheMessages::notClearedSecurely());
  }

  // 3.
  _cacheKey = newKey;
  co_await _keyStore->write(CacheKeyNames::database(), newKey);
  co_await _keyStore->remove(CacheKeyNames::pending());
}

QCoro::Task<std::optional<KeptWrites>> LocalStore::keptWrites() {
  const auto text = co_await value(kKeptWritesKey);
  if (!text) co_return std::nullopt;
  // An unreadable record counts as none.
  const std::optional<Json> json = tryParseOutsideJson(text->toUtf8());
  if (!json || !json->is_object()) co_return std::nullopt;
  try {
    co_return KeptWrites::fromJson(*json);
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

QCoro::Task<> LocalStore::releaseKeptWrites() { co_await deleteValue(kKeptWritesKey); }

QCoro::Task<qint64> LocalStore::discardKeptWrites() {
  const std::optional<KeptWrites> kept = co_await keptWrites();
  if (!kept) co_return 0;

  // 2. The listed writes still queued, with their captured files.
  QStringList writes;
  const QList<QueuedWrite> queued = co_await outbox();
  for (const QueuedWrite& write : queued) {
    if (!kept->writes.contains(write.id)) continue;
    co_await deleteQueuedCapture(write.payload);
    writes.append(write.id);
  }
  // 3. to 5. Only rows still present are counted.
  auto discard = [writes, kept = *kept](SqlConnection& connection) {
    qint64 removed = deleteByIds(connection, QStringLiteral("outbox"), writes);
    removed += deleteByIds(connection, QStringLiteral("conflicts"), kept.conflicts.values());
    connection.execute(QStringLiteral("DELETE FROM kv WHERE key = ?"), {kKeptWritesKey});
    removed += deleteByIds(connection, QStringLiteral("writing_drafts"), kept.writingDrafts.values());
    return removed;
  };
  const qint64 count = co_await _database->runInTransaction(std::move(discard));

  // 6. and 7.
  co_await rotateCacheKey();
  co_return count;
}

}  // namespace quorvel
