#pragma once

// The account's Dropbox connection, browsing its folders, and per-project
// imports of a Dropbox folder, optionally watched for new files. Holds only
// the shared client.

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class ApiClient;
struct DropboxFolder;
struct DropboxStatus;

class DropboxApi {
 public:
  explicit DropboxApi(ApiClient& client) : _client(client) {}

  QCoro::Task<DropboxStatus> status(QString projectId);
  // Every sub-folder of `path`, read page by page (at most 100 pages; a
  // listing that is longer, or whose cursor comes round again, gives what was
  // read), sorted by name ignoring case.
  QCoro::Task<QList<DropboxFolder>> folders(QString path);
  // The address that connects the account in the browser and then returns to
  // `next`, a web path of the application.
  [[nodiscard]] QUrl connectUri(const QString& next) const;
  QCoro::Task<> disconnect();
  // No folder imports into the library without a folder. Gives the import's
  // id, or empty text when the service names none.
  QCoro::Task<QString> startImport(QString projectId, std::optional<qint64> folderId, QString idempotencyKey,
                                   QString sourcePath, bool watch);
  QCoro::Task<> stopImport(QString projectId, QString importId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
