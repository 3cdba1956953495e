/*
 * Runs the notification centre and the background sync against a scripted platform, service and
 * clock, with a user signed in by SetUp. Tests raise platform events or taps by hand and move the
 * clock forward instead of waiting, then check the window, the route, the toasts or the number of
 * syncs. Each coordinator is a local of its test and has to be started before it reacts to the
 * platform.
 */
#include "desktop/coordinators/coordinators_test_fixture.h"
#include "desktop/coordinators/desktop_background_sync.h"
#include "desktop/coordinators/desktop_notification_center.h"
#include "desktop/state/window_close_coordinator.h"
#include "features/background/connectivity_monitor.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class DesktopCoordinatorsTest : public test::CoordinatorTest {
 protected:
  void SetUp() override {
    signIn();
    // The event stream is refused, which leaves polling as the way for notifications to arrive.
    service.on("GET", api("/me/events"), FixtureReply::json(403, R"({"error":{"message":"no"}})"));
    service.on("GET", api("/notifications"), FixtureReply::json(200, R"({"items":[]})"));
    // So the window can hide in the tray.
    test::await(platform.showTray({}, QStringLiteral("Quorvel")));
  }
  void TearDown() override { service.release(); }

  static NotificationResponse tap(const QString& payload) {
    NotificationResponse response;
    response.payload = payload;
    return response;
  }
};

TEST_F(DesktopCoordinatorsTest, AClickOnTheConnectPageOnlyShowsTheWindowUntilTheNavigatorMovesOn) {
  navigator.reset(ConnectRoute{});
  DesktopNotificationCenter centre(*locator);
  test::await(centre.start());
  platform.hide();
  ASSERT_FALSE(platform.isVisible());

  platform.tapNotification(
      tap(QStringLiteral(R"({"project_id":"p1","paper_id":null,"link":"/workspace/p1"})")));
  ASSERT_TRUE(test::waitUntil([&] { return platform.isVisible(); }));
  EXPECT_EQ(navigator.current(), DesktopRoute(ConnectRoute{}))
      << "the route waits for the sign-in to move on";
  ASSERT_TRUE(centre.pendingRoute().has_value());

  // The move itself triggers the waiting route: the navigator's change signal runs openPending, so
  // the current page is already the library of p1 and not the projects page when go() returns.
  navigator.go(ProjectsRoute{});
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::library(QStringLiteral("p1"))));
  EXPECT_FALSE(centre.pendingRoute().has_value());
  centre.stop();
}

TEST_F(DesktopCoordinatorsTest, ABrokenPayloadOrAStoppedCentreOpensNothing) {
  navigator.reset(ProjectsRoute{});
  DesktopNotificationCenter centre(*locator);
  test::await(centre.start());
  platform.hide();
  // Text that does not parse is dropped before the window is touched, hence the hidden window.
  centre.onTap(QStringLiteral("not json"));
  EXPECT_FALSE(platform.isVisible());

  centre.stop();
  // This payload is well formed, so only the stopped state can keep the window hidden and the
  // route unchanged.
  centre.onTap(QStringLiteral(R"({"link":"/workspace/p1"})"));
  EXPECT_FALSE(platform.isVisible());
  EXPECT_EQ(navigator.current(), DesktopRoute(ProjectsRoute{}));
}

TEST_F(DesktopCoordinatorsTest, WithoutASystemNotificationServiceTheCentreStillPollsAndShowsToasts) {
  navigator.reset(ProjectsRoute{});
  platform.notificationSetUpError = std::make_exception_ptr(
      PlatformStateError("Notifications are not available: there is no session bus."));
  DesktopNotificationCenter centre(*locator);
  test::await(centre.start());
  ASSERT_TRUE(test::waitUntil([&] { return centre.center().initialized(); }))
      << "the first poll ran although the set-up failed";

  // Registered after the first poll has finished, so the mention is new to the second one.
  service.on("GET", api("/notifications"),
             FixtureReply::json(200, R"({"items":[{"id":5,"type":"collab.mention","push":true,
               "title":"Ada mentioned you","payload":{"description":"See the note"}}]})"));
  platform.show();
  // Moves the fake clock by one full interval, which makes the next poll due without real waiting.
  clock.advance(NotificationCenter::pollInterval);
  ASSERT_TRUE(test::waitUntil([&] { return toastTexts().contains(QStringLiteral("See the note")); }));
  centre.stop();
}

TEST_F(DesktopCoordinatorsTest, TheRestoredWindowSyncsOnceWhileRunning) {
  // Adds nothing to the base class, so no sync in this test comes from a change of connection.
  class Quiet final : public ConnectivityMonitor {};
  Quiet connectivity;
  int syncs = 0;
  DesktopBackgroundSync sync(*locator, &connectivity, [&] { ++syncs; });
  test::await(sync.start());
  platform.raiseWindowEvent(WindowEventKind::focus);
  EXPECT_EQ(syncs, 0);
  platform.raiseWindowEvent(WindowEventKind::show);
  ASSERT_TRUE(test::waitUntil([&] { return syncs == 1; }));
  sync.stop();
  platform.raiseWindowEvent(WindowEventKind::show);
  // Lets a whole idle interval pass as well, so the unchanged count covers the timer and not just
  // the window event.
  clock.advance(BackgroundSyncService::idleInterval);
  EXPECT_EQ(syncs, 1);
}

}  // namespace
}  // namespace quorvel
