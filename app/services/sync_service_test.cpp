/*
 * Drives whole sync passes and single change pulls against a real local store and a scripted HTTP
 * service, then checks what was stored and what was requested. A test seeds records, queued writes
 * and key-value entries, scripts the replies, awaits syncNow() or pullChanges(), and reads the
 * store back. Seeds and replies must be in place before the pass starts. The checks keep returning
 * to sync_cursor, offline_refresh_pending and last_sync_at, which together tell how far a pass
 * got.
 */
#include "data/store/cache_protection.h"
#include "data/store/local_store_sync.h"
#include "models/folder_node.h"
#include "models/offline_scope.h"
#include "models/queued_write.h"
#include "services/sync_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Reads record placement through the store's own database connection, so a test can check the
// project and paper columns apart from the record's JSON.
class SyncPassTest : public test::SyncTest {
 protected:
  // Answers the listings a library refresh reads, with no folders and no papers. The default list
  // names p1 alone, so any other stored project counts as gone from it. The folder reply is fixed
  // to p1: an argument naming other projects needs folder replies of its own.
  void scriptEmptyLibrary(const std::string& projects = R"({"projects": [{"id": "p1", "name": "One"}]})") {
    on("GET", "/projects/page", 200, projects);
    on("GET", "/projects/p1/folders/tree", 200, "[]");
    on("GET", "/papers", 200, R"({"papers": [], "total": 0})");
  }
  // Where each record of the kind belongs, by id, as the store's columns say.
  QList<store::RecordPlace> places(const QString& kind) {
    return test::await(store->database().run(
        [kind](SqlConnection& connection) { return store::recordPlaces(connection, kind); }));
  }
  QStringList recordIds(const QString& kind) {
    QStringList ids;
    for (const store::RecordPlace& place : places(kind)) ids << place.id;
    return ids;
  }
  // The empty result means no such record, which differs from a record whose paperId is empty.
  // Tests therefore check the place itself before they read through it.
  std::optional<store::RecordPlace> place(const QString& kind, const QString& id) {
    for (const store::RecordPlace& place : places(kind)) {
      if (place.id == id) return place;
    }
    return std::nullopt;
  }
};

TEST_F(SyncPassTest, ATagQueuedOfflineIsSentWhenTheServiceIsBackAndTheChangesArePulled) {
  // The id given here is also what must arrive as the Idempotency-Key header.
  enqueue("desktop-write-1f0c", QueuedWrite::kApi,
          QueuedWrite::apiPayload("POST", "/papers/7/tags", Json{{"name", "ml"}}, std::nullopt, "Tags"), "p1",
          7);
  on("POST", "/papers/7/tags", 200, R"({"id": 7, "tags": [{"id": 31, "name": "ml"}]})");
  scriptEmptyLibrary();
  on("GET", "/sync/changes", 200,
     R"({"changes": [{"type": "paper", "id": "7", "project_id": "p1",
                      "record": {"id": 7, "project_id": "p1", "tags": [{"id": 31, "name": "ml"}]}}],
         "cursor": 12, "has_more": false})");

  (void)test::await(sync->syncNow());

  const auto posts = service.requestsTo(api("/papers/7/tags"));
  // Stops the test here on a wrong count, since posts[0] below would otherwise read past the end
  // of an empty list.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].header("Idempotency-Key"), "desktop-write-1f0c");
  EXPECT_EQ(Json::parse(posts[0].body), Json({{"name", "ml"}}));
  EXPECT_TRUE(outboxIds().isEmpty());

  // The flush comes before the pull.
  const auto requests = service.requests();
  // Index of the first request for the path, or the request count if there was none. A POST never
  // sent thus fails the comparison below, but a pull never made would pass it; the check for
  // exactly one pull covers that case.
  const auto at = [&](const std::string& path) {
    for (std::size_t i = 0; i < requests.size(); ++i)
      if (requests[i].path == api(path)) return i;
    return requests.size();
  };
  EXPECT_LT(at("/papers/7/tags"), at("/sync/changes"));
  const auto pulls = service.requestsTo(api("/sync/changes"));
  ASSERT_EQ(pulls.size(), 1u);
  // No cursor has been stored yet, so the feed is read from 0.
  EXPECT_EQ(pulls[0].query, "since=0&limit=500");

  EXPECT_EQ(kv("sync_cursor"), QStringLiteral("12"));
  // Exact equality works because the time comes from the fixture's fake clock.
  EXPECT_EQ(kv("last_sync_at"), LocalStore::storedTime(clock.now()));
  // The pulled paper is a change that marks a refresh as pending, so an absent value means the
  // pass also completed that refresh.
  EXPECT_FALSE(kv("offline_refresh_pending"));
  const JsonPtr paper = test::await(store->record("paper", "7"));
  ASSERT_TRUE(paper);
  EXPECT_EQ((*paper)["tags"][0]["name"], "ml");
  ASSERT_TRUE(place("paper", "7"));
  EXPECT_EQ(place("paper", "7")->paperId, 7);
}

TEST_F(SyncPassTest, AnUnreachableServiceEndsTheSyncAtOnce) {
  // Takes the place of the 200 reply set up by the fixture. It goes through service directly
  // because on() would put /api/v1 before the path.
  service.on("GET", "/health", FixtureReply::json(503, "{}"));
  enqueueApi("desktop-write-a", "POST", "/a");
  (void)test::await(sync->syncNow());
  // The one request is the health probe; the queued POST to /a was not tried.
  EXPECT_EQ(service.requestCount(), 1u);
  EXPECT_FALSE(kv("last_sync_at"));

  // With the check reporting no connection, even the probe is skipped. The count is cumulative, so
  // it stays at 1.
  sync->setNoConnectionCheck([] { return true; });
  (void)test::await(sync->syncNow());
  EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(SyncPassTest, TheFirstSyncStoresTheWholeLibraryWithFlattenedFolders) {
  on("GET", "/projects/page", 200, R"({"projects": [{"id": "p1", "name": "One"}]})");
  // Folder 3 lies two levels below folder 1, so storing just the roots and their direct children
  // would miss it.
  on("GET", "/projects/p1/folders/tree", 200,
     R"([{"id": 1, "name": "A", "children": [{"id": 2, "name": "B", "parent_id": 1,
          "children": [{"id": 3, "name": "C", "parent_id": 2}]}]}, {"id": 4, "name": "D"}])");
  on("GET", "/papers", 200, R"({"papers": [{"id": 11, "folder_ids": [3]}], "total": 1})");
  on("GET", "/sync/changes", 200, R"({"changes": [], "cursor": 0, "has_more": false})");

  (void)test::await(sync->syncNow());
  EXPECT_EQ(recordIds("project"), QStringList{"p1"});
  EXPECT_EQ(recordIds("folder"), (QStringList{"1", "2", "3", "4"}));
  EXPECT_EQ(recordIds("paper"), QStringList{"11"});
  ASSERT_EQ(places("paper").size(), 1);
  // The listed paper has no project_id of its own, so this placement cannot have been read from
  // its record.
  EXPECT_EQ(places("paper").first().projectId, QStringLiteral("p1"));
  const JsonPtr folder = test::await(store->record("folder", "1"));
  ASSERT_TRUE(folder);
  EXPECT_EQ((*folder)["children"][0]["id"], 2);  // kept with its children
}

TEST_F(SyncPassTest, AProjectThatLeftTheListKeepsItsUnsentWorkAndAnEmptyOneIsRemoved) {
  test::await(store->upsertRecord("project", "p1", {{"id", "p1"}}, {std::nullopt, "p1"}));
  test::await(store->upsertRecord("project", "p2", {{"id", "p2"}}, {std::nullopt, "p2"}));
  test::await(store->upsertRecord("project", "p3", {{"id", "p3"}}, {std::nullopt, "p3"}));
  test::await(store->upsertRecord("paper", "22", {{"id", 22}}, {22, "p2"}));
  test::await(store->upsertRecord("paper", "33", {{"id", 33}}, {33, "p3"}));
  // The pass starts from a stored cursor and the feed below is empty, so the removal of p3 can
  // come only from comparing the store with the project list.
  test::await(store->setValue("sync_cursor", "5"));
  // p2 was archived with a write still queued; p3 only had cached records.
  enqueue("desktop-write-p2", QueuedWrite::kApi, {{"method", "POST"}, {"path", "/x"}}, "p2");
  // This conflict names its project only inside the server's copy, and it must survive along with
  // p2.
  test::await(store->saveConflict("annotation-edit-9", "annotation",
                                  {{"paper_id", 22}, {"server", {{"project_id", "p2"}}}}));
  // The failed send leaves the write in the outbox, which is what holds p2 and its paper 22. The
  // pass itself still finishes without throwing.
  on("POST", "/x", 500, R"({"error": {"message": "archived"}})");
  scriptEmptyLibrary();
  on("GET", "/sync/changes", 200, R"({"changes": [], "cursor": 5, "has_more": false})");

  (void)test::await(sync->syncNow());
  EXPECT_EQ(recordIds("project"), (QStringList{"p1", "p2"}));
  EXPECT_EQ(recordIds("paper"), QStringList{"22"});
  EXPECT_EQ(outboxIds(), QStringList{"desktop-write-p2"});
  EXPECT_EQ(test::await(store->conflictCount()), 1);
}

TEST_F(SyncPassTest, PagesOfChangesAreAppliedWithTheirCursor) {
  test::await(store->setValue("sync_cursor", "3"));
  test::await(store->upsertRecord("paper", "8", {{"id", 8}}, {8, "p1"}));
  test::await(store->upsertRecord("folder", "4", {{"id", 4}}, {std::nullopt, "p1"}));
  // Gives paper 8 a file on disk, so its deletion can be checked there as well as in the records.
  test::await(store->saveDocument(8, "%PDF-1.4 eight", QStringLiteral("e8"), 1));
  // A note saved here and not yet acknowledged; an annotation edited here.
  enqueue("desktop-write-n", QueuedWrite::kApi,
          {{"method", "PATCH"}, {"path", "/notes/n1"}, {"record_kind", "note"}, {"record_id", "n1"}});
  // Two forms of unsent annotation work are covered: a1 carries the queued flag in its own record,
  // while a2 has no flag and is known only from the outbox row that names it.
  test::await(store->upsertRecord("annotation", "a1", {{"id", "a1"}, {"queued", true}, {"text", "mine"}}));
  enqueue("annotation-edit-1", QueuedWrite::kAnnotation,
          {{"client_id", "c9"}, {"annotation_id", "a2"}, {"op", "update"}}, "p1", 8);
  test::await(store->upsertRecord("annotation", "a2", {{"id", "a2"}, {"text", "mine too"}}));

  service.onSequence("GET", api("/sync/changes"),
                     {FixtureReply::json(200, R"({"changes": [
          {"type": "paper", "id": "8", "deleted": true},
          {"type": "note", "id": "n1", "project_id": "p1", "record": {"id": "n1", "body_md": "theirs"}},
          {"type": "note", "id": "n2", "project_id": "p1", "record": {"id": "n2", "paper_id": 8}}],
          "cursor": 7, "has_more": true})"),
                      FixtureReply::json(200, R"({"changes": [
          {"type": "folder", "id": "4"},
          {"type": "annotation", "id": "a1", "record": {"id": "a1", "text": "theirs"}},
          {"type": "annotation", "id": "a2", "record": {"id": "a2", "text": "theirs"}},
          {"type": "annotation", "id": "a3", "record": {"id": "a3", "text": "new"}}],
          "cursor": 9, "has_more": false})")});

  // Counts applied changes, not received ones. The first page gives 2 (paper 8 deleted, n2 stored,
  // n1 skipped) and the second gives 2 (folder 4 deleted, a3 stored, a1 and a2 skipped), so 4 of
  // 7.
  EXPECT_EQ(test::await(sync->pullChanges()), 4);

  const auto pulls = service.requestsTo(api("/sync/changes"));
  ASSERT_EQ(pulls.size(), 2u);
  EXPECT_EQ(pulls[0].query, "since=3&limit=500");
  // The second request continues from the first page's cursor, 7, not from the 3 the pull began
  // with.
  EXPECT_EQ(pulls[1].query, "since=7&limit=500");
  EXPECT_EQ(kv("sync_cursor"), QStringLiteral("9"));
  // A pull on its own only marks the refresh as pending; it does not carry it out.
  EXPECT_EQ(kv("offline_refresh_pending"), QStringLiteral("true"));

  EXPECT_FALSE(test::await(store->record("paper", "8")));
  EXPECT_FALSE(test::await(store->documentPath(8)));
  EXPECT_TRUE(offlineFiles().isEmpty());
  // No record of n1 was stored beforehand, so its absence shows that the pulled body was not
  // written.
  EXPECT_FALSE(test::await(store->record("note", "n1")));  // the local save wins until acknowledged
  ASSERT_TRUE(place("note", "n2"));
  EXPECT_EQ(place("note", "n2")->paperId, 8);
  EXPECT_FALSE(test::await(store->record("folder", "4")));  // no record: deleted
  EXPECT_EQ((*test::await(store->record("annotation", "a1")))["text"], "mine");
  EXPECT_EQ((*test::await(store->record("annotation", "a2")))["text"], "mine too");
  EXPECT_EQ((*test::await(store->record("annotation", "a3")))["text"], "new");
}

TEST_F(SyncPassTest, AChangedRecordIsPlacedUnderThePaperItNames) {
  // The service names a record's paper as a number or as decimal text; a
  // paper change is placed by its own id; anything else places it under none.
  on("GET", "/sync/changes", 200, R"({"changes": [
      {"type": "note", "id": "number", "project_id": "p1", "record": {"id": "number", "paper_id": 12}},
      {"type": "note", "id": "real", "project_id": "p1", "record": {"id": "real", "paper_id": 13.7}},
      {"type": "note", "id": "text", "project_id": "p1", "record": {"id": "text", "paper_id": "14"}},
      {"type": "note", "id": "odd", "project_id": "p1", "record": {"id": "odd", "paper_id": "x14"}},
      {"type": "note", "id": "none", "project_id": "p1", "record": {"id": "none"}},
      {"type": "paper", "id": "15", "project_id": "p1", "record": {"id": 15, "paper_id": 99}}],
      "cursor": 6, "has_more": false})");

  // A note whose paper cannot be read is still stored and counted.
  EXPECT_EQ(test::await(sync->pullChanges()), 6);

  // A fraction is cut, not rounded: 13.7 gives 13. The text "x14" is not a number as a whole, so
  // it gives none rather than 14. Paper 15 keeps its own id although its record says 99.
  const struct {
    const char* kind;
    const char* id;
    std::optional<qint64> paperId;
  } cases[] = {{"note", "number", 12},        {"note", "real", 13},           {"note", "text", 14},
               {"note", "odd", std::nullopt}, {"note", "none", std::nullopt}, {"paper", "15", 15}};
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.id);
    const auto stored = place(expected.kind, expected.id);
    // The trace above names the failing case, because a missing record ends the whole test here
    // and the remaining cases do not run.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->paperId, expected.paperId);
    EXPECT_EQ(stored->projectId, std::optional<QString>(QStringLiteral("p1")));
  }
}

TEST_F(SyncPassTest, AProjectDeletedInTheFeedTakesItsDataUnlessItsWorkIsUnsent) {
  for (const char* id : {"p1", "p2"})
    test::await(store->upsertRecord("project", id, {{"id", id}}, {std::nullopt, id}));
  test::await(store->upsertRecord("paper", "11", {{"id", 11}}, {11, "p1"}));
  test::await(store->upsertRecord("folder", "4", {{"id", 4}}, {std::nullopt, "p1"}));
  test::await(store->upsertRecord("paper", "22", {{"id", 22}}, {22, "p2"}));
  test::await(store->saveDocument(11, "%PDF-1.4 eleven", QStringLiteral("e11"), 1));
  // An offline scope is one more thing that must go with p1, beside its paper, folder and saved
  // file.
  test::await(store->addScope(OfflineScope::project("p1")));
  enqueue("desktop-write-p2", QueuedWrite::kApi, {{"method", "POST"}, {"path", "/x"}}, "p2");
  on("GET", "/sync/changes", 200, R"({"changes": [
      {"type": "project", "id": "p1", "deleted": true},
      {"type": "project", "id": "p2", "deleted": true}], "cursor": 2, "has_more": false})");

  // Deleting p1 counts once however much goes with it, and p2 is not counted because its queued
  // write holds it back.
  EXPECT_EQ(test::await(sync->pullChanges()), 1);

  EXPECT_EQ(recordIds("project"), QStringList{"p2"});
  EXPECT_EQ(recordIds("paper"), QStringList{"22"});
  EXPECT_TRUE(recordIds("folder").isEmpty());
  EXPECT_FALSE(test::await(store->documentPath(11)));
  EXPECT_TRUE(offlineFiles().isEmpty());
  EXPECT_TRUE(test::await(store->scopes()).isEmpty());
  // The unsent write keeps its project until the library refresh finds it settled.
  EXPECT_EQ(outboxIds(), QStringList{"desktop-write-p2"});
}

TEST_F(SyncPassTest, AnEmptyPageLeavesThePendingRefreshAsItWas) {
  on("GET", "/sync/changes", 200, R"({"changes": [], "cursor": 4, "has_more": false})");
  EXPECT_EQ(test::await(sync->pullChanges()), 0);
  // No change was applied, so nothing calls for a refresh, yet the cursor below still moves to 4.
  EXPECT_FALSE(kv("offline_refresh_pending"));
  EXPECT_EQ(kv("sync_cursor"), QStringLiteral("4"));
}

TEST_F(SyncPassTest, AFeedThatSaysMoreWithoutMovingItsCursorDoesNotLoop) {
  // The first page moves the cursor from 5 to 6 and is valid. The second is asked for since 6 and
  // answers 6 again with has_more set, which would repeat the same request without end.
  test::await(store->setValue("sync_cursor", "5"));
  service.onSequence(
      "GET", api("/sync/changes"),
      {FixtureReply::json(200, R"({"changes": [{"type": "tag", "id": "1", "record": {"id": 1}}],
                                                  "cursor": 6, "has_more": true})"),
       FixtureReply::json(200, R"({"changes": [], "cursor": 6, "has_more": true})")});
  try {
    (void)test::await(sync->pullChanges());
    // Reached only when nothing was thrown; without it the test would pass on a pull that ended
    // quietly.
    ADD_FAILURE() << "the pull did not fail";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.message(), QStringLiteral("The change feed returned an invalid cursor."));
  }
  EXPECT_EQ(service.requestsTo(api("/sync/changes")).size(), 2u);
  EXPECT_EQ(kv("sync_cursor"), QStringLiteral("6"));  // the pages read so far stay applied
  EXPECT_TRUE(test::await(store->record("tag", "1")));
}

TEST_F(SyncPassTest, AFailedOfflineRefreshKeepsItPendingAndTheSyncIncomplete) {
  test::await(store->setValue("sync_cursor", "2"));
  test::await(store->upsertRecord("project", "p1", {{"id", "p1"}}, {std::nullopt, "p1"}));
  // The scope makes p1 wanted offline, so the pulled paper 7 needs its offline data fetched, and
  // the summary reply below makes that fail.
  test::await(store->addScope(OfflineScope::project("p1")));
  scriptEmptyLibrary();
  on("GET", "/sync/changes", 200,
     R"({"changes": [{"type": "paper", "id": "7", "project_id": "p1", "record": {"id": 7, "project_id": "p1"}}],
         "cursor": 3, "has_more": false})");
  on("GET", "/papers/7/summary", 500, R"({"error": {"message": "down"}})");

  EXPECT_THROW((void)test::await(sync->syncNow()), std::exception);
  // The cursor has already moved to 3, so the feed will not report paper 7 again from there. This
  // mark is what still records the unfinished work.
  EXPECT_EQ(kv("offline_refresh_pending"), QStringLiteral("true"));
  EXPECT_FALSE(kv("last_sync_at"));
  EXPECT_EQ(kv("sync_cursor"), QStringLiteral("3"));
}

TEST_F(SyncPassTest, AnAccountChangeDuringTheSyncStopsIt) {
  test::await(store->setValue("sync_cursor", "2"));
  scriptEmptyLibrary();
  FixtureReply slow = FixtureReply::json(200, R"({"changes": [], "cursor": 3, "has_more": false})");
  // Holds the reply back long enough for the account data to be cleared while the pull is waiting
  // for it.
  slow.delay = std::chrono::milliseconds(150);
  service.on("GET", api("/sync/changes"), slow);

  auto pass = sync->syncNow();
  // Clearing before the request has arrived would test a different moment, so the test first waits
  // until the service has seen it.
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/sync/changes")).empty(); }));
  test::await(store->clearAccountData());
  EXPECT_EQ(test::cacheFailure([&] { (void)test::await(std::move(pass)); }),
            QStringLiteral("The account changed during this operation."));
  // Neither the seeded 2 nor the late reply's 3 may remain: a cursor written after the clearing
  // would carry over into the next account.
  EXPECT_FALSE(kv("sync_cursor"));
}

TEST(SyncFlattenFolders, WalksDepthFirstKeepingChildren) {
  const QList<FolderNode> tree = {
      FolderNode::fromJson(
          Json::parse(R"({"id": 1, "children": [{"id": 2, "children": [{"id": 3}]}, {"id": 4}]})")),
      FolderNode::fromJson(Json::parse(R"({"id": 5})"))};
  // Each folder comes before its children, and a whole branch before its next sibling: 1, then 2
  // with its child 3, then 4, then the second root 5. Going level by level would put 5 second.
  QList<qint64> ids;
  for (const FolderNode& node : flattenFolders(tree)) ids << node.id();
  EXPECT_EQ(ids, (QList<qint64>{1, 2, 3, 4, 5}));
  // Flattening does not strip the nodes: folder 1 still holds 2 and 4, although both are also in
  // the list themselves.
  EXPECT_EQ(flattenFolders(tree).first().children().size(), 2);
}

}  // namespace
}  // namespace quorvel
