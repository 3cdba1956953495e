#include "data/store/local_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include "data/clock.h"
#include "data/store/background_task.h"
#include "data/store/cache_protection.h"
#include "data/store/platform_cache_key_store.h"
#include "data/store/protected_file_ledger.h"

namespace quorvel {

namespace {

Q_LOGGING_CATEGORY(storeLog, "quorvel.store")

QString applicationSupportFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Beside the database: where its key was written (the key store's place,
// which holds no secret).
QString keyPlaceFile(const QString& root) { return QDir(root).filePath(QStringLiteral("key-place")); }

std::optional<QString> readKeyPlace(const QString& root) {
  QFile file(keyPlaceFile(root));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll());
}

void writeKeyPlace(const QString& root, const QString& place) {
  QSaveFile file(keyPlaceFile(root));
  if (!file.open(QIODevice::WriteOnly) || file.write(place.toUtf8()) < 0 || !file.commit())
    throw std::runtime_error("The place of the offline cache key could not be recorded.");
}

DatabaseSchema cacheSchema(const QString& key) {
  return DatabaseSchema{kCacheSchemaVersion,
                        [key](SqlConnection& connection) { configureCacheDatabase(connection, key); },
                        [](SqlConnection& connection) { createCacheSchema(connection); }};
}

}  // namespace

LocalStore::LocalStore(std::unique_ptr<Database> database, QString root, QString offlineFolder,
                       std::shared_ptr<CacheKeyStore> keyStore, QString cacheKey, Clock& clock)
    : _database(std::move(database)),
      _root(std::move(root)),
      _offlineFolder(std::move(offlineFolder)),
      _canonicalOfflineFolder(QFileInfo(_offlineFolder).canonicalFilePath()),
      _keyStore(std::move(keyStore)),
      _cacheKey(std::move(cacheKey)),
      _clock(&clock) {}

LocalStore::~LocalStore() {
  // The worker's last jobs may still read the store's fields: it is joined
  // while they exist.
  _database.reset();
  ProtectedFileLedger::release(this);
}

QString LocalStore::databasePath() const { return QDir(_root).filePath(QStringLiteral("cache.sqlite")); }

void LocalStore::requireAccountGeneration(qint64 expected) const {
  if (_accountGeneration.load() != expected) throw CacheProtectionException(CacheMessages::accountChanged());
}

QString LocalStore::storedTime(const QDateTime& time) {
  return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString LocalStore::now() const { return storedTime(_clock->now()); }

QCoro::Task<> LocalStore::execute(Transaction* transaction, std::function<void(SqlConnection&)> job) {
  if (transaction) return transaction->run(std::move(job));
  return _database->run(std::move(job));
}

QCoro::Task<std::unique_ptr<LocalStore>> LocalStore::open(LocalStoreOptions options) {
  try {
    co_return co_await openStore(std::move(options));
  } catch (const CacheProtectionException&) {
    throw;
  } catch (const std::exception& error) {
    // The reason is for the error log; the user gets the message below.
    qCWarning(storeLog) << "The offline store could not be opened:" << error.what();
  } catch (...) {
    qCWarning(storeLog) << "The offline store could not be opened.";
  }
  throw CacheProtectionException(CacheMessages::copyNotOpened());
}

QCoro::Task<std::unique_ptr<LocalStore>> LocalStore::openStore(LocalStoreOptions options) {
  // 1. Folders.
  const QString support = options.supportDirectory.value_or(applicationSupportFolder());
  const QString root = QDir(support).filePath(QStringLiteral("protected-cache"));
  co_await protectCacheDirectory(root);
  const QString databaseFile = QDir(root).filePath(QStringLiteral("cache.sqlite"));

  // 2. and 3. The keys. A store that cannot tell throws here, so a locked or
  // unreachable key ring never reaches the lost-key path below.
  std::shared_ptr<CacheKeyStore> keyStore =
      options.keyStore ? options.keyStore : std::make_shared<PlatformCacheKeyStore>();
  const std::optional<QString> databaseKey = co_await keyStore->read(CacheKeyNames::database());
  const std::optional<QString> pendingKey = co_await keyStore->read(CacheKeyNames::pending());

  // 4. Lost key: a database that no stored key can open is replaced. But
  // only when the key store answering is the one its key was written to: a
  // key written to another key ring (another desktop's, or another
  // collection) is out of reach, not gone, and the database may hold unsent
  // writes, so it counts as locked.
  bool keyLost = false;
  if (!databaseKey && !pendingKey) {
    auto recorded = [root, databaseFile]() -> std::optional<QString> {
      if (!QFileInfo::exists(databaseFile)) return std::nullopt;
      return readKeyPlace(root);
    };
    if (const std::optional<QString> written = co_await runInBackground(std::move(recorded))) {
      const std::optional<QString> answering = co_await keyStore->place();
      if (answering != written) {
        throw CacheKeyStoreError(
            QStringLiteral(
                "The offline cache key was kept in %1, which is not the key store answering now (%2).")
                .arg(*written, answering.value_or(QStringLiteral("unknown"))));
      }
    }
    auto replace = [root, databaseFile] {
      if (!QFileInfo::exists(databaseFile)) return false;
      QDir(root).removeRecursively();
      if (!QDir().mkpath(root))
        throw std::runtime_error("The protected cache folder could not be made again.");
      return true;
    };
    keyLost = co_await runInBackground(std::move(replace));
    if (keyLost)
      qCWarning(storeLog) << "The offline cache key was lost; the cache was replaced by an empty one.";
  }

  // 5. and 6. Choose and check the key.
  QString chosenKey = databaseKey ? *databaseKey : pendingKey ? *pendingKey : newCacheKey();
  if (!validCacheKey(chosenKey) || (pendingKey && !validCacheKey(*pendingKey))) {
    throw CacheProtectionException(CacheMessages::invalidKey());
  }

  // 7. The key is stored before any file is encrypted with it, and where it
  // went is noted beside the database.
  co_await keyStore->write(CacheKeyNames::database(), chosenKey);
  if (const std::optional<QString> place = co_await keyStore->place()) {
    auto record = [root, place = *place] { writeKeyPlace(root, place); };
    co_await runInBackground(std::move(record));
  }

  // 8. and 9.
  DatabaseFactory& factory = options.factory ? *options.factory : protectedDatabaseFactory();
  const QString offlineFolder = QDir(root).filePath(QStringLiteral("offline"));
  co_await protectCacheDirectory(offlineFolder);

  // 10. and 11. Open; after a key that does not fit, once more with a
  // different pending key (a rotation that stopped after the re-key).
  std::unique_ptr<Database> database;
  bool retryWithPending = false;
  try {
    DatabaseSchema schema = cacheSchema(chosenKey);
    database = co_await factory.open(databaseFile, std::move(schema));
  } catch (const UnsupportedCacheSchemaException&) {
    throw;
  } catch (const CacheProtectionException&) {
    if (!pendingKey || *pendingKey == chosenKey) throw;
    retryWithPending = true;
  }
  if (retryWithPending) {
    DatabaseSchema schema = cacheSchema(*pendingKey);
    database = co_await factory.open(databaseFile, std::move(schema));
    chosenKey = *pendingKey;
  }

  // 12.
  co_await keyStore->write(CacheKeyNames::database(), chosenKey);
  co_await keyStore->remove(CacheKeyNames::pending());

  // 13. and 14. A failure from here on closes the connection with the store.
  Clock& clock = options.clock ? *options.clock : Clock::system();
  std::unique_ptr<LocalStore> store(
      new LocalStore(std::move(database), root, offlineFolder, keyStore, chosenKey, clock));
  if (keyLost) co_await store->setValue(QStringLiteral("cache_key_recovered"), QStringLiteral("true"));
  const std::optional<QString> recovered = co_await store->value(QStringLiteral("cache_key_recovered"));
  store->_cacheKeyRecovered = recovered == QStringLiteral("true");
  co_return store;
}

}  // namespace quorvel
