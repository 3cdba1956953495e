/*
 * Checks the chart's geometry and series building against values worked out by hand, without a
 * widget or painter. Most layout cases use a box of 400 by 172, which for counts gives a plot from
 * 38 to 394 across and 10 to 142 down; the expected positions follow from those four edges.
 * seriesOf builds series directly from rows, while the last two tests go through topicSeries.
 * Changing a margin or gap in kTrendsLayoutStyle moves many of these numbers.
 */
#include "desktop/pages/overview/topic_trends_layout.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Rows become the years from 2000 on. The number of topics is that of the first row's values
// unless given, which lets a test have topics without any year.
TopicSeries seriesOf(const QList<QList<double>>& rows, int topics = -1) {
  TopicSeries series;
  const int count = topics >= 0 ? topics : (rows.isEmpty() ? 0 : int(rows[0].size()));
  for (int t = 0; t < count; ++t) series.topics.append({QString::number(t), QStringLiteral("t%1").arg(t)});
  for (int i = 0; i < rows.size(); ++i) series.rows.append({2000 + i, rows[i]});
  return series;
}

TEST(NiceTicks, FollowTheWorkedValues) {
  struct Case {
    double max;
    double step;
  };
  // The steps show the unit changing with size: 9 / 4 = 2.25 goes up to 3, 41 / 4 = 10.25 to the
  // next multiple of 5, 15, and 1234 / 4 = 308.5 to the next multiple of 50, 350. Zero and
  // negative maxima fall back to a step of 1.
  const QList<Case> cases{{0, 1},   {3, 1},   {4, 1},    {5, 2},    {7, 2},    {8, 2},      {9, 3},
                          {40, 10}, {41, 15}, {100, 25}, {101, 30}, {250, 65}, {1234, 350}, {-3, 1}};
  for (const Case& item : cases) {
    const QList<double> ticks = niceTicks(item.max);
    EXPECT_EQ(ticks, QList<double>({0, item.step, 2 * item.step, 3 * item.step, 4 * item.step}))
        << "max " << item.max;
  }
}

TEST(NiceTicks, TheCeilingToleratesFloatingError) {
  EXPECT_EQ(tolerantCeil(2.0000000000000004), 2);
  // Only 1e-10 below 2, so it is taken as 2; 2.00001 is farther off than the tolerance and goes
  // up.
  EXPECT_EQ(tolerantCeil(1.9999999999), 2);
  EXPECT_EQ(tolerantCeil(2.00001), 3);
  EXPECT_EQ(tolerantCeil(-1.5), -1);
  // 10 / 100 / 0.05 is 2.0000000000000004 in doubles: without the tolerance
  // a maximum of 40 would step by 15.
  EXPECT_EQ(niceTickStep(0, 10), 10);
  // One correction adds one unit of 5 to the step of 10.
  EXPECT_EQ(niceTickStep(1, 10), 15);
}

TEST(TopicTrendsLayout, PlotAndScales) {
  const TopicTrendsLayout counts =
      TopicTrendsLayout::compute(seriesOf({{3, 4}, {1, 1}, {0, 2}}), false, {400, 172});
  // Left is 60 - 22, right 400 - 6 and bottom 172 - 30.
  EXPECT_EQ(counts.plot, QRectF(QPointF(38, 10), QPointF(394, 142)));
  EXPECT_EQ(counts.xs, QList<double>({38, 216, 394}));
  // The second list holds the sums 3 + 4, 1 + 1 and 0 + 2, not the second topic's own values.
  EXPECT_EQ(counts.stacks, (QList<QList<double>>{{3, 1, 0}, {7, 2, 2}}));
  EXPECT_EQ(counts.yTicks, QList<double>({0, 2, 4, 6, 8})) << "a data maximum of 7";
  EXPECT_EQ(counts.yMax, 8);
  EXPECT_EQ(counts.yOf(8), 10);
  EXPECT_EQ(counts.yOf(0), 142);
  EXPECT_EQ(counts.labels, QList<QString>({"2000", "2001", "2002"}));

  const TopicTrendsLayout shares =
      TopicTrendsLayout::compute(seriesOf({{16.7, 16.7, 66.7}}), true, {400, 172});
  // The share margin of -8 instead of -22 puts the left edge at 52.
  EXPECT_EQ(shares.plot.left(), 52);
  EXPECT_EQ(shares.yTicks, QList<double>({0, 25, 50, 75, 100})) << "shares keep 0 to 100 past 100.1";
  // 16.7 + 16.7 + 66.7 is 100.1, which yOf maps to about 9.87, above the plot's top at 10.
  EXPECT_LT(shares.yOf(shares.stacks[2][0]), shares.plot.top());
}

TEST(TopicTrendsLayout, DegenerateAreas) {
  // Two topics and no years: each topic still gets a stack, an empty one, so callers can index the
  // stacks by topic.
  const TopicTrendsLayout empty = TopicTrendsLayout::compute(seriesOf({}, 2), false, {400, 172});
  EXPECT_TRUE(empty.xs.isEmpty());
  EXPECT_TRUE(empty.labels.isEmpty());
  ASSERT_EQ(empty.stacks.size(), 2);
  EXPECT_TRUE(empty.stacks[0].isEmpty());
  EXPECT_EQ(empty.yTicks, QList<double>({0, 1, 2, 3, 4}));
  EXPECT_FALSE(empty.indexAt({100, 50}));
  EXPECT_EQ(TopicTrendsLayout::compute(seriesOf({}, 2), true, {400, 172}).yTicks.constLast(), 100);

  const TopicTrendsLayout narrow = TopicTrendsLayout::compute(seriesOf({{1}, {2}}), false, {30, 20});
  // The right edge would be 30 - 6 = 24, left of 38, so it is held at 38 and both years share that
  // x.
  EXPECT_EQ(narrow.plot.left(), narrow.plot.right());
  EXPECT_EQ(narrow.xs, QList<double>({38, 38}));
  EXPECT_EQ(narrow.plot.bottom(), 10) << "lower than 40 keeps the bottom at the top";

  const TopicTrendsLayout one = TopicTrendsLayout::compute(seriesOf({{5}}), false, {400, 172});
  EXPECT_EQ(one.xs, QList<double>({38}));
  // One year gives one point, and a curve needs two.
  EXPECT_TRUE(monotoneSegments(one.points(0)).isEmpty());
}

TEST(TopicTrendsLayout, IndexAtPicksTheNearestYearAndTheEarlierOnTies) {
  const TopicTrendsLayout layout = TopicTrendsLayout::compute(seriesOf({{1}, {2}, {3}}), false, {400, 172});
  struct Case {
    QPointF at;
    std::optional<int> index;
  };
  // The years stand at 38, 216 and 394. At 127 the first two are both 89 away, at 128 the second
  // is nearer by 2.
  const QList<Case> cases{
      {{38, 50}, 0},
      {{127, 50}, 0} /* half-way */,
      {{128, 50}, 1},
      {{394, 142}, 2} /* edges inside */,
      {{37, 50}, std::nullopt},
      {{395, 50}, std::nullopt},
      {{200, 9}, std::nullopt},
      {{200, 143}, std::nullopt},
  };
  for (const Case& item : cases)
    EXPECT_EQ(layout.indexAt(item.at), item.index) << item.at.x() << "," << item.at.y();
}

TEST(MonotoneSegments, Tangents) {
  EXPECT_TRUE(monotoneSegments({}).isEmpty());
  EXPECT_TRUE(monotoneSegments({{0, 0}}).isEmpty());

  // Two points: one straight piece.
  const QList<MonotoneSegment> two = monotoneSegments({{0, 0}, {30, 60}});
  ASSERT_EQ(two.size(), 1);
  // The slope is 2 and a third of the width is 10, so the control points lie on the line itself.
  EXPECT_EQ(two[0].control1, QPointF(10, 20));
  EXPECT_EQ(two[0].control2, QPointF(20, 40));

  // Flat points: flat everywhere.
  for (const MonotoneSegment& piece : monotoneSegments({{0, 10}, {30, 10}, {60, 10}})) {
    EXPECT_EQ(piece.control1.y(), 10);
    EXPECT_EQ(piece.control2.y(), 10);
  }

  // A peak gets a flat tangent; the ends are one-sided and may overshoot.
  const QList<MonotoneSegment> peak = monotoneSegments({{0, 0}, {30, 30}, {60, 0}});
  ASSERT_EQ(peak.size(), 2);
  EXPECT_EQ(peak[0].control2, QPointF(20, 30)) << "flat at the peak";
  EXPECT_EQ(peak[0].end, QPointF(30, 30));
  EXPECT_DOUBLE_EQ(peak[0].control1.y(), 10 * 1.5) << "end tangent (3 × 1 − 0) / 2";
  EXPECT_EQ(peak[1].start, QPointF(30, 30));

  // A steep rise after a gentle one: the inner tangent stays within both slopes.
  const QList<MonotoneSegment> rise = monotoneSegments({{0, 0}, {10, 1}, {20, 21}});
  // Reads the tangent back from the control point, which lies a third of the segment's width, 10 /
  // 3, before the end.
  const double tangent = (rise[0].end.y() - rise[0].control2.y()) / (10.0 / 3);
  EXPECT_NEAR(tangent, 0.2, 1e-12) << "twice the gentler slope, not the average";
}

TEST(YearLabels, KeepTheLastAndTheFirstAndThinOut) {
  // Every label measures 10, so a box reaches 5 to each side of its centre and two centres must be
  // at least 15 apart.
  const auto width10 = [](const QString&) { return 10.0; };
  struct Case {
    QList<double> xs;
    double start, end;
    QList<XTick> shown;
  };
  // For 50 and 62, the last label starts at 57 and leaves 52 as the limit, which the first one's
  // right edge at 55 passes. With 70 the limit is 60 and both fit.
  const QList<Case> cases{
      {{}, 0, 100, {}},
      // A single year: its box begins left of the plot; the last label only moves left.
      {{0}, 0, 100, {}},
      // Boxes closer than 5: only the last year's label.
      {{50, 62}, 0, 100, {{"1", 62}}},
      {{50, 70}, 0, 100, {{"0", 50}, {"1", 70}}},
      // The first moves right into the plot, the last left.
      {{0, 50, 100}, 0, 100, {{"0", 5}, {"1", 50}, {"2", 95}}},
      {{0, 10, 20, 30, 40}, 0, 40, {{"0", 5}, {"2", 20}, {"4", 35}}},
  };
  for (const Case& item : cases) {
    QList<QString> labels;
    for (int i = 0; i < item.xs.size(); ++i) labels.append(QString::number(i));
    EXPECT_EQ(preserveStartEnd(item.xs, labels, width10, item.end, item.start), item.shown)
        << item.xs.size() << " labels";
  }
}

TEST(TopicSeriesTest, BuildsTopicsRowsAndShares) {
  const QList<TopicTrendPoint> points{
      {2020, "a", "A", 2}, {2020, "b", "B", 1}, {2018, "b", "B new", 3}, {2020, "a", "A", 5}};
  const TopicSeries series = topicSeries(points, false);
  EXPECT_EQ(series.topics, QList<TrendTopic>({{"a", "A"}, {"b", "B new"}}))
      << "first-seen order, the later label in the first's place";
  // Topic a has no point in 2018 and gets 0 there. The years come out ascending although 2020 was
  // given first.
  EXPECT_EQ(series.rows, QList<TrendRow>({{2018, {0, 3}}, {2020, {5, 1}}})) << "the later count wins";

  const TopicSeries shares = topicSeries({{2001, "a", "a", 1},
                                          {2001, "b", "b", 1},
                                          {2001, "c", "c", 1},
                                          {2002, "a", "a", 0},
                                          {2002, "b", "b", 0}},
                                         true);
  // The thirds add up to 99.9; nothing spreads the missing tenth over the values.
  EXPECT_EQ(shares.rows[0].values, QList<double>({33.3, 33.3, 33.3}));
  // Topic c has no point in 2002 but keeps its place in the row, and a total of 0 leaves the
  // values at 0.
  EXPECT_EQ(shares.rows[1].values, QList<double>({0, 0, 0}));
}

TEST(TopicSeriesTest, TooltipFormatsAndSortsByCodeUnits) {
  const QList<TopicTrendPoint> points{
      {2001, "1", "beta", 1234}, {2001, "2", "Alpha", 7}, {2001, "3", "alpha", 1}};
  const TrendTooltip counts = trendTooltip(topicSeries(points, false), 0, false);
  EXPECT_EQ(counts.title, "Published 2001");
  // The last number is the topic's place in the series, not in the sorted list: beta comes last
  // here but keeps colour 0.
  EXPECT_EQ(counts.items,
            QList<TrendTooltipItem>({{"Alpha", "7", 1}, {"alpha", "1", 2}, {"beta", "1,234", 0}}));

  // Built as counts on purpose: the tooltip formats the row's value as it stands and does not work
  // out a share, so 7 reads as 7.0%.
  TopicSeries shares = topicSeries({{2001, "1", "x", 7}}, false);
  const TrendTooltip shown = trendTooltip(shares, 0, true);
  EXPECT_EQ(shown.items[0].value, "7.0%");
}

}  // namespace
}  // namespace quorvel
