/*
 * Turns what the network layer and the service report into failure kinds, user-facing messages and
 * ApiException objects. A network error gets its kind from failureKindOf and its text from
 * transportMessage; apiExceptionFor then prefers the service's own words if the response has them.
 * It reads only JSON bodies, so an error answer still held as bytes has to go through
 * decodeErrorBody first. The functions keep no state between calls.
 */
#include "data/api_error_mapping.h"

#include <algorithm>
#include <chrono>

#include "models/json_helpers.h"
#include "models/outside_json.h"

namespace quorvel {

namespace {

// Cuts off fractions, so a limit of 1500 ms is reported as 1 second.
qint64 seconds(Clock::Duration duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

std::optional<QString> textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return jsonString(*it);
}

}  // namespace

FailureKind failureKindOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
      return FailureKind::badCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
      return FailureKind::connectionError;
    case QNetworkReply::OperationCanceledError:
      return FailureKind::cancel;
    // Also reached for NoError and for the errors Qt derives from HTTP statuses, such as a 404;
    // those say nothing about the connection.
    default:
      return FailureKind::unknown;
  }
}

QString answerDeadlineMessage(Clock::Duration limit) {
  return QStringLiteral("Quorvel did not finish answering within %1 seconds, so the request was stopped.")
      .arg(seconds(limit));
}

QString firstByteMessage(Clock::Duration limit) {
  return QStringLiteral("Quorvel did not start answering within %1 seconds, so the request was stopped.")
      .arg(seconds(limit));
}

// For writes whose outcome is unknown: the service may have applied the change although no answer
// came, so the text warns against simply repeating it.
QString uncertainWriteMessage() {
  return QStringLiteral(
      "Quorvel did not answer in time, so the app stopped waiting. The change may still go through, "
      "so check before making it again.");
}

QString bodyTooLargeMessage(qint64 maxBody) {
  constexpr qint64 mega = 1024 * 1024;
  // Both divisions round down: a limit of 1.5 MB reads as "1 MB". The lower bound of 1 keeps a
  // limit of 512 bytes from being shown as "0 KB".
  const QString size = maxBody >= mega ? QStringLiteral("%1 MB").arg(maxBody / mega)
                                       : QStringLiteral("%1 KB").arg(std::max<qint64>(1, maxBody / 1024));
  return QStringLiteral("Quorvel sent an answer larger than the app reads at once (more than %1).").arg(size);
}

// ContentAccessDenied is 201, the first error that stands for a status, so everything below it
// counts except success and the caller's own cancel. ProtocolFailure is 399, outside that range,
// and needs its own test.
bool brokeTheConnection(QNetworkReply::NetworkError error) {
  // Errors of the network layer (below 100), of a proxy (101 to 199) and a
  // breakdown of the HTTP exchange itself. Qt also sets errors for statuses
  // (content, server and "invalid operation" errors for 4xx and 5xx); those
  // are answers, not broken connections.
  return (error != QNetworkReply::NoError && error != QNetworkReply::OperationCanceledError &&
          error < QNetworkReply::ContentAccessDenied) ||
         error == QNetworkReply::ProtocolFailure;
}

bool bodyCutShort(const QNetworkReply& reply, const QString& method, int status, qint64 received) {
  // Comes first, so a broken connection counts even for HEAD or a 304.
  if (brokeTheConnection(reply.error())) return true;
  // A body that the status or the method says is empty has nothing to count.
  if (method.compare(QStringLiteral("HEAD"), Qt::CaseInsensitive) == 0 || status == 204 || status == 304 ||
      (status >= 100 && status < 200)) {
    return false;
  }
  // The announced length counts the bytes as sent; a body the network layer
  // decompressed cannot be held against it.
  const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
  if (!encoding.isEmpty() && encoding != "identity") return false;
  bool announced = false;
  const qint64 length = reply.rawHeader("Content-Length").trimmed().toLongLong(&announced);
  // With 20,000 bytes announced and 10,000 received this is true. A missing or unreadable length
  // gives false, since there is nothing to compare. The test is for any difference, so more bytes
  // than announced also give true.
  return announced && received != length;
}

QString transportMessage(FailureKind kind, const ApiExchange::Limits& limits) {
  switch (kind) {
    case FailureKind::connectTimeout:
      return QStringLiteral("The connection to Quorvel was not made within %1 seconds.")
          .arg(seconds(limits.connect));
    case FailureKind::sendTimeout:
      return QStringLiteral("Sending the request to Quorvel stalled for %1 seconds, so it was stopped.")
          .arg(seconds(limits.send));
    case FailureKind::receiveTimeout:
      return QStringLiteral("Quorvel did not answer for %1 seconds, so the request was stopped.")
          .arg(seconds(limits.receive));
    case FailureKind::badCertificate:
      return QStringLiteral("The connection to Quorvel is not secure: its certificate is not trusted.");
    case FailureKind::cancel:
      return QStringLiteral("The request was cancelled.");
    case FailureKind::connectionError:
      return QStringLiteral("The connection to Quorvel failed.");
    case FailureKind::badResponse:
    case FailureKind::unknown:
      // The empty text makes apiExceptionFor use its general sentence.
      return {};
  }
  return {};
}

RequestFailure cutShortFailure(RequestInfo request) {
  // Default limits are enough because the text for connectionError contains no number. The nested
  // exception does not use this message: for this kind apiExceptionFor takes unreachableMessage().
  const QString message = transportMessage(FailureKind::connectionError, {});
  return RequestFailure(FailureKind::connectionError, std::move(request), std::nullopt, message,
                        apiExceptionFor(FailureKind::connectionError, std::nullopt, message));
}

bool isJsonContentType(const std::optional<QString>& contentType) {
  if (!contentType) return false;
  // Parameters are dropped first, so "application/json; charset=utf-8" matches.
  // "application/problem+json" matches by its suffix, while "text/json" does not.
  const QString type = contentType->section(QLatin1Char(';'), 0, 0).trimmed().toLower();
  return type == QStringLiteral("application/json") ||
         (type.startsWith(QStringLiteral("application/")) && type.endsWith(QStringLiteral("+json")));
}

ResponseBody decodeBody(const QByteArray& bytes, const std::optional<QString>& contentType) {
  if (isJsonContentType(contentType)) {
    if (bytes.isEmpty()) return {};
    Json value = parseOutsideJson(bytes);
    // A JSON null says there is nothing, as an empty body does.
    if (value.is_null()) return {};
    return ResponseBody::fromJson(std::move(value));
  }
  // Any other content becomes a JSON string, so callers get one form of body. Bytes that are not
  // valid UTF-8 are replaced on the way, which makes this unfit for binary files.
  return ResponseBody::fromJson(Json(QString::fromUtf8(bytes).toStdString()));
}

// Tries to read an error answer kept as bytes, so that its message can be shown. A body that does
// not parse comes back unchanged and raises no second error that would hide the first. The type
// test differs from isJsonContentType: "application/problem+json" stays bytes here.
ResponseBody decodeErrorBody(ResponseBody body, const ResponseHeaders& headers) {
  if (!body.isBytes()) return body;
  const auto type = headers.value("content-type");
  if (!type || !type->contains(QStringLiteral("application/json"), Qt::CaseInsensitive)) return body;
  // A successful parse is strict UTF-8: nlohmann checks it inside strings, and
  // anything else outside ASCII is a syntax error.
  if (auto value = tryParseOutsideJson(body.bytes())) return ResponseBody::fromJson(std::move(*value));
  return body;
}

std::shared_ptr<const ApiException> apiExceptionFor(FailureKind kind,
                                                    const std::optional<ApiResponse>& response,
                                                    const QString& ownMessage) {
  QString fallback;
  switch (kind) {
    case FailureKind::connectionError:
    case FailureKind::connectTimeout:
    case FailureKind::receiveTimeout:
      // For these three kinds `ownMessage` is ignored; the other kinds, sendTimeout among them,
      // keep it.
      fallback = unreachableMessage();
      break;
    default:
      fallback =
          ownMessage.isEmpty() ? QStringLiteral("Quorvel could not complete the request.") : ownMessage;
  }

  ResponseBody body = response ? response->body : ResponseBody();
  std::optional<QString> code;
  QString message = fallback;
  const Json& json = body.json();
  if (body.isJson() && json.is_object()) {
    const auto error = json.find("error");
    const bool errorIsObject = error != json.end() && error->is_object();
    if (errorIsObject) code = textOf(*error, "code");
    // The first text found wins: "message", then error.message, then "detail", then "error" as a
    // plain string. For {"error":{"code":"x","message":"m"},"detail":"d"} the message is "m" and
    // the code "x". Without any of them the fallback stays.
    if (auto text = textOf(json, "message")) {
      message = *text;
    } else if (auto nested = errorIsObject ? textOf(*error, "message") : std::nullopt) {
      message = *nested;
    } else if (auto detail = textOf(json, "detail")) {
      message = *detail;
    } else if (auto plain = error != json.end() && error->is_string() ? jsonString(*error) : std::nullopt) {
      message = *plain;
    }
  }
  // `json` refers into `body`, so the body may be moved only here, after the message and the code
  // have been copied out.
  return std::make_shared<const ApiException>(
      message, response ? std::optional<int>(response->statusCode) : std::nullopt, std::move(body),
      std::move(code));
}

}  // namespace quorvel
