#pragma once

// One coroutine waiting for the next change of its owner, resumed exactly once.
//
// QCoro's signal awaiter resumes through a queued call per emission, so a
// signal emitted twice before the first call runs resumes the coroutine twice,
// the second time after it has moved on. Owners whose signals can fire in
// bursts (data, then the end) wake their waiter through this instead.

#include <coroutine>
#include <utility>

namespace quorvel {

class ResumeSlot {
 public:
  ResumeSlot() = default;
  ResumeSlot(const ResumeSlot&) = delete;
  ResumeSlot& operator=(const ResumeSlot&) = delete;

  // co_await slot.wait(): suspends until the next resume().
  [[nodiscard]] auto wait() {
    struct Awaiter {
      ResumeSlot& slot;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> handle) noexcept { slot._waiting = handle; }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

  // Resumes the waiting coroutine, if any, now; a later resume() does nothing
  // until the coroutine waits again.
  void resume() {
    if (auto handle = std::exchange(_waiting, {})) handle.resume();
  }

  [[nodiscard]] bool isWaiting() const { return static_cast<bool>(_waiting); }

 private:
  std::coroutine_handle<> _waiting;
};

}  // namespace quorvel
