/*
 * Runs the outbox, its settlements, the conflicts and the watched files against a store whose
 * clock the tests move by hand. Most checks go through the store's own methods, and raw SQL serves
 * to plant damaged rows, make updates fail or read columns directly. The fixtures build on each
 * other: one queues writes, and those derived from it add saves of a single note or a ready
 * settlement with its three rows. Tables of cases cover the rules where the outcome depends on a
 * row's state, such as binding a capture or counting an attempt after a settlement.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/store/local_store_rows.h"
#include "data/store/local_store_test_fixture.h"
#include "models/queued_write.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// The project and the label are fixed, so tests differ only in the id, method, path and body they
// pass.
QueuedWrite apiWrite(const QString& id, const QString& method, const QString& path, Json body) {
  QueuedWrite write;
  write.id = id;
  write.kind = QueuedWrite::kApi;
  write.projectId = "p1";
  write.payload = QueuedWrite::apiPayload(method, path, std::move(body), std::nullopt, "Save note");
  return write;
}

QStringList idsOf(const QList<QueuedWrite>& writes) {
  QStringList ids;
  for (const auto& write : writes) ids << write.id;
  return ids;
}

class Outbox : public test::LocalStoreTest {
 protected:
  // Waits for the write to be stored, so the order of calls in a test is the order of the queue.
  void enqueue(const QueuedWrite& write) { test::await(store->enqueue(write)); }
};

TEST_F(Outbox, WritesReadBackAsQueuedInQueueOrder) {
  QueuedWrite first = apiWrite("desktop-write-b", "POST", "/papers/1/tags", {{"name", "x"}});
  first.paperId = 1;
  QueuedWrite second = apiWrite("desktop-write-a", "DELETE", "/papers/2", Json());
  // An absent project must come back absent and not as empty text.
  second.projectId.reset();
  // Same millisecond, so only the insertion order can tell them apart.
  enqueue(first);
  enqueue(second);
  clock.advance(1ms);
  // Same id with another payload. The checks below expect two rows and the first payload, so
  // queueing an id again must leave the earlier write as it was.
  QueuedWrite duplicate = first;
  duplicate.payload = {{"changed", true}};
  enqueue(duplicate);

  const QList<QueuedWrite> writes = test::await(store->outbox());
  ASSERT_EQ(writes.size(), 2);
  EXPECT_EQ(writes[0], first);
  EXPECT_EQ(writes[1], second);
  EXPECT_EQ(test::await(store->queuedWrite("desktop-write-a")), second);
  EXPECT_FALSE(test::await(store->queuedWrite("missing")));
}

// The queueing time is wall-clock text: a clock set back, or a time with
// microseconds beside one without, must not reorder the queue.
TEST_F(Outbox, QueueOrderIsTheOrderOfQueueingWhateverTheTimesSay) {
  // Goes below enqueue(), which would take the time from the clock, so that each row can have a
  // time of the test's choosing.
  const auto insertAt = [this](const QString& id, const QString& createdAt) {
    test::await(store->database().run(
        [write = apiWrite(id, "POST", "/x", Json::object()), createdAt](SqlConnection& connection) {
          store::insertWrite(connection, write, createdAt);
        }));
  };
  insertAt("w-first", "2026-01-05T10:00:00.000Z");
  insertAt("w-clock-set-back", "2026-01-05T09:00:00.000Z");
  // Sorted by time, the two rows of 09:00 would come before "w-first" of 10:00, so the order
  // expected below can only come from the insertion.
  insertAt("w-last", "2026-01-05T09:00:00.000Z");
  EXPECT_EQ(idsOf(test::await(store->outbox())), (QStringList{"w-first", "w-clock-set-back", "w-last"}));

  // A write placed before another goes right before it, and keeps its time.
  test::await(store->database().run(
      [write = apiWrite("w-before", "POST", "/y", Json::object())](SqlConnection& connection) {
        store::insertWriteBefore(connection, write, "2026-01-05T08:59:59.999999Z", "w-clock-set-back");
      }));
  EXPECT_EQ(idsOf(test::await(store->outbox())),
            (QStringList{"w-first", "w-before", "w-clock-set-back", "w-last"}));
  EXPECT_THAT(column("SELECT created_at FROM outbox WHERE id = 'w-before'"),
              ElementsAre("2026-01-05T08:59:59.999999Z"));
  // The earliest time of all, added after a row was squeezed in: new writes must still go to the
  // end.
  insertAt("w-after-all", "2026-01-05T07:00:00.000Z");
  EXPECT_EQ(idsOf(test::await(store->outbox())).last(), "w-after-all");

  // And the order survives the clearing that keeps unsent writes, which
  // rebuilds the database file.
  const KeptWrites kept = test::await(store->clearAccountDataKeepingUnsent(QStringLiteral("u1")));
  // The three first inserted, the one placed between them and the one added last make five.
  EXPECT_EQ(kept.writes.size(), 5);
  EXPECT_EQ(idsOf(test::await(store->outbox())),
            (QStringList{"w-first", "w-before", "w-clock-set-back", "w-last", "w-after-all"}));
}

TEST_F(Outbox, AttemptsAndErrorsAreCountedPerWrite) {
  enqueue(apiWrite("w1", "POST", "/x", Json::object()));
  EXPECT_EQ(test::await(store->beginWriteAttempt("w1"))->attempts, 1);
  test::await(store->failWrite("w1", "The service is unavailable."));
  const auto again = test::await(store->beginWriteAttempt("w1"));
  EXPECT_EQ(again->attempts, 2);
  // Starting an attempt does not clear the error of the one before.
  EXPECT_EQ(again->lastError, "The service is unavailable.");
  // An unknown id is an empty result and not an error.
  EXPECT_FALSE(test::await(store->beginWriteAttempt("unknown")));
  test::await(store->completeWrite("w1"));
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
}

TEST_F(Outbox, HowAWriteFailedIsKeptWithItAndNeverInWhatIsSent) {
  const Json body = {{"title", "A"}};
  enqueue(apiWrite("w1", "PATCH", "/x", body));
  // Taken before any failure is stored, to compare with what is read back afterwards.
  const Json queued = test::await(store->queuedWrite("w1"))->payload;
  EXPECT_EQ(test::await(store->queuedWrite("w1"))->lastFailure, QueuedWrite::Failure::none);
  // Both kinds go to the same row in turn, so the second pass also shows that a newer failure
  // replaces the older one.
  for (const auto failure : {QueuedWrite::Failure::refused, QueuedWrite::Failure::unsent}) {
    WriteSettlement settled(store->accountGeneration());
    settled.fail("w1", "No.", failure);
    test::await(store->settleWrites(std::move(settled)));
    const auto read = test::await(store->queuedWrite("w1"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->lastFailure, failure);
    EXPECT_EQ(read->lastError, "No.");
    EXPECT_EQ(read->payload, queued) << "the payload is sent as it was queued";
    // The list and the single read must agree on the failure.
    EXPECT_EQ(test::await(store->outbox()).first().lastFailure, failure);
  }
}

TEST_F(Outbox, ARowWhosePayloadIsNotAnObjectFailsToRead) {
  // The text is valid JSON but a string, so it is the demand for an object that fails. One such
  // row makes reading the whole outbox fail.
  exec("INSERT INTO outbox (id, kind, payload, created_at) VALUES ('bad', 'api', '\"text\"', 'x')");
  EXPECT_ANY_THROW(test::await(store->outbox()));
}

class NoteSaves : public Outbox {
 protected:
  // The saves share one path, so they are candidates for merging. The clock moves after each,
  // which makes a changed queueing time visible.
  std::optional<QString> save(const QString& id, Json body) {
    auto saved = test::await(store->enqueueNoteSave(apiWrite(id, "PATCH", "/notes/n1", std::move(body))));
    clock.advance(1ms);
    return saved;
  }
  Json queuedBody() {
    const auto writes = test::await(store->outbox());
    // With any other number of writes it returns a text that matches no expected body, so the
    // comparison fails instead of an index running past the list.
    return writes.size() == 1 ? writes[0].payload["body"] : Json("not exactly one write");
  }
};

TEST_F(NoteSaves, RepeatedSavesMergeIntoTheFirstUnsentOne) {
  // Queued ahead of the saves and also a PATCH, so only the path keeps it out of the merge.
  enqueue(apiWrite("other", "PATCH", "/notes/n2", {{"title", "other note"}}));
  clock.advance(1ms);
  EXPECT_EQ(save("s1", {{"title", "A"}, {"body", "one"}, {"base_version", 3}}), "s1");
  // The second save reports the first one's id, and "s2" never becomes a row.
  EXPECT_EQ(save("s2", {{"body", "two"}, {"base_version", 4}}), "s1");

  const auto writes = test::await(store->outbox());
  ASSERT_EQ(idsOf(writes), (QStringList{"other", "s1"}));
  // The title comes from the first save, the text from the second, and the version stays 3
  // although the second save brought 4.
  EXPECT_EQ(writes[1].payload["body"], (Json{{"title", "A"}, {"body", "two"}, {"base_version", 3}}));
  // The clock stood at 1 ms past nine when "s1" was queued and at 2 ms for the merge, so the row
  // kept its first time.
  EXPECT_THAT(column("SELECT created_at FROM outbox WHERE id = 's1'"),
              ElementsAre("2026-01-05T09:00:00.001Z"));
}

TEST_F(NoteSaves, NoMergeIntoASaveOnItsWayOrOneTheNoteOutboxOwns) {
  save("s1", {{"body", "one"}});
  test::await(store->beginWriteAttempt("s1"));
  // The attempt counted above makes "s1" untouchable, and the body checked next shows that the
  // refused save left no trace.
  EXPECT_FALSE(save("s2", {{"body", "two"}}));
  EXPECT_EQ(queuedBody(), (Json{{"body", "one"}}));

  // Removes the attempted save, so that the last refusal can only come from the row with a record
  // kind.
  test::await(store->completeWrite("s1"));
  QueuedWrite owned = apiWrite("n-1", "PATCH", "/notes/n1", {{"body", "x"}});
  // This row has no attempts, so the record kind alone must prevent the merge.
  owned.payload["record_kind"] = "note";
  enqueue(owned);
  EXPECT_FALSE(save("s3", {{"body", "three"}}));
}

struct BaseVersionCase {
  const char* name;
  Json body;
  Json expected;
};

class NoteSaveBaseVersion : public NoteSaves, public ::testing::WithParamInterface<BaseVersionCase> {};

TEST_P(NoteSaveBaseVersion, StartsFromTheLastAcceptedVersion) {
  // The version is kept as text under a key made from the note's id, which the save finds again
  // from the end of its path.
  test::await(store->setValue(LocalStore::noteSaveVersionKey("n1"), "5"));
  save("s1", GetParam().body);
  EXPECT_EQ(queuedBody()["base_version"], GetParam().expected);
}

// With version 5 accepted, 3 is below it and is raised, 6 is not below it and stays, and a missing
// version counts as 0 and so becomes 5.
INSTANTIATE_TEST_SUITE_P(Cases, NoteSaveBaseVersion,
                         ::testing::Values(BaseVersionCase{"older_is_raised", {{"base_version", 3}}, 5},
                                           BaseVersionCase{"newer_stays", {{"base_version", 6}}, 6},
                                           BaseVersionCase{"absent_is_set", Json::object(), 5}),
                         test::CaseName());

// The whole text must be the number: a trailing letter or a leading space makes it no version at
// all, not 12.
TEST_F(NoteSaves, StoredVersionMustBeADecimalInteger) {
  for (const auto& [text, expected] : std::vector<std::pair<QString, std::optional<qint64>>>{
           {"12", 12}, {"-3", -3}, {"12a", std::nullopt}, {" 12", std::nullopt}, {"", std::nullopt}}) {
    test::await(store->setValue(LocalStore::noteSaveVersionKey("n1"), text));
    EXPECT_EQ(test::await(store->savedNoteVersion("n1")), expected) << text.toStdString();
  }
  EXPECT_FALSE(test::await(store->savedNoteVersion("never-saved")));
}

struct BindCase {
  const char* name;
  QString kind;
  Json payload;
  int attempts;
  QString failure;      // the state error, or empty
  Json expectedFolder;  // folder_id afterwards
};

class BindCaptureInbox : public Outbox, public ::testing::WithParamInterface<BindCase> {};

TEST_P(BindCaptureInbox, BindsAnUnattemptedWatchedCaptureOnce) {
  QueuedWrite write;
  write.id = "capture-1";
  write.kind = GetParam().kind;
  write.payload = GetParam().payload;
  enqueue(write);
  // Attempts are made the way a flush makes them, so the count under test is the one the store
  // itself writes.
  for (int i = 0; i < GetParam().attempts; ++i) test::await(store->beginWriteAttempt("capture-1"));

  QString failure;
  try {
    // 42 is offered in every case, so a result of 7 shows that an earlier binding was kept.
    const auto bound = test::await(store->bindCaptureInbox("capture-1", 42, store->accountGeneration()));
    EXPECT_EQ(bound->payload["folder_id"], GetParam().expectedFolder);
  } catch (const std::logic_error& error) {
    failure = error.what();
  }
  EXPECT_EQ(failure, GetParam().failure);
  // A missing folder_id reads as null here, which is what the refused cases expect: a refusal must
  // leave the stored payload unbound.
  EXPECT_EQ(test::await(store->queuedWrite("capture-1"))->payload.value("folder_id", Json()),
            GetParam().expectedFolder);
}

// The two attempted captures differ only in whether a folder was set before: the one with 7 is
// returned as it is, the one without is refused. The last case has the inbox mark but the wrong
// kind, so both are needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindCaptureInbox,
    ::testing::Values(
        BindCase{"unbound", "capture", {{"input", ""}, {"into_inbox", true}}, 0, "", 42},
        BindCase{
            "already_bound_even_attempted", "capture", {{"into_inbox", true}, {"folder_id", 7}}, 1, "", 7},
        BindCase{"attempted_unbound",
                 "capture",
                 {{"into_inbox", true}},
                 1,
                 "An attempted capture destination is immutable.",
                 Json()},
        BindCase{"not_watched",
                 "capture",
                 {{"input", "doi"}},
                 0,
                 "Only a watched capture can bind its Inbox.",
                 Json()},
        BindCase{"api_write",
                 "api",
                 {{"into_inbox", true}},
                 0,
                 "Only a watched capture can bind its Inbox.",
                 Json()}),
    test::CaseName());

TEST_F(Outbox, BindingAGoneCaptureOrAfterAnAccountChange) {
  EXPECT_FALSE(test::await(store->bindCaptureInbox("gone", 1, store->accountGeneration())));
  // Taken before the clearing, which moves the store on to another generation.
  const qint64 before = store->accountGeneration();
  test::await(store->clearAccountData());
  // The capture is gone here too, yet the call fails instead of returning nothing, so the account
  // is checked before the row is looked up.
  EXPECT_EQ(test::cacheFailure([&] { test::await(store->bindCaptureInbox("gone", 1, before)); }),
            "The account changed during this operation.");
}

// The flush stores how the rows before ended in the commit that counts the
// next row's attempt.
class Settlements : public Outbox {
 protected:
  void SetUp() override {
    Outbox::SetUp();
    for (const char* id : {"w-done", "w-failed", "w-next"})
      enqueue(apiWrite(id, "POST", "/x", Json::object()));
    // Gives the settlement's removal a record to remove.
    test::await(store->upsertRecord("annotation", "c1", {{"id", "c1"}}));
  }
  // Holds a step of each kind except rebaseWrites(), and takes the generation current at the time
  // of the call.
  WriteSettlement settlement() {
    WriteSettlement settled(store->accountGeneration());
    settled.complete("w-done");
    settled.fail("w-failed", "busy");
    settled.setValue(LocalStore::noteSaveVersionKey("n1"), "4");
    settled.putRecord({"annotation", "a1", {{"id", "a1"}}, QStringLiteral("p1"), 7});
    settled.removeRecord("annotation", "c1");
    settled.saveConflict("w-failed", "annotation", {{"paper_id", 7}});
    return settled;
  }
  // Each row left, with its attempts (read without mapping the rows).
  QStringList rows() { return column("SELECT id || ':' || attempts FROM outbox ORDER BY rowid"); }
  // The steps share one transaction, so the absence of "w-done" stands for the whole settlement.
  bool settlementStored() { return column("SELECT id FROM outbox WHERE id = 'w-done'").isEmpty(); }

 public:
  // (Public, so that the table of cases can arrange a test.)
  void sql(const char* statement) { exec(QString::fromUtf8(statement)); }
  LocalStore& localStore() { return *store; }
};

TEST_F(Settlements, AreStoredWithTheNextAttemptOrOnTheirOwn) {
  const auto next = test::await(store->beginWriteAttempt("w-next", settlement()));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->attempts, 1);
  // Failing a write stores its error without counting an attempt, so "w-failed" stays at 0 while
  // "w-next" goes to 1.
  EXPECT_EQ(rows(), (QStringList{"w-failed:0", "w-next:1"}));
  EXPECT_EQ(test::await(store->queuedWrite("w-failed"))->lastError, "busy");
  EXPECT_EQ(test::await(store->savedNoteVersion("n1")), 4);
  // A single row is expected: "a1" was put in and "c1" was removed by the same settlement.
  EXPECT_THAT(column("SELECT project_id || ' ' || paper_id FROM records WHERE kind = 'annotation'"),
              ElementsAre("p1 7"));
  const QList<Json> conflicts = test::await(store->conflicts());
  ASSERT_EQ(conflicts.size(), 1);
  EXPECT_EQ(conflicts[0], (Json{{"id", "w-failed"}, {"kind", "annotation"}, {"paper_id", 7}}));

  // Without this, the conflict left by the first settlement would satisfy the count at the end.
  exec("DELETE FROM conflicts");
  test::await(store->settleWrites(settlement()));
  // The steps run again on rows already settled without failing, and "w-next" stays at 1 because
  // settling alone counts no attempt.
  EXPECT_EQ(rows(), (QStringList{"w-failed:0", "w-next:1"}));
  EXPECT_EQ(test::await(store->conflictCount()), 1);
}

struct SettledAttemptCase {
  const char* name;
  // Changes the store after the settlement is built and before it is used.
  std::function<void(Settlements&)> arrange;
  QString failure;  // what the attempt throws, or empty
  bool settled;     // the settlement was stored
  QStringList rows;
};

class SettledAttempt : public Settlements, public ::testing::WithParamInterface<SettledAttemptCase> {};

TEST_P(SettledAttempt, StoresTheSettlementUnlessTheAccountChanged) {
  // Built before the case is arranged, so when the arrangement clears the account, the settlement
  // still carries the old generation.
  WriteSettlement settled = settlement();
  GetParam().arrange(*this);
  QString failure;
  try {
    test::await(store->beginWriteAttempt("w-next", std::move(settled)));
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  // A case without a failure expects empty text, so an unexpected exception shows up here with its
  // message.
  EXPECT_EQ(failure, GetParam().failure);
  EXPECT_EQ(settlementStored(), GetParam().settled);
  EXPECT_EQ(rows(), GetParam().rows);
}

// In the rows expected below, a missing "w-done" means that the settlement was committed, and
// "w-next:0" that its attempt was not counted.
const SettledAttemptCase settledAttemptCases[] = {
    {"NextRowGone",
     [](Settlements& t) { t.sql("DELETE FROM outbox WHERE id = 'w-next'"); },
     "",
     true,
     {"w-failed:0"}},
    // Only the attempt goes back: the row before must not be sent again.
    {"NextRowUnreadable",
     [](Settlements& t) { t.sql("UPDATE outbox SET payload = '[]' WHERE id = 'w-next'"); },
     "A stored JSON value is not an object.",
     true,
     {"w-failed:0", "w-next:0"}},
    // A count the store refuses goes back alone.
    {"NextRowCountRefused",
     [](Settlements& t) {
       // ABORT undoes only the failing statement and leaves the transaction open, so the
       // settlement can still be committed. The trigger watches attempts alone, which lets the
       // settlement update the error of "w-failed".
       t.sql(
           "CREATE TRIGGER refuse BEFORE UPDATE OF attempts ON outbox BEGIN SELECT RAISE(ABORT, "
           "'count refused'); END");
     },
     "count refused",
     true,
     {"w-failed:0", "w-next:0"}},
    // A failure that takes the whole transaction back (as a full disk does)
    // is the attempt's, with its own cause, and nothing of it is stored.
    {"TransactionTakenBack",
     [](Settlements& t) {
       // ROLLBACK ends the whole transaction, so the store finds none open and throws at once.
       // "w-done" is back because its deletion was undone as well.
       t.sql(
           "CREATE TRIGGER refuse BEFORE UPDATE OF attempts ON outbox BEGIN SELECT RAISE(ROLLBACK, "
           "'the disk is full'); END");
     },
     "the disk is full",
     false,
     {"w-done:0", "w-failed:0", "w-next:0"}},
    {"AccountClearedKeepingTheRows",
     [](Settlements& t) { test::await(t.localStore().clearAccountDataKeepingUnsent(QStringLiteral("u1"))); },
     "The account changed during this operation.",
     false,
     {"w-done:0", "w-failed:0", "w-next:0"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettledAttempt, ::testing::ValuesIn(settledAttemptCases), test::CaseName());

TEST_F(Outbox, ConflictsReadAsOneMapInSavingOrder) {
  // The payload has a kind of its own, which wins over the "note" passed beside it, as the first
  // conflict read back shows. The ids run against the saving order, so sorting by id would fail
  // the test.
  test::await(store->saveConflict("c2", "note", {{"server", {{"version", 4}}}, {"kind", "annotation"}}));
  clock.advance(1ms);
  test::await(store->saveConflict("c1", "note", {{"local", "x"}}));
  const QList<Json> conflicts = test::await(store->conflicts());
  ASSERT_EQ(conflicts.size(), 2);
  EXPECT_EQ(conflicts[0], (Json{{"id", "c2"}, {"kind", "annotation"}, {"server", {{"version", 4}}}}));
  EXPECT_EQ(conflicts[1], (Json{{"id", "c1"}, {"kind", "note"}, {"local", "x"}}));
  EXPECT_EQ(test::await(store->conflictCount()), 2);
  test::await(store->removeConflict("c2"));
  EXPECT_EQ(test::await(store->conflictCount()), 1);
}

TEST_F(Outbox, WatchedFilesAreRecordedInTheCallersTransaction) {
  EXPECT_FALSE(test::await(store->watchedFile("/watched/a.pdf")));
  // The 120 milliseconds must survive storing, as they do in the text expected below.
  const QDateTime modified(QDate(2025, 12, 24), QTime(18, 30, 5, 120), Qt::UTC);
  // The lambda captures by reference, which works because the test waits for the transaction
  // before its locals go away.
  test::await(store->transaction([&](Transaction& tx) -> QCoro::Task<> {
    co_await store->upsertWatchedFile(tx, "/watched/a.pdf", 1234, modified, "ab12");
  }));
  EXPECT_EQ(test::await(store->watchedFile("/watched/a.pdf")),
            (Json{{"path", "/watched/a.pdf"},
                  {"size", 1234},
                  {"modified", "2025-12-24T18:30:05.120Z"},
                  {"sha256", "ab12"},
                  {"queued_at", "2026-01-05T09:00:00.000Z"}}));
}

}  // namespace
}  // namespace quorvel
