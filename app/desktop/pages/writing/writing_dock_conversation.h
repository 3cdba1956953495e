#pragma once

// The conversation of the writing assistant's pane: the questions and their
// answers as they stream, the running draft with Stop, the draft card and the
// late drafts. It is built again only when its shape changed; a stream of
// deltas sets the live answer's text in place.

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

#include "desktop/pages/writing/writing_dock_texts.h"
#include "models/ask.h"
#include "models/writing_assistant.h"

namespace quorvel {

class AssistantAnswer;
struct AssistantAnswerInputs;
class WritingAssistant;
class WritingAsk;
struct WritingDockInputs;

// What the conversation asks of the pane around it.
struct DockConversationActions {
  // Drafts a paragraph from a question and its answer.
  std::function<void(const AskQuestion&, const std::optional<Answer>&)> draftFromAnswer;
  // Drafts again with the composer's prompt.
  std::function<void()> redraft;
};

class DockConversation : public QScrollArea {
  Q_OBJECT
 public:
  // `inputs` are the pane's, read as they are when a row is used.
  DockConversation(WritingAssistant& assistant, const WritingDockInputs& inputs,
                   DockConversationActions actions, QWidget* parent);

  // Brings the conversation up to date for the pane's intent.
  void refresh(DockIntent intent);
  // Scrolls to a new answer or draft once it shows.
  void followNews();

  [[nodiscard]] QList<AssistantAnswer*> answers() const { return _answers; }
  [[nodiscard]] int builds() const { return _builds; }

 private:
  WritingAsk& ask() const;
  [[nodiscard]] QString shape(DockIntent intent) const;
  void build(DockIntent intent);
  [[nodiscard]] QWidget* intro(DockIntent intent);
  [[nodiscard]] AssistantAnswerInputs answerInputs(const AskQuestion& question, bool live,
                                                   std::optional<qint64> paragraphCost);
  [[nodiscard]] QWidget* generatingRow();
  [[nodiscard]] QWidget* draftCard();
  [[nodiscard]] QWidget* lateDraftCard(const WritingDraft& late);
  void insertDraft(const WritingDraft& draft);
  void insertAnswer(const std::optional<Answer>& answer);

  QPointer<WritingAssistant> _assistant;
  const WritingDockInputs& _inputs;
  DockConversationActions _actions;
  QWidget* _list = nullptr;
  QList<AssistantAnswer*> _answers;
  // The answer that takes the streamed text, and its question.
  QPointer<AssistantAnswer> _live;
  std::optional<AskQuestion> _liveQuestion;
  std::optional<qint64> _paragraphCost;
  QString _shape;
  int _builds = 0;
  std::optional<QString> _seenAnswer;
  std::optional<QString> _seenDraft;
};

}  // namespace quorvel
