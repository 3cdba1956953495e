#include "widgets/pdf/pdf_document_view.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/store/background_task.h"

namespace quorvel {

namespace {

// A selection is reported once it has rested this long, so a drag does not
// flood the listeners.
constexpr int selectionSettleMs = 300;
constexpr int moveDurationMs = 250;
// A page first shows at this share of its sharp width, drawn in a fraction of
// the time, and is replaced when the sharp image lands.
constexpr int previewDivisor = 4;
// Pages either side of the visible ones drawn ahead.
constexpr int neighbours = 2;
// The rings of a page's shadow.
constexpr int shadowRings = 5;
// Touch reading: a finger held this long is a long press, and a fling moves
// the view once a frame.
constexpr int longPressMs = 500;
constexpr int flingFrameMs = 16;

// The backdrop under one ring of the shadow, two, and so on: each ring a
// share of the shadow's opacity, blended as the paint engine blends.
QList<QRgb> shadowShades(const QColor& backdrop, const QColor& shadow) {
  QColor ring = shadow;
  ring.setAlphaF(shadow.alphaF() / shadowRings);
  QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
  pixel.fill(backdrop);
  QList<QRgb> shades;
  for (int i = 0; i < shadowRings; ++i) {
    {
      QPainter painter(&pixel);
      painter.fillRect(pixel.rect(), ring);
    }
    shades.append(pixel.pixel(0, 0));
  }
  return shades;
}

}  // namespace

PdfDocumentView::PdfDocumentView(QWidget* parent, PdfViewStyle style)
    : QAbstractScrollArea(parent), _style(style) {
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(false);
  setFrameShape(QFrame::NoFrame);
  _move.setDuration(moveDurationMs);
  _move.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const QPointF p = value.toPointF();
    horizontalScrollBar()->setValue(int(std::lround(p.x())));
    verticalScrollBar()->setValue(int(std::lround(p.y())));
  });
  connect(&_move, &QVariantAnimation::finished, this, &PdfDocumentView::moveFinished);
  _selectionSettle.setSingleShot(true);
  _selectionSettle.setInterval(selectionSettleMs);
  connect(&_selectionSettle, &QTimer::timeout, this, [this] { emit selectionSettled(selectedRanges()); });
  _longPress.setSingleShot(true);
  _longPress.setInterval(longPressMs);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (!_pointer || _pointer->panning || _pointer->cancelled) return;
    _pointer->longPressed = true;
    if (!deliverTap(_pointer->origin, PageTapKind::longPress)) selectWordAt(_pointer->origin);
  });
  _fling.setInterval(flingFrameMs);
  connect(&_fling, &QTimer::timeout, this, &PdfDocumentView::flingStep);
  _clock.start();
}

PdfDocumentView::~PdfDocumentView() {
  if (_openCancel) _openCancel->store(true);
}

void PdfDocumentView::setDocument(std::shared_ptr<const PdfDocument> document, int openingPage) {
  adoptDocument(std::move(document), openingPage, nullptr);
}

void PdfDocumentView::setDocument(const PdfOpening& opening, int openingPage) {
  adoptDocument(opening.document, openingPage, &opening);
}

PdfWidthOf PdfDocumentView::openingWidth() const {
  // As renderWidth() will give once the document is laid out at this zoom.
  const double zoom = _zoom;
  const double ratio = devicePixelRatioF();
  const bool inverted = _inverted;
  return [zoom, ratio, inverted](const PdfPageInfo& page) {
    return inverted ? 0 : std::max(1, int(std::lround(page.size.width() * zoom * ratio)));
  };
}

void PdfDocumentView::adoptDocument(std::shared_ptr<const PdfDocument> document, int openingPage,
                                    const PdfOpening* drawn) {
  ++_generation;
  if (_openCancel) _openCancel->store(true);
  _openCancel.reset();
  _failure.reset();
  _opening = false;
  _document = std::move(document);
  _glyphs.clear();
  // Waiters of the old document's loads still get their answer, which they
  // drop as stale.
  _textRuns.clear();
  _fling.stop();
  _pointer.reset();
  _pinch.reset();
  _anchor.reset();
  _focus.reset();
  for (const auto& overlay : std::as_const(_overlays)) delete overlay.data();
  _overlays.clear();
  _queue.reset();
  QList<QSizeF> sizes;
  if (_document) {
    for (const PdfPageInfo& page : _document->pages()) sizes.append(page.size);
    _queue = std::make_unique<PdfRenderQueue>(_document, _style.cacheBytes);
    connect(_queue.get(), &PdfRenderQueue::rendered, this, [this] {
      viewport()->update();
      requestRenders();
    });
  }
  buildLayout(sizes);
  if (_layoutHook && _document) _zoom = _layoutScale;
  if (_document && drawn && !drawn->image.isNull()) {
    // Drawn for the zoom and pixel ratio of the open's start: kept only when
    // they still hold.
    const PdfRenderKey key{drawn->page, renderWidth(drawn->page), false, _inverted};
    if (!_inverted && key.width == drawn->width) _queue->cache().insert(key, drawn->image);
  }
  _lastPage = 0;
  relayout();
  if (_document) {
    goToPage(std::clamp(openingPage, 1, pageCount()), false);
    viewChanged();
    emit documentReady();
  }
}

void PdfDocumentView::showOpening() {
  setDocument(nullptr);
  _opening = true;
  viewport()->update();
}

QCoro::Task<> PdfDocumentView::showOpened(QCoro::Task<std::shared_ptr<const PdfDocument>> opening,
                                          int openingPage) {
  showOpening();
  const OwnerGuard guard(this, _generation);
  const auto outcome = co_await awaitFor(guard, std::move(opening));
  if (!outcome) co_return;
  if (outcome->ok()) {
    setDocument(outcome->value(), openingPage);
    co_return;
  }
  showOpenFailure(outcome->error());
}

void PdfDocumentView::showOpenFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PdfOpenError& failure) {
    showFailure(failure.message());
  } catch (...) {
    // Whatever else went wrong (the bytes could not be read), the view says
    // so rather than staying on "opening" or going blank.
    showFailure(QStringLiteral("This PDF cannot be opened."));
  }
}

QCoro::Task<> PdfDocumentView::openBytes(QByteArray bytes, int openingPage) {
  showOpening();
  const OwnerGuard guard(this, _generation);
  // The opening page is drawn on the open's worker at the width this view
  // will want, while the other pages' sizes are read, so the page the reader
  // lands on is not queued behind them and a hand-over. A page shown
  // inverted is drawn once laid out, through the queue.
  PdfWidthOf widthOf = openingWidth();
  _openCancel = std::make_shared<std::atomic_bool>(false);
  // The open is named before it is awaited (see background_task.h).
  QCoro::Task<PdfOpening> opening =
      openPdfDocumentDrawing(std::move(bytes), openingPage, std::move(widthOf), _openCancel);
  const auto outcome = co_await awaitFor(guard, std::move(opening));
  if (!outcome) co_return;
  if (outcome->ok()) {
    const PdfOpening& opened = outcome->value();
    adoptDocument(opened.document, openingPage, &opened);
    co_return;
  }
  showOpenFailure(outcome->error());
}

void PdfDocumentView::showFailure(const QString& message) {
  setDocument(nullptr);
  _failure = message;
  viewport()->update();
}

std::optional<int> PdfDocumentView::currentPage() const {
  if (_lastPage == 0) return std::nullopt;
  return _lastPage;
}

double PdfDocumentView::coverScale() const {
  if (_layout.size().width() <= 0) return 1.0;
  return viewport()->width() / _layout.size().width();
}

QPointF PdfDocumentView::origin() const {
  // A column narrower than the view is centred in it.
  const double width = _layout.size().width() * _zoom;
  const double left =
      width < viewport()->width() ? (viewport()->width() - width) / 2 : -horizontalScrollBar()->value();
  return QPointF(left, -verticalScrollBar()->value());
}

QRectF PdfDocumentView::visibleRect() const {
  const QPointF o = origin();
  return QRectF(-o.x() / _zoom, -o.y() / _zoom, viewport()->width() / _zoom, viewport()->height() / _zoom);
}

QRectF PdfDocumentView::pageRectInView(int page) const {
  const QRectF r = _layout.pageRect(page);
  const QPointF o = origin();
  return QRectF(o.x() + r.left() * _zoom, o.y() + r.top() * _zoom, r.width() * _zoom, r.height() * _zoom);
}

PageFrame PdfDocumentView::frameOf(int page) const {
  const int rotation = _document ? _document->pages().value(page - 1).rotation : 0;
  return PageFrame(page, pageRectInView(page).size(), rotation);
}

void PdfDocumentView::buildLayout(const QList<QSizeF>& sizes) {
  if (!_layoutHook) {
    _layout = PdfPageLayout(sizes, _style.pageMargin);
    _layoutScale = 1;
    return;
  }
  FitLayout fit = _layoutHook(sizes, viewport()->width());
  _layout = std::move(fit.layout);
  _layoutScale = fit.scale > 0 ? fit.scale : 1;
}

void PdfDocumentView::setLayoutHook(LayoutHook hook) {
  _layoutHook = std::move(hook);
  QList<QSizeF> sizes;
  if (_document) {
    for (const PdfPageInfo& page : _document->pages()) sizes.append(page.size);
  }
  buildLayout(sizes);
  if (_layoutHook && _document) _zoom = _layoutScale;
  relayout();
  viewChanged();
}

void PdfDocumentView::setPageLabels(std::function<QString(int, int)> text, QColor colour, QFont font) {
  _labelText = std::move(text);
  _labelColour = colour;
  _labelFont = std::move(font);
  viewport()->update();
}

double PdfDocumentView::shadowFactor() const { return _layoutHook ? _zoom / _layoutScale : 1.0; }

void PdfDocumentView::relayout() {
  updateScrollBars();
  viewport()->update();
}

void PdfDocumentView::updateScrollBars() {
  const QSizeF content = _layout.size() * _zoom;
  horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.width())) - viewport()->width()));
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.height())) - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(40);
}

void PdfDocumentView::setZoom(double zoom, std::optional<QPointF> viewAnchor) {
  zoom = std::clamp(zoom, pdfZoomSteps().first(), pdfZoomSteps().last());
  if (zoom == _zoom) return;
  const QPointF anchor = viewAnchor.value_or(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
  const QPointF o = origin();
  const QPointF documentPoint((anchor.x() - o.x()) / _zoom, (anchor.y() - o.y()) / _zoom);
  _move.stop();
  _zoom = zoom;
  updateScrollBars();
  // Keep the document point under the anchor where it was.
  horizontalScrollBar()->setValue(int(std::lround(documentPoint.x() * _zoom - anchor.x())));
  verticalScrollBar()->setValue(int(std::lround(documentPoint.y() * _zoom - anchor.y())));
  emit zoomChanged(_zoom);
  viewChanged();
}

void PdfDocumentView::zoomUp() { setZoom(nextZoomStep(_zoom, true)); }

void PdfDocumentView::zoomDown() { setZoom(nextZoomStep(_zoom, false)); }

void PdfDocumentView::goToPage(int page, bool animated) {
  if (page < 1 || page > pageCount()) return;
  const QRectF r = _layout.pageRect(page);
  const QRectF v = visibleRect();
  // A fitted column shows every page where it shows the first on opening:
  // as far below the view's top as the first page is below the column's.
  const double above = _layoutHook ? _layout.pageRect(1).top() : _style.pageMargin / 2;
  goToTransform(QPointF(v.center().x(), r.top() - above + v.height() / 2), animated);
}

void PdfDocumentView::goToTransform(QPointF documentCentre, bool animated) {
  const QPointF target(documentCentre.x() * _zoom - viewport()->width() / 2.0,
                       documentCentre.y() * _zoom - viewport()->height() / 2.0);
  const QPointF clamped(std::clamp(target.x(), 0.0, double(horizontalScrollBar()->maximum())),
                        std::clamp(target.y(), 0.0, double(verticalScrollBar()->maximum())));
  _move.stop();
  if (!animated) {
    horizontalScrollBar()->setValue(int(std::lround(clamped.x())));
    verticalScrollBar()->setValue(int(std::lround(clamped.y())));
    emit moveFinished();
    return;
  }
  _move.setStartValue(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
  _move.setEndValue(clamped);
  _move.start();
}

bool PdfDocumentView::revealMark(const AnnotationMark& mark, bool animated) {
  const int page = int(mark.page());
  if (!_document || page < 1 || page > pageCount()) return false;
  const QRectF laidOut = _layout.pageRect(page);
  const PageFrame frame(page, laidOut.size(), _document->pages().value(page - 1).rotation);
  const auto bounds = markBounds(mark, frame);
  if (!bounds) {
    goToPage(page, animated);
    return true;
  }
  goToTransform(revealCentre(laidOut, *bounds, visibleRect(), _zoom), animated);
  return true;
}

bool PdfDocumentView::moving() const { return _move.state() == QAbstractAnimation::Running; }

void PdfDocumentView::setPaintBefore(PaintStep step) {
  _paintBefore = std::move(step);
  viewport()->update();
}

void PdfDocumentView::setPaintAfter(PaintStep step) {
  _paintAfter = std::move(step);
  viewport()->update();
}

void PdfDocumentView::setOverlayFactory(OverlayFactory factory) {
  _overlayFactory = std::move(factory);
  for (const auto& overlay : std::as_const(_overlays)) delete overlay.data();
  _overlays.clear();
  placeOverlays();
}

void PdfDocumentView::setInverted(bool inverted) {
  if (_inverted == inverted) return;
  _inverted = inverted;
  requestRenders();
  viewport()->update();
}

void PdfDocumentView::setTextSelectionEnabled(bool enabled) {
  _selectionEnabled = enabled;
  if (!enabled) clearSelection();
}

void PdfDocumentView::clearSelection() {
  if (!_anchor && !_focus) return;
  _anchor.reset();
  _focus.reset();
  viewport()->update();
  _selectionSettle.start();
  emit selectionChanged();
}

QList<PdfTextRange> PdfDocumentView::selectedRanges() const {
  QList<PdfTextRange> ranges;
  if (!_anchor || !_focus) return ranges;
  const auto before = [](const TextPoint& a, const TextPoint& b) {
    return a.page < b.page || (a.page == b.page && a.index <= b.index);
  };
  const TextPoint from = before(*_anchor, *_focus) ? *_anchor : *_focus;
  const TextPoint to = before(*_anchor, *_focus) ? *_focus : *_anchor;
  for (int page = from.page; page <= to.page; ++page) {
    const auto glyphs = _glyphs.find(page);
    if (glyphs == _glyphs.end()) continue;
    const qsizetype start = page == from.page ? from.index : 0;
    const qsizetype end = page == to.page ? to.index + 1 : glyphs->usableCount();
    if (end > start) ranges.append(PdfTextRange{page, start, end});
  }
  return ranges;
}

bool PdfDocumentView::settled() const {
  if (!_queue) return true;
  for (const int page : _layout.pagesIn(visibleRect())) {
    // A page that failed to draw has nothing more to wait for.
    const PdfRenderKey key{page, renderWidth(page), false, _inverted};
    if (_queue->cache().find(key).isNull() && !_queue->hasFailed(key)) return false;
  }
  return true;
}

int PdfDocumentView::renderWidth(int page) const {
  return std::max(1, int(std::lround(_layout.pageRect(page).width() * _zoom * devicePixelRatioF())));
}

void PdfDocumentView::viewChanged() {
  if (!_document) return;
  const int page = _layout.mostVisiblePage(visibleRect());
  if (page != _lastPage && page > 0) {
    _lastPage = page;
    emit pageChanged(page);
  }
  requestRenders();
  placeOverlays();
  viewport()->update();
  emit viewMoved();
}

void PdfDocumentView::requestRenders() {
  if (!_queue) return;
  const QList<int> visible = _layout.pagesIn(visibleRect());
  if (visible.isEmpty()) {
    _queue->want({});
    return;
  }
  // The page in view first, then the rest of what shows, in order.
  QList<int> shown{_layout.mostVisiblePage(visibleRect())};
  for (const int page : visible) {
    if (!shown.contains(page)) shown.append(page);
  }
  const auto sharp = [this](int page) { return PdfRenderKey{page, renderWidth(page), false, _inverted}; };
  // The first page still to be drawn sharp is drawn next, so a preview of it
  // would only come before it. Pages behind it that have nothing to show get
  // a quick preview first.
  std::optional<int> next;
  for (const int page : shown) {
    if (_queue->cache().find(sharp(page)).isNull() && !_queue->hasFailed(sharp(page))) {
      next = page;
      break;
    }
  }
  QList<PdfRenderKey> wanted;
  if (next) wanted.append(sharp(*next));
  for (const int page : shown) {
    if (page != next && _queue->cache().anyOf(page, false, _inverted).isNull()) {
      wanted.append(PdfRenderKey{page, std::max(1, renderWidth(page) / previewDivisor), false, _inverted});
    }
  }
  for (const int page : shown) wanted.append(sharp(page));
  for (int step = 1; step <= neighbours; ++step) {
    for (const int page : {visible.last() + step, visible.first() - step}) {
      if (page >= 1 && page <= pageCount()) wanted.append(sharp(page));
    }
  }
  _queue->want(wanted);
}

void PdfDocumentView::placeOverlays() {
  if (!_overlayFactory || !_document) return;
  const QList<int> visible = _layout.pagesIn(visibleRect());
  for (auto it = _overlays.begin(); it != _overlays.end();) {
    if (!visible.contains(it.key()) || it.value().isNull()) {
      delete it.value().data();
      it = _overlays.erase(it);
    } else {
      ++it;
    }
  }
  for (const int page : visible) {
    const QRectF rect = pageRectInView(page);
    QPointer<QWidget>& overlay = _overlays[page];
    if (overlay && overlay->size() != rect.size().toSize()) {
      // A new size is a new frame: the overlay is made again for it.
      delete overlay.data();
    }
    if (!overlay) {
      overlay = _overlayFactory(viewport(), rect, frameOf(page));
      if (!overlay) continue;
      overlay->show();
    }
    overlay->setGeometry(rect.toAlignedRect());
  }
}

void PdfDocumentView::paintEvent(QPaintEvent*) {
  _painting = true;
  const auto endFrame = qScopeGuard([this] { _painting = false; });
  QPainter painter(viewport());
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const QColor plain = _style.backdrop.resolve(tokens);
  const QColor backdrop = _inverted ? plain.darker(400) : plain;
  if (_document) {
    // The backdrop goes only around the pages: each page covers its own
    // rectangle, and filling under it as well would write every pixel of the
    // page twice. The pixels a page's edge only partly covers stay backdrop.
    if (_shadowShadesOn != backdrop) {
      _shadowShades = shadowShades(backdrop, _style.shadow);
      _shadowShadesOn = backdrop;
    }
    const QList<int> shown = _layout.pagesIn(visibleRect());
    QRegion around(viewport()->rect());
    for (const int page : shown) {
      const QRectF rect = pageRectInView(page);
      const QPoint from(int(std::ceil(rect.left())), int(std::ceil(rect.top())));
      const QPoint to(int(std::floor(rect.right())), int(std::floor(rect.bottom())));
      if (to.x() > from.x() && to.y() > from.y())
        around -= QRect(from, QSize(to.x() - from.x(), to.y() - from.y()));
    }
    for (const QRect& part : around) painter.fillRect(part, backdrop);
    for (const int page : shown) paintPage(painter, page, pageRectInView(page));
    paintLabels(painter, shown);
    return;
  }
  painter.fillRect(viewport()->rect(), backdrop);
  if (_failure) {
    painter.setPen(_style.failureInk.resolve(tokens));
    painter.drawText(viewport()->rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                     *_failure);
    return;
  }
  if (_opening) {
    painter.setPen(_style.failureInk.resolve(tokens));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("Opening…"));
  }
}

void PdfDocumentView::paintLabels(QPainter& painter, const QList<int>& shown) {
  if (!_labelText) return;
  // 11 pixels, 12 below the page, at the fit zoom.
  const double grow = shadowFactor();
  QFont font = _labelFont;
  font.setPixelSize(std::max(1, int(std::lround(11 * grow))));
  painter.setFont(font);
  painter.setPen(_labelColour);
  const QFontMetricsF metrics(font);
  // The page below the last one shown may have its label in view too.
  QList<int> pages = shown;
  if (!pages.isEmpty() && pages.first() > 1) pages.prepend(pages.first() - 1);
  for (const int page : std::as_const(pages)) {
    const QRectF rect = pageRectInView(page);
    const QString text = _labelText(page, pageCount());
    const double width = metrics.horizontalAdvance(text);
    painter.drawText(QPointF(rect.center().x() - width / 2, rect.bottom() + 12 * grow + metrics.ascent()),
                     text);
  }
}

void PdfDocumentView::paintPage(QPainter& painter, int page, const QRectF& rect) {
  // The shadow: a few widening rings of falling opacity, cheaper than a blur
  // and close to it at this size. Each ring is filled only where it shows
  // around the page, in the solid shade it gives the backdrop there: solid
  // fills are plain stores, where translucent ones go through the paint
  // engine's blending, which hands every tall fill to a pool of threads and
  // wakes a dozen of them for one strip.
  const QRegion outside = QRegion(viewport()->rect()).subtracted(QRegion(rect.toAlignedRect()));
  const double factor = shadowFactor();
  const QRectF shadowRect = rect.translated(_style.shadowOffset * factor);
  const qsizetype rings = _shadowShades.size();
  for (qsizetype i = rings; i >= 1; --i) {
    const double grow = _style.shadowBlur * factor * double(i) / (2.0 * double(rings));
    const QRectF band = shadowRect.adjusted(-grow, -grow + grow / 2, grow, grow);
    // The pixels an aliased fill of the band covers: its edges rounded.
    const QPoint from(qRound(band.left()), qRound(band.top()));
    const QPoint to(qRound(band.right()), qRound(band.bottom()));
    const QRegion shown = outside.intersected(QRect(from, QSize(to.x() - from.x(), to.y() - from.y())));
    // The outermost ring lies on the backdrop alone, each ring inside it on
    // one more.
    const QColor shade = QColor::fromRgba(_shadowShades[rings - i]);
    for (const QRect& strip : shown) painter.fillRect(strip, shade);
  }
  const PageFrame frame(page, rect.size(), _document->pages().value(page - 1).rotation);
  painter.save();
  painter.setClipRect(rect);
  if (_paintBefore) _paintBefore(painter, rect, frame);
  const int width = renderWidth(page);
  QImage image = _queue->cache().find(PdfRenderKey{page, width, false, _inverted});
  if (image.isNull()) image = _queue->cache().anyOf(page, false, _inverted);
  if (image.isNull()) {
    painter.fillRect(rect, _inverted ? QColor(25, 25, 25) : Qt::white);
  } else if (image.width() == width) {
    // The sharp image is drawn pixel for pixel from a whole device pixel: a
    // plain copy. Stretched to the fractional rectangle, every pixel would go
    // through the scaling path, and a column or row would be doubled, for a
    // change of less than a pixel. Paper fills what that leaves at the edges.
    const double ratio = devicePixelRatioF();
    const QPointF at(std::round(rect.left() * ratio) / ratio, std::round(rect.top() * ratio) / ratio);
    const QRectF drawn(at, QSizeF(image.size()) / ratio);
    painter.drawImage(drawn, image);
    const QColor paper = _inverted ? QColor(25, 25, 25) : QColor(Qt::white);
    if (drawn.left() > rect.left())
      painter.fillRect(QRectF(rect.left(), rect.top(), drawn.left() - rect.left(), rect.height()), paper);
    if (drawn.right() < rect.right())
      painter.fillRect(QRectF(drawn.right(), rect.top(), rect.right() - drawn.right(), rect.height()), paper);
    if (drawn.top() > rect.top())
      painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), drawn.top() - rect.top()), paper);
    if (drawn.bottom() < rect.bottom())
      painter.fillRect(QRectF(rect.left(), drawn.bottom(), rect.width(), rect.bottom() - drawn.bottom()),
                       paper);
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, image);
  }
  // The text selection, over the content.
  for (const PdfTextRange& range : selectedRanges()) {
    if (range.page != page) continue;
    const auto glyphs = _glyphs.constFind(page);
    if (glyphs == _glyphs.cend()) continue;
    const PageGlyphs shown = glyphs->scaledTo(rect.size());
    painter.setBrush(_style.selection);
    for (const PageRect& line : markForRange(shown, range.start, range.end).rects) {
      painter.drawRect(frame.toPixels(line.box).translated(rect.topLeft()));
    }
  }
  if (_paintAfter) _paintAfter(painter, rect, frame);
  painter.restore();
}

void PdfDocumentView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (_layoutHook && _document && event->size().width() != event->oldSize().width()) {
    // A new width is a new fit: the zoom keeps its share of it, and the
    // document point at the view's top stays there.
    const double relative = _zoom / _layoutScale;
    const QPointF top = visibleRect().topLeft();
    QList<QSizeF> sizes;
    for (const PdfPageInfo& page : _document->pages()) sizes.append(page.size);
    buildLayout(sizes);
    _zoom = std::clamp(_layoutScale * relative, pdfZoomSteps().first(), pdfZoomSteps().last());
    updateScrollBars();
    horizontalScrollBar()->setValue(int(std::lround(top.x() * _zoom)));
    verticalScrollBar()->setValue(int(std::lround(top.y() * _zoom)));
    emit zoomChanged(_zoom);
  }
  updateScrollBars();
  viewChanged();
}

void PdfDocumentView::scrollContentsBy(int, int) { viewChanged(); }

void PdfDocumentView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) setZoom(_zoom * std::pow(1.1, steps), event->position());
    emit interactionEnded();
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

const PageGlyphs* PdfDocumentView::glyphsOf(int page) {
  const auto it = _glyphs.constFind(page);
  if (it != _glyphs.cend()) return &*it;
  if (!_textRuns.contains(page)) startDetached(loadText(page));
  return nullptr;
}

QCoro::Task<> PdfDocumentView::loadText(int page) {
  const OwnerGuard guard(this, _generation);
  SharedRun<PageGlyphs> run;
  _textRuns.insert(page, run);
  std::shared_ptr<const PdfDocument> document = _document;
  auto work = [document, page] {
    try {
      return pageGlyphs(document->pageText(page));
    } catch (...) {
      // A page whose text cannot be read has none: text tools do nothing
      // there, and it is not asked again.
      return PageGlyphs{page, {}, {}, document->pages().value(page - 1).size, 0};
    }
  };
  PageGlyphs glyphs = co_await runInBackground(std::move(work));
  run.finish(glyphs);
  if (!guard) co_return;
  _glyphs.insert(page, std::move(glyphs));
  viewport()->update();
}

QCoro::Task<std::optional<PageGlyphs>> PdfDocumentView::pageText(int page) {
  if (!_document || page < 1 || page > pageCount()) co_return std::nullopt;
  const OwnerGuard guard(this, _generation);
  std::optional<PageGlyphs> glyphs;
  if (const auto it = _glyphs.constFind(page); it != _glyphs.cend()) {
    glyphs = *it;
  } else {
    if (!_textRuns.contains(page)) startDetached(loadText(page));
    const SharedRun<PageGlyphs> run = _textRuns.value(page);
    PageGlyphs loaded = co_await run.result();
    if (!guard) co_return std::nullopt;
    glyphs = std::move(loaded);
  }
  if (glyphs->text.trimmed().isEmpty()) co_return std::nullopt;
  co_return glyphs;
}

std::optional<PdfDocumentView::TextPoint> PdfDocumentView::textPointAt(QPointF viewPoint) {
  for (const int page : _layout.pagesIn(visibleRect())) {
    const QRectF rect = pageRectInView(page);
    if (!rect.adjusted(-_style.pageMargin, -_style.pageMargin, _style.pageMargin, _style.pageMargin)
             .contains(viewPoint)) {
      continue;
    }
    const PageGlyphs* glyphs = glyphsOf(page);
    if (glyphs == nullptr) return std::nullopt;
    const PageGlyphs shown = glyphs->scaledTo(rect.size());
    const auto index = nearestChar(shown, viewPoint - rect.topLeft());
    if (!index) return std::nullopt;
    return TextPoint{page, *index};
  }
  return std::nullopt;
}

void PdfDocumentView::mousePressEvent(QMouseEvent* event) {
  // Touch and pen reach this view as themselves; the mouse events the
  // system makes from them would act twice.
  if (_touchReading && event->source() != Qt::MouseEventNotSynthesized) return event->ignore();
  if (event->button() != Qt::LeftButton || !_document) return QAbstractScrollArea::mousePressEvent(event);
  if (_touchReading) {
    // On the touch forms the mouse is a finger: a drag pans the pages, a
    // hold picks a word and dragging on from it widens the selection.
    // The pages under the hand move with it, and the page overlays with
    // them: the viewport keeps the mouse until the hand lifts.
    viewport()->grabMouse();
    // The text under a hold is asked for now, so it is there when the hold ends.
    if (_selectionEnabled)
      for (const int page : _layout.pagesIn(visibleRect())) glyphsOf(page);
    pointerDown(viewport()->mapFromGlobal(event->globalPosition()));
    return event->accept();
  }
  _move.stop();
  _fling.stop();
  if (_tapHandler) {
    _mouseTapAt = event->position();
    _pointer = Pointer{event->position(), event->position()};
    _longPress.start();
  }
  const bool hadSelection = _anchor.has_value();
  _anchor.reset();
  _focus.reset();
  if (_selectionEnabled) {
    for (const int page : _layout.pagesIn(visibleRect())) glyphsOf(page);
    _pressAt = event->position();
    _anchor = textPointAt(event->position());
  }
  if (hadSelection) selectionMoved();
  event->accept();
}

void PdfDocumentView::mouseMoveEvent(QMouseEvent* event) {
  if (_touchReading && event->source() != Qt::MouseEventNotSynthesized) return event->ignore();
  if (_touchReading) {
    if (!(event->buttons() & Qt::LeftButton) || !_pointer) return;
    const QPointF at = viewport()->mapFromGlobal(event->globalPosition());
    if (!_pointer->longPressed) return pointerMoved(at);
    const auto focus = _anchor ? textPointAt(at) : std::nullopt;
    if (focus && focus != _focus) {
      _focus = focus;
      selectionMoved();
    }
    return;
  }
  if (_mouseTapAt && QLineF(*_mouseTapAt, event->position()).length() > 1) {
    // A drag: no tap, no long press.
    _mouseTapAt.reset();
    _longPress.stop();
    _pointer.reset();
  }
  if (!(event->buttons() & Qt::LeftButton) || !_selectionEnabled || !_document) return;
  if (!_anchor) {
    _anchor = textPointAt(_pressAt.value_or(event->position()));
    if (!_anchor) return;
  }
  const auto focus = textPointAt(event->position());
  if (focus && focus != _focus) {
    _focus = focus;
    selectionMoved();
  }
}

void PdfDocumentView::mouseReleaseEvent(QMouseEvent* event) {
  if (_touchReading && event->source() != Qt::MouseEventNotSynthesized) return event->ignore();
  if (_touchReading) {
    if (event->button() == Qt::LeftButton) {
      viewport()->releaseMouse();
      pointerUp(viewport()->mapFromGlobal(event->globalPosition()));
    }
    return event->accept();
  }
  if (event->button() == Qt::LeftButton && _mouseTapAt) {
    const QPointF at = *std::exchange(_mouseTapAt, std::nullopt);
    _longPress.stop();
    const bool longPressed = _pointer && _pointer->longPressed;
    _pointer.reset();
    if (!longPressed) deliverTap(at, PageTapKind::tap);
  }
  if (event->button() == Qt::LeftButton) {
    _pressAt.reset();
    if (_anchor && !_focus) _anchor.reset();
    emit interactionEnded();
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfDocumentView::selectionMoved() {
  viewport()->update();
  _selectionSettle.start();
  emit selectionChanged();
}

}  // namespace quorvel

#include "moc_pdf_document_view.cpp"
