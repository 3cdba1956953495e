#pragma once

// Work that never runs twice side by side. The first caller starts it; a
// caller while it runs joins it instead and may ask for one more pass, which
// the running work makes before it ends, so what the late caller wanted done
// is covered without a second run overlapping the first. Every caller gets the
// same result: the passes' values added up (nothing for void work), or the
// failure of the pass that failed.
//
// The run is a member of its owner. Its driver checks the owner's guard after
// every pass: when the owner is gone the waiters still get what the finished
// passes gave, and nothing of the owner is touched again.

#include <optional>
#include <type_traits>
#include <utility>

#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"

namespace quorvel {

template <class T = void>
class SerialRun {
 public:
  using Value = typename SharedRun<T>::Value;

  [[nodiscard]] bool running() const { return _running.has_value(); }
  // Asks the running work, if any, for one more pass.
  void again() {
    if (_running) _again = true;
  }
  // The running work, to wait for without starting any.
  [[nodiscard]] std::optional<SharedRun<T>> current() const { return _running; }

  // Joins the running work, asking it for one more pass when `again`, or
  // starts it: `pass` (a callable giving a QCoro::Task<T>) is called until a
  // pass ends with no request for another. The callable lives as long as the
  // run, so a pass may keep state in it across passes.
  template <class Owner, class Pass>
  QCoro::Task<T> join(OwnerGuard<Owner> guard, bool again, Pass pass) {
    if (_running) {
      if (again) _again = true;
      const SharedRun<T> running = *_running;
      if constexpr (std::is_void_v<T>) {
        co_await running.result();
      } else {
        T value = co_await running.result();
        co_return value;
      }
    } else {
      const SharedRun<T> run;
      _running = run;
      // The driver runs on by itself; every caller, this one included, waits
      // for the shared result.
      auto driver = drive(this, std::move(guard), run, std::move(pass));
      if constexpr (std::is_void_v<T>) {
        co_await run.result();
      } else {
        T value = co_await run.result();
        co_return value;
      }
    }
  }

 private:
  template <class Owner, class Pass>
  static QCoro::Task<> drive(SerialRun* self, OwnerGuard<Owner> guard, SharedRun<T> run, Pass pass) {
    Value total{};
    std::optional<Outcome<T>> outcome;
    do {
      self->_again = false;
      outcome = co_await awaitFor(guard, pass());
      if (!outcome || !outcome->ok()) break;
      if constexpr (!std::is_void_v<T>) total += outcome->value();
    } while (self->_again);
    if (!outcome) {
      // The owner, and this run with it, is gone: only the shared state is
      // touched.
      run.finish(std::move(total));
      co_return;
    }
    self->_running.reset();
    self->_again = false;
    if (!outcome->ok()) {
      run.fail(outcome->error());
    } else {
      run.finish(std::move(total));
    }
  }

  std::optional<SharedRun<T>> _running;
  bool _again = false;
};

}  // namespace quorvel
