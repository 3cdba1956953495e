/*
 * Runs a table of input events against a control that counts its presses. Each case is tried with
 * the control open and closed: open must give the count in the table, closed must give 0. Events
 * are sent straight to the widget, so no window focus or real pointer is involved.
 */
#include "desktop/widgets/d_pressable.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>

#include "design/kit_test_support.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Stands in for a real control: pressed() counts calls and the open flag decides what pressable()
// answers.
class CountingPressable final : public DPressable {
 public:
  int presses = 0;
  bool open = true;

 protected:
  void pressed() override { ++presses; }
  [[nodiscard]] bool pressable() const override { return open; }
};

// Sends a release with no press before it, which is enough because DPressable acts on the release
// alone. The held buttons are NoButton, since the button is already up by then.
void release(QWidget* widget, QPoint at, Qt::MouseButton button) {
  QMouseEvent event(QEvent::MouseButtonRelease, QPointF(at), widget->mapToGlobal(QPointF(at)), button,
                    Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void keyDown(QWidget* widget, int key, bool autoRepeat) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
  QApplication::sendEvent(widget, &event);
}

struct PressCase {
  // Becomes the end of the test's name, so it must be unique and hold no spaces or punctuation.
  const char* name;
  std::function<void(QWidget*)> act;
  int pressesWhenOpen;
};

class DPressableTest : public test::KitTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(DPressableTest, RunsOncePerPressAndNeverWhileClosed) {
  for (const bool open : {true, false}) {
    // A new control for each pass starts the count at 0, so presses from the open pass can't leak
    // into the closed one.
    CountingPressable control;
    // The cases rely on this size: (20, 12) is inside the control and (60, 12) is past its right
    // edge.
    control.resize(40, 24);
    control.open = open;
    GetParam().act(&control);
    EXPECT_EQ(control.presses, open ? GetParam().pressesWhenOpen : 0) << (open ? "open" : "closed");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, DPressableTest,
    ::testing::Values(
        PressCase{"LeftReleaseInside", [](QWidget* w) { release(w, QPoint(20, 12), Qt::LeftButton); }, 1},
        PressCase{"LeftReleaseDraggedOff", [](QWidget* w) { release(w, QPoint(60, 12), Qt::LeftButton); }, 0},
        PressCase{"RightRelease", [](QWidget* w) { release(w, QPoint(20, 12), Qt::RightButton); }, 0},
        PressCase{"Return", [](QWidget* w) { keyDown(w, Qt::Key_Return, false); }, 1},
        PressCase{"Enter", [](QWidget* w) { keyDown(w, Qt::Key_Enter, false); }, 1},
        PressCase{"Space", [](QWidget* w) { keyDown(w, Qt::Key_Space, false); }, 1},
        PressCase{"HeldSpaceRepeats", [](QWidget* w) { keyDown(w, Qt::Key_Space, true); }, 0},
        PressCase{"OtherKey", [](QWidget* w) { keyDown(w, Qt::Key_A, false); }, 0},
        PressCase{"AccessiblePress",
                  [](QWidget* w) {
                    // The cast is needed because the case receives a plain QWidget, which has no
                    // doAccessibleAction. The virtual call still reaches DPressable's override.
                    static_cast<KitWidget*>(w)->doAccessibleAction(QAccessibleActionInterface::pressAction());
                  },
                  1},
        PressCase{"AccessibleOtherAction",
                  [](QWidget* w) {
                    static_cast<KitWidget*>(w)->doAccessibleAction(
                        QAccessibleActionInterface::toggleAction());
                  },
                  0}),
    [](const ::testing::TestParamInfo<PressCase>& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace quorvel
