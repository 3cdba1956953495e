/*
 * Runs the controller against a fake HTTP service and a clock moved by hand, checking both its
 * state and the requests it sent. A test sets the status reply with serveStatus(), then acts and
 * compares; changing that reply in mid-test is how a change at the service is played. Work the
 * controller starts detached has no task to await, so tests wait on its flags or on the count of
 * recorded requests. The browser and the toasts are replaced by host callbacks that fill lists.
 */
#include "features/imports/dropbox_import_controller.h"

#include <gtest/gtest.h>

#include <QUuid>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/library/library_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using test::FixtureReply;
using Connection = DropboxImportController::Connection;

// Folder 11 is nested and 12 follows at the top level, so both the joined labels and the
// depth-first order show in the targets.
const char* kTree =
    R"([{"id":10,"name":"Thesis","children":[{"id":11,"name":"Methods"}]},{"id":12,"name":"Reading"}])";

// configured is fixed to true, which windowFocused() needs before it gives its not-connected
// message. The imports text is inserted as it stands and must be a JSON array.
std::string statusJson(bool connected, const std::string& imports = "[]", bool available = true) {
  return std::string(R"({"configured":true,"available":)") + (available ? "true" : "false") +
         R"(,"connected":)" + (connected ? "true" : "false") + R"(,"imports":)" + imports + "}";
}

// ServiceTest is the first base because AppStack's constructor is given its service, client and
// clock, and bases are built in the order listed.
class DropboxImportControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  DropboxImportControllerTest() : AppStack(service, client, clock) {}

  // No status reply is set here, so a test calls serveStatus() before its first read. The sign-in
  // is stored before initialize() runs.
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    service.on("GET", api("/projects/p1/folders/tree"), FixtureReply::json(200, kTree));
    service.on("GET", api("/integrations/dropbox/folders"),
               FixtureReply::json(200, R"({"folders":[{"name":"papers","path":"/papers"},
                                                       {"name":"Archive","path":"/Archive"}]})"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    DropboxImportController::Host host;
    host.toast = [this](const QString& text) { toasts << text; };
    // browserOpens is read at the time of the call, so a test can make the browser fail after
    // SetUp().
    host.openBrowser = [this](const QUrl& address) {
      opened << address;
      return browserOpens;
    };
    controller = std::make_unique<DropboxImportController>(quorvelApi, *app, *session, host);
  }

  // The controller holds a reference to the session and goes first. Its dispose() may run a second
  // time here, after a test that already called it.
  void TearDown() override {
    controller->dispose();
    controller.reset();
    session->dispose();
  }

  void serveStatus(const std::string& body, int code = 200) {
    service.on("GET", api("/projects/p1/integrations/dropbox"), FixtureReply::json(code, body));
  }
  // Attached and settled: the status read, the targets and the first folder list in.
  void attach(std::optional<qint64> folderId = std::nullopt) {
    // attach() waits for the status read alone. The targets and the first listing run detached,
    // which is why settle() follows.
    test::await(controller->attach(folderId));
    settle();
  }
  // The flags cover the status read and the listing. Loading the targets has no flag, so the extra
  // rounds of the event loop give it time to finish.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return !controller->loadingFolders() && !controller->refreshing(); }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  void offline() {
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }
  std::vector<test::RecordedRequest> sent(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requests()) {
      // Paths are compared whole, so the status count does not take in requests further down the
      // same path, such as those to imports.
      if (request.method == method && request.path == api(path)) out.push_back(request);
    }
    return out;
  }
  std::vector<test::RecordedRequest> starts() const {
    return sent("POST", "/projects/p1/integrations/dropbox/imports");
  }
  std::size_t statusReads() const { return sent("GET", "/projects/p1/integrations/dropbox").size(); }

  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<DropboxImportController> controller;
  QStringList toasts;
  QList<QUrl> opened;
  bool browserOpens = true;
};

TEST_F(DropboxImportControllerTest, AttachReadsTheStatusTargetsAndRootFolders) {
  serveStatus(statusJson(true));
  attach(11);
  EXPECT_EQ(controller->connection(), Connection::connected);
  EXPECT_EQ(controller->targets(),
            (QList<DropboxTarget>{{10, "Thesis"}, {11, "Thesis/Methods"}, {12, "Reading"}}));
  EXPECT_EQ(controller->targetFolderId(), 11);
  ASSERT_EQ(controller->folders().size(), 2);
  EXPECT_EQ(controller->folders()[0].name, "Archive") << "sorted by name without regard to case";
  EXPECT_EQ(sent("GET", "/integrations/dropbox/folders").at(0).paramValues("path"),
            std::vector<std::string>{""});

  // Every 3 s another read; a tick during a running read sends nothing more.
  const std::size_t before = statusReads();
  // The clock is moved by hand, so no real 3 s pass. After dispose() three more intervals bring no
  // tick.
  clock.advance(DropboxImportController::refreshInterval);
  ASSERT_TRUE(test::waitUntil([&] { return statusReads() == before + 1; }));
  settle();
  controller->dispose();
  clock.advance(DropboxImportController::refreshInterval * 3);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(statusReads(), before + 1) << "a disposed controller reads nothing";
}

TEST_F(DropboxImportControllerTest, ConnectionStatesFollowTheReads) {
  struct Case {
    const char* name;
    std::string body;
    int code;
    Connection expected;
  };
  // The order matters, since one controller runs through all cases. The first has no earlier
  // status and gives statusFailed; the last fails after a good one, which is kept, and gives
  // unavailable.
  const Case cases[] = {
      {"failed first read", "{}", 500, Connection::statusFailed},
      {"not available", statusJson(false, "[]", false), 200, Connection::unavailable},
      {"not connected", statusJson(false), 200, Connection::notConnected},
      {"connected", statusJson(true), 200, Connection::connected},
      {"failed after a good read", "{}", 503, Connection::unavailable},
  };
  for (const Case& c : cases) {
    serveStatus(c.body, c.code);
    test::await(controller->refresh());
    settle();
    EXPECT_EQ(controller->connection(), c.expected) << c.name;
  }
  EXPECT_TRUE(controller->status()->connected) << "a failed read keeps the last status";
  EXPECT_TRUE(controller->statusError().has_value());
}

TEST_F(DropboxImportControllerTest, ConnectOpensTheServicePageAndComingBackSettlesTheWait) {
  serveStatus(statusJson(false));
  attach(12);
  test::await(controller->connectAccount());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].path(), "/api/v1/integrations/dropbox/start");
  // The query is compared decoded. Target 12 from attach() becomes the folder part of the address
  // to return to.
  EXPECT_EQ(opened[0].query(QUrl::FullyDecoded), "next=/workspace/p1/library?folder=12");
  EXPECT_EQ(controller->connection(), Connection::waitingForBrowser);

  // Back without connecting: the wait ends with the reason.
  test::await(controller->windowFocused());
  EXPECT_EQ(controller->connection(), Connection::notConnected);
  EXPECT_EQ(controller->connectMessage(),
            "Dropbox is not connected yet. Finish connecting in your browser, or try again.");

  // Connected in the browser: the timer finds it and the folders load.
  test::await(controller->connectAccount());
  serveStatus(statusJson(true));
  // Counted before the tick, so the one extra listing is the load that refresh() starts on the new
  // connection.
  const std::size_t listings = sent("GET", "/integrations/dropbox/folders").size();
  clock.advance(DropboxImportController::refreshInterval);
  ASSERT_TRUE(test::waitUntil([&] { return controller->connection() == Connection::connected; }));
  settle();
  EXPECT_FALSE(controller->connectMessage().has_value());
  EXPECT_EQ(sent("GET", "/integrations/dropbox/folders").size(), listings + 1);

  browserOpens = false;
  serveStatus(statusJson(false));
  test::await(controller->refresh());
  test::await(controller->connectAccount());
  EXPECT_FALSE(controller->waitingForBrowser());
  EXPECT_EQ(controller->connectMessage(),
            "Could not open your browser. Check your default browser and try again.");
}

TEST_F(DropboxImportControllerTest, BrowsingUpAndAStaleListing) {
  serveStatus(statusJson(true));
  attach();
  test::await(controller->up());
  EXPECT_EQ(controller->browsePath(), "") << "up at the root does nothing";

  test::await(controller->browse("/papers/2024"));
  EXPECT_EQ(controller->parentPath(), "/papers");
  test::await(controller->up());
  EXPECT_EQ(controller->browsePath(), "/papers");
  test::await(controller->up());
  EXPECT_EQ(controller->browsePath(), "") << "the parent of a top folder is the root";

  // A slow listing of /slow answers after the user went on to /fast.
  FixtureReply slow = FixtureReply::json(200, R"({"folders":[{"name":"stale","path":"/slow/stale"}]})");
  // The reply is held until release(), which lets /fast finish while /slow is still waiting.
  slow.stallBeforeHeaders = true;
  service.onSequence(
      "GET", api("/integrations/dropbox/folders"),
      {slow, FixtureReply::json(200, R"({"folders":[{"name":"fresh","path":"/fast/fresh"}]})")});
  auto older = controller->browse("/slow");
  // Five listings: one from attach(), then /papers/2024, /papers, the root and /slow. The up() at
  // the root sent none. Waiting for the fifth makes sure /slow has taken the stalled reply before
  // /fast asks.
  ASSERT_TRUE(
      test::waitUntil([&] { return service.requestsTo(api("/integrations/dropbox/folders")).size() >= 5; }));
  test::await(controller->browse("/fast"));
  service.release();
  test::await(std::move(older));
  EXPECT_EQ(controller->browsePath(), "/fast");
  ASSERT_EQ(controller->folders().size(), 1);
  EXPECT_EQ(controller->folders()[0].name, "fresh");
  EXPECT_FALSE(controller->loadingFolders());

  service.on("GET", api("/integrations/dropbox/folders"), FixtureReply::json(500, "{}"));
  test::await(controller->browse("/broken"));
  EXPECT_TRUE(controller->folders().isEmpty());
  EXPECT_TRUE(controller->folderError().has_value());
  // chooseCurrent() does select the folder, so the refusal comes from _folderError and not from a
  // missing selection.
  controller->chooseCurrent();
  EXPECT_FALSE(controller->canStart()) << "no start over a folder that could not be listed";
}

TEST_F(DropboxImportControllerTest, OneStartAtATimeWithAKeyKeptUntilItSucceedsOrTheChoiceChanges) {
  serveStatus(statusJson(true));
  attach();
  test::await(controller->browse("/papers"));
  controller->chooseCurrent();
  ASSERT_TRUE(controller->canStart());

  FixtureReply failed = FixtureReply::json(503, R"({"detail":"Dropbox is busy"})");
  failed.stallBeforeHeaders = true;
  // Replies are used in order, one per start sent: the stalled 503, the retry's 503, the 503 after
  // the watch change, and the 201 after the target change.
  service.onSequence("POST", api("/projects/p1/integrations/dropbox/imports"),
                     {failed, FixtureReply::json(503, "{}"), FixtureReply::json(503, "{}"),
                      FixtureReply::json(201, R"({"id":"imp-1"})")});
  auto first = controller->start();
  // The first call has set _starting before its wait, so this one returns without a request.
  auto second = controller->start();  // a double press
  ASSERT_TRUE(test::waitUntil([&] { return starts().size() == 1; }));
  EXPECT_FALSE(controller->canStart());
  service.release();
  test::await(std::move(first));
  test::await(std::move(second));
  ASSERT_EQ(starts().size(), 1u) << "the second press sent nothing";
  ASSERT_TRUE(controller->message().has_value());
  const std::string key = starts()[0].header("Idempotency-Key");
  EXPECT_FALSE(QUuid::fromString(QString::fromStdString(key)).isNull());

  test::await(controller->start());
  EXPECT_EQ(starts()[1].header("Idempotency-Key"), key) << "a retry after a failure is the same start";

  // setWatch() drops the key, so the third request gets a new one though it, too, follows a
  // failure.
  controller->setWatch(true);
  test::await(controller->start());
  EXPECT_NE(starts()[2].header("Idempotency-Key"), key) << "another choice is another start";
  const std::string watchKey = starts()[2].header("Idempotency-Key");

  controller->setTarget(12);
  test::await(controller->start());
  const std::string lastKey = starts()[3].header("Idempotency-Key");
  EXPECT_NE(lastKey, watchKey);
  EXPECT_EQ(Json::parse(starts()[3].body),
            Json::parse(R"({"source_path":"/papers","folder_id":12,"watch":true})"));
  // The toast takes the watch from start()'s own copy, made before the request; the controller's
  // flag is reset afterwards.
  EXPECT_EQ(toasts.back(), "Dropbox folder import and watch started");
  EXPECT_FALSE(controller->startKey().has_value()) << "a started import leaves no key for the next";
  EXPECT_FALSE(controller->selectedPath().has_value());
  EXPECT_FALSE(controller->watch());
}

TEST_F(DropboxImportControllerTest, AFolderAlreadyImportingOrWatchedCannotStartAgain) {
  // Import a counts as active. Import b is done but watched, and its empty path is the root.
  // Import c is done and unwatched, so it blocks nothing.
  serveStatus(statusJson(true, R"([{"id":"a","source_path":"/papers","status":"running"},
                                    {"id":"b","source_path":"","status":"done","watching":true},
                                    {"id":"c","source_path":"/old","status":"done"}])"));
  attach();
  struct Case {
    QString path;
    bool duplicate;
  };
  for (const Case& c : {Case{"/papers", true}, Case{"", true}, Case{"/old", false}}) {
    test::await(controller->browse(c.path));
    controller->chooseCurrent();
    EXPECT_EQ(controller->duplicate().has_value(), c.duplicate) << c.path.toStdString();
    EXPECT_EQ(controller->canStart(), !c.duplicate) << c.path.toStdString();
  }
  test::await(controller->browse("/papers"));
  controller->chooseCurrent();
  // start() checks for a duplicate itself, so the refusal holds even when canStart() was not asked
  // first.
  test::await(controller->start());
  EXPECT_TRUE(starts().empty());

  // The service reports the import done: the same selection may start now.
  serveStatus(statusJson(true, R"([{"id":"a","source_path":"/papers","status":"done"}])"));
  // The selection survives the refresh because the connection did not change, so duplicate() now
  // sees a finished import.
  test::await(controller->refresh());
  EXPECT_TRUE(controller->canStart());
}

TEST_F(DropboxImportControllerTest, TheLibraryReloadsOnlyWhenTheImportedTotalRises) {
  // The library has to exist in the session before the reads, because the controller reloads one
  // it finds and creates none.
  auto& library = session->feature<LibraryController>(
      [&] { return std::make_unique<LibraryController>(quorvelApi, *app, *session); });
  service.on("GET", api("/papers"), FixtureReply::json(200, R"({"papers":[],"pagination":{"total":0}})"));
  const auto paperLoads = [&] { return sent("GET", "/papers").size(); };
  const auto one = [](int imported) {
    return statusJson(true, R"([{"id":"a","source_path":"/p","status":"running","imported_count":)" +
                                std::to_string(imported) + "}]");
  };
  serveStatus(one(3));
  attach();
  EXPECT_EQ(paperLoads(), 0u) << "the first status only records its total";
  serveStatus(one(3));
  test::await(controller->refresh());
  settle();
  EXPECT_EQ(paperLoads(), 0u);
  // The rise from 3 to 5 starts the reload detached, hence the wait for the request.
  serveStatus(one(5));
  test::await(controller->refresh());
  ASSERT_TRUE(test::waitUntil([&] { return paperLoads() == 1; }));

  service.on("DELETE", api("/integrations/dropbox"), FixtureReply::json(204, ""));
  // 9 is above the 5 last recorded and would reload the library, had disconnectAccount() not set
  // the total back to -1 before its refresh.
  serveStatus(one(9));
  test::await(controller->disconnectAccount());
  settle();
  EXPECT_EQ(paperLoads(), 1u) << "after a disconnect the total is unknown again";
  EXPECT_EQ(toasts.back(), "Dropbox disconnected");
  library.dispose();
}

TEST_F(DropboxImportControllerTest, StopRepeatAndTheirMessages) {
  serveStatus(statusJson(true, R"([{"id":"w","source_path":"","status":"done","watching":true},
                                    {"id":"f","source_path":"/gone","folder_id":99,"status":"failed","watching":true},
                                    {"id":"g","source_path":"/kept","folder_id":11,"status":"failed"}])"));
  attach();
  service.on("DELETE", api("/projects/p1/integrations/dropbox/imports/w"), FixtureReply::json(204, ""));
  test::await(controller->stop(controller->status()->imports[0]));
  EXPECT_EQ(toasts.back(), "Stopped watching Dropbox root");
  EXPECT_FALSE(controller->isStopping("w"));

  // A failed import into a folder that is gone starts into no folder.
  controller->setTarget(12);
  // With target 12 set just before, nullopt afterwards shows that importAgain() cleared it. Folder
  // 99 is not in kTree, while 11 is and gets taken over below.
  test::await(controller->importAgain(controller->status()->imports[1]));
  EXPECT_EQ(controller->selectedPath(), "/gone");
  EXPECT_EQ(controller->browsePath(), "/gone");
  EXPECT_EQ(controller->targetFolderId(), std::nullopt);
  EXPECT_TRUE(controller->watch());
  test::await(controller->importAgain(controller->status()->imports[2]));
  EXPECT_EQ(controller->targetFolderId(), 11);
  EXPECT_FALSE(controller->watch());

  service.on("DELETE", api("/projects/p1/integrations/dropbox/imports/g"),
             FixtureReply::json(500, R"({"detail":"No such import"})"));
  // A failed stop leaves its message and still takes the id out of the stopping set, so it can be
  // tried again.
  test::await(controller->stop(controller->status()->imports[2]));
  EXPECT_TRUE(controller->message().has_value());
  EXPECT_FALSE(controller->isStopping("g"));
}

// Ids from the service stay one path segment, however they are spelt.
TEST_F(DropboxImportControllerTest, AnImportIdIsEncodedIntoItsPath) {
  serveStatus(statusJson(true, R"([{"id":"a/../b?c=1","source_path":"/p","status":"running"}])"));
  attach();
  // The wildcard is needed because the id itself holds slashes.
  service.on("DELETE", api("/projects/p1/integrations/dropbox/imports/*"), FixtureReply::json(204, ""));
  test::await(controller->stop(controller->status()->imports[0]));
  std::vector<test::RecordedRequest> deletes;
  for (const auto& request : service.requests())
    if (request.method == "DELETE") deletes.push_back(request);
  ASSERT_EQ(deletes.size(), 1u);
  // path is the decoded form and target the encoded one, where the slashes, question mark and
  // equals sign of the id appear as %2F, %3F and %3D.
  EXPECT_EQ(deletes[0].path, api("/projects/p1/integrations/dropbox/imports/a/../b?c=1"));
  EXPECT_EQ(deletes[0].target, api("/projects/p1/integrations/dropbox/imports/a%2F..%2Fb%3Fc%3D1"));
}

TEST_F(DropboxImportControllerTest, OfflineNothingIsSentAndActionsSayWhy) {
  serveStatus(statusJson(true, R"([{"id":"w","source_path":"/p","status":"running"}])"));
  // Status and selection are loaded while online, since start() returns without a message when
  // nothing is selected.
  attach();
  test::await(controller->browse("/papers"));
  controller->chooseCurrent();
  offline();
  const std::size_t before = service.requests().size();
  struct Case {
    std::function<QCoro::Task<>()> action;
    const char* message;
  };
  const DropboxImport running = controller->status()->imports[0];
  const Case cases[] = {
      {[&] { return controller->start(); }, "Importing from Dropbox needs a connection."},
      {[&] { return controller->stop(running); }, "Stopping an import needs a connection."},
      {[&] { return controller->disconnectAccount(); }, "Disconnecting Dropbox needs a connection."},
  };
  for (const Case& c : cases) {
    test::await(c.action());
    EXPECT_EQ(controller->message(), c.message);
  }
  test::await(controller->refresh());
  clock.advance(DropboxImportController::refreshInterval);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  for (std::size_t i = before; i < service.requests().size(); ++i)
    EXPECT_EQ(service.requests()[i].path, "/health") << "offline only the reachability check goes out";
  EXPECT_FALSE(controller->canStart());
}

TEST_F(DropboxImportControllerTest, PausedUploadsRefuseTheStart) {
  serveStatus(statusJson(true));
  service.on("GET", api("/platform/status"), FixtureReply::json(200, R"({"uploads":{"open":false}})"));
  // The gates are read before attaching, and the selection below is otherwise fit to start, so the
  // pause is the one reason to refuse.
  test::await(app->refreshPlatformState());
  ASSERT_FALSE(app->gates().status().uploadsOpen);
  attach();
  test::await(controller->browse("/papers"));
  controller->chooseCurrent();
  EXPECT_FALSE(controller->canStart());
  // start() refuses by itself with a message, before it makes a key or sends anything.
  test::await(controller->start());
  EXPECT_EQ(controller->message(), "Adding papers is paused for now. Try again a little later.");
  EXPECT_TRUE(starts().empty());
}

}  // namespace
}  // namespace quorvel
