/*
 * Runs the background service against scripted HTTP replies, a clock moved by hand and a
 * connectivity monitor the tests drive, so minutes pass at once. The fixture passes a counter as
 * the sync, which lets the tests count triggers without syncing; only the last test uses the
 * default sync. Steps that go through HTTP are awaited or polled, because advancing the clock
 * merely starts them.
 */
#include "features/background/background_sync_service.h"

#include <gtest/gtest.h>

#include "data/service_test_fixture.h"
#include "features/background/connectivity_monitor.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Emits the signal on demand, so no test depends on the network of the machine.
class ScriptedConnectivity final : public ConnectivityMonitor {
 public:
  void report(bool connected) { emit connectivityChanged(connected); }
};

// `background` is declared after `connectivity` and outlived by the base classes, so it is
// destroyed, and thereby stopped, while everything it refers to still exists.
class BackgroundSyncTest : public test::ServiceTest, public test::AppStack {
 protected:
  BackgroundSyncTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    service.on("GET", api("/users/me"), test::FixtureReply::json(200, R"({"id":"u1"})"));
    service.on("DELETE", api("/me/tokens/current"), test::FixtureReply::json(204, ""));
    storeSignIn();
    test::await(app->initialize());
    // Without a sign-in no trigger would sync, and tests that expect a count of zero would pass
    // for the wrong reason.
    ASSERT_TRUE(app->signedIn());
    background = std::make_unique<BackgroundSyncService>(*app, clock, &connectivity, [this] { ++syncs; });
  }

  // The background service reads pending writes through the controller, so the refresh has to
  // follow the write for the period to change.
  void queueWrite() {
    queueTagWrite();
    test::await(app->refreshOfflineState());
  }
  // Completes one write by its fixed id, so it suits a test that queued a single write.
  void emptyOutbox() {
    test::await(store->completeWrite(QStringLiteral("desktop-write-1")));
    test::await(app->refreshOfflineState());
  }

  ScriptedConnectivity connectivity;
  std::unique_ptr<BackgroundSyncService> background;
  int syncs = 0;
};

// Counted from the start, ticks fall at 300 s and 600 s. The write at 700 s brings the next ones
// to 760 s and 820 s, and the outbox emptied at 820 s moves the one after to 1120 s.
TEST_F(BackgroundSyncTest, TicksEvery300sIdleAnd60sWhileWritesWait) {
  background->start();
  EXPECT_EQ(background->interval(), BackgroundSyncService::idleInterval);
  clock.advance(299s);
  EXPECT_EQ(syncs, 0) << "the first tick is one full period after scheduling";
  clock.advance(1s);
  EXPECT_EQ(syncs, 1);
  clock.advance(300s);
  EXPECT_EQ(syncs, 2);

  // The period restarts at the switch: 100 s into the idle period, a queued
  // write moves the next tick to 60 s from now.
  clock.advance(100s);
  queueWrite();
  EXPECT_EQ(background->interval(), BackgroundSyncService::busyInterval);
  clock.advance(59s);
  EXPECT_EQ(syncs, 2);
  clock.advance(1s);
  EXPECT_EQ(syncs, 3);
  clock.advance(60s);
  EXPECT_EQ(syncs, 4);

  emptyOutbox();
  EXPECT_EQ(background->interval(), BackgroundSyncService::idleInterval);
  clock.advance(299s);
  EXPECT_EQ(syncs, 4);
  clock.advance(1s);
  EXPECT_EQ(syncs, 5);
}

// The refreshes come at 40 s. Had they restarted the period, the first tick would fall at 100 s
// instead of 60 s; likewise the second start at 60 s must leave the next tick at 120 s.
TEST_F(BackgroundSyncTest, AChangeOnTheSameSideOfZeroKeepsTheRunningPeriod) {
  queueWrite();
  background->start();
  clock.advance(40s);
  // Notifications that keep writes waiting leave the phase alone.
  test::await(app->refreshOfflineState());
  test::await(app->refreshOfflineState());
  clock.advance(20s);
  EXPECT_EQ(syncs, 1) << "the tick came 60 s after the start, not after the changes";
  // A second start is no restart either.
  background->start();
  clock.advance(60s);
  EXPECT_EQ(syncs, 2);
}

TEST_F(BackgroundSyncTest, ConnectivityAndTheRestoredWindowSyncOnce) {
  background->start();
  connectivity.report(false);
  EXPECT_EQ(syncs, 0) << "losing every connection is no reason to sync";
  connectivity.report(true);
  EXPECT_EQ(syncs, 1);
  background->windowShown();
  EXPECT_EQ(syncs, 2);
}

TEST_F(BackgroundSyncTest, AnUnreachableServiceIsTestedAgainAndItsReturnSyncsAtOnce) {
  background->start();
  EXPECT_FALSE(background->probing()) << "nothing to test while the service answers";
  service.on("GET", "/health", test::FixtureReply::json(503, "{}"));
  // This check takes the controller offline, and the change it announces is what starts the tests
  // of the service.
  ASSERT_FALSE(test::await(app->recheckOnline()));
  ASSERT_TRUE(background->probing());
  const auto checks = [&] { return service.requestsTo("/health").size(); };

  // Still gone: each test only looks, it neither syncs nor turns online.
  std::size_t before = checks();
  clock.advance(BackgroundSyncService::offlineProbeInterval - 1s);
  EXPECT_EQ(checks(), before) << "the first test is one full period after going offline";
  clock.advance(1s);
  ASSERT_TRUE(test::waitUntil([&] { return checks() > before; }));
  // The request has arrived but its reply may still be under way; the assertions below hold only
  // once the exchange is finished.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  EXPECT_FALSE(app->online());
  EXPECT_EQ(syncs, 0);

  // Back: the next test turns the application online, which syncs at once,
  // long before the 300 s tick.
  service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
  before = checks();
  clock.advance(BackgroundSyncService::offlineProbeInterval);
  ASSERT_TRUE(test::waitUntil([&] { return app->online(); }));
  EXPECT_GT(checks(), before);
  // Only 30 s have passed since the start, so the idle tick cannot be the cause of this sync.
  EXPECT_EQ(syncs, 1) << "the service's return syncs once";
  EXPECT_FALSE(background->probing());
  before = checks();
  // Another 60 s brings the total to 90 s, still short of the idle tick, so the sync count must
  // stay at one.
  clock.advance(4 * BackgroundSyncService::offlineProbeInterval);
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  EXPECT_EQ(checks(), before) << "online, nothing is tested";
  EXPECT_EQ(syncs, 1);
}

// The controller is offline before the start and announces no change afterwards, so start() itself
// has to begin the tests.
TEST_F(BackgroundSyncTest, AStoppedServiceTestsNothing) {
  service.on("GET", "/health", test::FixtureReply::json(503, "{}"));
  ASSERT_FALSE(test::await(app->recheckOnline()));
  background->start();
  ASSERT_TRUE(background->probing()) << "started offline, it tests the service again";
  background->stop();
  EXPECT_FALSE(background->probing());
  const std::size_t before = service.requestsTo("/health").size();
  clock.advance(4 * BackgroundSyncService::offlineProbeInterval);
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  EXPECT_EQ(service.requestsTo("/health").size(), before);
}

// The 600 s would hold two idle ticks. The connectivity report and the restored window then try
// the other triggers on the stopped service.
TEST_F(BackgroundSyncTest, NothingSyncsAfterSignOutOrStop) {
  background->start();
  test::await(app->signOut());
  ASSERT_FALSE(app->signedIn());
  EXPECT_FALSE(background->running()) << "a sign-out seen by the service stops it";
  EXPECT_FALSE(background->interval().has_value());
  clock.advance(600s);
  connectivity.report(true);
  background->windowShown();
  EXPECT_EQ(syncs, 0);
  background->stop();  // the coordinators' own stop afterwards does nothing more
  EXPECT_EQ(syncs, 0);
}

// The fixture's own `background` is never started here, so only `real` reacts to the report.
TEST_F(BackgroundSyncTest, TheDefaultSyncIsTheControllersSilentSync) {
  BackgroundSyncService real(*app, clock, &connectivity);
  real.start();
  service.on("GET", "/health", test::FixtureReply::json(503, "{}"));
  connectivity.report(true);
  ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
  EXPECT_FALSE(app->message().has_value()) << "a silent sync shows its failure to nobody";
}

}  // namespace
}  // namespace quorvel
