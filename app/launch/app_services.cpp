/*
 * Builds the services in one coroutine, handing later ones references to those made earlier, and
 * returns them under shared ownership. Missing options are replaced by defaults, then the store is
 * opened, the only step that is awaited, and the rest is made without suspending. Teardown starts
 * by disposing the controller while the other members still exist.
 */
#include "launch/app_services.h"

#include <QUrl>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/clock.h"
#include "data/store/local_store.h"
#include "data/store/platform_cache_key_store.h"
#include "desktop/native/system_browser.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"

namespace quorvel {

AppServices::AppServices(AppConfig config) : _config(std::move(config)) {}

// The null check covers a create that failed before the controller was made.
AppServices::~AppServices() {
  // The controller lets go of the client's hooks before the client goes.
  if (_appController) _appController->dispose();
}

ApprovalSite approvalSiteFor(const AppConfig& config) {
  ApprovalSite site;
  site.webBase = QUrl(config.webBaseUrl());
  site.acceptLoopback = isLocalHost(site.webBase.host());
  return site;
}

QCoro::Task<std::shared_ptr<AppServices>> AppServices::create(AppServicesOptions options) {
  // 1. The configuration: a release build refuses addresses it may not use.
  AppConfig config = options.config ? options.config() : AppConfig::fromEnvironment();
  // The constructor is private, so std::make_shared cannot call it. From here this pointer owns
  // each finished part, and a throw releases them.
  std::shared_ptr<AppServices> services(new AppServices(std::move(config)));
  services->_secureStorage =
      options.secureStorage ? options.secureStorage : std::make_shared<PlatformCacheKeyStore>();
  services->_browser = options.browser ? options.browser : std::make_shared<SystemBrowser>();
  Clock& clock = options.clock != nullptr ? *options.clock : Clock::system();

  // 2. The encrypted store.
  if (options.openStore) {
    // The caller's opener is handed neither the secure storage nor the clock, so it has to capture
    // what it needs.
    services->_store = co_await options.openStore();
  } else {
    LocalStoreOptions storeOptions;
    storeOptions.keyStore = services->_secureStorage;
    storeOptions.clock = options.clock;
    services->_store = co_await LocalStore::open(std::move(storeOptions));
  }
  // Services below are given *_store, so a null result has to stop here.
  if (!services->_store) throw std::logic_error("The offline library was not opened.");

  // 3. to 9., each over the ones before it.
  services->_client = std::make_unique<ApiClient>(services->_config.apiBaseUrl(), clock);
  services->_auth =
      std::make_unique<AuthService>(services->_secureStorage, *services->_client, *services->_store,
                                    *services->_browser, approvalSiteFor(services->_config));
  services->_sync = std::make_unique<SyncService>(*services->_client, *services->_store);
  services->_push = std::make_unique<PushService>(*services->_client, *services->_store);
  services->_share = std::make_unique<ShareService>();
  services->_appController = std::make_unique<AppController>(
      *services->_client, *services->_auth, services->_config, *services->_push, *services->_share,
      *services->_store, *services->_sync);
  services->_api = std::make_unique<QuorvelApi>(*services->_client);
  co_return services;
}

}  // namespace quorvel
