// The markup layer fed by real events: fingers, a pen's tip and its eraser
// end, and the mouse, as QTest and the tablet events deliver them.

#include "ui/reader/markup_layer.h"

#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "features/reader/reader_surface.h"
#include "features/reader/reader_test_fixture.h"

namespace quorvel {
namespace {

using test::ReaderControllerTest;

// A one-page document that answers at once, so highlight drags have text to land on without a PDF.
// Character i has a box from x = 100 + 10 * i, 10 wide, between y = 200 and 214: a drag from (105,
// 205) to (150, 205) starts inside the first letter and ends where the fifth box meets the sixth.
class LayerTestSurface : public ReaderSurface {
 public:
  bool surfaceReady() const override { return true; }
  int surfacePageCount() const override { return 1; }
  std::optional<PagePlacement> surfacePlacement(int) const override { return std::nullopt; }
  bool surfaceCopyAllowed() const override { return true; }
  // There is no co_await in the body, so the task never waits. The boxes do not scale with the
  // size asked for; they fit the 600 by 800 frame that run gives the layer.
  QCoro::Task<std::optional<PageGlyphs>> surfaceGlyphs(int page, QSizeF size) override {
    PageGlyphs glyphs{page, "Graphs are useful", {}, size, 0};
    for (int i = 0; i < glyphs.text.size(); ++i) glyphs.rects.append(QRectF(100 + 10 * i, 200, 10, 14));
    co_return glyphs;
  }
  void surfaceGoToPage(int) override {}
  void surfaceClearSelection() override {}
  bool surfaceInFrame() const override { return false; }
};

// One event of a sequence.
struct LayerStep {
  // The last kind is a mouse event marked as made by the system from touch, which the layer has to
  // drop.
  enum Device { finger, secondFinger, pen, eraserEnd, mouse, mouseFromTouch } device;
  enum Phase { press, move, release } phase;
  QPoint at;
};

// The two write counts are what this case alone adds, not totals; erased lists the ids reported
// through onErase, in order.
struct LayerCase {
  const char* name;
  mobile::FormFactor form;
  ReaderTool tool;
  QList<LayerStep> steps;
  int inkWrites;
  int textWrites;
  QStringList erased;
};

// The devices are static because each event keeps a pointer to its device. They differ in pointer
// type, which is what the layer reads to tell the eraser end from the tip.
const QPointingDevice* layerPenDevice(bool eraser) {
  static const QPointingDevice pen(
      "pen", 901, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
  static const QPointingDevice rubber(
      "eraser", 902, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
  return eraser ? &rubber : &pen;
}

class MarkupLayerTest : public ReaderControllerTest {
 protected:
  // Plays one case on a fresh layer, so no pointer or stroke is carried over from the case before;
  // the controller and its chosen tool are.
  void run(const LayerCase& c) {
    // Choosing the open tool again would put it away.
    if (controller->toolsPart().tool() != c.tool) controller->toolsPart().setTool(c.tool);
    PageLayerCallbacks callbacks;
    // A finished stroke hands over its save as a task. The tasks are gathered in ink so that run
    // can wait for them all at the end.
    callbacks.onInk = [this](QCoro::Task<> save) { ink.add(std::move(save)); };
    callbacks.onMarked = [this](QCoro::Task<> save) { ink.add(std::move(save)); };
    // Only the id is noted and nothing is deleted, so the same mark can be erased again by a later
    // case.
    callbacks.onErase = [this](const AnnotationMark& mark) { erased << mark.id(); };
    // The view is null, so forwarded fingers go nowhere and a case sees them only as strokes that
    // were not made. Frame and widget are both 600 by 800, which makes step positions page
    // positions.
    MarkupLayer layer(*controller, surfaceController, nullptr, PageFrame(1, QSizeF(600, 800), 0), c.form,
                      callbacks);
    layer.resize(600, 800);
    layer.show();
    QCoreApplication::processEvents();
    // Static, so that one touch device is registered for the whole run and not one for each case.
    static QPointingDevice* fingers = QTest::createTouchDevice();
    for (const LayerStep& step : c.steps) {
      switch (step.device) {
        case LayerStep::finger:
        case LayerStep::secondFinger: {
          const int id = step.device == LayerStep::finger ? 0 : 1;
          // The sequence sends its event when it is destroyed at the end of this block, so every
          // step becomes one touch event.
          auto sequence = QTest::touchEvent(&layer, fingers);
          // The first finger stays where it is while the second moves.
          if (id == 1) sequence.stationary(0);
          if (step.phase == LayerStep::press) sequence.press(id, step.at);
          if (step.phase == LayerStep::move) sequence.move(id, step.at);
          if (step.phase == LayerStep::release) sequence.release(id, step.at);
          break;
        }
        case LayerStep::pen:
        case LayerStep::eraserEnd: {
          const QEvent::Type type = step.phase == LayerStep::press  ? QEvent::TabletPress
                                    : step.phase == LayerStep::move ? QEvent::TabletMove
                                                                    : QEvent::TabletRelease;
          const Qt::MouseButtons buttons = step.phase == LayerStep::release ? Qt::NoButton : Qt::LeftButton;
          QTabletEvent event(type, layerPenDevice(step.device == LayerStep::eraserEnd), QPointF(step.at),
                             QPointF(layer.mapToGlobal(step.at)), 0.5, 0, 0, 0, 0, 0, {}, Qt::LeftButton,
                             buttons);
          // Sent straight to the widget, so Qt makes no mouse event from the pen on the way, and
          // the case tests the tablet handler alone.
          QCoreApplication::sendEvent(&layer, &event);
          break;
        }
        case LayerStep::mouse:
          if (step.phase == LayerStep::press) QTest::mousePress(&layer, Qt::LeftButton, {}, step.at);
          if (step.phase == LayerStep::move) QTest::mouseMove(&layer, step.at);
          if (step.phase == LayerStep::release) QTest::mouseRelease(&layer, Qt::LeftButton, {}, step.at);
          break;
        case LayerStep::mouseFromTouch: {
          const QEvent::Type type = step.phase == LayerStep::press  ? QEvent::MouseButtonPress
                                    : step.phase == LayerStep::move ? QEvent::MouseMove
                                                                    : QEvent::MouseButtonRelease;
          const QPointF local(step.at);
          // The source given last is what counts: with the same positions and an unsynthesized
          // source, these steps would be a real mouse drag.
          QMouseEvent event(type, local, local, QPointF(layer.mapToGlobal(step.at)), Qt::LeftButton,
                            step.phase == LayerStep::release ? Qt::NoButton : Qt::LeftButton, {},
                            Qt::MouseEventSynthesizedBySystem);
          QCoreApplication::sendEvent(&layer, &event);
          break;
        }
      }
    }
    // The saves have to finish before the writes are counted, and while the layer they came from
    // still exists.
    test::await(ink.settle());
  }
  // Counts over the whole outbox, which grows from case to case; the caller subtracts what was
  // there before.
  int writesOf(const std::string& kind) {
    int count = 0;
    for (const QueuedWrite& write : outbox()) count += write.payload["data"]["kind"] == kind;
    return count;
  }

  // Declared before the controller it is attached to, so it is destroyed after it.
  LayerTestSurface surface;
  ReaderSurfaceController surfaceController;
  InkSession ink;
  QStringList erased;
};

using S = LayerStep;
const auto kPhone = mobile::FormFactor::phone;
const auto kTablet = mobile::FormFactor::tablet;

// All cases run in one open reader, in order, and share its outbox and the mark "a".
TEST_F(MarkupLayerTest, EventSequencesMakeTheStrokesTheyShould) {
  putMark("a", {{"author_id", "u1"}, {"geometry", {{"rects", {test::rect(1, 0.1)}}, {"point", nullptr}}}});
  // The distances matter: 10 px with the pen tool draws, while 6 px with highlight (105 to 111) is
  // still a tap and 45 px (105 to 150) marks text. In the second-finger case the stroke has
  // already moved 30 px when it is dropped, so later moves of the first finger must not bring it
  // back. The eraser end crosses "a" and returns to it within one gesture, yet one id is expected.
  const QList<LayerCase> cases = {
      {"phone pen: one finger draws",
       kPhone,
       ReaderTool::pen,
       {{S::finger, S::press, {100, 100}},
        {S::finger, S::move, {110, 100}},
        {S::finger, S::release, {110, 100}}},
       1,
       0,
       {}},
      {"phone highlight: 6 px is a tap, nothing is marked",
       kPhone,
       ReaderTool::highlight,
       {{S::finger, S::press, {105, 205}},
        {S::finger, S::move, {111, 205}},
        {S::finger, S::release, {111, 205}}},
       0,
       0,
       {}},
      {"phone highlight: a drag across the text marks it",
       kPhone,
       ReaderTool::highlight,
       {{S::finger, S::press, {105, 205}},
        {S::finger, S::move, {150, 205}},
        {S::finger, S::release, {150, 205}}},
       0,
       1,
       {}},
      {"phone pen: a second finger drops the stroke",
       kPhone,
       ReaderTool::pen,
       {{S::finger, S::press, {100, 100}},
        {S::finger, S::move, {130, 100}},
        {S::secondFinger, S::press, {300, 300}},
        {S::finger, S::move, {160, 100}},
        {S::finger, S::release, {160, 100}}},
       0,
       0,
       {}},
      {"tablet pen: a finger does not draw",
       kTablet,
       ReaderTool::pen,
       {{S::finger, S::press, {100, 100}},
        {S::finger, S::move, {100, 300}},
        {S::finger, S::release, {100, 300}}},
       0,
       0,
       {}},
      {"tablet pen: a pen's touch is a one-point drawing",
       kTablet,
       ReaderTool::pen,
       {{S::pen, S::press, {100, 100}}, {S::pen, S::release, {100, 100}}},
       1,
       0,
       {}},
      {"tablet underline: the eraser end erases, once a gesture",
       kTablet,
       ReaderTool::underline,
       {{S::eraserEnd, S::press, {70, 405}},
        {S::eraserEnd, S::move, {150, 405}},
        {S::eraserEnd, S::move, {70, 405}},
        {S::eraserEnd, S::release, {70, 405}}},
       0,
       0,
       {"a"}},
      {"tablet eraser: a mouse click on a mark erases it",
       kTablet,
       ReaderTool::eraser,
       {{S::mouse, S::press, {80, 405}}, {S::mouse, S::release, {80, 405}}},
       0,
       0,
       {"a"}},
      {"tablet pen: the mouse draws beyond a pixel",
       kTablet,
       ReaderTool::pen,
       {{S::mouse, S::press, {300, 300}},
        {S::mouse, S::move, {340, 320}},
        {S::mouse, S::release, {340, 320}}},
       1,
       0,
       {}},
      {"phone pen: mouse events made from touch are dropped",
       kPhone,
       ReaderTool::pen,
       {{S::mouseFromTouch, S::press, {300, 300}},
        {S::mouseFromTouch, S::move, {340, 320}},
        {S::mouseFromTouch, S::release, {340, 320}}},
       0,
       0,
       {}},
  };
  // The counts are read from the outbox, so the saves must still be queued there when a case ends.
  offline();
  open();
  surfaceController.attach(&surface);
  // Totals before the current case. The first case takes ink from 0 to 1; the one-point pen
  // drawing later takes it from 1 to 2, and again 1 is the difference.
  int inkBefore = 0;
  int textBefore = 0;
  for (const LayerCase& c : cases) {
    erased.clear();
    run(c);
    // EXPECT and not ASSERT, so one failing case does not hide the others; the name tells which it
    // was.
    EXPECT_EQ(writesOf("ink") - inkBefore, c.inkWrites) << c.name;
    EXPECT_EQ(writesOf("highlight") - textBefore, c.textWrites) << c.name;
    EXPECT_EQ(erased, c.erased) << c.name;
    // Taken from the real count and not the expected one, so a wrong case does not shift the
    // results after it.
    inkBefore = writesOf("ink");
    textBefore = writesOf("highlight");
  }
  surfaceController.detach(&surface);
}

}  // namespace
}  // namespace quorvel
