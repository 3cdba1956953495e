#include "data/pdf/pdf_render_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "data/async/start_detached.h"
#include "data/pdf/pdf_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

QImage imageOf(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::white);
  return image;
}

TEST(PdfPageCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
  const qint64 page = imageOf(10, 10).sizeInBytes();
  PdfPageCache cache(3 * page);
  cache.insert(PdfRenderKey{1, 10}, imageOf(10, 10));
  cache.insert(PdfRenderKey{2, 10}, imageOf(10, 10));
  cache.insert(PdfRenderKey{3, 10}, imageOf(10, 10));
  EXPECT_FALSE(cache.find(PdfRenderKey{1, 10}).isNull());  // 1 is now the newest use
  cache.insert(PdfRenderKey{4, 10}, imageOf(10, 10));
  EXPECT_EQ(cache.bytes(), 3 * page);
  EXPECT_TRUE(cache.find(PdfRenderKey{2, 10}).isNull());
  EXPECT_FALSE(cache.find(PdfRenderKey{1, 10}).isNull());
  // Replacing an entry counts its bytes once.
  cache.insert(PdfRenderKey{4, 10}, imageOf(10, 10));
  EXPECT_EQ(cache.bytes(), 3 * page);
  // A page larger than the whole budget still shows, alone.
  cache.insert(PdfRenderKey{5, 100}, imageOf(100, 100));
  EXPECT_EQ(cache.count(), 1);
  EXPECT_FALSE(cache.find(PdfRenderKey{5, 100}).isNull());
  // The largest image of a page stands in for any width, of the same kind only.
  cache.insert(PdfRenderKey{5, 20}, imageOf(20, 20));
  EXPECT_EQ(cache.anyOf(5).width(), 20);
  EXPECT_TRUE(cache.anyOf(5, false, true).isNull());
}

TEST(PdfPageCache, NightColoursFollowTheMatrix) {
  EXPECT_EQ(invertPagePixel(qRgb(255, 255, 255)), qRgb(26, 26, 26));
  EXPECT_EQ(invertPagePixel(qRgb(0, 0, 0)), qRgb(230, 230, 230));
  EXPECT_EQ(qAlpha(invertPagePixel(qRgba(0, 0, 0, 40))), 40);
  // Pure red keeps a red cast rather than turning grey.
  const QRgb red = invertPagePixel(qRgb(255, 0, 0));
  EXPECT_GT(qRed(red), qGreen(red));
}

class PdfRenderQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FixturePdf pdf;
    for (int i = 0; i < 6; ++i) pdf.pages.append(test::FixturePage{});
    document = PdfDocument::open(test::makePdf(pdf));
  }
  std::shared_ptr<PdfDocument> document;
};

TEST_F(PdfRenderQueueTest, DrawsInTheWishedOrderOneAtATime) {
  PdfRenderQueue queue(document, 64 << 20);
  QList<int> order;
  QObject::connect(&queue, &PdfRenderQueue::rendered,
                   [&](const PdfRenderKey& key) { order.append(key.page); });
  queue.want({PdfRenderKey{3, 100}, PdfRenderKey{1, 100}, PdfRenderKey{2, 100}});
  ASSERT_TRUE(test::waitUntil([&] { return queue.idle(); }));
  EXPECT_EQ(order, (QList<int>{3, 1, 2}));
  EXPECT_EQ(queue.cache().find(PdfRenderKey{1, 100}).width(), 100);
  // What is cached is not drawn again.
  queue.want({PdfRenderKey{1, 100}, PdfRenderKey{4, 50, false, true}});
  ASSERT_TRUE(test::waitUntil([&] { return queue.idle(); }));
  EXPECT_EQ(order, (QList<int>{3, 1, 2, 4}));
  EXPECT_EQ(qGray(queue.cache().find(PdfRenderKey{4, 50, false, true}).pixel(1, 1)), 26) << "drawn for night";
}

TEST_F(PdfRenderQueueTest, ANewWishListDropsAndCancelsStalePages) {
  PdfRenderQueue queue(document, 64 << 20);
  QList<PdfRenderKey> drawn;
  QObject::connect(&queue, &PdfRenderQueue::rendered, [&](const PdfRenderKey& key) { drawn.append(key); });
  // A zoom: the pages wanted at the old width give way to the new width.
  queue.want({PdfRenderKey{1, 2000}, PdfRenderKey{2, 2000}, PdfRenderKey{3, 2000}});
  queue.want({PdfRenderKey{1, 300}});
  ASSERT_TRUE(test::waitUntil([&] { return queue.idle(); }));
  ASSERT_FALSE(drawn.isEmpty());
  EXPECT_EQ(drawn.last(), (PdfRenderKey{1, 300}));
  for (const PdfRenderKey& key : drawn) EXPECT_NE(key.page, 2) << "dropped before it started";
  EXPECT_TRUE(queue.cache().find(PdfRenderKey{2, 2000}).isNull());
}

// The view's width going A, B, back to A while A is drawn (a scroll bar that
// comes and goes as the layout settles): A's drawing was cancelled by the
// list that wanted B, and the list that wants A again must draw it, or the
// page stays without its image until something else asks.
TEST_F(PdfRenderQueueTest, APageWantedAgainAfterItsDrawingWasCancelledIsDrawn) {
  PdfRenderQueue queue(document, 64 << 20);
  const PdfRenderKey wide{1, 1800};
  queue.want({wide});
  queue.want({PdfRenderKey{1, 1790}});
  queue.want({wide});
  ASSERT_TRUE(test::waitUntil([&] { return queue.idle(); }));
  EXPECT_EQ(queue.cache().find(wide).width(), 1800);
}

TEST_F(PdfRenderQueueTest, AQueueGoneWhileDrawingIsNotTouched) {
  auto queue = std::make_unique<PdfRenderQueue>(document, 64 << 20);
  queue->want({PdfRenderKey{1, 1500}});
  queue.reset();
  // The worker finishes on its own copies; nothing is left to wait for.
  PdfRenderQueue next(document, 64 << 20);
  next.want({PdfRenderKey{2, 100}});
  EXPECT_TRUE(test::waitUntil([&] { return next.idle(); }));
}

// How a page fails to draw: its drawing throws, or it ends with no image
// though nobody cancelled it.
struct FailingPage {
  const char* name;
  bool throws;
};

class PdfRenderQueueFailureTest : public PdfRenderQueueTest,
                                  public ::testing::WithParamInterface<FailingPage> {
 protected:
  void SetUp() override {
    PdfRenderQueueTest::SetUp();
    reported = 0;
    _previousSink =
        setDetachedFailureSink([](const std::exception_ptr&, const SourceLocation&) { ++reported; });
  }
  void TearDown() override { setDetachedFailureSink(_previousSink); }

  // The document's own drawing, except for page 2, which fails as the case says.
  PdfRenderQueue::Renderer failingOnPageTwo() {
    return [this, throws = GetParam().throws](const PdfDocument& drawn, const PdfRenderKey& key, double scale,
                                              const PdfCancel& cancel) {
      if (key.page != 2) return PdfRenderQueue::renderWithDocument(drawn, key, scale, cancel);
      ++attemptsOfTwo;
      if (throws) throw std::runtime_error("damaged content stream");
      return QImage();
    };
  }

  static inline std::atomic_int reported{0};
  std::atomic_int attemptsOfTwo{0};

 private:
  DetachedFailureSink _previousSink = nullptr;
};

TEST_P(PdfRenderQueueFailureTest, APageThatFailsIsReportedOnceAndTheQueueGoesOn) {
  PdfRenderQueue queue(document, 64 << 20, failingOnPageTwo());
  QList<int> drawn;
  QList<PdfRenderKey> failed;
  QObject::connect(&queue, &PdfRenderQueue::rendered,
                   [&](const PdfRenderKey& key) { drawn.append(key.page); });
  QObject::connect(&queue, &PdfRenderQueue::failed, [&](const PdfRenderKey& key) { failed.append(key); });
  const PdfRenderKey two{2, 100};
  queue.want({PdfRenderKey{1, 100}, two, PdfRenderKey{3, 100}});
  ASSERT_TRUE(test::waitUntil([&] { return queue.idle(); }, 10000)) << "the queue stalled after the failure";
  EXPECT_EQ(drawn, (QList<int>{1, 3}));
  EXPECT_EQ(failed, QList<PdfRenderKey>{two});
  EXPECT_TRUE(queue.hasFailed(two));
  EXPECT_FALSE(queue.hasFailed(PdfRenderKey{1, 100}));

  // A view asks for every page still without its image after each drawn
  // page: the failed one is not drawn again at that width, the rest are.
  queue.want({two, PdfRenderKey{4, 100}});
  ASSERT_TRUE(test::waitUntil([&] { return queue.idle(); }, 10000));
  queue.want({two});
  ASSERT_TRUE(test::waitUntil([&] { return queue.idle(); }, 10000));
  EXPECT_EQ(drawn, (QList<int>{1, 3, 4}));
  EXPECT_EQ(attemptsOfTwo.load(), 1);
  EXPECT_EQ(failed.size(), 1);

  // Another width is another drawing, which gets its own try.
  queue.want({PdfRenderKey{2, 120}});
  ASSERT_TRUE(test::waitUntil([&] { return queue.idle(); }, 10000));
  EXPECT_EQ(attemptsOfTwo.load(), 2);
  EXPECT_TRUE(queue.hasFailed(PdfRenderKey{2, 120}));
  // A throw still reaches the failure sink of detached work, once a try.
  EXPECT_EQ(reported.load(), GetParam().throws ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, PdfRenderQueueFailureTest,
                         ::testing::Values(FailingPage{"Throws", true}, FailingPage{"GivesNoImage", false}),
                         test::CaseName());

}  // namespace
}  // namespace quorvel
