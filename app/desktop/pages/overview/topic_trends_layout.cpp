/*
 * Turns raw topic counts into the numbers the chart is drawn from. topicSeries groups the points
 * into rows holding a value for every topic, and compute stacks those rows, takes the y scale from
 * the topmost stack and spreads the years over the plot. yOf, xTicks, indexAt and points read the
 * finished layout, so compute has to run first. monotoneSegments works apart from the layout, on a
 * point list such as points returns. No state is kept between calls.
 */
#include "desktop/pages/overview/topic_trends_layout.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "state/sync_status.h"

namespace quorvel {

TopicSeries topicSeries(const QList<TopicTrendPoint>& points, bool shares) {
  TopicSeries series;
  QHash<QString, int> topicIndex;
  QList<qint64> years;
  QHash<qint64, QHash<QString, qint64>> counts;
  for (const TopicTrendPoint& point : points) {
    const auto found = topicIndex.constFind(point.topicId);
    if (found == topicIndex.constEnd()) {
      topicIndex.insert(point.topicId, int(series.topics.size()));
      series.topics.append({point.topicId, point.topic});
    } else {
      series.topics[*found].label = point.topic;
    }
    // The year must be looked up before the next line creates its entry in counts, or it would
    // never be found missing.
    if (!counts.contains(point.year)) years.append(point.year);
    counts[point.year].insert(point.topicId, point.count);
  }
  std::sort(years.begin(), years.end());
  for (const qint64 year : years) {
    const QHash<QString, qint64>& ofYear = counts[year];
    TrendRow row{year, {}};
    double total = 0;
    for (const TrendTopic& topic : series.topics) {
      // A topic without a point in this year counts as 0, so every row has one value per topic and
      // can be stacked by index.
      const double count = double(ofYear.value(topic.key, 0));
      row.values.append(count);
      total += count;
    }
    // A year whose counts sum to 0 keeps its zeros, as there is nothing to divide by. Each value
    // is rounded alone: 1 of 3 becomes 333 / 10 = 33.3, so a row can add up to 99.9 or 100.1.
    if (shares && total > 0) {
      for (double& value : row.values) value = std::round(value / total * 1000) / 10;
    }
    series.rows.append(std::move(row));
  }
  return series;
}

TrendTooltip trendTooltip(const TopicSeries& series, int index, bool shares) {
  TrendTooltip tooltip;
  const TrendRow& row = series.rows.at(index);
  tooltip.title = QStringLiteral("Published ") + QString::number(row.year);
  for (int topic = 0; topic < series.topics.size(); ++topic) {
    const double value = row.values.value(topic);
    const QString text = shares ? QString::number(value, 'f', 1) + u'%' : formatCount(std::llround(value));
    // The topic's index travels with the item, so the sort by label below does not change its
    // colour.
    tooltip.items.append({series.topics.at(topic).label, text, topic});
  }
  // QString's operator< compares UTF-16 code units: upper case before lower case.
  std::stable_sort(tooltip.items.begin(), tooltip.items.end(),
                   [](const TrendTooltipItem& a, const TrendTooltipItem& b) { return a.label < b.label; });
  return tooltip;
}

double tolerantCeil(double value) {
  const double nearest = std::round(value);
  return std::abs(value - nearest) < 1e-9 ? nearest : std::ceil(value);
}

double niceTickStep(int k, double rough) {
  // Ends as the number of digits before the decimal point: 1 for 1.75, 2 for 10 and 25, 0 for
  // 0.75. The logarithm can land just under a whole number, which the first correction catches;
  // the second moves on to the power of ten above rough. rough must be above 0.
  int d = int(std::floor(std::log(rough) / 2.302585092994046));
  if (std::pow(10.0, d + 1) <= rough) ++d;
  if (std::pow(10.0, d) <= rough) ++d;
  // One-digit steps move in units of 1 (0.1 * 10), two-digit ones in units of 5 (0.05 * 100). For
  // 25.25 the quotient 5.05 rounds up to 6, a step of 30.
  const double scale = d == 1 ? 0.1 : 0.05;
  const double unit = std::pow(10.0, d);
  return tolerantCeil((tolerantCeil(rough / unit / scale) + k) * scale * unit);
}

QList<double> niceTicks(double max) {
  double step = 1;
  if (max > 0) {
    const double rough = max / 4;
    // Each correction widens the step by one scale unit; a few always suffice.
    for (int k = 0; k < 1000; ++k) {
      step = niceTickStep(k, rough);
      // Accepted once four steps reach max: 1234 / 350 is 3.5, rounded up to 4, plus the tick at 0
      // makes 5.
      if (std::ceil(max / step) + 1 <= 5) break;
    }
  }
  return {0, step, 2 * step, 3 * step, 4 * step};
}

namespace {

double trendSign(double value) { return value < 0 ? -1 : 1; }

double slope3(QPointF before, QPointF at, QPointF after) {
  const double h0 = at.x() - before.x();
  const double h1 = after.x() - at.x();
  const double s0 = (at.y() - before.y()) / h0;
  const double s1 = (after.y() - at.y()) / h1;
  const double p = (s0 * h1 + s1 * h0) / (h0 + h1);
  // The signs add up to 0 at a peak or valley, which makes the tangent flat, and to 2 or -2 on a
  // run in one direction. The result is then at most twice the gentler slope: slopes 0.1 and 2
  // give 2 * 0.1 = 0.2.
  const double tangent =
      (trendSign(s0) + trendSign(s1)) * std::min({std::abs(s0), std::abs(s1), 0.5 * std::abs(p)});
  // Two equal points make a slope of 0 / 0; a tangent that comes out as NaN is taken as flat.
  return std::isnan(tangent) ? 0 : tangent;
}

// The one-sided tangent at an end, from the secant to its neighbour and the
// neighbour's tangent.
double endTangent(QPointF end, QPointF neighbour, double neighbourTangent) {
  // At the right end both differences change sign, so their quotient is still the slope from left
  // to right and one formula serves both ends.
  const double dx = neighbour.x() - end.x();
  if (dx == 0) return neighbourTangent;
  return (3 * (neighbour.y() - end.y()) / dx - neighbourTangent) / 2;
}

}  // namespace

QList<MonotoneSegment> monotoneSegments(const QList<QPointF>& points) {
  const int n = int(points.size());
  if (n < 2) return {};
  QList<double> tangents(n, 0);
  if (n == 2) {
    const double dx = points[1].x() - points[0].x();
    const double secant = dx == 0 ? 0 : (points[1].y() - points[0].y()) / dx;
    tangents = {secant, secant};
  } else {
    // The inner tangents come first because the two end tangents are derived from them.
    for (int i = 1; i < n - 1; ++i) tangents[i] = slope3(points[i - 1], points[i], points[i + 1]);
    tangents[0] = endTangent(points[0], points[1], tangents[1]);
    tangents[n - 1] = endTangent(points[n - 1], points[n - 2], tangents[n - 2]);
  }
  QList<MonotoneSegment> segments;
  segments.reserve(n - 1);
  for (int i = 0; i + 1 < n; ++i) {
    const QPointF& a = points[i];
    const QPointF& b = points[i + 1];
    // Control points a third of the way along, moved by the tangent, turn a cubic with given end
    // slopes into its Bézier form.
    const double c = (b.x() - a.x()) / 3;
    segments.append({a, {a.x() + c, a.y() + c * tangents[i]}, {b.x() - c, b.y() - c * tangents[i + 1]}, b});
  }
  return segments;
}

QList<XTick> preserveStartEnd(const QList<double>& xs, const QList<QString>& labels,
                              const MeasureText& measure, double end, double start) {
  const int n = int(std::min(xs.size(), labels.size()));
  if (n == 0) return {};
  constexpr double kGap = kTrendsLayoutStyle.yearLabelGap;
  const auto fits = [&](double centre, double half) {
    return centre >= start && centre <= end && centre - half >= start && centre + half <= end;
  };
  QList<std::optional<double>> shown(n);
  {
    const double half = measure(labels[n - 1]) / 2;
    double centre = xs[n - 1];
    // Too far right by 5 means moved left by 5. A label wider than the plot then fails the test
    // against start and is left out.
    if (centre + half - end > 0) centre -= centre + half - end;
    if (fits(centre, half)) {
      shown[n - 1] = centre;
      // From here on end is the limit for the other labels, so none can run into the last one.
      end = centre - (half + kGap);
    }
  }
  for (int i = 0; i + 1 < n; ++i) {
    const double half = measure(labels[i]) / 2;
    double centre = xs[i];
    if (i == 0 && centre - half < start) centre += start - (centre - half);
    // With labels 10 wide at 0, 10, 20, 30 and 40 in a plot from 0 to 40, the last sits at 35 and
    // leaves end at 25. The first moves to 5 and sets start to 15, so 10 is skipped, 20 just fits
    // and 30 lies past end.
    if (!fits(centre, half)) continue;
    shown[i] = centre;
    start = centre + half + kGap;
  }
  QList<XTick> ticks;
  for (int i = 0; i < n; ++i) {
    if (shown[i]) ticks.append({labels[i], *shown[i]});
  }
  return ticks;
}

TopicTrendsLayout TopicTrendsLayout::compute(const TopicSeries& series, bool shares, QSizeF size) {
  TopicTrendsLayout layout;
  const double left = marginLeft(shares) + kTrendsLayoutStyle.labelColumn;
  const double top = kTrendsLayoutStyle.top;
  // Right and bottom are held at or beyond left and top, so a tiny box gives an empty plot, not an
  // inverted one.
  const double right = std::max(left, size.width() - kTrendsLayoutStyle.right);
  const double bottom = std::max(kTrendsLayoutStyle.minBottom, size.height() - kTrendsLayoutStyle.bottom);
  layout.plot = QRectF(QPointF(left, top), QPointF(right, bottom));
  const int n = int(series.rows.size());
  // A single year sits at the left edge, where n - 1 would divide by 0.
  for (int i = 0; i < n; ++i) layout.xs.append(n == 1 ? left : left + i * (right - left) / (n - 1));
  for (int t = 0; t < series.topics.size(); ++t) {
    QList<double> stack;
    stack.reserve(n);
    for (int i = 0; i < n; ++i) {
      // Builds on the previous topic's finished stack, so the topics must be handled in order.
      const double below = t == 0 ? 0 : layout.stacks[t - 1][i];
      stack.append(below + series.rows[i].values.value(t));
    }
    layout.stacks.append(std::move(stack));
  }
  double dataMax = 0;
  if (!layout.stacks.isEmpty()) {
    // The last stack holds each year's total, which is the highest point as long as counts are not
    // negative.
    for (const double total : layout.stacks.constLast()) dataMax = std::max(dataMax, total);
  }
  layout.yTicks = shares ? QList<double>{0, 25, 50, 75, 100} : niceTicks(dataMax);
  layout.yMax = layout.yTicks.constLast();
  for (const TrendRow& row : series.rows) layout.labels.append(QString::number(row.year));
  return layout;
}

double TopicTrendsLayout::yOf(double value) const {
  // Values are not clamped: with a yMax of 100, a stack of 100.1 lands slightly above the plot.
  const double factor = yMax > 0 ? value / yMax : 0;
  return plot.bottom() - factor * (plot.bottom() - plot.top());
}

QList<XTick> TopicTrendsLayout::xTicks(const MeasureText& measure) const {
  return preserveStartEnd(xs, labels, measure, plot.right(), plot.left());
}

std::optional<int> TopicTrendsLayout::indexAt(QPointF position) const {
  if (xs.isEmpty()) return std::nullopt;
  // Written out so that a plot shrunk to a line can still be hit on that line.
  if (position.x() < plot.left() || position.x() > plot.right() || position.y() < plot.top() ||
      position.y() > plot.bottom())
    return std::nullopt;
  int best = 0;
  for (int i = 1; i < xs.size(); ++i) {
    // The strict comparison keeps the earlier year when two are equally near.
    if (std::abs(xs[i] - position.x()) < std::abs(xs[best] - position.x())) best = i;
  }
  return best;
}

QList<QPointF> TopicTrendsLayout::points(int topic) const {
  QList<QPointF> out;
  const QList<double>& stack = stacks.at(topic);
  out.reserve(stack.size());
  for (int i = 0; i < stack.size(); ++i) out.append({xs[i], yOf(stack[i])});
  return out;
}

}  // namespace quorvel
