#pragma once

// The state behind a send of papers to Zotero or to Notion: the account's
// connection to the service, where the papers go (a Zotero collection, or
// the Notion database chosen on the web), the start of an export run and the
// run followed until it ends. One exists per open send dialog and is
// disposed with it; the run goes on on the service.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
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

// The part of a send that differs only by the service's types: the account's
// connection (`Connection`, with its `connected` flag) and the list of places
// the papers can go (`Destination`: Zotero's collections, Notion's shared
// databases), loaded once the account is connected and again when a quiet
// re-check finds it newly connected.
template <typename Connection, typename Destination>
class IntegrationSend : public IntegrationSendController {
 public:
  // The connection, then the destinations when it is connected.
  QCoro::Task<> load();
  QCoro::Task<> loadDestinations();
  // The quiet re-check when the window gets the focus.
  QCoro::Task<> refreshConnection();

  [[nodiscard]] const std::optional<Connection>& connection() const { return _connection; }
  [[nodiscard]] bool connected() const { return _connection && _connection->connected; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  // None until a load answered.
  [[nodiscard]] const std::optional<QList<Destination>>& destinations() const { return _destinations; }
  [[nodiscard]] bool loadingDestinations() const { return _loadingDestinations; }
  [[nodiscard]] const std::optional<QString>& destinationsError() const { return _destinationsError; }

 protected:
  struct Endpoints {
    std::function<QCoro::Task<SendRun>(QuorvelApi&, QString runId)> run;
    std::function<QCoro::Task<Connection>(QuorvelApi&)> connection;
    std::function<QCoro::Task<QList<Destination>>(QuorvelApi&)> destinations;
  };
  IntegrationSend(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope, Endpoints endpoints);
  // After destinations arrived: what the send chose among them may have gone.
  virtual void destinationsArrived() {}
  // Whether a re-check that found the account connected loads the
  // destinations again.
  [[nodiscard]] virtual bool reloadAfterRecheck(bool wasConnected) const;

  std::optional<Connection> _connection;

 private:
  Endpoints _endpoints;
  bool _loading = false;
  std::optional<QString> _error;
  std::optional<QList<Destination>> _destinations;
  bool _loadingDestinations = false;
  std::optional<QString> _destinationsError;
};

class ZoteroSendController : public IntegrationSend<ZoteroConnection, ZoteroCollection> {
  Q_OBJECT

 public:
  ZoteroSendController(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope);

  QCoro::Task<> loadCollections() { return loadDestinations(); }
  void chooseCollection(const QString& key);
  void setIncludePdfs(bool value);
  QCoro::Task<> send();

  [[nodiscard]] const QList<ZoteroCollection>& collections() const;
  [[nodiscard]] bool collectionsLoaded() const { return destinations().has_value(); }
  [[nodiscard]] bool loadingCollections() const { return loadingDestinations(); }
  [[nodiscard]] const std::optional<QString>& collectionsError() const { return destinationsError(); }
  [[nodiscard]] const QString& collectionKey() const { return _collectionKey; }
  [[nodiscard]] bool includePdfs() const { return _includePdfs; }
  // The wish, and a key that may write files: what is shown and sent.
  [[nodiscard]] bool attachPdfs() const { return _includePdfs && _connection && _connection->canWriteFiles; }
  [[nodiscard]] bool canSend() const;

 protected:
  void destinationsArrived() override;

 private:
  QString _collectionKey;
  bool _includePdfs = true;
};

class NotionSendController : public IntegrationSend<NotionConnection, NotionDataSource> {
  Q_OBJECT

 public:
  NotionSendController(QuorvelApi& api, Clock& clock, QString projectId, SendScope scope);

  QCoro::Task<> loadSources() { return loadDestinations(); }
  void setIncludeNotes(bool value);
  QCoro::Task<> send();

  [[nodiscard]] const std::optional<QList<NotionDataSource>>& dataSources() const { return destinations(); }
  [[nodiscard]] bool loadingSources() const { return loadingDestinations(); }
  [[nodiscard]] const std::optional<QString>& sourcesError() const { return destinationsError(); }
  [[nodiscard]] bool includeNotes() const { return _includeNotes; }
  [[nodiscard]] bool hasDestination() const { return _connection && _connection->dataSourceId; }
  // The chosen database is missing from the loaded shared ones.
  [[nodiscard]] bool destinationUnshared() const;
  [[nodiscard]] bool canSend() const;

 protected:
  // Every focus while connected reloads the databases: one shared or chosen
  // meanwhile is seen.
  [[nodiscard]] bool reloadAfterRecheck(bool) const override { return true; }

 private:
  bool _includeNotes = false;
};

}  // namespace quorvel
