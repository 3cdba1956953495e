// The launch page over a real boot controller, the title strip and close
// request it stands under, and the boot root view over the real desktop
// platform on an offscreen window.

#include "desktop/pages/launch/launch_page.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <stdexcept>

#include "design/kit_test_support.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/shell/native_title_strip.h"
#include "desktop/shell/window_chrome.h"
#include "desktop/shell/window_close_request.h"
#include "launch/launch_app.h"
#include "state/boot_controller.h"
#include "test_support.h"
#include "widgets/boot_recovery.h"
#include "widgets/display.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

// Centring checks measure against half this width, x = 560, and vertical ones against the page's
// own height.
constexpr QSize kWindow(1120, 720);

// Each test gets its own controller, owned by the fixture, so it outlives the pages that the tests
// hold as locals. A page keeps a reference to the controller and must not outlast it. The tests
// drive a page by writing the controller's fields and then emitting changed().
class LaunchPageTest : public test::KitTest {
 protected:
  // The restart operation counts its runs, as the launch's start would run.
  BootController boot{QStringLiteral("Windows secure storage"), [this]() -> QCoro::Task<> {
                        ++restarts;
                        co_return;
                      }};
  // Zero until a retry runs the operation above, so a test can tell one run from none or from two.
  int restarts = 0;

  // The label defaults to "windows" so that the version line reads the same on whichever system
  // runs the tests; std::nullopt lets the page pick its own. Events are processed before returning
  // because the show and layout events must be delivered before visibility and geometry can be
  // checked.
  std::unique_ptr<LaunchPage> shownPage(std::optional<QString> label = QStringLiteral("windows")) {
    auto page = std::make_unique<LaunchPage>(boot, label);
    page->resize(kWindow);
    page->show();
    QCoreApplication::processEvents();
    return page;
  }

  // Puts the controller in the state of a failed first phase. The fields are plain data that tell
  // nobody of a change, so all three are set before the one signal; a page refreshing earlier
  // would see a title without its message.
  void fail(const QString& title, const QString& message) {
    boot.errorTitle = title;
    boot.message = message;
    boot.preparing = false;
    emit boot.changed();
  }
};

// An empty progress means "not known" and is different from 0. The test goes through both changes,
// unknown to known and back, because the two bars must swap each way.
TEST_F(LaunchPageTest, ShowsAnIndeterminateBarUntilProgressIsKnownThenTheValue) {
  auto page = shownPage();
  EXPECT_TRUE(page->indeterminateBar()->isVisible());
  EXPECT_TRUE(page->indeterminateBar()->animating());
  EXPECT_FALSE(page->progressBar()->isVisible());
  EXPECT_FALSE(page->recovery()->isVisible());
  EXPECT_EQ(page->messageLabel()->text(), "Opening your offline library");

  // Progress and message are separate fields that the page does not derive from each other, so the
  // test keeps them in step by hand: 1 of 4 is 0.25.
  boot.progress = 0.25;
  boot.message = BootController::sending(1, 4);
  emit boot.changed();
  EXPECT_FALSE(page->indeterminateBar()->isVisible());
  EXPECT_FALSE(page->indeterminateBar()->animating()) << "a hidden bar stops its animation";
  ASSERT_TRUE(page->progressBar()->isVisible());
  EXPECT_DOUBLE_EQ(page->progressBar()->value(), 0.25);
  EXPECT_EQ(page->messageLabel()->text(), "Sending 4 changes made offline · 1 of 4");
  EXPECT_EQ(page->progressBar()->size(), QSize(220, 4));

  // Dropping the value, not setting it to 0, is what brings the indeterminate bar back.
  boot.progress.reset();
  emit boot.changed();
  EXPECT_TRUE(page->indeterminateBar()->isVisible());
  EXPECT_FALSE(page->progressBar()->isVisible());
}

TEST_F(LaunchPageTest, TheMessageIsALiveRegionThatFollowsTheController) {
  auto page = shownPage();
  // A status role is what screen readers announce on change without focus.
  EXPECT_EQ(page->messageLabel()->accessibleRole(), QAccessible::StatusBar);
  // The message is written to the controller only. The label's text and its accessible name must
  // both follow, since a screen reader gets the second one.
  boot.message = QStringLiteral("Reading this computer’s key from the Windows secure storage");
  emit boot.changed();
  EXPECT_EQ(page->messageLabel()->text(), boot.message);
  EXPECT_EQ(page->messageLabel()->accessibleFallbackName(), boot.message);
}

TEST_F(LaunchPageTest, TheMessageWrapsWithinFortyFourDigitsCentred) {
  auto page = shownPage();
  boot.message = QStringLiteral(
      "Unlock this device and its key store, and check that there is free storage. Then try again. If it "
      "still fails, restart Quorvel or contact support. Your saved research stays protected.");
  // The refresh sets the new text, and the layout that gives the label its new height comes with
  // the events processed next, so both must run before the label is measured.
  emit boot.changed();
  QCoreApplication::processEvents();
  TextLabel* message = page->messageLabel();
  const QuorvelTextStyle style = message->resolvedStyle();
  EXPECT_DOUBLE_EQ(style.size, 13);
  EXPECT_EQ(style.height, 1.5);
  EXPECT_EQ(style.colour, tokens().inkSecondary);
  // The limit is measured with the label's own resolved style, so it follows the font in use. If a
  // digit were 7.8 wide, 44 of them would make 343.2, cut to 343 whole pixels.
  const double digit = textWidth(QStringLiteral("0"), style);
  EXPECT_LE(message->width(), int(digit * 44));
  EXPECT_GT(message->height(), int(style.lineHeight() * 2)) << "a long message wraps";
  // The label sits inside nested widgets, so its centre is mapped to the page before it is
  // compared with 560. The tolerance of 2 takes up the rounding of integer centres.
  const int centre = message->mapTo(page.get(), message->rect().center()).x();
  EXPECT_NEAR(centre, kWindow.width() / 2, 2);
}

// Follows one failure through its life: the panel replaces both bars, its retry reaches the
// operation given to the controller, the button follows the preparing flag, and clearing the title
// takes the panel away.
TEST_F(LaunchPageTest, AFailedFirstPhaseShowsTheRecoveryPanelWhoseRetryRunsTheStartAgain) {
  auto page = shownPage();
  fail(QStringLiteral("Quorvel couldn’t start"), QStringLiteral("Try again, or restart Quorvel."));
  ASSERT_TRUE(page->recovery()->isVisible());
  EXPECT_FALSE(page->indeterminateBar()->isVisible());
  EXPECT_FALSE(page->progressBar()->isVisible());
  EXPECT_EQ(page->recovery()->title(), "Quorvel couldn’t start");
  EXPECT_EQ(page->messageLabel()->text(), "Try again, or restart Quorvel.")
      << "the explanation stays under it";

  StandardButton* retry = page->recovery()->retryButton();
  EXPECT_EQ(retry->label(), "Try again");
  // An assertion that stops the test, because a click on a disabled button would only show up
  // below as a puzzling count of 0.
  ASSERT_TRUE(retry->isActionable());
  test::click(retry);
  // No events are processed in between: the counting operation never suspends, so it has finished
  // by the time the click returns.
  EXPECT_EQ(restarts, 1);

  // The counting operation leaves the controller untouched, so the test plays the rest of the
  // start itself by raising and lowering the flag. The error title stays set throughout, which
  // keeps the panel up while its button is disabled.
  boot.preparing = true;
  emit boot.changed();
  EXPECT_FALSE(retry->isActionable()) << "disabled while the first phase runs";
  boot.preparing = false;
  emit boot.changed();
  EXPECT_TRUE(retry->isActionable()) << "enabled again when preparing ends with another failure";

  // The title alone decides whether the panel shows. Progress was never set in this test, so it is
  // the indeterminate bar that returns.
  boot.errorTitle.reset();
  emit boot.changed();
  EXPECT_FALSE(page->recovery()->isVisible());
  EXPECT_TRUE(page->indeterminateBar()->isVisible());
}

TEST_F(LaunchPageTest, TheOfflinePillShowsOnlyWhileOffline) {
  auto page = shownPage();
  EXPECT_FALSE(page->offlinePill()->isVisible());
  boot.offline = true;
  boot.message = BootController::offlineProjects(2);
  emit boot.changed();
  ASSERT_TRUE(page->offlinePill()->isVisible());
  // Showing the pill only asks for a new layout; the pill has its final place once the events have
  // run.
  QCoreApplication::processEvents();
  const QRect pill = page->offlinePill()->geometry();
  const QRect message = page->messageLabel()->geometry();
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A message at top 400
  // and 20 high has its bottom at 419, and a pill at 432 gives 432 - 419 - 1 = 12. Both rectangles
  // are in parent coordinates, so the sum relies on the two widgets sharing a parent.
  EXPECT_EQ(pill.top() - message.bottom() - 1, 12);
}

// One row of the table below: the case's name, the two inputs and the line expected from them.
struct VersionCase {
  const char* name;
  QString version, label, line;
};

class LaunchPageVersionTest : public LaunchPageTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(LaunchPageVersionTest, TheVersionLineNamesTheVersionAndThePlatformInCapitals) {
  EXPECT_EQ(LaunchPage::versionLine(GetParam().version, GetParam().label), GetParam().line);
}

// The unknown case has an empty version, which must drop the word VERSION and the separator along
// with the number.
INSTANTIATE_TEST_SUITE_P(Lines, LaunchPageVersionTest,
                         ::testing::Values(VersionCase{"Known", "1.4.2", "windows",
                                                       "VERSION 1.4.2 · WINDOWS"},
                                           VersionCase{"Unknown", "", "windows", "WINDOWS"},
                                           VersionCase{"Linux", "0.1.0", "linux", "VERSION 0.1.0 · LINUX"}),
                         test::CaseName());

// Covers the line in its three states: before any source is set, after a source has answered, and
// after one has thrown.
TEST_F(LaunchPageTest, TheVersionComesFromItsSourceAndAFailureLeavesTheLabelAlone) {
  auto page = shownPage();
  EXPECT_EQ(page->versionLabel()->text(), "WINDOWS");

  page->setVersionSource([]() -> QCoro::Task<QString> { co_return QStringLiteral("2.0.1"); });
  // The version arrives through a coroutine, so the test waits for the stored text to fill instead
  // of reading it straight after setting the source.
  test::waitUntil([&] { return !page->version().isEmpty(); });
  EXPECT_EQ(page->versionLabel()->text(), "VERSION 2.0.1 · WINDOWS");
  const QuorvelTextStyle style = page->versionLabel()->resolvedStyle();
  EXPECT_EQ(style.family, kMonoFamily);
  EXPECT_DOUBLE_EQ(style.size, 10);
  EXPECT_EQ(style.colour, tokens().inkTertiary);
  // The gap under the line, again with 1 added for the inclusive bottom: on a page 720 high the
  // last row of the label is 695, and 720 - 695 - 1 = 24.
  EXPECT_EQ(page->height() - page->versionLabel()->geometry().bottom() - 1, 24);

  auto failing = shownPage();
  failing->setVersionSource([]() -> QCoro::Task<QString> {
    // The co_return after the throw is never reached, yet it has to stay: it makes the lambda a
    // coroutine, so the exception is kept in the task and comes out where the task is awaited.
    // Without it the lambda would be a plain function that throws at the call.
    throw std::runtime_error("no version resource");
    co_return QString();
  });
  // A failure leaves the version empty, so there is no change to wait for; one round of events
  // gives the load its chance to end.
  QCoreApplication::processEvents();
  EXPECT_EQ(failing->versionLabel()->text(), "WINDOWS");
}

TEST_F(LaunchPageTest, WithoutALabelTheRunningPlatformNamesItself) {
  auto page = shownPage(std::nullopt);
#ifdef Q_OS_WIN
  EXPECT_EQ(page->platformLabel(), "windows");
#else
  // Off Windows the label is the kernel's name, so this branch expects the tests to run on Linux.
  EXPECT_EQ(page->platformLabel(), "linux");
#endif
  EXPECT_EQ(page->versionLabel()->text(), page->platformLabel().toUpper());
}

// The column's pieces stand where the page's measures put them, and what the
// eye sees of the wordmark (its letters, not its box) is centred on the page.
TEST_F(LaunchPageTest, TheMarkAndWordmarkAreCentredAndSpacedByThePageMeasures) {
  auto page = shownPage();
  // Positions and pixels are both read below, so the page has to be at rest first.
  settle();
  auto* mark = page->findChild<QuorvelMark*>();
  auto* wordmark = page->findChild<QuorvelWordmark*>();
  ASSERT_NE(mark, nullptr);
  ASSERT_NE(wordmark, nullptr);
  // Mark, wordmark, bar and message may have different parents, so each box is built in page
  // coordinates before any two are compared.
  const QRect markBox(mark->mapTo(page.get(), QPoint(0, 0)), mark->size());
  const QRect wordBox(wordmark->mapTo(page.get(), QPoint(0, 0)), wordmark->size());
  const QRect bar(page->indeterminateBar()->mapTo(page.get(), QPoint(0, 0)),
                  page->indeterminateBar()->size());
  const QRect message(page->messageLabel()->mapTo(page.get(), QPoint(0, 0)), page->messageLabel()->size());
  EXPECT_EQ(markBox.size(), QSize(88, 88));
  EXPECT_NEAR(markBox.center().x(), kWindow.width() / 2, 1);
  // The wordmark is centred in its 30-pixel box 18 below the mark, the bar
  // 40 below that box and the message 14 below the bar.
  const int wordmarkBoxTop = markBox.bottom() + 1 + 18;
  EXPECT_NEAR(wordBox.center().y(), wordmarkBoxTop + 15, 1);
  EXPECT_EQ(bar.top(), wordmarkBoxTop + 30 + 40);
  EXPECT_EQ(bar.size(), QSize(220, 4));
  EXPECT_NEAR(bar.center().x(), kWindow.width() / 2, 1);
  EXPECT_EQ(message.top(), bar.bottom() + 1 + 14);

  const QImage image = test::render(page.get());
  const QColor surface = tokens().surface;
  // Starting values that any hit replaces. If no pixel differs from the surface, right stays at
  // -1, below left, and the assertion after the loop reports an empty wordmark.
  int left = image.width(), right = -1;
  // Looks at the wordmark's rows over the full page width, so letters drawn outside the widget's
  // own box count too. The tolerance of 24 ignores pixels that barely differ from the surface.
  // Page coordinates index the image directly, which needs one image pixel for each page pixel.
  for (int y = wordBox.top(); y <= wordBox.bottom(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!test::near(image.pixelColor(x, y), surface, 24)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GT(right, left) << "no wordmark drawn";
  // Both columns are inclusive, so 1 is added before halving: letters from column 460 to 659 have
  // their middle at 1120 / 2 = 560.
  EXPECT_NEAR((left + right + 1) / 2.0, kWindow.width() / 2.0, 1.5) << "the letters sit off centre";
}

TEST_F(LaunchPageTest, ThePageIsDrawnOnTheSurfaceAndScrollsWhenTheWindowIsLow) {
  auto page = shownPage();
  // The point (5, 5) is in the corner, away from the centred column, so only the page's own
  // background is sampled there.
  EXPECT_TRUE(test::near(test::pixelAt(page.get(), QPoint(5, 5)), tokens().surface));
  useTheme(Brightness::dark);
  QCoreApplication::processEvents();
  // tokens() is read again after the switch, so the same page must have repainted in the dark
  // surface colour.
  EXPECT_TRUE(test::near(test::pixelAt(page.get(), QPoint(5, 5)), tokens().surface));

  useTheme(Brightness::light);
  fail(QStringLiteral("Your offline library couldn’t open"), QStringLiteral("Unlock this device."));
  // At 160 high the window can't hold the column: the mark (88), the gap (18) and the wordmark box
  // (30) already take 136 before the recovery panel and the message.
  page->resize(600, 160);
  QCoreApplication::processEvents();
  const auto* scroll = page->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->accessibleName().isEmpty()) << "a focusable scroll area needs a name";
  // A scroll bar's maximum is above 0 only when the content is taller than the viewport.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the column scrolls in a low window";
}

// Saves four states in two themes, eight images in all. The only check is that each image can be
// read back; how it looks is left to a person.
TEST_F(LaunchPageTest, RendersEachStateForReview) {
  struct Shot {
    QString name;
    std::function<void()> set;
  };
  // Each entry changes only what sets its state apart from the opening state, and relies on the
  // loop below to restore that state first. None emits changed(), because the page is built
  // afterwards and reads the controller as it finds it.
  const QList<Shot> shots = {
      {"launch-opening", [] {}},
      {"launch-sending",
       [this] {
         boot.progress = 1.0 / 3;
         boot.message = BootController::sending(1, 3);
       }},
      {"launch-offline",
       [this] {
         boot.offline = true;
         boot.message = BootController::offlineProjects(2);
       }},
      {"launch-failed",
       [this] {
         boot.errorTitle = QStringLiteral("Your offline library couldn’t open");
         boot.message = QStringLiteral(
             "Unlock this device and its key store, and check that there is free storage. Then try again. If "
             "it "
             "still fails, restart Quorvel or contact support. Your saved research stays protected.");
       }},
  };
  for (const auto brightness : {Brightness::light, Brightness::dark}) {
    for (const Shot& shot : shots) {
      useTheme(brightness);
      // One controller serves all eight rounds, so every field that a shot may set is put back
      // first. Otherwise the offline pill of one shot would appear in the failed one after it.
      boot.progress.reset();
      boot.offline = false;
      boot.errorTitle.reset();
      boot.message = BootController::openingMessage();
      shot.set();
      auto page = shownPage();
      page->setVersionSource([]() -> QCoro::Task<QString> { co_return QStringLiteral("0.1.0"); });
      settle();
      const QString path =
          test::saveScreen(page.get(), shot.name + (brightness == Brightness::dark ? "-dark" : "-light"));
      EXPECT_FALSE(QImage(path).isNull());
    }
  }
}

// --- The shell parts ----------------------------------------------------------------

class NativeTitleStripTest : public test::KitTest {};

TEST_F(NativeTitleStripTest, TheRowStartsWithTheProductMarkThenTheMenus) {
  QWidget window;
  // The strip and the menus are on the heap because widget parents delete them, while the window
  // is a local. The null platform is enough here, since no window button is pressed.
  auto* strip = new NativeTitleStrip(nullptr, QStringLiteral("Quorvel"), &window);
  auto* menus = new QWidget;
  menus->setFixedSize(120, 20);
  strip->setMenuBar(menus);
  strip->resize(800, NativeTitleStrip::kHeight);
  window.show();
  QCoreApplication::processEvents();
  auto* mark = strip->findChild<QuorvelMark*>();
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->isVisible());
  EXPECT_LT(mark->geometry().right(), menus->geometry().left()) << "the mark comes first";
  EXPECT_TRUE(mark->testAttribute(Qt::WA_TransparentForMouseEvents)) << "presses on it move the window";
}

// The strip's button must not close the window itself: it asks, and the window passes the request
// to the action. A direct close() has to take the same path, so the count rises to 2.
TEST_F(NativeTitleStripTest, CloseAsksTheWindowWhoseCloseRequestCallsTheAction) {
  int closes = 0;
  auto* strip = new NativeTitleStrip(nullptr, QStringLiteral("Quorvel"));
  WindowCloseRequest window([&] { ++closes; }, strip);
  window.resize(800, 200);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(strip->title(), "Quorvel");
  EXPECT_EQ(strip->height(), NativeTitleStrip::kHeight);

  test::click(strip->button(NativeTitleStrip::Button::close));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(window.isVisible()) << "the action decides; the window stays";
  // QWidget::close() answers false when the close event was refused, which is how the window stays
  // open after the action has run.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(closes, 2);
}

TEST_F(NativeTitleStripTest, ACloseRequestWithoutAnActionClosesTheWindow) {
  auto* strip = new NativeTitleStrip(nullptr, QStringLiteral("Quorvel"));
  // An empty function means that there is nobody to ask, so the close goes through.
  WindowCloseRequest window({}, strip);
  window.show();
  QCoreApplication::processEvents();
  test::click(strip->button(NativeTitleStrip::Button::close));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(NativeTitleStripTest, TheWindowButtonsActThroughThePlatform) {
  QWidget window;
  PluginDesktopPlatform::Options options;
  // Does nothing, so that no path through the platform can end the test process.
  options.exitProcess = [](int) {};
  options.clock = &clock;
  PluginDesktopPlatform platform(&window, std::move(options));
  auto* strip = new NativeTitleStrip(&platform, QStringLiteral("Quorvel"), &window);
  strip->resize(600, NativeTitleStrip::kHeight);
  test::await(platform.initWindow(false));
  QCoreApplication::processEvents();
  EXPECT_FALSE(strip->showsRestore());
  EXPECT_EQ(strip->button(NativeTitleStrip::Button::maximise)->accessibleFallbackName(), "Maximise");

  // The same button does both jobs. Its accessible name tells what the next press will do, so it
  // becomes "Restore" once the window is maximised. Events are processed after each click because
  // the strip learns of the new state from the window.
  test::click(strip->button(NativeTitleStrip::Button::maximise));
  QCoreApplication::processEvents();
  EXPECT_TRUE(platform.isMaximized());
  EXPECT_TRUE(strip->showsRestore());
  EXPECT_EQ(strip->button(NativeTitleStrip::Button::maximise)->accessibleFallbackName(), "Restore");

  test::click(strip->button(NativeTitleStrip::Button::maximise));
  QCoreApplication::processEvents();
  EXPECT_FALSE(platform.isMaximized());
  EXPECT_FALSE(strip->showsRestore());

  test::click(strip->button(NativeTitleStrip::Button::minimise));
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.isMinimized());
}

// --- The boot root ------------------------------------------------------------------

class LaunchAppTest : public LaunchPageTest {
 protected:
  // The window is created by its member initialiser, which runs before this body, so the platform
  // can be given its pointer here. The platform is declared after the window and so is destroyed
  // before it.
  LaunchAppTest() {
    PluginDesktopPlatform::Options options;
    options.exitProcess = [this](int code) { exitCode = code; };
    options.clock = &clock;
    platform = std::make_unique<PluginDesktopPlatform>(window.get(), std::move(options));
  }

  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::unique_ptr<PluginDesktopPlatform> platform;
  // Empty means that no exit was asked for, which a plain 0 could not be told apart from, as 0 is
  // the code expected.
  std::optional<int> exitCode;
};

TEST_F(LaunchAppTest, ClosingTheWindowDuringTheFirstPhaseEndsTheProcess) {
  auto* app = new LaunchApp(boot, platform.get(), window.get());
  test::await(platform->initWindow(false));
  // The window has no layout that would stretch the view, so the test gives it the window's size.
  app->resize(window->size());
  QCoreApplication::processEvents();
  EXPECT_EQ(app->windowTitle(), "Quorvel");
  EXPECT_EQ(app->titleStrip()->title(), "Quorvel");
#ifdef Q_OS_WIN
  EXPECT_EQ(app->page()->platformLabel(), "windows");
#else
  EXPECT_EQ(app->page()->platformLabel(), "linux") << "the page names the platform it runs on";
#endif
  EXPECT_EQ(LaunchApp::bootControllerOf(app->page()->recovery()), &boot);
  // The lookup starts at a widget and finds the controller of the view around it; the window lies
  // outside that view, so the answer is null.
  EXPECT_EQ(LaunchApp::bootControllerOf(window.get()), nullptr);
  EXPECT_FALSE(QImage(test::saveScreen(window.get(), "launch-app-light")).isNull());
  TextLabel* message = app->page()->messageLabel();
  // The height that the text needs at its current width equals the height it was given, so no line
  // is lost.
  EXPECT_EQ(message->heightForWidth(message->width()), message->height()) << "the message is not cut";

  test::click(app->titleStrip()->button(NativeTitleStrip::Button::close));
  EXPECT_EQ(exitCode, 0);

  // Cleared so that the second check can't pass on the code left by the click.
  exitCode.reset();
  QCloseEvent close;
  QApplication::sendEvent(window.get(), &close);
  EXPECT_EQ(exitCode, 0) << "the system's close goes the same way";
}

TEST_F(LaunchAppTest, TheLaunchPageShowsThePlatformsVersion) {
  // The application version is global to the process. It is set before the view is built, because
  // the view asks for it on its own, and cleared again once the page holds its copy, so that later
  // tests don't see it.
  QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
  auto* app = new LaunchApp(boot, platform.get(), window.get());
  test::waitUntil([&] { return !app->page()->version().isEmpty(); });
  QCoreApplication::setApplicationVersion(QString());
#ifdef Q_OS_WIN
  EXPECT_EQ(app->page()->versionLabel()->text(), "VERSION 3.2.1 · WINDOWS");
#else
  EXPECT_EQ(app->page()->versionLabel()->text(), "VERSION 3.2.1 · LINUX");
#endif
}

TEST_F(LaunchAppTest, TheThemeFollowsTheSystemAndMovesOverTwoHundredMilliseconds) {
  Brightness system = Brightness::light;
  LaunchApp app(boot, nullptr);
  // The source reads the local by reference, so changing the variable changes the system's answer.
  // Nothing happens until the view is told to look again.
  app.setBrightnessSource([&] { return system; });
  app.resize(kWindow);
  app.show();
  QCoreApplication::processEvents();
  // The page doesn't start at the view's origin, so its corner is mapped before the view is
  // sampled.
  const QPoint corner = app.page()->mapTo(&app, QPoint(5, 5));
  const QColor light = QuorvelTokens::light().surface;
  const QColor dark = QuorvelTokens::dark().surface;
  EXPECT_TRUE(test::near(test::pixelAt(&app, corner), light));

  system = Brightness::dark;
  QEvent themeChange(QEvent::ThemeChange);
  // The event carries no brightness; it only makes the view ask its source again.
  QApplication::sendEvent(&app, &themeChange);
  EXPECT_EQ(app.brightness(), Brightness::dark);
  EXPECT_TRUE(app.themeAnimating());
  // Half of the 200 milliseconds. The colour must be clear of both ends, which a jump at either
  // end of the move would fail.
  advance(Millis(100));
  const QColor halfway = test::pixelAt(&app, corner);
  EXPECT_FALSE(test::near(halfway, light, 8));
  EXPECT_FALSE(test::near(halfway, dark, 8));
  // This brings the total to 100 + 120 = 220 milliseconds, past the 200, and the 16 after it give
  // one more frame for the end state to settle.
  advance(Millis(120));
  advance(Millis(16));
  EXPECT_TRUE(test::near(test::pixelAt(&app, corner), dark));
  EXPECT_FALSE(app.themeAnimating());

  FrameClock::instance().setReducedMotion(true);
  system = Brightness::light;
  // The direct call takes the place of the system event. With reduced motion on, the final colour
  // must be there without the clock moving.
  app.followSystemBrightness();
  EXPECT_FALSE(app.themeAnimating()) << "reduced motion changes the theme at once";
  EXPECT_TRUE(test::near(test::pixelAt(&app, corner), light));
}

}  // namespace
}  // namespace quorvel
