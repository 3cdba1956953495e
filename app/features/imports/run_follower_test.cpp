/*
 * Checks the follower's timing, its end conditions and its handling of overtaken fetches, on a
 * fake clock with scripted replies. The fixture's fetch takes one Reply from the front of answers
 * and delivers it after fetchTime, while the callbacks append to runs and errors for the tests to
 * compare. Replies must be queued before start(), which takes the first one at once. From then on
 * answer() ends a fetch and clock.advance() reaches the next.
 */
#include "features/imports/run_follower.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <deque>
#include <variant>

#include "data/api_exception.h"
#include "data/request_failure.h"
#include "fake_clock.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A run is an int here: its value 100 means done.
using Reply = std::variant<int, std::exception_ptr>;

// The reply is taken by value, so it lives in the coroutine frame until the sleep ends, after the
// caller's local is gone. A failure is thrown only then, as late as a success would arrive.
QCoro::Task<int> answerAfter(Clock& clock, Clock::Duration delay, Reply answer) {
  co_await clock.sleep(delay);
  if (const auto* error = std::get_if<std::exception_ptr>(&answer)) std::rethrow_exception(*error);
  co_return std::get<int>(answer);
}

std::exception_ptr status(int code) {
  return std::make_exception_ptr(ApiException(QStringLiteral("refused"), code));
}

// A request failure of the HTTP client that carries the service's exception.
std::exception_ptr wrapped(int code) {
  // The code goes only into the nested ApiException, so the status has to be found through the
  // wrapper.
  return std::make_exception_ptr(
      RequestFailure(FailureKind::badResponse, RequestInfo{}, std::nullopt, {},
                     std::make_shared<ApiException>(QStringLiteral("gone"), code)));
}

class RunFollowerTest : public ::testing::Test {
 protected:
  RunFollowerTest() {
    RunFollower<int>::Options options;
    options.fetch = [this] {
      ++fetches;
      // With no scripted reply left the fetch answers 1, a run that is not done, so the follower
      // would go on fetching.
      Reply next = answers.empty() ? Reply(1) : answers.front();
      if (!answers.empty()) answers.pop_front();
      return answerAfter(clock, fetchTime, next);
    };
    options.isDone = [](const int& run) { return run == 100; };
    options.onRun = [this](const int& run) { runs << run; };
    options.onError = [this](const std::exception_ptr& error) { errors << (error ? "failure" : "none"); };
    follower = std::make_unique<RunFollower<int>>(clock, std::move(options));
  }

  // Lets the pending fetch answer (each takes fetchTime on the clock).
  void answer() {
    // Events are processed before the advance so that posted work can reach its sleep, and after
    // it so that posted resumptions run before the test checks anything.
    QCoreApplication::processEvents();
    clock.advance(fetchTime);
    QCoreApplication::processEvents();
  }

  test::FakeClock clock;
  Clock::Duration fetchTime = 10ms;
  std::deque<Reply> answers;
  int fetches = 0;
  QList<int> runs;
  QStringList errors;
  // Declared last and so destroyed first, while the clock and the lists its callbacks use still
  // exist.
  std::unique_ptr<RunFollower<int>> follower;
};

TEST_F(RunFollowerTest, FetchesAtOnceThenOneIntervalAfterEachAnswerUntilDone) {
  answers = {Reply(1), Reply(2), Reply(100)};
  follower->start();
  EXPECT_EQ(fetches, 1) << "the first fetch does not wait for the interval";
  answer();
  EXPECT_EQ(runs, (QList<int>{1}));
  EXPECT_TRUE(follower->waiting());
  // The interval counts from the answer at 10 ms, not from the fetch, so the second fetch is due
  // at 1510 ms and this advance ends 1 ms short of it.
  clock.advance(1499ms);
  EXPECT_EQ(fetches, 1) << "the next fetch waits 1.5 s after the answer";
  clock.advance(1ms);
  EXPECT_EQ(fetches, 2);
  answer();
  clock.advance(1500ms);
  answer();
  EXPECT_EQ(runs, (QList<int>{1, 2, 100}));
  EXPECT_EQ(errors, (QStringList{"none", "none", "none"}));
  EXPECT_FALSE(follower->waiting());
  // Ten seconds span six intervals, so a timer left behind by the done run would show as a fourth
  // fetch.
  clock.advance(10s);
  EXPECT_EQ(fetches, 3);
}

TEST_F(RunFollowerTest, RunDoneAtFirstFetchIsFetchedOnce) {
  answers = {Reply(100)};
  follower->start();
  answer();
  clock.advance(10s);
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(runs, (QList<int>{100}));
  EXPECT_EQ(errors, (QStringList{"none"}));
}

struct FailureCase {
  const char* name;
  std::function<std::exception_ptr()> failure;
  bool retried;
};

class RunFollowerFailureTest : public RunFollowerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFollowerFailureTest, StopsOnGoneAccessRetriesOtherwise) {
  const FailureCase& c = GetParam();
  // The 100 ends a retried run on its second fetch; after a stopping status it is never taken and
  // fetches stays 1.
  answers = {Reply(c.failure()), Reply(100)};
  follower->start();
  answer();
  EXPECT_EQ(errors, (QStringList{"failure"}));
  EXPECT_EQ(follower->waiting(), c.retried);
  clock.advance(1500ms);
  answer();
  EXPECT_EQ(fetches, c.retried ? 2 : 1);
  if (c.retried) {
    EXPECT_EQ(errors, (QStringList{"failure", "none"})) << "a recovery clears the failure";
    EXPECT_EQ(runs, (QList<int>{100}));
  }
}

// Failures that carry no HTTP status, such as a lost connection or a parse error, are retried just
// like 500 and 503.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RunFollowerFailureTest,
    ::testing::Values(FailureCase{"unauthorized", [] { return status(401); }, false},
                      FailureCase{"forbidden", [] { return status(403); }, false},
                      FailureCase{"notFound", [] { return status(404); }, false},
                      FailureCase{"wrappedNotFound", [] { return wrapped(404); }, false},
                      FailureCase{"wrappedForbidden", [] { return wrapped(403); }, false},
                      FailureCase{"serverError", [] { return status(500); }, true},
                      FailureCase{"wrappedServerError", [] { return wrapped(503); }, true},
                      FailureCase{"noConnection",
                                  [] {
                                    return std::make_exception_ptr(
                                        RequestFailure(FailureKind::connectionError, RequestInfo{},
                                                       std::nullopt, QStringLiteral("refused"), nullptr));
                                  },
                                  true},
                      FailureCase{"parse", [] { return std::make_exception_ptr(std::runtime_error("bad")); },
                                  true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RunFollowerTest, StopDuringFetchDropsTheAnswer) {
  follower->start();
  follower->stop();
  answer();
  EXPECT_TRUE(runs.isEmpty());
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_FALSE(follower->waiting());
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(RunFollowerTest, SecondStartOvertakesTheFirst) {
  // The first fetch takes 1 and the second takes 2. Both end in the same advance, and the 1 is
  // dropped because its generation is old.
  answers = {Reply(1), Reply(2)};
  follower->start();
  follower->start();
  EXPECT_EQ(fetches, 2);
  answer();
  EXPECT_EQ(runs, (QList<int>{2})) << "only the second fetch reports";
  EXPECT_EQ(errors, (QStringList{"none"}));
  EXPECT_TRUE(follower->waiting());
  EXPECT_EQ(clock.activeTimers(), 1) << "one timer pending";
}

TEST_F(RunFollowerTest, StartAfterStopOnStatusFollowsAgain) {
  answers = {Reply(status(404)), Reply(5)};
  follower->start();
  answer();
  EXPECT_FALSE(follower->waiting());
  follower->start();
  answer();
  EXPECT_EQ(runs, (QList<int>{5}));
  EXPECT_TRUE(follower->waiting());
}

TEST_F(RunFollowerTest, DestroyedDuringFetchRunsNothing) {
  follower->start();
  // The suspended answerAfter uses only the fixture's clock and its own reply, so it can finish
  // after the follower is gone.
  follower.reset();
  answer();
  EXPECT_TRUE(runs.isEmpty());
  EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
}  // namespace quorvel
