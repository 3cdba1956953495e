/*
 * Watches one chosen folder and imports each PDF that has stopped changing into the chosen
 * project. The directory watch and a first walk both feed fileEvent, which samples a file's size
 * and time, samples again after settleDelay, and passes a file with two equal samples to
 * maybeImport. Imports of one path run one after another, and importFile checks size, content,
 * permission and freshness before the import coordinator gets the file. teardown raises
 * _generation, which each Ticket records beside the account generation, so work begun under an
 * earlier watch or account stops at its next check.
 */
#include "desktop/imports/folder_watch_service.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <QCoroFuture>

#include "data/async/owner_guard.h"
#include "data/pdf/pdf_document.h"
#include "data/store/local_store.h"
#include "desktop/imports/import_coordinator.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/native/directory_watch.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "features/capture/reference_recognition.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

// The form the store keeps times in, so a remembered time compares as text.
QString utcText(const QDateTime& time) { return LocalStore::storedTime(time); }

// The default for _readable. Only PdfOpenError becomes false here; another exception reaches
// importFile as a failed outcome, which it also counts as unreadable.
QCoro::Task<bool> engineOpens(QByteArray bytes) {
  try {
    const auto document = co_await openPdfDocument(std::move(bytes));
    co_return document && document->pageCount() >= 1;
  } catch (const PdfOpenError&) {
    co_return false;
  }
}

// The file read on a worker, from the path copied in; not ok when it could
// not be read whole within the limit.
struct ReadFile {
  bool ok = false;
  QByteArray bytes;
};
ReadFile readWhole(const QString& path, qint64 limit) {
  ReadFile out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > limit) return out;
  // The file can grow after the size check, so one byte more than the limit is asked for. With a
  // limit of 10, a file now 12 long gives 11 bytes and ok stays false, while exactly 10 passes.
  out.bytes = file.read(limit + 1);
  out.ok = out.bytes.size() <= limit;
  return out;
}

QCoro::Task<ReadFile> awaitRead(QFuture<ReadFile> reading) { co_return co_await reading; }

// Lower-case hex, the form in which importFile compares it with the hash in the remembered row.
QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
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

// Runs one import of a path after the one chained before it.
QCoro::Task<> chainedImport(std::optional<SharedRun<>> earlier, std::function<QCoro::Task<>()> step) {
  // With nothing earlier the step starts at once. The step is a by-value parameter, so its closure
  // lives in this coroutine's frame until the awaited work ends.
  if (earlier) {
    const SharedRun<> previous = *earlier;
    co_await previous.result();
  }
  co_await step();
}

}  // namespace

// Skips trailing PDF white space (NUL, tab, LF, FF, CR, space), then wants the end marker right
// before it. For the 8 bytes "x%%EOF" CR LF, end goes from 8 to 6 and the five bytes from index 1
// match. Empty or all-blank input brings end to 0 and gives false.
bool hasPdfCompletionMarker(const QByteArray& bytes) {
  qsizetype end = bytes.size();
  while (end > 0) {
    const char c = bytes.at(end - 1);
    if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) {
      --end;
    } else {
      break;
    }
  }
  return end >= 5 && bytes.mid(end - 5, 5) == "%%EOF";
}

FolderWatchService::FolderWatchService(DesktopServices& services, Readable readable, QObject* parent)
    : QObject(parent), _services(services), _readable(std::move(readable)) {
  if (!_readable) _readable = engineOpens;
}

FolderWatchService::~FolderWatchService() { dispose(); }

// _started is set before the first wait, so a second call does nothing. The connection is made
// before the first reconfigure, so a preference changed while that one waits is still noticed.
QCoro::Task<> FolderWatchService::start() {
  if (_started || _disposed) co_return;
  _started = true;
  _preferencesConnection =
      connect(&_services.preferences(), &ChangeNotifier::changed, this, [this] { (void)reconfigure(); });
  co_await reconfigure();
}

// Runs once, whether called by the owner or by the destructor. _disposed goes up before teardown,
// so callbacks that still arrive find it set and do nothing.
void FolderWatchService::dispose() {
  if (_disposed) return;
  _disposed = true;
  disconnect(_preferencesConnection);
  teardown();
  // Signed out: the watched project belongs to the account that left, so the
  // next account's files must never go there.
  if (!_services.app().signedIn() && _services.preferences().watchProject) {
    // This write can outlast the service, so the coroutine captures nothing and takes a QPointer
    // as its argument, which is kept in the coroutine's frame. Nobody awaits the task, so a
    // failure is logged inside it.
    PreferencesController* preferences = &_services.preferences();
    (void)[](QPointer<PreferencesController> target)->QCoro::Task<> {
      if (!target) co_return;
      try {
        std::function<void(PreferencesController&)> clear = [](PreferencesController& p) {
          p.watchProject.reset();
        };
        co_await target->update(std::move(clear));
      } catch (...) {
        logControllerError(std::current_exception());
      }
    }
    (preferences);
  }
}

// Whether work begun under the ticket may still act. The preferences are compared as well as the
// generations, so a changed choice stops old work even before reconfigure has raised _generation.
bool FolderWatchService::current(const Ticket& ticket) const {
  const PreferencesController& preferences = _services.preferences();
  return !_disposed && _generation == ticket.generation &&
         _services.app().store().accountGeneration() == ticket.accountGeneration &&
         preferences.watchProject == ticket.project && preferences.watchFolder &&
         preferences.watchPath == _watchedPath;
}

// Brings the watch in line with the preferences. It runs at start, on every preference change and
// from the Retry button, so it must cope with being called when nothing relevant changed.
QCoro::Task<> FolderWatchService::reconfigure() {
  if (_disposed) co_return;
  const PreferencesController& preferences = _services.preferences();
  if (!preferences.watchFolder || !preferences.watchPath || !preferences.watchProject) {
    teardown();
    co_return;
  }
  // An unrelated preference change ends here, keeping the files that are settling. After a failure
  // _watch is null, so Retry gets past this line even with the same folder and project.
  if (preferences.watchPath == _watchedPath && preferences.watchProject == _watchedProject && _watch)
    co_return;
  teardown();
  _watchedPath = preferences.watchPath;
  _watchedProject = preferences.watchProject;
  if (auto* imports = _services.lookup<ImportCoordinator>()) imports->forgetInboxes();
  // Built after teardown, which clears both fields and raises the generation. If that went from 4
  // to 5, a run still waiting with 4 no longer passes current().
  const Ticket ticket{*_watchedProject, _services.app().store().accountGeneration(), _generation};
  const OwnerGuard guard(this);

  QString folder = *_watchedPath;
  if (const auto grant = preferences.watchAccess) {
    DesktopPlatform* platform = _services.platform();
    if (platform == nullptr) {
      watchFailure();
      co_return;
    }
    // The service may go away or be configured anew during this wait. An empty result therefore
    // returns before any member is used, and the ticket is checked before the result is acted on.
    const auto granted = co_await awaitFor(guard, platform->retainAccess(*grant));
    if (!granted) co_return;
    if (!current(ticket)) co_return;
    if (!granted->ok() || !granted->value()) {
      watchFailure();
      co_return;
    }
    // Only the folder to open is replaced; _watchedPath keeps the preference's own text, which
    // current() compares against.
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
  // The watch starts before the walk, so a file that arrives meanwhile is not missed. A file
  // reported by both simply settles again under a newer token.
  _watch = platform->watchDirectory(folder);
  connect(_watch.get(), &DirectoryWatch::fileChanged, this, [this, ticket](const QString& path) {
    if (current(ticket)) fileEvent(path);
  });
  connect(_watch.get(), &DirectoryWatch::failed, this, [this, ticket](const QString&) {
    if (current(ticket)) watchFailure();
  });

  // What is there already, below every sub-folder, never through a link and
  // never into a hidden folder.
  QDirIterator files(folder, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    if (!current(ticket)) co_return;
    if (files.fileInfo().isSymLink()) continue;
    fileEvent(path);
  }
}

// Clearing _settling makes every outstanding token stale. _importing is left alone: its runs
// remove their own entries, and a later import of the same path must still wait for them.
void FolderWatchService::teardown() {
  ++_generation;
  _watch.reset();
  _watchedPath.reset();
  _watchedProject.reset();
  _settleTimers.clear();
  _settling.clear();
}

// The preferences stay as they are, so Retry can set up the same folder again. The toast may
// outlive the service, hence the QPointer.
void FolderWatchService::watchFailure() {
  teardown();
  ToastController::Options options;
  options.danger = true;
  options.duration = ToastController::errorDuration;
  options.actionLabel = QStringLiteral("Retry");
  options.onAction = [self = QPointer<FolderWatchService>(this)] {
    if (self && !self->_disposed) (void)self->reconfigure();
  };
  _services.toasts().show(watchFailedMessage, options);
}

// Retry counts only for the watch and account that failed. It goes through fileEvent, so the file
// settles afresh before it is read again.
void FolderWatchService::fileFailure(const QString& path, const QString& message) {
  const qint64 generation = _generation;
  const qint64 account = _services.app().store().accountGeneration();
  ToastController::Options options;
  options.danger = true;
  options.duration = ToastController::errorDuration;
  options.actionLabel = QStringLiteral("Retry");
  options.onAction = [self = QPointer<FolderWatchService>(this), path, generation, account] {
    if (!self || self->_disposed || self->_generation != generation ||
        self->_services.app().store().accountGeneration() != account) {
      return;
    }
    self->fileEvent(path);
  };
  _services.toasts().show(message, options);
}

FolderWatchService::Status FolderWatchService::statusOf(const QString& path) {
  const QFileInfo info(path);
  Status status;
  status.regular = info.exists() && info.isFile() && !info.isSymLink();
  status.size = info.size();
  // Kept as the store's text, so importFile can build its expected status from the same string it
  // compares with the remembered row.
  status.modified = utcText(info.lastModified());
  return status;
}

// Each event restarts the wait under a new token. If an event with token 7 is followed by one with
// token 8, work still carrying 7 finds 8 in the map and stops.
void FolderWatchService::fileEvent(const QString& path) {
  if (_disposed || !isCandidatePdfPath(path)) return;
  if (QFileInfo(path).isSymLink()) return;
  _settleTimers.erase(path);
  const qint64 token = ++_nextToken;
  _settling[path] = Settling{token, _services.app().store().accountGeneration()};
  sample(path, token);
}

bool FolderWatchService::stillSettling(const QString& path, qint64 token) const {
  const auto found = _settling.find(path);
  return !_disposed && found != _settling.end() && found->second.token == token &&
         found->second.accountGeneration == _services.app().store().accountGeneration();
}

void FolderWatchService::sample(const QString& path, qint64 token) {
  const Status status = statusOf(path);
  if (!stillSettling(path, token)) return;
  if (!status.regular) {
    settleFailure(path, token);
    return;
  }
  _settleTimers[path] = _services.clock().singleShot(settleDelay, [this, path, token, status] {
    // The fired handle leaves the map but is deleted only after its call.
    std::unique_ptr<TimerHandle> fired;
    if (const auto found = _settleTimers.find(path); found != _settleTimers.end()) {
      // check may call sample, which stores a new timer under this path. Were the fired handle
      // still in the map, that assignment would delete it during its own call.
      fired = std::move(found->second);
      _settleTimers.erase(found);
    }
    check(path, token, status);
    if (fired) fired.release()->deleteLater();
  });
}

void FolderWatchService::check(const QString& path, qint64 token, Status earlier) {
  const Status now = statusOf(path);
  if (!stillSettling(path, token)) return;
  if (!now.regular) {
    settleFailure(path, token);
    return;
  }
  // A file of 4 MB at the first sample and 6 MB at the second is sampled again, and the new sample
  // becomes the one to match. This repeats for as long as the file keeps changing.
  if (now == earlier) {
    _settling.erase(path);
    maybeImport(path);
    return;
  }
  sample(path, token);
}

// Erasing the entry first means one event reports at most one settling failure.
void FolderWatchService::settleFailure(const QString& path, qint64 token) {
  if (!stillSettling(path, token)) return;
  _settling.erase(path);
  fileFailure(path, accessMessage(QFileInfo(path).fileName()));
}

void FolderWatchService::maybeImport(const QString& path) {
  const PreferencesController& preferences = _services.preferences();
  if (!preferences.watchProject) return;
  const Ticket ticket{*preferences.watchProject, _services.app().store().accountGeneration(), _generation};
  std::optional<SharedRun<>> before;
  if (const auto found = _importing.find(path); found != _importing.end()) before = found->second;
  const SharedRun<> mine;
  // The newest run replaces the entry while holding the one before it. If B arrives while A runs,
  // B waits for A, and A's end finds B's unfinished entry and leaves it in place.
  _importing.insert_or_assign(path, mine);
  // Counts runs that are still waiting their turn as well as the one at work.
  ++_importsUnderWay;
  const QPointer<FolderWatchService> self(this);
  std::function<QCoro::Task<>()> step = [self, path, ticket, mine]() -> QCoro::Task<> {
    return
        [](QPointer<FolderWatchService> owner, QString file, Ticket held, SharedRun<> done) -> QCoro::Task<> {
          // The ticket is tested when the turn comes, since the watch may have changed while this
          // run waited.
          if (owner && owner->current(held)) {
            const auto outcome = co_await capture(owner->importFile(file, held));
            if (owner && !outcome.ok() && !owner->_disposed && owner->_generation == held.generation &&
                owner->_services.app().store().accountGeneration() == held.accountGeneration) {
              logControllerError(outcome.error());
              owner->fileFailure(file, accessMessage(QFileInfo(file).fileName()));
            }
          }
          // Reached also when the import was skipped, failed or lost its owner; otherwise the next
          // run of this path would wait for ever. It must come before the finished() test below.
          done.finish();
          if (owner) {
            --owner->_importsUnderWay;
            // The path's latest work is done when its entry is finished: nothing
            // newer was chained after it.
            const auto found = owner->_importing.find(file);
            if (found != owner->_importing.end() && found->second.finished()) owner->_importing.erase(found);
          }
        }(self, path, ticket, mine);
  };
  (void)chainedImport(before, std::move(step));
}

// The ticket is checked again after the waits that lead up to the import. Errors rethrown here are
// caught by capture in maybeImport, which logs them and shows the access message.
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
  LocalStore& store = _services.app().store();
  const auto remembered = co_await awaitFor(guard, store.watchedFile(path));
  if (!remembered || !current(ticket)) co_return;
  remembered->rethrowIfFailed();
  const std::optional<Json>& row = remembered->value();
  // Our own stored row: already imported when size and time are the same.
  if (row && jsonInt(row->value("size", Json())) == size &&
      jsonString(row->value("modified", Json())) == modified) {
    co_return;
  }
  // Never read a file of this size into memory.
  if (size > maximumFileBytes) {
    fileFailure(path, QStringLiteral("Could not import %1. The PDF is larger than 256 MB.").arg(name));
    co_return;
  }

  QFuture<ReadFile> reading = QtConcurrent::run(readWhole, path, maximumFileBytes);
  QCoro::Task<ReadFile> waiting = awaitRead(reading);
  const auto read = co_await awaitFor(guard, std::move(waiting));
  if (!read || !current(ticket)) co_return;
  read->rethrowIfFailed();
  if (!read->value().ok) {
    fileFailure(path, accessMessage(name));
    co_return;
  }
  const QByteArray bytes = read->value().bytes;
  // A file that is named like a PDF but lacks the signature is passed over without a message.
  if (!hasPdfSignature(bytes)) co_return;
  bool readable = hasPdfCompletionMarker(bytes);
  if (readable) {
    const auto opened = co_await awaitFor(guard, _readable(bytes));
    if (!opened || !current(ticket)) co_return;
    readable = opened->ok() && opened->value();
  }
  const Status expected{true, size, modified};
  // Tested before readable, so a file that changed during the checks settles again instead of
  // being reported as incomplete.
  if (statusOf(path) != expected) {
    fileEvent(path);
    co_return;
  }
  if (!readable) {
    fileFailure(path, incompleteMessage(name));
    co_return;
  }
  const QString sha = sha256Hex(bytes);
  // Same content with a new size or time on record, as after copying a PDF over itself: only the
  // row is refreshed, and the next event stops at the comparison above.
  if (row && jsonString(row->value("sha256", Json())) == sha) {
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
  // Looking up the inbox took time, so the file is compared once more with what was checked.
  if (statusOf(path) != expected) {
    fileEvent(path);
    co_return;
  }
  ImportCoordinator::FileOptions options;
  options.projectId = ticket.project;
  // A failed lookup does not stop the import; it goes on with no folder set.
  options.folderId = inbox->ok() ? inbox->value() : std::nullopt;
  options.fileSnapshots.insert(path, bytes);
  options.expectedFileHashes.insert(path, sha);
  const QPointer<FolderWatchService> self(this);
  options.canQueue = [self, ticket] { return self && self->current(ticket); };
  options.onSourceChanged = [self, ticket](const QString& changed) {
    if (self && self->current(ticket)) self->fileEvent(changed);
  };
  const QStringList paths{path};
  QCoro::Task<int> importing = imports->importFiles(paths, options);
  const auto count = co_await awaitFor(guard, std::move(importing));
  if (!count) co_return;
  count->rethrowIfFailed();
  // A count of zero leaves no row, so a later event tries the file again.
  if (count->value() > 0) co_await remember(path, size, modifiedTime, sha, ticket.accountGeneration);
}

// The account generation is required inside the transaction, because the account can change
// between this call and the moment the body runs. The body captures its values by copy for the
// same reason.
QCoro::Task<> FolderWatchService::remember(QString path, qint64 size, QDateTime modified, QString sha,
                                           qint64 accountGeneration) {
  LocalStore* store = &_services.app().store();
  auto body = [store, path, size, modified, sha,
               accountGeneration](Transaction& transaction) -> QCoro::Task<> {
    store->requireAccountGeneration(accountGeneration);
    co_await store->upsertWatchedFile(transaction, path, size, modified, sha);
  };
  co_await store->transaction(std::move(body));
}

}  // namespace quorvel
