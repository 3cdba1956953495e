#pragma once

// The state behind a project's Zotero import: a preview of the library (read
// by the service with an API key and optional WebDAV storage, or from an
// uploaded RDF export), the collections chosen from it, the start, and the
// run followed until it ends. One exists per open project session, so a run
// goes on being followed after its dialog closes; its end reloads the library
// and is announced by a toast. The key and the WebDAV password pass through
// the preview call only: nothing here keeps them.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "features/imports/run_follower.h"
#include "models/change_notifier.h"
#include "models/integrations.h"

namespace quorvel {

class AppHost;
class Clock;
class QuorvelApi;

class ZoteroImportController : public ChangeNotifier {
  Q_OBJECT

 public:
  enum class Source { api, rdf };

  ZoteroImportController(QuorvelApi& api, AppHost& host, Clock& clock, std::function<void()> onDone,
                         QString projectId, QObject* parent = nullptr);
  ~ZoteroImportController() override;

  void setSource(Source source);
  // Values other than the password are trimmed; empty WebDAV values are left
  // out. An address that is not https is refused before anything is sent.
  QCoro::Task<> previewAccount(QString apiKey, QString webdavUrl, QString webdavUser, QString webdavPassword);
  QCoro::Task<> previewFile(QString filePath);
  void changeSource();
  void toggleCollection(const QString& key);
  void selectAll();
  void setAutoProcess(bool on);
  QCoro::Task<> start();
  // Back to the source form; the run on the service is not cancelled.
  void reset();
  void dispose();

  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] Source source() const { return _source; }
  [[nodiscard]] const std::optional<ZoteroImportPreview>& preview() const { return _preview; }
  // None: every collection.
  [[nodiscard]] const std::optional<QStringList>& selectedCollections() const { return _selected; }
  [[nodiscard]] bool isChosen(const QString& key) const;
  [[nodiscard]] bool autoProcess() const { return _autoProcess; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] bool needsReconnect() const { return _needsReconnect; }
  [[nodiscard]] const std::optional<QString>& runId() const { return _runId; }
  [[nodiscard]] const std::optional<ZoteroImportRun>& run() const { return _run; }
  [[nodiscard]] const std::optional<QString>& runError() const { return _runError; }
  [[nodiscard]] bool canStart() const;
  [[nodiscard]] bool finished() const { return _run && _run->done(); }
  [[nodiscard]] bool following() const { return _follower->waiting(); }

  static const QString webdavNotHttps;

 private:
  QCoro::Task<> runPreview(std::function<QCoro::Task<ZoteroImportPreview>()> request);
  void fail(const std::exception_ptr& error);
  void onRun(const ZoteroImportRun& run);
  void notify();

  QuorvelApi& _api;
  AppHost& _host;
  std::function<void()> _onDone;
  QString _projectId;
  std::unique_ptr<RunFollower<ZoteroImportRun>> _follower;
  Source _source = Source::api;
  std::optional<ZoteroImportPreview> _preview;
  std::optional<QStringList> _selected;
  bool _autoProcess = false;
  bool _busy = false;
  std::optional<QString> _error;
  bool _needsReconnect = false;
  std::optional<QString> _runId;
  std::optional<ZoteroImportRun> _run;
  std::optional<QString> _runError;
  bool _disposed = false;
};

// The wording of the preview and the run, shared by every form.
QString zoteroNotesFoundText(qint64 notes);
QString zoteroNotesSkippedText(qint64 notes);
QString zoteroRunTitle(const QString& status);
QString zoteroRunCountsLine(const ZoteroImportRun& run);
// The toast at a run's end, and whether it is an error.
QString zoteroRunEndMessage(const ZoteroImportRun& run);

}  // namespace quorvel
