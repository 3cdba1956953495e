/*
 * Drives the import controller against a scripted HTTP service, a real local store and a clock
 * that the tests move by hand. Each test sets the service's replies, calls the controller as a
 * dialog or the shell would, and then checks its state, the requests that arrived, the stored run
 * id and the toasts. Preview and start share one address, so a test that goes from one to the
 * other swaps the reply in between. Polling is proved by advancing the clock and then letting the
 * event loop run.
 */
#include "features/imports/library_import_controller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "models/folder_node.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureReply;

// Keeps the text and the error flag of each message in order; the other host calls do nothing or
// give a fixed answer.
class RecordingHost final : public AppHost {
 public:
  struct Toast {
    QString text;
    bool error = false;
  };
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions& options) override {
    toasts.append({text, options.error});
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QList<Toast> toasts;
};

// Two references are ready, so this preview can be started. It is the default reply to the import
// address.
const char* kPreview = R"({"preview":true,"counts":{"ready":2,"pdfs":1,"duplicate":1,"error":1},
  "entries":[{"key":"a","title":"Alpha","status":"ready","pdf":"a.pdf"},
             {"key":"b","title":"","status":"duplicate","reason":"Already here"}]})";

// `extra` is pasted in just before the closing brace, so it has to begin with a comma, as in
// `,"error":""`.
std::string runJson(const std::string& status, const std::string& extra = "") {
  return R"({"run_id":"r1","status":")" + status + R"(","progress":3,"total":16)" + extra + "}";
}

class LibraryImportControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest is the first base, so the service, client and clock passed on here are already
  // built when AppStack receives them.
  LibraryImportControllerTest() : AppStack(service, client, clock) {}

  // The sign-in is stored before the app initializes, so that initializing finds it. The credits
  // reply is there because a finished run refreshes the balance.
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance":5})"));
    service.on("POST", api("/projects/p1/papers/library-import"), FixtureReply::json(200, kPreview));
    makeController();
  }

  void TearDown() override { drop(); }

  void makeController() {
    // The session comes first because the controller takes a reference to it and reads the project
    // id from it while being built.
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    controller = std::make_unique<LibraryImportController>(quorvelApi, *app, host, *session);
  }

  // The controller goes before the session it refers to, and each is disposed before it is
  // destroyed. Both may already be null, so tests can call this in the middle and TearDown() can
  // call it again.
  void drop() {
    if (controller) controller->dispose();
    controller.reset();
    if (session) session->dispose();
    session.reset();
  }

  // The file is closed, and so flushed, when `out` goes out of scope on return; the controller
  // then finds all the bytes.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
  }
  // A file of `size` bytes without writing them (a sparse file).
  QString sized(const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_TRUE(out.resize(size));
    return path;
  }

  // The ASSERT leaves only this helper, not the test that called it. The controller's error is
  // printed because it says why the file was refused.
  void chooseBib(const QByteArray& text = "@article{a, title={Alpha}}") {
    test::await(controller->chooseReferences(file("refs.bib", text)));
    ASSERT_TRUE(controller->references()) << controller->error().value_or("").toStdString();
  }

  // Needs the service to answer the import address with a preview; a test that has changed that
  // reply must set it back before calling this again.
  void previewed() {
    chooseBib();
    test::await(controller->preview());
    ASSERT_TRUE(controller->report()) << controller->error().value_or("").toStdString();
  }

  // Holds previews and starts together, in the order they came; their "mode" part tells them
  // apart.
  std::vector<test::RecordedRequest> imports() const {
    return service.requestsTo(api("/projects/p1/papers/library-import"));
  }
  std::size_t runRequests() const {
    return service.requestsTo(api("/projects/p1/papers/library-imports/r1")).size();
  }

  static std::string part(const test::RecordedRequest& request, const std::string& name) {
    for (const auto& p : request.parts)
      if (p.name == name) return p.content;
    // A part that was not sent reads differently from one sent empty.
    return "<absent>";
  }

  std::optional<QString> stored() { return test::await(store->value(LibraryImportController::runKey("p1"))); }

  // Used where a test expects that nothing happens and so has no condition to wait for. It gives a
  // stray request or answer a chance to show itself.
  void settle() {
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
  }

  void offline() {
    goOffline();
    // The app has to look again before it knows that the connection is gone; the controller reads
    // the app's flag, not the network.
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }

  QTemporaryDir dir;
  RecordingHost host;
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  // Declared after the session, so it is destroyed first even if TearDown() did not get to drop
  // it.
  std::unique_ptr<LibraryImportController> controller;
};

// ---- Choosing files -----------------------------------------------------------------

struct ChoiceCase {
  const char* name;
  bool archive;
  QByteArray bytes;    // written as is unless `size` is given
  qint64 size = -1;    // a sparse file of this length
  const char* error;   // nullptr: accepted
  const char* format;  // the format sent for an accepted bibliography
};

// Both size limits are tried at the exact limit, which is accepted, and at one byte more, which is
// refused.
TEST_F(LibraryImportControllerTest, ChoosingAFileChecksItsNameSizeAndTextInAnyLetterCase) {
  const QByteArray bib = "@article{a}";
  const std::vector<ChoiceCase> cases = {
      {"Refs.BIB", false, bib, -1, nullptr, "bibtex"},
      {"refs.BibTeX", false, bib, -1, nullptr, "bibtex"},
      {"refs.RIS", false, "TY  - JOUR", -1, nullptr, "ris"},
      {"refs.JSON", false, "[{}]", -1, nullptr, "csljson"},
      {"refs.txt", false, bib, -1,
       "“refs.txt” is not a file Quorvel can read. Choose a BibTeX (.bib), RIS (.ris) or CSL-JSON (.json) "
       "export.",
       nullptr},
      {"max.bib", false, {}, LibraryImportController::maxBibliographyBytes, nullptr, "bibtex"},
      {"over.bib",
       false,
       {},
       LibraryImportController::maxBibliographyBytes + 1,
       "The bibliography must be 8 MB or smaller.",
       nullptr},
      {"bom.bib", false, "\xEF\xBB\xBF  \n\t", -1,
       "“bom.bib” is empty. Choose an export that has references in it.", nullptr},
      {"pdfs.ZIP", true, "PK", -1, nullptr, nullptr},
      {"max.zip", true, {}, LibraryImportController::maxArchiveBytes, nullptr, nullptr},
      {"over.zip",
       true,
       {},
       LibraryImportController::maxArchiveBytes + 1,
       "The PDF ZIP must be 48 MB or smaller.",
       nullptr},
      {"none.zip", true, "", -1, "“none.zip” is empty. Choose a ZIP that has the PDFs in it.", nullptr},
      {"pdfs.tar", true, "x", -1, "“pdfs.tar” is not a ZIP. Zip the PDFs together and choose that.", nullptr},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh controller for every case: a file chosen by the case before would otherwise still be
    // there and hide a refusal.
    drop();
    makeController();
    const QString name = QString::fromUtf8(c.name);
    // A sparse bibliography of zeros is not empty text: it holds NUL characters.
    const QString path = c.size >= 0 ? sized(name, c.size) : file(name, c.bytes);
    if (c.archive) {
      test::await(controller->chooseArchive(path));
    } else {
      test::await(controller->chooseReferences(path));
    }
    if (c.error) {
      EXPECT_EQ(controller->error(), QString::fromUtf8(c.error));
      // A refusal must leave no choice behind, not just set an error.
      EXPECT_FALSE(c.archive ? controller->archive() : controller->references());
      continue;
    }
    EXPECT_FALSE(controller->error()) << controller->error()->toStdString();
    const auto& chosen = c.archive ? controller->archive() : controller->references();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, name);
    EXPECT_EQ(chosen->size, c.size >= 0 ? c.size : c.bytes.size());
    if (c.archive) continue;
    // The format is worked out from the name only when a request is made, so a preview has to be
    // sent to see it.
    test::await(controller->preview());
    ASSERT_FALSE(imports().empty());
    EXPECT_EQ(part(imports().back(), "format"), c.format);
  }
}

TEST_F(LibraryImportControllerTest, TheBibliographyIsSentWithoutItsByteOrderMarkAndWithBadBytesReplaced) {
  // A hex escape takes in every hex digit that follows it. The `@` after the byte-order mark and
  // the space after `\xA9` end theirs; a letter from a to f in those places would be swallowed.
  chooseBib("\xEF\xBB\xBF@article{k, title={Caf\xC3\xA9 \xFF}}");
  EXPECT_EQ(controller->references()->text, QStringLiteral("@article{k, title={Café \uFFFD}}"));
  test::await(controller->preview());
  ASSERT_EQ(imports().size(), 1u);
  // The lone 0xFF was replaced by U+FFFD when the file was decoded, and the request carries that
  // character as the three bytes EF BF BD.
  EXPECT_EQ(part(imports()[0], "references"), "@article{k, title={Café \xEF\xBF\xBD}}");
}

TEST_F(LibraryImportControllerTest, AFileThatCannotBeReadSaysSoAndKeepsTheEarlierChoice) {
  chooseBib();
  // The name has an accepted ending, so the check of the name passes and it is the read that
  // fails.
  test::await(controller->chooseReferences(dir.filePath("gone.bib")));
  EXPECT_EQ(controller->error(),
            QStringLiteral("Could not read “gone.bib”. Check that it is still there and try again."));
  EXPECT_EQ(controller->references()->name, "refs.bib");
}

// ---- Preview and start -------------------------------------------------------------

TEST_F(LibraryImportControllerTest, PreviewAndStartSendTheFormAndTheStartIsFollowedAndRemembered) {
  // The folder and the ZIP are set before the preview, because changing either one afterwards
  // would drop it.
  controller->setFolder("Literature review/Methods");
  test::await(controller->chooseArchive(file("pdfs.zip", "PKzip-bytes")));
  previewed();
  ASSERT_EQ(imports().size(), 1u);
  const test::RecordedRequest sentPreview = imports()[0];
  EXPECT_EQ(part(sentPreview, "mode"), "preview");
  EXPECT_EQ(part(sentPreview, "folder"), "Literature review/Methods");
  EXPECT_EQ(part(sentPreview, "process"), "false");
  EXPECT_EQ(part(sentPreview, "archive"), "PKzip-bytes");
  // A preview changes nothing on the service, so it carries no key; the start below must.
  EXPECT_FALSE(sentPreview.hasHeader("idempotency-key"));
  EXPECT_EQ(controller->report()->ready(), 2);
  EXPECT_TRUE(controller->canStart());
  EXPECT_FALSE(controller->canPreview());

  // The run's own address gets a reply before the start, since following begins as soon as the
  // start has succeeded.
  service.on("POST", api("/projects/p1/papers/library-import"), FixtureReply::json(200, runJson("queued")));
  service.on("GET", api("/projects/p1/papers/library-imports/r1"),
             FixtureReply::json(200, runJson("running")));
  test::await(controller->startImport());
  ASSERT_EQ(imports().size(), 2u);
  EXPECT_EQ(part(imports()[1], "mode"), "start");
  EXPECT_FALSE(imports()[1].header("idempotency-key").empty());
  EXPECT_EQ(controller->runId(), QString("r1"));
  EXPECT_FALSE(controller->report());
  EXPECT_FALSE(controller->idempotencyKey()) << "a key that started a run is not kept for a later one";
  EXPECT_EQ(stored(), QString("r1"));
  ASSERT_TRUE(test::waitUntil([&] { return runRequests() == 1; })) << "followed at once";
  EXPECT_FALSE(controller->canStart());
  EXPECT_FALSE(controller->canPreview());
}

TEST_F(LibraryImportControllerTest, AStartThatTimesOutKeepsThePreviewAndTheRetrySendsTheSameKey) {
  previewed();
  FixtureReply slow = FixtureReply::json(200, runJson("queued"));
  slow.delay = 1500ms;
  service.on("POST", api("/projects/p1/papers/library-import"), slow);
  auto first = controller->startImport();
  // The clock may move only once the service has read the whole second request. The test reads the
  // key from that request later, and the time-out has to fall in the wait for the answer.
  ASSERT_TRUE(test::waitUntil([&] { return imports().size() == 2 && imports()[1].bodyRead; }));
  clock.advance(601s);
  test::await(std::move(first));
  EXPECT_TRUE(controller->error());
  EXPECT_TRUE(controller->report() && controller->report()->preview);
  // The client can't tell whether the service began a run, so none is followed; it is the repeated
  // key that ties the retry to the first attempt.
  EXPECT_FALSE(controller->runId());
  EXPECT_TRUE(controller->canStart());
  const std::string key = imports()[1].header("idempotency-key");

  service.on("POST", api("/projects/p1/papers/library-import"), FixtureReply::json(200, runJson("queued")));
  service.on("GET", api("/projects/p1/papers/library-imports/r1"),
             FixtureReply::json(200, runJson("running")));
  test::await(controller->startImport());
  // One preview and two starts.
  ASSERT_EQ(imports().size(), 3u);
  EXPECT_EQ(imports()[2].header("idempotency-key"), key);
  EXPECT_EQ(controller->runId(), QString("r1"));
}

TEST_F(LibraryImportControllerTest, EveryChangeOfAnInputDropsThePreviewAndTheKey) {
  struct Change {
    const char* what;
    std::function<void()> apply;
    // True for the file changes, which go through inputsChanged(). The folder and process changes
    // leave the error standing.
    bool clearsError;
  };
  const std::vector<Change> changes = {
      {"folder", [this] { controller->setFolder("Other"); }, false},
      {"process", [this] { controller->setProcess(true); }, false},
      {"clear references", [this] { controller->clearReferences(); }, true},
      {"archive", [this] { test::await(controller->chooseArchive(file("p.zip", "PK"))); }, true},
      {"a dialog from another folder", [this] { test::await(controller->attach("Elsewhere")); }, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    drop();
    makeController();
    previewed();
    // A failed start leaves the preview and a key that its retry would use.
    service.on("POST", api("/projects/p1/papers/library-import"),
               FixtureReply::json(500, R"({"error":{"message":"Busy."}})"));
    // The 500 is an answered failure, not a time-out, and it too must leave the key in place for
    // the retry.
    test::await(controller->startImport());
    ASSERT_TRUE(controller->idempotencyKey());
    ASSERT_EQ(controller->error(), QString("Busy."));
    // Asked for the folder "Elsewhere", attach() sees a difference because a new controller's
    // folder is empty; with an equal folder the preview would stay.
    change.apply();
    EXPECT_FALSE(controller->report());
    EXPECT_FALSE(controller->idempotencyKey());
    EXPECT_EQ(controller->error().has_value(), !change.clearsError);
    EXPECT_FALSE(controller->canStart());
    // The next round calls previewed() again, which needs the preview reply and not the 500.
    service.on("POST", api("/projects/p1/papers/library-import"), FixtureReply::json(200, kPreview));
  }
}

TEST_F(LibraryImportControllerTest, APreviewWithNothingReadyOffersNoStart) {
  service.on("POST", api("/projects/p1/papers/library-import"),
             FixtureReply::json(200, R"({"preview":true,"counts":{"ready":0,"duplicate":4},"entries":[]})"));
  previewed();
  EXPECT_FALSE(controller->canStart());
  // Called although canStart() says no: startImport() has to hold the same rule itself. The one
  // request counted is the preview.
  test::await(controller->startImport());
  EXPECT_EQ(imports().size(), 1u);
}

TEST_F(LibraryImportControllerTest, OfflineNothingIsSentAndTheReasonIsShown) {
  chooseBib();
  offline();
  EXPECT_FALSE(controller->canPreview());
  // Pressed in spite of canPreview(), because it is preview() that puts the reason into error().
  test::await(controller->preview());
  EXPECT_EQ(controller->error(), QStringLiteral("Importing a library needs a connection."));
  EXPECT_TRUE(imports().empty());
}

// ---- Following a run ---------------------------------------------------------------

TEST_F(LibraryImportControllerTest, ARunIsPolledEveryTwoAndAHalfSecondsOnlyOnlineAndItsEndIsToasted) {
  // Written straight to the store, as if an earlier start of the program had left the run behind.
  test::await(store->setValue(LibraryImportController::runKey("p1"), "r1"));
  service.on("GET", api("/projects/p1/papers/library-imports/r1"),
             FixtureReply::json(200, runJson("running")));
  test::await(controller->restore());
  ASSERT_TRUE(test::waitUntil([&] { return controller->run().has_value(); })) << "a restart resumes at once";
  EXPECT_EQ(runRequests(), 1u);
  EXPECT_EQ(controller->run()->progress, 3);
  // 2499 ms is one short of the interval, so no second request may be sent; the next millisecond
  // makes it 2500 and brings the tick.
  clock.advance(2499ms);
  settle();
  EXPECT_EQ(runRequests(), 1u);
  clock.advance(1ms);
  ASSERT_TRUE(test::waitUntil([&] { return runRequests() == 2; }));
  // Lets the second answer be taken in before going offline. With it still pending, the ticks
  // below could be skipped for that reason instead of for the lost connection.
  settle();

  offline();
  // Three ticks pass without a request. The timer itself is still running, which the single tick
  // after the reconnection relies on.
  clock.advance(2500ms * 3);
  settle();
  EXPECT_EQ(runRequests(), 2u) << "offline ticks send nothing";

  // The recheck asks this address, so it must answer before the app counts itself as online again.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  service.on("GET", api("/projects/p1/papers/library-imports/r1"),
             FixtureReply::json(200, runJson("done", R"(,"report":{"preview":false,
               "counts":{"imported":12,"duplicate":3,"error":1},"entries":[]})")));
  clock.advance(2500ms);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->runId(); }));
  // The stored id is deleted last, after the toast, so this has to be waited for separately from
  // the run id.
  ASSERT_TRUE(test::waitUntil([&] { return !stored(); })) << "the remembered run is forgotten";
  ASSERT_EQ(host.toasts.size(), 1);
  EXPECT_EQ(host.toasts[0].text,
            QStringLiteral("Library import complete: 12 imported · 3 skipped · 1 error."));
  EXPECT_FALSE(host.toasts[0].error);
  EXPECT_FALSE(controller->polling());
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/projects/p1/credits")).empty(); }))
      << "the balance is refreshed";
  // Four more intervals with the run over. The total stays at three: the one at the restore, the
  // first tick and the tick that brought the end.
  clock.advance(10s);
  settle();
  EXPECT_EQ(runRequests(), 3u);
}

TEST_F(LibraryImportControllerTest, ARememberedRunThatIsGoneEndsWithAToastAndIsForgotten) {
  test::await(store->setValue(LibraryImportController::runKey("p1"), "r1"));
  service.on("GET", api("/projects/p1/papers/library-imports/r1"),
             FixtureReply::json(404, R"({"error":{"message":"Not found."}})"));
  test::await(controller->restore());
  const QString gone = QStringLiteral("That import can no longer be found. Start it again.");
  // The request is sent by a detached coroutine, so restore() can return before the 404 has been
  // handled.
  ASSERT_TRUE(test::waitUntil([&] { return controller->error() == gone; }));
  EXPECT_FALSE(controller->runId());
  EXPECT_FALSE(controller->polling());
  // A stored id left behind would bring the same toast at the next start.
  ASSERT_TRUE(test::waitUntil([&] { return !stored(); }));
  ASSERT_EQ(host.toasts.size(), 1);
  EXPECT_EQ(host.toasts[0].text, gone);
  EXPECT_TRUE(host.toasts[0].error);
}

TEST_F(LibraryImportControllerTest, ARunThatEndsWhileADialogIsOpenShowsItsReportThereAndNoToast) {
  test::await(store->setValue(LibraryImportController::runKey("p1"), "r1"));
  service.on("GET", api("/projects/p1/papers/library-imports/r1"),
             FixtureReply::json(200, runJson("failed", R"(,"error":"")")));
  // The dialog is counted before the first request goes out, so the end of the run finds it
  // attached. The empty error text in the reply calls for the controller's own wording.
  test::await(controller->attach(""));
  // The shell's restore and the dialog's share one reading of the store.
  test::await(controller->restore());
  ASSERT_TRUE(test::waitUntil([&] { return !controller->runId() && controller->error(); }));
  EXPECT_EQ(controller->error(), QStringLiteral("The import stopped. Try again."));
  EXPECT_TRUE(host.toasts.isEmpty());
  // The restore and the dialog each ask to follow the run, but the second refresh is dropped while
  // the first is under way, and the run has ended after that one answer.
  EXPECT_EQ(runRequests(), 1u);
}

TEST_F(LibraryImportControllerTest, TheInputsStayUntilTheLastDialogLeaves) {
  test::await(controller->attach("Methods"));
  test::await(controller->attach("Methods"));
  chooseBib();
  controller->detach();
  EXPECT_TRUE(controller->references());
  EXPECT_EQ(controller->folder(), "Methods");
  controller->detach();
  EXPECT_FALSE(controller->references());
  EXPECT_EQ(controller->folder(), "");
  // One detach more than there were attaches: the count must stop at zero, or the next dialog
  // would open with a count of zero and be taken for none.
  controller->detach();
  EXPECT_EQ(controller->attachCount(), 0);
}

// ---- Texts ---------------------------------------------------------------------------

TEST(LibraryImportTexts, TheFinishToastCountsAndWordsTheError) {
  // Zero errors must take the plural "errors"; the singular is covered by the polling test's
  // report with one error.
  LibraryImportReport report;
  report.counts.insert("imported", 2);
  report.counts.insert("duplicate", 0);
  report.counts.insert("error", 0);
  const struct {
    std::optional<LibraryImportReport> report;
    std::optional<QString> error;
    const char* text;
  } cases[] = {
      {report, std::nullopt, "Library import complete: 2 imported · 0 skipped · 0 errors."},
      {std::nullopt, std::nullopt, "Library import complete."},
      {std::nullopt, QStringLiteral("The import stopped. Try again."),
       "Library import stopped: The import stopped. Try again."},
      {report, QStringLiteral("Bad file."),
       "Library import stopped: 2 imported · 0 skipped · 0 errors. Bad file."},
  };
  // The four cases are every pairing of a report with an error. Without a report the counts and
  // their separator vanish, so neither text is left with a stray colon or full stop.
  for (const auto& c : cases)
    EXPECT_EQ(libraryImportFinishedText(c.report, c.error), QString::fromUtf8(c.text));
}

// Covers a child, a grandchild, a second top-level folder, which is reached only after the first
// tree has been searched, and an id that is nowhere.
TEST(LibraryImportTexts, AFolderPathIsFoundDepthFirst) {
  const QList<FolderNode> tree = {
      FolderNode::fromJson(Json::parse(R"({"id":1,"name":"Literature review","children":[
        {"id":2,"name":"Methods"},{"id":3,"name":"Data","children":[{"id":4,"name":"Raw"}]}]})")),
      FolderNode::fromJson(Json::parse(R"({"id":5,"name":"Inbox"})"))};
  EXPECT_EQ(libraryFolderPath(tree, 2), QString("Literature review/Methods"));
  EXPECT_EQ(libraryFolderPath(tree, 4), QString("Literature review/Data/Raw"));
  EXPECT_EQ(libraryFolderPath(tree, 5), QString("Inbox"));
  EXPECT_EQ(libraryFolderPath(tree, 9), std::nullopt);
}

}  // namespace
}  // namespace quorvel
