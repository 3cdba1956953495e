#pragma once

// awaitFor (data/async/owner_guard.h) for controllers whose failures belong in
// the local error log: a failure is recorded even when the answer is no
// longer wanted, and the caller still sees it in the Outcome to decide what
// the user is told.

#include <QCoroTask>

#include <optional>
#include <type_traits>
#include <utility>

#include "data/async/owner_guard.h"
#include "models/source_location.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace detail {

template <class T>
QCoro::Task<T> loggingFailure(QCoro::Task<T> task, SourceLocation where) {
  Outcome<T> outcome = co_await capture(std::move(task));
  if (!outcome.ok()) logControllerError(outcome.error(), where);
  outcome.rethrowIfFailed();
  if constexpr (!std::is_void_v<T>) co_return std::move(outcome).value();
}

}  // namespace detail

// The task's value; a failure is recorded, then passed on to the caller.
template <class T>
QCoro::Task<T> logged(QCoro::Task<T> task, SourceLocation where = SourceLocation::current()) {
  return detail::loggingFailure(std::move(task), where);
}

// Absent when the guard failed meanwhile; otherwise the task's value or failure.
template <class T, class Owner>
QCoro::Task<std::optional<Outcome<T>>> awaitLogged(OwnerGuard<Owner> guard, QCoro::Task<T> task,
                                                   SourceLocation where = SourceLocation::current()) {
  co_return co_await awaitFor(std::move(guard), detail::loggingFailure(std::move(task), where));
}

}  // namespace quorvel
