#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/serial_run.h"
#include "data/async/shared_run.h"
#include "data/async/start_detached.h"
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

// A wrapped callback reaches its living owner with the arguments it was
// called with and keeps its own state between calls; once the owner is gone
// every call is dropped, and one that answers gives the empty value.
TEST(GuardCallback, CallsReachOnlyALivingOwner) {
  auto* owner = new Owner;
  int calls = 0;
  const std::function<void(int)> record = guardCallback(owner, [owner, &calls, count = 0](int value) mutable {
    owner->seen.push_back(value * 10 + ++count);
    ++calls;
  });
  const std::function<QString(const QString&)> echo = guardCallback(
      owner, [owner](const QString& text) { return text + QString::number(owner->seen.size()); });

  record(4);
  record(7);
  EXPECT_EQ(owner->seen, (std::vector<int>{41, 72}));
  EXPECT_EQ(echo(QStringLiteral("seen ")), QStringLiteral("seen 2"));

  delete owner;
  record(9);
  EXPECT_EQ(calls, 2) << "a call after the owner went does nothing";
  EXPECT_EQ(echo(QStringLiteral("seen ")), QString());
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

// Owns serial work whose passes each wait for the next of its gates, so a
// test decides when every pass ends and what it gives.
class SerialWorker : public QObject {
 public:
  explicit SerialWorker(std::vector<Gate>& gates) : _gates(gates) {}

  QCoro::Task<int> work(bool again) {
    const OwnerGuard guard(this);
    auto pass = [this] { return _gates.at(static_cast<std::size_t>(passes++)).wait(); };
    const int total = co_await run.join(guard, again, std::move(pass));
    co_return total;
  }

  int passes = 0;
  SerialRun<int> run;

 private:
  std::vector<Gate>& _gates;
};

TEST(SerialRun, ALateCallerJoinsAndItsRequestAddsOnePass) {
  struct Case {
    bool again;
    int passes;
    int total;
  };
  for (const Case& c : {Case{true, 2, 7}, Case{false, 1, 3}}) {
    std::vector<Gate> gates(2);
    SerialWorker worker(gates);
    auto first = capture(worker.work(false));
    auto second = capture(worker.work(c.again));
    gates[0].run.finish(3);
    gates[1].run.finish(4);
    const Outcome<int> a = test::await(std::move(first));
    const Outcome<int> b = test::await(std::move(second));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.value(), c.total);
    EXPECT_EQ(b.value(), c.total);
    EXPECT_EQ(worker.passes, c.passes);
    EXPECT_FALSE(worker.run.running());
  }
}

TEST(SerialRun, AFailedPassFailsEveryCallerAndTheNextCallStartsAfresh) {
  std::vector<Gate> gates(3);
  SerialWorker worker(gates);
  auto first = capture(worker.work(false));
  auto second = capture(worker.work(true));
  gates[0].run.finish(1);
  gates[1].run.fail(std::make_exception_ptr(std::runtime_error("down")));
  EXPECT_FALSE(test::await(std::move(first)).ok());
  EXPECT_FALSE(test::await(std::move(second)).ok());
  EXPECT_FALSE(worker.run.running());

  auto third = capture(worker.work(false));
  EXPECT_TRUE(worker.run.running());
  gates[2].run.finish(5);
  const Outcome<int> fresh = test::await(std::move(third));
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(fresh.value(), 5);
}

TEST(SerialRun, WaitersOfAnOwnerDestroyedMidPassGetTheFinishedPasses) {
  std::vector<Gate> gates(2);
  auto* worker = new SerialWorker(gates);
  auto first = capture(worker->work(false));
  auto second = capture(worker->work(true));
  gates[0].run.finish(6);
  test::waitUntil([&] { return worker->passes == 2; });
  delete worker;
  gates[1].run.finish(100);
  const Outcome<int> a = test::await(std::move(first));
  const Outcome<int> b = test::await(std::move(second));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value(), 6);
  EXPECT_EQ(b.value(), 6);
}

// What detached work reported to the sink a test set.
struct DetachedReports {
  int count = 0;
  std::string what;
  std::string file;
};
DetachedReports detachedReports;

void reportDetached(const std::exception_ptr& error, const SourceLocation& where) {
  ++detachedReports.count;
  detachedReports.file = where.file_name();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    detachedReports.what = thrown.what();
  }
}

class StartDetached : public testing::Test {
 protected:
  void SetUp() override {
    detachedReports = {};
    _previous = setDetachedFailureSink(&reportDetached);
  }
  void TearDown() override { EXPECT_EQ(setDetachedFailureSink(_previous), &reportDetached); }

 private:
  DetachedFailureSink _previous = nullptr;
};

QCoro::Task<int> answering(const Gate* gate, bool fails) {
  if (gate) co_await gate->wait();
  if (fails) throw std::invalid_argument("nobody awaits this");
  co_return 1;
}

QCoro::Task<> silent(const Gate* gate, bool fails) { co_await answering(gate, fails); }

TEST_F(StartDetached, OnlyAFailureThatEscapesReachesTheSinkWithThePlaceItStartedFrom) {
  struct Case {
    const char* name;
    bool pauses;
    bool fails;
    bool answers;
  };
  const Case cases[] = {
      {"fails before its first pause", false, true, false},
      {"fails after its first pause", true, true, false},
      {"answer nobody reads, then fails", true, true, true},
      {"ends well", true, false, false},
      {"answer nobody reads, ends well", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detachedReports = {};
    Gate gate;
    const Gate* waits = c.pauses ? &gate : nullptr;
    if (c.answers) {
      startDetached(answering(waits, c.fails));
    } else {
      startDetached(silent(waits, c.fails));
    }
    if (c.pauses) {
      EXPECT_EQ(detachedReports.count, 0);
      gate.run.finish(1);
    }
    if (c.fails) {
      EXPECT_TRUE(test::waitUntil([] { return detachedReports.count > 0; }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(detachedReports.count, c.fails ? 1 : 0);
    if (c.fails) {
      EXPECT_EQ(detachedReports.what, "nobody awaits this");
      EXPECT_NE(detachedReports.file.find("data/async/async_test.cpp"), std::string::npos)
          << detachedReports.file;
    }
  }
}

}  // namespace
}  // namespace quorvel
