#include "data/clock.h"

#include <gtest/gtest.h>

#include "fake_clock.h"
#include "test_support.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(FakeClock, FiresTimersInDueOrderAtTheirOwnTime) {
  test::FakeClock clock;
  const auto start = clock.now();
  QList<std::pair<QString, qint64>> fired;
  auto late = clock.singleShot(300ms, [&] { fired.append({"late", start.msecsTo(clock.now())}); });
  auto early = clock.singleShot(100ms, [&] { fired.append({"early", start.msecsTo(clock.now())}); });
  auto tick = clock.periodic(150ms, [&] { fired.append({"tick", start.msecsTo(clock.now())}); });
  clock.advance(320ms);
  const QList<std::pair<QString, qint64>> expected{
      {"early", 100}, {"tick", 150}, {"late", 300}, {"tick", 300}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(start.msecsTo(clock.now()), 320);
  EXPECT_FALSE(late->isActive());
  EXPECT_TRUE(tick->isActive());
}

TEST(FakeClock, DestroyedOrStoppedTimerNeverFires) {
  test::FakeClock clock;
  int count = 0;
  auto kept = clock.singleShot(10ms, [&] { ++count; });
  {
    auto dropped = clock.singleShot(5ms, [&] { count += 100; });
  }
  auto stopped = clock.periodic(1ms, [&] { count += 1000; });
  stopped->stop();
  clock.advance(50ms);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(FakeClock, SleepResumesWhenTimeAdvances) {
  test::FakeClock clock;
  bool resumed = false;
  // Named, not invoked in place: the suspended frame reads the captures
  // through the lambda object, which must outlive it.
  auto sleeper = [&]() -> QCoro::Task<> {
    co_await clock.sleep(2s);
    resumed = true;
  };
  auto task = sleeper();
  clock.advance(1999ms);
  EXPECT_FALSE(resumed);
  clock.advance(1ms);
  EXPECT_TRUE(resumed);
}

TEST(SystemClock, SingleShotRunsOnTheEventLoop) {
  bool fired = false;
  auto timer = Clock::system().singleShot(1ms, [&] { fired = true; });
  EXPECT_FALSE(fired);
  EXPECT_TRUE(test::waitUntil([&] { return fired; }));
}

// Owners often end a timer from its own callback (a search whose fetch resets
// the debounce timer): the clock touches neither the timer nor the callback's
// captures after that. (A use after free here shows under the asan preset.)
TEST(Clocks, ACallbackMayEndItsOwnTimer) {
  test::FakeClock fake;
  for (Clock* clock : {static_cast<Clock*>(&fake), &Clock::system()}) {
    std::unique_ptr<TimerHandle> handle;
    auto runs = std::make_shared<int>(0);
    handle = clock->periodic(1ms, [&handle, runs] {
      handle.reset();
      ++*runs;
    });
    if (clock == &fake) {
      fake.advance(10ms);
    } else {
      ASSERT_TRUE(test::waitUntil([&] { return *runs > 0; }));
      // Timers fire in the order they fall due: once a later one has fired,
      // a periodic timer still running would have fired again.
      bool later = false;
      auto after = clock->singleShot(5ms, [&later] { later = true; });
      ASSERT_TRUE(test::waitUntil([&] { return later; }));
    }
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(*runs, 1) << "an ended periodic timer fires no more";
  }
}

}  // namespace
}  // namespace quorvel
