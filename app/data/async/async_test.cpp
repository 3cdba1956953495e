#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"
#include "test_support.h"

namespace quorvel {
namespace {

// A task that ends only when its gate is opened, so a test decides what
// happens to the owner while it is suspended.
struct Gate {
  SharedRun<int> run;
  QCoro::Task<int> wait() const { co_return co_await run.result(); }
};

class Owner : public QObject {
 public:
  qint64 generation = 0;
  std::vector<int> seen;

  // The house pattern: guard first, awaitFor, return when the guard failed.
  // `passed` counts resumptions that got past the guard; it lives outside the
  // owner so a test can read it after the owner is gone.
  QCoro::Task<> load(const Gate& gate, int& passed) {
    const OwnerGuard guard(this, generation);
    auto answer = co_await awaitFor(guard, gate.wait());
    if (!answer) co_return;
    ++passed;
    seen.push_back(answer->ok() ? answer->value() : -1);
  }
};

TEST(OwnerGuard, AnswerReachesALivingCurrentOwner) {
  Gate gate;
  Owner owner;
  int passed = 0;
  auto task = owner.load(gate, passed);
  gate.run.finish(7);
  test::await(std::move(task));
  EXPECT_EQ(owner.seen, std::vector<int>{7});
}

TEST(OwnerGuard, FailureIsKeptAsAnOutcome) {
  Gate gate;
  Owner owner;
  int passed = 0;
  auto task = owner.load(gate, passed);
  gate.run.fail(std::make_exception_ptr(std::runtime_error("no")));
  test::await(std::move(task));
  EXPECT_EQ(owner.seen, std::vector<int>{-1});
}

TEST(OwnerGuard, StaleAnswerIsDropped) {
  Gate gate;
  Owner owner;
  int passed = 0;
  auto task = owner.load(gate, passed);
  ++owner.generation;
  gate.run.finish(7);
  test::await(std::move(task));
  EXPECT_TRUE(owner.seen.empty());
}

TEST(OwnerGuard, OwnerDestroyedWhileSuspendedIsNotTouched) {
  Gate gate;
  auto* owner = new Owner;
  int passed = 0;
  auto task = owner->load(gate, passed);
  delete owner;
  gate.run.finish(7);
  test::await(std::move(task));
  EXPECT_EQ(passed, 0);
}

TEST(OwnerGuard, GuardWithoutGenerationFollowsOnlyTheOwner) {
  auto* owner = new Owner;
  const OwnerGuard guard(owner);
  ++owner->generation;
  EXPECT_TRUE(guard.current());
  delete owner;
  EXPECT_FALSE(guard.alive());
  EXPECT_FALSE(static_cast<bool>(guard));
}

TEST(SharedRun, WaitersResumeInOrderWithTheirOwnCopy) {
  SharedRun<std::vector<int>> run;
  std::vector<std::vector<int>> results;
  auto waiter = [](SharedRun<std::vector<int>> shared, std::vector<std::vector<int>>& out) -> QCoro::Task<> {
    auto value = co_await shared.result();
    value.push_back(static_cast<int>(out.size()));
    out.push_back(std::move(value));
  };
  auto first = waiter(run, results);
  auto second = waiter(run, results);
  run.finish({1});
  test::await(std::move(first));
  test::await(std::move(second));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], (std::vector<int>{1, 0}));
  EXPECT_EQ(results[1], (std::vector<int>{1, 1}));
}

TEST(SharedRun, VoidRunPassesItsFailureToEveryWaiter) {
  SharedRun<> run;
  auto first = capture(run.result());
  auto second = capture(run.result());
  run.fail(std::make_exception_ptr(std::runtime_error("down")));
  EXPECT_FALSE(test::await(std::move(first)).ok());
  EXPECT_FALSE(test::await(std::move(second)).ok());
  EXPECT_TRUE(run.finished());
}

TEST(SharedRun, AFinishedRunAnswersAtOnce) {
  SharedRun<> run;
  run.finish();
  EXPECT_TRUE(test::await(capture(run.result())).ok());
}

}  // namespace
}  // namespace quorvel
