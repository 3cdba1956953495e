/*
 * Runs each event stream as one detached coroutine that opens a request, turns its chunks into
 * text and then events, emits them, and waits on the client's clock before the next attempt. The
 * stream can be cancelled or deleted while the coroutine is suspended or a signal handler runs. So
 * run() looks first at its QPointer and then at _active before it goes on.
 */
#include "data/sse_client.h"

#include <algorithm>

#include "data/api_client.h"
#include "data/async/start_detached.h"
#include "data/resume_slot.h"

namespace quorvel {

namespace {

constexpr auto idleLimit = std::chrono::seconds(45);
constexpr qint64 longestWaitSeconds = 30;

}  // namespace

// Ends a reconnect wait: by its timer or at once by a cancellation. Always
// emits on a later turn of the event loop, so whatever resumes never runs
// inside the timer or the caller of cancel().
class SseStream::Wakeup : public QObject {
 public:
  void wakeLater() {
    // The queued call is dropped if this object is destroyed first. A timer and a cancellation may
    // both queue one: the second finds the slot empty.
    QMetaObject::invokeMethod(
        this, [this] { _waiter.resume(); }, Qt::QueuedConnection);
  }
  [[nodiscard]] auto woken() { return _waiter.wait(); }

 private:
  ResumeSlot _waiter;
};

QString SseError::message() const { return apiErrorMessage(error); }

std::optional<int> SseError::statusCode() const { return failureStatus(error); }

SseStream::SseStream(ApiClient& client, QString path, QSet<QString> terminalEvents, QObject* parent)
    : QObject(parent), _client(&client), _path(std::move(path)), _terminal(std::move(terminalEvents)) {}

// The coroutine may still be suspended here; it later finds its QPointer null and returns without
// touching a member.
SseStream::~SseStream() { cancel(); }

void releaseStream(std::unique_ptr<SseStream>& stream, QObject* owner) {
  if (!stream) return;
  SseStream* object = stream.release();
  // As a child, the stream is still deleted if the owner goes before the event loop gets to
  // deleteLater().
  object->setParent(owner);
  object->cancel();
  object->deleteLater();
}

void SseStream::listen() {
  // A stream cancelled before its first listen() does not start at all.
  if (_listening || !_active) return;
  _listening = true;
  startDetached(run());
}

void SseStream::cancel() {
  // Kept apart from _active, which a terminal event also clears: only this flag silences ended().
  _cancelled = true;
  _active = false;
  _state = State::ended;
  if (_request) _request->cancel();
  if (_wakeup) _wakeup->wakeLater();
}

QCoro::Task<> SseStream::run() {
  QPointer<SseStream> self(this);
  while (_active && _client) {
    _request = CancelHandle();
    ApiRequest request;
    request.path = _path;
    request.setHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream"));
    request.receiveTimeout = idleLimit;
    request.cancel = _request;
    _state = State::connecting;
    // A connection resets the count of failures, unless it ends in text the
    // stream cannot read: a service that answers such text every time is
    // retried ever more slowly, as for any other failure.
    const int failuresBefore = _attempt;

    try {
      std::unique_ptr<ApiStream> stream = co_await _client->openStream(std::move(request));
      if (!self) co_return;
      if (!_active) break;

      _attempt = 0;
      _state = State::connected;
      // Made anew for each connection, so half a character or event from a dropped one cannot run
      // into the next.
      SseParser parser;
      Utf8StreamDecoder decoder;
      emit eventReceived(SseEvent{QStringLiteral("connected"), QStringLiteral("{}")});
      if (!self) co_return;

      while (_active) {
        std::optional<QByteArray> chunk = co_await stream->next();
        if (!self) co_return;
        if (!_active) break;
        if (!chunk) {
          // A body that stops inside a character ended in unreadable text.
          decoder.finish();
          break;
        }
        for (const SseEvent& event : parser.add(decoder.decode(*chunk))) {
          emit eventReceived(event);
          if (!self) co_return;
          if (!_active) break;
          // Checked after delivery, so subscribers see the terminal event; later events of the
          // same chunk are dropped.
          if (_terminal.contains(event.event)) {
            _active = false;
            break;
          }
        }
      }
    } catch (const RequestFailure& failure) {
      if (!self) co_return;
      // An account change also arrives as a cancel, but without _cancelled, so ended() is still
      // emitted.
      if (!_active || failure.kind() == FailureKind::cancel) {
        _active = false;
        break;
      }
      const auto status = failure.statusCode();
      // Other failures, such as a 502 or a time-out, are retried without an error signal.
      if (status == 401 || status == 403 || status == 404) {
        _active = false;
        emit errorOccurred(SseError{std::current_exception()});
        if (!self) co_return;
        break;
      }
    } catch (const SseFormatError&) {
      if (!self) co_return;
      if (!_active) break;
      // With three failures before this connection, the count goes back from 0 to 3 and the wait
      // is 8 s, not 1 s.
      _attempt = std::max(_attempt, failuresBefore);
      emit errorOccurred(SseError{std::current_exception()});
      if (!self) co_return;
    } catch (...) {
      if (!self) co_return;
      if (!_active) break;
      emit errorOccurred(SseError{std::current_exception()});
      if (!self) co_return;
    }
    if (!_active || !_client) break;

    // Counts 0 to 4 give 1, 2, 4, 8 and 16 s; from 5 on, 32 is cut to 30. The inner limit keeps
    // the shift small however long the failures last.
    const qint64 seconds = std::min<qint64>(qint64(1) << std::min(_attempt, 5), longestWaitSeconds);
    ++_attempt;
    _state = State::waiting;
    // The coroutine resumes inside this object's own queued call and leaves the scope there, so
    // deletion has to be deferred.
    std::unique_ptr<Wakeup, DeleteLater> wakeup(new Wakeup);
    _wakeup = wakeup.get();
    auto timer =
        _client->clock().singleShot(std::chrono::seconds(seconds), [target = QPointer<Wakeup>(wakeup.get())] {
          if (target) target->wakeLater();
        });
    co_await wakeup->woken();
    if (!self) co_return;
  }
  _request.reset();
  _state = State::ended;
  // Nothing may touch a member after this, as a handler may delete the stream.
  if (!_cancelled) emit ended();
}

std::unique_ptr<SseStream> SseClient::connect(const QString& path, QSet<QString> terminalEvents) const {
  return std::make_unique<SseStream>(_client, path, std::move(terminalEvents));
}

QSet<QString> SseClient::answerTerminalEvents() {
  return {QStringLiteral("answer"), QStringLiteral("stopped"), QStringLiteral("failed")};
}

}  // namespace quorvel

#include "moc_sse_client.cpp"
