/*
 * Keeps one modal dialog in step with the assistant's confirming state. Each flush of the
 * assistant's changes leads to follow(), which closes the route, refreshes the open dialog or
 * queues an opening for the next turn of the event loop. Ending works in both directions: a
 * confirmation that ends closes the route, and a route that finishes cancels the confirmation.
 */
#include "desktop/pages/writing/writing_draft_confirmation.h"

#include <QTimer>
#include <QWidget>

#include "data/async/guard_callback.h"
#include "data/async/start_detached.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/writing/draft_parts.h"
#include "features/writing/writing_assistant.h"
#include "widgets/modal_route.h"

namespace quorvel {

// A section's number appears only for targets other than paragraph and outline: with top section 2
// the title starts "Draft §2 ", followed by the target's name.
QString draftConfirmTitle(const DraftRequest& request, const std::optional<OutlineSection>& topSection) {
  if (request.target == QLatin1String("paragraph")) return QStringLiteral("Draft a paragraph");
  if (request.target == QLatin1String("outline")) return QStringLiteral("Draft an outline");
  QString title = QStringLiteral("Draft ");
  if (topSection) title += QStringLiteral("\u00A7") + topSection->number() + QLatin1Char(' ');
  return title + draftTargetName(request.target);
}

WritingDraftConfirmation::WritingDraftConfirmation(WritingAssistant& assistant, QWidget& context,
                                                   Inputs inputs)
    : _assistant(&assistant), _context(&context), _inputs(std::move(inputs)) {
  connect(&assistant, &ChangeNotifier::changesFlushed, this, &WritingDraftConfirmation::follow);
  // The assistant may be confirming already, and no later signal would tell of that.
  follow();
}

WritingDraftConfirmation::~WritingDraftConfirmation() {
  // Done in the destructor's body, while the members still exist for a handler that runs during
  // the close.
  if (_route && !_route->isClosed()) _route->close();
}

DraftConfirmInputs WritingDraftConfirmation::dialogInputs() {
  // The request being confirmed comes first; the current draft request stands in when there is
  // none.
  const DraftRequest request =
      _assistant->confirmRequest() ? *_assistant->confirmRequest() : _assistant->draftRequest();
  return {draftConfirmTitle(request, _inputs.topSection ? _inputs.topSection() : std::nullopt),
          _assistant->estimate(),
          guardCallback(this,
                        [this] {
                          if (_assistant) _assistant->cancelConfirm();
                        }),
          guardCallback(this,
                        [this] {
                          if (_assistant) startDetached(_assistant->generate());
                        }),
          guardCallback(this, [this] {
            if (_assistant) _assistant->cancelConfirm();
            if (_inputs.onWhyCredits) _inputs.onWhyCredits();
          })};
}

DraftConfirmDialog* WritingDraftConfirmation::dialog() const { return _dialog; }

void WritingDraftConfirmation::follow() {
  if (!_assistant) return;
  if (!_assistant->confirming()) {
    if (_route && !_route->isClosed()) _route->close();
    return;
  }
  if (_dialog) {
    // New inputs go into the open dialog, so an estimate that changes does not reopen it.
    _dialog->setInputs(dialogInputs());
    return;
  }
  // Notifications that arrive between the queueing and the opening stop here, so one opening is
  // queued, not several.
  if (_shown) return;
  _shown = true;
  // Opened after the current frame, as the assistant turns to confirming.
  QTimer::singleShot(0, this, [this] { open(); });
}

void WritingDraftConfirmation::open() {
  // Checked again, as the confirmation or the window may have gone since the opening was queued.
  // Without clearing the flag, no later confirmation could open a dialog.
  if (!_assistant || !_assistant->confirming() || !_context) {
    _shown = false;
    return;
  }
  _route = ModalRoute::open(_context, true);
  _dialog = new DraftConfirmDialog(dialogInputs());
  _route->setContent(_dialog);
  const QuorvelTokens& tokens = QuorvelTokens::of(_context);
  _route->setContentShadow(tokens.shadows.modal, tokens.radii.dialog);
  connect(_route, &ModalRoute::finished, this, [this](const std::optional<QVariant>&) {
    // Cleared before the cancel below, so that a notification it sets off finds no dialog to
    // refresh.
    _shown = false;
    _dialog = nullptr;
    // However the dialog closed, the confirmation ends with it.
    if (_assistant) _assistant->cancelConfirm();
  });
  // Catches a change made during the opening: it closes the dialog if the confirmation has ended
  // and otherwise refreshes it.
  follow();
}

}  // namespace quorvel

#include "moc_writing_draft_confirmation.cpp"
