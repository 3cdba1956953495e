/*
 * Shows one ask thread as a stack of three pages: a loading label, an unavailable notice, or the
 * thread with its header, scrolling questions and bottom box. refresh() reads the controller's
 * state, picks the page and, once a conversation exists, passes it to the header, the questions
 * and the bottom in turn. Widgets for a question are kept by its id, so a streamed piece updates
 * them in place and the list is laid out anew when the ids or their order change. follow(),
 * growAround() and the scroll bar's handlers together keep the end in view, sharing one pinned
 * flag. The free functions before the classes turn a conversation into the short texts shown
 * around it.
 */
#include "desktop/pages/ask/thread_view.h"

#include <QHBoxLayout>

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "data/async/guard_callback.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/ask/thread_composer.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/widgets/d_button.h"
#include "features/ask/ask_controller.h"
#include "features/ask/ask_labels.h"
#include "state/session_host.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Widest that the question column and the bottom box may grow. Both use it with 24 px side
// margins, so change them together or the composer no longer lines up with the answers.
constexpr int kThreadWidth = 740;

// A box in a role's fill with a hairline, corner radius 8.
class ThreadBox : public KitWidget {
 public:
  // Takes the name of a token rather than a colour, so the fill is looked up in the current tokens
  // at each paint.
  ThreadBox(QColor QuorvelTokens::*fill, QWidget* parent = nullptr) : KitWidget(parent), _fill(fill) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a one-pixel stroke on the edge pixels: a box 100 wide is drawn
    // from 0.5 to 99.5. Without it the hairline would be smeared over two pixels or cut off.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tokens().*_fill, tokens().divider);
  }

 private:
  QColor QuorvelTokens::*_fill;
};

// A suggested next question drawn as a pill. What a tap does is given by refreshBottom().
class FollowUpChip : public HoverTap {
 public:
  FollowUpChip(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr)
      : HoverTap(parent), _text(text) {
    // The text is painted by hand, so this label is what carries the words to assistive
    // technology.
    setSemanticLabel(text);
    setOnTap(std::move(onTap));
    setObjectName(QStringLiteral("follow-up"));
  }
  [[nodiscard]] QSize sizeHint() const override {
    // 30 covers the 13 px inset on both sides in paintContent() and 4 to spare. Text 100.2 wide
    // gives 101 + 30 = 131; text 600 wide is held at 520, which leaves 494 for the words.
    return {int(std::min(520.0, std::ceil(textWidth(_text, style())) + 30)), 26};
  }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QuorvelTokens& t = tokens();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, hovered ? t.rowHover : t.fill,
             hovered ? t.borderHeavy : t.border);
    paintText(painter, QRectF(rect()).adjusted(13, 0, -13, 0), _text, style(), {Qt::AlignVCenter, 1, true});
  }

 private:
  // Shared by sizeHint() and paintContent(), so the text is measured in the same style it is
  // painted in.
  [[nodiscard]] QuorvelTextStyle style() const { return type().sans(11, {.colour = tokens().inkSecondary}); }
  QString _text;
};

// A 1 × 20 vertical rule.
class HeaderRule : public KitWidget {
 public:
  using KitWidget::KitWidget;
  [[nodiscard]] QSize sizeHint() const override { return {1, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().divider);
  }
};

// The thread's title: one line, and its full text as a tooltip only while
// the header has too little room to show it all.
class HeaderTitle : public TextLabel {
 public:
  HeaderTitle()
      : TextLabel(QString(), [](const QuorvelType& type) { return type.sans(15, {.weight = 600}); }) {
    setMaxLines(1);
  }
  // A new text need not change the label's size, so no resize event can be counted on and the
  // tooltip is renewed here too.
  void setTitle(const QString& title) {
    setText(title);
    updateTip();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // The base class takes the new size first; isElided() is asked after that, so the tooltip goes
    // by the new width.
    TextLabel::resizeEvent(event);
    updateTip();
  }

 private:
  void updateTip() { setToolTip(plainToolTip(isElided() ? text() : QString())); }
};

// A header control keeps the width it asks for; the title takes what is left.
void keepWidth(QWidget* control) {
  // Fixed makes the size hint the one width the layout may give. The vertical policy is left as
  // the control set it.
  control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
}

// Both must hold: a thread of someone else stays read-only here even if it could be continued. The
// result decides between composer and notice, and whether the scope button and the follow-ups can
// be used.
bool threadCanContinue(const Conversation& thread) {
  return ConversationFacts::isMine(thread) && thread.canContinue();
}

}  // namespace

// Without a summary the thread's own scope label is used. A folder named Optics read with its
// subfolders gives "Optics + subfolders"; a paper scope that lists no papers gives "One paper"; a
// kind not named here gives the total, as in "12 papers".
QString threadScopeName(const Conversation& thread) {
  const std::optional<ScopeSummary> summary = thread.scopeSummary();
  if (!summary) return thread.scopeLabel();
  const QString& kind = summary->scope().kind();
  if (kind == u"library") return QStringLiteral("Whole library");
  if (kind == u"folder") {
    return summary->folderName().value_or(QStringLiteral("Folder")) +
           (summary->scope().includeSubfolders() ? QStringLiteral(" + subfolders") : QString());
  }
  if (kind == u"paper") {
    const QList<ScopePaper> papers = summary->papers();
    return papers.isEmpty() ? QStringLiteral("One paper") : papers.first().title();
  }
  return QString::number(summary->total()) + QStringLiteral(" papers");
}

// The first case that fits wins: a single-paper scope, then the number of papers the answer
// covered, then the library. A question not yet answered counts as 0 papers, so its note can
// change once the answer is there.
QString questionNote(const AskQuestion& question) {
  if (question.scope() && question.scope()->kind() == u"paper") return QStringLiteral("ASKED OF ONE PAPER");
  const qint64 count = question.answer() ? question.answer()->scopePaperCount() : 0;
  if (count >= 1)
    return QStringLiteral("ASKED ACROSS ") + plural(count, QStringLiteral("PAPER"), QStringLiteral("PAPERS"));
  return QStringLiteral("ASKED OF THE LIBRARY");
}

// Names the paper or folder only when the summary really has that name. A paper scope with no
// papers, or a folder without a name, falls through to the general follow-up hint, so no sentence
// is left with a gap.
QString threadComposerHint(const Conversation& thread) {
  const std::optional<ScopeSummary> summary = thread.scopeSummary();
  const QString& kind = thread.scope().kind();
  if (kind == u"paper" && summary && !summary->papers().isEmpty())
    return QStringLiteral("Ask about ") + summary->papers().first().title() + QStringLiteral("…");
  if (kind == u"folder" && summary && summary->folderName())
    return QStringLiteral("Ask about the ") + *summary->folderName() + QStringLiteral(" folder…");
  return QStringLiteral("Ask a follow-up — the thread keeps the papers it has already read…");
}

// `now` comes from the caller, so the started label is reckoned from a clock the caller chooses. A
// part whose value is missing is left out, and joining at the end keeps stray separators away.
QString threadMetaLine(const Conversation& thread, const QDateTime& now) {
  QStringList parts;
  parts << plural(ConversationFacts::questionCount(thread), QStringLiteral("QUESTION"),
                  QStringLiteral("QUESTIONS"));
  if (const auto created = ConversationFacts::createdAt(thread))
    parts << startedLabel(created, now).toUpper();
  parts << QString::number(thread.creditsSpent()) + QStringLiteral(" CR SPENT");
  if (!ConversationFacts::isMine(thread)) {
    // An empty name is skipped as well, or the line would end in a bare "’S THREAD".
    if (const auto author = ConversationFacts::authorName(thread); author && !author->isEmpty())
      parts << author->toUpper() + QStringLiteral("’S THREAD");
  }
  return parts.join(QStringLiteral(" · "));
}

// ---- ThreadScopeButton -------------------------------------------------------------------

ThreadScopeButton::ThreadScopeButton(QWidget* parent) : HoverTap(parent) {
  setObjectName(QStringLiteral("thread-reads"));
  setSemanticLabel(QStringLiteral("Choose what the next question reads"));
  setToolTip(QStringLiteral("Choose what the next question reads"));
  setFixedHeight(30);
}

void ThreadScopeButton::set(const Conversation& thread, bool canContinue, std::function<void()> onOpen) {
  const std::optional<ScopeSummary> summary = thread.scopeSummary();
  const ScopeGlyph glyph = scopeGlyphOf(summary ? summary->scope().kind() : thread.scope().kind());
  const QString name = threadScopeName(thread);
  const std::optional<QString> count =
      summary ? std::optional<QString>(QString::number(summary->total())) : std::nullopt;
  // The tap is replaced only when it turns on or off. While it stays on, the first `onOpen` is
  // kept and later ones are dropped, so the caller must pass one that does not depend on this
  // particular call.
  if (enabledTap() != canContinue) setOnTap(canContinue ? std::move(onOpen) : std::function<void()>());
  // Asked on every change of the thread: only a change is laid out again.
  if (glyph == _glyph && name == _name && count == _count && canContinue == _indicator) return;
  _glyph = glyph;
  _name = name;
  _count = count;
  _indicator = canContinue;
  // Name, count and chevron all enter sizeHint(), so the header must ask for the width again as
  // well as repaint.
  updateGeometry();
  update();
}

QSize ThreadScopeButton::sizeHint() const {
  // Left inset, icon, gap, name capped at 150, right inset. A name 80 wide gives 120; a count 14
  // wide adds 20 and the chevron 17, so 157. paintContent() walks the same steps, so a number
  // changed here must change there.
  double width = 10 + 14 + 6 + std::min(150.0, textWidth(_name, type().sans(12, {.weight = 500}))) + 10;
  if (_count) width += 6 + textWidth(*_count, ThreadsType::monoMeta(type()));
  if (_indicator) width += 4 + 13;
  return {int(width), 30};
}

void ThreadScopeButton::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  // The border is transparent, so no half-pixel inset is needed for a stroke.
  paintBox(painter, QRectF(rect()), 8, hovered ? t.rowHover : t.surface, Qt::transparent);
  double x = 10;
  paintIcon(painter, QRectF(x, 8, 14, 14), scopeGlyphIcon(_glyph), 14, t.inkSecondary);
  x += 20;
  const QuorvelTextStyle nameStyle = type().sans(12, {.weight = 500});
  // Same cap as in sizeHint(). A longer name gets 150 px, and the count and chevron start right
  // after it.
  const double nameWidth = std::min(150.0, textWidth(_name, nameStyle));
  paintText(painter, QRectF(x, 0, nameWidth, height()), _name, nameStyle, {Qt::AlignVCenter, 1, true});
  x += nameWidth;
  if (_count) {
    const QuorvelTextStyle meta = ThreadsType::monoMeta(type());
    const double w = textWidth(*_count, meta);
    paintText(painter, QRectF(x + 6, 0, w, height()), *_count, meta, {Qt::AlignVCenter, 1, false});
    x += 6 + w;
  }
  if (_indicator) paintIcon(painter, QRectF(x + 4, 8.5, 13, 13), icons::chevronDown, 13, t.inkTertiary);
}

// ---- ThreadView --------------------------------------------------------------------------

ThreadView::ThreadView(AskController& ask, SessionHost& app, QTextDocument* composerText,
                       ThreadViewCallbacks callbacks, QWidget* parent)
    : QWidget(parent), _ask(&ask), _app(app), _composerText(composerText), _callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("thread-view"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _states = new QStackedWidget(this);
  outer->addWidget(_states);

  _loading = new TextLabel(QStringLiteral("Loading the thread…"), [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().inkTertiary});
  });
  _loading->setAlignment(Qt::AlignCenter);
  _states->addWidget(_loading);

  _thread = new QWidget;
  auto* column = new QVBoxLayout(_thread);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // All three parts must exist before refresh() runs at the end, since it writes to their labels,
  // menus and composer.
  column->addWidget(buildHeader());
  // The stretch gives the list all spare height; header and bottom keep what they need.
  column->addWidget(buildList(), 1);
  column->addWidget(buildBottom(composerText));
  _states->addWidget(_thread);
  refresh();
}

QWidget* ThreadView::buildHeader() {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("thread-header"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 14, 16, 14);
  headerRow->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  _title = new HeaderTitle;
  _meta = new TextLabel(
      QString(), [](const QuorvelType& type) { return ThreadsType::monoMeta(type, std::nullopt, 0.04); });
  _meta->setMaxLines(1);
  titles->addWidget(_title);
  titles->addWidget(_meta);
  // The titles have the only stretch in the row, so they take the room the fixed controls leave.
  headerRow->addLayout(titles, 1);
  auto* readsLabel = new TextLabel(QStringLiteral("Reads"),
                                   [](const QuorvelType& type) { return ThreadsType::micro(type); });
  keepWidth(readsLabel);
  _readsLabel = readsLabel;
  headerRow->addWidget(readsLabel, 0, Qt::AlignVCenter);
  _scope = new ThreadScopeButton;
  keepWidth(_scope);
  headerRow->addWidget(_scope);
  DMenu::Options readsOptions;
  readsOptions.caption = QStringLiteral("What this thread reads");
  readsOptions.width = 300;
  readsOptions.checkable = true;
  // Starts empty and is filled by setInputs(). The caption, width and check marks are settled here
  // once.
  _readsMenu = new DMenu({}, readsOptions, this);
  auto* rule = new HeaderRule;
  keepWidth(rule);
  headerRow->addWidget(rule);
  _export = new DIconButton(icons::download, QStringLiteral("Export as Markdown"), [this] {
    if (_callbacks.onExport) _callbacks.onExport();
  });
  _export->setButtonSize(30);
  _export->setIconSize(15);
  headerRow->addWidget(_export);
  _options = new DIconButton(icons::ellipsis, QStringLiteral("Thread options"), [this] {
    // A click does nothing until refreshHeader() has made the menu and there is something in it.
    if (!_threadMenu || _threadMenu->items().isEmpty()) return;
    _threadMenu->toggle(_options);
  });
  _options->setButtonSize(30);
  _options->setIconSize(15);
  headerRow->addWidget(_options);
  // The controls whose widths fitHeader() takes off the row. The "Reads" caption is not among
  // them, because it is tested last against the room they leave.
  _headerControls = {_scope, rule, _export, _options};
  return header;
}

QWidget* ThreadView::buildList() {
  _scroll = new QScrollArea;
  _scroll->setObjectName(QStringLiteral("thread-list"));
  // A Tab stop, so a long answer can be read with the arrow and page keys.
  _scroll->setAccessibleName(QStringLiteral("Questions and answers"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  // The page follows the viewport's width, so long text wraps rather than scrolling sideways.
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  // The page and its column draw nothing themselves: growing at their foot,
  // they paint only what they uncover, and their parts repaint themselves
  // where they move.
  page->setAttribute(Qt::WA_StaticContents);
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(24, 24, 24, 32);
  auto* questions = new QWidget;
  questions->setAttribute(Qt::WA_StaticContents);
  questions->setMaximumWidth(kThreadWidth);
  _questions = new QVBoxLayout(questions);
  _questions->setContentsMargins(0, 0, 0, 0);
  _questions->setSpacing(0);
  // Takes the spare height below the questions, so a short thread sits at the top.
  // refreshQuestions() adds it again after emptying the layout.
  _questions->addStretch(1);
  // Past its widest the column is centred: a page 1000 wide loses 48 to margins, and the 740
  // column has 106 free on either side.
  centre->addWidget(questions, 1);
  _scroll->setWidget(page);
  // Following the end: the list grows when the scroll area lays the page out
  // (once a turn), and the end is taken then, rather than laying the whole
  // thread out again for every streamed piece. Scrolling lets go until the
  // next piece comes.
  QScrollBar* bar = _scroll->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
    if (_pinnedToEnd) _scroll->verticalScrollBar()->setValue(maximum);
  });
  // Qt emits this for wheel, key and drag moves but not for setValue(), so the jumps made by the
  // view itself do not let go of the end.
  connect(bar, &QScrollBar::actionTriggered, this, [this] { _pinnedToEnd = false; });

  return _scroll;
}

// Builds both the composer and the read-only notice; refreshBottom() shows one of them at a time.
QWidget* ThreadView::buildBottom(QTextDocument* composerText) {
  auto* bottom = new KitWidget;
  bottom->setObjectName(QStringLiteral("thread-bottom"));
  _bottom = bottom;
  auto* bottomCentre = new QHBoxLayout(bottom);
  bottomCentre->setContentsMargins(24, 12, 24, 16);
  auto* bottomBox = new QWidget;
  bottomBox->setMaximumWidth(kThreadWidth);
  auto* bottomColumn = new QVBoxLayout(bottomBox);
  bottomColumn->setContentsMargins(0, 0, 0, 0);
  bottomColumn->setSpacing(11);
  _followUps = new ChipFlow(7);
  bottomColumn->addWidget(_followUps);
  _composer = new ThreadComposer(composerText, [this] {
    if (_callbacks.onSend) _callbacks.onSend();
  });
  bottomColumn->addWidget(_composer);
  _noticeBox = new ThreadBox(&QuorvelTokens::fill);
  auto* noticeRow = new QHBoxLayout(_noticeBox);
  noticeRow->setContentsMargins(14, 12, 14, 12);
  _noticeText = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().inkSecondary, .height = 1.5});
  });
  _noticeText->setWrap(true);
  noticeRow->addWidget(_noticeText);
  bottomColumn->addWidget(_noticeBox);
  bottomCentre->addWidget(bottomBox, 1);
  return bottom;
}

void ThreadView::setInputs(ThreadViewInputs inputs) {
  // Stored before refresh(), which reads the policy, the export flag, the thread menu and the
  // blocked reason from it.
  _inputs = std::move(inputs);
  _readsMenu->setItems(_inputs.readsItems);
  refresh();
}

void ThreadView::openReadsMenu() {
  // The menu is anchored to the scope button, so it is not opened while that button is out of
  // sight, for example on the loading page.
  if (!_readsMenu->isOpen() && _scope->isVisible()) _readsMenu->open(_scope);
}

QList<AnswerView*> ThreadView::answerViews() const {
  QList<AnswerView*> out;
  // Goes by the question order, so the views come out as they stand in the thread. Questions that
  // have no answer view yet are skipped.
  for (const QString& id : _questionOrder) {
    if (AnswerView* view = _parts.value(id).answer) out.append(view);
  }
  return out;
}

QList<QWidget*> ThreadView::followUps() const {
  QList<QWidget*> out;
  for (QObject* child : _followUps->children()) {
    // Chips replaced by refreshBottom() remain children until the event loop deletes them, but are
    // hidden at once; this test leaves them out. isHidden() also gives the right list while the
    // view itself is not on screen.
    if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isHidden()) out.append(widget);
  }
  return out;
}

// Text of the page shown in place of the thread, or empty while the thread is shown.
QString ThreadView::placeholder() const {
  if (_states->currentWidget() == _loading) return _loading->text();
  if (_unavailable && _states->currentWidget() == _unavailable)
    return static_cast<EmptyState*>(_unavailable)->titleLabel()->text();
  return {};
}

// Asks for the box's own hidden flag, so the answer holds even before the window is shown.
QString ThreadView::notice() const { return _noticeBox->isHidden() ? QString() : _noticeText->text(); }

void ThreadView::refresh() {
  // The controller can be gone or disposed before this view; the last page then stays as it was.
  if (!_ask || _ask->state().disposed) return;
  const AskState& s = _ask->state();
  // A conversation already held wins over an error: the unavailable page appears only when there
  // is nothing to show.
  if (!s.conversation) {
    if (s.conversationError) {
      showUnavailable(*s.conversationError);
    } else {
      _states->setCurrentWidget(_loading);
    }
    return;
  }
  const Conversation& thread = *s.conversation;
  const bool canContinue = threadCanContinue(thread);
  // Runs before the questions change, so a range change that they cause already finds the end
  // pinned.
  follow();
  refreshHeader(thread, canContinue);
  refreshQuestions(thread);
  refreshBottom(thread, canContinue);
  _states->setCurrentWidget(_thread);
}

void ThreadView::showUnavailable(const QString& error) {
  // Rebuilt only for a different error text. Repeated refreshes with the same one keep the page,
  // and with it the focus on its button.
  if (!_unavailable || _unavailableFor != error) {
    if (_unavailable) {
      _states->removeWidget(_unavailable);
      // Deleted later rather than now, so a click on the old page's button that led here can still
      // return through it.
      _unavailable->deleteLater();
    }
    auto* start = new DButton(QStringLiteral("Start a new thread"), [this] {
      if (_callbacks.onNewThread) _callbacks.onNewThread();
    });
    start->setVariant(DButtonVariant::secondary);
    _unavailable = new EmptyState(
        QStringLiteral("This thread is not available"),
        error +
            QStringLiteral(
                " It may have been deleted, or it belongs to someone who has not shared its link with you."),
        start, icons::messageSquare);
    _unavailableFor = error;
    _states->addWidget(_unavailable);
  }
  _states->setCurrentWidget(_unavailable);
}

void ThreadView::follow() {
  const AskState& s = _ask->state();
  const qsizetype count = s.conversation ? s.conversation->questions().size() : 0;
  const qsizetype length = s.streamingText.size();
  // Refreshes for other reasons, such as a quote or the network, stop here and leave the reader's
  // scroll position alone. Going from 200 to 240 streamed characters pins the end again, and so
  // does any other difference, a drop to 0 included.
  if (count == _followedCount && length == _followedLength) return;
  _followedCount = count;
  _followedLength = length;
  _pinnedToEnd = true;
  // Waits for the event loop, and covers the case where the range does not change: a piece that
  // fits on the current last line fires no rangeChanged, yet a reader who had scrolled up is still
  // brought to the end.
  QTimer::singleShot(0, this, [this] {
    // The reader may have scrolled between the request and this moment; that takes precedence.
    if (!isVisible() || !_pinnedToEnd) return;
    QScrollBar* bar = _scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
    ++_jumps;
  });
}

void ThreadView::growAround(QWidget* answer) {
  // An answer that grew lays itself out before the boxes around it do:
  // squeezed into its old height for that pass, it would move every paragraph
  // a pixel or two and back, and paint them all twice. The page takes its new
  // height first instead and lays its boxes out from the top, so each keeps
  // the place it had and only what is new is drawn.
  QWidget* page = _scroll->widget();
  // The loop below climbs from parent to parent until it meets the page, so it would run past the
  // top window if the answer were not inside it.
  if (!page || !page->isVisible() || !page->isAncestorOf(answer)) return;
  QList<QWidget*> boxes;
  for (QWidget* box = answer; box != page; box = box->parentWidget()) {
    // Each box learns that the height of what it holds moved.
    box->updateGeometry();
    // Prepending puts the outermost box first. For an answer in the question column the list is
    // the page, then the column; the answer itself is not in it.
    boxes.prepend(box->parentWidget());
  }
  const int needed = page->heightForWidth(page->width());
  // Deals with growth only. When less height is needed, or none can be told for the width (-1),
  // the ordinary layout pass does the work.
  if (needed <= page->height()) return;
  page->resize(page->width(), needed);
  // From the outside in: each layout must give its child the new height before that child lays out
  // its own contents.
  for (QWidget* box : boxes) {
    if (box->layout()) box->layout()->activate();
  }
}

void ThreadView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitHeader();
}

// Shows the "Reads" caption only if the whole title still fits beside it, so the caption gives way
// before the title is cut. At 900 wide, 860 remain after margins; controls of 140, 1, 30 and 30
// with their gaps leave 619, and a 36 px caption leaves 573. A title of 500 keeps the caption, one
// of 600 hides it.
void ThreadView::fitHeader() {
  // Repeats the side margins and spacing set in buildHeader(); the sum is wrong if only one of the
  // two is changed.
  constexpr int kMargins = 24 + 16, kSpacing = 10;
  int room = width() - kMargins;
  for (QWidget* control : _headerControls) {
    if (!control->isHidden()) room -= control->sizeHint().width() + kSpacing;
  }
  const int withCaption = room - _readsLabel->sizeHint().width() - kSpacing;
  _readsLabel->setVisible(!_scope->isHidden() && withCaption >= _title->sizeHint().width());
}

void ThreadView::refreshHeader(const Conversation& thread, bool canContinue) {
  static_cast<HeaderTitle*>(_title)->setTitle(thread.title());
  _meta->setText(threadMetaLine(thread, _callbacks.now ? _callbacks.now() : QDateTime::currentDateTime()));
  // The callback is the same on every refresh, which ThreadScopeButton::set() relies on when it
  // keeps an earlier one.
  _scope->set(thread, canContinue, guardCallback(this, [this] { openReadsMenu(); }));
  _export->setVisible(_inputs.canExport);
  DMenu::Options options;
  options.title = thread.title();
  options.caption = _inputs.threadMenuHeader;
  options.width = 256;
  if (!_threadMenu || _threadMenu->options().title != options.title ||
      _threadMenu->options().caption != options.caption) {
    // A menu that is open is neither replaced nor refilled, so its entries do not shift under the
    // pointer. The comparison fails again on the first refresh after it closes, and the new one is
    // made then.
    const bool wasOpen = _threadMenu && _threadMenu->isOpen();
    if (_threadMenu && !wasOpen) _threadMenu->deleteLater();
    if (!wasOpen) _threadMenu = new DMenu(_inputs.threadMenu, options, this);
  }
  if (_threadMenu && !_threadMenu->isOpen()) _threadMenu->setItems(_inputs.threadMenu);
  // Comes last, since the title, the scope button's width and the export button's visibility all
  // enter the sum.
  fitHeader();
}

// Works in two passes. The first runs when the ids or their order changed and lays the list out
// again; the second runs every time, updating texts and creating answer views as answers begin.
void ThreadView::refreshQuestions(const Conversation& thread) {
  const AskState& s = _ask->state();
  const QList<AskQuestion>& questions = thread.questions();
  QStringList order;
  for (const AskQuestion& q : questions) order << q.id();
  if (order != _questionOrder) {
    // Parts of questions no longer in the thread go; the others are kept.
    for (auto it = _parts.begin(); it != _parts.end();) {
      if (!order.contains(it.key())) {
        // The layout still refers to these widgets at this point, so they are deleted later, after
        // it has been emptied.
        if (it->bubble) it->bubble->deleteLater();
        if (it->answer) it->answer->deleteLater();
        it = _parts.erase(it);
      } else {
        ++it;
      }
    }
    while (QLayoutItem* item = _questions->takeAt(0)) delete item;
    // Emptying the layout deleted its items, not the widgets in them, so kept bubbles and answers
    // are put back here in the new order with their contents intact.
    for (int i = 0; i < questions.size(); ++i) {
      const AskQuestion& q = questions[i];
      // Creates an empty entry for a new id; the null bubble below is how such a question is
      // recognised.
      QuestionParts& parts = _parts[q.id()];
      if (!parts.bubble) {
        parts.bubble = new QWidget;
        auto* bubbleColumn = new QVBoxLayout(parts.bubble);
        bubbleColumn->setContentsMargins(0, 0, 0, 0);
        bubbleColumn->setSpacing(6);
        auto* box = new ThreadBox(&QuorvelTokens::rowHover);
        box->setObjectName(QStringLiteral("question-bubble"));
        auto* boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(14, 10, 14, 10);
        parts.bubbleText =
            new TextLabel(QString(), [](const QuorvelType& type) { return type.sans(14, {.height = 1.6}); });
        parts.bubbleText->setWrap(true);
        boxRow->addWidget(parts.bubbleText);
        auto* boxLine = new QHBoxLayout;
        boxLine->addStretch(14);
        boxLine->addWidget(box, 86);
        bubbleColumn->addLayout(boxLine);
        parts.bubbleMeta = new TextLabel(QString(), [](const QuorvelType& type) {
          return ThreadsType::monoMeta(type, std::nullopt, 0.04);
        });
        parts.bubbleMeta->setAlignment(Qt::AlignRight);
        bubbleColumn->addWidget(parts.bubbleMeta);
      }
      if (i > 0) _questions->addSpacing(24);
      _questions->addWidget(parts.bubble);
      // Puts back answer views that already exist. A new question gets its view in the second
      // pass.
      if (parts.answer) {
        _questions->addSpacing(24);
        _questions->addWidget(parts.answer);
      }
    }
    _questions->addStretch(1);
    _questionOrder = order;
  }
  for (int i = 0; i < questions.size(); ++i) {
    const AskQuestion& q = questions[i];
    QuestionParts& parts = _parts[q.id()];
    parts.bubbleText->setText(q.text());
    QStringList meta;
    if (const auto created = QuestionFacts::createdAtIn(q, thread)) meta << clockLabel(*created);
    meta << questionNote(q);
    parts.bubbleMeta->setText(meta.join(QStringLiteral(" · ")));
    const bool isLast = i == questions.size() - 1;
    // An answer view is wanted as soon as streaming starts for the question, before the question
    // has an answer of its own.
    const bool shows = q.answer() || s.streamingQuestionId == q.id();
    if (shows && !parts.answer) {
      AnswerView::Callbacks callbacks;
      callbacks.onPick = _callbacks.onPick;
      // Copied, because the callback outlives this pass while `q` refers into the conversation,
      // which may be replaced.
      const QString text = q.text();
      callbacks.onSearchOutside = [this, text] {
        if (_callbacks.onSearchOutside) _callbacks.onSearchOutside(text);
      };
      callbacks.onStartDraft = _callbacks.onInserted;
      parts.answer = new AnswerView(*_ask, q, isLast, std::move(callbacks), _inputs.policy);
      connect(parts.answer, &AnswerView::heightChanged, this,
              [this, answer = parts.answer] { growAround(answer); });
      // With the bubble at index 0, the gap goes to 1 and the view to 2, ahead of the next
      // question's gap or the closing stretch. That matches the order the first pass produces.
      const int at = _questions->indexOf(parts.bubble);
      _questions->insertSpacing(at + 1, 24);
      _questions->insertWidget(at + 2, parts.answer);
    } else if (parts.answer) {
      // An older view must be told too: it stops being the last when another question is added.
      parts.answer->setQuestion(q, isLast);
      parts.answer->setPolicy(_inputs.policy);
    }
  }
}

void ThreadView::refreshBottom(const Conversation& thread, bool canContinue) {
  const AskState& s = _ask->state();
  QStringList followUps;
  // Suggestions are offered only in a thread the user can continue, when nothing is streaming and
  // the last answer is complete. Otherwise the list stays empty and the chips go.
  if (canContinue && !thread.questions().isEmpty() && !s.streamingAnswerId) {
    const auto& last = thread.questions().last().answer();
    if (last && last->isComplete()) followUps = last->followUps();
  }
  // Chips are rebuilt only when their texts differ, so a refresh in between does not take away the
  // one being pressed or focused.
  if (followUps != _followUpTexts) {
    _followUpTexts = followUps;
    for (QObject* child : _followUps->children()) {
      // The children can include objects that are not widgets. Deleting later also leaves the list
      // being walked unchanged.
      if (auto* widget = qobject_cast<QWidget*>(child)) {
        widget->hide();
        widget->deleteLater();
      }
    }
    for (const QString& text : followUps) {
      auto* chip = new FollowUpChip(text, [this, text] {
        if (!_composerText) return;
        // Replaces whatever was typed and moves the focus there; the question is not sent until
        // the user does so.
        _composerText->setPlainText(text);
        _composer->focusField();
      });
      chip->setParent(_followUps);
      // A child added to a parent that is already visible stays hidden until it is shown
      // explicitly.
      chip->show();
    }
    _followUps->updateGeometry();
  }
  _followUps->setVisible(!followUps.isEmpty());
  _composer->setVisible(canContinue);
  _noticeBox->setVisible(!canContinue);
  if (canContinue) {
    ComposerInputs inputs;
    inputs.hint = threadComposerHint(thread);
    inputs.quote = s.quote;
    inputs.quoteLoading = s.quoteLoading;
    inputs.online = _app.isOnline();
    inputs.blockedReason = _inputs.blockedReason;
    inputs.error = s.actionError;
    // Covers both stages, the request on its way and the answer streaming in, so the composer is
    // busy while either lasts.
    inputs.busy = s.sending || s.streamingAnswerId.has_value();
    inputs.large = false;
    inputs.minLines = 2;
    _composer->setInputs(inputs);
  } else {
    // The general sentence serves threads that give no reason of their own.
    _noticeText->setText(
        thread.cannotContinueReason().value_or(QStringLiteral("This thread can be read but not continued.")));
  }
}

}  // namespace quorvel

#include "moc_thread_view.cpp"
