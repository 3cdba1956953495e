/*
 * Drives the note outbox from outside: tests queue changes, then read back the rows, records and
 * conflicts left in the local store. The fixture supplies the outbox, helpers that wait for one
 * call to end, and a clock the tests move by hand, so ids and times can be predicted. The tests
 * play the service's part themselves, passing an answer to acknowledge or a newer note to
 * saveConflict. The usual path is queue, rows, one of those two calls, then rows again to see how
 * the waiting writes changed. Tests about timing call the outbox directly, because the helpers
 * return after the work is done.
 */
#include "services/note_outbox.h"

#include <gtest/gtest.h>

#include "data/api_exception.h"
#include "data/resume_slot.h"
#include "data/store/local_store_rows.h"
#include "data/store/local_store_test_fixture.h"
#include "json_fixture.h"
#include "models/queued_write.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

using test::json;

class NoteOutboxTest : public test::LocalStoreTest {
 protected:
  // The base SetUp runs first, since the outbox is built over the store and clock it shares with
  // that fixture.
  void SetUp() override {
    LocalStoreTest::SetUp();
    outbox = std::make_unique<NoteOutbox>(*store, clock);
    // Ids come from a counter raised before use, so a test sees u1, u2 and so on. They stay
    // distinct within a test and the same from run to run.
    outbox->setUuidSource([this] { return QStringLiteral("u%1").arg(++_uuids); });
  }

  // Fills in what the tests seldom vary (label "Note", project p1) and waits for the change to
  // finish, so rows() can be read straight afterwards. A refusal comes out as the exception the
  // outbox threw.
  Json queue(bool autosave, const char* body, const QString& method, const QString& path,
             std::optional<QString> id, const QString& kind = QStringLiteral("note")) {
    return test::await(outbox->queue(autosave, json(body), kind, QStringLiteral("Note"), method, path,
                                     QStringLiteral("p1"), std::nullopt, std::move(id)));
  }
  QString queueFailure(bool autosave, const char* body, const QString& method, const QString& path,
                       std::optional<QString> id, const QString& kind = QStringLiteral("note")) {
    try {
      queue(autosave, body, method, path, std::move(id), kind);
    } catch (const ApiException& error) {
      return error.message();
    }
    return QStringLiteral("<none>");
  }
  QList<QueuedWrite> rows() { return test::await(store->outbox()); }
  // A missing record comes back as JSON null, which is how tests check that a record has gone.
  Json record(const QString& kind, const QString& id) {
    JsonPtr stored = test::await(store->record(kind, id));
    return stored ? *stored : Json();
  }
  // Writes the note straight into the store, so it exists without a queued write. The JSON must
  // carry a string "id", which also becomes the record's key. The parameter hides the json
  // function of the same name, hence the qualified call.
  void storeNote(const char* json) {
    Json note = test::json(json);
    test::await(store->upsertRecord(QStringLiteral("note"),
                                    QString::fromStdString(note["id"].get<std::string>()), note,
                                    {std::nullopt, QStringLiteral("p1"), nullptr}));
  }
  // Puts a queued write into the state of being sent without sending anything. An autosave can no
  // longer be merged into it from then on.
  void attempt(const QString& id) { test::await(store->beginWriteAttempt(id)); }
  // When each queued write was queued, in queue order.
  QStringList queuedAt() {
    return test::await(store->database().run([](SqlConnection& connection) {
      QStringList times;
      for (const auto& stored : store::storedWrites(connection)) times.append(stored.createdAt);
      return times;
    }));
  }

  // Starts `call` while another transaction holds the connection, moves the
  // clock on by an hour, then lets the connection go, so every job the call
  // issued runs on the database thread after the clock moved. Gives the
  // call's result.
  template <class Call>
  auto callWhileTheDatabaseIsBusy(Call call) {
    ResumeSlot gate;
    // A coroutine lambda reaches its captures through the closure object, so the closure and the
    // gate are locals that live until the held transaction has been awaited.
    auto hold = [&gate](Transaction&) -> QCoro::Task<> { co_await gate.wait(); };
    auto held = store->transaction(hold);
    auto task = call();
    clock.advance(1h);
    // The gate must have its waiter before it is resumed. By then the clock already reads an hour
    // later, so a time taken on the database thread would differ from the time of the call.
    EXPECT_TRUE(test::waitUntil([&] { return gate.isWaiting(); }));
    gate.resume();
    test::await(std::move(held));
    return test::await(std::move(task));
  }

  // What the test clock reads before anything advances it, in the stored text form. One hour on,
  // the same form reads 2026-01-05T10:00:00.000Z.
  static constexpr const char* kStart = "2026-01-05T09:00:00.000Z";

  std::unique_ptr<NoteOutbox> outbox;

 private:
  int _uuids = 0;
};

// Creating a note gives it a "local-" id at once, and later edits address that id. The two
// autosaves share one row: the second adds its title to the first one's body_md, so two rows
// remain instead of three.
TEST_F(NoteOutboxTest, NoteMadeOfflineThenEditedQueuesOnePostAndOneMergedPatch) {
  const Json created =
      queue(false, R"({"title": "Draft", "body_md": "one"})", "POST", "/projects/p1/notes", std::nullopt);
  const QString localId = QString::fromStdString(created["id"].get<std::string>());
  EXPECT_TRUE(localId.startsWith("local-"));
  queue(true, R"({"body_md": "two", "base_version": 1})", "PATCH", "/notes/" + localId, localId);
  const Json latest =
      queue(true, R"({"title": "Final", "base_version": 1})", "PATCH", "/notes/" + localId, localId);

  const auto writes = rows();
  ASSERT_EQ(writes.size(), 2);
  EXPECT_TRUE(writes[0].id.startsWith("desktop-write-"));
  EXPECT_EQ(writes[0].payload["method"], "POST");
  EXPECT_EQ(writes[0].payload["record_id"], localId.toStdString());
  EXPECT_FALSE(writes[0].payload.contains("after_write"));
  // The edit is not folded into the creation. It names the creation in after_write, which ties it
  // to the write that must give the note its real id.
  EXPECT_EQ(writes[1].payload["after_write"], writes[0].id.toStdString());
  EXPECT_EQ(writes[1].payload["note_save"], true);
  EXPECT_EQ(writes[1].payload["body"], json(R"({"body_md": "two", "base_version": 1, "title": "Final"})"));
  EXPECT_EQ(latest["title"], "Final");
  EXPECT_EQ(latest["body_md"], "two");
  EXPECT_EQ(record("note", localId)["title"], "Final");
}

// The service answers the creation with id n-9 and version 4. The creation's row goes, and the
// edit behind it has its record id, path and base version (1 becomes 4) rewritten and its
// after_write dropped, as there is nothing left to wait for.
TEST_F(NoteOutboxTest, AcknowledgedCreationMovesTheRecordAndRewritesItsFollowers) {
  const Json created = queue(false, R"({"title": "Draft"})", "POST", "/projects/p1/notes", std::nullopt);
  const QString localId = QString::fromStdString(created["id"].get<std::string>());
  queue(true, R"({"body_md": "more", "base_version": 1})", "PATCH", "/notes/" + localId, localId);
  const auto before = rows();

  test::await(outbox->acknowledge(before[0], json(R"({"id": "n-9", "version": 4, "title": "Draft"})")));

  const auto after = rows();
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].id, before[1].id);
  EXPECT_EQ(after[0].payload["record_id"], "n-9");
  EXPECT_EQ(after[0].payload["path"], "/notes/n-9");
  EXPECT_FALSE(after[0].payload.contains("after_write"));
  EXPECT_EQ(after[0].payload["body"]["base_version"], 4);
  // The alias is what keeps the local id usable after the record has moved: resolveId, read and
  // pending are all asked with the old id below and still find n-9.
  EXPECT_EQ(record("note_alias", localId),
            json(("{\"id\": \"" + localId.toStdString() + "\", \"server_id\": \"n-9\"}").c_str()));
  EXPECT_TRUE(record("note", localId).is_null());
  EXPECT_EQ(test::await(outbox->resolveId("note", localId)), "n-9");
  const auto read = test::await(outbox->read("note", localId));
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["id"], "n-9");
  // The service's answer had no body_md. The text comes from the edit still in the queue, which is
  // laid over the answer so that unsent typing stays visible.
  EXPECT_EQ((*read)["body_md"], "more");
  EXPECT_EQ(test::await(store->savedNoteVersion("n-9")), 4);
  EXPECT_TRUE(test::await(outbox->pending("note", localId)));
}

// Each call must be stamped when it is made, not when its database job runs. The creation is
// called at 09:00 and runs at 10:00; the edit is called at 10:00 and runs at 11:00. The expected
// stamps are therefore 09:00 and 10:00, on both the records and the queue rows.
TEST_F(NoteOutboxTest, ChangeKeepsTheTimeOfTheCallWhenTheDatabaseRunsItLater) {
  storeNote(R"({"id": "n1", "version": 2})");
  const Json created = callWhileTheDatabaseIsBusy([&] {
    return outbox->queue(false, json(R"({"title": "Draft"})"), "note", "Note", "POST", "/projects/p1/notes",
                         "p1", std::nullopt, std::nullopt);
  });
  // The edit resolves its id first; its time is still the time of the call.
  const Json edited = callWhileTheDatabaseIsBusy([&] {
    return outbox->queue(true, json(R"({"body_md": "x"})"), "note", "Note", "PATCH", "/notes/n1", "p1",
                         std::nullopt, QStringLiteral("n1"));
  });
  EXPECT_EQ(created["updated_at"], kStart);
  EXPECT_EQ(edited["updated_at"], "2026-01-05T10:00:00.000Z");
  EXPECT_EQ(record("note", "n1")["updated_at"], "2026-01-05T10:00:00.000Z");
  EXPECT_EQ(queuedAt(), QStringList({kStart, "2026-01-05T10:00:00.000Z"}));
}

TEST_F(NoteOutboxTest, AcknowledgementKeepsTheTimeOfTheCallWhenTheDatabaseRunsItLater) {
  const Json created = queue(false, R"({"title": "Draft"})", "POST", "/projects/p1/notes", std::nullopt);
  const QString localId = QString::fromStdString(created["id"].get<std::string>());
  queue(false, R"({"body_md": "more"})", "PATCH", "/notes/" + localId, localId);
  const QueuedWrite creation = rows()[0];
  // The acknowledgement is made at 09:00 and its jobs run once the clock reads 10:00. A time read
  // inside the transaction would show up below as 10:00.
  callWhileTheDatabaseIsBusy([&] {
    return outbox->acknowledge(creation, json(R"({"id": "n-9", "version": 4, "title": "Draft"})"));
  });
  // The follow-up edit is laid over the service's copy at the acknowledgement's time.
  EXPECT_EQ(record("note", "n-9")["body_md"], "more");
  EXPECT_EQ(record("note", "n-9")["updated_at"], kStart);
}

// The task is started and left unawaited, then its outbox is destroyed. It must still finish,
// giving JSON null, and leave both the queue and the note as they were.
TEST_F(NoteOutboxTest, CallRunningWhenTheOutboxGoesTouchesNothingOfIt) {
  storeNote(R"({"id": "n1", "version": 2})");
  // The change waits for its id to resolve when the outbox goes.
  auto pending = outbox->queue(false, json(R"({"title": "x"})"), "note", "Note", "PATCH", "/notes/n1", "p1",
                               std::nullopt, QStringLiteral("n1"));
  outbox.reset();
  EXPECT_TRUE(test::await(std::move(pending)).is_null());
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_FALSE(record("note", "n1").contains("title"));
}

// Without an id the record cannot be moved, and without a version later edits have no base, so an
// answer lacking either is refused. JSON null lacks both. The row must survive each refusal, which
// is why the same write can be tried three times.
TEST_F(NoteOutboxTest, AcknowledgementWithoutIdOrVersionIsRefused) {
  queue(false, R"({"title": "Draft"})", "POST", "/projects/p1/notes", std::nullopt);
  const auto write = rows().first();
  for (const char* answer : {R"({"version": 1})", R"({"id": "n1"})", "null"}) {
    SCOPED_TRACE(answer);
    try {
      test::await(outbox->acknowledge(write, json(answer)));
      ADD_FAILURE() << "accepted";
    } catch (const ApiException& error) {
      EXPECT_EQ(error.message(), "The note change returned an incomplete response.");
    }
  }
  EXPECT_EQ(rows().size(), 1);
}

// One case of how the base version sent with a change is adjusted. An empty stored value leaves
// the saved version key unset, as for a note without an acknowledged save.
struct BaseVersionCase {
  const char* name;
  std::optional<qint64> stored;
  const char* body;
  Json queued;  // null: no base version sent
};

class NoteOutboxBaseVersion : public NoteOutboxTest, public ::testing::WithParamInterface<BaseVersionCase> {};

// The note itself is at version 2, apart from the versions in the cases, so a result of 2 shows
// that the record's own version was used.
TEST_P(NoteOutboxBaseVersion, FollowsTheLastAcknowledgedVersion) {
  const auto& c = GetParam();
  storeNote(R"({"id": "n1", "version": 2})");
  if (c.stored)
    test::await(store->setValue(LocalStore::noteSaveVersionKey("n1"), QString::number(*c.stored)));
  const Json local = queue(false, c.body, "PATCH", "/notes/n1", QStringLiteral("n1"));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  // A missing base version reads as null here, so the case that sends none is compared in the same
  // way as the others.
  EXPECT_EQ(writes[0].payload["body"].value("base_version", Json()), c.queued);
  // The local copy takes on the version it was edited over. When none was sent it keeps its own
  // version, 2.
  EXPECT_EQ(local["version"], c.queued.is_null() ? Json(2) : c.queued);
  EXPECT_FALSE(local.contains("base_version"));
}

// The higher of the sent and stored versions is queued: 4 against 6 gives 6, and 6 against 5 stays
// 6. With nothing stored, 3 passes unchanged. A change sent without a base version does not gain
// one, even though 5 is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteOutboxBaseVersion,
    ::testing::Values(BaseVersionCase{"RaisedToStored", 6, R"({"base_version": 4})", 6},
                      BaseVersionCase{"NewerThanStoredKept", 5, R"({"base_version": 6})", 6},
                      BaseVersionCase{"NothingStored", std::nullopt, R"({"base_version": 3})", 3},
                      BaseVersionCase{"NoBaseVersionSent", 5, R"({"title": "x"})", Json()}),
    test::CaseName());

// Merging takes the newest text but the oldest base. The row starts over version 2, so the later 7
// is dropped while "b" replaces "a"; otherwise the row would claim to rest on a version its first
// edit had not been made over.
TEST_F(NoteOutboxTest, MergedAutosaveKeepsTheFirstBaseVersion) {
  storeNote(R"({"id": "n1", "version": 2})");
  queue(true, R"({"body_md": "a", "base_version": 2})", "PATCH", "/notes/n1", QStringLiteral("n1"));
  queue(true, R"({"body_md": "b", "base_version": 7})", "PATCH", "/notes/n1", QStringLiteral("n1"));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].payload["body"], json(R"({"body_md": "b", "base_version": 2})"));
}

// Once a save is being sent its row can no longer take in newer text, so a further autosave is
// refused. A change that is not an autosave gets a row of its own, tied to the first through
// after_write.
TEST_F(NoteOutboxTest, AutosaveWaitsWhileAnEarlierAutosaveIsBeingSent) {
  storeNote(R"({"id": "n1", "version": 2})");
  queue(true, R"({"body_md": "a"})", "PATCH", "/notes/n1", QStringLiteral("n1"));
  attempt(rows()[0].id);
  EXPECT_EQ(queueFailure(true, R"({"body_md": "b"})", "PATCH", "/notes/n1", QStringLiteral("n1")),
            "This note has a save waiting for acknowledgement. Reconnect and sync before saving it again.");
  // A deliberate change is queued behind it.
  queue(false, R"({"is_pinned": true})", "PATCH", "/notes/n1", QStringLiteral("n1"));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 2);
  EXPECT_EQ(writes[1].payload["after_write"], writes[0].id.toStdString());
  EXPECT_EQ(writes[1].attempts, 0);
}

// A deletion carries its base version in the query and has no body. The record is marked, not
// removed, until the service has answered, so read and list have to pass over it.
TEST_F(NoteOutboxTest, DeleteMarksTheRecordAndSendsItsBaseVersionAsQuery) {
  storeNote(R"({"id": "n1", "version": 2})");
  const Json local = queue(false, R"({"base_version": 2})", "DELETE", "/notes/n1", QStringLiteral("n1"));
  EXPECT_EQ(local["deleted"], true);
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_FALSE(writes[0].payload.contains("body"));
  EXPECT_EQ(writes[0].payload["query"], json(R"({"base_version": 2})"));
  EXPECT_FALSE(test::await(outbox->read("note", "n1")));
  EXPECT_TRUE(test::await(outbox->list("note", "p1")).isEmpty());
}

// The change starts under one account and is awaited after that account's data has been cleared.
// It has to fail, or it would leave a row in the queue of whoever comes next.
TEST_F(NoteOutboxTest, ChangeAfterAnAccountChangeStoresNothing) {
  storeNote(R"({"id": "n1", "version": 2})");
  auto pending = outbox->queue(false, json(R"({"title": "x"})"), "note", "Note", "PATCH", "/notes/n1", "p1",
                               std::nullopt, QStringLiteral("n1"));
  test::await(store->clearAccountData());
  EXPECT_EQ(test::cacheFailure([&] { test::await(std::move(pending)); }),
            "The account changed during this operation.");
  EXPECT_TRUE(rows().isEmpty());
}

// The kind carries the project id, so templates are numbered within one project. The first in an
// empty list gets 0 and the next gets one more than the last.
TEST_F(NoteOutboxTest, NewTemplatesAreOrderedAfterTheLast) {
  const QString kind = NoteOutbox::templateKind("p1");
  EXPECT_EQ(kind, "note_template:p1");
  const Json first =
      queue(false, R"({"title": "A"})", "POST", "/projects/p1/note-templates", std::nullopt, kind);
  const Json second =
      queue(false, R"({"title": "B"})", "POST", "/projects/p1/note-templates", std::nullopt, kind);
  EXPECT_EQ(first["_order"], 0);
  EXPECT_EQ(second["_order"], 1);
}

TEST_F(NoteOutboxTest, CompleteTemplateListingNumbersAndPrunes) {
  const QString kind = NoteOutbox::templateKind("p1");
  test::await(outbox->cacheList(kind, "p1",
                                {json(R"({"id": "t1"})"), json(R"({"id": "t2"})"), json(R"({"id": "t3"})")}));
  queue(false, R"({"title": "edited"})", "PATCH", "/note-templates/t3", QStringLiteral("t3"), kind);
  // A complete listing sets the order and removes what it leaves out. It puts t2 before t1, so t2
  // is numbered 0. t3 is missing from it but has an unsent edit, which protects it and its title.
  test::await(
      outbox->cacheList(kind, "p1", {json(R"({"id": "t2"})"), json(R"({"id": "t1", "title": "new"})")}));

  const auto listed = test::await(outbox->list(kind, "p1"));
  ASSERT_EQ(listed.size(), 3);  // t3 has a pending write, so it stays
  EXPECT_EQ(listed[0]["id"], "t2");
  EXPECT_EQ(listed[0]["_order"], 0);
  EXPECT_EQ(listed[1]["id"], "t1");
  EXPECT_EQ(listed[1]["title"], "new");
  EXPECT_EQ(listed[2]["id"], "t3");
  EXPECT_EQ(listed[2]["title"], "edited");
  // The final false marks the listing as partial, so the absence of t2 and t3 says nothing about
  // them and all three stay.
  test::await(outbox->cacheList(kind, "p1", {json(R"({"id": "t1"})")}, false));
  EXPECT_EQ(test::await(outbox->list(kind, "p1")).size(), 3);
}

// A note fetched from the service must not cover unsent changes: n1 keeps "mine" although version
// 3 arrived. n2 has nothing queued, so it is stored as it came.
TEST_F(NoteOutboxTest, CachedNoteWithPendingWritesKeepsTheLocalCopy) {
  storeNote(R"({"id": "n1", "version": 2, "title": "old"})");
  queue(false, R"({"title": "mine"})", "PATCH", "/notes/n1", QStringLiteral("n1"));
  test::await(outbox->cache("note", "p1", json(R"({"id": "n1", "version": 3, "title": "theirs"})")));
  EXPECT_EQ(record("note", "n1")["title"], "mine");
  test::await(outbox->cache("note", "p1", json(R"({"id": "n2", "title": "other"})")));
  EXPECT_EQ(record("note", "n2")["title"], "other");
}

// The pinned c comes first although b and d are newer. b and d share a time and come out in that
// order, a is the oldest, and the deleted e is left out.
TEST_F(NoteOutboxTest, NotesListPinnedFirstThenNewest) {
  storeNote(R"({"id": "a", "updated_at": "2026-01-01T00:00:00.000Z"})");
  storeNote(R"({"id": "b", "updated_at": "2026-01-03T00:00:00.000Z"})");
  storeNote(R"({"id": "c", "updated_at": "2026-01-02T00:00:00.000Z", "is_pinned": true})");
  storeNote(R"({"id": "d", "updated_at": "2026-01-03T00:00:00.000Z"})");
  storeNote(R"({"id": "e", "deleted": true})");
  QStringList ids;
  for (const auto& note : test::await(outbox->list("note", "p1"))) ids << QString::fromStdString(note["id"]);
  EXPECT_EQ(ids, QStringList({"c", "b", "d", "a"}));
}

// One case of rebuilding a note's links: the record before, the patch laid over it, and the links
// expected afterwards, each as JSON text.
struct LinkCase {
  const char* name;
  const char* record;
  const char* patch;
  const char* links;
};

class NoteOutboxLinks : public NoteOutboxTest, public ::testing::WithParamInterface<LinkCase> {};

// applyPatch is static and works on the values passed to it, so nothing is queued here.
// paper_links and base_version belong to the request and must not end up in the stored record.
TEST_P(NoteOutboxLinks, RebuildsFromManualLinksAndWikiLinks) {
  const auto& c = GetParam();
  const Json patched =
      NoteOutbox::applyPatch("note", json(c.record), json(c.patch), "2026-01-05T09:00:00.000Z");
  EXPECT_EQ(patched["links"], json(c.links));
  EXPECT_FALSE(patched.contains("paper_links"));
  EXPECT_FALSE(patched.contains("base_version"));
  EXPECT_EQ(patched["updated_at"], "2026-01-05T09:00:00.000Z");
}

// Manual links come first, then those found in the body, with one link per target.
// [[paper:12|Twelve]] takes its title from the label, while [[note:n3]] has none and gets an empty
// one. With paper_links [9, 7, 9], the second 9 is dropped, 9 gets the title "Paper #9" and 7
// keeps the title the record knew. In the last case the body is unchanged, so the body link stays,
// the patch's own "links" is ignored and the stray 5 is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteOutboxLinks,
    ::testing::Values(
        LinkCase{"WikiLinkWithLabelAdded",
                 R"({"links": [{"kind": "paper", "id": "7", "title": "Seven", "origin": "manual"}]})",
                 R"({"body_md": "see [[paper:12|Twelve]] and [[note:n3]]"})",
                 R"([{"kind": "paper", "id": "7", "title": "Seven", "origin": "manual"},
                     {"kind": "paper", "id": "12", "title": "Twelve", "origin": "body"},
                     {"kind": "note", "id": "n3", "title": "", "origin": "body"}])"},
        LinkCase{"ManualLinkWinsOverWikiLink",
                 R"({"links": [{"kind": "paper", "id": "7", "title": "Seven", "origin": "manual"}]})",
                 R"({"body_md": "[[paper:7|Other]]"})",
                 R"([{"kind": "paper", "id": "7", "title": "Seven", "origin": "manual"}])"},
        LinkCase{
            "PaperLinksReplaceManualOnes",
            R"({"body_md": "", "links": [{"kind": "paper", "id": "7", "title": "Seven", "origin": "manual"}]})",
            R"({"paper_links": [9, 7, 9]})",
            R"([{"kind": "paper", "id": "9", "title": "Paper #9", "origin": "manual"},
                     {"kind": "paper", "id": "7", "title": "Seven", "origin": "manual"}])"},
        LinkCase{"OldBodyLinksDropWhenTheBodyChanges",
                 R"({"links": [{"kind": "paper", "id": "3", "title": "", "origin": "body"}]})",
                 R"({"body_md": "plain"})", "[]"},
        LinkCase{"OtherChangesKeepTheLinks",
                 R"({"links": [{"kind": "paper", "id": "3", "title": "", "origin": "body"}, 5]})",
                 R"({"title": "t", "links": []})",
                 R"([{"kind": "paper", "id": "3", "title": "", "origin": "body"}])"}),
    test::CaseName());

// Starts each test with three writes queued for n1 (an autosave, a pin and a deletion) and the
// first refused by the service. The tests then look at the conflict or resolve it.
class NoteOutboxConflict : public NoteOutboxTest {
 protected:
  void SetUp() override {
    NoteOutboxTest::SetUp();
    // One paper link has a numeric id and the other has "x". Only the first can appear among the
    // paper numbers when the note is later sent again as a new one.
    storeNote(R"({"id": "n1", "version": 2, "title": "Mine", "body_md": "old", "tags": ["a"],
                 "links": [{"kind": "paper", "id": "12", "title": "T", "origin": "manual"},
                           {"kind": "paper", "id": "x", "title": "X", "origin": "manual"}]})");
    queue(true, R"({"body_md": "mine", "base_version": 2})", "PATCH", "/notes/n1", QStringLiteral("n1"));
    queue(false, R"({"is_pinned": true})", "PATCH", "/notes/n1", QStringLiteral("n1"));
    queue(false, R"({"base_version": 2})", "DELETE", "/notes/n1", QStringLiteral("n1"));
    const auto writes = rows();
    refused = writes[0];
    moved = writes[1];
    deletion = writes[2];
    attempt(refused.id);
    // The copy was read before the attempt began, so its count is raised by hand to agree with the
    // stored row.
    refused.attempts = 1;
    test::await(outbox->saveConflict(refused, server));
  }

  // Initialised with the fixture object, so it is ready when SetUp passes it to saveConflict.
  Json server =
      json(R"({"id": "n1", "version": 3, "title": "Theirs", "body_md": "server", "project_id": "p1"})");
  QueuedWrite refused, moved, deletion;
};

// The conflict takes the id of the refused write, which is also how keepBoth is told what to
// resolve.
TEST_F(NoteOutboxConflict, RefusedSaveBecomesAConflictThatBlocksFurtherSaves) {
  const auto conflicts = test::await(store->conflicts());
  ASSERT_EQ(conflicts.size(), 1);
  EXPECT_EQ(conflicts[0]["id"], refused.id.toStdString());
  EXPECT_EQ(conflicts[0]["kind"], "note");
  EXPECT_EQ(conflicts[0]["note_id"], "n1");
  EXPECT_EQ(conflicts[0]["server"], server);
  // The local side holds every edit made here, not just the refused one: the text comes from the
  // autosave and the pin from the write behind it.
  EXPECT_EQ(conflicts[0]["local"]["body_md"], "mine");
  EXPECT_EQ(conflicts[0]["local"]["is_pinned"], true);
  EXPECT_EQ(test::await(store->queuedWrite(refused.id))->lastError,
            "This note changed on another device. Choose Keep both in Offline and sync.");
  EXPECT_EQ(queueFailure(false, R"({"title": "x"})", "PATCH", "/notes/n1", QStringLiteral("n1")),
            "This note has a conflict. Choose Keep both in Offline and sync before saving it again.");
  // A second refusal of the same write leaves the first record as it is.
  Json newer = server;
  newer["version"] = 9;
  test::await(outbox->saveConflict(refused, newer));
  EXPECT_EQ(test::await(store->conflicts())[0]["server"]["version"], 3);
}

// The conflict carries when this computer last changed the note: the queued
// edit's time, then the time of text typed after the refusal. The local
// copy's own time stays what it was.
TEST_F(NoteOutboxConflict, TheConflictCarriesTheTimeOfTheLastChangeMadeHere) {
  const Json before = test::await(store->conflicts())[0];
  const Json keptTime = before["local"]["updated_at"];
  EXPECT_EQ(before["local_edited_at"], keptTime) << "the last queued change's time";
  // Moving the clock separates the time of the later typing from the queued edit's time, so the
  // two fields can be told apart below.
  clock.advance(2h);
  ASSERT_TRUE(test::await(outbox->keepInConflict(
      QStringLiteral("n1"), json(R"({"title": "Mine", "body_md": "typed later", "tags": ["a"]})"))));
  const Json after = test::await(store->conflicts())[0];
  EXPECT_EQ(after["local"]["body_md"], "typed later");
  EXPECT_EQ(after["local"]["updated_at"], keptTime) << "the kept copy's time is left as it was";
  EXPECT_EQ(after["local_edited_at"], LocalStore::storedTime(clock.now()).toStdString());
  EXPECT_NE(after["local_edited_at"], keptTime);
}

// The server's note must be for the same id and have a number as its version; "3" as text is
// refused. A conflict for this write is already stored, so the check has to come before the step
// that leaves an existing conflict alone.
TEST_F(NoteOutboxConflict, UnreadableServerNoteIsRefused) {
  for (const char* note : {R"({"id": "n2", "version": 3})", R"({"id": "n1", "version": "3"})"}) {
    try {
      test::await(outbox->saveConflict(refused, json(note)));
      ADD_FAILURE() << note;
    } catch (const ApiException& error) {
      EXPECT_EQ(error.message(), "The current server note could not be read.");
    }
  }
}

// The local version is sent as a new note, placed ahead of the refused write. The four rows are
// then the new creation, the refused save, the pin and the deletion.
TEST_F(NoteOutboxConflict, KeepBothQueuesTheLocalVersionAsANewNoteBeforeTheRefusedWrite) {
  test::await(outbox->keepBoth(refused.id));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 4);
  const QueuedWrite& keep = writes[0];
  EXPECT_EQ(writes[1].id, refused.id);
  EXPECT_EQ(keep.payload["method"], "POST");
  EXPECT_EQ(keep.payload["path"], "/projects/p1/notes");
  EXPECT_EQ(keep.payload["resolution_for"], refused.id.toStdString());
  EXPECT_EQ(keep.payload["label"], "Keep both · Mine");
  // The body is built from the local copy: the autosaved text, the later pin and the tag. Of the
  // links "12" and "x", the numeric one becomes paper 12. Members the local copy lacks are sent as
  // null, an empty list or "private".
  EXPECT_EQ(keep.payload["body"],
            json(R"({"title": "Mine", "body_md": "mine", "file_id": null, "folder_id": null,
                                        "visibility": "private", "is_pinned": true, "tags": ["a"],
                                        "citations": [], "paper_links": [12]})"));
  const std::string newId = keep.payload["record_id"];
  EXPECT_EQ(newId.rfind("local-", 0), 0u);
  // The follow-up edit moves to the new note; the deletion is held.
  EXPECT_EQ(writes[2].id, moved.id);
  EXPECT_EQ(writes[2].payload["record_id"], newId);
  EXPECT_EQ(writes[2].payload["path"], "/notes/" + newId);
  EXPECT_EQ(writes[2].payload["after_write"], keep.id.toStdString());
  // The deletion was meant for n1, so it is not turned against the new note. Its row stays
  // unchanged and its id is listed in the conflict as cancelled.
  EXPECT_EQ(writes[3].payload, deletion.payload);
  const Json conflict = test::await(store->conflicts())[0];
  EXPECT_EQ(conflict["resolution_write_id"], keep.id.toStdString());
  EXPECT_EQ(conflict["cancelled_write_ids"], Json::array({deletion.id.toStdString()}));
  EXPECT_EQ(record("note", QString::fromStdString(newId))["version"], 1);

  // Choosing the same answer twice must not create a second copy, so the row count stays at four.
  test::await(outbox->keepBoth(refused.id));
  EXPECT_EQ(rows().size(), 4);

  // The answer to the new creation settles everything at once: the refused save and the cancelled
  // deletion leave the queue, the conflict goes, and n1 becomes the server's note. The pin is left
  // and now points at n2, where it already shows in the local record.
  test::await(outbox->acknowledge(keep, json(R"({"id": "n2", "version": 1, "title": "Mine"})")));
  const auto left = rows();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].id, moved.id);
  EXPECT_EQ(left[0].payload["record_id"], "n2");
  EXPECT_EQ(left[0].payload["path"], "/notes/n2");
  EXPECT_FALSE(left[0].payload.contains("after_write"));
  EXPECT_TRUE(test::await(store->conflicts()).isEmpty());
  EXPECT_EQ(record("note", "n1"), server);
  EXPECT_EQ(record("note", "n2")["is_pinned"], true);
}

// With the refused row gone there is nothing to place the new note before. The call must fail
// without a trace: the other two rows remain and the conflict names no resolution.
TEST_F(NoteOutboxConflict, KeepBothNeedsTheRefusedWrite) {
  test::await(store->completeWrite(refused.id));
  try {
    test::await(outbox->keepBoth(refused.id));
    ADD_FAILURE() << "kept both without the refused write";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.message(), "The original queued note change is missing.");
  }
  EXPECT_EQ(rows().size(), 2);
  EXPECT_FALSE(test::await(store->conflicts())[0].contains("resolution_write_id"));
}

}  // namespace
}  // namespace quorvel
