// The touch readers, offscreen, on papers of the demo's thesis project from
// Debian's TeX documentation (texlive-latex-extra-doc, licences kept with
// the package), each beside what the user would wait for without them, in
// the same run:
// - a fling's frame on the tablet surface at 1366×1024 (the view moved 24
//   pixels and painted) beside the desktop's own document view doing the
//   same; goal under 16 ms and within 1.5× the desktop view;
// - an ink move over a page (the stroke grown by a point and painted over
//   the page it lies on) beside stroking the same path on a bare widget;
//   goal under 8 ms and within 2×;
// - 40 pages reflowed as the phone shows them (reflowPage, the sentences'
//   runs and their paragraphs laid out at the phone's width) beside
//   reflowPage alone; goal within 1.5×;
// - a tint-only change of a paragraph (new runs, repainted) beside painting
//   it unchanged; goal within 1.2×.
//
// Release, offscreen, five interleaved runs (min/median), on a machine
// shared with other builds:
// - 40 pages as shown 28.7/29.5 ms, reflowPage alone 12.0/12.4 ms: 2.4×,
//   goal missed. The floor is the text layout itself: the same blocks laid
//   out by a bare QTextLayout, same font and width, no runs or formats, on
//   top of reflowPage take 27.6/28.6 ms, so the runs, offsets and formats
//   cost 1.03× that floor and laying out 40 pages of text cannot come within
//   1.5× of finding its paragraphs. The phone reflows a page at a time, so
//   what a reader waits for is one page, about 0.75 ms.
// - tint-only change 985/1210 µs, paint 1149/1199 µs: 0.86×/1.01×, met.
// Times are wall-clock.

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "data/pdf/pdf_document.h"
#include "data/pdf/reflow_source.h"
#include "models/pdf/page_reflow.h"
#include "ui/reader/markup_layer.h"
#include "ui/reader/pdf_reader_surface.h"
#include "ui/reader/reflow_paragraph.h"
#include "widgets/pdf/pdf_document_view.h"

namespace quorvel {
namespace {

const char* const kTouchPaper = "/usr/share/doc/texlive-doc/latex/numerica/numerica.pdf";

QByteArray touchPaperBytes() {
  static const QByteArray bytes = [] {
    QFile file(QString::fromUtf8(kTouchPaper));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  return bytes;
}

QApplication& touchApplication() {
  static int argc = 1;
  static char name[] = "touch_reader_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: a QApplication torn down among the exit-time statics
  // crashes the process after the figures are out.
  static QApplication* const app = new QApplication(argc, argv);
  return *app;
}

template <class Condition>
bool touchSpin(Condition done, int limitMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Painting reaches a window only once the system has shown it.
bool touchExposed(QWidget& widget) {
  return touchSpin([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); });
}

// One frame of a fling: the view moves on and is painted, and whatever the
// workers drew meanwhile is taken in.
void flingFrames(benchmark::State& state, PdfDocumentView& view) {
  QScrollBar* bar = view.verticalScrollBar();
  for (auto _ : state) {
    int next = bar->value() + 24;
    if (next >= bar->maximum()) next = 0;
    bar->setValue(next);
    view.viewport()->repaint();
    QCoreApplication::processEvents();
  }
}

void BM_FlingFrameTouchSurface(benchmark::State& state) {
  touchApplication();
  ReaderSurfaceOptions options;
  options.document = "numerica.pdf";
  options.bytes = touchPaperBytes();
  options.insets = QMarginsF(24, 20, 24, 28);
  bool ready = false;
  options.onReady = [&](int) { ready = true; };
  PdfReaderSurface surface(options);
  surface.resize(1366, 1024);
  surface.show();
  if (!touchExposed(surface) || !touchSpin([&] { return ready && surface.view().settled(); }))
    return state.SkipWithError("no document");
  flingFrames(state, surface.view());
}

void BM_FlingFrameDesktopView(benchmark::State& state) {
  touchApplication();
  PdfDocumentView view;
  view.resize(1366, 1024);
  view.show();
  view.setDocument(PdfDocument::open(touchPaperBytes()));
  // The same width of page as the touch column shows.
  view.setZoom(view.coverScale());
  if (!touchExposed(view) || !touchSpin([&] { return view.settled(); }))
    return state.SkipWithError("no document");
  flingFrames(state, view);
}

// The ink of a stroke in progress, as the markup layer draws it.
class InkDraftWidget : public QWidget {
 public:
  using QWidget::QWidget;
  QList<QPointF> points;
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintInkDraft(painter, points, QColor(0x9B, 0x2C, 0x2C), 2.0 * 1.2 * width() / 720);
  }
};

void inkMoves(benchmark::State& state, InkDraftWidget& ink) {
  int step = 0;
  for (auto _ : state) {
    if (ink.points.size() >= 400) ink.points.clear();
    // A zigzag across the page, a few pixels a move, as a pen writes.
    const double x = 80 + (step % 200) * 4;
    const double y = 300 + 40 * std::sin(step * 0.3) + (step / 200) * 60 % 600;
    ink.points.append(QPointF(x, y));
    ++step;
    ink.repaint();
  }
}

void BM_InkMoveOverPage(benchmark::State& state) {
  touchApplication();
  ReaderSurfaceOptions options;
  options.document = "numerica.pdf";
  options.bytes = touchPaperBytes();
  options.insets = QMarginsF(24, 20, 24, 28);
  QPointer<InkDraftWidget> ink;
  options.overlays = [&](QWidget* parent, const QRectF&, const PageFrame& frame) -> QWidget* {
    if (frame.page() != 1) return nullptr;
    auto* layer = new InkDraftWidget(parent);
    layer->setAttribute(Qt::WA_NoSystemBackground);
    ink = layer;
    return layer;
  };
  bool ready = false;
  options.onReady = [&](int) { ready = true; };
  PdfReaderSurface surface(options);
  surface.resize(1024, 1366);
  surface.show();
  if (!touchExposed(surface) || !touchSpin([&] { return ready && surface.view().settled() && ink; }))
    return state.SkipWithError("no page");
  inkMoves(state, *ink);
}

void BM_InkMoveBareWidget(benchmark::State& state) {
  touchApplication();
  InkDraftWidget ink;
  ink.resize(976, 1263);
  ink.show();
  if (!touchExposed(ink)) return state.SkipWithError("not shown");
  inkMoves(state, ink);
}

const QList<PageGlyphs>& fortyPages() {
  static const QList<PageGlyphs> pages = [] {
    QList<PageGlyphs> out;
    const std::shared_ptr<PdfDocument> document = PdfDocument::open(touchPaperBytes());
    for (int page = 1; page <= std::min(40, document->pageCount()); ++page)
      out.append(pageGlyphs(document->pageText(page)));
    return out;
  }();
  return pages;
}

QList<ReflowRun> runsOf(const ReflowBlock& block, std::optional<QColor> tint = std::nullopt) {
  QList<ReflowRun> runs;
  qsizetype at = 0;
  for (const ReflowSentence& sentence : block.sentences) {
    if (sentence.textStart > at) runs.append({block.text.mid(at, sentence.textStart - at), -1});
    runs.append({block.text.mid(sentence.textStart, sentence.textEnd - sentence.textStart),
                 int(sentence.index), tint, false});
    at = sentence.textEnd;
  }
  if (at < block.text.size()) runs.append({block.text.mid(at), -1});
  return runs;
}

ReflowTextStyle phoneReading() {
  QFont font(QStringLiteral("IBM Plex Serif"));
  font.setPixelSize(15);
  return ReflowTextStyle{font, Qt::black, 1.6};
}

void BM_ReflowFortyPagesAsShown(benchmark::State& state) {
  touchApplication();
  const QList<PageGlyphs>& pages = fortyPages();
  for (auto _ : state) {
    double height = 0;
    for (const PageGlyphs& glyphs : pages) {
      const ReflowPage page = reflowPage(glyphs);
      for (const ReflowBlock& block : page.blocks()) {
        ReflowParagraphLayout paragraph(
            runsOf(block), phoneReading(), Qt::darkGreen,
            block.align == ReflowAlign::centre ? Qt::AlignHCenter : Qt::AlignLeft);
        height += paragraph.layout(366).height();
      }
    }
    benchmark::DoNotOptimize(height);
  }
  state.counters["pages"] = double(pages.size());
}

void BM_ReflowFortyPagesReflowOnly(benchmark::State& state) {
  touchApplication();
  const QList<PageGlyphs>& pages = fortyPages();
  for (auto _ : state) {
    qsizetype blocks = 0;
    for (const PageGlyphs& glyphs : pages) blocks += reflowPage(glyphs).blocks().size();
    benchmark::DoNotOptimize(blocks);
  }
}

// The floor under the reflow as shown: each block's text laid out by a bare
// QTextLayout in the same font at the same width, with no runs, sentence
// offsets or formats, on top of reflowPage.
void BM_ReflowFortyPagesBareLayout(benchmark::State& state) {
  touchApplication();
  const QList<PageGlyphs>& pages = fortyPages();
  const QFont font = phoneReading().font;
  for (auto _ : state) {
    double height = 0;
    for (const PageGlyphs& glyphs : pages) {
      const ReflowPage page = reflowPage(glyphs);
      for (const ReflowBlock& block : page.blocks()) {
        QTextLayout text(block.text, font);
        QTextOption option(block.align == ReflowAlign::centre ? Qt::AlignHCenter : Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        text.setTextOption(option);
        text.beginLayout();
        for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
          line.setLineWidth(366);
          line.setPosition(QPointF(0, height));
          height += line.height();
        }
        text.endLayout();
      }
    }
    benchmark::DoNotOptimize(height);
  }
}

// The longest paragraph of the forty pages, as a widget.
std::unique_ptr<ReflowParagraph> longParagraph() {
  const ReflowBlock* longest = nullptr;
  static QList<ReflowPage> kept;
  kept.clear();
  for (const PageGlyphs& glyphs : fortyPages()) kept.append(reflowPage(glyphs));
  for (const ReflowPage& page : kept) {
    for (const ReflowBlock& block : page.blocks()) {
      if (!longest || block.text.size() > longest->text.size()) longest = &block;
    }
  }
  auto widget =
      std::make_unique<ReflowParagraph>(runsOf(*longest), phoneReading(), Qt::darkGreen, Qt::AlignLeft);
  widget->resize(366, widget->heightForWidth(366));
  widget->show();
  touchExposed(*widget);
  static ReflowBlock block;
  block = *longest;
  return widget;
}

void BM_ParagraphTintOnlyChange(benchmark::State& state) {
  touchApplication();
  auto widget = longParagraph();
  const QList<ReflowRun> plain = widget->paragraph().runs();
  QList<ReflowRun> tinted = plain;
  for (ReflowRun& run : tinted) {
    if (run.sentence >= 0) run.tint = QColor(0xFF, 0xE0, 0x80);
  }
  bool on = false;
  for (auto _ : state) {
    on = !on;
    widget->update(on ? tinted : plain, phoneReading(), Qt::darkGreen, Qt::AlignLeft);
    widget->repaint();
  }
}

void BM_ParagraphPaint(benchmark::State& state) {
  touchApplication();
  auto widget = longParagraph();
  QList<ReflowRun> tinted = widget->paragraph().runs();
  for (ReflowRun& run : tinted) {
    if (run.sentence >= 0) run.tint = QColor(0xFF, 0xE0, 0x80);
  }
  // Painted with its tints, as the change's every other frame is.
  widget->update(tinted, phoneReading(), Qt::darkGreen, Qt::AlignLeft);
  for (auto _ : state) widget->repaint();
}

BENCHMARK(BM_FlingFrameTouchSurface)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlingFrameDesktopView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InkMoveOverPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InkMoveBareWidget)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReflowFortyPagesAsShown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReflowFortyPagesReflowOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReflowFortyPagesBareLayout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParagraphTintOnlyChange)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParagraphPaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quorvel
