/*
 * Drives a reading screen that opens a PDF, turns its pages one by one into cards, and lets a
 * tapped sentence or mark be coloured, erased or commented on. Reader notifications arrive in
 * onReader, which starts openRun for a new path; openRun stores the pages as it reads them and
 * calls place until the opening position is reached. Taps set _target through setTarget; pick,
 * remove and comment work out from it what to write, and writeRun awaits the outcome. Work that
 * waits may outlast the screen or the document, so it checks before touching members again.
 */
#include "ui/reader/phone_reader_screen.h"

#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "features/reader/compose_draft.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reader_texts.h"
#include "features/reader/reflow_document_slot.h"
#include "models/paper.h"
#include "ui/kit/bars.h"
#include "ui/kit/lists.h"
#include "ui/kit/tones.h"
#include "ui/reader/phone_reader_sheets.h"
#include "widgets/text_label.h"

namespace quorvel {

// ---- Screen

PhoneReaderScreen::PhoneReaderScreen(ReaderScreenHost host, mobile::ReaderRoute route, Extras extras,
                                     QWidget* parent)
    : KitWidget(parent),
      _host(std::move(host)),
      _extras(std::move(extras)),
      _route(std::move(route)),
      _slot(new ReflowDocumentSlot(&ReflowSource::open, this)) {
  // The reader may stay null when the host has no factory. build then shows a placeholder, and the
  // methods that need a reader return early.
  if (_host.makeReader) _reader = _host.makeReader();
  if (_host.session) {
    // The session cuts its connections when disposed: a small object of its
    // own tells when it goes, and the reader goes first.
    _sessionWatch = new QObject(_host.session.data());
    // The reader is dropped at once, while the session is going down, but the rebuild waits for
    // the next event loop turn. By then _reader is null, so build ends on the placeholder.
    connect(_sessionWatch.data(), &QObject::destroyed, this, [this] {
      dropReader();
      QTimer::singleShot(0, this, [this] { build(); });
    });
  }
  build();
}

PhoneReaderScreen::~PhoneReaderScreen() {
  // Deleting the watch emits destroyed, which the constructor wired to dropReader. With a live
  // session the document view and reader are therefore gone before the next lines, which then find
  // nulls; without one, those lines do the work. The queued build is dropped because this object
  // is its context.
  delete _sessionWatch.data();
  delete _document;
  _document = nullptr;
  _surface.dispose();
  _slot->release();
  if (_reader) _reader->dispose();
}

void PhoneReaderScreen::dropReader() {
  delete _document;
  _document = nullptr;
  // Reset directly and not through setTarget, which would refresh the bars and use the reader's
  // selection while everything is being taken down.
  _target.reset();
  _slot->release();
  if (_reader) {
    _reader->dispose();
    _reader.reset();
  }
}

// May run more than once on the same screen, so it first removes the widgets of the previous run
// and nulls the pointers to them.
void PhoneReaderScreen::build() {
  if (QLayout* old = layout()) {
    // takeAt hands over the layout item but not its widget. The item can be deleted here; the
    // widget waits for deleteLater, as its own events may still be on the stack.
    while (QLayoutItem* item = old->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    // A widget holds one layout at a time, so the old one must be gone before the new column is
    // installed on this.
    delete old;
  }
  _topBar = nullptr;
  _body = nullptr;
  _bodyContent = nullptr;
  _bottom = nullptr;
  _toolBar = nullptr;
  _tray = nullptr;
  _bodyShown.clear();
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  if (!_reader) {
    _column->addWidget(new TNoProject, 1);
    return;
  }
  _sizeButton = new TPainted(
      QSizeF(44, 44),
      [this](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
        // The colour is chosen at paint time from _pageMode. Faint ink matches toggleLargeText,
        // which ignores taps in page mode.
        paintIcon(painter, box, icons::type, 20, _pageMode ? t.inkFaint : t.ink);
      },
      [this] { toggleLargeText(); });
  _sizeButton->setSemanticLabel(QStringLiteral("Text size"));
  _modeButton = new TPainted(
      QSizeF(44, 44),
      [this](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
        const TTones& tones = TTones::forTokens(t);
        if (_pageMode) {
          painter.setRenderHint(QPainter::Antialiasing);
          painter.setPen(Qt::NoPen);
          painter.setBrush(tones.accentTint);
          painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 12, 12);
        }
        paintIcon(painter, box, _pageMode ? icons::bookOpen : icons::fileText, 20,
                  _pageMode ? tones.accentInk : t.ink);
      },
      [this] { togglePage(); });
  _modeButton->setSemanticLabel(QStringLiteral("Show the page"));
  _topBar = new TTopBar(QStringLiteral("Paper"),
                        [this] {
                          if (_host.back) _host.back();
                        },
                        QString(), {_sizeButton, _modeButton});
  // The search takes the first label that is a direct child of the bar, so a change to the bar's
  // child order or nesting changes what _title points to.
  _title = _topBar->findChild<TextLabel*>(QString(), Qt::FindDirectChildrenOnly);
  _column->addWidget(_topBar);
  _body = new QWidget;
  _body->setAutoFillBackground(true);
  QPalette palette = _body->palette();
  palette.setColor(QPalette::Window, tokens().readerBackdrop);
  _body->setPalette(palette);
  _bodyLayout = new QVBoxLayout(_body);
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  _column->addWidget(_body, 1);
  _bottom = new QWidget;
  auto* bottomLayout = new QVBoxLayout(_bottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  _column->addWidget(_bottom);

  // A repeated build with the same reader must not connect twice. Qt can detect duplicates for
  // member function pointers but not for lambdas, so these slots have to stay methods.
  connect(_reader.get(), &ChangeNotifier::changed, this, &PhoneReaderScreen::onReader, Qt::UniqueConnection);
  connect(_reader.get(), &ReaderController::partsChanged, this, &PhoneReaderScreen::onParts,
          Qt::UniqueConnection);
  refreshBody();
  refreshBottom();
  ensureLoaded();
}

// The flag lets one load request through for the life of the screen, however often build runs.
// Later loads come from retryRun, which calls load itself. The lambda reads _reader when called,
// so a dropped reader shows up as null.
void PhoneReaderScreen::ensureLoaded() {
  if (_loadRequested || !_reader) return;
  _loadRequested = true;
  loadReaderSoon(this, _reader.get(), [this] { return _reader.get(); });
}

void PhoneReaderScreen::onReader() {
  if (!_reader) return;
  const std::optional<QString>& path = _reader->documentPath();
  // _openPath is set before the run starts, so further notifications with the same path do not
  // open it again. After a failure _error blocks new opens until retryRun clears it.
  if (path && path != _openPath && !_error) {
    _openPath = path;
    startDetached(openRun(*path));
  }
  refreshBody();
  refreshBottom();
  place();
}

void PhoneReaderScreen::onParts(quint32 flags) {
  if (flags & (ReaderController::marksChanged | ReaderController::documentChanged)) {
    // Rebuilt after this turn: a write notifies several times in a row.
    QPointer<PhoneReaderScreen> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self || !self->_reader) return;
      self->refreshRuns();
      self->refreshBottom();
    });
  }
}

// The path is taken by value because the coroutine goes on after its caller has returned and a
// reference could dangle.
QCoro::Task<> PhoneReaderScreen::openRun(QString path) {
  const OwnerGuard guard(this);
  if (!_reader || !_reader->pdfBytes()) co_return;
  std::shared_ptr<ReflowDocument> document;
  std::optional<QString> failure;
  try {
    document = co_await _slot->open(*_reader->pdfBytes());
  } catch (...) {
    failure = apiErrorMessage(std::current_exception());
  }
  // The guard comes first, since no member may be read once the screen is gone. The path test then
  // drops a result, or an error, that belongs to a path no longer wanted.
  if (!guard) co_return;
  if (_openPath != path) co_return;
  if (failure) {
    _error = failure;
    refreshBody();
    co_return;
  }
  // Overtaken by a newer open: the slot has closed this one.
  if (!document) co_return;
  _pageCount = document->pageCount();
  refreshBody();
  // Pages count from 1 and are read strictly in order, so cards appear in page order. updateInView
  // relies on this when it stops at the first missing card.
  for (int page = 1; page <= _pageCount; ++page) {
    std::optional<PageGlyphs> glyphs = co_await document->glyphs(page);
    // A retry or a dropped reader releases the slot during the wait, so its document no longer
    // matches and the loop ends before adding old pages to the new state. The local shared pointer
    // keeps the document object alive meanwhile.
    if (!guard || _slot->document() != document) co_return;
    std::optional<ReflowPage> reflowed;
    if (glyphs) reflowed = reflowPage(*glyphs);
    if (reflowed && !reflowed->blocks().isEmpty()) {
      if (page == 1) {
        const QString title = _reader && _reader->paper() ? _reader->paper()->title() : QString();
        // The title is removed before the page is stored, so block positions and sentence lookups
        // work on the same content that the card is made from.
        reflowed = reflowed->withoutTitle(title);
      }
      _pages.insert_or_assign(page, *reflowed);
    } else {
      // A page with no glyphs or no blocks is still recorded, because ready accepts it too and
      // place would otherwise go on waiting for it.
      _noText.insert(page);
    }
    addPageCard(page);
    place();
  }
}

void PhoneReaderScreen::retry() {
  if (!_reader) return;
  startDetached(retryRun());
}

QCoro::Task<> PhoneReaderScreen::retryRun() {
  const OwnerGuard guard(this);
  _error.reset();
  // Forgetting the path makes onReader treat even an unchanged path as new, which is what starts
  // the second open.
  _openPath.reset();
  _pages.clear();
  _noText.clear();
  _tints.clear();
  _pageCount = 0;
  _placed = false;
  _target.reset();
  // The old document goes now; any open still running is stale.
  _slot->release();
  _bodyShown.clear();
  refreshBody();
  refreshBottom();
  ReaderController* reader = _reader.get();
  co_await reader->load();
  if (!guard) co_return;
  // Called directly so that the open starts even if load sent no notification. If one did arrive,
  // _openPath is already set and this call opens nothing more.
  onReader();
}

// ---- Targets

bool PhoneReaderScreen::mayAnnotate() {
  // A refusal also shows a message, so call this once per user action and after the checks that
  // should end silently.
  if (_reader && _reader->rights().canAnnotate) return true;
  if (_host.showMessage) _host.showMessage(readOnlyReason(), false);
  return false;
}

// A second tap on the same sentence clears the target: tapping index 4 on page 2 twice selects it
// and then deselects it. This comes before the rights check, so deselecting shows no message.
void PhoneReaderScreen::selectSentence(const ReflowSentence& sentence) {
  if (_target && _target->sentence && _target->sentence->page == sentence.page &&
      _target->sentence->index == sentence.index) {
    setTarget(std::nullopt);
    return;
  }
  // A member who may only read is told why instead of being offered colours.
  if (!mayAnnotate()) return;
  setTarget(Target{sentence, std::nullopt});
}

void PhoneReaderScreen::openMarkOnPage(const AnnotationMark& mark) {
  // Other members' marks and other kinds are ignored without a message, as the rights check comes
  // afterwards.
  if (!_reader || !_reader->isMine(mark) || mark.kind() != u"highlight") return;
  if (!mayAnnotate()) return;
  setTarget(Target{std::nullopt, mark.id()});
}

// The common path for changing the target while the screen is in use, so that text runs, bottom
// bar and the reader's focused mark stay in step with it.
void PhoneReaderScreen::setTarget(std::optional<Target> target) {
  _target = std::move(target);
  refreshRuns();
  refreshBottom();
  if (!_reader) return;
  // A mark is focused in page mode when the target names one. In all other cases this is empty,
  // which clears an earlier focus when the target goes.
  const std::optional<QString> focus =
      _pageMode && _target && _target->markId ? _target->markId : std::optional<QString>();
  if (focus != _reader->selectionPart().focusId()) _reader->selectionPart().focusMark(focus);
}

std::optional<AnnotationMark> PhoneReaderScreen::ownHighlight() const {
  if (!_target || !_reader) return std::nullopt;
  if (_target->markId) return markById(*_reader, _target->markId);
  // A Target is built with either a sentence or a mark id. With the id handled above, the sentence
  // can be dereferenced; a Target with neither would break this.
  const auto page = _pages.find(int(_target->sentence->page));
  if (page == _pages.end()) return std::nullopt;
  const auto tints = _tints.find(page->first);
  // This method is const and cannot call tintsFor, so it reads the cached tints. Without a cached
  // entry it builds them from an empty list.
  const PageTints built = tints == _tints.end() ? PageTints::of(page->second.glyphs(), {}) : tints->second;
  // The namespace is spelled out because the plain name would find this method instead of the free
  // function.
  const std::optional<ReflowMark> own = quorvel::ownHighlight(*_target->sentence, built);
  if (!own) return std::nullopt;
  return markById(*_reader, own->id);
}

std::optional<TextMark> PhoneReaderScreen::targetText() const {
  // A target that is a mark gives no text here, so callers have to use ownHighlight for it.
  if (!_target || !_target->sentence) return std::nullopt;
  const auto page = _pages.find(int(_target->sentence->page));
  if (page == _pages.end()) return std::nullopt;
  return page->second.markFor(*_target->sentence);
}

QString PhoneReaderScreen::targetQuote() const {
  if (!_target) return {};
  if (_target->sentence) return _target->sentence->text;
  const std::optional<AnnotationMark> mark = ownHighlight();
  return mark ? mark->quote().value_or(QString()) : QString();
}

namespace {

QList<Json> phoneReaderRects(const TextMark& anchor) {
  QList<Json> rects;
  for (const PageRect& rect : anchor.rects) rects.append(rect.toJson());
  return rects;
}

}  // namespace

void PhoneReaderScreen::pick(const QString& colourKey) {
  if (!_reader) return;
  // Both values are derived from _target, so they must be read before setTarget clears it. An
  // existing own highlight is recoloured; otherwise a new one is made from the sentence.
  const std::optional<AnnotationMark> own = ownHighlight();
  const std::optional<TextMark> anchor = targetText();
  setTarget(std::nullopt);
  if (!mayAnnotate()) return;
  if (own) {
    startDetached(writeRun(_reader->updateNote(*own, std::nullopt, colourKey), false));
  } else if (anchor && !anchor->isEmpty()) {
    startDetached(writeRun(
        _reader->addTextMark(QStringLiteral("highlight"), anchor->page, anchor->quote(), anchor->prefix,
                             anchor->suffix, phoneReaderRects(*anchor), std::nullopt, colourKey),
        false));
  }
}

void PhoneReaderScreen::remove() {
  if (!_reader) return;
  // Looked up before the target is cleared, for the same reason as in pick.
  const std::optional<AnnotationMark> own = ownHighlight();
  setTarget(std::nullopt);
  if (!own || !mayAnnotate()) return;
  startDetached(writeRun(_reader->erase(*own), false));
}

void PhoneReaderScreen::comment() {
  if (!_reader || !_target) return;
  const std::optional<AnnotationMark> own = ownHighlight();
  const std::optional<TextMark> anchor = targetText();
  const QString quote = targetQuote();
  std::optional<HighlightLabel> current;
  if (own) current = _reader->palettePart().colour(own->colourKey());
  QPointer<PhoneReaderScreen> self(this);
  // The passage and mark are captured when the sheet opens, so the text goes to them even if the
  // target changes meanwhile. No value means nothing is posted, while an empty string is still
  // passed on to post.
  showCommentSheet(this, quote, current, own ? own->body().value_or(QString()) : QString(),
                   [self, anchor, own](std::optional<QString> text) {
                     if (!text || !self) return;
                     self->setTarget(std::nullopt);
                     self->post(*text, anchor, own);
                   });
}

void PhoneReaderScreen::commentOnSelection(const TextMark& anchor) {
  QPointer<PhoneReaderScreen> self(this);
  showCommentSheet(this, quoteOf(anchor.quote()), std::nullopt, QString(),
                   [self, anchor](std::optional<QString> text) {
                     if (!text || !self) return;
                     self->post(*text, anchor, std::nullopt);
                   });
}

void PhoneReaderScreen::post(const QString& body, const std::optional<TextMark>& anchor,
                             const std::optional<AnnotationMark>& own) {
  if (!_reader) return;
  if (!mayAnnotate()) return;
  // A body with text is shared and needs the comment right as well: "ok" on a new passage is
  // written as "project", while an empty body makes a "private" highlight.
  const bool shared = !body.isEmpty();
  if (shared && !_reader->rights().canComment) {
    if (_host.showMessage) _host.showMessage(readOnlyReason(), false);
    return;
  }
  if (!own) {
    if (!anchor || anchor->isEmpty()) return;
    const QList<HighlightLabel>& palette = _reader->palettePart().palette();
    const QString key = palette.isEmpty() ? QString() : palette.first().key;
    startDetached(
        writeRun(_reader->addTextMark(QStringLiteral("highlight"), anchor->page, anchor->quote(),
                                      anchor->prefix, anchor->suffix, phoneReaderRects(*anchor), body, key,
                                      shared ? QStringLiteral("project") : QStringLiteral("private")),
                 shared));
  } else {
    // For an existing mark the visibility is passed when there is text. Emptying the body passes
    // no visibility.
    startDetached(writeRun(
        _reader->updateNote(*own, body, std::nullopt, std::nullopt,
                            shared ? std::optional<QString>(QStringLiteral("project")) : std::nullopt),
        shared));
  }
}

QCoro::Task<> PhoneReaderScreen::writeRun(QCoro::Task<> write, bool noticePosted) {
  // The messages go through copies of the host's functions, so a write that
  // fails after the screen has gone still says so.
  const auto showMessage = _host.showMessage;
  const auto notify = _extras.notify;
  const QPointer<PhoneReaderScreen> self(this);
  std::optional<QString> failure;
  try {
    // QCoro tasks start when created, so the write is already under way when it is passed in. This
    // waits for its end and collects the error.
    co_await std::move(write);
  } catch (...) {
    failure = apiErrorMessage(std::current_exception());
  }
  if (failure) {
    if (showMessage) showMessage(*failure, true);
    co_return;
  }
  if (noticePosted && self && notify) notify(kCommentPosted, kCommentPostedMessage);
}

void PhoneReaderScreen::openHighlights() {
  if (!_reader) return;
  setTarget(std::nullopt);
  QPointer<PhoneReaderScreen> self(this);
  showHighlightsSheet(this, *_reader, [self](std::optional<AnnotationMark> mark) {
    if (mark && self) self->jumpTo(*mark, true);
  });
}

// ---- Modes

void PhoneReaderScreen::togglePage() {
  setTarget(std::nullopt);
  _pageMode = !_pageMode;
  if (!_pageMode && _reader) {
    // The page reached in page mode becomes the place to return to in the text: leaving at page 7
    // scrolls to card 7. A local copy is captured because _currentPage may change before the timer
    // fires.
    _currentPage = int(_reader->viewPart().page());
    QPointer<PhoneReaderScreen> self(this);
    const int page = _currentPage;
    refreshBody();
    QTimer::singleShot(0, this, [self, page] {
      if (self) self->scrollToPage(page);
    });
    return;
  }
  refreshBody();
}

void PhoneReaderScreen::toggleLargeText() {
  if (_pageMode) return;
  _largeText = !_largeText;
  refreshRuns();
}

// ---- Placing

void PhoneReaderScreen::place() {
  // Called after each page read and each reader notification, until _placed is set. It waits for
  // loading to end so that the marks can be searched for the route's anchor.
  if (_placed || _pageMode || !_reader || _reader->loading()) return;
  if (_route.anchor) {
    if (const std::optional<AnnotationMark> mark = markById(*_reader, _route.anchor)) {
      // Returning unplaced means trying again later: for a mark on page 4, the calls after pages 1
      // to 3 end here and the one after page 4 jumps. An anchor that matches no mark falls through
      // to the route's page.
      if (ready(int(mark->page()))) {
        _placed = true;
        jumpTo(*mark, false);
      }
      return;
    }
  }
  if (_route.page && *_route.page > 1) {
    const int page = int(*_route.page);
    if (!ready(page)) return;
    _placed = true;
    QPointer<PhoneReaderScreen> self(this);
    QTimer::singleShot(0, this, [self, page] {
      if (self) self->scrollToPage(page);
    });
    return;
  }
  _placed = true;
}

void PhoneReaderScreen::jumpTo(const AnnotationMark& mark, bool select) {
  if (_pageMode) {
    _surface.goToPage(int(mark.page()));
    if (select) openMarkOnPage(mark);
    return;
  }
  const int number = int(mark.page());
  std::optional<ReflowSentence> sentence;
  if (const auto page = _pages.find(number); page != _pages.end()) {
    // The sentence is looked up by the mark's id, then by its client id if it has one. If neither
    // matches, the jump goes to the top of the page.
    sentence = sentenceWithMark(page->second, tintsFor(page->second), mark.id());
    if (!sentence && mark.clientId())
      sentence = sentenceWithMark(page->second, tintsFor(page->second), *mark.clientId());
  }
  // The right is read directly and not through mayAnnotate, so a member who may only read is still
  // taken to the mark without a refusal message.
  if (select && sentence && _reader && _reader->rights().canAnnotate)
    setTarget(Target{sentence, std::nullopt});
  QPointer<PhoneReaderScreen> self(this);
  QTimer::singleShot(0, this, [self, number, sentence] {
    if (!self) return;
    // Looked up again because a retry may have cleared _pages before the timer fired, which would
    // leave an earlier iterator dangling.
    const auto page = self->_pages.find(number);
    if (!sentence || page == self->_pages.end()) {
      self->scrollToPage(number);
    } else {
      self->scrollToSentence(page->second, *sentence);
    }
  });
}

void PhoneReaderScreen::scrollToPage(int page) {
  QWidget* card = _cards.value(page);
  if (!_scroll || !card || !card->isVisible()) return;
  // Brings the content to its current size first, as card positions and the bar's range may lag
  // behind newly added cards.
  _scroll->widget()->adjustSize();
  QScrollBar* bar = _scroll->verticalScrollBar();
  bar->setValue(std::clamp(card->y(), bar->minimum(), bar->maximum()));
}

void PhoneReaderScreen::scrollToSentence(const ReflowPage& page, const ReflowSentence& sentence) {
  const int number = int(page.glyphs().page);
  int blockIndex = -1;
  // Finds the block that holds the sentence, because paragraphs are keyed by page and block and
  // not by sentence.
  for (qsizetype b = 0; b < page.blocks().size() && blockIndex < 0; ++b) {
    for (const ReflowSentence& s : page.blocks()[b].sentences)
      if (s.index == sentence.index) blockIndex = int(b);
  }
  ReflowParagraph* paragraph = blockIndex >= 0 ? _paragraphs.value({number, blockIndex}) : nullptr;
  if (!_scroll || !paragraph) {
    scrollToPage(number);
    return;
  }
  const QList<QRectF> rects = paragraph->paragraph().sentenceRects(int(sentence.index));
  if (rects.isEmpty()) return;
  QWidget* content = _scroll->widget();
  const int top = paragraph->mapTo(content, rects.first().topLeft().toPoint()).y();
  QScrollBar* bar = _scroll->verticalScrollBar();
  // Leaves a quarter of the view above the sentence for context: with a view 800 high and the
  // sentence at 2000, the bar goes to 1800.
  bar->setValue(std::clamp(top - _scroll->viewport()->height() / 4, bar->minimum(), bar->maximum()));
}

void PhoneReaderScreen::updateInView() {
  if (!_scroll || !_reader) return;
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int viewHeight = _scroll->viewport()->height();
  // A third of the way down, or the bottom once scrolled to the end, so a
  // short last page can become the current one.
  double probe = bar->value() + viewHeight / 3.0;
  // With cards at 0, 800 and 1600, a view of 600 and the bar at its maximum of 1200, the usual
  // probe of 1400 gives page 2, while 1800 reaches page 3. The test for a value above 0 keeps
  // content too short to scroll on the usual probe.
  if (bar->value() > 0 && bar->value() >= bar->maximum() - 1) probe = bar->value() + viewHeight;
  int candidate = 1;
  for (int page = 1; page <= _pageCount; ++page) {
    QWidget* card = _cards.value(page);
    if (!card) break;
    if (card->y() >= probe) break;
    candidate = page;
  }
  // Stops here while the page is unchanged, so scrolling within one page neither refreshes the
  // header nor writes to the reader.
  if (candidate == _currentPage) return;
  _currentPage = candidate;
  refreshHeaderLine();
  _reader->viewPart().setPage(candidate);
}

void PhoneReaderScreen::showError(const std::exception_ptr& error) {
  if (_host.showMessage) _host.showMessage(apiErrorMessage(error), true);
}

}  // namespace quorvel

#include "moc_phone_reader_screen.cpp"
