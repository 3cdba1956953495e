/*
 * Builds the failure exception and answers questions about a caught one held as a
 * std::exception_ptr. The queries rethrow the pointer, directly or through one another, and sort
 * it by its catch clauses. A null pointer or a foreign exception therefore gives an absent value
 * or false, and nothing escapes to the caller.
 */
#include "data/request_failure.h"

namespace quorvel {

// The body reads the members because the parameters have been moved from by then. A carried
// ApiException's message takes the place of the HTTP client's own.
RequestFailure::RequestFailure(FailureKind kind, RequestInfo request, std::optional<ApiResponse> response,
                               QString message, std::shared_ptr<const ApiException> inner)
    : _kind(kind),
      _request(std::move(request)),
      _response(std::move(response)),
      _message(std::move(message)),
      _inner(std::move(inner)) {
  // The method and path only: queries may carry search text, never secrets,
  // but they are left out all the same.
  _what = (_request.method + QLatin1Char(' ') + _request.path + QStringLiteral(" failed: ") +
           (_inner ? _inner->message() : _message))
              .toStdString();
}

std::optional<int> RequestFailure::statusCode() const {
  if (_response) return _response->statusCode;
  return std::nullopt;
}

std::optional<ApiException> apiExceptionOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    // A failure without an inner exception falls through to the absent result. The exception is
    // returned by value, so it outlives the error pointer.
    if (const ApiException* inner = failure.apiException()) return *inner;
  } catch (const ApiException& exception) {
    return exception;
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<int> failureStatus(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    // The response's own status first: a failure made before the service's
    // exception was mapped still has it.
    if (auto status = failure.statusCode()) return status;
    if (const auto* inner = failure.apiException()) return inner->statusCode();
  } catch (const ApiException& exception) {
    return exception.statusCode();
  } catch (...) {
  }
  return std::nullopt;
}

bool failureHasCode(const std::exception_ptr& error, const QString& code) {
  const std::optional<ApiException> exception = apiExceptionOf(error);
  return exception && exception->code() == code;
}

bool failureIsRefusal(const std::exception_ptr& error) {
  const std::optional<int> status = failureStatus(error);
  // 404 and 409 count as refusals; 401, 408, 429 and 503 do not, nor does a failure without a
  // status.
  if (!status || *status < 400 || *status >= 500) return false;
  return *status != 401 && *status != 408 && *status != 429;
}

bool failureIsUnanswered(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    // A response means an answer, whatever the kind says.
    if (failure.response()) return false;
    const FailureKind kind = failure.kind();
    return kind == FailureKind::connectionError || kind == FailureKind::connectTimeout ||
           kind == FailureKind::receiveTimeout || kind == FailureKind::sendTimeout;
  } catch (...) {
    return false;
  }
}

bool writeMayHaveLanded(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    // A timed-out POST gives true; a timed-out GET or a POST whose connection broke gives false.
    return failure.kind() == FailureKind::receiveTimeout && isWriteMethod(failure.request().method);
  } catch (...) {
    return false;
  }
}

bool isWriteMethod(const QString& method) {
  // Upper-casing makes "post" count as a write too.
  const QString verb = method.toUpper();
  return verb == QStringLiteral("POST") || verb == QStringLiteral("PUT") || verb == QStringLiteral("PATCH") ||
         verb == QStringLiteral("DELETE");
}

}  // namespace quorvel
