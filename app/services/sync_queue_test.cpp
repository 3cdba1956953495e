/*
 * Runs the queueing and conflict operations of the sync service against a real local store and a
 * scripted service. Fixtures begin without a connection, so a queued row stays in the outbox where
 * its id, payload and local copy can be read. Tests that need a send register a reply, go online
 * and then look at the requests and at what is left in the store. Two parameterised suites cover
 * row shapes and capture checks, and a derived fixture at the end covers conflicts.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <set>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

#include "damaged_file.h"
#include "data/api_exception.h"
#include "json_fixture.h"
#include "models/annotation_mark.h"
#include "models/offline_scope.h"
#include "models/queued_write.h"
#include "services/note_outbox.h"
#include "services/sync_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

using test::json;

// Collects names only, in sorted order, so a row's shape can be compared without its generated ids
// and times.
std::set<std::string> payloadKeysOf(const Json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// The service handle and the helpers are public because the lambdas in the row shape table call
// them from outside the class.
class SyncQueueTest : public test::SyncTest {
 public:
  using test::SyncTest::sync;

 protected:
  // The base set-up has to run first, since goOffline already uses the service it provides.
  void SetUp() override {
    SyncTest::SetUp();
    goOffline();
  }
  void goOffline() {
    // The callback answers whether the connection is missing, so true means offline.
    sync->setNoConnectionCheck([] { return true; });
  }
  void goOnline() {
    sync->setNoConnectionCheck([] { return false; });
  }

  QList<QueuedWrite> rows() { return test::await(store->outbox()); }
  // A missing record becomes a null Json, which is what the is_null checks after a delete rely on.
  Json record(const QString& kind, const QString& id) {
    JsonPtr stored = test::await(store->record(kind, id));
    return stored ? *stored : Json();
  }

 public:
  // A mark the service already knows, stored as the reader keeps it.
  AnnotationMark storedMark() {
    // The ids differ on purpose: a-1 is the service's id and c-1 the client id, so a test can tell
    // which one a row carries. Version 3 reappears as base_version.
    const Json mark =
        json(R"({"id": "a-1", "client_id": "c-1", "paper_id": 4, "project_id": "p1", "version": 3,
                            "body": "server"})");
    test::await(store->upsertRecord("annotation", "a-1", mark));
    return AnnotationMark::fromJson(mark);
  }
  // Opening for writing truncates, so a name can be reused within a test. The file closes on
  // return, before the path is handed to a capture.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(supportFolder()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }
  template <class Error, class Call>
  QString failureText(Call&& call) {
    try {
      call();
    } catch (const Error& error) {
      if constexpr (std::is_same_v<Error, ApiException>) {
        return error.message();
      } else {
        return QString::fromUtf8(error.what());
      }
    }
    return QStringLiteral("<none>");
  }
  // Captures into project p1. A false result means that nothing was queued, while refusals arrive
  // as exceptions.
  bool capture(const QString& input, std::optional<QString> path, SyncService::CaptureOptions options = {},
               std::optional<qint64> folderId = std::nullopt) {
    PendingCapture pending{input, std::move(path)};
    return test::await(sync->queueCapture(pending, folderId, "p1", std::move(options)));
  }

 protected:
};

// The row each queue operation leaves, with no connection.
struct RowShapeCase {
  // The name becomes part of the test name, and the prefix excludes the generated id that follows
  // it.
  const char* name;
  // Takes the fixture as an argument because the table is built before a fixture exists.
  std::function<void(SyncQueueTest&)> queue;
  const char* idPrefix;
  const char* kind;
  std::set<std::string> keys;
};

// Gets the offline set-up from SyncQueueTest and adds only the parameter.
class SyncQueueRowShapes : public SyncQueueTest, public ::testing::WithParamInterface<RowShapeCase> {};

// Runs one operation and expects exactly one untouched row: no attempts, no error, and just the
// payload keys listed.
TEST_P(SyncQueueRowShapes, StoreTheirRow) {
  const auto& c = GetParam();
  c.queue(*this);
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  const QueuedWrite& write = writes[0];
  EXPECT_TRUE(write.id.startsWith(c.idPrefix)) << write.id.toStdString();
  // 36 is the length of a UUID written with its dashes. The prefix alone would not be enough,
  // since "annotation-edit-" also starts with "annotation-"; the length separates them, 11 + 36 =
  // 47 against 16 + 36 = 52.
  EXPECT_EQ(write.id.size(), QString(c.idPrefix).size() + 36);
  EXPECT_EQ(write.kind, c.kind);
  EXPECT_EQ(write.attempts, 0);
  EXPECT_FALSE(write.lastError);
  EXPECT_EQ(payloadKeysOf(write.payload), c.keys);
}

// Optional values that were not given leave no key behind, not a null: the write with a query but
// no body has no "body", and a text capture has only "input".
const std::vector<RowShapeCase> kRowShapes = {
    {"ApiWrite",
     [](SyncQueueTest& t) {
       test::await(t.sync->queueApiWrite("Tags", "POST", "/papers/4/tags", QStringLiteral("p1"),
                                         json(R"({"name": "ml"})"), std::nullopt, 4));
     },
     "desktop-write-",
     "api",
     {"method", "path", "body", "label"}},
    {"ApiWriteWithQueryNoBody",
     [](SyncQueueTest& t) {
       test::await(t.sync->queueApiWrite("Remove", "DELETE", "/papers/4/tags/2", QStringLiteral("p1"),
                                         std::nullopt, json(R"({"force": "1"})")));
     },
     "desktop-write-",
     "api",
     {"method", "path", "query", "label"}},
    {"AnnotationCreate",
     [](SyncQueueTest& t) {
       test::await(t.sync->queueAnnotation(std::nullopt, json(R"({"page": 2})"), 4, "p1"));
     },
     "annotation-",
     "annotation",
     {"client_id", "op", "edited_at", "data"}},
    {"AnnotationUpdate",
     [](SyncQueueTest& t) {
       test::await(t.sync->queueAnnotationUpdate(t.storedMark(), json(R"({"body": "b"})")));
     },
     "annotation-edit-",
     "annotation",
     {"client_id", "annotation_id", "base_version", "op", "edited_at", "data"}},
    {"AnnotationDelete",
     [](SyncQueueTest& t) { test::await(t.sync->queueAnnotationDelete(t.storedMark())); },
     "annotation-delete-",
     "annotation",
     {"client_id", "annotation_id", "base_version", "op"}},
    {"CaptureOfText",
     [](SyncQueueTest& t) { t.capture("10.1000/x", std::nullopt); },
     "mobile-capture-",
     "capture",
     {"input"}},
    {"CaptureOfAFileIntoTheInbox",
     [](SyncQueueTest& t) {
       SyncService::CaptureOptions options;
       // Together with folder 9 and a file this fills each optional part of a capture payload,
       // giving all four keys.
       options.intoInbox = true;
       t.capture("", t.writeFile("a.pdf", "%PDF-1.7 body"), options, 9);
     },
     "mobile-capture-",
     "capture",
     {"input", "folder_id", "into_inbox", "file_path"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SyncQueueRowShapes, ::testing::ValuesIn(kRowShapes), test::CaseName());

// The cache value and the row are written by the same transaction. This request has no project,
// paper or query, so the payload shows no trace of them.
TEST_F(SyncQueueTest, ApiWriteStoresItsCacheValuesWithTheRow) {
  QHash<QString, QString> values{{"library_view:p1", "grid"}};
  const QString id =
      test::await(sync->queueApiWrite("Library view settings", "PATCH", "/me/preferences", std::nullopt,
                                      json(R"({"view": "grid"})"), std::nullopt, std::nullopt, values));
  EXPECT_EQ(outboxIds(), QStringList{id});
  EXPECT_EQ(kv("library_view:p1"), QStringLiteral("grid"));
  EXPECT_EQ(rows()[0].payload,
            json(R"({"method": "PATCH", "path": "/me/preferences", "body": {"view": "grid"},
                                     "label": "Library view settings"})"));
}

// The task starts running when it is called and has noted the account generation by then. Clearing
// the account before the task is awaited makes that generation stale, so the transaction must end
// with neither the row nor the cache value.
TEST_F(SyncQueueTest, ApiWriteMeetingAnAccountChangeStoresNeitherRowNorValues) {
  QHash<QString, QString> values{{"library_view:p1", "grid"}};
  auto queued = sync->queueApiWrite("View", "PATCH", "/me/preferences", std::nullopt, json("{}"),
                                    std::nullopt, std::nullopt, values);
  test::await(store->clearAccountData());
  EXPECT_EQ(test::cacheFailure([&] { test::await(std::move(queued)); }),
            "The account changed during this operation.");
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_FALSE(kv("library_view:p1"));
}

// An online write is flushed before the call returns, so the outbox is already empty. The key sent
// with the request is the row id the caller received.
TEST_F(SyncQueueTest, OnlineWriteIsSentBeforeTheQueueingReturns) {
  goOnline();
  on("POST", "/papers/4/tags", 200, R"({"id": 4})");
  const QString id = test::await(
      sync->queueApiWrite("Tags", "POST", "/papers/4/tags", QStringLiteral("p1"), json(R"({"name": "ml"})")));
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(sentKeys(), std::vector<std::string>{id.toStdString()});
}

// A 500 answer does not surface as an exception from the queueing call. The row stays, with the
// service's message as its last error, and the returned id still names it.
TEST_F(SyncQueueTest, OfflineWriteWaitsAndAFailedSendKeepsItForLater) {
  goOnline();
  on("POST", "/papers/4/tags", 500, R"({"error": {"message": "Busy"}})");
  const QString id = test::await(
      sync->queueApiWrite("Tags", "POST", "/papers/4/tags", QStringLiteral("p1"), json(R"({"name": "ml"})")));
  ASSERT_EQ(outboxIds(), QStringList{id});
  EXPECT_EQ(row(id)->lastError, QStringLiteral("Busy"));
}

// Neither save has been sent, so the second merges into the row of the first and both calls return
// the same id.
TEST_F(SyncQueueTest, TwoSavesOfOneNoteShareTheFirstRow) {
  const QString first = test::await(sync->queueApiWrite("Note", "PATCH", "/notes/n1", QStringLiteral("p1"),
                                                        json(R"({"body_md": "a", "base_version": 2})")));
  const QString second =
      test::await(sync->queueApiWrite("Note", "PATCH", "/notes/n1", QStringLiteral("p1"),
                                      json(R"({"title": "T", "body_md": "b", "base_version": 3})")));
  EXPECT_EQ(first, second);
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  // Newer fields win, but base_version stays 2: the first save did not reach the service, so
  // version 2 is still what the merged text was based on.
  EXPECT_EQ(writes[0].payload["body"], json(R"({"body_md": "b", "base_version": 2, "title": "T"})"));
}

// Once the first save counts as attempted, the second may not merge into it. A flush could settle
// the first, but offline that step is skipped and the call throws.
TEST_F(SyncQueueTest, NoteSaveBehindAnAttemptedSaveFailsWithoutAConnection) {
  const QString first = test::await(
      sync->queueApiWrite("Note", "PATCH", "/notes/n1", QStringLiteral("p1"), json(R"({"body_md": "a"})")));
  // Records an attempt without sending anything, which stands in for a request whose answer has
  // not come back.
  test::await(store->beginWriteAttempt(first));
  EXPECT_EQ(
      failureText<ApiException>([&] {
        test::await(sync->queueApiWrite("Note", "PATCH", "/notes/n1", QStringLiteral("p1"), json("{}")));
      }),
      "This note has a save waiting for acknowledgement. Reconnect and sync before saving it again.");
  // The refused save leaves the earlier row alone and adds none of its own.
  EXPECT_EQ(outboxIds(), QStringList{first});
}

// The caller's data has an "id" of its own to show the two treatments: the local copy replaces it
// with the client id, while the outgoing data keeps "x".
TEST_F(SyncQueueTest, NewMarkIsStoredLocallyAsQueued) {
  const QString clientId =
      test::await(sync->queueAnnotation(QStringLiteral("u-1"), json(R"({"page": 2, "id": "x"})"), 4, "p1"));
  const Json local = record("annotation", clientId);
  EXPECT_EQ(local["id"], clientId.toStdString());
  EXPECT_EQ(local["client_id"], clientId.toStdString());
  EXPECT_EQ(local["author_name"], "You");
  EXPECT_EQ(local["author_id"], "u-1");
  EXPECT_EQ(local["version"], 1);
  EXPECT_EQ(local["queued"], true);
  EXPECT_EQ(local["page"], 2);
  // The fixture's clock starts at this moment and moves only when a test advances it, so times can
  // be compared exactly.
  EXPECT_EQ(local["edited_at"], "2026-01-05T09:00:00.000Z");
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].id, "annotation-" + clientId);
  EXPECT_EQ(writes[0].payload["data"], json(R"({"page": 2, "id": "x"})"));
  EXPECT_EQ(writes[0].paperId, 4);
}

TEST_F(SyncQueueTest, TheLocalCopyKeepsTheRepliesTheWriteCarries) {
  struct Case {
    const char* data;
    const char* replies;
  };
  const Case cases[] = {
      {R"({"page": 1})", "[]"},
      {R"({"page": 1, "replies": null})", "[]"},
      {R"({"page": 1, "replies": {"id": "r1"}})", "[]"},
      {R"({"page": 1, "replies": [{"id": "r1", "body": "Agreed"}, {"id": "r2", "body": "Yes"}]})",
       R"([{"id": "r1", "body": "Agreed"}, {"id": "r2", "body": "Yes"}])"},
  };
  for (const Case& c : cases) {
    const QString clientId = test::await(sync->queueAnnotation(std::nullopt, json(c.data), 4, "p1"));
    EXPECT_EQ(record("annotation", clientId)["replies"], json(c.replies)) << c.data;
    const auto writes = rows();
    const auto write = std::find_if(writes.cbegin(), writes.cend(),
                                    [&](const QueuedWrite& w) { return w.id == "annotation-" + clientId; });
    ASSERT_NE(write, writes.cend()) << c.data;
    EXPECT_EQ(write->payload["data"], json(c.data)) << "the outgoing data is unchanged";
  }
}

// The creation has not been attempted, so the edit changes its row instead of adding an update
// row.
TEST_F(SyncQueueTest, EditOfAnUnsentMarkFoldsIntoItsCreation) {
  const QString clientId =
      test::await(sync->queueAnnotation(std::nullopt, json(R"({"body": "a"})"), 4, "p1"));
  const AnnotationMark mark = AnnotationMark::fromJson(record("annotation", clientId));
  // Five seconds separate the creation from the edit, so the time in the row proves that it was
  // rewritten: 09:00:00 becomes 09:00:05.
  clock.advance(std::chrono::seconds(5));
  test::await(sync->queueAnnotationUpdate(mark, json(R"({"body": "b"})")));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].payload["data"], json(R"({"body": "b"})"));
  EXPECT_EQ(writes[0].payload["edited_at"], "2026-01-05T09:00:05.000Z");
  EXPECT_EQ(record("annotation", clientId)["body"], "b");
}

// The mark has no pending creation to fold into, so a separate update row is expected, based on
// version 3 of the stored mark.
TEST_F(SyncQueueTest, EditOfAKnownMarkQueuesAnUpdateWithItsBaseVersion) {
  test::await(sync->queueAnnotationUpdate(storedMark(), json(R"({"body": "mine"})")));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].payload["annotation_id"], "a-1");
  EXPECT_EQ(writes[0].payload["base_version"], 3);
  // An edit has a client id of its own; reusing c-1 would tie the row to the mark's creation.
  EXPECT_NE(writes[0].payload["client_id"], "c-1");
  EXPECT_EQ(writes[0].projectId, QStringLiteral("p1"));
  EXPECT_EQ(writes[0].paperId, 4);
  const Json local = record("annotation", "a-1");
  EXPECT_EQ(local["body"], "mine");
  // The local copy shows the new text at once and is flagged as not yet sent.
  EXPECT_EQ(local["queued"], true);
}

// The creation row has no attempts, so the delete removes row and record and queues nothing: the
// service was not told of the mark.
TEST_F(SyncQueueTest, DeletingAnUnsentMarkForgetsItWithoutQueueing) {
  const QString clientId = test::await(sync->queueAnnotation(std::nullopt, json("{}"), 4, "p1"));
  test::await(sync->queueAnnotationDelete(AnnotationMark::fromJson(record("annotation", clientId))));
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_TRUE(record("annotation", clientId).is_null());
}

// No creation row exists for c-1, so the delete has to be sent. The row needs only the id and base
// version, which lets the local copy go at once.
TEST_F(SyncQueueTest, DeletingAKnownMarkQueuesTheDeleteAndDropsTheLocalCopy) {
  test::await(sync->queueAnnotationDelete(storedMark()));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].payload["op"], "delete");
  EXPECT_EQ(writes[0].payload["base_version"], 3);
  EXPECT_TRUE(record("annotation", "a-1").is_null());
}

// The first edit counts as attempted, and its row carries annotation_id a-1, which is how the
// second edit finds it. Without a connection it cannot be settled, so the edit is refused and no
// second row appears.
TEST_F(SyncQueueTest, MarkBeingSentCannotBeEditedOffline) {
  const AnnotationMark mark = storedMark();
  test::await(sync->queueAnnotationUpdate(mark, json(R"({"body": "b"})")));
  test::await(store->beginWriteAttempt(rows()[0].id));
  EXPECT_EQ(failureText<ApiException>([&] { test::await(sync->queueAnnotationUpdate(mark, json("{}"))); }),
            "This mark is waiting to finish syncing. Retry before editing it.");
  EXPECT_EQ(rows().size(), 1);
}

// One capture input with the message expected for it.
struct CaptureCheckCase {
  const char* name;
  QByteArray fileContent;
  // When true the content is also passed as a ready snapshot, so the checks run on those bytes and
  // the file at the path is not read.
  bool asBytes;
  const char* message;  // empty: accepted
};

class SyncQueueCaptureChecks : public SyncQueueTest,
                               public ::testing::WithParamInterface<CaptureCheckCase> {};

// Accepted input must leave one row and one stored file, refused input neither. Counting both
// catches a copy left behind by a refusal.
TEST_P(SyncQueueCaptureChecks, AcceptOnlyAReadablePdf) {
  const auto& c = GetParam();
  // The file is written for snapshots too, because a snapshot without a source path is refused for
  // another reason.
  const QString path = writeFile("in.pdf", c.fileContent);
  SyncService::CaptureOptions options;
  if (c.asBytes) options.fileBytes = c.fileContent;
  // The inner expectation covers a quiet false, which would otherwise look like success because
  // nothing was thrown.
  const QString message = failureText<ApiException>([&] { EXPECT_TRUE(capture("", path, options)); });
  EXPECT_EQ(message, QString(c.message).isEmpty() ? QStringLiteral("<none>") : QString(c.message));
  EXPECT_EQ(rows().size(), QString(c.message).isEmpty() ? 1 : 0);
  EXPECT_EQ(offlineFiles().size(), QString(c.message).isEmpty() ? 1 : 0);
}

// The same two messages are expected on both input routes. "%PDF" is too short as a file and "%PD"
// as a snapshot, while the HTML and GIF inputs are long enough and fail on their signature.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncQueueCaptureChecks,
    ::testing::Values(
        CaptureCheckCase{"FourBytes", "%PDF", false, "The selected PDF could not be read."},
        CaptureCheckCase{"TenBytePdf", "%PDF-1.7\n\n", false, ""},
        // Five to nine bytes pass a signature test but can never
        // import: refused here, not left to fail in sync.
        CaptureCheckCase{"NineBytePdfStart", "%PDF-1.7\n", false, "The selected PDF could not be read."},
        CaptureCheckCase{"FiveByteSnapshot", "%PDF-", true, "The selected PDF could not be read."},
        CaptureCheckCase{"NotAPdf", "<html>hello", false, "The selected file is not a PDF."},
        CaptureCheckCase{"ShortSnapshot", "%PD", true, "The selected PDF could not be read."},
        CaptureCheckCase{"SnapshotNotAPdf", "GIF89a....", true, "The selected file is not a PDF."},
        CaptureCheckCase{"SnapshotPdf", "%PDF-1.4 x", true, ""}),
    test::CaseName());

// A file that cannot be opened gives the same message as one whose start cannot be read.
TEST_F(SyncQueueTest, CaptureOfAMissingFileCannotBeRead) {
  EXPECT_EQ(failureText<ApiException>([&] { capture("", QDir(supportFolder()).filePath("gone.pdf")); }),
            "The selected PDF could not be read.");
}

TEST_F(SyncQueueTest, CaptureOfAFileAboveTheCapIsRefusedBeforeItIsRead) {
  // Sparse: one byte over the cap takes no room on the disk, and a refusal
  // before reading keeps it out of memory.
  const QString path = writeFile("huge.pdf", "%PDF-1.7\n");
  ASSERT_TRUE(QFile::resize(path, SyncService::maximumCaptureBytes + 1));
  EXPECT_EQ(failureText<ApiException>([&] { capture("", path); }), "The PDF is larger than 256 MB.");
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_TRUE(offlineFiles().isEmpty());
}

// This is a mistake of the calling code and not of the user's file, hence std::invalid_argument
// instead of the ApiException the file checks throw.
TEST_F(SyncQueueTest, CaptureBytesNeedASourcePath) {
  SyncService::CaptureOptions options;
  options.fileBytes = QByteArray("%PDF-1.4");
  EXPECT_EQ(failureText<std::invalid_argument>([&] { capture("x", std::nullopt, options); }),
            "A PDF byte snapshot requires a source path");
}

TEST_F(SyncQueueTest, FingerprintWithoutAFileIsRefused) {
  SyncService::CaptureOptions options;
  // The value is not compared with anything: without a file there is no stored copy to hash, and
  // the call throws before that.
  options.expectedFileSha256 = QStringLiteral("00");
  EXPECT_EQ(failureText<std::invalid_argument>([&] { capture("x", std::nullopt, options); }),
            "A watched fingerprint requires a prepared PDF.");
  EXPECT_TRUE(rows().isEmpty());
}

// The same file is captured twice, first with the fingerprint of other content and then with its
// own.
TEST_F(SyncQueueTest, CaptureWhoseSourceChangedLeavesNothing) {
  const QByteArray pdf("%PDF-1.7 content");
  int changed = 0;
  SyncService::CaptureOptions options;
  options.expectedFileSha256 =
      QString::fromLatin1(QCryptographicHash::hash("%PDF-1.7 other", QCryptographicHash::Sha256).toHex());
  options.onSourceChanged = [&] { ++changed; };
  EXPECT_FALSE(capture("", writeFile("w.pdf", pdf), options));
  // The callback reports the mismatch once. The count must still be 1 after the second capture,
  // whose fingerprint matches.
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(rows().isEmpty());
  // The copy had to be stored before it could be hashed, so this proves that it was removed again.
  EXPECT_TRUE(offlineFiles().isEmpty());

  options.expectedFileSha256 =
      QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex());
  EXPECT_TRUE(capture("", writeFile("w.pdf", pdf), options));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(rows().size(), 1);
}

// Covers both caller hooks: canQueue, which can still stop the capture, and onQueued, which runs
// too late to undo it.
TEST_F(SyncQueueTest, CaptureRefusedByTheCallerLeavesNothingAndFollowUpFailureIsOnlyLogged) {
  SyncService::CaptureOptions refuse;
  refuse.canQueue = [] { return false; };
  EXPECT_FALSE(capture("", writeFile("a.pdf", "%PDF-1.7 a"), refuse));
  EXPECT_TRUE(rows().isEmpty());
  // The copy is made before canQueue is asked, so declining has to delete it.
  EXPECT_TRUE(offlineFiles().isEmpty());

  SyncService::CaptureOptions failing;
  failing.onQueued = []() -> QCoro::Task<> {
    throw std::runtime_error("follow-up failed");
    // Not reached, but it makes the lambda a coroutine, so the exception is delivered through the
    // awaited task.
    co_return;
  };
  EXPECT_TRUE(capture("doi:1", std::nullopt, failing));
  EXPECT_EQ(rows().size(), 1);
}

// A full quota counts as a refusal: the caller gets the service's exception, and both the row and
// the stored copy are dropped instead of waiting for a retry.
TEST_F(SyncQueueTest, CaptureRefusedForStorageQuotaIsDroppedWithItsFile) {
  goOnline();
  on("POST", "/projects/p1/papers/upload", 413,
     R"({"error": {"code": "storage_quota_exceeded", "message": "Full"}})");
  QString code;
  try {
    capture("", writeFile("q.pdf", "%PDF-1.7 q"));
    // Needed because a capture that returned normally would skip the catch block; the code check
    // below would then fail without saying why.
    ADD_FAILURE() << "queued despite the quota";
  } catch (const ApiException& error) {
    code = error.code().value_or(QString());
  }
  EXPECT_EQ(code, "storage_quota_exceeded");
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_TRUE(offlineFiles().isEmpty());
}

// An ordinary failure is the opposite case to the quota: the capture still returns true, and the
// row remains with the error for a later flush.
TEST_F(SyncQueueTest, CaptureWhoseImportFailsOtherwiseStaysQueued) {
  goOnline();
  on("POST", "/projects/p1/papers/import", 500, R"({"error": {"message": "Import broke"}})");
  EXPECT_TRUE(capture("doi:1", std::nullopt));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].lastError, QStringLiteral("Import broke"));
}

// The stored copy of a capture is encrypted: the upload carries its
// plaintext, and a copy that no longer proves whole is never sent at all.
TEST_F(SyncQueueTest, ACapturedFileIsUploadedAsItsPlaintextOnlyWhileItsStoredCopyIsWhole) {
  // 9 + 200000 + 7 = 200016 bytes, which leaves room to damage the stored copy well away from
  // either end.
  const QByteArray pdf = "%PDF-1.7\n" + QByteArray(200000, 'p') + "\n%%EOF\n";
  // The whole copy goes first, because its upload empties the outbox and the folder; the second
  // round counts on finding exactly one stored file.
  for (const bool damaged : {false, true}) {
    goOffline();
    ASSERT_TRUE(capture("", writeFile("c.pdf", pdf)));
    ASSERT_EQ(offlineFiles().size(), 1);
    if (damaged) {
      const QString stored = QDir(offlineFolder()).filePath(offlineFiles().first());
      // Changes one byte in the middle of the encrypted copy, leaving its length as it was.
      ASSERT_TRUE(test::flipByteAt(stored, QFileInfo(stored).size() / 2));
    }
    goOnline();
    // Requests add up over both rounds, so the number so far is needed: 0 in the first round, 1 in
    // the second.
    const auto before = service.requestsTo(api("/projects/p1/papers/upload")).size();
    on("POST", "/projects/p1/papers/upload", 201, R"({"id": 81})");
    test::await(sync->flushOutbox());
    const auto uploads = service.requestsTo(api("/projects/p1/papers/upload"));
    if (damaged) {
      EXPECT_EQ(uploads.size(), before) << "nothing of a damaged copy is sent";
      const auto writes = rows();
      ASSERT_EQ(writes.size(), 1);
      EXPECT_EQ(writes[0].lastError, QStringLiteral("This cached PDF is damaged. Download it again."));
    } else {
      ASSERT_EQ(uploads.size(), before + 1);
      ASSERT_EQ(uploads.back().parts.size(), 1u);
      // The upload uses a fixed name; the source was called c.pdf.
      EXPECT_EQ(uploads.back().parts[0].filename, "paper.pdf");
      EXPECT_EQ(QByteArray::fromStdString(uploads.back().parts[0].content), pdf);
      EXPECT_TRUE(rows().isEmpty());
      EXPECT_TRUE(offlineFiles().isEmpty());
    }
  }
}

#ifdef Q_OS_LINUX
// The resident memory of this process, from the kernel's own count.
qint64 residentBytes() {
  // Its values are counted in pages, the second being the resident size: 25000 pages of 4096 bytes
  // make 102400000 bytes. Returns 0 if the file cannot be read or has no second field.
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A capture near the size cap is sent a chunk at a time: its plaintext never
// sits in memory whole, nor its encrypted copy.
TEST_F(SyncQueueTest, ALargeCaptureIsUploadedWithoutHoldingItInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer keeps freed memory resident (its quarantine), so the resident size "
                  "says nothing of what the upload holds";
#endif
  // 96 MiB, or 100663296 bytes, three times the growth allowed below, so a single full copy in
  // memory would break the limit.
  constexpr qint64 size = qint64(96) << 20;
  const QString path = writeFile("large.pdf", "%PDF-1.7\n");
  // Extends the short file without writing the rest; the signature at the start is kept, so the
  // capture is accepted.
  ASSERT_TRUE(QFile::resize(path, size));
  ASSERT_TRUE(capture("", path));
  goOnline();
  FixtureReply created = FixtureReply::json(201, R"({"id": 82})");
  // The scripted service runs in this same process, and a body it kept would count towards the
  // memory being measured.
  created.keepBody = false;
  service.on("POST", api("/projects/p1/papers/upload"), created);

  // Measured after the capture, so that only growth during the upload counts.
  const qint64 base = residentBytes();
  qint64 peak = base;
  QTimer sampler;
  // Samples from the event loop while the flush is being awaited, to catch a peak that is over
  // before the flush ends.
  QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
  sampler.start(1);
  test::await(sync->flushOutbox());
  sampler.stop();
  // One last sample covers growth since the final timer tick.
  peak = std::max(peak, residentBytes());

  const auto uploads = service.requestsTo(api("/projects/p1/papers/upload"));
  ASSERT_EQ(uploads.size(), 1u);
  // The body was not kept, so its length is what shows that the file was sent in full.
  EXPECT_EQ(uploads[0].bodySize, std::size_t(size)) << "the whole file arrived";
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_LT(peak - base, qint64(32) << 20)
      << "the upload grew memory by " << (peak - base) / (1 << 20) << " MiB";
}
#endif

// Offline the note gets a local- id and waits. Once online, a second note is queued, and the flush
// sends both before the call returns.
TEST_F(SyncQueueTest, NoteWriteGoesThroughTheNoteOutbox) {
  const Json stored =
      test::await(sync->queueNoteWrite(false, json(R"({"title": "Offline"})"), "note", "New note", "POST",
                                       "/projects/p1/notes", "p1", std::nullopt, std::nullopt));
  EXPECT_TRUE(QString::fromStdString(stored["id"]).startsWith("local-"));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].payload["record_kind"], "note");

  goOnline();
  on("POST", "/projects/p1/notes", 201, R"({"id": "n5", "version": 1, "title": "Offline"})");
  const Json sent =
      test::await(sync->queueNoteWrite(false, json(R"({"title": "Second"})"), "note", "New note", "POST",
                                       "/projects/p1/notes", "p1", std::nullopt, std::nullopt));
  // The record is read again after the flush, so the caller sees the service's id and not the
  // local one it was queued under.
  EXPECT_EQ(sent["id"], "n5");
  EXPECT_TRUE(rows().isEmpty());
}

// ---- conflict resolution

class SyncConflictTest : public SyncQueueTest {
 protected:
  // Takes the queued part as JSON text, so a test can leave out a field such as edited_at. The
  // service's side is mark a-1 on paper 4.
  void saveAnnotationConflict(const char* queued) {
    test::await(store->saveConflict("annotation-edit-1", "annotation",
                                    json((std::string(R"({"paper_id": 4, "queued": )") + queued +
                                          R"(, "server": {"id": "a-1", "body": "server"}})")
                                             .c_str())));
  }
  // The text a caller shows for the failure, whatever form it takes.
  QString resolveFailure(const Json& conflict, const QString& strategy) {
    // Catches every type, since a resolution may fail with different exceptions and the tests
    // compare only the text.
    try {
      test::await(sync->resolveConflict(conflict, strategy));
    } catch (...) {
      return apiErrorMessage(std::current_exception());
    }
    return QStringLiteral("<none>");
  }
  // Gives null once the conflict has been removed, which is how the tests see that it was
  // resolved.
  Json onlyConflict() {
    const auto conflicts = test::await(store->conflicts());
    return conflicts.isEmpty() ? Json() : conflicts.first();
  }
};

// A refused strategy must also leave the conflict unmarked, with no resolution_write_id, so that
// keep_both can still be chosen.
TEST_F(SyncConflictTest, NoteConflictAcceptsOnlyKeepBoth) {
  test::await(
      store->saveConflict("w1", "note", json(R"({"note_id": "n1", "project_id": "p1", "local": {}})")));
  EXPECT_EQ(resolveFailure(onlyConflict(), "keep_newest"),
            "Choose Keep both to preserve both project notes.");
  EXPECT_FALSE(onlyConflict().contains("resolution_write_id"));
}

// Resolving a note conflict works through the outbox, so it succeeds offline: the recovery is
// queued, linked both ways with the conflict, and no request is made.
TEST_F(SyncConflictTest, NoteKeepBothOfflineQueuesTheRecoveryAndReturns) {
  test::await(store->upsertRecord("note", "n1", json(R"({"id": "n1", "version": 2, "title": "Mine"})")));
  test::await(sync->queueNoteWrite(false, json(R"({"body_md": "x"})"), "note", "Note", "PATCH", "/notes/n1",
                                   "p1", std::nullopt, QStringLiteral("n1")));
  // A copy of the queued save, used as the write the service refused; its id is what
  // resolution_for must name.
  QueuedWrite refused = rows()[0];
  test::await(
      sync->noteOutbox().saveConflict(refused, json(R"({"id": "n1", "version": 3, "title": "Theirs"})")));

  test::await(sync->resolveConflict(onlyConflict(), "keep_both"));
  const auto writes = rows();
  ASSERT_EQ(writes.size(), 2);
  // The recovery is expected at the front of the outbox, ahead of the other row.
  EXPECT_EQ(writes[0].payload["resolution_for"], refused.id.toStdString());
  EXPECT_EQ(onlyConflict()["resolution_write_id"], writes[0].id.toStdString());
  EXPECT_EQ(service.requestCount(), 0u);
}

// Uses one annotation and one note conflict, because both kinds must hold back after the account
// data was cleared with unsent work kept.
TEST_F(SyncConflictTest, ConflictKeptForAnotherAccountWaits) {
  saveAnnotationConflict(R"({"client_id": "c-1", "edited_at": "2026-01-01T10:00:00.000Z"})");
  test::await(store->saveConflict("w1", "note", json(R"({"note_id": "n1"})")));
  test::await(store->clearAccountDataKeepingUnsent(QStringLiteral("user-1")));
  for (const auto& conflict : test::await(store->conflicts())) {
    EXPECT_EQ(resolveFailure(conflict, "keep_both"),
              "This change waits until Quorvel confirms which account made it.");
  }
  // Both conflicts survive the refused attempts.
  EXPECT_EQ(test::await(store->conflicts()).size(), 2);
}

// The service's side is empty, so there is no mark id to address the resolution to.
TEST_F(SyncConflictTest, AnnotationConflictWithoutIdsCannotBeResolved) {
  test::await(store->saveConflict("annotation-edit-1", "annotation",
                                  json(R"({"queued": {"client_id": "c"}, "server": {}})")));
  EXPECT_EQ(resolveFailure(onlyConflict(), "keep_both"),
            "This conflict no longer has enough information to resolve.");
}

// Without an edit time the two versions cannot be ranked, so keep_newest stops before a request is
// made. keep_both needs no ranking and sends the epoch in place of the missing time.
TEST_F(SyncConflictTest, KeepNewestNeedsAnEditTimeButKeepBothSendsTheEpoch) {
  saveAnnotationConflict(R"({"client_id": "c-1", "data": {"body": "mine"}})");
  EXPECT_EQ(resolveFailure(onlyConflict(), "keep_newest"),
            "This saved edit has no reliable time. Choose Keep both to preserve both versions.");
  EXPECT_EQ(service.requestCount(), 0u);

  on("POST", "/annotations/a-1/conflict", 200,
     R"([{"id": "a-1", "paper_id": 4, "project_id": "p1", "body": "server"},
         {"id": "a-2", "paper_id": 4, "project_id": "p1", "body": "mine"}])");
  // Sent although the fixture is offline: an annotation resolution goes straight to the service
  // and, unlike a note's, is not queued.
  test::await(sync->resolveConflict(onlyConflict(), "keep_both"));
  const Json sent = Json::parse(service.lastRequest().body);
  EXPECT_EQ(sent, json(R"({"strategy": "keep_both", "data": {"body": "mine"}, "client_id": "c-1",
                        "edited_at": "1970-01-01T00:00:00.000Z"})"));
  EXPECT_TRUE(onlyConflict().is_null());
  // The reply lists both versions, and each becomes a local record; a-2 is the copy that holds
  // this computer's text.
  EXPECT_EQ(record("annotation", "a-2")["body"], "mine");
  EXPECT_EQ(test::await(store->records("annotation", {std::nullopt, 4})).size(), 2);
}

// A successful reply with an empty body settles the conflict too, but brings no marks to store.
TEST_F(SyncConflictTest, AnnotationResolutionWithNoListOnlyRemovesTheConflict) {
  saveAnnotationConflict(R"({"client_id": "c-1", "edited_at": "2026-01-01T10:00:00.000Z"})");
  on("POST", "/annotations/a-1/conflict", 200, "");
  test::await(sync->resolveConflict(onlyConflict(), "keep_newest"));
  EXPECT_EQ(Json::parse(service.lastRequest().body)["edited_at"], "2026-01-01T10:00:00.000Z");
  EXPECT_TRUE(onlyConflict().is_null());
  EXPECT_TRUE(test::await(store->records("annotation")).isEmpty());
}

// A 409 gives its message to the caller and leaves the conflict in place, so the choice can be
// made again.
TEST_F(SyncConflictTest, RefusedAnnotationResolutionKeepsTheConflict) {
  saveAnnotationConflict(R"({"client_id": "c-1", "edited_at": "2026-01-01T10:00:00.000Z"})");
  on("POST", "/annotations/a-1/conflict", 409, R"({"error": {"message": "Try again"}})");
  EXPECT_EQ(resolveFailure(onlyConflict(), "keep_both"), "Try again");
  EXPECT_FALSE(onlyConflict().is_null());
}

}  // namespace
}  // namespace quorvel
