#pragma once

// The account's Notion connection and data sources, and sending papers to
// Notion. Holds only the shared client.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class ApiClient;
struct NotionConnection;
struct NotionDataSource;
struct SendRun;

class NotionApi {
 public:
  explicit NotionApi(ApiClient& client) : _client(client) {}

  QCoro::Task<NotionConnection> connection();
  QCoro::Task<QList<NotionDataSource>> dataSources();
  // A folder send passes the folder, a paper send the papers.
  QCoro::Task<SendRun> startExport(QString projectId, bool includeNotes,
                                   std::optional<qint64> folderId = std::nullopt,
                                   std::optional<QList<qint64>> paperIds = std::nullopt);
  // The progress of one send.
  QCoro::Task<SendRun> exportRun(QString exportId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
