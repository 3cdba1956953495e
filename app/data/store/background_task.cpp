#include "data/store/background_task.h"

#include <QObject>
#include <QThreadPool>

namespace quorvel {

void BackgroundCall::await_suspend(std::coroutine_handle<> awaiting) {
  // The answer is posted to an object of the awaiting thread, so the coroutine
  // goes on where it started, whatever thread the pool picked.
  auto* home = new QObject;
  QThreadPool::globalInstance()->start([this, awaiting, home] {
    try {
      _work();
    } catch (...) {
      _error = std::current_exception();
    }
    QMetaObject::invokeMethod(
        home,
        [awaiting, home] {
          home->deleteLater();
          awaiting.resume();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace quorvel
