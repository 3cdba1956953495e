#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "data/async/thread_home.h"
#include "test_support.h"

namespace quorvel {
namespace {

// What a worker builds and hands back: plain memory, written only on the
// worker and read only on the home's thread. Under ThreadSanitizer each
// hand-over below is reported as a race unless it is marked.
struct Answer {
  std::vector<int> values;
  QThread* ranOn = nullptr;
};

TEST(ThreadHome, ACallPostedFromAWorkerRunsOnTheHomesThreadWithWhatTheWorkerWrote) {
  ThreadHome home;
  auto answer = std::make_unique<Answer>();
  Answer* slot = answer.get();
  QThread* workerThread = nullptr;
  bool delivered = false;
  std::thread worker([&] {
    workerThread = QThread::currentThread();
    for (int i = 0; i < 100; ++i) slot->values.push_back(i);
    home.post([slot, &delivered] {
      slot->ranOn = QThread::currentThread();
      delivered = true;
    });
  });
  worker.join();
  ASSERT_TRUE(test::waitUntil([&] { return delivered; }));
  EXPECT_EQ(answer->ranOn, QThread::currentThread());
  EXPECT_NE(answer->ranOn, workerThread);
  ASSERT_EQ(answer->values.size(), 100u);
  EXPECT_EQ(answer->values.back(), 99);
}

TEST(ThreadHome, CallsRunInTheOrderTheyWerePosted) {
  ThreadHome home;
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) home.post([&order, i] { order.push_back(i); });
  });
  worker.join();
  ASSERT_TRUE(test::waitUntil([&] { return order.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(ThreadHome, DroppedAndOrphanedCallsNeverRun) {
  int ran = 0;
  auto kept = std::make_shared<int>(0);
  {
    ThreadHome home;
    // A dropped call ends without running; what it held is released.
    home.post([&ran, kept] { ++ran; });
    home.dropPosted();
    EXPECT_EQ(kept.use_count(), 1);
    // A call still queued when its home goes never runs either.
    std::thread worker([&] { home.post([&ran] { ++ran; }); });
    worker.join();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 0);
}

TEST(ThreadHome, APoolJobSeesWhatWasWrittenBeforeItStartedAndAnswersHome) {
  ThreadHome home;
  QThreadPool pool;
  std::vector<int> input(50, 7);
  int sum = 0;
  bool answered = false;
  QThread* ranOn = nullptr;
  startInPool(pool, [&] {
    ranOn = QThread::currentThread();
    int total = 0;
    for (int value : input) total += value;
    home.post([&, total] {
      sum = total;
      answered = true;
    });
  });
  ASSERT_TRUE(test::waitUntil([&] { return answered; }));
  EXPECT_EQ(sum, 350);
  EXPECT_NE(ranOn, QThread::currentThread());
  pool.waitForDone();
}

}  // namespace
}  // namespace quorvel
