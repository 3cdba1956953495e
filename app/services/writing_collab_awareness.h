#pragma once

// Who else has a live file open, and where: the own cursor published through
// its throttle and heartbeat, collaborators' states received and checked
// (size, how many, who the service says sent them), and their cursors as the
// editor shows them. Part of a WritingCollabSession, which it lives in.

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "services/yjs_bridge.h"

namespace quorvel {

class WritingCollabSession;

class CollabAwareness {
 public:
  explicit CollabAwareness(WritingCollabSession& session);
  ~CollabAwareness();
  CollabAwareness(const CollabAwareness&) = delete;
  CollabAwareness& operator=(const CollabAwareness&) = delete;

  // How a collaborator's cursor is shown (see WritingCollabSession).
  static RemoteCursor checkedCursor(RemoteCursor cursor, const std::optional<QString>& sender,
                                    const std::function<std::optional<QString>(const QString&)>& memberName);

  // The own client in the shared document, whose states are not a
  // collaborator's.
  void setClientId(qint64 clientId) { _clientId = clientId; }
  // The own cursor as the editor set it; none: the editor lost focus.
  void setCursor(const std::optional<CursorRange>& cursor);
  // Carries the own cursor through changes that did not come from the
  // editor (a collaborator's, undo, redo), as the editor carries its caret,
  // and publishes it where it moved; `textSize` is the text after them.
  void follow(const QList<QList<TextDeltaOp>>& deltas, qint64 textSize);
  void move(const CursorRange& moved);

  // The heartbeat and the expiry of quiet collaborators, from the opening on.
  void start();
  void stop();
  void send();
  // Posts the own state as gone; throws when the bundle refuses.
  void announceLeaving();
  // Forgets every collaborator (the document goes).
  void forget();

  // A collaborator's awareness payload, and the account the service says
  // sent it (none: the event named nobody).
  void receive(const QString& payload, const std::optional<QString>& sender);
  // Reads the cursors again from the document.
  void refresh();

  [[nodiscard]] const QList<RemoteCursor>& cursors() const { return _cursors; }
  [[nodiscard]] qint64 revision() const { return _revision; }

 private:
  void throttled();
  void take(const QList<RemoteCursor>& cursors);
  void noteSender(const QString& payload, const std::optional<QString>& sender);
  // Whether a collaborator's payload is within what this client sends and
  // holds: its size, and the number of collaborators kept.
  [[nodiscard]] bool acceptable(const QString& payload) const;
  void noteSeen(const QList<RemoteCursor>& held, const QList<qint64>& renewed);
  // Drops collaborators whose awareness was not renewed in time.
  void expire();
  [[nodiscard]] QString encodeOwn(const AwarenessUser& user, std::optional<CursorRange> cursor);
  void post(const QString& payload);

  WritingCollabSession& _session;
  qint64 _clientId = 0;
  std::optional<CursorRange> _cursor;
  std::optional<std::chrono::milliseconds> _lastSent;
  // The account each remote client's last state came from, as the service
  // told it, and when it was last renewed (monotonic time).
  QHash<qint64, QString> _senders;
  QHash<qint64, std::chrono::milliseconds> _seen;
  QList<RemoteCursor> _cursors;
  qint64 _revision = 0;
  std::unique_ptr<TimerHandle> _heartbeat;
  std::unique_ptr<TimerHandle> _throttle;
  std::unique_ptr<TimerHandle> _expiry;
};

}  // namespace quorvel
