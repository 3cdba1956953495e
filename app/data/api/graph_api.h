#pragma once

// The endpoint group of a project's citation graph.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
class GraphView;

class GraphApi {
 public:
  explicit GraphApi(ApiClient& client) : _client(client) {}

  QCoro::Task<GraphView> view(QString projectId);
  // The id of the recompute job; 0 when the service names none.
  QCoro::Task<qint64> recompute(QString projectId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
