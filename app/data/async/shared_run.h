#pragma once

// One running operation whose result several callers wait for: the first
// caller starts the work, later callers join it and all of them get the same
// result (or the same failure). Lives on the event loop; the state is shared,
// so a waiter that resumes after the owner of the work is gone still has it.
// This is the one way to join running work (see async/owner_guard.h).

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <QCoroTask>

namespace quorvel {

template <class T = void>
class SharedRun {
 public:
  // What the run ends with; a run of void work ends with nothing.
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  SharedRun() : _state(std::make_shared<State>()) {}

  [[nodiscard]] bool finished() const { return _state->finished; }

  // Ends the run with a value and resumes every waiter, in the order they
  // started waiting.
  void finish(Value value = {}) {
    _state->value.emplace(std::move(value));
    settle(_state);
  }
  void fail(std::exception_ptr error) {
    _state->error = std::move(error);
    settle(_state);
  }

  // Gives the run's value, or rethrows its failure. Every caller gets its own
  // copy of the value.
  QCoro::Task<T> result() const {
    std::shared_ptr<State> state = _state;
    if (!state->finished) {
      Awaiter awaiter{state};
      co_await awaiter;
    }
    if (state->error) std::rethrow_exception(state->error);
    // QCoro moves from the operand of co_return, so each waiter returns a
    // copy of its own; the stored value stays for the waiters after it.
    if constexpr (!std::is_void_v<T>) {
      T copy = *state->value;
      co_return copy;
    }
  }

 private:
  struct State {
    bool finished = false;
    std::optional<Value> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiting;
  };
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
    void await_resume() const noexcept {}
  };

  static void settle(const std::shared_ptr<State>& state) {
    state->finished = true;
    // A waiter may start a new run of its own when it resumes; the list is
    // taken first so that it cannot change under the loop.
    auto waiting = std::exchange(state->waiting, {});
    for (auto handle : waiting) handle.resume();
  }

  std::shared_ptr<State> _state;
};

}  // namespace quorvel
