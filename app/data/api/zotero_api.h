#pragma once

// The account's Zotero connection and collections, imports from Zotero (by API
// key with optional WebDAV storage, or from the ZIP of a Zotero RDF export) and
// sending papers to a Zotero collection. Holds only the shared client.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class ApiClient;
struct SendRun;
struct ZoteroCollection;
struct ZoteroConnection;
struct ZoteroImportPreview;
struct ZoteroImportRun;

// Where a Zotero import reads from: the export ZIP the user picked, or the
// account's API key with the WebDAV storage of its files.
struct ZoteroImportSource {
  std::optional<QString> apiKey;
  std::optional<QString> filePath;
  std::optional<QString> webdavPassword;
  std::optional<QString> webdavUrl;
  std::optional<QString> webdavUser;
};

class ZoteroApi {
 public:
  explicit ZoteroApi(ApiClient& client) : _client(client) {}

  QCoro::Task<ZoteroConnection> connection();
  QCoro::Task<QList<ZoteroCollection>> collections();
  // With a file path the ZIP is uploaded and no JSON is sent; without one the
  // API key and the WebDAV settings that are not empty are sent.
  QCoro::Task<ZoteroImportPreview> previewImport(QString projectId, ZoteroImportSource source);
  // `importId` is the preview's id, which names the import from then on.
  QCoro::Task<ZoteroImportRun> startImport(QString projectId, QString importId, bool autoProcess,
                                           QStringList collectionKeys);
  QCoro::Task<ZoteroImportRun> importRun(QString projectId, QString importId);
  // A folder send passes the folder, a paper send the papers, a send of the
  // whole project neither.
  QCoro::Task<SendRun> startExport(QString projectId, QString collectionKey, bool includePdfs,
                                   std::optional<qint64> folderId = std::nullopt,
                                   std::optional<QList<qint64>> paperIds = std::nullopt);
  // The progress of one send.
  QCoro::Task<SendRun> exportRun(QString exportId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
