/*
 * Opens the store against key stores and database files in various states, and checks which key is
 * used, which message is given and what survives. The central rule is that existing data is
 * replaced just when its key is proven lost; a wrong, locked, misplaced or malformed key must
 * leave the database as it was. Most tests first leave a closed database with a value and a
 * protected file behind, then change the key store and open again. The key store and the clock
 * outlive each store, so a reopening sees what the last one left.
 */
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/store/local_store_test_fixture.h"

namespace quorvel {
namespace {

using test::cacheFailure;
using ::testing::ElementsAre;

using test::kDatabaseKey;
using test::kPendingKey;

// Records which key the key store held each time a database was opened.
class SpyFactory final : public DatabaseFactory {
 public:
  explicit SpyFactory(std::shared_ptr<MemoryCacheKeyStore> keys) : _keys(std::move(keys)) {}
  QCoro::Task<std::unique_ptr<Database>> open(QString path, DatabaseSchema schema) override {
    // Noted before the real opening starts, so an entry shows the key store as it stood at that
    // moment, even if the opening then fails.
    storedAtOpen.append(_keys->value(kDatabaseKey).value_or("<absent>"));
    return DatabaseFactory::open(std::move(path), std::move(schema));
  }
  // One entry for each attempt, so its size is also the number of openings tried.
  QStringList storedAtOpen;

 private:
  std::shared_ptr<MemoryCacheKeyStore> _keys;
};

class LocalStoreOpenTest : public test::LocalStoreTest {
 protected:
  // Leaves a database with one stored value and one protected file, closed.
  QString leaveDataBehind() {
    test::await(store->setValue("sync_cursor", "41"));
    const QString file = test::await(store->writeProtectedFile("paper-1", "%PDF"));
    // Copied while the store is still open; later tests need the true key after the key store has
    // lost or changed it.
    _key = store->cacheKey();
    store.reset();
    return file;
  }

  QString openFailure(DatabaseFactory* factory = nullptr) {
    return cacheFailure([&] {
      LocalStoreOptions options;
      options.keyStore = keys;
      options.supportDirectory = supportFolder();
      options.clock = &clock;
      options.factory = factory;
      store = test::await(LocalStore::open(std::move(options)));
    });
  }

  // The key the left-behind database is really encrypted under, whatever the key store says by
  // then.
  QString _key;
};

TEST_F(LocalStoreOpenTest, NewStoreIsEncryptedSchemaSixUnderAStoredKey) {
  EXPECT_TRUE(validCacheKey(store->cacheKey()));
  EXPECT_EQ(keys->value(kDatabaseKey), store->cacheKey());
  EXPECT_FALSE(keys->value(kPendingKey));
  EXPECT_FALSE(store->cacheKeyRecovered());
  EXPECT_TRUE(QFileInfo(offlineFolder()).isDir());

  EXPECT_THAT(column("PRAGMA user_version"), ElementsAre("6"));
  // Sorting by rowid gives the order of creation, so a changed order fails here as well as a
  // missing name. The filter leaves out SQLite's internal entries.
  EXPECT_THAT(
      column("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"),
      ElementsAre("kv", "records", "records_project", "records_paper", "offline_scopes", "documents",
                  "outbox", "conflicts", "watched_files", "paper_text", "file_keys", "writing_drafts"));
  EXPECT_THAT(column("PRAGMA foreign_keys"), ElementsAre("1"));
  // SQLite overwrites deleted content with zeros under this setting, and the next one keeps
  // temporary tables in memory instead of in files.
  EXPECT_THAT(column("PRAGMA secure_delete"), ElementsAre("1"));
  EXPECT_THAT(column("PRAGMA temp_store"), ElementsAre("2"));
  // Queued writes survive a power loss: every commit syncs the log.
  EXPECT_THAT(column("PRAGMA journal_mode"), ElementsAre("wal"));
  EXPECT_THAT(column("PRAGMA synchronous"), ElementsAre("2"));

  test::await(store->setValue("sync_cursor", "a value that must not be readable on disk"));
  // Closing the last connection normally folds the write-ahead log into the main file, so the
  // value is looked for where it would really be.
  store.reset();
  const QByteArray file = readFile(databaseFile());
  ASSERT_FALSE(file.isEmpty());
  // An unencrypted SQLite database begins with this text.
  EXPECT_FALSE(file.startsWith("SQLite format 3"));
  EXPECT_FALSE(file.contains("must not be readable"));
}

TEST_F(LocalStoreOpenTest, ReopeningUsesTheStoredKeyAndKeepsTheData) {
  const QString file = leaveDataBehind();
  store = openStore();
  EXPECT_EQ(store->cacheKey(), _key);
  EXPECT_EQ(test::await(store->value("sync_cursor")), "41");
  // The file's own key is kept in the database, so this also shows that the key row survived.
  EXPECT_EQ(test::await(store->readProtectedFile(file)), "%PDF");
}

TEST_F(LocalStoreOpenTest, WrongKeyFailsWithTheConfigureMessageAndDeletesNothing) {
  const QString file = leaveDataBehind();
  const QByteArray before = readFile(databaseFile());
  // A well-formed key that does not fit, so the refusal comes from the database and not from the
  // check of the key's form.
  keys->setValue(kDatabaseKey, newCacheKey());

  EXPECT_EQ(openFailure(),
            "The protected offline cache could not be opened. Unlock this device and its key store, "
            "then restart Quorvel.");
  EXPECT_EQ(readFile(databaseFile()), before);
  EXPECT_TRUE(QFileInfo::exists(file));

  // With the right key back, the data opens, so the failed attempt did no lasting harm.
  keys->setValue(kDatabaseKey, _key);
  store = openStore();
  EXPECT_EQ(test::await(store->value("sync_cursor")), "41");
}

TEST_F(LocalStoreOpenTest, TrulyLostKeyReplacesTheCacheAndReportsItUntilAcknowledged) {
  leaveDataBehind();
  // The key store still answers, but has no key at all: this is the case that counts as lost.
  test::await(keys->remove(kDatabaseKey));

  store = openStore();
  EXPECT_TRUE(store->cacheKeyRecovered());
  EXPECT_NE(store->cacheKey(), _key);
  EXPECT_EQ(keys->value(kDatabaseKey), store->cacheKey());
  EXPECT_FALSE(test::await(store->value("sync_cursor")));
  // The notice is kept in the new database itself, which is how it outlasts a restart.
  EXPECT_EQ(test::await(store->value("cache_key_recovered")), "true");
  // The old files go as well; their keys were in the replaced database, so they could not be read
  // again.
  EXPECT_TRUE(offlineFiles().isEmpty());

  // Until the application controller deletes the value, every start says so.
  reopen();
  EXPECT_TRUE(store->cacheKeyRecovered());
  test::await(store->deleteValue("cache_key_recovered"));
  reopen();
  EXPECT_FALSE(store->cacheKeyRecovered());
}

// The key ring answering "not found" proves the key lost only when it is the
// one the key was written to: under another desktop's key ring, or with the
// default collection moved, the key is out of reach and the database (with
// its unsent writes) must stay.
TEST_F(LocalStoreOpenTest, AKeyWrittenElsewhereIsLockedNotLost) {
  keys->setPlace(QStringLiteral("Secret Service, collection /org/freedesktop/secrets/collection/login"));
  // Reopens under the named place before any data is left, since the rest of the test relies on
  // the store knowing where its key was written.
  reopen();
  const QString file = leaveDataBehind();
  const QByteArray before = readFile(databaseFile());
  // Kept so the key can be put back later, as if its own key ring had become reachable again.
  const QString stored = *keys->value(kDatabaseKey);
  test::await(keys->remove(kDatabaseKey));

  // Another kind of key ring, another collection of the same service, and a place that is unknown:
  // none of them proves the key lost.
  for (const std::optional<QString>& answering :
       {std::optional<QString>(QStringLiteral("KWallet 5, wallet kdewallet")),
        std::optional<QString>(
            QStringLiteral("Secret Service, collection /org/freedesktop/secrets/collection/other")),
        std::optional<QString>()}) {
    keys->setPlace(answering);
    // This message differs from the one for a key that does not fit: it speaks of the offline copy
    // and asks to try again, not to restart.
    EXPECT_EQ(openFailure(),
              "The protected offline copy could not be opened. Unlock this device and its key store, "
              "then try again.")
        << answering.value_or("unknown").toStdString();
    EXPECT_EQ(readFile(databaseFile()), before);
    EXPECT_TRUE(QFileInfo::exists(file));
  }

  // Back where it was written, the key opens the data as it was.
  keys->setPlace(QStringLiteral("Secret Service, collection /org/freedesktop/secrets/collection/login"));
  keys->setValue(kDatabaseKey, stored);
  store = openStore();
  EXPECT_FALSE(store->cacheKeyRecovered());
  EXPECT_EQ(test::await(store->value("sync_cursor")), "41");

  // And where it was written, "not found" is a lost key as before.
  store.reset();
  test::await(keys->remove(kDatabaseKey));
  store = openStore();
  EXPECT_TRUE(store->cacheKeyRecovered());
  EXPECT_FALSE(test::await(store->value("sync_cursor")));
}

TEST_F(LocalStoreOpenTest, LockedKeyStoreWipesNothing) {
  const QString file = leaveDataBehind();
  const QByteArray before = readFile(databaseFile());
  // The key is still held, but can't be read. An unreadable key must not be taken for an absent
  // one, or the cache would be replaced.
  keys->setLocked(true);

  EXPECT_EQ(openFailure(),
            "The protected offline copy could not be opened. Unlock this device and its key store, "
            "then try again.");
  EXPECT_EQ(readFile(databaseFile()), before);
  EXPECT_TRUE(QFileInfo::exists(file));

  keys->setLocked(false);
  store = openStore();
  EXPECT_FALSE(store->cacheKeyRecovered());
  EXPECT_EQ(test::await(store->value("sync_cursor")), "41");
  EXPECT_EQ(test::await(store->readProtectedFile(file)), "%PDF");
}

// Which stored keys an opening meets, as a key rotation may leave them.
enum class Held { Absent, Right, Wrong };

struct OpenKeyCase {
  const char* name;
  Held database;
  Held pending;
  bool pendingEqualsDatabase;
  bool opens;
  // How many times the database may be opened, counting the attempt that fits.
  int opensTried;
};

class StoredKeys : public LocalStoreOpenTest, public ::testing::WithParamInterface<OpenKeyCase> {};

TEST_P(StoredKeys, OpenWithWhicheverStoredKeyFits) {
  const OpenKeyCase& c = GetParam();
  leaveDataBehind();
  const QString wrong = newCacheKey();
  auto keyFor = [&](Held held) { return held == Held::Right ? _key : wrong; };
  // Starts from an empty slot, so that Absent really leaves no database key.
  test::await(keys->remove(kDatabaseKey));
  if (c.database != Held::Absent) keys->setValue(kDatabaseKey, keyFor(c.database));
  if (c.pending != Held::Absent) {
    keys->setValue(kPendingKey, c.pendingEqualsDatabase ? *keys->value(kDatabaseKey) : keyFor(c.pending));
  }
  // What the database slot should hold at the first opening: the stored key if there is one,
  // otherwise the pending key, which has to be moved there beforehand.
  const auto storedBefore = keys->value(kDatabaseKey).value_or(keyFor(c.pending));

  SpyFactory factory(keys);
  const QString failure = openFailure(&factory);
  // The chosen key is in the key store before the file is opened.
  ASSERT_FALSE(factory.storedAtOpen.isEmpty());
  EXPECT_EQ(factory.storedAtOpen.first(), storedBefore);
  // In rotation_after_rekey the database key is tried first and fails, then the pending key fits,
  // which makes two.
  EXPECT_EQ(factory.storedAtOpen.size(), c.opensTried);
  if (c.opens) {
    EXPECT_EQ(failure, "<none>");
    EXPECT_EQ(store->cacheKey(), _key);
    // Whichever key fitted ends up in the database slot and the pending slot is emptied, so the
    // next opening has a single key to try.
    EXPECT_EQ(keys->value(kDatabaseKey), _key);
    EXPECT_FALSE(keys->value(kPendingKey));
    EXPECT_EQ(test::await(store->value("sync_cursor")), "41");
  } else {
    EXPECT_THAT(failure.toStdString(),
                ::testing::StartsWith("The protected offline cache could not be opened."));
    EXPECT_TRUE(QFileInfo::exists(databaseFile()));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredKeys,
                         ::testing::Values(
                             // A rotation that stopped before the re-key: the database key fits.
                             OpenKeyCase{"rotation_before_rekey", Held::Right, Held::Wrong, false, true, 1},
                             // After the re-key but before the database key was updated.
                             OpenKeyCase{"rotation_after_rekey", Held::Wrong, Held::Right, false, true, 2},
                             OpenKeyCase{"only_pending_key", Held::Absent, Held::Right, false, true, 1},
                             OpenKeyCase{"both_equal", Held::Right, Held::Right, true, true, 1},
                             // Equal keys that do not fit are not tried twice.
                             OpenKeyCase{"both_equal_and_wrong", Held::Wrong, Held::Wrong, true, false, 1},
                             OpenKeyCase{"wrong_key_no_pending", Held::Wrong, Held::Absent, false, false, 1}),
                         test::CaseName());

struct InvalidKeyCase {
  const char* name;
  // A null string keeps the right database key in place, and a null pending key means that none is
  // stored.
  QString databaseKey;
  QString pendingKey;
};

class InvalidStoredKey : public LocalStoreOpenTest, public ::testing::WithParamInterface<InvalidKeyCase> {};

TEST_P(InvalidStoredKey, IsRefusedAndNothingIsDeleted) {
  leaveDataBehind();
  const QByteArray before = readFile(databaseFile());
  const auto& c = GetParam();
  keys->setValue(kDatabaseKey, c.databaseKey.isNull() ? _key : c.databaseKey);
  if (!c.pendingKey.isNull()) keys->setValue(kPendingKey, c.pendingKey);
  // Snapshot of the whole key store, to show that a refused opening neither repairs nor drops a
  // malformed key.
  const auto storedBefore = keys->values();

  // The form of the keys is checked for both slots: malformed_pending is refused although the
  // database key beside it is right.
  EXPECT_EQ(openFailure(), "The offline cache key is invalid.");
  EXPECT_EQ(readFile(databaseFile()), before);
  EXPECT_EQ(keys->values(), storedBefore);
}

// 16 digits four times over make 64 lowercase hex digits, the valid form that the cases below each
// break in one way.
const QString kValid = QStringLiteral("0123456789abcdef").repeated(4);

// In sql_in_key, 60 digits and four other characters give the right length, so just the check of
// the characters can catch it.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidStoredKey,
                         ::testing::Values(InvalidKeyCase{"uppercase", kValid.toUpper(), QString()},
                                           InvalidKeyCase{"sixty_three_digits", kValid.left(63), QString()},
                                           InvalidKeyCase{"sql_in_key", kValid.left(60) + "'\"--", QString()},
                                           InvalidKeyCase{"malformed_pending", QString(), kValid + "0"}),
                         test::CaseName());

struct VersionCase {
  const char* name;
  int version;
};

class ForeignSchemaVersion : public LocalStoreOpenTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ForeignSchemaVersion, IsRefusedAsUnsupportedAndKept) {
  // Written through the open store and then closed, so the next opening meets a file that has the
  // right key but another version.
  exec(QStringLiteral("PRAGMA user_version = %1").arg(GetParam().version));
  store.reset();
  // Caught by type here, because callers can tell this exception from other failures to open.
  try {
    store = openStore();
    FAIL() << "opened a file of schema version " << GetParam().version;
  } catch (const UnsupportedCacheSchemaException& error) {
    EXPECT_EQ(
        error.message(),
        "This pre-release offline cache is unsupported. Reinstall Quorvel to start with an empty cache.");
  }
  EXPECT_TRUE(QFileInfo::exists(databaseFile()));
}

// One version on either side of the supported 6: a newer file is refused just like an older one.
INSTANTIATE_TEST_SUITE_P(Cases, ForeignSchemaVersion,
                         ::testing::Values(VersionCase{"older", 3}, VersionCase{"newer", 7}),
                         test::CaseName());

}  // namespace
}  // namespace quorvel
