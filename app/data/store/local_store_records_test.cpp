/*
 * Drives a LocalStore through its task-returning methods, waiting for each task with test::await,
 * and checks the outcome through the store's own readers or by plain SQL. OfflineRecords is the
 * base fixture: its put moves the test clock on after a write, so that records get distinct times
 * and "newest" is well defined. The fixtures built on it add helpers for filters, annotation lists
 * from the service, queued annotation edits and writing drafts. Some tests insert rows by SQL to
 * get past the checks of the store or to save time. The last test fills several tables and the
 * disk for two projects, removes one project and checks what is left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/store/local_store_test_fixture.h"
#include "models/offline_scope.h"
#include "models/queued_write.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// The ids are dumped as JSON, so the number 3 becomes "3" while a text id would keep its quotes.
// Use it for records with numeric ids; ReconcileAnnotations has text ids and reads them itself.
QStringList ids(const QList<JsonPtr>& records) {
  QStringList ids;
  for (const auto& record : records) ids << QString::fromStdString(record->at("id").dump());
  return ids;
}

class OfflineRecords : public test::LocalStoreTest {
 protected:
  void put(const QString& kind, const QString& id, Json json, RecordOptions options = {}) {
    test::await(store->upsertRecord(kind, id, std::move(json), options));
    // Without this step, records put one after another would carry the same update time.
    clock.advance(1ms);
  }
};

// One filter and the ids it must select, newest first. An absent project or paper means that the
// field does not restrict the result.
struct FilterCase {
  const char* name;
  std::optional<QString> projectId;
  std::optional<qint64> paperId;
  QStringList expected;
};

class RecordFilters : public OfflineRecords, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(RecordFilters, SelectByKindProjectAndPaperNewestFirst) {
  put("annotation", "a1", {{"id", 1}, {"project_id", "p1"}, {"paper_id", 10}});
  put("annotation", "a2", {{"id", 2}, {"project_id", "p1"}, {"paper_id", 11}});
  put("annotation", "a3", {{"id", 3}, {"project_id", "p2"}, {"paper_id", 10}});
  // Shares project and paper with a1, so only the kind keeps it out of the results.
  put("note", "n1", {{"id", 4}, {"project_id", "p1"}, {"paper_id", 10}});
  RecordFilter filter;
  filter.projectId = GetParam().projectId;
  filter.paperId = GetParam().paperId;
  EXPECT_EQ(ids(test::await(store->records("annotation", filter))), GetParam().expected);
}

// Project "p1" matches a1 and a2, and the later one leads: "2", "1". Paper 10 alone crosses
// projects and matches a1 and a3: "3", "1". Both together leave a1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFilters,
    ::testing::Values(FilterCase{"kind_only", std::nullopt, std::nullopt, {"3", "2", "1"}},
                      FilterCase{"project", QString("p1"), std::nullopt, {"2", "1"}},
                      FilterCase{"paper", std::nullopt, 10, {"3", "1"}},
                      FilterCase{"project_and_paper", QString("p1"), 10, {"1"}},
                      FilterCase{"nothing_matches", QString("p9"), std::nullopt, {}}),
    test::CaseName());

TEST_F(OfflineRecords, UpsertDerivesColumnsFromTheRecordUnlessGiven) {
  // The columns come from the record itself: the number 12 is stored as the text "12", and 7.9 is
  // truncated to 7.
  put("paper", "1", {{"id", 1}, {"project_id", 12}, {"paper_id", 7.9}});
  // RecordOptions takes the paper first and then the project. The given "p2" wins over the "p1"
  // inside the record.
  put("paper", "2", {{"id", 2}, {"project_id", "p1"}}, RecordOptions{33, QString("p2"), nullptr});
  put("paper", "3", {{"id", 3}, {"paper_id", "not a number"}});
  // In SQL, joining text with NULL gives NULL. Record 3 has no project and a paper that is not a
  // number, so its whole expression comes out as "<null>".
  EXPECT_THAT(column("SELECT project_id || '/' || paper_id FROM records ORDER BY id"),
              ElementsAre("12/7", "p2/33", "<null>"));

  // A second write replaces the record and does not merge: project_id and paper_id from the first
  // one must be gone from the JSON.
  put("paper", "1", {{"id", 1}, {"title", "replaced"}});
  const JsonPtr record = test::await(store->record("paper", "1"));
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, (Json{{"id", 1}, {"title", "replaced"}}));
  EXPECT_FALSE(test::await(store->record("paper", "404")));
}

TEST_F(OfflineRecords, ABatchIsWrittenLikeSingleUpserts) {
  // The batch below also holds paper 1, so it has to replace an existing row as well as insert new
  // ones.
  put("paper", "1", {{"id", 1}, {"title", "old"}});
  QList<RecordWrite> batch;
  batch.append(
      {"paper", "1", {{"id", 1}, {"project_id", 12}, {"paper_id", 7.9}}, std::nullopt, std::nullopt});
  // RecordWrite takes the project before the paper, the reverse of RecordOptions. The values match
  // those of the single upserts above, and so do the expected columns.
  batch.append({"paper", "2", {{"id", 2}, {"project_id", "p1"}}, QString("p2"), 33});
  batch.append({"paper", "3", {{"id", 3}, {"paper_id", "not a number"}}, std::nullopt, std::nullopt});
  // Ids 4 to 1500 make 1497 folders, which is the count checked at the end.
  for (int i = 4; i <= 1500; ++i)
    batch.append({"folder", QString::number(i), {{"id", i}}, std::nullopt, std::nullopt});
  test::await(store->upsertRecords(batch));

  EXPECT_THAT(column("SELECT project_id || '/' || paper_id FROM records WHERE kind = 'paper' ORDER BY id"),
              ElementsAre("12/7", "p2/33", "<null>"));
  const JsonPtr replaced = test::await(store->record("paper", "1"));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, (Json{{"id", 1}, {"project_id", 12}, {"paper_id", 7.9}}));
  EXPECT_EQ(test::await(store->records("folder")).size(), 1497);
}

TEST_F(OfflineRecords, ABatchLandsAllOrNone) {
  put("paper", "1", {{"id", 1}, {"title", "kept"}});
  QList<RecordWrite> withoutObject;
  // The valid record comes first on purpose: if records were checked only as they are written, it
  // would replace the kept one before the array is reached.
  withoutObject.append({"paper", "1", {{"id", 1}, {"title", "replaced"}}, std::nullopt, std::nullopt});
  withoutObject.append({"paper", "2", Json::array({1, 2}), std::nullopt, std::nullopt});
  EXPECT_THROW(test::await(store->upsertRecords(withoutObject)), std::invalid_argument);

  // A batch inside a transaction that fails later goes back with it.
  QList<RecordWrite> batch;
  batch.append({"paper", "1", {{"id", 1}, {"title", "replaced"}}, std::nullopt, std::nullopt});
  batch.append({"paper", "3", {{"id", 3}}, std::nullopt, std::nullopt});
  // The batch has already been written inside the transaction when the exception is thrown, so
  // only a rollback can bring the old row back.
  auto body = [&](Transaction& transaction) -> QCoro::Task<> {
    co_await store->upsertRecords(batch, &transaction);
    throw std::runtime_error("later step failed");
  };
  EXPECT_THROW(test::await(store->transaction(std::move(body))), std::runtime_error);

  // One check serves both failures: paper 1 still has its first title, and neither paper 2 nor
  // paper 3 exists.
  EXPECT_THAT(column("SELECT json FROM records ORDER BY id"), ElementsAre(R"({"id":1,"title":"kept"})"));
}

TEST_F(OfflineRecords, RowsOfOneMillisecondKeepTheirWritingOrder) {
  // Calls the store directly and not through put, so the clock stands still and all five rows
  // share one time. Newest first must then follow the order of writing.
  for (int i = 1; i <= 5; ++i) test::await(store->upsertRecord("folder", QString::number(i), {{"id", i}}));
  EXPECT_EQ(ids(test::await(store->records("folder"))), (QStringList{"5", "4", "3", "2", "1"}));
}

TEST_F(OfflineRecords, ARowThatIsNotAnObjectFailsToRead) {
  // Inserted by SQL because upsertRecord refuses anything but an object. Both the list and the
  // single read must throw and not pass over the row.
  exec("INSERT INTO records (kind, id, json, updated_at) VALUES ('paper', '1', '[1, 2]', 'x')");
  EXPECT_ANY_THROW(test::await(store->records("paper")));
  EXPECT_ANY_THROW(test::await(store->record("paper", "1")));
}

TEST_F(OfflineRecords, ARowNestedDeeperThanOutsideJsonFailsToRead) {
  // An altered file: an object, but nested past the limit of the service's answers.
  const std::string deep = R"({"a":)" + std::string(300, '[') + std::string(300, ']') + "}";
  // The text is well-formed JSON, 300 arrays inside one object, so nothing but its depth can make
  // the reads fail.
  exec(QString::fromStdString("INSERT INTO records (kind, id, json, updated_at) VALUES ('paper', '1', '" +
                              deep + "', 'x')"));
  EXPECT_ANY_THROW(test::await(store->records("paper")));
  EXPECT_ANY_THROW(test::await(store->record("paper", "1")));
}

TEST_F(OfflineRecords, ValuesInATransactionRollBackWithIt) {
  // Committed before the transaction starts, so there is an old value for the rollback to restore.
  test::await(store->setValue("sync_cursor", "1"));
  auto failing = store->transaction([&](Transaction& tx) -> QCoro::Task<> {
    co_await store->setValueIn(tx, "sync_cursor", "2");
    co_await store->setValueIn(tx, "last_sync_at", "now");
    throw std::runtime_error("the page could not be applied");
  });
  EXPECT_THROW(test::await(std::move(failing)), std::runtime_error);
  // The overwritten key is back at "1" and the key first set inside the transaction is absent: the
  // rollback covers replaced and new values alike.
  EXPECT_EQ(test::await(store->value("sync_cursor")), "1");
  EXPECT_FALSE(test::await(store->value("last_sync_at")));
  test::await(store->deleteValue("sync_cursor"));
  EXPECT_FALSE(test::await(store->value("sync_cursor")));
}

// One answer from the service and the annotations of paper 40 that must remain. With incremental
// false the answer is the full list, and an unlisted copy is dropped; with true, an unlisted copy
// stays.
struct ReconcileCase {
  const char* name;
  Json response;
  bool incremental;
  QStringList expected;  // annotation ids left, sorted
};

class ReconcileAnnotations : public OfflineRecords, public ::testing::WithParamInterface<ReconcileCase> {};

TEST_P(ReconcileAnnotations, KeepsLocalEditsWhateverTheServiceSays) {
  // On this computer: two copies from the service and one local edit.
  put("annotation", "1", {{"id", "1"}, {"body", "old"}}, RecordOptions{40, QString("p"), nullptr});
  put("annotation", "2", {{"id", "2"}}, RecordOptions{40, QString("p"), nullptr});
  // The "queued" flag is what marks this record as a local edit. Its body differs from the one in
  // kServiceList, so an overwrite would show.
  put("annotation", "3", {{"id", "3"}, {"body", "mine"}, {"queued", true}},
      RecordOptions{40, QString("p"), nullptr});
  // Belongs to paper 41, outside the call below, and must survive every case.
  put("annotation", "9", {{"id", "9"}}, RecordOptions{41, QString("p"), nullptr});

  ReconcileOptions options;
  options.incremental = GetParam().incremental;
  test::await(store->reconcileAnnotations(40, "p", GetParam().response, options));
  RecordFilter ofPaper;
  ofPaper.paperId = 40;
  QStringList left;
  for (const auto& record : test::await(store->records("annotation", ofPaper))) {
    left << QString::fromStdString(record->at("id").get<std::string>());
  }
  // The order of records depends on when they were written, and reconciling may write some of them
  // again, so the ids are sorted before the comparison.
  left.sort();
  EXPECT_EQ(left, GetParam().expected);
  // The local edit is never overwritten, and another paper is never touched.
  EXPECT_EQ(test::await(store->record("annotation", "3"))->at("body"), "mine");
  EXPECT_TRUE(test::await(store->record("annotation", "9")));
}

// Lists 1 with a new body and 3 with a body that conflicts with the local edit. Annotation 2 is
// missing, which matters only when this counts as a full list.
const Json kServiceList = {
    {"annotations", {{{"id", "1"}, {"body", "new"}}, {{"id", "3"}, {"body", "theirs"}}}}};

// Each case starts from 1, 2 and the local edit 3. When "2", "3" and 4 are named as removed, only
// 2 goes: 3 is a local edit and 4 does not exist. With the deleted flag on 2 and 5 in a full list,
// 2 is dropped, 5 is never written and 1 goes because it is unlisted. In the last case 1 existed
// and is deleted, while 6 is new and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileAnnotations,
    ::testing::Values(
        ReconcileCase{"full_list_drops_unlisted", kServiceList, false, {"1", "3"}},
        ReconcileCase{"full_empty_list_keeps_only_local_edits", Json::object(), false, {"3"}},
        ReconcileCase{"incremental_empty_list_drops_nothing", Json::object(), true, {"1", "2", "3"}},
        ReconcileCase{"incremental_removed_drops_named", {{"removed", {"2", "3", 4}}}, true, {"1", "3"}},
        ReconcileCase{"deleted_flag_not_written_and_dropped",
                      {{"annotations", {{{"id", "2"}, {"deleted", true}}, {{"id", "5"}, {"deleted", true}}}}},
                      false,
                      {"3"}},
        // Listed and removed at once: written, then deleted when it existed.
        ReconcileCase{"listed_and_removed",
                      {{"annotations", {{{"id", "1"}}, {{"id", "6"}}}}, {"removed", {"1", "6"}}},
                      true,
                      {"2", "3", "6"}}),
    test::CaseName());

TEST_F(OfflineRecords, ReconcileStoresTheServiceCopyCursorAndMarker) {
  ReconcileOptions options;
  options.paperMarker = "v7";
  // The annotation names neither project nor paper, so the columns checked below can come only
  // from the arguments. Its numeric id 8 is stored under the text "8".
  test::await(store->reconcileAnnotations(
      40, "p", {{"annotations", {{{"id", 8}, {"body", "from service"}}}}, {"cursor", "c-2"}}, options));
  EXPECT_EQ(test::await(store->record("annotation", "8"))->at("body"), "from service");
  EXPECT_THAT(column("SELECT project_id || ' ' || paper_id FROM records"), ElementsAre("p 40"));
  // The cursor comes from the answer and the marker from the options. Both are stored under the
  // paper's id, in keys that removeProjectData deletes.
  EXPECT_EQ(test::await(store->value("annotation_cursor:40")), "c-2");
  EXPECT_EQ(test::await(store->value("annotation_paper_marker:40")), "v7");
}

// Sets up queued annotation writes and applies one fixed edit to them, so that the tests differ
// only in what is queued and what has been attempted.
class PendingAnnotation : public OfflineRecords {
 protected:
  void queue(const QString& id, Json payload) {
    QueuedWrite write;
    write.id = id;
    write.kind = QueuedWrite::kAnnotation;
    write.payload = std::move(payload);
    test::await(store->enqueue(write));
    // Gives the next write a later time, so that the newest update is the one queued last.
    clock.advance(1ms);
  }
  // The write must still be queued, since the result is dereferenced without a check.
  Json payloadOf(const QString& id) { return test::await(store->queuedWrite(id))->payload; }
  // The same annotation is given under two ids: "c1" leads to the queued creation "annotation-c1",
  // and "77" is compared with the annotation_id of queued updates. The result tells whether a
  // queued write took the edit.
  bool patch() {
    return test::await(
        store->patchPendingAnnotation("c1", {{"body", "edited"}}, "2026-01-05T10:00:00.000Z", "77"));
  }
};

TEST_F(PendingAnnotation, EditFoldsIntoTheUnsentCreation) {
  queue("annotation-c1", {{"op", "create"}, {"data", {{"body", "draft"}, {"page", 2}}}});
  put("annotation", "c1", {{"id", "c1"}, {"body", "draft"}});
  ASSERT_TRUE(patch());
  // The edit is merged into the data of the creation: body is replaced and page 2 stays. The time
  // of the edit goes beside "data", not into it.
  EXPECT_EQ(payloadOf("annotation-c1"), (Json{{"op", "create"},
                                              {"data", {{"body", "edited"}, {"page", 2}}},
                                              {"edited_at", "2026-01-05T10:00:00.000Z"}}));
  const JsonPtr record = test::await(store->record("annotation", "c1"));
  EXPECT_EQ(record->at("body"), "edited");
  // The stored record changes along with the queued write and is flagged as queued, the mark that
  // protects it when annotations are reconciled.
  EXPECT_EQ(record->at("queued"), true);
  EXPECT_EQ(record->at("edited_at"), "2026-01-05T10:00:00.000Z");
}

TEST_F(PendingAnnotation, EditFoldsIntoTheNewestUnsentUpdateOfThatAnnotation) {
  queue("annotation-edit-a", {{"op", "update"}, {"annotation_id", 77}, {"data", {{"colour", "red"}}}});
  // The newest update for 77, so it takes the edit. Its annotation_id is text where the one above
  // is a number, and both must match; its data is not an object and is replaced by one.
  queue("annotation-edit-b", {{"op", "update"}, {"annotation_id", "77"}, {"data", "not an object"}});
  // Queued last but for annotation 78, so being the newest is not enough to receive the edit.
  queue("annotation-edit-c", {{"op", "update"}, {"annotation_id", "78"}});
  put("annotation", "77", {{"id", 77}});
  ASSERT_TRUE(patch());
  EXPECT_EQ(payloadOf("annotation-edit-b")["data"], (Json{{"body", "edited"}}));
  EXPECT_EQ(payloadOf("annotation-edit-a")["data"], (Json{{"colour", "red"}}));
  EXPECT_EQ(test::await(store->record("annotation", "77"))->at("queued"), true);
}

// A write that was attempted may already be on the service, which answers a
// retry under its key from what it got first: an edit must not join it.
TEST_F(PendingAnnotation, AnAttemptedWriteTakesNoFurtherEdit) {
  queue("annotation-c1", {{"op", "create"}, {"data", {{"body", "draft"}}}});
  queue("annotation-edit-a", {{"op", "update"}, {"annotation_id", "77"}, {"data", {{"colour", "red"}}}});
  queue("annotation-edit-b", {{"op", "update"}, {"annotation_id", "77"}, {"data", {{"colour", "blue"}}}});
  put("annotation", "77", {{"id", 77}});
  test::await(store->beginWriteAttempt("annotation-c1"));
  test::await(store->beginWriteAttempt("annotation-edit-b"));

  // annotation-edit-a has not been attempted, yet it must not take the edit: annotation-edit-b is
  // newer, concerns the same annotation and has been attempted.
  EXPECT_FALSE(patch());
  EXPECT_EQ(payloadOf("annotation-c1")["data"], (Json{{"body", "draft"}}));
  EXPECT_EQ(payloadOf("annotation-edit-a")["data"], (Json{{"colour", "red"}}));
  EXPECT_EQ(payloadOf("annotation-edit-b")["data"], (Json{{"colour", "blue"}}));
  // A refused edit must leave the record alone too, or it would be marked as queued with no write
  // carrying the change.
  EXPECT_FALSE(test::await(store->record("annotation", "77"))->contains("queued"));

  // Past an attempted creation, the newest unsent update still takes it.
  test::await(store->completeWrite("annotation-edit-b"));
  ASSERT_TRUE(patch());
  EXPECT_EQ(payloadOf("annotation-edit-a")["data"], (Json{{"colour", "red"}, {"body", "edited"}}));
  EXPECT_EQ(payloadOf("annotation-c1")["data"], (Json{{"body", "draft"}}));
}

TEST_F(PendingAnnotation, NothingQueuedChangesNothing) {
  // Has the id of a creation but the operation "delete", so the id alone must not decide that an
  // edit can be folded in.
  queue("annotation-c1", {{"op", "delete"}});
  put("annotation", "77", {{"id", 77}});
  EXPECT_FALSE(patch());
  EXPECT_EQ(payloadOf("annotation-c1"), (Json{{"op", "delete"}}));
  EXPECT_FALSE(test::await(store->record("annotation", "77"))->contains("queued"));
}

class WritingDrafts : public OfflineRecords {
 protected:
  // Account, writing and file are fixed, so these drafts all belong to one file unless a test
  // changes a field. Without a time the "updated_at" member is left out altogether, not set to
  // null.
  static Json draft(const QString& id, std::optional<QString> updatedAt, const QString& text = "t") {
    Json draft{{"id", id.toStdString()},
               {"account_id", "u1"},
               {"writing_id", "w1"},
               {"file_id", "f1"},
               {"text", text.toStdString()}};
    if (updatedAt) draft["updated_at"] = updatedAt->toStdString();
    return draft;
  }
  QStringList draftIds() {
    QStringList ids;
    for (const auto& d : test::await(store->writingDrafts("u1", "w1", "f1")))
      ids << d["id"].get<std::string>().c_str();
    return ids;
  }
};

TEST_F(WritingDrafts, NewestFirstAndADraftWithoutTimeFirstOfAll) {
  // The generation 0 passes the account check here because the account of this new store has not
  // changed.
  test::await(store->putWritingDraft(draft("old", "2026-01-05T09:00:00.000Z"), 0));
  test::await(store->putWritingDraft(draft("new", "2026-01-05T09:30:00.000Z"), 0));
  test::await(store->putWritingDraft(draft("untimed", std::nullopt), 0));
  Json other = draft("elsewhere", "2026-01-05T10:00:00.000Z");
  // The draft with the latest time belongs to another file, so it would lead the list if the file
  // were ignored.
  other["file_id"] = "f2";
  test::await(store->putWritingDraft(other, 0));
  // "untimed" sorts as the text "null", and "n" comes after the digit "2" that starts the times,
  // so it leads in descending order.
  EXPECT_THAT(draftIds(), ElementsAre("untimed", "new", "old"));
  // The count spans all files, so it includes the draft of "f2" that the list leaves out.
  EXPECT_EQ(test::await(store->writingDraftCount()), 4);
}

TEST_F(WritingDrafts, AfterAnAccountChangeNothingIsStored) {
  // Taken before the account data is cleared, as by an operation that was already under way. The
  // draft is valid, so only the outdated generation can make the write fail.
  const qint64 generation = store->accountGeneration();
  test::await(store->clearAccountData());
  EXPECT_EQ(
      test::cacheFailure([&] { test::await(store->putWritingDraft(draft("d", std::nullopt), generation)); }),
      "The account changed during this operation.");
  EXPECT_EQ(test::await(store->writingDraftCount()), 0);
}

TEST_F(WritingDrafts, RemovingSparesADraftStoredAgainSinceItWasRead) {
  test::await(store->putWritingDraft(draft("a", std::nullopt, "one"), 0));
  test::await(store->putWritingDraft(draft("b", std::nullopt, "two"), 0));
  const QList<Json> read = test::await(store->writingDrafts("u1", "w1", "f1"));
  // Same id as a draft already read but with other text. The removal compares both, so "a" is
  // deleted and the newer "b" stays.
  test::await(store->putWritingDraft(draft("b", std::nullopt, "two, edited"), 0));
  test::await(store->removeWritingDrafts(read));
  EXPECT_THAT(draftIds(), ElementsAre("b"));
  // An empty list must pass without an error; a DELETE built from no conditions would not be valid
  // SQL.
  test::await(store->removeWritingDrafts({}));
}

TEST_F(WritingDrafts, RemovingMoreDraftsThanOneStatementCanBind) {
  QList<Json> drafts;
  // Removal binds an id and a text for each draft, so 1200 drafts need 2400 values and have to be
  // spread over several statements.
  for (int i = 0; i < 1200; ++i) drafts.append(draft(QString::number(i), std::nullopt));
  // Stored in one transaction, as putWritingDraft stores them, for speed.
  test::await(store->database().runInTransaction([drafts](SqlConnection& connection) {
    for (const Json& d : drafts) {
      // The text stored here must equal what dumpJson makes of the same draft, because
      // removeWritingDrafts matches on the full JSON text.
      connection.execute(
          "INSERT INTO writing_drafts (id, account_id, writing_id, file_id, json) "
          "VALUES (?, 'u1', 'w1', 'f1', ?)",
          {QString::fromStdString(d["id"].get<std::string>()), QString::fromStdString(d.dump())});
    }
  }));
  ASSERT_EQ(test::await(store->writingDraftCount()), 1200);
  test::await(store->removeWritingDrafts(drafts));
  EXPECT_EQ(test::await(store->writingDraftCount()), 0);
}

TEST_F(OfflineRecords, RemovingAProjectTakesAllOfItsDataAndOnlyIt) {
  put("paper", "1", {{"id", 1}, {"project_id", "p1"}});
  put("paper", "2", {{"id", 2}, {"project_id", "p2"}});
  // Not a paper, so it has no document to remove; it must go simply because its row carries the
  // project.
  put("folder", "5", {{"id", 5}, {"project_id", "p1"}});
  test::await(store->saveDocument(1, "pdf one", QString("e1"), 1));
  test::await(store->saveDocument(2, "pdf two", QString("e2"), 1));
  for (const char* prefix : {"annotation_cursor:", "summary_marker:", "annotation_paper_marker:"}) {
    test::await(store->setValue(QString(prefix) + "1", "x"));
    test::await(store->setValue(QString(prefix) + "2", "x"));
  }
  test::await(store->addScope(OfflineScope::project("p1")));
  test::await(store->addScope(OfflineScope::project("p2")));
  // Written by the store itself, so this file must disappear along with the queued write that
  // names it.
  const QString capture = test::await(store->writeProtectedFile("queued-capture", "scan"));
  QTemporaryDir elsewhere;
  // The name starts like that of a stored capture, but the file lies in a folder outside the
  // store. It must survive although a removed write names it, so neither the name nor the payload
  // may decide.
  const QString usersFile = elsewhere.filePath("queued-capture-mine.pdf");
  writeFile(usersFile, "mine");
  QueuedWrite write;
  write.kind = QueuedWrite::kCapture;
  write.projectId = "p1";
  write.id = "mobile-capture-1";
  write.payload = {{"file_path", capture.toStdString()}};
  test::await(store->enqueue(write));
  write.id = "mobile-capture-2";
  write.payload = {{"file_path", usersFile.toStdString()}};
  test::await(store->enqueue(write));
  write.id = "desktop-write-3";
  // The payload is left over from the write before; only the project changes, so this row has to
  // stay in the outbox.
  write.projectId = "p2";
  test::await(store->enqueue(write));
  test::await(store->saveConflict("c1", "note", {{"server", {{"project_id", "p1"}}}}));
  test::await(store->saveConflict("c2", "note", {{"server", {{"project_id", "p2"}}}}));
  // Here "server" is the text "p1" and not an object with a project_id, so this conflict does not
  // count as part of the project.
  test::await(store->saveConflict("c3", "note", {{"server", "p1"}}));

  // Called without the second argument. The checks below show that the default removes queued
  // writes, their captures and conflicts.
  test::await(store->removeProjectData("p1"));

  EXPECT_THAT(column("SELECT kind || ':' || id FROM records"), ElementsAre("paper:2"));
  EXPECT_FALSE(test::await(store->documentPath(1)));
  EXPECT_TRUE(test::await(store->documentPath(2)));
  EXPECT_FALSE(QFileInfo::exists(capture));
  EXPECT_TRUE(QFileInfo::exists(usersFile));
  EXPECT_THAT(column("SELECT id FROM outbox"), ElementsAre("desktop-write-3"));
  EXPECT_THAT(column("SELECT id FROM conflicts ORDER BY id"), ElementsAre("c2", "c3"));
  EXPECT_THAT(column("SELECT scope_id FROM offline_scopes"), ElementsAre("p2"));
  // The etag entries were not set by this test but came from saveDocument. The one for paper 1 is
  // not among the keys removeProjectData builds, so it has to go with the document.
  EXPECT_THAT(
      column("SELECT key FROM kv ORDER BY key"),
      ElementsAre("annotation_cursor:2", "annotation_paper_marker:2", "document_etag:2", "summary_marker:2"));
}

}  // namespace
}  // namespace quorvel
