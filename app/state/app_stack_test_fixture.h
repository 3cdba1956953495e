#pragma once

// The application controller over its real services, for tests that drive it
// against the fixture service: a new encrypted store in a temporary folder, a
// secure storage in memory (or the test's own), a sync engine that never asks
// the system about the network, and a browser that only records what it was
// asked to open. Mixed into a test fixture that owns the service, the client
// and the fake clock, which outlive it.

#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "data/api_client.h"
#include "data/app_config.h"
#include "data/store/cache_key_store.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "fake_clock.h"
#include "fixture_service.h"
#include "models/queued_write.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "test_support.h"

namespace quorvel::test {

class RecordingBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl& address) override {
    opened.append(address);
    return true;
  }
  QList<QUrl> opened;
};

class AppStack {
 public:
  // Over a secure storage in memory, `secrets`.
  AppStack(FixtureService& service, ApiClient& client, FakeClock& clock)
      : AppStack(service, client, clock, std::make_shared<MemoryCacheKeyStore>(), true) {}
  // Over the test's own secure storage; `secrets` stays null.
  AppStack(FixtureService& service, ApiClient& client, FakeClock& clock,
           std::shared_ptr<CacheKeyStore> storage)
      : AppStack(service, client, clock, std::move(storage), false) {}

  AppStack(const AppStack&) = delete;
  AppStack& operator=(const AppStack&) = delete;

  // What an earlier sign-in of user "u1" left: the token, its id and details.
  void storeSignIn() {
    secrets->setValue(AuthService::tokenKey, "tok");
    secrets->setValue(AuthService::tokenIdKey, "t9");
    await(store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
  }

  // One write made offline and not yet sent: a tag on paper 1.
  void queueTagWrite() {
    QueuedWrite write;
    write.id = "desktop-write-1";
    write.kind = QueuedWrite::kApi;
    write.payload =
        QueuedWrite::apiPayload("POST", "/papers/1/tags", Json{{"name", "t"}}, std::nullopt, "Tag");
    await(store->enqueue(write));
  }

  // The reachability check fails from now on.
  void goOffline() { _service.on("GET", "/health", FixtureReply::json(503, "{}")); }

  // What a start after a kill finds: everything above the store goes without
  // a flush or a dispose, and the same encrypted files are opened again. The
  // caller drops its own controllers first and initializes `app` again.
  void restart() {
    app.reset();
    push.reset();
    sync.reset();
    auth.reset();
    store.reset();
    // The closed answers of the old store come back in this turn.
    QCoreApplication::processEvents();
    openStack();
  }

 private:
  AppStack(FixtureService& service, ApiClient& client, FakeClock& clock,
           std::shared_ptr<CacheKeyStore> storage, bool inMemory)
      : _service(service),
        _client(client),
        _clock(clock),
        secureStorage(std::move(storage)),
        secrets(inMemory ? std::static_pointer_cast<MemoryCacheKeyStore>(secureStorage) : nullptr) {
    openStack();
  }

  void openStack() {
    LocalStoreOptions options;
    options.keyStore = _storeKeys;
    options.supportDirectory = _support.path();
    options.clock = &_clock;
    store = await(LocalStore::open(std::move(options)));
    auth = std::make_unique<AuthService>(secureStorage, _client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(_service.origin())), true});
    sync = std::make_unique<SyncService>(_client, *store);
    push = std::make_unique<PushService>(_client, *store);
    _service.on("GET", "/health", FixtureReply::json(200, "{}"));
    app = std::make_unique<AppController>(_client, *auth, config, *push, share, *store, *sync);
    app->setNoConnectionCheck([] { return false; });
  }

  FixtureService& _service;
  ApiClient& _client;
  FakeClock& _clock;
  QTemporaryDir _support;
  std::shared_ptr<MemoryCacheKeyStore> _storeKeys = std::make_shared<MemoryCacheKeyStore>();

 public:
  std::shared_ptr<CacheKeyStore> secureStorage;
  std::shared_ptr<MemoryCacheKeyStore> secrets;
  std::unique_ptr<LocalStore> store;
  RecordingBrowser browser;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<SyncService> sync;
  AppConfig config = AppConfig::fromValues("http://127.0.0.1:4000/api/v1", std::nullopt, false);
  std::unique_ptr<PushService> push;
  ShareService share;
  std::unique_ptr<AppController> app;
};

}  // namespace quorvel::test
