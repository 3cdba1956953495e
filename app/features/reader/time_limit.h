#pragma once

// Waits for a task for at most a given time on the clock: the task's value,
// none when the limit passed first, or the task's failure. A task that ends
// after the limit is left to finish on its own and its answer is dropped.

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"
#include "data/clock.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace detail {

template <class T>
QCoro::Task<> feedRun(SharedRun<std::optional<T>> run, QCoro::Task<T> task) {
  try {
    T value = co_await std::move(task);
    if (!run.finished()) run.finish(std::optional<T>(std::move(value)));
  } catch (...) {
    if (!run.finished()) run.fail(std::current_exception());
  }
}

}  // namespace detail

template <class T>
QCoro::Task<std::optional<T>> within(Clock& clock, Clock::Duration limit, QCoro::Task<T> task) {
  SharedRun<std::optional<T>> run;
  // Released, not owned here: this coroutine may resume inside the timer's own
  // callback, so the handle is stopped and deleted once control is back in
  // the event loop.
  TimerHandle* timer = clock
                           .singleShot(limit,
                                       [run]() mutable {
                                         if (!run.finished()) run.finish(std::nullopt);
                                       })
                           .release();
  // feedRun hands every outcome to the run, so nothing escapes to be logged.
  startDetached(detail::feedRun(run, std::move(task)));
  Outcome<std::optional<T>> outcome = co_await capture(run.result());
  timer->stop();
  timer->deleteLater();
  outcome.rethrowIfFailed();
  co_return std::move(outcome).value();
}

}  // namespace quorvel
