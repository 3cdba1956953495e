/*
 * Drives the crossfade on a real window filled with one flat colour, so a single pixel tells which
 * look is showing. Each test starts from an exposed red window; those that switch looks begin the
 * fade first and repaint afterwards, since the picture has to hold the old colour. Time moves
 * through advance(), and overlays that have ended go only once finishDeletes() has run.
 */
#include "design/theme_crossfade.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"

namespace quorvel {
namespace {

class ThemeCrossfadeTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window.setAutoFillBackground(true);
    paint(Qt::red);
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  void paint(const QColor& colour) {
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, colour);
    window.setPalette(palette);
  }

  // The middle of the 200 by 120 window. grab() renders children too, so a running overlay is part
  // of the colour.
  QColor centre() { return window.grab().toImage().pixelColor(100, 60); }

  ThemeCrossfade* running() { return window.findChild<ThemeCrossfade*>(); }

  // deleteLater() only posts an event; this delivers it at once, without returning to an event
  // loop.
  void finishDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  QWidget window;
};

TEST_F(ThemeCrossfadeTest, TheOldLookFadesOutOverTheNewOneAndTheOverlayGoes) {
  ThemeCrossfade* fade = ThemeCrossfade::begin(&window);
  ASSERT_NE(fade, nullptr);
  paint(Qt::blue);
  EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
  EXPECT_EQ(centre(), QColor(Qt::red));

  advance(Millis(100));
  const QColor midway = centre();
  EXPECT_GT(midway.blue(), 0);
  EXPECT_GT(midway.red(), 0);
  EXPECT_GT(fade->opacity(), 0.0);
  EXPECT_LT(fade->opacity(), 1.0);

  advance(ThemeCrossfade::duration);
  finishDeletes();
  EXPECT_EQ(running(), nullptr);
  EXPECT_EQ(centre(), QColor(Qt::blue));
}

TEST_F(ThemeCrossfadeTest, ClicksReachTheWindowBeneathWhileItFades) {
  auto* button = new QPushButton(QStringLiteral("Open"), &window);
  button->setGeometry(50, 40, 100, 40);
  button->show();
  QSignalSpy clicked(button, &QPushButton::clicked);
  ASSERT_NE(ThemeCrossfade::begin(&window), nullptr);
  // childAt() skips widgets that are transparent for mouse events, so it finds the button under
  // the overlay. The button starts at (50, 40), which makes window point (100, 60) its own (50,
  // 20).
  QTest::mouseClick(window.childAt(100, 60), Qt::LeftButton, {}, QPoint(50, 20));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(window.childAt(100, 60), button);
}

TEST_F(ThemeCrossfadeTest, ASecondSwitchReplacesTheRunningFadeFromWhatIsOnScreen) {
  ThemeCrossfade* first = ThemeCrossfade::begin(&window);
  ASSERT_NE(first, nullptr);
  paint(Qt::blue);
  advance(Millis(100));
  ThemeCrossfade* second = ThemeCrossfade::begin(&window);
  ASSERT_NE(second, nullptr);
  paint(Qt::green);
  // The first overlay is hidden but still a child until its deferred delete runs, and would be
  // counted below.
  finishDeletes();
  EXPECT_EQ(window.findChildren<ThemeCrossfade*>().size(), 1);
  EXPECT_DOUBLE_EQ(second->opacity(), 1.0);
  // The picture holds the half-done first fade, not pure red or blue.
  const QColor shown = centre();
  EXPECT_GT(shown.red(), 0);
  EXPECT_GT(shown.blue(), 0);
  EXPECT_EQ(shown.green(), 0);
}

TEST_F(ThemeCrossfadeTest, NothingFadesWithReducedMotionOrOffScreen) {
  FrameClock::instance().setReducedMotion(true);
  EXPECT_EQ(ThemeCrossfade::begin(&window), nullptr);
  // Motion is allowed again so that the next two nulls come from the target itself.
  FrameClock::instance().setReducedMotion(false);
  QWidget hidden;
  hidden.resize(100, 100);
  EXPECT_EQ(ThemeCrossfade::begin(&hidden), nullptr);
  EXPECT_EQ(ThemeCrossfade::begin(nullptr), nullptr);
}

TEST_F(ThemeCrossfadeTest, AResizeEndsTheFadeRatherThanStretchingThePicture) {
  ASSERT_NE(ThemeCrossfade::begin(&window), nullptr);
  window.resize(260, 160);
  finishDeletes();
  EXPECT_EQ(running(), nullptr);
}

}  // namespace
}  // namespace quorvel
