/*
 * Builds the phone reader's body and the bar beneath it. refreshBody sums up the reader's state in
 * a key and rebuilds the body when the key changes, as a failure card, a spinner, the page view or
 * a column of cards. addPageCard slots pages into that column as they become ready, as text where
 * a reflowed page exists and as an image otherwise. Text cards get their runs from runsOf, which
 * lays the marks from tintsFor and the chosen sentence over the block's text. refreshRuns repeats
 * that step on the existing paragraphs, and refreshBottom swaps the tool bar and the sentence
 * tray.
 */
#include "ui/reader/phone_reader_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/plain_text.h"
#include "design/quorvel_appearance.h"
#include "design/quorvel_type.h"
#include "features/reader/reader_controller.h"
#include "models/paper.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/reader/markup_layer.h"
#include "ui/reader/reader_document_view.h"
#include "widgets/display.h"
#include "widgets/pdf/page_marks_painter.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Background of the chosen sentence where no highlight already fills it.
const QColor kPhoneReaderRingTint(0xB9, 0xD9, 0xEE);
const QColor kPhoneReaderNoteColour(0x00, 0x64, 0x86);

// The word joiner keeps the glyph on its sentence's last line.
const QString& phoneReaderNoteText() {
  // Built once and shared. The code point is narrowed to 16 bits, so the icon must be one that
  // fits in a single UTF-16 unit.
  static const QString text = QString(QChar(0x2060)) + QChar(char16_t(icons::messageSquare.codePoint));
  return text;
}

// Paper-coloured card in both themes.
class PhoneReaderCard : public KitWidget {
 public:
  explicit PhoneReaderCard(QWidget* parent = nullptr) : KitWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().border);
    // The border shape sits one pixel lower than the paper shape painted over it, so it shows as a
    // thin lip along the bottom. In a card 100 high, the border covers 1 to 100 and the paper 0 to
    // 99.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, 0), 4, 4);
    painter.setBrush(QColor(0xFF, 0xFE, 0xFD));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -1), 4, 4);
  }
};

// A page without text: its image, drawn once its width is known.
class PhoneReaderScanCard : public PhoneReaderCard {
 public:
  PhoneReaderScanCard(std::shared_ptr<ReflowDocument> document, int page, ReaderController& reader,
                      QWidget* parent = nullptr)
      : PhoneReaderCard(parent), _document(std::move(document)), _page(page), _reader(&reader) {
    // The marks are drawn over the image and take no touches.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSizeF size = _document->pageSize(page);
    // The fallback of 0.75 avoids dividing by a height of zero. A page of 612 by 792 has an aspect
    // of about 0.773, so a card 300 wide is 389 high after rounding up.
    _aspect = size.height() > 0 ? size.width() / size.height() : 0.75;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the layout ask heightForWidth, so the card keeps the page's proportions at the column's
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return int(std::ceil(width / _aspect)); }
  [[nodiscard]] QSize sizeHint() const override { return {300, heightForWidth(300)}; }
  [[nodiscard]] const QImage& image() const { return _image; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    PhoneReaderCard::resizeEvent(event);
    // Remembers the last width asked for, so a resize that changes just the height starts no new
    // drawing. The initial -1 lets the first real width through.
    if (width() > 0 && width() != _asked) {
      _asked = width();
      // The image is asked for in device pixels: a card 300 wide on a screen with ratio 2 asks for
      // 600.
      startDetached(draw(int(width() * devicePixelRatioF())));
    }
  }
  void paintEvent(QPaintEvent* event) override {
    PhoneReaderCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the card, so after a width change the earlier image fills it until the new one
    // arrives.
    if (!_image.isNull()) painter.drawImage(QRectF(rect()), _image);
    // The reader is held by a guarded pointer, since the card may still be painted after the
    // reader is gone or disposed; the image then shows without marks.
    if (!_reader || _reader->disposed()) return;
    PageMarksPainter marks;
    // Marks are read afresh at each paint. A plain update() is therefore enough to show a changed
    // mark, which is what refreshRuns relies on.
    marks.marks = std::make_shared<const QList<AnnotationMark>>(_reader->filtersPart().marksOnPage(_page));
    // The frame takes the card's present size, so marks scale along with the stretched image.
    marks.frame = PageFrame(_page, QSizeF(size()), _document->pageRotation(_page));
    marks.colour = touchColourLookup(*_reader);
    marks.colourSource = _reader.data();
    marks.paint(painter, QSizeF(size()));
  }

 private:
  QCoro::Task<> draw(int width) {
    // The card can be deleted while the image is being made. The guarded pointer tells that after
    // the wait, and the local shared pointer keeps the document alive until then.
    const QPointer<QWidget> self(this);
    std::shared_ptr<ReflowDocument> document = _document;
    QImage image = co_await document->pageImage(_page, width);
    // Must come before any member is touched: once the card is gone, so are its fields.
    if (!self) co_return;
    _image = std::move(image);
    update();
  }

  std::shared_ptr<ReflowDocument> _document;
  int _page;
  double _aspect = 0.75;
  int _asked = -1;
  QImage _image;
  QPointer<ReaderController> _reader;
};

// The holder has no parent yet and takes over the child; the caller must put it into a layout or
// delete it.
QWidget* phoneReaderCentred(QWidget* child) {
  auto* holder = new QWidget;
  auto* centre = new QVBoxLayout(holder);
  centre->setContentsMargins(20, 20, 20, 20);
  centre->addWidget(child, 0, Qt::AlignCenter);
  return holder;
}

ReflowTextStyle phoneReaderStyle(const QuorvelType& type, double size, double height, int weight) {
  QuorvelTextStyle style =
      type.serif(size, {.colour = kPhoneReaderPaperInk, .height = height, .weight = weight});
  return ReflowTextStyle{style.font(), kPhoneReaderPaperInk, height};
}

}  // namespace

QWidget* PhoneReaderScreen::makeUnavailable() {
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new TButton(QStringLiteral("Read the summary"),
                             [this] {
                               // The callback is looked up at the tap, not when the card is built,
                               // and may be unset.
                               if (_host.back) _host.back();
                             },
                             {.variant = TButtonVariant::outline, .height = 44}));
  row->addWidget(new TButton(QStringLiteral("Retry"), [this] { retry(); }, {.height = 44}));
  auto* card =
      new TEmpty(icons::fileX, kLoadFailed, _reader->online() ? kSummaryOnline : kSummaryOffline, buttons);
  card->setMaximumWidth(420);
  card->setAutoFillBackground(true);
  // The card fills itself with the theme's surface colour as it is now; the palette entry does not
  // follow a later theme change by itself.
  QPalette palette = card->palette();
  palette.setColor(QPalette::Window, tokens().surface);
  card->setPalette(palette);
  return card;
}

// Safe to call after any change of state: the bar's buttons are brought up to date at each call,
// but the body is rebuilt only if its key differs. Callers need not know which kind of body is
// showing.
void PhoneReaderScreen::refreshBody() {
  if (!_body || !_reader) return;
  if (_topBar) {
    // The title and the mode button follow the paper and the mode.
    if (_title) _title->setText(_reader->paper() ? phoneShortTitle(_reader->paper()->title()) : QString());
    const QString modeLabel = _pageMode ? QStringLiteral("Show the text") : QStringLiteral("Show the page");
    _modeButton->setSemanticLabel(modeLabel);
    _modeButton->setToolTip(plainToolTip(modeLabel));
    _modeButton->setSelected(_pageMode);
    _modeButton->update();
    // In page mode the button gets an empty action, because the text size has no effect on a drawn
    // page.
    _sizeButton->setOnTap(_pageMode ? std::function<void()>()
                                    : std::function<void()>([this] { toggleLargeText(); }));
    _sizeButton->update();
  }
  // Counts as failed on a reported error, or when a load was asked for and has ended without a
  // file. Before the first request, a missing path just means waiting.
  const bool failed = _error || (!_reader->loading() && _loadRequested && !_reader->documentPath());
  QString shown;
  if (failed) {
    shown = QStringLiteral("failed");
  } else if (_pageMode) {
    // The path is part of the key, so a different file builds a new page view while the same file
    // keeps the one in place.
    shown =
        _reader->documentPath() ? QStringLiteral("page:") + *_reader->documentPath() : QStringLiteral("wait");
  } else if (_reader->loading() || !_slot->document()) {
    shown = QStringLiteral("wait");
  } else {
    // The generation makes a reloaded text count as new: going from "text:1" to "text:2" rebuilds
    // the cards although both are text.
    shown = QStringLiteral("text:%1").arg(_slot->generation());
  }
  // Leaving the widgets alone here is what preserves the scroll position and the page view's state
  // across ordinary refreshes.
  if (shown == _bodyShown) {
    refreshHeaderLine();
    return;
  }
  _bodyShown = shown;
  // Deletes the old body with its child widgets at once. The fields below point into it, so they
  // must be cleared before anything else can use them; their null values also tell the other
  // methods which body is showing.
  delete _bodyContent;
  _bodyContent = nullptr;
  _unavailable = nullptr;
  _scroll = nullptr;
  _cardsColumn = nullptr;
  _tailSpinner = nullptr;
  _pageLabel = nullptr;
  _document = nullptr;
  _cards.clear();
  _paragraphs.clear();
  if (shown == u"failed") {
    _unavailable = makeUnavailable();
    _bodyContent = phoneReaderCentred(_unavailable);
  } else if (shown == u"wait") {
    _bodyContent = phoneReaderCentred(new DSpinner(22, 2));
  } else if (shown.startsWith(u"page:")) {
    ReaderDocumentOptions options;
    options.form = mobile::FormFactor::phone;
    options.onOpenMark = [this](const AnnotationMark& mark) { openMarkOnPage(mark); };
    options.onFail = [this](const QString& message) {
      _error = message;
      // The report comes from the very view that refreshBody would delete, so the rebuild waits
      // for the next turn of the event loop. With the screen as context, the timer is dropped if
      // the screen is destroyed first.
      QTimer::singleShot(0, this, [this] { refreshBody(); });
    };
    options.onComment = [this](const TextMark& anchor) { commentOnSelection(anchor); };
    options.showMessage = _host.showMessage;
    options.copyText = _host.copyText;
    // Opens the page view where the reader last was, so switching from text to page keeps the
    // place.
    options.initialPage = _currentPage;
    _document = new ReaderDocumentView(*_reader, _surface, _ink, std::move(options));
    _bodyContent = _document;
  } else {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(4);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->setSpacing(8);
    auto* hint = new TextLabel(kTapHint, [](const QuorvelType& type) {
      return type.mono(10, {.height = 1.0, .letterSpacing = 0.06});
    });
    hint->setWrap(false);
    // The hint gives way on a narrow screen, leaving the page label its full width.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(hint, 1);
    _pageLabel = new TextLabel(QString(), [](const QuorvelType& type) {
      return type.mono(10, {.height = 1.0, .letterSpacing = 0.06});
    });
    _pageLabel->setWrap(false);
    headerRow->addWidget(_pageLabel);
    column->addLayout(headerRow);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clearScrollBackground(_scroll);
    enableTouchScrolling(_scroll);
    auto* cards = new QWidget;
    _cardsColumn = new QVBoxLayout(cards);
    _cardsColumn->setContentsMargins(12, 8, 12, 16);
    _cardsColumn->setSpacing(12);
    // Goes in before any card, because addPageCard uses its position as the end of the card list.
    _tailSpinner = new DSpinner(18, 2);
    _cardsColumn->addWidget(_tailSpinner, 0, Qt::AlignHCenter);
    // Takes the spare height below the cards, so a short text stays at the top.
    _cardsColumn->addStretch(1);
    _scroll->setWidget(cards);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateInView(); });
    column->addWidget(_scroll, 1);
    _bodyContent = holder;
    // Adds cards for pages that were ready before this body existed, for example after switching
    // back from page mode.
    for (int page = 1; page <= _pageCount; ++page) {
      if (ready(page)) addPageCard(page);
    }
  }
  _bodyLayout->addWidget(_bodyContent);
  refreshHeaderLine();
}

void PhoneReaderScreen::refreshHeaderLine() {
  if (_pageLabel) _pageLabel->setText(QStringLiteral("P. %1 / %2").arg(_currentPage).arg(_pageCount));
  // The spinner stays until the last page is ready: with 12 pages it goes when page 12 is, and
  // with a count of 0 it stays hidden.
  if (_tailSpinner) _tailSpinner->setVisible(_pageCount >= 1 && !ready(_pageCount));
}

void PhoneReaderScreen::addPageCard(int page) {
  // Does nothing if the text body is not showing, the card exists or the page is not ready, so
  // repeated calls for one page add no duplicate.
  if (!_cardsColumn || _cards.contains(page) || !ready(page)) return;
  QWidget* card = nullptr;
  // A ready page without a reflowed entry has no text to set and is shown as an image.
  if (const auto found = _pages.find(page); found != _pages.end()) {
    card = makeTextCard(found->second);
  } else {
    card = makeScanCard(page);
  }
  if (!card) return;
  _cards.insert(page, card);
  // Cards keep page order: before the first card of a later page, else
  // before the trailing spinner.
  int at = _cardsColumn->indexOf(_tailSpinner);
  // With cards 1, 2 and 5 in place the spinner is at index 3. Page 3 then finds card 5 at index 2
  // and goes in there, ahead of it. The hash has no order, hence the minimum over the whole set.
  for (auto it = _cards.cbegin(); it != _cards.cend(); ++it) {
    if (it.key() > page) at = std::min(at, _cardsColumn->indexOf(it.value()));
  }
  _cardsColumn->insertWidget(at, card);
  refreshHeaderLine();
}

QWidget* PhoneReaderScreen::makeTextCard(const ReflowPage& page) {
  auto* card = new PhoneReaderCard;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 22, 20, 24);
  column->setSpacing(0);
  const qint64 number = page.glyphs().page;
  const QuorvelType type = QuorvelType::of(this);
  // True once something stands on the card, so the first item gets no gap above it.
  bool anything = false;
  // The first page opens with the paper's own title and authors, set above the blocks taken from
  // the page.
  if (number == 1 && _reader->paper()) {
    const Paper& paper = *_reader->paper();
    auto* title = new TextLabel(paper.title(), [](const QuorvelType& t) {
      return t.serif(18, {.colour = kPhoneReaderPaperInk, .height = 1.3, .weight = 600});
    });
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    if (!paper.authors().isEmpty()) {
      column->addSpacing(8);
      // The card stays light in the dark theme, where the theme's secondary ink would be too pale
      // on it; a fixed dark grey is used there instead.
      auto* authors = new TextLabel(paper.authors().join(QStringLiteral(", ")), [](const QuorvelType& t) {
        return t.sans(12, {.colour = t.tokens().brightness == Brightness::dark ? QColor(0x46, 0x45, 0x44)
                                                                               : t.tokens().inkSecondary,
                           .height = 1.4});
      });
      authors->setAlignment(Qt::AlignHCenter);
      column->addWidget(authors);
    }
    anything = true;
  }
  const PageTints& tints = tintsFor(page);
  const QList<ReflowBlock>& blocks = page.blocks();
  for (qsizetype b = 0; b < blocks.size(); ++b) {
    const ReflowBlock& block = blocks[b];
    // The gap is small after a heading so that it stays with its text. A page with a heading and
    // two paragraphs gets gaps of 0, 6 and 20; under the title on page 1 the heading gets 20 as
    // well.
    if (anything) column->addSpacing(b > 0 && blocks[b - 1].heading ? 6 : 20);
    anything = true;
    const ReflowTextStyle style = block.heading ? phoneReaderStyle(type, 13, 1.3, 600)
                                                : phoneReaderStyle(type, _largeText ? 18 : 15, 1.7, 400);
    auto* paragraph = new ReflowParagraph(
        runsOf(block, tints, block.heading), style, tokens().accent,
        block.heading && block.align == ReflowAlign::centre ? Qt::AlignHCenter : Qt::AlignLeft);
    if (!block.heading) {
      const int pageNumber = int(number);
      // Captures the page number rather than the page, and looks the sentence up at the tap. A
      // page that has since been dropped is then ignored instead of being read through a stale
      // reference.
      paragraph->setOnSentence([this, pageNumber](int index) {
        const auto found = _pages.find(pageNumber);
        if (found == _pages.end()) return;
        for (const ReflowSentence& sentence : found->second.sentences()) {
          if (sentence.index == index) {
            selectSentence(sentence);
            return;
          }
        }
      });
    }
    // The key is the page number and the block's index in blocks(); refreshRuns uses that index to
    // find the block again.
    _paragraphs.insert({int(number), int(b)}, paragraph);
    column->addWidget(paragraph);
  }
  return card;
}

QWidget* PhoneReaderScreen::makeScanCard(int page) {
  const std::shared_ptr<ReflowDocument>& document = _slot->document();
  if (!document) return nullptr;
  return new PhoneReaderScanCard(document, page, *_reader);
}

ReflowParagraph* PhoneReaderScreen::paragraph(int page, int block) const {
  // Gives null for a page without a text card or a block that does not exist.
  return _paragraphs.value({page, block});
}

const PageTints& PhoneReaderScreen::tintsFor(const ReflowPage& page) {
  const QList<AnnotationMark>& marks = _reader->marks();
  // One cache for each marks list: the reader replaces the list on every change.
  if (!_tintMarksSet || !_tintMarks.isSharedWith(marks)) {
    _tints.clear();
    // Keeping a copy holds on to the list's shared data, so a later list cannot reuse its address
    // and pass for the same one.
    _tintMarks = marks;
    _tintMarksSet = true;
  }
  const int number = int(page.glyphs().page);
  if (const auto found = _tints.find(number); found != _tints.end()) return found->second;
  QList<ReflowMark> onPage;
  for (const AnnotationMark& mark : marks) {
    if (mark.page() == number) onPage.append(ReflowMark::of(mark, _reader->isMine(mark)));
  }
  // The reference points into the cache and ends when the cache is cleared, so it must not be kept
  // across a change of marks.
  return _tints.insert_or_assign(number, PageTints::of(page.glyphs(), onPage)).first->second;
}

// Cuts a block into styled runs without losing text: what lies outside a sentence becomes a run
// with index -1. With sentences at 2 to 20 and 21 to 50 in a text of 50, the pieces 0 to 2 and 20
// to 21 are such runs, and nothing is left at the end.
QList<ReflowRun> PhoneReaderScreen::runsOf(const ReflowBlock& block, const PageTints& tints, bool heading) {
  QList<ReflowRun> runs;
  qsizetype cursor = 0;
  const auto& palette = _reader->palettePart();
  const QuorvelType type = QuorvelType::of(this);
  for (const ReflowSentence& sentence : block.sentences) {
    if (cursor < sentence.textStart) runs.append({block.text.mid(cursor, sentence.textStart - cursor), -1});
    // Sentence indexes are compared together with the page, since an index alone could match a
    // sentence on another page.
    const bool ringed = _target && _target->sentence && _target->sentence->page == sentence.page &&
                        _target->sentence->index == sentence.index;
    bool note = false;
    for (const ReflowSpan& span : spansOf(block, sentence, tints)) {
      ReflowRun run{span.text, int(sentence.index)};
      // A highlight's own tint wins over the chosen sentence's tint; the ring is set either way,
      // so the choice still shows.
      if (span.fill) {
        run.tint = QColor::fromRgba(palette.colour(span.fill->colourKey).tint);
      } else if (ringed) {
        run.tint = kPhoneReaderRingTint;
      }
      run.ring = ringed;
      if (span.line) {
        ReflowRunStyle style;
        style.colour = QColor::fromRgba(palette.colour(span.line->colourKey).dot);
        // A line is either a strike or an underline; a kind other than "strike" is drawn as an
        // underline.
        style.strike = span.line->kind == u"strike";
        style.underline = !style.strike;
        run.style = style;
      }
      // Gathered over the whole sentence, so several commented spans still give one note glyph at
      // its end.
      if ((span.fill && span.fill->hasNote) || (span.line && span.line->hasNote)) note = true;
      runs.append(run);
    }
    if (note && !heading) {
      ReflowRunStyle glyph;
      QFont font = type.sans(14).font();
      // The icon family comes first for the glyph, with the sans family behind it for characters
      // it lacks.
      font.setFamilies({QStringLiteral("lucide"), font.family()});
      font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
      glyph.font = font;
      glyph.colour = kPhoneReaderNoteColour;
      // Carries the sentence's index, so the glyph belongs to the same sentence as the words
      // before it.
      runs.append({phoneReaderNoteText(), int(sentence.index), std::nullopt, false, glyph});
    }
    cursor = sentence.textEnd;
  }
  if (cursor < block.text.size()) runs.append({block.text.mid(cursor), -1});
  return runs;
}

// Restyles the paragraphs in place, which keeps the cards and the scroll position where a rebuild
// would lose them.
void PhoneReaderScreen::refreshRuns() {
  if (!_reader) return;
  for (const int page : std::as_const(_noText)) {
    // Image cards have no runs; repainting them is enough to pick up changed marks.
    if (QWidget* card = _cards.value(page)) card->update();
  }
  const QuorvelType type = QuorvelType::of(this);
  for (auto it = _paragraphs.cbegin(); it != _paragraphs.cend(); ++it) {
    const auto page = _pages.find(it.key().first);
    if (page == _pages.end()) continue;
    const ReflowBlock& block = page->second.blocks()[it.key().second];
    // These sizes must stay the same as in makeTextCard, or the text would change size at its
    // first refresh.
    const ReflowTextStyle style = block.heading ? phoneReaderStyle(type, 13, 1.3, 600)
                                                : phoneReaderStyle(type, _largeText ? 18 : 15, 1.7, 400);
    it.value()->update(
        runsOf(block, tintsFor(page->second), block.heading), style, tokens().accent,
        block.heading && block.align == ReflowAlign::centre ? Qt::AlignHCenter : Qt::AlignLeft);
  }
}

void PhoneReaderScreen::refreshBottom() {
  if (!_bottom || !_reader) return;
  QLayout* layout = _bottom->layout();
  // Bars are replaced from the event loop or from a tap's end: the old one
  // goes later, so a tap that cleared the target does not delete its own
  // button under it.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Hidden at once because deletion comes later; otherwise the old bar could show along with
      // the new one for a moment.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt hands over the layout item, which is separate from its widget and must be deleted
    // here.
    delete item;
  }
  _toolBar = nullptr;
  _tray = nullptr;
  if (_target) {
    // An own highlight on the target gives the tray its selected swatch and its remove button;
    // without one, neither appears.
    const std::optional<AnnotationMark> own = ownHighlight();
    std::optional<HighlightLabel> current;
    if (own) current = _reader->palettePart().colour(own->colourKey());
    SentenceTrayActions actions;
    actions.pick = [this](const QString& key) { pick(key); };
    actions.close = [this] { clearTarget(); };
    actions.comment = [this] { comment(); };
    if (own) actions.remove = [this] { remove(); };
    _tray = new SentenceTray(_reader->palettePart().palette(), current, std::move(actions));
    layout->addWidget(_tray);
  } else {
    _toolBar = new PhoneReaderToolBar(
        int(highlightsOf(*_reader).size()), commentCountOf(*_reader), [this] { openHighlights(); },
        [this] {
          if (_extras.toComments) _extras.toComments();
        },
        [this] {
          if (_extras.toSearch) _extras.toSearch();
        });
    layout->addWidget(_toolBar);
  }
}

}  // namespace quorvel
