#pragma once

// The one error type of the service client, and the one function that turns
// any failure into the sentence the user sees.

#include <QString>

#include <exception>
#include <optional>
#include <string>

#include "data/api_response.h"
#include "models/json.h"

namespace quorvel {

class ApiException : public std::exception {
 public:
  explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt, ResponseBody body = {},
                        std::optional<QString> code = std::nullopt);

  // The sentence for the user.
  [[nodiscard]] const QString& message() const { return _message; }
  // The HTTP status of the response, when there was one (refusals made on the
  // computer use 403 or 503).
  [[nodiscard]] std::optional<int> statusCode() const { return _statusCode; }
  // The decoded response body (raw bytes when it could not be decoded).
  [[nodiscard]] const ResponseBody& body() const { return _body; }
  // The service's error code ("error"."code"), or the code of a refusal made on
  // the computer.
  [[nodiscard]] const std::optional<QString>& code() const { return _code; }

  // The details object of the body: "error"."details" when "error" is an
  // object, else the body itself; an empty object when that is not an object.
  [[nodiscard]] Json errorDetails() const;

  [[nodiscard]] const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _message;
  std::optional<int> _statusCode;
  ResponseBody _body;
  std::optional<QString> _code;
  std::string _what;
};

// The message of a response dropped because the token changed while it was
// under way.
QString accountChangedMessage();

// The message of a request that never reached the service.
QString unreachableMessage();

// The text shown to the user for any failure; never throws. Service refusals
// for the member limit and the storage quota are always worded by the
// application; otherwise the service's message, the error's own message, or one
// of the client's fallback sentences.
QString apiErrorMessage(const std::exception_ptr& error);
QString apiErrorMessage(const std::exception& error);

}  // namespace quorvel
