#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "data/store/background_task.h"

namespace quorvel {
namespace {

// Tells where and how often the value it stands for was freed.
struct FreedWatch {
  std::atomic<int> count{0};
  std::atomic<QThread*> thread{nullptr};
};

struct Watched {
  explicit Watched(std::shared_ptr<FreedWatch> watch) : watch(std::move(watch)) {}
  Watched(Watched&&) = default;
  Watched& operator=(Watched&&) = default;
  ~Watched() {
    if (!watch) return;  // moved from
    watch->thread = QThread::currentThread();
    ++watch->count;
  }
  std::shared_ptr<FreedWatch> watch;
};

// A value let go of in the background is freed once, on a pool thread.
TEST(BackgroundTask, AReleasedValueIsFreedOnceOffTheCallersThread) {
  const auto watch = std::make_shared<FreedWatch>();
  releaseInBackground(Watched(watch));
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
  EXPECT_EQ(watch->count.load(), 1);
  EXPECT_NE(watch->thread.load(), nullptr);
  EXPECT_NE(watch->thread.load(), QThread::currentThread());
}

}  // namespace
}  // namespace quorvel
