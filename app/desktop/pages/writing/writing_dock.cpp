/*
 * Keeps a header, a conversation and a composer in step with the assistant, its ask and, once one
 * is bound, a view of the page. Notifications gather part bits in _pendingParts and start a
 * one-shot timer, and update() then refreshes the gathered parts in a single pass. What the user
 * does in the parts comes back through callbacks, which change the pane's own state or start
 * detached coroutines. Prompt, intent and options flag go both ways between pane and view, so
 * comparisons and the _writingView flag stop a change from echoing.
 */
#include "desktop/pages/writing/writing_dock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/assistant_answer.h"
#include "desktop/pages/writing/draft_parts.h"
#include "desktop/pages/writing/writing_dock_composer.h"
#include "desktop/pages/writing/writing_dock_conversation.h"
#include "desktop/pages/writing/writing_dock_parts.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_view.h"
#include "models/answer_text.h"

namespace quorvel {

namespace {

// With notices at 0, 5 and 12 ms, the timer started by the first fires at about 16 ms and serves
// all three.
constexpr int kFrameMs = 16;

}  // namespace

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

  // The parts are given the member _inputs; the constructor's parameter has already been moved
  // from.
  _conversation = new DockConversation(
      assistant, _inputs,
      {.draftFromAnswer = [this](const AskQuestion& question,
                                 const std::optional<Answer>& answer) { draftFromAnswer(question, answer); },
       .redraft = [this] { startDraft(); }},
      this);
  column->addWidget(_conversation, 1);

  _composer = new DockComposer(assistant, _inputs,
                               {.setIntent = [this](DockIntent intent) { setIntent(intent); },
                                .toggleOptions = [this] { toggleOptions(); },
                                .send = [this] { send(); },
                                .promptChanged = [this] { onPrompt(); },
                                .setPrompt = [this](const QString& text) { setPrompt(text); }},
                               this);
  column->addWidget(_composer);

  // Has to exist before the first update() below, which stops it.
  _frame = new QTimer(this);
  _frame->setSingleShot(true);
  _frame->setInterval(kFrameMs);
  // Passing 0 adds no part, so only the bits in _pendingParts are served; the default argument
  // would refresh every part.
  connect(_frame, &QTimer::timeout, this, [this] { update(0); });
  connect(&assistant, &ChangeNotifier::changesFlushed, this, [this] { scheduleUpdate(); });
  connect(&assistant.ask(), &ChangeNotifier::changesFlushed, this, &WritingDock::onAskChanges);
  update();
}

WritingDock::~WritingDock() {
  // The parts read the inputs; they go before them.
  delete _conversation;
  // Left to QWidget's destructor, the children would be deleted only after _inputs, a member of
  // this class, was gone. Deleting a child also removes it from its parent, so it is not deleted
  // twice.
  delete _composer;
}

// Needs a live assistant: the QPointer is dereferenced untested here, so callers test it first.
WritingAsk& WritingDock::ask() const { return _assistant->ask(); }

void WritingDock::setInputs(WritingDockInputs inputs) {
  _inputs = std::move(inputs);
  scheduleUpdate();
}

void WritingDock::bindView(WritingView& view) {
  if (_view) disconnect(_view, nullptr, this, nullptr);
  _view = &view;
  connect(&view, &ChangeNotifier::changed, this, &WritingDock::followView);
  // Takes over text changed elsewhere in the view's document. Changes that onPrompt() writes
  // itself are skipped by the flag.
  connect(&view.composer(), &QTextDocument::contentsChanged, this, [this] {
    if (_writingView || !_view) return;
    const QString text = _view->composer().toPlainText();
    if (text != prompt()) setPrompt(text);
  });
  // The view's text replaces what the field held. _view is already set, so onPrompt() compares the
  // two and writes back only where they differ.
  setPrompt(view.composer().toPlainText());
  followView();
}

// Returns early when nothing differs, which ends the round trip of a change the pane itself made.
// Any view intent other than ask counts as draft.
void WritingDock::followView() {
  if (!_view) return;
  const DockIntent intent = _view->intent() == AssistIntent::ask ? DockIntent::ask : DockIntent::draft;
  if (intent == _intent && _view->draftOptions() == _optionsOpen) return;
  _intent = intent;
  _optionsOpen = _view->draftOptions();
  update();
}

// The view is told first. If it notifies at once, followView() has already taken the intent and
// updated, and the comparison below returns.
void WritingDock::setIntent(DockIntent intent) {
  if (_view) _view->setIntent(intent == DockIntent::ask ? AssistIntent::ask : AssistIntent::draft);
  if (_intent == intent) return;
  _intent = intent;
  update();
}

void WritingDock::toggleOptions() {
  const bool wasOpen = _optionsOpen;
  // Flipped before the view is told, so that a followView() run from there finds both sides equal.
  // The tags are loaded on opening only.
  _optionsOpen = !_optionsOpen;
  if (_view) _view->setDraftOptions(_optionsOpen);
  if (!wasOpen && _assistant) startDetached(_assistant->loadTags());
  update();
}

QString WritingDock::prompt() const { return _composer->promptField()->text(); }

void WritingDock::setPrompt(const QString& text) {
  // The field says nothing of a text set from here, so the composer follows
  // as it does after typing.
  _composer->promptField()->setText(text);
  onPrompt();
}

// A running timer is not restarted, so a steady stream of notices cannot keep putting the update
// off.
void WritingDock::scheduleUpdate(quint32 parts) {
  _pendingParts |= parts;
  if (!_frame->isActive()) _frame->start();
}

void WritingDock::onAskChanges(quint32 flags) {
  // The streamed text is shown by the conversation alone: the header and the
  // composer hold nothing of it.
  scheduleUpdate(flags == WritingAsk::streamedTextChange ? quint32(conversationPart) : quint32(everyPart));
}

// Hides QWidget::update(): a call without arguments rebuilds the parts instead of asking for a
// repaint. Waiting bits are merged in and cleared before the work, so a bit set during a refresh
// stays for the next frame. With conversationPart (2) pending, a call with headerPart (1) gives 3,
// and the composer is left alone.
void WritingDock::update(quint32 parts) {
  if (!_assistant) return;
  _frame->stop();
  parts |= std::exchange(_pendingParts, 0);
  if (parts & headerPart) buildHeader();
  if (parts & conversationPart) _conversation->refresh(_intent);
  if (parts & composerPart) _composer->refresh(_intent, _optionsOpen);
  _conversation->followNews();
}

// ---- header ------------------------------------------------------------------------------

void WritingDock::buildHeader() {
  // The row is made anew on each change of the conversation (a quote that
  // arrives, a question asked): the button the keyboard was on hands its
  // focus to its successor, not to nothing.
  QString focusedButton;
  if (auto* focused = qobject_cast<DIconButton*>(QApplication::focusWidget());
      focused && _header->isAncestorOf(focused))
    focusedButton = focused->accessibleFallbackName();
  // The focused button's name must be read before this, since the buttons go with the old row.
  clearDockLayout(_headerHost);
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
    // While a clear is running the button gets an empty action, so pressing it cannot start a
    // second one.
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
  if (focusedButton.isEmpty()) return;
  // The collapse button is in every row, so it takes the focus when the old button has no
  // successor, as when the conversation was emptied and its clear button is gone.
  DIconButton* successor = collapse;
  for (auto* button : _header->findChildren<DIconButton*>())
    if (button->accessibleFallbackName() == focusedButton) successor = button;
  // A child added to a shown row shows on the layout's next pass; focus
  // given to it before then would go nowhere.
  successor->show();
  successor->setFocus(Qt::OtherFocusReason);
}

// ---- what the pane starts ------------------------------------------------------------------

void WritingDock::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Line wrapping depends on the width, so a change of height alone needs no new measuring.
  if (event->size().width() != event->oldSize().width()) _composer->remeasure();
}

void WritingDock::onPrompt() {
  // The prompt is made with the composer, before the pane holds it.
  if (!_composer) return;
  _composer->remeasure();
  const QString text = prompt();
  // Equal text is left alone: setPlainText() would also reset the document's undo history.
  if (_view && _view->composer().toPlainText() != text) {
    // contentsChanged is emitted inside setPlainText(), so the flag has to be up during the call.
    _writingView = true;
    _view->composer().setPlainText(text);
    _writingView = false;
  }
  // The composer is refreshed only when the prompt turns empty, blank or filled: "" gives {false,
  // false}, "  " gives {true, false} and "a" gives {true, true}. Typing on from "a" to "ab" keeps
  // the pair and skips the refresh.
  const std::pair<bool, bool> shape{!text.isEmpty(), !text.trimmed().isEmpty()};
  if (shape == _promptShape) return;
  _promptShape = shape;
  _composer->refresh(_intent, _optionsOpen);
}

void WritingDock::send() {
  if (!_assistant) return;
  if (_intent == DockIntent::draft) {
    // A blocked spend or a running draft makes this do nothing, and the prompt stays.
    if (!_assistant->spendBlock() && !_assistant->generating()) startDraft();
    return;
  }
  const QString question = prompt();
  const QString context = _inputs.contextText ? _inputs.contextText() : QString();
  // The prompt is cleared once the question was posted, unless it was
  // changed meanwhile.
  startDetached([](QPointer<WritingDock> dock, QCoro::Task<bool> posting, QString asked) -> QCoro::Task<> {
    // The lambda's values are parameters, not captures, so they live in the coroutine's frame
    // after the lambda is gone. If "Why?" was asked and the field now reads "Why not?", the texts
    // differ and the field is kept.
    const bool posted = co_await std::move(posting);
    if (dock && posted && dock->prompt() == asked) dock->setPrompt(QString());
  }(QPointer<WritingDock>(this), ask().send(question, context), question));
}

// The draft request is taken as it stands, with only its steer replaced by the prompt, even an
// empty one.
void WritingDock::startDraft() {
  if (!_assistant) return;
  startDetached(_assistant->askToGenerate(_assistant->draftRequest().copyWith({.steer = prompt()})));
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
    // Reached only after the pane and the assistant were tested again, as either may have gone
    // while the dialog was open.
    co_await dock->ask().clear();
  }(self));
}

// Without an answer the text and citations are empty, and the draft is steered by the question
// alone.
void WritingDock::draftFromAnswer(const AskQuestion& question, const std::optional<Answer>& answer) {
  if (!_assistant) return;
  const InsertMarkdown cited = toInsertMarkdown(answer ? answer->text() : QString(),
                                                answer ? answer->citations() : QList<AskCitation>());
  QList<qint64> paperIds;
  for (const QString& id : cited.paperIds) {
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    // Ids that are not whole numbers are dropped: "12" and "x7" leave just 12.
    if (ok) paperIds.append(value);
  }
  // Puts the pane in draft mode with the question as its prompt, replacing typed text, before the
  // request starts.
  setIntent(DockIntent::draft);
  setPrompt(question.text());
  startDetached(_assistant->askToGenerate(_assistant->draftRequest().copyWith(
      {.target = QStringLiteral("paragraph"), .paperIds = paperIds, .steer = question.text()})));
}

DTextField* WritingDock::promptField() const { return _composer->promptField(); }

DButton* WritingDock::sendButton() const { return _composer->sendButton(); }

// The conversation is itself the scroll area, so it is returned as its base type.
QScrollArea* WritingDock::conversationArea() const { return _conversation; }

QList<AssistantAnswer*> WritingDock::answers() const { return _conversation->answers(); }

QStringList WritingDock::starterLabels() const { return _composer->starterLabels(); }

int WritingDock::conversationBuilds() const { return _conversation->builds(); }

}  // namespace quorvel

#include "moc_writing_dock.cpp"
