#pragma once

// The state behind importing a whole reference library into one project: the
// chosen bibliography (read and checked here, off the event loop), an
// optional ZIP of PDFs (only measured; the request streams it from its path),
// a collection folder and the processing choice; the service's preview of
// what the files would add; and the import run the service carries out,
// followed every 2.5 s while online until it ends.
//
// One per open project, kept by its session: the desktop shell makes it with
// every new session and restores it at once, so a run started before a
// restart is followed again without a dialog. The run id is the only thing
// kept on this computer (the local value runKey(project)). Dialogs attach
// while they are open; the last one to leave resets the inputs, and a run that
// ends with none attached is announced by a toast.

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/credit_catalogue.h"
#include "models/integrations.h"

namespace quorvel {

class AppController;
class AppHost;
class FolderNode;
class ProjectSession;
class QuorvelApi;

// One chosen file.
struct ImportSource {
  QString name;  // the base name
  QString path;  // as chosen
  qint64 size = 0;
  // The decoded bibliography; empty for the ZIP, which is never opened here.
  QString text;
};

enum class LibraryImportBusy { preview, start };

// What reading a chosen file found; made on a worker, so only values.
struct ImportFileRead {
  bool readable = false;
  qint64 size = 0;
  bool tooLarge = false;
  QString text;
};

// Measures the file and, when `readText` and it is within `limit`, reads it
// whole and decodes it: UTF-8 with malformed bytes replaced, a leading
// byte-order mark removed. Blocking: run it off the event loop.
ImportFileRead readImportFile(const QString& path, qint64 limit, bool readText);

class LibraryImportController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration pollInterval = std::chrono::milliseconds(2500);
  static constexpr qint64 maxBibliographyBytes = 8'388'608;
  static constexpr qint64 maxArchiveBytes = 50'331'648;

  // The local value that holds the followed run's id for `projectId`.
  static QString runKey(const QString& projectId);

  LibraryImportController(QuorvelApi& api, AppController& app, AppHost& host, ProjectSession& session);
  ~LibraryImportController() override;

  // ---- Life

  // The first call reads the remembered run and starts following it; every
  // later call joins that same restore.
  QCoro::Task<> restore();
  // A dialog opens: counts it, takes its folder (a different folder drops the
  // preview and the key), waits for the restore and refreshes a followed run.
  QCoro::Task<> attach(QString initialFolder);
  // A dialog closes. The last one to leave resets the inputs; a followed run
  // goes on.
  void detach();
  void dispose();

  // ---- Inputs

  // Never fail: a refusal or a read failure becomes error().
  QCoro::Task<> chooseReferences(QString path);
  QCoro::Task<> chooseArchive(QString path);
  void clearReferences();
  void clearArchive();
  void setFolder(const QString& text);
  void setProcess(bool on);
  // Fetches the price catalogue once, when online; a failure is only logged.
  QCoro::Task<> loadCatalogue();

  // ---- Actions; never fail

  QCoro::Task<> preview();
  QCoro::Task<> startImport();

  // ---- State

  [[nodiscard]] const std::optional<ImportSource>& references() const { return _references; }
  [[nodiscard]] const std::optional<ImportSource>& archive() const { return _archive; }
  [[nodiscard]] const QString& folder() const { return _folder; }
  [[nodiscard]] bool process() const { return _process; }
  [[nodiscard]] const std::optional<LibraryImportReport>& report() const { return _report; }
  [[nodiscard]] std::optional<LibraryImportBusy> busy() const { return _busy; }
  [[nodiscard]] const std::optional<QString>& runId() const { return _runId; }
  [[nodiscard]] const std::optional<LibraryImportRun>& run() const { return _run; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<CreditCatalogue>& catalogue() const { return _catalogue; }
  [[nodiscard]] const std::optional<QString>& idempotencyKey() const { return _idempotencyKey; }
  [[nodiscard]] int attachCount() const { return _attachCount; }
  [[nodiscard]] bool polling() const { return _pollTimer != nullptr && _pollTimer->isActive(); }
  [[nodiscard]] bool disposed() const { return _disposed; }

  [[nodiscard]] bool online() const;
  [[nodiscard]] bool uploadsOpen() const;
  [[nodiscard]] bool canPreview() const;
  [[nodiscard]] bool canStart() const;
  // The largest single PDF the service takes, in MB.
  [[nodiscard]] int maxPdfMb() const;
  // The processing cost of the matched PDFs, when it can be told.
  [[nodiscard]] std::optional<qint64> estimatedCredits() const;

 private:
  QCoro::Task<> runRestore();
  [[nodiscard]] bool ready();
  void inputsChanged();
  void dropPreview();
  void follow();
  QCoro::Task<> refresh();
  QCoro::Task<> finish(LibraryImportRun run);
  QCoro::Task<> forgetRun();
  void endFollowing();
  void notify();

  QuorvelApi& _api;
  AppController& _app;
  AppHost& _host;
  ProjectSession& _session;
  Clock& _clock;
  QString _projectId;

  std::optional<ImportSource> _references;
  std::optional<ImportSource> _archive;
  QString _folder;
  bool _process = false;
  std::optional<LibraryImportReport> _report;
  std::optional<LibraryImportBusy> _busy;
  std::optional<QString> _runId;
  std::optional<LibraryImportRun> _run;
  std::optional<QString> _error;
  std::optional<CreditCatalogue> _catalogue;
  bool _loadingCatalogue = false;
  int _attachCount = 0;
  std::optional<SharedRun<>> _restoring;
  bool _refreshing = false;
  bool _disposed = false;
  std::unique_ptr<TimerHandle> _pollTimer;
  std::optional<QString> _idempotencyKey;
  // Grows with every chosen or cleared file, so that a read that finishes
  // after a newer choice does not overwrite it.
  qint64 _choiceGeneration = 0;
};

// The slash-separated path of a folder in the tree, or none.
std::optional<QString> libraryFolderPath(const QList<FolderNode>& tree, qint64 folderId);

// The toast of a run that ended with no dialog open.
QString libraryImportFinishedText(const std::optional<LibraryImportReport>& report,
                                  const std::optional<QString>& error);

}  // namespace quorvel
