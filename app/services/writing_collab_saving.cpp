#include "services/writing_collab_session.h"

#include "data/api/writing_api.h"
#include "data/async/owner_guard.h"
#include "models/json_helpers.h"
#include "services/collab_protocol.h"
#include "services/local_error_log.h"

// Saving a live file: what is queued sent and the log read first, then a
// snapshot of the whole state stored with the text it stands for, unless it
// would only repeat the last one; the drafts its edits are in go after it.

namespace quorvel {

QCoro::Task<bool> WritingCollabSession::saveNow() {
  if (!canSend()) co_return false;
  _saveTimer.reset();
  if (_saveRun) {
    const SharedRun<bool> running = *_saveRun;
    co_return co_await running.result();
  }
  SharedRun<bool> run;
  _saveRun = run;
  OwnerGuard guard(this);
  const bool result = co_await savePasses();
  if (guard) _saveRun.reset();
  run.finish(result);
  co_return result;
}

QCoro::Task<bool> WritingCollabSession::savePasses() {
  OwnerGuard guard(this);
  _state = CollabState::saving;
  notify();
  if (!co_await flush() || !guard) co_return false;
  if (!co_await sync() || !guard) co_return false;
  for (int pass = 0; pass < 3; ++pass) {
    if (_closed || !_opened || _blocked) co_return false;
    if (!_pendingUpdates.empty()) {
      const bool flushed = co_await flush();
      if (!guard) co_return false;
      const bool synced = flushed && co_await sync();
      if (!guard) co_return false;
      if (flushed && synced) continue;
      co_return false;
    }
    const qint64 applied = _appliedSeq;
    if (_checkpointSeq >= applied && _ownChanges == _ownStored) {
      // Nothing of this computer's since the last snapshot stored from here,
      // and the service's snapshot is not behind: storing would only repeat
      // a snapshot and raise the file's version. A draft left from edits
      // that a stored snapshot holds goes.
      const qint64 noted = _changeCount;
      if (_drafts->holdsAny()) {
        QCoro::Task<bool> removing = _drafts->removeHeld(noted);
        std::optional<Outcome<bool>> removed = co_await awaitFor(guard, std::move(removing));
        if (!removed || _closed || _blocked) co_return false;
        if (!removed->ok()) logControllerError(removed->error());
      }
      _state = _pendingUpdates.empty() && _changeCount == noted ? CollabState::saved : CollabState::dirty;
      if (_state == CollabState::dirty) scheduleSave();
      _error.reset();
      notify();
      co_return true;
    }
    const QString content = _plainDocument ? _plainDocument->materialize() : _in.bridge->text(_docId);
    const QString payload = _in.bridge->encodeState(_docId);
    if (collab::estimatedBytes(payload) > collab::kSnapshotLimit) {
      _state = CollabState::failed;
      _error = QStringLiteral("This file is too large to save from the desktop.");
      notify();
      co_return false;
    }
    const qint64 noted = _changeCount;
    const qint64 ownNoted = _ownChanges;
    std::exception_ptr failure;
    try {
      const Json body = collab::snapshotBody(_epoch.value_or(QString()), applied, payload, content);
      const CollaborationResult answer = co_await _in.api->postCollaboration(_in.writingId, _in.fileId, body);
      if (!guard || _closed || _blocked) co_return false;
      if (const auto version = jsonInt(answer.raw()->value("version", Json()))) _version = *version;
      _checkpointSeq = applied;
      _ownStored = ownNoted;
      if (_pendingUpdates.empty() && _changeCount == noted) {
        const bool removed = co_await _drafts->removeHeld(noted);
        if (!guard || _closed || _blocked) co_return false;
        (void)removed;
      }
      _state = !_pendingUpdates.empty() || _changeCount != noted ? CollabState::dirty : CollabState::saved;
      _error.reset();
      if (_state == CollabState::dirty) scheduleSave();
      notify();
      if (afterCheckpoint) afterCheckpoint();
      co_return true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!guard || _closed) co_return false;
    if (collab::classify(failure).kind == collab::FailureKind::conflict) {
      const bool synced = co_await sync();
      if (!guard) co_return false;
      if (synced) continue;
      co_return false;
    }
    co_await handleFailure(failure);
    co_return false;
  }
  scheduleSave();
  _state = CollabState::dirty;
  notify();
  co_return false;
}

}  // namespace quorvel
