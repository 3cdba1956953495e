/*
 * Reads and writes a project's shared settings. Tag mode and auto-processing are reported from the
 * session's project record, child papers from the library. load() and save() pass the service's
 * answer to adopt(), which writes it into that record, starts the update of the offline copy and
 * reloads the papers when child papers or tag mode differ. Each save reads the current version
 * first, and a 409 brings in the other editor's values. After dispose() no listener is told and no
 * answer is adopted.
 */
#include "features/library/library_settings_controller.h"

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/request_failure.h"
#include "data/store/local_store.h"
#include "features/library/library_controller.h"
#include "features/projects/project_permissions.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

bool isConflict(const std::exception_ptr& error) { return failureStatus(error) == 409; }

// The shared settings a project record carries, read through its wire record.
ProjectSettingsWire settingsOf(const std::optional<Project>& project) {
  // An empty record makes the readers fall back to their defaults, here and for a project without
  // settings.
  if (!project) return ProjectSettingsWire();
  return ProjectWire(project->raw()).settings().value_or(ProjectSettingsWire());
}

// Any selected tag matches only where the project says "OR"; every other
// value, or none, means all of them.
bool tagModeAny(const ProjectSettingsWire& settings) { return settings.tagFilterMode() == u"OR"; }

}  // namespace

LibrarySettingsController::LibrarySettingsController(QuorvelApi& api, AppController& app,
                                                     ProjectSession& session, LibraryController& library,
                                                     QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app), _session(session), _library(library) {
  // Every change of the project record or of the online state reaches the dialog.
  connect(&session, &ChangeNotifier::changed, this, &LibrarySettingsController::notifyUnlessDisposed);
  connect(&app, &ChangeNotifier::changed, this, &LibrarySettingsController::notifyUnlessDisposed);
}

void LibrarySettingsController::dispose() {
  if (_disposed) return;
  _disposed = true;
  disconnect(&_session, nullptr, this, nullptr);
  disconnect(&_app, nullptr, this, nullptr);
}

void LibrarySettingsController::notifyUnlessDisposed() {
  if (!_disposed) notifyListeners();
}

bool LibrarySettingsController::hasProject() const { return _session.project().has_value(); }

bool LibrarySettingsController::archived() const {
  return _session.project() && _session.project()->isArchived();
}

bool LibrarySettingsController::canEdit() const {
  return projectCan(_session.project(), QStringLiteral("project.edit")) && !archived();
}

bool LibrarySettingsController::online() const { return _app.online(); }

bool LibrarySettingsController::showChildPapers() const { return _library.showChildPapers(); }

bool LibrarySettingsController::matchAllTags() const { return !tagModeAny(settingsOf(_session.project())); }

bool LibrarySettingsController::autoProcess() const {
  // On unless the project turned it off.
  return settingsOf(_session.project()).autoProcess() != false;
}

QCoro::Task<> LibrarySettingsController::load() {
  if (!online() || _loading || _saving) co_return;
  const OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  notifyUnlessDisposed();
  auto outcome = co_await awaitLogged(guard, _api.projectSettings.get(_library.projectId()));
  if (!outcome) co_return;
  if (outcome->ok()) {
    adopt(outcome->value());
  } else {
    _error = apiErrorMessage(outcome->error());
  }
  _loading = false;
  notifyUnlessDisposed();
}

QCoro::Task<> LibrarySettingsController::save(QString key, Json value) {
  if (!enabled()) co_return;
  const OwnerGuard guard(this);
  _saving = true;
  _error.reset();
  notifyUnlessDisposed();
  const QString projectId = _library.projectId();
  std::exception_ptr failure;
  // The version is read just before the write, so the write never rests on
  // a version another editor has since replaced.
  auto current = co_await awaitFor(guard, _api.projectSettings.get(projectId));
  if (!current) co_return;
  if (!current->ok()) {
    failure = current->error();
  } else if (!_disposed && canEdit() && online()) {
    // Reached only if the rights, the connection and the controller still held after the read;
    // otherwise nothing is written. The patch holds just the changed key.
    Json settings = Json::object();
    settings[key.toStdString()] = std::move(value);
    const qint64 version = current->value().version;
    auto written = co_await awaitFor(guard, _api.projectSettings.patch(projectId, version, settings));
    if (!written) co_return;
    if (written->ok()) {
      adopt(written->value());
    } else if (isConflict(written->error())) {
      // The other editor's values are read and adopted so that the dialog can show them; the
      // refused value is not sent again. If this read fails too, the conflict is still what is
      // reported.
      auto again = co_await awaitFor(guard, _api.projectSettings.get(projectId));
      if (!again) co_return;
      if (again->ok()) adopt(again->value());
      failure = std::make_exception_ptr(ApiException(kConflictMessage, 409));
    } else {
      failure = written->error();
    }
  }
  // Failures of the read and of the write meet here, so each is logged and shown once.
  if (failure) {
    logControllerError(failure);
    _error = apiErrorMessage(failure);
  }
  _saving = false;
  notifyUnlessDisposed();
}

void LibrarySettingsController::adopt(const ProjectSettingsState& state) {
  if (_disposed || !_session.project()) return;
  const Json settings =
      state.values.raw() && state.values.raw()->is_object() ? *state.values.raw() : Json::object();
  const ProjectSettingsWire adopted(state.values.raw());
  const bool childPapers = adopted.showChildPapers() != false;
  const bool allTags = !tagModeAny(adopted);
  // Must be worked out before setProject(), since matchAllTags() reads the session's record. With
  // no mode stored it gives true; an adopted OR makes allTags false, so the papers reload. After
  // setProject() the two would agree and the change would go unseen.
  const bool reload = _library.showChildPapers() != childPapers || matchAllTags() != allTags;
  _adopted = state;
  // A copy of the whole record, so that the fields other than the settings and their version stay.
  Json record = *_session.project()->raw();
  record["settings"] = settings;
  record["settings_version"] = state.version;
  _session.setProject(Project::fromJson(record));
  // The offline copy and the cached project list follow in the background.
  startDetached([](LocalStore& store, AppController& app, QString id, Json json) -> QCoro::Task<> {
    // id and json are parameters and so live in the coroutine's frame; captures would be gone with
    // the lambda, and this controller may be gone as well.
    try {
      co_await store.upsertRecord(QStringLiteral("project"), id, std::move(json));
      co_await app.loadCachedLibrary();
    } catch (...) {
      // No caller waits for this task, so the log is where its failure ends up.
      logControllerError(std::current_exception());
    }
  }(_app.store(), _app, _library.projectId(), record));
  if (reload && !_disposed) startDetached(_library.loadPapers());
  notifyUnlessDisposed();
}

}  // namespace quorvel

#include "moc_library_settings_controller.cpp"
