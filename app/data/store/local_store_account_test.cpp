/*
 * Exercises how the store wipes an account's data, either completely or keeping the work not yet
 * sent, and what later becomes of the kept part. Most tests call fill() first, so the ids, counts
 * and file names they expect come from that one data set. They then await a clearing call and look
 * at the result both through the store's own methods and through raw SQL and the list of files on
 * disk. Key rotation is judged by the entries in the key store and by whether the database file
 * still opens.
 */
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "data/store/local_store_test_fixture.h"
#include "models/offline_scope.h"
#include "models/queued_write.h"

namespace quorvel {
namespace {

using test::cacheFailure;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using test::kDatabaseKey;
using test::kPendingKey;

class AccountData : public test::LocalStoreTest {
 protected:
  // A signed-in account's worth of data: values of every kind, a document,
  // two queued captures with their files, a plain write, a conflict and a draft.
  void fill() {
    // The first three keys are the ones a clearing must leave; the other four go with the account.
    // The first test compares the whole kv table with those three, so a new key here also needs a
    // decision there.
    for (const char* key : {"desktop_preferences", "push_installation_id", "account_recovery_discard",
                            "user_id", "sync_cursor", "cache_key_recovered", "library_view:p1"}) {
      test::await(store->setValue(key, QStringLiteral("value of ") + key));
    }
    test::await(store->upsertRecord("paper", "1", {{"id", 1}, {"project_id", "p1"}}));
    test::await(store->addScope(OfflineScope::project("p1")));
    // This adds a protected file that is not in _captures, so a clearing that keeps unsent work
    // has one file to drop and two to keep.
    test::await(store->saveDocument(1, "pdf", QString("etag"), 1));
    _captures.clear();
    for (int i = 0; i < 2; ++i) {
      const QString file =
          test::await(store->writeProtectedFile("queued-capture", "scan " + QByteArray::number(i)));
      _captures << file;
      QueuedWrite write;
      write.id = "mobile-capture-" + QString::number(i);
      write.kind = QueuedWrite::kCapture;
      write.payload = QueuedWrite::capturePayload("", std::nullopt, true, file);
      test::await(store->enqueue(write));
    }
    // Queued after the captures on purpose: the tests compare the outbox as an ordered list,
    // mobile-capture-0, mobile-capture-1, desktop-write-1.
    QueuedWrite write;
    write.id = "desktop-write-1";
    write.kind = QueuedWrite::kApi;
    write.payload =
        QueuedWrite::apiPayload("POST", "/papers/1/tags", Json{{"name", "t"}}, std::nullopt, "Tag");
    test::await(store->enqueue(write));
    // The conflict's id matches none of the queued writes, so it counts on its own: 3 writes + 1
    // conflict + 1 draft = 5 kept items.
    test::await(store->saveConflict("desktop-write-0", "note", {{"server", Json::object()}}));
    test::await(
        store->putWritingDraft({{"id", "d1"}, {"account_id", "u1"}, {"writing_id", "w"}, {"file_id", "f"}},
                               store->accountGeneration()));
    // Without a row in these two tables, finding them empty after a clearing would prove nothing.
    exec("INSERT INTO watched_files (path) VALUES ('/w/a.pdf')");
    exec("INSERT INTO paper_text (paper_id, page, text) VALUES (1, 1, 'text')");
  }

  QStringList idsOfOutbox() {
    QStringList ids;
    for (const auto& write : test::await(store->outbox())) ids << write.id;
    return ids;
  }

  // Gives bare names in sorted order, because the result is compared as a whole list with
  // offlineFiles() and with the names in file_keys.
  QStringList keptFileNames() const {
    QStringList names;
    for (const QString& path : _captures) names << QFileInfo(path).fileName();
    names.sort();
    return names;
  }

  QStringList _captures;
};

TEST_F(AccountData, ClearingKeepsOnlyTheDeviceValuesAndReKeys) {
  fill();
  const QString oldKey = store->cacheKey();
  const qint64 generation = store->accountGeneration();

  test::await(store->clearAccountData());

  EXPECT_THAT(column("SELECT key FROM kv ORDER BY key"),
              ElementsAre("account_recovery_discard", "desktop_preferences", "push_installation_id"));
  EXPECT_EQ(test::await(store->value("desktop_preferences")), "value of desktop_preferences");
  for (const char* table : {"records", "offline_scopes", "documents", "outbox", "conflicts", "watched_files",
                            "paper_text", "file_keys", "writing_drafts"}) {
    EXPECT_THAT(column(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), ElementsAre("0")) << table;
  }
  EXPECT_TRUE(offlineFiles().isEmpty());

  EXPECT_EQ(store->accountGeneration(), generation + 1);
  EXPECT_EQ(cacheFailure([&] { store->requireAccountGeneration(generation); }),
            "The account changed during this operation.");
  EXPECT_EQ(cacheFailure([&] { store->requireAccountGeneration(generation + 1); }), "<none>");

  EXPECT_NE(store->cacheKey(), oldKey);
  // A finished rotation leaves the new key under the database entry and nothing under the pending
  // one.
  EXPECT_EQ(keys->value(kDatabaseKey), store->cacheKey());
  EXPECT_FALSE(keys->value(kPendingKey));
}

// A file written for the next account while the clearing runs (a capture
// queued during a sign-out) is not the cleared account's to sweep.
TEST_F(AccountData, TheSweepSparesAFileWrittenAfterTheGenerationMovedOn) {
  fill();
  const QStringList before = offlineFiles();
  // The database is held, so the clearing waits while the file is written.
  std::promise<void> release;
  // A shared future keeps this lambda copyable, which capturing a plain std::future would not.
  auto hold = [released = release.get_future().share()](SqlConnection&) { released.wait(); };
  auto held = store->database().run(std::move(hold));
  // The order of the three calls matters: the hold comes first, then the clearing, and the write
  // last, so that the new file belongs to the generation after the clearing.
  auto clearing = store->clearAccountData();
  auto writing = store->writeProtectedFile("queued-capture", "for the next account");
  // Watches the directory instead of awaiting the write, because the database is still held at
  // this point. Only a name that fill() did not produce counts.
  const bool written = test::waitUntil([&] {
    for (const QString& name : offlineFiles()) {
      if (!before.contains(name) && name.endsWith(".enc")) return true;
    }
    return false;
  });
  // Released before the assertion, since a failing ASSERT returns from the test and would leave
  // the held job waiting while the locals are torn down.
  release.set_value();
  ASSERT_TRUE(written);
  test::await(std::move(held));
  test::await(std::move(clearing));
  const QString path = test::await(std::move(writing));

  // The three files from fill(), one document and two captures, are gone and only the late one is
  // left.
  EXPECT_EQ(offlineFiles(), QStringList{QFileInfo(path).fileName()});
  EXPECT_EQ(test::await(store->readProtectedFile(path)), "for the next account");
  // The next clearing is that account's, and takes it.
  test::await(store->clearAccountData());
  EXPECT_TRUE(offlineFiles().isEmpty());
}

TEST_F(AccountData, AfterRotationOnlyTheNewKeyOpensTheFile) {
  fill();
  const QString oldKey = store->cacheKey();
  test::await(store->clearAccountData());
  const QString newKey = store->cacheKey();
  store.reset();

  // With the old key back in the key store the opening must fail, which shows that the file itself
  // was re-encrypted and not just the key entry replaced.
  keys->setValue(kDatabaseKey, oldKey);
  EXPECT_THAT(cacheFailure([&] { store = openStore(); }).toStdString(),
              ::testing::StartsWith("The protected offline cache could not be opened."));
  keys->setValue(kDatabaseKey, newKey);
  store = openStore();
  EXPECT_EQ(test::await(store->value("desktop_preferences")), "value of desktop_preferences");
}

TEST_F(AccountData, ClearingForAUserKeepsTheUnsentWorkAndItsCapturedFiles) {
  fill();
  const KeptWrites kept = test::await(store->clearAccountDataKeepingUnsent(QString("u1")));

  KeptWrites expected;
  expected.userId = "u1";
  expected.writes = {"mobile-capture-0", "mobile-capture-1", "desktop-write-1"};
  expected.conflicts = {"desktop-write-0"};
  expected.writingDrafts = {"d1"};
  EXPECT_EQ(kept, expected);
  // The record read back from the store has to equal the one the call returned, since a later
  // session has only the stored one.
  EXPECT_EQ(test::await(store->keptWrites()), expected);

  EXPECT_EQ(idsOfOutbox(), (QStringList{"mobile-capture-0", "mobile-capture-1", "desktop-write-1"}));
  EXPECT_EQ(test::await(store->conflictCount()), 1);
  EXPECT_EQ(test::await(store->writingDraftCount()), 1);
  EXPECT_EQ(offlineFiles(), keptFileNames());
  // The key rows must match the kept files exactly: a file without its row could not be read, and
  // a row without its file would be a leftover.
  EXPECT_EQ(column("SELECT name FROM file_keys ORDER BY name"), keptFileNames());
  EXPECT_EQ(test::await(store->readProtectedFile(_captures[1])), "scan 1");
  EXPECT_FALSE(test::await(store->documentPath(1)));
  EXPECT_FALSE(test::await(store->value("user_id")));
}

TEST_F(AccountData, ClearingWithoutAUserKeepsTheUnsentWorkForAnOwnerNotKnown) {
  fill();
  const KeptWrites kept = test::await(store->clearAccountDataKeepingUnsent(std::nullopt, QString("a@x.org")));
  EXPECT_FALSE(kept.userId);
  EXPECT_FALSE(kept.userLabel) << "a label names no one without an account";
  EXPECT_EQ(kept.count(), 5);
  EXPECT_EQ(kept.dropped, 0);
  EXPECT_EQ(test::await(store->keptWrites()), kept);
  EXPECT_EQ(idsOfOutbox(), (QStringList{"mobile-capture-0", "mobile-capture-1", "desktop-write-1"}));
  EXPECT_EQ(test::await(store->writingDraftCount()), 1);
  EXPECT_EQ(offlineFiles(), keptFileNames()) << "the captured files stay with their writes";
}

TEST_F(AccountData, TheKeptRecordNamesTheOwnerAsTheUserKnowsIt) {
  fill();
  const KeptWrites kept =
      test::await(store->clearAccountDataKeepingUnsent(QString("u1"), QString("a@x.org")));
  EXPECT_EQ(kept.userLabel, QString("a@x.org"));
  EXPECT_EQ(test::await(store->keptWrites())->userLabel, QString("a@x.org"));
}

// The kept record names five items, but two disappear before the discard. The result therefore has
// to come from what is really there: 5 - 2 = 3.
TEST_F(AccountData, DiscardingCountsOnlyWhatIsStillThereAndReKeys) {
  fill();
  test::await(store->clearAccountDataKeepingUnsent(QString("u1")));
  // Meanwhile one kept write was sent and the draft removed elsewhere.
  test::await(store->completeWrite("desktop-write-1"));
  test::await(store->removeWritingDrafts(test::await(store->writingDrafts("u1", "w", "f"))));
  // Read after the first clearing, so a different key further down can only come from the discard
  // itself.
  const QString keyBefore = store->cacheKey();

  EXPECT_EQ(test::await(store->discardKeptWrites()), 3);  // two captures and the conflict
  EXPECT_TRUE(idsOfOutbox().isEmpty());
  EXPECT_EQ(test::await(store->conflictCount()), 0);
  EXPECT_FALSE(test::await(store->keptWrites()));
  EXPECT_TRUE(offlineFiles().isEmpty());
  EXPECT_NE(store->cacheKey(), keyBefore);
  EXPECT_EQ(keys->value(kDatabaseKey), store->cacheKey());
}

// The file's name starts like a cached capture's, but it lies in another directory. The write
// still counts as discarded, while the user's file must survive.
TEST_F(AccountData, DiscardingLeavesACapturedPathOutsideTheCacheAlone) {
  QTemporaryDir elsewhere;
  const QString usersFile = elsewhere.filePath("queued-capture-of-the-user.pdf");
  writeFile(usersFile, "mine");
  QueuedWrite write;
  write.id = "mobile-capture-9";
  write.kind = QueuedWrite::kCapture;
  write.payload = QueuedWrite::capturePayload("", std::nullopt, false, usersFile);
  test::await(store->enqueue(write));
  test::await(store->clearAccountDataKeepingUnsent(QString("u1")));
  EXPECT_EQ(test::await(store->discardKeptWrites()), 1);
  EXPECT_TRUE(QFileInfo::exists(usersFile));
}

// Covers two kinds of damage: text that is not JSON, and valid JSON whose "writes" is not a list.
// Both read as nothing kept instead of failing.
TEST_F(AccountData, UnreadableKeptWritesCountAsNone) {
  test::await(store->setValue("kept_writes", "not json"));
  EXPECT_FALSE(test::await(store->keptWrites()));
  EXPECT_EQ(test::await(store->discardKeptWrites()), 0);
  test::await(store->setValue("kept_writes", R"({"writes": "not a list"})"));
  EXPECT_FALSE(test::await(store->keptWrites()));
}

// Releasing removes only the record of what was kept; the three queued writes stay in the outbox.
TEST_F(AccountData, ReleasingKeepsTheWritesForTheSameUser) {
  fill();
  test::await(store->clearAccountDataKeepingUnsent(QString("u1")));
  test::await(store->releaseKeptWrites());
  EXPECT_FALSE(test::await(store->keptWrites()));
  EXPECT_EQ(idsOfOutbox().size(), 3);
}

TEST_F(AccountData, RotationThatCannotStartLeavesAKeyThatOpensTheFile) {
  fill();
  // Storing the pending key fails, so the rotation stops at its start and the call throws although
  // the rows are already deleted.
  keys->failWritesOf(kPendingKey);
  EXPECT_ANY_THROW(test::await(store->clearAccountData()));
  // The clearing itself is done; the file still opens with the stored key.
  EXPECT_TRUE(idsOfOutbox().isEmpty());
  keys->failWritesOf(QString());
  reopen();
  EXPECT_EQ(test::await(store->value("desktop_preferences")), "value of desktop_preferences");
}

}  // namespace
}  // namespace quorvel
