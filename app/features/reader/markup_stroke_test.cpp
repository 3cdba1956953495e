// Strokes on a touch page become ink, text marks or erasures, in normalised
// page coordinates whatever the zoom.

#include "features/reader/markup_stroke.h"

#include <gtest/gtest.h>

#include "data/async/shared_run.h"
#include "features/reader/reader_surface.h"
#include "features/reader/reader_test_fixture.h"

namespace quorvel {
namespace {

using test::ReaderControllerTest;

// A page of one line of text, "Graphs are useful", 10 px a character on a
// 600 px page; its text arrives when the test opens the gate.
class StrokeTestSurface : public ReaderSurface {
 public:
  SharedRun<> textGate;
  // Counted before the gate is awaited, so a load still waiting shows up too.
  int textLoads = 0;
  bool surfaceReady() const override { return true; }
  int surfacePageCount() const override { return 3; }
  std::optional<PagePlacement> surfacePlacement(int) const override { return std::nullopt; }
  bool surfaceCopyAllowed() const override { return true; }
  QCoro::Task<std::optional<PageGlyphs>> surfaceGlyphs(int page, QSizeF) override {
    ++textLoads;
    // The coroutine waits on its own copy of the gate; copies share one run, so finishing textGate
    // releases it.
    SharedRun<> gate = textGate;
    co_await gate.result();
    // The asked size is ignored and the glyphs always come for 600 by 800, so a stroke on a larger
    // frame has to rescale them.
    PageGlyphs glyphs{page, "Graphs are useful", {}, QSizeF(600, 800), 0};
    // Character i spans x from 100 + 10i to 110 + 10i: the first covers 100 to 110, the tenth 190
    // to 200.
    for (int i = 0; i < glyphs.text.size(); ++i) glyphs.rects.append(QRectF(100 + 10 * i, 200, 10, 14));
    co_return glyphs;
  }
  void surfaceGoToPage(int) override {}
  void surfaceClearSelection() override {}
  bool surfaceInFrame() const override { return false; }
};

class MarkupStrokeTest : public ReaderControllerTest {
 protected:
  void SetUp() override {
    ReaderControllerTest::SetUp();
    surfaceController.attach(&surface);
  }
  void TearDown() override {
    surfaceController.detach(&surface);
    ReaderControllerTest::TearDown();
  }
  // Replaces the stroke made before, so a reference from an earlier call must not be used any
  // more.
  MarkupStroke& strokeOn(PageFrame frame) {
    PageLayerCallbacks callbacks;
    // Ink saves are only collected here; a test settles them before it reads the outbox. Text
    // marks are awaited on the spot, so their write can be read right after end().
    callbacks.onInk = [this](QCoro::Task<> save) { ink.add(std::move(save)); };
    callbacks.onMarked = [this](QCoro::Task<> save) { test::await(std::move(save)); };
    callbacks.onErase = [this](const AnnotationMark& mark) { erased << mark.id(); };
    stroke = std::make_unique<MarkupStroke>(*controller, surfaceController, frame, callbacks);
    return *stroke;
  }
  QList<Json> inkPoints() {
    QList<Json> points;
    // Reads the first stroke of each write, which is enough because these strokes are saved
    // ungrouped, one to a mark.
    for (const QueuedWrite& write : outbox()) points << write.payload["data"]["ink"]["strokes"][0]["points"];
    return points;
  }

  // Members are destroyed from the last to the first, so the stroke goes before the surface
  // controller it refers to.
  StrokeTestSurface surface;
  ReaderSurfaceController surfaceController;
  InkSession ink;
  std::unique_ptr<MarkupStroke> stroke;
  QStringList erased;
};

TEST_F(MarkupStrokeTest, InkLandsOnTheSameNormalisedPointsAtEveryZoom) {
  offline();
  open();
  controller->toolsPart().setTool(ReaderTool::pen);
  for (const double zoom : {1.0, 2.5}) {
    MarkupStroke& s = strokeOn(PageFrame(2, QSizeF(600 * zoom, 800 * zoom), 0));
    // The small move that follows is added after scaling, so it is 0.5 px long at both zooms and
    // stays below the 1 px step.
    s.start(QPointF(60, 80) * zoom, PointerKind::stylus);
    // Under a pixel of the page as shown, at either zoom.
    s.update(QPointF(60, 80) * zoom + QPointF(0.4, 0.3), PointerKind::stylus);
    // At zoom 2.5 the page is 1500 by 2000 and this point is (750, 1000), which is (0.5, 0.5), the
    // same as (300, 400) on 600 by 800.
    s.update(QPointF(300, 400) * zoom, PointerKind::stylus);
    s.end();
    EXPECT_EQ(s.kind(), MarkupStroke::Kind::none);
  }
  EXPECT_TRUE(test::await(ink.settle()));
  const QList<Json> points = inkPoints();
  ASSERT_EQ(points.size(), 2);
  EXPECT_EQ(points[0], points[1]);
  EXPECT_EQ(points[0].dump(), "[[0.1,0.1],[0.5,0.5]]") << "a move under a pixel is dropped";
}

TEST_F(MarkupStrokeTest, AStylusTapIsAOnePointDrawing) {
  offline();
  open();
  controller->toolsPart().setTool(ReaderTool::pen);
  MarkupStroke& s = strokeOn(PageFrame(1, QSizeF(720, 960), 0));
  s.start(QPointF(72, 96), PointerKind::stylus);
  EXPECT_EQ(s.points().size(), 1) << "drawn as a dot while pressed";
  // The frame is 720 px wide, so the page factor is 1 and only the pen's 2.0 times 1.2 remains.
  EXPECT_EQ(s.inkWidth(), 2.0 * 1.2);
  s.end();
  EXPECT_TRUE(test::await(ink.settle()));
  EXPECT_EQ(inkPoints().value(0).dump(), "[[0.1,0.1]]");
}

TEST_F(MarkupStrokeTest, InkOfNoPenDrawsInTheColourLabelsDot) {
  offline();
  open();
  MarkupStroke& s = strokeOn(PageFrame(1, QSizeF(600, 800), 0));
  EXPECT_EQ(s.inkHex(), "#9B2C2C");
  // No pen has this colour, so inkHex() falls back to the label's dot. The comparison relies on
  // "1" being the colour key in force after opening.
  controller->toolsPart().setInk("#123456");
  const quint32 dot = controller->palettePart().colour("1").dot & 0xFFFFFF;
  EXPECT_EQ(s.inkHex(), QStringLiteral("#%1").arg(dot, 6, 16, QLatin1Char('0')).toUpper());
}

TEST_F(MarkupStrokeTest, AHighlightDragStartedBeforeTheTextFollowsOnceItArrives) {
  offline();
  open();
  controller->toolsPart().setTool(ReaderTool::highlight);
  MarkupStroke& s = strokeOn(PageFrame(1, QSizeF(1200, 1600), 0));
  // The frame is twice the size of the glyphs, so the first character covers x 200 to 220 and y
  // 400 to 428, and the drag starts inside it.
  s.start(QPointF(205, 410), PointerKind::touch);
  s.update(QPointF(300, 410), PointerKind::touch);
  EXPECT_FALSE(s.draft()) << "nothing while the text loads";
  surface.textGate.finish();
  // The arrival of the text alone draws nothing; it takes another move to make the draft. x 390
  // lies in the tenth character, 380 to 400 at this size, hence "Graphs are".
  s.update(QPointF(390, 410), PointerKind::touch);
  ASSERT_TRUE(s.draft());
  EXPECT_EQ(s.draft()->quote(), "Graphs are") << "rescaled to the zoomed page";
  ASSERT_TRUE(s.draftMark());
  EXPECT_EQ(s.draftMark()->kind(), "highlight");
  s.end();
  const QList<QueuedWrite> writes = outbox();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].payload["data"]["quote"], "Graphs are");
  EXPECT_EQ(writes[0].payload["data"]["kind"], "highlight");
  EXPECT_EQ(surface.textLoads, 1) << "the text is loaded once for the page";
}

TEST_F(MarkupStrokeTest, EachMarkIsOfferedForErasingOncePerGesture) {
  // Stored before the paper is opened, so that the load brings it into the page's marks.
  putMark("a", {{"geometry", {{"rects", {test::rect(1, 0.1)}}, {"point", nullptr}}}});
  offline();
  open();
  // The eraser end erases while a text tool is open.
  controller->toolsPart().setTool(ReaderTool::underline);
  MarkupStroke& s = strokeOn(PageFrame(1, QSizeF(600, 800), 0));
  s.start(QPointF(80, 405), PointerKind::invertedStylus);
  s.update(QPointF(200, 405), PointerKind::invertedStylus);
  s.update(QPointF(70, 405), PointerKind::invertedStylus);
  s.end();
  EXPECT_EQ(erased, QStringList({"a"}));
  // The callback only notes the id, so the mark is still on the page for the second gesture to
  // find.
  s.start(QPointF(80, 405), PointerKind::invertedStylus);
  EXPECT_EQ(erased, QStringList({"a", "a"})) << "a new gesture offers it again";
  EXPECT_TRUE(outbox().isEmpty()) << "the owner decides what erasing does";
}

}  // namespace
}  // namespace quorvel
