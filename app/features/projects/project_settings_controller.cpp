#include "features/projects/project_settings_controller.h"

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"

namespace quorvel {

ProjectSettingsController::ProjectSettingsController(QuorvelApi& api, QString projectId, QObject* parent)
    : ChangeNotifier(parent), _api(api), _projectId(std::move(projectId)) {}

std::optional<QString> ProjectSettingsController::citationStyle() const {
  if (!_settings) return std::nullopt;
  const QString style = _settings->values.citationStyle();
  return style.isEmpty() ? QStringLiteral("apa") : style;
}

QCoro::Task<> ProjectSettingsController::loadIfNeeded() {
  if (_settings || _load || _disposed) co_return;
  SharedRun<> run;
  _load = run;
  notifyListeners();
  co_await load(run);
}

QCoro::Task<> ProjectSettingsController::load(SharedRun<> run) {
  const OwnerGuard guard(this);
  const auto answer = co_await awaitFor(guard, _api.projectSettings.get(_projectId));
  if (answer) {
    _load.reset();
    if (!_disposed && answer->ok()) _settings = answer->value();
    notifyListeners();
  }
  run.finish();
}

void ProjectSettingsController::apply(const QString& key, const Json& value) {
  Json object = _settings->values.raw() && _settings->values.raw()->is_object() ? *_settings->values.raw()
                                                                                : Json::object();
  object[key.toStdString()] = value;
  _settings->values = ProjectSettingsValues::fromJson(std::move(object));
}

QCoro::Task<> ProjectSettingsController::patchSettingsKey(QString key, Json value) {
  const OwnerGuard guard(this);
  // Wait, in order, for every write queued before this one.
  while (_write && !_write->finished()) {
    const SharedRun<> earlier = *_write;
    co_await earlier.result();
    if (!guard) co_return;
  }
  if (!_settings || _disposed) co_return;
  SharedRun<> mine;
  _write = mine;
  const Json before = _settings->values.raw() ? *_settings->values.raw() : Json::object();
  apply(key, value);
  notifyListeners();
  Json patch = Json::object();
  patch[key.toStdString()] = value;
  const qint64 version = _settings->version;
  const auto answer = co_await awaitFor(guard, _api.projectSettings.patch(_projectId, version, patch));
  // The next write starts only after this answer is applied, so it carries
  // the version this one came back with.
  if (!answer) {
    mine.finish();
    co_return;
  }
  if (answer->ok()) {
    _settings = answer->value();
    notifyListeners();
    mine.finish();
    co_return;
  }
  _settings->values = ProjectSettingsValues::fromJson(before);
  notifyListeners();
  mine.finish();
  std::rethrow_exception(answer->error());
}

}  // namespace quorvel

#include "moc_project_settings_controller.cpp"
