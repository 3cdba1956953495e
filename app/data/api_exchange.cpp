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
    _waiter.resume();
  });
  restartTimer();
}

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
        if (_phase == Phase::finished || !_reply) return;
        _stoppedAs = kind;
        _timer.reset();
        // Emits finished at once; nothing of this object is used after it.
        _reply->abort();
      },
      Qt::QueuedConnection);
}

void ApiExchange::connected() {
  if (_phase == Phase::queued || _phase == Phase::connecting)
    enter(_uploads ? Phase::sending : Phase::receiving);
}

void ApiExchange::receivedSomething() {
  if (_phase == Phase::finished) return;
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
