#pragma once

// Runs blocking work (file input and output, encryption) on the process's thread
// pool and resumes the awaiting coroutine on the thread that awaited it, so the
// event loop never waits for the disk.

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThreadPool;

namespace quorvel {

class BackgroundCall {
 public:
  BackgroundCall(std::function<void()> work, QThreadPool& pool) : _work(std::move(work)), _pool(&pool) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting);
  void await_resume() const {
    if (_error) std::rethrow_exception(_error);
  }

 private:
  std::function<void()> _work;
  QThreadPool* _pool;
  std::exception_ptr _error;
};

// Gives `work`'s result, or rethrows what it threw, on the awaiting thread;
// the work runs on a thread of `pool`.
template <class Work>
auto runInPool(QThreadPool& pool, Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
  using Result = std::invoke_result_t<Work>;
  // The call is named before it is awaited: g++ 12 destroys a lambda or
  // braced temporary inside a co_await expression twice.
  if constexpr (std::is_void_v<Result>) {
    BackgroundCall call{std::function<void()>(std::move(work)), pool};
    co_await call;
  } else {
    std::optional<Result> result;
    BackgroundCall call{std::function<void()>([&] { result.emplace(work()); }), pool};
    co_await call;
    co_return std::move(*result);
  }
}

// The process's thread pool.
QThreadPool& processThreadPool();

// Runs `release` on a thread of the process's pool, or here when the pool is
// gone (the process is ending).
void releaseInPool(std::function<void()> release);

// Lets go of `value` on a thread of the process's pool. A list of a hundred
// thousand papers takes longer than a frame to free, wherever the last
// reference to it happens to end. Whatever `value` holds must be safe to free
// on another thread (shared, immutable values are).
template <class T>
void releaseInBackground(T value) {
  auto held = std::make_shared<std::optional<T>>(std::move(value));
  releaseInPool([held] { held->reset(); });
}

// The same on the process's thread pool.
template <class Work>
auto runInBackground(Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
  return runInPool(processThreadPool(), std::move(work));
}

}  // namespace quorvel
