#pragma once

// A project's record and its shared settings as this computer last read them
// from the service, kept in the encrypted store, so the settings page opens
// offline from what was last seen instead of a failure.

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/project.h"
#include "models/project_settings.h"

namespace quorvel {

class LocalStore;

class KeptProjectSettings : public std::enable_shared_from_this<KeptProjectSettings> {
 public:
  struct Copy {
    Project project;
    ProjectSettingsState state;
  };

  static std::shared_ptr<KeptProjectSettings> of(LocalStore& store, QString projectId);

  // Replaces the kept copy with this answer of the service.
  void keep(const Project& project, const ProjectSettingsState& state);
  // The kept copy; none when nothing was kept or what was kept is unreadable.
  QCoro::Task<std::optional<Copy>> kept();

 private:
  KeptProjectSettings(LocalStore& store, QString projectId);

  LocalStore& _store;
  const QString _projectId;
};

}  // namespace quorvel
