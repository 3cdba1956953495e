/*
 * Drives the surface controller and the ink session without a real view. A fake surface with
 * switchable readiness and frame state stands in for the PDF view, and shared runs act as gates
 * that decide when each ink save ends. Queued notifications arrive only when a test processes
 * events, so the tests can look at the state before and after delivery.
 */
#include "features/reader/reader_surface.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

#include "data/async/shared_run.h"
#include "data/async/start_detached.h"
#include "test_support.h"

namespace quorvel {
namespace {

// A surface of five laid-out pages that can be told it is mid-frame.
class FakeReaderSurface : public ReaderSurface {
 public:
  bool ready = true;
  bool inFrame = false;
  QList<int> wentTo;
  bool surfaceReady() const override { return ready; }
  int surfacePageCount() const override { return 5; }
  // Answers for any page number, so a missing placement in a test comes from the controller's own
  // bounds check.
  std::optional<PagePlacement> surfacePlacement(int page) const override {
    return PagePlacement{QPointF(0, page * 100.0), PageFrame(page, QSizeF(80, 90), 0)};
  }
  bool surfaceCopyAllowed() const override { return true; }
  QCoro::Task<std::optional<PageGlyphs>> surfaceGlyphs(int, QSizeF) override { co_return std::nullopt; }
  void surfaceGoToPage(int page) override { wentTo.append(page); }
  void surfaceClearSelection() override {}
  bool surfaceInFrame() const override { return inFrame; }
};

TEST(ReaderSurfaceControllerTest, NeutralWithoutAReadySurface) {
  ReaderSurfaceController controller;
  EXPECT_EQ(controller.pageCount(), 0);
  EXPECT_FALSE(controller.placement(1));
  EXPECT_FALSE(controller.copyAllowed());
  EXPECT_FALSE(test::await(controller.glyphs(1, QSizeF(10, 10))));
  FakeReaderSurface surface;
  // Attached but not ready has to look the same to callers as not attached, and a page jump is
  // dropped, not kept for later.
  surface.ready = false;
  controller.attach(&surface);
  EXPECT_EQ(controller.pageCount(), 0);
  EXPECT_FALSE(controller.placement(1));
  controller.goToPage(2);
  EXPECT_TRUE(surface.wentTo.isEmpty());
}

TEST(ReaderSurfaceControllerTest, PagesAreClampedAndPlacementsBounded) {
  ReaderSurfaceController controller;
  FakeReaderSurface surface;
  controller.attach(&surface);
  // With five pages, 0 is raised to 1, 9 is lowered to 5 and 3 passes unchanged.
  controller.goToPage(0);
  controller.goToPage(9);
  controller.goToPage(3);
  EXPECT_EQ(surface.wentTo, QList<int>({1, 5, 3}));
  EXPECT_TRUE(controller.placement(5));
  EXPECT_FALSE(controller.placement(6));
  FakeReaderSurface other;
  controller.detach(&other);
  EXPECT_TRUE(controller.attached()) << "only the attached surface detaches";
  controller.detach(&surface);
  EXPECT_FALSE(controller.attached());
}

TEST(ReaderSurfaceControllerTest, ChangesInsideAFrameAreToldOnceAfterIt) {
  ReaderSurfaceController controller;
  FakeReaderSurface surface;
  int heard = 0;
  QObject::connect(&controller, &ChangeNotifier::changed, [&] { ++heard; });
  controller.attach(&surface);
  EXPECT_EQ(heard, 1) << "attaching tells at once";
  surface.inFrame = true;
  // Both calls fall in one frame: the first queues a flush and the second finds it scheduled, so
  // the count goes from 1 to 2, not 3.
  controller.changed();
  controller.changed();
  EXPECT_EQ(heard, 1);
  surface.inFrame = false;
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 2);
  surface.inFrame = true;
  // Queues a second flush, which is possible because the earlier one cleared the schedule flag.
  // Disposal comes before its delivery, so the count stays at 2.
  controller.changed();
  controller.dispose();
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 2) << "a disposed controller tells nothing";
}

// Stays suspended until the gate finishes, then ends or throws, so a test picks both the moment
// and the outcome of a save.
QCoro::Task<> inkSaveAfter(SharedRun<> gate, bool fail) {
  co_await gate.result();
  if (fail) throw std::runtime_error("The drawing could not be stored.");
}

TEST(InkSessionTest, SettleWaitsForEverySaveAndReportsTheFirstFailure) {
  InkSession session;
  EXPECT_FALSE(test::await(session.settle())) << "nothing added";

  SharedRun<> first;
  SharedRun<> second;
  session.add(inkSaveAfter(first, false));
  session.add(inkSaveAfter(second, false));
  EXPECT_EQ(session.count(), 2);
  bool settled = false;
  bool answer = false;
  // Run detached so the test can look while settle is still waiting. The session and flags are
  // passed as parameters, not captured, because a coroutine's frame keeps its parameters while the
  // temporary lambda and its captures are gone after the statement.
  startDetached([](InkSession& s, bool& done, bool& value) -> QCoro::Task<> {
    value = co_await s.settle();
    done = true;
  }(session, settled, answer));
  EXPECT_EQ(session.count(), 0) << "the bookkeeping is done before the wait";
  first.finish();
  EXPECT_FALSE(settled) << "waits for both strokes";
  second.finish();
  EXPECT_TRUE(settled);
  EXPECT_TRUE(answer);
  EXPECT_FALSE(test::await(session.settle())) << "a second settle has nothing to wait for";

  SharedRun<> failing;
  // The save fails before anyone settles; its exception is held in the run and comes out of the
  // later settle, which still leaves the session empty.
  session.add(inkSaveAfter(failing, true));
  failing.finish();
  EXPECT_THROW(test::await(session.settle()), std::runtime_error);
  EXPECT_EQ(session.count(), 0);
  EXPECT_FALSE(test::await(session.settle())) << "empty afterwards";
}

}  // namespace
}  // namespace quorvel
