#pragma once

#include <functional>

// Helpers for tests of the design system and the kit: the shipped assets and
// fonts, a fake animation clock, a theme in force, offscreen renders written
// to the build's screens folder, and synthetic pointer and key input.

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

#include "design/frame_clock.h"
#include "design/quorvel_theme.h"
#include "fake_clock.h"

class QPointingDevice;
class QWidget;
class QEvent;

namespace quorvel::test {

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts the desktop theme of the brightness (and appearance) in force.
  void useTheme(Brightness brightness, const QuorvelAppearance& appearance = {});
  // Moves the animation clock on and lets repaints run.
  void advance(Millis by);
  // Lets every animation finish.
  void settle() { advance(Millis(1000)); }
  const QuorvelTokens& tokens() const;

  FakeClock clock;
};

// The kit's fonts, assets, theme and animation clock for a fixture that is
// not itself a KitTest (one that derives from another fixture): held as a
// member, set up and torn down by the fixture.
struct KitSetup final : KitTest {
  void TestBody() override {}
  using KitTest::advance;
  using KitTest::settle;
  using KitTest::SetUp;
  using KitTest::TearDown;
};

// Registers the shipped faces again when it goes, however the test that took
// them away (QFontDatabase::removeAllApplicationFonts) ends: registerQuorvelFonts
// registers each file once a run, so without this the tests after it would
// draw with whatever faces the system has. Takes the assets folder and its
// font files when it is made, and puts that folder back too.
class ShippedFontsRestorer {
 public:
  ShippedFontsRestorer();
  ~ShippedFontsRestorer();
  ShippedFontsRestorer(const ShippedFontsRestorer&) = delete;
  ShippedFontsRestorer& operator=(const ShippedFontsRestorer&) = delete;

 private:
  QString _assets;
  QStringList _files;
};

// A shown window filled with `canvas` that holds one control 10 pixels in
// from its edges, so renders show what the control paints over the page (and
// around it, such as focus rings). The control takes `size`, or its size hint.
class Stage {
 public:
  explicit Stage(QWidget* control, QSize size = QSize());
  ~Stage();
  [[nodiscard]] QWidget* window() const { return _window; }
  // The colour at a point in the control's coordinates.
  [[nodiscard]] QColor at(QPoint point) const;
  [[nodiscard]] QColor at(int x, int y) const { return at(QPoint(x, y)); }
  [[nodiscard]] QImage image() const;
  // The image of the control's own area.
  [[nodiscard]] QImage controlImage() const;
  static constexpr int kInset = 10;

 private:
  QWidget* _window;
  QWidget* _control;
};

// True when some pixel of the image is within `tolerance` of the colour.
bool containsColour(const QImage& image, const QColor& colour, int tolerance = 6);

// Renders the widget offscreen.
QImage render(QWidget* widget);
// The colour of one pixel of the widget's render, in logical coordinates.
QColor pixelAt(QWidget* widget, QPoint point);
// Writes the render as PNG into the build's screens folder (or the folder in
// the environment variable QUORVEL_SCREENS_DIR); answers the path.
QString saveScreen(QWidget* widget, const QString& name);

// Pointer and keyboard input delivered straight to the widget.
void hover(QWidget* widget, QPoint at = QPoint(-1, -1));
void unhover(QWidget* widget);
void press(QWidget* widget, QPoint at = QPoint(-1, -1));
void release(QWidget* widget, QPoint at = QPoint(-1, -1));
void click(QWidget* widget, QPoint at = QPoint(-1, -1));
void key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false);
// Input as a hand gives it: sent to the widget's top-level window at the
// point (in the widget's coordinates; its centre by default), so Qt finds
// what lies under that point as it does for real input, and a widget that
// covers the target or hides it from hit testing takes or loses the event.
enum class Hand { mouse, finger };
void clickInWindow(QWidget* widget, QPoint at = QPoint(-1, -1));
// The pointer moved to the point through the window, so Qt tells whatever
// it leaves and enters, as a moving hand does.
void hoverInWindow(QWidget* widget, QPoint at = QPoint(-1, -1));
// Presses at `from`, moves to `to` in `steps` steps (a frame apart) and lifts.
void dragInWindow(QWidget* widget, QPoint from, QPoint to, Hand hand = Hand::mouse, int steps = 12);
// The touch screen the window helpers use.
QPointingDevice* touchScreenForTests();
// Sends the event (a tablet event, say) to the widget's top-level window,
// which finds its receiver by position; the event's position is in the
// window's coordinates.
void sendToWindow(QWidget* widget, QEvent* event);
// Gives the widget focus as keyboard navigation would (focus ring shown).
void keyboardFocus(QWidget* widget);
// A key pressed on the keyboard: it goes to the window of `inWindow` (made
// the active window first), which hands it to its focus widget and its
// shortcuts, as a user's key does.
void windowKey(QWidget* inWindow, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Text typed on the keyboard, one key a character, through the window as
// windowKey's keys are (Latin-1 text).
void typeInWindow(QWidget* inWindow, const QString& text);
// Tab pressed at the window until `reached` holds for the focus widget or
// `most` presses went by; the focus widget then, or null.
QWidget* tabUntil(QWidget* inWindow, const std::function<bool(QWidget*)>& reached, int most = 80,
                  bool backwards = false);

// True when the two colours differ by at most `tolerance` in every channel.
bool near(const QColor& a, const QColor& b, int tolerance = 2);

// The painted parts a widget reports to assistive technology, one text each:
// "<name>" followed by " [selected]", " [focused]" and " [disabled]" as they hold.
QStringList accessibleParts(QWidget* widget);
// Presses the painted part at the index through its accessible action.
void pressAccessiblePart(QWidget* widget, int index);
// The first node under the widget's node, walking the accessibility tree as
// assistive technology does, with that role and name; null when none.
QAccessibleInterface* findAccessible(QWidget* root, QAccessible::Role role, const QString& name);
// Runs the node's action of that name; false when the node does not offer it.
// The operable nodes under `root` that assistive technology hears without a
// name (or with Qt's bare "Cell"), each as its role and object: empty when
// every control says what it is.
QStringList unnamedControls(QWidget* root);

// What assistive technology was told while it lives: Qt's accessibility
// events and the kit's announcements, each with the name the node had
// then. One at a time.
class AccessibleEventLog {
 public:
  AccessibleEventLog();
  ~AccessibleEventLog();
  AccessibleEventLog(const AccessibleEventLog&) = delete;
  AccessibleEventLog& operator=(const AccessibleEventLog&) = delete;
  // The names the nodes had in events of this type, in order.
  [[nodiscard]] QStringList names(QAccessible::Event type) const;
  void clear();
};
bool runAccessibleAction(QAccessibleInterface* node, const QString& action);
// The colour `top` at `alpha` painted over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom);

}  // namespace quorvel::test

// Prints QColors in failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QColor& colour, std::ostream* os);
std::ostream& operator<<(std::ostream& os, const QColor& colour);
QT_END_NAMESPACE
