#pragma once

// The endpoint group of related-work discovery for a project: the view of a
// seed, scans, triage of one candidate, adding candidates to the library and
// the weekly digest. Holds only the shared client.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/discover.h"
#include "models/json.h"

namespace quorvel {

class ApiClient;

// What a scan or a digest starts from. Only the member that matches the kind
// is ever sent, whatever the others hold.
struct DiscoverSeed {
  // "paper", "folder", "draft" (a writing) or "words" (free text).
  QString seed;
  std::optional<qint64> paperId;
  std::optional<qint64> folderId;
  std::optional<QString> writingId;
  std::optional<QString> q;

  // "seed" and at most the one key of its kind (absent values are not sent).
  [[nodiscard]] Json queryParams() const;
  // All five keys in order, those of the other kinds as JSON null.
  [[nodiscard]] Json bodyParams() const;
};

// One candidate of an add-all, with the folder it goes to.
struct DiscoverAddItem {
  QString workId;
  std::optional<qint64> folderId;
};

class DiscoverApi {
 public:
  explicit DiscoverApi(ApiClient& client) : _client(client) {}

  QCoro::Task<DiscoverView> view(QString projectId, DiscoverSeed seed);
  QCoro::Task<DiscoverScan> startScan(QString projectId, DiscoverSeed seed, QStringList sources);
  // Absent unless the service answers with a JSON object.
  QCoro::Task<std::optional<DiscoverTriage>> setTriage(QString projectId, QString workId, QString state,
                                                       std::optional<qint64> folderId = std::nullopt);
  QCoro::Task<DiscoverAddResult> addWork(QString projectId, QString workId,
                                         std::optional<qint64> folderId = std::nullopt,
                                         bool referenceOnly = false);
  QCoro::Task<DiscoverAddAllResult> addAll(QString projectId, QList<DiscoverAddItem> items);
  // Whether the digest is on now: true only for the JSON value true.
  QCoro::Task<bool> setDigest(QString projectId, DiscoverSeed seed, bool on, QStringList sources);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
