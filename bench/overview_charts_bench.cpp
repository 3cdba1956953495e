// The overview's library charts: one pointer move over the topic trends chart
// of 40 years and 12 topics (the layout, the year under the pointer, the
// monotone segments and the paint with the hover line) beside the floor of a
// bare QPainter drawing the same paths, lines and labels already made; and
// building the collaboration graph of 40 authors while the layout's positions
// are cached. A pointer move over the chart widget on screen, to its painted
// window, across the years and within one year, beside a bare widget that
// copies the same chart drawn once and draws the hover over it.
//
//   build/dev/bench/overview_charts_bench --benchmark_min_time=0.5
//
// Aims: the pointer move under 2 ms and within 1.5 × the floor; the graph
// under 1 ms.

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <QCoroTask>

#include "design/assets.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/overview/collaboration_graph.h"
#include "desktop/pages/overview/topic_trends_chart.h"
#include "drawing_bench_main.h"
#include "features/graph/async_graph_layout.h"

namespace quorvel {
namespace {

constexpr QSize kBox(640, 172);

QList<TopicTrendPoint> trendPoints() {
  QList<TopicTrendPoint> points;
  for (int year = 1985; year < 2025; ++year) {
    for (int topic = 0; topic < 12; ++topic) {
      points.append({year, QStringLiteral("t%1").arg(topic), QStringLiteral("Topic %1").arg(topic + 1),
                     (year * 7 + topic * 13) % 9 + topic % 3});
    }
  }
  return points;
}

const TopicSeries& series() {
  static const TopicSeries built = topicSeries(trendPoints(), false);
  return built;
}

TrendsInk ink() {
  const QuorvelTokens& tokens = QuorvelTokens::light();
  return TrendsInk::of(tokens, QuorvelType(tokens, false));
}

void BM_TrendsPointerMove(benchmark::State& state) {
  QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
  const TrendsInk colours = ink();
  int step = 0;
  for (auto _ : state) {
    const QPointF pointer(40 + (step++ * 37) % 580, 80);
    const std::optional<int> hovered =
        TopicTrendsLayout::compute(series(), false, QSizeF(kBox)).indexAt(pointer);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintTopicTrends(painter, series(), false, QSizeF(kBox), colours, hovered);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_TrendsPointerMove)->Unit(benchmark::kMicrosecond);

// The floor: the same areas, edges, grid, labels and markers made once, only drawn.
void BM_TrendsBareQPainter(benchmark::State& state) {
  const TopicTrendsLayout layout = TopicTrendsLayout::compute(series(), false, QSizeF(kBox));
  const TrendsInk colours = ink();
  QList<QPainterPath> areas, edges;
  for (int t = 0; t < series().topics.size(); ++t) {
    const QList<QPointF> upper = layout.points(t);
    QList<QPointF> lower;
    if (t == 0) {
      for (const double x : layout.xs) lower.append({x, layout.plot.bottom()});
    } else {
      lower = layout.points(t - 1);
    }
    QPainterPath edge(upper.constFirst());
    for (const MonotoneSegment& piece : monotoneSegments(upper))
      edge.cubicTo(piece.control1, piece.control2, piece.end);
    QPainterPath area = edge;
    area.lineTo(lower.constLast());
    const QList<MonotoneSegment> back = monotoneSegments(lower);
    for (auto piece = back.crbegin(); piece != back.crend(); ++piece)
      area.cubicTo(piece->control2, piece->control1, piece->start);
    area.closeSubpath();
    areas.append(area);
    edges.append(edge);
  }
  const QFont font = colours.label.font();
  const QFontMetricsF metrics(font);
  const QList<XTick> ticks =
      layout.xTicks([&](const QString& text) { return metrics.horizontalAdvance(text); });
  QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours.grid, 1));
    for (const double tick : layout.yTicks)
      painter.drawLine(QPointF(layout.plot.left(), layout.yOf(tick)),
                       QPointF(layout.plot.right(), layout.yOf(tick)));
    painter.setFont(font);
    painter.setPen(colours.label.colour);
    for (const double tick : layout.yTicks)
      painter.drawText(QPointF(10, layout.yOf(tick)), QString::number(tick));
    for (const XTick& tick : ticks) painter.drawText(QPointF(tick.x, layout.plot.bottom() + 15), tick.label);
    for (int t = 0; t < areas.size(); ++t) {
      QColor fill = colours.topics[t % 7];
      fill.setAlphaF(0.12f);
      painter.fillPath(areas[t], fill);
      painter.strokePath(edges[t], QPen(colours.topics[t % 7], 1.5));
    }
    painter.setPen(QPen(colours.hoverLine, 1));
    painter.drawLine(QPointF(layout.xs[20], layout.plot.top()), QPointF(layout.xs[20], layout.plot.bottom()));
    for (int t = 0; t < areas.size(); ++t)
      painter.drawEllipse(QPointF(layout.xs[20], layout.yOf(layout.stacks[t][20])), 3, 3);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_TrendsBareQPainter)->Unit(benchmark::kMicrosecond);

// Counts the paints a widget takes.
class PaintCount : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Where the pointer goes at each step: across the years (0), or up and down
// within one year (1), which moves only the tooltip.
QPointF pointerAt(int pattern, int step) {
  return pattern == 0 ? QPointF(40 + (step * 37) % 580, 80) : QPointF(322, 20 + (step * 13) % 120);
}

void movePointer(QWidget& widget, QPointF at) {
  QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
  // The turn of the event loop that paints the window and flushes it.
  QApplication::processEvents();
}

// A pointer move over the chart on screen as the user waits for it: the move
// event, then the event-loop turn that paints and flushes the window.
void BM_TrendsCanvasPointerMove(benchmark::State& state) {
  TrendsCanvas canvas;
  canvas.setSeries(series(), false);
  canvas.resize(kBox);
  canvas.show();
  QApplication::processEvents();
  PaintCount count;
  canvas.installEventFilter(&count);
  int step = 0;
  for (auto _ : state) movePointer(canvas, pointerAt(int(state.range(0)), step++));
  state.counters["paints_per_move"] = double(count.paints) / double(state.iterations());
}
BENCHMARK(BM_TrendsCanvasPointerMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Its floor: a bare widget over the same chart drawn once into an image,
// copying it and drawing the hover line and markers at each move.
class CachedChart : public QWidget {
 public:
  CachedChart() : _layout(TopicTrendsLayout::compute(series(), false, QSizeF(kBox))) {
    setMouseTracking(true);
    _chart = QPixmap(kBox);
    _chart.fill(Qt::white);
    QPainter painter(&_chart);
    paintTopicTrends(painter, series(), false, QSizeF(kBox), ink(), std::nullopt);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    const std::optional<int> index = _layout.indexAt(event->position());
    if (index == _hovered) return;
    _hovered = index;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawPixmap(0, 0, _chart);
    if (!_hovered) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const double x = _layout.xs[*_hovered];
    painter.drawLine(QPointF(x, _layout.plot.top()), QPointF(x, _layout.plot.bottom()));
    for (int t = 0; t < series().topics.size(); ++t)
      painter.drawEllipse(QPointF(x, _layout.yOf(_layout.stacks[t][*_hovered])), 3, 3);
  }

 private:
  TopicTrendsLayout _layout;
  QPixmap _chart;
  std::optional<int> _hovered;
};

void BM_TrendsCachedChartFloor(benchmark::State& state) {
  CachedChart chart;
  chart.resize(kBox);
  chart.show();
  QApplication::processEvents();
  PaintCount count;
  chart.installEventFilter(&count);
  int step = 0;
  for (auto _ : state) movePointer(chart, pointerAt(int(state.range(0)), step++));
  state.counters["paints_per_move"] = double(count.paints) / double(state.iterations());
}
BENCHMARK(BM_TrendsCachedChartFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BuildCollaborationGraph(benchmark::State& state) {
  QList<AnalyticsAuthor> authors;
  QList<AnalyticsCollaboration> pairs;
  for (int i = 1; i <= 40; ++i) {
    authors.append({QStringLiteral("a%1").arg(i), QStringLiteral("Author %1").arg(i), 41 - i});
    for (int j = 1; j < i; j += 7)
      pairs.append({QStringLiteral("a%1").arg(i), QStringLiteral("a%1").arg(j), i % 4 + 1});
  }
  AsyncGraphLayout layout;
  const auto resolve = [&layout](const LayoutRequest& request) { return layout.resolve(request); };
  (void)buildCollaborationGraph(authors, pairs, 1, resolve);
  // The worker's positions, so each build below reads the cached layout.
  QCoro::waitFor(layout.drainRun());
  if (layout.busy()) state.SkipWithError("the layout did not finish");
  for (auto _ : state) {
    const CollaborationGraph graph = buildCollaborationGraph(authors, pairs, 1, resolve);
    benchmark::DoNotOptimize(graph.nodes.constData());
  }
  state.counters["links"] = double(pairs.size());
}
BENCHMARK(BM_BuildCollaborationGraph)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) { return quorvel::runDrawingBenchmarks(argc, argv); }
