#pragma once

// How the service client turns what happened on the wire into its failures:
// the failure kinds of network errors, the client's own messages, body
// decoding, and the ApiException made from a failed response.

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <memory>
#include <optional>

#include "data/api_exception.h"
#include "data/api_exchange.h"
#include "data/api_response.h"
#include "data/request_failure.h"

namespace quorvel {

// The kind of a failure the network layer reported (not a time-out or a
// cancellation of ours, which the exchange knows itself).
FailureKind failureKindOf(QNetworkReply::NetworkError error);

// The HTTP client's own description of a failure of this kind; empty for the
// kinds that have none (a bad response, an unknown failure).
QString transportMessage(FailureKind kind, const ApiExchange::Limits& limits);

// Whether a content type names JSON ("application/json", or a "+json" type).
bool isJsonContentType(const std::optional<QString>& contentType);

// A response body by content type: JSON decoded (an empty JSON body is
// absent), anything else as text. Throws nlohmann's parse error for JSON that
// does not parse.
ResponseBody decodeBody(const QByteArray& bytes, const std::optional<QString>& contentType);

// The body of a failed response as the error mapping reads it: raw bytes under
// a content type containing "application/json" are decoded as strict UTF-8
// JSON; bytes that do not decode stay bytes.
ResponseBody decodeErrorBody(ResponseBody body, const ResponseHeaders& headers);

// The ApiException of a failure: the service's code and message from a JSON
// object body, else the fallback of the failure's kind ("Could not reach
// Quorvel…" for connection errors and connect or receive time-outs, else the
// client's own message or "Quorvel could not complete the request.").
std::shared_ptr<const ApiException> apiExceptionFor(FailureKind kind,
                                                    const std::optional<ApiResponse>& response,
                                                    const QString& ownMessage);

}  // namespace quorvel
