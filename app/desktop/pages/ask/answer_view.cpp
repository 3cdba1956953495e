#include "desktop/pages/ask/answer_view.h"

#include <QTimer>
#include <QVBoxLayout>

#include <array>

#include "desktop/pages/ask/answer_gap_note.h"
#include "desktop/pages/ask/answer_writing_status.h"
#include "desktop/pages/ask/ask_styles.h"
#include "features/ask/ask_controller.h"
#include "models/wire/ask_wire.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr int kAnswerPartGap = 16;

// The note under a stopped or failed answer.
QWidget* makeEndNote(const Answer& answer) {
  if (answer.isStopped()) {
    auto* note = new TextLabel(QStringLiteral("STOPPED · NOT CHARGED"), [](const QuorvelType& type) {
      return ThreadsType::monoMeta(type, std::nullopt, 0.04);
    });
    note->setObjectName(QStringLiteral("answer-stopped"));
    return note;
  }
  QString text = QStringLiteral("This answer could not be written, and nothing was charged.");
  if (const auto error = answer.error()) text += QStringLiteral(" (") + *error + QStringLiteral(")");
  auto* note = new TextLabel(text, [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().danger, .height = 1.5});
  });
  note->setObjectName(QStringLiteral("answer-failed"));
  return note;
}

}  // namespace

struct AnswerView::Shown {
  std::optional<Answer> current;
  bool streamedHere = false;
  bool writing = false;
  std::optional<Answer> shown;
  QString text;
  QList<AskCitation> citations;
  bool settled = false;
  std::optional<qint64> selected;
  std::optional<QString> gapNote;
};

AnswerView::AnswerView(AskController& controller, AskQuestion question, bool isLast, Callbacks callbacks,
                       AnswerPolicy policy, QWidget* parent)
    : QWidget(parent),
      _controller(&controller),
      _question(std::move(question)),
      _isLast(isLast),
      _callbacks(std::move(callbacks)),
      _policy(std::move(policy)) {
  setObjectName(QStringLiteral("answer-view"));
  // As the text grows at its end, what is above it keeps its paint: the view
  // draws nothing itself and paints only what a resize uncovers (its parts
  // repaint themselves where they move).
  setAttribute(Qt::WA_StaticContents);
  QSizePolicy sizing(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sizing.setHeightForWidth(true);
  setSizePolicy(sizing);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(kAnswerPartGap);
  connect(&controller, &ChangeNotifier::changed, this, [this] { schedule(); });
  rebuild();
}

void AnswerView::setQuestion(AskQuestion question, bool isLast) {
  _question = std::move(question);
  _isLast = isLast;
  schedule();
}

void AnswerView::setPolicy(AnswerPolicy policy) {
  if (policy == _policy) return;
  _policy = std::move(policy);
  schedule();
}

int AnswerView::heightForWidth(int width) const { return _column->heightForWidth(width); }

void AnswerView::schedule() {
  // A burst of notifications (each delta of a stream) is one rebuild.
  if (_scheduled) return;
  _scheduled = true;
  QTimer::singleShot(0, this, [this] { rebuild(); });
}

AnswerView::Shown AnswerView::decide() const {
  Shown s;
  const AskState& state = _controller->state();
  s.current = _question.answer();
  s.streamedHere = state.streamingQuestionId == _question.id() ||
                   (state.streamingAnswerId && s.current && *state.streamingAnswerId == s.current->id());
  s.writing = s.streamedHere || (s.current && s.current->isWriting());
  s.shown = s.writing ? s.current : _controller->shownAnswer(_question);
  s.text = s.streamedHere ? state.streamingText : (s.shown ? s.shown->text() : QString());
  if (!s.writing && s.shown) s.citations = s.shown->citations();
  s.settled = !s.writing && s.shown.has_value();
  if (s.shown && _controller->isChosenIn(*s.shown) && state.selection &&
      std::holds_alternative<MarkerSelection>(*state.selection)) {
    s.selected = std::get<MarkerSelection>(*state.selection).marker;
  }
  if (s.settled) {
    if (const auto note = s.shown->gapNote()) {
      s.gapNote = note;
    } else if (s.shown->isComplete() && AnswerWire(s.shown->raw()).grounded() == std::optional<bool>(false)) {
      s.gapNote = QStringLiteral("No passage in scope supports an answer to this, so it was not charged.");
    }
  }
  return s;
}

void AnswerView::rebuild() {
  _scheduled = false;
  if (!_controller) return;
  const Shown shown = decide();
  rebuildParagraphs(shown);
  rebuildTail(shown);
  if (const int needed = heightForWidth(width()); needed != _needed) {
    _needed = needed;
    emit heightChanged();
  }
}

QList<AnswerParagraph> AnswerView::paragraphsOf(const QString& text) {
  // A streamed text grows at its end: the paragraphs that were final stay as
  // they were parsed, and only the rest is parsed again.
  const QStringList& pieces = _split.read(text);
  _parsed.resize(std::min(_parsed.size(), _split.kept()));
  // A piece is one paragraph: it holds no blank line and is not empty.
  for (qsizetype i = _parsed.size(); i < pieces.size(); ++i) _parsed << answerParagraphs(pieces[i]).value(0);
  return _parsed;
}

void AnswerView::rebuildParagraphs(const Shown& shown) {
  const QList<AnswerParagraph> paragraphs = paragraphsOf(shown.text);
  QHash<qint64, QString> titles;
  for (const AskCitation& citation : shown.citations) titles.insert(citation.marker(), citation.paperTitle());
  // A lone caret while nothing is written yet.
  const int count = paragraphs.isEmpty() && shown.writing ? 1 : int(paragraphs.size());
  const auto caretAt = [&](int i) { return shown.writing && i == count - 1; };
  // A text sent again in full may differ from the one shown anywhere, not
  // only at its end: the paragraphs it ends with that are shown as they are
  // keep their views, and the views of the changed stretch before them are
  // reused in order, so only that stretch is laid out again.
  const int shownCount = int(_paragraphs.size());
  int head = 0;
  while (head < shownCount && head < count && _paragraphs[head]->content().caret == caretAt(head) &&
         _paragraphs[head]->content().segments == paragraphs.value(head))
    ++head;
  int tail = 0;
  while (tail < shownCount - head && tail < count - head) {
    const AnswerParagraphView::Content& had = _paragraphs[shownCount - 1 - tail]->content();
    const int i = count - 1 - tail;
    if (had.caret != caretAt(i) || had.segments != paragraphs.value(i)) break;
    ++tail;
  }
  // The changed stretch gains or loses views at its start when paragraphs
  // after it are kept, at its end otherwise (a text that grew or was cut).
  const int at = tail > 0 ? head : shownCount;
  for (int extra = shownCount - count; extra > 0; --extra)
    delete _paragraphs.takeAt(tail > 0 ? head : int(_paragraphs.size()) - 1);
  for (int missing = count - shownCount; missing > 0; --missing) {
    auto* view = new AnswerParagraphView(this);
    view->setObjectName(QStringLiteral("answer-paragraph"));
    _column->insertWidget(at, view);
    _paragraphs.insert(at, view);
  }
  const std::optional<Answer> answer = shown.shown;
  const auto pick = [this, answer](qint64 marker) {
    if (answer && _callbacks.onPick) _callbacks.onPick(*answer, marker);
  };
  for (int i = 0; i < count; ++i) {
    AnswerParagraphView::Content content;
    if (i < paragraphs.size()) content.segments = paragraphs[i];
    content.titles = titles;
    content.selected = shown.selected;
    content.caret = caretAt(i);
    if (_paragraphs[i]->setContent(std::move(content), pick)) ++_paragraphRebuilds;
  }
}

void AnswerView::rebuildTail(const Shown& shown) {
  const AskState& state = _controller->state();
  _shownAnswer = shown.shown;
  // Each part below the text is made again only when what it shows moved:
  // an answer that settles adds its sources and actions and drops the
  // writing status, and a chosen marker only moves the selection.
  const auto number = [](qint64 n) { return QString::number(n); };
  const QString answerKey =
      shown.shown ? shown.shown->id() + shown.shown->status() + number(shown.shown->version()) : QString();
  std::array<QString, kTailParts> keys;
  if (shown.shown && (shown.shown->isStopped() || shown.shown->isFailed()))
    keys[0] = answerKey + shown.shown->error().value_or(QString());
  if (shown.gapNote) keys[1] = *shown.gapNote;
  if (shown.settled && !shown.citations.isEmpty()) {
    QStringList key{answerKey, number(AnswerWire(shown.shown->raw()).retrievedCount().value_or(0))};
    // By what the sources read: an answer placed again is decoded anew.
    for (const AskCitation& citation : shown.citations)
      key << (citation.raw() ? QString::fromStdString(citation.raw()->dump()) : QString());
    keys[2] = key.join(u'|');
  }
  if (shown.settled && !shown.text.trimmed().isEmpty()) {
    keys[3] = QStringList{answerKey,
                          number(shown.citations.isEmpty()),
                          number(shown.current ? shown.current->versions() : shown.shown->versions()),
                          number(state.inserting),
                          state.streamingAnswerId.value_or(QString()),
                          number(state.quote ? state.quote->credits() : -1),
                          number(_isLast),
                          number(_policy.canInsert),
                          number(_policy.canSaveNote),
                          number(_policy.canAskAgain),
                          _policy.askAgainBlocked.value_or(QStringLiteral("-"))}
                  .join(u'|');
  }
  if (shown.writing) {
    keys[4] = QStringList{number(shown.streamedHere), state.streamError.value_or(QStringLiteral("-")),
                          number(state.retrievedCount), shown.current ? shown.current->id() : QString()}
                  .join(u'|');
  }
  if (!_tail) {
    _tail = new QWidget(this);
    _tailColumn = new QVBoxLayout(_tail);
    _tailColumn->setContentsMargins(0, 0, 0, 0);
    _tailColumn->setSpacing(kAnswerPartGap);
    _column->addWidget(_tail);
  }
  int shownParts = 0;
  for (int i = 0; i < kTailParts; ++i) {
    TailPart& part = _tailParts[i];
    if (part.widget && part.key == keys[i]) {
      ++shownParts;
      continue;
    }
    part.key = keys[i];
    delete part.widget;
    part.widget = nullptr;
    if (keys[i].isEmpty()) continue;
    part.widget = makeTailPart(i, shown);
    // In order: the parts before it that show.
    int at = 0;
    for (int j = 0; j < i; ++j) at += _tailParts[j].widget ? 1 : 0;
    _tailColumn->insertWidget(at, part.widget);
    // Shown now rather than on the layout's next pass, so the height the view
    // tells its host counts it.
    part.widget->show();
    ++shownParts;
  }
  if (_sources) _sources->setSelected(shown.selected);
  _tail->setVisible(shownParts > 0);
}

QWidget* AnswerView::makeTailPart(int part, const Shown& shown) {
  switch (part) {
    case 0:
      return makeEndNote(*shown.shown);
    case 1:
      return new AnswerGapNote(*shown.gapNote, _callbacks.onSearchOutside);
    case 2: {
      // The answer as shown when a row is opened: the list outlives a record
      // fetched again with the same sources.
      auto* sources =
          new AnswerSources(shown.citations, AnswerWire(shown.shown->raw()).retrievedCount().value_or(0),
                            shown.selected, [this](qint64 marker) {
                              if (_shownAnswer && _callbacks.onPick) _callbacks.onPick(*_shownAnswer, marker);
                            });
      _sources = sources;
      return sources;
    }
    case 3:
      return new AnswerActions(
          *_controller, {.question = _question,
                         .answer = *shown.shown,
                         .versions = shown.current ? shown.current->versions() : shown.shown->versions(),
                         .hasCitations = !shown.citations.isEmpty(),
                         .isLast = _isLast,
                         .policy = _policy,
                         .onStartDraft = _callbacks.onStartDraft});
    default:
      return new AnswerWritingStatus(*_controller, shown.streamedHere, shown.current);
  }
}

}  // namespace quorvel

#include "moc_answer_view.cpp"
