// Versions of files, checkpoints of the whole writing and the operations on
// writings as a whole. Operations that read the service's copy save the live
// file first; those that change the writing refuse a read-only one.

#include "data/api/quorvel_api.h"
#include "data/api/writing_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/writing/writing_controller.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

const QString kNoWriting = QStringLiteral("No writing is open");
const QString kNoFile = QStringLiteral("No file is open");

// The controller went while an operation waited: its caller is gone too.
[[noreturn]] void controllerGone() { throw ApiException(QStringLiteral("The writing page was closed.")); }

}  // namespace

// Saves the live file and turns both bad outcomes, an exception during the save and a save that
// ends false, into one ApiException with the caller's message. Callers must await it before they
// ask the service to work on its own copy, which would otherwise lack the latest typing.
QCoro::Task<> WritingController::requireSaved(QString message) {
  OwnerGuard guard(this);
  auto saved = co_await awaitFor(guard, saveForAction());
  if (!saved) controllerGone();
  if (!saved->ok() || !saved->value()) throw ApiException(message);
}

// With no file open this answers an empty list and sends nothing, so no request goes out with an
// empty file id in its path.
QCoro::Task<QList<FileVersion>> WritingController::versions() {
  if (!_detail || !_openFileId) co_return {};
  co_return co_await _api.writing.versions(_detail->requestId(), *_openFileId);
}

QCoro::Task<QList<FileVersion>> WritingController::deletedVersions() {
  if (!_detail) co_return {};
  co_return co_await _api.writing.deletedVersions(_detail->requestId());
}

QCoro::Task<FileVersion> WritingController::nameVersion(QString name) {
  if (!_detail || !_openFileId) throw ApiException(kNoFile);
  // The ids are read before the save is awaited. If the user opens another file meanwhile, the
  // version is still named on the file that was open at the call.
  const QString writingId = _detail->requestId();
  const QString fileId = *_openFileId;
  WritingApi* api = &_api.writing;
  co_await requireSaved(QStringLiteral("Save the current file before naming a version."));
  co_return co_await api->nameVersion(writingId, fileId, std::move(name));
}

QCoro::Task<QString> WritingController::versionContent(QString versionId) {
  if (!_detail) co_return QString();
  co_return co_await _api.writing.versionContent(_detail->requestId(), std::move(versionId));
}

// Without a path the open file itself is restored and reloaded in place, by way of its live
// session or its plain content. With a path the tree is reloaded instead, and the file whose id
// the service answers, if any, is opened.
QCoro::Task<> WritingController::restore(QString versionId, std::optional<QString> path) {
  if (!_detail) co_return;
  OwnerGuard guard(this);
  const QString writingId = _detail->requestId();
  co_await requireSaved(QStringLiteral("Save the current file before restoring a version."));
  // The version id is moved, but the path is passed without a move because the branch below still
  // has to test it.
  auto restored =
      co_await awaitFor(guard, _api.writing.restoreVersion(writingId, std::move(versionId), path));
  if (!restored) controllerGone();
  restored->rethrowIfFailed();
  if (!path) {
    if (_mode == FileMode::live) {
      auto reloaded = co_await awaitFor(guard, reloadLive());
      if (!reloaded) controllerGone();
      reloaded->rethrowIfFailed();
    } else {
      auto reloaded = co_await awaitFor(guard, reloadContent());
      if (!reloaded) controllerGone();
    }
    notify();
  } else {
    auto reloaded = co_await awaitFor(guard, reloadTree());
    if (!reloaded) controllerGone();
    if (const std::optional<QString>& id = restored->value()) {
      auto opened = co_await awaitFor(guard, openFile(*id));
      if (!opened) controllerGone();
      opened->rethrowIfFailed();
    }
  }
  // Runs on its own: the caller's wait ends here and does not include the claims.
  startDetached(refreshClaims());
}

QCoro::Task<QList<WritingCheckpoint>> WritingController::checkpoints() {
  if (!_detail) co_return {};
  co_return co_await _api.writing.checkpoints(_detail->requestId());
}

QCoro::Task<WritingCheckpoint> WritingController::createCheckpoint(QString name) {
  requireWritable();
  co_await requireSaved(editsNotSavedMessage);
  // Checked after the save rather than before it, since the writing can be closed during that
  // wait.
  if (!_detail) throw ApiException(kNoWriting);
  co_return co_await _api.writing.createCheckpoint(_detail->requestId(), std::move(name));
}

// Swaps the whole writing in a fixed order: save, restore on the service, close the file, load the
// new detail, open a file, refresh the outline. Each wait can outlive the controller or the open
// writing, so both are checked again along the way.
QCoro::Task<> WritingController::restoreCheckpoint(QString checkpointId) {
  requireWritable();
  OwnerGuard guard(this);
  co_await requireSaved(editsNotSavedMessage);
  if (!_detail) throw ApiException(kNoWriting);
  const QString writingId = _detail->id();
  auto restored =
      co_await awaitFor(guard, _api.writing.restoreCheckpoint(_detail->requestId(), checkpointId));
  if (!restored) controllerGone();
  restored->rethrowIfFailed();
  // If the user went to another writing during the restore, the service has done its work and the
  // page now shown must be left alone.
  if (!writingIsOpen(writingId)) co_return;
  auto closed = co_await awaitFor(guard, closeFile());
  if (!closed) controllerGone();
  closed->rethrowIfFailed();
  // The id belongs to the tree from before the restore. It is cleared so that nothing treats that
  // file as open while the new detail loads.
  _openFileId.reset();
  auto loaded = co_await awaitFor(guard, loadDetail(writingId));
  if (!loaded) controllerGone();
  loaded->rethrowIfFailed();
  // Loading was one more wait. Without this second check the record of the restored writing could
  // replace the detail of one opened since.
  if (!writingIsOpen(writingId)) co_return;
  _detail = std::move(loaded->value());
  auto opened = co_await awaitFor(guard, openMainOrFirst());
  if (!opened) controllerGone();
  opened->rethrowIfFailed();
  auto outlined = co_await awaitFor(guard, refreshOutline());
  if (!outlined) controllerGone();
  listChanged();
  notify();
}

// Prefers the main file, unless it is missing from the tree or is a folder, then takes the first
// text file. A writing with neither is left with no file open, which is not an error.
QCoro::Task<> WritingController::openMainOrFirst() {
  if (!_detail) co_return;
  std::optional<QString> target;
  if (const auto main = _detail->file(_detail->mainFileId()); main && !main->isFolder()) target = main->id();
  if (!target) target = firstTextFile(*_detail);
  if (target) co_await openFile(*target);
}

// Brings the page in step after a checkpoint event. No caller is there to show a failure, so
// errors are logged instead of thrown, and a controller that went during a wait ends the work
// quietly.
QCoro::Task<> WritingController::checkpointChanged() {
  OwnerGuard guard(this);
  std::exception_ptr failure;
  try {
    auto reloaded = co_await awaitFor(guard, reloadTree());
    if (!reloaded) co_return;
    scheduleOutline();
    // The reloaded tree decides what follows. If the open file is no longer in it, another is
    // opened; a live file only syncs its session; a file in another mode is opened again.
    if (!activeFile()) {
      auto closed = co_await awaitFor(guard, closeFile());
      if (!closed) co_return;
      closed->rethrowIfFailed();
      _openFileId.reset();
      auto opened = co_await awaitFor(guard, openMainOrFirst());
      if (!opened) co_return;
      opened->rethrowIfFailed();
    } else if (_mode == FileMode::live && _liveSession) {
      auto synced = co_await awaitFor(guard, _liveSession->sync());
      if (!synced) co_return;
      synced->rethrowIfFailed();
    } else {
      auto reopened = co_await awaitFor(guard, retryFile());
      if (!reopened) co_return;
      reopened->rethrowIfFailed();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logControllerError(failure);
}

QCoro::Task<WritingDetail> WritingController::createWriting(WritingContext context, WritingFormat format,
                                                            bool linkLibrary, QString structure,
                                                            QString title) {
  OwnerGuard guard(this);
  auto created =
      co_await awaitFor(guard, _api.writing.create(projectId(), std::move(context), format, linkLibrary,
                                                   std::move(structure), std::move(title)));
  if (!created) controllerGone();
  created->rethrowIfFailed();
  listChanged();
  co_return std::move(created->value());
}

QCoro::Task<> WritingController::renameWriting(QString title) {
  requireWritable();
  if (!_detail) co_return;
  OwnerGuard guard(this);
  auto updated = co_await awaitFor(guard, _api.writing.update(_detail->requestId(), std::move(title)));
  if (!updated) controllerGone();
  updated->rethrowIfFailed();
  applyDetail(updated->value());
}

QCoro::Task<> WritingController::updateDetails(WritingContext context) {
  requireWritable();
  if (!_detail) co_return;
  OwnerGuard guard(this);
  // The first nullopt stands where renameWriting passes its title, so this call carries only the
  // context.
  auto updated = co_await awaitFor(
      guard, _api.writing.update(_detail->requestId(), std::nullopt, std::nullopt, std::move(context)));
  if (!updated) controllerGone();
  updated->rethrowIfFailed();
  applyDetail(updated->value());
}

QCoro::Task<std::optional<WritingDetail>> WritingController::duplicateWriting() {
  requireWritable();
  if (!_detail) co_return std::nullopt;
  OwnerGuard guard(this);
  auto copy = co_await awaitFor(guard, _api.writing.duplicate(_detail->requestId()));
  if (!copy) controllerGone();
  copy->rethrowIfFailed();
  listChanged();
  co_return std::move(copy->value());
}

QCoro::Task<> WritingController::deleteWriting() {
  if (!_detail) co_return;
  OwnerGuard guard(this);
  auto deleted = co_await awaitFor(guard, _api.writing.deleteWriting(_detail->requestId()));
  if (!deleted) controllerGone();
  deleted->rethrowIfFailed();
  listChanged();
}

// Takes the id as a parameter because the writing to bring back need not be the open one. It
// therefore works with no detail loaded, and it does not open the result.
QCoro::Task<WritingDetail> WritingController::restoreWriting(QString writingId) {
  OwnerGuard guard(this);
  auto restored = co_await awaitFor(guard, _api.writing.restore(std::move(writingId)));
  if (!restored) controllerGone();
  restored->rethrowIfFailed();
  listChanged();
  co_return std::move(restored->value());
}

}  // namespace quorvel
