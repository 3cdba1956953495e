/*
 * Puts a PdfDocumentView into a reader screen and passes its events to the callbacks in the
 * options. Opening is asynchronous: open clears the view, waits for the document, then ends in
 * ready, which attaches the surface to its controller, or in fail. Selections take a second
 * asynchronous path, where text is worked out in the background and reported if the selection has
 * not changed since. Counters of opens and selection changes mark late results as stale. The
 * connected lambdas read _options when they run, so new options need no new connections.
 */
#include "ui/reader/pdf_reader_surface.h"

#include <QResizeEvent>

#include <algorithm>

#include "data/async/after_turn.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/pdf/pdf_document.h"
#include "data/store/background_task.h"
#include "design/quorvel_type.h"
#include "widgets/pdf/pdf_page_layout.h"

namespace quorvel {

namespace {

PdfViewStyle readerSurfaceStyle(const QColor& background) {
  PdfViewStyle style;
  // All spacing comes from the reader's column.
  style.pageMargin = 0;
  style.backdrop = background;
  // The top byte is alpha, 0x40 of 0xFF, so the shadow is black at about a quarter strength.
  style.shadow = QColor::fromRgba(0x40000000);
  style.shadowOffset = QPointF(0, 4);
  style.shadowBlur = 14;
  return style;
}

}  // namespace

PdfReaderSurface::PdfReaderSurface(ReaderSurfaceOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  _view = new PdfDocumentView(this, readerSurfaceStyle(_options.background));
  _view->setTouchReading(true);
  _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _view->setLayoutHook([this](const QList<QSizeF>& pages, double width) {
    ReaderPdfLayout fit = readerPdfLayout(pages, _options.insets, width);
    return PdfDocumentView::FitLayout{fit.scale, std::move(fit.layout)};
  });
  connect(_view, &PdfDocumentView::viewMoved, this, [this] {
    if (_options.controller) _options.controller->changed();
  });
  connect(_view, &PdfDocumentView::pageChanged, this, [this](int page) {
    if (_options.onPage) _options.onPage(page);
  });
  connect(_view, &PdfDocumentView::selectionChanged, this, &PdfReaderSurface::selectionChanged);
  // Empty selections are left out here because selectionChanged has already reported them.
  connect(_view, &PdfDocumentView::selectionSettled, this, [this](const QList<PdfTextRange>& ranges) {
    if (!ranges.isEmpty()) startDetached(reportSelection(_selectionGeneration, ranges));
  });
  applyOptions();
  startDetached(open());
}

PdfReaderSurface::~PdfReaderSurface() {
  // The controller may have gone first, which the QPointer shows as null. _view is a child widget
  // and is still alive at this point.
  if (_options.controller) _options.controller->detach(this);
}

void PdfReaderSurface::setOptions(ReaderSurfaceOptions options) {
  // The name alone decides; new bytes under the same name do not reopen. It is compared before
  // _options is replaced below.
  const bool reopen = options.document != _options.document;
  if (options.controller != _options.controller) {
    if (_options.controller) _options.controller->detach(this);
    // A surface that is not ready yet is left unattached here; ready attaches it when the open
    // succeeds.
    if (options.controller && surfaceReady()) options.controller->attach(this);
  }
  _options = std::move(options);
  applyOptions();
  if (reopen) startDetached(open());
}

void PdfReaderSurface::applyOptions() {
  _view->setTextSelectionEnabled(_options.selectable);
  // Without an onTap callback the handler returns false, as it does when the callback declines the
  // tap.
  _view->setTapHandler([this](const PageTap& tap) { return _options.onTap && _options.onTap(tap); });
  _view->setOverlayFactory(_options.overlays);
  const QFont mono = QuorvelType::of(this).mono(11).font();
  _view->setPageLabels([](int page, int count) { return pageLabel(page, count); }, _options.labelColour,
                       mono);
}

QCoro::Task<> PdfReaderSurface::open() {
  ++_openGeneration;
  const OwnerGuard guard(this, _openGeneration);
  _view->setDocument(nullptr);
  // Named before it is awaited (see background_task.h).
  QCoro::Task<std::shared_ptr<const PdfDocument>> opening = openPdfDocument(_options.bytes);
  const auto outcome = co_await awaitFor(guard, std::move(opening));
  // A newer document, or the surface gone: this open is stale.
  if (!outcome) co_return;
  if (!outcome->ok()) {
    // The screen words what to show; the surface draws nothing in its place.
    fail(kOpenFailed);
    co_return;
  }
  // Pages count from 1, so an initial page of 0 becomes 1.
  _view->setDocument(outcome->value(), std::max(1, _options.initialPage));
  ready();
}

void PdfReaderSurface::ready() {
  // Attached first, so that onReady can already use the controller.
  if (_options.controller) _options.controller->attach(this);
  if (_options.onReady) _options.onReady(_view->pageCount());
}

void PdfReaderSurface::fail(const QString& message) {
  // Only the first failure of a surface counts; it is told once the frame
  // in hand is done, and only while the surface is still there.
  if (std::exchange(_failed, true)) return;
  afterTurn(this, [this, message] {
    if (_options.onFail) _options.onFail(message);
  });
}

void PdfReaderSurface::selectionChanged() {
  // Raised for an emptied selection too: if a report started at 4 and the selection is then
  // cleared, the counter is 5 and the late report is dropped.
  ++_selectionGeneration;
  if (_view->selectedRanges().isEmpty() && _options.onSelection) _options.onSelection(std::nullopt);
}

QCoro::Task<> PdfReaderSurface::reportSelection(qint64 generation, QList<PdfTextRange> ranges) {
  const OwnerGuard guard(this);
  // Holding the document keeps it alive for the background work even if the view is given another
  // one meanwhile.
  std::shared_ptr<const PdfDocument> document = _view->document();
  if (!document) co_return;
  auto work = [document, ranges] { return selectionTextMark(ranges, *document); };
  std::optional<TextMark> mark = co_await runInBackground(std::move(work));
  // Only the newest change of the selection reports.
  if (!guard || generation != _selectionGeneration) co_return;
  if (_options.onSelection) _options.onSelection(mark);
}

bool PdfReaderSurface::surfaceReady() const { return _view->ready(); }

int PdfReaderSurface::surfacePageCount() const { return _view->pageCount(); }

std::optional<PagePlacement> PdfReaderSurface::surfacePlacement(int page) const {
  if (!_view->ready() || page < 1 || page > _view->pageCount()) return std::nullopt;
  const QRectF rect = _view->pageRectInView(page);
  // The corner is mapped as whole pixels and the rounding is added back below. A corner at (12.4,
  // 30.6) is mapped as (12, 31), then (0.4, -0.4) restores the exact place.
  const QPointF origin = _view->viewport()->mapTo(this, rect.topLeft().toPoint());
  return PagePlacement{origin + (rect.topLeft() - rect.topLeft().toPoint()), _view->frameOf(page)};
}

bool PdfReaderSurface::surfaceCopyAllowed() const {
  return _view->document() && _view->document()->copyAllowed();
}

QCoro::Task<std::optional<PageGlyphs>> PdfReaderSurface::surfaceGlyphs(int page, QSizeF size) {
  const OwnerGuard guard(this);
  std::optional<PageGlyphs> glyphs = co_await _view->pageText(page);
  // The surface may have been destroyed during the wait, so the guard is tested before anything
  // else.
  if (!guard || !glyphs) co_return std::nullopt;
  co_return glyphs->scaledTo(size);
}

void PdfReaderSurface::surfaceGoToPage(int page) {
  // The inner max keeps the upper bound at 1 when there are no pages, since std::clamp needs low
  // <= high. With 5 pages, 9 becomes 5 and 0 becomes 1.
  _view->goToPage(std::clamp(page, 1, std::max(1, _view->pageCount())), false);
}

void PdfReaderSurface::surfaceClearSelection() { _view->clearSelection(); }

bool PdfReaderSurface::surfaceInFrame() const { return _view->painting(); }

void PdfReaderSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the view, so it is fitted to the surface by hand.
  _view->setGeometry(rect());
}

}  // namespace quorvel

#include "moc_pdf_reader_surface.cpp"
