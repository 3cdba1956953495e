#pragma once

// Starting work that nobody awaits, from any layer.

#include <QCoroTask>

#include <exception>
#include <type_traits>

#include "models/source_location.h"

namespace quorvel {

// Starts work that nobody awaits (a click's handler, a timer's, a loop that
// reports through signals), so that an error escaping it is recorded with the
// place it was started from, instead of vanishing with the task. The record
// goes to the failure sink: the error log (services/local_error_log.h) is that
// sink in any program it is linked into.
void startDetached(QCoro::Task<> task, SourceLocation where = SourceLocation::current());

namespace detail {
template <typename T>
QCoro::Task<> withoutAnswer(QCoro::Task<T> task) {
  (void)co_await std::move(task);
}
}  // namespace detail

// Work whose answer nobody reads starts the same way: only its failure counts.
template <typename T>
requires(!std::is_void_v<T>) void startDetached(QCoro::Task<T> task,
                                                SourceLocation where = SourceLocation::current()) {
  startDetached(detail::withoutAnswer(std::move(task)), where);
}

// Where a failure escaping work started by startDetached goes. A plain
// function, so that it can be set while the program's statics are made.
// Without a sink the failure is reported to the toolkit as critical (its
// type and place only). Answers the sink it replaces.
using DetachedFailureSink = void (*)(const std::exception_ptr& error, const SourceLocation& where);
DetachedFailureSink setDetachedFailureSink(DetachedFailureSink sink);

}  // namespace quorvel
