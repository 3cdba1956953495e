#pragma once

// The geometry of the topic trends chart, as pure functions of the series and
// the size of the drawing area: the plot rectangle, the x of every year, the
// stacked values, the y scale and its ticks, the year labels that fit, the
// monotone curves through the stacked points and the year under a pointer.
// Nothing is cached: the chart computes a layout for every paint and every
// pointer move.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

#include "models/library_analytics.h"

namespace quorvel {

struct TrendTopic {
  QString key;
  QString label;
  friend bool operator==(const TrendTopic&, const TrendTopic&) = default;
};

// One year: a value per topic, in the order of the series' topics (counts, or
// in shares mode percentages of the year's total with one decimal).
struct TrendRow {
  qint64 year = 0;
  QList<double> values;
  friend bool operator==(const TrendRow&, const TrendRow&) = default;
};

struct TopicSeries {
  QList<TrendTopic> topics;  // legend order
  QList<TrendRow> rows;      // ascending years
};

// One topic per id in the order ids first occur (labelled as the last point
// says), one row per year; the later point of a year and topic wins.
TopicSeries topicSeries(const QList<TopicTrendPoint>& points, bool shares);

struct TrendTooltipItem {
  QString label;
  QString value;
  int colourIndex = 0;
  friend bool operator==(const TrendTooltipItem&, const TrendTooltipItem&) = default;
};

struct TrendTooltip {
  QString title;
  QList<TrendTooltipItem> items;  // by label in code-unit order, ties in topic order
};

TrendTooltip trendTooltip(const TopicSeries& series, int index, bool shares);

struct XTick {
  QString label;
  double x = 0;
  friend bool operator==(const XTick&, const XTick&) = default;
};

struct MonotoneSegment {
  QPointF start, control1, control2, end;
};

using MeasureText = std::function<double(const QString&)>;

// Five ticks from 0, evenly spaced by a whole step of at least 1.
QList<double> niceTicks(double max);
// The step of the correction `k` over the rough step max / 4.
double niceTickStep(int k, double rough);
// The ceiling, but a value within 1e-9 of a whole number is that number: a
// step of 1.0000000001 from floating error stays 1.
double tolerantCeil(double value);

// Steffen's monotone cubic through points of strictly increasing x, as Bézier
// pieces; the end tangents are one-sided and not limited.
QList<MonotoneSegment> monotoneSegments(const QList<QPointF>& points);

// The year labels that fit between start and end, 5 apart: the last one is
// placed first (moved left to end at `end`), then the others from the first.
QList<XTick> preserveStartEnd(const QList<double>& xs, const QList<QString>& labels,
                              const MeasureText& measure, double end, double start);

// The plot's place in the drawing box: the y labels' column at its left
// (narrower for shares, whose labels the margin pulls in), room for the year
// labels under it, and the gap kept between two year labels.
struct TrendsLayoutStyle {
  double labelColumn = 60;
  double shareMarginLeft = -8;
  double countMarginLeft = -22;
  double top = 10;
  double right = 6;
  double bottom = 30;
  double minBottom = 10;
  double yearLabelGap = 5;
};
inline constexpr TrendsLayoutStyle kTrendsLayoutStyle;

struct TopicTrendsLayout {
  QRectF plot;
  QList<double> xs;
  double yMax = 4;
  QList<double> yTicks;
  QList<QString> labels;
  QList<QList<double>> stacks;  // per topic, per row: the sum of the values up to that topic

  static TopicTrendsLayout compute(const TopicSeries& series, bool shares, QSizeF size);
  static double marginLeft(bool shares) {
    return shares ? kTrendsLayoutStyle.shareMarginLeft : kTrendsLayoutStyle.countMarginLeft;
  }

  // The vertical position of a value on the scale.
  [[nodiscard]] double yOf(double value) const;
  [[nodiscard]] QList<XTick> xTicks(const MeasureText& measure) const;
  // The row nearest the position's x inside the plot (edges included); ties
  // go to the earlier year.
  [[nodiscard]] std::optional<int> indexAt(QPointF position) const;
  // The stacked points of one topic.
  [[nodiscard]] QList<QPointF> points(int topic) const;
};

}  // namespace quorvel
