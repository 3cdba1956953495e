#pragma once

// The object on an event loop's thread that workers on other threads hand
// their answers to. A call posted from any thread runs on the home's thread on
// a later turn of its loop, and everything the posting thread wrote before the
// post is visible to it, also to ThreadSanitizer, which cannot see the locks
// inside the system's Qt (thread_handover.h).

#include <QObject>

#include <functional>

class QThreadPool;

namespace quorvel {

class ThreadHome : public QObject {
 public:
  ThreadHome() = default;
  ThreadHome(const ThreadHome&) = delete;
  ThreadHome& operator=(const ThreadHome&) = delete;

  // Queues `call` for this object's thread. Callable from any thread while the
  // home lives; a call still queued when the home is destroyed never runs.
  void post(std::function<void()> call);

  // Drops every call queued and not run yet. Only on the home's thread.
  void dropPosted();

 protected:
  bool event(QEvent* event) override;
};

// Starts `job` on a thread of `pool`; everything this thread wrote before the
// call is visible to the job. The job answers through a ThreadHome.
void startInPool(QThreadPool& pool, std::function<void()> job);

}  // namespace quorvel
