/*
 * Follows one network reply from queued to finished and ends it when a phase takes too long. The
 * reply's signals move the phase forward, and entering a phase replaces the single timer with one
 * for that phase's limit. An expired timer records the kind of failure and aborts the reply on a
 * later turn of the event loop. Headers, data and the end of the reply resume the waiter.
 */
#include "data/api_exchange.h"

#include <QNetworkReply>

namespace quorvel {

void DeleteLater::operator()(QObject* object) const {
  if (object != nullptr) object->deleteLater();
}

ApiExchange::ApiExchange(QNetworkReply* reply, Clock& clock, Limits limits, bool uploads)
    : _reply(reply), _clock(clock), _limits(limits), _uploads(uploads) {
  connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
    if (_phase == Phase::queued) enter(Phase::connecting);
  });
  connect(reply, &QNetworkReply::encrypted, this, &ApiExchange::connected);
  connect(reply, &QNetworkReply::requestSent, this, &ApiExchange::connected);
  connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
    // Qt reports (0, 0) when a request without a body ends.
    if (sent <= 0) return;
    if (onSendProgress) onSendProgress(sent, total);
    connected();
    if (_phase != Phase::sending) return;
    // Once all bytes are out, the wait for the answer is timed instead. Until then each progress
    // report restarts the send limit, so it bounds a stall and not the whole upload.
    if (total > 0 && sent >= total) {
      enter(Phase::receiving);
    } else {
      restartTimer();
    }
  });
  connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
    if (_reply && _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
      _headersArrived = true;
    receivedSomething();
    _waiter.resume();
  });
  connect(reply, &QNetworkReply::readyRead, this, [this] {
    receivedSomething();
    _waiter.resume();
  });
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64, qint64) { receivedSomething(); });
  connect(reply, &QNetworkReply::finished, this, [this] {
    enter(Phase::finished);
    wakeLater();
  });
  restartTimer();
}

// The signals are disconnected before the abort, because abort() emits finished at once and would
// call back into an object being destroyed.
ApiExchange::~ApiExchange() {
  _timer.reset();
  if (!_reply) return;
  QObject::disconnect(_reply, nullptr, this, nullptr);
  if (!_reply->isFinished()) _reply->abort();
  _reply->deleteLater();
}

void ApiExchange::stopLater(FailureKind kind) {
  QMetaObject::invokeMethod(
      this,
      [this, kind] {
        // The first stop is the one the exchange ends as.
        if (_phase != Phase::finished && _reply && !_stoppedAs) {
          // Set before the abort, whose signals arrive during the call and must not count as the
          // start of an answer.
          _stoppedAs = kind;
          _timer.reset();
          _reply->abort();
        }
        // Already on a turn of its own: the waiter is woken here and now, since
        // an owner that stops the exchange on its way out has the exchange
        // deleted right after this call, before a later wake would run.
        _waiter.resume();
      },
      Qt::QueuedConnection);
}

// Unlike stopLater this takes effect at once. With the signals disconnected the finished handler
// no longer runs, so the waiter has to be woken from here.
void ApiExchange::abandon() {
  _timer.reset();
  if (_phase != Phase::finished) _stoppedAs = FailureKind::cancel;
  _phase = Phase::finished;
  if (_reply) {
    QObject::disconnect(_reply, nullptr, this, nullptr);
    if (!_reply->isFinished()) _reply->abort();
  }
  wakeLater();
}

void ApiExchange::wakeLater() {
  QMetaObject::invokeMethod(
      this, [this] { _waiter.resume(); }, Qt::QueuedConnection);
}

void ApiExchange::connected() {
  if (_phase == Phase::queued || _phase == Phase::connecting)
    enter(_uploads ? Phase::sending : Phase::receiving);
}

void ApiExchange::receivedSomething() {
  if (_phase == Phase::finished) return;
  // An abort of ours makes the reply signal too; that is no answer.
  if (!_stoppedAs) _answerStarted = true;
  if (_phase == Phase::receiving) {
    restartTimer();
  } else {
    enter(Phase::receiving);
  }
}

void ApiExchange::enter(Phase phase) {
  _phase = phase;
  restartTimer();
}

void ApiExchange::restartTimer() {
  _timer.reset();
  Clock::Duration limit{0};
  switch (_phase) {
    case Phase::queued:
      return;
    case Phase::connecting:
      limit = _limits.connect;
      break;
    case Phase::sending:
      limit = _limits.send;
      break;
    case Phase::receiving:
      limit = _limits.receive;
      // Until something has arrived, the shorter of the two limits applies: with 60 seconds to
      // receive and 20 for the first byte, the first wait is 20 and later ones are 60. A limit of
      // zero or less means none, so the first-byte limit also holds when there is no receive
      // limit.
      if (!_answerStarted && _limits.firstByte.count() > 0 &&
          (limit.count() <= 0 || _limits.firstByte < limit)) {
        limit = _limits.firstByte;
      }
      break;
    case Phase::finished:
      return;
  }
  if (limit.count() <= 0) return;
  _timer = _clock.singleShot(limit, [this] { timedOut(); });
}

void ApiExchange::timedOut() {
  switch (_phase) {
    case Phase::queued:
      break;
    case Phase::connecting:
      stopLater(FailureKind::connectTimeout);
      break;
    case Phase::sending:
      stopLater(FailureKind::sendTimeout);
      break;
    case Phase::receiving:
      stopLater(FailureKind::receiveTimeout);
      break;
    case Phase::finished:
      break;
  }
}

}  // namespace quorvel

#include "moc_api_exchange.cpp"
