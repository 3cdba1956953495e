#pragma once

// The tooltip box of the overview charts: a card in the surface colour with a
// 1-pixel border and the tooltip shadow, as wide as its widest line, lines
// that never wrap. It lies on the chart's window, so the chart's edges do not
// clip it, and lets the pointer through.

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "design/kit_widget.h"
#include "design/quorvel_type.h"

namespace quorvel {

// The tooltip box: its padding, the gap between its lines and its corners.
struct ChartTooltipStyle {
  double padX = 10;
  double padY = 7;
  double lineGap = 2;
  double radius = 6;
};
inline constexpr ChartTooltipStyle kChartTooltipStyle;

struct ChartTooltipLine {
  QString text;
  std::function<QuorvelTextStyle(const QuorvelType&)> style;
};

class ChartTooltip : public KitWidget {
  Q_OBJECT
 public:
  // Lies on the window of `chart` and follows the chart's theme.
  explicit ChartTooltip(QWidget* chart);
  ~ChartTooltip() override;

  void setLines(QList<ChartTooltipLine> lines);
  [[nodiscard]] QStringList texts() const;
  // The box without its shadow.
  [[nodiscard]] QSizeF boxSize() const;
  // Shows the box with its top-left corner at `topLeft` in the chart's coordinates.
  void showAt(QPointF topLeft);
  // The box's top-left corner in the chart's coordinates.
  [[nodiscard]] QPointF boxTopLeft() const { return _topLeft; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] double margin() const;
  QPointer<QWidget> _chart;
  QList<ChartTooltipLine> _lines;
  QPointF _topLeft;
};

}  // namespace quorvel
