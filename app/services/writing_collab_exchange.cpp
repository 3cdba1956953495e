#include "services/writing_collab_session.h"

#include <QElapsedTimer>

#include <QCoroTimer>

#include <algorithm>

#include "data/api/writing_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "models/wire/writing_wire.h"
#include "services/collab_protocol.h"
#include "services/text_splice.h"
#include "services/writing_collab_reading.h"

// The exchange with the service: reading the log since the last read (sync),
// sending the queued updates (flush), each single flight, and what a failure
// of either does to the session.

namespace quorvel {

namespace {

using namespace std::chrono_literals;

constexpr auto kRetryDelay = 3s;

}  // namespace

void WritingCollabSession::startSync() { startDetached(sync()); }
void WritingCollabSession::startFlush() { startDetached(flush()); }
void WritingCollabSession::startSave() { startDetached(saveNow()); }

QCoro::Task<bool> WritingCollabSession::sync() {
  if (!canSend()) co_return false;
  if (_syncRun) {
    _syncAgain = true;
    const SharedRun<bool> running = *_syncRun;
    co_return co_await running.result();
  }
  SharedRun<bool> run;
  _syncRun = run;
  OwnerGuard guard(this);
  bool result = false;
  while (true) {
    _syncAgain = false;
    const qint64 generation = _generation;
    result = co_await syncPass();
    if (!guard) break;
    if (!(result && _syncAgain && _generation == generation && canSend())) break;
  }
  if (guard) _syncRun.reset();
  run.finish(result);
  co_return result;
}

QCoro::Task<bool> WritingCollabSession::syncPass() {
  OwnerGuard guard(this);
  const qint64 generation = _generation;
  const QString epoch = _epoch.value_or(QString());
  // What this session knew when the read left: a snapshot stored meanwhile
  // raises the version without making this read stale.
  const qint64 appliedBefore = _appliedSeq;
  const qint64 versionBefore = _version;
  std::exception_ptr failure;
  try {
    const CollaborationState read =
        co_await _in.api->collaboration(_in.writingId, _in.fileId, _appliedSeq, epoch);
    if (!guard || _closed || _blocked || _generation != generation) co_return false;
    // A log or a stored file behind what this session already read is a
    // state that started over under the same epoch's name.
    const bool behind = read.initialized() && read.epoch() == _epoch &&
                        ((read.headSeq() && *read.headSeq() < appliedBefore) ||
                         (collabReadVersion(read) && *collabReadVersion(read) < versionBefore));
    if (!read.initialized() || read.epoch() != _epoch || behind) {
      failure = collab::epochConflict();
    } else {
      co_return co_await applyRead(read, generation);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard || _closed) co_return false;
  co_await handleFailure(failure);
  co_return false;
}

QCoro::Task<bool> WritingCollabSession::applyRead(const CollaborationState& read, qint64 generation) {
  OwnerGuard guard(this);
  std::optional<PlainChangeResult> richChange;
  // What cannot be applied is left out and reported; the log is read
  // past it and the file goes on from the state before it.
  QList<CollabIncoming> applying;
  if (const auto snapshot = read.snapshot(); snapshot && !snapshot->isEmpty()) {
    if (collab::estimatedBytes(*snapshot) > collab::kSnapshotLimit) {
      reportSkipped(std::nullopt, QStringLiteral("too-large"));
    } else {
      applying.append({*snapshot, std::nullopt, false});
    }
  }
  for (const auto& update : read.updates()) {
    if (update.payload.isEmpty()) continue;
    if (collab::estimatedBytes(update.payload) > collab::kUpdateLimit) {
      reportSkipped(update, QStringLiteral("too-large"));
      continue;
    }
    applying.append({update.payload, update, false});
  }
  if (_plainDocument) {
    QList<QString> payloads;
    for (const CollabIncoming& update : std::as_const(applying)) payloads.append(update.payload);
    if (!payloads.isEmpty()) {
      if (beforeExternalChange) beforeExternalChange();
      if (!_plainDocument || _closed || _blocked || _generation != generation) co_return false;
      try {
        richChange = _plainDocument->applyUpdates(payloads);
      } catch (const YjsBridgeException& refused) {
        if (PlainEditingDocument::isTooDeep(refused)) {
          blockPlain(PlainReadOnlyReason::tooDeep);
          co_return false;
        }
        if (!PlainEditingDocument::isUnsupportedSchema(refused)) throw;
        blockPlain();
        co_return false;
      }
      for (const PlainSkippedUpdate& skipped : richChange->skipped) {
        if (skipped.index >= 0 && skipped.index < applying.size())
          reportSkipped(applying[skipped.index].from, skipped.error);
      }
    }
  } else {
    // A slice of the updates a turn of the event loop: a long read applied
    // whole would hold the editor for its whole length. Each turn's change
    // is shown before the next turn; a read left part way (closed,
    // reopened) is read again from the last sequence number kept, and
    // applying an update twice changes nothing.
    qsizetype next = 0;
    do {
      const qsizetype slice = _remoteSlice > 0 ? _remoteSlice : collab::kFirstRemoteSlice;
      const qsizetype count = std::min(slice, applying.size() - next);
      QElapsedTimer call;
      call.start();
      const QList<QList<TextDeltaOp>> deltas = applyIncoming(applying.mid(next, count));
      _remoteSlice = collab::nextRemoteSlice(slice, count, std::chrono::nanoseconds(call.nsecsElapsed()));
      next += count;
      takeRemoteChange(deltas);
      if (next >= applying.size()) break;
      co_await QCoro::sleepFor(0ms);
      if (!guard || _closed || _blocked || _generation != generation || !_opened) co_return false;
    } while (true);
  }
  if (const auto head = read.headSeq()) {
    _appliedSeq = *head;
    _headSeq = std::max(_headSeq, *head);
  }
  _checkpointSeq = std::max(_checkpointSeq, read.snapshotSeq().value_or(0));
  _version = read.version();
  if (richChange) takeRichChange(*richChange, true);
  if (_state == CollabState::offline) {
    _error.reset();
    _state =
        !_pendingUpdates.empty() || _checkpointSeq < _appliedSeq ? CollabState::dirty : CollabState::saved;
    notify();
  }
  co_return true;
}

void WritingCollabSession::takeRemoteChange(const QList<QList<TextDeltaOp>>& deltas) {
  if (deltas.isEmpty()) return;
  const Shown before = shown();
  // The change itself says what the text became: reading the whole text
  // back from the engine costs more than the change, in every slice.
  std::optional<QString> changed = applyDeltas(_textMirror, deltas);
  _textMirror = changed ? std::move(*changed) : _in.bridge->text(_docId);
  _changeCount += 1;
  if (_drafts->holdsStored() || !_pendingUpdates.empty()) _drafts->storeSoon();
  _awareness->refresh();
  _awareness->follow(deltas, _textMirror.size());
  if (onExternal) onExternal(deltas);
  markDirty(before);
}

QList<QList<TextDeltaOp>> WritingCollabSession::applyIncoming(const QList<CollabIncoming>& applying) {
  if (applying.isEmpty()) return _in.bridge->drainRemoteDelta(_docId);
  QStringList payloads;
  for (const CollabIncoming& update : applying) payloads << update.payload;
  try {
    YjsBridge::Applied applied = _in.bridge->applyUpdates(_docId, payloads);
    for (const YjsBridge::Applied::Skipped& skipped : std::as_const(applied.skipped))
      reportSkipped(applying[skipped.index].from, skipped.error);
    return std::move(applied.deltas);
  } catch (const YjsBridgeException&) {
    // The batch failed as a whole (the engine, not an update): one call an
    // update tells which of them is refused, and applies the others.
  }
  for (const CollabIncoming& update : applying) {
    try {
      _in.bridge->applyUpdate(_docId, update.payload);
    } catch (const YjsBridgeException& refused) {
      reportSkipped(update.from, refused.error().value_or(refused.message()));
    }
  }
  return _in.bridge->drainRemoteDelta(_docId);
}

void WritingCollabSession::reportSkipped(const std::optional<CollaborationState::Update>& from,
                                         const QString& reason) {
  _skippedEdit = collabSkippedMessage(from, reason, _in.memberName, _clock->now().toLocalTime().date());
  notify();
}

// ---- flush ------------------------------------------------------------------

QCoro::Task<bool> WritingCollabSession::flush() {
  if (!canSend()) co_return false;
  if (_flushRun) {
    const SharedRun<bool> running = *_flushRun;
    co_return co_await running.result();
  }
  SharedRun<bool> run;
  _flushRun = run;
  OwnerGuard guard(this);
  const bool result = co_await flushQueue();
  if (guard) _flushRun.reset();
  run.finish(result);
  co_return result;
}

QCoro::Task<bool> WritingCollabSession::flushQueue() {
  OwnerGuard guard(this);
  while (!_pendingUpdates.empty() && _opened && !_closed && !_blocked) {
    const QString update = _pendingUpdates.front();
    if (collab::estimatedBytes(update) > collab::kUpdateLimit) {
      if (_wholeStateUpdate && update == *_wholeStateUpdate) {
        // The whole state restored from drafts needs no update of its own:
        // the snapshot that follows carries it, under the larger limit.
        _pendingUpdates.pop_front();
        _wholeStateUpdate.reset();
        continue;
      }
      _error = tooLargeMessage();
      _updateTooLarge = true;
      // A save that stops here must not show "saving" until the next one:
      // the edits are unsent, and the message says why.
      if (_state == CollabState::saving) _state = CollabState::dirty;
      notify();
      co_return false;
    }
    std::exception_ptr failure;
    try {
      // Sent at once, never waiting for the draft: the service keeps what
      // it took in its log, and what it did not take is in the draft of its
      // batch window (CollabDraftKeeper) before long. Without an account
      // the edits are neither stored nor sent; the store error says why.
      if (!_in.accountId) co_return false;
      if (_closed || _blocked || _state == CollabState::conflict) co_return false;
      const Json body = collab::updateBody(_epoch.value_or(QString()), update);
      const CollaborationResult answer = co_await _in.api->postCollaboration(_in.writingId, _in.fileId, body);
      if (!guard || _closed || _blocked) co_return false;
      if (!_pendingUpdates.empty() && _pendingUpdates.front() == update) {
        _pendingUpdates.pop_front();
        if (_wholeStateUpdate && update == *_wholeStateUpdate) _wholeStateUpdate.reset();
      }
      if (const auto seq = WritingCollaborationResultWire(answer.raw()).seq())
        _headSeq = std::max(_headSeq, *seq);
      continue;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!guard || _closed) co_return false;
    co_await handleFailure(failure);
    co_return false;
  }
  if (!guard) co_return false;
  if (_pendingUpdates.empty()) _updateTooLarge = false;
  co_return _opened && !_closed && !_blocked;
}

// ---- failures ---------------------------------------------------------------

QCoro::Task<> WritingCollabSession::handleFailure(std::exception_ptr error) {
  OwnerGuard guard(this);
  if (_closed || _blocked) co_return;
  const collab::Failure failure = collab::classify(error);
  switch (failure.kind) {
    case collab::FailureKind::infected:
      _blocked = true;
      _inspectionBlocked = true;
      _state = CollabState::failed;
      _error = failure.message;
      stopTimers();
      notify();
      if (_opened && dirty()) {
        _drafts->storeNow();
        co_await _drafts->idle();
      }
      co_return;
    case collab::FailureKind::lost:
      // Retrying cannot bring back a file that is gone or a right that was
      // taken away: the session stops, and the draft keeps the edits.
      _blocked = true;
      _state = CollabState::failed;
      _error = failure.message;
      stopTimers();
      notify();
      if (_opened && dirty()) {
        _drafts->storeNow();
        co_await _drafts->idle();
      }
      co_return;
    case collab::FailureKind::conflict:
      _state = CollabState::conflict;
      notify();
      if (!_pendingUpdates.empty() || _drafts->holdsAny()) {
        co_await _conflict->load();
      } else {
        try {
          co_await reload(false);
        } catch (...) {
          if (!guard || _closed) co_return;
          _error = apiErrorMessage(std::current_exception());
          notify();
        }
      }
      co_return;
    case collab::FailureKind::offline:
      if (_state == CollabState::conflict) {
        _error = failure.message;
        notify();
        co_return;
      }
      _state = CollabState::offline;
      _error = failure.message;
      notify();
      if (!_closing && !_retryTimer) {
        _retryTimer = _clock->singleShot(kRetryDelay, [this] {
          _retryTimer.release()->deleteLater();
          startDetached([](WritingCollabSession* self) -> QCoro::Task<> {
            OwnerGuard alive(self);
            const bool flushed = co_await self->flush();
            if (alive && flushed) self->startSave();
          }(this));
        });
      }
      co_return;
  }
}

}  // namespace quorvel
