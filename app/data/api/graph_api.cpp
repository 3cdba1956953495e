/*
 * Fetches a project's graph and starts its recomputation through the shared client, building both
 * addresses with the endpoint helpers.
 */
#include "data/api/graph_api.h"

#include "data/api/endpoint_support.h"
#include "models/citation_graph.h"
#include "models/json_helpers.h"

namespace quorvel {

using endpoint::apiPath;

QCoro::Task<GraphView> GraphApi::view(QString projectId) {
  co_return co_await endpoint::getValue<GraphView>(_client, apiPath("/projects/", projectId, "/graph"));
}

QCoro::Task<qint64> GraphApi::recompute(QString projectId) {
  const Json answer = co_await endpoint::sendObject(
      _client, QStringLiteral("POST"), apiPath("/projects/", projectId, "/graph/recompute"), Json::object());
  const auto job = answer.find("job_id");
  // The key may be absent, so `end()` is ruled out before `*job` is read; a value `jsonInt` cannot
  // read also gives 0.
  co_return job == answer.end() ? 0 : jsonInt(*job).value_or(0);
}

}  // namespace quorvel
