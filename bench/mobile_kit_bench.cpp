// A fling through a long list of the touch kit at tablet size: 300 project
// rows (tile, title, subtitle, chevron, divider) in a TGroup, in a scroll
// area of a 1366 by 1024 window, flung from the top with the speed of a quick
// swipe and slowed as QScroller slows it, one frame every 16 ms. Each frame is
// what the user waits for: the scroll position set, the event loop turned and
// the window painted. Beside it, in the same run, the same fling over 300
// plain QLabel rows of the same text and height: the floor a widget list can
// reach. The goal is every kit frame under 16 ms and the slowest within twice
// the plain list's slowest; `goal_met` says whether the run met it.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "design/assets.h"
#include "design/frame_clock.h"
#include "design/plain_text.h"
#include "design/quorvel_theme.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"

namespace quorvel {
namespace {

constexpr int kMobileBenchRows = 300;
constexpr int kMobileBenchFrames = 90;

QString mobileBenchTitle(int i) { return QStringLiteral("Project %1: survey of graph methods").arg(i); }
QString mobileBenchSubtitle(int i) { return QStringLiteral("%1 papers").arg(i * 7 % 90); }

std::unique_ptr<QScrollArea> mobileBenchWindow(QWidget* content) {
  auto area = std::make_unique<QScrollArea>();
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(content);
  enableTouchScrolling(area.get());
  area->resize(1366, 1024);
  area->show();
  QCoreApplication::processEvents();
  return area;
}

QWidget* kitRows() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  auto* group = new TGroup;
  for (int i = 0; i < kMobileBenchRows; ++i)
    group->addChild(new TListRow(mobileBenchTitle(i), [] {},
                                 {.subtitle = mobileBenchSubtitle(i),
                                  .leading = new TIconTile(icons::folder, 36),
                                  .chevron = true,
                                  .divider = i + 1 < kMobileBenchRows}));
  column->addWidget(group);
  column->addStretch(1);
  return page;
}

QWidget* labelRows(int rowHeight) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  for (int i = 0; i < kMobileBenchRows; ++i) {
    QLabel* label = plainLabel(mobileBenchTitle(i) + QLatin1Char('\n') + mobileBenchSubtitle(i));
    label->setFixedHeight(rowHeight);
    label->setContentsMargins(64, 0, 16, 0);
    column->addWidget(label);
  }
  column->addStretch(1);
  return page;
}

struct FlingFrames {
  double slowestMs = 0;
  double meanMs = 0;
  int lastPosition = 0;
};

// Scroll positions of a fling: 12,000 px/s at the start, slowed by the
// scroller's default deceleration until it stops or reaches the end.
FlingFrames fling(QScrollArea& area) {
  QScrollBar* bar = area.verticalScrollBar();
  bar->setValue(0);
  QCoreApplication::processEvents();
  area.repaint();
  double velocity = 12000;  // px per second
  double position = 0;
  FlingFrames frames;
  double total = 0;
  QElapsedTimer timer;
  for (int frame = 0; frame < kMobileBenchFrames; ++frame) {
    position = std::min<double>(position + velocity * 0.016, bar->maximum());
    velocity *= 0.97;
    timer.start();
    bar->setValue(int(position));
    QCoreApplication::processEvents();
    area.repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    frames.slowestMs = std::max(frames.slowestMs, ms);
    total += ms;
  }
  frames.meanMs = total / kMobileBenchFrames;
  // MOBILE_KIT_BENCH_GRAB=<folder> keeps the last frame of each list, to see
  // that the fling drew what it timed.
  const QString grabs = qEnvironmentVariable("MOBILE_KIT_BENCH_GRAB");
  if (!grabs.isEmpty())
    area.grab().save(grabs + (area.widget()->findChild<TListRow*>() ? "/kit.png" : "/plain.png"));
  frames.lastPosition = bar->value();
  return frames;
}

void BM_TGroupFlingBesidePlainLabels(benchmark::State& state) {
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));
  auto kit = mobileBenchWindow(kitRows());
  // The plain rows take the kit rows' height, so both flings cover the same rows.
  const int rowHeight = kit->widget()->findChild<TListRow*>()->height();
  auto plain = mobileBenchWindow(labelRows(rowHeight));
  double kitSlowest = 0, kitMean = 0, plainSlowest = 0, plainMean = 0;
  int kitEnd = 0, plainEnd = 0;
  for (auto _ : state) {
    const FlingFrames k = fling(*kit);
    const FlingFrames p = fling(*plain);
    kitSlowest = std::max(kitSlowest, k.slowestMs);
    plainSlowest = std::max(plainSlowest, p.slowestMs);
    kitMean += k.meanMs;
    plainMean += p.meanMs;
    kitEnd = k.lastPosition;
    plainEnd = p.lastPosition;
  }
  const double runs = double(state.iterations());
  state.counters["kit_slowest_ms"] = kitSlowest;
  state.counters["kit_mean_ms"] = kitMean / runs;
  state.counters["plain_slowest_ms"] = plainSlowest;
  state.counters["plain_mean_ms"] = plainMean / runs;
  state.counters["slowest_ratio"] = kitSlowest / std::max(plainSlowest, 1e-6);
  state.counters["mean_ratio"] = (kitMean / runs) / std::max(plainMean / runs, 1e-6);
  state.counters["kit_scrolled_px"] = kitEnd;
  state.counters["plain_scrolled_px"] = plainEnd;
  state.counters["goal_met"] = kitSlowest < 16 && kitSlowest <= 2 * plainSlowest ? 1 : 0;
  applyApplicationTheme(nullptr);
}
BENCHMARK(BM_TGroupFlingBesidePlainLabels)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  quorvel::setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
  quorvel::registerQuorvelFonts();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
