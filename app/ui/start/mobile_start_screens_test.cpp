// The phone and tablet sign-in over a real application controller against
// the scripted service, and the device lock's screen over a view.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/api_client.h"
#include "data/app_config.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/kit_test_support.h"
#include "features/device/dev_biometric.h"
#include "features/device/device_lock.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "test_support.h"
#include "ui/start/login_screen.h"
#include "ui/start/mobile_lock_gate.h"
#include "widgets/standard_controls.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class StartNoBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return true; }
};

class MobileStartScreensTest : public test::KitTest {
 protected:
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  void SetUp() override {
    KitTest::SetUp();
    ASSERT_TRUE(support.isValid());
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = support.path();
    options.clock = &clock;
    store = test::await(LocalStore::open(std::move(options)));
    auth = std::make_unique<AuthService>(secrets, client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    sync = std::make_unique<SyncService>(client, *store);
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    push = std::make_unique<PushService>(client, *store);
    app = std::make_unique<AppController>(client, *auth, config, *push, share, *store, *sync);
    app->setNoConnectionCheck([] { return false; });
    test::await(app->initialize());
  }
  void TearDown() override {
    window.reset();
    app.reset();
    KitTest::TearDown();
  }

  LoginScreen* show(QSize size) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    const QWidget* frame = window.get();
    auto* screen = new LoginScreen(
        *app, [frame] { return frame->width() >= 760 && std::min(frame->width(), frame->height()) >= 500; },
        QStringLiteral("system keyring"), [this](const QUrl& address) { opened.append(address); },
        window.get());
    screen->resize(size);
    window->show();
    QCoreApplication::processEvents();
    return screen;
  }
  static StandardButton* button(LoginScreen* screen, const QString& label) {
    for (StandardButton* b : screen->buttons()) {
      if (b->label() == label) return b;
    }
    return nullptr;
  }
  void scriptHandoff() {
    service.on("POST", api("/auth/token-handoffs"),
               FixtureReply::json(
                   201, R"({"id":"h1","secret":"s","approval_url":")" + service.origin() +
                            R"(/connect","expires_at":"2026-01-05T09:05:00Z","user_code":"DEMO-0001"})"));
    service.on("POST", api("/auth/token-handoffs/h1/exchange"),
               FixtureReply::json(200, R"({"status":"pending"})"));
  }

  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  QTemporaryDir support;
  std::unique_ptr<LocalStore> store;
  std::shared_ptr<MemoryCacheKeyStore> secrets = std::make_shared<MemoryCacheKeyStore>();
  StartNoBrowser browser;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<SyncService> sync;
  AppConfig config =
      AppConfig::fromValues("http://127.0.0.1:4000/api/v1", QString("https://web.quorvel.test"), false);
  std::unique_ptr<PushService> push;
  ShareService share;
  std::unique_ptr<AppController> app;
  std::unique_ptr<QWidget> window;
  QList<QUrl> opened;
};

TEST_F(MobileStartScreensTest, EachFormWelcomesInItsOwnWordsAndWidth) {
  LoginScreen* phone = show(QSize(390, 844));
  EXPECT_EQ(phone->step(), SignInStep::welcome);
  EXPECT_TRUE(phone->shownTexts().contains(QStringLiteral("Your library, in your pocket")));
  EXPECT_TRUE(phone->shownTexts().contains(QStringLiteral("✓  Search down to the full text")));
  ASSERT_NE(button(phone, QStringLiteral("Continue in browser")), nullptr);
  EXPECT_GT(button(phone, QStringLiteral("Continue in browser"))->width(), 300);
  test::saveScreen(window.get(), QStringLiteral("mobile-signin-phone"));

  test::click(button(phone, QStringLiteral("Create an account")));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().toString(), QStringLiteral("https://web.quorvel.test/signup"));

  LoginScreen* tablet = show(QSize(1024, 1366));
  EXPECT_TRUE(tablet->shownTexts().contains(QStringLiteral("Your whole workspace, on a tablet")));
  EXPECT_LE(button(tablet, QStringLiteral("Continue in browser"))->width(), 460);
  test::saveScreen(window.get(), QStringLiteral("mobile-signin-tablet"));
}

TEST_F(MobileStartScreensTest, ConnectingShowsTheCodeAndCancelReturnsToTheWelcome) {
  scriptHandoff();
  LoginScreen* screen = show(QSize(390, 844));
  test::click(button(screen, QStringLiteral("Continue in browser")));
  ASSERT_TRUE(test::waitUntil([&] { return screen->step() == SignInStep::waiting; }));
  EXPECT_TRUE(screen->shownTexts().contains(QStringLiteral("DEMO-0001")));
  const auto handoffs = service.requestsTo(api("/auth/token-handoffs"));
  ASSERT_EQ(handoffs.size(), 1u);
  EXPECT_NE(handoffs[0].body.find("Quorvel on Linux phone"), std::string::npos) << handoffs[0].body;
  EXPECT_EQ(handoffs[0].body.find("integrations"), std::string::npos) << handoffs[0].body;
  test::saveScreen(window.get(), QStringLiteral("mobile-signin-waiting"));

  test::click(button(screen, QStringLiteral("Cancel")));
  EXPECT_EQ(screen->step(), SignInStep::welcome);
  EXPECT_EQ(app->message(), std::nullopt);
}

TEST_F(MobileStartScreensTest, ARefusedSignInNamesTheServicesReasonNotTheConnection) {
  service.on(
      "POST", api("/auth/token-handoffs"),
      FixtureReply::json(400, R"({"error":{"code":"bad_client","message":"This client is not allowed."}})"));
  LoginScreen* screen = show(QSize(390, 844));
  test::click(button(screen, QStringLiteral("Continue in browser")));
  ASSERT_TRUE(test::waitUntil([&] { return screen->step() == SignInStep::error; }));
  EXPECT_TRUE(screen->shownTexts().contains(QStringLiteral("Sign-in didn’t finish")));
  EXPECT_TRUE(screen->shownTexts().contains(QStringLiteral("This client is not allowed.")));
  EXPECT_FALSE(screen->shownTexts().contains(QStringLiteral("Couldn’t reach Quorvel")));
  test::saveScreen(window.get(), QStringLiteral("mobile-signin-refused"));
}

TEST_F(MobileStartScreensTest, TheLockCoversTheViewUntilTheCheckPasses) {
  secrets->setValue(AuthService::tokenKey, "tok");
  test::await(DevicePreferences(*store).setBiometricLock(true));
  SimulatedBiometricAuthenticator fingerprint(true);
  DeviceLock lock(DevicePreferences(*store), fingerprint, clock, [] { return true; });
  window = std::make_unique<QWidget>();
  window->resize(390, 844);
  auto* under = new StandardButton(QStringLiteral("Under"), StandardButton::Kind::filled, [] {});
  auto* gate = new MobileLockGate(lock, under, window.get());
  gate->resize(window->size());
  window->show();
  EXPECT_FALSE(gate->lockScreen()->isVisible());

  test::await(lock.lockIfRestored());
  EXPECT_TRUE(gate->lockScreen()->isVisible());
  EXPECT_FALSE(under->isEnabled());
  test::saveScreen(window.get(), QStringLiteral("mobile-lock"));
  test::click(gate->lockScreen()->unlockButton());
  ASSERT_TRUE(test::waitUntil([&] { return !lock.locked(); }));
  EXPECT_FALSE(gate->lockScreen()->isVisible());
  EXPECT_TRUE(under->isEnabled());
}

}  // namespace
}  // namespace quorvel
