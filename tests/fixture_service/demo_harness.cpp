/*
 * Serves a scripted world on loopback and points either a bare client or the application's whole
 * set of services at it. DemoService loads the script into its fixture service before its client
 * gets the address. SignedInDemo takes that running service, seeds credentials in memory and a
 * store in a temporary folder, then initialises the controller. It copies only the service's
 * address, so the DemoService has to stay alive while requests are made.
 */
#include "demo_harness.h"

#include <QUrl>

#include <cstdio>

#include "data/app_config.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "fixture_script.h"
#include "launch/app_services.h"
#include "services/auth_service.h"
#include "state/app_controller.h"

namespace quorvel::demo {

namespace {

// Sign-in pages are never opened from a demo: the address is printed.
class NoBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl& address) override {
    // Returning true tells the caller the address was opened, although it was only printed.
    std::printf("open %s\n", qPrintable(address.toString()));
    return true;
  }
};

QString apiBase(const test::FixtureService& service) {
  return QString::fromStdString(service.origin() + "/api/v1");
}

// Hands back the service it was given, so that loading can be nested inside DemoService's
// initialiser list.
test::FixtureService& served(test::FixtureService& service, const std::string& scriptFile) {
  nlohmann::json script = test::readScript(scriptFile);
  // The port is known only at run time, so the addresses are rewritten in the parsed script before
  // it is loaded.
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

// Relies on the members' declared order: service is built first, then loaded by served() while
// client is being initialised, and api last.
DemoService::DemoService(const std::string& scriptFile)
    : client(apiBase(served(service, scriptFile))), api(client) {}

SignedInDemo::SignedInDemo(const DemoService& demo) {
  auto secrets = std::make_shared<MemoryCacheKeyStore>();
  secrets->setValue(AuthService::tokenKey, "demo-token");
  secrets->setValue(AuthService::tokenIdKey, "demo-token-id");
  AppServicesOptions options;
  options.secureStorage = secrets;
  options.browser = std::make_shared<NoBrowser>();
  const QString base = apiBase(demo.service);
  options.config = [base] { return AppConfig::fromValues(base, std::nullopt, false); };
  const QString folder = _support.path();
  // A coroutine lambda's captures live in the closure, not in the coroutine's frame, so the
  // function object has to outlast the opening of the store.
  options.openStore = [folder]() -> QCoro::Task<std::unique_ptr<LocalStore>> {
    LocalStoreOptions storeOptions;
    storeOptions.keyStore = std::make_shared<MemoryCacheKeyStore>();
    storeOptions.supportDirectory = folder;
    co_return co_await LocalStore::open(std::move(storeOptions));
  };
  _services = QCoro::waitFor(AppServices::create(std::move(options)));
  // The id repeats the one put in the secrets, and the details are stored before initialize()
  // runs.
  QCoro::waitFor(_services->store().setValue(
      AuthService::detailsKey, R"({"id":"demo-token-id","scopes":["read"],"user_id":"demo-user"})"));
  QCoro::waitFor(_services->appController().initialize());
}

// Members are destroyed in reverse order, so the hold on the services is released before the
// temporary folder is removed.
SignedInDemo::~SignedInDemo() = default;

AppController& SignedInDemo::app() const { return _services->appController(); }
QuorvelApi& SignedInDemo::api() const { return _services->api(); }
LocalStore& SignedInDemo::store() const { return _services->store(); }

}  // namespace quorvel::demo
