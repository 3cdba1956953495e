#include "services/writing_collab_session.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

#include "data/api/writing_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "data/store/sql_database.h"
#include "models/json_helpers.h"
#include "models/wire/writing_wire.h"
#include "models/writing.h"
#include "services/collab_protocol.h"
#include "services/local_error_log.h"
#include "services/text_splice.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;

constexpr auto kSaveDelay = 1200ms;
// Rich edits come keystroke by keystroke from the block editor: they are
// gathered this long before a draft and a flush take them.
constexpr auto kRichSendDelay = 200ms;
// A large file's draft is made at most once in this many times the time its
// last record took (the whole document is encoded), and at least once a second.
constexpr int kDraftCostShare = 10;
constexpr auto kDraftPauseCap = 1000ms;
constexpr auto kRetryDelay = 3s;
constexpr auto kPollHeard = 20s;
constexpr auto kPollUnheard = 3s;
constexpr auto kStreamWatch = 25s;
constexpr auto kHeartbeat = 5s;
constexpr auto kAwarenessGap = 120ms;
constexpr qint64 kPieceLength = 1048576;
constexpr qint64 kNameLength = 40;
const QString kDefaultColour = QStringLiteral("#2D3748");

qint64 nextInstanceNumber() {
  static qint64 counter = 0;
  return ++counter;
}

QString notOpenedMessage() { return QStringLiteral("The shared document could not be opened."); }

QString storeClosedMessage() {
  return QStringLiteral(
      "Edits are no longer stored on this device. Keep this file open until they are saved to the service.");
}

QString unsupportedMessage() {
  return QStringLiteral(
      "This document uses formatting this version of Quorvel can't edit. Update Quorvel to edit it.");
}

QString fileTooLargeMessage() {
  return QStringLiteral("This file is too large to co-edit from the desktop.");
}

QString tooDeepMessage() {
  return QStringLiteral(
      "This document is nested more than 64 levels deep, deeper than the editor can show. Remove the deep "
      "nesting in the browser to edit it here.");
}

// An update to apply: the service's snapshot (which must apply), an update
// of the log (with who sent it), or a draft's snapshot.
struct Incoming {
  QString payload;
  std::optional<CollaborationState::Update> from;
  bool required = false;
};

// The most collaborators whose awareness one file keeps, and how long an
// entry lives without renewal (y-protocols' own timeout; its check runs as
// often).
constexpr qint64 kAwarenessPeers = 32;
constexpr std::chrono::milliseconds kAwarenessTimeout{30000};
constexpr std::chrono::milliseconds kAwarenessCheck{3000};

std::string stdString(const QString& text) { return text.toStdString(); }

// The state a draft stands for when the service cannot be read.
CollaborationState stateOfDraft(const Json& draft) {
  Json state = Json::object();
  state["initialized"] = true;
  for (const char* key : {"epoch", "snapshot", "content"}) {
    if (draft.contains(key)) state[key] = draft[key];
  }
  if (draft.contains("head")) state["head_seq"] = draft["head"];
  if (draft.contains("checkpoint")) state["snapshot_seq"] = draft["checkpoint"];
  if (draft.contains("version")) state["version"] = draft["version"];
  return CollaborationState::fromJson(std::move(state));
}

std::optional<QString> textAt(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  return found == object.end() ? std::nullopt : jsonString(*found);
}

qint64 intAt(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  return found == object.end() ? 0 : jsonInt(*found).value_or(0);
}

// The stored file's version when the read gave one.
std::optional<qint64> readVersion(const CollaborationState& read) {
  if (!read.raw() || !read.raw()->is_object() || !read.raw()->contains("version")) return std::nullopt;
  return jsonInt(read.raw()->at("version"));
}

// Whether the service's state is older than one a draft was made on: an
// epoch's log, snapshot and stored file only ever move forward, so a state
// behind the draft is another state under the same name (a service that
// started over), and merging the draft into it would repeat the text.
bool behindDraft(const CollaborationState& read, const Json& draft) {
  return read.headSeq().value_or(0) < intAt(draft, "head") ||
         read.snapshotSeq().value_or(0) < intAt(draft, "checkpoint") ||
         (readVersion(read) && *readVersion(read) < intAt(draft, "version"));
}

QHash<QString, int>& openFiles() {
  static QHash<QString, int> files;
  return files;
}

QString fileKey(const QString& writingId, const QString& fileId) {
  return writingId + QLatin1Char('\n') + fileId;
}

}  // namespace

QString WritingCollabSession::tooLargeMessage() {
  return QStringLiteral(
      "This draft is too large to share automatically. Copy it before replacing the server file.");
}

bool WritingCollabSession::isOpenHere(const QString& writingId, const QString& fileId) {
  return openFiles().value(fileKey(writingId, fileId)) > 0;
}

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
      for (const QString& update : std::as_const(payloads)) _in.bridge->applyUpdate(id, update);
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

void WritingCollabSession::registerOpen(bool open) {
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
  if (!_opened || !_epoch || dirty() || _readOnlyReason || _blocked) return std::nullopt;
  Json state = Json::object();
  state["initialized"] = true;
  state["epoch"] = stdString(*_epoch);
  state["snapshot"] = stdString(_in.bridge->encodeState(_docId));
  state["snapshot_seq"] = _checkpointSeq;
  state["head_seq"] = _appliedSeq;
  state["version"] = _version;
  state["content"] = stdString(text());
  if (_colour) state["colour"] = stdString(*_colour);
  return state;
}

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

WritingCollabSession::WritingCollabSession(Inputs inputs, QObject* parent)
    : QObject(parent),
      _in(std::move(inputs)),
      _clock(_in.clock ? _in.clock : &Clock::system()),
      _drafts(_in.drafts  ? _in.drafts
              : _in.store ? WritingDraftStore::of(*_in.store)
                          : nullptr),
      _instanceNumber(nextInstanceNumber()),
      _draftId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  _docId = QStringLiteral("writing:%1:%2:%3:%4").arg(_in.writingId, _in.fileId).arg(_instanceNumber).arg(0);
}

WritingCollabSession::~WritingCollabSession() {
  if (!_closed) teardown(false);
}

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

bool WritingCollabSession::editable() const {
  return _opened &&
         (_state == CollabState::saved || _state == CollabState::dirty || _state == CollabState::saving ||
          _state == CollabState::offline || _state == CollabState::conflict);
}

bool WritingCollabSession::dirty() const {
  if (!_opened) return false;
  if (!_pendingUpdates.empty() || _storedDraft || !_restoredDrafts.isEmpty()) return true;
  return !(_checkpointSeq >= _appliedSeq && _checkpointSeq >= _headSeq && _state != CollabState::dirty);
}

bool WritingCollabSession::canSend() const {
  return !_closed && _opened && !_blocked && _state != CollabState::conflict;
}

void WritingCollabSession::notify() { emit changed(); }

// ---- opening ----------------------------------------------------------------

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
  if (_in.accountId && _drafts) {
    QCoro::Task<QList<Json>> reading = _drafts->drafts(*_in.accountId, _in.writingId, _in.fileId);
    std::optional<Outcome<QList<Json>>> read = co_await awaitFor(guard, std::move(reading));
    if (!read || _closed) co_return;
    if (!read->ok()) {
      storeClosedBy(read->error());
      read->rethrowIfFailed();
    }
    drafts = std::move(read->value());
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
      read = stateOfDraft(drafts.first());
    }
  }
  if (!guard || _closed) co_return;
  _blocked = failedFlag;

  if (!read->initialized() && !offline && !failedFlag) {
    const QString content = read->content().value_or(QString());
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
  const std::optional<QString> newestEpoch =
      drafts.isEmpty() ? std::nullopt : textAt(drafts.first(), "epoch");
  bool conflict = newestEpoch && *newestEpoch != epoch;
  if (conflict) epoch = *newestEpoch;
  // The same epoch's name is not enough: a state behind what a draft was made
  // on is another one, and both are kept for the user to choose.
  if (!conflict && !offline && !failedFlag) {
    for (const Json& draft : drafts) {
      if (textAt(draft, "epoch") == epoch && behindDraft(*read, draft)) conflict = true;
    }
  }
  // Nor are sequence numbers: a service that started over from the stored
  // file is back at the same ones. When the service holds nothing the newest
  // draft did not know, the draft merged into its state must read as the
  // draft; anything else is another state that merely shares the name.
  if (!conflict && !offline && !failedFlag && !drafts.isEmpty() &&
      read->headSeq().value_or(0) <= intAt(drafts.first(), "head")) {
    const auto draftText = textAt(drafts.first(), "content");
    const auto draftState = textAt(drafts.first(), "snapshot");
    if (draftText && draftState) {
      QStringList merged{*read->snapshot()};
      for (const auto& update : read->updates()) merged.append(update.payload);
      merged.append(*draftState);
      const std::optional<QString> mergedText = mergedContent(merged);
      if (mergedText && *mergedText != *draftText) conflict = true;
    }
  }
  _restoredDrafts.clear();
  for (const Json& draft : drafts) {
    if (textAt(draft, "epoch") == epoch) _restoredDrafts.append(draft);
  }

  // The snapshot the log builds on must apply; an update of the log that
  // cannot (damaged, too deep, larger than any member may send) is left out
  // and reported, and the log is read past it, so that one bad edit does not
  // lock the file for everyone who opens it.
  if (!conflict && collab::estimatedBytes(*read->snapshot()) > collab::kSnapshotLimit) {
    throw ApiException(fileTooLargeMessage());
  }
  QList<Incoming> updates;
  if (!conflict) {
    updates.append({*read->snapshot(), std::nullopt, true});
    for (const auto& update : read->updates()) updates.append({update.payload, update, false});
  }
  for (const Json& draft : std::as_const(_restoredDrafts)) {
    if (const auto snapshot = textAt(draft, "snapshot")) updates.append({*snapshot, std::nullopt, false});
  }
  QList<Incoming> applying;
  for (const Incoming& update : std::as_const(updates)) {
    if (update.payload.isEmpty()) continue;
    if (!update.required && update.from && collab::estimatedBytes(update.payload) > collab::kUpdateLimit) {
      reportSkipped(update.from, QStringLiteral("too-large"));
      continue;
    }
    applying.append(update);
  }

  const auto clientId = qint64(QRandomGenerator::system()->bounded(1u, 2147483647u));
  _clientId = clientId;
  if (_in.plain) {
    QList<QString> payloads;
    qint64 required = 0;
    for (const Incoming& update : std::as_const(applying)) {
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
    for (const Incoming& update : std::as_const(applying)) {
      try {
        _in.bridge->applyUpdate(_docId, update.payload);
      } catch (const YjsBridgeException& failure) {
        if (update.required) {
          _in.bridge->destroy(_docId);
          throw ApiException(notOpenedMessage());
        }
        reportSkipped(update.from, failure.error().value_or(failure.message()));
      }
    }
    // What the opening applied is the starting text, not a change to show.
    [[maybe_unused]] const auto openingDelta = _in.bridge->drainRemoteDelta(_docId);
    _textMirror = _in.bridge->text(_docId);
  }

  _epoch = epoch;
  _appliedSeq = _headSeq = read->headSeq().value_or(0);
  _checkpointSeq = read->snapshotSeq().value_or(0);
  _version = read->version();
  _colour = read->colour();

  _pendingUpdates.clear();
  _wholeStateUpdate.reset();
  if (!_restoredDrafts.isEmpty()) {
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
  _storedLocally = !_restoredDrafts.isEmpty();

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
    _serverCopy = read->content().value_or(QString());
    _serverVersion = read->version();
    startDetached(loadServerCopy());
  }

  if (failedFlag) {
    _error = keptMessage;
    notify();
    co_return;
  }
  if (offline) _error = keptMessage;
  startReceiving();
  _heartbeat = _clock->periodic(kHeartbeat, [this] {
    sendAwareness();
    refreshCursors();
  });
  _awarenessExpiry = _clock->periodic(kAwarenessCheck, [this] { expireAwareness(); });
  notify();
  sendAwareness();
  if (!conflict) {
    if (!_restoredDrafts.isEmpty()) {
      storeDraftSoon();
      co_await persistChain();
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

// ---- receiving --------------------------------------------------------------

void WritingCollabSession::startReceiving() {
  _subscription = std::make_unique<QObject>();
  if (_in.events) {
    _in.events(
        _subscription.get(), [this](const SseEvent& event) { receive(event); }, [this] { streamDown(); });
  }
  restartPoll();
}

void WritingCollabSession::receive(const SseEvent& event) {
  if (!_opened || _closed || _closing || _blocked || _readOnlyReason) return;
  if (event.event == QLatin1String("closed")) {
    streamDown();
    return;
  }
  if (event.event == QLatin1String("recovery")) {
    startSync();
    return;
  }
  streamHeardNow();
  if (event.event == QLatin1String("connected")) {
    startSync();
    return;
  }
  const bool collab = event.event == QLatin1String("writing.collab");
  const bool awareness = event.event == QLatin1String("writing.awareness");
  if (!collab && !awareness) return;
  const Json data = event.json();
  if (textAt(data, "writing_id") != _in.writingId || textAt(data, "file_id") != _in.fileId) return;
  if (collab) {
    if (textAt(data, "epoch") == _epoch) startSync();
    return;
  }
  const auto payload = textAt(data, "payload");
  if (!payload) return;
  // Larger than any member sends, or more collaborators than a file keeps:
  // dropped before the bundle spends time on it.
  if (!awarenessAcceptable(*payload)) return;
  try {
    const QList<RemoteCursor> held = _plainDocument ? _plainDocument->applyAwareness(*payload)
                                                    : _in.bridge->applyAwareness(_docId, *payload);
    noteAwarenessSender(*payload, textAt(data, "user_id"));
    noteAwarenessSeen(held, collab::awarenessClients(*payload));
    takeCursors(held);
  } catch (const std::exception&) {
    // A peer's broken awareness costs only its cursor; the next one replaces it.
  }
}

bool WritingCollabSession::awarenessAcceptable(const QString& payload) const {
  if (!collab::awarenessFits(payload)) return false;
  qint64 held = _awarenessSeen.size();
  for (const qint64 client : collab::awarenessClients(payload)) {
    if (client != _clientId && !_awarenessSeen.contains(client)) held += 1;
  }
  return held <= kAwarenessPeers;
}

void WritingCollabSession::noteAwarenessSeen(const QList<RemoteCursor>& held, const QList<qint64>& renewed) {
  const auto now = _clock->elapsed();
  for (const qint64 client : renewed) {
    if (client != _clientId) _awarenessSeen.insert(client, now);
  }
  // A collaborator that left (its state null) is no longer held.
  QSet<qint64> present;
  for (const RemoteCursor& cursor : held) present.insert(cursor.clientId);
  for (auto it = _awarenessSeen.begin(); it != _awarenessSeen.end();) {
    if (present.contains(it.key())) {
      ++it;
    } else {
      _awarenessSenders.remove(it.key());
      it = _awarenessSeen.erase(it);
    }
  }
}

void WritingCollabSession::expireAwareness() {
  if (!_opened || _closed) return;
  const auto now = _clock->elapsed();
  QList<qint64> quiet;
  for (auto it = _awarenessSeen.cbegin(); it != _awarenessSeen.cend(); ++it) {
    if (now - it.value() >= kAwarenessTimeout) quiet.append(it.key());
  }
  if (quiet.isEmpty()) return;
  for (const qint64 client : std::as_const(quiet)) {
    _awarenessSeen.remove(client);
    _awarenessSenders.remove(client);
  }
  try {
    _in.bridge->removeAwareness(_docId, quiet);
  } catch (const std::exception&) {
    // Their cursors stay until the bundle answers again.
  }
  refreshCursors();
}

void WritingCollabSession::streamHeardNow() {
  _streamWatch = _clock->singleShot(kStreamWatch, [this] { streamDown(); });
  if (!_streamHeard) {
    _streamHeard = true;
    restartPoll();
  }
}

void WritingCollabSession::streamDown() {
  _streamWatch.reset();
  if (_streamHeard) {
    _streamHeard = false;
    restartPoll();
  }
}

void WritingCollabSession::restartPoll() {
  _pollTimer.reset();
  if (!_opened || _closed || _closing || _blocked || _readOnlyReason) return;
  _pollInterval =
      _streamHeard ? std::chrono::milliseconds(kPollHeard) : std::chrono::milliseconds(kPollUnheard);
  _pollTimer = _clock->periodic(_pollInterval, [this] { startSync(); });
}

// ---- sync -------------------------------------------------------------------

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
                         (readVersion(read) && *readVersion(read) < versionBefore));
    if (!read.initialized() || read.epoch() != _epoch || behind) {
      failure = collab::epochConflict();
    } else {
      std::optional<PlainChangeResult> richChange;
      // What cannot be applied is left out and reported; the log is read
      // past it and the file goes on from the state before it.
      QList<Incoming> applying;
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
        for (const Incoming& update : std::as_const(applying)) payloads.append(update.payload);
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
        for (const Incoming& update : std::as_const(applying)) {
          try {
            _in.bridge->applyUpdate(_docId, update.payload);
          } catch (const YjsBridgeException& refused) {
            reportSkipped(update.from, refused.error().value_or(refused.message()));
          }
        }
      }
      if (const auto head = read.headSeq()) {
        _appliedSeq = *head;
        _headSeq = std::max(_headSeq, *head);
      }
      _checkpointSeq = std::max(_checkpointSeq, read.snapshotSeq().value_or(0));
      _version = read.version();
      if (richChange) takeRichChange(*richChange, true);
      const auto deltas = _plainDocument ? QList<QList<TextDeltaOp>>() : _in.bridge->drainRemoteDelta(_docId);
      if (!deltas.isEmpty()) {
        _textMirror = _in.bridge->text(_docId);
        _changeCount += 1;
        if (_storedDraft || !_pendingUpdates.empty()) storeDraftSoon();
        refreshCursors();
        followLocalCursor(deltas);
        if (onExternal) onExternal(deltas);
        markDirty();
      }
      if (_state == CollabState::offline) {
        _error.reset();
        _state = !_pendingUpdates.empty() || _checkpointSeq < _appliedSeq ? CollabState::dirty
                                                                          : CollabState::saved;
        notify();
      }
      co_return true;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard || _closed) co_return false;
  co_await handleFailure(failure);
  co_return false;
}

void WritingCollabSession::markDirty() {
  if (_state == CollabState::saved || _state == CollabState::opening) _state = CollabState::dirty;
  scheduleSave();
  notify();
}

void WritingCollabSession::scheduleSave() {
  _saveTimer.reset();
  if (_closing || _blocked) return;
  _saveTimer = _clock->singleShot(kSaveDelay, [this] { startSave(); });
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
      // Sent only once a stored draft holds it, waiting for the draft due
      // rather than making one more. Once the store has closed, the service
      // is the only place left for the edits: they go on being sent.
      if (_drafts) {
        const bool stored = co_await draftStored(false);
        if (!guard) co_return false;
        if (!stored) co_return false;
      }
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

// ---- save -------------------------------------------------------------------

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
      if (_storedDraft || !_restoredDrafts.isEmpty()) {
        QCoro::Task<bool> removing = removeDrafts(noted);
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
        const bool removed = co_await removeDrafts(noted);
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
        storeDraftSoon();
        co_await persistChain();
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
        storeDraftSoon();
        co_await persistChain();
      }
      co_return;
    case collab::FailureKind::conflict:
      _state = CollabState::conflict;
      notify();
      if (!_pendingUpdates.empty() || _storedDraft || !_restoredDrafts.isEmpty()) {
        co_await loadServerCopy();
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

// ---- drafts -----------------------------------------------------------------

Json WritingCollabSession::draftRecord() const {
  Json draft = Json::object();
  draft["id"] = stdString(_draftId);
  draft["revision"] = stdString(QUuid::createUuid().toString(QUuid::WithoutBraces));
  draft["account_id"] = stdString(_in.accountId.value_or(QString()));
  draft["writing_id"] = stdString(_in.writingId);
  draft["file_id"] = stdString(_in.fileId);
  draft["epoch"] = stdString(_epoch.value_or(QString()));
  draft["snapshot"] = stdString(_in.bridge->encodeState(_docId));
  draft["content"] = stdString(text());
  draft["version"] = _version;
  draft["applied"] = _appliedSeq;
  draft["head"] = _headSeq;
  draft["checkpoint"] = _checkpointSeq;
  if (_inspectionBlocked) draft["inspection_blocked"] = true;
  draft["updated_at"] = stdString(_clock->now().toUTC().toString(Qt::ISODateWithMs));
  return draft;
}

void WritingCollabSession::storeDraftSoon() {
  if (!_in.accountId) {
    _storeError =
        QStringLiteral("Reconnect to identify the account before these edits can be stored on this device.");
    _storedLocally = false;
    notify();
    return;
  }
  if (!_opened) return;
  _storedLocally = false;
  if (!_drafts) {
    _storeError = storeClosedMessage();
    notify();
    return;
  }
  _draftWanted = true;
  scheduleDraft();
}

std::chrono::milliseconds WritingCollabSession::draftPause() const {
  if (!_lastDraftAt) return 0ms;
  const auto since = _clock->elapsed() - *_lastDraftAt;
  const auto wanted = std::min<std::chrono::milliseconds>(_lastEncode * kDraftCostShare, kDraftPauseCap);
  return wanted > since ? wanted - since : 0ms;
}

void WritingCollabSession::scheduleDraft() {
  if (_draftWriting || _draftScheduled) return;
  _draftScheduled = true;
  if (!_draftIdle) _draftIdle = SharedRun<>();
  // The record is made after the edit's own turn (the editor paints it
  // first), and a large file's at most once in a share of its cost.
  const auto pause = draftPause();
  if (pause > 0ms) {
    _draftTimer = _clock->singleShot(pause, [this] {
      _draftTimer.release()->deleteLater();
      startScheduledDraft();
    });
  } else {
    QTimer::singleShot(0, this, [this] { startScheduledDraft(); });
  }
}

void WritingCollabSession::startScheduledDraft() {
  if (!_draftScheduled) return;
  _draftScheduled = false;
  _draftTimer.reset();
  startDetached(writeDrafts());
}

QCoro::Task<> WritingCollabSession::writeDrafts() {
  if (_draftWriting) co_return;
  OwnerGuard guard(this);
  if (!_draftIdle) _draftIdle = SharedRun<>();
  SharedRun<> idle = *_draftIdle;
  _draftWriting = true;
  // A store that closed meanwhile takes no more drafts.
  if (!_drafts) _draftWanted = false;
  if (_draftWanted && _opened) {
    _draftWanted = false;
    const auto started = _clock->elapsed();
    Json draft = draftRecord();
    _lastDraftAt = started;
    _lastEncode = _clock->elapsed() - started;
    const qint64 noted = _changeCount;
    QCoro::Task<> storing = _drafts->put(draft);
    std::optional<Outcome<>> stored = co_await awaitFor(guard, std::move(storing));
    if (!stored) {
      idle.finish();
      co_return;
    }
    const bool ok = stored->ok();
    if (!ok && !storeClosedBy(stored->error())) {
      _storeError = QStringLiteral(
          "These edits could not be stored on this device. Keep this file open and retry saving.");
      _storedLocally = false;
    }
    if (ok) {
      _storedDraft = std::move(draft);
      // A write that finished after newer edits does not claim them.
      if (_changeCount == noted && !_draftWanted) {
        _storedLocally = true;
        _storeError.reset();
      }
    }
    if (!_closed) notify();
  }
  _draftWriting = false;
  // Edits made while it was written go into one more record; whoever waits
  // for the chain waits for that one too.
  if (_draftWanted && _opened && _drafts) {
    scheduleDraft();
    co_return;
  }
  _draftIdle.reset();
  idle.finish();
}

QCoro::Task<> WritingCollabSession::persistChain() {
  if (!_draftIdle) co_return;
  const SharedRun<> idle = *_draftIdle;
  co_await idle.result();
}

QCoro::Task<bool> WritingCollabSession::persistNow() {
  QCoro::Task<bool> storing = draftStored(true);
  const bool stored = co_await std::move(storing);
  co_return stored;
}

QCoro::Task<bool> WritingCollabSession::draftStored(bool now) {
  OwnerGuard guard(this);
  if (now) startScheduledDraft();
  co_await persistChain();
  if (!guard) co_return false;
  if (!dirty()) co_return true;
  if (!_storedLocally) {
    storeDraftSoon();
    if (now) startScheduledDraft();
    co_await persistChain();
    if (!guard) co_return false;
  }
  co_return _storedLocally;
}

QCoro::Task<bool> WritingCollabSession::removeDrafts(qint64 noted) {
  OwnerGuard guard(this);
  co_await persistChain();
  if (!guard || _closed || _blocked || _changeCount != noted) co_return false;
  QList<Json> drafts = _restoredDrafts;
  if (_storedDraft) drafts.append(*_storedDraft);
  if (!drafts.isEmpty()) {
    if (!_drafts) co_return false;
    QCoro::Task<> removing = _drafts->remove(drafts);
    std::optional<Outcome<>> removed = co_await awaitFor(guard, std::move(removing));
    if (!removed || _closed || _blocked) co_return false;
    if (!removed->ok()) {
      storeClosedBy(removed->error());
      removed->rethrowIfFailed();
    }
  }
  if (_changeCount != noted) co_return false;
  _restoredDrafts.clear();
  _storedDraft.reset();
  co_return true;
}

QCoro::Task<> WritingCollabSession::loadServerCopy() {
  OwnerGuard guard(this);
  try {
    const WritingFileContent file = co_await _in.api->file(_in.writingId, _in.fileId);
    if (!guard || _closed) co_return;
    // Reads cross: one sent earlier can be answered after "Keep mine" has
    // already shown a newer copy, which must not be replaced by an older one.
    if (_serverVersion && file.version() < *_serverVersion) co_return;
    _serverCopy = file.content();
    _serverVersion = file.version();
    _serverEditorName = file.updatedByName();
    notify();
  } catch (...) {
    // The copy shown so far stays; the next conflict or Keep mine reads again.
  }
}

QCoro::Task<> WritingCollabSession::keepMine() {
  if (_keepingMine || _closed) co_return;
  OwnerGuard guard(this);
  _keepingMine = true;
  notify();
  try {
    const WritingFileContent file = co_await _in.api->file(_in.writingId, _in.fileId);
    if (!guard) co_return;
    if (file.version() == _serverVersion.value_or(0)) {
      const QString mine = text();
      co_await _in.api->replaceFile(_in.writingId, _in.fileId, mine, file.version());
      if (!guard) co_return;
      co_await reload(true);
      if (!guard) co_return;
    } else {
      // Somebody stored the file again after the copy was shown: nothing is
      // written, and the newer copy is shown for the choice.
      _serverCopy = file.content();
      _serverVersion = file.version();
      _serverEditorName = file.updatedByName();
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!guard) co_return;
    _keepingMine = false;
    if (!_closed) notify();
    std::rethrow_exception(error);
  }
  _keepingMine = false;
  if (!_closed) notify();
}

QCoro::Task<> WritingCollabSession::reload(bool discardDraft) {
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
    co_await reloadSteps(discardDraft);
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

QCoro::Task<> WritingCollabSession::reloadSteps(bool discardDraft) {
  OwnerGuard guard(this);
  const CollabState before = _state;
  _state = CollabState::opening;
  stopTimers();
  notify();
  try {
    if (discardDraft) {
      co_await persistChain();
      if (!guard) co_return;
      QList<Json> drafts = _restoredDrafts;
      if (_storedDraft) drafts.append(*_storedDraft);
      if (!drafts.isEmpty()) {
        // The drafts stay stored for a later start when the store is closed.
        if (!_drafts) throw DatabaseClosedException();
        QCoro::Task<> removing = _drafts->remove(drafts);
        std::optional<Outcome<>> removed = co_await awaitFor(guard, std::move(removing));
        if (!removed) co_return;
        if (!removed->ok()) {
          storeClosedBy(removed->error());
          removed->rethrowIfFailed();
        }
      }
      if (!guard) co_return;
      _restoredDrafts.clear();
      _storedDraft.reset();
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
  _serverCopy.reset();
  _serverVersion.reset();
  _serverEditorName.reset();
  co_await open();
  if (!guard || _closed) co_return;
  if (onReloaded) onReloaded();
}

// ---- close ------------------------------------------------------------------

QCoro::Task<> WritingCollabSession::close(bool save) {
  if (_closed || _closing) co_return;
  OwnerGuard guard(this);
  _closing = true;
  stopTimers();
  if (save && dirty() && editable()) {
    co_await saveNow();
    if (!guard) co_return;
  }
  if (dirty() && !_storedLocally) {
    co_await persistNow();
    if (!guard) co_return;
  }
  co_await persistChain();
  if (!guard) co_return;
  teardown(true);
  _closed = true;
  _state = CollabState::closed;
  notify();
}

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

bool WritingCollabSession::storeClosedBy(const std::exception_ptr& error) {
  if (!WritingDraftStore::closedAnswer(error)) return false;
  // The store may be gone already: its pointer is dropped, never used again.
  _drafts.reset();
  _draftWanted = false;
  _storedLocally = false;
  _storeError = storeClosedMessage();
  if (!_closed) notify();
  return true;
}

void WritingCollabSession::stopTimers() {
  _sendTimer.reset();
  _saveTimer.reset();
  _retryTimer.reset();
  _pollTimer.reset();
  _streamWatch.reset();
  _heartbeat.reset();
  _throttle.reset();
  _awarenessExpiry.reset();
  _streamHeard = false;
  _subscription.reset();
}

void WritingCollabSession::teardown(bool announce) {
  stopTimers();
  // A draft still due is made now, while the document is open: its write
  // goes on after the teardown, and nobody waiting for it waits for good.
  startScheduledDraft();
  if (_opened) {
    try {
      if (announce) {
        const QString leave = _in.bridge->setAwarenessNull(_docId);
        if (!leave.isEmpty()) startDetached(postAwareness(leave));
      }
      _in.bridge->destroy(_docId);
    } catch (const std::exception&) {
      // The document goes with the session either way.
    }
  }
  _plainDocument.reset();
  _opened = false;
  _awarenessSeen.clear();
  _awarenessSenders.clear();
  registerOpen(false);
  _pendingUpdates.clear();
  _wholeStateUpdate.reset();
  if (!_cursors.isEmpty()) {
    _cursors.clear();
    _cursorsRevision += 1;
  }
}

// ---- edits ------------------------------------------------------------------

void WritingCollabSession::localEdit(qint64 index, qint64 deleteLength, const QString& insert) {
  localEdits({TextEdit{index, deleteLength, insert}});
}

void WritingCollabSession::localEdits(const QList<TextEdit>& edits) {
  if (!editable() || _closed) throw std::logic_error("The shared document is not open");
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
  _storedLocally = false;
  storeDraftSoon();
  if (!_cursors.isEmpty()) refreshCursors();
  markDirty();
  startFlush();
}

bool WritingCollabSession::undo() {
  // A Plain document's undo is an edit of its own (plainEdit).
  if (!editable() || _plainDocument) return false;
  const QString update = _in.bridge->undo(_docId);
  const auto deltas = _in.bridge->drainRemoteDelta(_docId);
  if (update.isEmpty() && deltas.isEmpty()) return false;
  _textMirror = _in.bridge->text(_docId);
  if (!update.isEmpty()) _pendingUpdates.push_back(update);
  _changeCount += 1;
  _ownChanges += 1;
  _storedLocally = false;
  storeDraftSoon();
  markDirty();
  refreshCursors();
  followLocalCursor(deltas);
  if (onExternal) onExternal(deltas);
  startFlush();
  return true;
}

bool WritingCollabSession::redo() {
  if (!editable() || _plainDocument) return false;
  const QString update = _in.bridge->redo(_docId);
  const auto deltas = _in.bridge->drainRemoteDelta(_docId);
  if (update.isEmpty() && deltas.isEmpty()) return false;
  _textMirror = _in.bridge->text(_docId);
  if (!update.isEmpty()) _pendingUpdates.push_back(update);
  _changeCount += 1;
  _ownChanges += 1;
  _storedLocally = false;
  storeDraftSoon();
  markDirty();
  refreshCursors();
  followLocalCursor(deltas);
  if (onExternal) onExternal(deltas);
  startFlush();
  return true;
}

void WritingCollabSession::breakUndoGroup() {
  if (_opened) _in.bridge->stopCapturing(_docId);
}

// ---- awareness --------------------------------------------------------------

void WritingCollabSession::setSelection(qint64 anchor, qint64 head) {
  const CursorRange cursor{anchor, head};
  if (_localCursor && _localCursor->anchor == anchor && _localCursor->head == head) return;
  _localCursor = cursor;
  if (_opened) throttledAwareness();
}

void WritingCollabSession::followLocalCursor(const QList<QList<TextDeltaOp>>& deltas) {
  if (!_localCursor) return;
  CursorRange moved = *_localCursor;
  for (const auto& delta : deltas) {
    moved.anchor = mapOffset(moved.anchor, delta);
    moved.head = mapOffset(moved.head, delta);
  }
  const qint64 size = _textMirror.size();
  moved.anchor = std::clamp<qint64>(moved.anchor, 0, size);
  moved.head = std::clamp<qint64>(moved.head, 0, size);
  moveLocalCursor(moved);
}

void WritingCollabSession::moveLocalCursor(const CursorRange& moved) {
  if (!_localCursor || (moved.anchor == _localCursor->anchor && moved.head == _localCursor->head)) return;
  _localCursor = moved;
  if (_opened) throttledAwareness();
}

void WritingCollabSession::throttledAwareness() {
  const auto now = _clock->elapsed();
  if (!_lastAwareness || now - *_lastAwareness >= kAwarenessGap) {
    sendAwareness();
    return;
  }
  if (_throttle) return;
  _throttle = _clock->singleShot(kAwarenessGap - (now - *_lastAwareness), [this] {
    _throttle.release()->deleteLater();
    sendAwareness();
  });
}

void WritingCollabSession::sendAwareness() {
  if (!_opened || _closed || _blocked) return;
  AwarenessUser user;
  user.id = _in.accountId.value_or(QString());
  user.name = _in.userName;
  user.color = colour();
  user.colorLight = user.color + QStringLiteral("33");
  try {
    QString payload = encodeOwnAwareness(user, _localCursor);
    if (!collab::awarenessFits(payload)) payload = encodeOwnAwareness(user, std::nullopt);
    _lastAwareness = _clock->elapsed();
    startDetached(postAwareness(payload));
  } catch (const std::exception&) {
    // The next heartbeat tries again.
  }
}

QCoro::Task<> WritingCollabSession::postAwareness(QString payload) {
  try {
    const Json body = collab::awarenessBody(payload);
    co_await _in.api->postCollaboration(_in.writingId, _in.fileId, body);
  } catch (...) {
    // Awareness is replaced by the next one at most five seconds later.
  }
}

void WritingCollabSession::refreshCursors() {
  if (!_opened) return;
  try {
    takeCursors(_plainDocument ? _plainDocument->awarenessStates() : _in.bridge->awarenessStates(_docId));
  } catch (const std::exception&) {
    // Cursors stay as they were until the bundle answers again.
  }
}

QString WritingCollabSession::encodeOwnAwareness(const AwarenessUser& user,
                                                 std::optional<CursorRange> cursor) {
  if (_plainDocument) return _plainDocument->encodeAwareness(user.name, user.color, cursor, user.id);
  return _in.bridge->encodeAwareness(_docId, user, cursor);
}

void WritingCollabSession::noteAwarenessSender(const QString& payload, const std::optional<QString>& sender) {
  for (const qint64 client : collab::awarenessClients(payload)) {
    if (sender && !sender->isEmpty()) {
      _awarenessSenders.insert(client, *sender);
    } else {
      _awarenessSenders.remove(client);
    }
  }
}

void WritingCollabSession::takeCursors(const QList<RemoteCursor>& cursors) {
  QList<RemoteCursor> checked;
  checked.reserve(cursors.size());
  for (const RemoteCursor& cursor : cursors) {
    const auto sender = _awarenessSenders.constFind(cursor.clientId);
    checked.append(checkedCursor(
        cursor, sender == _awarenessSenders.constEnd() ? std::nullopt : std::optional<QString>(*sender),
        _in.memberName));
  }
  // Listeners compare the list to redraw: it is replaced only when it changed.
  if (checked == _cursors) return;
  _cursors = std::move(checked);
  _cursorsRevision += 1;
  notify();
}

RemoteCursor WritingCollabSession::checkedCursor(
    RemoteCursor cursor, const std::optional<QString>& sender,
    const std::function<std::optional<QString>(const QString&)>& memberName) {
  static const QRegularExpression colourForm(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  if (!colourForm.match(cursor.color).hasMatch()) cursor.color = RemoteCursor().color;
  // The service vouches for the sender; the payload's own id only agrees
  // with it or makes the cursor a guest's.
  const bool vouched = sender && (!cursor.userId || *cursor.userId == *sender);
  std::optional<QString> member;
  if (vouched && memberName) member = memberName(*sender);
  if (member) {
    cursor.userId = sender;
    cursor.name = *member;
    cursor.guest = false;
    return cursor;
  }
  cursor.guest = true;
  cursor.userId = sender;
  // Counted and filtered by code point, so that no pair is cut in half.
  QList<uint> points;
  for (const uint point : cursor.name.toUcs4()) {
    if (QChar::isSpace(char32_t(point))) {
      points.append(' ');
    } else if (QChar::isPrint(char32_t(point))) {
      points.append(point);
    }
  }
  QString own =
      QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size()).simplified();
  const QList<uint> kept = own.toUcs4();
  if (kept.size() > kNameLength) {
    own = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kNameLength).trimmed() +
          QStringLiteral("…");
  }
  if (own.isEmpty()) own = RemoteCursor().name;
  cursor.name = QStringLiteral("%1 (guest)").arg(own);
  return cursor;
}

// ---- what others send -------------------------------------------------------

QString WritingCollabSession::skippedMessage(const std::optional<CollaborationState::Update>& from,
                                             const QString& reason) const {
  // The name is the project's for a member, never one the update claims.
  QString who = QStringLiteral("another member");
  if (from && from->userId && !from->userId->isEmpty()) {
    const std::optional<QString> member = _in.memberName ? _in.memberName(*from->userId) : std::nullopt;
    who = member && !member->trimmed().isEmpty() ? member->trimmed() : QStringLiteral("a guest");
  }
  QString when;
  if (from && from->createdAt) {
    QDateTime at = QDateTime::fromString(*from->createdAt, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(*from->createdAt, Qt::ISODate);
    if (at.isValid()) {
      const QDateTime local = at.toLocalTime();
      const bool today = local.date() == _clock->now().toLocalTime().date();
      when = QStringLiteral(" at ") +
             local.toString(today ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm 'on' d MMM yyyy"));
    }
  }
  QString why = QStringLiteral("it is damaged");
  if (reason.startsWith(QLatin1String("too-large"))) {
    why = QStringLiteral("it is larger than the 6 MB an edit may be");
  } else if (reason.startsWith(QLatin1String("too-deep"))) {
    why = QStringLiteral("it nests the document more than 64 levels deep");
  }
  const QString what =
      from ? QStringLiteral("An edit by ") + who + when : QStringLiteral("A shared copy of this file");
  return what + QStringLiteral(" could not be applied and was skipped: ") + why +
         QStringLiteral(". Editing goes on from the file as it was before it.");
}

void WritingCollabSession::reportSkipped(const std::optional<CollaborationState::Update>& from,
                                         const QString& reason) {
  _skippedEdit = skippedMessage(from, reason);
  notify();
}

// ---- rich documents ---------------------------------------------------------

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
  const bool same =
      cursor.has_value() == _localCursor.has_value() &&
      (!cursor || (cursor->anchor == _localCursor->anchor && cursor->head == _localCursor->head));
  if (same) return;
  _localCursor = cursor;
  if (_opened) throttledAwareness();
}

void WritingCollabSession::takeRichChange(const PlainChangeResult& result, bool remote) {
  if (!result.update.isEmpty()) _pendingUpdates.push_back(result.update);
  if (result.changes.isEmpty() && result.update.isEmpty()) return;
  _changeCount += 1;
  if (!remote) _ownChanges += 1;
  if (!_cursors.isEmpty()) refreshCursors();
  // The document carried its selection through the change, and the editor
  // takes that selection as its own.
  if (remote) moveLocalCursor(CursorRange{result.selection.anchor, result.selection.head});
  if (remote && onExternalChange) onExternalChange(result);
  // A remote change alone, with nothing of ours unsent, needs only the
  // snapshot that marking dirty schedules.
  const bool ours = !remote || _storedDraft || !_pendingUpdates.empty();
  if (ours) _storedLocally = false;
  markDirty();
  if (ours) sendSoon();
}

void WritingCollabSession::sendSoon() {
  if (_closing || _sendTimer) return;
  _sendTimer = _clock->singleShot(kRichSendDelay, [this] {
    _sendTimer.release()->deleteLater();
    storeDraftSoon();
    startFlush();
  });
}

void WritingCollabSession::blockPlain(PlainReadOnlyReason reason) {
  if (_readOnlyReason == PlainReadOnlyReason::unsupported || _readOnlyReason == PlainReadOnlyReason::tooDeep)
    return;
  _readOnlyReason = reason;
  _pollTimer.reset();
  _streamWatch.reset();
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
