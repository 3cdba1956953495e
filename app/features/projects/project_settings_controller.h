#pragma once

// One open project's record and shared settings, and every write of the
// project settings area. Settings writes (keys, visibility, the credit cap,
// summary presets) run one after another on one queue: each reads the
// settings version when it starts, so it carries the version the write before
// it came back with, and a stale version (409) is read again and the write
// repeated once. The name, the brief and the archive flag run on a second,
// independent queue. Keywords, deletion and the ownership offer are sent at
// once. The state changes only with the service's answers.
//
// A write the user is not allowed to make fails with the access-changed
// refusal (403) instead of completing, so no caller reports a refused change
// as done. One per project session, made on first use and disposed with it.
//
// With a kept copy, every answer of a load is kept on this computer; offline
// (or when the service gives no answer) the settings are shown from that
// copy, read-only, and read again from the service once it is reachable.

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "models/change_notifier.h"
#include "models/credit_catalogue.h"
#include "models/json.h"
#include "models/project.h"
#include "models/project_settings.h"

namespace quorvel {

class Clock;
class KeptProjectSettings;
class QuorvelApi;
class SessionHost;
class SettingsTextDrafts;
class TimerHandle;

// One change of the project's summary presets. A preset write carries only
// its change and applies it to the presets as the service holds them when the
// write starts (and again after a version conflict), so two changes made one
// after another, or by two members, never overwrite each other.
struct SummaryPresetChange {
  enum class Kind { save, remove, makeDefault };
  Kind kind = Kind::save;
  // The preset saved (added at the end when its id is new, else replaced in
  // place); for remove and makeDefault only its id counts.
  SummaryPreset preset;

  static SummaryPresetChange save(SummaryPreset preset) { return {Kind::save, std::move(preset)}; }
  static SummaryPresetChange remove(QString id) {
    return {Kind::remove, SummaryPreset{std::move(id), {}, {}}};
  }
  static SummaryPresetChange makeDefault(QString id) {
    return {Kind::makeDefault, SummaryPreset{std::move(id), {}, {}}};
  }

  // The settings patch that makes this change over `values`: the whole list
  // of the project's own presets, and "summaryPreset" when the default moves
  // (a removed default falls back to the built-in preset).
  [[nodiscard]] Json patchOver(const ProjectSettingsValues& values) const;
};

class ProjectSettingsController : public ChangeNotifier {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds savedNoticeDelay{1600};

  // `onProject` receives every project record a project-field write returns.
  // `textDrafts` keeps what is typed into the settings' text fields on this
  // computer (none keeps nothing).
  // `kept` and `host` (whose online flag is followed) come together or not
  // at all.
  struct Offline {
    std::shared_ptr<KeptProjectSettings> kept;
    SessionHost* host;
  };

  ProjectSettingsController(QuorvelApi& api, std::function<void(const Project&)> onProject, QString projectId,
                            std::shared_ptr<SettingsTextDrafts> textDrafts = nullptr, Offline offline = {},
                            QObject* parent = nullptr);
  ~ProjectSettingsController() override;

  // The project and its settings, read together, then the price catalogue
  // in the background. Never fails: a failure is logged and kept in error().
  QCoro::Task<> load();
  // load() unless the settings are loaded or a load runs.
  QCoro::Task<> loadIfNeeded();

  // Settings writes; each result ends when its own write has ended and fails
  // with its error.
  QCoro::Task<> patchSettings(Json settings);
  QCoro::Task<> patchSettingsKey(QString key, Json value);
  QCoro::Task<> setCreditCap(qint64 cap);
  QCoro::Task<> setVisibility(QString value);
  QCoro::Task<> changeSummaryPresets(SummaryPresetChange change);
  QCoro::Task<> chooseSummaryPreset(QString id) {
    return changeSummaryPresets(SummaryPresetChange::makeDefault(std::move(id)));
  }

  // Project-field writes; an unchanged value is skipped and succeeds.
  QCoro::Task<> saveName(QString text);
  QCoro::Task<> saveBrief(QString text);
  QCoro::Task<> setArchived(bool archived);

  // Adds the keyword `text` holds, trimmed; once the service took it, the
  // text kept by keepNewKeyword goes.
  QCoro::Task<> addKeyword(QString text);
  // A keyword typed but not added yet is kept on this computer as it is
  // typed, so a kill or a refused add costs nothing; the next open finds it.
  void keepNewKeyword(const QString& text);
  QCoro::Task<std::optional<QString>> keptNewKeyword();
  QCoro::Task<> removeKeyword(ProjectKeyword keyword);
  QCoro::Task<> deleteProject();
  QCoro::Task<> transferOwnership(QString userId);
  QCoro::Task<QList<Json>> membersForTransfer();

  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] const std::shared_ptr<SettingsTextDrafts>& textDrafts() const { return _textDrafts; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<Project>& project() const { return _project; }
  [[nodiscard]] const std::optional<ProjectSettingsState>& state() const { return _state; }
  [[nodiscard]] const std::optional<ProjectSettingsState>& settings() const { return _state; }
  [[nodiscard]] const std::optional<CreditCatalogue>& catalogue() const { return _catalogue; }
  [[nodiscard]] int pendingWrites() const { return _pendingWrites; }
  // The loaded citation style ("apa" when the settings hold none), or none
  // while nothing is loaded.
  [[nodiscard]] std::optional<QString> citationStyle() const;

  // Shown from the copy kept on this computer, or offline: nothing can be
  // written.
  [[nodiscard]] bool fromKeptCopy() const { return _fromKeptCopy; }
  [[nodiscard]] bool offline() const { return offlineNow() || _fromKeptCopy; }
  // Editing is allowed and the service is reachable.
  [[nodiscard]] bool canEdit() const;
  // The user may edit the project's texts; offline they are kept on this
  // computer as they are typed and saved once the service is reachable.
  [[nodiscard]] bool canEditTexts() const;
  [[nodiscard]] bool canDelete() const;
  [[nodiscard]] bool canArchive() const;
  [[nodiscard]] bool canTransfer() const;

  void dispose();

 private:
  using SendStep = std::function<QCoro::Task<ProjectSettingsState>(const ProjectSettingsState& current)>;
  using ProjectSend = std::function<QCoro::Task<Json>()>;

  QCoro::Task<> write(SendStep send);
  QCoro::Task<> updateProject(std::function<bool()> allowed, std::function<bool()> changed, ProjectSend send);
  // Notes a failed write whose answer never came, so the next return of the
  // service reads the project again.
  void noteUnconfirmed(const std::exception_ptr& failure);
  QCoro::Task<> loadCatalogue();
  // Shows the kept copy; false when there is none.
  QCoro::Task<bool> showKeptCopy();
  void hostChanged();
  [[nodiscard]] bool offlineNow() const;
  [[nodiscard]] bool writable() const;
  [[nodiscard]] std::exception_ptr refusal() const;
  void markSaved();
  void notify();
  void settle();

  QuorvelApi& _api;
  Clock& _clock;
  std::function<void(const Project&)> _onProject;
  QString _projectId;
  std::shared_ptr<SettingsTextDrafts> _textDrafts;
  Offline _offline;
  bool _fromKeptCopy = false;
  bool _wasOnline = true;
  // The last load found the service unreachable; it is read again when the
  // service is back.
  bool _unreachable = false;
  // A write timed out after it went out whole: the service may have carried it
  // out, so what this shows is read again when the service is back.
  bool _unconfirmedWrite = false;
  bool _loading = false;
  std::optional<QString> _error;
  std::optional<Project> _project;
  std::optional<ProjectSettingsState> _state;
  std::optional<CreditCatalogue> _catalogue;
  std::unique_ptr<TimerHandle> _savedTimer;
  int _pendingWrites = 0;
  bool _disposed = false;
  // The ends of the two write chains; each write waits for the one before.
  SharedRun<> _settingsTail;
  SharedRun<> _projectTail;
};

// The refusal of a write the user may no longer make.
std::exception_ptr projectAccessChanged();

}  // namespace quorvel
