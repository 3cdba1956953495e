#pragma once

// The assistant pane of the writing page's assistant column: a header with
// the balance, the conversation of the writing (questions, answers as they
// stream, the running draft with Stop, the draft card) and a composer that
// either drafts cited prose (with the draft options) or asks the library.
// It also hosts the price confirmation while the assistant confirms a draft.
//
// The pane shows what the assistant and its conversation hold and changes
// them only through their operations. Their notifications are taken once a
// frame, and only what they touched is brought up to date: a stream of
// deltas sets the streamed answer's text once per frame and leaves the
// header and the composer as they are, and the conversation is built again
// only when its shape changed.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "desktop/pages/writing/draft_parts.h"
#include "models/ask.h"
#include "models/writing.h"
#include "models/writing_assistant.h"
#include "models/writing_history.h"

class QScrollArea;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;

namespace quorvel {

class AssistantAnswer;
class AssistantFlow;
struct AssistantAnswerInputs;
struct DMenuItem;
class DButton;
class DTextField;
class ModalRoute;
class WritingAssistant;
class WritingAsk;
class WritingView;

enum class DockIntent { draft, ask };

// What the pane is told by the page.
struct WritingDockInputs {
  QString fileName;
  bool canInsert = false;
  WritingFormat format = WritingFormat::latex;
  std::optional<OutlineSection> topSection;
  std::optional<OutlineSection> nextSection;
  std::optional<OutlineSection> section;
  // The editor's selected text, "" when none.
  std::function<QString()> selection;
  // The selection, else at most 1,500 characters before the caret.
  std::function<QString()> contextText;
  std::function<void(const QString&, const QList<qint64>&, std::optional<QString>)> onInsertCited;
  std::function<void(qint64, std::optional<qint64>)> onOpenPaper;
  std::function<void(const QString&, const QString&)> onCopy;
  std::function<void()> onCollapse;
  // The account page's credits tab.
  std::function<void()> onWhyCredits;
};

// The pane's starters for an intent: (label, full prompt).
QList<std::pair<QString, QString>> dockStarters(DockIntent intent, const DraftRequest& request,
                                                const QString& grounding,
                                                const std::optional<OutlineSection>& topSection,
                                                const std::optional<OutlineSection>& nextSection,
                                                bool hasSelection);
// The footer line under the composer.
QString dockFooter(DockIntent intent, const std::optional<QString>& spendBlock, WritingFormat format,
                   const std::optional<AssistantQuote>& quote);
// The title of the price confirmation of a request.
QString draftConfirmTitle(const DraftRequest& request, const std::optional<OutlineSection>& topSection);

class WritingDock : public QWidget {
  Q_OBJECT
 public:
  WritingDock(WritingAssistant& assistant, WritingDockInputs inputs, QWidget* parent = nullptr);
  ~WritingDock() override;

  void setInputs(WritingDockInputs inputs);
  // Keeps the intent, the options flag and the prompt in the page's view, so
  // that they outlive the pane; the view's values are taken at once.
  void bindView(WritingView& view);
  [[nodiscard]] DockIntent intent() const { return _intent; }
  void setIntent(DockIntent intent);
  [[nodiscard]] bool draftOptionsOpen() const { return _optionsOpen; }
  void toggleOptions();
  [[nodiscard]] QString prompt() const;
  void setPrompt(const QString& text);
  // Runs what the send button runs.
  void send();

  // For tests and the page.
  [[nodiscard]] DTextField* promptField() const { return _prompt; }
  [[nodiscard]] DButton* sendButton() const { return _send; }
  [[nodiscard]] QScrollArea* conversationArea() const { return _scroll; }
  [[nodiscard]] QList<AssistantAnswer*> answers() const { return _answers; }
  [[nodiscard]] QStringList starterLabels() const;
  [[nodiscard]] int conversationBuilds() const { return _conversationBuilds; }
  [[nodiscard]] DraftConfirmDialog* confirmDialog() const { return _dialog; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The parts of the pane an update brings up to date.
  enum Part : quint32 {
    headerPart = 1u << 0,
    conversationPart = 1u << 1,
    composerPart = 1u << 2,
    confirmationPart = 1u << 3,
    everyPart = headerPart | conversationPart | composerPart | confirmationPart,
  };

  WritingAsk& ask() const;
  void scheduleUpdate(quint32 parts = everyPart);
  void onAskChanges(quint32 flags);
  void update(quint32 parts = everyPart);
  void updateConversation();
  void buildConversation();
  [[nodiscard]] QWidget* conversationIntro();
  [[nodiscard]] AssistantAnswerInputs answerInputs(const AskQuestion& question, bool live,
                                                   std::optional<qint64> paragraphCost);
  [[nodiscard]] QWidget* generatingRow();
  [[nodiscard]] QWidget* draftCard();
  [[nodiscard]] QWidget* lateDraftCard(const WritingDraft& late);
  void insertDraft(const WritingDraft& draft);
  void updateComposer();
  void addStarters(const DraftRequest& request);
  void addOptionsPanel(const DraftRequest& request);
  void buildChips(const DraftRequest& request);
  void addDraftChips(AssistantFlow* flow, const DraftRequest& request);
  void addScopeChip(AssistantFlow* flow);
  [[nodiscard]] QList<DMenuItem> scopeMenuItems();
  void buildBottomRow(const DraftRequest& request, const std::optional<QString>& block);
  [[nodiscard]] DButton* draftButton(const DraftRequest& request, const std::optional<QString>& block);
  [[nodiscard]] DButton* stopButton();
  [[nodiscard]] DButton* askButton(const std::optional<QString>& block);
  void buildFooter(const std::optional<QString>& block);
  void followNews();
  void onPrompt();
  void startDraft();
  void clearConversation();
  void draftFromAnswer(const AskQuestion& question, const std::optional<Answer>& answer);
  void insertAnswer(const std::optional<Answer>& answer);
  [[nodiscard]] QString grounding(const DraftRequest& request) const;
  [[nodiscard]] std::optional<QString> sectionName() const;
  [[nodiscard]] QString conversationShape() const;
  void followConfirmation();
  void buildHeader();

  void followView();
  void remeasureComposer();

  QPointer<WritingAssistant> _assistant;
  QPointer<WritingView> _view;
  bool _writingView = false;
  WritingDockInputs _inputs;
  DockIntent _intent = DockIntent::draft;
  bool _optionsOpen = false;
  std::pair<bool, bool> _promptShape{false, false};
  std::optional<QString> _seenAnswer;
  std::optional<QString> _seenDraft;

  QWidget* _header = nullptr;
  QVBoxLayout* _headerHost = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
  QList<AssistantAnswer*> _answers;
  // The answer that takes the streamed text, and its question.
  QPointer<AssistantAnswer> _live;
  std::optional<AskQuestion> _liveQuestion;
  std::optional<qint64> _paragraphCost;
  QString _shape;
  int _conversationBuilds = 0;
  QWidget* _composerTop = nullptr;
  QVBoxLayout* _composerTopHost = nullptr;
  QWidget* _chips = nullptr;
  QHBoxLayout* _chipsHost = nullptr;
  DTextField* _prompt = nullptr;
  QHBoxLayout* _bottom = nullptr;
  QWidget* _intentSwitch = nullptr;
  DButton* _send = nullptr;
  QWidget* _footer = nullptr;
  QTimer* _frame = nullptr;
  // What the next frame's update brings up to date.
  quint32 _pendingParts = 0;

  QPointer<ModalRoute> _route;
  QPointer<DraftConfirmDialog> _dialog;
  bool _confirmShown = false;
};

}  // namespace quorvel
