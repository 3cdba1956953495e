// The watched folder's first scan of a tree of 20,000 files (200 folders of
// 100 small PDFs), measured as the longest stall of the event loop while it
// runs: a 1 ms timer on the loop records the longest gap between its ticks.
// The scan walks the tree on a worker (scanWatchedTree, the service's own
// walk) and then registers the files it found on the loop, arming one timer
// for the batch, as the service does; beside it the same walk done on the
// loop, with a status read and a timer for every file, as it was before.
// Goal: the worker form's longest stall under 16 ms. Times are wall-clock.
//
// Release, 15 cores, five runs interleaved at random of five scans each,
// load 11.8 to 12.2; each run's time is the mean of its scans' longest
// stalls, min/median of the runs (ms): on a worker 5.40/6.47, the longest
// single stall of all 9.48 (the 20,000 files registered on the loop after
// the walk); on the loop 283/285, the longest 333. Goal met.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "data/clock.h"
#include "data/store/background_task.h"
#include "features/capture/reference_recognition.h"
#include "features/capture/watched_tree_scan.h"

namespace quorvel {
namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "watched_folder_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* const app = new QCoreApplication(argc, argv);
  return *app;
}

const QString& tree() {
  static QTemporaryDir* const root = [] {
    auto* made = new QTemporaryDir;
    for (int folder = 0; folder < kFolders; ++folder) {
      const QString sub = made->filePath(QStringLiteral("folder-%1").arg(folder));
      QDir().mkpath(sub);
      for (int file = 0; file < kFilesPerFolder; ++file) {
        QFile out(QDir(sub).filePath(QStringLiteral("paper-%1.pdf").arg(file)));
        out.open(QIODevice::WriteOnly);
        out.write("%PDF-1.4\n%%EOF\n");
      }
    }
    return made;
  }();
  static const QString path = root->path();
  return path;
}

// Runs `work` on the event loop and answers the longest gap between the ticks
// of a 1 ms timer, in milliseconds, until `work` says it is done.
double longestStall(const std::function<void(std::function<void()> done)>& work) {
  application();
  QEventLoop loop;
  QElapsedTimer since;
  double longest = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, since.nsecsElapsed() / 1e6);
    since.restart();
  });
  bool finished = false;
  ticker.start();
  since.start();
  // Started from the loop, so the ticker is already running.
  QTimer::singleShot(0, [&] {
    work([&] {
      finished = true;
      longest = std::max(longest, since.nsecsElapsed() / 1e6);
      loop.quit();
    });
  });
  if (!finished) loop.exec();
  return longest;
}

struct Settling {
  qint64 token = 0;
};

// The service's first scan: the walk on a worker, then the files it found
// registered as settling, under one timer for the batch.
QCoro::Task<> scanOnAWorker(QString root, std::map<QString, Settling>& into,
                            std::unique_ptr<TimerHandle>& timer, std::function<void()> finish) {
  auto walk = [root] { return scanWatchedTree(root); };
  const QList<WatchedFile> files = co_await runInBackground(std::move(walk));
  qint64 token = 0;
  for (const WatchedFile& file : files) into[file.path] = Settling{++token};
  timer = Clock::system().singleShot(std::chrono::seconds(2), [] {});
  finish();
}

void BM_FirstScanOnAWorker(benchmark::State& state) {
  const QString folder = tree();
  std::size_t found = 0;
  double worst = 0;
  for (auto _ : state) {
    std::map<QString, Settling> settling;
    std::unique_ptr<TimerHandle> batchTimer;
    std::optional<QCoro::Task<>> running;
    const double stall = longestStall([&](std::function<void()> done) {
      running.emplace(scanOnAWorker(folder, settling, batchTimer, done));
    });
    found = settling.size();
    worst = std::max(worst, stall);
    state.SetIterationTime(stall / 1000.0);
  }
  state.counters["files"] = static_cast<double>(found);
  state.counters["longest_stall_ms"] = worst;
}
BENCHMARK(BM_FirstScanOnAWorker)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_FirstScanOnTheLoop(benchmark::State& state) {
  const QString folder = tree();
  std::size_t found = 0;
  double worst = 0;
  for (auto _ : state) {
    std::map<QString, Settling> settling;
    std::vector<std::unique_ptr<TimerHandle>> timers;
    const double stall = longestStall([&](std::function<void()> done) {
      QDirIterator files(folder, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
      qint64 token = 0;
      while (files.hasNext()) {
        const QString path = files.next();
        if (files.fileInfo().isSymLink() || !isCandidatePdfPath(path)) continue;
        const WatchedFileStatus status = watchedFileStatus(path);
        benchmark::DoNotOptimize(status.size);
        settling[path] = Settling{++token};
        timers.push_back(Clock::system().singleShot(std::chrono::seconds(2), [] {}));
      }
      done();
    });
    found = settling.size();
    worst = std::max(worst, stall);
    state.SetIterationTime(stall / 1000.0);
  }
  state.counters["files"] = static_cast<double>(found);
  state.counters["longest_stall_ms"] = worst;
}
BENCHMARK(BM_FirstScanOnTheLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace quorvel
