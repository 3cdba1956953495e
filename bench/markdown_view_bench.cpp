// The Markdown view over long notes, offscreen at 720 pixels: a 1 MB note of
// paragraphs, lists, quotes and code (about 20,000 blocks) built and laid out
// (the view's height for the width, as its scroll area asks), then its first
// screen painted, which is what opening it costs; the same note laid out
// whole, as it is once the idle slices are done; 5,000 quotes and code
// blocks; and one paragraph of 4,000 bold spans beside the same text as 4,000
// paragraphs. Each reports the widgets the view holds and the heap the view
// keeps once built, laid out and painted.
// The 1 MB note in the note's page too (a scroll area of 720 by 800 pixels,
// shown): laid out whole by the idle slices; then every record read (Select
// all and Copy, a screen reader's walk); or scrolled through to the end a
// screen at a time; beside Qt's own Markdown (QTextBrowser, setMarkdown) of
// the same note laid out whole in the same run.
//   Release, 15 cores at a load of 15 to 16, three iterations each, before
//   and after run one after the other (heap in MB, time per iteration):
//     before: laid out whole through pieces() 164 MB (every record kept its
//       document once written); in the page laid out whole 25 MB, 585 ms;
//       read whole 138 MB, 782 ms; scrolled through 166 MB, 2.6 s;
//     after: through pieces() and the next turn of the event loop 22.6 MB;
//       in the page 25 MB, 656 ms; read whole 25 MB, 923 ms; scrolled
//       through 25 MB, 3.0 s (27 documents held at the end);
//     Qt's own: 32.6 MB, 7.0 s to lay the note out whole.
//   Goal (under 50 MB laid out whole) met on every road; the documents
//   written and given back again cost reading whole and scrolling through
//   15 to 18 per cent more time, under 2.5 ms a screen.
//
// Times are wall-clock.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

#include "widgets/markdown_view.h"

namespace quorvel {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "markdown_view_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = [] {
    auto* created = new QApplication(argc, argv);
    // The font database and the shaper load on the first text drawn (about a
    // second): once here, so the first benchmark does not carry them.
    QuorvelMarkdown warm(QStringLiteral("# Warm\n\n**Text**, `code` and\n\n```\ncode\n```"), {});
    warm.resize(720, warm.heightForWidth(720));
    QImage image(720, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    warm.render(&painter);
    return created;
  }();
  return *app;
}

// The bytes the allocator has handed out and not had back: unlike the
// resident size, it is not hidden by memory an earlier run freed.
double heapBytes() { return double(mallinfo2().uordblks); }

QString longNote(qsizetype bytes) {
  QString text;
  for (int i = 0; text.size() < bytes; ++i) {
    switch (i % 6) {
      case 0:
        text += QStringLiteral("## Section %1\n\n").arg(i);
        break;
      case 1:
        text += QStringLiteral(
                    "A paragraph with **bold**, *italic*, `code` and a [link](https://e.org/%1) about "
                    "[[paper:%1|a paper]] and ~~old~~ ideas, long enough to wrap once or twice.\n\n")
                    .arg(i);
        break;
      case 2:
        text += QStringLiteral("- first item %1\n- second item\n  - nested item\n\n").arg(i);
        break;
      case 3:
        text += QStringLiteral("> A quoted passage %1\n> on two lines.\n\n").arg(i);
        break;
      case 4:
        text += QStringLiteral("```\nint value = %1;\nreturn value * 2;\n```\n\n").arg(i);
        break;
      default:
        text += QStringLiteral("Plain text with snake_case names and sums, item %1.\n\n").arg(i);
    }
  }
  return text;
}

QString quotesAndCode(int blocks) {
  QString text;
  for (int i = 0; i < blocks; ++i)
    text += i % 2 ? QStringLiteral("> quote %1\n\n").arg(i) : QStringLiteral("```\ncode %1\n```\n\n").arg(i);
  return text;
}

QString boldSpans(int spans, const QString& between) {
  QStringList parts;
  for (int i = 0; i < spans; ++i) parts << QStringLiteral("**bold %1**").arg(i);
  return parts.join(between);
}

// Built, laid out at 720 pixels and the first 800 pixels painted; with
// `whole`, every record laid out exactly too.
void layOut(benchmark::State& state, const QString& markdown, bool whole = false) {
  application();
  QImage screen(720, 800, QImage::Format_ARGB32_Premultiplied);
  double added = 0;
  int widgets = 0;
  for (auto _ : state) {
    const double before = heapBytes();
    auto view = std::make_unique<QuorvelMarkdown>(markdown, QList<NoteLink>{});
    const int height = view->heightForWidth(720);
    view->resize(720, height);
    {
      QPainter painter(&screen);
      view->render(&painter, QPoint(), QRegion(0, 0, 720, 800));
    }
    if (whole) {
      benchmark::DoNotOptimize(view->pieces().size());
      // What the view keeps once the event loop has turned.
      QCoreApplication::processEvents();
    }
    state.PauseTiming();
    added = std::max(added, heapBytes() - before);
    widgets = int(view->findChildren<QWidget*>().size());
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["widgets"] = widgets;
  state.counters["heap_MB"] = added / 1e6;
  state.counters["bytes"] = double(markdown.toUtf8().size());
}

void BM_LongNote(benchmark::State& state) { layOut(state, longNote(1 << 20)); }
BENCHMARK(BM_LongNote)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongNoteLaidOutWhole(benchmark::State& state) { layOut(state, longNote(1 << 20), true); }
BENCHMARK(BM_LongNoteLaidOutWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// The note's page as the reader has it: the view in a scroll area of 720 by
// 800 pixels, shown, its first screen painted, then the event loop run until
// the idle slices have laid every record out; then, as `then` says, every
// record read too (as Select all and Copy and a screen reader's walk over
// the records do), or the note scrolled through to its end a screen at a
// time, each screen painted. The time is the whole of it; the heap is what
// the view and its area hold at the end.
enum class Then { nothing, read, scroll };
void laidOutInPage(benchmark::State& state, Then then) {
  application();
  const QString markdown = longNote(1 << 20);
  double added = 0;
  int written = 0;
  int records = 0;
  for (auto _ : state) {
    const double before = heapBytes();
    auto area = std::make_unique<QScrollArea>();
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new QuorvelMarkdown(markdown, QList<NoteLink>{});
    area->setWidget(view);
    area->resize(720, 800);
    area->show();
    for (int turn = 0; turn < 100000 && !view->isLaidOut(); ++turn) QCoreApplication::processEvents();
    if (then == Then::scroll) {
      QScrollBar* bar = area->verticalScrollBar();
      while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 800);
        QCoreApplication::processEvents();
      }
    }
    if (then == Then::read) {
      view->selectAll();
      benchmark::DoNotOptimize(view->selectedText().size());
      for (int i = 0; i < view->accessibleItemCount(); ++i)
        benchmark::DoNotOptimize(view->accessibleItem(i).name.size());
      QCoreApplication::processEvents();
    }
    state.PauseTiming();
    if (!view->isLaidOut()) state.SkipWithError("the view did not lay out whole");
    added = std::max(added, heapBytes() - before);
    written = view->writtenDocuments();
    records = view->textRecords();
    area.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["heap_MB"] = added / 1e6;
  state.counters["documents"] = written;
  state.counters["text_records"] = records;
}

void BM_LongNoteLaidOutInPage(benchmark::State& state) { laidOutInPage(state, Then::nothing); }
BENCHMARK(BM_LongNoteLaidOutInPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongNoteLaidOutAndReadInPage(benchmark::State& state) { laidOutInPage(state, Then::read); }
BENCHMARK(BM_LongNoteLaidOutAndReadInPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongNoteLaidOutAndScrolledThrough(benchmark::State& state) { laidOutInPage(state, Then::scroll); }
BENCHMARK(BM_LongNoteLaidOutAndScrolledThrough)->Unit(benchmark::kMillisecond)->Iterations(3);

// Beside it, Qt's own Markdown: the same note in a QTextBrowser of the same
// size (QTextDocument::setMarkdown, GitHub's dialect), shown, its document laid
// out whole (asking its size finishes the layout) and its first screen painted.
void BM_QtMarkdownLongNote(benchmark::State& state) {
  application();
  const QString markdown = longNote(1 << 20);
  double added = 0;
  for (auto _ : state) {
    const double before = heapBytes();
    auto browser = std::make_unique<QTextBrowser>();
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->resize(720, 800);
    browser->show();
    browser->document()->setMarkdown(markdown);
    benchmark::DoNotOptimize(browser->document()->size());
    QCoreApplication::processEvents();
    state.PauseTiming();
    added = std::max(added, heapBytes() - before);
    browser.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["heap_MB"] = added / 1e6;
}
BENCHMARK(BM_QtMarkdownLongNote)->Unit(benchmark::kMillisecond)->Iterations(3);

// The parts of the above: the build alone (parsing into records), and a view
// already built laid out at a width it has not had (as a window resize asks).
void BM_LongNoteBuild(benchmark::State& state) {
  application();
  const QString markdown = longNote(1 << 20);
  double added = 0;
  for (auto _ : state) {
    const double before = heapBytes();
    auto view = std::make_unique<QuorvelMarkdown>(markdown, QList<NoteLink>{});
    state.PauseTiming();
    added = std::max(added, heapBytes() - before);
    state.counters["records"] = double(view->pieces().size());
    view.reset();
    state.ResumeTiming();
  }
  state.counters["heap_MB"] = added / 1e6;
}
BENCHMARK(BM_LongNoteBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongNoteNewWidth(benchmark::State& state) {
  application();
  QuorvelMarkdown view(longNote(1 << 20), {});
  int width = 600;
  for (auto _ : state) benchmark::DoNotOptimize(view.heightForWidth(width += 7));
}
BENCHMARK(BM_LongNoteNewWidth)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QuotesAndCode(benchmark::State& state) { layOut(state, quotesAndCode(5000)); }
BENCHMARK(BM_QuotesAndCode)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BoldSpansInOneParagraph(benchmark::State& state) {
  layOut(state, boldSpans(4000, QStringLiteral(" ")));
}
BENCHMARK(BM_BoldSpansInOneParagraph)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same spans, one to a paragraph.
void BM_BoldSpansAsParagraphs(benchmark::State& state) {
  layOut(state, boldSpans(4000, QStringLiteral("\n\n")));
}
BENCHMARK(BM_BoldSpansAsParagraphs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvel
