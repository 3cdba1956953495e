/*
 * Shows the questions, answers and drafts in a scrolling column and keeps it current at little
 * cost. refresh() sums up the visible state as a string from shape(): if it differs from the last
 * one, build() makes the whole list again, and otherwise only the live answer takes the new
 * streamed text. followNews() is a separate step that scrolls to the end when an answer or a draft
 * begins or a draft arrives. The cards' buttons act through the inputs, the actions or the
 * assistant.
 */
#include "desktop/pages/writing/writing_dock_conversation.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/assistant_answer.h"
#include "desktop/pages/writing/draft_parts.h"
#include "desktop/pages/writing/writing_dock.h"
#include "desktop/pages/writing/writing_dock_parts.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"
#include "models/answer_text.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

// Stands for a draft that is still being made and has no id to remember yet. The leading control
// character sets it apart from an ordinary printable id.
const QString kGeneratingKey = QStringLiteral("\x01generating");

}  // namespace

// Builds no content: the list stays null until the first refresh(), which takes that as a reason
// to build. The inputs are passed in by reference, the actions are moved in.
DockConversation::DockConversation(WritingAssistant& assistant, const WritingDockInputs& inputs,
                                   DockConversationActions actions, QWidget* parent)
    : QScrollArea(parent), _assistant(&assistant), _inputs(inputs), _actions(std::move(actions)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAccessibleName(QStringLiteral("Writing assistant"));
  // Opening the pane shows where the conversation is without scrolling.
  _seenAnswer = assistant.ask().streamingAnswerId();
  // Worked out the same way as in followNews(), so a first call with nothing changed finds no news
  // and does not scroll.
  _seenDraft = assistant.generating()
                   ? std::optional(kGeneratingKey)
                   : (assistant.draft() ? std::optional(assistant.draft()->id()) : std::nullopt);
}

WritingAsk& DockConversation::ask() const { return _assistant->ask(); }

// Lists what a rebuild must react to. The streamed text is left out on purpose, as it would
// otherwise rebuild the list with each piece that arrives. Whatever build() newly depends on has
// to be added here, or a change to it stays invisible until something else changes.
QString DockConversation::shape(DockIntent intent) const {
  QStringList parts;
  parts << QString::number(int(intent));
  if (const auto& conversation = ask().conversation()) {
    for (const AskQuestion& question : conversation->questions()) {
      // Question q7 with answer a9 in status done gives "q7:a9/done", and without an answer "q7:".
      // A new answer or a changed status therefore both cause a rebuild.
      parts << question.id() + u':' +
                   (question.answer() ? question.answer()->id() + u'/' + question.answer()->status()
                                      : QString());
    }
  }
  // The "s" mark appears when the whole streamed answer is there, which forces one rebuild that
  // puts it in place of the running text. An unknown paragraph cost is written as -1, so learning
  // the price also counts as a change.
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
        << ask().scopeName() << dockSectionName(_inputs.section).value_or(QString()) << _inputs.fileName;
  return parts.join(QLatin1Char('|'));
}

void DockConversation::refresh(DockIntent intent) {
  if (!_assistant) return;
  const QString now = shape(intent);
  if (now != _shape || !_list) {
    _shape = now;
    build(intent);
    return;
  }
  // Only the streamed text moved: the live answer takes it in place, its
  // first text too (the waiting line turns into the text without the rest
  // of the conversation being built again).
  if (!_live || !_liveQuestion || !ask().streamingAnswerId() || ask().streamedAnswer()) return;
  // Uses the question and the paragraph cost that build() kept, since the shape says nothing else
  // has moved. The line before has already left if there is no live answer or its full form has
  // arrived.
  _live->setInputs(answerInputs(*_liveQuestion, true, _paragraphCost));
}

void DockConversation::build(DockIntent intent) {
  ++_builds;
  // Read before the list is replaced, because changing the widget can move the bar; it is put back
  // at the end.
  const int scrollTo = verticalScrollBar()->value();
  // These pointers lead into the old list, which is destroyed at setWidget() below, so they are
  // dropped before anything new is recorded.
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
  // The introduction shows only when there is nothing else at all: no question, no streaming
  // answer, no draft made or in the making, and no late draft.
  if (questions.isEmpty() && !following && !_assistant->draft() && !_assistant->generating() &&
      _assistant->lateDrafts().isEmpty())
    column->addWidget(intro(intent));
  // The cost of a paragraph with the current request's other settings, whatever target is chosen
  // there. The answers show it as the price of drafting from them.
  _paragraphCost = _assistant->costOf(
      _assistant->draftRequest().copyWith({.target = QStringLiteral("paragraph")}).actionKey());
  for (qsizetype i = 0; i < questions.size(); ++i) {
    const AskQuestion& question = questions[i];
    if (i > 0) column->addSpacing(dockmetrics::kItemGap);
    column->addWidget(new QuestionBubble(question.text(), _list));
    column->addSpacing(dockmetrics::kItemGap);
    // Only the last question can be live, and only if it has no answer yet or its answer is the
    // one streaming. If a9 is streaming and the last question already holds a8, that question is
    // drawn from its stored answer.
    const bool live = i == questions.size() - 1 && following &&
                      (!question.answer() || question.answer()->id() == *ask().streamingAnswerId());
    auto* answer = new AssistantAnswer(answerInputs(question, live, _paragraphCost), _list);
    _answers.append(answer);
    if (live) {
      _live = answer;
      // A copy, because the question belongs to the local list that ends with this method, while
      // refresh() needs it later.
      _liveQuestion = question;
    }
    column->addWidget(answer);
  }
  // While a draft is being made its row takes the place of the earlier draft's card. The gap is
  // added only below questions; without them the column's top margin is enough.
  if (_assistant->generating()) {
    if (!questions.isEmpty()) column->addSpacing(dockmetrics::kItemGap);
    column->addWidget(generatingRow());
  } else if (_assistant->draft()) {
    if (!questions.isEmpty()) column->addSpacing(dockmetrics::kItemGap);
    column->addWidget(draftCard());
  }
  for (const WritingDraft& late : _assistant->lateDrafts()) {
    column->addSpacing(dockmetrics::kItemGap);
    column->addWidget(lateDraftCard(late));
  }
  // Takes up the spare height, so a short conversation stays at the top instead of spreading over
  // the pane.
  column->addStretch(1);
  // The scroll area takes ownership of the new list and deletes the one before it.
  setWidget(_list);
  // The bar clamps the value to its range, so a position beyond the end of a shorter list becomes
  // its end.
  verticalScrollBar()->setValue(scrollTo);
}

// The intent is part of shape(), so switching between Draft and Ask swaps this text.
QWidget* DockConversation::intro(DockIntent intent) {
  const QuorvelTextStyle style =
      QuorvelType::of(this).sans(13, {.colour = QuorvelTokens::of(this).inkSecondary, .height = 1.5});
  return assistantLabel(
      intent == DockIntent::draft
          ? QStringLiteral("Describe what to write, and the draft is grounded in the papers you choose, "
                           "with citations in this writing\u2019s own syntax. You confirm the price "
                           "before anything is charged.")
          : QStringLiteral("Ask anything about the papers in scope. Answers cite this project\u2019s "
                           "library only, and each source opens the paper at the passage."),
      style, _list);
}

AssistantAnswerInputs DockConversation::answerInputs(const AskQuestion& question, bool live,
                                                     std::optional<qint64> paragraphCost) {
  AssistantAnswerInputs inputs;
  // A live question is drawn from the stream and not from its stored answer. Until the streamed
  // answer is complete this is empty, and the running text below is shown in its place.
  inputs.answer = live ? ask().streamedAnswer() : question.answer();
  if (live && !ask().streamedAnswer()) inputs.streamingText = ask().streamingText();
  inputs.scopeName = ask().scopeName();
  inputs.sources = ask().sources();
  inputs.sectionName = dockSectionName(_inputs.section);
  inputs.draftCost = paragraphCost;
  inputs.spendBlock = _assistant->spendBlock();
  inputs.onOpenPaper = _inputs.onOpenPaper;
  inputs.onCopy = [this](const QString& text) {
    if (_inputs.onCopy) _inputs.onCopy(text, QStringLiteral("Answer"));
  };
  // The callbacks take their own copy, so they act on the answer that was on screen when they were
  // made, even if the stream has moved on.
  const std::optional<Answer> shown = inputs.answer;
  // Set even without an answer; the receiver then gets the question with an empty optional.
  inputs.onDraft = [this, question, shown] {
    if (_actions.draftFromAnswer) _actions.draftFromAnswer(question, shown);
  };
  // Left empty when the document cannot take text or no full answer is shown yet, so half an
  // answer is never inserted.
  if (_inputs.canInsert && shown) inputs.onInsert = [this, shown] { insertAnswer(shown); };
  // Retrying is offered only for answers listed as unfetched, and only the one being retried now
  // is marked as busy.
  if (shown && ask().unfetched().contains(shown->id())) {
    inputs.onRetry = [this, id = shown->id()] {
      if (_assistant) startDetached(ask().retryAnswer(id));
    };
    inputs.retrying = ask().retrying() == shown->id();
  }
  return inputs;
}

QWidget* DockConversation::generatingRow() {
  const QuorvelTokens& t = QuorvelTokens::of(this);
  auto* box = new QWidget(_list);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 10, 10, 10);
  row->setSpacing(8);
  row->addWidget(new DSpinner(14, 2, t.accent, {}, box));
  // Takes the request under confirmation when there is one, and otherwise the composer's current
  // request, which the options panel can change.
  const DraftRequest request =
      _assistant->confirmRequest() ? *_assistant->confirmRequest() : _assistant->draftRequest();
  const QString format = _assistant->controller().format() == WritingFormat::plain
                             ? QStringLiteral("plain text")
                             : _assistant->controller().format().label();
  row->addWidget(assistantLabel(QStringLiteral("Reading ") + dockGrounding(ask(), request) +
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

// build() calls this only when a draft exists, so it is read without a test here. The button
// callbacks run later, when the draft may be gone or replaced, so they ask the assistant again and
// act on the draft it holds then.
QWidget* DockConversation::draftCard() {
  DraftCardInputs card{*_assistant->draft(),
                       _inputs.fileName.isEmpty() ? QStringLiteral("the file") : _inputs.fileName};
  if (_inputs.canInsert) {
    card.insert = [this] {
      if (_assistant && _assistant->draft()) insertDraft(*_assistant->draft());
    };
  }
  // A spend block leaves the callback unset. The block is part of shape(), so the card is made
  // again when it comes or goes.
  if (!_assistant->spendBlock())
    card.regenerate = [this] {
      if (_actions.redraft) _actions.redraft();
    };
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
QWidget* DockConversation::lateDraftCard(const WritingDraft& late) {
  DraftCardInputs card{late, _inputs.fileName.isEmpty() ? QStringLiteral("the file") : _inputs.fileName};
  // The late draft is captured by value, because the assistant's list may change before the button
  // is pressed. Discarding goes by id for the same reason, not by position.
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

// Hands over the text with its citation placeholders and the ids of the papers cited. The citation
// style is the one in the request at the moment of inserting.
void DockConversation::insertDraft(const WritingDraft& draft) {
  if (!_assistant || !_inputs.onInsertCited) return;
  _inputs.onInsertCited(draft.placeholderText(), draft.paperIds(), _assistant->draftRequest().citationStyle);
}

void DockConversation::followNews() {
  const std::optional<QString> answer = ask().streamingAnswerId();
  const std::optional<QString> draft =
      _assistant->generating()
          ? std::optional(kGeneratingKey)
          : (_assistant->draft() ? std::optional(_assistant->draft()->id()) : std::nullopt);
  // News is a value that is present and differs from the last one seen. A stream that ends leaves
  // no id and does not scroll. A draft scrolls twice: once when generating starts, and again when
  // its id replaces the generating key.
  const bool news = (answer && answer != _seenAnswer) || (draft && draft != _seenDraft);
  // Remembered even when there is no news, so the next call compares with the present state and
  // not with an older one.
  _seenAnswer = answer;
  _seenDraft = draft;
  if (!news) return;
  // Waits for the event loop so that the rebuilt list can be laid out first; read at once, the
  // maximum could still be that of the old list.
  QTimer::singleShot(0, this, [this] {
    QScrollBar* bar = verticalScrollBar();
    // No start value is given, so the movement begins wherever the bar stands. The animation
    // belongs to the bar and deletes itself when done.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(bar->maximum());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

// Inserts nothing without an answer or a receiver. Unlike a draft, an answer has no request behind
// it, so no citation style is passed.
void DockConversation::insertAnswer(const std::optional<Answer>& answer) {
  if (!answer || !_inputs.onInsertCited) return;
  const InsertMarkdown cited = toInsertMarkdown(answer->text(), answer->citations());
  QList<qint64> paperIds;
  for (const QString& id : cited.paperIds) {
    bool ok = false;
    // The ids come as text and are passed on as numbers: "42" becomes 42, and one that is not a
    // whole number is left out of the list while the markdown stays as it is.
    const qint64 value = id.toLongLong(&ok);
    if (ok) paperIds.append(value);
  }
  _inputs.onInsertCited(cited.markdown, paperIds, std::nullopt);
}

}  // namespace quorvel

#include "moc_writing_dock_conversation.cpp"
