#pragma once

// What a live file holds that the service has not stored yet, kept in writing
// drafts on this computer: the drafts restored at opening, the record written
// once a batch window of edits (one write at a time, a large file's at most
// once in a share of what its record costs), waiting for them, and removing
// them once a stored snapshot holds their edits.
//
// A record encodes the whole document on the event loop and its write takes
// the database some 30 ms, so it is kept off the key's path: edits go to the
// service at once, and the record of a window's edits follows when the
// window ends. Saving, persistNow (the quit and sign-out guards, switching
// files), closing and disposing store a batch that is still due at once; a
// process killed outright loses the edits of at most one window (300 ms, a
// large file's up to 1 s) that the service had not taken yet. Part of a WritingCollabSession,
// which it lives in; once the store answers that it is closed it is never
// used again.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "models/json.h"

namespace quorvel {

class WritingCollabSession;
class WritingDraftStore;

class CollabDraftKeeper {
 public:
  CollabDraftKeeper(WritingCollabSession& session, std::shared_ptr<WritingDraftStore> store);
  ~CollabDraftKeeper();
  CollabDraftKeeper(const CollabDraftKeeper&) = delete;
  CollabDraftKeeper& operator=(const CollabDraftKeeper&) = delete;

  // False once the store answered that it is closed (or when there is none).
  [[nodiscard]] bool saving() const { return _store != nullptr; }
  [[nodiscard]] bool storedLocally() const { return _storedLocally; }
  void setStoredLocally(bool stored) { _storedLocally = stored; }
  [[nodiscard]] const std::optional<QString>& storeError() const { return _storeError; }
  [[nodiscard]] const QString& draftId() const { return _draftId; }

  // The file's drafts, newest first; none when the session went meanwhile.
  // Throws the store's failure.
  QCoro::Task<std::optional<QList<Json>>> read();
  // The drafts of the opened epoch, whose edits the opening restored.
  void restore(QList<Json> drafts) { _restored = std::move(drafts); }
  [[nodiscard]] const QList<Json>& restored() const { return _restored; }
  // A draft of this session is stored.
  [[nodiscard]] bool holdsStored() const { return _stored.has_value(); }
  // Any draft, restored or stored, holds edits the service may lack.
  [[nodiscard]] bool holdsAny() const { return _stored || !_restored.isEmpty(); }

  // The edits of this long go into one record.
  static constexpr std::chrono::milliseconds kBatchWindow{300};

  // Asks for a record of the current state, made when the batch window ends.
  void storeSoon();
  // Asks for one and starts it at once (whoever awaits idle() next waits for it).
  void storeNow();
  // Makes a record that is due at once instead of when due.
  void startScheduled();
  // Until the records asked for so far are written.
  QCoro::Task<> idle();
  // True when the current edits are stored; `now` makes a record that is due
  // at once, else it is awaited when due.
  QCoro::Task<bool> stored(bool now);
  // Removes the drafts once a stored snapshot holds the edits counted as
  // `noted`; false when edits came meanwhile or nothing could be removed.
  // Throws the store's failure.
  QCoro::Task<bool> removeHeld(qint64 noted);
  // Removes every draft of this file (the user discards them); false when
  // the session went meanwhile. Throws when the store is closed or fails.
  QCoro::Task<bool> discard();
  // True for the store's closed answer, after which the store is not used
  // again.
  bool closedBy(const std::exception_ptr& error);

 private:
  [[nodiscard]] Json record() const;
  void schedule();
  [[nodiscard]] std::chrono::milliseconds pause() const;
  QCoro::Task<> write();
  [[nodiscard]] QList<Json> held() const;

  WritingCollabSession& _session;
  // None once the store closed (or when there is none).
  std::shared_ptr<WritingDraftStore> _store;
  QString _draftId;
  std::optional<QString> _storeError;
  bool _storedLocally = false;
  QList<Json> _restored;
  std::optional<Json> _stored;
  // Writes run one after another: a write asked for while one runs makes one
  // more after it, with the state of that moment.
  bool _writing = false;
  bool _wanted = false;
  // A write asked for and not started yet: when the batch window ends, or
  // after a longer pause for a large file.
  bool _scheduled = false;
  std::unique_ptr<TimerHandle> _timer;
  std::optional<std::chrono::milliseconds> _lastWriteAt;
  std::chrono::milliseconds _lastEncode{0};
  std::optional<SharedRun<>> _idle;
};

}  // namespace quorvel
