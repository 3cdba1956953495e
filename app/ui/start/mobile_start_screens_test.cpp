// The phone and tablet sign-in over a real application controller against
// the scripted service, and the device lock's screen over a view.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <QTemporaryDir>
#include <stdexcept>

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
#include "state/boot_controller.h"
#include "test_support.h"
#include "ui/kit/controls.h"
#include "ui/start/login_screen.h"
#include "ui/start/mobile_lock_gate.h"
#include "ui/start/mobile_splash_screen.h"
#include "widgets/boot_recovery.h"
#include "widgets/display.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Reports the page as opened without opening one, so a sign-in can go on to its waiting step.
class StartNoBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return true; }
};

// Runs the real store, services and controller against the scripted service. The members are
// declared in the order they depend on each other, because destruction runs in reverse: the
// controller must go before the services, and those before the store and the client.
class MobileStartScreensTest : public test::KitTest {
 protected:
  // The scripted service is given whole paths, while the client's base address already ends in
  // this prefix.
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  void SetUp() override {
    KitTest::SetUp();
    ASSERT_TRUE(support.isValid());
    LocalStoreOptions options;
    // The store gets a key store of its own, apart from `secrets`, which AuthService uses.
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
    // The window goes first, since its LoginScreen holds a reference to the controller that is
    // freed next.
    window.reset();
    app.reset();
    KitTest::TearDown();
  }

  // Replaces the window and with it the screen of an earlier call, so a pointer from that call is
  // dead afterwards. The form follows from the size: 390 by 844 is too narrow for a tablet, 1024
  // by 1366 passes both limits, and 844 by 390 would pass the width but fail on its shorter side.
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
  // Matches the exact label and gives null when the screen shows no such button.
  static StandardButton* button(LoginScreen* screen, const QString& label) {
    for (StandardButton* b : screen->buttons()) {
      if (b->label() == label) return b;
    }
    return nullptr;
  }
  // Scripts both calls of a hand-off: the first creates h1 with its approval page and user code,
  // the second is answered with pending, so the sign-in has no result and the screen stays at
  // waiting. Call it before the press that starts the sign-in.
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
  // Requests go through `client`, which is bound to the scripted service's own origin. The web
  // address here is the one the sign-up link is built from.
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
  EXPECT_TRUE(phone->shownTexts().contains(QStringLiteral("Search down to the full text")));
  ASSERT_NE(button(phone, QStringLiteral("Continue in browser")), nullptr);
  // In a window 390 wide, more than 300 means the button nearly fills the width; on the tablet
  // below it must stop at 460 although the window is 1024 wide.
  EXPECT_GT(button(phone, QStringLiteral("Continue in browser"))->width(), 300);
  EXPECT_FALSE(button(phone, QStringLiteral("Continue in browser"))->leadingIcon().isNull())
      << "the icon says the sign-in goes on in the browser";
  test::saveScreen(window.get(), QStringLiteral("mobile-signin-phone"));

  // The sign-up page goes through the OpenWeb callback, which records the address in `opened`, and
  // not through the controller's browser.
  test::click(button(phone, QStringLiteral("Create an account")));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().toString(), QStringLiteral("https://web.quorvel.test/signup"));

  // This frees the phone's window, so `phone` must not be used from here on.
  LoginScreen* tablet = show(QSize(1024, 1366));
  EXPECT_TRUE(tablet->shownTexts().contains(QStringLiteral("Your whole workspace, on a tablet")));
  EXPECT_LE(button(tablet, QStringLiteral("Continue in browser"))->width(), 460);
  test::saveScreen(window.get(), QStringLiteral("mobile-signin-tablet"));
}

TEST_F(MobileStartScreensTest, ConnectingShowsTheCodeAndCancelReturnsToTheWelcome) {
  scriptHandoff();
  LoginScreen* screen = show(QSize(390, 844));
  test::clickInWindow(button(screen, QStringLiteral("Continue in browser")));
  // The press only starts the hand-off; the step changes once the service's reply has been
  // handled, so the test has to wait for it.
  ASSERT_TRUE(test::waitUntil([&] { return screen->step() == SignInStep::waiting; }));
  EXPECT_TRUE(screen->shownTexts().contains(QStringLiteral("DEMO-0001")));
  settle();
  // One visible spinner is enough, since the screen may also hold hidden ones.
  const QList<DSpinner*> spinners = screen->findChildren<DSpinner*>();
  EXPECT_TRUE(std::any_of(spinners.begin(), spinners.end(), [](DSpinner* s) { return s->isVisible(); }))
      << "the code card turns while it waits";
  const auto handoffs = service.requestsTo(api("/auth/token-handoffs"));
  // One press must send exactly one hand-off request. Its body is then checked for the device name
  // and for the absence of "integrations".
  ASSERT_EQ(handoffs.size(), 1u);
  EXPECT_NE(handoffs[0].body.find("Quorvel on Linux phone"), std::string::npos) << handoffs[0].body;
  EXPECT_EQ(handoffs[0].body.find("integrations"), std::string::npos) << handoffs[0].body;
  test::saveScreen(window.get(), QStringLiteral("mobile-signin-waiting"));

  test::clickInWindow(button(screen, QStringLiteral("Cancel")));
  // Read straight after the click with no waiting, so cancelling has to take effect at once and
  // not when the open exchange ends. The empty message shows that a cancel is not reported as a
  // failure.
  EXPECT_EQ(screen->step(), SignInStep::welcome);
  EXPECT_EQ(app->message(), std::nullopt);
}

// A 400 with an error body is still an answer from the service, so its message has to reach the
// screen in place of the text for a service that could not be reached.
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
  // Written through a separate DevicePreferences on the same store, and before the lock is asked,
  // because lockIfRestored() depends on the setting.
  test::await(DevicePreferences(*store).setBiometricLock(true));
  SimulatedBiometricAuthenticator fingerprint(true);
  DeviceLock lock(DevicePreferences(*store), fingerprint, clock, [] { return true; });
  window = std::make_unique<QWidget>();
  window->resize(390, 844);
  // Made without a parent: the gate adopts it, and the window frees it with the gate.
  auto* under = new StandardButton(QStringLiteral("Under"), StandardButton::Kind::filled, [] {});
  auto* gate = new MobileLockGate(lock, under, window.get());
  gate->resize(window->size());
  window->show();
  // Making the lock does not lock, even with the setting on; the cover appears only after
  // lockIfRestored() below.
  EXPECT_FALSE(gate->lockScreen()->isVisible());

  test::await(lock.lockIfRestored());
  EXPECT_TRUE(gate->lockScreen()->isVisible());
  EXPECT_FALSE(under->isEnabled());
  test::saveScreen(window.get(), QStringLiteral("mobile-lock"));
  test::clickInWindow(gate->lockScreen()->unlockButton());
  // The press starts the check detached, so the result is awaited here. The lock's change has then
  // already run the gate's refresh, which hides the cover and enables the view again.
  ASSERT_TRUE(test::waitUntil([&] { return !lock.locked(); }));
  EXPECT_FALSE(gate->lockScreen()->isVisible());
  EXPECT_TRUE(under->isEnabled());
}

// The device's check, answered when the test says.
class HeldBiometricAuthenticator final : public BiometricAuthenticator {
 public:
  explicit HeldBiometricAuthenticator(Clock& clock) : _clock(clock) {}
  [[nodiscard]] QCoro::Task<bool> isSupported() const override { co_return true; }
  [[nodiscard]] QCoro::Task<bool> authenticate(QString) override {
    ++asked;
    // The check stays open until the test advances the clock by a second. `answer` is read after
    // the sleep, so a test can still set it while the check is held.
    co_await _clock.sleep(std::chrono::seconds(1));
    co_return answer;
  }
  int asked = 0;
  bool answer = false;

 private:
  Clock& _clock;
};

// Takes one lock through a refusal and then a pass, so the second half also shows that a refused
// check leaves the button usable.
TEST_F(MobileStartScreensTest, UnlockSpinsWhileTheCheckRunsTakesNoSecondPressAndARefusalLeavesTheLock) {
  test::await(DevicePreferences(*store).setBiometricLock(true));
  HeldBiometricAuthenticator check(clock);
  DeviceLock lock(DevicePreferences(*store), check, clock, [] { return true; });
  window = std::make_unique<QWidget>();
  window->resize(390, 844);
  auto* gate = new MobileLockGate(lock, new QWidget, window.get());
  gate->resize(window->size());
  window->show();
  test::await(lock.lockIfRestored());
  TButton* unlock = gate->lockScreen()->unlockButton();
  ASSERT_NE(unlock, nullptr);
  EXPECT_FALSE(unlock->busy());
  // The lock screen keeps margins of 32 on both sides, which leaves 390 - 64 = 326 for the button.
  EXPECT_GT(unlock->width(), 300) << "full width";
  EXPECT_EQ(unlock->height(), 52);

  test::clickInWindow(unlock);
  // Waiting for the count makes sure the check has begun and is held at its sleep before the busy
  // state is read.
  ASSERT_TRUE(test::waitUntil([&] { return check.asked == 1; }));
  EXPECT_TRUE(unlock->busy()) << "the spinner shows while the check runs";
  test::saveScreen(window.get(), QStringLiteral("mobile-lock-checking"));
  test::clickInWindow(unlock);
  // Gives a wrongly started second check the chance to run, so that the count below means
  // something.
  QCoreApplication::processEvents();
  EXPECT_EQ(check.asked, 1) << "a press while busy starts no second check";

  clock.advance(std::chrono::seconds(1));
  // Waits on busy(), since a refusal leaves locked() as it was and would give nothing else to wait
  // for.
  ASSERT_TRUE(test::waitUntil([&] { return !lock.busy(); }));
  EXPECT_FALSE(unlock->busy());
  EXPECT_TRUE(lock.locked()) << "a refusal leaves the lock in place";
  EXPECT_TRUE(gate->lockScreen()->isVisible());

  check.answer = true;
  test::clickInWindow(unlock);
  // The count reaching 2 proves that the press was taken again once the button was no longer busy.
  ASSERT_TRUE(test::waitUntil([&] { return check.asked == 2; }));
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(test::waitUntil([&] { return !lock.locked(); }));
  EXPECT_FALSE(gate->lockScreen()->isVisible());
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Needs no service or controller: the tests set the boot's fields by hand and emit changed()
// themselves.
class MobileSplashTest : public test::KitTest {};

TEST_F(MobileSplashTest, TheStatusFollowsTheBootAndTheVersionComesOnce) {
  BootController boot(QStringLiteral("system keyring"), {}, std::nullopt, std::nullopt, clock);
  int asked = 0;
  SplashScreen splash(boot, [&asked]() -> QCoro::Task<QString> {
    ++asked;
    co_return QStringLiteral("1.4.0+12");
  });
  splash.resize(390, 844);
  splash.show();
  EXPECT_EQ(splash.bar()->value(), std::nullopt) << "no progress: the running bar";
  EXPECT_FALSE(splash.recovery()->isVisible());
  // The version comes from a detached coroutine, so the label may still show the platform alone
  // when the constructor returns.
  ASSERT_TRUE(test::waitUntil(
      [&] { return splash.versionLabel()->text() == QStringLiteral("VERSION 1.4.0+12 · LINUX"); }));
  EXPECT_EQ(asked, 1);

  // These are plain fields, so the splash sees nothing of them until changed() is emitted. One
  // emit then carries all three.
  boot.progress = 0.0;
  boot.message = QStringLiteral("Sending 0 of 3 changes");
  boot.offline = true;
  emit boot.changed();
  ASSERT_TRUE(splash.bar()->value().has_value()) << "a progress of 0 is an empty bar, not the running one";
  EXPECT_EQ(*splash.bar()->value(), 0.0);
  EXPECT_TRUE(splash.offlinePill()->isVisible());
  test::saveScreen(&splash, QStringLiteral("mobile-splash-progress"));

  // The progress of 0 is still set, so this also shows that an error title outranks a known
  // progress. The offline flag stays set too, and its pill must remain beside the failure.
  boot.errorTitle = QStringLiteral("Couldn’t open your offline library");
  boot.message = QStringLiteral("The key store did not answer.");
  emit boot.changed();
  EXPECT_TRUE(splash.recovery()->isVisible());
  EXPECT_FALSE(splash.bar()->isVisible());
  EXPECT_EQ(splash.messageLabel()->text(), QStringLiteral("The key store did not answer."));
  EXPECT_TRUE(splash.offlinePill()->isVisible());
  test::saveScreen(&splash, QStringLiteral("mobile-splash-failed"));
}

// Each new message is read out once; a long one wraps, and a window too
// short for it all scrolls, by finger, to the end.
TEST_F(MobileSplashTest, TheMessageIsALiveRegionThatWrapsAndScrolls) {
  // Made before the splash, so it hears the first announcement as well.
  test::AccessibleEventLog heard;
  BootController boot(QStringLiteral("system keyring"), {}, std::nullopt, std::nullopt, clock);
  QWidget window;
  window.resize(390, 300);
  // An empty version source is allowed: the constructor then skips the read and the line keeps the
  // platform alone.
  auto* splash = new SplashScreen(boot, {}, &window);
  splash->resize(window.size());
  window.show();
  settle();
  const QString longer = QStringLiteral(
      "Opening the offline library on this device takes a little longer than usual: the key store is "
      "still answering, and every change kept here waits for it before it is sent.");
  // The long message is sent twice on purpose: the third change carries the same text and must not
  // be announced again.
  for (const QString& message : {QStringLiteral("Opening your library"), longer, longer}) {
    boot.message = message;
    emit boot.changed();
    settle();
  }
  const auto said = heard.names(QAccessible::NameChanged);
  EXPECT_EQ(said.count(QStringLiteral("Opening your library")), 1);
  EXPECT_EQ(said.count(longer), 1) << "the same message is not read twice";

  TextLabel* message = splash->messageLabel();
  // Taller than two lines of its font, so the text must have wrapped onto a third.
  EXPECT_GT(message->height(), 2 * QFontMetrics(message->resolvedStyle().font()).height())
      << "the message wraps";
  // The content keeps margins of 24 on both sides, which leaves 390 - 48 = 342 for the message.
  EXPECT_LE(message->width(), splash->width() - 48);
  QScrollBar* bar = splash->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "taller than the window";
  // The finger moves up by 240, from y = 260 to 20, which pushes the content up and so raises the
  // scroll bar's value from 0.
  test::dragInWindow(splash->scrollArea()->viewport(), QPoint(195, 260), QPoint(195, 20), test::Hand::finger);
  settle();
  EXPECT_GT(bar->value(), 0);
  test::saveScreen(&window, QStringLiteral("mobile-splash-long-message"));
}

TEST_F(MobileSplashTest, AFailedVersionReadLeavesThePlatformAlone) {
  BootController boot(QStringLiteral("system keyring"), {}, std::nullopt, std::nullopt, clock);
  SplashScreen splash(boot, []() -> QCoro::Task<QString> {
    // The co_return below is never reached, but it makes this lambda a coroutine, so the exception
    // travels inside the task and comes out at the co_await in loadVersion, where it is caught.
    throw std::runtime_error("no package info");
    co_return QString();
  });
  QCoreApplication::processEvents();
  // The constructor already set this text from an empty version, so the failed read has to leave
  // the label as it was.
  EXPECT_EQ(splash.versionLabel()->text(), QStringLiteral("LINUX"));
}

}  // namespace
}  // namespace quorvel
