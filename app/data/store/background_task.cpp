#include "data/store/background_task.h"

#include <QThreadPool>

#include "data/async/thread_home.h"

namespace quorvel {

QThreadPool& processThreadPool() { return *QThreadPool::globalInstance(); }

void releaseInPool(std::function<void()> release) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool == nullptr) {
    release();
    return;
  }
  startInPool(*pool, std::move(release));
}

void BackgroundCall::await_suspend(std::coroutine_handle<> awaiting) {
  // The answer is posted to an object of the awaiting thread, so the coroutine
  // goes on where it started, whatever thread the pool picked. The work and
  // what it captured go to the pool thread; its result (written into the
  // awaiting frame) and its failure come back with the answer.
  auto* home = new ThreadHome;
  startInPool(*_pool, [this, awaiting, home] {
    try {
      _work();
    } catch (...) {
      _error = std::current_exception();
    }
    home->post([awaiting, home] {
      home->deleteLater();
      awaiting.resume();
    });
  });
}

}  // namespace quorvel
