/*
 * The tests move the clock by hand and compare tween, pulse and timer state at chosen times, so
 * they do not wait for real frames. The curve checks are pure arithmetic and use no fixture.
 */
#include "design/frame_clock.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"

namespace quorvel {
namespace {

class FrameClockTest : public test::KitTest {};

TEST_F(FrameClockTest, TweenTakesTheFirstValueAtOnceThenAnimates) {
  QWidget owner;
  Tween<double> tween(Millis(100));
  tween.animateTo(10, &owner);
  EXPECT_EQ(tween.value(), 10);
  tween.animateTo(20, &owner);
  EXPECT_EQ(tween.value(), 10);
  advance(Millis(50));
  EXPECT_NEAR(tween.value(), 15, 1e-9);
  EXPECT_TRUE(tween.running());
  advance(Millis(50));
  EXPECT_EQ(tween.value(), 20);
  EXPECT_FALSE(tween.running());
}

TEST_F(FrameClockTest, RetargetingStartsFromTheCurrentValue) {
  QWidget owner;
  Tween<double> tween(Millis(100));
  tween.animateTo(0, &owner);
  tween.animateTo(100, &owner);
  advance(Millis(50));
  tween.animateTo(0, &owner);
  // The new run takes its full 100 ms from 50 down to 0, so half of it later the value is 25.
  EXPECT_NEAR(tween.value(), 50, 1e-9);
  advance(Millis(50));
  EXPECT_NEAR(tween.value(), 25, 1e-9);
}

TEST_F(FrameClockTest, ReducedMotionFinishesAtOnce) {
  FrameClock::instance().setReducedMotion(true);
  QWidget owner;
  Tween<QColor> tween(Millis(150));
  tween.animateTo(Qt::red, &owner);
  tween.animateTo(Qt::blue, &owner);
  EXPECT_EQ(tween.value(), QColor(Qt::blue));
  Pulse pulse(Millis(1000));
  pulse.start(&owner, 2);
  // running() does not consult the reduced motion setting, so the two cycles are still in
  // progress.
  EXPECT_TRUE(pulse.running());
  // FrameClock is one object for the whole process, so the setting would otherwise carry over into
  // later tests.
  FrameClock::instance().setReducedMotion(false);
}

TEST_F(FrameClockTest, PulseRunsItsCyclesThenStops) {
  QWidget owner;
  Pulse pulse(Millis(1600));
  pulse.start(&owner, 2);
  advance(Millis(400));
  EXPECT_NEAR(pulse.value(), 0.25, 0.02);
  // 2000 ms in total is one full cycle of 1600 plus 400, hence 0.25 again; the next step reaches
  // 3300, past the end at 3200.
  advance(Millis(1600));
  EXPECT_NEAR(pulse.value(), 0.25, 0.02);
  EXPECT_TRUE(pulse.running());
  advance(Millis(1300));
  EXPECT_FALSE(pulse.running());
  EXPECT_EQ(pulse.value(), 0);
}

TEST_F(FrameClockTest, TimerStopsWhenNothingAnimates) {
  QWidget owner;
  Tween<double> tween(Millis(90));
  tween.animateTo(0, &owner);
  tween.animateTo(1, &owner);
  EXPECT_GT(clock.activeTimers(), 0);
  // The entry expires at 90 ms, and the first tick after that empties the lists and stops the
  // timer.
  advance(Millis(200));
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(Curves, EndpointsAndShape) {
  for (auto curve : {Curve::linear, Curve::easeIn, Curve::easeOut, Curve::easeInOut, Curve::emphasized}) {
    EXPECT_NEAR(ease(curve, 0), 0, 1e-6);
    EXPECT_NEAR(ease(curve, 1), 1, 1e-6);
  }
  EXPECT_NEAR(ease(Curve::easeInOut, 0.5), 0.5, 1e-6);
  EXPECT_GT(ease(Curve::emphasized, 0.3), 0.7);  // fast start, long settle
  EXPECT_LT(ease(Curve::easeIn, 0.3), 0.3);
  // A dip between samples would make a motion run backwards for a moment.
  double previous = 0;
  for (int i = 1; i <= 20; ++i) {
    const double v = ease(Curve::emphasized, i / 20.0);
    EXPECT_GE(v, previous);
    previous = v;
  }
}

}  // namespace
}  // namespace quorvel
