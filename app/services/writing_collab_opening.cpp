#include "services/writing_collab_session.h"

#include <QRandomGenerator>

#include "data/api/writing_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "services/collab_protocol.h"
#include "services/writing_collab_reading.h"

// Opening a live file: the drafts and the service's state read, a file
// without shared state seeded, the drafts weighed against the service's
// state (a conflict when they cannot be merged), the document built from
// what applies, and the exchange started; reopening on the user's choice.

namespace quorvel {

namespace {

QString notOpenedMessage() { return QStringLiteral("The shared document could not be opened."); }

// After the opened file first shows and before a person's first key.
constexpr std::chrono::milliseconds kWarmUpDelay{200};

QString fileTooLargeMessage() {
  return QStringLiteral("This file is too large to co-edit from the desktop.");
}

}  // namespace

QCoro::Task<> WritingCollabSession::open() {
  OwnerGuard guard(this);
  if (_opened && _blocked) teardown(false);
  bool failedFlag = false;
  std::optional<QString> keptMessage;
  _openUnreachable = false;
  try {
    co_await openSteps(failedFlag, keptMessage);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!guard || _closed) co_return;
    const collab::Failure failure = collab::classify(error);
    _openUnreachable = failure.kind == collab::FailureKind::offline && !_readOnlyReason &&
                       !WritingDraftStore::closedAnswer(error);
    _blocked = _blocked || failure.kind == collab::FailureKind::infected;
    _state = CollabState::failed;
    _error = failure.message;
    notify();
  }
}

QCoro::Task<> WritingCollabSession::openSteps(bool& failedFlag, std::optional<QString>& keptMessage) {
  OwnerGuard guard(this);
  _state = CollabState::opening;
  _error.reset();
  _skippedEdit.reset();
  _readOnlyReason.reset();
  notify();

  QList<Json> drafts;
  if (_in.accountId && _drafts->saving()) {
    std::optional<QList<Json>> read = co_await _drafts->read();
    if (!read || _closed) co_return;
    drafts = std::move(*read);
  }

  bool offline = false;
  _openedFromCopy = false;
  std::optional<CollaborationState> read;
  try {
    read = co_await _in.api->collaboration(_in.writingId, _in.fileId);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!guard || _closed) co_return;
    const collab::Failure failure = collab::classify(error);
    // Without a draft, the copy kept from the last opening stands in while
    // the service cannot be reached; a refusal of the service is no outage.
    const bool keptCopyServes = drafts.isEmpty() && _in.keptCopy && _in.keptCopy->is_object() && !_blocked &&
                                failure.kind == collab::FailureKind::offline && !failure.inspectionState;
    if (drafts.isEmpty() && !keptCopyServes) throw;
    bool marked = false;
    for (const Json& draft : drafts) {
      if (draft.is_object() && draft.value("inspection_blocked", false) == true) marked = true;
    }
    if (_blocked || marked || failure.inspectionState || failure.kind == collab::FailureKind::lost) {
      failedFlag = true;
      keptMessage = failure.message;
    } else {
      offline = true;
      keptMessage = failure.message;
    }
    if (keptCopyServes) {
      _openedFromCopy = true;
      read = CollaborationState::fromJson(*_in.keptCopy);
    } else {
      read = collabStateOfDraft(drafts.first());
    }
  }
  if (!guard || _closed) co_return;
  _blocked = failedFlag;

  if (!read->initialized() && !offline && !failedFlag) {
    const QString seed = seedOf(read->content().value_or(QString()));
    try {
      const Json body = collab::seedBody(read->version(), seed);
      co_await _in.api->postCollaboration(_in.writingId, _in.fileId, body);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (!guard || _closed) co_return;
      // Another member seeded first: their state is read below.
      if (collab::classify(error).kind != collab::FailureKind::conflict) throw;
    }
    if (!guard || _closed) co_return;
    read = co_await _in.api->collaboration(_in.writingId, _in.fileId);
  }
  if (!guard || _closed) co_return;
  if (!read->initialized() || !read->epoch() || !read->snapshot()) {
    throw ApiException(notOpenedMessage());
  }

  _generation += 1;
  _docId = QStringLiteral("writing:%1:%2:%3:%4")
               .arg(_in.writingId, _in.fileId)
               .arg(_instanceNumber)
               .arg(_generation);

  QString epoch = *read->epoch();
  const bool conflict = draftsConflict(*read, drafts, epoch, !offline && !failedFlag);
  QList<Json> restored;
  for (const Json& draft : drafts) {
    if (collabTextAt(draft, "epoch") == epoch) restored.append(draft);
  }
  _drafts->restore(restored);

  const QList<CollabIncoming> applying = openingUpdates(*read, restored, conflict);
  openDocument(applying);

  _epoch = epoch;
  _appliedSeq = _headSeq = read->headSeq().value_or(0);
  _checkpointSeq = read->snapshotSeq().value_or(0);
  _version = read->version();
  _colour = read->colour();

  _pendingUpdates.clear();
  _wholeStateUpdate.reset();
  if (!restored.isEmpty()) {
    _wholeStateUpdate = _in.bridge->encodeState(_docId);
    _pendingUpdates.push_back(*_wholeStateUpdate);
  } else if (_plainDocument && !_plainDocument->update().isEmpty()) {
    // An empty shared document got its first paragraph here.
    _pendingUpdates.push_back(_plainDocument->update());
  }
  _changeCount = 0;
  _ownChanges = _pendingUpdates.empty() ? 0 : 1;
  _ownStored = 0;
  _updateTooLarge = false;
  _opened = true;
  registerOpen(true);
  _drafts->setStoredLocally(!restored.isEmpty());

  if (failedFlag) {
    _state = CollabState::failed;
  } else if (conflict) {
    _state = CollabState::conflict;
  } else if (offline) {
    _state = CollabState::offline;
  } else {
    _state = _pendingUpdates.empty() ? CollabState::saved : CollabState::dirty;
  }
  if (conflict) {
    _conflict->show(read->content().value_or(QString()), read->version());
    startDetached(_conflict->load());
  }

  if (failedFlag) {
    _error = keptMessage;
    notify();
    co_return;
  }
  if (offline) _error = keptMessage;
  _receiver->start();
  _awareness->start();
  notify();
  _awareness->send();
  // The first key would pay for the engine's first runs of the edit path:
  // they run once the file has shown, before a person types.
  if (!_plainDocument && !_in.bridge->textEditsWarm()) {
    _warmTimer = _clock->singleShot(kWarmUpDelay, [this] {
      _warmTimer.reset();
      if (!_closed) _in.bridge->warmTextEdits();
    });
  }
  if (!conflict) {
    if (!restored.isEmpty()) {
      _drafts->storeNow();
      co_await _drafts->idle();
      if (!guard || _closed) co_return;
      startSave();
    } else {
      startSync();
    }
    if (_checkpointSeq < _headSeq) {
      _state = CollabState::dirty;
      scheduleSave();
    }
  }
  notify();
}

QString WritingCollabSession::seedOf(const QString& content) {
  QString seed;
  if (_in.plain) {
    // Content stored in the older HTML form is read as a document first,
    // as a paste of the same HTML would be.
    QString seedContent = content;
    if (_in.plainHtmlImport && content.trimmed().startsWith(QLatin1Char('<'))) {
      if (const auto imported = _in.plainHtmlImport(content)) seedContent = *imported;
    }
    try {
      seed = PlainYjsDocument::seedState(*_in.bridge, seedContent);
    } catch (const YjsBridgeException& failure) {
      // Content the bundle cannot turn into blocks is shown read-only,
      // saying why, rather than co-edited and rewritten.
      if (PlainEditingDocument::needsBrowser(failure)) _readOnlyReason = PlainReadOnlyReason::needsBrowser;
      if (PlainEditingDocument::isUnsupportedSchema(failure))
        _readOnlyReason = PlainReadOnlyReason::unsupported;
      throw;
    }
  } else {
    seed = _in.bridge->seedState(content);
  }
  if (collab::estimatedBytes(seed) > collab::kSeedLimit) {
    throw ApiException(fileTooLargeMessage());
  }
  return seed;
}

bool WritingCollabSession::draftsConflict(const CollaborationState& read, const QList<Json>& drafts,
                                          QString& epoch, bool weighed) {
  const std::optional<QString> newestEpoch =
      drafts.isEmpty() ? std::nullopt : collabTextAt(drafts.first(), "epoch");
  bool conflict = newestEpoch && *newestEpoch != epoch;
  if (conflict) epoch = *newestEpoch;
  // The same epoch's name is not enough: a state behind what a draft was made
  // on is another one, and both are kept for the user to choose.
  if (!conflict && weighed) {
    for (const Json& draft : drafts) {
      if (collabTextAt(draft, "epoch") == epoch && collabBehindDraft(read, draft)) conflict = true;
    }
  }
  // Nor are sequence numbers: a service that started over from the stored
  // file is back at the same ones. When the service holds nothing the newest
  // draft did not know, the draft merged into its state must read as the
  // draft; anything else is another state that merely shares the name.
  if (!conflict && weighed && !drafts.isEmpty() &&
      read.headSeq().value_or(0) <= collabIntAt(drafts.first(), "head")) {
    const auto draftText = collabTextAt(drafts.first(), "content");
    const auto draftState = collabTextAt(drafts.first(), "snapshot");
    if (draftText && draftState) {
      QStringList merged{*read.snapshot()};
      for (const auto& update : read.updates()) merged.append(update.payload);
      merged.append(*draftState);
      const std::optional<QString> mergedText = mergedContent(merged);
      if (mergedText && *mergedText != *draftText) conflict = true;
    }
  }
  return conflict;
}

QList<CollabIncoming> WritingCollabSession::openingUpdates(const CollaborationState& read,
                                                           const QList<Json>& restored, bool conflict) {
  // The snapshot the log builds on must apply; an update of the log that
  // cannot (damaged, too deep, larger than any member may send) is left out
  // and reported, and the log is read past it, so that one bad edit does not
  // lock the file for everyone who opens it.
  if (!conflict && collab::estimatedBytes(*read.snapshot()) > collab::kSnapshotLimit) {
    throw ApiException(fileTooLargeMessage());
  }
  QList<CollabIncoming> updates;
  if (!conflict) {
    updates.append({*read.snapshot(), std::nullopt, true});
    for (const auto& update : read.updates()) updates.append({update.payload, update, false});
  }
  for (const Json& draft : std::as_const(restored)) {
    if (const auto snapshot = collabTextAt(draft, "snapshot"))
      updates.append({*snapshot, std::nullopt, false});
  }
  QList<CollabIncoming> applying;
  for (const CollabIncoming& update : std::as_const(updates)) {
    if (update.payload.isEmpty()) continue;
    if (!update.required && update.from && collab::estimatedBytes(update.payload) > collab::kUpdateLimit) {
      reportSkipped(update.from, QStringLiteral("too-large"));
      continue;
    }
    applying.append(update);
  }
  return applying;
}

void WritingCollabSession::openDocument(const QList<CollabIncoming>& applying) {
  const auto clientId = qint64(QRandomGenerator::system()->bounded(1u, 2147483647u));
  _awareness->setClientId(clientId);
  if (_in.plain) {
    QList<QString> payloads;
    qint64 required = 0;
    for (const CollabIncoming& update : std::as_const(applying)) {
      payloads.append(update.payload);
      if (update.required) required = payloads.size();
    }
    try {
      _plainDocument = PlainYjsDocument::open(_in.bridge, _docId, clientId, payloads, required);
    } catch (const YjsBridgeException& failure) {
      if (PlainEditingDocument::isUnsupportedSchema(failure))
        _readOnlyReason = PlainReadOnlyReason::unsupported;
      if (PlainEditingDocument::isTooDeep(failure)) _readOnlyReason = PlainReadOnlyReason::tooDeep;
      throw;
    }
    for (const PlainSkippedUpdate& skipped : _plainDocument->skipped()) {
      if (skipped.index >= 0 && skipped.index < applying.size())
        reportSkipped(applying[skipped.index].from, skipped.error);
    }
    _seenRevision = -1;
  } else {
    _in.bridge->open(_docId, clientId);
    // The snapshot that must apply goes first on its own; the log and the
    // drafts after it in one call.
    qsizetype rest = 0;
    for (; rest < applying.size() && applying[rest].required; ++rest) {
      try {
        _in.bridge->applyUpdate(_docId, applying[rest].payload);
      } catch (const YjsBridgeException&) {
        _in.bridge->destroy(_docId);
        throw ApiException(notOpenedMessage());
      }
    }
    // What the opening applied is the starting text, not a change to show.
    [[maybe_unused]] const auto openingDelta = applyIncoming(applying.mid(rest));
    _textMirror = _in.bridge->text(_docId);
  }
}

// ---- reopening --------------------------------------------------------------

QCoro::Task<> WritingCollabSession::reload(bool discardDraft) { return reopen(discardDraft, true); }

QCoro::Task<> WritingCollabSession::reopen(bool discardDraft, bool announce) {
  if (_reloadRun) {
    const SharedRun<> running = *_reloadRun;
    co_await running.result();
    co_return;
  }
  SharedRun<> run;
  _reloadRun = run;
  OwnerGuard guard(this);
  std::exception_ptr failure;
  try {
    co_await reloadSteps(discardDraft, announce);
  } catch (...) {
    failure = std::current_exception();
  }
  if (guard) _reloadRun.reset();
  if (failure) {
    run.fail(failure);
    std::rethrow_exception(failure);
  }
  run.finish();
}

QCoro::Task<> WritingCollabSession::reloadSteps(bool discardDraft, bool announce) {
  OwnerGuard guard(this);
  const CollabState before = _state;
  _state = CollabState::opening;
  stopTimers();
  notify();
  try {
    if (discardDraft) {
      const bool discarded = co_await _drafts->discard();
      if (!discarded || !guard) co_return;
    }
    teardown(false);
    if (_closed) co_return;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!guard) co_return;
    if (!_closed) {
      _state = before;
      notify();
    }
    std::rethrow_exception(error);
  }
  _conflict->forget();
  co_await open();
  if (!guard || _closed) co_return;
  if (announce && onReloaded) onReloaded();
}

// ---- the steps of the opening ----------------------------------------------

std::optional<QString> WritingCollabSession::mergedContent(const QStringList& updates) {
  const QString id = _docId + QStringLiteral(":check");
  const auto clientId = qint64(QRandomGenerator::system()->bounded(1u, 2147483647u));
  QList<QString> payloads;
  for (const QString& update : updates) {
    // Larger than the opening itself takes: it refuses or skips it and says so.
    if (collab::estimatedBytes(update) > collab::kSnapshotLimit) return std::nullopt;
    if (!update.isEmpty()) payloads.append(update);
  }
  try {
    QString text;
    if (_in.plain) {
      const std::unique_ptr<PlainYjsDocument> document =
          PlainYjsDocument::open(_in.bridge, id, clientId, payloads);
      text = document->materialize();
      _in.bridge->destroy(id);
    } else {
      _in.bridge->open(id, clientId);
      // An update refused is as much a refusal of them all as a throw.
      if (!_in.bridge->applyUpdates(id, payloads).skipped.isEmpty()) throw YjsBridgeException(QString());
      text = _in.bridge->text(id);
      _in.bridge->destroy(id);
    }
    return text;
  } catch (const std::exception&) {
    try {
      _in.bridge->destroy(id);
    } catch (const std::exception&) {
      // Never opened.
    }
    // The opening itself meets the same payloads and says what is wrong.
    return std::nullopt;
  }
}

}  // namespace quorvel
