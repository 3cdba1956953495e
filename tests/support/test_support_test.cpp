#include "test_support.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTimer>

#include <coroutine>
#include <stdexcept>

namespace quorvel::test {
namespace {

// Suspends for ever: nothing ever resumes it.
struct Never {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  void await_resume() const noexcept {}
};

QCoro::Task<int> never() {
  co_await Never{};
  co_return 1;
}

QCoro::Task<int> afterATurn(int value) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await timer;
  co_return value;
}

QCoro::Task<> throwsAfterATurn() {
  co_await afterATurn(0);
  throw std::runtime_error("the task failed");
}

TEST(AwaitTest, GivesTheResultOfATaskThatFinishesOnALaterTurn) { EXPECT_EQ(await(afterATurn(42)), 42); }

TEST(AwaitTest, CarriesTheTasksErrorOut) { EXPECT_THROW(await(throwsAfterATurn()), std::runtime_error); }

// Widgets taken off screen are deleted later; tests that await rely on those
// deletes running inside the wait, as they do in the program's own loop.
TEST(AwaitTest, RunsDeferredDeletesWhileItWaits) {
  QPointer<QObject> going = new QObject;
  going->deleteLater();
  await(afterATurn(0));
  EXPECT_TRUE(going.isNull());
}

// A task nobody completes ends the test with its name, not the suite at its
// stage's time-out.
TEST(AwaitDeathTest, ATaskThatNeverFinishesEndsTheTestWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        qputenv("QUORVEL_TEST_AWAIT_SECONDS", "1");
        await(never());
      },
      "AwaitDeathTest.ATaskThatNeverFinishesEndsTheTestWithItsName: a task awaited by the test at "
      "tests/support/test_support_test.cpp:[0-9]+ did not finish within 1 s");
}

}  // namespace
}  // namespace quorvel::test
