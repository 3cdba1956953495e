/*
 * Tests both send controllers against canned HTTP replies and a clock the test moves by hand. Each
 * test registers replies, awaits load(), changes choices or replies, and then checks the
 * controller's state, the request bodies and how often an endpoint was asked. Registering an
 * endpoint again in the middle of a test stands for a change on the service between two calls.
 */
#include "features/imports/integration_send_controllers.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/imports/integration_test_support.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureReply;

const char* const kZoteroConnected = R"({"connected": true, "canWriteFiles": true})";
// K2 is the one that disappears in the deletion test; K1 remains.
const char* const kCollections = R"({"collections": [{"key": "K1", "name": "Reading"},
  {"key": "K2", "name": "Theses", "parentKey": "K1"}]})";

// Builds the JSON of a run. The id is fixed to run-1 because the follower's fetch puts it in the
// path the tests register; the counts stay the same for every status.
std::string sendRun(const std::string& status, const std::string& items = "[]") {
  return R"({"id": "run-1", "status": ")" + status +
         R"(", "total": 2, "succeeded": 1, "failed": 0, "items": )" + items + "}";
}

class ZoteroSendTest : public test::ServiceTest {
 protected:
  ZoteroSendController& make(SendScope scope = ProjectSendScope{}) {
    controller =
        std::make_unique<ZoteroSendController>(quorvelApi, clock, QStringLiteral("p1"), std::move(scope));
    return *controller;
  }
  // Stops the follower and the notifications before the fixture's members are destroyed.
  void TearDown() override {
    if (controller) controller->dispose();
  }
  void connection(const std::string& body, int status = 200) {
    service.on("GET", api("/me/zotero"), FixtureReply::json(status, body));
  }
  void collections(const std::string& body, int status = 200) {
    service.on("GET", api("/me/zotero/collections"), FixtureReply::json(status, body));
  }
  // The body of the latest start request, or a null Json when none was sent, so a missing request
  // shows up as a failed comparison.
  Json startBody() const {
    const auto sent = service.requestsTo(api("/projects/p1/zotero/exports"));
    return sent.empty() ? Json() : Json::parse(sent.back().body);
  }
  void startAnswers(const std::string& body, int status = 201) {
    service.on("POST", api("/projects/p1/zotero/exports"), FixtureReply::json(status, body));
  }

  // Declared before the controller, which keeps a reference to it: members are destroyed in
  // reverse order, so the controller goes first.
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ZoteroSendController> controller;
};

// One row of the body test: the scope, whether the key may write files, the user's PDF wish, and
// the JSON that must be sent.
struct BodyCase {
  const char* name;
  std::function<SendScope()> scope;
  bool canWriteFiles;
  bool wish;
  Json expected;
};

class ZoteroSendBodyTest : public ZoteroSendTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(ZoteroSendBodyTest, BodyCarriesTheScopeAndAttachPdfs) {
  const BodyCase& c = GetParam();
  connection(c.canWriteFiles ? kZoteroConnected : R"({"connected": true, "canWriteFiles": false})");
  collections(kCollections);
  startAnswers(sendRun("queued"));
  // A run that stays running gives the follower an answer without ending the run.
  service.on("GET", api("/me/zotero/exports/run-1"), FixtureReply::json(200, sendRun("running")));
  make(c.scope());
  test::await(controller->load());
  controller->setIncludePdfs(c.wish);
  // Connected with collections loaded is not enough; the key is still empty.
  EXPECT_FALSE(controller->canSend()) << "no collection chosen";
  controller->chooseCollection("K2");
  ASSERT_TRUE(controller->canSend());
  test::await(controller->send());
  EXPECT_EQ(startBody(), c.expected);
  EXPECT_EQ(controller->runId(), QStringLiteral("run-1"));
  // The run id set by the start now blocks canSend(), although the collection is still chosen.
  EXPECT_FALSE(controller->canSend()) << "one run per dialog";
}

// The whole project sends neither folderId nor paperIds, a folder sends its id, and picked papers
// send their ids.
INSTANTIATE_TEST_SUITE_P(
    Scopes, ZoteroSendBodyTest,
    ::testing::Values(
        BodyCase{"wholeProject", [] { return SendScope(ProjectSendScope{}); }, true, true,
                 Json::parse(R"({"collectionKey": "K2", "includePdfs": true})")},
        BodyCase{"folder", [] { return SendScope(folderSendScope(4, "Methods")); }, true, false,
                 Json::parse(R"({"collectionKey": "K2", "folderId": 4, "includePdfs": false})")},
        BodyCase{"papersWithoutFileAccess",
                 [] {
                   // The repeated 7 is dropped and the first order kept, giving [7, 3]. The wish
                   // is true here but the key may not write files, so includePdfs goes out as
                   // false.
                   return SendScope(pickedPapersScope({7, 3, 7}));
                 },
                 false, true,
                 Json::parse(R"({"collectionKey": "K2", "paperIds": [7, 3], "includePdfs": false})")}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ZoteroSendTest, DeletedCollectionIsNoLongerChosen) {
  connection(kZoteroConnected);
  collections(kCollections);
  make();
  test::await(controller->load());
  controller->chooseCollection("K2");
  // Same endpoint, now without K2, as if it had been deleted in Zotero after the choice.
  collections(R"({"collections": [{"key": "K1", "name": "Reading"}]})");
  test::await(controller->loadCollections());
  EXPECT_EQ(controller->collectionKey(), QString());
  EXPECT_FALSE(controller->canSend());
}

TEST_F(ZoteroSendTest, DisconnectedThenFocusThenConnectedLoadsCollections) {
  connection(R"({"connected": false})");
  collections(kCollections);
  make();
  test::await(controller->load());
  EXPECT_FALSE(controller->connected());
  // load() stops after the connection when the account is not connected, so no collections request
  // is made.
  EXPECT_TRUE(service.requestsTo(api("/me/zotero/collections")).empty());
  connection(kZoteroConnected);
  // Goes from not connected to connected, which makes reloadAfterRecheck() true and loads both
  // collections.
  test::await(controller->refreshConnection());
  EXPECT_TRUE(controller->connected());
  EXPECT_EQ(controller->collections().size(), 2);
  // Another focus while connected and loaded asks again but loads no collections.
  test::await(controller->refreshConnection());
  EXPECT_EQ(service.requestsTo(api("/me/zotero/collections")).size(), 1u);
  // One check from load() and one from each of the two refreshes, against a single collections
  // request.
  EXPECT_EQ(service.requestsTo(api("/me/zotero")).size(), 3u);
}

TEST_F(ZoteroSendTest, FailedRecheckNeverHidesAWorkingConnection) {
  connection(kZoteroConnected);
  collections(kCollections);
  make();
  test::await(controller->load());
  // The re-check fails with a server error while a good connection is held, so neither the
  // connection nor error() may change.
  connection(test::refusal("Busy."), 500);
  test::await(controller->refreshConnection());
  EXPECT_TRUE(controller->connected());
  EXPECT_FALSE(controller->error());
}

TEST_F(ZoteroSendTest, InsufficientScopeAsksToReconnectUntilACheckSucceeds) {
  // The refusal's code, not just the status, marks it as an account-scope error that raises the
  // reconnect flag.
  connection(test::refusal("This key lacks the account scope.", "insufficient_scope"), 403);
  make();
  test::await(controller->load());
  EXPECT_TRUE(controller->needsReconnect());
  EXPECT_EQ(controller->error(), QStringLiteral("This key lacks the account scope."));
  connection(kZoteroConnected);
  collections(kCollections);
  // The failed load stored no connection, so this check counts as newly connected and the
  // collections are requested too, which is why their reply is registered first.
  test::await(controller->refreshConnection());
  EXPECT_FALSE(controller->needsReconnect());
}

TEST_F(ZoteroSendTest, FailedStartRechecksAndShowsTheDisconnectedView) {
  connection(kZoteroConnected);
  collections(kCollections);
  make();
  test::await(controller->load());
  controller->chooseCollection("K1");
  startAnswers(test::refusal("Zotero is not connected."), 409);
  // Registered before send() because the re-check happens inside it: the 409 sets the error, then
  // this answer stores the lost connection and clears the error.
  connection(R"({"connected": false})");
  test::await(controller->send());
  EXPECT_FALSE(controller->connected());
  EXPECT_FALSE(controller->sendError()) << "the disconnected view says it instead";
  EXPECT_FALSE(controller->starting());

  // Still connected: the error stays.
  connection(kZoteroConnected);
  // Brings the controller back to connected, which canSend() needs before the second attempt.
  test::await(controller->load());
  controller->chooseCollection("K1");
  startAnswers(test::refusal("Quota reached."), 422);
  test::await(controller->send());
  // The re-check inside send() finds the account connected this time, so the message from the 422
  // is kept.
  EXPECT_EQ(controller->sendError(), QStringLiteral("Quota reached."));
  EXPECT_TRUE(controller->connected());
}

TEST_F(ZoteroSendTest, NoRecheckWhileRunningOrAfterARun) {
  connection(kZoteroConnected);
  collections(kCollections);
  startAnswers(sendRun("queued"));
  service.on("GET", api("/me/zotero/exports/run-1"), FixtureReply::json(200, sendRun("completed")));
  make();
  test::await(controller->load());
  controller->chooseCollection("K1");
  test::await(controller->send());
  // The follower polls on the test clock, so time has to be advanced until the completed run
  // arrives.
  ASSERT_TRUE(test::advanceUntil(clock, [&] { return controller->run() && controller->run()->done(); }));
  EXPECT_FALSE(controller->runGoingOn());
  // Counted just before the refresh, so the comparison below does not depend on how many checks
  // came earlier.
  const auto checks = service.requestsTo(api("/me/zotero")).size();
  test::await(controller->refreshConnection());
  EXPECT_EQ(service.requestsTo(api("/me/zotero")).size(), checks);
}

// The Notion counterpart of the fixture above. It has no helper for the chosen destination, since
// that comes with the connection reply as dataSourceId.
class NotionSendTest : public test::ServiceTest {
 protected:
  NotionSendController& make(SendScope scope) {
    controller =
        std::make_unique<NotionSendController>(quorvelApi, clock, QStringLiteral("p1"), std::move(scope));
    return *controller;
  }
  void TearDown() override {
    if (controller) controller->dispose();
  }
  void connection(const std::string& body, int status = 200) {
    service.on("GET", api("/me/notion"), FixtureReply::json(status, body));
  }
  void sources(const std::string& body, int status = 200) {
    service.on("GET", api("/me/notion/data-sources"), FixtureReply::json(status, body));
  }

  QuorvelApi quorvelApi{client};
  std::unique_ptr<NotionSendController> controller;
};

TEST_F(NotionSendTest, UnsharedDestinationWarnsButDoesNotBlockAndNotesAlwaysGo) {
  connection(
      R"({"configured": true, "connected": true, "dataSourceId": "db-1", "dataSourceName": "Papers"})");
  // The chosen db-1 is absent from the shared list, which holds db-2 alone; that makes the
  // destination unshared.
  sources(R"({"dataSources": [{"id": "db-2", "name": "Other"}]})");
  service.on("POST", api("/projects/p1/notion/exports"), FixtureReply::json(201, sendRun("queued")));
  service.on("GET", api("/me/notion/exports/run-1"), FixtureReply::json(200, sendRun("running")));
  make(folderSendScope(9, "Reading"));
  test::await(controller->load());
  ASSERT_TRUE(controller->dataSources());
  EXPECT_TRUE(controller->destinationUnshared());
  EXPECT_TRUE(controller->canSend());
  EXPECT_FALSE(controller->includeNotes());
  test::await(controller->send());
  const auto sent = service.requestsTo(api("/projects/p1/notion/exports"));
  ASSERT_EQ(sent.size(), 1u);
  // includeNotes is sent even when false, and the database id is not part of the body.
  EXPECT_EQ(Json::parse(sent[0].body), Json::parse(R"({"folderId": 9, "includeNotes": false})"));
  // The service keeps answering "running", so the run is started but not done.
  EXPECT_TRUE(controller->runGoingOn());
}

TEST_F(NotionSendTest, WithoutDestinationFocusAfterChoosingEnablesTheSend) {
  connection(R"({"configured": true, "connected": true})");
  sources(R"({"dataSources": []})");
  make(pickedPapersScope({4}));
  test::await(controller->load());
  EXPECT_FALSE(controller->hasDestination());
  EXPECT_FALSE(controller->canSend());
  // Nothing is chosen yet, so there is no id to miss in the empty list and no warning.
  EXPECT_FALSE(controller->destinationUnshared());
  connection(R"({"configured": true, "connected": true, "dataSourceId": "db-1"})");
  sources(R"({"dataSources": [{"id": "db-1"}]})");
  // The account was connected before and after, yet Notion's override reloads the list, so the new
  // db-1 is found in it.
  test::await(controller->refreshConnection());
  EXPECT_TRUE(controller->canSend());
  EXPECT_FALSE(controller->destinationUnshared());
  EXPECT_EQ(service.requestsTo(api("/me/notion/data-sources")).size(), 2u) << "every focus reloads them";
  controller->setIncludeNotes(true);
  service.on("POST", api("/projects/p1/notion/exports"), FixtureReply::json(400, test::refusal("No.")));
  test::await(controller->send());
  EXPECT_EQ(controller->sendError(), QStringLiteral("No."));
  EXPECT_EQ(Json::parse(service.requestsTo(api("/projects/p1/notion/exports"))[0].body),
            Json::parse(R"({"paperIds": [4], "includeNotes": true})"));
  // The two checks are the load and the refresh. Unlike Zotero's send(), a failed start here asks
  // for no third.
  EXPECT_EQ(service.requestsTo(api("/me/notion")).size(), 2u) << "no re-check after a failed Notion start";
}

TEST_F(NotionSendTest, SourcesFailureKeepsEarlierSources) {
  connection(R"({"configured": true, "connected": true, "dataSourceId": "db-1"})");
  sources(R"({"dataSources": [{"id": "db-1"}]})");
  make(pickedPapersScope({4}));
  test::await(controller->load());
  // Only the list request fails now; the connection is not asked again by loadSources().
  sources(test::refusal("Notion is slow."), 502);
  test::await(controller->loadSources());
  EXPECT_EQ(controller->sourcesError(), QStringLiteral("Notion is slow."));
  ASSERT_TRUE(controller->dataSources());
  // The error and the one source from the first load are both available.
  EXPECT_EQ(controller->dataSources()->size(), 1);
}

}  // namespace
}  // namespace quorvel
