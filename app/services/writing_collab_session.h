#pragma once

// The live co-editing of one file of a writing: one shared document in the
// collaboration bundle (a Yjs text for a source file, a rich block document
// for a Plain file) kept in step with the file's collaboration endpoint, what
// the service has not stored yet kept in a writing draft on this computer,
// and the session's state for the editor and the page.
//
// Everything runs on the event loop. Requests overlap with edits, closing and
// reopening, so after every wait the session checks that it is still the
// open session it was (closed, blocked, generation) before it changes
// anything; flush, sync and save run single flight.
//
// The session's own sources go by job: opening and reopening
// (writing_collab_opening.cpp), the exchange with the service
// (writing_collab_exchange.cpp), saving (writing_collab_saving.cpp), the
// editor's edits of a source file (writing_collab_edits.cpp) and of a Plain
// file (writing_collab_rich.cpp). Its parts, each a class of its own that it
// holds: the drafts (CollabDraftKeeper), awareness and cursors
// (CollabAwareness), the stream and the poll (CollabReceiver), and the server
// copy of a conflict (CollabConflict).

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "data/sse_event.h"
#include "models/json.h"
#include "models/writing.h"
#include "services/plain_read_only_reason.h"
#include "services/plain_yjs.h"
#include "services/writing_collab_awareness.h"
#include "services/writing_collab_conflict.h"
#include "services/writing_collab_drafts.h"
#include "services/writing_collab_receiver.h"
#include "services/writing_draft_store.h"
#include "services/yjs_bridge.h"

namespace quorvel {

class LocalStore;
class WritingApi;
struct CollabIncoming;

// In this order.
enum class CollabState { opening, saved, dirty, saving, offline, conflict, failed, closed };
QString collabStateName(CollabState state);

// Subscribes `onEvent` to a project's event stream until `context` is
// destroyed; `onEnded` when the stream ends for good.
using CollabEventSource = std::function<void(QObject* context, std::function<void(const SseEvent&)> onEvent,
                                             std::function<void()> onEnded)>;

// One edit of the shared text: `deleteLength` code units at `index` replaced
// by `insert`.
struct TextEdit {
  qint64 index = 0;
  qint64 deleteLength = 0;
  QString insert;
};

class WritingCollabSession : public QObject {
  Q_OBJECT
 public:
  struct Inputs {
    // The signed-in user; without one no draft is read or written.
    std::optional<QString> accountId;
    WritingApi* api = nullptr;
    std::shared_ptr<YjsBridge> bridge;
    LocalStore* store = nullptr;
    // Where the drafts go; `store`'s writing drafts when none.
    std::shared_ptr<WritingDraftStore> drafts;
    CollabEventSource events;
    QString writingId;
    QString fileId;
    // A Plain file: its shared state is a rich block document.
    bool plain = false;
    QString userName = QStringLiteral("Member");
    Clock* clock = nullptr;  // the system clock when none
    // The name of a member of the writing's project, or none for an id that
    // is no member. A collaborator's own name is not trusted: members show
    // the project's name for them, anyone else is marked as a guest.
    std::function<std::optional<QString>(const QString& userId)> memberName;
    // The shared state kept on this computer from the last time the file was
    // open here (as `keptState` gave it): the file opens from it, offline,
    // when the service cannot be read and no draft exists.
    std::optional<Json> keptCopy;
    // Plain files: turns stored content in the older HTML form into the
    // JSON of a document, or none; such content is seeded through it.
    std::function<std::optional<QString>(const QString& html)> plainHtmlImport;
  };

  // The message of an update too large to send, shown while it waits.
  static QString tooLargeMessage();
  // Whether a session of this process has this file open now.
  static bool isOpenHere(const QString& writingId, const QString& fileId);

  // How a collaborator's cursor is shown: the member's name from the
  // project, any other name capped and marked as a guest's, and only a
  // colour of "#" and six hexadecimal digits. The account is the one the
  // service said sent the cursor (`sender`), never the one the payload
  // claims: a payload that claims another account, or a cursor no service
  // vouched for, is a guest's.
  static RemoteCursor checkedCursor(RemoteCursor cursor, const std::optional<QString>& sender,
                                    const std::function<std::optional<QString>(const QString&)>& memberName);

  explicit WritingCollabSession(Inputs inputs, QObject* parent = nullptr);
  ~WritingCollabSession() override;

  // Opens the live file; never throws: a failure ends in state failed.
  QCoro::Task<> open();
  // True when a read was applied.
  QCoro::Task<bool> sync();
  // True when everything queued was sent.
  QCoro::Task<bool> flush();
  // True when a snapshot was stored.
  QCoro::Task<bool> saveNow();
  // True when the current edits are stored on this computer.
  QCoro::Task<bool> persistNow();
  // In a conflict: replaces the stored file with this session's text when
  // nobody changed it since the server copy was loaded, then reopens without
  // the drafts; otherwise loads the newer server copy. Failures go to the
  // caller; the session stays in conflict.
  QCoro::Task<> keepMine();
  // Reopens the live file, removing this file's drafts first when asked.
  QCoro::Task<> reload(bool discardDraft = false);
  // Closes the live file, storing unsaved edits first when it can.
  QCoro::Task<> close(bool save = true);
  // Tears down at once when not closed.
  void dispose();

  // Applies text edits in order; throws std::logic_error when not editable.
  void localEdit(qint64 index, qint64 deleteLength, const QString& insert);
  void localEdits(const QList<TextEdit>& edits);
  bool undo();
  bool redo();
  void breakUndoGroup();
  void setSelection(qint64 anchor, qint64 head);
  // The name co-editors see; a file opened before the account's name was
  // known starts as "Member" and takes the name here, told at once.
  void setUserName(const QString& name);
  [[nodiscard]] const QString& userName() const { return _in.userName; }

  // Plain files. An edit runs on the rich document and answers its settled
  // result, queued for the service; none when the file is not editable or
  // the bundle refused it (a document it cannot edit blocks the file).
  using PlainChange = std::function<PlainChangeResult(PlainEditingDocument&)>;
  std::optional<PlainChangeResult> plainEdit(const PlainChange& change);
  // The bundle's normalised selection; none without a document or on failure.
  std::optional<PlainSelection> plainSelect(const PlainSelection& selection);
  // The own selection for collaborators; none: the editor lost focus.
  void setPlainSelection(const std::optional<PlainSelection>& selection);
  [[nodiscard]] PlainYjsDocument* plainDocument() const { return _plainDocument.get(); }
  [[nodiscard]] const std::optional<PlainReadOnlyReason>& readOnlyReason() const { return _readOnlyReason; }

  [[nodiscard]] bool editable() const;
  [[nodiscard]] bool dirty() const;
  // A Plain file's text is the stored form of its rich document.
  [[nodiscard]] const QString& text() const;
  [[nodiscard]] CollabState state() const { return _state; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<QString>& storeError() const { return _drafts->storeError(); }
  // The last edit of another member that could not be applied and was left
  // out (who, when, why); the file goes on from the state before it.
  [[nodiscard]] const std::optional<QString>& skippedEdit() const { return _skippedEdit; }
  [[nodiscard]] bool blocked() const { return _blocked; }
  [[nodiscard]] bool storedLocally() const { return _drafts->storedLocally(); }
  // The first queued update is above the limit of one update: nothing more
  // is sent until the file is saved another way.
  [[nodiscard]] bool updateTooLarge() const { return _updateTooLarge; }
  // Opened from the copy kept on this computer, the service unreachable.
  [[nodiscard]] bool openedFromCopy() const { return _openedFromCopy; }
  // The last opening failed because the service could not be reached (and
  // nothing on this computer could stand in for it).
  [[nodiscard]] bool openUnreachable() const { return _openUnreachable; }
  // The state as the service last stored it, for the copy kept on this
  // computer (epoch, snapshot, content, version, sequence numbers); none
  // when not opened or when edits of this computer are not in it yet.
  [[nodiscard]] std::optional<Json> keptState() const;
  // False once the store answered that it is closed: from then on edits are
  // kept only by the service.
  [[nodiscard]] bool savingLocally() const { return _drafts->saving(); }
  [[nodiscard]] bool opened() const { return _opened; }
  [[nodiscard]] bool streamHeard() const { return _receiver->heard(); }
  [[nodiscard]] qint64 generation() const { return _generation; }
  // Grows with every change of the text, local or remote, within one
  // generation: a reader that placed something over the text knows from it,
  // without reading the text again, whether the text moved since.
  [[nodiscard]] qint64 changeCount() const { return _changeCount; }
  [[nodiscard]] const QString& docId() const { return _docId; }
  [[nodiscard]] const QString& writingId() const { return _in.writingId; }
  [[nodiscard]] const QString& fileId() const { return _in.fileId; }
  [[nodiscard]] const QString& draftId() const { return _drafts->draftId(); }
  [[nodiscard]] const std::optional<QString>& epoch() const { return _epoch; }
  [[nodiscard]] qint64 appliedSeq() const { return _appliedSeq; }
  [[nodiscard]] qint64 headSeq() const { return _headSeq; }
  [[nodiscard]] qint64 checkpointSeq() const { return _checkpointSeq; }
  [[nodiscard]] qint64 version() const { return _version; }
  [[nodiscard]] qint64 pendingCount() const { return qint64(_pendingUpdates.size()); }
  [[nodiscard]] std::chrono::milliseconds pollInterval() const { return _receiver->pollInterval(); }
  [[nodiscard]] const QList<RemoteCursor>& cursors() const { return _awareness->cursors(); }
  // Moves each time the cursor list is replaced, which it is only when a
  // cursor moved, came or left: listeners compare it, not the lists.
  [[nodiscard]] qint64 cursorsRevision() const { return _awareness->revision(); }
  [[nodiscard]] const std::optional<QString>& serverCopy() const { return _conflict->serverCopy(); }
  [[nodiscard]] const std::optional<qint64>& serverVersion() const { return _conflict->serverVersion(); }
  [[nodiscard]] const std::optional<QString>& serverEditorName() const {
    return _conflict->serverEditorName();
  }
  [[nodiscard]] bool keepingMine() const { return _conflict->keepingMine(); }
  [[nodiscard]] QString colour() const;

  // Remote text deltas, for an editor that shows the shared text.
  std::function<void(const QList<QList<TextDeltaOp>>&)> onExternal;
  // After a reload reopened the file because it changed outside the shared
  // editor (the owner tells the user why); not after Keep mine's reopening.
  std::function<void()> onReloaded;
  // After each snapshot the service stored (the owner compiles and refreshes
  // what depends on the stored text).
  std::function<void()> afterCheckpoint;
  // Plain files: just before updates from the service are applied (text
  // typed and not yet handed over becomes an edit first), then with what
  // they changed.
  std::function<void()> beforeExternalChange;
  std::function<void(const PlainChangeResult&)> onExternalChange;
  // A Plain document turned out to use formatting this version cannot edit.
  std::function<void()> onBlocked;

 signals:
  // Something the session shows besides its text changed.
  void changed();
  // The shared text changed: an edit here, an undo or redo, another member's
  // change. A change of the text alone (a keystroke into a file already
  // dirty) says only this; one that also moved what the session shows (the
  // state, whether the file is dirty or kept on this computer) says changed()
  // as well.
  void textChanged();

 private:
  // The session's parts read and change the state of the open file.
  friend class CollabAwareness;
  friend class CollabConflict;
  friend class CollabDraftKeeper;
  friend class CollabReceiver;

  QCoro::Task<> openSteps(bool& failedFlag, std::optional<QString>& keptMessage);
  // The first shared state of a file stored without one; throws when it
  // cannot be made or is too large.
  QString seedOf(const QString& content);
  // Whether the drafts and the service's state are two states to choose
  // from; `epoch` becomes the drafts' when theirs differs. Only the epoch is
  // compared unless the state is `weighed` (read from the service, the file
  // not blocked).
  bool draftsConflict(const CollaborationState& read, const QList<Json>& drafts, QString& epoch,
                      bool weighed);
  // What the opening applies, in order; what cannot apply is reported.
  QList<CollabIncoming> openingUpdates(const CollaborationState& read, const QList<Json>& restored,
                                       bool conflict);
  // The shared document made from them.
  void openDocument(const QList<CollabIncoming>& applying);
  // The reload; `announce` tells the owner through onReloaded that the file
  // reopened because it changed elsewhere, which a reopening after this
  // session's own write (Keep mine) must not claim.
  QCoro::Task<> reopen(bool discardDraft, bool announce);
  QCoro::Task<> reloadSteps(bool discardDraft, bool announce);
  QCoro::Task<bool> syncPass();
  QCoro::Task<bool> flushQueue();
  QCoro::Task<bool> savePasses();
  QCoro::Task<> handleFailure(std::exception_ptr error);

  [[nodiscard]] bool canSend() const;
  void notify();
  // What the session shows besides its text, which a change of the text may
  // move: compared before and after one, it tells whether listeners of
  // changed() need to hear of it.
  struct Shown {
    CollabState state = CollabState::opening;
    bool dirty = false;
    bool storedLocally = false;
    bool editable = false;
    bool operator==(const Shown&) const = default;
  };
  [[nodiscard]] Shown shown() const;
  // After a change of the text: the file is dirty, a save is scheduled and
  // the listeners are told; `before` is what the session showed before it.
  void markDirty(const Shown& before);
  void scheduleSave();
  void stopTimers();
  void teardown(bool announce);
  void registerOpen(bool open);
  // The text of these updates merged into a scratch document; none when the
  // bundle refuses them.
  std::optional<QString> mergedContent(const QStringList& updates);
  void startSync();
  void startFlush();
  void startSave();
  // Applies what the service sent since the last read; false when it blocked
  // the file, or when the session stopped or reopened while the editor took
  // its typing first.
  QCoro::Task<bool> applyRead(const CollaborationState& read, qint64 generation);
  // Other members' change to the shared text, shown: the text read again,
  // the cursors moved, the editor told.
  void takeRemoteChange(const QList<QList<TextDeltaOp>>& deltas);
  // Applies other members' updates to the shared text in one call, reports
  // those left out, and answers the change they made to the text.
  QList<QList<TextDeltaOp>> applyIncoming(const QList<CollabIncoming>& applying);
  void takeRichChange(const PlainChangeResult& result, bool remote);
  // Own changes that did not come from the editor of a source file (undo,
  // redo): sent, stored and followed by the own cursor.
  void takeOwnChange(const QString& update, const QList<QList<TextDeltaOp>>& deltas);
  void sendSoon();
  void blockPlain(PlainReadOnlyReason reason = PlainReadOnlyReason::unsupported);
  // What another member sent that is left out, and why ("too-large", or the
  // bundle's reason); none for an update of no known origin.
  void reportSkipped(const std::optional<CollaborationState::Update>& from, const QString& reason);

  Inputs _in;
  Clock* _clock;
  qint64 _instanceNumber;
  qint64 _generation = 0;
  QString _docId;

  std::optional<QString> _epoch;
  qint64 _appliedSeq = 0;
  qint64 _headSeq = 0;
  qint64 _checkpointSeq = 0;
  qint64 _version = 0;
  std::optional<QString> _colour;

  // Plain files: refreshed from the rich document when its revision moved.
  mutable QString _textMirror;
  mutable qint64 _seenRevision = -1;
  std::unique_ptr<PlainYjsDocument> _plainDocument;
  std::optional<PlainReadOnlyReason> _readOnlyReason;
  std::deque<QString> _pendingUpdates;
  // How many of other members' updates the next bundle call takes
  // (collab::nextRemoteSlice); 0 until a call was timed.
  qsizetype _remoteSlice = 0;
  // The whole state queued at opening for restored drafts, while queued.
  std::optional<QString> _wholeStateUpdate;
  qint64 _changeCount = 0;

  CollabState _state = CollabState::opening;
  std::optional<QString> _error;
  std::optional<QString> _skippedEdit;
  bool _updateTooLarge = false;
  bool _openedFromCopy = false;
  bool _openUnreachable = false;
  // Own changes (edits, undo, restored drafts) made, and how many of them
  // the last snapshot stored from here holds: a save with nothing new of
  // its own over a snapshot that is not behind stores nothing.
  qint64 _ownChanges = 0;
  qint64 _ownStored = 0;
  // Registered as open in this process.
  bool _registered = false;
  bool _blocked = false;
  // Blocked by the file's inspection (infected), which the draft records.
  bool _inspectionBlocked = false;
  bool _opened = false;
  bool _closing = false;
  bool _closed = false;

  std::optional<SharedRun<>> _reloadRun;
  std::optional<SharedRun<bool>> _flushRun;
  std::optional<SharedRun<bool>> _syncRun;
  bool _syncAgain = false;
  std::optional<SharedRun<bool>> _saveRun;

  std::unique_ptr<TimerHandle> _sendTimer;
  std::unique_ptr<TimerHandle> _saveTimer;
  std::unique_ptr<TimerHandle> _retryTimer;
  // Runs the bridge's edit path once after a source file opened (warmTextEdits).
  std::unique_ptr<TimerHandle> _warmTimer;

  // The parts, made with the session and gone with it: nothing of theirs
  // runs when they go, and their coroutines take the session's guard, so a
  // part's work that resumes later finds both gone together.
  std::unique_ptr<CollabDraftKeeper> _drafts;
  std::unique_ptr<CollabAwareness> _awareness;
  std::unique_ptr<CollabReceiver> _receiver;
  std::unique_ptr<CollabConflict> _conflict;
};

}  // namespace quorvel
