#include "desktop/pages/writing/writing_dock.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/assistant_answer.h"
#include "desktop/pages/writing/draft_parts.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"
#include "features/writing/writing_view.h"
#include "models/answer_text.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"

namespace quorvel {
namespace {

constexpr int kFrameMs = 16;
constexpr int kItemGap = 18;
// The chip row under the prompt: its chips and small words, and the gap
// between them; the starters above the prompt are a little taller.
constexpr int kChipHeight = 24;
constexpr int kChipGap = 6;
constexpr int kStarterHeight = 26;
const QString kGeneratingKey = QStringLiteral("\x01generating");

QString sectionNumber(const OutlineSection& section) { return section.number(); }

// Takes every item out of the layout, deleting its widgets and inner layouts.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item->widget();
    delete item;
  }
}

// A filled block in a colour role with a line on one edge: the header and
// the composer.
class DockBand : public QWidget {
 public:
  DockBand(bool lineBelow, QWidget* parent) : QWidget(parent), _lineBelow(lineBelow) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    painter.fillRect(rect(), t.chrome);
    painter.fillRect(QRect(0, _lineBelow ? height() - 1 : 0, width(), 1), t.divider);
  }

 private:
  bool _lineBelow;
};

// A question, right-aligned, in a bubble with a small lower-right corner.
class QuestionBubble : public QWidget {
 public:
  QuestionBubble(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(12);
    _label = assistantLabel(text, QuorvelType::of(this).sans(13), this);
    _label->setContentsMargins(12, 8, 12, 8);
    row->addWidget(_label, 88);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    paintBox(painter, QRectF(_label->geometry()), Radii{12, 12, 3, 12}, t.fill);
  }

 private:
  QLabel* _label;
};

// A small pill: a draft chip, the scope chip or a starter.
class DockPill : public KitWidget {
 public:
  DockPill(QString label, Icon leading, Icon trailing, double height, std::function<void()> onTap,
           const QString& tooltip, QWidget* parent)
      : KitWidget(parent),
        _label(std::move(label)),
        _leading(leading),
        _trailing(trailing),
        _height(height),
        _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(_label);
    if (!tooltip.isEmpty()) setToolTip(plainToolTip(tooltip));
    const QuorvelTextStyle style = type().sans(12);
    double width = textWidth(_label, style) + 20;
    if (!_leading.isNull()) width += 16;
    if (!_trailing.isNull()) width += 14;
    // Rounded up: a width cut to the whole pixel below elides the label.
    setFixedSize(int(std::ceil(std::min(width, 260.0))), int(_height));
  }
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  void setExpanded(bool expanded) {
    _expanded = expanded;
    update();
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.expandable = !_trailing.isNull();
    state.expanded = _expanded;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onTap)); }
  void doAccessibleAction(const QString&) override { tap(); }
  [[nodiscard]] const QString& label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintBox(painter, box, _height / 2, isHovered() || _expanded ? t.rowHover : t.surface, t.border);
    double x = 10;
    if (!_leading.isNull()) {
      paintIcon(painter, QRectF(x - 2, 0, 16, height()), _leading, 12, t.accent);
      x += 16;
    }
    const double right = _trailing.isNull() ? width() - 10 : width() - 22;
    paintText(painter, QRectF(x, 0, right - x, height()), _label, type().sans(12, {.colour = t.inkSecondary}),
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    if (!_trailing.isNull())
      paintIcon(painter, QRectF(width() - 20, 0, 12, height()), _trailing, 11, t.inkTertiary);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      tap();
      return;
    }
    KitWidget::keyPressEvent(event);
  }
  void interactionChanged() override { update(); }

 private:
  // After the event: what a pill runs builds the composer again, this pill
  // with it.
  void tap() {
    if (!_onTap) return;
    QTimer::singleShot(0, this, [run = _onTap] { run(); });
  }
  QString _label;
  Icon _leading;
  Icon _trailing;
  double _height;
  std::function<void()> _onTap;
  bool _expanded = false;
};

// The composer's box: an accent glow in draft intent, a plain border in ask.
class ComposerBox : public QWidget {
 public:
  explicit ComposerBox(QWidget* parent) : QWidget(parent) {}
  void setDrafting(bool drafting) {
    _drafting = drafting;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
    if (_drafting) paintBox(painter, box.adjusted(-3, -3, 3, 3), 15, withAlpha(t.accent, 0.10));
    paintBox(painter, box, 12, t.surface, _drafting ? withAlpha(t.accent, 0.55) : t.border);
  }

 private:
  bool _drafting = true;
};

}  // namespace

// ---- texts -------------------------------------------------------------------------------

QList<std::pair<QString, QString>> dockStarters(DockIntent intent, const DraftRequest& request,
                                                const QString& grounding,
                                                const std::optional<OutlineSection>& topSection,
                                                const std::optional<OutlineSection>& nextSection,
                                                bool hasSelection) {
  QList<std::pair<QString, QString>> out;
  if (intent == DockIntent::draft) {
    const QString target = draftTargetName(request.target);
    out.append({QStringLiteral("Draft ") + target + QStringLiteral(" from ") + grounding,
                QStringLiteral("Draft ") + target + QStringLiteral(" from the grounded papers.")});
    if (topSection) {
      out.append({QStringLiteral("Expand \u00A7") + sectionNumber(*topSection),
                  QStringLiteral("Expand \u00A7") + sectionNumber(*topSection) + QLatin1Char(' ') +
                      topSection->title() + QLatin1Char('.')});
      if (nextSection) {
        out.append({QStringLiteral("Bridge into \u00A7") + sectionNumber(*nextSection) + QLatin1Char(' ') +
                        nextSection->title(),
                    QStringLiteral("Write a transition from ") + topSection->title() +
                        QStringLiteral(" into ") + nextSection->title() + QLatin1Char('.')});
      }
    }
    return out;
  }
  out.append({QStringLiteral("What am I missing?"),
              QStringLiteral("What does the library cover that this section does not mention yet?")});
  out.append({QStringLiteral("Summarise this section"),
              QStringLiteral("Summarise what the library says about this section.")});
  out.append({QStringLiteral("Who disagrees?"),
              QStringLiteral("Which papers in the library disagree with each other about what this section "
                             "claims?")});
  if (hasSelection) {
    out.append({QStringLiteral("Cite the selection"),
                QStringLiteral("Which papers in the library support this passage?")});
  }
  return out;
}

QString dockFooter(DockIntent intent, const std::optional<QString>& spendBlock, WritingFormat format,
                   const std::optional<AssistantQuote>& quote) {
  if (spendBlock) return spendBlock->toUpper();
  const QString balance =
      quote ? QStringLiteral(" \u00B7 ") + groupedNumber(quote->balance()) + QStringLiteral(" CR LEFT")
            : QString();
  if (intent == DockIntent::ask)
    return QStringLiteral("\u23CE SEND \u00B7 CITES THIS PROJECT ONLY") + balance;
  const bool plain = format == WritingFormat::plain;
  return QStringLiteral("DRAFTS LAND IN ") +
         (plain ? QStringLiteral("PLAIN TEXT") : format.label().toUpper()) +
         QStringLiteral(" \u00B7 KEYS FROM ") +
         (plain ? QStringLiteral("CITATIONS") : QStringLiteral("REFS.BIB")) + balance;
}

QString draftConfirmTitle(const DraftRequest& request, const std::optional<OutlineSection>& topSection) {
  if (request.target == QLatin1String("paragraph")) return QStringLiteral("Draft a paragraph");
  if (request.target == QLatin1String("outline")) return QStringLiteral("Draft an outline");
  QString title = QStringLiteral("Draft ");
  if (topSection) title += QStringLiteral("\u00A7") + sectionNumber(*topSection) + QLatin1Char(' ');
  return title + draftTargetName(request.target);
}

// ---- WritingDock -------------------------------------------------------------------------

WritingDock::WritingDock(WritingAssistant& assistant, WritingDockInputs inputs, QWidget* parent)
    : QWidget(parent), _assistant(&assistant), _inputs(std::move(inputs)) {
  setMinimumWidth(280);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _header = new DockBand(true, this);
  _header->setFixedHeight(40);
  _headerHost = new QVBoxLayout(_header);
  _headerHost->setContentsMargins(12, 0, 8, 0);
  column->addWidget(_header);

  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setAccessibleName(QStringLiteral("Writing assistant"));
  column->addWidget(_scroll, 1);

  auto* composer = new DockBand(false, this);
  auto* composerColumn = new QVBoxLayout(composer);
  composerColumn->setContentsMargins(12, 10, 12, 10);
  composerColumn->setSpacing(0);
  _composerTop = new QWidget(composer);
  _composerTopHost = new QVBoxLayout(_composerTop);
  _composerTopHost->setContentsMargins(0, 0, 0, 0);
  composerColumn->addWidget(_composerTop);
  auto* box = new ComposerBox(composer);
  box->setObjectName(QStringLiteral("composer-box"));
  auto* inBox = new QVBoxLayout(box);
  inBox->setContentsMargins(14, 10, 12, 10);
  inBox->setSpacing(6);
  _chips = new QWidget(box);
  _chipsHost = new QHBoxLayout(_chips);
  _chipsHost->setContentsMargins(0, 0, 0, 0);
  _chipsHost->setSpacing(6);
  inBox->addWidget(_chips);
  DTextField::Options options;
  options.maxLines = 5;
  options.minLines = 2;
  options.bare = true;
  options.fontSize = 13;
  _prompt = new DTextField(options, box);
  _prompt->setMinimumHeight(36);
  _prompt->setOnChanged([this](const QString&) { onPrompt(); });
  if (QWidget* editor = _prompt->editor()) editor->installEventFilter(this);
  inBox->addWidget(_prompt);
  _bottom = new QHBoxLayout();
  _bottom->setSpacing(8);
  inBox->addLayout(_bottom);
  composerColumn->addWidget(box);
  composerColumn->addSpacing(8);
  _footer = new QWidget(composer);
  auto* footerRow = new QHBoxLayout(_footer);
  footerRow->setContentsMargins(2, 0, 0, 0);
  composerColumn->addWidget(_footer);
  column->addWidget(composer);

  _frame = new QTimer(this);
  _frame->setSingleShot(true);
  _frame->setInterval(kFrameMs);
  connect(_frame, &QTimer::timeout, this, [this] { update(0); });
  connect(&assistant, &ChangeNotifier::changesFlushed, this, [this] { scheduleUpdate(); });
  connect(&assistant.ask(), &ChangeNotifier::changesFlushed, this, &WritingDock::onAskChanges);

  // Opening the pane shows where the conversation is without scrolling.
  _seenAnswer = assistant.ask().streamingAnswerId();
  _seenDraft = assistant.generating()
                   ? std::optional(kGeneratingKey)
                   : (assistant.draft() ? std::optional(assistant.draft()->id()) : std::nullopt);
  update();
}

WritingDock::~WritingDock() {
  if (_route && !_route->isClosed()) _route->close();
}

WritingAsk& WritingDock::ask() const { return _assistant->ask(); }

void WritingDock::setInputs(WritingDockInputs inputs) {
  _inputs = std::move(inputs);
  scheduleUpdate();
}

void WritingDock::bindView(WritingView& view) {
  if (_view) disconnect(_view, nullptr, this, nullptr);
  _view = &view;
  connect(&view, &ChangeNotifier::changed, this, &WritingDock::followView);
  connect(&view.composer(), &QTextDocument::contentsChanged, this, [this] {
    if (_writingView || !_view) return;
    const QString text = _view->composer().toPlainText();
    if (text != prompt()) setPrompt(text);
  });
  setPrompt(view.composer().toPlainText());
  followView();
}

void WritingDock::followView() {
  if (!_view) return;
  const DockIntent intent = _view->intent() == AssistIntent::ask ? DockIntent::ask : DockIntent::draft;
  if (intent == _intent && _view->draftOptions() == _optionsOpen) return;
  _intent = intent;
  _optionsOpen = _view->draftOptions();
  update();
}

void WritingDock::setIntent(DockIntent intent) {
  if (_view) _view->setIntent(intent == DockIntent::ask ? AssistIntent::ask : AssistIntent::draft);
  if (_intent == intent) return;
  _intent = intent;
  update();
}

void WritingDock::toggleOptions() {
  const bool wasOpen = _optionsOpen;
  _optionsOpen = !_optionsOpen;
  if (_view) _view->setDraftOptions(_optionsOpen);
  if (!wasOpen && _assistant) startDetached(_assistant->loadTags());
  update();
}

QString WritingDock::prompt() const { return _prompt->text(); }

void WritingDock::setPrompt(const QString& text) {
  // The field says nothing of a text set from here, so the composer follows
  // as it does after typing.
  _prompt->setText(text);
  onPrompt();
}

void WritingDock::scheduleUpdate(quint32 parts) {
  _pendingParts |= parts;
  if (!_frame->isActive()) _frame->start();
}

void WritingDock::onAskChanges(quint32 flags) {
  // The streamed text is shown by the conversation alone: the header and the
  // composer hold nothing of it.
  scheduleUpdate(flags == WritingAsk::streamedTextChange ? quint32(conversationPart) : quint32(everyPart));
}

void WritingDock::update(quint32 parts) {
  if (!_assistant) return;
  _frame->stop();
  parts |= std::exchange(_pendingParts, 0);
  if (parts & headerPart) buildHeader();
  if (parts & conversationPart) updateConversation();
  if (parts & composerPart) updateComposer();
  followNews();
  if (parts & confirmationPart) followConfirmation();
}

QString WritingDock::grounding(const DraftRequest& request) const {
  QList<FolderNode> folders;
  for (const FlatFolder& entry : ask().folders()) folders.append(entry.folder);
  return groundingLabel(request, folders, ask().libraryTotal().value_or(0));
}

std::optional<QString> WritingDock::sectionName() const {
  if (!_inputs.section) return std::nullopt;
  return (QStringLiteral("\u00A7") + _inputs.section->number() + QLatin1Char(' ') + _inputs.section->title())
      .trimmed();
}

// ---- header ------------------------------------------------------------------------------

void WritingDock::buildHeader() {
  clearLayout(_headerHost);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  const QuorvelType scale = QuorvelType::of(this);
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  auto* square = new AssistantGlyph(icons::penLine, 12, &QuorvelTokens::accent, _header);
  row->addWidget(square);
  row->addWidget(
      assistantLabel(QStringLiteral("Assistant"), scale.sans(13, {.weight = 600}), _header, false));
  row->addStretch(1);
  const auto& conversation = ask().conversation();
  if (conversation && !conversation->questions().isEmpty()) {
    auto* clear =
        new DIconButton(icons::eraser, QStringLiteral("Clear this conversation and start a new one"),
                        ask().clearing() ? Action() : Action([this] { clearConversation(); }), _header);
    clear->setButtonSize(28);
    clear->setIconSize(14);
    row->addWidget(clear);
  }
  if (const auto& quote = _assistant->quote()) {
    row->addWidget(new AssistantGlyph(icons::coins, 12, &QuorvelTokens::inkTertiary, _header));
    QLabel* balance = assistantLabel(groupedNumber(quote->balance()),
                                     scale.mono(11, {.colour = t.inkSecondary}), _header, false);
    const auto payer = quote->payerName();
    balance->setToolTip(
        plainToolTip(payer && !payer->isEmpty()
                         ? QStringLiteral("Credits left on ") + *payer + QStringLiteral("\u2019s balance")
                         : QStringLiteral("Credits left")));
    row->addWidget(balance);
  }
  auto* collapse = new DIconButton(icons::chevronsRight, QStringLiteral("Collapse assistant"),
                                   _inputs.onCollapse, _header);
  collapse->setButtonSize(28);
  collapse->setIconSize(14);
  row->addWidget(collapse);
  _headerHost->addLayout(row);
}

// ---- conversation ------------------------------------------------------------------------

QString WritingDock::conversationShape() const {
  QStringList parts;
  parts << QString::number(int(_intent));
  if (const auto& conversation = ask().conversation()) {
    for (const AskQuestion& question : conversation->questions()) {
      parts << question.id() + u':' +
                   (question.answer() ? question.answer()->id() + u'/' + question.answer()->status()
                                      : QString());
    }
  }
  parts << ask().streamingAnswerId().value_or(QString())
        << (ask().streamedAnswer() ? QStringLiteral("s") : QStringLiteral("-"))
        << QString::number(ask().sources().size()) << ask().retrying().value_or(QString())
        << (_assistant->generating() ? QStringLiteral("g") : QStringLiteral("-"))
        << (_assistant->draft()
                ? _assistant->draft()->id() + (_assistant->draftAfterStop() ? QStringLiteral("!") : QString())
                : QString())
        << QString::number(_assistant->lateDrafts().size())
        << (_assistant->lateDrafts().isEmpty() ? QString() : _assistant->lateDrafts().constLast().id())
        << (_inputs.canInsert ? QStringLiteral("i") : QStringLiteral("-"))
        << _assistant->spendBlock().value_or(QString())
        << QString::number(_assistant->costOf(QStringLiteral("writing.draft_paragraph")).value_or(-1))
        << ask().scopeName() << sectionName().value_or(QString()) << _inputs.fileName;
  return parts.join(QLatin1Char('|'));
}

void WritingDock::updateConversation() {
  const QString shape = conversationShape();
  if (shape != _shape || !_list) {
    _shape = shape;
    buildConversation();
    return;
  }
  // Only the streamed text moved: the live answer takes it in place, its
  // first text too (the waiting line turns into the text without the rest
  // of the conversation being built again).
  if (!_live || !_liveQuestion || !ask().streamingAnswerId() || ask().streamedAnswer()) return;
  _live->setInputs(answerInputs(*_liveQuestion, true, _paragraphCost));
}

void WritingDock::buildConversation() {
  ++_conversationBuilds;
  const int scrollTo = _scroll->verticalScrollBar()->value();
  _answers.clear();
  _live = nullptr;
  _liveQuestion.reset();
  _list = new QWidget();
  // The conversation grows at its end: a taller list keeps what it painted.
  _list->setAttribute(Qt::WA_StaticContents);
  auto* column = new QVBoxLayout(_list);
  column->setContentsMargins(14, 16, 14, 16);
  column->setSpacing(0);

  const auto& conversation = ask().conversation();
  const QList<AskQuestion> questions = conversation ? conversation->questions() : QList<AskQuestion>();
  const bool following = ask().streamingAnswerId().has_value();
  if (questions.isEmpty() && !following && !_assistant->draft() && !_assistant->generating() &&
      _assistant->lateDrafts().isEmpty())
    column->addWidget(conversationIntro());
  _paragraphCost = _assistant->costOf(
      _assistant->draftRequest().copyWith({.target = QStringLiteral("paragraph")}).actionKey());
  for (qsizetype i = 0; i < questions.size(); ++i) {
    const AskQuestion& question = questions[i];
    if (i > 0) column->addSpacing(kItemGap);
    column->addWidget(new QuestionBubble(question.text(), _list));
    column->addSpacing(kItemGap);
    const bool live = i == questions.size() - 1 && following &&
                      (!question.answer() || question.answer()->id() == *ask().streamingAnswerId());
    auto* answer = new AssistantAnswer(answerInputs(question, live, _paragraphCost), _list);
    _answers.append(answer);
    if (live) {
      _live = answer;
      _liveQuestion = question;
    }
    column->addWidget(answer);
  }
  if (_assistant->generating()) {
    if (!questions.isEmpty()) column->addSpacing(kItemGap);
    column->addWidget(generatingRow());
  } else if (_assistant->draft()) {
    if (!questions.isEmpty()) column->addSpacing(kItemGap);
    column->addWidget(draftCard());
  }
  for (const WritingDraft& late : _assistant->lateDrafts()) {
    column->addSpacing(kItemGap);
    column->addWidget(lateDraftCard(late));
  }
  column->addStretch(1);
  _scroll->setWidget(_list);
  _scroll->verticalScrollBar()->setValue(scrollTo);
}

QWidget* WritingDock::conversationIntro() {
  const QuorvelTextStyle style =
      QuorvelType::of(this).sans(13, {.colour = QuorvelTokens::of(this).inkSecondary, .height = 1.5});
  return assistantLabel(
      _intent == DockIntent::draft
          ? QStringLiteral("Describe what to write, and the draft is grounded in the papers you choose, "
                           "with citations in this writing\u2019s own syntax. You confirm the price "
                           "before anything is charged.")
          : QStringLiteral("Ask anything about the papers in scope. Answers cite this project\u2019s "
                           "library only, and each source opens the paper at the passage."),
      style, _list);
}

AssistantAnswerInputs WritingDock::answerInputs(const AskQuestion& question, bool live,
                                                std::optional<qint64> paragraphCost) {
  AssistantAnswerInputs inputs;
  inputs.answer = live ? ask().streamedAnswer() : question.answer();
  if (live && !ask().streamedAnswer()) inputs.streamingText = ask().streamingText();
  inputs.scopeName = ask().scopeName();
  inputs.sources = ask().sources();
  inputs.sectionName = sectionName();
  inputs.draftCost = paragraphCost;
  inputs.spendBlock = _assistant->spendBlock();
  inputs.onOpenPaper = _inputs.onOpenPaper;
  inputs.onCopy = [this](const QString& text) {
    if (_inputs.onCopy) _inputs.onCopy(text, QStringLiteral("Answer"));
  };
  const std::optional<Answer> shown = inputs.answer;
  inputs.onDraft = [this, question, shown] { draftFromAnswer(question, shown); };
  if (_inputs.canInsert && shown) inputs.onInsert = [this, shown] { insertAnswer(shown); };
  if (shown && ask().unfetched().contains(shown->id())) {
    inputs.onRetry = [this, id = shown->id()] {
      if (_assistant) startDetached(ask().retryAnswer(id));
    };
    inputs.retrying = ask().retrying() == shown->id();
  }
  return inputs;
}

QWidget* WritingDock::generatingRow() {
  const QuorvelTokens& t = QuorvelTokens::of(this);
  auto* box = new QWidget(_list);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 10, 10, 10);
  row->setSpacing(8);
  row->addWidget(new DSpinner(14, 2, t.accent, {}, box));
  const DraftRequest request =
      _assistant->confirmRequest() ? *_assistant->confirmRequest() : _assistant->draftRequest();
  const QString format = _assistant->controller().format() == WritingFormat::plain
                             ? QStringLiteral("plain text")
                             : _assistant->controller().format().label();
  row->addWidget(assistantLabel(QStringLiteral("Reading ") + grounding(request) +
                                    QStringLiteral(" \u00B7 drafting ") + draftTargetName(request.target) +
                                    QStringLiteral(" in ") + format + QStringLiteral("\u2026"),
                                QuorvelType::of(this).sans(12, {.colour = t.inkSecondary}), box),
                 1);
  auto* stop = new DButton(
      QStringLiteral("Stop"),
      [this] {
        if (_assistant) _assistant->stopDraft();
      },
      box);
  stop->setVariant(DButtonVariant::dangerSecondary);
  stop->setHeight(26);
  row->addWidget(stop);
  return box;
}

QWidget* WritingDock::draftCard() {
  DraftCardInputs card{*_assistant->draft(),
                       _inputs.fileName.isEmpty() ? QStringLiteral("the file") : _inputs.fileName};
  if (_inputs.canInsert) {
    card.insert = [this] {
      if (_assistant && _assistant->draft()) insertDraft(*_assistant->draft());
    };
  }
  if (!_assistant->spendBlock()) card.regenerate = [this] { startDraft(); };
  card.copy = [this] {
    if (_assistant && _assistant->draft() && _inputs.onCopy)
      _inputs.onCopy(_assistant->draft()->text(), QStringLiteral("Draft"));
  };
  card.discard = [this] {
    if (_assistant) _assistant->discardDraft();
  };
  card.afterStop = _assistant->draftAfterStop();
  return new DraftCard(std::move(card), _list);
}

// A stopped draft that came in after a newer one was asked for: its own
// card below the newest, with nothing to regenerate.
QWidget* WritingDock::lateDraftCard(const WritingDraft& late) {
  DraftCardInputs card{late, _inputs.fileName.isEmpty() ? QStringLiteral("the file") : _inputs.fileName};
  if (_inputs.canInsert) card.insert = [this, late] { insertDraft(late); };
  card.copy = [this, late] {
    if (_inputs.onCopy) _inputs.onCopy(late.text(), QStringLiteral("Draft"));
  };
  card.discard = [this, id = late.id()] {
    if (_assistant) _assistant->discardLateDraft(id);
  };
  card.afterStop = true;
  return new DraftCard(std::move(card), _list);
}

void WritingDock::insertDraft(const WritingDraft& draft) {
  if (!_assistant || !_inputs.onInsertCited) return;
  _inputs.onInsertCited(draft.placeholderText(), draft.paperIds(), _assistant->draftRequest().citationStyle);
}

void WritingDock::followNews() {
  const std::optional<QString> answer = ask().streamingAnswerId();
  const std::optional<QString> draft =
      _assistant->generating()
          ? std::optional(kGeneratingKey)
          : (_assistant->draft() ? std::optional(_assistant->draft()->id()) : std::nullopt);
  const bool news = (answer && answer != _seenAnswer) || (draft && draft != _seenDraft);
  _seenAnswer = answer;
  _seenDraft = draft;
  if (!news) return;
  QTimer::singleShot(0, this, [this] {
    QScrollBar* bar = _scroll->verticalScrollBar();
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(bar->maximum());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

// ---- composer ----------------------------------------------------------------------------

void WritingDock::updateComposer() {
  const bool drafting = _intent == DockIntent::draft;
  const DraftRequest& request = _assistant->draftRequest();
  const std::optional<QString> block = _assistant->spendBlock();
  clearLayout(_composerTopHost);
  if (_prompt->text().isEmpty()) addStarters(request);
  if (drafting && _optionsOpen) addOptionsPanel(request);
  buildChips(request);
  _prompt->setHint(
      drafting ? QStringLiteral("Describe what to write \u2014 e.g. contrast recurrent and attention-only "
                                "models, end on our contribution")
               : QStringLiteral("Ask about the library, the selection, or this section\u2026"));
  _prompt->setAccessibleName(drafting ? QStringLiteral("What to write") : QStringLiteral("Question"));
  buildBottomRow(request, block);
  if (auto* box = findChild<ComposerBox*>(QStringLiteral("composer-box"))) box->setDrafting(drafting);
  buildFooter(block);
  remeasureComposer();
}

void WritingDock::addStarters(const DraftRequest& request) {
  const bool drafting = _intent == DockIntent::draft;
  auto* starters = new AssistantFlow(kChipGap, _composerTop);
  const QString selection = _inputs.selection ? _inputs.selection().trimmed() : QString();
  for (const auto& [label, full] : dockStarters(_intent, request, grounding(request), _inputs.topSection,
                                                _inputs.nextSection, !selection.isEmpty())) {
    const QString text = full;
    auto* pill = new DockPill(
        label, drafting ? icons::penLine : icons::messageSquare, {}, kStarterHeight,
        [this, text] { setPrompt(text); }, QString(), starters);
    pill->setObjectName(QStringLiteral("starter"));
    starters->add(pill);
  }
  _composerTopHost->addWidget(starters);
  _composerTopHost->addSpacing(8);
}

void WritingDock::addOptionsPanel(const DraftRequest& request) {
  auto* panel = new DraftOptionsPanel(
      std::clamp(double(height()) - 360, 80.0, 300.0), request,
      [this](const DraftRequest& changed) {
        if (_assistant) _assistant->setDraftRequest(changed);
      },
      ask().folders(), _assistant->libraryTags(), _composerTop);
  _composerTopHost->addWidget(panel);
  _composerTopHost->addSpacing(9);
}

namespace {

// A small word of the chip row ("Write", "from", "Ask") in a group with the
// chip it introduces, so that the two wrap together and no "from" is left at
// the end of a line without its chip.
std::pair<QWidget*, QHBoxLayout*> chipLead(AssistantFlow* flow, const QString& text,
                                           const QuorvelTextStyle& style) {
  auto* group = new QWidget(flow);
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kChipGap);
  QLabel* label = assistantLabel(text, style, group, false);
  label->setFixedHeight(kChipHeight);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(label);
  flow->add(group);
  return {group, row};
}

}  // namespace

void WritingDock::buildChips(const DraftRequest& request) {
  clearLayout(_chipsHost);
  // The chips wrap in a narrow pane rather than run into each other; the
  // small words sit on the chips' middle line.
  auto* flow = new AssistantFlow(kChipGap, _chips);
  _chipsHost->addWidget(flow, 1);
  if (_intent == DockIntent::draft)
    addDraftChips(flow, request);
  else
    addScopeChip(flow);
}

void WritingDock::addDraftChips(AssistantFlow* flow, const DraftRequest& request) {
  const QuorvelTextStyle words =
      QuorvelType::of(this).sans(11, {.colour = QuorvelTokens::of(this).inkTertiary});
  const auto [write, writeRow] = chipLead(flow, QStringLiteral("Write"), words);
  auto* target = new DockPill(
      draftTargetName(request.target), {}, icons::chevronDown, kChipHeight, [this] { toggleOptions(); },
      QStringLiteral("What to write"), write);
  target->setExpanded(_optionsOpen);
  writeRow->addWidget(target);
  const auto [source, sourceRow] = chipLead(flow, QStringLiteral("from"), words);
  auto* from = new DockPill(
      grounding(request), icons::library, {}, kChipHeight, [this] { toggleOptions(); },
      QStringLiteral("What the draft is grounded in"), source);
  from->setExpanded(_optionsOpen);
  sourceRow->addWidget(from);
  if (request.target != QLatin1String("paragraph") && request.target != QLatin1String("outline")) {
    QString length = request.length;
    if (!length.isEmpty()) length[0] = length[0].toUpper();
    auto* chip = new DockPill(
        length, {}, {}, kChipHeight, [this] { toggleOptions(); }, QStringLiteral("Length"), flow);
    chip->setExpanded(_optionsOpen);
    flow->add(chip);
  }
  auto* options = new DIconButton(
      icons::settings2, QStringLiteral("Draft options"), [this] { toggleOptions(); }, _chips);
  options->setButtonSize(kChipHeight);
  options->setIconSize(13);
  if (_optionsOpen) options->setBackground(&QuorvelTokens::rowHover);
  _chipsHost->addWidget(options, 0, Qt::AlignTop);
}

void WritingDock::addScopeChip(AssistantFlow* flow) {
  const QuorvelTextStyle words =
      QuorvelType::of(this).sans(11, {.colour = QuorvelTokens::of(this).inkTertiary});
  const auto [asking, askRow] = chipLead(flow, QStringLiteral("Ask"), words);
  QString scope = ask().scopeName();
  if (const auto papers = ask().scopePapers()) {
    scope += QStringLiteral(" \u00B7 ") + QString::number(*papers) +
             (*papers == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
  }
  auto* menu = new DMenu({}, DMenuOptions{.width = 256, .checkable = true}, _chips);
  auto* picker = new DockPill(scope, icons::library, icons::chevronDown, kChipHeight, {},
                              QStringLiteral("Change what answers may draw on"), asking);
  QPointer<DockPill> anchor(picker);
  picker->setOnTap([this, menu, anchor] {
    if (!anchor) return;
    menu->setItems(scopeMenuItems());
    menu->toggle(anchor);
  });
  menu->setOnOpen([anchor] {
    if (anchor) anchor->setExpanded(true);
  });
  menu->setOnClose([anchor] {
    if (anchor) anchor->setExpanded(false);
  });
  askRow->addWidget(picker);
}

QList<DMenuItem> WritingDock::scopeMenuItems() {
  QList<DMenuItem> items;
  const AskScope current = ask().effectiveScope();
  DMenuItem whole;
  whole.label = QStringLiteral("Whole library");
  whole.checked = current.kind() == QLatin1String("library");
  whole.onSelected = [this] { ask().chooseScope(std::nullopt); };
  items.append(whole);
  for (const FlatFolder& entry : ask().folders()) {
    DMenuItem item;
    item.label = QString(entry.depth * 4, QLatin1Char(' ')) + entry.folder.name();
    const auto counts = ask().folderCounts().constFind(entry.folder.id());
    item.trailing = QString::number(counts != ask().folderCounts().constEnd() ? counts->total
                                                                              : entry.folder.paperCount());
    item.checked = current.kind() == QLatin1String("folder") && current.folderId() == entry.folder.id();
    const qint64 id = entry.folder.id();
    item.onSelected = [this, id] { ask().chooseScope(AskScope::folder(id, true)); };
    items.append(item);
  }
  return items;
}

void WritingDock::buildBottomRow(const DraftRequest& request, const std::optional<QString>& block) {
  // The intent switch and the send button.
  clearLayout(_bottom);
  const bool wide = width() >= 300;
  auto* intents = new DSegmented<int>(
      {DOption<int>{int(DockIntent::draft), QStringLiteral("Draft"), wide ? icons::penLine : Icon(),
                    QStringLiteral("Write cited prose into the document")},
       DOption<int>{int(DockIntent::ask), QStringLiteral("Ask"), wide ? icons::messageSquare : Icon(),
                    QStringLiteral("Get a cited answer from the library")}},
      int(_intent), {}, nullptr);
  intents->setOnChanged(
      [this](int value) { QTimer::singleShot(0, this, [this, value] { setIntent(DockIntent(value)); }); });
  _bottom->addWidget(intents);
  _bottom->addStretch(1);
  if (_intent == DockIntent::draft)
    _send = draftButton(request, block);
  else if (ask().streamingAnswerId())
    _send = stopButton();
  else
    _send = askButton(block);
  _send->setHeight(30);
  _bottom->addWidget(_send);
}

namespace {

// The price on a send button, "~12 CR" or "2 CR".
QLabel* priceLabel(const QString& text, QWidget* context) {
  return assistantLabel(text,
                        QuorvelType::of(context).mono(10, {.colour = QuorvelTokens::of(context).onAccent}),
                        nullptr, false);
}

}  // namespace

DButton* WritingDock::draftButton(const DraftRequest& request, const std::optional<QString>& block) {
  auto* button =
      new DButton(_assistant->draft() ? QStringLiteral("Draft again") : QStringLiteral("Draft"),
                  block || _assistant->generating() ? Action() : Action([this] { send(); }), nullptr);
  button->setVariant(DButtonVariant::primary);
  button->setIcon(icons::penLine);
  button->setBusy(_assistant->generating());
  if (const auto price = _assistant->costOf(request.actionKey()))
    button->setTrailing(
        priceLabel(QStringLiteral("~") + QString::number(*price) + QStringLiteral(" CR"), this));
  QString tip = QStringLiteral("Price this draft and confirm it");
  if (request.target != QLatin1String("outline"))
    tip += QStringLiteral(" \u00B7 ") + draftTargetName(request.target);
  button->setTooltip(block.value_or(tip));
  return button;
}

DButton* WritingDock::stopButton() {
  auto* button =
      new DButton(QStringLiteral("Stop"),
                  ask().stopping() ? Action() : Action([this] { startDetached(ask().stop()); }), nullptr);
  button->setVariant(DButtonVariant::dangerSecondary);
  button->setIcon(icons::pause);
  button->setBusy(ask().stopping());
  button->setTooltip(QStringLiteral("Stop this answer"));
  return button;
}

DButton* WritingDock::askButton(const std::optional<QString>& block) {
  const bool ready = ask().canAsk() && !_prompt->text().trimmed().isEmpty();
  auto* button = new DButton(QStringLiteral("Ask"), ready ? Action([this] { send(); }) : Action(), nullptr);
  button->setVariant(DButtonVariant::primary);
  button->setIcon(icons::send);
  button->setBusy(ask().sending());
  const auto price = ask().price();
  if (price) button->setTrailing(priceLabel(QString::number(*price) + QStringLiteral(" CR"), this));
  button->setTooltip(block.value_or(price ? QStringLiteral("Each question costs ") + QString::number(*price) +
                                                QStringLiteral(" credits")
                                          : QStringLiteral("Ask the library")));
  return button;
}

void WritingDock::buildFooter(const std::optional<QString>& block) {
  // In a narrow pane the line wraps rather than being cut at the edge.
  clearLayout(_footer->layout());
  _footer->layout()->addWidget(assistantLabel(
      dockFooter(_intent, block, _assistant->controller().format(), _assistant->quote()),
      QuorvelType::of(this).mono(10, {.colour = QuorvelTokens::of(this).inkTertiary, .letterSpacing = 0.04}),
      _footer, true));
}

void WritingDock::remeasureComposer() {
  // The dock's column does not always ask the composer again for its height
  // when the pane narrows, and keeps the one it had at the wider width: the
  // chips and the hint wrap onto more lines and run into each other. The
  // composer's height for the current width is therefore also its least.
  QWidget* band = _chips ? _chips->parentWidget() : nullptr;
  band = band ? band->parentWidget() : nullptr;
  if (!band) return;
  for (QWidget* level = _chips; level && level != this; level = level->parentWidget())
    level->updateGeometry();
  const int least = band->heightForWidth(width());
  if (least > 0 && least != band->minimumHeight()) band->setMinimumHeight(least);
}

void WritingDock::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) remeasureComposer();
}

void WritingDock::onPrompt() {
  remeasureComposer();
  const QString text = _prompt->text();
  if (_view && _view->composer().toPlainText() != text) {
    _writingView = true;
    _view->composer().setPlainText(text);
    _writingView = false;
  }
  const std::pair<bool, bool> shape{!text.isEmpty(), !text.trimmed().isEmpty()};
  if (shape == _promptShape) return;
  _promptShape = shape;
  updateComposer();
}

bool WritingDock::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == _prompt->editor()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::KeypadModifier | Qt::AltModifier);
    if (enter && !key->isAutoRepeat() && held == Qt::NoModifier) {
      send();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void WritingDock::send() {
  if (!_assistant) return;
  if (_intent == DockIntent::draft) {
    if (!_assistant->spendBlock() && !_assistant->generating()) startDraft();
    return;
  }
  const QString question = _prompt->text();
  const QString context = _inputs.contextText ? _inputs.contextText() : QString();
  // The prompt is cleared once the question was posted, unless it was
  // changed meanwhile.
  startDetached([](QPointer<WritingDock> dock, QCoro::Task<bool> posting, QString asked) -> QCoro::Task<> {
    const bool posted = co_await std::move(posting);
    if (dock && posted && dock->prompt() == asked) dock->setPrompt(QString());
  }(QPointer<WritingDock>(this), ask().send(question, context), question));
}

void WritingDock::startDraft() {
  if (!_assistant) return;
  startDetached(_assistant->askToGenerate(_assistant->draftRequest().copyWith({.steer = _prompt->text()})));
}

void WritingDock::clearConversation() {
  QPointer<WritingDock> self(this);
  startDetached([](QPointer<WritingDock> dock) -> QCoro::Task<> {
    const bool confirmed = co_await quorvel::confirmDialog(
        dock, QStringLiteral("Clear this conversation?"),
        QStringLiteral(
            "Clear this writing conversation and start a new one? The old conversation stays in deleted "
            "Ask history until it is purged."),
        QStringLiteral("Clear"));
    // A clear confirmed after the pane went is not carried out.
    if (!confirmed || !dock || !dock->isVisible() || !dock->_assistant) co_return;
    co_await dock->ask().clear();
  }(self));
}

void WritingDock::draftFromAnswer(const AskQuestion& question, const std::optional<Answer>& answer) {
  if (!_assistant) return;
  const InsertMarkdown cited = toInsertMarkdown(answer ? answer->text() : QString(),
                                                answer ? answer->citations() : QList<AskCitation>());
  QList<qint64> paperIds;
  for (const QString& id : cited.paperIds) {
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    if (ok) paperIds.append(value);
  }
  setIntent(DockIntent::draft);
  setPrompt(question.text());
  startDetached(_assistant->askToGenerate(_assistant->draftRequest().copyWith(
      {.target = QStringLiteral("paragraph"), .paperIds = paperIds, .steer = question.text()})));
}

void WritingDock::insertAnswer(const std::optional<Answer>& answer) {
  if (!answer || !_inputs.onInsertCited) return;
  const InsertMarkdown cited = toInsertMarkdown(answer->text(), answer->citations());
  QList<qint64> paperIds;
  for (const QString& id : cited.paperIds) {
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    if (ok) paperIds.append(value);
  }
  _inputs.onInsertCited(cited.markdown, paperIds, std::nullopt);
}

QStringList WritingDock::starterLabels() const {
  QStringList out;
  for (auto* pill : _composerTop->findChildren<KitWidget*>(QStringLiteral("starter")))
    out << pill->accessibleName();
  return out;
}

// ---- the price confirmation --------------------------------------------------------------

void WritingDock::followConfirmation() {
  if (!_assistant) return;
  const DraftRequest request =
      _assistant->confirmRequest() ? *_assistant->confirmRequest() : _assistant->draftRequest();
  DraftConfirmInputs inputs{draftConfirmTitle(request, _inputs.topSection), _assistant->estimate(),
                            [this] {
                              if (_assistant) _assistant->cancelConfirm();
                            },
                            [this] {
                              if (_assistant) startDetached(_assistant->generate());
                            },
                            [this] {
                              if (_assistant) _assistant->cancelConfirm();
                              if (_inputs.onWhyCredits) _inputs.onWhyCredits();
                            }};
  if (_assistant->confirming()) {
    if (_dialog) {
      _dialog->setInputs(std::move(inputs));
      return;
    }
    if (_confirmShown) return;
    _confirmShown = true;
    // Opened after the current frame, as the assistant turns to confirming.
    QTimer::singleShot(0, this, [this, inputs] {
      if (!_assistant || !_assistant->confirming()) {
        _confirmShown = false;
        return;
      }
      _route = ModalRoute::open(this, true);
      _dialog = new DraftConfirmDialog(inputs);
      _route->setContent(_dialog);
      _route->setContentShadow(QuorvelTokens::of(this).shadows.modal, QuorvelTokens::of(this).radii.dialog);
      connect(_route, &ModalRoute::finished, this, [this](const std::optional<QVariant>&) {
        _confirmShown = false;
        _dialog = nullptr;
        // However the dialog closed, the confirmation ends with it.
        if (_assistant) _assistant->cancelConfirm();
      });
      followConfirmation();
    });
    return;
  }
  if (_route && !_route->isClosed()) _route->close();
}

}  // namespace quorvel
