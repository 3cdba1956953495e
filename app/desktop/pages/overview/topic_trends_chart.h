#pragma once

// The stacked-area chart of the "Topic trends" card: one monotone area per
// topic over the publication years, a y scale, the year labels that fit, a
// flowing legend and a hover line with markers and a tooltip for the year
// under the pointer or the keyboard selection (Left and Right move it).

#include <QList>
#include <QPixmap>

#include <optional>

#include "design/kit_widget.h"
#include "desktop/pages/overview/topic_trends_layout.h"

class QPainter;

namespace quorvel {

class ChartTooltip;
class QuorvelTokens;

// The chart's geometry and type: its drawing box, the strokes and markers of
// the areas, the labels of its scales, the tooltip's offset from the hover
// line and the legend under it.
struct TrendsChartStyle {
  int canvasHeight = 172;
  int canvasHintWidth = 480;
  double labelSize = 10;
  // The scales' labels sit this far from the plot; their baselines are these
  // shares of the label size below the tick (y) or the gap (x).
  double labelGap = 8;
  double yLabelBaseline = 0.355;
  double xLabelBaseline = 0.71;
  // The first topic's area is drawn stronger than the ones stacked on it.
  float firstFillAlpha = 0.22f;
  float fillAlpha = 0.12f;
  double firstStroke = 2.5;
  double stroke = 1.5;
  double markerRadius = 3;
  double markerRing = 2;
  double tooltipOffset = 10;
  double tooltipSize = 12;
  double ringRadius = 8;
  double ringSpread = 3;
  double ringAlpha = 0.22;
  // The legend: a swatch and a label an entry, flowing into rows.
  double legendSize = 11;
  double legendSwatch = 8;
  double legendSwatchGap = 6;
  double legendEntryGap = 14;
  double legendRowGap = 6;
  double legendEntryMax = 256;
  double legendTop = 8;
  int legendHintWidth = 320;
};
inline constexpr TrendsChartStyle kTrendsChartStyle;

// The colours and label style of one paint.
struct TrendsInk {
  QList<QColor> topics;
  QColor grid, axis, hoverLine, ring;
  QuorvelTextStyle label;

  static TrendsInk of(const QuorvelTokens& tokens, const QuorvelType& type);
};

// Draws the chart of the series on a box of `size`: grid, axis, y labels,
// year labels, the areas first topic first, and the hover line with its
// markers when a row is hovered.
void paintTopicTrends(QPainter& painter, const TopicSeries& series, bool shares, QSizeF size,
                      const TrendsInk& ink, std::optional<int> hovered);
// The same in two layers: the chart without the hover, and the hover line
// with its markers over it, from a layout already computed.
void paintTopicTrendsChart(QPainter& painter, const TopicSeries& series, bool shares,
                           const TopicTrendsLayout& layout, const TrendsInk& ink);
void paintTopicTrendsHover(QPainter& painter, const TopicSeries& series, const TopicTrendsLayout& layout,
                           const TrendsInk& ink, int hovered);

// The tooltip's top-left corner in the drawing box: right of the hover line
// unless it would pass the plot's right edge, below the pointer (or the
// plot's middle without one) unless it would pass the bottom.
QPointF trendsTooltipPosition(const TopicTrendsLayout& layout, int index, std::optional<double> pointerY,
                              QSizeF tooltip);

// The drawing box: one focusable image for assistive technology.
class TrendsCanvas : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = kTrendsChartStyle.canvasHeight;

  explicit TrendsCanvas(QWidget* parent = nullptr);

  void setSeries(TopicSeries series, bool shares);
  [[nodiscard]] const TopicSeries& series() const { return _series; }
  [[nodiscard]] std::optional<int> hovered() const { return _hovered; }
  [[nodiscard]] std::optional<double> pointerY() const { return _pointerY; }
  [[nodiscard]] ChartTooltip* tooltip() const { return _tooltip; }
  [[nodiscard]] TopicTrendsLayout layout() const { return laidOut(); }
  // Times the chart under the hover was drawn anew (tests read it).
  [[nodiscard]] int chartPaints() const { return _chartPaints; }

  [[nodiscard]] QSize sizeHint() const override { return {kTrendsChartStyle.canvasHintWidth, kHeight}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  [[nodiscard]] QString accessibleFallbackName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void themeChanged() override;

 private:
  void setHover(std::optional<int> index, std::optional<double> pointerY);
  // Fills the tooltip with the hovered year's values and places it.
  void placeTooltip();
  void describe();
  // The layout at the current size, computed once per series and size.
  [[nodiscard]] const TopicTrendsLayout& laidOut() const;
  // The series, size or theme changed: the layout and chart are made again.
  void forgetChart();

  TopicSeries _series;
  bool _shares = false;
  std::optional<int> _hovered;
  std::optional<double> _pointerY;
  ChartTooltip* _tooltip;
  // A pointer move changes only the hover line and the tooltip: the chart
  // under them is drawn once into this image and only copied after.
  mutable std::optional<TopicTrendsLayout> _layout;
  QPixmap _chart;
  int _chartPaints = 0;
};

// The legend under the drawing box: swatch and label per topic, flowing
// into further rows, each entry at most 256 wide.
class TrendsLegend : public KitWidget {
  Q_OBJECT
 public:
  explicit TrendsLegend(QWidget* parent = nullptr);
  void setTopics(const QList<TrendTopic>& topics);
  // Each entry's rectangle at a width.
  [[nodiscard]] QList<QRectF> entryRects(double width) const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] double entryHeight() const;
  QList<TrendTopic> _topics;
};

class TopicTrendsChart : public KitWidget {
  Q_OBJECT
 public:
  TopicTrendsChart(const QList<TopicTrendPoint>& points, bool shares, QWidget* parent = nullptr);
  // Another points list (by identity) or mode builds the series again and
  // clears the hovered year.
  void setData(const QList<TopicTrendPoint>& points, bool shares);
  [[nodiscard]] TrendsCanvas* canvas() const { return _canvas; }
  [[nodiscard]] TrendsLegend* legend() const { return _legend; }

 private:
  QList<TopicTrendPoint> _points;
  bool _shares = false;
  bool _built = false;
  TrendsCanvas* _canvas;
  TrendsLegend* _legend;
};

}  // namespace quorvel
