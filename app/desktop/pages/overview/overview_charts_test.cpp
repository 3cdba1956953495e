// The venue mix ring and the topic trends chart: their pure rules and how
// they answer the pointer and the keyboard.

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

#include "design/focus_highlight.h"
#include "design/kit_test_support.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/chart_tooltip.h"
#include "desktop/pages/overview/data_colours.h"
#include "desktop/pages/overview/topic_trends_chart.h"
#include "desktop/pages/overview/venue_mix_donut.h"

namespace quorvel {
namespace {

// Turns type and count pairs into buckets in the order given, so a test can spell the service's
// order inline.
QList<VenueTypeBucket> buckets(const QList<std::pair<QString, qint64>>& entries) {
  QList<VenueTypeBucket> out;
  for (const auto& [type, count] : entries) out.append({type, count});
  return out;
}

// Joins label and percent, such as "Journal 75", so that one list comparison checks the order, the
// labels and the shares together.
QStringList sliceTexts(const QList<VenueSlice>& slices) {
  QStringList out;
  for (const VenueSlice& slice : slices) out << slice.label + u' ' + QString::number(slice.percent);
  return out;
}

// Shares are not adjusted to add up to 100: three buckets of 1 give 33 each, 99 in all. A bucket
// with a count of zero gets no slice, and a list with nothing but zeros gives an empty result
// instead of a division by zero.
TEST(VenueSlicesTest, KeepTheServiceOrderAndRoundEachShareAlone) {
  struct Case {
    QList<std::pair<QString, qint64>> buckets;
    QStringList slices;
  };
  // Type names match exactly, case included: "Journal" with a capital falls under Unknown like
  // "book" does. The three buckets of that case also stay three slices, 1, 1 and 2 of 4 giving 25,
  // 25 and 50, so equal labels are not merged.
  const QList<Case> cases{
      {{{"journal", 3}, {"conference", 1}, {"preprint", 0}}, {"Journal 75", "Conference 25"}},
      {{{"preprint", 1}, {"journal", 1}, {"other", 1}}, {"Preprint 33", "Journal 33", "Other 33"}},
      {{{"book", 1}, {"unknown", 1}, {"Journal", 2}}, {"Unknown 25", "Unknown 25", "Unknown 50"}},
      // The share counts every bucket, also those without a slice.
      {{{"journal", 1}, {"other", 0}, {"preprint", 3}}, {"Journal 25", "Preprint 75"}},
      {{{"journal", 0}}, {}},
  };
  for (const Case& item : cases) EXPECT_EQ(sliceTexts(venueSlices(buckets(item.buckets))), item.slices);

  // A type outside the known ones still gets a colour, here for "book", and the colour depends on
  // the tokens passed in. The tooltip groups thousands with a comma: 1204 reads "1,204".
  const QuorvelTokens& light = QuorvelTokens::light();
  EXPECT_EQ(venueTypeColour("book", light), QColor(0xD8D7D6));
  EXPECT_EQ(venueTypeColour("conference", QuorvelTokens::dark()), QColor(0x71C7B7));
  EXPECT_EQ(venueSliceTooltip({"journal", "Journal", 1, 100}), "Journal · 1 papers");
  EXPECT_EQ(venueSliceTooltip({"journal", "Journal", 1204, 100}), "Journal · 1,204 papers");
}

// The ring is centred on (61, 61), with an inner radius of 32 and an outer one of 61. Both circles
// count as part of the ring: a distance of 32 or 61 hits, 31.9 does not.
TEST(VenueSlicesTest, HitsClockwiseFromTheTop) {
  // Counts 1, 1 and 2 of 4 end the first slice at a quarter turn and the second at half a turn. A
  // point exactly on a boundary belongs to the slice that begins there, as the cases below check.
  const QList<VenueSlice> three = venueSlices(buckets({{"journal", 1}, {"conference", 1}, {"other", 2}}));
  const QList<VenueSlice> one = venueSlices(buckets({{"preprint", 4}}));
  struct Case {
    const QList<VenueSlice>* slices;
    QPointF at;
    std::optional<int> slice;
  };
  const QList<Case> cases{
      {&three, {61, 61 - 45}, 0},               // straight above the centre
      {&three, {60.5, 61 - 45}, 2},             // just left of the top: the last slice
      {&three, {61 + 45, 60}, 0},               // just before three o'clock
      {&three, {61 + 45, 61}, 1},               // three o'clock begins the second quarter
      {&three, {61, 61 + 45}, 2},               // six o'clock begins the second half
      {&three, {61, 61 - 31.9}, std::nullopt},  // in the hole
      {&three, {61, 61 - 32}, 0},               // on the inner circle
      {&three, {61, 0}, 0},                     // on the outer circle
      {&three, {0, 0}, std::nullopt},           // outside
      {&one, {20, 61}, 0},
      {&one, {61, 110}, 0},
  };
  for (const Case& item : cases)
    EXPECT_EQ(venueSliceAt(*item.slices, item.at), item.slice) << item.at.x() << "," << item.at.y();
  // The point is 41 from the centre, so it lies inside the ring's band; an empty list must still
  // give no slice.
  EXPECT_EQ(venueSliceAt({}, {61, 20}), std::nullopt);
}

class OverviewChartsTest : public test::KitTest {};

// The counter ringDraws() tells a redraw of the ring from a repaint that reuses it. Each step
// takes an image first, because drawing happens when the stage is rendered and the counter would
// otherwise lag behind.
TEST_F(OverviewChartsTest, TheRingsTooltipFollowsTheSliceWithoutRedrawingTheRing) {
  useTheme(Brightness::light);
  auto* donut = new VenueMixDonut(buckets({{"journal", 3}, {"conference", 1}}));
  test::Stage stage(donut, QSize(300, 143));
  VenueRing* ring = donut->ring();
  EXPECT_EQ(ring->accessibleFallbackName(), "Venue mix: Journal 75%, Conference 25%");
  EXPECT_EQ(donut->legendTexts(), QStringList({"Journal · 75%", "Conference · 25%"}));
  (void)stage.image();
  const int draws = ring->ringDraws();
  EXPECT_EQ(draws, 1);
  // Maps a point of the ring to the stage. Only y is shifted, so the helper relies on the ring
  // starting at the stage's left edge.
  const auto ringPixel = [&](int x, int y) { return stage.at(QPoint(x, y + int(ring->y()))); };
  EXPECT_TRUE(test::near(ringPixel(61 + 40, 61), DataColours::light().blue, 8));

  // Journal holds three quarters, from the top clockwise to nine o'clock. This point, right of the
  // centre and a little below it, falls in it; (21, 55) lies just past nine o'clock and falls in
  // Conference. The tooltip's box opens 12 right of and 12 below the pointer.
  test::hover(ring, {61 + 40, 61 + 10});
  ASSERT_TRUE(ring->tooltip()->isVisible());
  EXPECT_EQ(ring->tooltip()->texts(), QStringList({"Journal · 3 papers"}));
  EXPECT_EQ(ring->tooltip()->boxTopLeft(), QPointF(61 + 40 + 12, 61 + 10 + 12));
  test::hover(ring, {61 - 40, 55});
  EXPECT_EQ(ring->tooltip()->texts(), QStringList({"Conference · 1 papers"}));
  (void)stage.image();
  EXPECT_EQ(ring->ringDraws(), draws) << "hovering moves only the tooltip";

  test::hover(ring, {61, 61});
  EXPECT_FALSE(ring->tooltip()->isVisible()) << "the hole clears the tooltip";
  // Hovers a slice again, since the hole has cleared the tooltip and leaving the ring should be
  // tested from a hovered state.
  test::hover(ring, {61 - 40, 55});
  test::unhover(ring);
  EXPECT_FALSE(ring->hovered());

  // With a single bucket Journal covers the full circle, so the pixel at (21, 55), which was
  // Conference before, is checked for Journal's blue after the theme change below.
  const QList<VenueTypeBucket> same = buckets({{"journal", 3}});
  donut->setVenueTypes(same);
  (void)stage.image();
  EXPECT_EQ(ring->ringDraws(), draws + 1) << "another list draws again";
  useTheme(Brightness::dark);
  (void)stage.image();
  EXPECT_EQ(ring->ringDraws(), draws + 2) << "other colours draw again";
  EXPECT_TRUE(test::near(ringPixel(61 - 40, 55), DataColours::dark().blue, 8)) << "one slice is a whole ring";
  EXPECT_TRUE(test::near(ringPixel(61, 61), tokens().canvas, 8)) << "the hole stays empty";
}

// Three years with two topics each. Alpha leads in 2018 and Beta later, so a tooltip sorted by
// count would change its order between years; the tests expect Beta before alpha in each. The 1234
// covers the grouping of thousands.
QList<TopicTrendPoint> trendPoints() {
  return {{2018, "a", "alpha", 2}, {2018, "b", "Beta", 1},  {2019, "a", "alpha", 3},
          {2019, "b", "Beta", 4},  {2020, "a", "alpha", 1}, {2020, "b", "Beta", 1234}};
}

class TrendsChartTest : public test::KitTest {
 protected:
  // The base class sets up first, and the theme is chosen before the chart exists, so the chart
  // starts out with light colours. TearDown goes the other way: the stage goes before the base
  // class cleans up.
  void SetUp() override {
    KitTest::SetUp();
    useTheme(Brightness::light);
    chart = new TopicTrendsChart(trendPoints(), false);
    stage = std::make_unique<test::Stage>(chart, QSize(420, 240));
  }
  void TearDown() override {
    stage.reset();
    KitTest::TearDown();
  }
  // Sends the move straight to the canvas, in the canvas's own coordinates and with no button
  // held. sendEvent() returns after the event is handled, so a test can check the result on the
  // next line without running the event loop.
  void moveTo(QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, canvas()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas(), &move);
  }
  TrendsCanvas* canvas() const { return chart->canvas(); }

  TopicTrendsChart* chart = nullptr;
  std::unique_ptr<test::Stage> stage;
};

TEST_F(TrendsChartTest, HoverShowsTheNearestYearAndPlacesTheTooltipInsideThePlot) {
  const TopicTrendsLayout layout = canvas()->layout();
  moveTo({layout.xs[0] + 5, 30});
  EXPECT_EQ(canvas()->hovered(), 0);
  ASSERT_TRUE(canvas()->tooltip()->isVisible());
  EXPECT_EQ(canvas()->tooltip()->texts(), QStringList({"Published 2018", "Beta : 1", "alpha : 2"}));
  // The tooltip's x comes from the year's line, not the pointer: the pointer is at 5 past the
  // line, the box at 10 past it. Its y does follow the pointer, 30 + 10 = 40.
  EXPECT_EQ(canvas()->tooltip()->boxTopLeft(), QPointF(layout.xs[0] + 10, 40));

  // Near the right edge it opens to the left; near the bottom above the pointer.
  moveTo({layout.xs[2] - 2, layout.plot.bottom() - 4});
  EXPECT_EQ(canvas()->hovered(), 2);
  // The box's size depends on its text and fonts, so it is read from the tooltip instead of
  // written as a number. The max() below covers a box too high to fit above the pointer, which
  // then starts at the plot's top.
  const QSizeF box = canvas()->tooltip()->boxSize();
  EXPECT_EQ(canvas()->tooltip()->boxTopLeft(),
            QPointF(layout.xs[2] - box.width() - 10,
                    std::max(layout.plot.top(), layout.plot.bottom() - 4 - box.height() - 10)));
  EXPECT_EQ(canvas()->tooltip()->texts().at(1), "Beta : 1,234");

  moveTo({layout.plot.left() - 4, 40});
  EXPECT_FALSE(canvas()->hovered()) << "outside the plot";
  EXPECT_FALSE(canvas()->tooltip()->isVisible());
}

// The chart under the hover is drawn once: a move to another year draws the
// hover line there and leaves nothing at the year before; a move within a
// year moves only the tooltip.
TEST_F(TrendsChartTest, PointerMovesDrawTheHoverOverTheChartDrawnOnce) {
  const TopicTrendsLayout layout = canvas()->layout();
  const auto shot = [&] { return canvas()->grab().toImage(); };
  moveTo({layout.plot.left() - 4, 40});
  // The pointer was just moved left of the plot, so this grab shows the chart without a hover and
  // serves as the reference for the comparisons.
  const QImage bare = shot();
  const int drawn = canvas()->chartPaints();
  ASSERT_GE(drawn, 1);

  // The columns where a grab differs from the chart without a hover.
  const auto changedColumns = [&](const QImage& image) {
    // Each differing column is listed once, from left to right, as the inner loop stops at its
    // first differing pixel. The columns are device pixels.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != bare.pixel(x, y)) {
          columns.append(x);
          break;
        }
      }
    }
    return columns;
  };
  // Brings columns back to layout units: at a ratio of 2, column 100 stands for x = 50. An empty
  // list counts as a failure in the check below, otherwise a hover that drew nothing would pass.
  // The tolerance of 6 leaves room for the markers.
  const double ratio = bare.devicePixelRatio();
  const auto near = [&](const QList<int>& columns, double x) {
    if (columns.isEmpty()) return false;
    for (int column : columns) {
      if (std::abs(column / ratio - x) > 6) return false;
    }
    return true;
  };
  moveTo({layout.xs[0] + 2, 30});
  EXPECT_TRUE(near(changedColumns(shot()), layout.xs[0])) << "the hover line and markers at 2018 only";
  moveTo({layout.xs[2] - 2, 30});
  const QList<int> atLast = changedColumns(shot());
  EXPECT_TRUE(near(atLast, layout.xs[2])) << "nothing left behind at 2018";

  const QPointF tooltipBefore = canvas()->tooltip()->boxTopLeft();
  moveTo({layout.xs[2] - 2, 50});
  EXPECT_EQ(canvas()->hovered(), 2);
  EXPECT_EQ(canvas()->tooltip()->boxTopLeft(),
            trendsTooltipPosition(layout, 2, 50, canvas()->tooltip()->boxSize()));
  EXPECT_NE(canvas()->tooltip()->boxTopLeft(), tooltipBefore) << "the tooltip follows the pointer";
  EXPECT_EQ(changedColumns(shot()), atLast) << "the hover line stays where it was";
  EXPECT_EQ(canvas()->chartPaints(), drawn) << "no move drew the chart again";

  // A new width draws it again, to the new size.
  const int wide = canvas()->width();
  // Resizing the chart reaches the canvas through its layout, so pending events are processed
  // before the width is read. The ASSERT stops the test if the canvas did not shrink, as the
  // checks after it would then prove nothing.
  chart->resize(QSize(360, chart->height()));
  QApplication::processEvents();
  ASSERT_LT(canvas()->width(), wide);
  const QImage narrower = shot();
  EXPECT_GT(canvas()->chartPaints(), drawn);
  EXPECT_EQ(canvas()->layout().plot.right(),
            TopicTrendsLayout::compute(canvas()->series(), false, QSizeF(canvas()->size())).plot.right())
      << "the layout follows the width";
}

TEST_F(TrendsChartTest, KeyboardSelectsYearsAndFocusDecides) {
  EXPECT_EQ(canvas()->accessibleFallbackName(), "Topic trends by publication year, as counts: alpha, Beta");
  EXPECT_EQ(canvas()->accessibleDescription(),
            "Published 2018: Beta : 1, alpha : 2; Published 2019: Beta : 4, alpha : 3; "
            "Published 2020: Beta : 1,234, alpha : 1");

  // A click's focus selects nothing; the arrows then start at either end.
  setKeyboardNavigation(false);
  // The event carries the mouse as its reason, which is what lets the canvas tell a click's focus
  // from the keyboard's.
  QFocusEvent byClick(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(canvas(), &byClick);
  EXPECT_FALSE(canvas()->hovered());
  test::key(canvas(), Qt::Key_Left);
  EXPECT_EQ(canvas()->hovered(), 2) << "Left from nothing selects the last year";
  // Sending a FocusIn does not make the canvas the application's focus widget, so clearFocus()
  // need not cause a FocusOut. One is sent by hand to make sure the canvas sees it.
  canvas()->clearFocus();
  QFocusEvent lost(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(canvas(), &lost);
  EXPECT_FALSE(canvas()->hovered()) << "losing focus clears the selection";
  test::key(canvas(), Qt::Key_Right);
  EXPECT_EQ(canvas()->hovered(), 0) << "Right from nothing selects the first year";

  // Clears the year chosen by the Right key, so that the selection checked next can come only from
  // the keyboard focus.
  QApplication::sendEvent(canvas(), &lost);
  test::keyboardFocus(canvas());
  EXPECT_EQ(canvas()->hovered(), 0) << "keyboard focus starts on the first year";
  EXPECT_FALSE(canvas()->pointerY());
  test::key(canvas(), Qt::Key_Left);
  EXPECT_EQ(canvas()->hovered(), 0) << "Left on the first year keeps it";
  test::key(canvas(), Qt::Key_Right, Qt::NoModifier, true);
  test::key(canvas(), Qt::Key_Right);
  test::key(canvas(), Qt::Key_Right);
  EXPECT_EQ(canvas()->hovered(), 2);
  // A selection made by key has no pointer height, so the expected place is computed with nullopt,
  // which centres the tooltip's start on the plot's height.
  EXPECT_EQ(canvas()->tooltip()->boxTopLeft(),
            trendsTooltipPosition(canvas()->layout(), 2, std::nullopt, canvas()->tooltip()->boxSize()));

  test::unhover(canvas());
  EXPECT_EQ(canvas()->hovered(), 2) << "leaving with the pointer keeps a focused selection";

  // The points are the same and only the mode changes to shares; the selection is cleared even so.
  chart->setData(trendPoints(), true);
  EXPECT_FALSE(canvas()->hovered()) << "a new series clears the selection";
  EXPECT_EQ(canvas()->accessibleFallbackName(), "Topic trends by publication year, as shares: alpha, Beta");
}

// The layout is filled in by hand, so the placement rule is tested as plain arithmetic, without
// fonts or widgets.
TEST(TrendsTooltipPlacement, FlipsAtThePlotsRightAndBottomEdges) {
  TopicTrendsLayout layout;
  layout.plot = QRectF(QPointF(38, 10), QPointF(394, 142));
  layout.xs = {38, 216, 394};
  struct Case {
    int index;
    std::optional<double> pointerY;
    QPointF at;
  };
  // The box is 100 by 40 and the gap 10. At year 2 the right side would end at 394 + 10 + 100 =
  // 504, past 394, so the box moves to 284. At height 130 it would end at 180, past 142, so it
  // starts at 80.
  const QList<Case> cases{
      {0, 20, {48, 30}},
      {2, 20, {394 - 100 - 10, 30}},      // left of the hover line
      {1, 130, {226, 130 - 40 - 10}},     // above the pointer
      {1, std::nullopt, {226, 76 + 10}},  // the plot's middle
      {1, 15, {226, 25}},
  };
  for (const Case& item : cases)
    EXPECT_EQ(trendsTooltipPosition(layout, item.index, item.pointerY, {100, 40}), item.at) << item.index;
  // A tooltip too wide for either side starts at the plot's left edge; one too
  // high for either side at its top.
  EXPECT_EQ(trendsTooltipPosition(layout, 1, 60, {400, 200}), QPointF(38, 10));
}

// There are seven colours, so index 7, the eighth topic, is the first one past the end and must
// not read beyond the list.
TEST_F(TrendsChartTest, AnEighthTopicTakesTheFirstColour) {
  const QList<QColor> colours = topicColours(QuorvelTokens::light());
  ASSERT_EQ(colours.size(), 7);
  EXPECT_EQ(colours[0], QColor(0x2F6B4F));
  EXPECT_EQ(topicColour(colours, 7), colours[0]);
  EXPECT_EQ(topicColours(QuorvelTokens::dark())[1], QColor(0xE2BD70));
}

TEST_F(TrendsChartTest, ASingleYearDrawsNoAreaButStillHovers) {
  // One year gives each topic a single point, which spans no area. The layout is read after this
  // call because the year positions change with the data.
  chart->setData({{2020, "a", "alpha", 3}, {2020, "b", "beta", 1}}, false);
  const QImage before = test::render(canvas());
  const TopicTrendsLayout layout = canvas()->layout();
  moveTo({layout.xs[0], 60});
  EXPECT_EQ(canvas()->hovered(), 0);
  const QImage after = test::render(canvas());
  // The hover line and markers are the only change.
  EXPECT_NE(before, after);
  // The first topic's colour must be missing before the hover and present after it, which shows
  // that it comes from the hover's marker.
  EXPECT_FALSE(test::containsColour(before, topicColours(tokens())[0], 2));
  EXPECT_TRUE(test::containsColour(after, topicColours(tokens())[0], 2));
}

}  // namespace
}  // namespace quorvel
