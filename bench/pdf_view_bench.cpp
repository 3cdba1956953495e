// The PDF engine and view, offscreen, on a 20-page paper from Debian's TeX
// documentation (texlive-science-doc): opening it and drawing its first page at
// 110 dpi beside `pdftoppm -r 110 -f 1 -l 1` on the same file in the same run
// (mostly the process's start); the document view opened on it until its first
// page is painted sharp, handed the open document or opening the bytes itself,
// or opened through the registry of open documents as the reader opens a paper
// (its opening page drawn with the open, or queued once the document lands),
// beside poppler-qt6 called directly in this program
// opening the file and drawing that page at the same size (the floor), and the
// same on a worker thread, as the view must draw;
// where a worker's draw spends its time (the draw and a fixed loop on a woken
// thread, a pool thread, a new thread and a thread that never idles);
// a scroll through every page measuring the longest turn of the event loop
// (rendering runs on workers); and the memory held after 200 pages scrolled,
// which the page cache bounds. Times are wall-clock.
//
// Release, medians of five at load 8.8 (ms): the view's first sharp page
// 32.2 handed the open document, 31.5 opening the bytes itself, 33.2 and
// 35.3 through the registry drawing and queued; poppler-qt6 in this program
// 23.7 (the view 1.36x), on a worker 27.6 (1.17x). The text of a page is
// read only when a press or a text tool asks for it, never on the first
// page's road; the view asks for the first page sharp before any preview.
// Of the view's 4.6 ms over the worker's floor, the open on the event loop
// reads every page's size before the first draw is queued (the view's
// event-loop CPU is 7.1 ms handed the document, 2.9 opening on a worker).
// The scroll through the 20 pages: longest frame 7.3 ms, median 1.44, none
// over 16 ms, 56.4 MB resident. After 200 pages (68 s of wall time, one
// run): the page cache at 38.2 MB, as after 20, and 106 MB resident; the
// longest frame 15.8 ms, p99 6.3, none over 16 ms.
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): the first sharp page through the
// registry as the reader opens it 38.2 / 36.0 ms drawing with the open and
// 41.2 / 40.5 queued, against poppler-qt6 on a worker 34.7 / 34.3 (1.05x-
// 1.19x); handed the open document 43.1 / 41.4 against poppler in this
// program 24.5 / 23.5 (1.76x: the view's worker hand-over and the page
// sizes read on the event loop, as above), opening the bytes 36.0 / 37.8.
// The scroll's longest frame 2.2 ms, none over 16. Resident after 200
// pages in the whole run 164 MB, the earlier benchmarks' documents and
// threads included; run alone, 54 MB after 20 pages and 107.5 after 200,
// the page cache at 38.2 MB throughout. The growth past the cache is the
// C library's allocator keeping freed page images in the worker threads'
// arenas (its threshold for giving large blocks their own mapping rises
// with each one freed): run alone with one arena (MALLOC_ARENA_MAX=1) 38 MB
// after 200 pages, with that threshold held at 512 kB 68 MB after 20 and
// 71 after 200, the first sharp page unchanged (29.7 and 38.3 ms), and a
// whole-set run with it 78.8 MB after 200 pages against 164. Not taken: a
// fixed threshold makes every large image a fresh mapping the kernel must
// fill with zeros, and the whole-set run showed it where frames make them,
// the graph's first frame 7.3-7.9 ms against 3.1-3.6 and the source
// editor's 200 remote changes 95-127 ms against 69-77 (their longest turn
// 15-24 ms against 13-15). What is left is to give the freed memory back
// (malloc_trim) once the page cache has let images go, which keeps the
// allocator's reuse for everything else.
// Taken, and not only for the cache: here the cache never lets an image go
// (20 pages are 38 MB of a 192 MB budget); what grows is the drawing's own
// buffers, freed on the workers. The queues now give freed memory back at
// most once a second while pages are drawn and a second after a document
// closes, on a pool thread. The resident memory is now also read with the
// paper still open, as the scroll ends and after two still seconds, and
// after the view closed, at once (the figure above) and after two still
// seconds. Release, 1 Jan 2027, load 1.5 to 3.8, the build before and after
// interleaved, the scroll benchmarks alone, two pairs (MB):
//   20 pages, open: before 97.1 / 96.2, after 84.6 / 84.7; closed and
//     still: before 54.9 / 54.0, after 41.3 / 41.4;
//   200 pages, open: before 105.1 / 102.5, after 87.1 / 86.0; closed and
//     still: before 96.6 / 102.5, after 55.1 / 69.3;
// and the whole benchmark, two pairs: 200 pages open 172.0 / 158.6 before,
// 113.0 / 121.5 after, closed and still 172.0 / 158.6 against 96.7 / 97.6.
// The 200 pages now hold 48-49 MB over the cache where they held 64-67.
// The first sharp page through the registry is unchanged (medians of five,
// three pairs: drawing 36.6 / 28.1 / 32.5 ms before, 30.2 / 33.3 / 30.4
// after; queued 47.0 / 44.9 / 40.3 against 44.8 / 44.1 / 42.3) once the
// returns of every queue share one timer: with one a queue, each document
// closed in a second asked for its own, and the queued page was 2-7 ms
// slower. The scroll's longest frame is 3.6-12.2 ms after against 2.0-6.2
// before, its 99th percentile 1.6-4.0 against 1.7-4.2, none over 16.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <poppler-qt6.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include "data/pdf/pdf_document.h"
#include "data/pdf/pdf_document_registry.h"
#include "widgets/pdf/pdf_document_view.h"

namespace quorvel {
namespace {

const char* const paper = "/usr/share/doc/texlive-doc/latex/isomath/isomath.pdf";

QByteArray paperBytes() {
  static const QByteArray bytes = [] {
    QFile file(QString::fromUtf8(paper));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  return bytes;
}

QApplication& application() {
  static int argc = 1;
  static char name[] = "pdf_view_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: a QApplication torn down among the exit-time statics
  // crashes the process after the figures are out.
  static QApplication* const app = new QApplication(argc, argv);
  return *app;
}

double residentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_OpenAndDrawFirstPage(benchmark::State& state) {
  if (paperBytes().isEmpty()) return state.SkipWithError("the corpus paper is absent: run scripts/setup");
  for (auto _ : state) {
    const auto document = PdfDocument::open(paperBytes());
    const QImage page = document->render(1, 110.0 / 72.0);
    benchmark::DoNotOptimize(page.constBits());
  }
}
BENCHMARK(BM_OpenAndDrawFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view at 900 by 1000: the width its first page is drawn at, sharp.
constexpr int kViewWidth = 900;
constexpr int kViewHeight = 1000;

int sharpFirstPageWidth() {
  static const int width = [] {
    application();
    PdfDocumentView view;
    view.resize(kViewWidth, kViewHeight);
    view.show();
    view.setDocument(PdfDocument::open(paperBytes()));
    return int(std::lround(view.pageRectInView(1).width() * view.devicePixelRatioF()));
  }();
  return width;
}

// The document view: opened on the bytes, shown, until its first page is in
// its cache at the sharp width and painted.
void BM_ViewFirstSharpPage(benchmark::State& state) {
  application();
  if (paperBytes().isEmpty()) return state.SkipWithError("the corpus paper is absent: run scripts/setup");
  const int width = sharpFirstPageWidth();
  for (auto _ : state) {
    PdfDocumentView view;
    view.resize(kViewWidth, kViewHeight);
    view.show();
    view.setDocument(PdfDocument::open(paperBytes()));
    PdfPageCache* cache = const_cast<PdfPageCache*>(view.cache());
    // Sleeps until the finished page is handed back, as the event loop does
    // (the overload with a time limit never sleeps: it spins).
    while (cache->find(PdfRenderKey{1, width, false, false}).isNull()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    view.viewport()->repaint();
  }
  state.counters["width_px"] = width;
}
BENCHMARK(BM_ViewFirstSharpPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same from the bytes, as the paper's page opens them: the open on a
// worker draws the opening page at the view's width while it reads the other
// pages' sizes, and the view shows it as the document lands.
void BM_ViewOpenBytesFirstSharpPage(benchmark::State& state) {
  application();
  if (paperBytes().isEmpty()) return state.SkipWithError("the corpus paper is absent: run scripts/setup");
  const int width = sharpFirstPageWidth();
  for (auto _ : state) {
    PdfDocumentView view;
    view.resize(kViewWidth, kViewHeight);
    view.show();
    QCoro::Task<> opening = view.openBytes(paperBytes());
    const auto drawn = [&] {
      PdfPageCache* cache = const_cast<PdfPageCache*>(view.cache());
      return cache != nullptr && !cache->find(PdfRenderKey{1, width, false, false}).isNull();
    };
    while (!drawn()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    view.viewport()->repaint();
  }
  state.counters["width_px"] = width;
}
BENCHMARK(BM_ViewOpenBytesFirstSharpPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader's path: the paper acquired from the registry of open documents
// (the open on a worker), the view handed what it gives. `drawing` asks the
// registry to draw the opening page with the open at the view's width, as the
// reader does; without it the view queues the page once the document lands,
// as the reader did before.
void viewThroughRegistry(benchmark::State& state, bool drawing) {
  application();
  if (paperBytes().isEmpty()) return state.SkipWithError("the corpus paper is absent: run scripts/setup");
  const int width = sharpFirstPageWidth();
  for (auto _ : state) {
    PdfDocumentRegistry registry;
    PdfDocumentView view;
    view.resize(kViewWidth, kViewHeight);
    view.show();
    PdfDocumentRegistry::Loader load = []() -> QCoro::Task<QByteArray> { co_return paperBytes(); };
    bool landed = false;
    auto open = [&]() -> QCoro::Task<> {
      // Named before it is awaited: g++ 12 destroys a temporary inside a
      // co_await expression twice.
      QCoro::Task<PdfOpening> acquiring = registry.acquireDrawing(
          PdfSource::paper(1), std::move(load), 1, drawing ? view.openingWidth() : PdfWidthOf());
      PdfOpening opened = co_await std::move(acquiring);
      view.setDocument(opened, 1);
      landed = true;
    };
    QCoro::Task<> opening = open();
    const auto drawn = [&] {
      PdfPageCache* cache = const_cast<PdfPageCache*>(view.cache());
      return landed && cache != nullptr && !cache->find(PdfRenderKey{1, width, false, false}).isNull();
    };
    while (!drawn()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    view.viewport()->repaint();
  }
  state.counters["width_px"] = width;
}

void BM_ViewRegistryDrawingFirstSharpPage(benchmark::State& state) { viewThroughRegistry(state, true); }
BENCHMARK(BM_ViewRegistryDrawingFirstSharpPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewRegistryQueuedFirstSharpPage(benchmark::State& state) { viewThroughRegistry(state, false); }
BENCHMARK(BM_ViewRegistryQueuedFirstSharpPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the view: poppler-qt6 in this program, the same bytes opened
// with the engine's hints and the first page drawn at the view's sharp width.
void BM_PopplerQt6FirstPage(benchmark::State& state) {
  application();
  if (paperBytes().isEmpty()) return state.SkipWithError("the corpus paper is absent: run scripts/setup");
  const int width = sharpFirstPageWidth();
  for (auto _ : state) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(paperBytes());
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    std::unique_ptr<Poppler::Page> page = document->page(0);
    const double dpi = 72.0 * width / page->pageSizeF().width();
    const QImage image = page->renderToImage(dpi, dpi);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["width_px"] = width;
}
BENCHMARK(BM_PopplerQt6FirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a view that never draws on the event loop: the same poppler-qt6
// work on the process's thread pool, the event loop waiting for its end as the
// view's does. On a shared virtual machine a pool thread just woken spends
// markedly more CPU time on the same page than the thread that kept running,
// less after it has run a while, so the view is held to this figure as well
// as to the one above.
void BM_PopplerQt6FirstPageOnWorker(benchmark::State& state) {
  application();
  if (paperBytes().isEmpty()) return state.SkipWithError("the corpus paper is absent: run scripts/setup");
  const int width = sharpFirstPageWidth();
  for (auto _ : state) {
    std::atomic_bool done = false;
    QThreadPool::globalInstance()->start([&done, width] {
      std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(paperBytes());
      document->setRenderHint(Poppler::Document::Antialiasing);
      document->setRenderHint(Poppler::Document::TextAntialiasing);
      std::unique_ptr<Poppler::Page> page = document->page(0);
      const double dpi = 72.0 * width / page->pageSizeF().width();
      const QImage image = page->renderToImage(dpi, dpi);
      benchmark::DoNotOptimize(image.constBits());
      done = true;
      QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  state.counters["width_px"] = width;
}
BENCHMARK(BM_PopplerQt6FirstPageOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where a worker's draw of the first page spends its time. Each iteration
// draws the page with poppler-qt6, in turn: on this (the event loop's) thread
// right after it slept, on a pool thread kept from the iteration before, on a
// thread made for the one page, and on a thread that spins between pages so
// that its core never idles. For each it reports the median thread CPU time of
// the draw, and of a fixed arithmetic loop run on the same thread just before
// it: the loop does the same work everywhere, so when the two move together the
// core ran slower, not poppler doing more. For the pool thread also the hop:
// from the hand-off to the thread starting, and from its end to the event loop
// running again; the time the thread was runnable but not running (its wall
// time less its CPU time: preempted, or the virtual core not given a real
// one); and the minor page faults of the draw there and on the new thread.
// "_moved" is the share of draws that began on another core than the same
// thread's draw before.
struct ThreadDraw {
  double drawMs = 0;
  double loopMs = 0;
  double faults = 0;
  double notRunningMs = 0;
  int cpu = -1;
};

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long threadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

ThreadDraw drawOnThisThread(int width) {
  ThreadDraw draw;
  draw.cpu = sched_getcpu();
  const double wallStarted = monotonicMs();
  const double cpuStarted = threadCpuMs();
  std::uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < 5'000'000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  benchmark::DoNotOptimize(x);
  const double drawStarted = threadCpuMs();
  draw.loopMs = drawStarted - cpuStarted;
  const long faults = threadMinorFaults();
  std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(paperBytes());
  document->setRenderHint(Poppler::Document::Antialiasing);
  document->setRenderHint(Poppler::Document::TextAntialiasing);
  std::unique_ptr<Poppler::Page> page = document->page(0);
  const double dpi = 72.0 * width / page->pageSizeF().width();
  const QImage image = page->renderToImage(dpi, dpi);
  benchmark::DoNotOptimize(image.constBits());
  const double cpuEnded = threadCpuMs();
  draw.drawMs = cpuEnded - drawStarted;
  draw.faults = double(threadMinorFaults() - faults);
  draw.notRunningMs = (monotonicMs() - wallStarted) - (cpuEnded - cpuStarted);
  return draw;
}

void BM_FirstPageByThread(benchmark::State& state) {
  application();
  if (paperBytes().isEmpty()) return state.SkipWithError("the corpus paper is absent: run scripts/setup");
  const int width = sharpFirstPageWidth();
  enum { waking, pool, fresh, spinning, kinds };
  std::vector<ThreadDraw> draws[kinds];
  std::vector<double> toWorker;
  std::vector<double> back;
  const auto wake = [] {
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
  };
  std::atomic<int> asked{0};
  std::atomic<int> answered{0};
  std::atomic_bool stop = false;
  ThreadDraw spun;
  std::thread spinner([&] {
    for (int seen = 0; !stop;) {
      if (asked.load() == seen) continue;
      spun = drawOnThisThread(width);
      seen = ++answered;
      wake();
    }
  });
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    draws[waking].push_back(drawOnThisThread(width));

    std::atomic_bool done = false;
    ThreadDraw pooled;
    double started = 0;
    double ended = 0;
    const double handedOff = monotonicMs();
    QThreadPool::globalInstance()->start([&] {
      started = monotonicMs();
      pooled = drawOnThisThread(width);
      ended = monotonicMs();
      done = true;
      wake();
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    back.push_back(monotonicMs() - ended);
    toWorker.push_back(started - handedOff);
    draws[pool].push_back(pooled);

    ThreadDraw made;
    std::thread once([&] { made = drawOnThisThread(width); });
    once.join();
    draws[fresh].push_back(made);

    const int wanted = ++asked;
    while (answered.load() != wanted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    draws[spinning].push_back(spun);
  }
  stop = true;
  spinner.join();
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  const auto of = [&](int kind, double ThreadDraw::*field) {
    std::vector<double> values;
    for (const ThreadDraw& draw : draws[kind]) values.push_back(draw.*field);
    return median(values);
  };
  const char* const names[kinds] = {"woken_main", "pool", "new_thread", "spinning"};
  for (int kind = 0; kind < kinds; ++kind) {
    state.counters[std::string(names[kind]) + "_ms"] = of(kind, &ThreadDraw::drawMs);
    state.counters[std::string(names[kind]) + "_loop_ms"] = of(kind, &ThreadDraw::loopMs);
    int moved = 0;
    for (size_t i = 1; i < draws[kind].size(); ++i)
      moved += draws[kind][i].cpu != draws[kind][i - 1].cpu ? 1 : 0;
    state.counters[std::string(names[kind]) + "_moved"] =
        draws[kind].size() > 1 ? double(moved) / double(draws[kind].size() - 1) : 0.0;
  }
  state.counters["pool_to_worker_ms"] = median(toWorker);
  state.counters["pool_back_ms"] = median(back);
  state.counters["pool_not_running_ms"] = of(pool, &ThreadDraw::notRunningMs);
  state.counters["pool_faults"] = of(pool, &ThreadDraw::faults);
  state.counters["new_thread_faults"] = of(fresh, &ThreadDraw::faults);
  state.counters["width_px"] = width;
}
BENCHMARK(BM_FirstPageByThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PdftoppmFirstPage(benchmark::State& state) {
  QTemporaryDir out;
  for (auto _ : state) {
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("110"), QStringLiteral("-f"), QStringLiteral("1"),
                   QStringLiteral("-l"), QStringLiteral("1"), QString::fromUtf8(paper),
                   out.filePath(QStringLiteral("page"))});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
      return state.SkipWithError("pdftoppm is missing or failed (poppler-utils)");
    }
  }
}
BENCHMARK(BM_PdftoppmFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two seconds of a reader not touching anything: the loop runs whatever it
// has queued, timers included.
void sitStill() {
  QElapsedTimer still;
  still.start();
  while (still.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// Scrolls the view `rounds` times through the paper, 40 pixels a frame, and
// reports the longest frame spent on the event loop.
void scrollThrough(benchmark::State& state, int rounds) {
  application();
  if (paperBytes().isEmpty()) return state.SkipWithError("the corpus paper is absent: run scripts/setup");
  double longest = 0;
  double frames = 0;
  double over = 0;
  double longestAt = 0;
  std::vector<double> spans;
  double cacheMegabytes = 0;
  double residentOpen = 0;
  double residentOpenStill = 0;
  for (auto _ : state) {
    PdfDocumentView view;
    view.resize(900, 1000);
    view.show();
    view.setDocument(PdfDocument::open(paperBytes()));
    QScrollBar* bar = view.verticalScrollBar();
    for (int round = 0; round < rounds; ++round) {
      for (int y = 0; y <= bar->maximum(); y += 40) {
        // One frame at 60 a second: the scroll and its paint, then whatever
        // else the loop has (finished pages landing) until the frame is up.
        QElapsedTimer frame;
        frame.start();
        bar->setValue(y);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        const double span = frame.nsecsElapsed() / 1e6;
        spans.push_back(span);
        if (span > longest) longestAt = frames;
        longest = std::max(longest, span);
        if (span > 16) ++over;
        while (frame.nsecsElapsed() < 16'666'667) {
          QElapsedTimer turn;
          turn.start();
          QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
          const double busy = turn.nsecsElapsed() / 1e6;
          longest = std::max(longest, busy);
          if (busy > 16) ++over;
        }
        ++frames;
      }
      bar->setValue(0);
    }
    cacheMegabytes = view.cache()->bytes() / (1024.0 * 1024.0);
    residentOpen = residentMegabytes();
    state.PauseTiming();
    sitStill();
    residentOpenStill = residentMegabytes();
    state.ResumeTiming();
  }
  state.counters["longest_frame_ms"] = longest;
  state.counters["frames"] = frames;
  state.counters["turns_over_16ms"] = over;
  state.counters["longest_frame_at"] = longestAt;
  std::sort(spans.begin(), spans.end());
  if (!spans.empty()) {
    state.counters["median_frame_ms"] = spans[spans.size() / 2];
    state.counters["p99_frame_ms"] = spans[spans.size() * 99 / 100];
  }
  state.counters["cache_MB"] = cacheMegabytes;
  // Resident with the paper open as the scroll ends and after two still
  // seconds on its last page; then, the view closed, at once (the figure
  // recorded before the open ones were) and after two still seconds.
  state.counters["open_MB"] = residentOpen;
  state.counters["open_still_MB"] = residentOpenStill;
  state.counters["resident_MB"] = residentMegabytes();
  sitStill();
  state.counters["closed_still_MB"] = residentMegabytes();
}

void BM_ScrollThroughAllPages(benchmark::State& state) { scrollThrough(state, 1); }
BENCHMARK(BM_ScrollThroughAllPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 10 times through 20 pages: 200 pages scrolled.
void BM_MemoryAfter200Pages(benchmark::State& state) { scrollThrough(state, 10); }
BENCHMARK(BM_MemoryAfter200Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quorvel
