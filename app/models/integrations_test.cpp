/*
 * Reads small JSON texts into the integration models and checks the fields and the figures derived
 * from them. Models with an overload for plain Json are given the result of Json::parse; those
 * that take a JsonPtr alone, such as SendRun and the connections, are given object(). The texts
 * mix present, missing, empty and wrongly typed values, so the tests fix both what is read and
 * which default takes its place. Each test builds its own values, so they share no state and can
 * run in any order.
 */
#include "models/integrations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/json_helpers.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

using test::object;

TEST(ZoteroImportRun, EmptyRunIsQueuedAndNotDone) {
  const auto run = ZoteroImportRun::fromJson(Json::object());
  EXPECT_EQ(run.status, "queued");
  EXPECT_EQ(run.total + run.processed + run.imported + run.reused + run.failed + run.notesSkipped, 0);
  EXPECT_TRUE(run.errors.isEmpty());
  EXPECT_FALSE(run.done());
  // The total is 0 here, and 0 / 0 as a real would be NaN, which this comparison refuses.
  EXPECT_DOUBLE_EQ(run.progress(), 0.0);
}

// "partial" ends a run just as "completed" does, even with failed items in it.
TEST(ZoteroImportRun, ReadsCountsAndIssues) {
  const auto run =
      ZoteroImportRun::fromJson(Json::parse(R"({"status": "partial", "total": 20, "processed": 30,
    "imported": 15, "reused": 3, "failed": 2, "notesSkipped": 4, "errors": [{"title": "Paper", "message": "No PDF"}]})"));
  EXPECT_TRUE(run.done());
  // 30 of 20 would be 1.5; the clamp brings it down to 1.
  EXPECT_DOUBLE_EQ(run.progress(), 1.0);
  EXPECT_EQ(run.notesSkipped, 4);
  // ASSERT leaves the test here on a wrong size, so the index below cannot reach past the list.
  ASSERT_EQ(run.errors.size(), 1);
  EXPECT_EQ(run.errors[0].message, "No PDF");
}

TEST(RunIsDone, OnlyTheEndStates) {
  for (const char* status : {"completed", "partial", "failed"})
    EXPECT_TRUE(runIsDone(QString::fromUtf8(status)));
  // The match is exact: a capital letter or an empty status leaves the run unfinished, so a caller
  // that waits for done() would go on waiting.
  for (const char* status : {"queued", "running", "Completed", ""})
    EXPECT_FALSE(runIsDone(QString::fromUtf8(status)));
}

// Both readers get the same text. Its first item carries a pageUrl and an itemUrl, so each reader
// has to pick its own key for url.
TEST(SendRun, NotionAndZoteroItems) {
  const char* const json = R"({"id": "r1", "status": "running", "total": 8, "succeeded": 3, "failed": 1,
    "error": "", "items": [
      {"paperId": "7", "status": "done", "pageUrl": "https://notion.so/p", "itemUrl": "https://zotero.org/i",
       "warning": "No PDF attached"},
      {"paperId": "8"}]})";
  const auto notion = SendRun::fromNotionJson(object(json));
  // (3 succeeded + 1 failed) / 8 = 0.5; failures count as progress too.
  EXPECT_DOUBLE_EQ(notion.progress(), 0.5);
  EXPECT_FALSE(notion.done());
  // An empty error text reads as no error, so has_value() alone tells whether there is one.
  EXPECT_EQ(notion.error, std::nullopt);
  ASSERT_EQ(notion.items.size(), 2);
  EXPECT_EQ(notion.items[0].url, "https://notion.so/p");
  EXPECT_EQ(notion.items[0].warning, "");  // Notion items never carry a warning
  // The second item has no status and keeps the default "pending", which is also why
  // settledItems() leaves it out below.
  EXPECT_TRUE(notion.items[1].pending());
  ASSERT_EQ(notion.settledItems().size(), 1);
  EXPECT_EQ(notion.settledItems()[0].paperId, "7");

  const auto zotero = SendRun::fromZoteroJson(object(json));
  EXPECT_EQ(zotero.items[0].url, "https://zotero.org/i");
  EXPECT_EQ(zotero.items[0].warning, "No PDF attached");
}

TEST(SendRun, AllPendingHasNoSettledItems) {
  // One item says "pending" and the other says nothing; both count as pending. The total of 0
  // takes the branch of progress() that must not divide.
  const auto run = SendRun::fromZoteroJson(object(R"({"items": [{"status": "pending"}, {}], "total": 0})"));
  EXPECT_TRUE(run.settledItems().isEmpty());
  EXPECT_DOUBLE_EQ(run.progress(), 0.0);
}

// The collections stand out of order, with C before its parent B, so a path has to be found by key
// and not by position in the list.
TEST(ZoteroImportPreview, CountsAndCollectionPaths) {
  const auto preview =
      ZoteroImportPreview::fromJson(Json::parse(R"({"id": "pv1", "source": "zotero", "snapshot": {
    "notes": 6,
    "collections": [{"key": "C", "name": "Gamma", "parent": "B"}, {"key": "A", "name": "Alpha"},
                    {"key": "B", "name": "Beta", "parent": "A"}, {"key": "D", "name": "Delta", "parent": "Z"}],
    "items": [{"duplicate": true, "pdfPath": "a.pdf"}, {"pdfKey": "", "pdfPath": ""}, {"pdfKey": "K"}]}})"));
  EXPECT_EQ(preview.id, "pv1");
  EXPECT_EQ(preview.notes, 6);
  EXPECT_EQ(preview.duplicateCount(), 1);
  // The first item has a pdfPath and the third a pdfKey; either is enough. The second has both
  // keys with empty texts, which count as no PDF.
  EXPECT_EQ(preview.pdfCount(), 2);
  EXPECT_EQ(preview.collectionPath(QStringLiteral("C")), "Alpha / Beta / Gamma");
  EXPECT_EQ(preview.collectionPath(QStringLiteral("A")), "Alpha");
  EXPECT_EQ(preview.collectionPath(QStringLiteral("D")), "Delta");  // an unknown parent ends the path
  // An unknown key gives an empty path here, while zoteroCollectionPath hands the key itself back.
  EXPECT_EQ(preview.collectionPath(QStringLiteral("X")), "");

  // A snapshot that is not an object reads like an empty one instead of throwing.
  const auto empty = ZoteroImportPreview::fromJson(Json::parse(R"({"snapshot": "none"})"));
  EXPECT_TRUE(empty.collections.isEmpty() && empty.items.isEmpty());
  EXPECT_EQ(empty.notes, 0);
}

// Each collection names the other as its parent, so a walk without a limit would not end. Two
// collections allow two names: Alpha, then Beta, then stop.
TEST(ZoteroImportPreview, ACycleOfParentsStops) {
  const auto preview = ZoteroImportPreview::fromJson(Json::parse(R"({"snapshot": {"collections": [
    {"key": "A", "name": "Alpha", "parent": "B"}, {"key": "B", "name": "Beta", "parent": "A"}]}})"));
  // The walk goes up from the key, so the cycle reads from the last parent reached.
  EXPECT_EQ(preview.collectionPath(QStringLiteral("A")), "Beta / Alpha");
}

TEST(ZoteroCollectionPath, FallsBackToTheKeyAndKeepsTheTwentyNearest) {
  // Builds one chain 25 deep, in which k0 is the top and every other collection hangs under the
  // one before it.
  QList<ZoteroCollection> chain;
  for (int i = 0; i < 25; ++i) {
    // The braces fill key, name and parentKey in the order the struct declares them; i = 2 gives
    // {"k2", "n2", "k1"}. Reordering those fields would silently swap the texts.
    chain.append({QStringLiteral("k%1").arg(i), QStringLiteral("n%1").arg(i),
                  i == 0 ? QString() : QStringLiteral("k%1").arg(i - 1)});
  }
  EXPECT_EQ(zoteroCollectionPath(chain, QStringLiteral("missing")), "missing");
  EXPECT_EQ(zoteroCollectionPath(chain, QStringLiteral("k2")), "n0 / n1 / n2");
  // The walk from k24 upward takes 20 names, n24 to n5, so the five nearest the top, n0 to n4, are
  // the ones dropped.
  const QList<QString> names =
      zoteroCollectionPath(chain, QStringLiteral("k24")).split(QStringLiteral(" / "));
  ASSERT_EQ(names.size(), 20);
  EXPECT_EQ(names.first(), "n5");
  EXPECT_EQ(names.last(), "n24");
}

TEST(LibraryImportRun, ReadsThePlainObject) {
  const auto run = LibraryImportRun::fromJson(Json::parse(R"({"run_id": 7, "status": "done", "progress": 4.7,
    "total": 10, "error": "", "report": {"preview": true, "counts": {"imported": 3, "error": "x", "pdfs": 2.0},
    "entries": [{"key": "smith2020", "title": "T", "status": "imported", "pdf": "smith.pdf", "folders": ["RL", 2]},
                {"key": "lee"}]}})"));
  // The number 7 in "run_id" becomes text, whereas counts accept no text in return, as the next
  // test shows.
  EXPECT_EQ(run.runId, "7");
  EXPECT_TRUE(run.isFinished());
  // 4.7 is truncated toward zero, not rounded to 5.
  EXPECT_EQ(run.progress, 4);
  ASSERT_TRUE(run.report.has_value());
  EXPECT_TRUE(run.report->preview);
  EXPECT_EQ(run.report->imported(), 3);
  // The "error" count is the text "x". It is left out of counts without a throw, and a missing
  // outcome reads as 0, as duplicates() does below.
  EXPECT_EQ(run.report->errors(), 0);
  EXPECT_EQ(run.report->pdfs(), 2);
  EXPECT_EQ(run.report->duplicates(), 0);
  ASSERT_EQ(run.report->entries.size(), 2);
  EXPECT_TRUE(run.report->entries[0].hasPdf());
  // The number 2 among the folders is skipped, not turned into "2".
  EXPECT_THAT(run.report->entries[0].folders, ElementsAre("RL"));
  EXPECT_FALSE(run.report->entries[1].hasPdf());
}

TEST(LibraryImportRun, DefaultsAndRefusals) {
  // A report that is a list, not an object, leaves the optional empty, so callers can tell "no
  // report" from one with zero counts.
  const auto run = LibraryImportRun::fromJson(Json::parse(R"({"report": [1]})"));
  EXPECT_EQ(run.status, "queued");
  EXPECT_FALSE(run.report.has_value());
  EXPECT_FALSE(run.isFinished());
  EXPECT_FALSE(LibraryImportRun::fromJson(Json::parse(R"({"status": "running"})")).isFinished());
  // Even "4", which looks like a number, is refused: jsonInt takes JSON numbers and null, and its
  // JsonTypeError passes through to the caller.
  EXPECT_THROW(LibraryImportRun::fromJson(Json::parse(R"({"progress": "4"})")), JsonTypeError);
  EXPECT_THROW(LibraryImportRun::fromJson(Json::parse(R"({"total": true})")), JsonTypeError);
  // A null pointer gives the defaults, the same as an empty object, and is not dereferenced.
  EXPECT_EQ(LibraryImportRun::fromJson(JsonPtr()).status, "queued");
}

TEST(DropboxStatus, ImportsAndTotals) {
  const auto status =
      DropboxStatus::fromJson(Json::parse(R"({"configured": true, "available": true, "connected": true,
    "imports": [{"id": "d1", "source_path": "/Papers", "folder_id": 4, "watching": true, "status": "running",
                 "imported_count": 12, "skipped_count": 1},
                {"id": "d2", "status": "failed", "imported_count": 3, "last_error": "Token expired"}]})"));
  EXPECT_TRUE(status.connected);
  // 12 + 3: the failed import still counts with the files it brought in before failing.
  EXPECT_EQ(status.importedTotal(), 15);
  ASSERT_EQ(status.imports.size(), 2);
  EXPECT_TRUE(status.imports[0].isActive());
  EXPECT_EQ(status.imports[0].folderId, 4);
  EXPECT_TRUE(status.imports[1].isFailed());
  EXPECT_FALSE(status.imports[1].isActive());
  // A missing folder_id stays absent, so it cannot be mistaken for a folder numbered 0.
  EXPECT_EQ(status.imports[1].folderId, std::nullopt);

  const auto empty = DropboxStatus::fromJson(Json::object());
  EXPECT_FALSE(empty.configured || empty.available || empty.connected);
  EXPECT_EQ(empty.importedTotal(), 0);
  EXPECT_TRUE(DropboxImport::fromJson(object(R"({"status": "queued"})")).isActive());
}

// Flags take a JSON true and nothing else: the text "true" for canWriteFiles leaves it false, so a
// badly typed answer cannot grant writing.
TEST(Connections, ReadFlagsStrictly) {
  const auto zotero =
      ZoteroConnection::fromJson(object(R"({"connected": true, "canWriteFiles": "true", "username": "a"})"));
  EXPECT_TRUE(zotero.connected);
  EXPECT_FALSE(zotero.canWriteFiles);
  const auto notion = NotionConnection::fromJson(
      object(R"({"configured": true, "dataSourceId": "", "dataSourceName": "Papers"})"));
  EXPECT_TRUE(notion.configured);
  EXPECT_FALSE(notion.connected);
  // An empty id counts as absent, so a present dataSourceId is known to hold text.
  EXPECT_EQ(notion.dataSourceId, std::nullopt);
  EXPECT_EQ(notion.dataSourceName, "Papers");
  EXPECT_EQ(ZoteroCollection::fromJson(object(R"({"key": "K", "name": "N"})")).parentKey, "");
}

}  // namespace
}  // namespace quorvel
