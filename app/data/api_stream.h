#pragma once

// A response body read chunk by chunk as it arrives (event streams, large
// downloads). The receive time-out keeps running between chunks.

#include <QByteArray>
#include <QObject>

#include <QCoroTask>

#include <optional>

#include "data/api_exchange.h"
#include "data/api_request.h"
#include "data/api_response.h"
#include "data/request_failure.h"

namespace quorvel {

class ApiStream : public QObject {
  Q_OBJECT

 public:
  // `lease` keeps the stream's connection counted as taken while it lives.
  ApiStream(ExchangePtr exchange, ApiResponse response, RequestInfo request, ApiExchange::Limits limits,
            std::optional<CancelHandle> cancel, std::shared_ptr<const void> lease = nullptr);
  ~ApiStream() override;

  // The status and headers (the body is read through next()).
  [[nodiscard]] const ApiResponse& response() const { return _response; }

  // The next chunk of body, or absent once the body has ended. Throws
  // RequestFailure (with its ApiException) when the connection breaks, the
  // receive time-out passes or the request is cancelled.
  QCoro::Task<std::optional<QByteArray>> next();

 private:
  [[nodiscard]] RequestFailure failure(FailureKind kind) const;

  ExchangePtr _exchange;
  ApiResponse _response;
  RequestInfo _request;
  ApiExchange::Limits _limits;
  std::unique_ptr<CancelHandle::Subscription> _cancellation;
  std::shared_ptr<const void> _lease;
  qint64 _received = 0;
};

}  // namespace quorvel
