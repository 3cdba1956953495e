#pragma once

// The house rule for asynchronous code, in one place:
//
//  1. A coroutine that resumes after its owner is gone must not touch it. It
//     takes an OwnerGuard before its first co_await and returns at once when
//     the guard fails after any co_await. Where a newer request makes an older
//     answer stale, the guard also holds the owner's generation counter and
//     fails once the counter has moved on; stale answers are dropped silently.
//  2. Work already running is joined through SharedRun (async/shared_run.h),
//     never through a second future type or a list of callbacks.
//  3. The try / co_await / catch / guard sequence is awaitFor(): it awaits a
//     task, keeps its value or its failure in an Outcome, and gives nothing
//     when the guard failed meanwhile.
//  4. Work handed to another thread (the database, renderers, script engines)
//     runs on values copied in, never on `this` of an event-loop object.

#include <QPointer>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel {

// True while its owner lives and, when it took a generation, while that
// generation is still the owner's current one. Copyable, cheap, and safe to
// test after the owner is destroyed (the counter is read only while the owner
// lives).
template <class Owner>
class OwnerGuard {
 public:
  explicit OwnerGuard(Owner* owner) : _owner(owner) {}
  // `generation` is a member of `owner` that grows with every newer request.
  OwnerGuard(Owner* owner, const qint64& generation)
      : _owner(owner), _generation(&generation), _ticket(generation) {}

  // The owner lives (whatever its generation).
  [[nodiscard]] bool alive() const { return !_owner.isNull(); }
  // The owner lives and no newer request has started since the guard was taken.
  [[nodiscard]] bool current() const {
    return alive() && (_generation == nullptr || *_generation == _ticket);
  }
  explicit operator bool() const { return current(); }

  [[nodiscard]] qint64 generation() const { return _ticket; }
  [[nodiscard]] Owner* owner() const { return _owner.data(); }

 private:
  QPointer<Owner> _owner;
  const qint64* _generation = nullptr;
  qint64 _ticket = 0;
};

// The end of an awaited task: its value, or the failure it threw.
template <class T = void>
class Outcome {
 public:
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  static Outcome success(Value value) { return Outcome(std::move(value), nullptr); }
  static Outcome failure(std::exception_ptr error) { return Outcome(std::nullopt, std::move(error)); }

  [[nodiscard]] bool ok() const { return _error == nullptr; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const std::exception_ptr& error() const { return _error; }

  // The value of a successful task. Only valid when ok().
  Value& value() & { return *_value; }
  const Value& value() const& { return *_value; }
  Value&& value() && { return std::move(*_value); }
  Value* operator->() { return &*_value; }
  const Value* operator->() const { return &*_value; }
  Value& operator*() & { return *_value; }
  const Value& operator*() const& { return *_value; }

  // Throws the failure again (for code that passes it on to its own caller).
  void rethrowIfFailed() const {
    if (_error) std::rethrow_exception(_error);
  }

 private:
  Outcome(std::optional<Value> value, std::exception_ptr error)
      : _value(std::move(value)), _error(std::move(error)) {}

  std::optional<Value> _value;
  std::exception_ptr _error;
};

// Awaits `task` and keeps what it ended with; never throws.
template <class T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      co_return Outcome<T>::success({});
    } else {
      co_return Outcome<T>::success(co_await std::move(task));
    }
  } catch (...) {
    co_return Outcome<T>::failure(std::current_exception());
  }
}

// Awaits `task` on behalf of the guard's owner. Absent when the guard failed
// meanwhile (the owner is gone, or a newer request began): the caller returns
// without touching the owner. Otherwise the task's value or failure.
template <class T, class Owner>
QCoro::Task<std::optional<Outcome<T>>> awaitFor(OwnerGuard<Owner> guard, QCoro::Task<T> task) {
  Outcome<T> outcome = co_await capture(std::move(task));
  if (!guard) co_return std::nullopt;
  co_return std::optional<Outcome<T>>(std::move(outcome));
}

// Awaits work that the user may walk away from (a dialog left by Cancel while
// it runs): the work goes on whatever happens to its view. While `stillShown()`
// holds when the work ends, the outcome is the caller's to show; otherwise it
// goes to `elsewhere` (a toast, the page's status), which must not touch the
// view, and the caller gets nothing and returns.
template <class T, class StillShown, class Elsewhere>
QCoro::Task<std::optional<Outcome<T>>> awaitOrHandOver(StillShown stillShown, QCoro::Task<T> task,
                                                       Elsewhere elsewhere) {
  Outcome<T> outcome = co_await capture(std::move(task));
  if (stillShown()) co_return std::optional<Outcome<T>>(std::move(outcome));
  elsewhere(outcome);
  co_return std::nullopt;
}

}  // namespace quorvel
