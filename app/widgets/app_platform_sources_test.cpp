/*
 * Runs the sources over a signed-in application controller that talks to a scripted service on a
 * test clock. The first two tests drive the controllers through a PlatformGateLifecycle and judge
 * it by the requests the service has counted; the third activates the gates and announcements by
 * hand and reads them through the sources. Replies are scripted before the step that requests
 * them, and a count is taken as a baseline only after earlier traffic has come in. Time passes for
 * the controllers only when a test advances the clock.
 */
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
#include "widgets/platform_banners.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class NoBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return true; }
};

// The single announcement that the tests count, and that the last one tries to dismiss by its id
// a1.
const std::string kAnnouncements =
    R"({"items":[{"id":"a1","message":"New reader.","tone":"info","dismissible":true}]})";

// An account event stream that says it is connected and stays open.
FixtureReply heldEvents() {
  // Ending with hold leaves the response open, so a connected stream keeps counting as one
  // exchange under way.
  return FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold);
}

// ---- The sources over a signed-in application controller

class AppPlatformSourcesTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest is the first base and so is constructed first; the stack can be built on what it
  // holds.
  AppPlatformSourcesTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // The sign-in is stored before any test calls initialize(), which is why the controller comes
    // up signed in.
    storeSignIn();
    service.on("GET", api("/platform/status"),
               FixtureReply::json(200, R"({"maintenance":{"enabled":false}})"));
    service.on("GET", api("/me/announcements"), FixtureReply::json(200, kAnnouncements));
    service.on("GET", api("/me/events"), heldEvents());
    sources = std::make_unique<AppPlatformSources>(*app);
  }

  void TearDown() override {
    // The sources keep a plain reference to the controller, so they have to go before it.
    sources.reset();
    app.reset();
  }

  [[nodiscard]] std::size_t count(const std::string& path) const { return service.requestsTo(path).size(); }
  // Lets what is under way (answers, stream set-up) come in.
  static void settle() {
    // The condition never holds, so the wait always runs to its limit.
    test::waitUntil([] { return false; }, 100);
  }

  std::unique_ptr<AppPlatformSources> sources;
};

TEST_F(AppPlatformSourcesTest, TheLifecycleRunsTheGatesAndTheEventStreamOnlyWhileTheApplicationIsActive) {
  test::await(app->initialize());
  ASSERT_TRUE(app->signedIn());
  // Creating the lifecycle is enough to start the gates and the announcements: the checks below
  // come before any application state is reported to it.
  PlatformGateLifecycle lifecycle(sources.get());
  EXPECT_TRUE(app->gates().active());
  EXPECT_TRUE(app->gates().signedIn()) << "the sign-in was passed on at once";
  EXPECT_TRUE(app->announcements().running());
  // The stream must be opened exactly once, while the two polled addresses may already have been
  // asked more than once.
  ASSERT_TRUE(test::waitUntil([&] {
    return count(api("/me/events")) == 1 && count(api("/me/announcements")) >= 1 &&
           count(api("/platform/status")) >= 1;
  }));
  ASSERT_TRUE(test::waitUntil([&] { return sources->announcements().size() == 1; }));

  // In the background nothing polls and the stream is closed.
  lifecycle.applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(app->gates().active());
  EXPECT_FALSE(app->announcements().active());
  // Requests sent just before the change to the background must arrive before the baselines are
  // taken, or they would look like polling later on.
  settle();
  const std::size_t statuses = count(api("/platform/status"));
  const std::size_t lists = count(api("/me/announcements"));
  const std::size_t health = count("/health");
  // Four steps of 16 s make 64 s, and each step is longer than the 15 s polling interval, so a
  // timer left running would raise the counts.
  for (int i = 0; i < 4; ++i) {
    clock.advance(std::chrono::seconds(16));
    settle();
  }
  EXPECT_EQ(count(api("/platform/status")), statuses);
  EXPECT_EQ(count(api("/me/announcements")), lists);
  // Still the one request from the start: the closed stream was not opened again in the
  // background.
  EXPECT_EQ(count(api("/me/events")), 1U);

  // Back in the foreground: the state is refreshed at once, and the stream
  // and the polling run again.
  lifecycle.applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(app->gates().active());
  EXPECT_TRUE(app->announcements().active());
  // A second events request shows a new stream, and the higher health count shows that the
  // reachability test ran again.
  ASSERT_TRUE(test::waitUntil([&] {
    return count("/health") > health && count(api("/platform/status")) > statuses &&
           count(api("/me/announcements")) > lists && count(api("/me/events")) == 2;
  }));
  // Requests under way time out on the test clock too; it moves only once
  // the resume is answered, with only the event stream left open.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 1; }));
  // Taken after the resume has been answered, so only a request caused by the next clock step can
  // exceed it.
  const std::size_t resumed = count(api("/platform/status"));
  clock.advance(PlatformGatesController::refreshInterval);
  EXPECT_TRUE(test::waitUntil([&] { return count(api("/platform/status")) > resumed; }))
      << "polls every 15 s";
}

TEST_F(AppPlatformSourcesTest, TheLifecyclePassesASignOutOnAndStopsOnDisposal) {
  test::await(app->initialize());
  {
    // The inner block destroys the lifecycle while the controller lives on, so the last two checks
    // see what its destructor did.
    PlatformGateLifecycle lifecycle(sources.get());
    // The stream has to be open before the sign-out, or there would be nothing for the sign-out to
    // stop.
    ASSERT_TRUE(test::waitUntil([&] { return count(api("/me/events")) == 1; }));
    // A sign-in change of the application reaches the gates and the stream.
    service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
    test::await(app->signOut());
    ASSERT_FALSE(app->signedIn());
    EXPECT_FALSE(app->gates().signedIn());
    EXPECT_FALSE(app->announcements().running());
    EXPECT_TRUE(app->gates().active()) << "the status is still watched while signed out";
  }
  EXPECT_FALSE(app->gates().active());
  EXPECT_FALSE(app->announcements().active());
}

TEST_F(AppPlatformSourcesTest, ReadsTheGatesAndAnnouncementsAndPassesTheUsersActionsOn) {
  service.on(
      "GET", api("/platform/status"),
      FixtureReply::json(200, R"({"maintenance":{"enabled":true},"maintenance_message":"Moving racks.",)"
                              R"("uploads":{"open":false},"ai":{"embeddings":{"available":false}}})"));
  test::await(app->initialize());
  // No lifecycle exists in this test, so the gates are configured and both controllers activated
  // here.
  app->configureGates();
  app->gates().setActive(true);
  app->announcements().setActive(true);
  // Awaited directly on the controller, because the version in the sources returns at once and the
  // reads below need the answers.
  test::await(app->refreshPlatformState());

  const PlatformGateState state = sources->gates();
  EXPECT_TRUE(state.signedIn);
  EXPECT_TRUE(state.online);
  EXPECT_TRUE(state.status.maintenance);
  EXPECT_EQ(state.status.maintenanceMessage, QString("Moving racks."));
  EXPECT_FALSE(state.status.uploadsOpen);
  // The reply says nothing of generation and only turns embeddings off, so generation still counts
  // as available.
  EXPECT_TRUE(state.status.generationAvailable);
  EXPECT_FALSE(state.status.embeddingsAvailable);
  EXPECT_FALSE(state.deliverySuppressed) << "unknown counts as deliverable";

  const QList<JsonPtr> items = sources->announcements();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items.front()->at("id"), "a1");
  EXPECT_FALSE(sources->announcementsNeedReconnect());
  // The comparison covers the order as well: the controller, then its gates, then its
  // announcements.
  EXPECT_EQ(sources->notifiers(), (QList<ChangeNotifier*>{app.get(), &app->gates(), &app->announcements()}));
  EXPECT_EQ(sources->notifier(), app.get());

  // Dismissing goes to the service; a failure raises, as the strips expect.
  service.on("POST", api("/me/announcements/a1/dismiss"), FixtureReply::json(500, "{}"));
  EXPECT_ANY_THROW(test::await(sources->dismissAnnouncement("a1")));
  EXPECT_EQ(sources->announcements().size(), 1) << "shown again after the failure";

  sources->setNotice(QStringLiteral("Could not dismiss the announcement. Try again."));
  EXPECT_EQ(app->notice().value(), QString("Could not dismiss the announcement. Try again."));

  // A token that may not read announcements asks for a reconnect.
  service.on("GET", api("/me/announcements"),
             FixtureReply::json(403, R"({"error":{"code":"insufficient_scope","message":"no"}})"));
  // The new reply is only noticed when the list is next asked for, so the clock moves on by one
  // idle interval to bring that about.
  clock.advance(AnnouncementsController::idleInterval);
  ASSERT_TRUE(test::waitUntil([&] { return sources->announcementsNeedReconnect(); }));
}

}  // namespace
}  // namespace quorvel
