/*
 * Publishes this client's cursor to the others in a live file and turns their payloads into the
 * checked cursor list the editor draws. Outgoing, a cursor change passes the throttle to send(),
 * which encodes the state and posts it detached, while a heartbeat repeats it. Incoming, receive()
 * bounds the payload, applies it to the document, records sender and time per client, and rebuilds
 * the list through take(). Heartbeat refreshes and expiry end in take() too, so identity checks
 * and change detection sit in one place. Cursors leave only while the session is open, not closed
 * and not blocked.
 */
#include "services/writing_collab_awareness.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include "data/api/writing_api.h"
#include "data/async/start_detached.h"
#include "services/collab_protocol.h"
#include "services/plain_yjs.h"
#include "services/text_splice.h"
#include "services/writing_collab_session.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;

constexpr auto kHeartbeat = 5s;
constexpr auto kAwarenessGap = 120ms;
// Counted in code points, before the ellipsis and the guest suffix are added.
constexpr qint64 kNameLength = 40;
// The most collaborators whose awareness one file keeps, and how long an
// entry lives without renewal (y-protocols' own timeout; its check runs as
// often).
constexpr qint64 kAwarenessPeers = 32;
constexpr std::chrono::milliseconds kAwarenessTimeout{30000};
constexpr std::chrono::milliseconds kAwarenessCheck{3000};

// Runs on values alone: the session may be gone when the answer comes.
QCoro::Task<> postAwarenessState(WritingApi* api, QString writingId, QString fileId, QString payload) {
  // The body is built inside the try as well, because the detached caller has nobody to hand an
  // exception to.
  try {
    const Json body = collab::awarenessBody(payload);
    co_await api->postCollaboration(writingId, fileId, body);
  } catch (...) {
    // Awareness is replaced by the next one at most five seconds later.
  }
}

}  // namespace

CollabAwareness::CollabAwareness(WritingCollabSession& session) : _session(session) {}

CollabAwareness::~CollabAwareness() = default;

void CollabAwareness::setCursor(const std::optional<CursorRange>& cursor) {
  const bool same = cursor.has_value() == _cursor.has_value() &&
                    (!cursor || (cursor->anchor == _cursor->anchor && cursor->head == _cursor->head));
  if (same) return;
  _cursor = cursor;
  // Before the opening the cursor is only remembered; the first send afterwards carries it.
  if (_session._opened) throttled();
}

// Each delta is expressed against the text the one before it left, so they are applied in order.
// The clamp then keeps both ends inside the final text: an offset of 12 in a text of 10 becomes
// 10.
void CollabAwareness::follow(const QList<QList<TextDeltaOp>>& deltas, qint64 textSize) {
  if (!_cursor) return;
  CursorRange moved = *_cursor;
  for (const auto& delta : deltas) {
    moved.anchor = mapOffset(moved.anchor, delta);
    moved.head = mapOffset(moved.head, delta);
  }
  moved.anchor = std::clamp<qint64>(moved.anchor, 0, textSize);
  moved.head = std::clamp<qint64>(moved.head, 0, textSize);
  move(moved);
}

// Moves an existing cursor only; with none set, a change in the text must not make this client
// appear to have focus.
void CollabAwareness::move(const CursorRange& moved) {
  if (!_cursor || (moved.anchor == _cursor->anchor && moved.head == _cursor->head)) return;
  _cursor = moved;
  if (_session._opened) throttled();
}

void CollabAwareness::start() {
  _heartbeat = _session._clock->periodic(kHeartbeat, [this] {
    send();
    refresh();
  });
  _expiry = _session._clock->periodic(kAwarenessCheck, [this] { expire(); });
}

// The throttle is dropped with the two periodic timers, since a pending one would still call
// send(). The cursor and the collaborators' list are kept.
void CollabAwareness::stop() {
  _heartbeat.reset();
  _throttle.reset();
  _expiry.reset();
}

// Sends at once when the gap has passed, otherwise once at its end. With the last send at 1000 ms,
// a change at 1050 sets a 70 ms timer and one at 1080 finds it pending; the send at 1120 reads the
// cursor as it is by then, so the latest position goes out.
void CollabAwareness::throttled() {
  const auto now = _session._clock->elapsed();
  if (!_lastSent || now - *_lastSent >= kAwarenessGap) {
    send();
    return;
  }
  if (_throttle) return;
  _throttle = _session._clock->singleShot(kAwarenessGap - (now - *_lastSent), [this] {
    // Releasing empties the member so that the next change can set a timer again, and deleteLater
    // keeps the handle alive until its own callback has returned.
    _throttle.release()->deleteLater();
    send();
  });
}

void CollabAwareness::send() {
  if (!_session._opened || _session._closed || _session._blocked) return;
  AwarenessUser user;
  user.id = _session._in.accountId.value_or(QString());
  user.name = _session._in.userName;
  user.color = _session.colour();
  user.colorLight = user.color + QStringLiteral("33");
  try {
    QString payload = encodeOwn(user, _cursor);
    // A state too large with its cursor goes out without one, so the user still shows as present.
    if (!collab::awarenessFits(payload)) payload = encodeOwn(user, std::nullopt);
    // Set only after encoding succeeded: a failed attempt does not use up the gap.
    _lastSent = _session._clock->elapsed();
    post(payload);
  } catch (const std::exception&) {
    // The next heartbeat tries again.
  }
}

void CollabAwareness::announceLeaving() {
  const QString leave = _session._in.bridge->setAwarenessNull(_session._docId);
  if (!leave.isEmpty()) post(leave);
}

void CollabAwareness::post(const QString& payload) {
  // The strings are copied into the coroutine, but the api pointer is borrowed and has to outlive
  // the post.
  startDetached(postAwarenessState(_session._in.api, _session._in.writingId, _session._in.fileId, payload));
}

void CollabAwareness::forget() {
  _seen.clear();
  _senders.clear();
  // The revision rises only if cursors were shown. The session is not notified here; that is left
  // to the caller.
  if (!_cursors.isEmpty()) {
    _cursors.clear();
    _revision += 1;
  }
}

void CollabAwareness::receive(const QString& payload, const std::optional<QString>& sender) {
  // Larger than any member sends, or more collaborators than a file keeps:
  // dropped before the bundle spends time on it.
  if (!acceptable(payload)) return;
  try {
    PlainYjsDocument* plain = _session._plainDocument.get();
    const QList<RemoteCursor> held = plain ? plain->applyAwareness(payload)
                                           : _session._in.bridge->applyAwareness(_session._docId, payload);
    // The order matters. A client that leaves is first entered by noteSender and noteSeen, then
    // removed from both tables because the document no longer holds it; take() must come last, as
    // it looks up the senders.
    noteSender(payload, sender);
    noteSeen(held, collab::awarenessClients(payload));
    take(held);
  } catch (const std::exception&) {
    // A peer's broken awareness costs only its cursor; the next one replaces it.
  }
}

void CollabAwareness::refresh() {
  if (!_session._opened) return;
  try {
    PlainYjsDocument* plain = _session._plainDocument.get();
    take(plain ? plain->awarenessStates() : _session._in.bridge->awarenessStates(_session._docId));
  } catch (const std::exception&) {
    // Cursors stay as they were until the bundle answers again.
  }
}

QString CollabAwareness::encodeOwn(const AwarenessUser& user, std::optional<CursorRange> cursor) {
  if (PlainYjsDocument* plain = _session._plainDocument.get())
    return plain->encodeAwareness(user.name, user.color, cursor, user.id);
  return _session._in.bridge->encodeAwareness(_session._docId, user, cursor);
}

void CollabAwareness::noteSender(const QString& payload, const std::optional<QString>& sender) {
  for (const qint64 client : collab::awarenessClients(payload)) {
    if (sender && !sender->isEmpty()) {
      _senders.insert(client, *sender);
    } else {
      // An update without a named sender also withdraws the earlier one, so the new state is not
      // credited to the account that sent the last.
      _senders.remove(client);
    }
  }
}

void CollabAwareness::take(const QList<RemoteCursor>& cursors) {
  QList<RemoteCursor> checked;
  checked.reserve(cursors.size());
  for (const RemoteCursor& cursor : cursors) {
    const auto sender = _senders.constFind(cursor.clientId);
    checked.append(
        checkedCursor(cursor, sender == _senders.constEnd() ? std::nullopt : std::optional<QString>(*sender),
                      _session._in.memberName));
  }
  // Listeners compare the list to redraw: it is replaced only when it changed.
  if (checked == _cursors) return;
  _cursors = std::move(checked);
  _revision += 1;
  _session.notify();
}

// Only clients not yet known add to the count, so known ones can renew when the file is full. With
// 30 held, a payload bringing two new clients is taken (32), while one bringing three is dropped
// whole (33).
bool CollabAwareness::acceptable(const QString& payload) const {
  if (!collab::awarenessFits(payload)) return false;
  qint64 held = _seen.size();
  for (const qint64 client : collab::awarenessClients(payload)) {
    if (client != _clientId && !_seen.contains(client)) held += 1;
  }
  return held <= kAwarenessPeers;
}

void CollabAwareness::noteSeen(const QList<RemoteCursor>& held, const QList<qint64>& renewed) {
  const auto now = _session._clock->elapsed();
  for (const qint64 client : renewed) {
    if (client != _clientId) _seen.insert(client, now);
  }
  // A collaborator that left (its state null) is no longer held.
  QSet<qint64> present;
  for (const RemoteCursor& cursor : held) present.insert(cursor.clientId);
  for (auto it = _seen.begin(); it != _seen.end();) {
    if (present.contains(it.key())) {
      ++it;
    } else {
      _senders.remove(it.key());
      it = _seen.erase(it);
    }
  }
}

// A client goes at the first check at least 30 seconds after its last renewal, so with checks
// every 3 seconds normally within 33. Quiet ones are collected first, because removing entries
// during the iteration would invalidate it.
void CollabAwareness::expire() {
  if (!_session._opened || _session._closed) return;
  const auto now = _session._clock->elapsed();
  QList<qint64> quiet;
  for (auto it = _seen.cbegin(); it != _seen.cend(); ++it) {
    if (now - it.value() >= kAwarenessTimeout) quiet.append(it.key());
  }
  if (quiet.isEmpty()) return;
  for (const qint64 client : std::as_const(quiet)) {
    _seen.remove(client);
    _senders.remove(client);
  }
  try {
    _session._in.bridge->removeAwareness(_session._docId, quiet);
  } catch (const std::exception&) {
    // Their cursors stay until the bundle answers again.
  }
  refresh();
}

// Decides what name a collaborator's cursor may carry. A member's name comes from memberName for
// the account the service named, never from the payload; everybody else keeps a cleaned version of
// their own name, marked as a guest.
RemoteCursor CollabAwareness::checkedCursor(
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
  // A guest's id is the service's sender or none, so an id claimed only by the payload is not
  // passed on.
  cursor.userId = sender;
  // Counted and filtered by code point, so that no pair is cut in half.
  QList<uint> points;
  // Whitespace becomes plain spaces and unprintable characters vanish; simplified() then joins
  // runs and trims the ends, so "Ann", a tab, a line break and "Lee" give "Ann Lee".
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
  // Measured after the cleaning, so dropped characters do not count. A name of 41 code points
  // keeps its first 40, less any space at the cut, plus the ellipsis.
  if (kept.size() > kNameLength) {
    own = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kNameLength).trimmed() +
          QStringLiteral("…");
  }
  if (own.isEmpty()) own = RemoteCursor().name;
  // Added after the shortening, so a long name cannot push the mark out.
  cursor.name = QStringLiteral("%1 (guest)").arg(own);
  return cursor;
}

}  // namespace quorvel
