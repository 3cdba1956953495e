#include "demo_harness.h"

#include <QUrl>

#include <cstdio>

#include "data/app_config.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "fixture_script.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"

namespace quorvel::demo {

namespace {

// Sign-in pages are never opened from a demo: the address is printed.
class NoBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl& address) override {
    std::printf("open %s\n", qPrintable(address.toString()));
    return true;
  }
};

QString apiBase(const test::FixtureService& service) {
  return QString::fromStdString(service.origin() + "/api/v1");
}

test::FixtureService& served(test::FixtureService& service, const std::string& scriptFile) {
  nlohmann::json script = test::readScript(scriptFile);
  test::moveScriptAddresses(script, "http://127.0.0.1:8787", service.origin());
  test::loadScript(service, script);
  service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
  return service;
}

}  // namespace

WindowOptions::WindowOptions(int defaultWidth, int defaultHeight)
    : dark(QStringLiteral("dark"), QStringLiteral("the dark theme")),
      width(QStringLiteral("width"), QStringLiteral("window width"), QStringLiteral("w"),
            QString::number(defaultWidth)),
      height(QStringLiteral("height"), QStringLiteral("window height"), QStringLiteral("h"),
             QString::number(defaultHeight)),
      grab(QStringLiteral("grab"), QStringLiteral("save a screenshot and quit"), QStringLiteral("png")) {}

void applyLook(const QCommandLineParser& parser, const WindowOptions& options,
               const QString& assetsDirectory) {
  setAssetsDirectory(assetsDirectory);
  registerQuorvelFonts();
  applyApplicationTheme(
      buildDesktopTheme(parser.isSet(options.dark) ? Brightness::dark : Brightness::light, {}));
}

DemoService::DemoService(const std::string& scriptFile)
    : client(apiBase(served(service, scriptFile))), api(client) {}

SignedInDemo::SignedInDemo(DemoService& demo) {
  LocalStoreOptions storeOptions;
  storeOptions.keyStore = std::make_shared<MemoryCacheKeyStore>();
  storeOptions.supportDirectory = _support.path();
  _store = QCoro::waitFor(LocalStore::open(std::move(storeOptions)));
  _secrets = std::make_shared<MemoryCacheKeyStore>();
  _browser = std::make_unique<NoBrowser>();
  _auth = std::make_unique<AuthService>(_secrets, demo.client, *_store, *_browser,
                                        ApprovalSite{QUrl(demo.origin()), true});
  _sync = std::make_unique<SyncService>(demo.client, *_store);
  _push = std::make_unique<PushService>(demo.client, *_store);
  _share = std::make_unique<ShareService>();
  const AppConfig config = AppConfig::fromValues(apiBase(demo.service), std::nullopt, false);
  _app = std::make_unique<AppController>(demo.client, *_auth, config, *_push, *_share, *_store, *_sync);
  _secrets->setValue(AuthService::tokenKey, "demo-token");
  _secrets->setValue(AuthService::tokenIdKey, "demo-token-id");
  QCoro::waitFor(_store->setValue(AuthService::detailsKey,
                                  R"({"id":"demo-token-id","scopes":["read"],"user_id":"demo-user"})"));
  QCoro::waitFor(_app->initialize());
}

// The members go in the reverse order of their making: the application
// stack before the services it was made over, the store before its folder.
SignedInDemo::~SignedInDemo() = default;

}  // namespace quorvel::demo
