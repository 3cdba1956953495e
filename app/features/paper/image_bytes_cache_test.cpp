#include "features/paper/image_bytes_cache.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_support.h"

namespace quorvel {
namespace {

// A fetch that counts its calls, answers "<id>" repeated `size` times, fails
// while `failing` is set and, while `gate` is held, waits for it.
struct FakeFetch {
  int calls = 0;
  bool failing = false;
  qint64 size = 4;
  std::optional<SharedRun<>> gate;

  ImageBytesCache::Fetch fetch() {
    return [this](qint64 id, bool thumbnail) -> QCoro::Task<QByteArray> {
      ++calls;
      const bool fail = failing;
      const qint64 n = size;
      if (gate) {
        const SharedRun<> waiting = *gate;
        co_await waiting.result();
      }
      if (fail) throw std::runtime_error("no image");
      co_return QByteArray(n, thumbnail ? 't' : static_cast<char>('0' + id));
    };
  }
};

TEST(ImageBytesCache, WaitersJoinOneFetchAndEachSizeIsItsOwnImage) {
  FakeFetch fake;
  fake.gate.emplace();
  ImageBytesCache cache(fake.fetch());
  auto first = cache.bytes(1, false);
  auto second = cache.bytes(1, false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(first.isReady());
  fake.gate->finish();
  EXPECT_EQ(test::await(std::move(first)), QByteArray("1111"));
  EXPECT_EQ(test::await(std::move(second)), QByteArray("1111"));
  fake.gate.reset();
  EXPECT_EQ(test::await(cache.bytes(1, true)), QByteArray("tttt"));
  EXPECT_EQ(test::await(cache.bytes(1, false)), QByteArray("1111"));
  EXPECT_EQ(fake.calls, 2);
}

TEST(ImageBytesCache, AFailedFetchIsTriedAgainOnTheNextAsk) {
  FakeFetch fake;
  fake.failing = true;
  ImageBytesCache cache(fake.fetch());
  EXPECT_THROW(test::await(cache.bytes(3, false)), std::runtime_error);
  EXPECT_FALSE(cache.holds(3, false));
  fake.failing = false;
  EXPECT_EQ(test::await(cache.bytes(3, false)), QByteArray("3333"));
  EXPECT_EQ(fake.calls, 2);
}

TEST(ImageBytesCache, KeepsTheRecentlyAskedForImagesUnderItsBudget) {
  FakeFetch fake;
  ImageBytesCache cache(fake.fetch(), 10);
  test::await(cache.bytes(1, false));
  test::await(cache.bytes(2, false));
  test::await(cache.bytes(1, false));  // 1 is now the more recent
  test::await(cache.bytes(3, false));  // 12 bytes: the oldest, 2, leaves
  EXPECT_EQ(cache.heldBytes(), 8);
  EXPECT_TRUE(cache.holds(1, false));
  EXPECT_FALSE(cache.holds(2, false));
  EXPECT_EQ(fake.calls, 3);
  test::await(cache.bytes(2, false));
  EXPECT_EQ(fake.calls, 4);

  // One image over the whole budget is still kept while it is the newest.
  fake.size = 50;
  test::await(cache.bytes(9, false));
  EXPECT_TRUE(cache.holds(9, false));
  EXPECT_EQ(cache.heldBytes(), 50);
}

}  // namespace
}  // namespace quorvel
