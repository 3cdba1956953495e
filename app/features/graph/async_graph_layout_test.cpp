/*
 * Tests requests, cache and view object with a fake layout function on a small thread pool. The
 * fixture's cache can hold its workers at a gate or make its first computations throw, and
 * counters for calls and notifications show how often work was done. A gated test waits until a
 * worker has entered, acts while it is held, then opens the gate and awaits the drain run, so the
 * order of events does not depend on timing.
 */
#include "features/graph/async_graph_layout.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include "test_support.h"

namespace quorvel {
namespace {

// Holds every computation on its worker until the test opens it; counts the
// computations that began.
class Gate {
 public:
  // The flag changes under the mutex so that a worker between its check and its sleep cannot miss
  // the wake-up. The gate does not close again: later workers walk through.
  void open() {
    std::lock_guard lock(_mutex);
    _open = true;
    _changed.notify_all();
  }
  void pass() {
    // Counted before the wait, so a test can tell that a worker has arrived while it is still
    // held.
    _entered.fetch_add(1);
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _open.load(); });
  }
  [[nodiscard]] int entered() const { return _entered.load(); }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  // Atomic as well, so that the gate is plainly race-free to the checker
  // whatever it makes of the standard mutex.
  std::atomic<bool> _open{false};
  std::atomic<int> _entered{0};
};

// A result that names its request: point i is (i, seed).
LayoutPoints fakeLayout(const LayoutRequest& request) {
  LayoutPoints points;
  for (qsizetype i = 0; i < request.nodes().size(); ++i) points.append({double(i), double(request.seed())});
  return points;
}

// Equal arguments give equal keys, though the objects are separate. The ids n0, n1 and so on are
// the same for each seed, so two requests share the nodes they have in common, which the test of
// kept places relies on.
LayoutRequest requestOf(qint64 seed, int nodes = 3) {
  QList<LayoutNode> list;
  for (int i = 0; i < nodes; ++i) list.append({QStringLiteral("n%1").arg(i), 2000 + i, {}});
  return LayoutRequest({}, LayoutMode::force, list, QList<double>(nodes, 10), seed);
}

class AsyncGraphLayoutTest : public ::testing::Test {
 protected:
  AsyncGraphLayoutTest() { _pool.setMaxThreadCount(2); }
  ~AsyncGraphLayoutTest() override {
    // Opened first, because waitForDone would block for good on a worker still held. The wait
    // itself is needed since the workers use the gate and the counters of this fixture.
    gate.open();
    _pool.waitForDone();
  }

  // A cache whose computations wait at the gate; `failures` of them fail first.
  LayoutCache& cache(bool gated, int failures = 0) {
    _failures = failures;
    // Replaces the cache of an earlier call, so a reference from that call is no longer valid.
    _cache = std::make_unique<LayoutCache>(
        [this, gated](const LayoutRequest& request) {
          calls.fetch_add(1);
          if (gated) gate.pass();
          // fetch_sub gives the value before the subtraction. With two failures the first calls
          // see 2 and 1 and throw, the third sees 0 and succeeds, and later ones see negative
          // numbers and succeed too.
          if (_failures.fetch_sub(1) > 0) throw std::runtime_error("layout failed");
          return fakeLayout(request);
        },
        &_pool);
    return *_cache;
  }

  // The connection shares ownership of the counter, so it can be read even after the layout object
  // is gone.
  static int countNotifications(AsyncGraphLayout& layout, std::shared_ptr<int> count) {
    QObject::connect(&layout, &ChangeNotifier::changed, [count] { ++*count; });
    return 0;
  }

  Gate gate;
  std::atomic<int> calls{0};

 private:
  QThreadPool _pool;
  std::atomic<int> _failures{0};
  std::unique_ptr<LayoutCache> _cache;
};

TEST_F(AsyncGraphLayoutTest, EqualRequestsComputeOnceAndResolveAnswersWhileTheWorkerIsHeld) {
  LayoutCache& layouts = cache(true);
  AsyncGraphLayout first(layouts), second(layouts);
  auto heardFirst = std::make_shared<int>(0), heardSecond = std::make_shared<int>(0);
  countNotifications(first, heardFirst);
  countNotifications(second, heardSecond);
  const LayoutRequest request = requestOf(5);

  const LayoutPoints provisional = first.resolve(request);
  ASSERT_EQ(provisional.size(), 3);
  // Node 0 has angle 0: the cosine is 1 and the sine 0, which puts it at (520, 236).
  EXPECT_EQ(provisional[0], (LayoutPoint{360 + 160, 236}));
  EXPECT_DOUBLE_EQ(provisional[1].x, 360 + 160 * std::cos(2 * std::numbers::pi / 3));
  // A request built separately: the two objects meet through the key alone.
  EXPECT_EQ(second.resolve(requestOf(5)), provisional);
  ASSERT_TRUE(test::waitUntil([&] { return gate.entered() == 1; }));
  // The worker is held: both still answer at once, with the same positions.
  EXPECT_TRUE(first.busy());
  EXPECT_EQ(first.resolve(request), provisional);
  EXPECT_TRUE(layouts.computing(request.key()));

  gate.open();
  test::await(first.drainRun());
  test::await(second.drainRun());
  // Two objects, two drain loops, one computation: the second loop joined the run in flight, and
  // each object told its own listeners once.
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(*heardFirst, 1);
  EXPECT_EQ(*heardSecond, 1);
  EXPECT_FALSE(first.busy());
  EXPECT_EQ(first.resolve(request), fakeLayout(request));
  EXPECT_EQ(second.points(), fakeLayout(request));

  // Another object asking for a layout the cache holds gets it at once.
  AsyncGraphLayout third(layouts);
  EXPECT_EQ(third.resolve(requestOf(5)), fakeLayout(request));
  EXPECT_FALSE(third.busy());
  EXPECT_FALSE(third.draining());
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(AsyncGraphLayoutTest, AnOvertakenResultIsCachedAndOnlyTheNewestNotifies) {
  LayoutCache& layouts = cache(true);
  AsyncGraphLayout layout(layouts);
  auto heard = std::make_shared<int>(0);
  countNotifications(layout, heard);
  const LayoutRequest a = requestOf(1), b = requestOf(2, 4);
  const LayoutPoints provisionalA = layout.resolve(a);
  ASSERT_TRUE(test::waitUntil([&] { return gate.entered() == 1; }));
  const LayoutPoints provisionalB = layout.resolve(b);
  // The nodes drawn already keep their places; the new one starts on the ellipse.
  EXPECT_EQ(provisionalB.mid(0, 3), provisionalA);
  // Node 3 of 4 sits three quarters round, at about (360, 116). It has no earlier place, as the
  // first request had only n0 to n2.
  EXPECT_EQ(provisionalB[3], (LayoutPoint{360 + 160 * std::cos(2 * std::numbers::pi * 3 / 4),
                                          236 + 120 * std::sin(2 * std::numbers::pi * 3 / 4)}));
  gate.open();
  test::await(layout.drainRun());
  // The drain loop passes over the overtaken result without notifying, then computes the newer
  // request and reports that one.
  EXPECT_EQ(*heard, 1);
  EXPECT_EQ(layout.acceptedKey(), b.key());
  EXPECT_EQ(layout.points(), fakeLayout(b));
  EXPECT_EQ(layouts.cached(a.key()), fakeLayout(a));
  // The overtaken layout was computed to its end and stored, which is why going back to it below
  // needs no wait.
  EXPECT_EQ(calls.load(), 2);
  // Switching back is instant.
  EXPECT_EQ(layout.resolve(a), fakeLayout(a));
  EXPECT_FALSE(layout.busy());
}

TEST_F(AsyncGraphLayoutTest, TheTwentyFifthLayoutEvictsTheFirstComputed) {
  LayoutCache& layouts = cache(false);
  // Twenty-five seeds make twenty-five keys for 24 places. The first key is still there after the
  // 24th and gone after the 25th, although each round reads it.
  for (int seed = 1; seed <= 25; ++seed) {
    test::await(layouts.layout(requestOf(seed)));
    // Reading the first one does not keep it longer.
    EXPECT_TRUE(layouts.cached(requestOf(1).key()) || seed == 25);
  }
  EXPECT_EQ(layouts.size(), 24);
  EXPECT_FALSE(layouts.cached(requestOf(1).key()));
  EXPECT_TRUE(layouts.cached(requestOf(2).key()));
  EXPECT_TRUE(layouts.cached(requestOf(25).key()));
  // A cached request is answered without a computation.
  test::await(layouts.layout(requestOf(2)));
  // Still 25: the request just above was served from the cache.
  EXPECT_EQ(calls.load(), 25);
}

TEST_F(AsyncGraphLayoutTest, AFailureIsReportedOnceAndComputedAgainOnlyOnRetryOrANewKey) {
  // Two failures, one for the first attempt and one for the retry, so that the third computation
  // succeeds.
  LayoutCache& layouts = cache(false, 2);
  AsyncGraphLayout layout(layouts);
  auto heard = std::make_shared<int>(0);
  countNotifications(layout, heard);
  const LayoutRequest request = requestOf(3);
  const LayoutPoints provisional = layout.resolve(request);
  test::await(layout.drainRun());
  EXPECT_EQ(*heard, 1);
  EXPECT_TRUE(layout.error());
  // Not busy although nothing was computed: the failed key counts as accepted, which also keeps
  // the next resolve from starting a loop.
  EXPECT_FALSE(layout.busy());
  EXPECT_FALSE(layouts.cached(request.key()));
  // Asking again keeps the provisional positions and computes nothing.
  EXPECT_EQ(layout.resolve(request), provisional);
  EXPECT_FALSE(layout.draining());
  EXPECT_EQ(calls.load(), 1);

  layout.retry();
  // retry clears the error at once, before the new attempt has an outcome.
  EXPECT_FALSE(layout.error());
  EXPECT_TRUE(layout.busy());
  test::await(layout.drainRun());
  EXPECT_EQ(*heard, 2);
  EXPECT_TRUE(layout.error());
  EXPECT_EQ(calls.load(), 2);

  // Another key clears the error and computes (now successfully).
  const LayoutRequest other = requestOf(4);
  // A new key needs no retry: resolve drops the error and starts the loop itself.
  layout.resolve(other);
  EXPECT_FALSE(layout.error());
  test::await(layout.drainRun());
  EXPECT_EQ(*heard, 3);
  EXPECT_FALSE(layout.error());
  EXPECT_EQ(layout.points(), fakeLayout(other));
}

TEST_F(AsyncGraphLayoutTest, DisposedMidComputationNotifiesNobodyButTheResultIsCached) {
  LayoutCache& layouts = cache(true);
  auto layout = std::make_unique<AsyncGraphLayout>(layouts);
  auto heard = std::make_shared<int>(0);
  countNotifications(*layout, heard);
  const LayoutRequest request = requestOf(8);
  layout->resolve(request);
  ASSERT_TRUE(test::waitUntil([&] { return gate.entered() == 1; }));
  // Disposed while the worker is held, so the flag is up before the result can arrive.
  layout->dispose();
  gate.open();
  test::await(layout->drainRun());
  EXPECT_EQ(*heard, 0);
  // The result went to the cache only; the disposed object did not accept it.
  EXPECT_FALSE(layout->acceptedKey());
  EXPECT_EQ(layouts.cached(request.key()), fakeLayout(request));
  // The request is still unaccepted here, so it is the disposed flag alone that keeps retry from
  // starting a loop.
  layout->retry();
  EXPECT_FALSE(layout->draining());
}

TEST_F(AsyncGraphLayoutTest, AnObjectDestroyedMidComputationIsNotTouched) {
  LayoutCache& layouts = cache(true);
  const LayoutRequest request = requestOf(9);
  // The layout object dies when the lambda returns, while its computation is held or not yet
  // begun. The task it handed out outlives it.
  QCoro::Task<> run = [&] {
    AsyncGraphLayout layout(layouts);
    layout.resolve(request);
    return layout.drainRun();
  }();
  ASSERT_TRUE(test::waitUntil([&] { return gate.entered() == 1; }));
  gate.open();
  // Returns only if the drain loop finishes its run without the object; otherwise the wait would
  // not succeed.
  test::await(std::move(run));
  EXPECT_TRUE(layouts.cached(request.key()));
}

TEST_F(AsyncGraphLayoutTest, ARequestWithoutNodesIsFinalAtOnce) {
  LayoutCache& layouts = cache(false);
  AsyncGraphLayout layout(layouts);
  EXPECT_TRUE(layout.resolve(requestOf(1, 0)).isEmpty());
  EXPECT_FALSE(layout.busy());
  EXPECT_FALSE(layout.draining());
  EXPECT_TRUE(test::await(layouts.layout(requestOf(1, 0))).isEmpty());
  // Neither the view object nor the cache reaches the layout function, since both answer an empty
  // request first.
  EXPECT_EQ(calls.load(), 0);
}

TEST(LayoutRequestKey, TheKeyIsTheLayoutsAndACopyForAnotherThreadSharesNothing) {
  const LayoutRequest request = requestOf(4);
  EXPECT_EQ(request.key(), layoutKey(request.nodes(), request.links(), request.mode(), request.radii(), 4));
  const LayoutRequest copy = request.detached();
  EXPECT_EQ(copy.key(), request.key());
  // Equal content is not enough here: Qt's lists and strings share storage when copied, so the
  // addresses are compared, for the list and for an id inside it.
  EXPECT_NE(copy.nodes().constData(), request.nodes().constData());
  EXPECT_NE(copy.nodes()[0].id.constData(), request.nodes()[0].id.constData());
}

}  // namespace
}  // namespace quorvel
