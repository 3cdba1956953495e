/*
 * Drives a live GraphCanvas with synthetic Qt events and checks what arrives in the
 * GraphController behind it. The fixture loads a small stubbed graph, waits for its layout, then
 * shows an 800 by 600 canvas whose pick callback appends to a list. Tests send wheel, pinch, mouse
 * and key events straight to the canvas and read the viewport, pins, hover and selection back from
 * the controller. Several also compare build counters taken before and after, to show that an
 * interaction reused the drawing it had. The canvas refers to the controller throughout, so it is
 * torn down first.
 */
#include "desktop/pages/library/graph/graph_canvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include "features/graph/graph_controller.h"
#include "features/library/library_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Four library papers far apart on a ready graph, laid out synchronously.
Json graphBody() {
  // Node d is the only one outside the library and has neither a paper_id nor an edge. The label
  // expected in the last test, 3 papers and 2 links, matches a, b and c with their two edges.
  Json body = Json::parse(R"({"status":"ready","nodes":[
    {"id":"a","paper_id":1,"in_library":true,"title":"Alpha","cited_by":40,"cluster":0},
    {"id":"b","paper_id":2,"in_library":true,"title":"Beta","cited_by":2,"cluster":0},
    {"id":"c","paper_id":3,"in_library":true,"title":"Gamma","cited_by":2,"cluster":1},
    {"id":"d","in_library":false,"title":"Delta","cited_by":2,"cluster":1}],
    "edges":[{"a":"a","b":"b","w":0.8},{"a":"b","b":"c","w":0.6}]})");
  return body;
}

class GraphCanvasTest : public LibraryControllerTest {
 protected:
  // The order matters: the reply has to be registered before load() asks for it, and the layout
  // has to settle before the canvas draws it. The wait on canvasSize() lets the controller learn
  // the 800 by 600 stage, and the explicit rebuild() then gives the tests a drawing made for that
  // size.
  void SetUp() override {
    LibraryControllerTest::SetUp();
    service.on("GET", api("/projects/p1/graph"), FixtureReply::json(200, graphBody().dump()));
    graph = std::make_unique<GraphController>(quorvelApi, *app, *session, cache);
    test::await(graph->load());
    graph->scene();
    test::await(graph->layoutSettled());
    canvas =
        std::make_unique<GraphCanvas>(*graph, [this](std::optional<QString> id) { picks.push_back(id); });
    canvas->resize(800, 600);
    canvas->show();
    test::waitUntil([&] { return graph->canvasSize() == QSizeF(800, 600); });
    canvas->rebuild();
  }
  // Users go before what they use: the canvas refers to the controller, and the controller was
  // built from the app and session that the base fixture tears down last.
  void TearDown() override {
    canvas.reset();
    graph->dispose();
    graph.reset();
    LibraryControllerTest::TearDown();
  }

  // The scene's index for an id also indexes the drawing's positions. The viewport is read at each
  // call, so a point taken before a pan or pin is stale afterwards and must be asked for again.
  QPointF screenOf(const QString& id) {
    const int i = graph->scene().indexById.value(id);
    return GraphGeometry{QSizeF(canvas->size()), graph->viewport().value()}.toScreen(canvas->drawing().at(i));
  }
  // Qt's convention is that button names the one that changed and buttons those still held, so a
  // move passes NoButton with the held one, and a release passes NoButton as the held set.
  // sendEvent() delivers before it returns, so expectations can follow directly.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas.get(), &event);
  }
  void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(canvas.get(), &event);
  }

  // Declared ahead of graph, which is built from it: members are destroyed in reverse order, so
  // the cache outlives the controller.
  LayoutCache cache{[](const LayoutRequest& request) {
    return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(), request.seed());
  }};
  std::unique_ptr<GraphController> graph;
  std::unique_ptr<GraphCanvas> canvas;
  // One entry for each call of the pick callback, in order; nullopt stands for a tap on empty
  // stage.
  std::vector<std::optional<QString>> picks;
};

TEST_F(GraphCanvasTest, WheelNotchesAndPixelDeltasZoomAboutThePointer) {
  graph->zoomTo(1.0);
  const QPointF at(200, 150);
  // With an empty pixel delta the canvas has to go by the angle. One notch of -120 counts as -100
  // pixels, and at 0.0016 a pixel that is a factor of exp(-0.16), about 0.852.
  QWheelEvent notch(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas.get(), &notch);
  EXPECT_NEAR(graph->viewport().value().zoom, std::exp(-0.16), 1e-9) << "a notch down is 100 pixels down";
  const double before = graph->viewport().value().zoom;
  QWheelEvent pixels(at, canvas->mapToGlobal(at), QPoint(0, 50), QPoint(0, 60), Qt::NoButton, Qt::NoModifier,
                     Qt::ScrollUpdate, false);
  QApplication::sendEvent(canvas.get(), &pixels);
  EXPECT_NEAR(graph->viewport().value().zoom, before * std::exp(0.08), 1e-9) << "pixel deltas as given";

  graph->zoomTo(0.5);
  // The whole viewport is kept, not just the zoom, so a pan offset that drifts at the limit would
  // fail too.
  const GraphViewport floor = graph->viewport().value();
  QApplication::sendEvent(canvas.get(), &notch);
  EXPECT_EQ(graph->viewport().value(), floor) << "no further out than 0.5";
}

// The canvas paints its layers off the event loop: a zoom shows the old ones
// until the new are in, a selection shows the old drawing until then, and a
// canvas closed while they are painted (the page left) is never reached.
TEST_F(GraphCanvasTest, ZoomsAndSelectionsShowTheOldLayersUntilTheNewOnesArePainted) {
  // Each poll repaints first, so the answer concerns the viewport and selection as they now stand.
  // Both conditions are needed: no painting under way, and nothing older shown by that repaint.
  const auto settled = [&] {
    return test::waitUntil([&] {
      canvas->repaint();
      return !canvas->paintingLayers() && !canvas->showedOlderLayers();
    });
  };
  ASSERT_TRUE(settled());
  EXPECT_GT(canvas->layerBytes(), 0);
  // The repaint follows without running the event loop, so the layers for the new zoom cannot be
  // in yet.
  graph->zoomBy(QPointF(300, 200), 1.5);
  canvas->repaint();
  EXPECT_TRUE(canvas->showedOlderLayers());
  ASSERT_TRUE(settled());
  graph->selectNode(QStringLiteral("b"));
  canvas->rebuild();
  canvas->repaint();
  EXPECT_TRUE(canvas->showedOlderLayers());
  ASSERT_TRUE(settled());
  EXPECT_EQ(canvas->drawing().selectedId, QStringLiteral("b"));
  graph->zoomBy(QPointF(300, 200), 1.5);
  canvas->repaint();
  // Makes sure painting is under way when the canvas is destroyed; without that the next steps
  // would prove nothing.
  ASSERT_TRUE(canvas->paintingLayers());
  canvas.reset();
  // The condition is never met, so this just spends the 500 ms, time in which a late result could
  // still arrive for the canvas that is gone.
  test::waitUntil([] { return false; }, 500);
  canvas = std::make_unique<GraphCanvas>(*graph, [](std::optional<QString>) {});
  canvas->resize(800, 600);
  canvas->show();
  EXPECT_TRUE(settled());
}

TEST_F(GraphCanvasTest, ATrackpadPinchZoomsAboutItsCentreWithinTheLimits) {
  graph->zoomTo(1.0);
  // Away from the middle of the stage at (400, 300), so a zoom about the middle would move the
  // stage point under the fingers and fail the checks below.
  const QPointF at(600, 420);
  const auto gesture = [&](Qt::NativeGestureType type, double value) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              canvas->mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(canvas.get(), &event);
  };
  const auto stageAt = [&] { return GraphGeometry{QSizeF(800, 600), graph->viewport().value()}.toStage(at); };
  const QPointF before = stageAt();
  const qint64 drawings = canvas->drawingsBuilt();
  gesture(Qt::BeginNativeGesture, 0);
  // Each value is a relative step: 1.0 * 1.1 * 1.1 = 1.21, where adding the steps would give 1.2.
  gesture(Qt::ZoomNativeGesture, 0.1);
  gesture(Qt::ZoomNativeGesture, 0.1);
  EXPECT_NEAR(graph->viewport().value().zoom, 1.21, 1e-9) << "the steps multiply";
  EXPECT_NEAR(stageAt().x(), before.x(), 1e-9) << "the point between the fingers stays put";
  EXPECT_NEAR(stageAt().y(), before.y(), 1e-9);
  // 1.21 * 1.5 = 1.815, which the limit cuts to 1.6.
  gesture(Qt::ZoomNativeGesture, 0.5);
  EXPECT_DOUBLE_EQ(graph->viewport().value().zoom, 1.6) << "no closer than 1.6";
  gesture(Qt::EndNativeGesture, 0);

  // A new pinch starts from the zoom it finds.
  gesture(Qt::BeginNativeGesture, 0);
  // 1.6 * 0.5 = 0.8 shows that the pinch starts from the limited zoom; from 1.815 it would be
  // about 0.91. The next step asks for 0.8 * 0.1 = 0.08 and stops at 0.5.
  gesture(Qt::ZoomNativeGesture, -0.5);
  EXPECT_DOUBLE_EQ(graph->viewport().value().zoom, 0.8);
  gesture(Qt::ZoomNativeGesture, -0.9);
  EXPECT_DOUBLE_EQ(graph->viewport().value().zoom, 0.5) << "no further out than 0.5";
  gesture(Qt::EndNativeGesture, 0);
  EXPECT_EQ(canvas->drawingsBuilt(), drawings) << "a pinch repaints the drawing it has";
}

TEST_F(GraphCanvasTest, DragsPinNodesOrPanAndTapsPick) {
  const qint64 drawings = canvas->drawingsBuilt();
  const qint64 scenes = graph->scenesBuilt();

  // From empty stage: the stage point under the pointer stays under it.
  const QPointF empty(20, 20);
  const QPointF stageBefore = GraphGeometry{QSizeF(800, 600), graph->viewport().value()}.toStage(empty);
  mouse(QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, empty + QPointF(40, 30), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, empty + QPointF(40, 30), Qt::LeftButton, Qt::NoButton);
  const QPointF stageAfter =
      GraphGeometry{QSizeF(800, 600), graph->viewport().value()}.toStage(empty + QPointF(40, 30));
  EXPECT_NEAR(stageBefore.x(), stageAfter.x(), 1e-9);
  EXPECT_NEAR(stageBefore.y(), stageAfter.y(), 1e-9);
  EXPECT_TRUE(picks.empty()) << "a drag is no tap";

  // From a node: it is pinned at the pointer, keeping the grab offset.
  const QPointF node = screenOf("a");
  // Grabbed one pixel right of its centre and moved by (60, 40), the node has to move by exactly
  // that. Centring it on the pointer would put it at 61.
  mouse(QEvent::MouseButtonPress, node + QPointF(1, 0), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, node + QPointF(61, 40), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(graph->hoverId().value(), QString("a")) << "drawn as hovered while dragged";
  EXPECT_FALSE(canvas->hoverCard()->isVisible()) << "no card during a drag";
  mouse(QEvent::MouseButtonRelease, node + QPointF(61, 40), Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(graph->pins().contains("a"));
  EXPECT_NEAR(screenOf("a").x(), node.x() + 60, 1e-6);
  EXPECT_NEAR(screenOf("a").y(), node.y() + 40, 1e-6);

  // A right-button drag over a node never pins it.
  const QPointF other = screenOf("c");
  mouse(QEvent::MouseButtonPress, other, Qt::RightButton, Qt::RightButton);
  mouse(QEvent::MouseMove, other + QPointF(50, 0), Qt::NoButton, Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, other + QPointF(50, 0), Qt::RightButton, Qt::NoButton);
  EXPECT_FALSE(graph->pins().contains("c"));

  EXPECT_EQ(canvas->drawingsBuilt(), drawings) << "pans, pins and hover build no drawing";
  EXPECT_EQ(graph->scenesBuilt(), scenes) << "nor a scene";

  // Taps: on a node its id, on empty stage none.
  const QPointF tap = screenOf("b");
  mouse(QEvent::MouseButtonPress, tap, Qt::LeftButton, Qt::LeftButton);
  // Two pixels of travel between press and release still count as a tap.
  mouse(QEvent::MouseButtonRelease, tap + QPointF(2, 0), Qt::LeftButton, Qt::NoButton);
  mouse(QEvent::MouseButtonPress, QPointF(3, 590), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, QPointF(3, 590), Qt::LeftButton, Qt::NoButton);
  // An assertion, because the two lines after it index the list.
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0], QString("b"));
  EXPECT_EQ(picks[1], std::nullopt);
}

TEST_F(GraphCanvasTest, KeysHoverCardAndLabel) {
  graph->zoomTo(1.0);
  key(Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(graph->viewport().value().zoom, 1.0) << "Control is the application's";
  // The keypad's plus carries a modifier of its own, which must not be taken for a shortcut as
  // Control is.
  key(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(graph->viewport().value().zoom, 1.1);
  key(Qt::Key_Minus);
  EXPECT_DOUBLE_EQ(graph->viewport().value().zoom, 1.0);
  graph->panBy({30, 30});
  // Key 0 drops the pan of (30, 30) as well as the zoom: both parts of the viewport go back to
  // their defaults.
  key(Qt::Key_0);
  EXPECT_EQ(graph->viewport().value(), (GraphViewport{1.06, QPointF()}));
  graph->pickNode(QStringLiteral("a"));
  key(Qt::Key_Escape);
  EXPECT_EQ(graph->selectedId(), QString("a")) << "a library paper stays selected";

  // The card opens to the right left of 0.62 of the stage, else to the left.
  graph->pin(QStringLiteral("b"), 446, 200);
  graph->setHover(QStringLiteral("b"));
  QWidget* card = canvas->hoverCard();
  ASSERT_TRUE(card->isVisible());
  EXPECT_GT(card->x(), screenOf("b").x());
  // Mouse events pass through the card to what lies beneath it, so it cannot take the pointer from
  // the node it describes.
  EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The node is still hovered, so moving it past the limit is enough to flip the card to its other
  // side.
  graph->pin(QStringLiteral("b"), 500, 200);
  EXPECT_LT(card->x() + card->width(), screenOf("b").x());
  graph->setHover(std::nullopt);
  EXPECT_FALSE(card->isVisible());

  EXPECT_EQ(canvas->accessibleLabel(), "Related-work graph of 3 papers and 2 links");
}

}  // namespace
}  // namespace quorvel
