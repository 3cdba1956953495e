#pragma once

// Live event streams of the service: each subscriber gets a stream of its own
// over one long-lived GET with "Accept: text/event-stream".
//
// A stream announces every (re)connection with the event "connected" (data
// "{}"), delivers the parsed events in order, and reconnects after a dropped
// connection, a time-out (45 s without data) or a failed answer, waiting
// min(2^n, 30) s after the n-th failure in a row (1, 2, 4, 8, 16, 30, 30 …; a
// connection resets the count, unless it ends in text the stream cannot
// read). It ends for good on a terminal event (by default "closed", delivered
// first), on an answer of 401, 403 or 404 (one error, then the end), or when
// the account changed under it. Waits run on the client's Clock.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

#include "data/api_request.h"
#include "data/sse_event.h"

namespace quorvel {

class ApiClient;

// An error a stream reports: the request failure of a 401, 403 or 404 (which
// ends the stream), or another fault the stream recovers from.
struct SseError {
  std::exception_ptr error;

  // apiErrorMessage of the error.
  [[nodiscard]] QString message() const;
  // The HTTP status, when the error is a failed answer.
  [[nodiscard]] std::optional<int> statusCode() const;
};

class SseStream : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, connecting, connected, waiting, ended };

  SseStream(ApiClient& client, QString path, QSet<QString> terminalEvents, QObject* parent = nullptr);
  // Cancels the stream.
  ~SseStream() override;

  // Starts the connection loop; only the first call does anything. Connect to
  // the signals first.
  void listen();
  // Stops for good: the request in flight is cancelled and a reconnect wait
  // ends at once. No signal follows, `ended` included.
  void cancel();

  [[nodiscard]] bool isActive() const { return _active; }
  [[nodiscard]] State state() const { return _state; }
  [[nodiscard]] const QString& path() const { return _path; }

 signals:
  void eventReceived(const quorvel::SseEvent& event);
  void errorOccurred(const quorvel::SseError& error);
  // The stream ended on its own (terminal event, refusal, account change).
  void ended();

 private:
  class Wakeup;

  QCoro::Task<> run();

  // A stream may outlive its client (a reconnect wait, say); it then ends
  // instead of reaching for a client that is gone.
  QPointer<ApiClient> _client;
  QString _path;
  QSet<QString> _terminal;
  bool _listening = false;
  State _state = State::idle;
  bool _active = true;
  bool _cancelled = false;
  int _attempt = 0;
  std::optional<CancelHandle> _request;
  QPointer<Wakeup> _wakeup;
};

// Cancels the stream and lets go of it. A stream cancelled from inside one of
// its own signals must outlive that signal, so it is handed to the owner and
// deleted by the event loop after the signal has returned. Nothing when empty.
void releaseStream(std::unique_ptr<SseStream>& stream, QObject* owner);

class SseClient {
 public:
  explicit SseClient(ApiClient& client) : _client(client) {}

  [[nodiscard]] ApiClient& client() const { return _client; }

  // A stream of the path's events; nothing is requested until listen().
  [[nodiscard]] std::unique_ptr<SseStream> connect(const QString& path, QSet<QString> terminalEvents = {
                                                                            QStringLiteral("closed")}) const;

  // The terminal events of the answer streams of Ask and the writing assistant.
  static QSet<QString> answerTerminalEvents();

 private:
  ApiClient& _client;
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::SseError)
