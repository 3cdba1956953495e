/*
 * Loads a project's record and settings, tells what the user may change now, and sends the
 * changes. load falls back on a kept copy when the service gives no answer; while that copy is
 * shown or the host is offline, writable is false and edits are refused. Settings patches go
 * through write and record changes through updateProject, each with its own queue, so that a write
 * builds on the answer to the one before it. Keyword changes, deletion and transfer do not queue.
 * Code that resumes after a wait checks its guard before it touches a member again.
 */
#include "features/projects/project_settings_controller.h"

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/clock.h"
#include "data/request_failure.h"
#include "features/projects/kept_project_settings.h"
#include "features/projects/project_permissions.h"
#include "features/projects/settings_text_drafts.h"
#include "services/local_error_log.h"
#include "state/session_host.h"

namespace quorvel {

// Carries 403, the HTTP status for a forbidden request, so callers can handle a refusal decided
// here like one from the service.
std::exception_ptr projectAccessChanged() {
  return std::make_exception_ptr(
      ApiException(QStringLiteral("Project access changed. This action is no longer allowed."), 403));
}

namespace {

// Has no status, unlike the refusal above: no service answered.
std::exception_ptr offlineRefusal() {
  return std::make_exception_ptr(
      ApiException(QStringLiteral("You are offline. This change can be made once Quorvel is reachable.")));
}

std::exception_ptr notLoaded() {
  return std::make_exception_ptr(ApiException(QStringLiteral("The project’s settings have not loaded yet.")));
}

// The patch carries the list whole, so one changed preset still sends all of them.
Json presetList(const QList<SummaryPreset>& presets) {
  Json list = Json::array();
  for (const SummaryPreset& preset : presets) list.push_back(preset.toJson());
  return list;
}

}  // namespace

// Builds the patch from the values passed in and not from those the user saw. changeSummaryPresets
// calls it for each send, so a repeat after a conflict merges the change into the other member's
// list.
Json SummaryPresetChange::patchOver(const ProjectSettingsValues& values) const {
  QList<SummaryPreset> presets = values.summaryPresets();
  Json patch = Json::object();
  switch (kind) {
    case Kind::save: {
      auto it = std::find_if(presets.begin(), presets.end(),
                             [this](const SummaryPreset& kept) { return kept.id == preset.id; });
      // A preset another member removed meanwhile comes back with this edit.
      if (it == presets.end()) {
        presets.push_back(preset);
      } else {
        *it = preset;
      }
      patch["summaryPresets"] = presetList(presets);
      break;
    }
    case Kind::remove: {
      // With presets a and b, b being the default, removing b sends the list [a] and "builtin" as
      // the default; removing a sends just the list [b]. Otherwise the default would name a preset
      // that no longer exists.
      const bool wasDefault = values.defaultSummaryPreset().id == preset.id;
      presets.removeIf([this](const SummaryPreset& kept) { return kept.id == preset.id; });
      patch["summaryPresets"] = presetList(presets);
      if (wasDefault) patch["summaryPreset"] = "builtin";
      break;
    }
    case Kind::makeDefault:
      patch["summaryPreset"] = preset.id.toStdString();
      break;
  }
  return patch;
}

ProjectSettingsController::ProjectSettingsController(QuorvelApi& api,
                                                     std::function<void(const Project&)> onProject,
                                                     QString projectId,
                                                     std::shared_ptr<SettingsTextDrafts> textDrafts,
                                                     Offline offline, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _clock(api.client.clock()),
      _onProject(std::move(onProject)),
      _projectId(std::move(projectId)),
      _textDrafts(std::move(textDrafts)),
      _offline(std::move(offline)) {
  // Each queue starts with a finished tail, or the first write would wait for a run that nobody
  // ends.
  _settingsTail.finish();
  _projectTail.finish();
  if (_offline.host) {
    _wasOnline = _offline.host->isOnline();
    connect(_offline.host, &ChangeNotifier::changed, this, &ProjectSettingsController::hostChanged);
  }
}

// Without a host the controller counts as online.
bool ProjectSettingsController::offlineNow() const { return _offline.host && !_offline.host->isOnline(); }

// The host's notice can be about anything, so only a real flip of the connection goes further.
void ProjectSettingsController::hostChanged() {
  const bool online = !offlineNow();
  if (online == _wasOnline) return;
  _wasOnline = online;
  if (_disposed) return;
  // What could be written changes with the connection.
  notify();
  // Back online: the kept copy, the failure to reach the service, or a write
  // left without an answer (and perhaps carried out meanwhile) gives way to
  // the service's answer.
  if (online && (_fromKeptCopy || _unreachable || _unconfirmedWrite) && !_loading) {
    _unconfirmedWrite = false;
    startDetached(load());
  }
}

// The flag makes hostChanged load again once the connection is back, as the service may have
// carried out a write whose answer never came.
void ProjectSettingsController::noteUnconfirmed(const std::exception_ptr& failure) {
  if (writeMayHaveLanded(failure)) _unconfirmedWrite = true;
}

// A kept copy counts as offline even when the connection is back, until a load brings the
// service's answer.
std::exception_ptr ProjectSettingsController::refusal() const {
  return offlineNow() || _fromKeptCopy ? offlineRefusal() : projectAccessChanged();
}

ProjectSettingsController::~ProjectSettingsController() = default;

// No value before the first load; after it, settings without a style read as "apa".
std::optional<QString> ProjectSettingsController::citationStyle() const {
  if (!_state) return std::nullopt;
  const QString style = _state->values.citationStyle();
  return style.isEmpty() ? QStringLiteral("apa") : style;
}

bool ProjectSettingsController::writable() const { return !_fromKeptCopy && !offlineNow(); }

// Leaves the connection out, so texts can count as editable offline while canEdit still refuses to
// save them. The archive needs its own test because projectCan refuses just the "library." actions
// there.
bool ProjectSettingsController::canEditTexts() const {
  return _project && projectCan(*_project, QStringLiteral("project.edit")) && !_project->isArchived();
}

bool ProjectSettingsController::canEdit() const { return canEditTexts() && writable(); }

bool ProjectSettingsController::canDelete() const {
  return writable() && _project && _project->can(QStringLiteral("project.delete"));
}

// Has no test for an archived project, since setArchived(false) must pass here as well.
bool ProjectSettingsController::canArchive() const {
  return writable() && _project && _project->can(QStringLiteral("project.archive"));
}

// Asks for the owner's role itself and not for a listed permission.
bool ProjectSettingsController::canTransfer() const {
  return !_disposed && writable() && _project && _project->role() == u"owner" && !_project->isArchived();
}

void ProjectSettingsController::notify() {
  if (!_disposed) notifyListeners();
}

// After this notify stays silent, and the late notice of a recent save goes with its timer.
void ProjectSettingsController::dispose() {
  _disposed = true;
  _savedTimer.reset();
}

// A kept copy fills _state too and so counts as loaded here; replacing it is up to hostChanged or
// a direct load.
QCoro::Task<> ProjectSettingsController::loadIfNeeded() {
  if (_state || _loading || _disposed) co_return;
  co_await load();
}

QCoro::Task<> ProjectSettingsController::load() {
  const OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  notify();
  if (offlineNow()) {
    // Set before anything is read, so that hostChanged loads again when the connection returns,
    // whether or not a copy was found.
    _unreachable = true;
    const bool shown = co_await showKeptCopy();
    if (!guard) co_return;
    if (!shown)
      _error = QStringLiteral(
          "You are offline, and this project's settings have not been opened on this computer yet. They "
          "open once Quorvel is reachable.");
    _loading = false;
    notify();
    co_return;
  }
  // Both requests run at once; the answer counts only when both arrived.
  auto projectTask = capture(_api.projects.get(_projectId));
  auto stateTask = capture(_api.projectSettings.get(_projectId));
  Outcome<Project> project = co_await std::move(projectTask);
  Outcome<ProjectSettingsState> state = co_await std::move(stateTask);
  if (!guard) co_return;
  // When both requests failed, the project's failure is the one reported.
  const std::exception_ptr failure = !project ? project.error() : state.error();
  if (failure) {
    logControllerError(failure);
    // A failure the service did answer, such as a 403, never brings in the kept copy: its message
    // is shown, and what was loaded before stays.
    _unreachable = failureIsUnanswered(failure);
    // No answer at all: the copy this computer kept stands in.
    bool shown = false;
    if (_unreachable) {
      shown = co_await showKeptCopy();
      if (!guard) co_return;
    }
    if (!shown) _error = apiErrorMessage(failure);
  } else {
    _project = std::move(project).value();
    _state = std::move(state).value();
    _fromKeptCopy = false;
    _unreachable = false;
    // Kept only when both answers arrived, so the copy pairs a record and settings from the same
    // load.
    if (_offline.kept) _offline.kept->keep(*_project, *_state);
    // Detached, so the settings show without waiting for the catalogue, whose failure is just
    // logged.
    startDetached(loadCatalogue());
  }
  _loading = false;
  notify();
}

// Tells whether there is something to show. It neither notifies nor ends the loading state; load
// does both afterwards.
QCoro::Task<bool> ProjectSettingsController::showKeptCopy() {
  if (!_offline.kept) co_return false;
  const OwnerGuard guard(this);
  // A share of its own keeps the store alive during the read, even if the controller goes.
  const std::shared_ptr<KeptProjectSettings> kept = _offline.kept;
  std::optional<KeptProjectSettings::Copy> copy = co_await kept->kept();
  if (!guard || !copy) co_return false;
  // The service's own answer, read earlier in this run, is newer.
  if (_state && !_fromKeptCopy) co_return true;
  _project = std::move(copy->project);
  _state = std::move(copy->state);
  _fromKeptCopy = true;
  co_return true;
}

QCoro::Task<> ProjectSettingsController::loadCatalogue() {
  const OwnerGuard guard(this);
  auto answer = co_await awaitFor(guard, _api.credits.catalogue());
  if (!answer || _disposed) co_return;
  if (!answer->ok()) {
    logControllerError(answer->error());
    co_return;
  }
  const Json& body = answer->value();
  if (auto read = readLogged([&] { return CreditCatalogue::fromJson(body); })) _catalogue = std::move(*read);
  notify();
}

// Notifies twice: now, and again after savedNoticeDelay, when a view can take its saved mark away.
void ProjectSettingsController::markSaved() {
  if (_disposed) return;
  notify();
  // A burst of saves gives one late notice, after the last of them.
  _savedTimer = _clock.singleShot(savedNoticeDelay, [this] { notify(); });
}

// Balances the ++_pendingWrites of a write. Paths whose guard failed skip it, since the count
// belongs to the controller.
void ProjectSettingsController::settle() {
  --_pendingWrites;
  notify();
}

// Waits for its turn, sends the change over the state as it is then, and repeats once after a
// conflict. If the write ahead brings back version 5, this one sends 5 and not the version known
// when the user clicked. The exception reaches the caller only after the queue has moved on.
QCoro::Task<> ProjectSettingsController::write(SendStep send) {
  if (!_state) std::rethrow_exception(notLoaded());
  if (!canEdit()) std::rethrow_exception(refusal());
  const OwnerGuard guard(this);
  ++_pendingWrites;
  notify();
  // Join the end of the queue; a failed write before this one ends its run
  // all the same, so it never blocks this one.
  const SharedRun<> before = std::exchange(_settingsTail, SharedRun<>());
  // A handle of its own: by the time this write ends, _settingsTail may already belong to a later
  // one.
  SharedRun<> mine = _settingsTail;
  co_await before.result();
  // The run is finished on the early exits too, or the writes queued behind it would never resume.
  if (!guard) {
    mine.finish();
    co_return;
  }
  // The version (and, for a preset change, the list) as of now, after every
  // earlier write's answer.
  const ProjectSettingsState current = *_state;
  auto first = co_await awaitFor(guard, send(current));
  if (!first) {
    mine.finish();
    co_return;
  }
  std::exception_ptr failure;
  if (first->ok()) {
    _state = std::move(*first).value();
  } else {
    logControllerError(first->error());
    failure = first->error();
    // 409 is the HTTP status for a conflict. A second 409 is not tried again but goes to the
    // caller.
    if (failureStatus(failure) == 409) {
      // Someone else wrote meanwhile: read the version once and repeat once.
      auto fresh = co_await awaitFor(guard, _api.projectSettings.get(_projectId));
      if (!fresh) {
        mine.finish();
        co_return;
      }
      if (fresh->ok()) {
        // The fresh state serves only as the base of the repeat; _state changes when the repeat
        // succeeds.
        auto second = co_await awaitFor(guard, send(fresh->value()));
        if (!second) {
          mine.finish();
          co_return;
        }
        if (second->ok()) {
          _state = std::move(*second).value();
          failure = nullptr;
        } else {
          failure = second->error();
        }
      } else {
        failure = fresh->error();
      }
    }
  }
  if (!failure) markSaved();
  settle();
  // By now _state holds this write's answer, which the next write reads. It has to come before the
  // rethrow, which would skip it.
  mine.finish();
  if (failure) std::rethrow_exception(failure);
}

// The closure captures the facade and a copy of the id, not the controller, and write may call it
// twice.
QCoro::Task<> ProjectSettingsController::patchSettings(Json settings) {
  QuorvelApi& api = _api;
  const QString id = _projectId;
  return write([&api, id, settings](const ProjectSettingsState& current) {
    return api.projectSettings.patch(id, current.version, settings);
  });
}

QCoro::Task<> ProjectSettingsController::patchSettingsKey(QString key, Json value) {
  Json settings = Json::object();
  settings[key.toStdString()] = std::move(value);
  return patchSettings(std::move(settings));
}

QCoro::Task<> ProjectSettingsController::setCreditCap(qint64 cap) {
  QuorvelApi& api = _api;
  const QString id = _projectId;
  return write([&api, id, cap](const ProjectSettingsState& current) {
    return api.projectSettings.patch(id, current.version, std::nullopt, cap);
  });
}

// Sends no version but still queues in write, so the state it brings back is in place before the
// next patch reads its version.
QCoro::Task<> ProjectSettingsController::setVisibility(QString value) {
  QuorvelApi& api = _api;
  const QString id = _projectId;
  return write([&api, id, value](const ProjectSettingsState&) {
    return api.projectSettings.setVisibility(id, value);
  });
}

QCoro::Task<> ProjectSettingsController::changeSummaryPresets(SummaryPresetChange change) {
  QuorvelApi& api = _api;
  const QString id = _projectId;
  return write([&api, id, change](const ProjectSettingsState& current) {
    return api.projectSettings.patch(id, current.version, change.patchOver(current.values));
  });
}

// The record's counterpart of write. `allowed` is asked before queueing and again when the turn
// comes, as an earlier write may have archived the project. `changed` is asked only then: of two
// queued saves of the same new name, the second finds it already stored and sends nothing.
QCoro::Task<> ProjectSettingsController::updateProject(std::function<bool()> allowed,
                                                       std::function<bool()> changed, ProjectSend send) {
  if (!_project) std::rethrow_exception(notLoaded());
  if (!allowed()) std::rethrow_exception(refusal());
  const OwnerGuard guard(this);
  ++_pendingWrites;
  notify();
  const SharedRun<> before = std::exchange(_projectTail, SharedRun<>());
  SharedRun<> mine = _projectTail;
  co_await before.result();
  if (!guard) {
    mine.finish();
    co_return;
  }
  std::exception_ptr failure;
  if (changed()) {
    if (!allowed()) {
      failure = refusal();
    } else {
      auto answer = co_await awaitFor(guard, send());
      if (!answer) {
        mine.finish();
        co_return;
      }
      if (answer->ok()) {
        _project = Project::fromJson(answer->value());
        // Passes the new record to the owner's callback, so the name or archive state shown
        // elsewhere can follow.
        if (_onProject) _onProject(*_project);
        markSaved();
      } else {
        failure = answer->error();
        noteUnconfirmed(failure);
      }
    }
  }
  settle();
  mine.finish();
  if (failure) std::rethrow_exception(failure);
}

// A blank or unchanged name ends quietly, without a request or an error.
QCoro::Task<> ProjectSettingsController::saveName(QString text) {
  const QString name = text.trimmed();
  QuorvelApi& api = _api;
  const QString id = _projectId;
  return updateProject([this] { return canEdit(); },
                       [this, name] { return !name.isEmpty() && _project && name != _project->name(); },
                       [&api, id, name] { return api.projectSettings.updateProject(id, name); });
}

// Unlike the name, the brief may be empty: clearing a filled one is a change and is sent.
QCoro::Task<> ProjectSettingsController::saveBrief(QString text) {
  const QString brief = text.trimmed();
  QuorvelApi& api = _api;
  const QString id = _projectId;
  return updateProject(
      [this] { return canEdit(); }, [this, brief] { return _project && brief != _project->description(); },
      [&api, id, brief] { return api.projectSettings.updateProject(id, std::nullopt, brief); });
}

QCoro::Task<> ProjectSettingsController::setArchived(bool archived) {
  QuorvelApi& api = _api;
  const QString id = _projectId;
  return updateProject([this] { return canArchive(); },
                       [this, archived] { return _project && _project->isArchived() != archived; },
                       [&api, id, archived] {
                         return api.projectSettings.updateProject(id, std::nullopt, std::nullopt, archived);
                       });
}

namespace {

// The key of the unsent keyword's draft; keeping, reading and clearing it must use the same one.
const QString kNewKeywordField = QStringLiteral("new_keyword");

}  // namespace

void ProjectSettingsController::keepNewKeyword(const QString& text) {
  if (_textDrafts) _textDrafts->keep(kNewKeywordField, text);
}

// A draft of nothing but spaces comes back as none.
QCoro::Task<std::optional<QString>> ProjectSettingsController::keptNewKeyword() {
  if (!_textDrafts) co_return std::nullopt;
  // Holds the drafts through the wait, after which no member is read.
  const std::shared_ptr<SettingsTextDrafts> drafts = _textDrafts;
  std::optional<QString> kept = co_await drafts->kept(kNewKeywordField);
  if (kept && kept->trimmed().isEmpty()) kept.reset();
  co_return kept;
}

// Blank text returns before any check, so it raises no error even when nothing has loaded.
QCoro::Task<> ProjectSettingsController::addKeyword(QString text) {
  const QString keyword = text.trimmed();
  if (keyword.isEmpty()) co_return;
  const std::shared_ptr<SettingsTextDrafts> drafts = _textDrafts;
  if (!_state) std::rethrow_exception(notLoaded());
  if (!canEdit()) std::rethrow_exception(refusal());
  const OwnerGuard guard(this);
  ++_pendingWrites;
  notify();
  auto answer = co_await awaitFor(guard, _api.projectSettings.addKeyword(_projectId, keyword));
  if (!answer) co_return;
  // Copies _state as it is after the wait, so a settings change that landed meanwhile is not lost.
  if (answer->ok() && _state) {
    ProjectSettingsState next = *_state;
    next.keywords.push_back(answer->value());
    _state = std::move(next);
    markSaved();
  }
  // Gets the text as typed, not the trimmed keyword, because keepNewKeyword stored it that way.
  if (answer->ok() && drafts) drafts->sent(kNewKeywordField, text);
  settle();
  answer->rethrowIfFailed();
}

QCoro::Task<> ProjectSettingsController::removeKeyword(ProjectKeyword keyword) {
  if (!_state) std::rethrow_exception(notLoaded());
  if (!canEdit()) std::rethrow_exception(refusal());
  const OwnerGuard guard(this);
  ++_pendingWrites;
  notify();
  auto answer = co_await awaitFor(guard, _api.projectSettings.removeKeyword(_projectId, keyword.id));
  if (!answer) co_return;
  if (answer->ok() && _state) {
    ProjectSettingsState next = *_state;
    // Matches by id, so the keyword goes even if its other fields differ from the caller's copy.
    next.keywords.removeIf([&keyword](const ProjectKeyword& kept) { return kept.id == keyword.id; });
    _state = std::move(next);
    markSaved();
  }
  settle();
  answer->rethrowIfFailed();
}

// Needs the project record but not the settings, so it works where _state is still empty.
QCoro::Task<> ProjectSettingsController::deleteProject() {
  if (!canDelete()) std::rethrow_exception(refusal());
  const OwnerGuard guard(this);
  ++_pendingWrites;
  notify();
  auto answer = co_await awaitFor(guard, _api.projectSettings.deleteProject(_projectId));
  if (!answer) co_return;
  // Settled before the rethrow, or a failed deletion would leave the controller counting a pending
  // write.
  settle();
  noteUnconfirmed(answer->error());
  answer->rethrowIfFailed();
}

// Changes neither _project nor _state itself; the caller learns the result from the task.
QCoro::Task<> ProjectSettingsController::transferOwnership(QString userId) {
  if (!canTransfer()) std::rethrow_exception(refusal());
  const OwnerGuard guard(this);
  ++_pendingWrites;
  notify();
  auto answer = co_await awaitFor(guard, _api.projectSettings.transferOwnership(_projectId, userId));
  if (!answer) co_return;
  settle();
  noteUnconfirmed(answer->error());
  answer->rethrowIfFailed();
}

// A plain read: no permission check, no pending count, and a failure goes straight to the caller.
QCoro::Task<QList<Json>> ProjectSettingsController::membersForTransfer() {
  co_return co_await _api.projectSettings.membersForTransfer(_projectId);
}

}  // namespace quorvel

#include "moc_project_settings_controller.cpp"
