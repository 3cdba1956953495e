#pragma once

// The reader's calls around annotations: the colour-label palette, replies,
// resolving, exports and the devices that sync annotations. The marks
// themselves go through the client's annotation sync.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
class AnnotationsApi {
 public:
  explicit AnnotationsApi(ApiClient& client) : _client(client) {}

  QCoro::Task<Json> palette(QString projectId);
  QCoro::Task<Json> renamePalette(QString projectId, QList<Json> labels);
  QCoro::Task<Json> reply(QString annotationId, QString body);
  QCoro::Task<Json> editReply(QString replyId, QString body);
  QCoro::Task<Json> deleteReply(QString replyId);
  QCoro::Task<Json> resolve(QString annotationId, bool resolved);
  QCoro::Task<Json> exportPreview(Json request);
  QCoro::Task<QByteArray> exportFile(Json request);
  QCoro::Task<QList<Json>> devices();

 private:
  ApiClient& _client;
};

}  // namespace quorvel
