#pragma once

// The three shared library settings of a project (subfolder papers in a
// folder view, all-or-any tag matching, summaries on upload), read and
// written with the settings version. Every write reads the version just
// before it; a write that meets a newer version reloads the settings and
// asks the user to make the change again. What the service answers becomes
// the open project's record, the offline copy and, when the list depends on
// it, a reload of the first page.

#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/json.h"
#include "models/project_settings.h"

namespace quorvel {

class AppController;
class LibraryController;
class ProjectSession;
class QuorvelApi;

class LibrarySettingsController : public ChangeNotifier {
  Q_OBJECT

 public:
  static inline const QString kConflictMessage = QStringLiteral(
      "These settings were changed by someone else, so they have been reloaded. Make your change again.");

  LibrarySettingsController(QuorvelApi& api, AppController& app, ProjectSession& session,
                            LibraryController& library, QObject* parent = nullptr);

  // Never throw: a failure becomes error().
  QCoro::Task<> load();
  QCoro::Task<> save(QString key, Json value);
  void dispose();

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool saving() const { return _saving; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] bool disposed() const { return _disposed; }
  [[nodiscard]] bool hasProject() const;
  [[nodiscard]] bool archived() const;
  // Holds "project.edit" in a project that is not archived.
  [[nodiscard]] bool canEdit() const;
  [[nodiscard]] bool online() const;
  [[nodiscard]] bool enabled() const { return canEdit() && online() && !_loading && !_saving; }
  [[nodiscard]] bool loaded() const { return _adopted.has_value() || !online(); }
  [[nodiscard]] bool showChildPapers() const;
  [[nodiscard]] bool matchAllTags() const;
  [[nodiscard]] bool autoProcess() const;

 private:
  void adopt(const ProjectSettingsState& state);
  void notifyUnlessDisposed();

  QuorvelApi& _api;
  AppController& _app;
  ProjectSession& _session;
  LibraryController& _library;
  bool _loading = false;
  bool _saving = false;
  std::optional<QString> _error;
  bool _disposed = false;
  std::optional<ProjectSettingsState> _adopted;
};

}  // namespace quorvel
