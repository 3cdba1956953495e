/*
 * Runs the outbox flush against a scripted service and checks which queued rows go out, in what
 * order, and what stays behind. A test queues rows in the local store, scripts a reply for a
 * method and path, awaits flushOutbox, and then compares the keys and bodies the service received
 * with the rows, conflicts and values left in the store. A table of cases covers the rules that
 * hold a row back, and the other tests cover errors, time-outs, overlapping flushes and account
 * changes. A reply has to be scripted before the flush asks for it, and scripting the same path
 * again replaces the earlier reply.
 */
#include <functional>
#include <vector>

#include "models/queued_write.h"
#include "services/sync_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Adds nothing to the fixture. GoogleTest ties a suite name to one fixture class, so the single
// tests need a class apart from the parameterised one below.
class SyncFlushTest : public test::SyncTest {};

// The middle row of three fails, which shows that an ordinary server error neither ends the pass
// nor reorders it: the row behind it is still sent.
TEST_F(SyncFlushTest, SendsEachRowOnceInOrderAndKeepsTheFailedOneWithItsError) {
  enqueueApi("desktop-write-a", "POST", "/papers/1/tags", {{"name", "ml"}});
  enqueueApi("desktop-write-b", "DELETE", "/papers/2/tags/5");
  enqueue(
      "desktop-write-c", QueuedWrite::kApi,
      {{"method", "PATCH"}, {"path", "/papers/3"}, {"body", {{"title", "T"}}}, {"query", {{"force", "1"}}}});
  on("POST", "/papers/1/tags", 200, R"({"id": 1})");
  on("DELETE", "/papers/2/tags/5", 500, R"({"error": {"message": "Tag store is down"}})");
  on("PATCH", "/papers/3", 200, "{}");

  std::vector<std::pair<qint64, qint64>> progress;
  // The callback captures progress by reference, which is sound because the flush is awaited
  // within this statement and cannot outlive the vector.
  const qint64 completed = test::await(sync->flushOutbox(false, [&](qint64 done, qint64 total) {
    progress.push_back({done, total});
  }));

  EXPECT_EQ(completed, 2);
  // Progress counts rows handled, not rows that succeeded: {0, 3} comes before the first row, and
  // the failed second row still moves it to {2, 3}. That is why it ends at 3 while the flush
  // returns 2.
  EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(sentKeys(), (std::vector<std::string>{"desktop-write-a", "desktop-write-b", "desktop-write-c"}));
  const auto requests = service.requests();
  // A fatal check, because the lines below index the vector and would read past its end if a
  // request were lacking.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(Json::parse(requests[0].body), Json({{"name", "ml"}}));
  EXPECT_EQ(requests[1].method, "DELETE");
  EXPECT_EQ(requests[2].method, "PATCH");
  EXPECT_EQ(requests[2].query, "force=1");

  EXPECT_EQ(outboxIds(), QStringList{"desktop-write-b"});
  const auto failed = row("desktop-write-b");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->attempts, 1);
  // The text comes from error.message in the service's JSON answer, not from the status code.
  EXPECT_EQ(failed->lastError, QStringLiteral("Tag store is down"));

  // The next flush tries the failed row again, with the same key.
  on("DELETE", "/papers/2/tags/5", 204, "");
  EXPECT_EQ(test::await(sync->flushOutbox()), 1);
  EXPECT_TRUE(outboxIds().isEmpty());
  // The repeated key is what lets a service recognise a write it has already made, so a retry must
  // not get a new one.
  EXPECT_EQ(service.lastRequest().header("Idempotency-Key"), "desktop-write-b");
}

TEST_F(SyncFlushTest, AnEmptyOutboxSendsNothingAndReportsNoProgress) {
  int calls = 0;
  // With no rows there is not even a {0, 0} call, so a caller cannot count on the callback to
  // learn that a flush has run.
  EXPECT_EQ(test::await(sync->flushOutbox(false, [&](qint64, qint64) { ++calls; })), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(service.requestCount(), 0u);
}

// Which rows a pass hands to sending, by the rules it chooses them with.
struct ChoiceCase {
  const char* name;
  // Runs after the replies that the cases share are scripted, so a case can replace one of them as
  // well as queue its rows.
  std::function<void(test::SyncTest&)> arrange;
  // Idempotency keys in the order of arrival. For annotation rows these are not the row ids: row
  // "annotation-c1" is sent as "mobile-annotation-c1".
  std::vector<std::string> sent;
  // Row ids left in the outbox. An id in both lists was tried and failed, one found only here was
  // held back, and one found only in sent was completed.
  QStringList remaining;
};

class SyncFlushChoiceTest : public test::SyncTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Stores a list of kept writes under a user id of its own, so that the rows it names are taken to
// belong to somebody else's account.
void keep(test::SyncTest& t, const QStringList& ids) {
  KeptWrites kept;
  kept.userId = QStringLiteral("other-user");
  for (const QString& id : ids) kept.writes.insert(id);
  test::await(
      t.localStore().setValue(QStringLiteral("kept_writes"), QString::fromStdString(kept.toJson().dump())));
}

// Each case gives its name, its set-up, the keys that must arrive and the rows that must remain,
// in that order.
const ChoiceCase choiceCases[] = {
    {"NoteConflictHoldsItsRow",
     [](test::SyncTest& t) {
       auto& s = t;
       s.enqueueApi("desktop-write-a", "POST", "/a");
       s.enqueueApi("desktop-write-b", "POST", "/b");
       // The conflict is saved under the row's own id, and that shared id is what ties it to the
       // row and holds it.
       test::await(s.localStore().saveConflict("desktop-write-a", "note", {{"note_id", "n1"}}));
     },
     {"desktop-write-b"},
     {"desktop-write-a"}},
    {"AfterWriteWaitsForAFailedRow",
     [](test::SyncTest& t) {
       auto& s = t;
       s.enqueueApi("desktop-write-a", "POST", "/fails");
       // after_write names the row that has to be completed first. Here that row gets a 500, so
       // this one stays without having been sent.
       s.enqueue("desktop-write-b", QueuedWrite::kApi,
                 {{"method", "POST"}, {"path", "/b"}, {"after_write", "desktop-write-a"}});
     },
     {"desktop-write-a"},
     {"desktop-write-a", "desktop-write-b"}},
    {"AfterWriteGoesOnceItsRowCompletedInThePass",
     [](test::SyncTest& t) {
       auto& s = t;
       s.enqueueApi("desktop-write-a", "POST", "/a");
       // The same dependency, but its row succeeds. The waiting row goes in the same pass and does
       // not need a second flush.
       s.enqueue("desktop-write-b", QueuedWrite::kApi,
                 {{"method", "POST"}, {"path", "/b"}, {"after_write", "desktop-write-a"}});
     },
     {"desktop-write-a", "desktop-write-b"},
     {}},
    {"KeptWritesOfAnotherAccountStay",
     [](test::SyncTest& t) {
       auto& s = t;
       s.enqueueApi("desktop-write-a", "POST", "/a");
       s.enqueueApi("desktop-write-b", "POST", "/b");
       keep(t, {"desktop-write-a"});
     },
     {"desktop-write-b"},
     {"desktop-write-a"}},
    {"AFailedNoteSaveHoldsLaterSavesOfThatNote",
     [](test::SyncTest& t) {
       auto& s = t;
       s.enqueueApi("desktop-write-a", "PATCH", "/notes/broken", {{"body_md", "1"}});
       s.enqueueApi("desktop-write-b", "PATCH", "/notes/other", {{"body_md", "x"}});
       // The same note as the first row, whose save fails, so sending this one would let a newer
       // text overtake an older one. The save of the other note between them is free to go.
       s.enqueueApi("desktop-write-c", "PATCH", "/notes/broken", {{"body_md", "2"}});
     },
     {"desktop-write-a", "desktop-write-b"},
     {"desktop-write-a", "desktop-write-c"}},
    {"AFailedPreferencesWriteHoldsLaterOnes",
     [](test::SyncTest& t) {
       auto& s = t;
       s.on("PATCH", "/me/preferences", 500, R"({"error": {"message": "no"}})");
       s.enqueueApi("desktop-write-a", "PATCH", "/me/preferences", {{"a", 1}});
       // Held although it sets "b" and the failed write set "a": preferences writes wait for one
       // another whatever keys they carry.
       s.enqueueApi("desktop-write-b", "PATCH", "/me/preferences", {{"b", 2}});
       s.enqueueApi("desktop-write-c", "POST", "/c");
     },
     {"desktop-write-a", "desktop-write-c"},
     {"desktop-write-a", "desktop-write-b"}},
    {"AFailedWriteHoldsLaterWritesThatSetThatPath",
     [](test::SyncTest& t) {
       auto& s = t;
       s.on("PATCH", "/papers/7", 500, R"({"error": {"message": "no"}})");
       s.on("POST", "/papers/7/tags", 200, "{}");
       s.enqueueApi("desktop-write-a", "PATCH", "/papers/7", {{"title", "A"}});
       // The hold compares whole paths. "/papers/7/tags" only begins with the failed "/papers/7",
       // so this row is sent, while the PATCH and the DELETE of "/papers/7" itself wait.
       s.enqueueApi("desktop-write-b", "POST", "/papers/7/tags", {{"name", "ml"}});
       s.enqueueApi("desktop-write-c", "PATCH", "/papers/7", {{"title", "B"}});
       s.enqueueApi("desktop-write-d", "DELETE", "/papers/7");
       s.enqueueApi("desktop-write-e", "POST", "/b");
     },
     {"desktop-write-a", "desktop-write-b", "desktop-write-e"},
     {"desktop-write-a", "desktop-write-c", "desktop-write-d"}},
    {"AFailedPostHoldsLaterPostsToThatPath",
     [](test::SyncTest& t) {
       auto& s = t;
       s.enqueueApi("desktop-write-a", "POST", "/fails", {{"n", 1}});
       s.enqueueApi("desktop-write-b", "POST", "/fails", {{"n", 2}});
       // A failed POST holds later POSTs to its path but not this PATCH, which is sent. Only POST
       // has a reply scripted for "/fails", so this row is expected to stay in the outbox too.
       s.enqueueApi("desktop-write-c", "PATCH", "/fails");
     },
     {"desktop-write-a", "desktop-write-c"},
     {"desktop-write-a", "desktop-write-b", "desktop-write-c"}},
    {"AFailedMarkWriteHoldsLaterWritesOfThatMark",
     [](test::SyncTest& t) {
       auto& s = t;
       s.on("POST", "/papers/5/annotations/sync", 500, R"({"error": {"message": "no"}})");
       s.on("POST", "/papers/6/annotations/sync", 200, R"({"results": [{"status": "applied"}]})");
       s.enqueue("annotation-c1", QueuedWrite::kAnnotation, {{"client_id", "c1"}, {"op", "create"}}, "p1", 5);
       // Its client_id differs from that of the create, but its annotation_id "c1" is the create's
       // client_id. Both rows therefore concern one mark, and the edit has to wait until the mark
       // exists on the service.
       s.enqueue("annotation-edit-u", QueuedWrite::kAnnotation,
                 {{"client_id", "u1"}, {"annotation_id", "c1"}, {"op", "update"}}, "p1", 5);
       // Another mark on another paper, so the failure on paper 5 does not hold it.
       s.enqueue("annotation-d2", QueuedWrite::kAnnotation, {{"client_id", "d2"}, {"op", "create"}}, "p1", 6);
     },
     {"mobile-annotation-c1", "mobile-annotation-d2"},
     {"annotation-c1", "annotation-edit-u"}},
    {"GateRefusalLeavesTheRowUntouched",
     [](test::SyncTest& t) {
       auto& s = t;
       // The gate is asked before a request goes out, and returning an exception refuses it.
       // "/uploads" has a 200 scripted, so its absence from the sent keys shows that the refusal
       // came first. The pass then goes on to the next row.
       s.client.gate = [](const QString&, const QString& path, const Json&) -> std::optional<ApiException> {
         if (path == u"/uploads") return ApiException(QStringLiteral("Uploads are paused."), 503);
         return std::nullopt;
       };
       s.enqueueApi("desktop-write-a", "POST", "/uploads");
       s.enqueueApi("desktop-write-b", "POST", "/b");
     },
     {"desktop-write-b"},
     {"desktop-write-a"}},
    {"TermsAcceptanceEndsThePass",
     [](test::SyncTest& t) {
       auto& s = t;
       // Replaces the shared 200 for "/a". Unlike an ordinary failure, this code stops the pass:
       // "/b" would have been answered with 200 but is never asked for.
       s.on("POST", "/a", 403,
            R"({"error": {"code": "terms_acceptance_required", "message": "Accept the terms first."}})");
       s.enqueueApi("desktop-write-a", "POST", "/a");
       s.enqueueApi("desktop-write-b", "POST", "/b");
     },
     {"desktop-write-a"},
     {"desktop-write-a", "desktop-write-b"}},
    {"AnUnknownKindIsNotSent",
     [](test::SyncTest& t) {
       auto& s = t;
       s.enqueue("desktop-write-a", "telepathy", {{"path", "/x"}});
       // Queued without the project and paper that the other annotation rows pass, so there is no
       // paper whose annotations address it could be sent to. Like the unknown kind before it, it
       // stays and does not stop the row that follows.
       s.enqueue("annotation-x", QueuedWrite::kAnnotation, {{"client_id", "x"}, {"op", "create"}});
       s.enqueueApi("desktop-write-b", "POST", "/b");
     },
     {"desktop-write-b"},
     {"desktop-write-a", "annotation-x"}},
};

// Every case shares these replies, and its own set-up runs after them. The order matters: the
// terms case scripts "/a" anew and would lose its 403 if the shared replies came last.
TEST_P(SyncFlushChoiceTest, SendsOnlyTheChosenRows) {
  on("POST", "/fails", 500, R"({"error": {"message": "broken"}})");
  on("PATCH", "/notes/broken", 500, R"({"error": {"message": "broken"}})");
  for (const char* path : {"/a", "/b", "/c", "/uploads"}) on("POST", path, 200, "{}");
  // A note's answer carries a version, because a completed note save records the version the note
  // is now at.
  service.on("PATCH", api("/notes/other"), FixtureReply::json(200, R"({"id": "other", "version": 4})"));
  GetParam().arrange(*this);

  (void)test::await(sync->flushOutbox());

  // Sent and remaining are checked apart, since neither follows from the other: a failed row is in
  // both.
  EXPECT_EQ(sentKeys(), GetParam().sent);
  EXPECT_EQ(outboxIds(), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(Sync, SyncFlushChoiceTest, ::testing::ValuesIn(choiceCases), test::CaseName());

// The order of the three rows matters. The unsupported one gets an error and is passed over, the
// second ends the pass with its 403, and the note save behind it is not reached until the second
// flush.
TEST_F(SyncFlushTest, RecordsWhyARowWasNotSentAndWhatASavedNoteIsAt) {
  enqueue("desktop-write-a", "telepathy", {{"path", "/x"}});
  enqueue("desktop-write-t", QueuedWrite::kApi, {{"method", "POST"}, {"path", "/t"}});
  enqueueApi("desktop-write-n", "PATCH", "/notes/n7", {{"body_md", "x"}});
  on("POST", "/t", 403,
     R"({"error": {"code": "terms_acceptance_required", "message": "Accept the terms."}})");
  on("PATCH", "/notes/n7", 200, R"({"id": "n7", "version": 9})");

  (void)test::await(sync->flushOutbox());
  EXPECT_EQ(row("desktop-write-a")->lastError, QStringLiteral("This queued change is not supported."));
  EXPECT_EQ(row("desktop-write-t")->lastError, QStringLiteral("Accept the terms."));
  EXPECT_TRUE(row("desktop-write-n"));  // the pass ended before it

  on("POST", "/t", 200, "{}");
  (void)test::await(sync->flushOutbox());
  EXPECT_FALSE(row("desktop-write-n"));
  // The version from the answer is stored as text under a key made from the note id, so version 9
  // reads back as "9".
  EXPECT_EQ(kv(LocalStore::noteSaveVersionKey("n7")), QStringLiteral("9"));
}

// Two title changes, "A" then "B": when "A" fails once, "B" waits for it, so
// the service never ends at "A" after having had "B".
TEST_F(SyncFlushTest, AnOlderWriteThatFailedNeverLandsAfterANewerOne) {
  enqueueApi("desktop-write-a", "PATCH", "/papers/7", {{"title", "A"}});
  enqueueApi("desktop-write-b", "PATCH", "/papers/7", {{"title", "B"}});
  on("PATCH", "/papers/7", 503, R"({"error": {"message": "busy"}})");
  // Zero completed: the first title failed and the second was held, so this pass makes a single
  // request.
  EXPECT_EQ(test::await(sync->flushOutbox()), 0);
  on("PATCH", "/papers/7", 200, "{}");
  EXPECT_EQ(test::await(sync->flushOutbox()), 2);

  std::vector<Json> titles;
  for (const auto& request : service.requestsTo(api("/papers/7")))
    titles.push_back(Json::parse(request.body));
  // The first "A" is the 503, the second its retry, and "B" follows. Had "B" gone out in the first
  // pass, the retry of "A" would have come after it and the paper would have ended with the old
  // title.
  EXPECT_EQ(titles, (std::vector<Json>{{{"title", "A"}}, {{"title", "A"}}, {{"title", "B"}}}));
  EXPECT_TRUE(outboxIds().isEmpty());
}

TEST_F(SyncFlushTest, ATimedOutRowKeepsItsAttemptAndThePassGoesOn) {
  enqueueApi("desktop-write-slow", "POST", "/slow");
  enqueueApi("desktop-write-next", "POST", "/next");
  FixtureReply stalled = FixtureReply::json(200, "{}");
  // The service takes the request but sends no headers, so the client can only leave this wait
  // through its own time-out.
  stalled.stallBeforeHeaders = true;
  service.on("POST", api("/slow"), stalled);
  on("POST", "/next", 200, "{}");

  auto flush = sync->flushOutbox();
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
  // Its time-outs run once the client hears the request was taken up, which
  // on a loaded machine can come after the service has it.
  ASSERT_TRUE(test::waitUntil([&] { return client.requestsTimed() == 1; }));
  // Moves the test's clock past the client's time-out, so the test does not really wait three
  // minutes. The flush then goes on to the second row and completes it.
  clock.advance(std::chrono::seconds(181));
  EXPECT_EQ(test::await(std::move(flush)), 1);
  // Lets the stalled reply go, but only after the flush has ended; released earlier, the slow row
  // could have been answered instead of timing out.
  service.release();

  const auto slow = row("desktop-write-slow");
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->attempts, 1);
  // The write went out and heard nothing: it may have been made, so it is
  // not told as unreachable.
  EXPECT_EQ(slow->lastError, QStringLiteral("Quorvel did not answer in time, so the app stopped waiting. The "
                                            "change may still go through, so check before making it again."));
  EXPECT_FALSE(row("desktop-write-next"));
}

TEST_F(SyncFlushTest, ARowQueuedDuringAFlushGoesInAnotherPassButAFailedRowIsNotSentTwice) {
  enqueueApi("desktop-write-a", "POST", "/fails");
  enqueueApi("desktop-write-b", "POST", "/b");
  FixtureReply slowFailure = FixtureReply::json(500, R"({"error": {"message": "broken"}})");
  // The delay holds the first request open long enough to queue a third row and call the flush
  // again while a pass is running.
  slowFailure.delay = std::chrono::milliseconds(150);
  service.on("POST", api("/fails"), slowFailure);
  on("POST", "/b", 200, "{}");
  on("POST", "/c", 200, "{}");

  auto first = sync->flushOutbox();
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
  EXPECT_TRUE(sync->flushRunning());
  enqueueApi("desktop-write-c", "POST", "/c");
  // Joins the running flush instead of starting one beside it. Both callers get the same total of
  // 2, for rows b and c, although c was queued after the first call.
  auto second = sync->flushOutbox(true);

  EXPECT_EQ(test::await(std::move(first)), 2);
  EXPECT_EQ(test::await(std::move(second)), 2);
  EXPECT_FALSE(sync->flushRunning());
  EXPECT_EQ(sentKeys(), (std::vector<std::string>{"desktop-write-a", "desktop-write-b", "desktop-write-c"}));
  // Still one attempt: the further pass that picked up row c left out the row that had already
  // failed in this flush.
  EXPECT_EQ(row("desktop-write-a")->attempts, 1);

  // The next flush is a new chance for it.
  (void)test::await(sync->flushOutbox());
  EXPECT_EQ(row("desktop-write-a")->attempts, 2);
}

TEST_F(SyncFlushTest, AnotherTokenEndsThePassAndLeavesTheRowForLater) {
  enqueueApi("desktop-write-a", "POST", "/a");
  enqueueApi("desktop-write-b", "POST", "/b");
  FixtureReply slow = FixtureReply::json(200, "{}");
  slow.delay = std::chrono::milliseconds(150);
  service.on("POST", api("/a"), slow);
  on("POST", "/b", 200, "{}");

  auto flush = sync->flushOutbox();
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
  // Changed while the first answer is still delayed, so the request went out under one token and
  // its answer arrives under another.
  client.setToken(QStringLiteral("someone-else"));
  // The answer to the old token is dropped by the client; the row stays.
  EXPECT_EQ(test::await(std::move(flush)), 0);
  EXPECT_EQ(outboxIds(), (QStringList{"desktop-write-a", "desktop-write-b"}));
  // Row b would have been answered with 200, so a count of 1 shows that the pass stopped and did
  // not send it under the new token.
  EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(SyncFlushTest, AnAccountChangeFailsTheFlush) {
  enqueueApi("desktop-write-a", "POST", "/a");
  FixtureReply slow = FixtureReply::json(200, "{}");
  slow.delay = std::chrono::milliseconds(150);
  service.on("POST", api("/a"), slow);

  auto flush = sync->flushOutbox();
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
  // Clears the account's data while the request is in flight. The flush must then fail, where a
  // mere change of token only ended the pass with a count of 0.
  test::await(store->clearAccountData());
  EXPECT_EQ(test::cacheFailure([&] { (void)test::await(std::move(flush)); }),
            QStringLiteral("The account changed during this operation."));
  // A failed flush has to clear its running state as well, or later calls would join a run that is
  // already over.
  EXPECT_FALSE(sync->flushRunning());
}

TEST_F(SyncFlushTest, AnnotationAnswersReplaceTheLocalCopyOrBecomeConflicts) {
  test::await(store->upsertRecord("annotation", "c1", {{"id", "c1"}, {"queued", true}}));
  enqueue("annotation-c1", QueuedWrite::kAnnotation,
          {{"client_id", "c1"},
           {"op", "create"},
           {"edited_at", "2026-01-05T09:00:00.000Z"},
           {"data", {{"k", 1}}}},
          "p1", 7);
  enqueue("annotation-edit-x", QueuedWrite::kAnnotation,
          {{"client_id", "c2"}, {"annotation_id", "a9"}, {"op", "update"}, {"base_version", 1}}, "p1", 7);
  // Both rows go to the same address, so the replies are given in turn: the create is applied and
  // the edit meets a newer version.
  service.onSequence(
      "POST", api("/papers/7/annotations/sync"),
      {FixtureReply::json(
           200, R"({"results": [{"status": "applied", "annotation": {"id": "a1", "project_id": "p1"}}]})"),
       FixtureReply::json(
           200, R"({"results": [{"status": "conflict", "annotation": {"id": "a9", "version": 3}}]})")});

  // A conflict counts as completed here, because the change moves from the outbox into the
  // conflict list.
  EXPECT_EQ(test::await(sync->flushOutbox()), 2);

  const auto requests = service.requestsTo(api("/papers/7/annotations/sync"));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Idempotency-Key"), "mobile-annotation-c1");
  // The row's edited_at is not part of what is sent; the operation carries the client id, the op
  // and the data.
  EXPECT_EQ(Json::parse(requests[0].body),
            Json::parse(R"({"ops": [{"client_id": "c1", "op": "create", "data": {"k": 1}}]})"));
  // The local copy was stored under the client's id "c1". The service named the mark "a1", so the
  // old record has to go or the mark would be there twice.
  EXPECT_FALSE(test::await(store->record("annotation", "c1")));
  EXPECT_TRUE(test::await(store->record("annotation", "a1")));
  EXPECT_TRUE(outboxIds().isEmpty());

  const QList<Json> conflicts = test::await(store->conflicts());
  ASSERT_EQ(conflicts.size(), 1);
  // The conflict keeps the row's id, the service's copy under "server" and the queued change under
  // "queued", so both sides are still at hand once the row is gone.
  EXPECT_EQ(conflicts[0]["id"], "annotation-edit-x");
  EXPECT_EQ(conflicts[0]["kind"], "annotation");
  EXPECT_EQ(conflicts[0]["paper_id"], 7);
  EXPECT_EQ(conflicts[0]["server"]["version"], 3);
  EXPECT_EQ(conflicts[0]["queued"]["annotation_id"], "a9");
}

// A note id from the service is one path segment however it is spelt: read
// unencoded, "n 1/x" would ask for a different address than the note's.
TEST_F(SyncFlushTest, AKeepBothWriteReadsTheServerNoteUnderItsEncodedId) {
  test::await(store->saveConflict("desktop-write-old", "note", {{"note_id", "n 1/x"}, {"project_id", "p1"}}));
  // resolution_for names the conflict that this write settles by keeping both texts; the write
  // itself creates a second note.
  enqueue("desktop-write-copy", QueuedWrite::kApi,
          {{"method", "POST"},
           {"path", "/projects/p1/notes"},
           {"body", {{"title", "Mine"}}},
           {"resolution_for", "desktop-write-old"}});
  service.on("GET", api("/notes/n 1/x"), FixtureReply::json(200, R"({"id": "n 1/x", "version": 3})"));
  on("POST", "/projects/p1/notes", 200, R"({"id": "n2"})");

  EXPECT_EQ(test::await(sync->flushOutbox()), 1);
  const auto reads = service.requestsTo(api("/notes/n 1/x"));
  ASSERT_EQ(reads.size(), 1u);
  // The reply is found by the decoded path, so only the raw target shows the encoding: the space
  // becomes %20 and the slash %2F.
  EXPECT_EQ(reads[0].target, api("/notes/n%201%2Fx"));
  const QList<Json> conflicts = test::await(store->conflicts());
  ASSERT_EQ(conflicts.size(), 1);
  // The earlier conflict was saved without a server copy; version 3 comes from the note that the
  // flush read.
  EXPECT_EQ(conflicts[0]["server"]["version"], 3);
  EXPECT_TRUE(outboxIds().isEmpty());
}

TEST_F(SyncFlushTest, ARefusedNoteSaveBecomesANoteConflictThatHoldsItsRow) {
  enqueueApi("desktop-write-n", "PATCH", "/notes/n1", {{"body_md", "mine"}, {"base_version", 1}});
  on("PATCH", "/notes/n1", 409,
     R"({"error": {"code": "version_conflict", "message": "Changed elsewhere",
         "details": {"current": {"id": "n1", "version": 2, "body_md": "theirs"}}}})");

  (void)test::await(sync->flushOutbox());
  const QList<Json> conflicts = test::await(store->conflicts());
  ASSERT_EQ(conflicts.size(), 1);
  EXPECT_EQ(conflicts[0]["id"], "desktop-write-n");
  EXPECT_EQ(conflicts[0]["kind"], "note");
  // Unlike an annotation conflict, a note conflict leaves its row in the outbox, and the two share
  // an id so that the one can hold the other.
  EXPECT_TRUE(row("desktop-write-n"));

  // Held by its conflict: the next flush does not send it.
  (void)test::await(sync->flushOutbox());
  EXPECT_EQ(service.requestsTo(api("/notes/n1")).size(), 1u);
}

}  // namespace
}  // namespace quorvel
