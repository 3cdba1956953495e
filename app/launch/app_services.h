#pragma once

// The composition root: the long-lived services of the process, built once at
// start-up in dependency order. Nothing is built after a step fails, and what
// the earlier steps made is released with the failure.

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/app_config.h"

namespace quorvel {

class ApiClient;
class AppController;
class ApprovalBrowser;
class AuthService;
class CacheKeyStore;
class Clock;
class LocalStore;
class PushService;
class QuorvelApi;
class ShareService;
class SyncService;

struct AppServicesOptions {
  // Opens the encrypted store; LocalStore::open over `secureStorage` when empty.
  std::function<QCoro::Task<std::unique_ptr<LocalStore>>()> openStore;
  // The secure storage of named secrets (the token and the store's key); the
  // operating system's when null.
  std::shared_ptr<CacheKeyStore> secureStorage;
  // The build's configuration; AppConfig::fromEnvironment when empty.
  std::function<AppConfig()> config;
  // Opens the approval page of a sign-in; the system browser when null.
  std::shared_ptr<ApprovalBrowser> browser;
  // The time the services run on; the system clock when null. It outlives them.
  Clock* clock = nullptr;
};

class AppServices {
 public:
  // Builds everything in order: configuration, store, client, sign-in, sync,
  // push, share, application controller, endpoint facade. Fails with the
  // first step's error (ReleaseConfigurationException, CacheProtectionException
  // or UnsupportedCacheSchemaException, or anything else a step throws).
  static QCoro::Task<std::shared_ptr<AppServices>> create(AppServicesOptions options = {});

  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  [[nodiscard]] const AppConfig& config() const { return _config; }
  [[nodiscard]] LocalStore& store() const { return *_store; }
  [[nodiscard]] ApiClient& client() const { return *_client; }
  [[nodiscard]] AuthService& auth() const { return *_auth; }
  [[nodiscard]] SyncService& sync() const { return *_sync; }
  [[nodiscard]] PushService& push() const { return *_push; }
  [[nodiscard]] ShareService& share() const { return *_share; }
  [[nodiscard]] AppController& appController() const { return *_appController; }
  [[nodiscard]] QuorvelApi& api() const { return *_api; }
  [[nodiscard]] CacheKeyStore& secureStorage() const { return *_secureStorage; }

 private:
  explicit AppServices(AppConfig config);

  // In the order they are made; each uses only those above it, so they go in
  // the reverse order and nothing outlives what it uses.
  AppConfig _config;
  std::shared_ptr<CacheKeyStore> _secureStorage;
  std::shared_ptr<ApprovalBrowser> _browser;
  std::unique_ptr<LocalStore> _store;
  std::unique_ptr<ApiClient> _client;
  std::unique_ptr<AuthService> _auth;
  std::unique_ptr<SyncService> _sync;
  std::unique_ptr<PushService> _push;
  std::unique_ptr<ShareService> _share;
  std::unique_ptr<AppController> _appController;
  std::unique_ptr<QuorvelApi> _api;
};

// The approval pages a sign-in may open: https on the configured web host, and
// plain http only where that host is this machine (a development build; a
// release configuration never names one).
struct ApprovalSite;
ApprovalSite approvalSiteFor(const AppConfig& config);

}  // namespace quorvel
