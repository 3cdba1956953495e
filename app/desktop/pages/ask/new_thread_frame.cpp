/*
 * Builds the page for starting a thread: a scrolling column with a heading, two type cards and the
 * sections its owner passes in, and the question view that fills it with scope cards, a composer,
 * starter questions and a tip. The view keeps no copy of the scope: a tap changes the pending
 * scope in the controller, whose change signal leads to rebuild(), and rebuild() pushes the new
 * state into widgets made once in the constructor. Folder and paper choices go through awaited
 * pickers, so the code after each await first checks that the view still exists.
 */
#include "desktop/pages/ask/new_thread_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/async/guard_callback.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/ask/scope_pickers.h"
#include "desktop/pages/ask/thread_composer.h"
#include "features/ask/ask_controller.h"
#include "models/wire/ask_wire.h"
#include "services/local_error_log.h"
#include "state/session_host.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// ---- PickCard ----------------------------------------------------------------------------

namespace {

// The title is painted from y 38 to 56, so the meta lines start right below it. One line makes a
// card 56 + 15 + 7 = 78 high and two lines make it 93.
constexpr double kMetaTop = 56;
constexpr double kMetaLineHeight = 15;
constexpr double kBottomPadding = 7;

}  // namespace

// Measuring in metaLines() and drawing in paintContent() both take this style; if they differed,
// lines would break at the wrong width.
QuorvelTextStyle PickCard::metaStyle(const QuorvelType& type) {
  return ThreadsType::monoMeta(type, std::nullopt, 0.04);
}

PickCard::PickCard(Options options, QWidget* parent) : HoverTap(parent) {
  // Preferred, not fixed, upright: the layout then gives the card the height
  // its width asks for, and the cards of a row share the tallest.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The layout asks for heightForWidth() only when the size policy carries this flag.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setOptions(std::move(options));
}

void PickCard::setOptions(Options options) {
  // Compared before the move below replaces the old text.
  const bool metaChanged = options.meta != _options.meta;
  _options = std::move(options);
  setSemanticLabel(_options.title);
  setSelected(_options.selected);
  setOnTap(_options.onTap);
  // The meta text is the only option the card's height depends on, so other changes need a repaint
  // but no new layout.
  if (metaChanged) updateGeometry();
  update();
}

// Splits the meta text into the lines that fit the width. heightForWidth() counts them and
// paintContent() draws them, so both have to pass the same text width.
QStringList PickCard::metaLines(double width) const {
  const QString& meta = _options.meta;
  if (meta.isEmpty()) return {};
  const QuorvelTextStyle style = metaStyle(type());
  if (textWidth(meta, style) <= width) return {meta};
  // "12 PAPERS ·" over "2310 PASSAGES": each part kept whole, as many on a
  // line as fit.
  const QString separator = QStringLiteral(" · ");
  QStringList lines;
  QString line;
  for (const QString& part : meta.split(separator)) {
    const QString joined = line.isEmpty() ? part : line + separator + part;
    // The first part of a line is taken without measuring. A part wider than the card therefore
    // gets a line of its own, and no empty line is put before it.
    if (line.isEmpty() || textWidth(joined, style) <= width) {
      line = joined;
    } else {
      // A line that is continued keeps its dot at the end, which shows that the next line belongs
      // to it.
      lines << line + QStringLiteral(" ·");
      line = part;
    }
  }
  // The loop stores a line only when the next part does not fit, so the last one is still pending
  // here.
  lines << line;
  return lines;
}

int PickCard::heightForWidth(int width) const {
  // At least one line is counted, so a card without meta text is as high as one with a single
  // line.
  const qsizetype lines = std::max<qsizetype>(1, metaLines(textWidthIn(width)).size());
  return int(std::ceil(kMetaTop + double(lines) * kMetaLineHeight + kBottomPadding));
}

void PickCard::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  painter.setOpacity(enabledTap() ? 1.0 : 0.45);
  QColor fill;
  // Raised cards answer the pointer with a heavier border and keep their fill; the others change
  // their fill and keep their border. In both kinds a selected card looks the same with or without
  // the pointer on it.
  if (_options.raised) {
    fill = _options.selected ? t.surface : t.canvas;
  } else {
    fill = _options.selected ? t.rowHover : (hovered ? t.canvas : t.surface);
  }
  const QColor border = _options.selected || (_options.raised && hovered) ? t.borderHeavy : t.border;
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, fill, border);
  paintIcon(painter, QRectF(14, 14, 16, 16), _options.icon, 16,
            _options.selected ? t.accent : t.inkSecondary);
  paintText(painter, QRectF(14, 38, width() - 28, 18), _options.title, type().sans(13, {.weight = 500}),
            {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  const QuorvelTextStyle meta = metaStyle(type());
  double top = kMetaTop;
  // The lines are worked out again from the current width, the same way heightForWidth() did, so
  // what is drawn fits the height that was reserved.
  for (const QString& line : metaLines(textWidthIn(width()))) {
    paintText(painter, QRectF(14, top, textWidthIn(width()), kMetaLineHeight), line, meta,
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    top += kMetaLineHeight;
  }
}

// ---- NewThreadFrame ----------------------------------------------------------------------

QString NewThreadFrame::introduction(qint64 paperCount) {
  // The noun follows the count: 1 gives "1 paper", while 0 and 12 give "0 papers" and "12 papers".
  return QStringLiteral(
             "Ask a question of this library, or compare a set of papers side by side. Both read only this "
             "project’s ") +
         QString::number(paperCount) + QLatin1Char(' ') +
         (paperCount == 1 ? QStringLiteral("paper") : QStringLiteral("papers")) +
         QStringLiteral(" and cite the passage behind every claim.");
}

NewThreadFrame::NewThreadFrame(Options options, QList<QWidget*> sections, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("new-thread-frame"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  // Its controls are Tab stops and it scrolls to the one with the focus.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  scroll->setWidget(page);
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(24, 32, 24, 32);
  auto* body = new QWidget;
  body->setMaximumWidth(620);
  // The stretches 1, 100 and 1 give the body nearly all the width until it reaches its maximum of
  // 620; the rest is then shared by the two sides. With 952 available, each side gets about 166.
  centre->addStretch(1);
  centre->addWidget(body, 100);
  centre->addStretch(1);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* heading = new TextLabel(QStringLiteral("New thread"),
                                [](const QuorvelType& type) { return type.serif(22, {.weight = 600}); });
  heading->setAccessibleRole(QAccessible::Heading);
  column->addWidget(heading);
  column->addSpacing(8);
  // Created without text; setOptions() writes it, as it depends on the paper count.
  _intro = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().inkSecondary, .height = 1.5});
  });
  _intro->setObjectName(QStringLiteral("new-thread-intro"));
  column->addWidget(_intro);
  column->addSpacing(24);
  column->addWidget(new TextLabel(QStringLiteral("Type"),
                                  [](const QuorvelType& type) { return ThreadsType::micro(type); }));
  column->addSpacing(9);
  auto* cards = new QHBoxLayout;
  cards->setSpacing(9);
  _question = new PickCard({});
  _question->setObjectName(QStringLiteral("new-thread-type-question"));
  _comparison = new PickCard({});
  _comparison->setObjectName(QStringLiteral("new-thread-type-comparison"));
  cards->addWidget(_question, 1);
  cards->addWidget(_comparison, 1);
  column->addLayout(cards);
  // Sections appear in the order of the list, and adding them to the layout makes them children of
  // the body, which then owns them.
  for (QWidget* section : sections) {
    column->addSpacing(24);
    column->addWidget(section);
  }
  column->addStretch(1);
  // Has to come last: it writes to the introduction and both type cards, which must exist by then.
  setOptions(std::move(options));
}

void NewThreadFrame::setOptions(Options options) {
  _options = std::move(options);
  _intro->setText(introduction(_options.paperCount));
  // The card actions capture this copy and not the frame, so they do not depend on _options, which
  // the next call replaces.
  const auto onType = _options.onType;
  // The card is selected from the type in the options, not from the tap itself. A tap only reports
  // the type, and the look changes when the owner passes new options.
  _question->setOptions({icons::messageSquare, QStringLiteral("Question"),
                         QStringLiteral("CITED ANSWERS · ") + QString::number(_options.creditsEach) +
                             QStringLiteral(" CR EACH"),
                         _options.type == ThreadType::question, true, [onType] {
                           if (onType) onType(ThreadType::question);
                         }});
  _comparison->setOptions({icons::gitCompare, QStringLiteral("Comparison"),
                           QStringLiteral("SIDE-BY-SIDE · 2+ PAPERS"),
                           _options.type == ThreadType::comparison, true, [onType] {
                             if (onType) onType(ThreadType::comparison);
                           }});
}

// ---- NewQuestionView ---------------------------------------------------------------------

namespace {

// A one-line starter question with its scope label at the right. It only paints and takes taps;
// NewQuestionView gives it its action and takes it away.
class StarterRow : public HoverTap {
 public:
  StarterRow(NewQuestionView::Starter starter, QWidget* parent)
      : HoverTap(parent), _starter(std::move(starter)) {
    setSemanticLabel(_starter.text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  [[nodiscard]] QSize sizeHint() const override { return {400, 42}; }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QuorvelTokens& t = tokens();
    painter.setOpacity(enabledTap() ? 1.0 : 0.45);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, hovered ? t.surface : t.canvas,
             hovered ? t.borderStrong : t.border);
    paintIcon(painter, QRectF(12, (height() - 14) / 2.0, 14, 14), icons::messageSquare, 14, t.inkTertiary);
    const QuorvelTextStyle meta = ThreadsType::monoMeta(type(), std::nullopt, 0.04);
    // The label is measured first and the question gets what is left. At width 400 with a label of
    // 60, the label starts at 328 and the question runs from 36 to 316, 12 pixels short of it.
    const double labelWidth = textWidth(_starter.label, meta) + 1;
    paintText(painter, QRectF(width() - 12 - labelWidth, 0, labelWidth, height()), _starter.label, meta,
              {Qt::AlignVCenter, 1, false});
    paintText(painter, QRectF(36, 0, width() - 36 - 24 - labelWidth, height()), _starter.text,
              type().sans(13, {.height = 1.4}), {Qt::AlignVCenter, 1, false});
  }

 private:
  NewQuestionView::Starter _starter;
};

// A bordered box around a paragraph with links. The links carry plain words as targets, which the
// handler in the constructor maps to the two callbacks.
class TipBox : public KitWidget {
 public:
  TipBox(std::function<void()> onLibrary, std::function<void()> onWriting) {
    setObjectName(QStringLiteral("new-thread-tip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // The paragraph is built here from fixed pieces, each escaped as every
    // piece of rich text the program builds is.
    const auto piece = [](const QString& text) { return text.toHtmlEscaped(); };
    // Both target and label are escaped, as either could otherwise break out of the tag around it.
    const auto link = [](const QString& target, const QString& label) {
      return QStringLiteral("<a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">") +
             label.toHtmlEscaped() + QStringLiteral("</a>");
    };
    QLabel* text = plainLabel();
    // Set before the text, so that the label reads the anchors as markup.
    text->setTextFormat(Qt::RichText);
    text->setText(piece(QStringLiteral("A paper card in the ")) +
                  link(QStringLiteral("library"), QStringLiteral("library")) +
                  piece(QStringLiteral(" and a selection in the ")) +
                  link(QStringLiteral("reader"), QStringLiteral("reader")) +
                  piece(QStringLiteral(
                      " both open a thread already scoped to that paper. Answers can be inserted into a "
                      "draft in ")) +
                  link(QStringLiteral("writing"), QStringLiteral("writing mode")) +
                  piece(QStringLiteral(" with their citations intact.")));
    text->setObjectName(QStringLiteral("new-thread-tip-text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while it does not open links itself, and the targets here
    // are names for the handler, not addresses.
    text->setOpenExternalLinks(false);
    connect(text, &QLabel::linkActivated, this, [onLibrary, onWriting](const QString& target) {
      if (target == u"writing") {
        if (onWriting) onWriting();
      } else if (onLibrary) {
        onLibrary();  // the reader opens from the library
      }
    });
    // themeChanged() below writes through _text, so the pointer has to be set before that call.
    _text = text;
    row->addWidget(text, 1);
    // Gives the label its first font and colours; later theme changes come through the same
    // method.
    themeChanged();
  }
  [[nodiscard]] QLabel* text() const { return _text; }

 protected:
  void themeChanged() override {
    // The label draws its own text, so the style has to reach it as a font and a palette, with the
    // link colour set apart from the text colour.
    const QuorvelTextStyle style = type().sans(12, {.colour = tokens().inkSecondary, .height = 1.5});
    _text->setFont(style.font());
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, style.colour);
    palette.setColor(QPalette::Link, tokens().accent);
    _text->setPalette(palette);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tokens().canvas, tokens().border);
  }

 private:
  QLabel* _text = nullptr;
};

// Puts a small heading 9 pixels above a widget and returns the pair as one widget for the frame's
// column. With an empty label only the body is added.
QWidget* section(const QString& label, QWidget* body) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(9);
  if (!label.isEmpty()) {
    column->addWidget(new TextLabel(label, [](const QuorvelType& type) { return ThreadsType::micro(type); }));
  }
  column->addWidget(body);
  return box;
}

}  // namespace

const QList<NewQuestionView::Starter>& NewQuestionView::starters() {
  // Built once on first use. The constructor makes one row per entry in this order, and
  // updateStarters() pairs row i with entry i, so the order must not change while a view exists.
  // The kind decides which scope start() asks for.
  static const QList<Starter> list{
      {QStringLiteral("library"), QStringLiteral("LIBRARY"),
       QStringLiteral("Where do these papers disagree, and on what exactly?")},
      {QStringLiteral("library"), QStringLiteral("LIBRARY"),
       QStringLiteral("What does my library not cover that a reviewer would ask about?")},
      {QStringLiteral("paper"), QStringLiteral("ONE PAPER"),
       QStringLiteral("Summarise the method of this paper in five sentences.")},
      {QStringLiteral("folder"), QStringLiteral("FOLDER"),
       QStringLiteral("Which papers in this folder share a dataset?")}};
  return list;
}

NewQuestionView::NewQuestionView(AskController& ask, SessionHost& app, Options options, QWidget* parent)
    : QWidget(parent), _ask(&ask), _app(app), _options(std::move(options)) {
  setObjectName(QStringLiteral("new-question-view"));
  // A picker passed in the options is kept and the standard one fills the gap, so pickFolder() and
  // pickPaper() can call theirs without testing it.
  if (!_options.pickFolder) _options.pickFolder = pickFolderScope;
  if (!_options.pickPaper) {
    _options.pickPaper = [](QWidget* context, QList<ScopePaperOption> papers, AskScope current) {
      return pickPaperScope(context, std::move(papers), std::move(current));
    };
  }

  // Scope: the three cards, or a spinner while the options load the first time.
  auto* scopeBody = new QWidget;
  auto* scopeStack = new QVBoxLayout(scopeBody);
  scopeStack->setContentsMargins(0, 0, 0, 0);
  _scopeSpinner = new DSpinner(14, 2);
  scopeStack->addWidget(_scopeSpinner, 0, Qt::AlignLeft);
  _scopeRow = new QWidget;
  auto* cards = new QHBoxLayout(_scopeRow);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(9);
  // The order matters: updateLibraryCard(), updateFolderCard() and updatePaperCard() reach their
  // cards as positions 0, 1 and 2 of _scopeCards.
  for (const char* name : {"scope-card-library", "scope-card-folder", "scope-card-paper"}) {
    auto* card = new PickCard({});
    card->setObjectName(QString::fromLatin1(name));
    cards->addWidget(card, 1);
    _scopeCards << card;
  }
  scopeStack->addWidget(_scopeRow);

  _composer = new ThreadComposer(_options.composerText, _options.onSend);

  auto* tryBody = new QWidget;
  auto* tries = new QVBoxLayout(tryBody);
  tries->setContentsMargins(0, 0, 0, 0);
  tries->setSpacing(9);
  for (const Starter& starter : starters()) {
    auto* row = new StarterRow(starter, tryBody);
    tries->addWidget(row);
    _starters << row;
  }

  auto* tip = new TipBox(_options.onOpenLibrary, _options.onOpenWriting);

  // The default options stand in only until rebuild() at the end of the constructor sends the real
  // ones.
  NewThreadFrame::Options frame;
  _frame = new NewThreadFrame(frame, {section(QStringLiteral("Scope"), scopeBody), _composer,
                                      section(QStringLiteral("Try"), tryBody), tip});
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_frame);
  // Scope, quote and sending state come from the controller and the online state from the session,
  // so a change in either refreshes the view. Using this as the context ends both connections when
  // the view is destroyed.
  connect(&ask, &ChangeNotifier::changed, this, [this] { rebuild(); });
  connect(&app, &ChangeNotifier::changed, this, [this] { rebuild(); });
  // Fills the widgets for the first time, so everything the update methods touch has to be created
  // above.
  rebuild();
}

// Pushes the controller's whole state into the existing widgets; nothing is created here, so it
// can run on every change. It returns early when the controller is gone, which is why the update
// methods below use _ask without testing it.
void NewQuestionView::rebuild() {
  if (!_ask) return;
  const AskState& s = _ask->state();
  const std::optional<ScopeOptions>& options = s.scopeOptions;
  // Until the scope options arrive, the cards work with empty lists and a count of 0, which also
  // leaves the folder and paper cards without an action.
  const QList<ScopeFolderOption> folders = options ? options->folders() : QList<ScopeFolderOption>();
  const QList<ScopePaperOption> papers = options ? options->paperOptions() : QList<ScopePaperOption>();
  const qint64 paperCount = options ? options->papers() : 0;
  updateFrame(paperCount);
  // The spinner shows only while there is nothing to display yet. A reload keeps the old cards
  // visible, and so does a load that ended without options.
  const bool firstLoad = s.scopeOptionsLoading && !options;
  _scopeSpinner->setVisible(firstLoad);
  _scopeRow->setVisible(!firstLoad);
  updateLibraryCard(paperCount);
  updateFolderCard(folders);
  updatePaperCard(papers, paperCount);
  updateComposer();
  updateStarters(papers, folders);
}

void NewQuestionView::updateFrame(qint64 paperCount) {
  const AskState& s = _ask->state();
  NewThreadFrame::Options frame;
  frame.paperCount = paperCount;
  frame.type = ThreadType::question;
  // Shows 2 credits until a quote is there.
  frame.creditsEach = s.quote ? s.quote->credits() : 2;
  // This view already is the question type, so choosing that card does nothing and only a
  // comparison is passed on.
  frame.onType = [compare = _options.onCompare](ThreadType type) {
    if (type == ThreadType::comparison && compare) compare();
  };
  _frame->setOptions(frame);
}

void NewQuestionView::updateLibraryCard(qint64 paperCount) {
  const AskState& s = _ask->state();
  const std::optional<ScopeOptions>& options = s.scopeOptions;
  const AskScope& scope = s.pendingScope;
  // The card keeps its action beyond this call, so it holds a guarded pointer that turns null if
  // the controller is destroyed first.
  const QPointer<AskController> ask = _ask;
  _scopeCards[0]->setOptions({scopeGlyphIcon(ScopeGlyph::library), QStringLiteral("Whole library"),
                              QString::number(paperCount) + QStringLiteral(" PAPERS · ") +
                                  QString::number(options ? options->passages() : 0) +
                                  QStringLiteral(" PASSAGES"),
                              scope.kind() == QStringLiteral("library"), false, [ask] {
                                // A default-made scope is what the library starters in start() set
                                // as well.
                                if (ask) startDetached(ask->setPendingScope(AskScope()));
                              }});
}

void NewQuestionView::updateFolderCard(const QList<ScopeFolderOption>& folders) {
  const AskScope& scope = _ask->state().pendingScope;
  // Stands unless the pending folder is found in the list below, so a folder scope whose folder is
  // not listed shows a selected card that still asks for a choice.
  QString folderMeta =
      folders.isEmpty() ? QStringLiteral("NO FOLDERS YET") : QStringLiteral("CHOOSE A FOLDER");
  if (scope.kind() == QStringLiteral("folder")) {
    for (const ScopeFolderOption& folder : folders) {
      if (folder.id() != scope.folderId()) continue;
      // A folder named "Methods" with 4 papers reads "METHODS · 4 PAPERS"; a missing count is
      // shown as 0.
      folderMeta = (folder.name() + QStringLiteral(" · ") +
                    QString::number(ScopeFolderOptionWire(folder.raw()).papers().value_or(0)) +
                    QStringLiteral(" PAPERS"))
                       .toUpper();
    }
  }
  _scopeCards[1]->setOptions({scopeGlyphIcon(ScopeGlyph::folder), QStringLiteral("One folder"), folderMeta,
                              scope.kind() == QStringLiteral("folder"), false,
                              folders.isEmpty() ? std::function<void()>() : guardCallback(this, [this] {
                                startDetached(pickFolder());
                              })});
}

void NewQuestionView::updatePaperCard(const QList<ScopePaperOption>& papers, qint64 paperCount) {
  const AskState& s = _ask->state();
  const AskScope& scope = s.pendingScope;
  // Counts papers only for the "papers" scope, so a single-paper scope stays at 0 and takes the
  // other branch below.
  const qint64 chosen = scope.kind() == QStringLiteral("papers") ? scope.fileIds().size() : 0;
  std::optional<ScopePaperOption> match;
  // The id list is tested before first() is called, which must not be used on an empty list.
  if (scope.kind() == QStringLiteral("paper") && !scope.fileIds().isEmpty()) {
    for (const ScopePaperOption& paper : papers) {
      if (paper.id() == scope.fileIds().first()) match = paper;
    }
  }
  QString paperTitle = QStringLiteral("One paper");
  QString paperMeta;
  // Three chosen papers give the title "3 chosen papers"; no single paper is looked up for such a
  // scope.
  if (chosen >= 1) {
    paperTitle = QString::number(chosen) + QStringLiteral(" chosen papers");
    paperMeta = QStringLiteral("FROM A COMPARISON");
  } else {
    if (match) {
      paperTitle = match->title();
    } else if (scope.kind() == QStringLiteral("paper")) {
      // The paper in scope may be absent from the loaded list, for instance before the options
      // arrive; the scope summary then names it if there is one.
      paperTitle = s.scopeSummary ? s.scopeSummary->label() : QStringLiteral("One paper");
    }
    if (!match) {
      // Shown for any scope without a listed paper, so a title taken from the summary still has
      // the offer to pick below it.
      paperMeta = QStringLiteral("PICK FROM ") + QString::number(paperCount);
    } else {
      const ScopePaperOptionWire wire(match->raw());
      // The cite key is preferred, and the passage count takes its place when there is none.
      paperMeta = wire.citeKey() ? wire.citeKey()->toUpper()
                                 : QString::number(wire.passages().value_or(0)) + QStringLiteral(" PASSAGES");
    }
  }
  _scopeCards[2]->setOptions({scopeGlyphIcon(ScopeGlyph::paper), paperTitle, paperMeta,
                              scope.kind() == QStringLiteral("paper") || chosen >= 1, false,
                              papers.isEmpty() ? std::function<void()>() : guardCallback(this, [this] {
                                startDetached(pickPaper());
                              })});
}

// Gathers everything the composer shows into one value on each rebuild. The typed text is not part
// of it, so a refresh passes no text to the field.
void NewQuestionView::updateComposer() {
  const AskState& s = _ask->state();
  ComposerInputs inputs;
  inputs.hint =
      QStringLiteral("e.g. Where do these papers disagree about why deep networks became trainable?");
  inputs.quote = s.quote;
  inputs.quoteLoading = s.quoteLoading;
  inputs.online = _app.isOnline();
  inputs.blockedReason = _options.blockedReason;
  inputs.error = s.actionError;
  inputs.busy = s.sending;
  inputs.large = true;
  inputs.minLines = 3;
  _composer->setInputs(inputs);
}

void NewQuestionView::updateStarters(const QList<ScopePaperOption>& papers,
                                     const QList<ScopeFolderOption>& folders) {
  for (int i = 0; i < _starters.size(); ++i) {
    const Starter& starter = starters()[i];
    // A starter about a paper or folder is off while the library has none to pick; library
    // starters stay on.
    const bool off =
        (starter.kind == u"paper" && papers.isEmpty()) || (starter.kind == u"folder" && folders.isEmpty());
    // The action captures the starter by value because it runs long after this loop has ended.
    _starters[i]->setOnTap(off ? std::function<void()>()
                               : guardCallback(this, [this, starter] { startDetached(start(starter)); }));
  }
}

// Takes its starter by value: the coroutine can outlive the action that started it, and its own
// copy stays valid across the awaits.
QCoro::Task<> NewQuestionView::start(Starter starter) {
  // Taken before the first await, while the view is certain to exist.
  const QPointer<NewQuestionView> self(this);
  // The question is written before any picker opens, so it stays in the field when the picker is
  // cancelled.
  if (_options.composerText) _options.composerText->setPlainText(starter.text);
  if (!_ask) co_return;
  const QString kind = _ask->state().pendingScope.kind();
  if (starter.kind == u"library") {
    co_await _ask->setPendingScope(AskScope());
  } else if (starter.kind == u"folder" && kind != u"folder") {
    co_await pickFolder();
  } else if (starter.kind == u"paper" && kind != u"paper") {
    co_await pickPaper();
  }
  // The pickers and the scope change are awaited: the view may be gone.
  if (self) _composer->focusField();
}

QCoro::Task<> NewQuestionView::pickFolder() {
  if (!_ask || !_ask->state().scopeOptions) co_return;
  // A copy, so the list does not depend on the controller's state, which may change while the
  // picker is open.
  const QList<ScopeFolderOption> folders = _ask->state().scopeOptions->folders();
  if (folders.isEmpty()) co_return;
  const QPointer<NewQuestionView> self(this);
  auto picking = _options.pickFolder(this, folders, _ask->state().pendingScope);
  const std::optional<AskScope> picked = co_await std::move(picking);
  // The view is tested first because reading _ask goes through it. An empty result means that
  // nothing was picked, and the scope stays as it was.
  if (!self || !picked || !_ask) co_return;
  // Done before the last await, so no member of the view is touched after it.
  _composer->focusField();
  co_await _ask->setPendingScope(*picked);
}

// Follows the same steps as pickFolder() with the list of papers: copy the list, await the picker,
// check that the view and controller remain, then set the scope.
QCoro::Task<> NewQuestionView::pickPaper() {
  if (!_ask || !_ask->state().scopeOptions) co_return;
  const QList<ScopePaperOption> papers = _ask->state().scopeOptions->paperOptions();
  if (papers.isEmpty()) co_return;
  const QPointer<NewQuestionView> self(this);
  auto picking = _options.pickPaper(this, papers, _ask->state().pendingScope);
  const std::optional<AskScope> picked = co_await std::move(picking);
  // Any of the three may have failed during the await: the view closed, no paper picked, or the
  // controller gone.
  if (!self || !picked || !_ask) co_return;
  _composer->focusField();
  co_await _ask->setPendingScope(*picked);
}

}  // namespace quorvel

#include "moc_new_thread_frame.cpp"
