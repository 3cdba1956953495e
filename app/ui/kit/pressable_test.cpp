// The touch surface and the controls built on it: tap targets, the three
// kinds of input, cancelling, the disabled state, repaints and the controls'
// looks.

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabletEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "design/paint.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"

namespace quorvel::test {
namespace {

// A plain child of a fixed size, for measuring the tap target.
class PressableTestBox final : public QWidget {
 public:
  explicit PressableTestBox(QSize size) : _size(size) {}
  // A plain QWidget leaves mouse presses unaccepted, so a press on this child goes on to the
  // pressable that holds it.
  [[nodiscard]] QSize sizeHint() const override { return _size; }

 private:
  QSize _size;
};

// Counts the presses that reach it: what lies behind a pressable.
class PressableTestCatcher final : public QWidget {
 public:
  int presses = 0;

 protected:
  // Qt passes a press that a child ignores on to its parent. A count above 0 therefore means that
  // the pressable in front let the press through.
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Counts paints of a widget.
class PressableTestPaints final : public QObject {
 public:
  // The counter is declared after the widget it watches and so is destroyed before it. Qt drops a
  // destroyed event filter by itself, so nothing has to be removed by hand.
  explicit PressableTestPaints(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  // Returning false lets the paint go on to the widget, so counting does not change what is drawn.
  // The filter sits on one object: paints of its children are not counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The device is made on the first call and then shared, so that the press, move and release of one
// touch come from the same device and Qt can join them into one sequence.
QPointingDevice* pressableTestTouchScreen() {
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}

// The pen declares position and pressure because pressableTestSendPen fills in both. It is made
// once and kept until the process ends, so the events of one stroke name the same device.
QPointingDevice* pressableTestPen() {
  static auto* device = new QPointingDevice(
      QStringLiteral("test pen"), 4242, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
  return device;
}

// Builds the event by hand and delivers it before returning. While the pen is down the pressure is
// 0.5 and the left button is held. A release has pressure 0 and no button held, but still names
// the left button as the one that changed.
void pressableTestSendPen(QWidget* widget, QEvent::Type type, QPoint at) {
  const QPointF global = widget->mapToGlobal(QPointF(at));
  QTabletEvent event(type, pressableTestPen(), QPointF(at), global, type == QEvent::TabletRelease ? 0.0 : 0.5,
                     0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                     type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
  QApplication::sendEvent(widget, &event);
}

// The loops print the value as a number in their failure traces: mouse is 0, touch is 1 and pen is
// 2.
enum class PressableTestInput { mouse, touch, pen };

// A tap of the input kind at the point, with a move inside first.
void pressableTestTap(PressableTestInput input, QWidget* widget, QPoint at) {
  // The move goes one pixel to the right and the release comes back to the first point. A tap at
  // (1, 1) thus passes through (2, 1), which must neither cancel the press nor count as a second
  // one.
  switch (input) {
    case PressableTestInput::mouse:
      QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseMove(widget, at + QPoint(1, 0));
      QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
      break;
    case PressableTestInput::touch:
      // Each call returns a temporary sequence that sends its event when it is destroyed, at the
      // end of the statement. Three statements therefore give three separate events, and the
      // shared point id 0 makes them one finger.
      QTest::touchEvent(widget, pressableTestTouchScreen()).press(0, at, widget);
      QTest::touchEvent(widget, pressableTestTouchScreen()).move(0, at + QPoint(1, 0), widget);
      QTest::touchEvent(widget, pressableTestTouchScreen()).release(0, at, widget);
      break;
    case PressableTestInput::pen:
      pressableTestSendPen(widget, QEvent::TabletPress, at);
      pressableTestSendPen(widget, QEvent::TabletMove, at + QPoint(1, 0));
      pressableTestSendPen(widget, QEvent::TabletRelease, at);
      break;
  }
}

// Gives a control that lives on the test's stack back before its stage
// deletes the window it was put in.
class PressableTestOnStack {
 public:
  // Must be declared after the stage. Locals are destroyed in reverse order, so the control leaves
  // the window first, then the stage goes, and last the control itself. In any other order the
  // window would delete an object that lives on the stack.
  explicit PressableTestOnStack(QWidget* control) : _control(control) {}
  ~PressableTestOnStack() { _control->setParent(nullptr); }

 private:
  QWidget* _control;
};

class TouchKitTest : public KitTest {
 protected:
  // gtest builds a fresh fixture for each test, so each one starts with the light token set
  // applied, whatever the test before it did. The base set-up runs first.
  void SetUp() override {
    KitTest::SetUp();
    applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));
  }
};

// Walks the tap target through a small child, a large one, a limit set from outside and a forced
// size, and checks the widget's size, the drawn box and the child's geometry against each other.
TEST_F(TouchKitTest, TapTargetEnlargesCentresAndKeepsToTheParent) {
  struct Case {
    const char* name;
    QSize child;
    QSizeF minimumBox;
    // An empty initialiser gives QSize(-1, -1), which is not valid, so those cases leave the size
    // free.
    QSize forced;       // setFixedSize when valid
    int maximumHeight;  // 0: none
    QSize expectSize;
    QRect expectBox;
  };
  // The box offsets are half of what is left over: (44 - 24) / 2 = 10 for the icon and (44 - 10) /
  // 2 = 17 for the narrow child. With a maximum height of 32 the width stays 44 and the vertical
  // offset falls to (32 - 24) / 2 = 4. A forced size leaves no margin, because the box itself
  // grows to 60 by 60.
  const Case cases[] = {
      {"small icon", {24, 24}, {0, 0}, {}, 0, {44, 44}, {10, 10, 24, 24}},
      {"large child", {120, 52}, {0, 0}, {}, 0, {120, 52}, {0, 0, 120, 52}},
      {"parent maximum 32", {24, 24}, {0, 0}, {}, 32, {44, 32}, {10, 4, 24, 24}},
      {"forced 60", {24, 24}, {0, 0}, {60, 60}, 0, {60, 60}, {0, 0, 60, 60}},
      {"narrow child", {10, 10}, {0, 0}, {}, 0, {44, 44}, {17, 17, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* child = new PressableTestBox(c.child);
    // The child is made with new because the pressable owns it and deletes it at the end of each
    // round.
    TPressable pressable(child, [] {});
    pressable.setMinimumBox(c.minimumBox);
    if (c.forced.isValid()) pressable.setFixedSize(c.forced);
    if (c.maximumHeight > 0) pressable.setMaximumHeight(c.maximumHeight);
    // There is no layout here, so this does what one would: take the hint, cut it to the maximum,
    // then raise it to the minimum. For the forced case the hint of 44 by 44 becomes 60 by 60 in
    // the last step; for the maximum of 32 it becomes 44 by 32.
    pressable.resize(
        pressable.sizeHint().boundedTo(pressable.maximumSize()).expandedTo(pressable.minimumSize()));
    pressable.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(pressable.size(), c.expectSize);
    EXPECT_EQ(pressable.boxRect().toRect(), c.expectBox);
    // The child has to be placed on the drawn box itself, not spread over the larger tap target.
    EXPECT_EQ(child->geometry(), c.expectBox);
  }
}

TEST_F(TouchKitTest, FullWidthRowTakesTheColumnAndKeepsItsMinimumHeight) {
  QWidget column;
  column.setFixedWidth(300);
  auto* layout = new QVBoxLayout(&column);
  // Without margins the row's width can be compared directly with the column's 300.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new TPressable(new PressableTestBox({40, 20}), [] {});
  row->setMinimumBox({TPressable::kFullWidth, 44});
  layout->addWidget(row);
  // The stretch takes the spare height of the 400 pixel column, so the row is not asked to fill
  // it.
  layout->addStretch();
  column.resize(300, 400);
  column.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(row->width(), 300);
  // The child asks for a height of 20, so a box of 44 or more can come from the minimum box and
  // not from the content.
  EXPECT_GE(row->boxRect().height(), 44);
  EXPECT_EQ(row->boxRect().width(), 300);
}

// Rows of one line each stand as high as one another in a scrolling list,
// whether the subtitle is shorter or longer than the title: a row is never
// held at the height its subtitle would need wrapped under a short title.
TEST_F(TouchKitTest, RowsWithALongerSubtitleAreNoTallerInAScrollingList) {
  QWidget window;
  window.resize(420, 600);
  auto* column = new QVBoxLayout(&window);
  auto* group = new TGroup;
  // The pairs mix subtitles shorter than their title ("Reading list", "0 papers") with longer ones
  // ("Algorithms", "Thesis background · 6 papers"), so both directions are measured in one list.
  const QList<std::pair<QString, QString>> rows = {{"Reading list", "0 papers"},
                                                   {"Algorithms", "Thesis background · 6 papers"},
                                                   {"Units and notation", "Thesis background · 4 papers"},
                                                   {"Thesis background", "29 papers"},
                                                   {"Protein structure survey", "0 papers"}};
  for (const auto& [title, subtitle] : rows) {
    TListRowOptions options;
    options.subtitle = subtitle;
    options.icon = icons::folder;
    group->addChild(new TListRow(
        title, [] {}, options));
  }
  auto* holder = new QWidget;
  auto* inner = new QVBoxLayout(holder);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(group);
  column->addWidget(boundedScrollList(holder, 420));
  column->addStretch(1);
  window.show();
  // Heights are read after the window is on screen and pending events are handled, since before
  // that the rows may not have their final width.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  const QList<TListRow*> shown = group->findChildren<TListRow*>();
  // Asserted, not just expected, because the loop below uses one index for both lists.
  ASSERT_EQ(shown.size(), rows.size());
  for (qsizetype at = 0; at < shown.size(); ++at) {
    // Two checks are needed. Equal heights alone would also pass if all the rows were too tall in
    // the same way, so each row must also have the height it asks for at the width it really got.
    EXPECT_EQ(shown[at]->height(), shown.constFirst()->height()) << rows[at].first.toStdString();
    EXPECT_EQ(shown[at]->height(), shown[at]->heightForWidth(shown[at]->width()))
        << rows[at].first.toStdString();
  }
}

TEST_F(TouchKitTest, EveryInputTapsBesideASmallIcon) {
  // Each round builds a new pressable and a new counter, so a press left over from one kind of
  // input cannot affect the next. The count must be exactly 1, which catches a lost tap as well as
  // a doubled one.
  for (PressableTestInput input :
       {PressableTestInput::mouse, PressableTestInput::touch, PressableTestInput::pen}) {
    SCOPED_TRACE(int(input));
    int taps = 0;
    TPressable pressable(new PressableTestBox({24, 24}), [&] { ++taps; });
    Stage stage(&pressable);
    PressableTestOnStack keep_stage(&pressable);
    // (1, 1) lies outside the drawn icon but inside the 44 by 44 target.
    pressableTestTap(input, &pressable, QPoint(1, 1));
    EXPECT_EQ(taps, 1);
  }
}

TEST_F(TouchKitTest, MouseEventsMadeFromTouchAreNotASecondPress) {
  int taps = 0;
  TPressable pressable(new PressableTestBox({24, 24}), [&] { ++taps; });
  Stage stage(&pressable);
  PressableTestOnStack keep_stage(&pressable);
  const QPointF at(20, 20);
  // The event is a mouse event by type, but names the touch screen as its device, which is how Qt
  // marks mouse events made from touch. QTest::mousePress would name a mouse instead and be taken
  // as a real press.
  QMouseEvent down(QEvent::MouseButtonPress, at, at, pressable.mapToGlobal(at), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier, pressableTestTouchScreen());
  QMouseEvent up(QEvent::MouseButtonRelease, at, at, pressable.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier, pressableTestTouchScreen());
  QApplication::sendEvent(&pressable, &down);
  // Checked between the two events, because the release would clear a wrongly stored press and
  // hide it.
  EXPECT_FALSE(pressable.pressed());
  QApplication::sendEvent(&pressable, &up);
  EXPECT_EQ(taps, 0);
}

TEST_F(TouchKitTest, SlidingOffCancelsWithoutATapAndFadesBack) {
  for (PressableTestInput input : {PressableTestInput::mouse, PressableTestInput::touch}) {
    SCOPED_TRACE(int(input));
    int taps = 0;
    TPressable pressable(new PressableTestBox({100, 40}), [&] { ++taps; });
    pressable.setLook({.fill = QColor(Qt::white), .pressedFill = QColor(Qt::red)});
    Stage stage(&pressable);
    PressableTestOnStack keep_stage(&pressable);
    if (input == PressableTestInput::mouse) {
      QTest::mousePress(&pressable, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    } else {
      QTest::touchEvent(&pressable, pressableTestTouchScreen()).press(0, QPoint(50, 20), &pressable);
    }
    // The press starts a fade, so the colour is read after it has run out; read at once it would
    // still be near white.
    settle();
    EXPECT_EQ(pressable.currentFill(), QColor(Qt::red));
    if (input == PressableTestInput::mouse) {
      QTest::mouseMove(&pressable, QPoint(50, 200));
      // The release comes back to (50, 20), inside the area. No tap may follow even so: the slide
      // to y = 200 has already cancelled the press, and returning does not revive it.
      QTest::mouseRelease(&pressable, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    } else {
      QTest::touchEvent(&pressable, pressableTestTouchScreen()).move(0, QPoint(50, 200), &pressable);
      QTest::touchEvent(&pressable, pressableTestTouchScreen()).release(0, QPoint(50, 20), &pressable);
    }
    EXPECT_FALSE(pressable.pressed());
    // Half way through the 90 ms fade the colour is between the two.
    advance(Millis(45));
    const QColor mid = pressable.currentFill();
    // Red has a green value of 0 and white one of 255, so the green channel shows how far the fade
    // back has come. A straight fade would stand near 128 at half time; the wide bounds leave room
    // for an eased curve.
    EXPECT_GT(mid.green(), 40);
    EXPECT_LT(mid.green(), 215);
    settle();
    EXPECT_EQ(pressable.currentFill(), QColor(Qt::white));
    EXPECT_EQ(taps, 0);
  }
}

TEST_F(TouchKitTest, DisabledPressableSwallowsTapsShowsNoPressAndSaysSo) {
  PressableTestCatcher behind;
  behind.resize(200, 200);
  // An empty handler makes the pressable disabled. It belongs to the widget behind it, which
  // deletes it, so no guard for stack objects is needed.
  auto* pressable = new TPressable(new PressableTestBox({24, 24}), {}, &behind);
  pressable->setLook({.fill = QColor(Qt::white), .pressedFill = QColor(Qt::red)});
  pressable->setGeometry(0, 0, 44, 44);
  behind.show();
  QCoreApplication::processEvents();
  // The drawn icon begins at (10, 10) in the 44 by 44 target, so (2, 2) tests the margin beside
  // the content.
  QTest::mousePress(pressable, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  settle();
  EXPECT_EQ(pressable->currentFill(), QColor(Qt::white));
  QTest::mouseRelease(pressable, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  // The pressable has to accept the press although it does nothing with it. An ignored press would
  // travel to its parent and be counted there.
  EXPECT_EQ(behind.presses, 0);
  // Qt keeps the interface in its own cache, so the test does not delete it.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(pressable);
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->role(), QAccessible::Button);
  EXPECT_TRUE(node->state().disabled);
  EXPECT_EQ(pressable->focusPolicy(), Qt::NoFocus);
}

TEST_F(TouchKitTest, HandlerRemovedWhilePressedShowsTheRestingFillAtOnce) {
  TPressable pressable(new PressableTestBox({60, 40}), [] {});
  pressable.setLook({.fill = QColor(Qt::white), .pressedFill = QColor(Qt::red)});
  Stage stage(&pressable);
  PressableTestOnStack keep_stage(&pressable);
  QTest::mousePress(&pressable, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
  settle();
  // There is no settle() between this call and the check: the resting colour must be there at
  // once, without a fade, although the mouse button is still down.
  pressable.setOnTap({});
  EXPECT_EQ(pressable.currentFill(), QColor(Qt::white));
}

TEST_F(TouchKitTest, APressRepaintsAtMostTwice) {
  // With the fade running, each of its frames could ask for a paint. Reduced motion takes the fade
  // out, so what remains is one paint for the press and one for the release.
  FrameClock::instance().setReducedMotion(true);
  TPressable pressable(new PressableTestBox({100, 40}), [] {});
  pressable.setLook({.fill = QColor(Qt::white), .pressedFill = QColor(Qt::red)});
  Stage stage(&pressable);
  PressableTestOnStack keep_stage(&pressable);
  // Installed after the stage is built, so paints made while it goes up are not counted.
  PressableTestPaints counter(&pressable);
  QTest::mousePress(&pressable, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
  // Qt merges repaint requests that are still waiting. Handling events after each step keeps them
  // apart, so that a needless repaint shows up in the count.
  QCoreApplication::processEvents();
  // Moves inside and a second press signal change nothing.
  for (int i = 0; i < 10; ++i) {
    QTest::mouseMove(&pressable, QPoint(50 + i, 20));
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(&pressable, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
  QCoreApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  EXPECT_LE(counter.paints, 2);
}

TEST_F(TouchKitTest, PressableGoneBeforeTheLiftIgnoresTheLateEvent) {
  int taps = 0;
  TPressable pressable(new PressableTestBox({100, 40}), [&] { ++taps; });
  pressable.setLook({.fill = QColor(Qt::white), .pressedFill = QColor(Qt::red)});
  Stage stage(&pressable);
  PressableTestOnStack keep_stage(&pressable);
  QTest::touchEvent(&pressable, pressableTestTouchScreen()).press(0, QPoint(50, 20), &pressable);
  // Hiding has to drop the press by itself, since the release that follows reaches a widget that
  // is no longer visible and must not run the handler.
  pressable.hide();
  QTest::touchEvent(&pressable, pressableTestTouchScreen()).release(0, QPoint(50, 20), &pressable);
  EXPECT_EQ(taps, 0);
  pressable.show();
  EXPECT_FALSE(pressable.pressed());
  // Read straight after show() with no settle(), so the fill must already be at rest and not start
  // to fade on return.
  EXPECT_EQ(pressable.currentFill(), QColor(Qt::white));
}

TEST_F(TouchKitTest, ATapThatClosesItsPageLeavesNothingBehind) {
  // Each control's handler deletes the page it is on, as a screen's "close" does.
  using Make = std::function<QWidget*(QWidget * page)>;
  // Each factory gets the page because the handler captures it. The handler deletes the page and
  // with it the control that is just handling the release, so a control may not touch its own
  // members once its handler has returned.
  const std::pair<const char*, Make> cases[] = {
      {"pressable",
       [](QWidget* page) {
         auto* p = new TPressable(new PressableTestBox({100, 40}), {}, page);
         p->setOnTap([page] { delete page; });
         return p;
       }},
      {"button",
       [](QWidget* page) {
         return new TButton(
             QStringLiteral("Close"), [page] { delete page; }, {}, page);
       }},
      {"switch",
       [](QWidget* page) {
         return new TSwitch(
             false, [page](bool) { delete page; }, QStringLiteral("Close"), page);
       }},
      {"check row",
       [](QWidget* page) {
         return new TCheckRow(
             QStringLiteral("Close"), false, [page](bool) { delete page; }, page);
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // The page has no owner: the handler's delete is what frees it.
    auto* page = new QWidget;
    QWidget* control = make(page);
    page->resize(200, 100);
    control->setGeometry(0, 0, 100, 44);
    page->show();
    QCoreApplication::processEvents();
    // QPointer turns null when the page is destroyed. The raw pointers to the page and the control
    // must not be used after the click.
    QPointer<QWidget> watch(page);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(watch.isNull());
  }
}

TEST_F(TouchKitTest, AListDragTakesTheTouchFromTheRowUnderIt) {
  for (PressableTestInput input : {PressableTestInput::mouse, PressableTestInput::touch}) {
    SCOPED_TRACE(int(input));
    QScrollArea area;
    auto* group = new TGroup;
    int taps = 0;
    // Rows tall enough that the finger stays on its row while the list
    // catches up with the drag.
    for (int i = 0; i < 40; ++i)
      group->addChild(new TListRow(QStringLiteral("Row %1").arg(i), [&] { ++taps; }, {.minHeight = 160}));
    area.setWidget(group);
    area.setWidgetResizable(true);
    // Must be on before the drag, for it is what lets the list take the pointer over from the row.
    enableTouchScrolling(&area);
    area.resize(320, 400);
    area.show();
    QCoreApplication::processEvents();
    // children() lists child objects of any kind, so the cast is checked before the row is used.
    auto* row = qobject_cast<TListRow*>(group->children().at(1));
    ASSERT_NE(row, nullptr);
    // The finger moves up the screen and the list follows it, so it stays on
    // the same row: only the list taking the touch can cancel the press.
    QWidget* viewport = area.viewport();
    const QPoint start = row->mapTo(viewport, row->rect().center());
    // Turns a finger position in the viewport into the row's coordinates at the moment of the
    // call. The row moves as the list scrolls: with the finger lifted by 24 and the list scrolled
    // by 24, the result is the row's centre again.
    auto onRow = [&](int lifted) { return row->mapFrom(viewport, start - QPoint(0, lifted)); };
    if (input == PressableTestInput::mouse)
      QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, onRow(0));
    else
      QTest::touchEvent(row, pressableTestTouchScreen()).press(0, onRow(0), row);
    // Shows that the press was registered. Without this, the later check for "not pressed" would
    // also pass if the row had ignored the input.
    EXPECT_TRUE(row->pressed());
    // Twelve steps of 12 pixels lift the finger by 144. The wait after each step runs the event
    // loop, so the list can follow before the next position is worked out.
    for (int step = 1; step <= 12; ++step) {
      if (input == PressableTestInput::mouse)
        QTest::mouseMove(row, onRow(step * 12), 16);
      else
        QTest::touchEvent(row, pressableTestTouchScreen()).move(0, onRow(step * 12), row);
      QTest::qWait(5);
    }
    // Rules out sliding off as the reason for the cancel. In a row 160 high the centre is about 80
    // from the top, so the list must have followed by about 65 of the 144 pixels for this to hold.
    EXPECT_TRUE(row->rect().contains(onRow(144)));
    if (input == PressableTestInput::mouse)
      QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, onRow(144), 16);
    else
      QTest::touchEvent(row, pressableTestTouchScreen()).release(0, onRow(144), row);
    QTest::qWait(50);
    EXPECT_FALSE(row->pressed());
    EXPECT_EQ(taps, 0);
    // The list must really have scrolled; otherwise the missing tap would say nothing about a
    // drag.
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
  }
}

// A page that paints its own colour, as the screens do, rather than filling
// from the palette.
class PaintedPage final : public QWidget {
 public:
  explicit PaintedPage(QColor colour) : _colour(colour) {}

 protected:
  // The temporary painter ends with the statement, as it must before the paint event returns.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _colour); }

 private:
  QColor _colour;
};

TEST_F(TouchKitTest, AClearedScrollAreaShowsItsPageAndKeepsTheKitsBar) {
  const QColor colour(0xC0, 0x20, 0xA0);
  struct Built {
    // The page is a member and a widget cannot be copied, so build() fills the struct in place.
    // The page owns the scroll area and deletes it.
    explicit Built(QColor colour) : page(colour) {}
    PaintedPage page;
    QScrollArea* area = nullptr;
  };
  const auto build = [](Built& built, bool cleared) {
    built.area = new QScrollArea(&built.page);
    built.area->setFrameShape(QFrame::NoFrame);
    built.area->setWidgetResizable(true);
    // Cleared before its content is set, as most screens do.
    if (cleared) clearScrollBackground(built.area);
    auto* content = new QWidget;
    // At 2000 against a visible height of 300 the content overflows, so the vertical bar is in use
    // in both areas.
    content->setMinimumHeight(2000);
    built.area->setWidget(content);
    built.area->setGeometry(0, 0, 200, 300);
    built.page.resize(200, 300);
    built.page.show();
  };
  Built plain(colour);
  Built cleared(colour);
  build(plain, false);
  build(cleared, true);
  QCoreApplication::processEvents();
  // The sample point (40, 40) lies in the viewport, well away from the bar at the right edge of
  // the 200 pixel page.
  const QImage before = plain.page.grab().toImage();
  const QImage after = cleared.page.grab().toImage();
  // The uncleared area is the control case. If it let the page's colour through as well, the next
  // check would pass without clearScrollBackground doing anything.
  ASSERT_NE(before.pixelColor(40, 40), colour) << "an area of its own fills its viewport";
  EXPECT_EQ(after.pixelColor(40, 40), colour) << "the viewport and its content let the page through";
  // A style sheet on the area would hand its bars to the style-sheet style.
  EXPECT_EQ(cleared.area->verticalScrollBar()->style(), plain.area->verticalScrollBar()->style())
      << "the kit's bar, as on an area of its own";
}

// Walks the focus through the controls with Tab and works each with a key, using Space, Return and
// Enter in turn so that all three are covered.
TEST_F(TouchKitTest, KeyboardReachesPressesAndNamesTheControls) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  QStringList pressed;
  auto* button = new TButton(QStringLiteral("Save"), [&] { pressed << "Save"; });
  auto* icon = new TIconButton(icons::search, QStringLiteral("Search"), [&] { pressed << "Search"; });
  bool switched = false;
  auto* toggle = new TSwitch(
      false, [&](bool v) { switched = v; }, QStringLiteral("Sync"));
  auto* chip = new TChip(QStringLiteral("Recent"), false, [&] { pressed << "Recent"; });
  // Has no handler and stands last in the layout, so it would be the next stop after the chip if
  // it took the focus.
  auto* disabled = new TButton(QStringLiteral("Never"), {});
  for (QWidget* w :
       {static_cast<QWidget*>(button), static_cast<QWidget*>(icon), static_cast<QWidget*>(toggle),
        static_cast<QWidget*>(chip), static_cast<QWidget*>(disabled)})
    layout->addWidget(w);
  page.show();
  QCoreApplication::processEvents();
  button->setFocus(Qt::TabFocusReason);
  QTest::keyClick(button, Qt::Key_Space);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), icon);
  QTest::keyClick(icon, Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), toggle);
  QTest::keyClick(toggle, Qt::Key_Space);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), chip);
  QTest::keyClick(chip, Qt::Key_Enter);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), disabled);
  // One entry for each control, in this order, also shows that no key press ran an action twice.
  EXPECT_EQ(pressed, (QStringList{"Save", "Search", "Recent"}));
  EXPECT_TRUE(switched);
  // The button draws just an icon, so its spoken name has to come from the text given beside it.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name), "Search");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Save");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name), "Sync");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->role(), QAccessible::CheckBox);
}

// --- Controls --------------------------------------------------------------------

TEST_F(TouchKitTest, BusyPrimaryIsGreyedAtFullStrengthAndRefusesTaps) {
  int taps = 0;
  // The handler is set although the button is busy: taps must be refused because of the busy
  // state, not for want of an action.
  TButton button(QStringLiteral("Send"), [&] { ++taps; }, {.icon = icons::send, .busy = true});
  Stage stage(&button, QSize(160, 44));
  PressableTestOnStack keep_stage(&button);
  const QImage image = stage.controlImage();
  const int left = int(button.boxRect().left());
  // Sampled 6 pixels inside the left edge at half height, away from the corners. A match with the
  // plain token colour shows that the busy button is not faded as a disabled one is.
  EXPECT_TRUE(near(stage.at(left + 6, 22), tokens().fillStrong));
  EXPECT_TRUE(containsColour(image, tokens().inkTertiary, 30));
  EXPECT_FALSE(containsColour(image, tokens().accent, 10));
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(80, 22));
  EXPECT_EQ(taps, 0);
  button.setBusy(false);
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(80, 22));
  // The handler was not set again, so it must have been kept while the button was busy.
  EXPECT_EQ(taps, 1);
  settle();
  // The box's left edge is asked for again instead of reusing the earlier value, so the sample
  // does not depend on the box keeping its width when the busy state ends.
  EXPECT_TRUE(near(stage.at(int(button.boxRect().left()) + 6, 22), tokens().accent, 12));
}

TEST_F(TouchKitTest, DisabledOutlineIsDrawnAtHalfStrength) {
  // Both buttons are made with new and left to their stages, which delete them with their windows,
  // so neither needs a PressableTestOnStack.
  auto* enabled = new TButton(QStringLiteral("Archive"), [] {}, {.variant = TButtonVariant::outline});
  auto* disabled = new TButton(QStringLiteral("Archive"), {}, {.variant = TButtonVariant::outline});
  Stage on(enabled, QSize(160, 44));
  Stage off(disabled, QSize(160, 44));
  // Same colours, but the whole button at half strength: the label's ink
  // never shows at full strength.
  EXPECT_TRUE(containsColour(on.controlImage(), tokens().ink, 6));
  EXPECT_FALSE(containsColour(off.controlImage(), tokens().ink, 40));
  // At half opacity over the canvas the ink turns into the even mix of the two, which is what must
  // be found in the picture.
  EXPECT_TRUE(containsColour(off.controlImage(), lerp(tokens().canvas, tokens().ink, 0.5), 24));
}

TEST_F(TouchKitTest, ButtonSizesFollowItsHeight) {
  struct Case {
    double height;
    double font;
  };
  // The heights 44 and 32 give the same font size, so the text does not go on shrinking with the
  // button.
  for (const Case& c : {Case{52, 16}, Case{48, 15}, Case{44, 14}, Case{32, 14}}) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(TButton::fontSizeFor(c.height, std::nullopt), c.font);
  }
  // A size given by the caller wins over the height, which alone would give 16.
  EXPECT_EQ(TButton::fontSizeFor(52, 12.5), 12.5);
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* wide = new TButton(QStringLiteral("Continue"), [] {}, {.expand = true});
  layout->addWidget(wide);
  column.resize(320, 200);
  column.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(wide->width(), 320);
  EXPECT_EQ(wide->boxRect().width(), 320);
}

TEST_F(TouchKitTest, SmallIconButtonTakesTapsAroundItsCentre) {
  int taps = 0;
  TIconButton button(icons::x, QStringLiteral("Close"), [&] { ++taps; },
                     {.size = 36, .iconSize = 16, .radius = 10});
  Stage stage(&button);
  PressableTestOnStack keep_stage(&button);
  EXPECT_EQ(button.size(), QSize(44, 44));
  // The drawn box of 36 starts at (44 - 36) / 2 = 4, so (1, 43) lies outside it, in the bottom
  // left corner of the target.
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(1, 43));
  EXPECT_EQ(taps, 1);
  button.setOnPressed({});
  EXPECT_EQ(button.iconColour(), tokens().inkFaint);
}

TEST_F(TouchKitTest, AvatarColourFallsBackToTheNameAndInitialsScale) {
  TAvatar named(QStringLiteral("Ada Lovelace"), 34);
  // The text has the form of a colour but "zz" is not hexadecimal, so the avatar must take the
  // colour it would have with none given.
  TAvatar badHex(QStringLiteral("Ada Lovelace"), 34, QStringLiteral("#12zz45"));
  TAvatar given(QStringLiteral("Ada Lovelace"), 48, QStringLiteral("#336699"));
  EXPECT_EQ(named.fillColour(), badHex.fillColour());
  EXPECT_EQ(given.fillColour(), QColor(0x336699));
  EXPECT_EQ(named.initials(), "AL");
  EXPECT_EQ(TAvatar::initialsSize(48), 18);
  EXPECT_EQ(TAvatar::initialsSize(34), 12);
  Stage stage(&given);
  PressableTestOnStack keep_stage(&given);
  // The point is 20 above the centre of the 48 pixel avatar, so it meets the fill and not the
  // initials.
  EXPECT_TRUE(near(stage.at(24, 4), QColor(0x336699), 8));
}

// A paper's "Summary | Comments · 12 | Highlights · 14" in a narrow pane:
// even thirds would cut the long labels, so each segment takes its own
// label's width and a share of the rest; a tap on a label picks its segment.
TEST_F(TouchKitTest, SegmentsTooNarrowForEvenThirdsKeepEveryLabelWhole) {
  enum class Section { summary, comments, highlights };
  QList<Section> chosen;
  TSegmented<Section> segments({{Section::summary, "Summary"},
                                {Section::comments, "Comments · 12"},
                                {Section::highlights, "Highlights · 14"}},
                               Section::summary, [&](Section v) { chosen << v; });
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(0, 0, 0, 0);
  segments.setParent(&page);
  layout->addWidget(&segments);
  const QuorvelTextStyle style = TSegmentedBase::labelStyle(QuorvelType::of(&segments));
  // The least width at which a label is whole: its text, measured in the control's own style, plus
  // the inset on both sides.
  const auto needed = [&](int i) {
    return textWidth(segments.accessibleItem(i).name, style) + 2 * TSegmentedBase::kLabelInset;
  };
  double total = 0;
  double widest = 0;
  for (int i = 0; i < 3; ++i) {
    total += needed(i);
    widest = std::max(widest, needed(i));
  }
  // Keeps the middle case honest. If the labels need, say, 60, 100 and 110, the total is 270 and
  // even thirds need 330. The widths tried are then 336, 276 and 216, and a third of 276 is 92,
  // too little for two of the labels.
  ASSERT_GT(widest * 3, total + 12) << "the labels differ enough for the case to mean something";
  const struct {
    const char* name;
    int width;
    bool fits;
  } cases[] = {{"even thirds", int(std::ceil(widest * 3)) + 6, true},
               {"between", int(std::ceil(total)) + 6, true},
               {"too narrow for any", int(total * 0.8), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page.resize(c.width, 60);
    page.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(segments.width(), c.width);
    // Carries the right edge from one segment to the next, so a gap or an overlap shows up at the
    // segment where it begins.
    double right = 0;
    for (int i = 0; i < 3; ++i) {
      const QRectF segment = segments.segmentRect(i);
      EXPECT_NEAR(segment.left(), right, 0.01) << "segment " << i << " follows the one before";
      right = segment.right();
      if (c.fits) {
        EXPECT_GE(segment.width() + 0.01, needed(i)) << "segment " << i;
      }
    }
    EXPECT_NEAR(right, c.width, 0.01) << "the segments fill the bar";
    chosen.clear();
    // Clicks the middle of each segment as it is laid out at this width, so the hit test must use
    // the same uneven rectangles as the drawing.
    for (int i = 0; i < 3; ++i) test::clickInWindow(&segments, segments.segmentRect(i).center().toPoint());
    EXPECT_EQ(chosen, (QList<Section>{Section::summary, Section::comments, Section::highlights}));
  }
  // The page was declared after the segments and is destroyed first. Still its child, the control
  // on the stack would be deleted with it.
  layout->removeWidget(&segments);
  segments.setParent(nullptr);
}

TEST_F(TouchKitTest, StatelessControlsReportAndWaitForTheirOwner) {
  QList<QString> chosen;
  TSegmented<QString> segments({{"list", "List"}, {"grid", "Grid"}}, "list", [&](QString v) { chosen << v; });
  bool asked = false;
  TSwitch toggle(
      false, [&](bool v) { asked = v; }, QStringLiteral("Wi-Fi only"));
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  segments.setParent(&page);
  toggle.setParent(&page);
  layout->addWidget(&segments);
  layout->addWidget(&toggle);
  page.resize(240, 120);
  page.show();
  QCoreApplication::processEvents();
  // The selected segment still reports its value.
  QTest::mouseClick(&segments, Qt::LeftButton, Qt::NoModifier, segments.segmentRect(0).center().toPoint());
  QTest::mouseClick(&segments, Qt::LeftButton, Qt::NoModifier, segments.segmentRect(1).center().toPoint());
  EXPECT_EQ(chosen, (QList<QString>{"list", "grid"}));
  // A click reports the value and leaves the selection alone; it is for the owner to set the new
  // one.
  EXPECT_EQ(segments.selectedIndex(), 0);
  QTest::mouseClick(&toggle, Qt::LeftButton);
  settle();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(toggle.value());
  // The click asked for true, but the value is still false, so the knob has to be at its off
  // position once any movement is over.
  EXPECT_EQ(toggle.knobLeft(), 2);
  toggle.setValue(true);
  settle();
  // After the owner sets the value the knob stands at 51 - 2 - 27 = 22, which is 20 to the right
  // of where it was.
  EXPECT_EQ(toggle.knobLeft(), 51 - 2 - 27);
  layout->removeWidget(&segments);
  layout->removeWidget(&toggle);
  segments.setParent(nullptr);
  toggle.setParent(nullptr);
}

TEST_F(TouchKitTest, CheckRowWithoutHandlerIgnoresTaps) {
  int changes = 0;
  TCheckRow live(QStringLiteral("Read"), false, [&](bool) { ++changes; });
  TCheckRow inert(QStringLiteral("Read"), true, {});
  // Each guard follows its own stage, so on the way out each row leaves its window before that
  // window is deleted.
  Stage a(&live, QSize(200, 44));
  PressableTestOnStack keep_a(&live);
  Stage b(&inert, QSize(200, 44));
  PressableTestOnStack keep_b(&inert);
  QTest::mouseClick(&live, Qt::LeftButton, Qt::NoModifier, QPoint(150, 22));
  QTest::mouseClick(&inert, Qt::LeftButton, Qt::NoModifier, QPoint(150, 22));
  EXPECT_EQ(changes, 1);
  // The row without a handler started checked and was clicked. The accent colour in its box shows
  // that the click did not clear it.
  EXPECT_TRUE(near(b.at(4, 14), tokens().accent, 10));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&inert)->state().checked);
}

}  // namespace
}  // namespace quorvel::test
