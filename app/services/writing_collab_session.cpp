/*
 * Holds the life of one open file: its bridge document, its state, and the draft, awareness,
 * receiver and conflict helpers that work on the session through a reference to it. A change goes
 * through markDirty(), which schedules a save and tells listeners. close() saves or drafts what is
 * unsaved before teardown() destroys the document, whereas dispose() and the destructor go to
 * teardown() directly. A count shared by the sessions of the process records which files are open.
 */
#include "services/writing_collab_session.h"

#include <QUuid>

#include "data/async/owner_guard.h"
#include "data/store/local_store.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;

constexpr auto kSaveDelay = 1200ms;
const QString kDefaultColour = QStringLiteral("#2D3748");

// Goes into `_docId`, so two sessions on the same file get separate documents in the bridge.
qint64 nextInstanceNumber() {
  static qint64 counter = 0;
  return ++counter;
}

std::string keptText(const QString& text) { return text.toStdString(); }

// Number of registered sessions by file key; a file with none has no entry.
QHash<QString, int>& openFiles() {
  static QHash<QString, int> files;
  return files;
}

// The line break keeps pairs apart that would otherwise join alike, such as "ab" + "c" and "a" +
// "bc".
QString fileKey(const QString& writingId, const QString& fileId) {
  return writingId + QLatin1Char('\n') + fileId;
}

}  // namespace

QString collabStateName(CollabState state) {
  switch (state) {
    case CollabState::opening:
      return QStringLiteral("opening");
    case CollabState::saved:
      return QStringLiteral("saved");
    case CollabState::dirty:
      return QStringLiteral("dirty");
    case CollabState::saving:
      return QStringLiteral("saving");
    case CollabState::offline:
      return QStringLiteral("offline");
    case CollabState::conflict:
      return QStringLiteral("conflict");
    case CollabState::failed:
      return QStringLiteral("failed");
    case CollabState::closed:
      return QStringLiteral("closed");
  }
  return {};
}

QString WritingCollabSession::tooLargeMessage() {
  return QStringLiteral(
      "This draft is too large to share automatically. Copy it before replacing the server file.");
}

bool WritingCollabSession::isOpenHere(const QString& writingId, const QString& fileId) {
  // value() gives 0 for an unknown key without inserting it, as operator[] would.
  return openFiles().value(fileKey(writingId, fileId)) > 0;
}

RemoteCursor WritingCollabSession::checkedCursor(
    RemoteCursor cursor, const std::optional<QString>& sender,
    const std::function<std::optional<QString>(const QString&)>& memberName) {
  return CollabAwareness::checkedCursor(std::move(cursor), sender, memberName);
}

WritingCollabSession::WritingCollabSession(Inputs inputs, QObject* parent)
    : QObject(parent),
      _in(std::move(inputs)),
      _clock(_in.clock ? _in.clock : &Clock::system()),
      _instanceNumber(nextInstanceNumber()),
      _drafts(std::make_unique<CollabDraftKeeper>(*this, _in.drafts  ? _in.drafts
                                                         : _in.store ? WritingDraftStore::of(*_in.store)
                                                                     : nullptr)),
      _awareness(std::make_unique<CollabAwareness>(*this)),
      _receiver(std::make_unique<CollabReceiver>(*this)),
      _conflict(std::make_unique<CollabConflict>(*this)) {
  // For writing "w1", file "f1" and instance 3 this gives "writing:w1:f1:3:0".
  _docId = QStringLiteral("writing:%1:%2:%3:%4").arg(_in.writingId, _in.fileId).arg(_instanceNumber).arg(0);
}

WritingCollabSession::~WritingCollabSession() {
  // Gone with its owner (the program quits): the co-editors are told, as a
  // file switch tells them, rather than keeping the caret until it expires.
  if (!_closed) teardown(true);
}

void WritingCollabSession::setUserName(const QString& name) {
  if (name.isEmpty() || name == _in.userName) return;
  _in.userName = name;
  _awareness->send();
}

void WritingCollabSession::registerOpen(bool open) {
  // Each session counts at most once, so teardown() may unregister one that never registered or is
  // already gone.
  if (open == _registered) return;
  _registered = open;
  const QString key = fileKey(_in.writingId, _in.fileId);
  if (open) {
    openFiles()[key] += 1;
  } else if (--openFiles()[key] <= 0) {
    openFiles().remove(key);
  }
}

std::optional<Json> WritingCollabSession::keptState() const {
  // Given only when nothing is unsaved, so the snapshot, text and sequence numbers describe the
  // same stored state. The keys match those collabStateOfDraft() writes, plus "colour".
  if (!_opened || !_epoch || dirty() || _readOnlyReason || _blocked) return std::nullopt;
  Json state = Json::object();
  state["initialized"] = true;
  state["epoch"] = keptText(*_epoch);
  state["snapshot"] = keptText(_in.bridge->encodeState(_docId));
  state["snapshot_seq"] = _checkpointSeq;
  state["head_seq"] = _appliedSeq;
  state["version"] = _version;
  state["content"] = keptText(text());
  if (_colour) state["colour"] = keptText(*_colour);
  return state;
}

// The text of a Plain document is built on demand, when its revision differs from the one last
// seen. The reference is to the mirror, whose content a later call may replace, so copy it to keep
// it.
const QString& WritingCollabSession::text() const {
  if (_plainDocument && _plainDocument->revision() != _seenRevision) {
    try {
      _textMirror = _plainDocument->materialize();
      _seenRevision = _plainDocument->revision();
    } catch (const std::exception&) {
      // The last stored form stays; the next change tries again.
    }
  }
  return _textMirror;
}

QString WritingCollabSession::colour() const { return _colour.value_or(kDefaultColour); }

// Offline and conflict stay editable: typing goes on locally, although canSend() refuses to send
// during a conflict.
bool WritingCollabSession::editable() const {
  return _opened &&
         (_state == CollabState::saved || _state == CollabState::dirty || _state == CollabState::saving ||
          _state == CollabState::offline || _state == CollabState::conflict);
}

bool WritingCollabSession::dirty() const {
  if (!_opened) return false;
  if (!_pendingUpdates.empty() || _drafts->holdsAny()) return true;
  // Also true when only the service is ahead: with checkpoint 12, applied 12 and head 14, the
  // snapshot doesn't cover the log yet. A state of dirty counts even when the numbers agree.
  return !(_checkpointSeq >= _appliedSeq && _checkpointSeq >= _headSeq && _state != CollabState::dirty);
}

bool WritingCollabSession::canSend() const {
  return !_closed && _opened && !_blocked && _state != CollabState::conflict;
}

void WritingCollabSession::notify() { emit changed(); }

WritingCollabSession::Shown WritingCollabSession::shown() const {
  return {_state, dirty(), storedLocally(), editable()};
}

void WritingCollabSession::markDirty(const Shown& before) {
  // Other states stay as they are. A change during saving is caught by savePasses(), which
  // compares `_changeCount` with the value it noted before sending.
  if (_state == CollabState::saved || _state == CollabState::opening) _state = CollabState::dirty;
  scheduleSave();
  emit textChanged();
  // textChanged goes out for every change, changed only if the state, dirty, stored or editable
  // value differs from `before`.
  if (shown() != before) notify();
}

void WritingCollabSession::scheduleSave() {
  // Each call starts the delay anew: changes at 0 and 1000 ms lead to one save at 2200 ms. While
  // closing or blocked, the pending save is cancelled and none is set.
  _saveTimer.reset();
  if (_closing || _blocked) return;
  _saveTimer = _clock->singleShot(kSaveDelay, [this] { startSave(); });
}

QCoro::Task<bool> WritingCollabSession::persistNow() {
  QCoro::Task<bool> storing = _drafts->stored(true);
  const bool stored = co_await std::move(storing);
  co_return stored;
}

QCoro::Task<> WritingCollabSession::keepMine() { return _conflict->keepMine(); }

// ---- close ------------------------------------------------------------------

QCoro::Task<> WritingCollabSession::close(bool save) {
  if (_closed || _closing) co_return;
  OwnerGuard guard(this);
  // Set before the first wait, so a second close() returns at once and scheduleSave() sets no new
  // timer. `_closed` has to wait until the end, because canSend() would refuse the last save. The
  // guard is checked after each wait, as the session may be destroyed meanwhile.
  _closing = true;
  stopTimers();
  if (save && dirty() && editable()) {
    co_await saveNow();
    if (!guard) co_return;
  }
  // The result of the save isn't needed: whatever it failed to store leaves the session dirty and
  // goes into a draft here.
  if (dirty() && !_drafts->storedLocally()) {
    co_await persistNow();
    if (!guard) co_return;
  }
  co_await _drafts->idle();
  if (!guard) co_return;
  teardown(true);
  _closed = true;
  _state = CollabState::closed;
  notify();
}

// Ends the session without waiting or saving to the service. Listeners of changed and the
// callbacks cleared below are cut off, so the owner hears nothing of the closing.
void WritingCollabSession::dispose() {
  if (!_closed) {
    teardown(true);
    _closed = true;
    _state = CollabState::closed;
  }
  disconnect(this, &WritingCollabSession::changed, nullptr, nullptr);
  onExternal = nullptr;
  beforeExternalChange = nullptr;
  onExternalChange = nullptr;
  onBlocked = nullptr;
}

void WritingCollabSession::stopTimers() {
  _sendTimer.reset();
  _saveTimer.reset();
  _retryTimer.reset();
  _warmTimer.reset();
  _awareness->stop();
  _receiver->stop();
}

void WritingCollabSession::teardown(bool announce) {
  stopTimers();
  // A draft still due is made now, while the document is open: its write
  // goes on after the teardown, and nobody waiting for it waits for good.
  _drafts->startScheduled();
  // Leaving is announced while the document still exists and before the awareness state is
  // forgotten. A repeated teardown skips this block, as `_opened` is false by then.
  if (_opened) {
    try {
      if (announce) _awareness->announceLeaving();
      _in.bridge->destroy(_docId);
    } catch (const std::exception&) {
      // The document goes with the session either way.
    }
  }
  _plainDocument.reset();
  _opened = false;
  _awareness->forget();
  registerOpen(false);
  // Updates still queued are dropped here, which is why close() saves or drafts them first.
  _pendingUpdates.clear();
  _wholeStateUpdate.reset();
}

}  // namespace quorvel

#include "moc_writing_collab_session.cpp"
