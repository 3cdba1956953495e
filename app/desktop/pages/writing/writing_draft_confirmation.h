#pragma once

// The price confirmation of a grounded draft, held by the writing page: for
// as long as the assistant confirms a draft, a modal dialog over the window
// shows the estimate and the three ways out, brought up to date whenever the
// assistant notifies. However the dialog closes (a button, a press outside
// it, the page going), the assistant's confirmation ends with it.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "models/writing.h"
#include "models/writing_assistant.h"
#include "models/writing_history.h"

class QWidget;

namespace quorvel {

class DraftConfirmDialog;
struct DraftConfirmInputs;
class ModalRoute;
class WritingAssistant;

// The title of the price confirmation of a request.
QString draftConfirmTitle(const DraftRequest& request, const std::optional<OutlineSection>& topSection);

class WritingDraftConfirmation : public QObject {
  Q_OBJECT
 public:
  // What the host tells the dialog: the top section at the caret, which
  // names a section draft, and where "why does this cost credits" leads.
  struct Inputs {
    std::function<std::optional<OutlineSection>()> topSection;
    std::function<void()> onWhyCredits;
  };

  // Opens over the window of `context`.
  WritingDraftConfirmation(WritingAssistant& assistant, QWidget& context, Inputs inputs);
  ~WritingDraftConfirmation() override;

  // Brings the dialog up to date, opening or closing it as the assistant's
  // confirmation starts or ends.
  void follow();

  [[nodiscard]] DraftConfirmDialog* dialog() const;

 private:
  [[nodiscard]] DraftConfirmInputs dialogInputs();
  void open();

  QPointer<WritingAssistant> _assistant;
  QPointer<QWidget> _context;
  Inputs _inputs;
  QPointer<ModalRoute> _route;
  QPointer<DraftConfirmDialog> _dialog;
  // Set from the moment the dialog is asked for until it closes.
  bool _shown = false;
};

}  // namespace quorvel
