// The import and integration endpoints against the scripted service: the
// request each operation sends and what it makes of a realistic answer, then
// the import forms, the Dropbox folder paging and connect address, and the
// answers that must fail.

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/api/drive_api.h"
#include "data/api/endpoint_table_test.h"
#include "data/app_config.h"
#include "models/integrations.h"
#include "models/json_helpers.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::ok;
using test::RecordedPart;
using test::str;

// Writes a run as `id:status succeeded/total`, followed by `|paper,status,url` for each item.
// Zotero and Notion exports share it because both give a `SendRun`. A run built from an empty
// answer comes out as `:queued 0/0`, and an item with nothing but paper 4 as `|4,pending,`.
std::string runOf(const SendRun& run) {
  // Appended piece by piece: g++ 12 at -O3 stops on a false
  // -Wstringop-overflow in `"literal" + std::string`.
  std::string out = str(run.id);
  out.append(":").append(str(run.status)).append(" ").append(std::to_string(run.succeeded));
  out.append("/").append(std::to_string(run.total));
  for (const SendRunItem& item : run.items)
    out.append("|")
        .append(str(item.paperId))
        .append(",")
        .append(str(item.status))
        .append(",")
        .append(str(item.url));
  return out;
}

// Rows for uploads leave the body empty, because a form is recorded as parts and not as a JSON
// body; the `ImportsService` tests below check those parts. Rows that start a library or Dropbox
// import fill the last field, the idempotency key. The Zotero and Notion rows leave it out and so
// require that no key is sent.
const EndpointCase importCases[] = {
    {"libraryImportRun", "GET", "/projects/p/papers/library-imports/r 1",
     ok(R"({"run_id": "r 1", "status": "running", "progress": 3, "total": 10})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The space in the run id has to be escaped in the path, while the id in the answer is read
       // unchanged.
       const LibraryImportRun run = co_await a.libraryImport.run("p", "r 1");
       co_return str(run.runId) + ":" + str(run.status) + " " + std::to_string(run.progress) + "/" +
           std::to_string(run.total);
     },
     "/projects/p/papers/library-imports/r%201", "", "r 1:running 3/10"},
    {"libraryImportPreview", "POST", "/projects/p/papers/library-import",
     ok(R"({"preview": true, "counts": {"ready": 2, "duplicate": 1}, "entries": [{"key": "a"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The ready and duplicate numbers come from `counts`, not from the entries: the answer
       // counts 2 and 1 but lists a single entry.
       const LibraryImportReport report =
           co_await a.libraryImport.preview("p", std::nullopt, "", "bibtex", true, "@article{a}");
       co_return std::string(report.preview ? "preview " : "run ") + std::to_string(report.ready()) + "," +
           std::to_string(report.duplicates()) + "," + std::to_string(report.entries.size());
     },
     "/projects/p/papers/library-import", "", "preview 2,1,1"},
    {"libraryImportStart", "POST", "/projects/p/papers/library-import",
     ok(R"({"run_id": "r2", "status": "queued"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // `key-7` must arrive as the request header. Preview and start post to the same address,
       // and the form's `mode` part tells them apart.
       const LibraryImportRun run =
           co_await a.libraryImport.start("p", std::nullopt, "Inbox", "ris", "key-7", false, "TY  - JOUR");
       co_return str(run.runId) + ":" + str(run.status);
     },
     "/projects/p/papers/library-import", "", "r2:queued", "key-7"},
    {"dropboxStatus", "GET", "/projects/p/integrations/dropbox",
     ok(R"({"configured": true, "available": true, "connected": true,
           "imports": [{"id": "d1", "source_path": "/Papers", "status": "running", "imported_count": 4, "watching": true}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The answer holds one import, so its 4 imported files are also the total over all imports.
       const DropboxStatus status = co_await a.dropbox.status("p");
       const DropboxImport& first = status.imports[0];
       // An import with the status `running` counts as active.
       co_return std::string(status.connected ? "connected|" : "not connected|") + str(first.id) + "," +
           str(first.sourcePath) + "," + (first.isActive() ? "active" : "idle") + "," +
           std::to_string(status.importedTotal());
     },
     "/projects/p/integrations/dropbox", "", "connected|d1,/Papers,active,4"},
    {"dropboxFoldersOnePage", "GET", "/integrations/dropbox/folders",
     ok(R"({"folders": [{"name": "beta", "path": "/beta"}, {"name": "Alpha", "path": "/Alpha"}, 7], "has_more": false, "cursor": "c1"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The folders come back sorted by name, not in the order of the answer, and the element 7
       // is dropped. `has_more` is false, so the cursor `c1` is not followed. The path is a query
       // value, so its slash is escaped too.
       const auto folders = co_await a.dropbox.folders("/My Papers");
       std::string out;
       for (const DropboxFolder& folder : folders) out += str(folder.name) + "=" + str(folder.path) + ";";
       co_return out;
     },
     "/integrations/dropbox/folders?path=%2FMy%20Papers", "", "Alpha=/Alpha;beta=/beta;"},
    {"dropboxDisconnect", "DELETE", "/integrations/dropbox", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // This ends the connection as a whole, so the address names no project, unlike
       // `stopImport`.
       co_await a.dropbox.disconnect();
       co_return "done";
     },
     "/integrations/dropbox", "", "done"},
    {"dropboxStartImportIntoTheLibrary", "POST", "/projects/p/integrations/dropbox/imports",
     ok(R"({"id": "d2"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // No folder is sent as `"folder_id":null`, not left out. The key goes into the header and
       // must not appear in the body. Of the answer just the id is returned.
       co_return str(co_await a.dropbox.startImport("p", std::nullopt, "key-1", "/Papers", true));
     },
     "/projects/p/integrations/dropbox/imports", R"({"source_path":"/Papers","folder_id":null,"watch":true})",
     "d2", "key-1"},
    {"dropboxStartImportNumericId", "POST", "/projects/p/integrations/dropbox/imports", ok(R"({"id": 42})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An id that is a number is not taken as text and reads as empty. The brackets make that
       // visible as `[]`.
       co_return "[" + str(co_await a.dropbox.startImport("p", 5, "key-2", "/Papers", false)) + "]";
     },
     "/projects/p/integrations/dropbox/imports", R"({"source_path":"/Papers","folder_id":5,"watch":false})",
     "[]", "key-2"},
    {"dropboxStopImport", "DELETE", "/projects/p/integrations/dropbox/imports/d2", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The import is named by its own id in the path, under the project it belongs to.
       co_await a.dropbox.stopImport("p", "d2");
       co_return "done";
     },
     "/projects/p/integrations/dropbox/imports/d2", "", "done"},
    {"zoteroConnection", "GET", "/me/zotero", ok(R"({"connected": true, "canWriteFiles": true})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // These answers spell their keys in camel case, `canWriteFiles`, unlike the Dropbox ones.
       const ZoteroConnection connection = co_await a.zotero.connection();
       co_return std::string(connection.connected ? "connected," : "not connected,") +
           (connection.canWriteFiles ? "files" : "no files");
     },
     "/me/zotero", "", "connected,files"},
    {"zoteroCollections", "GET", "/me/zotero/collections",
     ok(R"({"collections": [{"key": "K1", "name": "Thesis"}, {"key": "K2", "name": "Ch 1", "parentKey": "K1"}, 3]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The 3 is no object and is dropped, which leaves two. The path of `K2` is found by
       // following its `parentKey` to `K1` and joining the names from the top down: `Thesis / Ch
       // 1`.
       const auto collections = co_await a.zotero.collections();
       co_return std::to_string(collections.size()) + "|" + str(zoteroCollectionPath(collections, "K2"));
     },
     "/me/zotero/collections", "", "2|Thesis / Ch 1"},
    {"zoteroCollectionsNone", "GET", "/me/zotero/collections", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An answer without the `collections` key means none, not a failure.
       co_return std::to_string((co_await a.zotero.collections()).size());
     },
     "/me/zotero/collections", "", "0"},
    {"zoteroPreviewByKeySendsOnlyFilledSettings", "POST", "/projects/p/zotero/imports/preview",
     ok(R"({"id": "z1", "snapshot": {"collections": [{"key": "K1", "name": "Thesis"}], "items": [{"duplicate": true}], "notes": 2}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       ZoteroImportSource source;
       source.apiKey = QStringLiteral("secret");
       // Set but empty is treated like not set: the expected body has no key for this address,
       // while the user name below is sent.
       source.webdavUrl = QStringLiteral("");
       source.webdavUser = QStringLiteral("ada");
       // Collections, items and notes sit under `snapshot` in the answer. The duplicate count is
       // the number of items marked as such, here 1 of 1.
       const ZoteroImportPreview preview = co_await a.zotero.previewImport("p", source);
       co_return str(preview.id) + "," + std::to_string(preview.collections.size()) + "," +
           std::to_string(preview.duplicateCount()) + "," + std::to_string(preview.notes);
     },
     "/projects/p/zotero/imports/preview", R"({"api_key":"secret","webdav_user":"ada"})", "z1,1,1,2"},
    {"zoteroPreviewWithoutKeySendsNull", "POST", "/projects/p/zotero/imports/preview", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Nothing is filled in, and `api_key` is sent as null all the same. It is the one setting
       // that is not left out when missing. The empty answer gives a preview with an empty id.
       const ZoteroImportSource nothing;
       const ZoteroImportPreview preview = co_await a.zotero.previewImport("p", nothing);
       co_return "[" + str(preview.id) + "]";
     },
     "/projects/p/zotero/imports/preview", R"({"api_key":null})", "[]"},
    {"zoteroStartImport", "POST", "/projects/p/zotero/imports/z1",
     ok(R"({"status": "running", "total": 4, "processed": 1, "reused": 1})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The chosen collections are sent in the order given. The flag comes before them in the
       // call and is sent as `auto_process`.
       const ZoteroImportRun run = co_await a.zotero.startImport("p", "z1", true,
                                                                 QStringList() << "K1"
                                                                               << "K2");
       // The answer has no failure or error fields, and reading the run must not depend on them.
       co_return str(run.status) + " " + std::to_string(run.processed) + "/" + std::to_string(run.total) +
           "," + std::to_string(run.reused);
     },
     "/projects/p/zotero/imports/z1", R"({"collection_keys":["K1","K2"],"auto_process":true})",
     "running 1/4,1"},
    {"zoteroImportRun", "GET", "/projects/p/zotero/imports/z1",
     ok(R"({"status": "partial", "failed": 1, "notesSkipped": 2, "errors": [{"title": "A", "message": "no PDF"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // `partial` is an end state: `done()` is true although one paper failed.
       const ZoteroImportRun run = co_await a.zotero.importRun("p", "z1");
       // `value(0)` gives a default error when the list is empty, where `[0]` would be out of
       // range.
       co_return str(run.status) + (run.done() ? " done," : " going,") + std::to_string(run.notesSkipped) +
           "," + str(run.errors.value(0).message);
     },
     "/projects/p/zotero/imports/z1", "", "partial done,2,no PDF"},
    {"zoteroExportWholeProject", "POST", "/projects/p/zotero/exports",
     ok(R"({"id": "e1", "status": "queued", "total": 3})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Neither a folder nor papers are given, so neither key is in the body, and that absence is
       // what stands for the whole project.
       co_return runOf(co_await a.zotero.startExport("p", "K1", true));
     },
     "/projects/p/zotero/exports", R"({"collectionKey":"K1","includePdfs":true})", "e1:queued 0/3"},
    {"zoteroExportPapers", "POST", "/projects/p/zotero/exports", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The papers are the last argument, behind the folder, so a `nullopt` has to hold the
       // folder's place.
       const QList<qint64> papers = QList<qint64>() << 3 << 4;
       co_return runOf(co_await a.zotero.startExport("p", "K1", false, std::nullopt, papers));
     },
     "/projects/p/zotero/exports", R"({"collectionKey":"K1","paperIds":[3,4],"includePdfs":false})",
     ":queued 0/0"},
    {"zoteroExportFolder", "POST", "/projects/p/zotero/exports", ok(R"({"id": "e2"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The answer has an id and no status; a run without one reads as `queued`.
       co_return runOf(co_await a.zotero.startExport("p", "K1", true, 8));
     },
     "/projects/p/zotero/exports", R"({"collectionKey":"K1","folderId":8,"includePdfs":true})",
     "e2:queued 0/0"},
    {"zoteroExportRun", "GET", "/me/zotero/exports/e1",
     ok(R"({"id": "e1", "status": "running", "total": 2, "succeeded": 1,
           "items": [{"paperId": "3", "status": "done", "itemUrl": "https://zotero.example/i/1"}, {"paperId": "4"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return runOf(co_await a.zotero.exportRun("e1")); },
     "/me/zotero/exports/e1", "", "e1:running 1/2|3,done,https://zotero.example/i/1|4,pending,"},
    {"notionConnection", "GET", "/me/notion",
     ok(R"({"configured": true, "connected": true, "dataSourceId": "ds1", "dataSourceName": "Reading list"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The name is optional in the model, and the `-` would show that it was missing.
       const NotionConnection connection = co_await a.notion.connection();
       co_return std::string(connection.connected ? "connected," : "not connected,") +
           str(connection.dataSourceName.value_or("-"));
     },
     "/me/notion", "", "connected,Reading list"},
    {"notionDataSources", "GET", "/me/notion/data-sources",
     ok(R"({"dataSources": [{"id": "ds1", "name": "Reading list"}, {"id": "ds2"}], "data_sources": [{"id": "x"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The answer carries the list under two spellings. `dataSources` wins and `data_sources` is
       // ignored, otherwise `x` would show up in the result.
       const auto sources = co_await a.notion.dataSources();
       std::string out;
       for (const NotionDataSource& source : sources) out += str(source.id) + ";";
       co_return out;
     },
     "/me/notion/data-sources", "", "ds1;ds2;"},
    {"notionExportFolder", "POST", "/projects/p/notion/exports", ok(R"({"id": "n1", "status": "queued"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // There is no collection here, so the flag for the notes follows the project directly and
       // the folder comes third.
       co_return runOf(co_await a.notion.startExport("p", true, 8));
     },
     "/projects/p/notion/exports", R"({"folderId":8,"includeNotes":true})", "n1:queued 0/0"},
    {"notionExportPapers", "POST", "/projects/p/notion/exports", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // As with Zotero, the key of the scope that was not chosen is left out and not sent as
       // null.
       const QList<qint64> papers = QList<qint64>() << 5;
       co_return runOf(co_await a.notion.startExport("p", false, std::nullopt, papers));
     },
     "/projects/p/notion/exports", R"({"paperIds":[5],"includeNotes":false})", ":queued 0/0"},
    {"notionExportRun", "GET", "/me/notion/exports/n1",
     ok(R"({"id": "n1", "status": "completed", "total": 1, "succeeded": 1,
           "items": [{"paperId": "5", "status": "done", "pageUrl": "https://notion.example/p"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return runOf(co_await a.notion.exportRun("n1")); },
     "/me/notion/exports/n1", "", "n1:completed 1/1|5,done,https://notion.example/p"},
};

// Adds these rows to the same parameterised test. The prefix must differ from the ones other files
// use for `EndpointTable`, since it tells their tests apart.
INSTANTIATE_TEST_SUITE_P(Imports, EndpointTable, ::testing::ValuesIn(importCases), test::CaseName());

// For what a table row cannot express: form parts, files on disk, answers that throw and waiting
// times. The files live in a temporary directory that goes away with the fixture, so each test
// starts with an empty one.
class ImportsService : public test::ServiceTest {
 protected:
  // Gives the path of the new file. `QFile` closes on return, which flushes the content, so an
  // upload started afterwards reads all of it. `EXPECT_TRUE` is used because the `ASSERT_` macros
  // return without a value and do not compile in a function that gives one.
  QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = _dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  // name=content for fields, name:filename:type=content for files.
  static std::vector<std::string> partsOf(const test::RecordedRequest& request) {
    // The order of the parts is kept, so comparing with a list also checks the order in which the
    // form was written.
    std::vector<std::string> out;
    for (const RecordedPart& part : request.parts) {
      // A part without a file name is taken for a plain field, and its content type is not shown.
      if (part.filename.empty()) {
        out.push_back(part.name + "=" + part.content);
      } else {
        out.push_back(part.name + ":" + part.filename + ":" + part.contentType + "=" + part.content);
      }
    }
    return out;
  }

  // Uses the `client` of the base fixture, which is constructed before the members of this class.
  QuorvelApi quorvel{client};

 private:
  QTemporaryDir _dir;
};

// A folder name of spaces is empty once trimmed, and its part is then left out, just like that of
// the missing archive. False is still written as `process=false`. A preview changes nothing that
// must not happen twice and has no key to pass.
TEST_F(ImportsService, LibraryImportFormLeavesOutABlankFolderAndNoArchive) {
  service.on("POST", api("/projects/p/papers/library-import"),
             FixtureReply::json(200, R"({"preview": true})"));
  (void)test::await(quorvel.libraryImport.preview("p", std::nullopt, "   ", "bibtex", false, "@book{b}"));
  // This is the complete form, so an added part fails the test as well as a missing one.
  const std::vector<std::string> expected{"mode=preview", "format=bibtex", "references=@book{b}",
                                          "process=false"};
  EXPECT_EQ(partsOf(service.lastRequest()), expected);
  EXPECT_FALSE(service.lastRequest().hasHeader("idempotency-key"));
}

// The full form: the archive takes its place between the references and the folder, under its bare
// file name and not its path. ` Thesis ` arrives without its outer spaces.
TEST_F(ImportsService, LibraryImportFormCarriesTheArchiveAndTheTrimmedFolder) {
  const QString archive = writeFile(QStringLiteral("pdfs.zip"), QByteArrayLiteral("PK"));
  service.on("POST", api("/projects/p/papers/library-import"),
             FixtureReply::json(200, R"({"run_id": "r1"})"));
  const LibraryImportRun run =
      test::await(quorvel.libraryImport.start("p", archive, " Thesis ", "csljson", "key-9", true, "[]"));
  EXPECT_EQ(str(run.runId), "r1");
  const std::vector<std::string> expected{"mode=start",    "format=csljson",
                                          "references=[]", "archive:pdfs.zip:application/zip=PK",
                                          "folder=Thesis", "process=true"};
  // One copy of the request serves both checks, the parts and the header.
  const auto sent = service.lastRequest();
  EXPECT_EQ(partsOf(sent), expected);
  EXPECT_EQ(sent.header("idempotency-key"), "key-9");
}

// Preview and start must both refuse such an answer, once for no body and once for a list. A
// default report or a run with an empty id would look like a success.
TEST_F(ImportsService, LibraryImportsRefuseAnAnswerThatIsNoObject) {
  service.on("POST", api("/projects/p/papers/library-import"), FixtureReply::text(204, ""));
  EXPECT_THROW((void)test::await(quorvel.libraryImport.preview("p", std::nullopt, "", "bibtex", false, "x")),
               JsonTypeError);
  service.on("POST", api("/projects/p/papers/library-import"), FixtureReply::json(200, "[]"));
  EXPECT_THROW(
      (void)test::await(quorvel.libraryImport.start("p", std::nullopt, "", "bibtex", "k", false, "x")),
      JsonTypeError);
}

// The service reads a whole archive before it answers, so the import waits
// past the usual three minutes, up to ten.
TEST_F(ImportsService, LibraryImportWaitsTenMinutesForItsAnswer) {
  using namespace std::chrono_literals;
  FixtureReply stalled = FixtureReply::json(200, R"({"preview": true})");
  // Holds the answer back before its headers, so the operation is left waiting with nothing
  // received.
  stalled.stallBeforeHeaders = true;
  service.on("POST", api("/projects/p/papers/library-import"), stalled);
  // Kept in a variable and not awaited, because the clock has to be moved while the operation is
  // still running.
  auto task = quorvel.libraryImport.preview("p", std::nullopt, "", "bibtex", false, "x");
  // The clock may not move before the operation is waiting for its answer. These three steps make
  // sure of that in order: the request has arrived, its body has been read, and the timers for the
  // answer are set. Moving it sooner would let the time pass in an earlier phase.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
  ASSERT_TRUE(test::waitUntil([&] { return service.lastRequest().bodyRead; }));
  // The upload has ended: its answer is awaited under a pause timer and a
  // deadline.
  ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimers() == 2; }));
  // One second past three minutes, where the usual limit would already have ended the call.
  clock.advance(181s);
  EXPECT_FALSE(test::finished(task));
  // Together 181 + 420 = 601 seconds, one past the ten minutes, so now the call must have failed.
  clock.advance(420s);
  const auto failure = test::failureOf(std::move(task));
  // The kind matters: it must be the wait for the answer that ran out, not the connection or the
  // upload.
  EXPECT_EQ(failure.kind(), FailureKind::receiveTimeout);
  service.release();
}

// When a file is given it is the whole source: the key set below must not be sent, and the request
// is a form instead of JSON.
TEST_F(ImportsService, ZoteroFilePreviewSendsOnlyTheFile) {
  const QString zip = writeFile(QStringLiteral("export.zip"), QByteArrayLiteral("PK"));
  service.on("POST", api("/projects/p/zotero/imports/preview"), FixtureReply::json(201, R"({"id": "z9"})"));
  ZoteroImportSource source;
  source.apiKey = QStringLiteral("ignored");
  source.filePath = zip;
  const ZoteroImportPreview preview = test::await(quorvel.zotero.previewImport("p", source));
  EXPECT_EQ(str(preview.id), "z9");
  const auto sent = service.lastRequest();
  const std::vector<std::string> expected{"file:export.zip:application/zip=PK"};
  EXPECT_EQ(partsOf(sent), expected);
  // The form is recorded under `parts`, so a body here would mean that JSON was sent too.
  EXPECT_TRUE(sent.body.empty());

  // The upload refuses an empty answer, whereas the preview by key accepts the same 204 and gives
  // an empty id, as the row `zoteroPreviewWithoutKeySendsNull` shows.
  service.on("POST", api("/projects/p/zotero/imports/preview"), FixtureReply::text(204, ""));
  EXPECT_THROW((void)test::await(quorvel.zotero.previewImport("p", source)), JsonTypeError);
}

// The ending decides, in upper or lower case, and whatever is not recognised is `bibtex`. A name
// that is just `ris` has no ending, and `refs.ris.txt` ends in `.txt`, so both fall back.
TEST(LibraryImportFormat, FollowsTheFileNameEnding) {
  const std::pair<const char*, const char*> cases[] = {
      {"refs.RIS", "ris"},         {"refs.ris", "ris"},        {"library.json", "csljson"},
      {"Library.JSON", "csljson"}, {"refs.bib", "bibtex"},     {"references", "bibtex"},
      {"ris", "bibtex"},           {"refs.ris.txt", "bibtex"},
  };
  for (const auto& [name, format] : cases) {
    // The name is printed on failure, since the loop would not show which case it was.
    EXPECT_EQ(str(LibraryImportApi::formatFor(QString::fromLatin1(name))), format) << name;
  }
}

// `folders` asks for page after page and joins them. These tests script the pages in sequence and
// then look at two things: the folders that came out and the cursors that were sent to get them.
class DropboxFolderPaging : public ImportsService {
 protected:
  // Builds one page. `folders` is the inside of the list without its brackets, and `rest` follows
  // the closing bracket, so it must be empty or start with a comma, as in `, "has_more": false`.
  static FixtureReply page(const std::string& folders, const std::string& rest) {
    return FixtureReply::json(200, R"({"folders": [)" + folders + "]" + rest + "}");
  }
  // Lists the cursor of each request in order, with `-` for a request that had none, which is how
  // the first page is asked for.
  std::vector<std::string> cursorsSent() const {
    std::vector<std::string> out;
    for (const auto& request : service.requestsTo(api("/integrations/dropbox/folders"))) {
      const auto cursors = request.paramValues("cursor");
      out.push_back(cursors.empty() ? "-" : cursors.front());
      // Later pages must repeat the path; a cursor does not replace it. A failed check here is
      // reported and the loop goes on.
      EXPECT_EQ(request.paramValues("path"), std::vector<std::string>{"/P"});
    }
    return out;
  }
  // Keeps the order of the result, so the expected text also checks the sorting.
  std::string names(const QList<DropboxFolder>& folders) const {
    std::string out;
    for (const DropboxFolder& folder : folders) out += str(folder.name) + ";";
    return out;
  }
};

// Three pages give b, then C and a, then nothing. The sorting covers all pages together and
// ignores case: plain byte order would put `C` first. The last page has a cursor, but `has_more`
// is false, so `c3` is not sent.
TEST_F(DropboxFolderPaging, FollowsTheCursorUntilNoMore) {
  service.onSequence("GET", api("/integrations/dropbox/folders"),
                     {page(R"({"name": "b"})", R"(, "has_more": true, "cursor": "c1")"),
                      page(R"({"name": "C"}, {"name": "a"})", R"(, "has_more": true, "cursor": "c2")"),
                      page("", R"(, "has_more": false, "cursor": "c3")")});
  const auto folders = test::await(quorvel.dropbox.folders("/P"));
  EXPECT_EQ(names(folders), "a;b;C;");
  EXPECT_EQ(cursorsSent(), (std::vector<std::string>{"-", "c1", "c2"}));
}

// The number 2 is no usable cursor. Paging ends there with what it has, without an error, although
// the page promised more. The folder `x` would show that the second page had been asked for.
TEST_F(DropboxFolderPaging, StopsAtACursorThatIsNoText) {
  service.onSequence(
      "GET", api("/integrations/dropbox/folders"),
      {page(R"({"name": "b"})", R"(, "has_more": true, "cursor": 2)"), page(R"({"name": "x"})", "")});
  EXPECT_EQ(names(test::await(quorvel.dropbox.folders("/P"))), "b;");
  EXPECT_EQ(cursorsSent(), std::vector<std::string>{"-"});
}

// A page without the `folders` key adds nothing and does not end the paging: `c1` is still
// followed. On the second page `has_more` is the text `"yes"` and not true, so `c2` is not
// followed.
TEST_F(DropboxFolderPaging, AnswerWithoutFoldersAddsNothing) {
  service.onSequence("GET", api("/integrations/dropbox/folders"),
                     {FixtureReply::json(200, R"({"has_more": true, "cursor": "c1"})"),
                      page(R"({"name": "z"})", R"(, "has_more": "yes", "cursor": "c2")")});
  EXPECT_EQ(names(test::await(quorvel.dropbox.folders("/P"))), "z;");
  EXPECT_EQ(cursorsSent(), (std::vector<std::string>{"-", "c1"}));
}

// There is a limit of a hundred pages, and reaching it gives the folders read so far instead of an
// error. One page more than that is scripted, so that running over the limit would show as 101.
TEST_F(DropboxFolderPaging, GivesWhatWasReadAfterAHundredPages) {
  std::vector<FixtureReply> pages;
  for (int i = 0; i < 101; ++i) {
    // Every page has a cursor of its own, so the check for repeated cursors cannot be what ends
    // the loop.
    pages.push_back(page(R"({"name": "f)" + std::to_string(i) + R"("})",
                         R"(, "has_more": true, "cursor": "c)" + std::to_string(i) + R"(")"));
  }
  service.onSequence("GET", api("/integrations/dropbox/folders"), pages);
  EXPECT_EQ(test::await(quorvel.dropbox.folders("/P")).size(), 100);
  EXPECT_EQ(service.requestsTo(api("/integrations/dropbox/folders")).size(), 100u);
}

// The second page names the cursor that fetched it. Following it could go round forever, so paging
// stops, but the folders of that page are kept.
TEST_F(DropboxFolderPaging, StopsWhenACursorComesRoundAgain) {
  service.onSequence("GET", api("/integrations/dropbox/folders"),
                     {page(R"({"name": "a"})", R"(, "has_more": true, "cursor": "c1")"),
                      page(R"({"name": "b"})", R"(, "has_more": true, "cursor": "c1")")});
  EXPECT_EQ(names(test::await(quorvel.dropbox.folders("/P"))), "a;b;");
  EXPECT_EQ(cursorsSent(), (std::vector<std::string>{"-", "c1"}));
}

// Builds an address to be opened elsewhere, so no service is scripted. The base may end in a slash
// or not, and neither form may double or lose one.
TEST(DropboxConnectUri, PointsAtTheServiceWithTheNextAddress) {
  struct Case {
    const char* base;
    // Given unescaped. It has a query of its own in the second case, so its `?`, `&`, `=` and `+`
    // must all be escaped, or `y+z` and `folder` would be read as parts of the outer query.
    const char* next;
    const char* address;
  };
  const Case cases[] = {
      {"https://api.example.com/api/v1", "/workspace/p/library",
       "https://api.example.com/api/v1/integrations/dropbox/start?next=%2Fworkspace%2Fp%2Flibrary"},
      {"https://api.example.com/api/v1/", "/workspace/p 1/library?folder=4&x=y+z",
       "https://api.example.com/api/v1/integrations/dropbox/start"
       "?next=%2Fworkspace%2Fp%201%2Flibrary%3Ffolder%3D4%26x%3Dy%2Bz"},
  };
  for (const Case& c : cases) {
    ApiClient client(QString::fromLatin1(c.base));
    DropboxApi dropbox(client);
    const QUrl address = dropbox.connectUri(QString::fromLatin1(c.next));
    // Compared fully encoded, because the default text form of a `QUrl` decodes some escapes and
    // would hide a missing one.
    EXPECT_EQ(address.toString(QUrl::FullyEncoded).toStdString(), c.address);
    // The way back: decoding the parameter must give exactly the address that was put in.
    EXPECT_EQ(QUrlQuery(address).queryItemValue(QStringLiteral("next"), QUrl::FullyDecoded).toStdString(),
              c.next);
  }
}

// The address leads to the web app, so it is built from the web address of the configuration and
// not from that of the API.
TEST(DriveImportUri, OpensTheProjectLibraryOnTheWeb) {
  struct Case {
    const char* web;
    const char* project;
    // Without a folder the parameter is missing altogether; 42 is added as `folder=42` behind
    // `drive=connected`.
    std::optional<qint64> folder;
    const char* address;
  };
  // The second case has a base with a path and a final slash: `/app/` must be kept and not
  // doubled. The third has a project id with a slash and a space, which must stay one segment,
  // `a%2Fb%20c`.
  const Case cases[] = {
      {"https://quorvel.example", "p1", std::nullopt,
       "https://quorvel.example/workspace/p1/library?drive=connected"},
      {"https://quorvel.example/app/", "p1", 42,
       "https://quorvel.example/app/workspace/p1/library?drive=connected&folder=42"},
      {"https://quorvel.example", "a/b c", std::nullopt,
       "https://quorvel.example/workspace/a%2Fb%20c/library?drive=connected"},
  };
  for (const Case& c : cases) {
    // The API address comes first and the web address second. They differ here, so a mix-up would
    // show in the result.
    const AppConfig config = AppConfig::fromValues(QStringLiteral("https://api.quorvel.example/api/v1"),
                                                   QString::fromLatin1(c.web), false);
    const QUrl address = DriveApi::importUri(config, QString::fromLatin1(c.project), c.folder);
    EXPECT_EQ(address.toString(QUrl::FullyEncoded).toStdString(), c.address);
  }
}

}  // namespace
}  // namespace quorvel
