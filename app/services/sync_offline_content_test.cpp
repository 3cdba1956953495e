/*
 * Checks what a refresh of offline content asks the service for and what it leaves on disk. A test
 * puts papers, folders and scopes into the local store, scripts the service's replies, and runs
 * the refresh or removes a scope. It then compares the requests made with the stored documents,
 * their versions and the files in the offline folder. The papers come from the store and are not
 * fetched, so a test makes a paper "change" by storing it again with a higher version. The last
 * test calls the folder closure directly, without a store.
 */
#include <QDir>

#include "models/offline_scope.h"
#include "services/sync_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Begins with the PDF signature, which sets it apart from the "<html>" body used further down as a
// file that is no PDF.
const std::string kPdf = "%PDF-1.7 offline copy";

class SyncOfflineTest : public test::SyncTest {
 protected:
  // Later values in extra replace the defaults, so {"version", 2} gives the same paper one version
  // on. The project is passed in the options as well as in the JSON, because the refresh filters
  // records by project.
  void storePaper(qint64 id, const QString& projectId, Json extra = Json::object()) {
    Json paper = {{"id", id}, {"project_id", projectId.toStdString()}, {"has_file", true}, {"version", 1}};
    for (const auto& [key, value] : extra.items()) paper[key] = value;
    RecordOptions options;
    options.projectId = projectId;
    options.paperId = id;
    test::await(store->upsertRecord("paper", QString::number(id), paper, options));
  }
  // A folder without a parent gets no parent_id at all, so the closure never adds it as a child;
  // it can only be a root.
  void storeFolder(qint64 id, std::optional<qint64> parent, const QString& projectId) {
    Json folder = {{"id", id}};
    if (parent) folder["parent_id"] = *parent;
    RecordOptions options;
    options.projectId = projectId;
    test::await(store->upsertRecord("folder", QString::number(id), folder, options));
  }
  // The replies one paper needs for a full refresh: no summary, an empty annotation list with a
  // cursor, and the PDF with its ETag. A test that wants another answer scripts that path again
  // afterwards.
  void scriptPaper(qint64 id, const std::string& etag = "\"e1\"") {
    const std::string base = "/papers/" + std::to_string(id);
    on("GET", base + "/summary", 404, R"({"error": {"message": "none"}})");
    on("GET", base + "/annotations", 200, R"({"annotations": [], "removed": [], "cursor": "c1"})");
    FixtureReply file = FixtureReply::bytes(200, kPdf, "application/pdf");
    file.headers.push_back({"ETag", etag});
    service.on("GET", api(base + "/file"), file);
  }
  std::size_t requestsTo(const std::string& path) const { return service.requestsTo(api(path)).size(); }
};

TEST_F(SyncOfflineTest, APdfIsDownloadedOnceThenAnswered304AndTheRestReadIncrementally) {
  storePaper(7, "p1");
  scriptPaper(7);
  test::await(store->addScope(OfflineScope::project("p1")));

  test::await(sync->refreshOfflineContent());
  EXPECT_EQ(requestsTo("/papers/7/file"), 1u);
  ASSERT_TRUE(test::await(store->documentPath(7)));
  // Read back through the store, because the file on disk is encrypted and its own bytes would not
  // match.
  EXPECT_EQ(test::await(store->readProtectedFile(*test::await(store->documentPath(7)))),
            QByteArray::fromStdString(kPdf));
  EXPECT_EQ(test::await(store->documentVersion(7)), 1);

  // Unchanged: no summary and no file request; annotations since the cursor.
  test::await(sync->refreshOfflineContent());
  // The summary was answered with 404, yet it is not asked for again: its marker is stored for a
  // missing summary too.
  EXPECT_EQ(requestsTo("/papers/7/summary"), 1u);
  EXPECT_EQ(requestsTo("/papers/7/file"), 1u);
  const auto annotationReads = service.requestsTo(api("/papers/7/annotations"));
  ASSERT_EQ(annotationReads.size(), 2u);
  // The first read has no cursor and asks for everything; its answer brought "c1", which the
  // second read sends back.
  EXPECT_EQ(annotationReads[0].query, "");
  EXPECT_EQ(annotationReads[1].query, "since=c1");

  // A new version the service answers 304 for: marked current, nothing sent.
  storePaper(7, "p1", {{"version", 2}});
  service.on("GET", api("/papers/7/file"), FixtureReply::bytes(304, "", "application/pdf"));
  test::await(sync->refreshOfflineContent());
  const auto files = service.requestsTo(api("/papers/7/file"));
  ASSERT_EQ(files.size(), 2u);
  // The request is made because version 2 differs from the stored 1, and it carries the ETag of
  // the stored copy, which is what allows a 304.
  EXPECT_EQ(files[1].header("If-None-Match"), "\"e1\"");
  EXPECT_EQ(test::await(store->documentVersion(7)), 2);
  // The 304 changed the recorded version only; the encrypted file from the first refresh is still
  // the single copy.
  EXPECT_EQ(offlineFiles().size(), 1);
}

TEST_F(SyncOfflineTest, TwoOverlappingRefreshesLeaveOneEncryptedCopy) {
  storePaper(7, "p1");
  scriptPaper(7);
  test::await(store->addScope(OfflineScope::project("p1")));

  auto first = sync->refreshOfflineContent();
  // Called before the first is awaited, so it joins the running refresh and causes one more pass
  // instead of a second refresh beside it.
  auto second = sync->refreshOfflineContent();
  test::await(std::move(first));
  test::await(std::move(second));

  EXPECT_EQ(offlineFiles().size(), 1);
  // The further pass finds version 1 already stored and stops before the download, so two calls
  // still make one file request.
  EXPECT_EQ(requestsTo("/papers/7/file"), 1u);
  EXPECT_TRUE(test::await(store->documentPath(7)));
}

TEST_F(SyncOfflineTest, AFolderScopeCoversItsSubfoldersOnlyAndRemovingScopesPrunes) {
  // Folder 1 holds 2, which holds 3, and folder 9 stands apart. The scope on folder 1 thus covers
  // {1, 2, 3}: it reaches paper 31 in folder 3 but not paper 91 in folder 9.
  storeFolder(1, std::nullopt, "p1");
  storeFolder(2, 1, "p1");
  storeFolder(3, 2, "p1");
  storeFolder(9, std::nullopt, "p1");
  storePaper(31, "p1", {{"folder_ids", {3}}});
  storePaper(91, "p1", {{"folder_ids", {9}}});
  // It names the same folder number as paper 31, but the refresh reads only records of the scope's
  // own project, so this paper is not even considered.
  storePaper(40, "p2", {{"folder_ids", {3}}});  // another project
  for (const qint64 id : {31, 91, 40}) scriptPaper(id);

  test::await(store->addScope(OfflineScope::folder("p1", 1)));
  // Paper 91 lies outside the folder scope and is kept by this scope alone, which is why it must
  // outlast the removal of the folder scope below.
  test::await(store->addScope(OfflineScope::paper("p1", 91)));
  test::await(store->addScope(OfflineScope::paper("p1", 555)));  // no such record: nothing happens
  test::await(sync->refreshOfflineContent());
  EXPECT_TRUE(test::await(store->documentPath(31)));
  EXPECT_TRUE(test::await(store->documentPath(91)));
  EXPECT_EQ(requestsTo("/papers/40/file"), 0u);

  // Removing the scope prunes straight away, without another refresh: nothing covers paper 31 any
  // longer, while paper 91 still has its own scope.
  test::await(sync->removeOfflineScope(OfflineScope::folder("p1", 1)));
  EXPECT_FALSE(test::await(store->documentPath(31)));
  EXPECT_TRUE(test::await(store->documentPath(91)));
  EXPECT_EQ(offlineFiles().size(), 1);
}

TEST_F(SyncOfflineTest, APaperWithoutItsFileOrSummaryLosesThemAtTheNextRefresh) {
  storePaper(7, "p1");
  scriptPaper(7);
  on("GET", "/papers/7/summary", 200, R"({"overview": "short"})");
  test::await(store->addScope(OfflineScope::project("p1")));
  test::await(sync->refreshOfflineContent());
  ASSERT_TRUE(test::await(store->record("summary", "7")));
  ASSERT_TRUE(test::await(store->documentPath(7)));

  // The higher version is needed for the summary: with an unchanged marker the refresh would not
  // ask for it, and the 404 scripted below would go unseen. The missing file needs no such change,
  // since has_file is checked before the version.
  storePaper(7, "p1", {{"has_file", false}, {"version", 2}});
  on("GET", "/papers/7/summary", 404, R"({"error": {"message": "none"}})");
  test::await(sync->refreshOfflineContent());
  EXPECT_FALSE(test::await(store->record("summary", "7")));
  EXPECT_FALSE(test::await(store->documentPath(7)));
  // Looks at the folder as well as the record, so an encrypted file left behind without a row
  // would be noticed.
  EXPECT_TRUE(offlineFiles().isEmpty());
}

struct RefusedDownload {
  const char* name;
  FixtureReply reply;
};

// GoogleTest prints parameters through this function, which it finds by the type's namespace;
// without it a failure would show the raw bytes of the reply.
void PrintTo(const RefusedDownload& refused, std::ostream* os) { *os << refused.name; }

// The full body is 20,021 bytes, the 21 of kPdf and 20,000 more. Cut after 10,000, it still starts
// like a real PDF, so only its early end gives it away.
FixtureReply cutAfter(std::size_t bytes) {
  FixtureReply reply = FixtureReply::bytes(200, kPdf + std::string(20'000, 'x'), "application/pdf");
  reply.headers.push_back({"ETag", "\"e2\""});
  reply.cutAfterBytes = bytes;
  return reply;
}

// Sends its body in pieces and drops the connection without ending it. The content type is set to
// PDF, so neither the type nor the first bytes reveal that the file is incomplete.
FixtureReply unterminated() {
  FixtureReply reply = FixtureReply::events({kPdf, std::string(20'000, 'y')}, FixtureReply::End::drop);
  reply.contentType = "application/pdf";
  reply.headers.push_back({"ETag", "\"e2\""});
  return reply;
}

class SyncOfflineRefusedDownload : public SyncOfflineTest,
                                   public ::testing::WithParamInterface<RefusedDownload> {};

// Neither a file that is no PDF nor half of one takes the stored copy's place,
// and its ETag is not kept, so the next refresh asks for the whole file again.
TEST_P(SyncOfflineRefusedDownload, LeavesTheStoredCopyAndItsETag) {
  storePaper(7, "p1");
  scriptPaper(7);
  test::await(store->addScope(OfflineScope::project("p1")));
  test::await(sync->refreshOfflineContent());
  const auto path = test::await(store->documentPath(7));
  ASSERT_TRUE(path);
  // Lists everything in the folder, not just finished copies, so a leftover of a broken download
  // shows too. Sorting by name makes the two lists comparable.
  const auto entries = [this] {
    return QDir(offlineFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  };
  const QStringList before = entries();

  // Without a new version the refresh would stop before the download, and the bad reply would
  // never be asked for.
  storePaper(7, "p1", {{"version", 2}});
  service.on("GET", api("/papers/7/file"), GetParam().reply);
  EXPECT_THROW(test::await(sync->refreshOfflineContent()), std::exception);
  EXPECT_EQ(test::await(store->documentPath(7)), path);
  EXPECT_EQ(test::await(store->documentVersion(7)), 1);
  // The two broken PDFs carry "e2", so finding "e1" here shows that the ETag of a refused download
  // was not taken over. Keeping it could bring a 304 for a file that was never stored.
  EXPECT_EQ(test::await(store->documentETag(7)), QStringLiteral("\"e1\""));
  EXPECT_EQ(test::await(store->readProtectedFile(*path)), QByteArray::fromStdString(kPdf));
  // Nothing of the download is left beside the copies.
  EXPECT_EQ(entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncOfflineRefusedDownload,
                         ::testing::Values(RefusedDownload{"not_a_pdf",
                                                           FixtureReply::bytes(200, "<html>", "text/html")},
                                           RefusedDownload{"cut_short", cutAfter(10'000)},
                                           RefusedDownload{"chunks_without_their_end", unterminated()}),
                         test::CaseName());

// One paper whose download fails stops neither the papers after it nor the
// other scopes; the refresh still reports the failure, and the next one
// tries that paper again.
TEST_F(SyncOfflineTest, AFailedPaperIsSkippedAndTheRestOfEveryScopeIsKept) {
  for (const qint64 id : {7, 8, 9}) storePaper(id, "p1");
  storePaper(20, "p2");
  for (const qint64 id : {7, 8, 9, 20}) scriptPaper(id);
  service.on("GET", api("/papers/7/file"), FixtureReply::json(503, R"({"error":{"message":"Busy"}})"));
  test::await(store->addScope(OfflineScope::project("p1")));
  test::await(store->addScope(OfflineScope::project("p2")));
  EXPECT_THROW(test::await(sync->refreshOfflineContent()), std::exception) << "the failure is told";
  EXPECT_FALSE(test::await(store->documentPath(7)));
  for (const qint64 id : {8, 9, 20}) EXPECT_TRUE(test::await(store->documentPath(id))) << id;

  scriptPaper(7);
  test::await(sync->refreshOfflineContent());
  EXPECT_TRUE(test::await(store->documentPath(7))) << "tried again at the next refresh";
  EXPECT_EQ(requestsTo("/papers/7/file"), 2u);
}

TEST(SyncFolderScopeClosure, TakesEveryDescendantAtAnyDepth) {
  const auto folder = [](Json json) { return shareJson(std::move(json)); };
  // Its parent 3 joins the closure only later in the first pass, so this folder is found in the
  // second. A single pass over the list would miss it.
  const QList<JsonPtr> folders = {folder({{"id", 4}, {"parent_id", 3}}),  // listed before its parent
                                  folder({{"id", 2}, {"parent_id", 1}}),
                                  folder({{"id", 3}, {"parent_id", 2}}),
                                  folder({{"id", 5}, {"parent_id", 9}}),
                                  folder({{"id", "6"}, {"parent_id", 1}}),
                                  folder({{"id", 7}})};
  // Folder 5 has a parent outside the closure, the id "6" is text and is passed over, and 7 has no
  // parent, so none of them is in the result.
  EXPECT_EQ(folderScopeClosure(folders, 1), (QSet<qint64>{1, 2, 3, 4}));
  // The root is kept even when no folder has that id, so papers that name folder 42 still match.
  EXPECT_EQ(folderScopeClosure(folders, 42), QSet<qint64>{42});
  EXPECT_EQ(folderScopeClosure({}, 7), QSet<qint64>{7});
}

}  // namespace
}  // namespace quorvel
