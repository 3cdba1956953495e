/*
 * Drives a TrayController against the fixture's platform, which records its calls and the menu it
 * was given. The fixture signs in, registers a close coordinator and builds the tray; each test
 * calls start() itself. Status changes come from queueTagWrite() followed by
 * app->refreshOfflineState(), while choices are sent through the platform by entry id and observed
 * in a counter or in the window's visibility.
 */
#include "desktop/coordinators/tray_controller.h"

#include "desktop/coordinators/coordinators_test_fixture.h"
#include "desktop/state/desktop_actions.h"
#include "desktop/state/window_close_coordinator.h"

namespace quorvel {
namespace {

class CountingQuickCapture final : public QuickCaptureActions {
 public:
  void openQuickCapture() override { ++opened; }
  int opened = 0;
};

class TrayControllerTest : public test::CoordinatorTest {
 protected:
  void SetUp() override {
    signIn();
    close = std::make_shared<WindowCloseCoordinator>(*locator);
    locator->registerAs(close);
    tray = std::make_unique<TrayController>(*locator, close.get());
  }
  // Also runs after a test that has stopped the tray itself, so stop() has to bear a second call.
  void TearDown() override { tray->stop(); }

  [[nodiscard]] qsizetype trayShows() const {
    return platform.calls.filter(QStringLiteral("showTray")).size();
  }

  // Declared before the tray and so destroyed after it, since the tray is handed only a bare
  // pointer to it.
  std::shared_ptr<WindowCloseCoordinator> close;
  std::unique_ptr<TrayController> tray;
};

TEST_F(TrayControllerTest, ShowsTheSixEntriesWithTheStatusLine) {
  test::await(tray->start());
  ASSERT_TRUE(platform.trayShown);
  EXPECT_EQ(platform.trayTooltip, QStringLiteral("Quorvel"));
  ASSERT_EQ(platform.trayItems.size(), 6);
  EXPECT_EQ(platform.trayItems[0], TrayMenuItem::action(QStringLiteral("status"), *tray->lastShown(), false));
  EXPECT_EQ(platform.trayItems[2].label, QStringLiteral("Quick note…"));
  EXPECT_TRUE(platform.trayItems[4].isSeparator());
  EXPECT_EQ(platform.trayItems[5], TrayMenuItem::action(QStringLiteral("quit"), QStringLiteral("Quit")));
}

TEST_F(TrayControllerTest, RebuildsOnlyWhenTheStatusLineChanges) {
  test::await(tray->start());
  const QString before = *tray->lastShown();
  const qsizetype shows = trayShows();
  test::await(app->refreshOfflineState());
  test::await(app->refreshOfflineState());
  EXPECT_EQ(trayShows(), shows) << "an unchanged line rebuilds nothing";

  queueTagWrite();
  test::await(app->refreshOfflineState());
  // The menu is shown again by a coroutine, so the new count is awaited: one queued write, exactly
  // one more show.
  ASSERT_TRUE(test::waitUntil([&] { return trayShows() == shows + 1; }));
  EXPECT_NE(*tray->lastShown(), before);
  EXPECT_TRUE(tray->lastShown()->contains(QStringLiteral("1 WAITING"))) << tray->lastShown()->toStdString();
  EXPECT_EQ(platform.trayItems[0].label, *tray->lastShown());
}

TEST_F(TrayControllerTest, ChoicesRunTheirActionsAndTheStatusCannotBeChosen) {
  CountingQuickCapture quick;
  test::await(tray->start());
  // Hidden first so that "open" has something to change; the calls are cleared so that the
  // emptiness check below sees the status clicks alone.
  platform.hide();
  platform.calls.clear();

  platform.clickTray(QStringLiteral("status"));
  platform.clickTrayOf(platform.trayGeneration(), QStringLiteral("status"));
  EXPECT_TRUE(platform.calls.isEmpty()) << platform.calls.join(',').toStdString();

  platform.clickTray(QStringLiteral("quick_note"));  // nothing registered: nothing happens
  // The deleter does nothing because the object lives on the test's stack and the locator must not
  // delete it.
  locator->registerAs(std::shared_ptr<QuickCaptureActions>(&quick, [](QuickCaptureActions*) {}));
  platform.clickTray(QStringLiteral("quick_note"));
  EXPECT_EQ(quick.opened, 1);

  platform.clickTray(QStringLiteral("open"));
  ASSERT_TRUE(test::waitUntil([&] { return platform.isVisible(); }));
}

TEST_F(TrayControllerTest, AfterStopTheIconIsGoneAndLateClicksReachNobody) {
  CountingQuickCapture quick;
  locator->registerAs(std::shared_ptr<QuickCaptureActions>(&quick, [](QuickCaptureActions*) {}));
  test::await(tray->start());
  // Taken before stop(), so the late click carries the generation of the menu that was on screen.
  const qint64 generation = platform.trayGeneration();
  tray->stop();
  ASSERT_TRUE(test::waitUntil([&] { return !platform.trayShown; }));
  platform.clickTrayOf(generation, QStringLiteral("quick_note"));
  EXPECT_EQ(quick.opened, 0);
  const qsizetype shows = trayShows();
  queueTagWrite();
  test::await(app->refreshOfflineState());
  EXPECT_EQ(trayShows(), shows) << "a stopped tray follows the controller no more";
}

TEST_F(TrayControllerTest, ASessionWithoutATrayIsToldOnceAndATrayThatAppearsLaterGetsTheIcon) {
  platform.hasTray = false;
  EXPECT_ANY_THROW(test::await(tray->start())) << "the start reports it";
  const qsizetype shows = trayShows();
  queueTagWrite();
  test::await(app->refreshOfflineState());
  // lastShown() holds a value even though the start failed. That it now differs from statusLine()
  // proves the change was real and still led to no new attempt.
  ASSERT_NE(tray->statusLine(), *tray->lastShown()) << "the status changed";
  EXPECT_EQ(trayShows(), shows) << "no second attempt, no second entry in the error log";

  platform.hasTray = true;
  queueTagWrite();
  test::await(app->refreshOfflineState());
  ASSERT_TRUE(test::waitUntil([&] { return platform.trayShown; }));
  CountingQuickCapture quick;
  locator->registerAs(std::shared_ptr<QuickCaptureActions>(&quick, [](QuickCaptureActions*) {}));
  platform.clickTray(QStringLiteral("quick_note"));
  EXPECT_EQ(quick.opened, 1) << "its choices are followed";
}

}  // namespace
}  // namespace quorvel
