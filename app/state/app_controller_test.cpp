/*
 * Drives a whole application controller against a scripted HTTP service, a real local store and a
 * clock moved by hand, and checks what the user would see, what is stored and which requests were
 * sent. The fixture leaves a stored sign-in and one unsent tag write behind before each test, so
 * initialize() starts like a restart with work waiting. Tests script replies by method and path,
 * await the controller's tasks, then compare its state with the store and the request log. Work
 * the controller starts by itself is waited for with settleAuthentication() or waitUntil() before
 * it is judged. Three parameterized suites repeat one flow over the health reply, over unowned
 * writes and over writes kept for a known account.
 */
#include "state/app_controller.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/app_config.h"
#include "data/service_test_fixture.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_stack_test_fixture.h"
#include "state/app_state_test_access.h"
#include "state/platform_gates_controller.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class AppControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  // Bases are built in the order they are listed, so the service, client and clock exist before
  // the stack is built on them.
  AppControllerTest() : AppStack(service, client, clock) {}

  // Sign-in and write are stored before initialize() runs, so each test decides when the
  // controller finds them. The sign-in is token "tok" of user "u1"; the write is
  // "desktop-write-1", which posts to /papers/1/tags.
  void SetUp() override {
    storeSignIn();
    queueTagWrite();
    QObject::connect(app.get(), &ChangeNotifier::changed, [this] { ++notifications; });
  }

  // Counts since SetUp(). Tests take the value before a step and compare, because starting up
  // notifies as well.
  int notifications = 0;

  // Writes to the store behind the controller's back; a test then has to reload before the
  // controller shows the record.
  void putRecord(const QString& kind, const QString& id, const Json& json) {
    test::await(store->upsertRecord(kind, id, json));
  }
  // A reply that sends nothing until service.release().
  static FixtureReply stalled(int status, std::string body) {
    FixtureReply reply = FixtureReply::json(status, std::move(body));
    reply.stallBeforeHeaders = true;
    return reply;
  }
  // Counts the user requests of the whole test, including the one made at start, so callers
  // compare with an earlier value.
  [[nodiscard]] std::size_t userFetches() const { return service.requestsTo(api("/users/me")).size(); }
};

// Two requests meet a refused token at about the same time. The device must sign out once, keep
// the unsent write for its owner and tell the user both things.
TEST_F(AppControllerTest, TwoRejectedRequestsSignOutOnceAndKeepTheUnsentWrite) {
  test::await(app->initialize());
  ASSERT_TRUE(app->signedIn());
  EXPECT_EQ(app->account().userId(), QString("u1"));
  EXPECT_EQ(app->library().pendingCount(), 1);

  service.on("GET", api("/a"), FixtureReply::json(401, R"({"error":{"code":"invalid_token"}})"));
  service.on("GET", api("/b"), FixtureReply::json(401, R"({"error":{"code":"invalid_token"}})"));
  // Both requests are started before either is awaited, so the second refusal can arrive while the
  // first is still being handled.
  auto first = client.getJson("/a");
  auto second = client.getJson("/b");
  EXPECT_ANY_THROW(test::await(std::move(first)));
  EXPECT_ANY_THROW(test::await(std::move(second)));
  // The sign-out runs apart from the failed requests, so it has to be waited for before the state
  // is read.
  test::await(app->settleAuthentication());

  EXPECT_FALSE(app->signedIn());
  EXPECT_FALSE(app->account().userId().has_value());
  EXPECT_EQ(
      app->account().connectNotice(),
      QString("This device was signed out. Connect again to continue. 1 change waiting here will be sent "
              "when you connect to the same account."));
  ASSERT_TRUE(app->account().recovery().has_value());
  EXPECT_EQ(app->account().recovery()->count, 1);
  EXPECT_FALSE(secrets->value(AuthService::tokenKey).has_value());
  EXPECT_FALSE(client.hasToken());
  // The note of whose writes are kept is what a later sign-in is compared with; the queue row
  // alone does not show its owner here.
  const auto kept = test::await(store->keptWrites());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->userId, QString("u1"));
  EXPECT_EQ(test::await(store->outbox()).size(), 1) << "the unsent write stays for the same account";
  EXPECT_TRUE(service.requestsTo(api("/me/tokens/current")).empty()) << "a refused token is not revoked";
  // Signed out once: the renewal was recorded once and a later 401 does nothing.
  const int after = notifications;
  // With nobody signed in, a further 401 still fails for its caller but must not start a second
  // sign-out, which would show as a notification.
  service.on("GET", api("/c"), FixtureReply::json(401, "{}"));
  EXPECT_ANY_THROW(test::await(client.getJson("/c")));
  EXPECT_EQ(notifications, after);
}

// A 401 while a new connection is being requested concerns that request, not the stored token. The
// caller gets the error and the present sign-in stays.
TEST_F(AppControllerTest, ARejectedHandoffCheckSignsNothingOut) {
  test::await(app->initialize());
  service.on("POST", api("/auth/token-handoffs"), FixtureReply::json(401, "{}"));
  EXPECT_ANY_THROW(test::await(client.startHandoff("c", std::nullopt, {"read"})));
  test::await(app->settleAuthentication());
  EXPECT_TRUE(app->signedIn());
}

// The service has to confirm that the token is revoked before the device forgets it. On a 500 the
// token stays stored and the user is told, as otherwise a live token would remain that nobody here
// could revoke.
TEST_F(AppControllerTest, AFailedSignOutKeepsTheDeviceSignedIn) {
  test::await(app->initialize());
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(500, R"({"error":{"message":"down"}})"));
  test::await(app->signOut());
  EXPECT_TRUE(app->signedIn());
  EXPECT_FALSE(app->busy());
  ASSERT_TRUE(app->message().has_value());
  EXPECT_TRUE(app->message()->startsWith("Quorvel could not revoke this device securely."));
  EXPECT_EQ(secrets->value(AuthService::tokenKey), QString("tok"));
}

// Follows a connect from the handoff through one pending poll to completion, then a second one
// that is cancelled while it waits. The clock stands still unless the test moves it, so the time
// between polls can be checked to the second.
TEST_F(AppControllerTest, ConnectSignsInAfterTheApprovalAndCancelIgnoresTheLoop) {
  secrets->setValue(AuthService::tokenKey, "");
  test::await(app->initialize());
  ASSERT_FALSE(app->signedIn());
  service.on(
      "POST", api("/auth/token-handoffs"),
      FixtureReply::json(201, R"({"id":"h1","secret":"s","approval_url":")" + service.origin() +
                                  R"(/connect","expires_at":"2026-01-05T09:10:00Z","user_code":"C"})"));
  // The first poll hears "pending" with a wait of 2 seconds, the second delivers the token.
  service.onSequence("POST", api("/auth/token-handoffs/h1/exchange"),
                     {FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":2})"),
                      FixtureReply::json(200, R"({"status":"complete","token":"new","item":{"id":"t2"}})")});
  auto connecting = app->connect(AuthService::desktopScopes());
  // Waiting for the first poll puts the loop at a known point: the handoff is shown and the
  // controller is busy, but no token has come.
  ASSERT_TRUE(test::waitUntil(
      [&] { return service.requestsTo(api("/auth/token-handoffs/h1/exchange")).size() == 1; }));
  EXPECT_TRUE(app->busy());
  ASSERT_TRUE(app->account().handoff().has_value());
  EXPECT_EQ(app->account().handoff()->userCode, "C");
  // The condition is never true, so this just runs the event loop for a moment. The poll's answer
  // is handled and the wait begins before the clock moves; otherwise the advance could be lost.
  test::waitUntil([] { return false; }, 50);
  // After 5 seconds no second poll may have gone out. The loop waits 6 although the service asked
  // for 2, so the one further second below sets it off.
  clock.advance(std::chrono::seconds(5));
  test::waitUntil([] { return false; }, 50);
  EXPECT_EQ(service.requestsTo(api("/auth/token-handoffs/h1/exchange")).size(), 1U) << "2 s is waited as 6 s";
  clock.advance(std::chrono::seconds(1));
  // The second poll answers with the token, which ends the connect; the handoff is cleared and the
  // new token replaces the old one in the secret store.
  test::await(std::move(connecting));
  EXPECT_TRUE(app->signedIn());
  EXPECT_FALSE(app->busy());
  EXPECT_FALSE(app->account().handoff().has_value());
  EXPECT_EQ(secrets->value(AuthService::tokenKey), QString("new"));

  // A cancelled connect leaves no trace when its poll answers.
  test::await(app->signOut());
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  test::await(app->signOut());
  ASSERT_FALSE(app->signedIn());
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"pending"})"));
  auto cancelled = app->connect({"read"});
  // The handoff has to exist before the cancel, so that there is a running loop to be ignored.
  ASSERT_TRUE(test::waitUntil([&] { return app->account().handoff().has_value(); }));
  app->cancelConnect();
  // Ends the wait the loop may still be in, so its task can finish. Cancelling frees the user at
  // once, but the coroutine itself still has to run out.
  clock.advance(std::chrono::seconds(6));
  test::await(std::move(cancelled));
  EXPECT_FALSE(app->busy());
  // A cancel is the user's own choice and not a failure, so no message is left.
  EXPECT_FALSE(app->message().has_value());
  EXPECT_FALSE(app->signedIn());
}

// The platform's monitor may say "no connection" while the service answers
// (a monitor that lags, a VPN it does not see). A completed sign-in is the
// service's answer: the device goes online and the first sync runs.
TEST_F(AppControllerTest, ASignInWhileTheMonitorSaysNoConnectionGoesOnlineAndSyncs) {
  secrets->setValue(AuthService::tokenKey, "");
  // True means that the monitor reports no connection. It is set before initialize(), which
  // already asks it.
  app->setNoConnectionCheck([] { return true; });
  test::await(app->initialize());
  ASSERT_FALSE(app->signedIn());
  ASSERT_FALSE(app->online()) << "before any answer, the monitor's word holds";
  // While the monitor's word holds, the start does not even ask the service for its health.
  EXPECT_TRUE(service.requestsTo("/health").empty());
  service.on(
      "POST", api("/auth/token-handoffs"),
      FixtureReply::json(201, R"({"id":"h1","secret":"s","approval_url":")" + service.origin() +
                                  R"(/connect","expires_at":"2026-01-05T09:10:00Z","user_code":"C"})"));
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"complete","token":"new","item":{"id":"t2"}})"));
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
  test::await(app->connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app->signedIn());
  EXPECT_TRUE(app->online());
  // The sync is not part of what connect() was awaited for, so the test waits for its request to
  // arrive.
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/papers/1/tags")).empty(); }))
      << "the sync after the sign-in sends the write queued offline";
  // Let the sync run out first, so that the last check sees where it ended and not a state on the
  // way.
  ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
  EXPECT_TRUE(app->online());
}

// A restart signed in, with the monitor saying "no connection" while the
// service answers: the first answered request hands the decision to the
// service's health, so the device goes online and the queued write goes. A
// service whose health fails keeps the device offline all the same.
class AppControllerMonitorTest : public AppControllerTest, public ::testing::WithParamInterface<int> {};

TEST_P(AppControllerMonitorTest, ARequestAnsweredWhileTheMonitorSaysNoConnectionLetsTheServiceDecide) {
  // The health status is the parameter: 200 lets the device go online, 503 keeps it offline.
  const int health = GetParam();
  service.on("GET", "/health", FixtureReply::json(health, "{}"));
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
  app->setNoConnectionCheck([] { return true; });
  test::await(app->initialize());
  ASSERT_TRUE(app->signedIn());
  ASSERT_FALSE(app->online()) << "before any answer, the monitor's word holds";
  // Any answered request will do here; what counts is that a reply came although the monitor
  // denies a connection.
  test::await(client.getJson("/users/me"));
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo("/health").empty(); }))
      << "an answered request has the service asked";
  if (health == 200) {
    ASSERT_TRUE(test::waitUntil([&] { return app->online(); }));
    // Going online and sending are separate steps, so a sync is asked for before the queued write
    // is looked for.
    test::await(app->syncNow(true));
    EXPECT_FALSE(service.requestsTo(api("/papers/1/tags")).empty()) << "the queued write goes";
  } else {
    // A check that something did not happen needs an end point, so a sync that may be running is
    // waited for first.
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    EXPECT_FALSE(app->online());
    test::await(app->syncNow(true));
    // Even a sync asked for directly sends nothing while the service's health fails.
    EXPECT_TRUE(service.requestsTo(api("/papers/1/tags")).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Health, AppControllerMonitorTest, ::testing::Values(200, 503));

// Two ways in which a sync does not reach the service: held, it returns without a trace; offline,
// it still clears the message and reloads what is stored.
TEST_F(AppControllerTest, SyncNowIsDroppedWhileHeldAndReloadsTheCountsOffline) {
  test::await(app->initialize());
  app->holdSyncs(true);
  const int before = notifications;
  test::await(app->syncNow());
  EXPECT_EQ(notifications, before) << "a held sync does nothing";
  app->holdSyncs(false);
  service.on("GET", "/health", FixtureReply::json(503, "{}"));
  // Taken out of the store directly, so the controller still counts 1. The 0 below can then come
  // only from a reload.
  test::await(store->completeWrite("desktop-write-1"));
  AppStateTestAccess::setMessage(*app, QString("old"));
  test::await(app->syncNow());
  EXPECT_FALSE(app->online());
  EXPECT_FALSE(app->syncing());
  EXPECT_FALSE(app->message().has_value()) << "a shown sync clears the message";
  EXPECT_EQ(app->library().pendingCount(), 0) << "offline, the counts are still reloaded";
}

// A second sync must not wait behind the first or repeat its work. It returns at once, sends
// nothing and notifies nobody.
TEST_F(AppControllerTest, ASyncAskedForWhileOneRunsIsDroppedWithoutANotification) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  // The first sync now hangs in its health check until release(), which keeps it running for as
  // long as the test needs.
  service.on("GET", "/health", stalled(503, "{}"));
  // Starting up may have tested the service already, so later counts are measured against this
  // one.
  const std::size_t checks = service.requestsTo("/health").size();
  auto first = app->syncNow();
  ASSERT_TRUE(app->syncing());
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo("/health").size() == checks + 1; }));
  const int before = notifications;
  auto second = app->syncNow(true);
  // Finished without the event loop having run: the call returned before its first real wait.
  EXPECT_TRUE(test::finished(second));
  EXPECT_EQ(notifications, before);
  service.release();
  test::await(std::move(first));
  EXPECT_FALSE(app->syncing());
  EXPECT_EQ(service.requestsTo("/health").size(), checks + 1) << "the dropped sync tested nothing";
}

// The same failing sync is run twice, first silently and then shown, and the message tells the two
// apart.
TEST_F(AppControllerTest, AShownSyncShowsItsFailureAndASilentOneKeepsTheMessage) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  // The project list fails while the health check still passes, so the sync gets past the online
  // test before it breaks off.
  service.on("GET", api("/projects/page"),
             FixtureReply::json(500, R"({"error":{"message":"Library down"}})"));
  AppStateTestAccess::setMessage(*app, QString("old"));
  test::await(app->syncNow(true));
  EXPECT_EQ(app->message(), QString("old")) << "a silent sync neither clears nor sets the message";
  EXPECT_FALSE(app->syncing());
  test::await(app->syncNow(false));
  EXPECT_EQ(app->message(), QString("Library down"));
  EXPECT_FALSE(app->syncing());
  // A 500 is an answer from the service, so the device stays online.
  EXPECT_TRUE(app->online());
}

// Checks the sort of loadCachedLibrary() through an offline sync, which reloads from the store
// because nothing can be fetched.
TEST_F(AppControllerTest, AnOfflineSyncReloadsTheProjectsNewestFirstThenByName) {
  goOffline();
  test::await(app->initialize());
  ASSERT_FALSE(app->online());
  // The records are written after the start, so the list is empty until the sync reloads it.
  EXPECT_TRUE(app->library().projects().isEmpty());
  putRecord("project", "p-old", {{"id", "p-old"}, {"name", "Old"}});
  // Stored before "Alpha" with the same time, so the order of insertion cannot give the expected
  // result by chance; the name has to decide.
  putRecord("project", "p-b", {{"id", "p-b"}, {"name", "beta"}, {"last_opened_at", "2026-01-02T10:00:00Z"}});
  putRecord("project", "p-a", {{"id", "p-a"}, {"name", "Alpha"}, {"last_opened_at", "2026-01-02T10:00:00Z"}});
  putRecord("project", "p-u", {{"id", "p-u"}, {"name", "Updated"}, {"updated_at", "2026-01-03T10:00:00Z"}});
  // The last-opened time wins over a later change.
  putRecord("project", "p-m",
            {{"id", "p-m"},
             {"name", "Mixed"},
             {"last_opened_at", "2026-01-01T10:00:00Z"},
             {"updated_at", "2026-01-05T10:00:00Z"}});
  test::await(app->syncNow());
  QStringList order;
  for (const Project& project : app->library().projects()) order.append(project.id());
  // Traced: p-u counts as 3 January by its change; p-a and p-b share 2 January and go by name; p-m
  // counts as 1 January, when it was opened, despite its change on the 5th; p-old has neither time
  // and falls back to 1970.
  EXPECT_EQ(order, QStringList({"p-u", "p-a", "p-b", "p-m", "p-old"}));
  EXPECT_EQ(app->library().pendingCount(), 1);
  EXPECT_FALSE(app->message().has_value());
}

// Fills the store with one of each kind of offline data and checks that a single refresh brings it
// all into the library, with one notification.
TEST_F(AppControllerTest, TheOfflineStateHoldsScopesLabelsQueueConflictsAndTheLastSync) {
  goOffline();
  test::await(app->initialize());
  putRecord("project", "p1", {{"id", "p1"}, {"name", "Thesis"}});
  putRecord("paper", "5", {{"id", 5}, {"project_id", "p1"}, {"title", "On Tags"}});
  // The record exists but its name is empty, which must count as having no label.
  putRecord("folder", "9", {{"id", 9}, {"project_id", "p1"}, {"name", ""}});
  test::await(store->addScope(OfflineScope::project("p1")));
  test::await(store->addScope(OfflineScope::paper("p1", 5)));
  test::await(store->addScope(OfflineScope::folder("p1", 9)));
  // Paper 404 has no record at all. Its scope is still listed, so there are four scopes but two
  // labels.
  test::await(store->addScope(OfflineScope::paper("p1", 404)));
  test::await(store->saveConflict("c1", "annotation", {{"server", {{"id", "a1"}}}}));
  test::await(store->setValue("last_sync_at", "2026-01-05T09:00:00.000Z"));
  const int before = notifications;
  test::await(app->refreshOfflineState());
  EXPECT_EQ(notifications, before + 1);
  EXPECT_EQ(app->library().scopes().size(), 4);
  const QHash<QString, QString> labels{{"project:p1", "Thesis"}, {"paper:5", "On Tags"}};
  EXPECT_EQ(app->library().scopeLabels(), labels) << "empty names and missing records give no label";
  EXPECT_EQ(app->library().pendingCount(), 1);
  ASSERT_EQ(app->library().pendingWrites().size(), 1);
  EXPECT_EQ(app->library().pendingWrites()[0].id, "desktop-write-1");
  EXPECT_EQ(app->library().conflictCount(), 1);
  ASSERT_TRUE(app->library().lastSyncAt().has_value());
  // Compared as an instant in UTC, so the test passes in whatever time zone it runs; the next
  // check covers the form it is kept in.
  EXPECT_EQ(app->library().lastSyncAt()->toUTC(), QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
  EXPECT_EQ(app->library().lastSyncAt()->timeSpec(), Qt::LocalTime);

  const OfflineState state = app->offlineState();
  EXPECT_EQ(state.scopes, app->library().scopes());
  EXPECT_EQ(state.scopeLabels, labels);
  EXPECT_FALSE(state.online);

  // A stored time that cannot be read must clear the earlier one instead of leaving it shown.
  test::await(store->setValue("last_sync_at", "not a time"));
  test::await(app->refreshOfflineState());
  EXPECT_FALSE(app->library().lastSyncAt().has_value());
}

// Queues a write and switches scopes while offline: both change the store and show at once without
// a request to the service.
TEST_F(AppControllerTest, QueuedWritesAndScopeTogglesGoThroughTheSyncEngine) {
  goOffline();
  test::await(app->initialize());
  putRecord("project", "p1", {{"id", "p1"}, {"name", "Thesis"}});
  const QString id = test::await(app->queueApiWrite("Tags · On Tags", "POST", "/papers/5/tags", QString("p1"),
                                                    Json{{"name", "ml"}}, std::nullopt, qint64{5}));
  EXPECT_TRUE(id.startsWith("desktop-write-"));
  // The fixture's write and the new one. The queue keeps its order, so the new one is at index 1.
  EXPECT_EQ(app->library().pendingCount(), 2);
  ASSERT_EQ(app->library().pendingWrites().size(), 2);
  EXPECT_EQ(app->library().pendingWrites()[1].id, id);
  EXPECT_EQ(app->library().pendingWrites()[1].paperId, 5);
  EXPECT_TRUE(service.requestsTo(api("/papers/5/tags")).empty()) << "offline, nothing is sent";

  // The paper lies in project p1 and in folder 9, so each of these scopes alone can keep it.
  const Paper paper = Paper::fromJson(Json{{"id", 5}, {"project_id", "p1"}, {"folder_ids", {9}}});
  EXPECT_FALSE(app->keepsOffline(paper));
  // The same call switches on and then off. The second relies on the reload after the first, since
  // the choice is made from the scopes the controller holds.
  test::await(app->toggleScope(OfflineScope::project("p1")));
  EXPECT_FALSE(app->busy());
  EXPECT_FALSE(app->message().has_value());
  EXPECT_TRUE(app->hasScope("project", "p1"));
  EXPECT_EQ(app->library().scopeLabels().value("project:p1"), "Thesis");
  EXPECT_TRUE(app->keepsOffline(paper));
  EXPECT_EQ(test::await(store->scopes()).size(), 1);
  test::await(app->toggleScope(OfflineScope::project("p1")));
  EXPECT_FALSE(app->hasScope("project", "p1"));
  EXPECT_TRUE(test::await(store->scopes()).isEmpty());
  EXPECT_FALSE(app->keepsOffline(paper));
  // The project scope is gone by now, so only the folder can make the answer true.
  test::await(app->toggleScope(OfflineScope::folder("p1", 9)));
  EXPECT_TRUE(app->keepsOffline(paper)) << "a folder of the paper keeps it";
}

// One conflict lacks what is needed to resolve it and one is complete. The first shows how a
// failure is reported, the second that success clears it.
TEST_F(AppControllerTest, ConflictsAreResolvedThroughTheSyncEngineAndFailuresShown) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  // The server side has no id, so there is no annotation to send the decision to.
  test::await(store->saveConflict("c-bad", "annotation", {{"server", Json::object()}}));
  test::await(store->saveConflict(
      "c-ok", "annotation",
      {{"server", {{"id", "a1"}}},
       {"queued", {{"client_id", "k1"}, {"edited_at", "2026-01-05T09:00:00Z"}, {"data", {{"note", "x"}}}}}}));
  test::await(app->refreshOfflineState());
  ASSERT_EQ(app->library().conflictCount(), 2);
  // Each conflict is picked by its id, because the test does not rely on the order in which the
  // store returns them.
  const Json bad = app->library().conflicts()[0]["id"] == "c-bad" ? app->library().conflicts()[0]
                                                                  : app->library().conflicts()[1];
  const Json good = app->library().conflicts()[0]["id"] == "c-ok" ? app->library().conflicts()[0]
                                                                  : app->library().conflicts()[1];

  test::await(app->resolveConflict(bad, "keep_both"));
  EXPECT_FALSE(app->busy());
  EXPECT_EQ(app->message(), QString("This conflict no longer has enough information to resolve."));
  // The failed attempt must leave the conflict in place, so that the user can still deal with it.
  EXPECT_EQ(app->library().conflictCount(), 2);

  service.on("POST", api("/annotations/a1/conflict"),
             FixtureReply::json(200, R"([{"id":"a1","paper_id":5,"project_id":"p1","note":"x"}])"));
  // A resolved conflict leaves the list, so the count goes from 2 to 1; the bad one remains.
  test::await(app->resolveConflict(good, "keep_newest"));
  EXPECT_FALSE(app->busy());
  EXPECT_FALSE(app->message().has_value()) << "a new attempt clears the last failure";
  EXPECT_EQ(app->library().conflictCount(), 1);
  EXPECT_EQ(service.requestsTo(api("/annotations/a1/conflict")).size(), 1U);
}

// The client's gate and the controller's gates work in a circle: a refusal by the service is
// reported to the gates, and from then on the client asks them before it sends a write.
TEST_F(AppControllerTest, TheGateHooksRefuseOnTheDeviceAfterTheServiceRefused) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  service.on(
      "POST", api("/papers/1/star"),
      FixtureReply::json(503, R"({"error":{"code":"maintenance","message":"Down for maintenance."}})"));
  EXPECT_ANY_THROW(test::await(client.postJson("/papers/1/star")));
  EXPECT_TRUE(app->gates().status().maintenance) << "the refusal reached the gates";
  // Taken before the second write, to prove that it was stopped on the device and not by another
  // reply of the service.
  const std::size_t sent = service.requestsTo(api("/papers/2/star")).size();
  try {
    test::await(client.postJson("/papers/2/star"));
    ADD_FAILURE() << "the write was not refused";
  } catch (const std::exception& error) {
    EXPECT_EQ(apiErrorMessage(error),
              "Quorvel is in maintenance. Your library is read-only until it finishes.");
  }
  EXPECT_EQ(service.requestsTo(api("/papers/2/star")).size(), sent) << "refused before it left";
  // Maintenance stops writes alone, so a read must still reach the service.
  service.on("GET", api("/papers/2"), FixtureReply::json(200, R"({"id":2})"));
  EXPECT_NO_THROW(test::await(client.getJson("/papers/2"))) << "reads still pass";
}

// The refusal suggests that the user data held here is out of date, so it starts one new fetch
// without being asked to.
TEST_F(AppControllerTest, AVerificationRefusalFetchesTheUserAgain) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  service.on("GET", api("/users/me"),
             FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"a@x.org"})"));
  const std::size_t before = userFetches();
  service.on("POST", api("/papers/1/star"),
             FixtureReply::json(403, R"({"error":{"code":"verification_required","message":"Confirm."}})"));
  EXPECT_ANY_THROW(test::await(client.postJson("/papers/1/star")));
  // The failed request does not wait for the fetch it sets off, so its result is polled for.
  ASSERT_TRUE(test::waitUntil([&] { return app->account().userName().has_value(); }));
  EXPECT_EQ(userFetches(), before + 1);
  EXPECT_EQ(app->account().userEmail(), QString("a@x.org"));
}

// Callers that ask while a fetch is running share it, but its answer counts only if the sign-in it
// was made for is still the current one.
TEST_F(AppControllerTest, OneUserFetchServesEveryCallerAndATokenChangeDropsItsAnswer) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  ASSERT_FALSE(app->account().userName().has_value()) << "the first fetch found no user";
  // Held back until release(), so that both callers join and the token is set again while the
  // fetch is open.
  service.on("GET", api("/users/me"), stalled(200, R"({"id":"u7","name":"Ada"})"));
  const std::size_t before = userFetches();
  auto first = app->refreshUser();
  auto second = app->refreshUser();
  ASSERT_TRUE(test::waitUntil([&] { return userFetches() == before + 1; }));
  // A token given meanwhile, even the same one again, makes the answer belong
  // to another sign-in (the client itself only drops answers to another token).
  client.setToken(QString("tok"));
  // The answer names user u7 but now arrives for an earlier sign-in. It has to be dropped whole:
  // no name appears and the id stays u1.
  service.release();
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(userFetches(), before + 1) << "the two callers shared one fetch";
  EXPECT_FALSE(app->account().userName().has_value());
  EXPECT_EQ(app->account().userId(), QString("u1"));

  // With no change of token in between, the same answer is accepted and the id moves from u1 to
  // u7.
  test::await(app->refreshUser());
  EXPECT_EQ(userFetches(), before + 2) << "a finished fetch is not reused";
  EXPECT_EQ(app->account().userName(), QString("Ada"));
  EXPECT_EQ(app->account().userId(), QString("u7"));
  EXPECT_EQ(test::await(auth->userId()), QString("u7")) << "the new id is remembered with the token";
}

// A reconnect signs the device out on purpose while a write still waits. The write is kept under
// the account's id, and the notice has no sentence about a lost sign-in, since the user asked for
// this.
TEST_F(AppControllerTest, ReconnectSignsOutAndKeepsTheUnsentWriteForTheSameAccount) {
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","email":"ada@x.org"})"));
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  test::await(app->reconnect());
  EXPECT_FALSE(app->signedIn());
  EXPECT_FALSE(app->busy());
  EXPECT_FALSE(app->account().signingOut());
  EXPECT_FALSE(app->message().has_value());
  EXPECT_EQ(app->account().connectNotice(),
            QString("1 change waiting here will be sent when you connect to the same account."));
  ASSERT_TRUE(app->account().recovery().has_value());
  EXPECT_EQ(app->account().recovery()->count, 1);
  // The address comes from the user fetched at start, which is why the start has to settle before
  // reconnect() is called.
  EXPECT_EQ(app->account().recovery()->ownerLabel, QString("ada@x.org")) << "the question can name it";
  EXPECT_EQ(test::await(store->outbox()).size(), 1);
  const auto kept = test::await(store->keptWrites());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->userId, QString("u1"));
}

// The stored sign-in has no user id and the service cannot supply one, so the writes have no known
// owner when the token is refused. They are kept all the same.
TEST_F(AppControllerTest, ARejectedTokenOfAnAccountNeverNamedKeepsTheUnsentWrite) {
  // Replaces the stored details with ones that lack a user id.
  test::await(store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"]})"));
  // The fetch fails too; a successful one would name the account and turn this into the ordinary
  // case.
  service.on("GET", api("/users/me"), FixtureReply::json(500, "{}"));
  service.on("GET", api("/a"), FixtureReply::json(401, "{}"));
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  ASSERT_FALSE(app->account().userId().has_value());
  EXPECT_ANY_THROW(test::await(client.getJson("/a")));
  test::await(app->settleAuthentication());

  EXPECT_FALSE(app->signedIn());
  EXPECT_EQ(test::await(store->outbox()).size(), 1) << "the write is kept, not dropped";
  const auto kept = test::await(store->keptWrites());
  ASSERT_TRUE(kept.has_value());
  // No id is recorded instead of a guess, and this absence is what makes the next connect ask the
  // user.
  EXPECT_FALSE(kept->userId.has_value());
  EXPECT_EQ(kept->count(), 1);
  ASSERT_TRUE(app->account().recovery().has_value());
  EXPECT_FALSE(app->account().recovery()->ownerKnown);
  EXPECT_EQ(
      app->account().connectNotice(),
      QString("This device was signed out. Connect again to continue. 1 change waiting here is kept, but "
              "Quorvel couldn't confirm which account made it: you choose what becomes of it when you "
              "connect."));
}

// Writes kept without a known owner meet the next sign-in: the account the
// user said made them gets them sent; without that word it is signed straight
// out again and they stay held, for the user to say at the next connect.
struct UnownedCase {
  const char* name;
  UnownedHeldWrites unowned;
  // What the user says about the waiting writes at the connect that completes.
  bool cancelledFirst;
  // Whether the writes are expected to be released, in which case the device also stays signed in.
  bool released;
};

class AppControllerUnownedTest : public AppControllerTest,
                                 public ::testing::WithParamInterface<UnownedCase> {};

// The completing connect has the same replies in every case, so the outcome depends on what the
// user said for that very connect.
TEST_P(AppControllerUnownedTest, GoOnlyToTheAccountTheUserSaidMadeThem) {
  const UnownedCase& c = GetParam();
  secrets->setValue(AuthService::tokenKey, "");
  // Puts the store in the state an unnamed account's sign-out leaves: the queue stays, with no
  // owner recorded.
  test::await(store->clearAccountDataKeepingUnsent(std::nullopt));
  test::await(app->initialize());
  ASSERT_FALSE(app->signedIn());
  ASSERT_TRUE(app->account().recovery().has_value());
  ASSERT_FALSE(app->account().recovery()->ownerKnown);
  service.on(
      "POST", api("/auth/token-handoffs"),
      FixtureReply::json(201, R"({"id":"h1","secret":"s","approval_url":")" + service.origin() +
                                  R"(/connect","expires_at":"2026-01-05T09:10:00Z","user_code":"C"})"));
  // User u2 is named at sign-in, but that alone does not prove that u2 made the writes.
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u2"})"));
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  if (c.cancelledFirst) {
    // The word was given for a connect the user cancelled; the next one
    // asked nothing.
    service.on("POST", api("/auth/token-handoffs/h1/exchange"),
               FixtureReply::json(200, R"({"status":"pending"})"));
    auto cancelled =
        app->connect(AuthService::desktopScopes(), std::nullopt, UnownedHeldWrites::sendWithThisAccount);
    // The handoff has to be open before the cancel, so that the user's word was really given to a
    // connect under way.
    ASSERT_TRUE(test::waitUntil([&] { return app->account().handoff().has_value(); }));
    app->cancelConnect();
    clock.advance(std::chrono::seconds(6));
    test::await(std::move(cancelled));
  }
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"complete","token":"new","item":{"id":"t2"}})"));
  test::await(app->connect(AuthService::desktopScopes(), std::nullopt, c.unowned));
  test::await(app->settleAuthentication());

  // Signed in and released go together: when the writes stay held, the account is signed out again
  // before anything can be sent.
  EXPECT_EQ(app->signedIn(), c.released);
  EXPECT_EQ(test::await(store->outbox()).size(), 1) << "nothing is deleted either way";
  const std::optional<KeptWrites> kept = test::await(store->keptWrites());
  EXPECT_EQ(kept.has_value(), !c.released);
  // What follows describes held writes, and there is no kept record to look into once they are
  // released.
  if (c.released) return;
  EXPECT_FALSE(kept->userId.has_value()) << "still kept for an owner not known";
  EXPECT_EQ(
      app->account().connectNotice(),
      QString("1 change waiting here was made before Quorvel could confirm which account was signed in, "
              "so this account was signed out again before anything was sent: connect and say whether it "
              "made it, or discard it."));
}

// Claimed releases the writes and NotClaimed does not. In the third case the claim belonged to the
// cancelled connect, so it must not count for the next one, which claims nothing.
INSTANTIATE_TEST_SUITE_P(
    AppControllerUnowned, AppControllerUnownedTest,
    ::testing::Values(UnownedCase{"Claimed", UnownedHeldWrites::sendWithThisAccount, false, true},
                      UnownedCase{"NotClaimed", UnownedHeldWrites::stayHeld, false, false},
                      UnownedCase{"ClaimedForACancelledConnect", UnownedHeldWrites::stayHeld, true, false}),
    test::CaseName());

// Here the user asks to reconnect while the account is unknown. Unlike a refused token this
// sign-out can be put off, so the device stays connected and keeps the write's owner from being
// lost.
TEST_F(AppControllerTest, ReconnectStaysConnectedWhenTheAccountIsUnknown) {
  test::await(store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"]})"));
  service.on("GET", api("/users/me"), FixtureReply::json(500, "{}"));
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  ASSERT_FALSE(app->account().userId().has_value());
  test::await(app->reconnect());
  EXPECT_TRUE(app->signedIn());
  EXPECT_FALSE(app->busy());
  EXPECT_EQ(app->message(),
            QString("Quorvel couldn't confirm which account this device belongs to, so it stayed connected "
                    "to keep the changes waiting here. Check the connection and try again."));
  // It stopped before the token was revoked, which could not have been undone.
  EXPECT_TRUE(service.requestsTo(api("/me/tokens/current")).empty());
  EXPECT_EQ(secrets->value(AuthService::tokenKey), QString("tok"));
}

// Connecting over a half-done discard would mix two accounts' data, so connect() has to return
// before it touches anything.
TEST_F(AppControllerTest, ConnectDoesNothingWhileAnUnfinishedDiscardIsRecorded) {
  secrets->setValue(AuthService::tokenKey, "");
  test::await(app->initialize());
  // Set directly through the test access, as the state is not reached by a normal flow in this
  // test.
  AppStateTestAccess::setRecovery(*app, AccountRecovery{2, true});
  const int before = notifications;
  test::await(app->connect(AuthService::desktopScopes()));
  EXPECT_FALSE(app->busy());
  // No notification shows that it returned before turning busy, not that it turned busy and back.
  EXPECT_EQ(notifications, before);
  EXPECT_TRUE(service.requestsTo(api("/auth/token-handoffs")).empty());
}

// The loss is noted both in the running store and as a stored value, and the start has to clear
// both. The notice then lives in the controller alone, so a restart does not show it again.
TEST_F(AppControllerTest, TheKeyLossNoticeIsShownOnceAndDismissed) {
  // Both marks are set by hand here, as no key is really lost.
  store->setCacheKeyRecovered(true);
  test::await(store->setValue("cache_key_recovered", "true"));
  test::await(app->initialize());
  ASSERT_TRUE(app->keyLossNotice().has_value());
  EXPECT_TRUE(app->keyLossNotice()->startsWith("The device key for the offline copy was lost."));
  EXPECT_FALSE(store->cacheKeyRecovered());
  EXPECT_FALSE(test::await(store->value("cache_key_recovered")).has_value());
  const int before = notifications;
  // Dismissing removes the text and tells listeners once.
  app->dismissKeyLossNotice();
  EXPECT_FALSE(app->keyLossNotice().has_value());
  EXPECT_EQ(notifications, before + 1);
}

// Flushers run one after another in the order they were added, and the first false ends the run
// and becomes the result. With none there is nothing to store, which counts as success.
TEST_F(AppControllerTest, PendingEditsAreStoredInOrderUntilOneFails) {
  EXPECT_TRUE(test::await(app->persistPendingEdits())) << "no flushers";
  QStringList ran;
  // Builds a flusher that notes its name when it runs, so the list shows both which ones ran and
  // in what order.
  const auto flusher = [&ran](QString name, bool result) {
    return [&ran, name, result]() -> QCoro::Task<bool> {
      ran.append(name);
      co_return result;
    };
  };
  app->editFlushers().add(flusher("a", true));
  // add() returns a handle, and remove() takes it. This one would make the run fail, so a true
  // result also proves that it is gone.
  const auto removed = app->editFlushers().add(flusher("gone", false));
  app->editFlushers().add(flusher("b", true));
  app->editFlushers().remove(removed);
  EXPECT_TRUE(test::await(app->persistPendingEdits()));
  EXPECT_EQ(ran, QStringList({"a", "b"}));

  ran.clear();
  // The two earlier flushers stay registered and run again, so the expected list starts with a and
  // b.
  app->editFlushers().add(flusher("fails", false));
  app->editFlushers().add(flusher("never", true));
  EXPECT_FALSE(test::await(app->persistPendingEdits()));
  EXPECT_EQ(ran, QStringList({"a", "b", "fails"})) << "the flusher after a failure is not run";
}

// The hooks sit on the client, which outlives a controller. A controller that goes away has to
// take its own with it and leave those a newer one has set.
TEST_F(AppControllerTest, DisposeRemovesOnlyItsOwnHooks) {
  app->dispose();
  EXPECT_FALSE(client.onKeyRejected);
  EXPECT_FALSE(client.gate);
  EXPECT_FALSE(client.onGateRefused);

  // The second controller sets its hooks on the same client while the first, already disposed,
  // still exists.
  auto second = std::make_unique<AppController>(client, *auth, config, *push, share, *store, *sync);
  // Destroying the first now must not clear hooks that belong to the second.
  app.reset();
  EXPECT_TRUE(client.onKeyRejected) << "the newer controller's hooks stay";
  EXPECT_TRUE(client.gate);
  EXPECT_TRUE(client.onGateRefused);
  second.reset();
  EXPECT_FALSE(client.onKeyRejected);
}

// Three calls for one paper: with a good answer, with a failing one and offline. The first fills
// the store, and the other two have to answer from it.
TEST_F(AppControllerTest, AnnotationsAreRefreshedOnlineAndTheStoredOnesAnsweredAlways) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  const Paper paper = Paper::fromJson(Json{{"id", 5}, {"project_id", "p1"}, {"has_file", true}});
  service.on("GET", api("/papers/5/annotations"),
             FixtureReply::json(200, R"({"annotations":[{"id":"a1","paper_id":5,"project_id":"p1"}]})"));
  QList<AnnotationMark> marks = test::await(app->annotations(paper));
  ASSERT_EQ(marks.size(), 1);
  EXPECT_EQ(marks[0].id(), "a1");

  // A failed refresh is only logged: what is stored is still answered.
  service.on("GET", api("/papers/5/annotations"), FixtureReply::json(500, "{}"));
  // The 500 is not thrown to the caller, and the mark stored by the first call is still found.
  marks = test::await(app->annotations(paper));
  EXPECT_EQ(marks.size(), 1);

  goOffline();
  // The scripted service going away is not enough; the controller learns of it through a check.
  ASSERT_FALSE(test::await(app->recheckOnline()));
  const std::size_t asked = service.requestsTo(api("/papers/5/annotations")).size();
  marks = test::await(app->annotations(paper));
  EXPECT_EQ(marks.size(), 1);
  EXPECT_EQ(service.requestsTo(api("/papers/5/annotations")).size(), asked) << "offline, nothing is asked";
}

// Covers the cases of document(): no file, a download and a download overtaken by a change of
// account.
TEST_F(AppControllerTest, ADocumentIsDownloadedAsAProtectedPreviewUnlessTheAccountChanged) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  const Paper noFile = Paper::fromJson(Json{{"id", 6}, {"project_id", "p1"}, {"has_file", false}});
  EXPECT_FALSE(test::await(app->document(noFile)).has_value());
  // A paper without a file is answered from its own data, without a request.
  EXPECT_TRUE(service.requestsTo(api("/papers/6/file")).empty());

  const Paper paper = Paper::fromJson(Json{{"id", 5}, {"project_id", "p1"}, {"has_file", true}});
  service.on("GET", api("/papers/5/file"), FixtureReply::bytes(200, "%PDF-1.4 body", "application/pdf"));
  const std::optional<QString> path = test::await(app->document(paper));
  ASSERT_TRUE(path.has_value());
  // The name has the prefix that removeEarlierPreviews() looks for at a later start.
  EXPECT_TRUE(QFileInfo(*path).fileName().startsWith("preview-5-"));
  // Read back through the store, since the file on disk is encrypted.
  EXPECT_EQ(test::await(store->readProtectedFile(*path)), QByteArray("%PDF-1.4 body"));

  // A preview is not recorded as the paper's stored copy, so the next call downloads again; this
  // reply is held back to leave time for the change of account.
  service.on("GET", api("/papers/5/file"), stalled(200, "%PDF-1.4 other"));
  auto downloading = app->document(paper);
  // This is the second request in all. Once it has arrived, document() has already noted the
  // account it started under.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/papers/5/file")).size() == 2; }));
  // Clearing the account's data moves the store to a new account generation, which no longer
  // matches the one noted.
  test::await(store->clearAccountData());
  service.release();
  try {
    (void)test::await(std::move(downloading));
    ADD_FAILURE() << "a download that straddles an account change was kept";
  } catch (const CacheProtectionException& error) {
    EXPECT_EQ(error.message(), "The account changed during this operation.");
  }
}

TEST_F(AppControllerTest, AKeptPaperShownBeforeItsRefreshOpensFromItsCopyOffline) {
  // Shown online before any offline refresh made its copy: a paper the user
  // keeps offline keeps the download as its offline copy; another paper's
  // download is only a preview, which offline is not answered.
  struct Case {
    const char* name;
    bool kept;
  };
  const Case cases[] = {{"kept", true}, {"not kept", false}};
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  // Each case takes the next id, so they use papers 41 and 42 and neither sees the other's stored
  // data or requests.
  qint64 id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    // The case before ended offline, so the service is made reachable again first.
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    ASSERT_TRUE(test::await(app->recheckOnline()));
    if (c.kept) {
      test::await(store->addScope(OfflineScope::paper("p1", id)));
      test::await(app->refreshOfflineState());
    }
    const Paper paper =
        Paper::fromJson(Json{{"id", id}, {"project_id", "p1"}, {"has_file", true}, {"version", 3}});
    const std::string file = api("/papers/" + std::to_string(id) + "/file");
    FixtureReply pdf = FixtureReply::bytes(200, "%PDF-1.4 shown", "application/pdf");
    pdf.headers.emplace_back("ETag", "\"e1\"");
    service.on("GET", file, pdf);

    const std::optional<QString> shown = test::await(app->document(paper));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(test::await(store->readProtectedFile(*shown)), QByteArray("%PDF-1.4 shown"));
    const std::optional<QString> stored = test::await(store->documentPath(id));
    EXPECT_EQ(stored.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(*stored, *shown);
      EXPECT_EQ(test::await(store->documentVersion(id)), std::optional<qint64>(3));
      EXPECT_EQ(test::await(store->documentETag(id)), std::optional<QString>("\"e1\""));
      EXPECT_EQ(app->library().storageBytes(), qint64(14)) << "the kept copy counts at once";
    }

    goOffline();
    ASSERT_FALSE(test::await(app->recheckOnline()));
    const std::optional<QString> offline = test::await(app->document(paper));
    EXPECT_EQ(offline.has_value(), c.kept);
    if (offline) {
      EXPECT_EQ(test::await(store->readProtectedFile(*offline)), QByteArray("%PDF-1.4 shown"));
    }
    // The single request is the one made online; the offline call added none.
    EXPECT_EQ(service.requestsTo(file).size(), 1U);
  }
}

// A kept paper whose copy the service will not give is named with why, and
// stays named until a retry stores it or nothing keeps it any more.
TEST_F(AppControllerTest, AKeptPaperThatCannotBeStoredIsNamedWithWhyUntilARetryOrItsScopeEnds) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  // Two papers in one project, so that the failure of the first can be told apart from the
  // handling of the second.
  for (const auto& [id, title] : {std::pair{7, "Lost Paper"}, std::pair{8, "Kept Fine"}}) {
    test::await(store->upsertRecord(
        "paper", QString::number(id),
        {{"id", id}, {"project_id", "p1"}, {"title", title}, {"has_file", true}, {"version", 1}},
        RecordOptions{.paperId = id, .projectId = QString("p1")}));
    const std::string base = "/papers/" + std::to_string(id);
    // The paper has no summary. The 404 is an ordinary answer here and is not meant to be the
    // failure under test.
    service.on("GET", api(base + "/summary"), FixtureReply::json(404, R"({"error":{"message":"none"}})"));
    service.on("GET", api(base + "/annotations"), FixtureReply::json(200, R"({"annotations":[]})"));
    service.on("GET", api(base + "/file"), FixtureReply::bytes(200, "%PDF-1.4 kept", "application/pdf"));
  }
  // Replaces the good file reply set for paper 7 in the loop, so that one file alone fails.
  service.on("GET", api("/papers/7/file"),
             FixtureReply::json(503, R"({"error":{"message":"The file store is busy."}})"));

  test::await(app->toggleScope(OfflineScope::project("p1")));
  EXPECT_TRUE(app->message().has_value()) << "the keep says that not everything was kept";
  ASSERT_EQ(app->library().failedPapers().size(), 1);
  const OfflinePaperFailure failure = app->library().failedPapers().first();
  EXPECT_EQ(failure.paperId, 7);
  EXPECT_EQ(failure.title, "Lost Paper");
  EXPECT_FALSE(failure.reason.isEmpty());
  EXPECT_EQ(app->offlineState().failedPapers, app->library().failedPapers());
  EXPECT_TRUE(test::await(store->documentPath(8))) << "the paper after the failed one is kept";

  // A retry that is refused again reports false, and the paper stays on the list.
  EXPECT_FALSE(test::await(app->retryFailedPapers())) << "still refused";
  EXPECT_EQ(app->library().failedPapers().size(), 1);

  // From here the file is served, so the same retry can succeed and empty the list.
  service.on("GET", api("/papers/7/file"), FixtureReply::bytes(200, "%PDF-1.4 kept", "application/pdf"));
  EXPECT_TRUE(test::await(app->retryFailedPapers()));
  EXPECT_TRUE(app->library().failedPapers().isEmpty());
  EXPECT_TRUE(test::await(store->documentPath(7)));

  // Failed again, then no longer kept: nothing is left to download.
  test::await(store->upsertRecord(
      "paper", "7",
      {{"id", 7}, {"project_id", "p1"}, {"title", "Lost Paper"}, {"has_file", true}, {"version", 2}},
      RecordOptions{.paperId = 7, .projectId = QString("p1")}));
  // The record above now carries version 2 while version 1 is stored, so the file has to be
  // fetched again and can fail again.
  service.on("GET", api("/papers/7/file"), FixtureReply::json(503, R"({"error":{"message":"Busy."}})"));
  EXPECT_FALSE(test::await(app->retryFailedPapers()));
  ASSERT_EQ(app->library().failedPapers().size(), 1);
  // Takes the project's scope away. The failure goes too, as there is no longer a reason to
  // download the paper.
  test::await(app->toggleScope(OfflineScope::project("p1")));
  EXPECT_TRUE(app->library().failedPapers().isEmpty());
}

// A failed write taken out unsent is never sent, and a queued import's file
// goes with it.
TEST_F(AppControllerTest, ADiscardedWriteIsNeverSentAndTakesItsImportFileWithIt) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  // The service rejects the write for its content. It stays queued with its error, waiting for the
  // user.
  service.on("POST", api("/papers/1/tags"), FixtureReply::json(422, R"({"error":{"message":"Bad tag."}})"));
  test::await(app->syncNow());
  ASSERT_EQ(app->library().pendingWrites().size(), 1);
  ASSERT_TRUE(app->library().pendingWrites().first().lastError.has_value())
      << "a sync that stopped after the flush still shows the write's failure";
  // Sent once and refused. This count is the base for proving that the discarded write is not sent
  // again.
  ASSERT_EQ(service.requestsTo(api("/papers/1/tags")).size(), 1U);

  test::await(app->discardWrite("desktop-write-1"));
  EXPECT_FALSE(app->message().has_value());
  EXPECT_EQ(app->library().pendingCount(), 0);
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
  // A full sync after the discard would send whatever is still queued.
  test::await(app->syncNow());
  EXPECT_EQ(service.requestsTo(api("/papers/1/tags")).size(), 1U) << "discarded, never sent again";

  // Offline, the import stays in the queue and cannot be sent before it is discarded.
  goOffline();
  ASSERT_FALSE(test::await(app->recheckOnline()));
  // Stores the captured file first. The queued write then carries a reference to it, so the row
  // and the file have to be removed together.
  const QString file = test::await(sync->prepareCaptureFile(QByteArray("%PDF-1.4 captured")));
  QueuedWrite capture;
  capture.id = "capture-1";
  capture.kind = QueuedWrite::kCapture;
  capture.projectId = QString("p1");
  capture.payload = QueuedWrite::capturePayload(QString(), std::nullopt, true, file);
  test::await(store->enqueue(capture));
  test::await(app->refreshOfflineState());
  // Checked beforehand, as the later absence would prove nothing if the file had never been there.
  ASSERT_TRUE(QFileInfo::exists(store->resolveStoredPath(file)));
  test::await(app->discardWrite("capture-1"));
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(store->resolveStoredPath(file))) << "the captured PDF goes with its row";
}

// Previews and kept copies are both encrypted files, so the clean-up at start has to tell them
// apart and must not take what the user keeps offline.
TEST_F(AppControllerTest, AStartRemovesTheEarlierRunsPreviewsButKeepsOfflineCopies) {
  // Written before initialize(), so to the controller it looks like something left by an earlier
  // run.
  const QString earlier = test::await(store->writeProtectedFile("preview-5", "%PDF-1.4 earlier"));
  test::await(store->saveDocument(7, "%PDF-1.4 kept", std::nullopt, std::nullopt));
  const std::optional<QString> kept = test::await(store->documentPath(7));
  ASSERT_TRUE(kept.has_value());

  test::await(app->initialize());
  // The removal is not part of what initialize() is awaited for, so the test waits until the file
  // is gone.
  ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(earlier); }));
  EXPECT_ANY_THROW(test::await(store->readProtectedFile(earlier))) << "its key went with it";
  EXPECT_EQ(test::await(store->readProtectedFile(*kept)), QByteArray("%PDF-1.4 kept"));

  // A preview of this run stays.
  const Paper paper = Paper::fromJson(Json{{"id", 5}, {"project_id", "p1"}, {"has_file", true}});
  service.on("GET", api("/papers/5/file"), FixtureReply::bytes(200, "%PDF-1.4 now", "application/pdf"));
  // This one is written after the start listed the old files, so it has to survive.
  const std::optional<QString> now = test::await(app->document(paper));
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(test::await(store->readProtectedFile(*now)), QByteArray("%PDF-1.4 now"));
}

// Every check gives its answer to the caller, but listeners are told only if it differs from the
// one before.
TEST_F(AppControllerTest, RecheckOnlineNotifiesOnlyWhenTheAnswerChanged) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  int before = notifications;
  EXPECT_TRUE(test::await(app->recheckOnline()));
  // Online before and after, so nothing is announced.
  EXPECT_EQ(notifications, before);
  goOffline();
  EXPECT_FALSE(test::await(app->recheckOnline()));
  // Exactly one more, for the single change from online to offline.
  EXPECT_EQ(notifications, before + 1);
  EXPECT_FALSE(app->gates().online()) << "the gates hear of it";
}

// A request that times out is taken as a sign that the service cannot be reached, without waiting
// for the next check. An error reply is not, since something had to answer.
TEST_F(AppControllerTest, ARequestThatGetsNoAnswerTurnsTheDeviceOfflineUntilTheServiceIsFoundAgain) {
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  ASSERT_TRUE(app->online());
  // The service takes the connection and never answers.
  service.on("GET", api("/projects/p1/writings"), stalled(200, "[]"));
  auto waiting = client.getJson(QStringLiteral("/projects/p1/writings"));
  // Moving the clock before the request's timers are set would not end it, so the test first waits
  // until they are running.
  ASSERT_TRUE(test::waitUntil([&] { return client.requestsTimed() == 1 && clock.activeTimers() >= 2; }));
  const int before = notifications;
  // Twenty seconds on the test clock are enough for the request to give up; no real time passes.
  clock.advance(std::chrono::seconds(20));
  EXPECT_EQ(test::failureOf(std::move(waiting)).kind(), FailureKind::receiveTimeout);
  ASSERT_TRUE(test::waitUntil([&] { return !app->online(); }));
  EXPECT_FALSE(app->gates().online()) << "the gates hear of it";
  EXPECT_EQ(app->offlineState().online, false);
  EXPECT_GT(notifications, before);

  // A service refusal is an answer: it says nothing of reachability.
  service.release();
  // Back online first, so that the next check can show that a 500 leaves it so.
  ASSERT_TRUE(test::await(app->recheckOnline()));
  service.on("GET", api("/projects/p1/writings"), FixtureReply::json(500, R"({"message":"Broken."})"));
  (void)test::failureOf(client.getJson(QStringLiteral("/projects/p1/writings")));
  // A change to offline would come through the event loop, so pending events are run before the
  // state is judged.
  QCoreApplication::processEvents();
  EXPECT_TRUE(app->online());
}

// Terms accepted elsewhere are noticed when the platform state is refreshed. That one change
// starts a sync; a refresh that finds nothing new does not.
TEST_F(AppControllerTest, AcceptedTermsFoundOnReturnStartASilentSync) {
  service.on("GET", api("/me/terms"), FixtureReply::json(200, R"({"acceptance_required":true})"));
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  ASSERT_TRUE(app->gates().termsRequired());
  // Syncs are counted by their request for the project page, which stands for one sync that got as
  // far as fetching.
  const auto syncs = [&] { return service.requestsTo(api("/projects/page")).size(); };
  const std::size_t before = syncs();
  service.on("GET", api("/me/terms"), FixtureReply::json(200, R"({"acceptance_required":false})"));
  // A shown sync would clear this text, so finding it afterwards proves that the sync was silent.
  AppStateTestAccess::setMessage(*app, QString("kept"));
  test::await(app->refreshPlatformState());
  EXPECT_FALSE(app->gates().termsRequired());
  EXPECT_EQ(syncs(), before + 1);
  EXPECT_EQ(app->message(), QString("kept")) << "the sync was silent";
  test::await(app->refreshPlatformState());
  EXPECT_EQ(syncs(), before + 1) << "without a change of the Terms nothing is synced";
}

// A refused token leaves a held write behind, and the user then chooses to drop it. Queue, kept
// record, recovery and notice all have to go, or the next connect would still ask about it.
TEST_F(AppControllerTest, DiscardingHeldChangesClearsTheRecoveryAndTheQueue) {
  service.on("GET", api("/a"), FixtureReply::json(401, "{}"));
  test::await(app->initialize());
  EXPECT_ANY_THROW(test::await(client.getJson("/a")));
  test::await(app->settleAuthentication());
  ASSERT_FALSE(app->signedIn());
  ASSERT_TRUE(app->account().recovery().has_value());
  // Both are there before the discard, so their absence afterwards is its doing.
  ASSERT_TRUE(app->account().connectNotice().has_value());
  test::await(app->discardHeldChanges());
  EXPECT_FALSE(app->busy());
  EXPECT_FALSE(app->account().discarding());
  EXPECT_FALSE(app->message().has_value());
  EXPECT_FALSE(app->account().recovery().has_value());
  EXPECT_FALSE(app->account().connectNotice().has_value());
  EXPECT_EQ(app->library().pendingCount(), 0);
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
  EXPECT_FALSE(test::await(store->keptWrites()).has_value());
}

// A complete sign-out: the service is told to forget the push device and the token, and everything
// that names the user or shows their projects is emptied.
TEST_F(AppControllerTest, SignOutForgetsThePushDeviceAndTheUser) {
  service.on("GET", api("/users/me"),
             FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"a@x.org"})"));
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  service.on("DELETE", api("/me/push-devices/d1"), FixtureReply::json(204, ""));
  // The stored id is how the sign-out knows which push device to remove.
  test::await(store->setValue(PushService::deviceIdKey, "d1"));
  putRecord("project", "p1", {{"id", "p1"}, {"name", "Thesis"}});
  test::await(app->initialize());
  test::await(app->settleAuthentication());
  ASSERT_EQ(app->account().userName(), QString("Ada"));
  ASSERT_EQ(app->library().projects().size(), 1);
  test::await(app->signOut());
  EXPECT_FALSE(app->signedIn());
  EXPECT_FALSE(app->busy());
  EXPECT_FALSE(app->account().signingOut());
  EXPECT_FALSE(app->account().userName().has_value());
  EXPECT_FALSE(app->account().userEmail().has_value());
  EXPECT_TRUE(app->library().projects().isEmpty());
  // Push device and token are each removed with one request.
  EXPECT_EQ(service.requestsTo(api("/me/push-devices/d1")).size(), 1U);
  EXPECT_EQ(service.requestsTo(api("/me/tokens/current")).size(), 1U);
  EXPECT_FALSE(app->gates().signedIn());
}

// An observable stays quiet when it is set to the value it already has. After dispose() it still
// takes new values but no longer notifies.
TEST(AppControllerObservable, NotifiesOnlyForANewValueAndNothingAfterDispose) {
  Observable<std::optional<QString>> value;
  int heard = 0;
  QObject::connect(&value, &ChangeNotifier::changed, [&heard] { ++heard; });
  value.set(QString("a"));
  value.set(QString("a"));
  // Two calls with an equal value count as one change.
  EXPECT_EQ(heard, 1);
  value.set(std::nullopt);
  EXPECT_EQ(heard, 2);
  value.dispose();
  value.set(QString("b"));
  EXPECT_EQ(heard, 2);
  // The value itself did change; only the signal is gone.
  EXPECT_EQ(value.value(), QString("b"));
}

// Writes kept across a sign-out meet the next account: the same account
// gets them sent; another is signed straight out again, nothing deleted and
// nothing handed over, and the connect page says why.
struct KeptCase {
  const char* name;
  // The account the waiting writes are kept for, compared with the one the service names at
  // sign-in.
  const char* keptFor;
  // How that account is named to the user. Without it the notice speaks of "the account signed in
  // before".
  std::optional<QString> keptLabel;
  const char* signedInAs;
  // Writes queued besides the fixture's own, to reach the plural sentences.
  int extraWrites;
  // The expected notice. None means that the writes are released and the device stays signed in.
  std::optional<QString> connectNotice;
  // The expected queue length: the fixture's write plus the extra ones.
  qsizetype outboxAfter;
};

class AppControllerKeptWritesTest : public AppControllerTest,
                                    public ::testing::WithParamInterface<KeptCase> {};

// Starts with a token and with writes kept from an earlier sign-out. What happens to them depends
// on whether the service names the same account.
TEST_P(AppControllerKeptWritesTest, AreReleasedForTheSameUserAndStayHeldForTheirOwnerAgainstAnother) {
  const KeptCase& c = GetParam();
  for (int i = 0; i < c.extraWrites; ++i) {
    QueuedWrite write;
    write.id = QString("desktop-write-extra-%1").arg(i);
    write.kind = QueuedWrite::kApi;
    write.payload =
        QueuedWrite::apiPayload("POST", "/papers/2/tags", Json{{"name", "u"}}, std::nullopt, "Tag");
    test::await(store->enqueue(write));
  }
  // Makes the present queue the kept writes of the given account, as its sign-out would have done.
  test::await(store->clearAccountDataKeepingUnsent(QString(c.keptFor), c.keptLabel));
  // The stored details still say u1 in every case, so another account comes to light only through
  // the service's answer.
  test::await(store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
  service.on("GET", api("/users/me"),
             FixtureReply::json(200, std::string(R"({"id":")") + c.signedInAs + "\"}"));
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(200, "{}"));
  int notices = 0;
  // Connected before the start, so a notice about discarded writes during it would be counted.
  QObject::connect(&app->notice(), &ChangeNotifier::changed, [&notices] { ++notices; });

  test::await(app->initialize());
  test::await(app->settleAuthentication());
  EXPECT_EQ(notices, 0) << "nothing was discarded";
  EXPECT_EQ(test::await(store->outbox()).size(), c.outboxAfter);
  const std::optional<KeptWrites> kept = test::await(store->keptWrites());
  if (c.connectNotice) {
    EXPECT_FALSE(app->signedIn());
    EXPECT_EQ(app->account().connectNotice(), c.connectNotice);
    ASSERT_TRUE(kept.has_value()) << "still held";
    // The account that was turned away must not become the owner; the first one stays recorded.
    EXPECT_EQ(kept->userId, QString(c.keptFor)) << "held for the account that made them";
    EXPECT_EQ(kept->userLabel, c.keptLabel);
    EXPECT_EQ(kept->count(), c.outboxAfter);
    ASSERT_TRUE(app->account().recovery().has_value());
    EXPECT_EQ(app->account().recovery()->count, c.outboxAfter);
  } else {
    EXPECT_TRUE(app->signedIn());
    EXPECT_FALSE(kept.has_value()) << "the kept writes were released";
  }
}

// SameUser ends with one row left in the outbox, because releasing lifts the hold and does not
// itself empty the queue. OtherUserTwoWrites adds one write to the fixture's own, which makes two
// and switches the sentence to the plural.
const KeptCase keptCases[] = {
    {"SameUser", "u1", std::nullopt, "u1", 0, std::nullopt, 1},
    {"OtherUserOneWrite", "u1", std::nullopt, "u2", 0,
     QString(
         "That is another account. 1 change waiting here belongs to the account signed in before: connect "
         "that account to send it, or discard it to connect another one."),
     1},
    {"OtherUserTwoWrites", "u1", std::nullopt, "u2", 1,
     QString(
         "That is another account. 2 changes waiting here belong to the account signed in before: connect "
         "that account to send them, or discard them to connect another one."),
     2},
    {"OtherUserOwnerNamed", "u1", QString("ada@x.org"), "u2", 0,
     QString("That is another account. 1 change waiting here belongs to ada@x.org: connect that account to "
             "send it, or discard it to connect another one."),
     1},
};

INSTANTIATE_TEST_SUITE_P(AppControllerKept, AppControllerKeptWritesTest, ::testing::ValuesIn(keptCases),
                         test::CaseName());

// Checks the sentences alone, without a controller: number and plural, known or unknown owner, and
// writes that could not be kept.
TEST(AppControllerTexts, ConnectPageSentences) {
  KeptWrites none;
  EXPECT_EQ(AccountSession::signedOutMessage(none), "This device was signed out. Connect again to continue.");
  KeptWrites dropped;
  // Nothing kept and one lost, so the sentence tells of the loss.
  dropped.dropped = 1;
  EXPECT_EQ(AccountSession::signedOutMessage(dropped),
            "This device was signed out. Connect again to continue. 1 change waiting here couldn't be kept.");
  // With nothing waiting there is nothing to add after a reconnect the user asked for.
  EXPECT_FALSE(AccountSession::reconnectedMessage(none).has_value());
  KeptWrites three;
  three.userId = "u1";
  // Conflicts count as changes too: two writes and one conflict make the 3 in the sentence.
  three.writes = OrderedTextSet{"w1", "w2"};
  three.conflicts = OrderedTextSet{"c1"};
  // Some were lost as well, but the expected sentence speaks of the 3 kept ones and does not
  // mention the 4.
  three.dropped = 4;
  EXPECT_EQ(AccountSession::signedOutMessage(three),
            "This device was signed out. Connect again to continue. 3 changes waiting here will be sent when "
            "you connect to the same account.");
  EXPECT_EQ(AccountSession::reconnectedMessage(three),
            QString("3 changes waiting here will be sent when you connect to the same account."));
  // The same counts without an owner, so just the promise to send them gives way to a question for
  // the next connect.
  KeptWrites unowned = three;
  unowned.userId.reset();
  EXPECT_EQ(
      AccountSession::signedOutMessage(unowned),
      "This device was signed out. Connect again to continue. 3 changes waiting here are kept, but Quorvel "
      "couldn't confirm which account made them: you choose what becomes of them when you connect.");
  EXPECT_EQ(AccountSession::discardedNotice(1), "1 change left by the previous account was discarded.");
  EXPECT_EQ(AccountSession::discardedNotice(3), "3 changes left by the previous account were discarded.");
  // Only the part of the host name before the first dot is used.
  EXPECT_EQ(AccountSession::connectionClientName("desk.example.org"), "Quorvel on desk");
  // The prefix and 120 letters would make 131 characters; the name is cut to 100.
  EXPECT_EQ(AccountSession::connectionClientName(QString(120, u'a')).size(), 100);
  // A host name of blanks counts as none, and the name takes its other form.
  EXPECT_TRUE(AccountSession::connectionClientName(" ").startsWith("Quorvel for "));
}

}  // namespace
}  // namespace quorvel
