/*
 * Holds the stateless parts of the collaboration exchange: it sizes batches of remote updates,
 * measures and reads base64 awareness payloads, builds the request bodies and sorts errors into
 * failure kinds. Body builders pass payloads on undecoded. An epoch mismatch noticed locally can
 * be raised with the same error shape that classification reads as a conflict from the service.
 */
#include "services/collab_protocol.h"

#include <QByteArray>

#include <algorithm>
#include <optional>

#include "data/api_exception.h"
#include "data/request_failure.h"
#include "models/json_helpers.h"

namespace quorvel::collab {

// Fits the next batch to the time the last one took. If 10 updates took twice the turn's share,
// the next slice is 5; if they took a tenth of it, the fit of 100 is held to 20. A short batch
// within its share says nothing about capacity, so the slice stays.
qsizetype nextRemoteSlice(qsizetype slice, qsizetype updates, std::chrono::nanoseconds spent) {
  if (updates <= 0 || (updates < slice && spent <= kRemoteTurnShare)) return slice;
  const double share = double(std::chrono::nanoseconds(kRemoteTurnShare).count());
  const double fitted = double(updates) * share / double(std::max<qint64>(1, spent.count()));
  const double bounded = std::clamp(fitted, double(updates) / 2, double(updates) * 2);
  // Never below 1, or a single slow update, halved and truncated to 0, would stop all progress.
  return std::clamp<qsizetype>(qsizetype(bounded), 1, kLargestRemoteSlice);
}

// Four base64 characters carry three bytes. Padding is counted, so the result can be up to two
// bytes high.
qint64 estimatedBytes(const QString& payload) { return qint64(payload.size()) * 3 / 4; }

bool awarenessFits(const QString& payload) {
  return QByteArray::fromBase64(payload.toLatin1()).size() <= kAwarenessLimit;
}

namespace {

// lib0's unsigned variable-length integer: seven bits a byte, lowest first,
// the high bit set on every byte but the last. None past the end or beyond
// 53 bits (what a script number holds exactly).
std::optional<quint64> readVarUint(const QByteArray& bytes, qsizetype& at) {
  // For example, the bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
  quint64 value = 0;
  for (int shift = 0; shift < 53 && at < bytes.size(); shift += 7) {
    const auto byte = quint8(bytes[at++]);
    value |= quint64(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

}  // namespace

QList<qint64> awarenessClients(const QString& payload) {
  // An update is a count, then for each client its id, its clock and its
  // state as a length-prefixed JSON text.
  const QByteArray bytes = QByteArray::fromBase64(payload.toLatin1());
  qsizetype at = 0;
  const auto count = readVarUint(bytes, at);
  QList<qint64> clients;
  if (!count) return clients;
  // The count comes from the payload, so the loop stops at the first entry that does not fit, and
  // clients read before it are kept.
  for (quint64 i = 0; i < *count; ++i) {
    const auto client = readVarUint(bytes, at);
    // The clock is read only to step past it.
    if (!client || !readVarUint(bytes, at)) break;
    const auto length = readVarUint(bytes, at);
    if (!length || *length > quint64(bytes.size() - at)) break;
    at += qsizetype(*length);
    clients.append(qint64(*client));
  }
  return clients;
}

Json seedBody(qint64 baseVersion, const QString& payload) {
  Json body = Json::object();
  body["action"] = "seed";
  body["base_version"] = baseVersion;
  body["payload"] = payload.toStdString();
  return body;
}

Json updateBody(const QString& epoch, const QString& payload) {
  Json body = Json::object();
  body["action"] = "update";
  body["epoch"] = epoch.toStdString();
  body["payload"] = payload.toStdString();
  return body;
}

Json snapshotBody(const QString& epoch, qint64 headSeq, const QString& payload, const QString& content) {
  Json body = Json::object();
  body["action"] = "snapshot";
  body["epoch"] = epoch.toStdString();
  body["head_seq"] = headSeq;
  body["payload"] = payload.toStdString();
  body["content"] = content.toStdString();
  return body;
}

Json awarenessBody(const QString& payload) {
  Json body = Json::object();
  body["action"] = "awareness";
  body["payload"] = payload.toStdString();
  return body;
}

QString accessLostMessage() {
  return QStringLiteral("You no longer have access to this file. Your edits are kept on this computer.");
}

QString fileGoneMessage() {
  return QStringLiteral("This file no longer exists on the service. Your edits are kept on this computer.");
}

// The scan state is looked at first and outranks the status code. An error that matches no case
// keeps the default kind and the general message.
Failure classify(const std::exception_ptr& error) {
  Failure failure;
  failure.message = apiErrorMessage(error);
  // A transport failure that carries the service's answer is read as that
  // answer.
  const std::optional<ApiException> answered = apiExceptionOf(error);
  if (answered) {
    const ApiException& e = *answered;
    const Json details = e.errorDetails();
    if (details.is_object()) {
      const auto found = details.find("scan_state");
      if (found != details.end()) {
        // A state that is not text becomes an empty string, which still counts as present and so
        // gives offline.
        failure.inspectionState = jsonString(*found).value_or(QString());
      }
    }
    if (failure.inspectionState) {
      failure.kind = *failure.inspectionState == QLatin1String("infected") ? FailureKind::infected
                                                                           : FailureKind::offline;
      return failure;
    }
    std::optional<QString> code = e.code();
    if (!code && e.body().isJson() && e.body().json().is_object()) {
      const Json& body = e.body().json();
      const auto inner = body.find("error");
      if (inner != body.end() && inner->is_object()) {
        const auto c = inner->find("code");
        if (c != inner->end()) code = jsonString(*c);
      }
    }
    const auto status = e.statusCode();
    // A 409 with another code is not a conflict and keeps the default kind.
    if (status == 409 && code == QLatin1String("conflict")) {
      failure.kind = FailureKind::conflict;
    } else if (status == 403) {
      failure.kind = FailureKind::lost;
      failure.message = accessLostMessage();
    } else if (status == 404) {
      failure.kind = FailureKind::lost;
      failure.message = fileGoneMessage();
    }
  }
  return failure;
}

std::exception_ptr epochConflict() {
  return std::make_exception_ptr(ApiException(QStringLiteral("epoch"), 409, {}, QStringLiteral("conflict")));
}

}  // namespace quorvel::collab
