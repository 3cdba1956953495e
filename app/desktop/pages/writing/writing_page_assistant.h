#pragma once

// The writing page's side of the assistant: the assistant column with its
// pane, the price confirmation of a draft, the suggestion margin over the
// editor, suggest-as-you-type, the status bar's check and switch, and the
// assistant's messages as toasts. The page lays the column into its row and
// the margin over its editor area, and tells this part when the file, the
// caret or the panes moved.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/clock.h"
#include "models/writing.h"
#include "models/writing_assistant.h"

class QWidget;

namespace quorvel {

class DesktopServices;
class PaneResizer;
class SuggestionMargin;
class SuggestionPlacementCache;
class WritingController;
class WritingDock;
class WritingDraftConfirmation;
class WritingEditorHandle;
class WritingPage;
struct WritingStatusBarInputs;
class WritingSuggestion;
class WritingView;

class WritingPageAssistant : public QObject {
  Q_OBJECT
 public:
  // The margin is laid over `area`, the editor area of the page.
  WritingPageAssistant(WritingPage& page, DesktopServices& services, WritingController& writing,
                       WritingView& view, WritingEditorHandle& handle, QWidget& area);
  ~WritingPageAssistant() override;

  // The assistant column: the pane in its resizer, for the page's row.
  [[nodiscard]] QWidget* column() const;
  [[nodiscard]] WritingDock* dock() const { return _dock; }
  [[nodiscard]] SuggestionMargin* margin() const { return _margin; }
  [[nodiscard]] WritingDraftConfirmation* draftConfirmation() const { return _confirmation.get(); }

  // Brings the column, the pane's inputs and the margin up to date.
  void update();
  // The pane's inputs, which follow the caret through its section and
  // selection.
  void updateDockInputs();
  // The open file's text moved: the pins are placed again when the lines
  // they follow moved.
  void followText() { updateMargin(); }
  // Keeps the margin over the editor area.
  void placeMargin();
  // The status bar's check and suggest switch.
  void statusInputs(WritingStatusBarInputs& in) const;

  // Every edit of the open file: suggest-as-you-type waits for a pause.
  void onEdited();
  QCoro::Task<> runPass(bool automatic);
  void toggleLive();
  void stepSuggestion(const WritingSuggestion& from, int step);
  void draftFromGap(const WritingSuggestion& suggestion);
  void insertCited(const QString& text, const QList<qint64>& paperIds, std::optional<QString> style);
  void copy(const QString& text, const QString& label);

 private:
  void onAssistant();
  void updateMargin();
  QCoro::Task<> settleSuggestion(QCoro::Task<bool> outcome);
  [[nodiscard]] std::optional<QString> checkBlock() const;

  WritingPage& _page;
  DesktopServices& _services;
  QPointer<WritingController> _writing;
  QPointer<WritingView> _view;
  WritingEditorHandle& _handle;
  Clock& _clock;
  QPointer<QWidget> _area;

  // Widgets the page's layout owns once placed.
  WritingDock* _dock = nullptr;
  PaneResizer* _resizer = nullptr;
  SuggestionMargin* _margin = nullptr;
  QString _dockKey;
  QString _marginKey;
  std::unique_ptr<SuggestionPlacementCache> _placement;
  std::unique_ptr<TimerHandle> _passTimer;
  std::unique_ptr<WritingDraftConfirmation> _confirmation;
};

}  // namespace quorvel
