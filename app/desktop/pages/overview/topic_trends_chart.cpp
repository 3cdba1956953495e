/*
 * Draws a stacked area chart of topics by year, with a hover tooltip and a legend that wraps. The
 * points become one TopicSeries that feeds both legend and canvas, so a topic's index picks the
 * same colour in each. The canvas caches its layout and a pixmap of the still chart, and drops
 * both when the data, size or theme changes. Mouse, arrow keys and focus go through setHover,
 * which leaves that cache alone and has the hover marks drawn over it.
 */
#include "desktop/pages/overview/topic_trends_chart.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "design/focus_highlight.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/chart_tooltip.h"
#include "desktop/pages/overview/data_colours.h"

namespace quorvel {

namespace {

constexpr const TrendsChartStyle& kTrends = kTrendsChartStyle;

QuorvelTextStyle trendsLegendStyle(const QuorvelType& type) {
  return type.sans(kTrends.legendSize, {.colour = type.tokens().inkSecondary});
}

void appendSegments(QPainterPath& path, const QList<MonotoneSegment>& segments) {
  for (const MonotoneSegment& piece : segments) path.cubicTo(piece.control1, piece.control2, piece.end);
}

// Follows the same curve from right to left: the pieces run backwards, their control points swap,
// and each ends at its old start. The path must already stand at the end of the last piece.
void appendReversed(QPainterPath& path, const QList<MonotoneSegment>& segments) {
  for (auto piece = segments.crbegin(); piece != segments.crend(); ++piece)
    path.cubicTo(piece->control2, piece->control1, piece->start);
}

QString tooltipLineText(const TrendTooltipItem& item) {
  return item.label + QStringLiteral(" : ") + item.value;
}

}  // namespace

// The values follow the order of the struct's fields, so a field added or moved there must be
// matched here.
TrendsInk TrendsInk::of(const QuorvelTokens& tokens, const QuorvelType& type) {
  return {topicColours(tokens), tokens.fillStrong,
          tokens.borderStrong,  tokens.borderHeavy,
          tokens.surface,       type.sans(kTrends.labelSize, {.colour = tokens.inkTertiary})};
}

void paintTopicTrendsChart(QPainter& painter, const TopicSeries& series, bool shares,
                           const TopicTrendsLayout& layout, const TrendsInk& ink) {
  const QRectF& plot = layout.plot;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ink.grid, 1));
  for (const double tick : layout.yTicks) {
    const double y = layout.yOf(tick);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  painter.setPen(QPen(ink.axis, 1));
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());

  const QFont font = ink.label.font();
  const QFontMetricsF metrics(font);
  const double fontSize = ink.label.size > 0 ? ink.label.size : kTrends.labelSize;
  painter.setFont(font);
  painter.setPen(ink.label.colour);
  for (const double tick : layout.yTicks) {
    QString text = QString::number(std::llround(tick));
    if (shares) text += u'%';
    const double width = metrics.horizontalAdvance(text);
    // drawText takes the baseline, so the text is shifted from its grid line by a share of the
    // font size. Subtracting the width lines the labels up on their right edges.
    painter.drawText(
        QPointF(plot.left() - kTrends.labelGap - width, layout.yOf(tick) + kTrends.yLabelBaseline * fontSize),
        text);
  }
  const auto measure = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
  for (const XTick& tick : layout.xTicks(measure)) {
    painter.drawText(QPointF(tick.x - measure(tick.label) / 2,
                             plot.bottom() + kTrends.labelGap + kTrends.xLabelBaseline * fontSize),
                     tick.label);
  }

  // A curve needs two points. With a single year the grid and labels are still drawn, but no band.
  if (series.rows.size() >= 2 && plot.width() > 0) {
    for (int t = 0; t < series.topics.size(); ++t) {
      const QColor colour = topicColour(ink.topics, t);
      const QList<QPointF> upper = layout.points(t);
      QList<QPointF> lower;
      // The first topic stands on the axis, and each later one on the upper edge of the topic
      // before it. Both neighbours build that shared curve from the same points, so they meet
      // without a gap.
      if (t == 0) {
        for (const double x : layout.xs) lower.append({x, plot.bottom()});
      } else {
        lower = layout.points(t - 1);
      }
      const QList<MonotoneSegment> upperSegments = monotoneSegments(upper);
      QPainterPath edge(upper.constFirst());
      appendSegments(edge, upperSegments);
      // Copied before the area is closed, so that the stroke below follows the upper edge alone
      // and not the sides or bottom of the band.
      QPainterPath area = edge;
      area.lineTo(lower.constLast());
      appendReversed(area, monotoneSegments(lower));
      area.closeSubpath();
      QColor fill = colour;
      fill.setAlphaF(t == 0 ? kTrends.firstFillAlpha : kTrends.fillAlpha);
      painter.fillPath(area, fill);
      painter.strokePath(edge, QPen(colour, t == 0 ? kTrends.firstStroke : kTrends.stroke));
    }
  }
}

void paintTopicTrendsHover(QPainter& painter, const TopicSeries& series, const TopicTrendsLayout& layout,
                           const TrendsInk& ink, int hovered) {
  if (hovered < 0 || hovered >= layout.xs.size()) return;
  const QRectF& plot = layout.plot;
  painter.setRenderHint(QPainter::Antialiasing);
  const double x = layout.xs[hovered];
  painter.setPen(QPen(ink.hoverLine, 1));
  painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  for (int t = 0; t < series.topics.size(); ++t) {
    const QPointF at(x, layout.yOf(layout.stacks[t][hovered]));
    painter.setPen(Qt::NoPen);
    painter.setBrush(topicColour(ink.topics, t));
    painter.drawEllipse(at, kTrends.markerRadius, kTrends.markerRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink.ring, kTrends.markerRing));
    painter.drawEllipse(at, kTrends.markerRadius, kTrends.markerRadius);
  }
}

void paintTopicTrends(QPainter& painter, const TopicSeries& series, bool shares, QSizeF size,
                      const TrendsInk& ink, std::optional<int> hovered) {
  const TopicTrendsLayout layout = TopicTrendsLayout::compute(series, shares, size);
  paintTopicTrendsChart(painter, series, shares, layout, ink);
  if (hovered) paintTopicTrendsHover(painter, series, layout, ink, *hovered);
}

// Prefers the lower right of the anchor and flips a side that would leave the plot. With an offset
// of 10, a row at 550, a box 120 wide and a right edge of 600, 560 + 120 is too far, so x becomes
// 550 - 120 - 10 = 420. The final clamps favour the left and top edges when the box fits on
// neither side. The index must be a valid row.
QPointF trendsTooltipPosition(const TopicTrendsLayout& layout, int index, std::optional<double> pointerY,
                              QSizeF tooltip) {
  const QRectF& plot = layout.plot;
  const double rowX = layout.xs.at(index);
  double x = rowX + kTrends.tooltipOffset;
  if (x + tooltip.width() > plot.right()) x = rowX - tooltip.width() - kTrends.tooltipOffset;
  x = std::max(x, plot.left());
  const double y0 = pointerY.value_or(plot.center().y());
  double y = y0 + kTrends.tooltipOffset;
  if (y + tooltip.height() > plot.bottom()) y = y0 - tooltip.height() - kTrends.tooltipOffset;
  y = std::max(y, plot.top());
  return {x, y};
}

TrendsCanvas::TrendsCanvas(QWidget* parent) : KitWidget(parent), _tooltip(new ChartTooltip(this)) {
  // Without tracking, moves arrive only while a button is held, and mouseMoveEvent ignores those.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusRingShape(kTrends.ringRadius, kTrends.ringSpread, kTrends.ringAlpha);
}

// Computes the layout on first use and keeps it until forgetChart. The reference points into that
// cache, so it must not be held across a resize or a new series.
const TopicTrendsLayout& TrendsCanvas::laidOut() const {
  if (!_layout) _layout = TopicTrendsLayout::compute(_series, _shares, QSizeF(size()));
  return *_layout;
}

void TrendsCanvas::forgetChart() {
  _layout.reset();
  _chart = QPixmap();
}

void TrendsCanvas::resizeEvent(QResizeEvent* event) {
  forgetChart();
  KitWidget::resizeEvent(event);
}

void TrendsCanvas::setSeries(TopicSeries series, bool shares) {
  _series = std::move(series);
  _shares = shares;
  forgetChart();
  // The old index may name another year in the new rows or lie past their end, so the hover is
  // dropped rather than carried over.
  _hovered.reset();
  _pointerY.reset();
  _tooltip->hide();
  describe();
  update();
}

QString TrendsCanvas::accessibleFallbackName() const {
  QStringList labels;
  for (const TrendTopic& topic : _series.topics) labels << topic.label;
  return QStringLiteral("Topic trends by publication year, ") +
         (_shares ? QStringLiteral("as shares") : QStringLiteral("as counts")) + QStringLiteral(": ") +
         labels.join(QStringLiteral(", "));
}

void TrendsCanvas::describe() {
  // The values the tooltip shows, year by year, for a screen reader that
  // cannot hover.
  QStringList years;
  for (int i = 0; i < _series.rows.size(); ++i) {
    const TrendTooltip tooltip = trendTooltip(_series, i, _shares);
    QStringList items;
    for (const TrendTooltipItem& item : tooltip.items) items << tooltipLineText(item);
    years << tooltip.title + QStringLiteral(": ") + items.join(QStringLiteral(", "));
  }
  setAccessibleDescription(years.join(QStringLiteral("; ")));
}

void TrendsCanvas::paintEvent(QPaintEvent*) {
  const TrendsInk ink = TrendsInk::of(tokens(), type());
  const qreal ratio = devicePixelRatioF();
  // The still chart is redrawn only after forgetChart or when the pixel ratio changes. At ratio 2
  // a 600 by 200 widget gets a 1200 by 400 pixmap, and setting the ratio on it lets the painting
  // code keep to widget units.
  if (_chart.isNull() || _chart.devicePixelRatio() != ratio) {
    _chart = QPixmap(size() * ratio);
    _chart.setDevicePixelRatio(ratio);
    _chart.fill(Qt::transparent);
    QPainter chart(&_chart);
    paintTopicTrendsChart(chart, _series, _shares, laidOut(), ink);
    ++_chartPaints;
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, _chart);
  // Hover marks go on the widget and not into the pixmap, where they would stay after the hover
  // moved on.
  if (_hovered) paintTopicTrendsHover(painter, _series, laidOut(), ink, *_hovered);
}

void TrendsCanvas::setHover(std::optional<int> index, std::optional<double> pointerY) {
  if (index == _hovered && (!index || pointerY == _pointerY)) return;
  // Two unset indexes have already returned above, so a match here means that _hovered holds a
  // year.
  const bool sameYear = index == _hovered;
  _hovered = index;
  _pointerY = index ? pointerY : std::nullopt;
  if (sameYear) {
    // Only the pointer's height moved: the tooltip follows it, and the
    // chart and its hover line stay as drawn.
    _tooltip->showAt(trendsTooltipPosition(laidOut(), *_hovered, _pointerY, _tooltip->boxSize()));
    return;
  }
  placeTooltip();
  update();
}

void TrendsCanvas::placeTooltip() {
  if (!_hovered || *_hovered >= _series.rows.size()) {
    _tooltip->hide();
    return;
  }
  const TrendTooltip content = trendTooltip(_series, *_hovered, _shares);
  const QList<QColor> colours = topicColours(tokens());
  QList<ChartTooltipLine> lines{
      {content.title, [](const QuorvelType& t) { return t.sans(kTrends.tooltipSize); }}};
  for (const TrendTooltipItem& item : content.items) {
    const QColor colour = topicColour(colours, item.colourIndex);
    lines.append({tooltipLineText(item), [colour](const QuorvelType& t) {
                    return t.sans(kTrends.tooltipSize, {.colour = colour});
                  }});
  }
  // The lines go in before boxSize is read, since the tooltip's position depends on the size of
  // its new content.
  _tooltip->setLines(std::move(lines));
  _tooltip->showAt(trendsTooltipPosition(laidOut(), *_hovered, _pointerY, _tooltip->boxSize()));
}

void TrendsCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton || size().isEmpty()) return;
  const QPointF position = event->position();
  setHover(laidOut().indexAt(position), position.y());
}

void TrendsCanvas::leaveEvent(QEvent* event) {
  // While the chart has focus the year stays marked after the pointer leaves, so the arrow keys
  // can go on from it; focusOutEvent clears it.
  if (!hasFocus()) setHover(std::nullopt, std::nullopt);
  KitWidget::leaveEvent(event);
}

void TrendsCanvas::focusInEvent(QFocusEvent* event) {
  KitWidget::focusInEvent(event);
  // A click that focuses the chart hovers by itself; keyboard focus starts
  // on the first year.
  const bool byKeyboard = keyboardNavigation() || event->reason() == Qt::TabFocusReason ||
                          event->reason() == Qt::BacktabFocusReason;
  if (byKeyboard && !_series.rows.isEmpty()) setHover(0, std::nullopt);
}

void TrendsCanvas::focusOutEvent(QFocusEvent* event) {
  setHover(std::nullopt, std::nullopt);
  KitWidget::focusOutEvent(event);
}

void TrendsCanvas::keyPressEvent(QKeyEvent* event) {
  const bool right = event->key() == Qt::Key_Right;
  const bool left = event->key() == Qt::Key_Left;
  if ((!right && !left) || _series.rows.isEmpty()) {
    KitWidget::keyPressEvent(event);
    return;
  }
  const int last = int(_series.rows.size()) - 1;
  int index = 0;
  // With nothing hovered, Right starts at the first year and Left at the last. The ends hold
  // instead of wrapping: with five years, Right on index 4 gives 5, which is clamped back to 4.
  if (!_hovered) {
    index = right ? 0 : last;
  } else {
    index = std::clamp(*_hovered + (right ? 1 : -1), 0, last);
  }
  setHover(index, std::nullopt);
  event->accept();
}

void TrendsCanvas::hideEvent(QHideEvent* event) {
  _tooltip->hide();
  KitWidget::hideEvent(event);
}

void TrendsCanvas::themeChanged() {
  forgetChart();
  // The tooltip's lines carry topic colours taken from the old theme, so they are built again as
  // well as the chart.
  placeTooltip();
  update();
}

TrendsLegend::TrendsLegend(QWidget* parent) : KitWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The drawing box's name already lists the topics.
  setAccessibleHidden(this, true);
}

void TrendsLegend::setTopics(const QList<TrendTopic>& topics) {
  _topics = topics;
  // Other topics may wrap into another number of rows, so the parent layout has to ask for the
  // height again.
  updateGeometry();
  update();
}

double TrendsLegend::entryHeight() const {
  return std::max(kTrends.legendSwatch, trendsLegendStyle(type()).lineHeight());
}

// Both heightForWidth and paintEvent use these boxes, so the height asked for matches the rows
// drawn. With a width of 200, entries of 120 and a gap of 16, the second entry would run from 136
// to 256, so it starts a new row at x = 0.
QList<QRectF> TrendsLegend::entryRects(double width) const {
  const QuorvelTextStyle style = trendsLegendStyle(type());
  const double height = entryHeight();
  QList<QRectF> rects;
  double x = 0;
  double y = kTrends.legendTop;
  for (const TrendTopic& topic : _topics) {
    const double natural =
        kTrends.legendSwatch + kTrends.legendSwatchGap + std::ceil(textWidth(topic.label, style));
    // An entry is capped at the row's width, and the floor of 1 keeps it positive when the legend
    // has no width yet.
    const double entry = std::min({natural, kTrends.legendEntryMax, std::max(width, 1.0)});
    if (x > 0 && x + entry > width) {
      x = 0;
      y += height + kTrends.legendRowGap;
    }
    rects.append(QRectF(x, y, entry, height));
    x += entry + kTrends.legendEntryGap;
  }
  return rects;
}

int TrendsLegend::heightForWidth(int width) const {
  const QList<QRectF> rects = entryRects(width);
  // Entries only move right or down, so the last one marks the bottom. With no topics the legend
  // takes no height.
  return rects.isEmpty() ? 0 : int(std::ceil(rects.constLast().bottom()));
}

QSize TrendsLegend::sizeHint() const {
  return {kTrends.legendHintWidth, heightForWidth(width() > 0 ? width() : kTrends.legendHintWidth)};
}

void TrendsLegend::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QList<QColor> colours = topicColours(tokens());
  const QuorvelTextStyle style = trendsLegendStyle(type());
  const QList<QRectF> rects = entryRects(width());
  for (int i = 0; i < rects.size(); ++i) {
    const QRectF& rect = rects[i];
    painter.fillRect(QRectF(rect.left(), rect.center().y() - kTrends.legendSwatch / 2, kTrends.legendSwatch,
                            kTrends.legendSwatch),
                     topicColour(colours, i));
    const double textLeft = rect.left() + kTrends.legendSwatch + kTrends.legendSwatchGap;
    paintText(painter, QRectF(textLeft, rect.top(), std::max(0.0, rect.right() - textLeft), rect.height()),
              _topics[i].label, style, {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  }
}

TopicTrendsChart::TopicTrendsChart(const QList<TopicTrendPoint>& points, bool shares, QWidget* parent)
    : KitWidget(parent), _canvas(new TrendsCanvas(this)), _legend(new TrendsLegend(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_canvas);
  column->addWidget(_legend);
  setData(points, shares);
}

void TopicTrendsChart::setData(const QList<TopicTrendPoint>& points, bool shares) {
  // isSharedWith compares storage, not content, so the test is cheap. _points holds on to the
  // list, so a caller's later edit detaches its own copy and counts as new data; an equal list
  // built afresh is also charted again. _built lets the first call through even if it matches the
  // members' starting values.
  if (_built && points.isSharedWith(_points) && shares == _shares) return;
  _built = true;
  _points = points;
  _shares = shares;
  TopicSeries series = topicSeries(_points, _shares);
  // The legend has to get its topics before the series is moved into the canvas.
  _legend->setTopics(series.topics);
  _canvas->setSeries(std::move(series), _shares);
}

}  // namespace quorvel

#include "moc_topic_trends_chart.cpp"
