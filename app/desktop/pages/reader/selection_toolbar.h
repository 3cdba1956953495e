#pragma once

// The floating bar over the document while text is selected: colour dots
// that mark the selection in that colour, a note, an underline and a
// strike-through, copying, appending the passage to the paper's note and
// quoting it into a draft. Which buttons show follows the user's rights and
// the connection; every action is the reader page's.

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

#include "models/writing.h"

namespace quorvel {

class DraftPicker;
class ReaderController;

struct SelectionToolbarActions {
  std::function<void(const QString&)> onColour;
  std::function<void()> onNote;
  std::function<void()> onUnderline;
  std::function<void()> onStrike;
  std::function<void()> onCopy;
  std::function<void()> onAddToNote;
  // "Quote in draft": the project's writings to choose from, the chosen one,
  // and the picker's link that starts a first draft.
  std::function<QCoro::Task<QList<WritingSummary>>()> loadDrafts;
  std::function<void(const WritingSummary&)> onQuote;
  std::function<void()> onNewDraft;
};

struct SelectionToolbarRights {
  bool annotate = true;
  bool comment = true;
  bool editWriting = true;
  bool online = true;
};

class SelectionToolbar : public QWidget {
  Q_OBJECT

 public:
  SelectionToolbar(const ReaderController& reader, SelectionToolbarRights rights,
                   SelectionToolbarActions actions, QWidget* parent = nullptr);

  // The tooltips of the buttons shown, left to right.
  [[nodiscard]] QStringList shownButtons() const;
  // The "Quote into" picker behind "Quote in draft"; null when not offered.
  [[nodiscard]] DraftPicker* draftPicker() const { return _draftPicker; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DraftPicker* _draftPicker = nullptr;
};

}  // namespace quorvel
