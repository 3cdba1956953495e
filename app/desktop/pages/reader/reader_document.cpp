/*
 * Hosts the PDF view and carries events between it and the reader controller in both directions.
 * The constructor builds the view, connects its signals, fills the viewport's slots and starts
 * open(). When the view reports that the document is ready, onReady passes on page count and zoom,
 * then reportLoaded reads the outline and findPassage locates the cited text. Slow reads run in
 * the background, and what they return is checked against the current document, passage or
 * selection before it is used. Reader state reaches the pages through the overlays that exist at
 * that moment.
 */
#include "desktop/pages/reader/reader_document.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/pdf/pdf_document_registry.h"
#include "data/store/background_task.h"
#include "design/quorvel_tokens.h"
#include "desktop/shell/desktop_shortcuts.h"
#include "features/reader/reader_controller.h"
#include "models/pdf/mark_reveal.h"
#include "services/local_error_log.h"
#include "widgets/pdf/pdf_document_view.h"

namespace quorvel {

// A call made while no slot is set is dropped, not queued: a later attach does not replay it.
void ReaderViewport::goToPage(qint64 page) const {
  if (_slots.goToPage) _slots.goToPage(page);
}

QCoro::Task<> ReaderViewport::goToMark(AnnotationMark mark) const {
  // The mark is a by-value parameter, so it lives in this coroutine's frame while the slot's task,
  // which takes it by reference, is suspended.
  if (_slots.goToMark) {
    co_await _slots.goToMark(mark);
    co_return;
  }
  // goToPage tests its own slot, so with nothing attached at all this does nothing.
  goToPage(mark.page());
}

void ReaderViewport::zoom(bool zoomIn) const {
  if (_slots.zoom) _slots.zoom(zoomIn);
}

void ReaderViewport::resetZoom() const {
  if (_slots.resetZoom) _slots.resetZoom();
}

ViewerKeyResult readerPdfKeyResult(int key, const std::function<bool(int)>& onViewerKey) {
  // The text field is asked about first, so a key typed into one does not reach the page's hook,
  // even if the hook would take it.
  if (focusedDesktopTextEditor()) return ViewerKeyResult::notHandled;
  if (onViewerKey && onViewerKey(key)) return ViewerKeyResult::handled;
  return ViewerKeyResult::viewerDefault;
}

namespace {

PdfViewStyle readerViewStyle() {
  PdfViewStyle style;
  style.backdrop = &QuorvelTokens::readerBackdrop;
  return style;
}

// The tools that work on text. refresh() turns text selection on in the view for these four and
// off for any other tool.
bool textTool(ReaderTool tool) {
  return tool == ReaderTool::select || tool == ReaderTool::highlight || tool == ReaderTool::underline ||
         tool == ReaderTool::strike;
}

}  // namespace

ReaderDocument::ReaderDocument(ReaderController& reader, PdfDocumentRegistry& registry,
                               ReaderViewport& viewport, ReaderDocumentInputs inputs, QWidget* parent)
    : QWidget(parent),
      _reader(&reader),
      _registry(registry),
      _viewport(viewport),
      _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("reader-document"));
  setAccessibleName(QStringLiteral("PDF document"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _view = new PdfDocumentView(this, readerViewStyle());
  _view->setObjectName(QStringLiteral("reader-pdf-view"));
  column->addWidget(_view);
  // The filter sits on both objects because keys arrive at the view and mouse presses at its
  // viewport; eventFilter tells them apart by the watched object.
  _view->installEventFilter(this);
  _view->viewport()->installEventFilter(this);

  const QPointer<ReaderDocument> self(this);
  // An overlay starts with the flash id and inversion held here at the time it is made. That is
  // how a page laid out later matches the ones setFlashMarkId and setInverted have already
  // updated.
  _view->setOverlayFactory(
      guardCallback(this, [this](QWidget* host, const QRectF&, const PageFrame& frame) -> QWidget* {
        if (!_reader) return nullptr;
        ReaderOverlayInputs overlay{_flashMarkId, _inputs.onToast, _inputs.popover, _inverted,
                                    _inputs.onWrite};
        return new ReaderPageOverlay(*_reader, frame, std::move(overlay), host);
      }));
  connect(_view, &PdfDocumentView::documentReady, this, &ReaderDocument::onReady);
  connect(_view, &PdfDocumentView::pageChanged, this, [this](int page) {
    if (_reader) _reader->viewPart().setPage(page);
  });
  connect(_view, &PdfDocumentView::interactionEnded, this, [this] {
    if (_reader) _reader->viewPart().setZoom(_view->zoom());
  });
  connect(_view, &PdfDocumentView::zoomChanged, this, [this](double zoom) {
    if (_reader) _reader->viewPart().setZoom(zoom);
  });
  connect(_view, &PdfDocumentView::selectionSettled, this, &ReaderDocument::onSelection);
  // The popover follows the visible part of its page as the view scrolls.
  connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReaderDocument::placeVisibleBounds);
  connect(_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ReaderDocument::placeVisibleBounds);

  // The slots are given by position, in the order of the struct: goToMark, goToPage, resetZoom,
  // zoom. The first captures a QPointer and not `this`, since the relay is a separate object that
  // can still be called around this widget's end.
  _viewport.attach(ReaderViewport::Slots{[self](const AnnotationMark& mark) -> QCoro::Task<> {
                                           // Answers a task either way, so no guarded wrapper.
                                           if (self) co_await self->goToMark(mark);
                                         },
                                         guardCallback(this,
                                                       [this](qint64 page) {
                                                         if (_view->ready()) _view->goToPage(int(page));
                                                       }),
                                         guardCallback(this,
                                                       [this]() {
                                                         if (!_view->ready()) return;
                                                         // Resetting goes to the view's cover scale, not to a
                                                         // fixed zoom. The value is then read back from the
                                                         // view, so the reader holds the zoom that was really
                                                         // applied.
                                                         _view->setZoom(_view->coverScale());
                                                         if (_reader)
                                                           _reader->viewPart().setZoom(_view->zoom());
                                                       }),
                                         guardCallback(this, [this](bool zoomIn) {
                                           if (!_view->ready()) return;
                                           if (zoomIn) {
                                             _view->zoomUp();
                                           } else {
                                             _view->zoomDown();
                                           }
                                           if (_reader) _reader->viewPart().setZoom(_view->zoom());
                                         })});
  refresh();
  // open() uses the view and the inputs, so it starts only after both are set up.
  startDetached(open());
}

// The viewport is held by reference and must outlive this widget. detach() empties the relay
// whoever filled it, so another document on the same viewport has to attach after this destructor
// has run.
ReaderDocument::~ReaderDocument() { _viewport.detach(); }

QCoro::Task<> ReaderDocument::open() {
  const OwnerGuard guard(this);
  // The loader captures its own QByteArray, which shares the data, so it does not depend on this
  // widget still being there when it runs.
  const QByteArray bytes = _inputs.bytes;
  PdfDocumentRegistry::Loader load = [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
  const int opening = int(_inputs.openingPage.value_or(1));
  // When this view is the one that opens the paper, its opening page is drawn
  // with the open rather than queued after it. The call is named before it is
  // awaited (see store/background_task.h).
  QCoro::Task<PdfOpening> acquiring = _registry.acquireDrawing(
      PdfSource::paper(_inputs.paperId), std::move(load), opening, _view->openingWidth());
  auto acquired = co_await awaitFor(guard, std::move(acquiring));
  // An empty result means the guard no longer holds, so this return has to come before any member
  // is touched.
  if (!acquired) co_return;
  if (!acquired->ok() || !acquired->value().document) {
    std::optional<QString> found;
    try {
      // Turns the stored failure back into an exception to get at its type. Only a PdfOpenError
      // supplies a message; any other failure, or a result without a document, leaves `found`
      // empty.
      acquired->rethrowIfFailed();
    } catch (const PdfOpenError& error) {
      found = error.message();
    } catch (...) {
    }
    // With a failure builder, its widget takes the view's place in the column and is told the
    // reason, if there is one. Without a builder the view itself shows the message or the general
    // sentence.
    if (_inputs.failure) {
      _view->hide();
      _failure = _inputs.failure(this, found);
      layout()->addWidget(_failure);
    } else {
      _view->showFailure(found.value_or(QStringLiteral("The PDF could not be opened.")));
    }
    co_return;
  }
  // Set before the view gets the document: onReady returns early while _document is null, so a
  // ready signal sent from within setDocument would otherwise be lost.
  _document = acquired->value().document;
  _view->setDocument(acquired->value(), opening);
}

void ReaderDocument::onReady() {
  if (!_document || !_reader) return;
  _reader->viewPart().setPageCount(_document->pageCount());
  _reader->viewPart().setZoom(_view->zoom());
  startDetached(reportLoaded());
}

QCoro::Task<> ReaderDocument::reportLoaded() {
  const OwnerGuard guard(this);
  // This copy keeps the document alive for the worker and is compared with _document after the
  // wait, so an outline is not reported for a document that has since been replaced.
  const std::shared_ptr<const PdfDocument> document = _document;
  const QList<double> aspects = pageAspects(document->pages());
  // Reading the outline takes the file's lock: on a worker, so opening never
  // waits behind a render.
  auto read = [document] { return flattenOutline(document->outline()); };
  auto outline = co_await awaitFor(guard, runInBackground(read));
  if (!outline || _document != document) co_return;
  // A failed outline read counts as an empty outline, so the page shapes are still reported and
  // the passage is still looked for.
  ReaderDocumentInfo info{aspects, outline->ok() ? outline->value() : QList<OutlineEntry>()};
  if (_inputs.onLoaded) _inputs.onLoaded(info);
  co_await findPassage();
}

QCoro::Task<> ReaderDocument::findPassage() {
  const OwnerGuard guard(this);
  if (!_reader || !_document) co_return;
  const std::optional<ReaderPassage> passage = _reader->passage();
  if (!passage || passage->rects()) co_return;
  // Stays empty when the page is outside the document or the text cannot be read, and is handed to
  // the reader in those cases too.
  QList<Json> result;
  // The range is tested before the page number is narrowed to int.
  if (passage->page() >= 1 && passage->page() <= _document->pageCount()) {
    const std::shared_ptr<const PdfDocument> document = _document;
    const int page = int(passage->page());
    const QString text = passage->text();
    auto locate = [document, page, text] { return locatePassageRects(document->pageText(page), text); };
    auto located = co_await awaitFor(guard, runInBackground(locate));
    if (!located) co_return;
    if (located->ok()) {
      for (const PageRect& rect : located->value()) result << rect.toJson();
    }
  }
  // The reader may have moved to another passage during the wait. The rects are stored only if the
  // passage with the same id is still the current one.
  if (!_reader || !_reader->passage() || _reader->passage()->id() != passage->id()) co_return;
  _reader->setPassageRects(std::move(result));
}

void ReaderDocument::onSelection(const QList<PdfTextRange>& ranges) {
  if (!_reader) return;
  // Counted up before the empty check, so clearing also outdates a reading under way: if selection
  // 1 is still being read when an empty one arrives, the generation becomes 2 and the result for 1
  // is dropped.
  const qint64 generation = ++_selectionGeneration;
  if (ranges.isEmpty() || !_document) {
    _reader->selectionPart().clearSelection();
    return;
  }
  // The lambda captures nothing on purpose. Parameters are copied into the coroutine's frame,
  // while captures would live in the temporary lambda, which is gone at the end of this statement.
  startDetached([](QPointer<ReaderDocument> owner, std::shared_ptr<const PdfDocument> open,
                   QList<PdfTextRange> asked, qint64 ticket) -> QCoro::Task<> {
    if (!owner) co_return;
    // A newer selection moves the generation on and overrides this one.
    const OwnerGuard guard(owner.data(), owner->_selectionGeneration);
    // The guard takes the generation as it stands when the body runs, the ticket the one from the
    // call. If they differ, a newer selection has already come in.
    if (guard.generation() != ticket) co_return;
    auto work = [open, asked] { return selectionTextMark(asked, *open); };
    auto reading = runInBackground(std::move(work));
    auto read = co_await awaitFor(guard, std::move(reading));
    if (!read || !owner->_reader) co_return;
    // A failed reading and one that yields no mark are treated alike: both clear the selection, so
    // the text of an earlier one does not linger.
    const std::optional<TextMark> mark = read->ok() ? read->value() : std::nullopt;
    if (mark) {
      owner->_reader->selectionPart().selectText(*mark);
    } else {
      owner->_reader->selectionPart().clearSelection();
    }
  }(QPointer<ReaderDocument>(this), _document, ranges, generation));
}

QCoro::Task<> ReaderDocument::goToMark(AnnotationMark mark) {
  const OwnerGuard guard(this);
  if (!_view->ready() || !_view->revealMark(mark)) co_return;
  // If the view is already at rest there may be no moveFinished left to wait for, and the await
  // below would not complete.
  if (!_view->moving()) co_return;
  // Completes once the view has finished moving.
  co_await qCoro(_view, &PdfDocumentView::moveFinished);
}

// Null for a page without an overlay, which is why each loop over the pages tests the result.
ReaderPageOverlay* ReaderDocument::overlayOf(int page) const {
  return qobject_cast<ReaderPageOverlay*>(_view->overlayOf(page));
}

void ReaderDocument::setFlashMarkId(std::optional<QString> id) {
  if (_flashMarkId == id) return;
  _flashMarkId = std::move(id);
  for (int page = 1; page <= _view->pageCount(); ++page) {
    if (auto* overlay = overlayOf(page)) overlay->setFlashMarkId(_flashMarkId);
  }
}

void ReaderDocument::setInverted(bool inverted) {
  // Stored before the view is told, because the overlay factory reads it should the view build
  // pages in response.
  _inverted = inverted;
  _view->setInverted(inverted);
  for (int page = 1; page <= _view->pageCount(); ++page) {
    if (auto* overlay = overlayOf(page)) overlay->setDarkPaper(inverted);
  }
}

void ReaderDocument::clearViewerSelection() {
  if (_view->ready()) _view->clearSelection();
}

void ReaderDocument::refresh() {
  if (!_reader) return;
  _view->setTextSelectionEnabled(textTool(_reader->toolsPart().tool()));
  for (int page = 1; page <= _view->pageCount(); ++page) {
    if (auto* overlay = overlayOf(page)) overlay->rebuild();
  }
  // Bounds are otherwise updated only on scrolling, so this also reaches overlays made since the
  // last scroll.
  placeVisibleBounds();
}

void ReaderDocument::placeVisibleBounds() {
  for (int page = 1; page <= _view->pageCount(); ++page) {
    if (auto* overlay = overlayOf(page))
      overlay->setVisibleBounds(visiblePageBounds(_view->pageRectInView(page), _view->viewport()->size()));
  }
}

bool ReaderDocument::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == _view) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Both handled and notHandled return true, which keeps the key from the view. notHandled also
    // ignores the event first, and Qt then offers an ignored key to the parent widget.
    switch (readerPdfKeyResult(key->key(), _inputs.onViewerKey)) {
      case ViewerKeyResult::handled:
        return true;
      case ViewerKeyResult::notHandled:
        event->ignore();
        return true;
      case ViewerKeyResult::viewerDefault:
        return false;
    }
  }
  if (event->type() == QEvent::MouseButtonPress && watched == _view->viewport() && _reader) {
    // A plain click on the page closes an open note; the view still handles it.
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton && _reader->selectionPart().openNoteKey())
      _reader->selectionPart().openNote(std::nullopt);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_reader_document.cpp"
