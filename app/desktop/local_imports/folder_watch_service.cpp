#include "desktop/local_imports/folder_watch_service.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <QCoroTimer>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/pdf/pdf_document.h"
#include "data/store/background_task.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/native/directory_watch.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "features/capture/reference_recognition.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

// The form the store keeps times in, so a remembered time compares as text.
QString utcText(const QDateTime& time) { return WatchedFileRecords::storedTime(time); }

// Whether the PDF engine opens the file with at least one page, on a worker.
// The engine takes bytes, so the file is read for the check and let go at
// its end (a mapping would crash the process if the file were cut short
// meanwhile); the capture later copies the file on its own, streamed.
QCoro::Task<bool> engineOpensFile(QString path) {
  auto open = [path] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > FolderWatchService::maximumFileBytes) return false;
    try {
      const auto document = PdfDocument::open(file.readAll());
      return document && document->pageCount() >= 1;
    } catch (const PdfOpenError&) {
      return false;
    }
  };
  co_return co_await runInBackground(std::move(open));
}

QString incompleteMessage(const QString& name) {
  return QStringLiteral(
             "Could not import %1. The PDF is incomplete or unreadable. Finish copying or export it again, "
             "then "
             "retry.")
      .arg(name);
}
QString accessMessage(const QString& name) {
  return QStringLiteral("Could not import %1. Check folder access and try again.").arg(name);
}

}  // namespace

FolderWatchService::FolderWatchService(DesktopServices& services, Readable readable, QObject* parent)
    : QObject(parent), _services(services), _records(services.app().store()), _readable(std::move(readable)) {
  if (!_readable) _readable = engineOpensFile;
}

FolderWatchService::~FolderWatchService() { dispose(); }

QCoro::Task<> FolderWatchService::start() {
  if (_started || _disposed) co_return;
  _started = true;
  _preferencesConnection = connect(&_services.preferences(), &ChangeNotifier::changed, this,
                                   [this] { startDetached(reconfigure()); });
  co_await reconfigure();
}

void FolderWatchService::dispose() {
  if (_disposed) return;
  _disposed = true;
  disconnect(_preferencesConnection);
  teardown();
  // Signed out: the watched project belongs to the account that left, so the
  // next account's files must never go there.
  if (!_services.app().signedIn() && _services.preferences().watchProject) {
    PreferencesController* preferences = &_services.preferences();
    startDetached([](QPointer<PreferencesController> target) -> QCoro::Task<> {
      if (!target) co_return;
      try {
        std::function<void(PreferencesController&)> clear = [](PreferencesController& p) {
          p.watchProject.reset();
        };
        co_await target->update(std::move(clear));
      } catch (...) {
        logControllerError(std::current_exception());
      }
    }(preferences));
  }
}

bool FolderWatchService::current(const Ticket& ticket) const {
  const PreferencesController& preferences = _services.preferences();
  return !_disposed && _generation == ticket.generation &&
         _records.accountGeneration() == ticket.accountGeneration &&
         preferences.watchProject == ticket.project && preferences.watchFolder &&
         preferences.watchPath == _watchedPath;
}

QCoro::Task<> FolderWatchService::reconfigure() {
  if (_disposed) co_return;
  const PreferencesController& preferences = _services.preferences();
  if (!preferences.watchFolder || !preferences.watchPath || !preferences.watchProject) {
    teardown();
    co_return;
  }
  if (preferences.watchPath == _watchedPath && preferences.watchProject == _watchedProject && _watch)
    co_return;
  teardown();
  _watchedPath = preferences.watchPath;
  _watchedProject = preferences.watchProject;
  if (auto* imports = _services.lookup<ImportCoordinator>()) imports->forgetInboxes();
  const Ticket ticket{*_watchedProject, _records.accountGeneration(), _generation};
  const OwnerGuard guard(this);

  QString folder = *_watchedPath;
  if (const auto grant = preferences.watchAccess) {
    DesktopPlatform* platform = _services.platform();
    if (platform == nullptr) {
      watchFailure();
      co_return;
    }
    const auto granted = co_await awaitFor(guard, platform->retainAccess(*grant));
    if (!granted) co_return;
    if (!current(ticket)) co_return;
    if (!granted->ok() || !granted->value()) {
      watchFailure();
      co_return;
    }
    folder = *granted->value();
  }
  // A folder that is gone (an unmounted drive, a deleted folder) is said so;
  // creating it would hide the problem and fill the wrong disk.
  const QFileInfo info(folder);
  if (!info.isDir() || info.isSymLink()) {
    watchFailure();
    co_return;
  }
  DesktopPlatform* platform = _services.platform();
  if (platform == nullptr) co_return;
  _watch = platform->watchDirectory(folder);
  connect(_watch.get(), &DirectoryWatch::fileChanged, this, [this, ticket](const QString& path) {
    if (current(ticket)) fileEvent(path);
  });
  connect(_watch.get(), &DirectoryWatch::failed, this, [this, ticket](const QString&) {
    if (current(ticket)) watchFailure();
  });

  // What is there already, walked on a worker: a tree of thousands of files
  // would hold the event loop for as long as the walk takes.
  auto walk = [folder] { return scanWatchedTree(folder); };
  const auto scanned = co_await awaitFor(guard, runInBackground(std::move(walk)));
  if (!scanned || !current(ticket)) co_return;
  if (!scanned->ok()) {
    logControllerError(scanned->error());
    watchFailure();
    co_return;
  }
  settleBatch(scanned->value());
}

void FolderWatchService::teardown() {
  ++_generation;
  _watch.reset();
  _watchedPath.reset();
  _watchedProject.reset();
  _settleTimers.clear();
  _batchTimers.clear();
  _settling.clear();
  // Settled files of the old watch that have not started go with it.
  _waiting.clear();
}

void FolderWatchService::watchFailure() {
  teardown();
  ToastController::Options options;
  options.danger = true;
  options.duration = ToastController::errorDuration;
  options.actionLabel = QStringLiteral("Retry");
  options.onAction = guardCallback(this, [this] {
    if (!_disposed) startDetached(reconfigure());
  });
  _services.toasts().show(watchFailedMessage, options);
}

void FolderWatchService::fileFailure(const QString& path, const QString& message) {
  const qint64 generation = _generation;
  const qint64 account = _records.accountGeneration();
  ToastController::Options options;
  options.danger = true;
  options.duration = ToastController::errorDuration;
  options.actionLabel = QStringLiteral("Retry");
  options.onAction = guardCallback(this, [this, path, generation, account] {
    if (_disposed || _generation != generation || _records.accountGeneration() != account) return;
    fileEvent(path);
  });
  _services.toasts().show(message, options);
}

void FolderWatchService::fileEvent(const QString& path) {
  if (_disposed || !isCandidatePdfPath(path)) return;
  if (QFileInfo(path).isSymLink()) return;
  _settleTimers.erase(path);
  const qint64 token = ++_nextToken;
  _settling[path] = Settling{token, _records.accountGeneration()};
  sample(path, token);
}

bool FolderWatchService::stillSettling(const QString& path, qint64 token) const {
  const auto found = _settling.find(path);
  return !_disposed && found != _settling.end() && found->second.token == token &&
         found->second.accountGeneration == _records.accountGeneration();
}

void FolderWatchService::sample(const QString& path, qint64 token) {
  const Status status = watchedFileStatus(path);
  if (!stillSettling(path, token)) return;
  if (!status.regular) {
    settleFailure(path, token);
    return;
  }
  _settleTimers[path] = _services.clock().singleShot(settleDelay, [this, path, token, status] {
    // The fired handle leaves the map but is deleted only after its call.
    std::unique_ptr<TimerHandle> fired;
    if (const auto found = _settleTimers.find(path); found != _settleTimers.end()) {
      fired = std::move(found->second);
      _settleTimers.erase(found);
    }
    check(path, token, status);
    if (fired) fired.release()->deleteLater();
  });
}

void FolderWatchService::check(const QString& path, qint64 token, Status earlier) {
  const Status now = watchedFileStatus(path);
  if (!stillSettling(path, token)) return;
  if (!now.regular) {
    settleFailure(path, token);
    return;
  }
  if (now == earlier) {
    _settling.erase(path);
    maybeImport(path);
    return;
  }
  sample(path, token);
}

void FolderWatchService::settleFailure(const QString& path, qint64 token) {
  if (!stillSettling(path, token)) return;
  _settling.erase(path);
  fileFailure(path, accessMessage(QFileInfo(path).fileName()));
}

void FolderWatchService::settleBatch(const QList<WatchedFile>& files) {
  std::vector<Batched> batch;
  batch.reserve(static_cast<std::size_t>(files.size()));
  const qint64 account = _records.accountGeneration();
  for (const WatchedFile& file : files) {
    if (!file.status.regular) continue;
    _settleTimers.erase(file.path);
    const qint64 token = ++_nextToken;
    _settling[file.path] = Settling{token, account};
    batch.push_back(Batched{file.path, token, file.status});
  }
  if (batch.empty()) return;
  auto held = std::make_shared<std::vector<Batched>>(std::move(batch));
  _batchTimers.push_back(_services.clock().singleShot(settleDelay, [this, held] {
    ++_checkingBatches;
    startDetached(checkBatch(std::move(*held)));
  }));
}

QCoro::Task<> FolderWatchService::checkBatch(std::vector<Batched> batch) {
  const OwnerGuard guard(this);
  // Counted from the timer's call to the end of the check, however it ends.
  struct Checked {
    QPointer<FolderWatchService> owner;
    ~Checked() {
      // The check may end, and this run, after the service is gone.
      if (owner) --owner->_checkingBatches;
    }
  } checked{this};
  // Only the files still settling under the scan's token: a later event
  // started their own sampling.
  std::vector<Batched> still;
  QStringList paths;
  for (Batched& entry : batch) {
    if (!stillSettling(entry.path, entry.token)) continue;
    paths << entry.path;
    still.push_back(std::move(entry));
  }
  if (still.empty()) co_return;
  auto read = [paths] { return watchedFileStatuses(paths); };
  const auto statuses = co_await awaitFor(guard, runInBackground(std::move(read)));
  if (!statuses) co_return;
  statuses->rethrowIfFailed();
  // Handed on in slices, so thousands of settled files never hold the loop
  // for one long turn.
  constexpr std::size_t slice = 512;
  for (std::size_t i = 0; i < still.size(); ++i) {
    if (i > 0 && i % slice == 0) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(0));
      if (!guard) co_return;
    }
    const Batched& entry = still[i];
    if (!stillSettling(entry.path, entry.token)) continue;
    const Status& now = statuses->value().at(static_cast<qsizetype>(i));
    if (!now.regular) {
      settleFailure(entry.path, entry.token);
    } else if (now == entry.status) {
      _settling.erase(entry.path);
      maybeImport(entry.path);
    } else {
      sample(entry.path, entry.token);
    }
  }
}

void FolderWatchService::maybeImport(const QString& path) {
  const PreferencesController& preferences = _services.preferences();
  if (!preferences.watchProject) return;
  const Ticket ticket{*preferences.watchProject, _records.accountGeneration(), _generation};
  // A path already waiting goes once, under what it settled under last.
  for (Waiting& waiting : _waiting) {
    if (waiting.path == path) {
      waiting.ticket = ticket;
      return;
    }
  }
  _waiting.push_back(Waiting{path, ticket});
  pumpImports();
}

void FolderWatchService::pumpImports() {
  while (_running.size() < importsAtOnce && !_disposed) {
    // The first waiting path that is not being imported already.
    auto next = std::find_if(_waiting.begin(), _waiting.end(),
                             [this](const Waiting& waiting) { return !_running.contains(waiting.path); });
    if (next == _waiting.end()) return;
    const Waiting taken = *next;
    _waiting.erase(next);
    _running.insert(taken.path);
    startDetached(runImport(taken.path, taken.ticket));
  }
}

QCoro::Task<> FolderWatchService::runImport(QString path, Ticket ticket) {
  const OwnerGuard guard(this);
  if (current(ticket)) {
    const auto outcome = co_await awaitFor(guard, importFile(path, ticket));
    if (!outcome) co_return;
    if (!outcome->ok() && !_disposed && _generation == ticket.generation &&
        _records.accountGeneration() == ticket.accountGeneration) {
      logControllerError(outcome->error());
      fileFailure(path, accessMessage(QFileInfo(path).fileName()));
    }
  }
  _running.erase(path);
  pumpImports();
}

QCoro::Task<> FolderWatchService::importFile(QString path, Ticket ticket) {
  const OwnerGuard guard(this);
  const QString name = QFileInfo(path).fileName();
  const QFileInfo info(path);
  if (!info.exists() || info.isSymLink()) {
    if (current(ticket)) fileFailure(path, accessMessage(name));
    co_return;
  }
  const qint64 size = info.size();
  const QDateTime modifiedTime = info.lastModified();
  const QString modified = utcText(modifiedTime);
  const auto remembered = co_await awaitFor(guard, _records.find(path));
  if (!remembered || !current(ticket)) co_return;
  remembered->rethrowIfFailed();
  const std::optional<WatchedFileRecord>& row = remembered->value();
  // Already imported when size and time are the same.
  if (row && row->size == size && row->modified == modified) {
    co_return;
  }
  // Never read a file of this size into memory.
  if (size > maximumFileBytes) {
    fileFailure(path, QStringLiteral("Could not import %1. ").arg(name) +
                          QString::fromLatin1(WriteQueue::captureTooLargeMessage));
    co_return;
  }

  // One streamed pass on a worker: signature, end marker and SHA-256, with
  // never more than a chunk of the file in memory.
  auto inspect = [path] { return inspectWatchedPdf(path, maximumFileBytes); };
  const auto inspected = co_await awaitFor(guard, runInBackground(std::move(inspect)));
  if (!inspected || !current(ticket)) co_return;
  inspected->rethrowIfFailed();
  const InspectedPdf& pdf = inspected->value();
  if (!pdf.read) {
    fileFailure(path, accessMessage(name));
    co_return;
  }
  if (!pdf.signature) co_return;
  bool readable = pdf.completionMarker;
  if (readable) {
    const auto opened = co_await awaitFor(guard, _readable(path));
    if (!opened || !current(ticket)) co_return;
    readable = opened->ok() && opened->value();
  }
  const Status expected{true, size, modified};
  if (watchedFileStatus(path) != expected) {
    fileEvent(path);
    co_return;
  }
  if (!readable) {
    fileFailure(path, incompleteMessage(name));
    co_return;
  }
  const QString sha = pdf.sha256;
  if (row && row->sha256 == sha) {
    co_await remember(path, size, modifiedTime, sha, ticket.accountGeneration);
    co_return;
  }
  auto* imports = _services.lookup<ImportCoordinator>();
  if (imports == nullptr) co_return;
  // Only into a project this account may add papers to.
  if (!_services.canImportPdfs(ticket.project)) {
    fileFailure(
        path, QStringLiteral("Could not import %1. You do not have permission to add papers to this project.")
                  .arg(name));
    co_return;
  }
  const auto inbox = co_await awaitFor(guard, imports->inboxFolderId(ticket.project));
  if (!inbox || !current(ticket)) co_return;
  if (watchedFileStatus(path) != expected) {
    fileEvent(path);
    co_return;
  }
  ImportCoordinator::FileOptions options;
  options.projectId = ticket.project;
  options.folderId = inbox->ok() ? inbox->value() : std::nullopt;
  // The capture copies the file again and queues it only when the copy has
  // this SHA-256: what is uploaded is what was checked.
  options.expectedFileHashes.insert(path, sha);
  options.canQueue = guardCallback(this, [this, ticket] { return current(ticket); });
  options.onSourceChanged = guardCallback(this, [this, ticket](const QString& changed) {
    if (current(ticket)) fileEvent(changed);
  });
  const QStringList paths{path};
  QCoro::Task<int> importing = imports->importFiles(paths, options);
  const auto count = co_await awaitFor(guard, std::move(importing));
  if (!count) co_return;
  count->rethrowIfFailed();
  if (count->value() > 0) co_await remember(path, size, modifiedTime, sha, ticket.accountGeneration);
}

QCoro::Task<> FolderWatchService::remember(QString path, qint64 size, QDateTime modified, QString sha,
                                           qint64 accountGeneration) {
  co_await _records.remember(std::move(path), size, std::move(modified), std::move(sha), accountGeneration);
}

}  // namespace quorvel

#include "moc_folder_watch_service.cpp"
