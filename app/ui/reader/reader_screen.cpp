/*
 * Builds the tablet reading screen: header, markup toolbar and body on the left, annotation panel
 * on the right. One reader, made by the host, feeds them; its change signal refreshes the header
 * and the body, and the body switches between spinner, document and failure card by a short text
 * key. The views refer to the reader directly, so they are deleted before it is disposed. Work
 * that would delete or change the caller's own objects waits for the next turn of the event loop.
 * When the session goes, the reader is dropped and the screen is built again without it.
 */
#include "ui/reader/reader_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "features/reader/compose_draft.h"
#include "features/reader/markup_drag_recognizer.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reader_texts.h"
#include "models/paper.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/tones.h"
#include "ui/reader/annotation_panel.h"
#include "ui/reader/reader_document_view.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// One markup tool in the toolbar. The label is also the button's semantic label, by which
// `TabletMarkupToolbar::button` finds it, and it is read as Latin-1, so it must stay within that
// character set.
struct ScreenToolEntry {
  ReaderTool tool;
  const char* label;
  Icon icon;
};

// The order here is the order of the buttons from left to right.
const ScreenToolEntry kScreenTools[] = {{ReaderTool::highlight, "Highlighter", icons::highlighter},
                                        {ReaderTool::underline, "Underline", icons::underline},
                                        {ReaderTool::strike, "Strike out", icons::strikethrough},
                                        {ReaderTool::pen, "Pen", icons::penLine},
                                        {ReaderTool::eraser, "Eraser", icons::eraser}};

// A toolbar button: `size` box with radius 12, the content painted centred.
TPressable* screenToolButton(const QString& label, QSizeF size, bool selected, TPainted::Painter paint,
                             std::function<void()> onTap, bool filled = true) {
  auto* button = new TPainted(size, std::move(paint), std::move(onTap));
  // The selected fill needs both flags. Colour dots pass `filled` as false because a ring shows
  // their choice instead, but they are still marked as selected below.
  button->setLook({.fill = selected && filled ? ColourRef(&QuorvelTokens::chromeSelected) : ColourRef(),
                   .pressedFill = &QuorvelTokens::rowHover,
                   .radii = Radii::all(12)});
  button->setSemanticLabel(label);
  button->setSelected(selected);
  return button;
}

void screenPaintDot(QPainter& painter, const QRectF& box, const QColor& colour, bool ringed,
                    const QColor& ring, const QColor& gap) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = box.center();
  painter.setPen(Qt::NoPen);
  // Three discs on one centre, largest first, each covering the middle of the one before: radius
  // 16, then 12, then 10. What stays visible is a ring 4 wide, a gap 2 wide and the dot. The full
  // 32 across just fits the 34 wide button.
  if (ringed) {
    painter.setBrush(ring);
    painter.drawEllipse(centre, 10 + 2 + 4, 10 + 2 + 4);
    painter.setBrush(gap);
    painter.drawEllipse(centre, 10 + 2, 10 + 2);
  }
  painter.setBrush(colour);
  painter.drawEllipse(centre, 10, 10);
}

QWidget* screenRule(int width, int height) {
  auto* rule = new TPainted(
      QSizeF(width, height),
      [](QPainter& painter, const QRectF& box, const QuorvelTokens& t) { painter.fillRect(box, t.border); },
      {});
  rule->setFixedSize(width, height);
  // A rule is decoration and must not catch taps meant for what lies around it.
  rule->setAttribute(Qt::WA_TransparentForMouseEvents);
  return rule;
}

// Waits for the drawing's saves and says how they went. The session is read
// before the first wait only, and the messages go through the host's copies,
// so a screen that has gone still reports a failed save.
QCoro::Task<> screenSettleInk(InkSession& ink, std::function<void(const QString&, bool)> showMessage,
                              std::function<void(const QString&)> toast, QPointer<QObject> screen) {
  bool drew = false;
  std::optional<QString> failure;
  try {
    drew = co_await ink.settle();
  } catch (...) {
    // The error is kept as text and shown after the handler, so success and failure are reported
    // in one place.
    failure = apiErrorMessage(std::current_exception());
  }
  // A failure is told whether or not the screen still exists; success is told only if something
  // was drawn and the screen is there to show it. The destructor passes a null screen and no
  // toast, so from there failures alone are heard.
  if (failure) {
    if (showMessage) showMessage(*failure, true);
  } else if (drew && screen) {
    if (toast) toast(drawingSavedToast());
  }
}

}  // namespace

void chooseTool(ReaderController& reader, ReaderTool tool) {
  // Tapping the tool that is already chosen changes nothing, so it neither switches the tool off
  // nor sets it a second time.
  if (reader.toolsPart().tool() != tool) reader.toolsPart().setTool(tool);
}

// Starts the load on the next turn of the event loop, once the caller has finished building.
// `current` tells which reader the screen holds by then.
void loadReaderSoon(QObject* screen, ReaderController* reader, std::function<ReaderController*()> current) {
  const QPointer<QObject> self(screen);
  QTimer::singleShot(0, screen, [self, reader, current = std::move(current)] {
    // The screen is checked first because `current` reads from it. The plain `reader` pointer is
    // only compared here and used after it has proved to be the one still held, so a reader
    // dropped in the meantime is never touched.
    if (!self || current() != reader) return;
    startDetached(reader->load());
  });
}

// ---- Header

TabletReaderHeader::TabletReaderHeader(std::function<void()> onBack, QWidget* parent) : KitWidget(parent) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  // The bottom margin of 1 keeps the children off the border line that `paintEvent` draws along
  // the lower edge.
  row->setContentsMargins(6, 0, 12, 1);
  row->setSpacing(8);
  _back = new TIconButton(icons::arrowLeft, QStringLiteral("Back to the paper"), std::move(onBack),
                          {.size = 44, .iconSize = 18});
  _back->setSemanticLabel(QStringLiteral("Back to the paper"));
  row->addWidget(_back);
  row->addWidget(screenRule(1, 22));
  // Icon, title and author line share one widget, so `placeTitle` can decide from a single width
  // what there is room for.
  _titleArea = new QWidget;
  auto* titleRow = new QHBoxLayout(_titleArea);
  titleRow->setContentsMargins(4, 0, 0, 0);
  titleRow->setSpacing(8);
  _docIcon = new TPainted(QSizeF(16, 16),
                          [](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
                            paintIcon(painter, box, icons::fileText, 16, t.inkSecondary);
                          },
                          {});
  _docIcon->setFixedSize(16, 16);
  _docIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  titleRow->addWidget(_docIcon);
  _title = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(14, {.colour = type.tokens().ink, .weight = 600});
  });
  _title->setWrap(false);
  _title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _title->setMinimumWidth(0);
  // An ignored size hint lets a long title be cut to the room there is instead of pushing the page
  // number and the Markup button out. Title and author line share that room 3 to 2.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titleRow->addWidget(_title, 3);
  _subtitle = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.mono(11, {.colour = type.tokens().inkTertiary});
  });
  _subtitle->setWrap(false);
  _subtitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titleRow->addWidget(_subtitle, 2);
  row->addWidget(_titleArea, 1);
  _page = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.mono(11, {.colour = type.tokens().inkSecondary});
  });
  _page->setWrap(false);
  _page->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(_page);
  _markup = new TPainted(QSizeF(100, 36),
                         [this](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
                           const TTones& tones = TTones::forTokens(t);
                           painter.setRenderHint(QPainter::Antialiasing);
                           // State is read while painting, not captured when the button is made,
                           // so `showPaper` needs only to store the new values and call
                           // `update()`.
                           const bool enabled = _markup->tapEnabled();
                           painter.setPen(QPen(_markupOpen ? t.accent : t.border, 1));
                           painter.setBrush(_markupOpen ? tones.accentTint : t.surface);
                           painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
                           const QColor ink = !enabled ? t.inkFaint : _markupOpen ? tones.accentInk : t.ink;
                           paintIcon(painter, QRectF(box.left() + 14, box.top(), 16, box.height()),
                                     icons::penLine, 16, ink);
                           // The text starts 38 from the left: 14 of padding, the 16 wide icon and
                           // a gap of 8.
                           paintText(painter, box.adjusted(14 + 16 + 8, 0, 0, 0), QStringLiteral("Markup"),
                                     QuorvelType(t, true).sans(13, {.colour = ink, .weight = 600}),
                                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
                         },
                         {});
  _markup->setSemanticLabel(QStringLiteral("Markup"));
  row->addWidget(_markup);
}

// Joins only the parts that are known: authors and year with a dot between, either one alone
// without it. With neither the result is empty, and `placeTitle` then hides the label.
QString TabletReaderHeader::subtitleOf(const Paper& paper) {
  QStringList parts;
  if (!paper.authors().isEmpty()) parts << paper.shortAuthors();
  if (paper.year()) parts << QString::number(*paper.year());
  return parts.join(QStringLiteral(" · "));
}

void TabletReaderHeader::showPaper(const std::optional<Paper>& paper, qint64 page, int pageCount,
                                   bool markupOpen, std::function<void()> onMarkup) {
  _title->setText(paper ? paper->title() : QString());
  _subtitle->setText(paper ? subtitleOf(*paper) : QString());
  // A page count of 0 means no document is laid out yet; the label is hidden then, so that "P. 1 /
  // 0" never appears.
  _page->setVisible(pageCount > 0);
  _page->setText(pageCount > 0 ? QStringLiteral("P. %1 / %2").arg(page).arg(pageCount) : QString());
  _markupOpen = markupOpen;
  _markup->setSelected(markupOpen);
  // Replaced on each refresh. While the reader has no document path the function is empty, and
  // there is nothing to open.
  _markup->setOnTap(std::move(onMarkup));
  _markup->update();
  // Comes last, because whether the author line shows depends on the text set above as well as on
  // the width.
  placeTitle();
}

void TabletReaderHeader::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  placeTitle();
}

void TabletReaderHeader::placeTitle() {
  // The title area's width decides what it holds: nothing below 80, the
  // author line only from 260.
  const int width = _titleArea->width();
  // A width of 60 shows nothing, 200 shows icon and title, and 300 adds the author line if there
  // is one.
  const bool any = width >= 80;
  _docIcon->setVisible(any);
  _title->setVisible(any);
  _subtitle->setVisible(any && width >= 260 && !_subtitle->text().isEmpty());
}

void TabletReaderHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens().border);
}

// ---- Toolbar

TabletMarkupToolbar::TabletMarkupToolbar(ReaderController& reader, QWidget* parent)
    : KitWidget(parent), _reader(reader) {
  setFixedHeight(kHeight);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(10, 0, 10, 1);
  outer->setSpacing(4);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip fills the width when its buttons are few and scrolls when they are many. Without
  // this the stretch at its end would have no effect.
  scroll->setWidgetResizable(true);
  clearScrollBackground(scroll);
  enableTouchScrolling(scroll);
  _strip = new QWidget;
  _row = new QHBoxLayout(_strip);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(2);
  scroll->setWidget(_strip);
  outer->addWidget(scroll, 1);
  connect(&reader, &ReaderController::partsChanged, this, [this](quint32 flags) {
    // Other changes of the reader do not touch what the toolbar shows, so they cause no rebuild.
    if (!(flags & (ReaderController::toolChanged | ReaderController::marksChanged))) return;
    // Several changes in one turn of the event loop lead to a single rebuild. The delay also
    // matters for taps: a button's own callback changes the tool, and rebuilding at once would
    // delete that button while its callback is still running.
    if (_scheduled) return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared before the rebuild, so a change reported during it schedules another one instead
      // of being lost.
      _scheduled = false;
      rebuild();
    });
  });
  rebuild();
}

QList<TPressable*> TabletMarkupToolbar::buttons() const { return findChildren<TPressable*>(); }

// Searches the tools, the colours or pens, and the history buttons alike; null when no label
// matches. The pointer holds only until the next rebuild deletes the button.
TPressable* TabletMarkupToolbar::button(const QString& label) const {
  for (TPressable* button : buttons()) {
    if (button->semanticLabel() == label) return button;
  }
  return nullptr;
}

void TabletMarkupToolbar::rebuild() {
  // The toolbar can outlive the reader's disposal by a turn of the event loop, and its parts are
  // not read after that.
  if (_reader.disposed()) return;
  // Runs from the event loop only (never inside a button's own tap), so the
  // old buttons can go at once. Undo and Redo sit after the scrolling strip.
  while (QLayoutItem* item = _row->takeAt(0)) {
    // A layout item does not own its widget, so both are deleted. For spacings and the stretch the
    // widget is null, and deleting null does nothing.
    delete item->widget();
    delete item;
  }
  QLayout* outer = layout();
  // Item 0 is the scroll area, which stays; what follows it is the old Undo and Redo.
  while (outer->count() > 1) {
    QLayoutItem* item = outer->takeAt(1);
    delete item->widget();
    delete item;
  }
  const ReaderTool current = _reader.toolsPart().tool();
  // The buttons' callbacks hold this guarded pointer rather than the reference, and check it on
  // each tap.
  QPointer<ReaderController> reader(&_reader);
  for (const ScreenToolEntry& entry : kScreenTools) {
    const bool selected = current == entry.tool;
    const Icon icon = entry.icon;
    const ReaderTool tool = entry.tool;
    _row->addWidget(screenToolButton(
        QString::fromLatin1(entry.label), QSizeF(40, 40), selected,
        [icon, selected](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
          paintIcon(painter, box, icon, 18, selected ? TTones::forTokens(t).accentInk : t.ink);
        },
        [reader, tool] {
          if (reader) chooseTool(*reader, tool);
        }));
  }
  _row->addSpacing(8);
  _row->addWidget(screenRule(1, 24));
  _row->addSpacing(8);
  // The pen has its own inks and widths; the other tools, the eraser included, show the project's
  // palette.
  if (current == ReaderTool::pen) {
    for (const InkColour& pen : inkColours()) {
      const bool chosen = _reader.toolsPart().inkColour() == pen.hex;
      const QColor colour = QColor::fromRgba(pen.colour());
      const QString hex = pen.hex;
      _row->addWidget(screenToolButton(
          pen.label, QSizeF(34, 40), chosen,
          [colour, chosen](QPainter& painter, const QRectF& box, const QuorvelTokens& tk) {
            screenPaintDot(painter, box, colour, chosen, tk.ink, tk.surface);
          },
          [reader, hex] {
            if (reader) reader->toolsPart().setInk(hex);
          },
          false));
    }
    for (const PenWidth& width : penWidths()) {
      const bool chosen = _reader.toolsPart().inkWidth() == width.key;
      const double stroke = width.width;
      const int key = width.key;
      _row->addWidget(screenToolButton(
          width.label, QSizeF(36, 36), chosen,
          [stroke, chosen](QPainter& painter, const QRectF& box, const QuorvelTokens& tk) {
            const QPointF c = box.center();
            painter.fillRect(QRectF(c.x() - 9, c.y() - stroke / 2, 18, stroke),
                             chosen ? TTones::forTokens(tk).accentInk : tk.ink);
          },
          [reader, key] {
            if (reader) reader->toolsPart().setInkWidth(key);
          }));
    }
  } else {
    const bool eraser = current == ReaderTool::eraser;
    for (const HighlightLabel& colour : _reader.palettePart().palette()) {
      const bool chosen = _reader.toolsPart().colourKey() == colour.key;
      // With the eraser the chosen colour loses its ring, since erasing uses none, but it stays
      // marked as selected and is ringed again with the next marking tool.
      const bool ringed = chosen && !eraser;
      const QColor dot = QColor::fromRgba(colour.dot);
      const QString key = colour.key;
      _row->addWidget(screenToolButton(
          colour.name, QSizeF(34, 40), chosen,
          [dot, ringed](QPainter& painter, const QRectF& box, const QuorvelTokens& tk) {
            screenPaintDot(painter, box, dot, ringed, tk.ink, tk.surface);
          },
          [reader, key] {
            if (reader) reader->toolsPart().setColour(key);
          },
          false));
    }
  }
  // Takes up the spare width, so the buttons stay together on the left.
  _row->addStretch(1);
  MarkHistory& history = _reader.history();
  // While a step is running both buttons are off, so a second undo or redo cannot be started from
  // here before the first has ended.
  const bool canUndo = !history.undoSteps().isEmpty() && !history.running();
  const bool canRedo = !history.redoSteps().isEmpty() && !history.running();
  const auto historyButton = [&](const QString& label, const Icon& icon, bool enabled, bool undo) {
    return screenToolButton(
        label, QSizeF(40, 40), false,
        [icon, enabled](QPainter& painter, const QRectF& box, const QuorvelTokens& tk) {
          paintIcon(painter, box, icon, 18, enabled ? tk.ink : tk.inkFaint);
        },
        enabled ? std::function<void()>([reader, undo] {
          if (!reader) return;
          startDetached(undo ? reader->undo() : reader->redo());
        })
                : std::function<void()>());
  };
  outer->addWidget(historyButton(QStringLiteral("Undo"), icons::undo2, canUndo, true));
  outer->addWidget(historyButton(QStringLiteral("Redo"), icons::redo2, canRedo, false));
}

void TabletMarkupToolbar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
  painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens().border);
}

// ---- Screen

ReaderScreen::ReaderScreen(ReaderScreenHost host, mobile::ReaderRoute route, QWidget* parent)
    : KitWidget(parent),
      _host(std::move(host)),
      _route(std::move(route)),
      _draft(new ComposeDraftSlot(this)) {
  // Without a maker, or when it returns null, there is no reader, and `build` shows the no-project
  // card.
  if (_host.makeReader) _reader = _host.makeReader();
  // The focus is set before the views exist, so they start with it. Turning to the mark's page has
  // to wait for the load and happens in `onReader`.
  if (_reader && _route.anchor) _reader->selectionPart().focusMark(_route.anchor);
  if (_host.session) {
    // A replaced project takes its session with it, and the reader must go
    // first. The session cuts every connection of its own when it is
    // disposed, so a small object of its own tells when it is deleted.
    _sessionWatch = new QObject(_host.session.data());
    // The reader goes at once, inside the signal, while only the rebuild is put off. With the
    // screen as context, both the connection and the timer end with it.
    connect(_sessionWatch.data(), &QObject::destroyed, this, [this] {
      dropReader();
      // The session often goes with the whole shell: the screen is made
      // again only once the event loop is back, and not at all when it goes
      // too.
      QTimer::singleShot(0, this, [this] { build(); });
    });
  }
  build();
}

ReaderScreen::~ReaderScreen() {
  // Deleting the watch sends its `destroyed` signal, so with a session the constructor's handler
  // runs here and `dropReader` does its work first. The steps below then meet null pointers;
  // without a session they do the work themselves. The rebuild it queues dies with the screen.
  delete _sessionWatch.data();
  // The views that read the reader go before it.
  delete _panel;
  delete _document;
  delete _toolbar;
  _panel = nullptr;
  _document = nullptr;
  _toolbar = nullptr;
  _surface.dispose();
  // Strokes not yet saved are still seen through after the screen has gone.
  if (_ink.count() > 0) startDetached(screenSettleInk(_ink, _host.showMessage, {}, nullptr));
  if (_reader) _reader->dispose();
}

// Leaves the screen without a reader. The order counts: the views hold references to the reader,
// so they go first, and the draft made from it is emptied before the reader is disposed.
void ReaderScreen::dropReader() {
  delete _panel;
  delete _document;
  delete _toolbar;
  _panel = nullptr;
  _document = nullptr;
  _toolbar = nullptr;
  _markupOpen = false;
  _draft->set(std::nullopt);
  if (_reader) {
    _reader->dispose();
    _reader.reset();
  }
}

void ReaderScreen::build() {
  if (QLayout* old = layout()) {
    while (QLayoutItem* item = old->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    delete old;
  }
  // `refreshHeader` and `refreshBody` return early on these nulls, so a signal that arrives before
  // the new widgets exist does no harm. The empty key makes the next `refreshBody` fill the new
  // body.
  _header = nullptr;
  _body = nullptr;
  _bodyShown.clear();
  if (!_reader) {
    auto* column = new QVBoxLayout(this);
    column->addWidget(new TNoProject, 1);
    return;
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Kept as a member because `openMarkup` later inserts the toolbar into it, at index 1 between
  // header and body.
  _left = new QVBoxLayout;
  _left->setSpacing(0);
  _header = new TabletReaderHeader([this] {
    if (_host.back) _host.back();
  });
  _left->addWidget(_header);
  _body = new QWidget;
  _body->setAutoFillBackground(true);
  QPalette palette = _body->palette();
  palette.setColor(QPalette::Window, tokens().readerBackdrop);
  _body->setPalette(palette);
  _bodyLayout = new QVBoxLayout(_body);
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  _left->addWidget(_body, 1);
  row->addLayout(_left, 1);

  AnnotationPanelActions actions;
  actions.newNote = [this] { newNote(); };
  actions.select = [this](const AnnotationMark& mark) { select(mark); };
  actions.showError = [this](const QString& text) {
    if (_host.showMessage) _host.showMessage(text, true);
  };
  actions.notice = [this](const QString& text) {
    if (_host.showMessage) _host.showMessage(text, false);
  };
  actions.toast = [this](const QString& text) {
    if (_host.toast) _host.toast(text);
  };
  // The clock is dereferenced without a check, so a host that supplies a reader must supply a
  // clock too. The panel keeps to the screen's own draft slot, which is how `newNote` and
  // `selectionNote` reach it.
  _panel = new AnnotationPanel(*_reader, *_draft, *_host.clock, std::move(actions));
  row->addWidget(_panel);

  // A unique connection keeps a second build from doubling the calls. It works because the slots
  // are member functions; Qt cannot compare lambdas this way.
  connect(_reader.get(), &ChangeNotifier::changed, this, &ReaderScreen::onReader, Qt::UniqueConnection);
  connect(&_surface, &ChangeNotifier::changed, this, &ReaderScreen::refreshHeader, Qt::UniqueConnection);
  // The signals tell of changes only, so the first state is filled in by hand before the load is
  // asked for.
  refreshHeader();
  refreshBody();
  ensureLoaded();
}

void ReaderScreen::ensureLoaded() {
  // The automatic load happens once per screen; later loads come from `retry`.
  if (_loadStarted || !_reader) return;
  _loadStarted = true;
  loadReaderSoon(this, _reader.get(), [this] { return _reader.get(); });
}

void ReaderScreen::onReader() {
  if (!_reader) return;
  refreshHeader();
  refreshBody();
  // The mark named by the route can be found only once the load is over. If it is missing then,
  // the flag stays unset and the next change of the reader looks again; once found, it is never
  // jumped to a second time.
  if (!_reader->loading() && !_anchorHandled && _route.anchor) {
    if (const auto mark = markById(*_reader, _route.anchor)) {
      _anchorHandled = true;
      QPointer<ReaderScreen> self(this);
      // A copy, since the reader's marks may change before the timer fires.
      const AnnotationMark found = *mark;
      // `select` changes the reader's focus, so it is put off rather than run inside the reader's
      // own change signal. Screen and reader are checked again because either may have gone by
      // then.
      QTimer::singleShot(0, this, [self, found] {
        if (self && self->_reader) self->select(found);
      });
    }
  }
}

void ReaderScreen::refreshHeader() {
  if (!_header || !_reader) return;
  std::function<void()> onMarkup;
  if (_reader->documentPath()) {
    onMarkup = [this] {
      // Read at the time of the tap, so one callback serves both to open and to close.
      if (_markupOpen) {
        closeMarkup();
      } else {
        openMarkup();
      }
    };
  }
  // The page comes from the reader and the page count from the surface, which is why `build`
  // connects the signals of both to this method.
  _header->showPaper(_reader->paper(), _reader->viewPart().page(), _surface.pageCount(), _markupOpen,
                     std::move(onMarkup));
}

void ReaderScreen::refreshBody() {
  if (!_body || !_reader) return;
  QString shown;
  // The spinner is for a load with nothing to show yet. When a document path is already known, the
  // pages stay up during a reload.
  if (_reader->loading() && !_reader->documentPath()) {
    shown = QStringLiteral("loading");
  } else if (_reader->documentPath() && !_surfaceFailure) {
    shown = QStringLiteral("document:") + *_reader->documentPath();
  } else {
    shown = QStringLiteral("failed");
  }
  // The reader reports many changes, such as a new focus; without this check each would throw away
  // the document view and the reading position with it.
  if (shown == _bodyShown) return;
  _bodyShown = shown;
  delete _bodyContent;
  _bodyContent = nullptr;
  // Both point into the content just deleted, so they are cleared along with it.
  _document = nullptr;
  _failureCard = nullptr;
  if (shown == u"loading") {
    auto* holder = new QWidget;
    auto* centre = new QVBoxLayout(holder);
    centre->addWidget(new DSpinner(22, 2), 0, Qt::AlignCenter);
    _bodyContent = holder;
  } else if (shown.startsWith(u"document:")) {
    ReaderDocumentOptions options;
    options.form = mobile::FormFactor::tablet;
    // A tapped mark is already in sight, so it is only focused; `select`, used by the panel, also
    // turns to its page.
    options.onOpenMark = [this](const AnnotationMark& mark) {
      if (_reader) _reader->selectionPart().focusMark(mark.id());
    };
    options.onNote = [this] { selectionNote(); };
    options.onFail = [this](const QString& message) {
      _surfaceFailure = message;
      // The report comes from inside the document view, which `refreshBody` is about to delete, so
      // the change waits until that call has returned.
      QTimer::singleShot(0, this, [this] { refreshBody(); });
    };
    options.showMessage = _host.showMessage;
    options.copyText = _host.copyText;
    options.initialPage = _route.page.value_or(1);
    _document = new ReaderDocumentView(*_reader, _surface, _ink, std::move(options));
    _bodyContent = _document;
  } else {
    auto* holder = new QWidget;
    auto* centre = new QVBoxLayout(holder);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    buttonRow->addWidget(new TButton(QStringLiteral("Read the summary"),
                                     [this] {
                                       if (_host.back) _host.back();
                                     },
                                     {.variant = TButtonVariant::outline, .height = 44}));
    buttonRow->addWidget(new TButton(QStringLiteral("Retry"), [this] { retry(); }, {.height = 44}));
    auto* card =
        new TEmpty(icons::fileX, kLoadFailed, _reader->online() ? kSummaryOnline : kSummaryOffline, buttons);
    card->setMaximumWidth(420);
    _failureCard = card;
    centre->addWidget(card, 0, Qt::AlignCenter);
    _bodyContent = holder;
  }
  _bodyLayout->addWidget(_bodyContent);
}

void ReaderScreen::openMarkup() {
  if (!_reader) return;
  // Without the right to annotate the toolbar never opens; the reason is shown as a plain message,
  // not as an error.
  if (!_reader->rights().canAnnotate) {
    if (_host.showMessage) _host.showMessage(readOnlyReason(), false);
    return;
  }
  // The selection lives in two places, the reader's selected text and the highlight on the pages,
  // and both must go.
  _reader->selectionPart().clearSelection();
  _surface.clearSelection();
  _markupOpen = true;
  // The tool is set before the toolbar is made, so its first build already shows the right button
  // and the matching colours or pens.
  chooseTool(*_reader, _lastMarkupTool);
  if (!_toolbar) {
    _toolbar = new TabletMarkupToolbar(*_reader);
    _left->insertWidget(1, _toolbar);
  }
  refreshHeader();
}

void ReaderScreen::closeMarkup() {
  if (!_reader) return;
  const ReaderTool tool = _reader->toolsPart().tool();
  // Remembered for the next opening: closing with the pen brings the pen back. The select tool is
  // not a markup tool and so never replaces the remembered one.
  if (isMarkupTool(tool)) _lastMarkupTool = tool;
  if (tool != ReaderTool::select) _reader->toolsPart().setTool(ReaderTool::select);
  _markupOpen = false;
  // Can be deleted directly, because the tap that leads here comes from the header and not from
  // one of the toolbar's buttons.
  delete _toolbar;
  _toolbar = nullptr;
  refreshHeader();
  // Closing is the moment to report on the drawing: the strokes' saves are awaited, then the toast
  // or the error follows.
  startDetached(settleInk());
}

QCoro::Task<> ReaderScreen::settleInk() {
  co_await screenSettleInk(_ink, _host.showMessage, _host.toast, this);
}

void ReaderScreen::newNote() {
  if (!_reader) return;
  if (!_reader->rights().canAnnotate) {
    if (_host.showMessage) _host.showMessage(readOnlyReason(), false);
    return;
  }
  // With text selected the note belongs to that text, and the highlight on the pages is cleared
  // once it has been taken over. Otherwise the note belongs to the page being read.
  if (_reader->selectionPart().hasSelection()) {
    _reader->selectionPart().startNote();
    _surface.clearSelection();
  } else {
    _reader->selectionPart().startPageNote(_reader->viewPart().page());
  }
  // The draft opens only if a note is really pending, so a start that gave none leaves the panel
  // as it was.
  if (_reader->selectionPart().pendingNote()) _draft->set(ComposeDraft::pending(*_reader));
}

// The document view has started the note by the time it calls this, so all that is left is to put
// it into the panel's draft.
void ReaderScreen::selectionNote() {
  if (_reader && _reader->selectionPart().pendingNote()) _draft->set(ComposeDraft::pending(*_reader));
}

void ReaderScreen::select(const AnnotationMark& mark) {
  if (!_reader) return;
  _reader->selectionPart().focusMark(mark.id());
  _surface.goToPage(int(mark.page()));
}

void ReaderScreen::retry() {
  if (!_reader) return;
  // A failure kept from the surface would hold the body on the failure card even with a path at
  // hand.
  _surfaceFailure.reset();
  _bodyShown.clear();
  refreshBody();
  startDetached(retryRun());
}

QCoro::Task<> ReaderScreen::retryRun() {
  const OwnerGuard guard(this);
  ReaderController* reader = _reader.get();
  co_await reader->load();
  // The screen may have been closed during the load, so nothing of it is touched until the guard
  // says it is still there.
  if (!guard.alive()) co_return;
  refreshBody();
}

}  // namespace quorvel

#include "moc_reader_screen.cpp"
