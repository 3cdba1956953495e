#include "state/app_controller.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "services/sync_service.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class NoBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return true; }
};

class AppControllerTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_support.isValid());
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = _support.path();
    options.clock = &clock;
    store = test::await(LocalStore::open(std::move(options)));
    secrets->setValue(AuthService::tokenKey, "tok");
    secrets->setValue(AuthService::tokenIdKey, "t9");
    test::await(store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
    QueuedWrite write;
    write.id = "desktop-write-1";
    write.kind = QueuedWrite::kApi;
    write.payload =
        QueuedWrite::apiPayload("POST", "/papers/1/tags", Json{{"name", "t"}}, std::nullopt, "Tag");
    test::await(store->enqueue(write));
    auth = std::make_unique<AuthService>(secrets, client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    sync = std::make_unique<SyncService>(client, *store);
    sync->setNoConnectionCheck([] { return false; });
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    app = std::make_unique<AppController>(client, *auth, *store, *sync);
    QObject::connect(app.get(), &ChangeNotifier::changed, [this] { ++notifications; });
  }

  QTemporaryDir _support;
  std::unique_ptr<LocalStore> store;
  std::shared_ptr<MemoryCacheKeyStore> secrets = std::make_shared<MemoryCacheKeyStore>();
  NoBrowser browser;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<SyncService> sync;
  std::unique_ptr<AppController> app;
  int notifications = 0;
};

TEST_F(AppControllerTest, TwoRejectedRequestsSignOutOnceAndKeepTheUnsentWrite) {
  test::await(app->initialize());
  ASSERT_TRUE(app->signedIn);
  EXPECT_EQ(app->userId, QString("u1"));
  EXPECT_EQ(app->pendingCount, 1);

  service.on("GET", api("/a"), FixtureReply::json(401, R"({"error":{"code":"invalid_token"}})"));
  service.on("GET", api("/b"), FixtureReply::json(401, R"({"error":{"code":"invalid_token"}})"));
  auto first = client.getJson("/a");
  auto second = client.getJson("/b");
  EXPECT_ANY_THROW(test::await(std::move(first)));
  EXPECT_ANY_THROW(test::await(std::move(second)));
  test::await(app->settleAuthentication());

  EXPECT_FALSE(app->signedIn);
  EXPECT_FALSE(app->userId.has_value());
  EXPECT_EQ(
      app->connectNotice,
      QString("This device was signed out. Connect again to continue. 1 change waiting here will be sent "
              "when you connect to the same account."));
  ASSERT_TRUE(app->recovery.has_value());
  EXPECT_EQ(app->recovery->count, 1);
  EXPECT_FALSE(secrets->value(AuthService::tokenKey).has_value());
  EXPECT_FALSE(client.hasToken());
  const auto kept = test::await(store->keptWrites());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->userId, QString("u1"));
  EXPECT_EQ(test::await(store->outbox()).size(), 1) << "the unsent write stays for the same account";
  EXPECT_TRUE(service.requestsTo(api("/me/tokens/current")).empty()) << "a refused token is not revoked";
  // Signed out once: the renewal was recorded once and a later 401 does nothing.
  const int after = notifications;
  service.on("GET", api("/c"), FixtureReply::json(401, "{}"));
  EXPECT_ANY_THROW(test::await(client.getJson("/c")));
  EXPECT_EQ(notifications, after);
}

TEST_F(AppControllerTest, ARejectedHandoffCheckSignsNothingOut) {
  test::await(app->initialize());
  service.on("POST", api("/auth/token-handoffs"), FixtureReply::json(401, "{}"));
  EXPECT_ANY_THROW(test::await(client.startHandoff("c", std::nullopt, {"read"})));
  test::await(app->settleAuthentication());
  EXPECT_TRUE(app->signedIn);
}

TEST_F(AppControllerTest, AFailedSignOutKeepsTheDeviceSignedIn) {
  test::await(app->initialize());
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(500, R"({"error":{"message":"down"}})"));
  test::await(app->signOut());
  EXPECT_TRUE(app->signedIn);
  EXPECT_FALSE(app->busy);
  ASSERT_TRUE(app->message.has_value());
  EXPECT_TRUE(app->message->startsWith("Quorvel could not revoke this device securely."));
  EXPECT_EQ(secrets->value(AuthService::tokenKey), QString("tok"));
}

TEST_F(AppControllerTest, ConnectSignsInAfterTheApprovalAndCancelIgnoresTheLoop) {
  secrets->setValue(AuthService::tokenKey, "");
  test::await(app->initialize());
  ASSERT_FALSE(app->signedIn);
  service.on(
      "POST", api("/auth/token-handoffs"),
      FixtureReply::json(201, R"({"id":"h1","secret":"s","approval_url":")" + service.origin() +
                                  R"(/connect","expires_at":"2026-01-05T09:10:00Z","user_code":"C"})"));
  service.onSequence("POST", api("/auth/token-handoffs/h1/exchange"),
                     {FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":2})"),
                      FixtureReply::json(200, R"({"status":"complete","token":"new","item":{"id":"t2"}})")});
  auto connecting = app->connect(AuthService::desktopScopes());
  ASSERT_TRUE(test::waitUntil(
      [&] { return service.requestsTo(api("/auth/token-handoffs/h1/exchange")).size() == 1; }));
  EXPECT_TRUE(app->busy);
  ASSERT_TRUE(app->handoff.has_value());
  EXPECT_EQ(app->handoff->userCode, "C");
  test::waitUntil([] { return false; }, 50);
  clock.advance(std::chrono::seconds(5));
  test::waitUntil([] { return false; }, 50);
  EXPECT_EQ(service.requestsTo(api("/auth/token-handoffs/h1/exchange")).size(), 1U) << "2 s is waited as 6 s";
  clock.advance(std::chrono::seconds(1));
  test::await(std::move(connecting));
  EXPECT_TRUE(app->signedIn);
  EXPECT_FALSE(app->busy);
  EXPECT_FALSE(app->handoff.has_value());
  EXPECT_EQ(secrets->value(AuthService::tokenKey), QString("new"));

  // A cancelled connect leaves no trace when its poll answers.
  test::await(app->signOut());
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  test::await(app->signOut());
  ASSERT_FALSE(app->signedIn);
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"pending"})"));
  auto cancelled = app->connect({"read"});
  ASSERT_TRUE(test::waitUntil([&] { return app->handoff.has_value(); }));
  app->cancelConnect();
  clock.advance(std::chrono::seconds(6));
  test::await(std::move(cancelled));
  EXPECT_FALSE(app->busy);
  EXPECT_FALSE(app->message.has_value());
  EXPECT_FALSE(app->signedIn);
}

TEST_F(AppControllerTest, SyncNowIsDroppedWhileHeldAndReloadsTheCountsOffline) {
  test::await(app->initialize());
  app->syncHeld = true;
  const int before = notifications;
  test::await(app->syncNow());
  EXPECT_EQ(notifications, before) << "a held sync does nothing";
  app->syncHeld = false;
  service.on("GET", "/health", FixtureReply::json(503, "{}"));
  test::await(store->completeWrite("desktop-write-1"));
  app->message = QString("old");
  test::await(app->syncNow());
  EXPECT_FALSE(app->online);
  EXPECT_FALSE(app->syncing);
  EXPECT_FALSE(app->message.has_value()) << "a shown sync clears the message";
  EXPECT_EQ(app->pendingCount, 0) << "offline, the counts are still reloaded";
}

TEST(AppControllerTexts, ConnectPageSentences) {
  KeptWrites none;
  EXPECT_EQ(AppController::signedOutMessage(none), "This device was signed out. Connect again to continue.");
  KeptWrites dropped;
  dropped.dropped = 1;
  EXPECT_EQ(AppController::signedOutMessage(dropped),
            "This device was signed out. Connect again to continue. 1 change waiting here couldn't be kept.");
  EXPECT_FALSE(AppController::reconnectedMessage(none).has_value());
  EXPECT_EQ(AppController::connectionClientName("desk.example.org"), "Quorvel on desk");
  EXPECT_EQ(AppController::connectionClientName(QString(120, u'a')).size(), 100);
  EXPECT_TRUE(AppController::connectionClientName(" ").startsWith("Quorvel for "));
}

}  // namespace
}  // namespace quorvel
