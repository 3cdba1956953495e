#include "services/writing_collab_session.h"

#include <stdexcept>

// The editor's edits of a source file: each one or a batch applied to the
// shared text and queued, undo and redo, and the own selection.

namespace quorvel {

namespace {

// An insert longer than this goes out in pieces of it.
constexpr qint64 kPieceLength = 1048576;

}  // namespace

void WritingCollabSession::localEdit(qint64 index, qint64 deleteLength, const QString& insert) {
  localEdits({TextEdit{index, deleteLength, insert}});
}

void WritingCollabSession::localEdits(const QList<TextEdit>& edits) {
  if (!editable() || _closed) throw std::logic_error("The shared document is not open");
  const Shown before = shown();
  bool changedAny = false;
  // Several edits (a replace-all) go out as one transaction and one update,
  // unless an insert is long enough to be sent in pieces.
  QList<YjsBridge::Edit> batch;
  bool batchable = edits.size() > 1;
  for (const TextEdit& edit : edits) {
    if (edit.deleteLength == 0 && edit.insert.isEmpty()) continue;
    if (edit.insert.size() > kPieceLength) batchable = false;
    batch << YjsBridge::Edit{edit.index, edit.deleteLength, edit.insert};
  }
  if (batchable && batch.size() > 1) {
    const QString update = _in.bridge->localEdits(_docId, batch);
    if (!update.isEmpty()) _pendingUpdates.push_back(update);
    for (const TextEdit& edit : edits) _textMirror.replace(edit.index, edit.deleteLength, edit.insert);
    changedAny = true;
  }
  for (const TextEdit& edit : changedAny ? QList<TextEdit>{} : edits) {
    if (edit.deleteLength == 0 && edit.insert.isEmpty()) continue;
    changedAny = true;
    qint64 offset = 0;
    do {
      qint64 length = std::min<qint64>(kPieceLength, edit.insert.size() - offset);
      // A piece never ends between the two halves of a surrogate pair.
      if (length > 0 && offset + length < edit.insert.size() &&
          edit.insert[offset + length - 1].isHighSurrogate()) {
        length -= 1;
      }
      const QString piece = edit.insert.mid(offset, length);
      const QString update =
          _in.bridge->localEdit(_docId, edit.index + offset, offset == 0 ? edit.deleteLength : 0, piece);
      if (!update.isEmpty()) _pendingUpdates.push_back(update);
      offset += length;
    } while (offset < edit.insert.size());
    _textMirror.replace(edit.index, edit.deleteLength, edit.insert);
  }
  if (!changedAny) return;
  _changeCount += 1;
  _ownChanges += 1;
  _drafts->setStoredLocally(false);
  _drafts->storeSoon();
  if (!_awareness->cursors().isEmpty()) _awareness->refresh();
  markDirty(before);
  startFlush();
}

bool WritingCollabSession::undo() {
  // A Plain document's undo is an edit of its own (plainEdit).
  if (!editable() || _plainDocument) return false;
  const QString update = _in.bridge->undo(_docId);
  const auto deltas = _in.bridge->drainRemoteDelta(_docId);
  if (update.isEmpty() && deltas.isEmpty()) return false;
  takeOwnChange(update, deltas);
  return true;
}

bool WritingCollabSession::redo() {
  if (!editable() || _plainDocument) return false;
  const QString update = _in.bridge->redo(_docId);
  const auto deltas = _in.bridge->drainRemoteDelta(_docId);
  if (update.isEmpty() && deltas.isEmpty()) return false;
  takeOwnChange(update, deltas);
  return true;
}

void WritingCollabSession::takeOwnChange(const QString& update, const QList<QList<TextDeltaOp>>& deltas) {
  const Shown before = shown();
  _textMirror = _in.bridge->text(_docId);
  if (!update.isEmpty()) _pendingUpdates.push_back(update);
  _changeCount += 1;
  _ownChanges += 1;
  _drafts->setStoredLocally(false);
  _drafts->storeSoon();
  markDirty(before);
  _awareness->refresh();
  _awareness->follow(deltas, _textMirror.size());
  if (onExternal) onExternal(deltas);
  startFlush();
}

void WritingCollabSession::breakUndoGroup() {
  if (_opened) _in.bridge->stopCapturing(_docId);
}

void WritingCollabSession::setSelection(qint64 anchor, qint64 head) {
  _awareness->setCursor(CursorRange{anchor, head});
}

}  // namespace quorvel
