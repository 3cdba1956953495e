// The cost of choosing the mark under the pointer on a crowded page, which the
// reader pays on every pointer move over a page.
//
//   build/<dir>/bench/reader_hit_bench --benchmark_min_time=0.5
//
// One page drawn 900 by 1200 pixels holds 500 text marks (highlights,
// underlines and notes of one to three line boxes) and 200 ink drawings of
// one stroke each (paths of 40 points, lines, arrows and ellipses). The goal
// is under 1 ms a pointer move. The floor beside it is what a test that
// measures every shape must do at least: one distance per box or segment
// already in pixels, with no JSON read and no geometry built. The page's hit
// index answers the same question from geometry prepared once per change of
// the marks, and skips the marks whose bounds lie out of reach.

#include <benchmark/benchmark.h>

#include <QList>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "models/annotation_mark.h"
#include "models/pdf/mark_shapes.h"
#include "models/pdf/page_geometry.h"
#include "models/pdf/page_hit_index.h"

namespace quorvel {
namespace {

constexpr int kTextMarks = 500;
constexpr int kInkMarks = 200;
const PageFrame kFrame(1, QSizeF(900, 1200), 0);

Json rectJson(double x, double y, double w, double h) {
  return {{"page", 1}, {"x", round4(x)}, {"y", round4(y)}, {"w", round4(w)}, {"h", round4(h)}};
}

QList<AnnotationMark> crowdedPage() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.05, 0.9);
  const char* const kinds[] = {"highlight", "underline", "note"};
  const char* const shapes[] = {"path", "line", "arrow", "ellipse"};
  QList<AnnotationMark> marks;
  for (int i = 0; i < kTextMarks; ++i) {
    Json rects = Json::array();
    const double y = unit(rng);
    const int lines = 1 + int(rng() % 3);
    for (int l = 0; l < lines; ++l) rects.push_back(rectJson(unit(rng) * 0.5, y + l * 0.015, 0.3, 0.012));
    marks.append(AnnotationMark::fromJson(Json{{"id", QStringLiteral("t%1").arg(i).toStdString()},
                                               {"page", 1},
                                               {"kind", kinds[i % 3]},
                                               {"created_at", "2026-01-01T00:00:00Z"},
                                               {"geometry", {{"rects", rects}, {"point", nullptr}}}}));
  }
  for (int i = 0; i < kInkMarks; ++i) {
    const std::string shape = shapes[i % 4];
    Json points = Json::array();
    const int count = shape == "path" ? 40 : 2;
    double x = unit(rng), y = unit(rng);
    for (int p = 0; p < count; ++p) {
      points.push_back(Json::array({round4(x), round4(y)}));
      x = std::clamp(x + (unit(rng) - 0.5) * 0.02, 0.0, 1.0);
      y = std::clamp(y + (unit(rng) - 0.5) * 0.02, 0.0, 1.0);
    }
    Json stroke = {{"page", 1}, {"colour", "#9B2C2C"}, {"width", 2.0}, {"shape", shape}, {"points", points}};
    marks.append(AnnotationMark::fromJson(Json{{"id", QStringLiteral("i%1").arg(i).toStdString()},
                                               {"page", 1},
                                               {"kind", "ink"},
                                               {"created_at", "2026-01-01T00:00:00Z"},
                                               {"ink", {{"strokes", {stroke}}}}}));
  }
  return marks;
}

QList<QPointF> pointerPath() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(0, 900), y(0, 1200);
  QList<QPointF> path;
  for (int i = 0; i < 256; ++i) path.append(QPointF(x(rng), y(rng)));
  return path;
}

void BM_HitTestPointerMove(benchmark::State& state) {
  const QList<AnnotationMark> marks = crowdedPage();
  const QList<QPointF> path = pointerPath();
  qsizetype at = 0;
  for (auto _ : state) {
    auto hit = hitTestMark(marks, path[at], kFrame, 6.0);
    benchmark::DoNotOptimize(hit);
    at = (at + 1) % path.size();
  }
  state.SetLabel("500 text marks, 200 ink drawings");
}
BENCHMARK(BM_HitTestPointerMove)->Unit(benchmark::kMicrosecond);

// The same choice through the page's prepared index, made once per change of
// the marks or the frame (its making is measured below).
void BM_HitIndexPointerMove(benchmark::State& state) {
  const QList<AnnotationMark> marks = crowdedPage();
  const PageHitIndex index(marks, kFrame);
  const QList<QPointF> path = pointerPath();
  qsizetype at = 0;
  for (auto _ : state) {
    auto hit = index.markAt(path[at], 6.0);
    benchmark::DoNotOptimize(hit);
    at = (at + 1) % path.size();
  }
  state.SetLabel("500 text marks, 200 ink drawings");
}
BENCHMARK(BM_HitIndexPointerMove)->Unit(benchmark::kMicrosecond);

void BM_HitIndexMaking(benchmark::State& state) {
  const QList<AnnotationMark> marks = crowdedPage();
  for (auto _ : state) {
    PageHitIndex index(marks, kFrame);
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_HitIndexMaking)->Unit(benchmark::kMicrosecond);

// The eraser asks which stroke of a drawing lies under the pointer.
void BM_InkStrokeUnderPointer(benchmark::State& state) {
  const QList<AnnotationMark> marks = crowdedPage();
  const QList<QPointF> path = pointerPath();
  qsizetype at = 0;
  for (auto _ : state) {
    for (qsizetype i = kTextMarks; i < marks.size(); ++i) {
      auto stroke = inkStrokeAt(marks[i], path[at], kFrame);
      benchmark::DoNotOptimize(stroke);
    }
    at = (at + 1) % path.size();
  }
}
BENCHMARK(BM_InkStrokeUnderPointer)->Unit(benchmark::kMicrosecond);

// The floor: every box and segment already in pixels, each measured.
void BM_FloorPrecomputedDistances(benchmark::State& state) {
  const QList<AnnotationMark> marks = crowdedPage();
  QList<QRectF> boxes;
  QList<std::pair<QPointF, QPointF>> segments;
  for (const AnnotationMark& mark : marks) {
    for (const Box& box : markRects(mark, 1)) boxes.append(kFrame.toPixels(box));
    for (const DrawnStroke& stroke : markStrokes(mark, kFrame)) segments.append(stroke.segments(kFrame));
  }
  const QList<QPointF> path = pointerPath();
  qsizetype at = 0;
  for (auto _ : state) {
    const QPointF p = path[at];
    double best = std::numeric_limits<double>::infinity();
    for (const QRectF& box : boxes) {
      const double dx = std::max({box.left() - p.x(), 0.0, p.x() - box.right()});
      const double dy = std::max({box.top() - p.y(), 0.0, p.y() - box.bottom()});
      best = std::min(best, std::hypot(dx, dy));
    }
    for (const auto& [a, b] : segments) best = std::min(best, distanceToSegment(p, a, b));
    benchmark::DoNotOptimize(best);
    at = (at + 1) % path.size();
  }
  state.SetLabel("boxes and segments in pixels");
}
BENCHMARK(BM_FloorPrecomputedDistances)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
