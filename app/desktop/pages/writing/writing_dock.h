#pragma once

// The assistant pane of the writing page's assistant column: a header with
// the balance, the conversation of the writing (questions, answers as they
// stream, the running draft with Stop, the draft card) and a composer that
// either drafts cited prose (with the draft options) or asks the library.
// The price confirmation of a draft is the page's, not the pane's.
//
// The pane shows what the assistant and its conversation hold and changes
// them only through their operations. Their notifications are taken once a
// frame, and only what they touched is brought up to date: a stream of
// deltas sets the streamed answer's text once per frame and leaves the
// header and the composer as they are, and the conversation is built again
// only when its shape changed. The conversation and the composer are parts
// of their own (writing_dock_conversation, writing_dock_composer).

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/pages/writing/writing_dock_texts.h"
#include "models/ask.h"
#include "models/writing.h"
#include "models/writing_assistant.h"
#include "models/writing_history.h"

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace quorvel {

class AssistantAnswer;
class DButton;
class DTextField;
class DockComposer;
class DockConversation;
class WritingAssistant;
class WritingAsk;
class WritingView;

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
  [[nodiscard]] DTextField* promptField() const;
  [[nodiscard]] DButton* sendButton() const;
  [[nodiscard]] QScrollArea* conversationArea() const;
  [[nodiscard]] QList<AssistantAnswer*> answers() const;
  [[nodiscard]] QStringList starterLabels() const;
  [[nodiscard]] int conversationBuilds() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The parts of the pane an update brings up to date.
  enum Part : quint32 {
    headerPart = 1u << 0,
    conversationPart = 1u << 1,
    composerPart = 1u << 2,
    everyPart = headerPart | conversationPart | composerPart,
  };

  WritingAsk& ask() const;
  void scheduleUpdate(quint32 parts = everyPart);
  void onAskChanges(quint32 flags);
  void update(quint32 parts = everyPart);
  void buildHeader();
  void onPrompt();
  void startDraft();
  void clearConversation();
  void draftFromAnswer(const AskQuestion& question, const std::optional<Answer>& answer);
  void followView();

  QPointer<WritingAssistant> _assistant;
  QPointer<WritingView> _view;
  bool _writingView = false;
  // Read by the conversation and the composer while they are shown.
  WritingDockInputs _inputs;
  DockIntent _intent = DockIntent::draft;
  bool _optionsOpen = false;
  std::pair<bool, bool> _promptShape{false, false};

  QWidget* _header = nullptr;
  QVBoxLayout* _headerHost = nullptr;
  DockConversation* _conversation = nullptr;
  DockComposer* _composer = nullptr;
  QTimer* _frame = nullptr;
  // What the next frame's update brings up to date.
  quint32 _pendingParts = 0;
};

}  // namespace quorvel
