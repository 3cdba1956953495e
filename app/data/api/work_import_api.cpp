/*
 * Posts one import request that names the outside work by source and id, asks for processing at
 * once, and resolves to the resulting Paper.
 */
#include "data/api/work_import_api.h"

#include <utility>

#include "data/api/endpoint_support.h"

namespace quorvel {

QCoro::Task<Paper> WorkImportApi::importWork(QString projectId, QString externalId, QString source,
                                             QString idempotencyKey) {
  endpoint::RequestOptions options;
  // The key travels in the request options, not among the body fields.
  options.idempotencyKey = std::move(idempotencyKey);
  // A typed empty list lets folder_ids go out with no folders in it.
  const QList<qint64> noFolders;
  co_return co_await endpoint::sendValue<Paper>(_client, endpoint::verb::post,
                                                endpoint::apiPath("/projects/", projectId, "/papers/import"),
                                                endpoint::Fields()
                                                    .set("source", source)
                                                    .set("external_id", externalId)
                                                    .set("folder_ids", noFolders)
                                                    .set("process", true),
                                                nullptr, std::move(options));
}

}  // namespace quorvel
