#pragma once

// The composer of the writing assistant's pane: the starters above the
// prompt while it is empty, the draft options when open, the chip row (what
// to write and from what, or what answers may draw on), the prompt, the
// intent switch with the send button, and the footer. Enter sends.

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "desktop/pages/writing/writing_dock_parts.h"
#include "desktop/pages/writing/writing_dock_texts.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quorvel {

class AssistantFlow;
class DButton;
struct DMenuItem;
class DTextField;
class WritingAssistant;
class WritingAsk;
struct WritingDockInputs;

// What the composer asks of the pane around it.
struct DockComposerActions {
  std::function<void(DockIntent)> setIntent;
  std::function<void()> toggleOptions;
  std::function<void()> send;
  // The prompt's text changed, typed or set.
  std::function<void()> promptChanged;
  // A starter was picked: its full prompt.
  std::function<void(const QString&)> setPrompt;
};

class DockComposer : public DockBand {
 public:
  // `pane` is the pane the composer spans, whose size it follows; `inputs`
  // are the pane's, read as they are when the composer is built.
  DockComposer(WritingAssistant& assistant, const WritingDockInputs& inputs, DockComposerActions actions,
               QWidget* pane);

  // Builds the composer again for the intent and the options' state.
  void refresh(DockIntent intent, bool optionsOpen);
  // Takes the composer's height for the pane's width as its least.
  void remeasure();

  [[nodiscard]] DTextField* promptField() const { return _prompt; }
  [[nodiscard]] DButton* sendButton() const { return _send; }
  [[nodiscard]] QStringList starterLabels() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WritingAsk& ask() const;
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

  QPointer<WritingAssistant> _assistant;
  const WritingDockInputs& _inputs;
  DockComposerActions _actions;
  QWidget* _pane;
  DockIntent _intent = DockIntent::draft;
  bool _optionsOpen = false;

  QWidget* _top = nullptr;
  QVBoxLayout* _topHost = nullptr;
  ComposerBox* _box = nullptr;
  QWidget* _chips = nullptr;
  QHBoxLayout* _chipsHost = nullptr;
  DTextField* _prompt = nullptr;
  QHBoxLayout* _bottom = nullptr;
  DButton* _send = nullptr;
  QWidget* _footer = nullptr;
};

}  // namespace quorvel
