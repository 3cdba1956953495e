#include "services/writing_collab_session.h"

// The rich path of a Plain file: edits run on its block document, the
// selection the bundle normalises, changes queued and sent together after a
// short pause, and the file blocked where the document uses what this
// version cannot edit.

namespace quorvel {

namespace {

using namespace std::chrono_literals;

// Rich edits come keystroke by keystroke from the block editor: they are
// gathered this long before a draft and a flush take them.
constexpr auto kRichSendDelay = 200ms;

QString unsupportedMessage() {
  return QStringLiteral(
      "This document uses formatting this version of Quorvel can't edit. Update Quorvel to edit it.");
}

QString tooDeepMessage() {
  return QStringLiteral(
      "This document is nested more than 64 levels deep, deeper than the editor can show. Remove the deep "
      "nesting in the browser to edit it here.");
}

}  // namespace

std::optional<PlainChangeResult> WritingCollabSession::plainEdit(const PlainChange& change) {
  if (!_plainDocument || !editable() || _closed || _closing) return std::nullopt;
  PlainChangeResult result;
  try {
    result = change(*_plainDocument);
  } catch (const YjsBridgeException& failure) {
    // The edit is dropped; the editor reloads from the document as it is.
    if (PlainEditingDocument::isUnsupportedSchema(failure)) blockPlain();
    if (PlainEditingDocument::isTooDeep(failure)) blockPlain(PlainReadOnlyReason::tooDeep);
    return std::nullopt;
  }
  takeRichChange(result, false);
  return result;
}

std::optional<PlainSelection> WritingCollabSession::plainSelect(const PlainSelection& selection) {
  if (!_plainDocument || _closed) return std::nullopt;
  try {
    return _plainDocument->select(selection);
  } catch (const YjsBridgeException&) {
    return std::nullopt;
  }
}

void WritingCollabSession::setPlainSelection(const std::optional<PlainSelection>& selection) {
  std::optional<CursorRange> cursor;
  if (selection) cursor = CursorRange{selection->anchor, selection->head};
  _awareness->setCursor(cursor);
}

void WritingCollabSession::takeRichChange(const PlainChangeResult& result, bool remote) {
  if (!result.update.isEmpty()) _pendingUpdates.push_back(result.update);
  if (result.changes.isEmpty() && result.update.isEmpty()) return;
  const Shown before = shown();
  _changeCount += 1;
  if (!remote) _ownChanges += 1;
  if (!_awareness->cursors().isEmpty()) _awareness->refresh();
  // The document carried its selection through the change, and the editor
  // takes that selection as its own.
  if (remote) _awareness->move(CursorRange{result.selection.anchor, result.selection.head});
  if (remote && onExternalChange) onExternalChange(result);
  // A remote change alone, with nothing of ours unsent, needs only the
  // snapshot that marking dirty schedules.
  const bool ours = !remote || _drafts->holdsStored() || !_pendingUpdates.empty();
  if (ours) _drafts->setStoredLocally(false);
  markDirty(before);
  if (ours) sendSoon();
}

void WritingCollabSession::sendSoon() {
  if (_closing || _sendTimer) return;
  _sendTimer = _clock->singleShot(kRichSendDelay, [this] {
    _sendTimer.release()->deleteLater();
    _drafts->storeSoon();
    startFlush();
  });
}

void WritingCollabSession::blockPlain(PlainReadOnlyReason reason) {
  if (_readOnlyReason == PlainReadOnlyReason::unsupported || _readOnlyReason == PlainReadOnlyReason::tooDeep)
    return;
  _readOnlyReason = reason;
  _receiver->stopPolling();
  // No snapshot can be made of a document the bundle cannot read: a save
  // would only read the refused update again.
  _saveTimer.reset();
  // What was typed before the refusal still goes out.
  startFlush();
  _error = reason == PlainReadOnlyReason::tooDeep ? tooDeepMessage() : unsupportedMessage();
  _state = CollabState::failed;
  notify();
  if (onBlocked) onBlocked();
}

}  // namespace quorvel
