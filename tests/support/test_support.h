#pragma once

// Small helpers for tests that drive coroutines and event loops.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <source_location>
#include <type_traits>

// Lets GoogleTest print QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
QT_END_NAMESPACE

namespace quorvel::test {

// Names parameterised cases after their `name` member:
// INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, ::testing::ValuesIn(cases), test::CaseName());
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return std::string(info.param.name);
  }
};

namespace detail {
// QCoro 0.8's waitFor never returns when the task throws (its helper coroutine
// swallows the exception), so the exception is caught here and carried out.
template <class T>
QCoro::Task<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>> captureFailure(
    QCoro::Task<T> task, std::exception_ptr& failure) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      co_return true;
    } else {
      T value = co_await task;
      co_return std::optional<T>(std::move(value));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_return {};
}
}  // namespace detail

// How long `await` waits before it gives up on a task: a task that never
// finishes is a fault of the code or of the test's order, and without a limit
// it shows only as a suite that runs into its stage's time-out with no name.
// Five minutes covers the slowest sanitizer; QUORVEL_TEST_AWAIT_SECONDS
// changes it (a debugger session, say).
int awaitLimitMs();

// Reports a task `await` gave up on, with the running test's name and the
// line that awaited it, and ends the process: the task's frame still refers
// to the test's locals, so the test cannot go on.
[[noreturn]] void abandonAwait(int limitMs, const std::source_location& awaited);

// Runs the event loop until the task finishes and gives its result; the
// exceptions of the task propagate. A nested loop like QCoro's waitFor, so
// deferred deletes run inside it as they do there.
template <class T>
T await(QCoro::Task<T>&& task, std::source_location awaited = std::source_location::current()) {
  std::exception_ptr failure;
  using Result = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
  std::optional<Result> result;
  QEventLoop loop;
  auto run = [](QCoro::Task<Result> inner, std::optional<Result>& out, QEventLoop& owner) -> QCoro::Task<> {
    out.emplace(co_await std::move(inner));
    owner.quit();
  };
  QCoro::Task<> running = run(detail::captureFailure(std::move(task), failure), result, loop);
  if (!result) {
    const int limitMs = awaitLimitMs();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [limitMs, awaited] { abandonAwait(limitMs, awaited); });
    limit.start(limitMs);
    loop.exec();
  }
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<T>) return std::move(**result);
}

// Processes events until the condition holds or the timeout passes. The
// default is a deadline for a loaded machine (a script engine that loads in
// half a second idle took six under four parallel suites), not an expectation
// of speed: a condition that holds ends the wait at once.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

}  // namespace quorvel::test
