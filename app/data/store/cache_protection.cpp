/*
 * Makes and checks database keys, creates the cache folder, and prepares a connection to the
 * encrypted database. A key passes validCacheKey before rawKeyPragma puts it into SQL, and
 * configureCacheDatabase applies it before the file is read. The schema is created through a
 * connection that has been configured this way. Failures while opening are turned into the
 * sentence shown to the user.
 */
#include "data/store/cache_protection.h"

#include <QDir>
#include <QRegularExpression>

#include <openssl/rand.h>

#include "data/store/background_task.h"
#include "data/store/sql_connection.h"

namespace quorvel {

QByteArray secureRandomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  // RAND_bytes reports success only with 1. The array starts uninitialised, so it must not be
  // returned after any other answer.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
    throw std::runtime_error("The secure random source failed.");
  }
  return bytes;
}

QString newCacheKey() { return QString::fromLatin1(secureRandomBytes(32).toHex()); }

// Besides the length, the pattern limits the alphabet: with only 0-9 and a-f, a key cannot contain
// a quote that would end the literal in rawKeyPragma.
bool validCacheKey(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
  // QRegularExpression's $ also matches before a final line feed.
  return text.size() == 64 && pattern.match(text).hasMatch();
}

QCoro::Task<> protectCacheDirectory(QString folder) {
  // The folder is captured by value because the work runs on a pool thread. An existing folder
  // counts as success for mkpath.
  return runInBackground([folder] {
    if (!QDir().mkpath(folder)) {
      throw std::runtime_error("The folder " + folder.toStdString() + " could not be created.");
    }
  });
}

QString rawKeyPragma(const QString& pragma, const QString& key) {
  if (!validCacheKey(key)) throw CacheProtectionException(CacheMessages::invalidKey());
  // The x'...' form hands SQLCipher the 64 digits as the 32 key bytes themselves, not as a
  // passphrase to derive a key from.
  return QStringLiteral("PRAGMA %1 = \"x'%2'\"").arg(pragma, key);
}

void configureCacheDatabase(SqlConnection& connection, const QString& key) {
  try {
    if (connection.query(QStringLiteral("PRAGMA cipher_version")).isEmpty()) {
      throw std::runtime_error("The SQLite library has no encryption.");
    }
    connection.executeOnce(rawKeyPragma(QStringLiteral("key"), key));
    connection.execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    // Deleted content is overwritten with zeros instead of staying in the file's free space.
    connection.execute(QStringLiteral("PRAGMA secure_delete = ON"));
    connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Setting a key does not test it; this first read is what fails when the key does not fit.
    connection.query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // A write-ahead log commits with one sync of the log instead of the
    // rollback journal's several syncs of journal and file. FULL keeps that
    // one sync at every commit: with NORMAL the log is synced only at a
    // checkpoint, and a power loss could take back a write the user was
    // already told is queued.
    connection.query(QStringLiteral("PRAGMA journal_mode = WAL"));
    connection.execute(QStringLiteral("PRAGMA synchronous = FULL"));
  } catch (const std::exception&) {
    throw CacheProtectionException(CacheMessages::cacheNotOpened());
  }
  // This stands outside the try block, whose handler would turn the unsupported schema error into
  // the general message. Version 0 passes because SQLite reports it for a database whose version
  // was never set.
  const auto version = connection.queryOne(QStringLiteral("PRAGMA user_version"))->integer(0).value_or(0);
  if (version != 0 && version != kCacheSchemaVersion) throw UnsupportedCacheSchemaException();
}

void createCacheSchema(SqlConnection& connection) {
  // Neighbouring literals join into one statement and only a comma ends it, so a lost comma would
  // merge two statements. There is no IF NOT EXISTS: the database must not hold these tables yet.
  static const char* const statements[] = {
      "CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
      "CREATE TABLE records (kind TEXT NOT NULL, id TEXT NOT NULL, project_id TEXT, paper_id INTEGER, "
      "json TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY(kind, id))",
      "CREATE INDEX records_project ON records(kind, project_id)",
      "CREATE INDEX records_paper ON records(kind, paper_id)",
      "CREATE TABLE offline_scopes (kind TEXT NOT NULL, scope_id TEXT NOT NULL, project_id TEXT NOT NULL, "
      "created_at TEXT NOT NULL, PRIMARY KEY(kind, scope_id))",
      "CREATE TABLE documents (paper_id INTEGER PRIMARY KEY, file_path TEXT NOT NULL, bytes INTEGER NOT "
      "NULL, "
      "paper_version INTEGER, updated_at TEXT NOT NULL)",
      "CREATE TABLE outbox (id TEXT PRIMARY KEY, kind TEXT NOT NULL, project_id TEXT, paper_id INTEGER, "
      "payload TEXT NOT NULL, created_at TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, last_error "
      "TEXT)",
      "CREATE TABLE conflicts (id TEXT PRIMARY KEY, kind TEXT NOT NULL, payload TEXT NOT NULL, "
      "created_at TEXT NOT NULL)",
      "CREATE TABLE watched_files (path TEXT PRIMARY KEY, size INTEGER, modified TEXT, sha256 TEXT, "
      "queued_at TEXT)",
      "CREATE TABLE paper_text (paper_id INTEGER NOT NULL, page INTEGER NOT NULL, text TEXT NOT NULL, "
      "PRIMARY KEY(paper_id, page))",
      "CREATE TABLE file_keys (name TEXT PRIMARY KEY, key TEXT NOT NULL)",
      "CREATE TABLE writing_drafts (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, writing_id TEXT NOT NULL, "
      "file_id TEXT NOT NULL, json TEXT NOT NULL)",
  };
  for (const char* statement : statements) connection.executeOnce(QString::fromLatin1(statement));
}

}  // namespace quorvel
