/*
 * Keeps one JSON record per project id, made of the raw project and raw settings documents, and
 * rebuilds both through their own fromJson on request. keep() starts its write and returns without
 * waiting for it, while kept() is awaited by its caller.
 */
#include "features/projects/kept_project_settings.h"

#include "data/async/start_detached.h"
#include "data/store/local_store.h"
#include "models/json.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

const QString kKind = QStringLiteral("project_settings");

}  // namespace

std::shared_ptr<KeptProjectSettings> KeptProjectSettings::of(LocalStore& store, QString projectId) {
  return std::shared_ptr<KeptProjectSettings>(new KeptProjectSettings(store, std::move(projectId)));
}

KeptProjectSettings::KeptProjectSettings(LocalStore& store, QString projectId)
    : _store(store), _projectId(std::move(projectId)) {}

void KeptProjectSettings::keep(const Project& project, const ProjectSettingsState& state) {
  // Both raw documents are needed, because kept() refuses a record that lacks either half. With
  // one missing, the record from an earlier call stays as it was.
  if (!project.raw() || !state.raw) return;
  Json copy = Json::object();
  copy["project"] = *project.raw();
  copy["settings"] = *state.raw;
  RecordOptions options;
  // Goes with the project's other offline data when the project is dropped.
  options.projectId = _projectId;
  startDetached(_store.upsertRecord(kKind, _projectId, std::move(copy), options));
}

QCoro::Task<std::optional<KeptProjectSettings::Copy>> KeptProjectSettings::kept() {
  // Keeps the object, and with it _projectId, alive while the read is suspended, even if the
  // caller drops its own reference. This needs an object owned by a shared_ptr, which the private
  // constructor and of() ensure.
  const std::shared_ptr<KeptProjectSettings> self = shared_from_this();
  const JsonPtr record = co_await _store.record(kKind, _projectId);
  if (!record || !record->is_object()) co_return std::nullopt;
  const auto project = record->find("project");
  const auto settings = record->find("settings");
  if (project == record->end() || settings == record->end() || !project->is_object() ||
      !settings->is_object())
    co_return std::nullopt;
  // Both parts are built in one step, so a project that reads well beside settings that do not
  // never yields half a Copy.
  auto copy = readLogged([&] {
    return Copy{Project::fromJson(*project), ProjectSettingsState::fromJson(*settings)};
  });
  if (!copy) co_return std::nullopt;
  co_return std::move(*copy);
}

}  // namespace quorvel
