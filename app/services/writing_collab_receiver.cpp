/*
 * Keeps a live file up to date by starting the session's sync from two sources, stream events and
 * a poll timer. An event marks the stream as heard and slows the poll; an ended or silent stream
 * speeds it up again. Change events carry no content into the document from here: they only
 * trigger a read, while awareness payloads are passed straight on.
 */
#include "services/writing_collab_receiver.h"

#include "models/json_helpers.h"
#include "services/writing_collab_awareness.h"
#include "services/writing_collab_reading.h"
#include "services/writing_collab_session.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollHeard = 20s;
constexpr auto kPollUnheard = 3s;
constexpr auto kStreamWatch = 25s;

}  // namespace

CollabReceiver::CollabReceiver(WritingCollabSession& session) : _session(session) {}

CollabReceiver::~CollabReceiver() = default;

// Without an event source only the poll runs. The session must already be opened, since
// restartPoll() sets no timer before that.
void CollabReceiver::start() {
  _subscription = std::make_unique<QObject>();
  if (_session._in.events) {
    _session._in.events(
        _subscription.get(), [this](const SseEvent& event) { receive(event); }, [this] { down(); });
  }
  restartPoll();
}

void CollabReceiver::stop() {
  _pollTimer.reset();
  _streamWatch.reset();
  // Not heard before the subscription goes, so that its end restarts nothing.
  _heard = false;
  _subscription.reset();
}

void CollabReceiver::stopPolling() {
  _pollTimer.reset();
  _streamWatch.reset();
}

void CollabReceiver::receive(const SseEvent& event) {
  const WritingCollabSession& s = _session;
  if (!s._opened || s._closed || s._closing || s._blocked || s._readOnlyReason) return;
  if (event.event == QLatin1String("closed")) {
    down();
    return;
  }
  // Handled before heardNow(), so a recovery starts a read without counting as a sign that the
  // stream is alive.
  if (event.event == QLatin1String("recovery")) {
    _session.startSync();
    return;
  }
  // Any other event counts, even one about another file, because it shows that the stream
  // delivers.
  heardNow();
  if (event.event == QLatin1String("connected")) {
    _session.startSync();
    return;
  }
  const bool collab = event.event == QLatin1String("writing.collab");
  const bool awareness = event.event == QLatin1String("writing.awareness");
  if (!collab && !awareness) return;
  const Json data = event.json();
  if (collabTextAt(data, "writing_id") != s._in.writingId || collabTextAt(data, "file_id") != s._in.fileId)
    return;
  if (collab) {
    if (collabTextAt(data, "epoch") == s._epoch) _session.startSync();
    return;
  }
  const auto payload = collabTextAt(data, "payload");
  if (!payload) return;
  _session._awareness->receive(*payload, collabTextAt(data, "user_id"));
}

void CollabReceiver::heardNow() {
  // Each event replaces the watch, so down() runs only after 25 seconds of silence. The poll is
  // restarted only when `_heard` flips; restarting it on each event would let a busy stream put
  // the poll off forever.
  _streamWatch = _session._clock->singleShot(kStreamWatch, [this] { down(); });
  if (!_heard) {
    _heard = true;
    restartPoll();
  }
}

void CollabReceiver::down() {
  _streamWatch.reset();
  if (_heard) {
    _heard = false;
    restartPoll();
  }
}

void CollabReceiver::restartPoll() {
  // Dropped before the checks, so a call on a closed, blocked or read-only session leaves no poll
  // running.
  _pollTimer.reset();
  const WritingCollabSession& s = _session;
  if (!s._opened || s._closed || s._closing || s._blocked || s._readOnlyReason) return;
  _pollInterval = _heard ? std::chrono::milliseconds(kPollHeard) : std::chrono::milliseconds(kPollUnheard);
  _pollTimer = s._clock->periodic(_pollInterval, [this] { _session.startSync(); });
}

}  // namespace quorvel
