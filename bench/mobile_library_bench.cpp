// The phone and tablet paper lists over 2,000 papers: phone cards at 390 by
// 844 and tablet rows at 1366 by 1024. Two things the user waits for: the
// first paint of the list once its papers are set (the view built, shown,
// laid out and painted), and each frame of a fling from the top (the scroll
// position set, the event loop turned and the view painted). Beside each, in
// the same run, a QListView with the default text delegate over the same
// titles at the same row height: the floor an item view reaches. The goal is
// every figure under 16 ms and within three times the plain list's;
// `goal_met` says whether the run met it.
//   Release, medians of three at load 10.5: phone cards' first paint 3.80
//   ms against 2.59 (1.50x), fling slowest 2.97 against 1.68 (1.77x);
//   tablet rows' first paint 7.11 against 5.99 (1.20x), fling slowest 6.13
//   against 4.06 (1.63x): goals met.
//   Two quiet whole-set runs (release, load 1.0) then gave the phone cards'
//   first paint 11.8 and 11.2 ms against 3.5 (3.35x/3.15x, missed): the
//   phone list was the first window of the process and paid its one-time
//   costs alone (10.3 ms its first time, 4.4-4.7 after). With one untimed
//   paint of each list first, three runs at load 1.0: phone first paint
//   4.08/5.38/5.68 against 2.63/3.70/4.22 (1.35x-1.55x), fling slowest
//   2.1x-2.5x; tablet rows 1.01x-1.06x, fling 1.17x-1.68x: goals met.
//   Two whole-set runs on 1 Jan 2027 (release, load 2.4 and 1.0) gave the
//   phone cards' fling slowest 2.56x and 3.04x (missed), its mean frame 3.3
//   ms against the plain list's 1.1: a profile put a fifth of the fling in
//   the antialiased stroke of each card's rounded border, drawn anew for
//   every card of every frame. The cards now go through the box painter's
//   kept images, as the kit's cards do. Four runs at load 1 to 2 after: the
//   phone fling's mean frame 2.17-2.21 ms, its slowest 2.5-4.6 against
//   1.5-2.9 (1.57x-1.84x), first paint 1.22x-1.57x; tablet rows unchanged
//   (fling 0.99x-2.49x, first paint 1.00x-1.03x): goals met.

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "ui/library/mobile_paper_list.h"

namespace quorvel {
namespace {

constexpr int kLibraryBenchPapers = 2000;
constexpr int kLibraryBenchFrames = 90;

QList<Paper> libraryBenchPapers() {
  QList<Paper> papers;
  for (int i = 0; i < kLibraryBenchPapers; ++i) {
    Json authors = Json::array();
    for (int a = 0; a < 1 + i % 4; ++a) authors.push_back(Json{{"full_name", "Author " + std::to_string(a)}});
    papers.append(Paper::fromJson(Json{
        {"id", i + 1},
        {"title",
         "Paper " + std::to_string(i) + ": attention, graphs and the long tail of sparse retrieval methods"},
        {"authors", authors},
        {"year", 1990 + i % 35},
        {"venue", Json{{"name", "NeurIPS"}}},
        {"read_state", i % 3 == 0 ? "unread" : "read"},
        {"comment_count", i % 7},
        {"highlight_count", i % 11}}));
  }
  return papers;
}

QStringList libraryBenchTitles(const QList<Paper>& papers) {
  QStringList titles;
  for (const Paper& paper : papers) titles.append(paper.title());
  return titles;
}

// The default text delegate at a fixed row height.
class LibraryBenchPlainDelegate final : public QStyledItemDelegate {
 public:
  LibraryBenchPlainDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), _height(height) {}
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), _height};
  }

 private:
  int _height;
};

struct LibraryBenchFling {
  double slowestMs = 0;
  double meanMs = 0;
};

LibraryBenchFling libraryBenchFling(QAbstractItemView& view) {
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(0);
  QCoreApplication::processEvents();
  view.repaint();
  double velocity = 12000;
  double position = 0;
  LibraryBenchFling frames;
  double total = 0;
  QElapsedTimer timer;
  for (int frame = 0; frame < kLibraryBenchFrames; ++frame) {
    position = std::min<double>(position + velocity * 0.016, bar->maximum());
    velocity *= 0.97;
    timer.start();
    bar->setValue(int(position));
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    frames.slowestMs = std::max(frames.slowestMs, ms);
    total += ms;
  }
  frames.meanMs = total / kLibraryBenchFrames;
  return frames;
}

// Builds, fills, shows and paints; answers the milliseconds taken.
template <class Make>
double libraryBenchFirstPaint(Make make, QSize size, std::unique_ptr<QAbstractItemView>& kept) {
  QElapsedTimer timer;
  timer.start();
  kept = make();
  kept->resize(size);
  kept->show();
  QCoreApplication::processEvents();
  kept->viewport()->repaint();
  return double(timer.nsecsElapsed()) / 1e6;
}

void libraryBenchForm(benchmark::State& state, bool compact, QSize size) {
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));
  const QList<Paper> papers = libraryBenchPapers();
  const QStringList titles = libraryBenchTitles(papers);
  QSet<qint64> kept;
  for (int i = 0; i < kLibraryBenchPapers; i += 5) kept.insert(i + 1);
  const auto makeKit = [&] {
    auto view = std::make_unique<MobilePaperList>(compact);
    view->papers().setPapers(papers, kept);
    return std::unique_ptr<QAbstractItemView>(std::move(view));
  };
  int rowHeight = 0;
  const auto makePlain = [&] {
    auto view = std::make_unique<QListView>();
    view->setUniformItemSizes(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setItemDelegate(new LibraryBenchPlainDelegate(rowHeight, view.get()));
    view->setModel(new QStringListModel(titles, view.get()));
    return std::unique_ptr<QAbstractItemView>(std::move(view));
  };
  // One untimed paint of each first: the first window a process shows pays
  // for its backing store, the font database and the glyph caches (10 ms
  // here), which whichever list came first would carry alone. In the program
  // the library is never the first thing painted.
  {
    std::unique_ptr<QAbstractItemView> warm;
    libraryBenchFirstPaint(makeKit, size, warm);
    rowHeight = warm->sizeHintForRow(0);
    libraryBenchFirstPaint(makePlain, size, warm);
  }
  double kitPaint = 0, plainPaint = 0, kitSlowest = 0, plainSlowest = 0, kitMean = 0, plainMean = 0;
  for (auto _ : state) {
    std::unique_ptr<QAbstractItemView> kit;
    std::unique_ptr<QAbstractItemView> plain;
    kitPaint = std::max(kitPaint, libraryBenchFirstPaint(makeKit, size, kit));
    plainPaint = std::max(plainPaint, libraryBenchFirstPaint(makePlain, size, plain));
    const LibraryBenchFling k = libraryBenchFling(*kit);
    const LibraryBenchFling p = libraryBenchFling(*plain);
    kitSlowest = std::max(kitSlowest, k.slowestMs);
    plainSlowest = std::max(plainSlowest, p.slowestMs);
    kitMean += k.meanMs;
    plainMean += p.meanMs;
  }
  const double runs = double(state.iterations());
  state.counters["row_px"] = rowHeight;
  state.counters["kit_first_paint_ms"] = kitPaint;
  state.counters["plain_first_paint_ms"] = plainPaint;
  state.counters["kit_fling_slowest_ms"] = kitSlowest;
  state.counters["plain_fling_slowest_ms"] = plainSlowest;
  state.counters["kit_fling_mean_ms"] = kitMean / runs;
  state.counters["plain_fling_mean_ms"] = plainMean / runs;
  state.counters["first_paint_ratio"] = kitPaint / std::max(plainPaint, 1e-6);
  state.counters["fling_ratio"] = kitSlowest / std::max(plainSlowest, 1e-6);
  state.counters["goal_met"] =
      kitPaint < 16 && kitSlowest < 16 && kitPaint <= 3 * plainPaint && kitSlowest <= 3 * plainSlowest ? 1
                                                                                                       : 0;
  applyApplicationTheme(nullptr);
}

void BM_PhoneCardsBesidePlainList(benchmark::State& state) { libraryBenchForm(state, false, {390, 844}); }
void BM_TabletRowsBesidePlainList(benchmark::State& state) { libraryBenchForm(state, true, {1366, 1024}); }
BENCHMARK(BM_PhoneCardsBesidePlainList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TabletRowsBesidePlainList)->Unit(benchmark::kMillisecond)->Iterations(5);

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
