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

// The message of a receive time-out that ended an answer which kept coming
// but took longer than `limit` as a whole.
QString answerDeadlineMessage(Clock::Duration limit);
// A request stopped because its answer did not start in time.
QString firstByteMessage(Clock::Duration limit);
// The user's message of a write whose answer did not come in time: it went out
// whole, so it may still be carried out.
QString uncertainWriteMessage();
// The message of an answer stopped for being larger than the cap.
QString bodyTooLargeMessage(qint64 maxBody);

// Whether the network layer's error means the connection broke (and so the
// body, if any, is not whole), as opposed to an error Qt sets for a status.
bool brokeTheConnection(QNetworkReply::NetworkError error);

// Whether a finished reply's body is not whole: the connection broke, or the
// body ended at another length than its "Content-Length" announced. `received`
// counts the body bytes read. A body cut short is a connection failure, never
// an answer: half a file must not pass for the file.
bool bodyCutShort(const QNetworkReply& reply, const QString& method, int status, qint64 received);

// The connection failure of a body found cut short after the network layer
// reported it whole.
RequestFailure cutShortFailure(RequestInfo request);

// Whether a content type names JSON ("application/json", or a "+json" type).
bool isJsonContentType(const std::optional<QString>& contentType);

// A response body by content type: JSON decoded (an empty JSON body and a
// JSON null are absent), anything else as text. Throws nlohmann's parse error
// for JSON that does not parse and JsonDepthError for JSON nested too deep.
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
