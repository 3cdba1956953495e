/*
 * Runs the real launch against a scripted service and checks the banners, the gates' lifecycle and
 * DesktopBannersHost in the resulting desktop application. A test first registers the service's
 * replies, optionally leaves a kept sign-in with signedInBefore(), and then calls start(), which
 * drives the boot to its end on a fake clock. The launch reads the same key store, support
 * directory and clock that signedInBefore() wrote with, which is how the sign-in carries over.
 * Afterwards the tests change replies, move the clock or click, and read strips, toasts and the
 * requests the service received.
 */
#include "desktop/desktop_banners_host.h"
#include "widgets/app_platform_sources.h"

#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "data/app_config.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/kit_test_support.h"
#include "desktop/desktop_start.h"
#include "desktop/shell/native_title_strip.h"
#include "launch/native_launch.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/announcements/announcements_controller.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/boot_controller.h"
#include "state/platform_gates_controller.h"
#include "state/toasts.h"
#include "widgets/platform_banners.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Reports success without opening anything, so the launch under test never starts a real browser
// through this service.
class NoBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return true; }
};

// One dismissible item; its id "a1" is the one in the seen and dismiss paths registered by the
// announcement test.
const std::string kAnnouncements =
    R"({"items":[{"id":"a1","message":"New reader.","tone":"info","dismissible":true}]})";

// An account event stream that says it is connected and stays open.
FixtureReply heldEvents() {
  return FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold);
}

// ---- The banners and the lifecycle in the desktop application

class AppPlatformSourcesDesktopTest : public test::ServiceTest {
 protected:
  // The replies set here are defaults, in place before the launch asks for them. A test that
  // registers the same route again replaces the answer, as the announcement test does with the
  // empty list for /me/announcements.
  void SetUp() override {
    ASSERT_TRUE(support.isValid());
    service.on("GET", "/health", FixtureReply::json(200, R"({"status":"ok"})"));
    service.on("GET", api("/me/events"), heldEvents());
    service.on("GET", api("/me/announcements"), FixtureReply::json(200, R"({"items":[]})"));
    setAssetsDirectory(QStringLiteral(QUORVEL_TEST_ASSETS_DIR));
    window->setLayout(new QVBoxLayout);
    window->layout()->setContentsMargins(0, 0, 0, 0);
    window->resize(1120, 720);
  }

  // The launch was given a bare pointer to the window as its view, so it has to go before the
  // window does.
  void TearDown() override {
    launch.reset();
    window.reset();
  }

  // Used both to prepare a store and to open it during the launch. Key store, directory and clock
  // must be the same both times, or the launch would not find what signedInBefore() left.
  LocalStoreOptions storeOptions() {
    LocalStoreOptions result;
    result.keyStore = keys;
    result.supportDirectory = support.path();
    result.clock = &clock;
    return result;
  }

  // A sign-in left by an earlier run; optionally a lost device key with it.
  void signedInBefore(bool keyLost) {
    // Call this before start(). The token and its id go to the key store and the details to the
    // local store; the id "t9" stands in both and must match. The store is a local, so it is
    // released on return, before the launch opens the same directory.
    auto store = test::await(LocalStore::open(storeOptions()));
    keys->setValue(AuthService::tokenKey, QStringLiteral("tok"));
    keys->setValue(AuthService::tokenIdKey, QStringLiteral("t9"));
    test::await(store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
    if (keyLost) test::await(store->setValue(QStringLiteral("cache_key_recovered"), QStringLiteral("true")));
  }

  // Starts the application and runs it to the end of its boot.
  void start() {
    // The launch gets substitutes for what would reach outside the test: no error log, no browser,
    // an exit that does nothing and a key store in memory.
    NativeLaunchOptions options;
    options.view = window.get();
    options.startErrorLog = [] {};
    // Called by the launch, not here, so webBase has to be set before start() to have an effect.
    options.services.config = [this] {
      return AppConfig::fromValues(QString::fromStdString(service.origin() + "/api/v1"),
                                   webBase.value_or(QString::fromStdString(service.origin())), false);
    };
    // The coroutine reaches the fixture through the captures of its closure, which must therefore
    // stay alive until the store is open.
    options.services.openStore = [this]() -> QCoro::Task<std::unique_ptr<LocalStore>> {
      std::unique_ptr<LocalStore> store = co_await LocalStore::open(storeOptions());
      co_return store;
    };
    options.services.secureStorage = keys;
    options.services.browser = std::make_shared<NoBrowser>();
    options.platform.exitProcess = [](int) {};
    options.clock = &clock;
    launch = std::make_unique<NativeLaunch>(std::move(options));
    // With no minimum launch time the boot need not wait for the fake clock to pass one.
    launch->boot().minimumLaunch = Clock::Duration(0);
    auto task = launch->run();
    // The fake clock moves on gently: requests in flight keep their time-outs on it.
    QElapsedTimer real;
    // Each step of 100 fake milliseconds needs at least 10 real ones, so fake time runs at most
    // ten times as fast as real time. A time-out of 5 fake seconds thus leaves a request at least
    // half a real second to be answered; one large jump would expire it at once.
    real.start();
    ASSERT_TRUE(test::waitUntil(
        [&] {
          if (task.isReady()) return true;
          if (real.elapsed() >= 10) {
            clock.advance(std::chrono::milliseconds(100));
            real.restart();
          }
          return task.isReady();
        },
        30000));
    test::await(std::move(task));
    ASSERT_NE(launch->desktop(), nullptr);
  }

  // This accessor and the ones below go through the launch, so they are valid only between a
  // successful start() and TearDown().
  DesktopApp& desktop() const { return *launch->desktop(); }
  AppController& app() const { return launch->services()->appController(); }
  PlatformBanners& banners() const { return *desktop().banners(); }
  // The texts in the order of strips(), so comparing with a list checks the number and the order
  // of the strips as well.
  QStringList stripTexts() const {
    QStringList texts;
    for (PlatformStrip* strip : banners().strips()) texts << strip->content().text;
    return texts;
  }

  QTemporaryDir support;
  std::shared_ptr<MemoryCacheKeyStore> keys = std::make_shared<MemoryCacheKeyStore>();
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::unique_ptr<NativeLaunch> launch;
  // The web base address; the service's origin when none.
  std::optional<QString> webBase;
};

TEST_F(AppPlatformSourcesDesktopTest, AMaintenanceStatusShowsItsStripBetweenTheTitleAndThePages) {
  service.on(
      "GET", api("/platform/status"),
      FixtureReply::json(200, R"({"maintenance":{"enabled":true},"maintenance_message":" Moving racks. ",)"
                              R"("maintenance_until":"2099-01-05T10:00:00Z"})"));
  // Signed out: the maintenance strip is for everyone.
  start();
  ASSERT_NE(desktop().banners(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return !banners().isEmpty(); }));
  const QStringList texts = stripTexts();
  ASSERT_EQ(texts.size(), 1);
  // The spaces around the sent message are trimmed and the end of the maintenance is added as
  // "Back by ...". The time itself is not compared, only the text before it and the closing full
  // stop.
  EXPECT_TRUE(texts.front().startsWith("Moving racks. Back by ")) << texts.front().toStdString();
  EXPECT_TRUE(texts.front().endsWith(".")) << texts.front().toStdString();
  EXPECT_TRUE(banners().isVisible());

  // Under the title strip, above the pages.
  window->show();
  ASSERT_TRUE(test::waitUntil([&] { return desktop().pages()->isVisible(); }));
  const auto* title = desktop().findChild<NativeTitleStrip*>();
  ASSERT_NE(title, nullptr);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: a title at top 0 with
  // height 40 has its bottom at 39, and the banners must start at 40, with neither gap nor
  // overlap.
  EXPECT_EQ(banners().geometry().top(), title->geometry().bottom() + 1);
  // The pages sit in the drop layer, which sits under the banners.
  EXPECT_EQ(desktop().pages()->parentWidget()->geometry().top(), banners().geometry().bottom() + 1);
  EXPECT_GT(banners().height(), 0);
  test::saveScreen(window.get(), QStringLiteral("desktop_maintenance_banner"));

  // When the maintenance ends, the strip goes with the next refresh.
  service.on("GET", api("/platform/status"), FixtureReply::json(200, R"({"maintenance":{"enabled":false}})"));
  // The new reply is registered first; moving the clock by one whole interval then makes the next
  // refresh due without a real wait.
  clock.advance(PlatformGatesController::refreshInterval);
  EXPECT_TRUE(test::waitUntil([&] { return banners().isEmpty(); }));
  EXPECT_FALSE(banners().isVisible());
}

TEST_F(AppPlatformSourcesDesktopTest, TheKeyLossNoticeShowsUntilItIsDismissed) {
  service.on("GET", api("/platform/status"), FixtureReply::json(200, R"({"maintenance":{"enabled":false}})"));
  signedInBefore(true);
  start();
  ASSERT_TRUE(app().signedIn());
  ASSERT_TRUE(app().keyLossNotice().has_value());
  // Read without waiting: the notice has to be in its strip by the time the boot ends.
  ASSERT_EQ(stripTexts(), QStringList{*app().keyLossNotice()});
  PlatformStrip* strip = banners().strips().front();
  ASSERT_NE(strip->dismissButton(), nullptr);
  EXPECT_EQ(strip->dismissButton()->accessibleName(), "Dismiss");

  window->show();
  test::click(strip->dismissButton());
  // Nothing is awaited after the click, so the dismissal has to clear the notice and hide the
  // banners within the click itself.
  EXPECT_FALSE(app().keyLossNotice().has_value());
  EXPECT_TRUE(banners().isEmpty());
  EXPECT_FALSE(banners().isVisible());
}

TEST_F(AppPlatformSourcesDesktopTest, AnAnnouncementIsReportedSeenAndAFailedDismissalBecomesAToast) {
  service.on("GET", api("/platform/status"), FixtureReply::json(200, R"({"maintenance":{"enabled":false}})"));
  service.on("GET", api("/me/announcements"), FixtureReply::json(200, kAnnouncements));
  service.on("POST", api("/me/announcements/a1/seen"), FixtureReply::json(204, ""));
  service.on("POST", api("/me/announcements/a1/dismiss"), FixtureReply::json(500, "{}"));
  signedInBefore(false);
  start();
  ASSERT_TRUE(test::waitUntil([&] { return stripTexts() == QStringList{"New reader."}; }));
  EXPECT_TRUE(
      test::waitUntil([&] { return service.requestsTo(api("/me/announcements/a1/seen")).size() == 1; }));

  window->show();
  PlatformStrip* strip = banners().strips().front();
  ASSERT_NE(strip->dismissButton(), nullptr);
  test::click(strip->dismissButton());
  // The failure is known only once the service has answered 500, so the toast is awaited. The
  // checks after it read what that failure leaves: the strip stands again, one dismissal was sent,
  // and its return did not report it seen a second time.
  ASSERT_TRUE(test::waitUntil([&] { return !desktop().shownToasts().isEmpty(); }));
  EXPECT_EQ(desktop().shownToasts(), QStringList{"Could not dismiss the announcement. Try again."});
  EXPECT_FALSE(app().notice().value().has_value()) << "the notice is shown once";
  EXPECT_EQ(service.requestsTo(api("/me/announcements/a1/dismiss")).size(), 1U);
  EXPECT_EQ(stripTexts(), QStringList{"New reader."}) << "the announcement is back";
  EXPECT_EQ(service.requestsTo(api("/me/announcements/a1/seen")).size(), 1U) << "seen is reported once";
}

TEST_F(AppPlatformSourcesDesktopTest, TheDesktopStartsTheGatesAndTheStreamAndFollowsTheApplicationState) {
  service.on("GET", api("/platform/status"), FixtureReply::json(200, R"({"maintenance":{"enabled":false}})"));
  signedInBefore(false);
  start();
  ASSERT_NE(desktop().gateLifecycle(), nullptr);
  EXPECT_TRUE(app().gates().active());
  EXPECT_TRUE(app().gates().signedIn());
  EXPECT_TRUE(app().announcements().running());
  // The announcements' stream; the chrome's bell, over a project page, may
  // hold one of its own.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/me/events")).size() >= 1; }));
  const std::size_t streams = service.requestsTo(api("/me/events")).size();

  // The state is handed to the lifecycle directly, so the test does not depend on the window
  // system giving or taking focus.
  desktop().gateLifecycle()->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(app().gates().active());
  EXPECT_FALSE(app().announcements().active());

  // Counted while inactive, so a larger number later can only come from requests sent after this
  // point. The streams are compared with "greater than" as well, since more than one part may open
  // its own.
  const std::size_t health = service.requestsTo("/health").size();
  desktop().gateLifecycle()->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(app().gates().active());
  EXPECT_TRUE(app().announcements().active());
  EXPECT_TRUE(test::waitUntil([&] {
    return service.requestsTo("/health").size() > health &&
           service.requestsTo(api("/me/events")).size() > streams;
  }));
}

TEST_F(AppPlatformSourcesDesktopTest, TheHostOpensWebPagesAndTheSupportMailAndShowsMessages) {
  service.on("GET", api("/platform/status"), FixtureReply::json(200, R"({"maintenance":{"enabled":false}})"));
  start();
  QList<QUrl> browsed;
  QList<QUrl> mailed;
  // The openers capture these flags by reference, so flipping one between calls decides whether
  // the next opening succeeds.
  bool browserOpens = true;
  bool mailOpens = true;
  DesktopBannersHost host(
      desktop(),
      [&](const QUrl& address) {
        browsed << address;
        return browserOpens;
      },
      [&](const QUrl& address) {
        mailed << address;
        return mailOpens;
      });

  EXPECT_TRUE(host.openWebPage(QStringLiteral("/accept-terms")));
  ASSERT_EQ(browsed.size(), 1);
  // webBase is not set in this test, so the service's origin is the base that the path is joined
  // to.
  EXPECT_EQ(browsed.front().toString(), QString::fromStdString(service.origin() + "/accept-terms"));
  browserOpens = false;
  EXPECT_FALSE(host.openWebPage(QStringLiteral("/profile"))) << "the browser's failure is reported";
  // ... and said, with the address to copy.
  const QString profile = QString::fromStdString(service.origin() + "/profile");
  ASSERT_FALSE(desktop().toasts().toasts().isEmpty());
  EXPECT_EQ(desktop().toasts().toasts().last().message,
            QStringLiteral("The browser did not open. Open this address yourself: ") + profile);
  EXPECT_EQ(desktop().toasts().toasts().last().actionLabel, QStringLiteral("Copy"));

  host.openSupportMail();
  ASSERT_EQ(mailed.size(), 1);
  // In a mailto address the mailbox is the path, which is why scheme and path are compared apart.
  EXPECT_EQ(mailed.front().scheme(), "mailto");
  EXPECT_EQ(mailed.front().path(), DesktopBannersHost::supportAddress);
  // No mail program: the mailbox is shown to copy.
  mailOpens = false;
  host.openSupportMail();
  EXPECT_EQ(desktop().toasts().toasts().last().message,
            QStringLiteral("No mail program opened. Write to ") + DesktopBannersHost::supportAddress);
  EXPECT_EQ(desktop().toasts().toasts().last().actionLabel, QStringLiteral("Copy"));
  // Clears the earlier toasts, so that the exact list compared next holds the new message alone.
  for (const ToastMessage& toast : desktop().toasts().toasts()) desktop().toasts().dismiss(toast.id);

  host.showMessage(QStringLiteral("Could not reconnect this device. Try again."), true);
  EXPECT_EQ(desktop().shownToasts(), QStringList{"Could not reconnect this device. Try again."});
  // The error flag given as true is what makes the toast a danger one, found here by its object
  // name.
  EXPECT_NE(desktop().findChild<QWidget*>(QStringLiteral("dangerToast")), nullptr);
}

TEST_F(AppPlatformSourcesDesktopTest, TheHostHandsTheBrowserOnlyWebAddresses) {
  service.on("GET", api("/platform/status"), FixtureReply::json(200, R"({"maintenance":{"enabled":false}})"));
  // A development build may name any web base; one that is not http or https
  // never reaches the browser.
  webBase = QStringLiteral("file:///srv/web");
  start();
  int opened = 0;
  // This opener would succeed if called, so a false result together with a count of 0 shows that
  // the address was turned down before it reached the opener.
  DesktopBannersHost host(desktop(), [&](const QUrl&) {
    ++opened;
    return true;
  });
  EXPECT_FALSE(host.openWebPage(QStringLiteral("/accept-terms")));
  EXPECT_EQ(opened, 0);
}

}  // namespace
}  // namespace quorvel
