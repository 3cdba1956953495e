#pragma once

// The endpoint group of a project's library analytics for a folder or tag
// scope, and the tag counts that offer those scopes. Holds only the shared
// client.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
struct LibraryAnalytics;

class AnalyticsApi {
 public:
  explicit AnalyticsApi(ApiClient& client) : _client(client) {}

  QCoro::Task<LibraryAnalytics> get(QString projectId, std::optional<qint64> folderId = std::nullopt,
                                    std::optional<QString> tag = std::nullopt);
  // The tag objects of the library counts, in order; a "tags" value that is
  // not a list fails.
  QCoro::Task<QList<Json>> tags(QString projectId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
