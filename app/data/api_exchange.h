#pragma once

// One request on the wire: a QNetworkReply watched through the phases of the
// client's three time-outs, each timed on the Clock seam.
//
// Phases and the reply signals that move between them:
//   queued      until the network layer takes the request up: a request waits
//               here while all of the manager's connections to the host are
//               busy with other requests (each of which has its own limits, so
//               the queue always moves). No limit.
//   connecting  from `socketStartedConnecting` (a new connection: host lookup,
//               TCP, TLS) until the connection is made: the first of
//               `encrypted` (TLS established), `requestSent` (the request went
//               out on an open connection; on a reused connection this is the
//               first signal), `uploadProgress` with bytes sent,
//               `metaDataChanged` or `readyRead`. Limit: the connect time-out.
//   sending     only for a request with a body, while it is uploaded; every
//               `uploadProgress` restarts the clock, the last byte sent (or an
//               early response) ends it. Limit: the send time-out, as the
//               longest pause in the upload.
//   receiving   until the reply finishes; the response headers
//               (`metaDataChanged`) and every chunk of body (`readyRead`,
//               `downloadProgress`) restart the clock. Limit: the first-byte
//               time-out until the response starts (when it is set and
//               shorter), then the receive time-out, as the longest wait for
//               the next sign of the response.
// A phase whose limit passes aborts the reply as that kind of failure. Phase
// signals are those of HTTP/1.1, which the client uses for every request.

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "data/request_failure.h"
#include "data/resume_slot.h"

namespace quorvel {

class ApiExchange : public QObject {
  Q_OBJECT

 public:
  // Zero means no limit.
  struct Limits {
    Clock::Duration connect{0};
    Clock::Duration send{0};
    Clock::Duration receive{0};
    // The longest wait for the first sign of the response once the request
    // is out; zero leaves that wait to `receive`.
    Clock::Duration firstByte{0};
  };

  // Takes ownership of the reply.
  ApiExchange(QNetworkReply* reply, Clock& clock, Limits limits, bool uploads);
  ~ApiExchange() override;

  [[nodiscard]] QNetworkReply* reply() const { return _reply; }
  [[nodiscard]] bool isFinished() const { return _phase == Phase::finished; }
  [[nodiscard]] bool headersArrived() const { return _headersArrived; }
  // Something of the response (its headers or a byte of body) arrived.
  [[nodiscard]] bool answerStarted() const { return _answerStarted; }
  // The network layer took the request up, so one of its limits runs.
  [[nodiscard]] bool timed() const { return _phase != Phase::queued && _phase != Phase::finished; }
  // The kind this exchange was stopped as (a time-out or a cancellation).
  [[nodiscard]] std::optional<FailureKind> stoppedAs() const { return _stoppedAs; }

  // Stops the exchange as `kind` on the next turn of the event loop (never
  // inside the caller's stack, so a timer or a signal handler may call it).
  void stopLater(FailureKind kind);

  // Ends the exchange at once as cancelled, for an owner that is going away
  // together with the reply's network manager: the reply is aborted without
  // any of its signals reaching this exchange, and the waiting coroutine is
  // woken on the next turn of the event loop, after the owner is gone.
  void abandon();

  std::function<void(qint64 sent, qint64 total)> onSendProgress;

  // co_await exchange->changed(): resumes (once) at the next sign of the
  // response: its headers, a chunk of body, or the end. Only one coroutine
  // waits at a time: the exchange's owner. The end wakes it on a turn of the
  // event loop of its own, never inside the reply's signal, so the waiter may
  // let go of whatever owns the reply.
  [[nodiscard]] auto changed() { return _waiter.wait(); }

 private:
  enum class Phase { queued, connecting, sending, receiving, finished };

  void connected();
  void enter(Phase phase);
  void restartTimer();
  void receivedSomething();
  void timedOut();
  void wakeLater();

  QPointer<QNetworkReply> _reply;
  Clock& _clock;
  Limits _limits;
  bool _uploads;
  Phase _phase = Phase::queued;
  bool _headersArrived = false;
  bool _answerStarted = false;
  std::optional<FailureKind> _stoppedAs;
  std::unique_ptr<TimerHandle> _timer;
  ResumeSlot _waiter;
};

// Deletes on the event loop, so an exchange may be let go from inside one of
// its own signals.
struct DeleteLater {
  void operator()(QObject* object) const;
};
using ExchangePtr = std::unique_ptr<ApiExchange, DeleteLater>;

}  // namespace quorvel
