#pragma once

// A store in a temporary support folder, with its key in memory and time on a
// fake clock, for the store's tests.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "fake_clock.h"
#include "test_support.h"

namespace quorvel::test {

// Where the offline library keeps its database key, and the key of a rotation
// under way, in the platform's secret store.
inline const QString kDatabaseKey = QStringLiteral("quorvel.offline.database_key");
inline const QString kPendingKey = QStringLiteral("quorvel.offline.pending_database_key");

class LocalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_support.isValid());
    _supportPath = _support.path();
    store = openStore();
  }

  std::unique_ptr<LocalStore> openStore() {
    LocalStoreOptions options;
    options.factory = factory;
    options.keyStore = keys;
    options.supportDirectory = _supportPath;
    options.clock = &clock;
    return test::await(LocalStore::open(std::move(options)));
  }

  // Closes the store (joining its worker) and opens it again.
  void reopen() {
    store.reset();
    store = openStore();
  }

  void useSupportFolder(const QString& path) { _supportPath = path; }
  [[nodiscard]] const QString& supportFolder() const { return _supportPath; }
  [[nodiscard]] QString rootFolder() const { return QDir(_supportPath).filePath("protected-cache"); }
  [[nodiscard]] QString databaseFile() const { return QDir(rootFolder()).filePath("cache.sqlite"); }
  [[nodiscard]] QString offlineFolder() const { return QDir(rootFolder()).filePath("offline"); }
  [[nodiscard]] QStringList offlineFiles() const {
    return QDir(offlineFolder()).entryList(QDir::Files, QDir::Name);
  }

  // Runs one statement on the store's connection and gives the first column
  // of each row as text.
  QStringList column(const QString& sql, const SqlValues& args = {}) {
    return test::await(store->database().run([sql, args](SqlConnection& connection) {
      QStringList values;
      for (const auto& row : connection.query(sql, args))
        values << row.text(0).value_or(QStringLiteral("<null>"));
      return values;
    }));
  }
  void exec(const QString& sql, const SqlValues& args = {}) {
    test::await(
        store->database().run([sql, args](SqlConnection& connection) { connection.execute(sql, args); }));
  }

  // Stores a row of the documents table with no file behind it, for tests of
  // PDF counts and sizes.
  static void putDocumentRow(SqlConnection& connection, qint64 paperId, qint64 bytes) {
    connection.execute(
        QStringLiteral("INSERT INTO documents (paper_id, file_path, bytes, updated_at) VALUES (?, ?, ?, ?)"),
        {paperId, QStringLiteral("/nowhere/paper-%1.enc").arg(paperId), bytes, QStringLiteral("2026")});
  }
  void addDocumentRow(qint64 paperId, qint64 bytes) {
    test::await(store->database().run(
        [paperId, bytes](SqlConnection& connection) { putDocumentRow(connection, paperId, bytes); }));
  }
  // Drops one of the store's tables, so that every statement on it fails. The
  // name is one of the schema's own (a table name cannot be bound).
  void dropTable(const char* table) { exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))); }

  static QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  QTemporaryDir _support;
  std::shared_ptr<MemoryCacheKeyStore> keys = std::make_shared<MemoryCacheKeyStore>();
  FakeClock clock;
  // The store's database factory; the protected one when null.
  DatabaseFactory* factory = nullptr;
  std::unique_ptr<LocalStore> store;

 private:
  QString _supportPath;
};

// The message of a CacheProtectionException thrown by `call`, or "<none>".
template <class Call>
QString cacheFailure(Call&& call) {
  try {
    call();
  } catch (const CacheProtectionException& error) {
    return error.message();
  }
  return QStringLiteral("<none>");
}

}  // namespace quorvel::test
