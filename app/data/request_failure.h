#pragma once

// How a request of the service client fails: one exception type that tells the
// kind of failure, the request, the response when there was one, and (in every
// failure of ApiClient) the ApiException with the user's message inside.

#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "data/api_exception.h"
#include "data/api_response.h"

namespace quorvel {

enum class FailureKind {
  connectTimeout,   // the connection (TCP and TLS) was not made in time
  sendTimeout,      // the request body stopped moving for longer than allowed
  receiveTimeout,   // the response (headers or the next chunk of body) did not come in time
  badCertificate,   // the service's certificate was not trusted
  badResponse,      // the service answered with a status the request does not accept
  cancel,           // cancelled by the caller, or dropped because the account changed
  connectionError,  // the connection failed or broke, or the HTTP exchange was malformed
  unknown,          // anything else, refusals made on the computer included
};

// What a failed request was, without its headers or body (which may hold
// secrets and are never kept here).
struct RequestInfo {
  QString method;
  QString path;  // as the caller gave it, relative to the base address
  QUrl url;      // the address it went to, query included
};

class RequestFailure : public std::exception {
 public:
  RequestFailure(FailureKind kind, RequestInfo request, std::optional<ApiResponse> response, QString message,
                 std::shared_ptr<const ApiException> inner);

  [[nodiscard]] FailureKind kind() const { return _kind; }
  [[nodiscard]] const RequestInfo& request() const { return _request; }
  [[nodiscard]] const std::optional<ApiResponse>& response() const { return _response; }
  [[nodiscard]] std::optional<int> statusCode() const;
  // The HTTP client's own description of the failure; may be empty.
  [[nodiscard]] const QString& message() const { return _message; }
  // The service exception carried inside; null only for failures made outside
  // ApiClient's error mapping.
  [[nodiscard]] const ApiException* apiException() const { return _inner.get(); }
  [[nodiscard]] std::shared_ptr<const ApiException> sharedApiException() const { return _inner; }

  [[nodiscard]] const char* what() const noexcept override { return _what.c_str(); }

 private:
  FailureKind _kind;
  RequestInfo _request;
  std::optional<ApiResponse> _response;
  QString _message;
  std::shared_ptr<const ApiException> _inner;
  std::string _what;
};

// The service's own exception of a failure, from a RequestFailure that carries
// one or an ApiException thrown as it is; absent for anything else. The one
// place that unwraps a failure, so callers ask about the service's answer
// (status, code, details) without catching by hand.
std::optional<ApiException> apiExceptionOf(const std::exception_ptr& error);

// The status of a failed request, from a RequestFailure or an ApiException;
// absent for anything else. For callers that read 404 as absent or 409 as a
// conflict.
std::optional<int> failureStatus(const std::exception_ptr& error);

// Whether the failure is the service's answer with this error code.
bool failureHasCode(const std::exception_ptr& error, const QString& code);

// Whether the service answered and will not take the request as it stands (a
// 4xx status). A request that never got an answer, ran out of time, met a busy
// or broken service (5xx), was throttled (429) or needs a fresh sign-in (401)
// is not refused: sent again later, it may be taken.
bool failureIsRefusal(const std::exception_ptr& error);

// Whether the request got no answer at all: the connection failed, broke or
// was not made in time, or the answer did not come in time.
bool failureIsUnanswered(const std::exception_ptr& error);

// Whether a write may have been made all the same: the request went out whole
// but its answer did not come in time, so the service may still carry it out
// (or have done so already). The user is told it may still arrive, and what
// shows it reads it again once the service answers.
bool writeMayHaveLanded(const std::exception_ptr& error);
// Whether the method changes something on the service (POST, PUT, PATCH, DELETE).
bool isWriteMethod(const QString& method);

}  // namespace quorvel
