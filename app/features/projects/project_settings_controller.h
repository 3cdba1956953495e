#pragma once

// The shared settings of one open project as the chrome reads and changes
// them: loaded on demand (one load at a time), and written key by key
// through a queue, so each write carries the version the previous one came
// back with and a later change never overtakes an earlier one. One per
// project session, made on first use and disposed with the session.

#include <QString>

#include <QCoroTask>

#include <optional>

#include "data/async/shared_run.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/project_settings.h"

namespace quorvel {

class QuorvelApi;

class ProjectSettingsController : public ChangeNotifier {
  Q_OBJECT
 public:
  ProjectSettingsController(QuorvelApi& api, QString projectId, QObject* parent = nullptr);

  // Loads unless settings are loaded or a load runs; never fails (a failed
  // load leaves nothing loaded, so the next call tries again).
  QCoro::Task<> loadIfNeeded();
  // Writes one settings key after every earlier write; the key is changed in
  // memory at once and restored when the write fails, which is rethrown.
  QCoro::Task<> patchSettingsKey(QString key, Json value);

  [[nodiscard]] const std::optional<ProjectSettingsState>& settings() const { return _settings; }
  [[nodiscard]] bool loading() const { return _load.has_value(); }
  // The loaded citation style ("apa" when the settings hold none), or none
  // while nothing is loaded.
  [[nodiscard]] std::optional<QString> citationStyle() const;
  void dispose() { _disposed = true; }

 private:
  QCoro::Task<> load(SharedRun<> run);
  void apply(const QString& key, const Json& value);

  QuorvelApi& _api;
  QString _projectId;
  std::optional<ProjectSettingsState> _settings;
  std::optional<SharedRun<>> _load;
  // The write now running; later writes wait for it in order.
  std::optional<SharedRun<>> _write;
  bool _disposed = false;
};

}  // namespace quorvel
