#pragma once

// The state behind a send of papers to Zotero or to Notion: the account's
// connection to the service, where the papers go (a Zotero collection, or
// the Notion database chosen on the web), the start of an export run and the
// run followed until it ends. One exists per open send dialog and is
// disposed with it; the run goes on on the service.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "features/imports/run_follower.h"
#include "models/change_notifier.h"
#include "models/integrations.h"
#include "models/send_scope.h"

namespace quorvel {

class Clock;
class QuorvelApi;

// What the two sends share: the scope, the run and its follower, the
// reconnect flag and the disposed guard on notifications.
class IntegrationSendController : public ChangeNotifier {
  Q_OBJECT

 public:
  ~IntegrationSendController() override;

  [[nodiscard]] const SendScope& scope() const { return _scope; }
  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] bool starting() const { return _starting; }
  [[nodiscard]] const std::optional<QString>& sendError() const { return _sendError; }
  [[nodiscard]] const std::optional<QString>& runId() const { return _runId; }
  [[nodiscard]] const std::optional<SendRun>& run() const { return _run; }
  [[nodiscard]] const std::optional<QString>& runError() const { return _runError; }
  [[nodiscard]] bool needsReconnect() const { return _needsReconnect; }
  // A run was started that is not known to be finished.
  [[nodiscard]] bool runGoingOn() const { return _runId && !(_run && _run->done()); }
  void dispose();

 protected:
  IntegrationSendController(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope,
                            std::function<QCoro::Task<SendRun>(QuorvelApi&, QString runId)> fetch);
  void notify();
  // Sets the reconnect flag for an account-scope refusal and answers the
  // failure's message for the field it belongs in.
  QString fail(const std::exception_ptr& error);
  void started(SendRun run);

  QuorvelApi& _api;
  QString _projectId;
  SendScope _scope;
  bool _starting = false;
  std::optional<QString> _sendError;
  std::optional<QString> _runId;
  std::optional<SendRun> _run;
  std::optional<QString> _runError;
  bool _needsReconnect = false;
  bool _disposed = false;

 private:
  std::unique_ptr<RunFollower<SendRun>> _follower;
};

class ZoteroSendController : public IntegrationSendController {
  Q_OBJECT

 public:
  ZoteroSendController(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope);

  QCoro::Task<> load();
  QCoro::Task<> loadCollections();
  // The quiet re-check when the window gets the focus.
  QCoro::Task<> refreshConnection();
  void chooseCollection(const QString& key);
  void setIncludePdfs(bool value);
  QCoro::Task<> send();

  [[nodiscard]] const std::optional<ZoteroConnection>& connection() const { return _connection; }
  [[nodiscard]] bool connected() const { return _connection && _connection->connected; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const QList<ZoteroCollection>& collections() const { return _collections; }
  [[nodiscard]] bool collectionsLoaded() const { return _collectionsLoaded; }
  [[nodiscard]] bool loadingCollections() const { return _loadingCollections; }
  [[nodiscard]] const std::optional<QString>& collectionsError() const { return _collectionsError; }
  [[nodiscard]] const QString& collectionKey() const { return _collectionKey; }
  [[nodiscard]] bool includePdfs() const { return _includePdfs; }
  // The wish, and a key that may write files: what is shown and sent.
  [[nodiscard]] bool attachPdfs() const { return _includePdfs && _connection && _connection->canWriteFiles; }
  [[nodiscard]] bool canSend() const;

 private:
  std::optional<ZoteroConnection> _connection;
  bool _loading = false;
  std::optional<QString> _error;
  QList<ZoteroCollection> _collections;
  bool _collectionsLoaded = false;
  bool _loadingCollections = false;
  std::optional<QString> _collectionsError;
  QString _collectionKey;
  bool _includePdfs = true;
};

class NotionSendController : public IntegrationSendController {
  Q_OBJECT

 public:
  NotionSendController(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope);

  QCoro::Task<> load();
  QCoro::Task<> loadSources();
  QCoro::Task<> refreshConnection();
  void setIncludeNotes(bool value);
  QCoro::Task<> send();

  [[nodiscard]] const std::optional<NotionConnection>& connection() const { return _connection; }
  [[nodiscard]] bool connected() const { return _connection && _connection->connected; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<QList<NotionDataSource>>& dataSources() const { return _dataSources; }
  [[nodiscard]] bool loadingSources() const { return _loadingSources; }
  [[nodiscard]] const std::optional<QString>& sourcesError() const { return _sourcesError; }
  [[nodiscard]] bool includeNotes() const { return _includeNotes; }
  [[nodiscard]] bool hasDestination() const { return _connection && _connection->dataSourceId; }
  // The chosen database is missing from the loaded shared ones.
  [[nodiscard]] bool destinationUnshared() const;
  [[nodiscard]] bool canSend() const;

 private:
  std::optional<NotionConnection> _connection;
  bool _loading = false;
  std::optional<QString> _error;
  std::optional<QList<NotionDataSource>> _dataSources;
  bool _loadingSources = false;
  std::optional<QString> _sourcesError;
  bool _includeNotes = false;
};

}  // namespace quorvel
