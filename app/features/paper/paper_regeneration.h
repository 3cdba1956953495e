#pragma once

// A new English summary of one paper, written with one of the project's
// summary presets at the project's depth. Before it is asked for, the price
// of that depth and the project settings (presets, default, depth) are
// loaded together; the request checks the connection, the right to spend,
// the price and an own balance again, and tells its outcome in a toast.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

#include "data/async/shared_run.h"
#include "models/change_notifier.h"
#include "models/project_settings.h"

namespace quorvel {

class AppController;
class AppHost;
class LibraryController;
class PaperDetailController;
class ProjectSession;
class QuorvelApi;

// "Regenerating this summary needs 1250 credits and there are 3 available."
QString regenerateShortfallText(qint64 cost, qint64 balance);
// The catalogue action of a summary depth: "paper.summarize_brief",
// "paper.summarize" or "paper.summarize_deep"; none for a depth it does not
// know, which is then neither priced nor sent.
std::optional<QString> regenerateAction(const QString& depth);

// The regenerations of a project's papers under way, one per paper, whichever
// pane started it; a session feature.
class PaperRegenerationRuns : public QObject {
  Q_OBJECT
 public:
  static PaperRegenerationRuns& of(ProjectSession& session);
  // The run of the paper in flight, if any.
  [[nodiscard]] std::optional<SharedRun<bool>> running(qint64 paperId) const;
  // Claims the paper for a new run; none while another holds it.
  std::optional<SharedRun<bool>> claim(qint64 paperId);
  // Ends the paper's run with whether the service took it.
  void finish(qint64 paperId, bool started);

 private:
  QHash<qint64, SharedRun<bool>> _runs;
};

class PaperRegeneration : public ChangeNotifier {
  Q_OBJECT
 public:
  PaperRegeneration(QuorvelApi& api, AppController& app, AppHost& host, LibraryController& library,
                    ProjectSession& session, PaperDetailController& paper, QObject* parent = nullptr);

  // Online: loads the price catalogue (forced with `refresh`) and the
  // project settings together and answers whether the quote is ready;
  // offline answers false. Calls while one runs share it.
  QCoro::Task<bool> loadQuote(bool refresh = false);
  // One regeneration per paper at a time: a call while one runs, from this
  // pane or another, waits for it and answers false (it started nothing);
  // true only when the service took this call's request.
  QCoro::Task<bool> regenerate(SummaryPreset preset);

  // The settings loaded without error and the catalogue prices the depth.
  [[nodiscard]] bool quoteReady() const;
  [[nodiscard]] bool settingsShown() const { return _settings && !_settingsLoading && !_settingsError; }
  [[nodiscard]] QList<SummaryPreset> presets() const;
  [[nodiscard]] SummaryPreset defaultPreset() const;
  // "brief", "standard" or "deep".
  [[nodiscard]] QString depth() const;
  // 0 until the quote is ready.
  [[nodiscard]] qint64 cost() const;
  // This paper's regeneration is under way (from any pane).
  [[nodiscard]] bool running() const;
  // The user's own balance; none when another pays or it is unknown.
  [[nodiscard]] std::optional<qint64> ownBalance() const;
  [[nodiscard]] bool online() const;
  [[nodiscard]] bool maySpend() const;
  [[nodiscard]] std::optional<QString> payerName() const;

 private:
  QCoro::Task<> runQuote(SharedRun<bool> run, bool refresh);
  QCoro::Task<bool> send(SummaryPreset preset);
  void error(const QString& text);

  QuorvelApi& _api;
  AppController& _app;
  AppHost& _host;
  LibraryController& _library;
  ProjectSession& _session;
  PaperDetailController& _paper;
  std::optional<ProjectSettingsState> _settings;
  bool _settingsLoading = false;
  std::exception_ptr _settingsError;
  std::optional<SharedRun<bool>> _quote;
};

}  // namespace quorvel
