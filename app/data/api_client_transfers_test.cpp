/*
 * Runs client calls for annotations, papers, folders, imports, exports and downloads against a
 * scripted service, and checks both ends: the request that arrived and the value or exception that
 * came back. A test registers its replies on `service` first, since the request goes out while
 * test::await runs the coroutine, and reads the recorded requests afterwards. Table-driven suites
 * put a reply and its expected outcome in one struct, so a new case is usually a new row. The
 * import tests also read real files from a temporary directory, and the download tests compare the
 * copy on disk with what the service sent.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "damaged_file.h"
#include "data/api_client.h"
#include "data/api_client_download.h"
#include "data/store/protected_file_cipher.h"
#include "data/store/protected_file_reader.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/paper.h"
#include "service_test_fixture.h"

namespace quorvel {
namespace {

using test::failureOf;
using test::FixtureReply;
using test::ServiceTest;
using ::testing::ElementsAre;

using ApiClientTransfers = ServiceTest;

// One client call and the exact request it must produce. The call is a function of the client
// because the table is built without a fixture, while the client belongs to the running test.
// `target` is compared with its query and percent-encoding, and `body` as text, so member order
// counts. `answer` only has to be acceptable to the call: the conflict case needs "[]" because its
// result is a list.
struct CallCase {
  const char* name;
  std::function<QCoro::Task<>(ApiClient&)> call;
  std::string method;
  std::string target;  // without "/api/v1"
  std::string body;
  std::string idempotencyKey;
  std::string answer = "{}";
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// output instead of the raw bytes of the struct.
void PrintTo(const CallCase& call, std::ostream* os) { *os << call.name; }

class ApiClientCalls : public ServiceTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ApiClientCalls, SendTheirRequest) {
  // The reply is registered for api("*") and not for the expected target, so that a wrong path
  // shows up in the target comparison below.
  service.on(GetParam().method, api("*"), FixtureReply::json(200, GetParam().answer));
  test::await(GetParam().call(client));
  const auto request = service.lastRequest();
  EXPECT_EQ(request.method, GetParam().method);
  EXPECT_EQ(request.target, api(GetParam().target));
  EXPECT_EQ(request.body, GetParam().body);
  EXPECT_EQ(request.header("idempotency-key"), GetParam().idempotencyKey);
}

// Gives calls with different result types the one Task<> signature that CallCase::call stores. The
// task is taken by value so that it lives in this coroutine's frame; a reference would dangle once
// the calling lambda has returned. An exception from the call still passes through the co_await to
// the test.
template <class T>
QCoro::Task<> dropResult(QCoro::Task<T> task) {
  co_await std::move(task);
}

// An empty expected key means that the header reads as empty, which holds here for the GET and
// DELETE calls and for the conflict POST. Of these calls only the sync carries a key.
INSTANTIATE_TEST_SUITE_P(
    Calls, ApiClientCalls,
    ::testing::Values(
        CallCase{"ListAnnotations", [](ApiClient& c) { return dropResult(c.listAnnotations(12)); }, "GET",
                 "/papers/12/annotations", "", ""},
        CallCase{"ListAnnotationsSince",
                 [](ApiClient& c) {
                   // The colons of the timestamp have to arrive as %3A in the query, while its
                   // hyphens stay as they are.
                   return dropResult(c.listAnnotations(12, QStringLiteral("2026-01-05T09:00:00Z")));
                 },
                 "GET", "/papers/12/annotations?since=2026-01-05T09%3A00%3A00Z", "", ""},
        CallCase{"SyncAnnotations",
                 [](ApiClient& c) {
                   // Two operations travel in one request, in the order given. The single
                   // idempotency key is built with c1, the client_id of the first operation; c2
                   // appears only in the body.
                   return dropResult(
                       c.syncAnnotations(3, {Json::parse(R"({"op":"create","client_id":"c1"})"),
                                             Json::parse(R"({"op":"delete","client_id":"c2"})")}));
                 },
                 "POST", "/papers/3/annotations/sync",
                 R"({"ops":[{"op":"create","client_id":"c1"},{"op":"delete","client_id":"c2"}]})",
                 "mobile-annotation-c1"},
        CallCase{
            "ResolveConflictInUtc",
            [](ApiClient& c) {
              // 09:30 at an offset of 7200 seconds is 07:30 in UTC, which is what edited_at must
              // say, with milliseconds and a Z. The slash in the id "a/1" must arrive as %2F, or
              // it would split the path into one more segment.
              const QDateTime local(QDate(2026, 1, 5), QTime(9, 30), Qt::OffsetFromUTC, 7200);
              return dropResult(c.resolveAnnotationConflict(QStringLiteral("a/1"), QStringLiteral("c9"),
                                                            Json::parse(R"({"body":"x"})"), local,
                                                            QStringLiteral("mine")));
            },
            "POST", "/annotations/a%2F1/conflict",
            R"({"strategy":"mine","data":{"body":"x"},"client_id":"c9","edited_at":"2026-01-05T07:30:00.000Z"})",
            "", "[]"},
        CallCase{"Changes", [](ApiClient& c) { return dropResult(c.changes(41)); }, "GET",
                 "/sync/changes?since=41&limit=500", "", ""},
        CallCase{"UnregisterPushDevice",
                 [](ApiClient& c) { return c.unregisterPushDevice(QStringLiteral("dev 1")); }, "DELETE",
                 "/me/push-devices/dev%201", "", ""}),
    test::CaseName());

TEST_F(ApiClientTransfers, SyncAnnotationsNeedsAnOperation) {
  EXPECT_THROW(test::await(client.syncAnnotations(3, {})), std::invalid_argument);
  // The exception alone would not show when the empty list was refused; the count of zero shows
  // that it happened before any request went out.
  EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(ApiClientTransfers, AnUnchangedFileKeepsTheCachedCopy) {
  const std::string pdf = "%PDF-1.7\nfirst version";
  // The replies are used in order: the first request gets the file with its ETag, the second a 304
  // without a body.
  service.onSequence(
      "GET", api("/papers/5/file"),
      {FixtureReply{200, {{"ETag", "\"v1\""}}, "application/pdf", pdf}, FixtureReply::text(304, "")});

  auto first = test::await(client.downloadPaperIfChanged(5));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->bytes, QByteArray::fromStdString(pdf));
  ASSERT_EQ(first->etag, QStringLiteral("\"v1\""));
  QByteArray cached = first->bytes;

  // The ETag goes back exactly as it came, quotes included, since the quotes are part of the
  // value.
  auto second = test::await(client.downloadPaperIfChanged(5, first->etag));
  EXPECT_FALSE(second.has_value());
  // Follows the rule a caller has to keep: replace the cached bytes only when a value came back.
  // An empty optional means that the old copy is still current, not that the file is empty.
  if (second) cached = second->bytes;
  EXPECT_EQ(cached, QByteArray::fromStdString(pdf));
  const auto requests = service.requestsTo(api("/papers/5/file"));
  ASSERT_EQ(requests.size(), 2u);
  // Without a known ETag the header must be missing altogether, so the check is for its absence
  // and not for an empty value. The size check above guards both index accesses.
  EXPECT_FALSE(requests[0].hasHeader("if-none-match"));
  EXPECT_EQ(requests[1].header("if-none-match"), "\"v1\"");
}

// A reply to the file request and whether the client may take it. In accepted cases the reply's
// body is also the expected download.
struct PdfCase {
  const char* name;
  FixtureReply reply;
  bool accepted;
};

class ApiClientPdfCheck : public ServiceTest, public ::testing::WithParamInterface<PdfCase> {};

TEST_P(ApiClientPdfCheck, AcceptsOnlyAPdf) {
  // An accepted case uses this reply twice, once for each of the two download calls.
  service.on("GET", api("/papers/9/file"), GetParam().reply);
  if (GetParam().accepted) {
    const auto download = test::await(client.downloadPaperIfChanged(9));
    ASSERT_TRUE(download.has_value());
    EXPECT_EQ(download->bytes, QByteArray::fromStdString(GetParam().reply.body));
    // The accepted replies carry no ETag, and that must come out as an absent value, not as an
    // empty string.
    EXPECT_EQ(download->etag, std::nullopt);
    EXPECT_EQ(test::await(client.downloadPaperBytes(9)), QByteArray::fromStdString(GetParam().reply.body));
  } else {
    try {
      test::await(client.downloadPaperIfChanged(9));
      ADD_FAILURE() << "a file that is not a PDF was accepted";
    } catch (const ApiException& error) {
      EXPECT_EQ(error.message(), QStringLiteral("The downloaded file is not a PDF"));
      // The service did answer with 200, but the refusal comes from the client's own look at the
      // bytes, so the exception carries no status code.
      EXPECT_EQ(error.statusCode(), std::nullopt);
    }
  }
}

// The cases sit on both sides of the limit: the five bytes "%PDF-" are enough on their own, while
// the four bytes "%PDF" are refused although the content type says PDF. The larger body has bytes
// that are not valid UTF-8, which must come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ApiClientPdfCheck,
    ::testing::Values(
        PdfCase{"ExactlyTheSignature", FixtureReply::bytes(200, "%PDF-", "application/pdf"), true},
        PdfCase{"LargerPdf", FixtureReply::bytes(200, "%PDF-1.4\n%\xe2\xe3\xcf\xd3", "application/pdf"),
                true},
        PdfCase{"HtmlPage", FixtureReply::text(200, "<html>Sign in</html>", "text/html"), false},
        PdfCase{"TooShort", FixtureReply::bytes(200, "%PDF", "application/pdf"), false},
        PdfCase{"Empty", FixtureReply::bytes(200, "", "application/pdf"), false}),
    test::CaseName());

// The bodies served in order, and what the client must make of them. Each case scripts one page
// more than the client should request, so reading too far changes `count`, `lastId` and
// `requestedPages` instead of going unnoticed.
struct PagingCase {
  const char* name;
  std::vector<std::string> pages;
  std::vector<std::string> requestedPages;
  qsizetype count;
  qint64 lastId;
};

class ApiClientListPapers : public ServiceTest, public ::testing::WithParamInterface<PagingCase> {};

// A page of `count` papers with ids from `first`, and the given total members.
// (Built by appending: at -O3, g++ 12 takes `"literal" + std::string` for a
// copy of unbounded size and stops on a false -Wstringop-overflow.)
std::string page(int first, int count, const std::string& totals) {
  // `totals` is pasted in right after the array, so it must be empty or begin with a comma. For
  // example, page(1, 2, "") gives {"papers":[{"id":1},{"id":2}]}, and a count of 0 gives an empty
  // array.
  std::string out(R"({"papers":[)");
  for (int id = first; id < first + count; ++id) {
    if (id != first) out += ',';
    out.append(R"({"id":)").append(std::to_string(id)).append("}");
  }
  out.append("]").append(totals).append("}");
  return out;
}

TEST_P(ApiClientListPapers, FollowsTheTotalAndStopsOnAnEmptyPage) {
  std::vector<FixtureReply> replies;
  for (const auto& body : GetParam().pages) replies.push_back(FixtureReply::json(200, body));
  service.onSequence("GET", api("/papers"), replies);

  const auto papers = test::await(client.listPapers(QStringLiteral("p1")));
  // This has to be an ASSERT: last() below must not be called on an empty list.
  ASSERT_EQ(papers.size(), GetParam().count);
  EXPECT_EQ(papers.last().id(), GetParam().lastId);
  std::vector<std::string> requested;
  for (const auto& request : service.requestsTo(api("/papers"))) {
    // at(0) throws when a request has no page parameter, which fails the test instead of reading
    // past the end. Comparing whole vectors below also catches a parameter that was sent twice.
    requested.push_back(request.paramValues("page").at(0));
    EXPECT_EQ(request.paramValues("page_size"), std::vector<std::string>{"100"});
    EXPECT_EQ(request.paramValues("project_id"), std::vector<std::string>{"p1"});
  }
  EXPECT_EQ(requested, GetParam().requestedPages);
}

// Holds two totals that disagree. Going by the top-level 1, the client would stop after the first
// hundred papers; three requested pages show that pagination.total is the one that counts.
const std::string total250 = R"(,"pagination":{"total":250},"total":1)";

INSTANTIATE_TEST_SUITE_P(
    Pages, ApiClientListPapers,
    ::testing::Values(PagingCase{"ThreePagesOfATotal",
                                 {page(1, 100, total250), page(101, 100, total250), page(201, 50, total250),
                                  page(251, 1, "")},
                                 {"1", "2", "3"},
                                 250,
                                 250},
                      PagingCase{"NoTotalStopsAfterOnePage", {page(1, 2, ""), page(3, 1, "")}, {"1"}, 2, 2},
                      PagingCase{
                          "TopLevelTotalAsReal",
                          {page(1, 1, R"(,"total":2.9)"), page(2, 1, R"(,"total":2.9)"), page(9, 1, "")},
                          {"1", "2"},
                          2,
                          2},
                      PagingCase{"EmptyPageStops",
                                 {page(1, 1, R"(,"total":10)"), page(1, 0, R"(,"total":10)"), page(7, 1, "")},
                                 {"1", "2"},
                                 1,
                                 1}),
    test::CaseName());

TEST_F(ApiClientTransfers, ListPapersRefusesPapersThatAreNotObjects) {
  // The first entry is a valid paper, so this shows that one wrong entry fails the whole call and
  // no shortened list is returned.
  service.on("GET", api("/papers"), FixtureReply::json(200, R"({"papers":[{"id":1},"two"]})"));
  EXPECT_THROW(test::await(client.listPapers(QStringLiteral("p1"))), JsonTypeError);
}

// Answers the two import routes with different ids, 77 for import and 78 for upload, so the id of
// the returned paper already tells which route the client chose.
class ApiClientImport : public ServiceTest {
 protected:
  void SetUp() override {
    service.on("POST", api("/projects/p1/papers/import"),
               FixtureReply::json(201, R"({"id":77,"title":"T"})"));
    service.on("POST", api("/projects/p1/papers/upload"), FixtureReply::json(201, R"({"id":78})"));
  }

  // Removed together with its files when the fixture is destroyed.
  QTemporaryDir dir;
};

TEST_F(ApiClientImport, WithoutAFileSendsJson) {
  const Paper paper = test::await(client.importPaper(QStringLiteral("p1"), QStringLiteral("10.1/x"), 7,
                                                     std::nullopt, std::nullopt, QStringLiteral("key-1")));
  EXPECT_EQ(paper.id(), 77);
  const auto request = service.lastRequest();
  EXPECT_EQ(request.path, api("/projects/p1/papers/import"));
  // The single folder id is sent as an array with one element, because the service takes a list.
  EXPECT_EQ(request.body, R"({"input":"10.1/x","folder_ids":[7]})");
  EXPECT_EQ(request.header("idempotency-key"), "key-1");
}

TEST_F(ApiClientImport, BytesWithoutInputGoToUpload) {
  // The path names a file that does not exist and the call still succeeds, so the given bytes win
  // over the path and the disk is not read. The part is therefore called "paper.pdf" and not
  // "file.pdf". The empty input selects the upload route and leaves no "input" part.
  const Paper paper = test::await(
      client.importPaper(QStringLiteral("p1"), QString(), std::nullopt, QStringLiteral("/no/such/file.pdf"),
                         QByteArray("%PDF-1.7 b"), QStringLiteral("queued-capture-2")));
  EXPECT_EQ(paper.id(), 78);
  const auto request = service.lastRequest();
  EXPECT_EQ(request.path, api("/projects/p1/papers/upload"));
  EXPECT_EQ(request.header("idempotency-key"), "queued-capture-2");
  ASSERT_EQ(request.parts.size(), 1u);
  EXPECT_EQ(request.parts[0].name, "file");
  EXPECT_EQ(request.parts[0].filename, "paper.pdf");
  EXPECT_EQ(request.parts[0].content, "%PDF-1.7 b");
}

TEST_F(ApiClientImport, AFileIsStreamedFromDiskWithProgress) {
  const QString path = dir.filePath(QStringLiteral("Smith 2024 \"draft\".pdf"));
  // 4 << 20 is 4 MiB, large enough for progress to be reported more than once. The fixed seed
  // makes the content the same in every run.
  QByteArray content(4 << 20, Qt::Uninitialized);
  QRandomGenerator generator(7);
  // fillRange counts in 32-bit values, hence the division by 4: 4,194,304 bytes are 1,048,576
  // values with no rest.
  generator.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
  {
    // The file lives in its own block so that it is flushed and closed before the upload reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QList<std::pair<qint64, qint64>> progress;
  test::await(client.importPaper(QStringLiteral("p1"), QStringLiteral("10.1/x"), 7, path, std::nullopt,
                                 QStringLiteral("key-3"), [&](qint64 sent, qint64 total) {
                                   progress.append({sent, total});
                                 }));

  const auto request = service.lastRequest();
  EXPECT_EQ(request.path, api("/projects/p1/papers/import"));
  ASSERT_EQ(request.parts.size(), 3u);
  EXPECT_EQ(request.parts[0].name, "input");
  EXPECT_EQ(request.parts[0].content, "10.1/x");
  EXPECT_EQ(request.parts[1].name, "folder_ids");
  EXPECT_EQ(request.parts[1].content, "7");
  EXPECT_EQ(request.parts[2].name, "file");
  // The quote in the name cannot end the header parameter.
  EXPECT_EQ(request.parts[2].filename, "Smith 2024 %22draft%22.pdf");
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 4 MiB values on failure.
  EXPECT_TRUE(request.parts[2].content == content.toStdString()) << "the file arrived changed";

  ASSERT_GE(progress.size(), 2);
  // Equal neighbours are allowed; the count of sent bytes just must not go back.
  for (qsizetype i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
  // The total covers the whole multipart body, with its boundaries, part headers and the two small
  // fields, so it must be larger than the file alone.
  EXPECT_GT(progress.last().second, content.size());
  EXPECT_EQ(progress.last().first, progress.last().second);
}

TEST_F(ApiClientImport, AMissingFileFailsBeforeAnythingIsSent) {
  try {
    test::await(client.importPaper(QStringLiteral("p1"), QString(), std::nullopt,
                                   dir.filePath(QStringLiteral("gone.pdf")), std::nullopt,
                                   QStringLiteral("k")));
    ADD_FAILURE() << "a missing file was uploaded";
  } catch (const ApiException& error) {
    // The message names only the file and not its directory.
    EXPECT_EQ(error.message(), QStringLiteral("Quorvel could not read the file “gone.pdf”."));
  }
  EXPECT_EQ(service.requestCount(), 0u);
}

// A body read from a device as it is sent (a protected copy decrypted on the
// way out): what the device gives arrives whole; a device that fails part-way
// fails the upload, and the service never receives a complete body.
TEST_F(ApiClientImport, ADeviceBodyArrivesAsReadAndOneThatFailsFailsTheUpload) {
  // The key and the name must be the same for sealing and for reading, so both lambdas below
  // capture these two values.
  const QByteArray key(ProtectedFileCipher::kKeyBytes, '\x17');
  const QByteArray name("queued-capture-9.enc");
  // The text is longer than five chunks and ends in a partial one, so the reader has to work
  // across chunk borders and cope with a short end.
  QByteArray plain = "%PDF-1.7\n" + QByteArray(5 * ProtectedFileReader::kChunkBytes + 123, 'x');
  const QString path = dir.filePath(QString::fromLatin1(name));
  const auto seal = [&] {
    QFile file(path);
    // An ASSERT inside a lambda leaves only the lambda. If this open failed, the test would be
    // marked as failed but would still run on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ProtectedFileCipher::seal(plain, key, name));
  };
  // Makes a fresh reader for an upload, since a device that has been read cannot serve the next
  // one from its start. A null result tells the client that the body cannot be read, which the
  // last part of this test relies on.
  const MultipartForm::OpenDevice open = [&]() -> std::unique_ptr<QIODevice> {
    auto reader = std::make_unique<ProtectedFileReader>(path, key, name);
    if (!reader->open(QIODevice::ReadOnly)) return nullptr;
    return reader;
  };
  const auto upload = [&] {
    return client.importPaper(QStringLiteral("p1"), QString(), std::nullopt, std::nullopt, UploadBody(open),
                              QStringLiteral("queued-capture-9"));
  };

  seal();
  EXPECT_EQ(test::await(upload()).id(), 78);
  auto request = service.lastRequest();
  ASSERT_EQ(request.parts.size(), 1u);
  EXPECT_EQ(request.parts[0].filename, "paper.pdf");
  EXPECT_TRUE(request.parts[0].content == plain.toStdString()) << "the plaintext arrived changed";

  // Changed after its check: the reader fails before its last chunk.
  ASSERT_TRUE(test::flipByteAt(path, QFileInfo(path).size() / 2));
  // The broken upload may or may not be recorded by the service, so the test remembers the count
  // and looks only at what came after it.
  const std::size_t before = service.requestsTo(api("/projects/p1/papers/upload")).size();
  EXPECT_ANY_THROW(test::await(upload()));
  const auto uploads = service.requestsTo(api("/projects/p1/papers/upload"));
  // The loop may run zero times, which is fine: no recorded request also means that no complete
  // body arrived.
  for (std::size_t i = before; i < uploads.size(); ++i) {
    EXPECT_FALSE(uploads[i].bodyRead && !uploads[i].parts.empty()) << "a complete body reached the service";
  }

  // A device that cannot be opened sends nothing.
  QFile::remove(path);
  // With the file removed, `open` returns null. The failure must then come before a request is
  // made, so the count stays the same.
  const std::size_t count = service.requestCount();
  try {
    test::await(upload());
    ADD_FAILURE() << "an unreadable body was uploaded";
  } catch (const ApiException& error) {
    // A device body has no path to take a name from, so the message uses the same "paper.pdf" that
    // the upload part is given.
    EXPECT_EQ(error.message(), QStringLiteral("Quorvel could not read the file “paper.pdf”."));
  }
  EXPECT_EQ(service.requestCount(), count);
}

TEST_F(ApiClientTransfers, PostForFileGivesTheBytesAndASafeName) {
  service.on("POST", api("/projects/p1/citations/export"),
             FixtureReply{200,
                          {{"Content-Disposition", "attachment; filename*=UTF-8''..%2Fcaf%C3%A9.bib"},
                           {"X-Count", "2"}},
                          "application/x-bibtex",
                          "@article{a}"});
  const ApiFile file = test::await(client.postForFile(QStringLiteral("/projects/p1/citations/export"),
                                                      Json::parse(R"({"style":"bibtex"})")));
  EXPECT_EQ(file.bytes, QByteArray("@article{a}"));
  // The header's name decodes to "../café.bib". Only the last path segment may remain, so that
  // saving under this name cannot leave the chosen directory.
  EXPECT_EQ(file.filename(), QStringLiteral("café.bib"));
  // Sent as X-Count and looked up in lower case: the spelling of a header name must not matter.
  EXPECT_EQ(file.headers.value("x-count"), QStringLiteral("2"));
  EXPECT_EQ(file.headers.value("content-type"), QStringLiteral("application/x-bibtex"));
  EXPECT_EQ(service.lastRequest().body, R"({"style":"bibtex"})");
}

TEST_F(ApiClientTransfers, SummaryIsAbsentOnlyForNotFound) {
  service.on("GET", api("/papers/1/summary"), FixtureReply::json(200, R"({"overview":"O","is_stale":true})"));
  service.on("GET", api("/papers/2/summary"), FixtureReply::json(404, R"({"detail":"No summary."})"));
  service.on("GET", api("/papers/3/summary"), FixtureReply::json(500, "{}"));

  const auto summary = test::await(client.getSummary(1));
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->overview(), QStringLiteral("O"));
  EXPECT_TRUE(summary->isStale());
  // A 404 means that the paper has no summary and is a normal result. The 500 below must stay an
  // error, or an outage would look like a missing summary.
  EXPECT_FALSE(test::await(client.getSummary(2)).has_value());
  EXPECT_EQ(failureOf(client.getSummary(3)).statusCode(), 500);
}

TEST_F(ApiClientTransfers, FoldersAndConflictsAreListsOfObjects) {
  service.on("GET", api("/projects/p1/folders/tree"),
             FixtureReply::json(200, R"([{"id":1,"name":"A","children":[{"id":2,"name":"B"}]}])"));
  service.on("GET", api("/projects/p2/folders/tree"), FixtureReply::json(200, R"([{"id":1},3])"));
  service.on("POST", api("/annotations/a1/conflict"),
             FixtureReply::json(200, R"([{"id":"a1","version":4}])"));

  const auto folders = test::await(client.listFolders(QStringLiteral("p1")));
  ASSERT_EQ(folders.size(), 1);
  EXPECT_EQ(folders[0].name(), QStringLiteral("A"));
  ASSERT_EQ(folders[0].children().size(), 1);
  EXPECT_EQ(folders[0].children()[0].id(), 2);
  // The 3 beside a valid folder fails the whole list, just as a wrong entry does for papers.
  EXPECT_THROW(test::await(client.listFolders(QStringLiteral("p2"))), JsonTypeError);

  const auto resolved = test::await(
      client.resolveAnnotationConflict(QStringLiteral("a1"), QStringLiteral("c1"), Json::object(),
                                       QDateTime::currentDateTimeUtc(), QStringLiteral("theirs")));
  EXPECT_THAT(resolved, ElementsAre(Json::parse(R"({"id":"a1","version":4})")));
}

TEST_F(ApiClientTransfers, FoldersAndConflictsOfNullAreEmpty) {
  service.on("GET", api("/projects/p1/folders/tree"), FixtureReply::json(200, "null"));
  service.on("POST", api("/annotations/a1/conflict"), FixtureReply::json(200, "null"));
  // A JSON null counts as an empty list here and is not a type error, unlike an entry of the wrong
  // type inside a list.
  EXPECT_TRUE(test::await(client.listFolders(QStringLiteral("p1"))).isEmpty());
  EXPECT_TRUE(
      test::await(client.resolveAnnotationConflict(QStringLiteral("a1"), QStringLiteral("c1"), Json::object(),
                                                   QDateTime::currentDateTimeUtc(), QStringLiteral("theirs")))
          .isEmpty());
}

// Puts a known copy on disk before the test, so that a download can be seen to replace it or leave
// it alone. The file is closed when the constructor ends, before a download starts.
class ApiClientFileDownload : public ServiceTest {
 protected:
  ApiClientFileDownload() : target(_dir.filePath(QStringLiteral("paper.pdf"))) {
    QFile file(target);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 the copy on disk");
  }

  [[nodiscard]] QByteArray onDisk() const {
    QFile file(target);
    // An unreadable file gives "missing", which matches neither expected content, so a deleted
    // copy fails the comparison with a readable text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
  }

 private:
  // Must stay declared before `target`: members are initialised in the order of declaration, and
  // the path of `target` is taken from this directory.
  QTemporaryDir _dir;

 protected:
  const QString target;
};

TEST_F(ApiClientFileDownload, StreamsTheWholeFileToDiskWithItsETag) {
  // A few megabytes in many chunks, none of it held whole by the client.
  std::string pdf = "%PDF-1.7\n";
  while (pdf.size() < 3'000'000) pdf += std::to_string(pdf.size()) + ' ';
  // Sent without a length, so its end marker is what shows it whole.
  pdf += "\n%%EOF\n";
  std::vector<std::string> chunks;
  // 64 KiB at a time cuts the text of about 3,000,000 bytes into 46 chunks. substr shortens the
  // last one by itself.
  for (std::size_t at = 0; at < pdf.size(); at += 64 * 1024) chunks.push_back(pdf.substr(at, 64 * 1024));
  auto reply = FixtureReply::events(chunks, FixtureReply::End::complete);
  // Has to be set after events(), which builds the chunked reply; here its body stands for a PDF.
  reply.contentType = "application/pdf";
  reply.headers.emplace_back("ETag", "\"v2\"");
  service.on("GET", api("/papers/7/file"), reply);

  const auto saved = test::await(downloadPaperToFileIfChanged(client, 7, QStringLiteral("\"v1\""), target));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->size, qint64(pdf.size()));
  EXPECT_EQ(saved->etag, QStringLiteral("\"v2\""));
  EXPECT_EQ(onDisk(), QByteArray::fromStdString(pdf));
  EXPECT_EQ(service.lastRequest().header("if-none-match"), "\"v1\"");
}

// A reply that must not touch the copy on disk, and how the call has to end. FailureKind::unknown
// stands for the plain ApiException about a body that is not a PDF, which has no kind of its own.
struct KeptCase {
  const char* name;
  FixtureReply reply;
  std::optional<FailureKind> failure;  // absent: answered 304
};

void PrintTo(const KeptCase& kept, std::ostream* os) { *os << kept.name; }

class ApiClientFileKept : public ApiClientFileDownload, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(ApiClientFileKept, LeavesTheFileOnDiskAsItWas) {
  service.on("GET", api("/papers/7/file"), GetParam().reply);
  auto task = downloadPaperToFileIfChanged(client, 7, QStringLiteral("\"v1\""), target);
  if (GetParam().failure) {
    try {
      (void)test::await(std::move(task));
      ADD_FAILURE() << "the download did not fail";
    } catch (const RequestFailure& failure) {
      EXPECT_EQ(failure.kind(), *GetParam().failure);
    } catch (const ApiException& error) {
      EXPECT_EQ(*GetParam().failure, FailureKind::unknown);
      EXPECT_EQ(error.message(), QStringLiteral("The downloaded file is not a PDF"));
    }
  } else {
    EXPECT_EQ(test::await(std::move(task)), std::nullopt);
  }
  EXPECT_EQ(onDisk(), QByteArray("%PDF-1.4 the copy on disk"));
  // Lists the whole directory, because a temporary file left after a failed download would not
  // show in the content of `target`.
  EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files), QStringList{QStringLiteral("paper.pdf")})
      << "no partial file is left beside it";
}

// Qt does not always report a connection closed before the announced length
// as an error; the length decides.
TEST(DownloadLength, ABodyShorterThanItsAnnouncedLengthIsCutShort) {
  struct Case {
    const char* length;  // nullptr: not announced
    qint64 size;
    bool cut;
  };
  // 10,000 of 20,000 announced bytes are cut short, all 20,000 are not. " 100 " is read as 100
  // despite its spaces, "junk" counts as not announced, and 20 bytes against an announced 10 are
  // not short.
  const Case cases[] = {
      {nullptr, 10, false}, {"20000", 10'000, true}, {"20000", 20'000, false},
      {" 100 ", 50, true},  {"junk", 10, false},     {"10", 20, false},
  };
  for (const Case& c : cases) {
    QList<std::pair<QByteArray, QByteArray>> raw;
    if (c.length != nullptr) raw.append({QByteArrayLiteral("Content-Length"), QByteArray(c.length)});
    EXPECT_EQ(shorterThanAnnounced(ResponseHeaders(raw), c.size), c.cut)
        << (c.length ? c.length : "none") << " / " << c.size;
  }
}

// Starts with a valid signature, so that the failure comes from the missing bytes and not from the
// PDF check. The body has 100,009 bytes, of which 50,000 are sent.
FixtureReply cutPdf() {
  auto reply = FixtureReply::bytes(200, "%PDF-1.7 " + std::string(100'000, 'x'), "application/pdf");
  reply.cutAfterBytes = 50'000;
  return reply;
}

// A chunked body has no announced length to compare with, so the dropped connection itself must
// make this download fail.
FixtureReply unterminatedPdf() {
  auto reply = FixtureReply::events({"%PDF-1.7 ", std::string(50'000, 'x')}, FixtureReply::End::drop);
  reply.contentType = "application/pdf";
  return reply;
}

// Only the first row is a success without a file; in the others the download ends in an error,
// from the connection, from the content or from the status.
INSTANTIATE_TEST_SUITE_P(
    Answers, ApiClientFileKept,
    ::testing::Values(KeptCase{"Unchanged", FixtureReply::bytes(304, "", "application/pdf"), std::nullopt},
                      KeptCase{"CutShort", cutPdf(), FailureKind::connectionError},
                      KeptCase{"ChunksNeverEnded", unterminatedPdf(), FailureKind::connectionError},
                      KeptCase{"NotAPdf", FixtureReply::text(200, "<html>sign in</html>", "text/html"),
                               FailureKind::unknown},
                      KeptCase{"Refused", FixtureReply::json(500, R"({"message":"down"})"),
                               FailureKind::badResponse}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
