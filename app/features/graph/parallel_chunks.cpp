#include "features/graph/parallel_chunks.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

#include "data/async/thread_home.h"

namespace quorvel {

namespace {

// Deliberately never destroyed: a helper may still be on its way to a run
// that has ended when the process exits.
QThreadPool& helpers() {
  static QThreadPool* const pool = [] {
    auto* created = new QThreadPool;
    created->setMaxThreadCount(std::max(1, layoutThreads() - 1));
    return created;
  }();
  return *pool;
}

// Shared with the helpers, which may start after the caller has returned: a
// late one finds no chunk left and touches nothing but this.
struct Run {
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  int chunks = 0;
  const std::function<void(int)>* chunk = nullptr;
};

void work(Run& run) {
  for (int p = run.next.fetch_add(1, std::memory_order_relaxed); p < run.chunks;
       p = run.next.fetch_add(1, std::memory_order_relaxed)) {
    (*run.chunk)(p);
    // Release: what the chunk wrote is published with the count the caller
    // waits for.
    if (run.done.fetch_add(1, std::memory_order_acq_rel) + 1 == run.chunks) run.done.notify_all();
  }
}

}  // namespace

int layoutThreads() { return std::clamp(QThread::idealThreadCount(), 1, 8); }

void runChunks(int chunks, int threads, const std::function<void(int)>& chunk) {
  if (chunks <= 0) return;
  threads = std::clamp(threads, 1, chunks);
  if (threads == 1) {
    for (int p = 0; p < chunks; ++p) chunk(p);
    return;
  }
  auto run = std::make_shared<Run>();
  run->chunks = chunks;
  run->chunk = &chunk;
  for (int t = 1; t < threads; ++t) startInPool(helpers(), [run] { work(*run); });
  work(*run);
  for (int done = run->done.load(std::memory_order_acquire); done != chunks;
       done = run->done.load(std::memory_order_acquire))
    run->done.wait(done, std::memory_order_acquire);
}

}  // namespace quorvel
