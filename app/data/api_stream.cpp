#include "data/api_stream.h"

#include <QNetworkReply>

#include "data/api_error_mapping.h"

namespace quorvel {

ApiStream::ApiStream(ExchangePtr exchange, ApiResponse response, RequestInfo request,
                     ApiExchange::Limits limits, std::optional<CancelHandle> cancel,
                     std::shared_ptr<const void> lease)
    : _exchange(std::move(exchange)),
      _response(std::move(response)),
      _request(std::move(request)),
      _limits(limits),
      _lease(std::move(lease)) {
  if (cancel) {
    _cancellation = cancel->onCancel([target = QPointer<ApiExchange>(_exchange.get())] {
      if (target) target->stopLater(FailureKind::cancel);
    });
  }
}

ApiStream::~ApiStream() {
  // A next() still waiting is woken (and sees this stream gone) before the
  // exchange is deleted.
  if (_exchange && !_exchange->isFinished()) _exchange->stopLater(FailureKind::cancel);
}

RequestFailure ApiStream::failure(FailureKind kind) const {
  const QString own = transportMessage(kind, _limits);
  // The response had been accepted: a failure of its body is one of the
  // transport, not a service refusal.
  return RequestFailure(kind, _request, std::nullopt, own, apiExceptionFor(kind, std::nullopt, own));
}

QCoro::Task<std::optional<QByteArray>> ApiStream::next() {
  QPointer<ApiStream> self(this);
  while (true) {
    QNetworkReply* reply = _exchange->reply();
    if (reply == nullptr) throw failure(FailureKind::cancel);
    if (reply->bytesAvailable() > 0) {
      QByteArray chunk = reply->readAll();
      _received += chunk.size();
      co_return chunk;
    }
    if (_exchange->isFinished()) {
      if (auto kind = _exchange->stoppedAs()) throw failure(*kind);
      if (reply->error() != QNetworkReply::NoError) throw failure(failureKindOf(reply->error()));
      // Qt can end a reply whose connection dropped as if it were whole; the
      // announced length is what tells a cut body from a short one.
      if (bodyCutShort(*reply, _request.method, _response.statusCode, _received)) {
        throw failure(FailureKind::connectionError);
      }
      co_return std::nullopt;
    }
    ApiExchange* exchange = _exchange.get();
    co_await exchange->changed();
    if (!self) {
      throw RequestFailure(
          FailureKind::cancel, {}, std::nullopt, QString(),
          std::make_shared<const ApiException>(QStringLiteral("The request was cancelled.")));
    }
  }
}

}  // namespace quorvel

#include "moc_api_stream.cpp"
