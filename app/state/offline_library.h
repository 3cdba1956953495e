#pragma once

// What this computer keeps of the library: the cached projects, the scopes
// kept offline and their labels, the writes waiting to be sent, the open
// conflicts, the storage used and the time of the last sync, reloaded from the
// store after every operation that may change them. Its operations keep or
// drop a scope, settle a conflict, queue a write made offline and read a
// paper's marks and PDF through the store.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/annotation_mark.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/offline_scope.h"
#include "models/paper.h"
#include "models/project.h"
#include "models/queued_write.h"

namespace quorvel {

class ApiClient;
class AppNotices;
class LocalStore;
class NetworkState;
class SyncService;

class OfflineLibrary : public ChangeNotifier {
  Q_OBJECT

 public:
  // Everything passed in outlives this object. A user-started operation shows
  // that it runs and how it failed through `notices`.
  OfflineLibrary(ApiClient& client, LocalStore& store, SyncService& sync, const NetworkState& network,
                 AppNotices& notices, QObject* parent = nullptr);

  // The stored projects, most recently opened first.
  [[nodiscard]] const QList<Project>& projects() const { return _projects; }
  [[nodiscard]] const QList<OfflineScope>& scopes() const { return _scopes; }
  // kind + ":" + scope id to the stored record's title (paper) or name.
  [[nodiscard]] const QHash<QString, QString>& scopeLabels() const { return _scopeLabels; }
  [[nodiscard]] const QList<QueuedWrite>& pendingWrites() const { return _pendingWrites; }
  [[nodiscard]] qsizetype pendingCount() const { return _pendingWrites.size(); }
  [[nodiscard]] const QList<Json>& conflicts() const { return _conflicts; }
  [[nodiscard]] qsizetype conflictCount() const { return _conflicts.size(); }
  // The kept papers whose offline copy could not be made, by title.
  [[nodiscard]] const QList<OfflinePaperFailure>& failedPapers() const { return _failedPapers; }
  [[nodiscard]] std::optional<OfflinePaperFailure> failedPaper(qint64 paperId) const;
  [[nodiscard]] qint64 storageBytes() const { return _storageBytes; }
  // Local time.
  [[nodiscard]] const std::optional<QDateTime>& lastSyncAt() const { return _lastSyncAt; }

  [[nodiscard]] bool hasScope(const QString& kind, const QString& scopeId) const;
  // Kept by its paper scope, its project scope or one of its folders' scopes.
  [[nodiscard]] bool keepsOffline(const Paper& paper) const;

  // Reloads what is kept offline and what waits to be sent, without a
  // notification; failures pass to the caller.
  QCoro::Task<> load();
  // The same, then notifies.
  QCoro::Task<> refresh();
  // Reloads the cached projects and the offline state, then notifies.
  QCoro::Task<> loadCachedLibrary();
  // Forgets the projects and scopes of an account that signed out; the rest
  // stays until the next reload. No notification.
  void clearAccount();

  // Queues a write for the send queue under `label`, reloads and notifies;
  // gives the row's id. Failures pass to the caller.
  QCoro::Task<QString> queueApiWrite(QString label, QString method, QString path,
                                     std::optional<QString> projectId, std::optional<Json> body,
                                     std::optional<Json> query, std::optional<qint64> paperId);
  QCoro::Task<> toggleScope(OfflineScope scope);
  QCoro::Task<> resolveConflict(Json conflict, QString strategy);
  // Tries the papers that could not be kept again (online only); the list of
  // failures then says which still could not be. True when none is left.
  QCoro::Task<bool> retryFailedPapers();
  // Takes one queued write out unsent; a failure shows through `notices`.
  QCoro::Task<> discardWrite(QString id);
  // The paper's stored marks, refreshed from the service first when online
  // (a failure of that refresh is only logged).
  QCoro::Task<QList<AnnotationMark>> annotations(Paper paper);
  // The path of the paper's stored PDF, or of a protected copy downloaded
  // now; none offline or without a PDF. Download failures pass to the caller.
  QCoro::Task<std::optional<QString>> document(Paper paper);
  // Deletes the previews that earlier runs downloaded.
  QCoro::Task<> removeEarlierPreviews();

 private:
  QCoro::Task<> runOperation(std::function<QCoro::Task<>()> work);
  QCoro::Task<> workThenLoad(std::function<QCoro::Task<>()> work);

  ApiClient& _client;
  LocalStore& _store;
  SyncService& _sync;
  const NetworkState& _network;
  AppNotices& _notices;

  QList<Project> _projects;
  QList<OfflineScope> _scopes;
  QHash<QString, QString> _scopeLabels;
  QList<QueuedWrite> _pendingWrites;
  QList<Json> _conflicts;
  QList<OfflinePaperFailure> _failedPapers;
  qint64 _storageBytes = 0;
  std::optional<QDateTime> _lastSyncAt;
};

}  // namespace quorvel
