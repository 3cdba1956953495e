/*
 * Joins the PDF surface, the touch overlays, the markup hint and the selection menu into one view
 * of a document. Taps and selections come up from the surface, are checked against the current
 * tool and the member's rights, and go to the reader's parts or to the callbacks in the options.
 * Changes in the reader come back through partsChanged, and refresh() then rebuilds the hint and
 * the menu. Saves run as detached coroutines under an OwnerGuard and end in a message. The reader,
 * surface controller and ink session are held by reference and must outlive the view.
 */
#include "ui/reader/reader_document_view.h"

#include <QResizeEvent>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/quorvel_tokens.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reader_texts.h"
#include "models/pdf/page_pins.h"
#include "ui/reader/pdf_reader_surface.h"
#include "ui/reader/selection_menu.h"
#include "ui/reader/touch_page_overlay.h"

namespace quorvel {

namespace {

QMarginsF readerDocumentInsets(mobile::FormFactor form) {
  return form == mobile::FormFactor::tablet ? QMarginsF(24, 20, 24, 28) : QMarginsF(12, 16, 12, 16);
}

}  // namespace

ReaderDocumentView::ReaderDocumentView(ReaderController& reader, ReaderSurfaceController& surface,
                                       InkSession& ink, ReaderDocumentOptions options, QWidget* parent)
    : QWidget(parent), _reader(reader), _surface(surface), _ink(ink), _options(std::move(options)) {
  _callbacks.onOpen = [this](const AnnotationMark& mark) {
    if (_options.onOpenMark) _options.onOpenMark(mark);
  };
  // Text markup is reported one save at a time with a message, while ink strokes are handed to the
  // ink session, which collects their saves.
  _callbacks.onMarked = [this](QCoro::Task<> save) { report(std::move(save)); };
  _callbacks.onInk = [this](QCoro::Task<> save) { _ink.add(std::move(save)); };
  _callbacks.onErase = [this](const AnnotationMark& mark) { erase(mark); };

  ReaderSurfaceOptions surfaceOptions;
  surfaceOptions.document = reader.documentPath().value_or(QString());
  surfaceOptions.bytes = reader.pdfBytes().value_or(QByteArray());
  surfaceOptions.controller = &surface;
  surfaceOptions.overlays = [this](QWidget* pageParent, const QRectF&, const PageFrame& frame) {
    return overlayFor(pageParent, frame);
  };
  surfaceOptions.onTap = [this](const PageTap& tap) { return onTap(tap); };
  surfaceOptions.onSelection = [this](const std::optional<TextMark>& mark) { onSelection(mark); };
  surfaceOptions.onPage = [this](int page) { _reader.viewPart().setPage(page); };
  surfaceOptions.onFail = [this](const QString& message) {
    if (_options.onFail) _options.onFail(message);
  };
  surfaceOptions.initialPage = _options.initialPage;
  surfaceOptions.selectable = reader.toolsPart().tool() == ReaderTool::select;
  surfaceOptions.insets = readerDocumentInsets(_options.form);
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  surfaceOptions.background = tokens.readerBackdrop;
  surfaceOptions.labelColour = tokens.inkTertiary;
  // The surface and the hint must both exist before refresh() is called at the end of the
  // constructor, as it uses them without a check.
  _surfaceView = new PdfReaderSurface(std::move(surfaceOptions), this);

  _hint = new MarkupHint(this);
  _hint->hide();
  connect(&reader, &ReaderController::partsChanged, this, [this](quint32 flags) {
    // Only these parts affect the hint and the menu. Others, such as a page change made by onPage
    // above, do not cause a rebuild.
    if (flags & (ReaderController::toolChanged | ReaderController::selectionChanged |
                 ReaderController::noteChanged | ReaderController::marksChanged))
      refresh();
  });
  // A change in the surface can move the selection's anchor, so the menu is placed again but not
  // rebuilt.
  connect(&surface, &ChangeNotifier::changed, this, &ReaderDocumentView::placeMenu);
  refresh();
}

QWidget* ReaderDocumentView::overlayFor(QWidget* parent, const PageFrame& frame) {
  return new TouchPageOverlay(_reader, _surface, &_surfaceView->view(), frame, _options.form, _callbacks,
                              _reader.rights().canAnnotate, parent);
}

// Says why when it refuses, so callers simply return. Each action that writes a mark asks here
// first.
bool ReaderDocumentView::mayAnnotate() {
  if (_reader.rights().canAnnotate) return true;
  message(readOnlyReason(), false);
  return false;
}

void ReaderDocumentView::message(const QString& text, bool error) {
  if (_options.showMessage) _options.showMessage(text, error);
}

// True means the tap is used up, false leaves it to the viewer. Without a usable markup tool only
// a tap that hits a mark is taken. With one, all are taken, so a tap that misses does not fall
// through to the viewer.
bool ReaderDocumentView::onTap(const PageTap& tap) {
  const QList<AnnotationMark> marks = _reader.filtersPart().marksOnPage(tap.frame.page());
  const ReaderTool tool = _reader.toolsPart().tool();
  if (!isMarkupTool(tool) || !_reader.rights().canAnnotate) {
    // A long press is the viewer's: it selects the word under it.
    if (tap.kind == PageTapKind::longPress) return false;
    const auto mark = markAt(marks, tap.frame, tap.point, kOpenSlop);
    if (!mark) return false;
    if (_options.onOpenMark) _options.onOpenMark(*mark);
    return true;
  }
  // With a markup tool every tap is the reader's; the eraser erases.
  if (tap.kind == PageTapKind::tap && tool == ReaderTool::eraser) {
    if (const auto mark = markAt(marks, tap.frame, tap.point, kEraseSlop)) erase(*mark);
  }
  return true;
}

void ReaderDocumentView::onSelection(const std::optional<TextMark>& mark) {
  // A markup tool may still cause selection changes in the surface; they must not disturb the
  // reader's selection.
  if (_reader.toolsPart().tool() != ReaderTool::select) return;
  if (mark && !mark->isEmpty()) {
    _reader.selectionPart().selectText(*mark);
  } else if (_reader.selectionPart().hasSelection()) {
    _reader.selectionPart().clearSelection();
  }
}

void ReaderDocumentView::markSelection(const QString& kind, std::optional<QString> colourKey) {
  if (!mayAnnotate()) return;
  // A QCoro task runs at once up to its first suspension, so the marking starts while the
  // selection is still there. Clearing the surface first could take away the passage to be marked.
  QCoro::Task<bool> marking = _reader.markSelection(kind, std::move(colourKey));
  _surface.clearSelection();
  // Wraps the task to drop its bool result, since report() takes a task without one. The task goes
  // in as a parameter and so lives in the coroutine's own frame.
  report([](QCoro::Task<bool> run) -> QCoro::Task<> { co_await std::move(run); }(std::move(marking)));
}

void ReaderDocumentView::report(QCoro::Task<> save) { startDetached(reportRun(std::move(save))); }

// No outcome means that the wait ended without a result for this view, and the run stops before
// touching a member.
QCoro::Task<> ReaderDocumentView::reportRun(QCoro::Task<> save) {
  const OwnerGuard guard(this);
  const auto outcome = co_await awaitFor(guard, std::move(save));
  if (!outcome) co_return;
  if (outcome->ok()) {
    message(markedToast(_options.form), false);
  } else {
    message(apiErrorMessage(outcome->error()), true);
  }
}

void ReaderDocumentView::noteSelection() {
  if (!mayAnnotate()) return;
  // The note is started before the surface is cleared, and refresh() shows no menu while a note is
  // pending.
  _reader.selectionPart().startNote();
  _surface.clearSelection();
  if (_options.onNote) _options.onNote();
}

void ReaderDocumentView::commentSelection() {
  const ReaderSelection& selection = _reader.selectionPart();
  if (!selection.selectionPage() || !selection.hasSelection() || !_options.onComment) return;
  if (!_reader.rights().canComment) {
    message(readOnlyReason(), false);
    return;
  }
  // selection refers to the very part that is cleared below, so page, rects and texts are copied
  // into the mark first. The callback comes last, when no selection is left to bring the menu
  // back.
  TextMark mark;
  mark.page = *selection.selectionPage();
  for (const Json& rect : selection.selectionRects()) mark.rects.append(rectMapOf(rect, mark.page));
  mark.text = selection.selectionQuote();
  mark.prefix = selection.selectionPrefix();
  mark.suffix = selection.selectionSuffix();
  _reader.selectionPart().clearSelection();
  _surface.clearSelection();
  _options.onComment(mark);
}

void ReaderDocumentView::copySelection() {
  // The document's permissions decide, not only the menu that offered it.
  if (!_surface.copyAllowed()) return;
  const ReaderSelection& selection = _reader.selectionPart();
  // Falls back to the page in view when the selection names none.
  const qint64 page = selection.selectionPage().value_or(_reader.viewPart().page());
  std::optional<QString> authors;
  std::optional<int> year;
  if (const auto& paper = _reader.paper()) {
    if (!paper->authors().isEmpty()) authors = paper->shortAuthors();
    if (paper->year()) year = int(*paper->year());
  }
  // The whole text is put together here, so the coroutine does not depend on the selection staying
  // unchanged.
  startDetached(copyRun(copyWithReference(quoteOf(selection.selectionQuote()), authors, page, year)));
}

QCoro::Task<> ReaderDocumentView::copyRun(QString text) {
  const OwnerGuard guard(this);
  if (_options.copyText) {
    const auto outcome = co_await awaitFor(guard, _options.copyText(std::move(text)));
    if (!outcome) co_return;
    // A failed copy keeps the selection, so the user can try again without choosing the passage
    // anew.
    if (!outcome->ok()) {
      message(apiErrorMessage(outcome->error()), true);
      co_return;
    }
  }
  _reader.selectionPart().clearSelection();
  _surface.clearSelection();
  message(kCopied, false);
}

void ReaderDocumentView::erase(const AnnotationMark& mark) {
  // Authorship is asked before rights, so someone else's mark always gets the message about its
  // author, even for a read-only member.
  if (!_reader.isMine(mark)) {
    message(kOnlyAuthorErases, false);
    return;
  }
  if (!mayAnnotate()) return;
  startDetached(eraseRun(mark));
}

// Takes the mark by value, because the caller's reference may be gone once the coroutine is
// suspended. A successful erase says nothing; only an error gets a message.
QCoro::Task<> ReaderDocumentView::eraseRun(AnnotationMark mark) {
  const OwnerGuard guard(this);
  const auto outcome = co_await awaitFor(guard, _reader.erase(std::move(mark)));
  if (outcome && !outcome->ok()) message(apiErrorMessage(outcome->error()), true);
}

void ReaderDocumentView::refresh() {
  const ReaderTool tool = _reader.toolsPart().tool();
  const bool markup = isMarkupTool(tool) && _reader.rights().canAnnotate;
  _surfaceView->view().setTextSelectionEnabled(tool == ReaderTool::select);
  if (markup) {
    const QString colour = _reader.palettePart().colour(_reader.toolsPart().colourKey()).name;
    _hint->setHint(markupHint(_options.form, tool, colour), tool);
    _hint->show();
    _hint->raise();
  } else {
    _hint->hide();
  }
  // The menu is made anew each time, since its buttons depend on the rights, the options and the
  // copy permission of the moment.
  delete _menu;
  _menu = nullptr;
  const ReaderSelection& selection = _reader.selectionPart();
  if (!markup && selection.hasSelection() && !selection.pendingNote()) {
    // A host that sets onComment gets one main action, Comment, and no copy, underline or strike.
    // Otherwise the main action adds a note and copying depends on the document.
    const bool comment = static_cast<bool>(_options.onComment);
    const bool copy = !comment && _surface.copyAllowed();
    const bool annotate = _reader.rights().canAnnotate;
    SelectionMenuActions actions;
    if (annotate)
      actions.onColour = [this](const QString& key) { markSelection(QStringLiteral("highlight"), key); };
    if (comment) {
      actions.mainLabel = QStringLiteral("Comment");
      actions.mainIcon = icons::messageSquare;
      actions.onMain = [this] { commentSelection(); };
    } else {
      if (annotate) {
        actions.onUnderline = [this] { markSelection(QStringLiteral("underline")); };
        actions.onStrike = [this] { markSelection(QStringLiteral("strike")); };
      }
      actions.mainLabel = QStringLiteral("Add note");
      actions.mainIcon = icons::stickyNote;
      actions.mainIsNote = true;
      actions.onMain = [this] { noteSelection(); };
      actions.onCopy = [this] { copySelection(); };
    }
    _menu = new SelectionMenu(_reader, copy, std::move(actions), this);
    placeMenu();
  }
  placeHint();
}

void ReaderDocumentView::placeMenu() {
  if (!_menu) return;
  const auto anchor = selectionAnchor(_reader, _surface);
  if (!anchor) {
    _menu->hide();
    return;
  }
  const bool comment = static_cast<bool>(_options.onComment);
  const bool copy = !comment && _surface.copyAllowed();
  const int actions = (comment ? 1 : 3) + (copy ? 1 : 0);
  // The size is reckoned from the number of actions: 1 gives 207, 3 give 271 and 4 give 303
  // pixels. The count must agree with the actions set in refresh(), or the menu is placed for the
  // wrong width.
  const QSizeF size(actions * 32 + 175, 46);
  const QPointF at = selectionMenuOffset(*anchor, size, QSizeF(this->size()));
  _menu->move(at.toPoint());
  _menu->show();
  _menu->raise();
}

void ReaderDocumentView::placeHint() {
  const int top = _options.form == mobile::FormFactor::tablet ? 20 : 16;
  const QSize hint = _hint->sizeHint();
  // Leaves at least 16 pixels on each side: in a view 390 wide a long hint gets 358 and starts at
  // 16. The inner max keeps the width from going below zero in a very narrow view.
  const int width = std::min(hint.width(), std::max(0, this->width() - 32));
  _hint->setGeometry((this->width() - width) / 2, top, width, hint.height());
}

void ReaderDocumentView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The surface is resized first, because the menu's anchor is worked out from it.
  _surfaceView->setGeometry(rect());
  placeHint();
  placeMenu();
}

}  // namespace quorvel

#include "moc_reader_document_view.cpp"
