#include "features/graph/run_pieces.h"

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
// late one finds no piece left and touches nothing but this.
struct Run {
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  int pieces = 0;
  const std::function<void(int)>* piece = nullptr;
};

void work(Run& run) {
  for (int p = run.next.fetch_add(1, std::memory_order_relaxed); p < run.pieces;
       p = run.next.fetch_add(1, std::memory_order_relaxed)) {
    (*run.piece)(p);
    // Release: what the piece wrote is published with the count the caller
    // waits for.
    if (run.done.fetch_add(1, std::memory_order_acq_rel) + 1 == run.pieces) run.done.notify_all();
  }
}

}  // namespace

int layoutThreads() { return std::clamp(QThread::idealThreadCount(), 1, 8); }

void runPieces(int pieces, int threads, const std::function<void(int)>& piece) {
  if (pieces <= 0) return;
  threads = std::clamp(threads, 1, pieces);
  if (threads == 1) {
    for (int p = 0; p < pieces; ++p) piece(p);
    return;
  }
  auto run = std::make_shared<Run>();
  run->pieces = pieces;
  run->piece = &piece;
  for (int t = 1; t < threads; ++t) startInPool(helpers(), [run] { work(*run); });
  work(*run);
  for (int done = run->done.load(std::memory_order_acquire); done != pieces;
       done = run->done.load(std::memory_order_acquire))
    run->done.wait(done, std::memory_order_acquire);
}

}  // namespace quorvel
