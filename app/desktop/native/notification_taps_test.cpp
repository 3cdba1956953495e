#include "desktop/native/notification_taps.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

NotificationResponse tap(qint64 id, const QString& payload) {
  return {id, QStringLiteral("default"), {}, payload, 0};
}

// A facility whose set-up finishes when the test says so.
class NotificationTapsTest : public ::testing::Test {
 protected:
  NotificationTaps::SetUp setUp(std::optional<NotificationResponse> launch = std::nullopt) {
    return [this, launch]() -> QCoro::Task<std::optional<NotificationResponse>> {
      ++setUps;
      while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      if (fail) {
        fail = false;
        throw std::runtime_error("no facility");
      }
      co_return launch;
    };
  }
  QCoro::Task<> init(NotificationTaps::SetUp each) {
    return taps.init(
        &context, [this](const QString& payload) { opened << payload; }, [this] { return canOpen; },
        std::move(each));
  }

  NotificationTaps taps;
  QObject context;
  QStringList opened;
  bool canOpen = true;
  bool release = true;
  bool fail = false;
  int setUps = 0;
};

TEST_F(NotificationTapsTest, TapsBeforeSetUpAreOpenedOnceAfterIt) {
  release = false;
  auto running = init(setUp(tap(7, QStringLiteral("launch"))));
  taps.receive(tap(1, QStringLiteral("a")));
  taps.receive(tap(1, QStringLiteral("a")));  // an exact repeat
  taps.receive(tap(2, QStringLiteral("b")));
  EXPECT_TRUE(opened.isEmpty());
  release = true;
  test::await(std::move(running));
  // The click that started the process comes first.
  EXPECT_EQ(opened, (QStringList{"launch", "a", "b"}));
  EXPECT_EQ(taps.pendingCount(), 0);

  taps.receive(tap(3, QStringLiteral("c")));
  EXPECT_EQ(opened.last(), "c");
}

TEST_F(NotificationTapsTest, ASecondInitJoinsTheRunningOneAndReplacesTheCallbacks) {
  release = false;
  auto first = init(setUp());
  QStringList second;
  auto joined = taps.init(
      &context, [&](const QString& payload) { second << payload; }, [] { return true; }, setUp());
  EXPECT_TRUE(taps.initialising());
  release = true;
  test::await(std::move(first));
  test::await(std::move(joined));
  EXPECT_EQ(setUps, 1);
  taps.receive(tap(1, QStringLiteral("x")));
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(second, QStringList{"x"});
  // Initialised for good.
  test::await(init(setUp()));
  EXPECT_EQ(setUps, 1);
}

TEST_F(NotificationTapsTest, AFailedSetUpReachesTheCallerAndIsTriedAgain) {
  fail = true;
  EXPECT_THROW(test::await(init(setUp())), std::runtime_error);
  EXPECT_FALSE(taps.initialised());
  test::await(init(setUp()));
  EXPECT_TRUE(taps.initialised());
  EXPECT_EQ(setUps, 2);
}

TEST_F(NotificationTapsTest, TapsNeedAPayloadTheCanOpenAnswerAndALiveListener) {
  test::await(init(setUp()));
  taps.receive(tap(1, QString()));
  canOpen = false;
  taps.receive(tap(2, QStringLiteral("refused")));
  canOpen = true;
  taps.receive(tap(3, QStringLiteral("kept")));
  EXPECT_EQ(opened, QStringList{"kept"});

  // Clearing with another context leaves the callbacks; with the registered
  // one they go.
  QObject other;
  taps.clear(&other);
  taps.receive(tap(4, QStringLiteral("still")));
  taps.clear(&context);
  taps.receive(tap(5, QStringLiteral("gone")));
  EXPECT_EQ(opened, (QStringList{"kept", "still"}));
}

TEST_F(NotificationTapsTest, CallbacksEndWithTheirContext) {
  auto listener = std::make_unique<QObject>();
  QStringList seen;
  test::await(taps.init(
      listener.get(), [&](const QString& payload) { seen << payload; }, nullptr, setUp()));
  listener.reset();
  taps.receive(tap(1, QStringLiteral("after")));
  EXPECT_TRUE(seen.isEmpty());
}

}  // namespace
}  // namespace quorvel
