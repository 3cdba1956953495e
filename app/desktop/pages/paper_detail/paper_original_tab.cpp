/*
 * Shows a paper's PDF under a page toolbar and a find bar, and marks the words of the passage a
 * find has reached. loadDocument fetches the bytes and gives them to the viewer, whose
 * documentReady signal leads to onReady, where the page count, the zoom and a waiting find result
 * are taken up. Typing goes to the find controller; its changed signal leads to onFind, which
 * moves to the hit's page and starts light to fill the _highlight that the page overlays paint.
 * refresh copies _current, _pageCount and _findOpen to the controls, and two generation counters
 * let late coroutine results be dropped.
 */
#include "desktop/pages/paper_detail/paper_original_tab.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <QCoroTask>

#include <algorithm>
#include <utility>

#include "data/async/owner_guard.h"
#include "data/pdf/pdf_document.h"
#include "data/store/background_task.h"
#include "design/icons.h"
#include "design/plain_text.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/paper/paper_find_controller.h"
#include "models/pdf/passage_locator.h"
#include "models/pdf/text_anchor.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/pdf/pdf_document_view.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The find colours are fixed, so a passage reads the same on every paper.
const QColor kFindYellow(0xF2, 0xD2, 0x64);
// Used only behind the snippet's marked words in a dark theme; marks on the page keep the light
// yellow in both themes.
const QColor kFindYellowDark(0x8B, 0x72, 0x2C);
// An alpha of 0xB3 is 179 of 255, about 70% opaque, so the printed words still show through the
// mark.
QColor pageHighlight() {
  QColor colour = kFindYellow;
  colour.setAlpha(0xB3);
  return colour;
}

// A widget without a theme counts as light.
bool darkTheme(const QWidget* widget) {
  const QuorvelTheme* theme = QuorvelTheme::of(widget);
  return theme != nullptr && theme->colourScheme.brightness == Brightness::dark;
}

// A rounded box with a border around one row or column of controls.
class FramedBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QuorvelTokens& t = QuorvelTokens::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(t.border, 1));
    painter.setBrush(t.surface);
    // The one pixel pen is centred on the path, so the half pixel inset keeps the border whole
    // inside the widget: a 200 by 40 bar is outlined from 0.5 to 199.5 and from 0.5 to 39.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// The marked words of the current passage over one page; it takes no input
// and repaints only when the highlight changes.
class HighlightOverlay : public QWidget {
 public:
  HighlightOverlay(QWidget* parent, PageFrame frame, const FindHighlight& highlight)
      : QWidget(parent), _frame(frame), _highlight(highlight) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt fills in no background before painting, so the page stays visible around the marks.
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&highlight, &FindHighlight::changed, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& value = _highlight.value();
    // The overlays share one highlight and are told of each change, so an overlay on another page
    // has to drop out here or it would draw the boxes at the same place on its own page.
    if (!value || value->page != _frame.page()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pageHighlight());
    for (const Box& box : value->boxes) painter.drawRoundedRect(_frame.toPixels(box), 2, 2);
  }

 private:
  PageFrame _frame;
  // Read at paint time rather than copied, so the highlight object must outlive the painting of
  // the overlay.
  const FindHighlight& _highlight;
};

// The glyphs are worked out once and used for each range found. One range can give several
// rectangles, so the list may be longer than the number of matches. The boxes stay in page
// coordinates; the overlay turns them into pixels when it paints, so a zoom doesn't make them
// stale.
QList<Box> termBoxes(const PdfPageText& text, const QStringList& terms) {
  QList<Box> boxes;
  const PageGlyphs glyphs = pageGlyphs(text);
  for (const TextRange& range : locateTerms(text.text, terms)) {
    for (const PageRect& rect : markForRange(glyphs, range.start, range.end).rects) boxes.append(rect.box);
  }
  return boxes;
}

}  // namespace

// ---- Texts -----------------------------------------------------------------------------

QString originalPageLabel(int current, int pageCount) {
  return QStringLiteral("Page %1 of %2")
      .arg(current)
      .arg(pageCount < 1 ? QStringLiteral("\u2026") : QString::number(pageCount));
}

// While the count is unknown the page passes through unchanged, which keeps a page asked for
// before the document opens; std::clamp also needs a lower bound no greater than the upper one.
// With 12 pages, 15 becomes 12 and 0 becomes 1.
int clampOriginalPage(int page, int pageCount) {
  if (pageCount < 1) return page;
  return std::clamp(page, 1, pageCount);
}

// The order of the tests matters when there are no hits: a blank field wins over a failure, and
// the connection is looked at only after a failure.
QString originalFindStatus(const OriginalFindState& s) {
  if (s.hits == 0) {
    if (s.fieldText.trimmed().isEmpty()) return QStringLiteral("Type to search");
    if (!s.failed) return QStringLiteral("No passages");
    return s.online ? QStringLiteral("The search failed. Try again.")
                    : QStringLiteral("Find needs a connection");
  }
  // The index counts from 0 and the text from 1: index 1 with 5 hits and 3 occurrences reads
  // "Passage 2 of 5 · 3 occurrences". With an occurrence count below 1 the second half is left
  // out.
  QString text = QStringLiteral("Passage %1 of %2").arg(s.index + 1).arg(s.hits);
  if (s.occurrences >= 1) {
    text += QStringLiteral(" \u00B7 %1 %2")
                .arg(s.occurrences)
                .arg(s.occurrences == 1 ? QStringLiteral("occurrence") : QStringLiteral("occurrences"));
  }
  return text;
}

QString originalHitPlace(const PaperFindHit& hit) {
  QString place = hit.page ? QStringLiteral("P. ") + QString::number(*hit.page) : QStringLiteral("RECORD");
  // A section that is set but empty adds no dot. A hit without a page can still have a section, as
  // in "RECORD · ABSTRACT".
  if (hit.section && !hit.section->isEmpty()) place += QStringLiteral(" \u00B7 ") + hit.section->toUpper();
  return place;
}

QList<SnippetRun> snippetRuns(const PaperFindHit& hit) {
  // Marks count code points while QString counts UTF-16 units, where one emoji takes two. Cutting
  // the QString directly would shift the marks after such a character.
  const QList<uint> points = hit.snippet.toUcs4();
  const auto length = static_cast<qint64>(points.size());
  const auto text = [&](qint64 from, qint64 to) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + from,
                             static_cast<qsizetype>(to - from));
  };
  QList<std::pair<qint64, qint64>> marks;
  for (const QList<qint64>& mark : hit.marks) {
    // An entry with fewer than two numbers is ignored. In a snippet of 16 code points, a mark from
    // 12 to 40 is cut to 12 to 16, and one from 20 to 30 becomes 16 to 16, which the loop below
    // skips as empty.
    if (mark.size() >= 2)
      marks.append({std::clamp<qint64>(mark[0], 0, length), std::clamp<qint64>(mark[1], 0, length)});
  }
  // The loop below moves only forward, so it needs the marks by start. Of two non-empty marks with
  // the same start, the one listed first is kept.
  std::stable_sort(marks.begin(), marks.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<SnippetRun> runs;
  qint64 cursor = 0;
  for (const auto& [start, end] : marks) {
    // An overlapping mark is dropped whole, not trimmed. For "deep neural nets" with marks 5 to 11
    // and 7 to 16, the runs are "deep ", the marked "neural" and " nets"; the second mark starts
    // before the cursor at 11 and is passed over.
    if (start < cursor || end <= start) continue;
    if (start > cursor) runs.append({text(cursor, start), false});
    runs.append({text(start, end), true});
    cursor = end;
  }
  if (cursor < length) runs.append({text(cursor, length), false});
  return runs;
}

// ---- The tab ---------------------------------------------------------------------------

PaperOriginalTab::PaperOriginalTab(LibraryApi& api, Clock& clock, PaperOriginalTabInput input,
                                   PaperOriginalTabHooks hooks, QWidget* parent)
    : QWidget(parent), _api(api), _input(std::move(input)), _hooks(std::move(hooks)) {
  setObjectName(QStringLiteral("paper-original-tab"));
  // A route page below 1 becomes 1 here. The upper bound isn't known yet and is applied in
  // onReady.
  _current = std::max(1, _input.page.value_or(1));
  // With no online hook the tab counts as online; the other places that ask follow the same rule.
  const auto online = [this] { return !_hooks.online || _hooks.online(); };
  _find = new PaperFindController(
      _api, clock, _input.projectId, _input.paperId, online, [this] { return localPages(); }, this);
  connect(_find, &ChangeNotifier::changed, this, &PaperOriginalTab::onFind);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QVBoxLayout;
  // Aligned with the header and the tab bar above it.
  const int inset = paneSpacing(QuorvelTokens::of(this).density).horizontal;
  top->setContentsMargins(inset, 12, inset, 10);
  top->setSpacing(10);
  auto* toolbar = new FramedBar(this);
  buildToolbar(toolbar);
  top->addWidget(toolbar);
  _findBar = new FramedBar(this);
  _findBar->setObjectName(QStringLiteral("original-find-bar"));
  buildFindBar(_findBar);
  _findBar->hide();
  top->addWidget(_findBar);
  column->addLayout(top);

  auto* viewerArea = new QWidget(this);
  _viewerStack = new QStackedLayout(viewerArea);
  _loadingView = new QWidget(viewerArea);
  auto* loadingColumn = new QVBoxLayout(_loadingView);
  loadingColumn->addWidget(new DSpinner(18, 2, {}, {}, _loadingView), 0, Qt::AlignCenter);
  _viewerStack->addWidget(_loadingView);

  _failureView = new QWidget(viewerArea);
  auto* failureColumn = new QVBoxLayout(_failureView);
  failureColumn->setContentsMargins(26, 26, 26, 26);
  auto* message = new QWidget(_failureView);
  auto* messageRow = new QHBoxLayout(message);
  messageRow->setContentsMargins(0, 0, 0, 0);
  messageRow->setSpacing(8);
  _failureText = new TextLabel({}, {}, message);
  _failureText->setWrap(true);
  messageRow->addWidget(_failureText, 1);
  auto* retry = new DLink(
      QStringLiteral("Retry"),
      [this] {
        if (_hooks.forgetLoad) _hooks.forgetLoad();
        startDetached(loadDocument());
      },
      message);
  retry->setColour(&QuorvelTokens::danger);
  retry->setFontSize(12.5);
  retry->setFontWeight(QFont::DemiBold);
  messageRow->addWidget(retry);
  failureColumn->addWidget(new DBanner(message, true, icons::triangleAlert, nullptr, _failureView), 0,
                           Qt::AlignTop | Qt::AlignHCenter);
  failureColumn->addStretch(1);
  _viewerStack->addWidget(_failureView);

  _viewer = new PdfDocumentView(viewerArea);
  _viewer->setAccessibleName(QStringLiteral("Paper PDF"));
  _viewer->setOverlayFactory([this](QWidget* viewport, const QRectF&, const PageFrame& frame) -> QWidget* {
    return new HighlightOverlay(viewport, frame, _highlight);
  });
  connect(_viewer, &PdfDocumentView::documentReady, this, &PaperOriginalTab::onReady);
  connect(_viewer, &PdfDocumentView::zoomChanged, this, [this] {
    // A zoom change that fitWidth didn't cause ends the fitting for the life of the tab, since
    // _fitWidth is never set back to true.
    if (!_fitting) _fitWidth = false;
  });
  _viewer->viewport()->installEventFilter(this);
  connect(_viewer, &PdfDocumentView::pageChanged, this, [this](int page) {
    // goTo sets _current before it moves the viewer, so the viewer's report of that same page
    // stops here. When the user scrolls, only _current and the controls follow; calling goTo
    // instead would move the view under the user.
    if (page == _current) return;
    _current = page;
    refresh();
  });
  _viewerStack->addWidget(_viewer);
  column->addWidget(viewerArea, 1);

  // This comes after the widgets are built because openFind and refresh write to them. The
  // document isn't open yet, so localPages has nothing to give to this first search.
  if (_input.findText) openFind(*_input.findText);
  refresh();
  startDetached(loadDocument());
}

PaperOriginalTab::~PaperOriginalTab() {
  // Cut before dispose so that a last signal can't run onFind on a tab being destroyed. The
  // controller is a child of the tab and is deleted later by the QWidget base, when the tab's own
  // members are already gone.
  disconnect(_find, nullptr, this, nullptr);
  _find->dispose();
}

// The two page buttons start with empty actions; refresh gives them real ones according to the
// current page and the page count.
void PaperOriginalTab::buildToolbar(QWidget* bar) {
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 6, 6, 6);
  row->setSpacing(2);
  _previous = new DIconButton(icons::chevronLeft, QStringLiteral("Previous page"), {}, bar);
  _previous->setAccessibleName(QStringLiteral("Previous page"));
  _previous->setButtonSize(32);
  _previous->setIconSize(16);
  row->addWidget(_previous);
  _pageLabel = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(13); }, bar);
  _pageLabel->setAlignment(Qt::AlignCenter);
  _pageLabel->setMinimumWidth(104);
  row->addWidget(_pageLabel);
  _next = new DIconButton(icons::chevronRight, QStringLiteral("Next page"), {}, bar);
  _next->setAccessibleName(QStringLiteral("Next page"));
  _next->setButtonSize(32);
  _next->setIconSize(16);
  row->addWidget(_next);
  row->addStretch(1);
  _findToggle = new DIconButton(
      icons::search, QStringLiteral("Find in this paper"), [this] { toggleFind(); }, bar);
  _findToggle->setAccessibleName(QStringLiteral("Find in this paper"));
  _findToggle->setButtonSize(32);
  _findToggle->setIconSize(16);
  row->addWidget(_findToggle);
  row->addSpacing(6);
  auto* read = new DButton(
      QStringLiteral("Read and annotate"),
      [this] {
        // _current is read at the click, so the reader opens at the page shown then.
        if (_hooks.read) _hooks.read(_current);
      },
      bar);
  read->setAccessibleName(QStringLiteral("Read and annotate"));
  read->setVariant(DButtonVariant::secondary);
  read->setHeight(32);
  read->setIcon(icons::bookOpen);
  read->setIconSize(14);
  row->addWidget(read);
}

void PaperOriginalTab::buildFindBar(QWidget* bar) {
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(10, 8, 10, 10);
  column->setSpacing(0);

  auto* fieldRow = new QHBoxLayout;
  fieldRow->setSpacing(6);
  DTextField::Options options;
  options.hint = QStringLiteral("Find a word or \u201Ca phrase\u201D");
  options.height = 28;
  options.mono = true;
  options.fontSize = 12;
  options.icon = icons::search;
  options.semanticLabel = QStringLiteral("Find in this paper");
  _field = new DTextField(options, bar);
  _field->setAccessibleName(QStringLiteral("Find in this paper"));
  // Results don't come back through this call but through the controller's changed signal, which
  // runs onFind.
  _field->setOnChanged([this](const QString& text) { _find->search(text); });
  _field->setOnSubmitted([this](const QString&) {
    step(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) ? -1 : 1);
    _field->setFocus();
  });
  // Escape in the field clears the find; the field keeps every other key.
  _field->editor()->installEventFilter(this);
  fieldRow->addWidget(_field, 1);
  _previousMatch = new DIconButton(icons::chevronUp, QStringLiteral("Previous match"), {}, bar);
  _previousMatch->setAccessibleName(QStringLiteral("Previous match"));
  _nextMatch = new DIconButton(icons::chevronDown, QStringLiteral("Next match"), {}, bar);
  _nextMatch->setAccessibleName(QStringLiteral("Next match"));
  for (DIconButton* button : {_previousMatch, _nextMatch}) {
    button->setButtonSize(26);
    button->setIconSize(14);
    fieldRow->addWidget(button);
  }
  auto* clearButton = new DButton(
      QStringLiteral("Clear"), [this] { clear(); }, bar);
  clearButton->setVariant(DButtonVariant::secondary);
  clearButton->setHeight(26);
  clearButton->setIcon(icons::x);
  clearButton->setIconSize(14);
  clearButton->setTooltip(QStringLiteral("Clear highlights"));
  fieldRow->addWidget(clearButton);
  column->addLayout(fieldRow);
  column->addSpacing(9);

  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(4);
  _spinner = new DSpinner(13, 2, {}, {}, bar);
  statusRow->addWidget(_spinner);
  _status = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(12, {.weight = QFont::Medium}); }, bar);
  statusRow->addWidget(_status);
  _chips = new QWidget(bar);
  auto* chipRow = new QHBoxLayout(_chips);
  chipRow->setContentsMargins(8, 0, 0, 0);
  chipRow->setSpacing(4);
  statusRow->addWidget(_chips);
  statusRow->addStretch(1);
  column->addLayout(statusRow);

  _hitRow = new QWidget(bar);
  auto* hitRow = new QHBoxLayout(_hitRow);
  hitRow->setContentsMargins(0, 8, 0, 0);
  hitRow->setSpacing(11);
  _hitPlace = new TextLabel(
      {},
      [](const QuorvelType& t) {
        return t.mono(10, {.colour = t.tokens().inkTertiary, .letterSpacing = 0.04});
      },
      _hitRow);
  hitRow->addWidget(_hitPlace, 0, Qt::AlignTop);
  _snippet = plainLabel({}, _hitRow);
  _snippet->setObjectName(QStringLiteral("original-find-snippet"));
  _snippet->setWordWrap(true);
  _snippet->setTextFormat(Qt::RichText);
  _snippet->setTextInteractionFlags(Qt::TextSelectableByMouse);
  hitRow->addWidget(_snippet, 1);
  column->addWidget(_hitRow);
}

void PaperOriginalTab::setInput(PaperOriginalTabInput input) {
  // The old input is kept so that only differences act. If page 5 is given, the user scrolls to 8
  // and the same input comes again, the tab stays on 8. An input without a page is stored too, so
  // page 5 after it counts as new and moves the view.
  const PaperOriginalTabInput previous = std::exchange(_input, std::move(input));
  if (_input.page && _input.page != previous.page) goTo(*_input.page);
  if (_input.findText && _input.findText != previous.findText) openFind(*_input.findText);
}

QCoro::Task<> PaperOriginalTab::loadDocument() {
  // Raised before the guard is made, so the guard belongs to this load and a later Retry outdates
  // it.
  ++_loadGeneration;
  const OwnerGuard guard(this, _loadGeneration);
  _document.reset();
  _pageCount = 0;
  _viewerStack->setCurrentWidget(_loadingView);
  std::optional<QByteArray> bytes;
  // Calling an empty std::function throws, hence the test. A missing hook, a failed result and a
  // result without bytes all leave bytes empty and end in the failure view.
  if (_hooks.loadDocument) {
    auto loaded = co_await awaitFor(guard, _hooks.loadDocument());
    // This load no longer counts, so it must leave the views as they are.
    if (!loaded) co_return;
    if (loaded->ok()) bytes = std::move(loaded->value());
  }
  if (!bytes) {
    const bool online = !_hooks.online || _hooks.online();
    _failureText->setText(
        online ? QStringLiteral("The PDF couldn\u2019t load. The saved summary is still readable.")
               : QStringLiteral("This PDF isn\u2019t kept on this computer. Keep it offline next "
                                "time you\u2019re connected."));
    _viewerStack->setCurrentWidget(_failureView);
    refresh();
    co_return;
  }
  _viewerStack->setCurrentWidget(_viewer);
  // A local of the coroutine, so the bytes stay alive until openBytes has finished.
  const QByteArray opened = std::move(*bytes);
  co_await _viewer->openBytes(opened, _current);
}

void PaperOriginalTab::onReady() {
  _document = _viewer->document();
  if (!_document) return;
  _pageCount = _document->pageCount();
  // The page asked for may lie past the end: 15 in a document of 12 pages becomes 12.
  _current = std::min(_current, _pageCount);
  fitWidth();
  refresh();
  const bool online = !_hooks.online || _hooks.online();
  // A find that ran offline before the pages could be read runs again on them.
  if (_find->failed() && !online && !_field->text().trimmed().isEmpty()) _find->search(_field->text());
  // A hit that arrived before the document opened could not be lit then, because light returns at
  // once without a document, so it is shown now. It goes before the route's page.
  const auto hit = _find->hit();
  if (hit && hit->page) {
    goTo(static_cast<int>(*hit->page));
    startDetached(light(*hit, static_cast<int>(*hit->page)));
  } else if (_input.page) {
    goTo(_current);
  }
}

void PaperOriginalTab::goTo(int page) {
  page = clampOriginalPage(page, _pageCount);
  // Recorded even when the viewer isn't ready; loadDocument passes _current to openBytes, so the
  // move is made on opening.
  _current = page;
  refresh();
  if (_viewer->ready()) _viewer->goToPage(page);
}

void PaperOriginalTab::onFind() {
  const auto hit = _find->hit();
  if (!hit) {
    _shownHit.reset();
    _highlight.set(std::nullopt);
  } else if (!_shownHit || !(*_shownHit == *hit)) {
    // Reached only for a hit that differs from the one shown. The controller also signals other
    // changes, and without that test each of them would pull a user who had scrolled away back to
    // the hit's page.
    _shownHit = hit;
    ++_shownGeneration;
    // The old marks go at once, since the new boxes take time. A hit without a page gets no marks
    // and leaves the current page alone.
    _highlight.set(std::nullopt);
    if (hit->page) {
      goTo(static_cast<int>(*hit->page));
      startDetached(light(*hit, static_cast<int>(*hit->page)));
    }
  }
  refreshFindBar();
}

// The hit is taken by value because the coroutine can outlive the caller's copy. The guard is tied
// to _shownGeneration, so boxes that arrive after a newer hit, a closed bar or a clear are thrown
// away.
QCoro::Task<> PaperOriginalTab::light(PaperFindHit hit, int page) {
  const OwnerGuard guard(this, _shownGeneration);
  const QStringList terms = hit.terms();
  const std::shared_ptr<const PdfDocument> document = _document;
  // The page here is the hit's own, not the clamped one: for a hit on page 14 of a 12 page
  // document, goTo shows page 12 and nothing is marked.
  if (!document || terms.isEmpty() || page < 1 || page > document->pageCount()) co_return;
  // The page's text and the boxes of its terms are worked out off the event loop.
  QCoro::Task<QList<Box>> locating = runInBackground([document, page, terms] {
    // A page whose text can't be read gives an empty list, so the find still works and just has no
    // marks.
    try {
      return termBoxes(document->pageText(page), terms);
    } catch (...) {
      return QList<Box>();
    }
  });
  const QList<Box> boxes = co_await std::move(locating);
  if (!guard) co_return;
  _highlight.set(FindHighlight::Value{page, boxes});
}

// No list at all means that no document is open, which differs from a list of empty pages. The
// shared pointer keeps the document alive if a new load resets _document meanwhile, and no member
// is used after the wait.
QCoro::Task<std::optional<QStringList>> PaperOriginalTab::localPages() {
  const std::shared_ptr<const PdfDocument> document = _document;
  if (!document) co_return std::nullopt;
  QCoro::Task<QStringList> reading = runInBackground([document] {
    QStringList pages;
    for (int page = 1; page <= document->pageCount(); ++page) pages.append(document->pageText(page).text);
    return pages;
  });
  co_return co_await std::move(reading);
}

void PaperOriginalTab::openFind(const QString& text) {
  _findOpen = true;
  _field->setText(text);
  _find->search(text);
  refresh();
}

void PaperOriginalTab::toggleFind() {
  _findOpen = !_findOpen;
  if (_findOpen) {
    refresh();
    _field->setFocus();
    // Closing the bar keeps the text but drops the shown hit, so this search makes onFind treat
    // even the same hit as new and mark it again.
    if (!_field->text().trimmed().isEmpty()) _find->search(_field->text());
  } else {
    _shownHit.reset();
    ++_shownGeneration;
    _highlight.set(std::nullopt);
    refresh();
  }
}

// Unlike closing with the toggle, this also empties the field and the search, so the bar opens
// blank next time.
void PaperOriginalTab::clear() {
  _field->setText(QString());
  _find->search(QString());
  _shownHit.reset();
  ++_shownGeneration;
  _highlight.set(std::nullopt);
  _findOpen = false;
  refresh();
}

void PaperOriginalTab::step(int delta) { _find->move(delta); }

void PaperOriginalTab::fitWidth() {
  if (!_fitWidth || !_viewer->document()) return;
  // While this is set, the zoomChanged handler knows the change is the tab's own and leaves
  // _fitWidth on.
  _fitting = true;
  // Pages are shrunk to fit but never enlarged: a scale of 0.8 is used as it is, 1.4 becomes 1.0.
  _viewer->setZoom(std::min(1.0, _viewer->coverScale()));
  _fitting = false;
}

bool PaperOriginalTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _viewer->viewport() && event->type() == QEvent::Resize) fitWidth();
  if (watched == _field->editor() && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    clear();
    // The key stops here, so the field doesn't handle Escape as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void PaperOriginalTab::refresh() {
  _pageLabel->setText(originalPageLabel(_current, _pageCount));
  // An empty action means there is no page to go to. Previous needs only the current page, so it
  // works before the document opens; Next also needs a known count.
  _previous->setOnPressed(_current >= 2 ? Action([this] { goTo(_current - 1); }) : Action());
  _next->setOnPressed(_pageCount > 0 && _current < _pageCount ? Action([this] { goTo(_current + 1); })
                                                              : Action());
  _findToggle->setColour(_findOpen ? ColourRef(&QuorvelTokens::accent) : ColourRef());
  _findToggle->setBackground(_findOpen ? ColourRef(&QuorvelTokens::fill) : ColourRef());
  _findBar->setVisible(_findOpen);
  refreshFindBar();
}

void PaperOriginalTab::refreshFindBar() {
  const bool any = !_find->hits().isEmpty();
  _previousMatch->setOnPressed(any ? Action([this] { step(-1); }) : Action());
  _nextMatch->setOnPressed(any ? Action([this] { step(1); }) : Action());
  _spinner->setVisible(_find->searching());
  _status->setVisible(!_find->searching());
  // The values fill OriginalFindState by position. Its last two fields are both bool, so swapping
  // them would compile and give the wrong message.
  _status->setText(
      originalFindStatus({_field->text(), _find->hits().size(), _find->index(), _find->occurrences(),
                          _find->failed(), !_hooks.online || _hooks.online()}));

  // The page chips, made again: a find lists few pages.
  auto* chipRow = static_cast<QHBoxLayout*>(_chips->layout());
  // takeAt hands over the layout item but not its widget, so the two are released separately. The
  // "Pages" label sits in the same row and goes with the chips.
  while (QLayoutItem* item = chipRow->takeAt(0)) {
    // A chip may be the one whose click led here: it goes after the click.
    if (QWidget* chip = item->widget()) {
      // Hidden at once because deleteLater waits for the event loop, and the old chip would
      // otherwise show beside the new ones.
      chip->hide();
      chip->deleteLater();
    }
    delete item;
  }
  const QList<qint64> pages = _find->pages();
  _chips->setVisible(!pages.isEmpty());
  if (!pages.isEmpty()) {
    chipRow->addWidget(new TextLabel(
        QStringLiteral("Pages"), [](const QuorvelType& t) { return t.sans(12, {.weight = QFont::Medium}); },
        _chips));
    const auto hit = _find->hit();
    for (const qint64 page : pages) {
      auto* chip = new DButton(
          QString::number(page), [this, page] { _find->showPage(page); }, _chips);
      chip->setVariant(DButtonVariant::secondary);
      chip->setHeight(24);
      chip->setFontSize(11);
      chip->setHorizontalInset(8);
      // A hit without a page equals no number, so no chip is selected for it.
      chip->setSelected(hit && hit->page == page);
      if (hit && hit->page == page) chip->setForeground(darkTheme(this) ? ColourRef(Qt::white) : ColourRef());
      chip->setAccessibleName(QStringLiteral("Page ") + QString::number(page));
      chipRow->addWidget(chip);
    }
  }

  const auto hit = _find->hit();
  _hitRow->setVisible(hit.has_value());
  if (hit) {
    _hitPlace->setText(originalHitPlace(*hit));
    const QList<SnippetRun> runs = snippetRuns(*hit);
    // The runs are captured by value, so the builder doesn't depend on the local hit. Colours come
    // from the tokens it is given.
    setThemedRichText(_snippet, [runs](const QuorvelTokens& t) {
      const bool dark = t.brightness == Brightness::dark;
      QColor markFill = dark ? kFindYellowDark : kFindYellow;
      markFill.setAlpha(dark ? 0x9E : 0xB3);
      // This arg call comes before snippet text is added, so a "%1" in the paper's text can't be
      // taken for a placeholder.
      QString html = QStringLiteral("<span style=\"font-size:13px; color:%1\">").arg(t.ink.name());
      for (const SnippetRun& run : runs) {
        // The label reads rich text, so a snippet such as "p < 0.05" must be escaped or its "<"
        // could be taken for a tag.
        const QString text = run.text.toHtmlEscaped();
        // The three values go into one arg call, which replaces them in a single pass and leaves a
        // "%1" inside the snippet alone. HexArgb keeps the alpha: the light fill is written as
        // "#b3f2d264".
        html +=
            run.marked
                ? QStringLiteral("<span style=\"font-weight:600; color:%1; background-color:%2\">%3</span>")
                      .arg(t.accent.name(), markFill.name(QColor::HexArgb), text)
                : text;
      }
      return html + QStringLiteral("</span>");
    });
  }
}

}  // namespace quorvel

#include "moc_paper_original_tab.cpp"
