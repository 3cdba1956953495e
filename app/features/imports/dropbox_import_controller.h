#pragma once

// The state behind one "Import from Dropbox" dialog: the account's Dropbox
// connection as the service reports it (read every 3 s while the dialog is
// open and at once when the window regains the focus), connecting through the
// browser, browsing the Dropbox folders, the chosen Dropbox folder and project
// folder, starting an import (once or watched), and the project's recent
// imports with stop, repeat and disconnect.
//
// All copying happens on the service; this only calls its Dropbox endpoints
// and reloads the library when a status reports more imported PDFs than the
// one before. One controller per open dialog, disposed when it closes:
// nothing is kept on this computer, and answers that arrive after dispose()
// change nothing.

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/folder_node.h"
#include "models/integrations.h"

namespace quorvel {

class AppController;
class ProjectSession;
class QuorvelApi;

// One folder of the project that can receive the PDFs: its id and its names
// from the top folder down, joined with "/".
struct DropboxTarget {
  qint64 id = 0;
  QString label;

  bool operator==(const DropboxTarget&) const = default;
};

// The project's folders depth first, each before its subfolders.
QList<DropboxTarget> dropboxTargets(const QList<FolderNode>& tree);

class DropboxImportController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration refreshInterval = std::chrono::seconds(3);

  // What the controller asks of the form that shows it.
  struct Host {
    // A short confirmation toast.
    std::function<void(const QString&)> toast;
    // Opens the address in the default browser; false when it did not open.
    std::function<bool(const QUrl&)> openBrowser;
  };

  // What the dialog draws, one view per state.
  enum class Connection { checking, statusFailed, unavailable, notConnected, waitingForBrowser, connected };

  DropboxImportController(QuorvelApi& api, AppController& app, ProjectSession& session, Host host,
                          QObject* parent = nullptr);
  ~DropboxImportController() override;

  // Starts following the connection: the target folder, the 3 s refresh,
  // the project's folders, then one read of the status.
  QCoro::Task<> attach(std::optional<qint64> folderId);
  // One read of the status; nothing while one runs, nothing sent offline.
  QCoro::Task<> refresh();
  // The window came back to the front (or "Check again"): read the status,
  // then settle the wait for the browser.
  QCoro::Task<> windowFocused();
  // Opens the browser on the service's Dropbox connect page.
  QCoro::Task<> connectAccount();
  QCoro::Task<> loadFolders(QString path);
  QCoro::Task<> browse(QString path);
  // Browses the parent folder; nothing at the root.
  QCoro::Task<> up();
  void chooseCurrent();
  void setTarget(std::optional<qint64> folderId);
  void setWatch(bool on);
  QCoro::Task<> start();
  QCoro::Task<> stop(DropboxImport import);
  // Selects a failed import's folder, target and watch again for a new start.
  QCoro::Task<> importAgain(DropboxImport import);
  // Removes the account's Dropbox connection and every watch of it.
  QCoro::Task<> disconnectAccount();
  void dispose();

  [[nodiscard]] const std::optional<DropboxStatus>& status() const { return _status; }
  [[nodiscard]] const std::optional<QString>& statusError() const { return _statusError; }
  [[nodiscard]] const QList<DropboxFolder>& folders() const { return _folders; }
  [[nodiscard]] bool loadingFolders() const { return _loadingFolders; }
  [[nodiscard]] const std::optional<QString>& folderError() const { return _folderError; }
  [[nodiscard]] const QString& browsePath() const { return _browsePath; }
  [[nodiscard]] const std::optional<QString>& selectedPath() const { return _selectedPath; }
  [[nodiscard]] const QList<DropboxTarget>& targets() const { return _targets; }
  [[nodiscard]] const std::optional<qint64>& targetFolderId() const { return _targetFolderId; }
  [[nodiscard]] bool watch() const { return _watch; }
  [[nodiscard]] bool starting() const { return _starting; }
  [[nodiscard]] bool isStopping(const QString& importId) const { return _stopping.contains(importId); }
  [[nodiscard]] bool disconnecting() const { return _disconnecting; }
  [[nodiscard]] const std::optional<QString>& message() const { return _message; }
  [[nodiscard]] bool waitingForBrowser() const { return _waitingForBrowser; }
  [[nodiscard]] const std::optional<QString>& connectMessage() const { return _connectMessage; }
  [[nodiscard]] const std::optional<QString>& startKey() const { return _startKey; }
  [[nodiscard]] bool refreshing() const { return _refreshing; }
  [[nodiscard]] bool disposed() const { return _disposed; }
  [[nodiscard]] const QString& projectId() const;

  [[nodiscard]] bool online() const;
  [[nodiscard]] bool uploadsOpen() const;
  // A status is there, available, and no read failed since.
  [[nodiscard]] bool usable() const;
  [[nodiscard]] Connection connection() const;
  [[nodiscard]] QString parentPath() const;
  // An active or watching import of the selected folder.
  [[nodiscard]] std::optional<DropboxImport> duplicate() const;
  [[nodiscard]] bool canStart() const;
  // The label of the project folder an import files into, when it is a target.
  [[nodiscard]] std::optional<QString> targetLabel(std::optional<qint64> folderId) const;

 private:
  QCoro::Task<> loadTargets();
  void clearBrowse();
  void libraryFollows(qint64 total);
  bool ready(const QString& action);
  void notify();

  QuorvelApi& _api;
  AppController& _app;
  ProjectSession& _session;
  Host _host;
  Clock& _clock;

  std::optional<DropboxStatus> _status;
  std::optional<QString> _statusError;
  QList<DropboxFolder> _folders;
  bool _loadingFolders = false;
  std::optional<QString> _folderError;
  // Advanced by every folder load and every clearing of the browser, so
  // only the newest load stores its answer.
  qint64 _browseGeneration = 0;
  QString _browsePath;
  std::optional<QString> _selectedPath;
  QList<DropboxTarget> _targets;
  std::optional<qint64> _targetFolderId;
  bool _watch = false;
  bool _starting = false;
  QSet<QString> _stopping;
  bool _disconnecting = false;
  std::optional<QString> _message;
  bool _waitingForBrowser = false;
  std::optional<QString> _connectMessage;
  // Kept across failed starts so the service can tell a retry from a new
  // import; dropped once a start succeeds or the choice changes.
  std::optional<QString> _startKey;
  // -1: unknown, so the next status only records its total.
  qint64 _lastImportedTotal = -1;
  bool _refreshing = false;
  bool _disposed = false;
  std::unique_ptr<TimerHandle> _refreshTimer;
};

}  // namespace quorvel
