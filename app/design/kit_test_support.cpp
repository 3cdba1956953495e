/*
 * Puts the process-wide state that kit widgets draw with in place, grabs widgets as images, and
 * feeds them input by two routes. Events sent straight to a widget reach it whatever covers it,
 * while the window helpers go through the top-level QWindow, so Qt does the hit testing and focus
 * delivery. The accessibility helpers walk the QAccessible tree, and the event log gathers what is
 * reported in one list for the whole process. Theme, clock, assets folder and keyboard-navigation
 * flag outlive a single test, so each set-up has to put them in a known state.
 */
#include "design/kit_test_support.h"
#include "design/kit_test_assets.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <ostream>

#include "design/assets.h"
#include "design/focus_highlight.h"
#include "design/kit_widget.h"

namespace quorvel::test {

// The folder is set first, so both registrations run with it already in place.
void useTestAssets() {
  setAssetsDirectory(QStringLiteral(QUORVEL_TEST_ASSETS_DIR));
  registerQuorvelFonts();
  registerFontLicences();
}

// Must be made before the test moves the folder or removes fonts; otherwise the changed state is
// what gets restored.
ShippedFontsRestorer::ShippedFontsRestorer() : _assets(assetsDirectory()), _files(shippedFontFiles()) {}

ShippedFontsRestorer::~ShippedFontsRestorer() {
  setAssetsDirectory(_assets);
  // In the order of their paths, as the start registers them.
  QFontDatabase::removeAllApplicationFonts();
  // The font database was emptied just above, so a file that was still registered when the test
  // ended is not added twice.
  for (const QString& file : std::as_const(_files)) QFontDatabase::addApplicationFont(file);
}

// Sets every switch outright instead of assuming a default, because an earlier test may have left
// reduced motion or keyboard navigation on.
void KitTest::SetUp() {
  useTestAssets();
  FrameClock::instance().setClock(&clock);
  FrameClock::instance().setReducedMotion(false);
  setKeyboardNavigation(false);
  useTheme(Brightness::light);
}

void KitTest::TearDown() {
  // The frame clock was given the address of this fixture's own member, so it has to be detached
  // before the fixture is destroyed.
  FrameClock::instance().setClock(nullptr);
  applyApplicationTheme(nullptr);
}

void KitTest::useTheme(Brightness brightness, const QuorvelAppearance& appearance) {
  applyApplicationTheme(buildDesktopTheme(brightness, appearance));
}

// The clock jumps the whole distance at once and events run once afterwards, so frames in between
// are not drawn. A test that needs a midpoint calls this in smaller steps.
void KitTest::advance(Millis by) {
  clock.advance(by);
  QCoreApplication::processEvents();
}

// Needs a theme in force, which holds from SetUp until TearDown applies null.
const QuorvelTokens& KitTest::tokens() const { return QuorvelTheme::application()->tokens; }

// Works on a widget that was never shown, which is why polishing and layout are forced before the
// grab. A size with either side at zero is replaced by the size hint, and the widget keeps that
// new size afterwards.
QImage render(QWidget* widget) {
  widget->ensurePolished();
  if (widget->layout()) widget->layout()->activate();
  if (widget->size().isEmpty()) widget->resize(widget->sizeHint());
  return widget->grab().toImage();
}

QColor pixelAt(QWidget* widget, QPoint point) {
  const QImage image = render(widget);
  // The grab is in device pixels: at a ratio of 1.5 the logical point (10, 4) reads pixel (15, 6).
  // Each call renders the whole widget again, so reading many points is cheaper from one render().
  const double ratio = image.devicePixelRatio();
  return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

QString saveScreen(QWidget* widget, const QString& name) {
  // QUORVEL_SCREENS_DIR sends them elsewhere, for looking at one set apart.
  const QString dir = qEnvironmentVariable("QUORVEL_SCREENS_DIR", QStringLiteral(QUORVEL_TEST_SCREENS_DIR));
  // QImage::save creates no folders, so a missing one has to be made first.
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  // A page just shown may still have its layout pass queued; the picture
  // should show what the next frame draws.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  render(widget).save(path);
  return path;
}

Stage::Stage(QWidget* control, QSize size) : _window(new QWidget), _control(control) {
  _window->setAutoFillBackground(true);
  // The window becomes the control's parent and deletes it in the destructor, so the control must
  // be created with new and not deleted by the test afterwards.
  control->setParent(_window);
  control->ensurePolished();
  QSize controlSize = size.isValid() ? size : control->sizeHint();
  // A plain widget with no layout has an invalid size hint. It gets 100 by 30, which makes the
  // window 120 by 50 with the inset on both sides.
  if (!controlSize.isValid()) controlSize = QSize(100, 30);
  // Wrapping content needs a height that fits the chosen width; a size the test passed in is kept
  // as it is.
  if (control->hasHeightForWidth() && !size.isValid())
    controlSize.setHeight(control->heightForWidth(controlSize.width()));
  control->setGeometry(QRect(QPoint(kInset, kInset), controlSize));
  _window->resize(controlSize + QSize(2 * kInset, 2 * kInset));
  // setParent hides a control that was already visible, so it is shown explicitly.
  control->show();
  _window->show();
  QCoreApplication::processEvents();
}

Stage::~Stage() { delete _window; }

QImage Stage::image() const {
  _window->ensurePolished();
  return _window->grab().toImage();
}

QImage Stage::controlImage() const { return image().copy(QRect(_control->geometry())); }

// Shifts by the control's position, then scales: (3, 4) is window point (13, 14), and pixel (26,
// 28) at a ratio of 2. Negative coordinates down to the inset read the margin, where a focus ring
// shows.
QColor Stage::at(QPoint point) const {
  const QImage frame = image();
  const double ratio = frame.devicePixelRatio();
  const QPoint p = point + _control->pos();
  return frame.pixelColor(int(p.x() * ratio), int(p.y() * ratio));
}

// Alpha counts as well as the three colours, because near() compares all four channels. The scan
// stops at the first match.
bool containsColour(const QImage& image, const QColor& colour, int tolerance) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (near(image.pixelColor(x, y), colour, tolerance)) return true;
  return false;
}

namespace {
// A negative x stands for the centre, which is what the helpers' default of (-1, -1) relies on.
// Only x is tested, so (0, -5) is used as given.
QPointF pointIn(QWidget* widget, QPoint at) {
  return at.x() < 0 ? QPointF(widget->rect().center()) : QPointF(at);
}
}  // namespace

void hover(QWidget* widget, QPoint at) {
  const QPointF p = pointIn(widget, at);
  QEnterEvent enter(p, widget->mapToGlobal(p), widget->mapToGlobal(p));
  QApplication::sendEvent(widget, &enter);
  // Qt hands a move without buttons to the widget's handler only when the widget tracks the mouse;
  // the enter event before it arrives either way.
  QMouseEvent move(QEvent::MouseMove, p, widget->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

void unhover(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(widget, &leave);
}

void press(QWidget* widget, QPoint at) {
  const QPointF p = pointIn(widget, at);
  // Pointer use ends keyboard navigation, so focus gained through this press is not treated as
  // keyboard focus.
  setKeyboardNavigation(false);
  QMouseEvent event(QEvent::MouseButtonPress, p, widget->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void release(QWidget* widget, QPoint at) {
  const QPointF p = pointIn(widget, at);
  // The button list is the state after the event, so it is empty here while the press reports the
  // left button in both places.
  QMouseEvent event(QEvent::MouseButtonRelease, p, widget->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// The press may delete the widget, as when a popup closes itself, so the release is sent only if
// it still exists.
void click(QWidget* widget, QPoint at) {
  QPointer<QWidget> target(widget);
  press(widget, at);
  if (target) release(widget, at);
}

// The events carry no text and bypass the window's shortcuts, so this suits arrows, Enter or
// Escape; letters for an input field go through typeInWindow.
void key(QWidget* widget, int keyCode, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  setKeyboardNavigation(true);
  QPointer<QWidget> target(widget);
  QKeyEvent down(QEvent::KeyPress, keyCode, modifiers, QString(), autoRepeat);
  QApplication::sendEvent(widget, &down);
  if (!target) return;  // the key closed what it was sent to
  QKeyEvent up(QEvent::KeyRelease, keyCode, modifiers, QString(), autoRepeat);
  QApplication::sendEvent(widget, &up);
}

void windowKey(QWidget* inWindow, int keyCode, Qt::KeyboardModifiers modifiers) {
  setKeyboardNavigation(true);
  QWidget* top = inWindow->window();
  // Qt routes keys to the focus widget and shortcuts of the active window, so another window left
  // active would interfere.
  if (QApplication::activeWindow() != top) QApplication::setActiveWindow(top);
  QWindow* handle = top->windowHandle();
  // A window that was never shown may have no native handle, and then no key is sent; show it
  // first.
  if (!handle) return;
  QTest::keyClick(handle, static_cast<Qt::Key>(keyCode), modifiers);
  QCoreApplication::processEvents();
}

// Leaves the keyboard-navigation flag as it was, unlike windowKey, and processes events once after
// the last character.
void typeInWindow(QWidget* inWindow, const QString& text) {
  QWidget* top = inWindow->window();
  if (QApplication::activeWindow() != top) QApplication::setActiveWindow(top);
  QWindow* handle = top->windowHandle();
  if (!handle) return;
  for (const QChar c : text) QTest::keyClick(handle, c.toLatin1());
  QCoreApplication::processEvents();
}

// A Tab is pressed before the first check, so a widget that already has focus is matched only if
// focus comes back to it. The window is held in a QPointer because a key may close it, which ends
// the loop with null.
QWidget* tabUntil(QWidget* inWindow, const std::function<bool(QWidget*)>& reached, int most, bool backwards) {
  QPointer<QWidget> top(inWindow->window());
  for (int step = 0; step < most && top; ++step) {
    windowKey(top, backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QWidget* focus = QApplication::focusWidget();
    if (focus && reached(focus)) return focus;
  }
  return nullptr;
}

// The flag is set before the focus moves so it is already on when the widget handles its focus
// event. The window is shown and activated first, since a widget in a hidden or inactive window
// does not get focus at once.
void keyboardFocus(QWidget* widget) {
  setKeyboardNavigation(true);
  if (!widget->window()->isVisible()) widget->window()->show();
  QApplication::setActiveWindow(widget->window());
  widget->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
}

bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Mixes each channel by the top colour's alpha: black at 0.25 over white gives 0.75. The result is
// opaque, and the alpha of the bottom colour is not read.
QColor over(const QColor& top, const QColor& bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                          float(top.greenF() * a + bottom.greenF() * (1 - a)),
                          float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

namespace {
// The parts come after the widget's child widgets among its accessible children.
QList<QAccessibleInterface*> partsOf(QWidget* widget) {
  QList<QAccessibleInterface*> parts;
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
  if (node == nullptr) return parts;
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    // A child widget's node has a QObject behind it and a painted part has none. With two child
    // widgets ahead of three parts, index 0 of this list is accessible child 2.
    if (child != nullptr && child->object() == nullptr) parts.append(child);
  }
  return parts;
}
}  // namespace

namespace {

// The window and the point in it for a point of the widget; fails the test
// when the point lies outside the window (nothing a hand could reach).
QWindow* windowPoint(QWidget* widget, QPoint at, QPoint& inWindow) {
  QWidget* top = widget->window();
  // Asking for winId creates the native window, without which there would be no handle to send
  // input to.
  if (!top->windowHandle()) top->winId();
  inWindow = widget->mapTo(top, at.x() < 0 ? widget->rect().center() : at);
  // EXPECT records the failure without stopping, so the caller still sends its input at this
  // point.
  EXPECT_TRUE(top->rect().contains(inWindow))
      << "the point " << inWindow.x() << "," << inWindow.y() << " is outside the window";
  return top->windowHandle();
}

}  // namespace

// Created once and shared, so the press, moves and release of a finger drag all come from the same
// device.
QPointingDevice* touchScreenForTests() {
  static QPointingDevice* screen = QTest::createTouchDevice();
  return screen;
}

void clickInWindow(QWidget* widget, QPoint at) {
  QPoint point;
  QWindow* window = windowPoint(widget, at, point);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point);
  QCoreApplication::processEvents();
}

void hoverInWindow(QWidget* widget, QPoint at) {
  QPoint point;
  QWindow* window = windowPoint(widget, at, point);
  // Qt drops a move to where the pointer already is, and an earlier test's
  // window may have left it at this very point of the screen: it arrives
  // from the next pixel.
  QTest::mouseMove(window, point + QPoint(point.x() > 0 ? -1 : 1, 0));
  QTest::mouseMove(window, point);
  QCoreApplication::processEvents();
}

void dragInWindow(QWidget* widget, QPoint from, QPoint to, Hand hand, int steps) {
  QPoint start;
  QWindow* window = windowPoint(widget, from, start);
  // Only the start is checked against the window, so a drag may end beyond its edge.
  const QPoint end = start + (to - from);
  // Multiplying before dividing makes the last step land exactly on the end: over 100 pixels in 12
  // steps, step 1 is at 8 and step 12 at 100.
  const auto along = [&](int step) { return start + (end - start) * step / steps; };
  if (hand == Hand::mouse) {
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
  } else {
    // The temporary touch sequence sends its event when it is destroyed at the end of the
    // statement, so each touch call here delivers one event. Point id 0 ties them into one finger.
    QTest::touchEvent(window, touchScreenForTests()).press(0, start, window);
  }
  for (int step = 1; step <= steps; ++step) {
    // Scrollers read the pace of the drag from the events' times.
    QTest::qWait(5);
    if (hand == Hand::mouse) {
      QTest::mouseMove(window, along(step), 16);
    } else {
      QTest::touchEvent(window, touchScreenForTests()).move(0, along(step), window);
    }
  }
  if (hand == Hand::mouse) {
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end, 16);
  } else {
    QTest::touchEvent(window, touchScreenForTests()).release(0, end, window);
  }
  QCoreApplication::processEvents();
}

void sendToWindow(QWidget* widget, QEvent* event) {
  QWidget* top = widget->window();
  if (!top->windowHandle()) top->winId();
  QCoreApplication::sendEvent(top->windowHandle(), event);
}

QStringList accessibleParts(QWidget* widget) {
  QStringList texts;
  for (QAccessibleInterface* part : partsOf(widget)) {
    QString text = part->text(QAccessible::Name);
    const QAccessible::State state = part->state();
    if (state.selected) text += QStringLiteral(" [selected]");
    if (state.focused) text += QStringLiteral(" [focused]");
    if (state.disabled) text += QStringLiteral(" [disabled]");
    texts.append(text);
  }
  return texts;
}

// Counts parts as accessibleParts lists them. An index out of range, or a part without actions,
// does nothing, so the test has to check the effect.
void pressAccessiblePart(QWidget* widget, int index) {
  const auto parts = partsOf(widget);
  if (index < 0 || index >= parts.size()) return;
  if (QAccessibleActionInterface* action = parts.at(index)->actionInterface()) {
    action->doAction(QAccessibleActionInterface::pressAction());
  }
}

namespace {
// Goes depth first and tests a node before its children, so an outer match wins over one nested in
// it. The depth limit also ends the walk in a tree that loops back on itself.
QAccessibleInterface* findUnder(QAccessibleInterface* node, QAccessible::Role role, const QString& name,
                                int depth) {
  if (node == nullptr || depth > 64) return nullptr;
  if (node->role() == role && node->text(QAccessible::Name) == name) return node;
  for (int i = 0; i < node->childCount(); ++i) {
    if (QAccessibleInterface* found = findUnder(node->child(i), role, name, depth + 1)) return found;
  }
  return nullptr;
}
}  // namespace

QAccessibleInterface* findAccessible(QWidget* root, QAccessible::Role role, const QString& name) {
  return findUnder(QAccessible::queryAccessibleInterface(root), role, name, 0);
}

namespace {
void collectUnnamed(QAccessibleInterface* node, QStringList& out, int depth) {
  // An invisible node ends the walk for its whole subtree, so controls on a hidden page are not
  // reported.
  if (node == nullptr || depth > 64 || node->state().invisible) return;
  static const QList<QAccessible::Role> operable = {
      QAccessible::PushButton, QAccessible::Button,   QAccessible::CheckBox,     QAccessible::RadioButton,
      QAccessible::ButtonMenu, QAccessible::ComboBox, QAccessible::EditableText, QAccessible::Link,
      QAccessible::Slider,     QAccessible::SpinBox,  QAccessible::PageTab,      QAccessible::Cell};
  const QString name = node->text(QAccessible::Name).trimmed();
  if (operable.contains(node->role()) && (name.isEmpty() || name == u"Cell")) {
    QString where;
    // Painted parts have no object, so their entry shows the role with nothing after "at".
    if (QObject* object = node->object())
      where = object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                             : object->objectName();
    out << QStringLiteral("role %1 at %2").arg(int(node->role())).arg(where);
  }
  for (int i = 0; i < node->childCount(); ++i) collectUnnamed(node->child(i), out, depth + 1);
}
}  // namespace

namespace {
struct LoggedEvent {
  QAccessible::Event type;
  QString name;
};
// The handlers Qt and the kit call are plain functions with no log instance to reach, so the
// events live in one shared list.
QList<LoggedEvent>& loggedEvents() {
  static QList<LoggedEvent> events;
  return events;
}
QAccessible::UpdateHandler previousHandler = nullptr;
void logAccessibleEvent(QAccessibleEvent* event) {
  QAccessibleInterface* node = event->accessibleInterface();
  // The name is copied as text at once; the node may be renamed or gone by the time a test reads
  // the log.
  loggedEvents().append({event->type(), node ? node->text(QAccessible::Name) : QString()});
}
}  // namespace

namespace {
void logAnnouncement(QWidget* widget) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
  // Announcements are filed as NameChanged, so names(QAccessible::NameChanged) returns them mixed
  // with Qt's own events of that type.
  loggedEvents().append({QAccessible::NameChanged, node ? node->text(QAccessible::Name) : QString()});
}
}  // namespace

// A second log made while one lives would empty the shared list and save logAccessibleEvent itself
// as the handler to go back to.
AccessibleEventLog::AccessibleEventLog() {
  loggedEvents().clear();
  // Offscreen the accessibility layer stays off, so Qt passes no event on;
  // live regions are heard through the kit's announcement listener.
  previousHandler = QAccessible::installUpdateHandler(logAccessibleEvent);
  setAccessibleAnnouncementListener(logAnnouncement);
}

AccessibleEventLog::~AccessibleEventLog() {
  QAccessible::installUpdateHandler(previousHandler);
  // The listener goes back to none, not to one that was set before the log.
  setAccessibleAnnouncementListener(nullptr);
  loggedEvents().clear();
}

QStringList AccessibleEventLog::names(QAccessible::Event type) const {
  QStringList out;
  for (const LoggedEvent& event : loggedEvents())
    if (event.type == type) out << event.name;
  return out;
}

void AccessibleEventLog::clear() { loggedEvents().clear(); }

QStringList unnamedControls(QWidget* root) {
  QStringList out;
  collectUnnamed(QAccessible::queryAccessibleInterface(root), out, 0);
  return out;
}

// doAction reports no result, so the offered names are checked first. A null node, or one without
// actions, also gives false.
bool runAccessibleAction(QAccessibleInterface* node, const QString& action) {
  QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
  if (actions == nullptr || !actions->actionNames().contains(action)) return false;
  actions->doAction(action);
  return true;
}

}  // namespace quorvel::test

// GoogleTest finds these printers by argument-dependent lookup, so they have to sit in QColor's
// own namespace, which these macros open when Qt is built with one.
QT_BEGIN_NAMESPACE
void PrintTo(const QColor& colour, std::ostream* os) { *os << colour.name(QColor::HexArgb).toStdString(); }
std::ostream& operator<<(std::ostream& os, const QColor& colour) {
  // The alpha comes first, as in #ff9b2c2c, so two colours that differ only in alpha print
  // differently.
  return os << colour.name(QColor::HexArgb).toStdString();
}
QT_END_NAMESPACE
