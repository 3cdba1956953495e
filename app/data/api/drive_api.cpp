#include "data/api/drive_api.h"

#include "data/api_paths.h"
#include "data/app_config.h"

namespace quorvel {

QUrl DriveApi::importUri(const AppConfig& config, const QString& projectId, std::optional<qint64> folderId) {
  WebQuery query{{QStringLiteral("drive"), QStringLiteral("connected")}};
  if (folderId) query.append({QStringLiteral("folder"), QString::number(*folderId)});
  // The web base and the query come from the configuration; the project id is
  // then placed, percent-encoded, as one path segment of its own, so no id can
  // add a segment or point at another page.
  QUrl address = config.webUri(QStringLiteral("/workspace/"), query);
  address.setPath(address.path(QUrl::FullyEncoded) + pathSegment(projectId) + QStringLiteral("/library"),
                  QUrl::TolerantMode);
  return address;
}

}  // namespace quorvel
