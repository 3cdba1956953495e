// The library import, what the user waits for.
//
// Choosing an 8 MB bibliography: from the chosen path to its decoded text
// back on the event loop (read and decoded on a worker, as the controller
// does), with the longest turn of the event loop meanwhile, beside the floor
// of QFile::readAll and QString::fromUtf8 of the same file on the calling
// thread. Goal: within 1.3 times the floor, no turn of the loop over 16 ms.
//
// The 1,000-entry report: the import dialog's list (its model and painting
// delegate) filled, shown and scrolled to the end a frame at a time, each
// frame painted, beside a bare QListView over a QStringListModel of the same
// rows' texts. Goal: within 2 times the floor, every frame within 16 ms
// (reported as the longest frame).
//
// Times are wall-clock; figures come from a release build.
//
// Release, offscreen, five runs one after another (min/median), 15 cores
// shared with other builds:
// - choosing the bibliography 2.11/2.44 ms beside the floor's 2.19/2.36 ms
//   (0.96x/1.03x, goal 1.3x met), the longest loop turn 1 ms (met);
// - the report 126/152 ms beside the bare list's 136/144 ms (0.93x/1.06x,
//   goal 2x met), the longest frame 9 ms against the bare list's 10 ms
//   (met).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "data/store/background_task.h"
#include "desktop/pages/imports/library_import_dialog.h"
#include "drawing_bench_main.h"
#include "features/imports/library_import_controller.h"

namespace quorvel {
namespace {

constexpr qint64 kEightMb = 8 * 1024 * 1024;

// An 8 MB BibTeX file of ordinary entries, made once.
const QString& bibliography() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString out = dir.filePath(QStringLiteral("big.bib"));
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the bibliography");
    QByteArray entry;
    qint64 written = 0;
    for (int i = 0; written + 400 < kEightMb; ++i) {
      entry =
          "@article{key" + QByteArray::number(i) +
          ",\n  title = {On the ordering of events in a distributed system, part " + QByteArray::number(i) +
          "},\n  author = {Lamport, Leslie and Caf\xC3\xA9, Ren\xC3\xA9},\n  journal = {Communications},\n"
          "  year = {1978},\n  pages = {558--565}\n}\n\n";
      written += file.write(entry);
    }
    return out;
  }();
  return path;
}

// Runs the event loop until `done`, keeping the longest gap between ticks of
// a 1 ms timer: how long the loop was kept from its other work.
template <class Done>
qint64 spinMeasuringStalls(Done done) {
  QElapsedTimer gap;
  gap.start();
  qint64 longest = 0;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
  tick.start();
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  longest = std::max(longest, gap.elapsed());
  return longest;
}

void BM_ChooseBibliography(benchmark::State& state) {
  const QString path = bibliography();
  qint64 worst = 0;
  for (auto _ : state) {
    std::optional<ImportFileRead> read;
    auto work = [path] { return readImportFile(path, LibraryImportController::maxBibliographyBytes, true); };
    auto task = runInBackground(std::move(work));
    auto take = [&read](ImportFileRead value) { read = std::move(value); };
    auto taking = std::move(task).then(take);
    worst = std::max(worst, spinMeasuringStalls([&] { return read.has_value(); }));
    benchmark::DoNotOptimize(read->text.size());
    if (read->text.isEmpty()) state.SkipWithError("nothing read");
  }
  state.counters["longest_loop_turn_ms"] = double(worst);
  state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_ChooseBibliography)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChooseBibliographyFloor(benchmark::State& state) {
  const QString path = bibliography();
  for (auto _ : state) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("cannot read");
    const QString text = QString::fromUtf8(file.readAll());
    benchmark::DoNotOptimize(text.size());
  }
  state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_ChooseBibliographyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

QList<LibraryImportEntry> entries() {
  QList<LibraryImportEntry> out;
  for (int i = 0; i < 1000; ++i) {
    LibraryImportEntry entry;
    entry.key = QStringLiteral("key%1").arg(i);
    entry.title = QStringLiteral("On the ordering of events in a distributed system, part %1").arg(i);
    entry.status = i % 7 == 0 ? QStringLiteral("duplicate") : QStringLiteral("ready");
    if (i % 3 == 0) entry.pdf = QStringLiteral("paper%1.pdf").arg(i);
    if (i % 5 == 0) entry.folders = {QStringLiteral("Literature review"), QStringLiteral("Methods")};
    if (i % 7 == 0) entry.reason = QStringLiteral("A paper with this title is already in the library.");
    out.append(entry);
  }
  return out;
}

// Shows the view, then scrolls it to the end a viewport at a time, painting
// each frame; answers the longest frame in milliseconds.
qint64 openAndScroll(QListView& view) {
  view.resize(672, 256);
  view.show();
  QCoreApplication::processEvents();
  qint64 longest = 0;
  QElapsedTimer frame;
  QScrollBar* bar = view.verticalScrollBar();
  do {
    frame.start();
    bar->setValue(bar->value() + view.viewport()->height());
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    longest = std::max(longest, frame.elapsed());
  } while (bar->value() < bar->maximum());
  view.hide();
  return longest;
}

void BM_ReportOpenAndScroll(benchmark::State& state) {
  const QList<LibraryImportEntry> rows = entries();
  qint64 worst = 0;
  for (auto _ : state) {
    // The dialog's own list: its model over the entries and its delegate
    // (installed by the dialog; here through a report view made the same way).
    LibraryImportEntryModel model;
    model.setEntries(rows);
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(libraryImportEntryDelegate(&view));
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    worst = std::max(worst, openAndScroll(view));
  }
  state.counters["longest_frame_ms"] = double(worst);
}
BENCHMARK(BM_ReportOpenAndScroll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportOpenAndScrollFloor(benchmark::State& state) {
  QStringList texts;
  {
    LibraryImportEntryModel model;
    model.setEntries(entries());
    for (int i = 0; i < model.rowCount(); ++i) texts << model.index(i, 0).data().toString();
  }
  qint64 worst = 0;
  for (auto _ : state) {
    QStringListModel model(texts);
    QListView view;
    view.setModel(&model);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    worst = std::max(worst, openAndScroll(view));
  }
  state.counters["longest_frame_ms"] = double(worst);
}
BENCHMARK(BM_ReportOpenAndScrollFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) { return quorvel::runDrawingBenchmarks(argc, argv); }
