#pragma once

// Adding an outside work (by OpenAlex id, DOI or arXiv id) to a project's
// library and queueing it for processing. Every call carries an idempotency
// key, so a send the network repeats adds the work once.

#include <QList>
#include <QString>

#include <QCoroTask>

#include "models/paper.h"

namespace quorvel {

class ApiClient;

class WorkImportApi {
 public:
  explicit WorkImportApi(ApiClient& client) : _client(client) {}

  QCoro::Task<Paper> importWork(QString projectId, QString externalId, QString source,
                                QString idempotencyKey);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
