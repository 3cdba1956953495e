#include "services/collab_protocol.h"

#include <QByteArray>

#include "data/api_exception.h"
#include "data/request_failure.h"
#include "models/json_helpers.h"

namespace quorvel::collab {

qint64 estimatedBytes(const QString& payload) { return qint64(payload.size()) * 3 / 4; }

bool awarenessFits(const QString& payload) {
  return QByteArray::fromBase64(payload.toLatin1()).size() <= kAwarenessLimit;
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
