/*
 * Draws a small box of text lines that floats over a chart. It is a child of the chart's window,
 * so the chart's edges don't clip it. Placing and painting share one margin and one box size,
 * which keeps the drawn box where it was asked for. New lines only repaint, so showAt() must
 * follow setLines() to fit the widget to them.
 */
#include "desktop/pages/overview/chart_tooltip.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "design/quorvel_tokens.h"

namespace quorvel {

ChartTooltip::ChartTooltip(QWidget* chart) : KitWidget(chart->window()), _chart(chart) {
  // The pointer stays with the chart underneath, even where the box covers it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  // The chart's own labels already say what the tooltip says.
  setAccessibleHidden(this, true);
  hide();
}

ChartTooltip::~ChartTooltip() = default;

void ChartTooltip::setLines(QList<ChartTooltipLine> lines) {
  _lines = std::move(lines);
  update();
}

QStringList ChartTooltip::texts() const {
  QStringList out;
  for (const ChartTooltipLine& line : _lines) out << line.text;
  return out;
}

// Room for the shadow on each side, since a widget can't paint outside itself.
double ChartTooltip::margin() const { return std::ceil(shadowExtent(tokens().shadows.tooltip)); }

QSizeF ChartTooltip::boxSize() const {
  const QuorvelType scale = type();
  double width = 0;
  double height = 0;
  for (int i = 0; i < _lines.size(); ++i) {
    const QuorvelTextStyle style = _lines[i].style(scale);
    width = std::max(width, textWidth(_lines[i].text, style));
    height += style.lineHeight() + (i > 0 ? kChartTooltipStyle.lineGap : 0);
  }
  return {std::ceil(width) + 2 * kChartTooltipStyle.padX, std::ceil(height) + 2 * kChartTooltipStyle.padY};
}

// Takes a point in the chart's coordinates. With the chart at (100, 50), a point of (20, 30) and a
// margin of 10, the widget starts at (110, 70) and the box at (120, 80).
void ChartTooltip::showAt(QPointF topLeft) {
  _topLeft = topLeft;
  if (!_chart) return;
  const QSizeF box = boxSize();
  const double m = margin();
  const QPoint origin = _chart->mapTo(window(), QPoint(0, 0));
  setGeometry(QRectF(origin + topLeft - QPointF(m, m), box + QSizeF(2 * m, 2 * m)).toAlignedRect());
  raise();
  show();
  update();
}

void ChartTooltip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& set = tokens();
  const double m = margin();
  const QRectF box(QPointF(m, m), boxSize());
  paintShadows(painter, box, Radii::all(kChartTooltipStyle.radius), set.shadows.tooltip);
  paintBox(painter, box, kChartTooltipStyle.radius, set.surface, set.fillStrong);
  const QuorvelType scale = type();
  double y = box.top() + kChartTooltipStyle.padY;
  for (const ChartTooltipLine& line : _lines) {
    const QuorvelTextStyle style = line.style(scale);
    const double height = style.lineHeight();
    paintText(painter,
              QRectF(box.left() + kChartTooltipStyle.padX, y, box.width() - kChartTooltipStyle.padX, height),
              line.text, style, {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    // The gap after the last line draws nothing, so the total still matches boxSize().
    y += height + kChartTooltipStyle.lineGap;
  }
}

}  // namespace quorvel

#include "moc_chart_tooltip.cpp"
