/*
 * Takes one paper capture from its arrival to the outbox. begin() accepts a shared or typed item,
 * chooses a target project and loads its folders; the user then edits, and save() queues the
 * result and starts a sync when online. `_status` decides what is allowed: saving is possible only
 * from editing, retry() leads back there from a failure, and dismiss() clears the capture. Folder
 * lists are read once per project and kept in `_folders`.
 */
#include "features/capture/capture_controller.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "features/capture/import_controller.h"
#include "features/capture/reference_recognition.h"
#include "models/folder_node.h"
#include "models/wire/folders_wire.h"
#include "services/local_error_log.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/platform_gates_controller.h"

namespace quorvel {

namespace {

QCollator readingCollator() {
  // The C locale's collator compares code points and ignores numeric mode
  // and case, which puts "10" before "2"; a session without a language of
  // its own borrows English's rules.
  const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
  QCollator collator(locale);
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

}  // namespace

// A file that cannot be opened or is too short counts as no PDF, just like one with a wrong
// signature. The five bytes read are the length of "%PDF-".
bool looksLikePdf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() < minimumCaptureBytes) return false;
  return hasPdfSignature(file.read(5));
}

CaptureController::CaptureController(AppController& app, ShareService& share, QObject* parent)
    : ChangeNotifier(parent), _app(app), _share(share) {
  // begin() takes the capture by value, because the signal's reference need not outlive the first
  // suspension of the detached task.
  connect(&share, &ShareService::shared, this,
          [this](const PendingCapture& capture) { startDetached(begin(capture)); });
  // A gate that opens or closes changes whether the capture can be saved.
  connect(&app.gates(), &ChangeNotifier::changed, this, [this] { notify(); });
}

// Tasks still running after dispose() may end up here and must stay silent.
void CaptureController::notify() {
  if (!_disposed) notifyListeners();
}

QCoro::Task<> CaptureController::begin(PendingCapture capture, std::optional<QString> projectId) {
  const OwnerGuard guard(this);
  // Read before `capture` is moved from on the next line.
  _identifier = importableReference(capture.input).value_or(QString());
  _capture = std::move(capture);
  ++_captureSerial;
  _status = CaptureStatus::editing;
  _message.reset();
  _folderId.reset();
  // A shared item goes to the project the user is in, else to the first
  // that takes papers; outside any project, the one chosen for the last
  // capture is kept. A project the user may only read is never offered: the
  // service would refuse the import after the sheet said it was on its way.
  const std::optional<QString> current = _currentProject ? _currentProject() : std::nullopt;
  const auto takesPapers = [this](const std::optional<QString>& id) {
    return id && canImportPdfsInto(_app, *id);
  };
  // A project passed in that takes no papers does not fall back to the current one but goes on to
  // the last branch. There, being in a project outweighs the former choice: with a read-only
  // current project, B chosen last and A and B as targets, A is picked.
  if (takesPapers(projectId)) {
    _projectId = projectId;
  } else if (!projectId && takesPapers(current)) {
    _projectId = current;
  } else if (current || !takesPapers(_projectId)) {
    const QList<Project> projects = targetProjects();
    _projectId = projects.isEmpty() ? std::nullopt : std::optional<QString>(projects.first().id());
  }
  // Listeners see the new capture before the file is read and the folders are loaded.
  notify();
  if (_capture->filePath && !looksLikePdf(*_capture->filePath)) {
    _status = CaptureStatus::rejectedNotPdf;
    notify();
    co_return;
  }
  if (_projectId) {
    const QString project = *_projectId;
    co_await loadFolders(project);
  }
}

QCoro::Task<> CaptureController::beginManual(std::optional<QString> projectId) {
  co_await begin(PendingCapture{}, std::move(projectId));
}

void CaptureController::setIdentifier(const QString& text) {
  _identifier = text;
  // Text that is not yet a full reference leaves the refusal in place, so the file is not dropped
  // while the user is still typing. The folders are loaded here because begin() returned before
  // doing so.
  if (_status == CaptureStatus::rejectedNotPdf && _capture && importableReference(text)) {
    // A reference typed after a file was refused replaces the file.
    _capture = PendingCapture{text, std::nullopt};
    ++_captureSerial;
    _status = CaptureStatus::editing;
    if (_projectId) {
      startDetached(loadFolders(*_projectId));
    }
  }
  notify();
}

QCoro::Task<> CaptureController::loadFolders(QString projectId) {
  if (_folders.contains(projectId)) co_return;
  const OwnerGuard guard(this);
  RecordFilter filter;
  filter.projectId = projectId;
  const QList<JsonPtr> records = co_await _app.store().records(QStringLiteral("folder"), filter);
  if (!guard) co_return;
  struct Entry {
    QString name;
    std::optional<qint64> parent;
  };
  // Indexed in full first, since a record may come before that of its parent.
  QHash<qint64, Entry> byId;
  for (const JsonPtr& record : records) {
    const FolderNode node = FolderNode::fromJson(record);
    byId.insert(node.id(), {node.name(), FolderNodeWire(record).parentId()});
  }
  QList<CaptureFolder> folders;
  for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
    QStringList names{it->name};
    std::optional<qint64> parent = it->parent;
    // Walks up from the folder and puts each parent's name in front: "Week 2" inside "Notes"
    // becomes "Notes / Week 2". A parent that is not among the records ends the path, and the
    // depth limit ends a walk through parents that form a loop.
    for (int depth = 0; depth < maxAncestors && parent && byId.contains(*parent); ++depth) {
      const Entry& up = byId[*parent];
      names.prepend(up.name);
      parent = up.parent;
    }
    folders.append({it.key(), names.join(QStringLiteral(" / "))});
  }
  // Folders are listed as a person reads them: "Week 2" before "Week 10",
  // "notes" beside "Notes", and a folder just above what lies inside it.
  const QCollator collator = readingCollator();
  // Compares level by level. "Notes / Week 2" and "Notes / Week 10" tie on the first level and are
  // decided by 2 before 10 on the second; "Notes" ties with both as far as it goes and comes first
  // because it is shorter.
  std::sort(folders.begin(), folders.end(), [&collator](const CaptureFolder& a, const CaptureFolder& b) {
    const QStringList left = a.label.split(QStringLiteral(" / "));
    const QStringList right = b.label.split(QStringLiteral(" / "));
    for (qsizetype at = 0; at < std::min(left.size(), right.size()); ++at) {
      if (const int order = collator.compare(left.at(at), right.at(at)); order != 0) return order < 0;
    }
    if (left.size() != right.size()) return left.size() < right.size();
    // The collator calls "notes" and "Notes" equal. The exact label and then the id settle such
    // ties, so the list does not depend on the hash's order.
    return a.label != b.label ? a.label < b.label : a.id < b.id;
  });
  _folders.insert(projectId, std::move(folders));
  notify();
}

// The folder choice belongs to the former project and is cleared with it. Choosing the same
// project again keeps the folder, and a project that takes no papers is ignored.
QCoro::Task<> CaptureController::selectProject(QString projectId) {
  if (_projectId == projectId || !canImportPdfsInto(_app, projectId)) co_return;
  _projectId = projectId;
  _folderId.reset();
  notify();
  co_await loadFolders(std::move(projectId));
}

// At most one folder is chosen; choosing it again clears it.
void CaptureController::toggleFolder(qint64 folderId) {
  _folderId = _folderId == folderId ? std::nullopt : std::optional(folderId);
  notify();
}

// Asks the gates about the very request an import would make, such as POST
// /projects/p1/papers/import. Without a project, "capture" fills the id's place so that the gates
// can still be asked.
std::optional<QString> CaptureController::gateError() const {
  const QString path = QStringLiteral("/projects/") + _projectId.value_or(QStringLiteral("capture")) +
                       QStringLiteral("/papers/import");
  const auto refusal = _app.gates().refusal(QStringLiteral("POST"), path);
  if (!refusal) return std::nullopt;
  return refusal->message();
}

// Requiring the editing state also keeps a second save from queueing the capture again while the
// first is under way.
bool CaptureController::canSave() const {
  return _status == CaptureStatus::editing && _projectId && !gateError() &&
         (hasFile() || importableReference(_identifier));
}

QCoro::Task<> CaptureController::save() {
  if (!_capture || !_projectId || !canSave()) co_return;
  const OwnerGuard guard(this);
  _status = CaptureStatus::saving;
  _message.reset();
  notify();

  const auto reference = importableReference(_identifier);
  // With a file, typed text that is no reference is left out and the input is queued empty.
  const QString input = reference ? *reference : (hasFile() ? QString() : _identifier.trimmed());
  // What gets queued is copied before the first wait, as the user may dismiss the capture or
  // change project and folder while the write is under way.
  PendingCapture queued{input, _capture->filePath};
  const std::optional<qint64> folderId = _folderId;
  const QString projectId = *_projectId;
  const auto run = [&]() -> QCoro::Task<> {
    SyncService::CaptureOptions options;
    const bool stored = co_await _app.sync().queueCapture(queued, folderId, projectId, std::move(options));
    // Turns a plain false into an exception, so both kinds of failure take the one path below.
    if (!stored) throw ApiException(QStringLiteral("Quorvel could not complete the request."));
    co_await _app.refreshOfflineState();
  };
  auto done = co_await awaitFor(guard, run());
  // The controller is gone, so not even the status may be set.
  if (!done) co_return;
  if (!done->ok()) {
    logControllerError(done->error());
    _status = CaptureStatus::failed;
    _message = apiErrorMessage(done->error());
    notify();
    co_return;
  }
  // Read once, so that the status shown and the decision to sync agree. Either way the capture is
  // already queued; offline it waits for a later sync.
  const bool online = _app.online();
  _status = online ? CaptureStatus::saved : CaptureStatus::queuedOffline;
  notify();
  if (online) {
    startDetached(_app.syncNow(true));
  }
}

// The capture, the identifier and the folder stay, so the user can save again without entering
// them anew.
void CaptureController::retry() {
  if (_status != CaptureStatus::failed) return;
  _status = CaptureStatus::editing;
  _message.reset();
  notify();
}

// `_projectId` is kept on purpose: begin() offers it again for a capture made outside any project.
void CaptureController::dismiss() {
  _capture.reset();
  _status = CaptureStatus::editing;
  _message.reset();
  _identifier.clear();
  _folderId.reset();
  notify();
}

std::optional<Project> CaptureController::project() const {
  if (!_projectId) return std::nullopt;
  for (const Project& project : _app.library().projects()) {
    if (project.id() == *_projectId) return project;
  }
  return std::nullopt;
}

QList<Project> CaptureController::targetProjects() const {
  QList<Project> out;
  for (const Project& project : _app.library().projects()) {
    if (canImportPdfsInto(_app, project.id())) out.append(project);
  }
  return out;
}

// The list is also empty while the folders are still loading; loadFolders() notifies once they are
// there.
QList<CaptureFolder> CaptureController::folders() const {
  if (!_projectId) return {};
  return _folders.value(*_projectId);
}

QString CaptureController::sourceTitle() const {
  if (!_capture) return {};
  if (_capture->filePath) return QFileInfo(*_capture->filePath).fileName();
  return _capture->input.trimmed();
}

// Cuts the incoming signals first, so a shared item cannot begin a new capture, and then drops the
// listeners. Tasks already under way run on, silenced by `_disposed`.
void CaptureController::dispose() {
  if (_disposed) return;
  _disposed = true;
  QObject::disconnect(&_share, nullptr, this, nullptr);
  QObject::disconnect(&_app.gates(), nullptr, this, nullptr);
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

}  // namespace quorvel

#include "moc_capture_controller.cpp"
