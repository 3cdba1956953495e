#include "features/graph/parallel_chunks.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "data/async/thread_home.h"

namespace quorvel {
namespace {

TEST(RunChunks, RunsEveryChunkOnceAndTheCallerSeesWhatTheyWrote) {
  struct Case {
    int chunks;
    int threads;
  };
  // More threads than chunks, one thread, none asked for, and no chunks.
  for (const Case& c : std::vector<Case>{{200, 4}, {3, 8}, {50, 1}, {7, 0}, {0, 4}}) {
    SCOPED_TRACE(testing::Message() << c.chunks << " chunks on " << c.threads);
    // Plain memory: each chunk writes its own slot, read after the return.
    std::vector<int> runs(static_cast<std::size_t>(c.chunks), 0);
    std::vector<std::thread::id> ranOn(runs.size());
    runChunks(c.chunks, c.threads, [&](int chunk) {
      ++runs[static_cast<std::size_t>(chunk)];
      ranOn[static_cast<std::size_t>(chunk)] = std::this_thread::get_id();
    });
    EXPECT_EQ(runs, std::vector<int>(runs.size(), 1));
    if (c.threads <= 1) {
      for (const std::thread::id id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
    }
  }
}

// The caller returns only after a chunk that another thread is still running
// has ended: the first chunk waits until the second has started elsewhere,
// and the second takes its time.
TEST(RunChunks, WaitsForAChunkAnotherThreadIsStillRunning) {
  std::atomic<bool> started{false};
  std::vector<int> written(8, 0);
  runChunks(8, 4, [&](int chunk) {
    if (chunk == 0) {
      started.wait(false);
    } else if (chunk == 1) {
      started = true;
      started.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    written[static_cast<std::size_t>(chunk)] = chunk + 1;
  });
  EXPECT_EQ(written, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A layout runs on a pool thread and may run beside others that fill the
// helpers: a run must finish even when no helper is free, and chunks that
// run chunks of their own must not wait for each other.
TEST(RunChunks, FinishesWhenEveryHelperIsBusyAndWhenChunksRunChunks) {
  std::atomic<int> inner{0};
  std::atomic<int> outer{0};
  // The callers say they are done through an atomic of their own: the pool's
  // wait orders nothing a race checker can see.
  std::atomic<int> finished{0};
  QThreadPool callers;
  callers.setMaxThreadCount(6);
  for (int k = 0; k < 6; ++k) {
    startInPool(callers, [&] {
      runChunks(12, 8, [&](int) {
        runChunks(16, 8, [&](int) { inner.fetch_add(1, std::memory_order_relaxed); });
        outer.fetch_add(1, std::memory_order_relaxed);
      });
      finished.fetch_add(1, std::memory_order_release);
      finished.notify_all();
    });
  }
  for (int done = finished.load(std::memory_order_acquire); done != 6;
       done = finished.load(std::memory_order_acquire))
    finished.wait(done, std::memory_order_acquire);
  callers.waitForDone();
  EXPECT_EQ(outer.load(), 6 * 12);
  EXPECT_EQ(inner.load(), 6 * 12 * 16);
}

}  // namespace
}  // namespace quorvel
