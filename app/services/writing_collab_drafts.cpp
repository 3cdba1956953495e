#include "services/writing_collab_drafts.h"

#include <QUuid>

#include <algorithm>

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/store/sql_database.h"
#include "services/writing_collab_session.h"
#include "services/writing_draft_store.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;

// A large file's draft is made at most once in this many times the time its
// last record took (the whole document is encoded), and at least once a second.
constexpr int kDraftCostShare = 10;
constexpr auto kDraftPauseCap = 1000ms;

std::string draftField(const QString& text) { return text.toStdString(); }

QString storeClosedMessage() {
  return QStringLiteral(
      "Edits are no longer stored on this device. Keep this file open until they are saved to the service.");
}

}  // namespace

CollabDraftKeeper::CollabDraftKeeper(WritingCollabSession& session, std::shared_ptr<WritingDraftStore> store)
    : _session(session),
      _store(std::move(store)),
      _draftId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

CollabDraftKeeper::~CollabDraftKeeper() = default;

Json CollabDraftKeeper::record() const {
  const WritingCollabSession& s = _session;
  Json draft = Json::object();
  draft["id"] = draftField(_draftId);
  draft["revision"] = draftField(QUuid::createUuid().toString(QUuid::WithoutBraces));
  draft["account_id"] = draftField(s._in.accountId.value_or(QString()));
  draft["writing_id"] = draftField(s._in.writingId);
  draft["file_id"] = draftField(s._in.fileId);
  draft["epoch"] = draftField(s._epoch.value_or(QString()));
  draft["snapshot"] = draftField(s._in.bridge->encodeState(s._docId));
  draft["content"] = draftField(s.text());
  draft["version"] = s._version;
  draft["applied"] = s._appliedSeq;
  draft["head"] = s._headSeq;
  draft["checkpoint"] = s._checkpointSeq;
  if (s._inspectionBlocked) draft["inspection_blocked"] = true;
  draft["updated_at"] = draftField(s._clock->now().toUTC().toString(Qt::ISODateWithMs));
  return draft;
}

QCoro::Task<std::optional<QList<Json>>> CollabDraftKeeper::read() {
  OwnerGuard guard(&_session);
  const WritingCollabSession::Inputs& in = _session._in;
  QCoro::Task<QList<Json>> reading =
      _store->drafts(in.accountId.value_or(QString()), in.writingId, in.fileId);
  std::optional<Outcome<QList<Json>>> read = co_await awaitFor(guard, std::move(reading));
  if (!read) co_return std::nullopt;
  if (!read->ok()) {
    closedBy(read->error());
    read->rethrowIfFailed();
  }
  co_return std::move(read->value());
}

void CollabDraftKeeper::storeSoon() {
  if (!_session._in.accountId) {
    _storeError =
        QStringLiteral("Reconnect to identify the account before these edits can be stored on this device.");
    _storedLocally = false;
    _session.notify();
    return;
  }
  if (!_session._opened) return;
  _storedLocally = false;
  if (!_store) {
    _storeError = storeClosedMessage();
    _session.notify();
    return;
  }
  _wanted = true;
  schedule();
}

std::chrono::milliseconds CollabDraftKeeper::pause() const {
  if (!_lastWriteAt) return 0ms;
  const auto since = _session._clock->elapsed() - *_lastWriteAt;
  const auto wanted = std::min<std::chrono::milliseconds>(_lastEncode * kDraftCostShare, kDraftPauseCap);
  return wanted > since ? wanted - since : 0ms;
}

void CollabDraftKeeper::schedule() {
  if (_writing || _scheduled) return;
  _scheduled = true;
  if (!_idle) _idle = SharedRun<>();
  // The edits of one batch window go into one record, made when the window
  // ends (not pushed back by further keys, so that steady typing is stored
  // once a window), and a large file's at most once in a share of its cost.
  const auto wait = std::max<std::chrono::milliseconds>(kBatchWindow, pause());
  _timer = _session._clock->singleShot(wait, [this] {
    _timer.release()->deleteLater();
    startScheduled();
  });
}

void CollabDraftKeeper::storeNow() {
  storeSoon();
  startScheduled();
}

void CollabDraftKeeper::startScheduled() {
  if (!_scheduled) return;
  _scheduled = false;
  _timer.reset();
  startDetached(write());
}

QCoro::Task<> CollabDraftKeeper::write() {
  if (_writing) co_return;
  OwnerGuard guard(&_session);
  if (!_idle) _idle = SharedRun<>();
  SharedRun<> idle = *_idle;
  _writing = true;
  // A store that closed meanwhile takes no more drafts.
  if (!_store) _wanted = false;
  if (_wanted && _session._opened) {
    _wanted = false;
    const auto started = _session._clock->elapsed();
    Json draft = record();
    _lastWriteAt = started;
    _lastEncode = _session._clock->elapsed() - started;
    const qint64 noted = _session._changeCount;
    QCoro::Task<> storing = _store->put(draft);
    std::optional<Outcome<>> stored = co_await awaitFor(guard, std::move(storing));
    if (!stored) {
      idle.finish();
      co_return;
    }
    const bool ok = stored->ok();
    if (!ok && !closedBy(stored->error())) {
      _storeError = QStringLiteral(
          "These edits could not be stored on this device. Keep this file open and retry saving.");
      _storedLocally = false;
    }
    if (ok) {
      _stored = std::move(draft);
      // A write that finished after newer edits does not claim them.
      if (_session._changeCount == noted && !_wanted) {
        _storedLocally = true;
        _storeError.reset();
      }
    }
    if (!_session._closed) _session.notify();
  }
  _writing = false;
  // Edits made while it was written go into one more record; whoever waits
  // for the chain waits for that one too.
  if (_wanted && _session._opened && _store) {
    schedule();
    co_return;
  }
  _idle.reset();
  idle.finish();
}

QCoro::Task<> CollabDraftKeeper::idle() {
  if (!_idle) co_return;
  const SharedRun<> idle = *_idle;
  co_await idle.result();
}

QCoro::Task<bool> CollabDraftKeeper::stored(bool now) {
  OwnerGuard guard(&_session);
  if (now) startScheduled();
  co_await idle();
  if (!guard) co_return false;
  if (!_session.dirty()) co_return true;
  if (!_storedLocally) {
    storeSoon();
    if (now) startScheduled();
    co_await idle();
    if (!guard) co_return false;
  }
  co_return _storedLocally;
}

QList<Json> CollabDraftKeeper::held() const {
  QList<Json> drafts = _restored;
  if (_stored) drafts.append(*_stored);
  return drafts;
}

QCoro::Task<bool> CollabDraftKeeper::removeHeld(qint64 noted) {
  OwnerGuard guard(&_session);
  // A batch still due is stored first: the save is not reported before it.
  startScheduled();
  co_await idle();
  if (!guard || _session._closed || _session._blocked || _session._changeCount != noted) co_return false;
  QList<Json> drafts = held();
  if (!drafts.isEmpty()) {
    if (!_store) co_return false;
    QCoro::Task<> removing = _store->remove(drafts);
    std::optional<Outcome<>> removed = co_await awaitFor(guard, std::move(removing));
    if (!removed || _session._closed || _session._blocked) co_return false;
    if (!removed->ok()) {
      closedBy(removed->error());
      removed->rethrowIfFailed();
    }
  }
  if (_session._changeCount != noted) co_return false;
  _restored.clear();
  _stored.reset();
  co_return true;
}

QCoro::Task<bool> CollabDraftKeeper::discard() {
  OwnerGuard guard(&_session);
  co_await idle();
  if (!guard) co_return false;
  QList<Json> drafts = held();
  if (!drafts.isEmpty()) {
    // The drafts stay stored for a later start when the store is closed.
    if (!_store) throw DatabaseClosedException();
    QCoro::Task<> removing = _store->remove(drafts);
    std::optional<Outcome<>> removed = co_await awaitFor(guard, std::move(removing));
    if (!removed) co_return false;
    if (!removed->ok()) {
      closedBy(removed->error());
      removed->rethrowIfFailed();
    }
  }
  if (!guard) co_return false;
  _restored.clear();
  _stored.reset();
  co_return true;
}

bool CollabDraftKeeper::closedBy(const std::exception_ptr& error) {
  if (!WritingDraftStore::closedAnswer(error)) return false;
  // The store may be gone already: its pointer is dropped, never used again.
  _store.reset();
  _wanted = false;
  _storedLocally = false;
  _storeError = storeClosedMessage();
  if (!_session._closed) _session.notify();
  return true;
}

}  // namespace quorvel
