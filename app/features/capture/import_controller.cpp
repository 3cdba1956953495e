/*
 * Queues PDFs and references as captures for a project through the sync service. Picked files, and
 * those of a folder turned into a new project, pass through importFiles to queueLoop, while a
 * confirmed drop calls queueLoop directly; finish then announces the count and starts a sync when
 * online. A drop takes two steps: offerDrop sorts the paths into a pending drop, and confirmDrop
 * takes it out and queues it. Coroutines hold an OwnerGuard across their waits and stop when
 * awaitFor returns nothing, so that they do not touch a controller that is gone.
 */
#include "features/capture/import_controller.h"

#include <QFileInfo>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/background_task.h"
#include "models/offline_scope.h"
#include "models/project.h"
#include "models/project_settings.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/platform_gates_controller.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

// Takes the pointer by value because it is started detached and may outlive the controller. A
// failure is logged and goes no further, so a caller that awaits it carries on too.
QCoro::Task<> silentSync(QPointer<AppController> app) {
  if (!app) co_return;
  try {
    co_await app->syncNow(true);
  } catch (...) {
    logControllerError(std::current_exception());
  }
}

QCoro::Task<> refreshOffline(QPointer<AppController> app) {
  if (!app) co_return;
  try {
    co_await app->refreshOfflineState();
  } catch (...) {
    logControllerError(std::current_exception());
  }
}

void dangerToast(ToastController& toasts, const QString& message) {
  ToastController::Options options;
  options.danger = true;
  options.duration = ToastController::errorDuration;
  toasts.show(message, options);
}

}  // namespace

// A project that is not in the library counts as not importable. Archived and deleted projects are
// refused before the permission is looked at, so even an owner cannot import into them.
bool canImportPdfsInto(const AppController& app, const QString& projectId) {
  for (const Project& project : app.library().projects()) {
    if (project.id() != projectId) continue;
    if (project.isArchived() || project.deletedAt()) return false;
    return project.can(QStringLiteral("library.add"));
  }
  return false;
}

ImportController::ImportController(QuorvelApi& api, AppController& app, ToastController& toasts, Host host,
                                   QObject* parent)
    : ChangeNotifier(parent), _app(app), _toasts(toasts), _host(std::move(host)), _requests(api) {}

ImportController::~ImportController() = default;

void ImportController::setTarget(const QString& projectId, std::optional<qint64> folderId,
                                 const QString& folderName) {
  Q_UNUSED(projectId);
  _targetFolderId = folderId;
  // Without a folder the given name is ignored and the label for all papers is used, so the name
  // cannot disagree with the id.
  _targetFolderName = folderId ? folderName : allPapers;
}

std::optional<qint64> ImportController::openFolder(const QString& projectId) const {
  // The host's callbacks are optional, and calling an empty std::function throws, so each is
  // tested before use.
  return _host.openFolder ? _host.openFolder(projectId) : std::nullopt;
}

void ImportController::setDragging(bool dragging) {
  // Listeners hear of changes only, however often the same state is reported during a drag.
  if (_dragging == dragging) return;
  _dragging = dragging;
  notifyListeners();
}

// Returns true when the import must stop. It has already told the user why, so callers return
// without a message of their own.
bool ImportController::gateRefuses(const QString& projectId) {
  const auto refusal = _app.gates().refusal(QStringLiteral("POST"), ImportRequests::importPath(projectId));
  if (!refusal) return false;
  _toasts.error(refusal->message());
  return true;
}

QCoro::Task<> ImportController::pickAndImport() { return pickInto(std::nullopt); }

QCoro::Task<> ImportController::pickAndImportInto(std::optional<qint64> folderId) {
  // Wrapping the argument sets the outer optional even when no folder is given, so an empty
  // folderId here means the project itself and not the folder on screen.
  return pickInto(std::optional<std::optional<qint64>>(folderId));
}

// `folderId` absent: the folder on screen when the pick ends (the user may
// have moved on while the dialog was open, and the files go where they look).
QCoro::Task<> ImportController::pickInto(std::optional<std::optional<qint64>> folderId) {
  const OwnerGuard guard(this);
  const auto project = openProjectId();
  if (!project) {
    _toasts.show(QStringLiteral("Open a project first, then import into it."));
    co_return;
  }
  // Permission and gates are checked before the dialog opens, so that nobody picks files only to
  // be refused.
  if (!canImportPdfsInto(_app, *project)) {
    _toasts.show(QStringLiteral("You do not have permission to add papers to this project."));
    co_return;
  }
  if (gateRefuses(*project)) co_return;
  if (!_host.pickPdfs) co_return;
  const auto picked = co_await awaitFor(guard, _host.pickPdfs());
  // Three outcomes are kept apart: no result means the controller is gone, a failure is rethrown
  // to the caller, and an empty list means there is nothing to import.
  if (!picked) co_return;
  picked->rethrowIfFailed();
  if (picked->value().isEmpty()) co_return;
  FileOptions into;
  // When no folder was fixed, the options stay empty and importFiles asks for the open project and
  // folder itself, after the dialog has closed.
  if (folderId) {
    into.projectId = *project;
    into.folderId = *folderId;
  }
  QCoro::Task<int> importing = importFiles(picked->value(), into);
  const auto imported = co_await awaitFor(guard, std::move(importing));
  if (imported) imported->rethrowIfFailed();
}

QCoro::Task<int> ImportController::importFiles(QStringList paths, FileOptions options) {
  const OwnerGuard guard(this);
  const std::optional<QString> project = options.projectId ? options.projectId : openProjectId();
  if (!project) co_return 0;
  if (gateRefuses(*project)) co_return 0;
  Queueing target;
  target.projectId = *project;
  // options.folderId counts only together with options.projectId; without a project the folder on
  // screen is used and any given folderId is ignored.
  if (!options.projectId) {
    target.folderId = openFolder(*project);
  } else {
    target.folderId = options.folderId;
  }
  // Supplying canQueue also asks for the project's Inbox, whatever folder was settled above.
  target.intoInbox = static_cast<bool>(options.canQueue);
  const auto count = co_await awaitFor(guard, queueLoop(paths, target, options));
  if (!count) co_return 0;
  count->rethrowIfFailed();
  finish(count->value());
  co_return count->value();
}

// Queues the files one after another and returns how many were accepted. A file that fails gets
// its own toast and the loop goes on: of three files with the second refused, the result is 2. It
// neither announces nor syncs; callers do that through finish.
QCoro::Task<int> ImportController::queueLoop(QStringList paths, Queueing target, FileOptions options) {
  const OwnerGuard guard(this);
  int count = 0;
  for (const QString& path : paths) {
    SyncService::CaptureOptions capture;
    if (options.fileSnapshots.contains(path)) capture.fileBytes = options.fileSnapshots.value(path);
    if (options.expectedFileHashes.contains(path))
      capture.expectedFileSha256 = options.expectedFileHashes.value(path);
    if (options.onSourceChanged) {
      // Binds the path, so that the callback can tell which of the files changed.
      capture.onSourceChanged = [changed = options.onSourceChanged, path] { changed(path); };
    }
    capture.canQueue = options.canQueue;
    if (options.canQueue) {
      // Holds a guarded pointer and not the controller, since the capture may be queued after the
      // controller is gone.
      capture.onQueued = [app = QPointer<AppController>(&_app)]() -> QCoro::Task<> {
        co_await refreshOffline(app);
      };
    }
    capture.intoInbox = target.intoInbox;
    QCoro::Task<bool> queueing = _app.sync().queueCapture(PendingCapture{QString(), path}, target.folderId,
                                                          target.projectId, std::move(capture));
    const auto queued = co_await awaitFor(guard, std::move(queueing));
    if (!queued) co_return count;
    if (queued->ok()) {
      // A successful call that returns false added nothing, so it is not counted and shows no
      // error.
      if (queued->value()) ++count;
      continue;
    }
    // Once canQueue says no, the failure is passed over without a toast.
    if (options.canQueue && !options.canQueue()) continue;
    dangerToast(_toasts,
                QFileInfo(path).fileName() + QStringLiteral(": ") + apiErrorMessage(queued->error()));
  }
  co_return count;
}

// Gives an empty text for zero or less. A count of 1 online begins "Adding 1 paper", and 3 offline
// begins "Queued 3 papers".
QString ImportController::announcement(int count, bool online) {
  if (count <= 0) return {};
  const QString papers =
      QString::number(count) + (count == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
  return online
             ? QStringLiteral("Adding ") + papers +
                   QStringLiteral(" · processing starts once each upload finishes")
             : QStringLiteral("Queued ") + papers + QStringLiteral(" · they upload when you’re back online");
}

// Also runs for a count of zero: no toast is shown then, but the offline state is refreshed and,
// when online, a sync is started. Both run detached, so the caller does not wait for them.
void ImportController::finish(int count) {
  AppController& app = _app;
  if (count > 0) _toasts.show(announcement(count, app.online()));
  startDetached(refreshOffline(&app));
  if (app.online()) startDetached(silentSync(&app));
}

QCoro::Task<bool> ImportController::importReference(QString text, std::optional<QString> projectId,
                                                    std::optional<qint64> folderId) {
  const OwnerGuard guard(this);
  const std::optional<QString> project = projectId ? projectId : openProjectId();
  if (!project) co_return false;
  // As in importFiles, the given folder belongs to the given project; without one, the open
  // project and its open folder are used together.
  const std::optional<qint64> folder = projectId ? folderId : openFolder(*project);
  QCoro::Task<bool> queueing =
      _app.sync().queueCapture(PendingCapture{text, std::nullopt}, folder, *project, {});
  const auto queued = co_await awaitFor(guard, std::move(queueing));
  if (!queued) co_return false;
  if (!queued->ok()) {
    _toasts.error(QStringLiteral("Could not import ") + text + QStringLiteral(": ") +
                  apiErrorMessage(queued->error()));
    co_return false;
  }
  _toasts.show(QStringLiteral("Importing ") + text);
  startDetached(refreshOffline(&_app));
  co_return true;
}

// Returns false without a toast when no project is open or the clipboard holds no importable
// reference.
QCoro::Task<bool> ImportController::importFromClipboard() {
  if (!openProjectId()) co_return false;
  const auto reference = importableReference((_host.clipboardText ? _host.clipboardText() : QString()));
  if (!reference) co_return false;
  co_return co_await importReference(*reference);
}

QCoro::Task<std::optional<QString>> ImportController::createProjectFromFolder(QString path) {
  const OwnerGuard guard(this);
  // No project exists yet, so the gates are asked about a placeholder one.
  if (gateRefuses(QStringLiteral("new-project"))) co_return std::nullopt;
  QString name = QFileInfo(path).fileName();
  // Captures the name by reference, so a message shown after planning uses the plan's name if it
  // has one.
  const auto failed = [this, &name](const std::exception_ptr& failure) {
    _toasts.error(QStringLiteral("Could not create “") + name + QStringLiteral("”: ") +
                  apiErrorMessage(failure));
  };
  const auto planned = co_await awaitFor(guard, planFolderImportOffLoop(path));
  if (!planned) co_return std::nullopt;
  if (!planned->ok()) {
    failed(planned->error());
    co_return std::nullopt;
  }
  const FolderImportPlan plan = planned->value();
  if (!plan.name.isEmpty()) name = plan.name;
  // The plan is made and checked for PDFs before the connection is looked at, so an empty folder
  // is reported as such even offline, and no project is created for it.
  if (plan.fileCount() == 0) {
    _toasts.show(QStringLiteral("“") + name + QStringLiteral("” has no PDFs in it."));
    co_return std::nullopt;
  }
  if (!_app.online()) {
    _toasts.show(QStringLiteral("Creating a project needs a connection."));
    co_return std::nullopt;
  }
  QCoro::Task<Project> creating = _requests.createProject(name);
  const auto created = co_await awaitFor(guard, std::move(creating));
  if (!created) co_return std::nullopt;
  if (!created->ok()) {
    failed(created->error());
    co_return std::nullopt;
  }
  const QString projectId = created->value().id();
  // What was made before a later step failed stays: the project is real.
  QCoro::Task<QHash<QString, qint64>> building = _requests.folderTree(projectId, plan, std::nullopt);
  const auto tree = co_await awaitFor(guard, std::move(building));
  if (!tree) co_return std::nullopt;
  if (!tree->ok()) {
    failed(tree->error());
    co_return std::nullopt;
  }
  for (auto entry = plan.files.cbegin(); entry != plan.files.cend(); ++entry) {
    FileOptions options;
    options.projectId = projectId;
    // Files directly in the chosen folder have an empty key and go into the project without a
    // folder. Files under a key such as "A/B" go into the folder made for it, or into none if the
    // tree lacks that key.
    if (!entry.key().isEmpty() && tree->value().contains(entry.key()))
      options.folderId = tree->value().value(entry.key());
    QCoro::Task<int> importing = importFiles(entry.value(), options);
    const auto imported = co_await awaitFor(guard, std::move(importing));
    if (!imported) co_return std::nullopt;
    if (!imported->ok()) {
      failed(imported->error());
      co_return std::nullopt;
    }
  }
  // Awaited, unlike the sync in finish, so the project id is returned after the attempt. A failed
  // sync is logged and the id is still returned.
  QCoro::Task<> syncing = silentSync(&_app);
  const auto synced = co_await awaitFor(guard, std::move(syncing));
  if (!synced) co_return std::nullopt;
  co_return projectId;
}

namespace {

// A drop sorted on a worker: folders planned (their trees can hold thousands
// of files), PDFs kept, everything's size summed. Failures to plan a folder
// come back to be logged on the loop.
struct SortedDrop {
  PendingDrop drop;
  QList<std::exception_ptr> failures;
};

SortedDrop sortDrop(const QStringList& paths) {
  SortedDrop sorted;
  PendingDrop& drop = sorted.drop;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.isDir()) {
      try {
        FolderImportPlan plan = planFolderImport(path);
        // A folder without PDFs is left out, so a drop of nothing but such folders ends up empty
        // and is turned down by offerDrop.
        if (plan.fileCount() > 0) drop.folders.append(std::move(plan));
      } catch (...) {
        sorted.failures.append(std::current_exception());
      }
    } else if (info.suffix().toLower() == u"pdf") {
      // Goes by the suffix in any case, so "Paper.PDF" is kept; the content is not read here.
      drop.files.append(path);
    }
  }
  const auto sizeOf = [](const QString& file) {
    const QFileInfo info(file);
    // A file that has vanished since the drop adds nothing to the total.
    return info.exists() ? info.size() : 0;
  };
  for (const QString& file : drop.files) drop.totalBytes += sizeOf(file);
  for (const FolderImportPlan& plan : drop.folders) {
    for (const QStringList& files : plan.files) {
      for (const QString& file : files) drop.totalBytes += sizeOf(file);
    }
  }
  return sorted;
}

}  // namespace

QCoro::Task<> ImportController::offerDrop(QStringList paths, QString projectId, QString label) {
  const OwnerGuard guard(this);
  _dragging = false;
  // A later drop replaces this one, also while this one is still sorted.
  const qint64 mine = ++_dropGeneration;
  auto sort = [paths] { return sortDrop(paths); };
  const auto sorted = co_await awaitFor(guard, runInBackground(std::move(sort)));
  if (!sorted || mine != _dropGeneration) co_return;
  sorted->rethrowIfFailed();
  // Logged back on the loop, one by one; a folder that could not be planned does not hold up the
  // rest of the drop.
  for (const std::exception_ptr& failure : sorted->value().failures) logControllerError(failure);
  PendingDrop drop = sorted->value().drop;
  drop.projectId = projectId;
  drop.projectName = label;
  if (drop.files.isEmpty() && drop.folders.isEmpty()) {
    _pending.reset();
    _toasts.show(QStringLiteral("Only PDFs can be imported by dropping them here."));
    notifyListeners();
    co_return;
  }
  if (!_catalogue) startDetached(loadCatalogue());
  _pending = std::move(drop);
  notifyListeners();
}

void ImportController::cancelDrop() {
  // Raising the number also discards a drop that is still being sorted, which would otherwise
  // appear after the user had cancelled.
  ++_dropGeneration;
  _pending.reset();
  notifyListeners();
}

QCoro::Task<> ImportController::confirmDrop() {
  const OwnerGuard guard(this);
  if (!_pending) co_return;
  // Taken out before the first wait, so a second confirmation finds nothing and cannot queue the
  // files twice. The local copy allows the drop to be put back at the end.
  const PendingDrop drop = *std::exchange(_pending, std::nullopt);
  notifyListeners();
  if (gateRefuses(drop.projectId)) co_return;
  int count = 0;
  if (_app.online()) {
    const auto inbox = co_await awaitFor(guard, inboxFolderId(drop.projectId));
    if (!inbox) co_return;
    // A failed lookup does not stop the import: with no Inbox id, loose files are queued without a
    // folder.
    const std::optional<qint64> inboxId = inbox->ok() ? inbox->value() : std::nullopt;
    const Queueing intoInbox{inboxId, drop.projectId, false};
    const FileOptions plain;
    QCoro::Task<int> looseFiles = queueLoop(drop.files, intoInbox, plain);
    const auto loose = co_await awaitFor(guard, std::move(looseFiles));
    if (!loose) co_return;
    count += loose->ok() ? loose->value() : 0;
    for (const FolderImportPlan& plan : drop.folders) {
      QHash<QString, qint64> tree;
      // A folder tree that cannot be made costs the structure, not the papers: the tree ends up
      // empty and the plan's files go to the Inbox.
      try {
        QCoro::Task<std::optional<qint64>> making =
            _requests.ensureFolder(drop.projectId, plan.name, inboxId);
        const auto root = co_await awaitFor(guard, std::move(making));
        if (!root) co_return;
        root->rethrowIfFailed();
        if (root->value()) {
          QCoro::Task<QHash<QString, qint64>> building =
              _requests.folderTree(drop.projectId, plan, *root->value());
          const auto made = co_await awaitFor(guard, std::move(building));
          if (!made) co_return;
          made->rethrowIfFailed();
          tree = made->value();
        }
      } catch (...) {
        dangerToast(_toasts, QStringLiteral("Could not create “") + plan.name + QStringLiteral("”: ") +
                                 apiErrorMessage(std::current_exception()));
        tree.clear();
      }
      for (auto entry = plan.files.cbegin(); entry != plan.files.cend(); ++entry) {
        std::optional<qint64> folder = inboxId;
        // Tries the file's own folder first, then the dropped folder itself, stored under the
        // empty key, and last the Inbox.
        if (tree.contains(entry.key())) {
          folder = tree.value(entry.key());
        } else if (tree.contains(QString())) {
          folder = tree.value(QString());
        }
        const Queueing into{folder, drop.projectId, false};
        QCoro::Task<int> queueing = queueLoop(entry.value(), into, plain);
        const auto queued = co_await awaitFor(guard, std::move(queueing));
        if (!queued) co_return;
        count += queued->ok() ? queued->value() : 0;
      }
    }
  } else {
    // Subfolders are not recreated offline, since making them takes requests to the service; all
    // files become one flat list.
    QStringList all = drop.files;
    for (const FolderImportPlan& plan : drop.folders) {
      for (const QStringList& files : plan.files) all += files;
    }
    // Offline no Inbox can be looked up; without a remembered one the sync
    // files the captures into the project's Inbox when it sends them, so the
    // drop still lands where the overlay promised.
    const auto remembered = rememberedInbox(drop.projectId);
    const Queueing into{remembered, drop.projectId, !remembered.has_value()};
    const FileOptions plain;
    QCoro::Task<int> queueing = queueLoop(all, into, plain);
    const auto queued = co_await awaitFor(guard, std::move(queueing));
    if (!queued) co_return;
    count += queued->ok() ? queued->value() : 0;
  }
  // Nothing was queued, so the drop is offered again and the user can retry or cancel it.
  if (count == 0) {
    _pending = drop;
    notifyListeners();
  }
  finish(count);
}

std::optional<qint64> ImportController::rememberedInbox(const QString& projectId) const {
  if (!_inboxes.contains(projectId)) return std::nullopt;
  return _inboxes.value(projectId);
}

// Finds the project's Inbox with at most one lookup running per project. An id once found is
// remembered, and a call made during a lookup joins it instead of sending a second request. A
// failed lookup gives no id and is not remembered, so the next call tries again.
QCoro::Task<std::optional<qint64>> ImportController::inboxFolderId(QString projectId) {
  if (const auto remembered = rememberedInbox(projectId)) co_return remembered;
  const auto running = _inboxLookups.find(projectId);
  if (running != _inboxLookups.end()) {
    const SharedRun<std::optional<qint64>> joined = running->second;
    co_return co_await joined.result();
  }
  const OwnerGuard guard(this);
  SharedRun<std::optional<qint64>> run;
  // Entered before the wait, so that calls arriving meanwhile can find it.
  _inboxLookups.insert_or_assign(projectId, run);
  const auto found = co_await awaitFor(guard, _requests.inboxFolder(projectId));
  std::optional<qint64> id = found && found->ok() ? found->value() : std::nullopt;
  // The maps belong to the controller and are touched only while it lives. The shared run is
  // finished either way, so callers that joined it are not left waiting.
  if (guard) {
    _inboxLookups.erase(projectId);
    if (id) _inboxes.insert(projectId, *id);
  }
  run.finish(id);
  co_return id;
}

QCoro::Task<> ImportController::loadCatalogue() {
  // Does nothing when the catalogue is present, already on its way, or out of reach offline.
  if (_catalogue || _catalogueLoading || !_app.online()) co_return;
  const OwnerGuard guard(this);
  _catalogueLoading = true;
  const auto loaded = co_await awaitFor(guard, _requests.catalogue());
  if (!loaded) co_return;
  // Cleared before the outcome is examined, so a failed load can be tried again with a later drop.
  _catalogueLoading = false;
  if (!loaded->ok()) co_return;
  const Json& body = loaded->value();
  _catalogue = readLogged([&] { return CreditCatalogue::fromJson(body); });
  notifyListeners();
}

// No value means the price is not known yet because the catalogue is not loaded, while 0 means
// that uploads are not processed automatically. A project that is unknown or has no settings is
// priced with the default ones.
std::optional<qint64> ImportController::costPerPaper(const QString& projectId) const {
  if (!_catalogue) return std::nullopt;
  ProjectSettingsValues settings = ProjectSettingsValues::fromJson(JsonPtr());
  for (const Project& project : _app.library().projects()) {
    if (project.id() != projectId) continue;
    if (const auto wire = ProjectWire(project.raw()).settings())
      settings = ProjectSettingsValues::fromJson(wire->shared());
    break;
  }
  if (!settings.autoProcess()) return 0;
  return _catalogue->quoteForUpload(settings.summaryDepth(), settings.resolveReferences());
}

}  // namespace quorvel

#include "moc_import_controller.cpp"
