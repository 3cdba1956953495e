/*
 * Builds the service client's exception and picks the one sentence shown for a failure. A failure
 * held as a pointer is rethrown to recover its type and goes to the overload taking a reference,
 * which tries ApiException, then RequestFailure, then CacheProtectionException, and last the text
 * of what(). An ApiException, bare or inside a RequestFailure, first passes through
 * refusalMessage, where the member limit and a full storage quota get fixed wording chosen with
 * the help of errorDetails. Without such a match its own message is used.
 */
#include "data/api_exception.h"

#include <cmath>

#include "data/request_failure.h"
#include "data/store/cache_protection_exception.h"
#include "models/json_helpers.h"

namespace quorvel {

namespace {

const QString incomplete = QStringLiteral("Quorvel could not complete the request.");

QString memberLimitMessage() {
  return QStringLiteral(
      "This Free-owned project has room for the owner and one other person, including pending invitations. "
      "Existing members stay. Remove a member or revoke a pending invitation to free a place.");
}

// Bytes as decimal gigabytes with exactly two decimals, rounded half away from
// zero on the exact decimal value; "?" for anything but a number.
QString gigabytes(const Json& value) {
  if (value.is_number_integer()) {
    // Exact for whole byte counts: hundredths of a gigabyte are units of 10^7.
    const bool negative = value.is_number_unsigned() ? false : value.get<qint64>() < 0;
    // Negated in unsigned arithmetic: the magnitude of the lowest qint64 has no qint64.
    const quint64 magnitude = value.is_number_unsigned() ? value.get<quint64>()
                              : negative                 ? 0 - static_cast<quint64>(value.get<qint64>())
                                                         : static_cast<quint64>(value.get<qint64>());
    // Rounded without adding first, which would wrap near the top of the range.
    const quint64 hundredths = magnitude / 10'000'000 + (magnitude % 10'000'000 >= 5'000'000 ? 1 : 0);
    // For 1005000000 bytes the division gives 100 and the remainder of 5000000 rounds it up to
    // 101, shown as "1.01". The last part is padded to two digits, so 105 hundredths read "1.05".
    // The sign is dropped when the figure rounds to zero, so "-0.00" does not appear.
    return QStringLiteral("%1%2.%3")
        .arg(negative && hundredths > 0 ? QStringLiteral("-") : QString())
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
  }
  if (value.is_number()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return QStringLiteral("?");
    return QString::number(number / 1e9, 'f', 2);
  }
  return QStringLiteral("?");
}

QString storageMessage(const Json& details) {
  const auto read = [&](const char* key) {
    // The key must be checked first: on a const object nlohmann's operator[] has undefined
    // behaviour for a missing key.
    return details.contains(key) ? gigabytes(details[key]) : QStringLiteral("?");
  };
  return QStringLiteral("Storage full: ") + read("used_bytes") + QStringLiteral(" GB of ") +
         read("cap_bytes") +
         QStringLiteral(
             " GB used by the project owner. Free space in owned projects, including Recently deleted, then "
             "retry or choose another project. Reading, export, deletion and restore still work.");
}

// The application's own wording for the service refusals it words itself.
std::optional<QString> refusalMessage(const ApiException& exception) {
  const Json details = exception.errorDetails();
  const auto reason = details.find("reason");
  // The type is checked before the read, since get<std::string>() throws for a reason that is a
  // number or null.
  if (reason != details.end() && reason->is_string() &&
      reason->get<std::string>() == "project_member_limit") {
    return memberLimitMessage();
  }
  if (exception.code() == QStringLiteral("storage_quota_exceeded")) return storageMessage(details);
  return std::nullopt;
}

// The three connection kinds are decided before the failure's own message is looked at, so a
// technical text never replaces the advice to check the connection.
QString failureMessage(const RequestFailure& failure) {
  if (const auto* inner = failure.apiException()) return inner->message();
  switch (failure.kind()) {
    case FailureKind::connectionError:
    case FailureKind::connectTimeout:
    case FailureKind::receiveTimeout:
      return unreachableMessage();
    default:
      return failure.message().isEmpty() ? incomplete : failure.message();
  }
}

}  // namespace

// _what is built from the member _message, because the parameter has been moved from by then. This
// relies on _message being declared before _what.
ApiException::ApiException(QString message, std::optional<int> statusCode, ResponseBody body,
                           std::optional<QString> code)
    : _message(std::move(message)),
      _statusCode(statusCode),
      _body(std::move(body)),
      _code(std::move(code)),
      _what(_message.toStdString()) {}

Json ApiException::errorDetails() const {
  const Json& body = _body.json();
  if (!body.is_object()) return Json::object();
  const Json* candidate = &body;
  const auto error = body.find("error");
  if (error != body.end() && error->is_object()) {
    // An "error" object without "details" ends in an empty object and does not fall back to the
    // body, so a "reason" beside such an object is not seen.
    const auto details = error->find("details");
    if (details == error->end()) return Json::object();
    candidate = &*details;
  }
  return candidate->is_object() ? jsonMap(*candidate) : Json::object();
}

QString accountChangedMessage() { return QStringLiteral("The account changed during this request."); }

QString unreachableMessage() {
  return QStringLiteral("Could not reach Quorvel. Check your connection and try again.");
}

QString apiErrorMessage(const std::exception& error) {
  try {
    if (const auto* api = dynamic_cast<const ApiException*>(&error)) {
      if (auto refusal = refusalMessage(*api)) return *refusal;
      return api->message();
    }
    if (const auto* failure = dynamic_cast<const RequestFailure*>(&error)) {
      if (const auto* inner = failure->apiException()) {
        if (auto refusal = refusalMessage(*inner)) return *refusal;
      }
      return failureMessage(*failure);
    }
    if (const auto* cache = dynamic_cast<const CacheProtectionException*>(&error)) return cache->message();
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? incomplete : text;
  } catch (...) {
    return incomplete;
  }
}

QString apiErrorMessage(const std::exception_ptr& error) {
  // std::rethrow_exception must not be given a null pointer, so an empty one gets the general
  // sentence here.
  if (!error) return incomplete;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return apiErrorMessage(exception);
  } catch (...) {
    return QStringLiteral("Something went wrong.");
  }
}

}  // namespace quorvel
