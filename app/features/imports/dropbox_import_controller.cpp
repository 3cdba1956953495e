/*
 * Holds the last Dropbox status read for one project and lets browsing, starting, stopping and
 * disconnecting act on it. attach() runs refresh() once and sets a timer for it, and a successful
 * start, stop or disconnect ends in it too, so new imports show up through a status read and not
 * by editing the list here. When a read shows the connection appearing or going, refresh() loads
 * or clears the folder browser. After a wait, coroutines check its result and _disposed before
 * they store an answer.
 */
#include "features/imports/dropbox_import_controller.h"

#include <QUuid>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "features/library/library_controller.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

void flattenInto(const QList<FolderNode>& nodes, const QString& prefix, QList<DropboxTarget>& out) {
  for (const FolderNode& node : nodes) {
    // A top folder has no prefix and so gets no leading slash. Its label is the prefix for its
    // children: Thesis, then its child Methods as Thesis/Methods.
    const QString label = prefix.isEmpty() ? node.name() : prefix + QLatin1Char('/') + node.name();
    out.append({node.id(), label});
    flattenInto(node.children(), label, out);
  }
}

}  // namespace

QList<DropboxTarget> dropboxTargets(const QList<FolderNode>& tree) {
  QList<DropboxTarget> out;
  flattenInto(tree, QString(), out);
  return out;
}

// References to the API, app and session are kept, so all three must outlive the controller.
// Constructing it reads nothing; attach() does.
DropboxImportController::DropboxImportController(QuorvelApi& api, AppController& app, ProjectSession& session,
                                                 Host host, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _session(session),
      _host(std::move(host)),
      _clock(api.client.clock()) {}

DropboxImportController::~DropboxImportController() = default;

const QString& DropboxImportController::projectId() const { return _session.projectId(); }

bool DropboxImportController::online() const { return _app.online(); }

bool DropboxImportController::uploadsOpen() const { return _app.gates().status().uploadsOpen; }

bool DropboxImportController::usable() const { return _status && _status->available && !_statusError; }

// With no status yet, a failed first read gives statusFailed. Later failures keep _status but set
// _statusError, so usable() turns false and the same failure shows as unavailable.
DropboxImportController::Connection DropboxImportController::connection() const {
  if (!_status) return _statusError ? Connection::statusFailed : Connection::checking;
  if (!usable()) return Connection::unavailable;
  if (!_status->connected)
    return _waitingForBrowser ? Connection::waitingForBrowser : Connection::notConnected;
  return Connection::connected;
}

QString DropboxImportController::parentPath() const {
  const qsizetype slash = _browsePath.lastIndexOf(QLatin1Char('/'));
  // For /papers/2024 the last slash is at 7, giving /papers. For /papers it is at 0 and for the
  // root it is -1, and both give the empty string, which stands for the root.
  return slash <= 0 ? QString() : _browsePath.left(slash);
}

std::optional<DropboxImport> DropboxImportController::duplicate() const {
  if (!_selectedPath || !_status) return std::nullopt;
  for (const DropboxImport& import : _status->imports) {
    // Finished imports that are not watched do not count, so their folder can be imported again.
    // An empty path is compared like the others, because the root is a real selection and no
    // selection is nullopt.
    if (import.sourcePath == *_selectedPath && (import.isActive() || import.watching)) return import;
  }
  return std::nullopt;
}

bool DropboxImportController::canStart() const {
  return online() && uploadsOpen() && usable() && _status->connected && _selectedPath && !_starting &&
         !_loadingFolders && !_folderError && !duplicate();
}

std::optional<QString> DropboxImportController::targetLabel(std::optional<qint64> folderId) const {
  if (!folderId) return std::nullopt;
  for (const DropboxTarget& target : _targets) {
    if (target.id == *folderId) return target.label;
  }
  return std::nullopt;
}

void DropboxImportController::notify() {
  if (!_disposed) notifyListeners();
}

QCoro::Task<> DropboxImportController::attach(std::optional<qint64> folderId) {
  const OwnerGuard guard(this);
  _targetFolderId = folderId;
  if (auto* library = _session.existingFeature<LibraryController>(); library && !library->folders().isEmpty())
    _targets = dropboxTargets(library->folders());
  // The handle is kept because dispose() ends the ticks by dropping it. A tick that meets a
  // running read returns at once in refresh().
  _refreshTimer = _clock.periodic(refreshInterval, [this] { startDetached(refresh()); });
  startDetached(loadTargets());
  notify();
  co_await refresh();
}

QCoro::Task<> DropboxImportController::loadTargets() {
  const OwnerGuard guard(this);
  if (!online()) co_return;
  const auto tree = co_await awaitFor(guard, _api.library.folderTree(_session.projectId()));
  if (!tree || _disposed) co_return;
  if (!tree->ok()) {
    logControllerError(tree->error());
    co_return;
  }
  _targets = dropboxTargets(tree->value());
  notify();
}

QCoro::Task<> DropboxImportController::refresh() {
  const OwnerGuard guard(this);
  if (_refreshing || _disposed) co_return;
  if (!online()) {
    notify();
    co_return;
  }
  _refreshing = true;
  // Both are taken before the read because _status and _statusError are overwritten below, and the
  // change between the two reads decides what happens to the browser.
  const bool wasConnected = _status && _status->connected;
  const bool wasUsable = usable();
  const auto read = co_await awaitFor(guard, _api.dropbox.status(_session.projectId()));
  if (!read) co_return;
  if (_disposed) {
    _refreshing = false;
    co_return;
  }
  if (read->ok()) {
    _status = read->value();
    _statusError.reset();
    if (_status->available) {
      // True on the first connected status and also on a good read after a failed one, when
      // wasUsable is false. Steady connected reads skip it, so the listing is not fetched again
      // every 3 s.
      if (_status->connected && (!wasConnected || !wasUsable)) {
        _waitingForBrowser = false;
        _connectMessage.reset();
        startDetached(loadFolders(_browsePath));
      } else if (!_status->connected && wasConnected) {
        clearBrowse();
      }
    } else {
      clearBrowse();
    }
    libraryFollows(_status->importedTotal());
  } else {
    logControllerError(read->error());
    _statusError = apiErrorMessage(read->error());
  }
  _refreshing = false;
  notify();
}

void DropboxImportController::clearBrowse() {
  // Advancing the generation makes a listing still under way discard its answer. That load then
  // never reaches its own reset of _loadingFolders, so the flag is cleared here.
  ++_browseGeneration;
  _browsePath.clear();
  _selectedPath.reset();
  _folders.clear();
  _loadingFolders = false;
  _folderError.reset();
}

void DropboxImportController::libraryFollows(qint64 total) {
  // Totals of 3, 3 and 5 reload the library once, at 5: the first meets -1 and is only recorded,
  // the second is no rise. A falling total is recorded without a reload.
  if (_lastImportedTotal >= 0 && _lastImportedTotal < total) {
    if (auto* library = _session.existingFeature<LibraryController>()) {
      startDetached(library->loadPapers());
      startDetached(library->loadFolders());
    }
  }
  _lastImportedTotal = total;
}

QCoro::Task<> DropboxImportController::windowFocused() {
  const OwnerGuard guard(this);
  co_await refresh();
  // refresh() has already ended the wait if it found a new connection. Getting past this check
  // means the wait is still on, and the message below needs a status that says not connected.
  if (!guard || _disposed || !_waitingForBrowser) co_return;
  _waitingForBrowser = false;
  if (_status && !_status->connected && _status->configured)
    _connectMessage =
        QStringLiteral("Dropbox is not connected yet. Finish connecting in your browser, or try again.");
  notify();
}

QCoro::Task<> DropboxImportController::connectAccount() {
  if (!usable() || _disposed) co_return;
  QString next = QStringLiteral("/workspace/") + _session.projectId() + QStringLiteral("/library");
  if (_targetFolderId) next += QStringLiteral("?folder=") + QString::number(*_targetFolderId);
  _connectMessage.reset();
  _waitingForBrowser = true;
  notify();
  const bool opened = _host.openBrowser && _host.openBrowser(_api.dropbox.connectUri(next));
  if (_disposed) co_return;
  if (!opened) {
    _waitingForBrowser = false;
    _connectMessage =
        QStringLiteral("Could not open your browser. Check your default browser and try again.");
  }
  notify();
}

// The path is taken by value because refresh() passes _browsePath itself, and a reference might
// not stay valid across the wait.
QCoro::Task<> DropboxImportController::loadFolders(QString path) {
  if (!usable() || _disposed) co_return;
  const qint64 generation = ++_browseGeneration;
  const OwnerGuard guard(this, _browseGeneration);
  _browsePath = path;
  _loadingFolders = true;
  _folderError.reset();
  notify();
  const auto listed = co_await awaitFor(guard, _api.dropbox.folders(path));
  if (!listed) {
    // A newer browse or a dispose: only the failure is still worth a record.
    co_return;
  }
  // If /slow loads as generation 5 and /fast as 6, the late answer for /slow finds 6 and stores
  // nothing. _loadingFolders is left alone because it now belongs to the newer load.
  if (_disposed || _browseGeneration != generation) co_return;
  if (listed->ok()) {
    _folders = listed->value();
  } else {
    logControllerError(listed->error());
    _folders.clear();
    _folderError = apiErrorMessage(listed->error());
  }
  _loadingFolders = false;
  notify();
}

QCoro::Task<> DropboxImportController::browse(QString path) {
  _selectedPath.reset();
  _message.reset();
  co_await loadFolders(std::move(path));
}

QCoro::Task<> DropboxImportController::up() {
  if (_browsePath.isEmpty()) co_return;
  co_await browse(parentPath());
}

void DropboxImportController::chooseCurrent() {
  _selectedPath = _browsePath;
  _message.reset();
  // The key identifies one exact request. Folder, target and watch are all part of it, so choosing
  // any of the three again drops the key.
  _startKey.reset();
  notify();
}

void DropboxImportController::setTarget(std::optional<qint64> folderId) {
  _targetFolderId = folderId;
  _startKey.reset();
  notify();
}

void DropboxImportController::setWatch(bool on) {
  _watch = on;
  _startKey.reset();
  notify();
}

bool DropboxImportController::ready(const QString& action) {
  if (online()) return true;
  _message = action + QStringLiteral(" needs a connection.");
  notify();
  return false;
}

QCoro::Task<> DropboxImportController::start() {
  const OwnerGuard guard(this);
  if (!_selectedPath || _starting || _disposed) co_return;
  if (duplicate()) co_return;
  if (!ready(QStringLiteral("Importing from Dropbox"))) co_return;
  if (!uploadsOpen()) {
    _message = QStringLiteral("Adding papers is paused for now. Try again a little later.");
    notify();
    co_return;
  }
  _starting = true;
  _message.reset();
  notify();
  // Copies keep the request and the toast in agreement even if the choices change during the wait.
  const bool watch = _watch;
  const std::optional<qint64> folderId = _targetFolderId;
  const QString path = *_selectedPath;
  if (!_startKey) _startKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const auto started = co_await awaitFor(
      guard, _api.dropbox.startImport(_session.projectId(), folderId, *_startKey, path, watch));
  if (!started) co_return;
  if (_disposed) {
    _starting = false;
    co_return;
  }
  if (!started->ok()) {
    logControllerError(started->error());
    _message = apiErrorMessage(started->error());
    _starting = false;
    notify();
    co_return;
  }
  if (_host.toast)
    _host.toast(watch ? QStringLiteral("Dropbox folder import and watch started")
                      : QStringLiteral("Dropbox folder import started"));
  _selectedPath.reset();
  _watch = false;
  _startKey.reset();
  _starting = false;
  notify();
  co_await refresh();
}

// The import is a copy because a caller may pass an entry of status(), and refresh() replaces that
// status before the last use of import.id.
QCoro::Task<> DropboxImportController::stop(DropboxImport import) {
  const OwnerGuard guard(this);
  if (_stopping.contains(import.id) || _disposed) co_return;
  if (!ready(QStringLiteral("Stopping an import"))) co_return;
  _stopping.insert(import.id);
  _message.reset();
  notify();
  const auto stopped = co_await awaitFor(guard, _api.dropbox.stopImport(_session.projectId(), import.id));
  if (!stopped) co_return;
  if (!_disposed) {
    if (stopped->ok()) {
      if (_host.toast) {
        _host.toast(import.watching ? QStringLiteral("Stopped watching ") +
                                          (import.sourcePath.isEmpty() ? QStringLiteral("Dropbox root")
                                                                       : import.sourcePath)
                                    : QStringLiteral("Import stopped"));
      }
      // The id stays in _stopping until this returns. The guard is tested again afterwards because
      // members are used after this second wait.
      co_await refresh();
      if (!guard) co_return;
    } else {
      logControllerError(stopped->error());
      _message = apiErrorMessage(stopped->error());
    }
  }
  _stopping.remove(import.id);
  notify();
}

QCoro::Task<> DropboxImportController::importAgain(DropboxImport import) {
  if (!usable() || _disposed) co_return;
  _watch = import.watching;
  // A folder that is not among the targets becomes no folder, as with an id of 99 when the targets
  // are 10, 11 and 12.
  _targetFolderId = targetLabel(import.folderId) ? import.folderId : std::nullopt;
  _selectedPath = import.sourcePath;
  _message.reset();
  _startKey.reset();
  // Browsing there without browse(), which would drop the selection.
  co_await loadFolders(import.sourcePath);
}

QCoro::Task<> DropboxImportController::disconnectAccount() {
  const OwnerGuard guard(this);
  if (_disconnecting || _disposed) co_return;
  if (!ready(QStringLiteral("Disconnecting Dropbox"))) co_return;
  _disconnecting = true;
  _message.reset();
  notify();
  const auto done = co_await awaitFor(guard, _api.dropbox.disconnect());
  if (!done) co_return;
  if (!_disposed) {
    if (done->ok()) {
      if (_host.toast) _host.toast(QStringLiteral("Dropbox disconnected"));
      clearBrowse();
      // Has to precede the refresh: with an old total of 5, a status reporting 9 would reload the
      // library, while -1 just records it.
      _lastImportedTotal = -1;
      co_await refresh();
      if (!guard) co_return;
    } else {
      logControllerError(done->error());
      _message = apiErrorMessage(done->error());
    }
  }
  _disconnecting = false;
  notify();
}

void DropboxImportController::dispose() {
  _disposed = true;
  _refreshTimer.reset();
  // This is QObject's disconnect(), which drops the connections made to this object's signals; the
  // Dropbox account stays connected.
  disconnect();
}

}  // namespace quorvel

#include "moc_dropbox_import_controller.cpp"
