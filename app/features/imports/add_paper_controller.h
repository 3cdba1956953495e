#pragma once

// The requests of the "Add paper" dialog and its one-action-at-a-time runner:
// a search of the service's paper catalogue, adding one of its hits, a
// record typed by hand, and the address of the web application's Google
// Drive import. Every new paper is filed into the dialog's one target folder
// (or none). Made for the dialog that asks, which owns it.

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "models/change_notifier.h"
#include "models/credit_catalogue.h"
#include "models/json.h"
#include "models/paper.h"

namespace quorvel {

class AppConfig;
class AppController;
class ProjectSession;
class QuorvelApi;

// One hit of the catalogue search, read leniently.
struct ExternalHit {
  QString title;  // "Untitled paper" when absent
  QString source;
  QString externalId;
  std::optional<QString> year;

  static ExternalHit fromJson(const Json& json);
  // The year and the source that are present, joined by " · ".
  [[nodiscard]] QString detail() const;
};

// What the manual entry tab holds, as typed.
struct ManualPaperFields {
  QString title;
  QString abstract;
  QString year;
  QString doi;
  QString sourceUrl;
};

// The year of a manual record: a whole decimal number, optionally signed,
// spaces around it ignored; anything else gives none.
std::optional<qint64> manualYear(const QString& text);

class AddPaperController : public ChangeNotifier {
  Q_OBJECT

 public:
  // `session` may be null (no project open in this window); the library is
  // then not refreshed after an add.
  AddPaperController(QuorvelApi& api, AppController& app, ProjectSession* session, QString projectId,
                     std::optional<qint64> folderId);
  ~AddPaperController() override;

  // Runs one action: dropped while another runs; its failure becomes error()
  // through the service's wording. Answers true when the action succeeded.
  QCoro::Task<bool> run(std::function<QCoro::Task<>()> action);

  // Each of these is an action for run(); they throw on failure.
  QCoro::Task<> search(QString query);
  // Processing is asked for only when the user may spend the project's
  // credits; each press sends its own idempotency key.
  QCoro::Task<Paper> addHit(ExternalHit hit);
  // Nothing is sent for a blank title (answers none).
  QCoro::Task<std::optional<Paper>> addManual(ManualPaperFields fields);
  // Reloads the first page of the session's library when it has one. By
  // the session alone: an add that answers after its dialog closed still
  // refreshes.
  static QCoro::Task<> refreshLibrary(QPointer<ProjectSession> session);

  QCoro::Task<> loadCatalogue();
  [[nodiscard]] bool mayProcess() const;
  // Credits of processing one new paper under the project's settings; none
  // while the catalogue is unknown.
  [[nodiscard]] std::optional<qint64> uploadQuote() const;

  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  void clearError();
  [[nodiscard]] const QList<ExternalHit>& results() const { return _results; }
  [[nodiscard]] bool online() const;
  [[nodiscard]] bool uploadsOpen() const;
  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] std::optional<qint64> folderId() const { return _folderId; }
  [[nodiscard]] QList<qint64> folderIds() const;
  // The web application's Google Drive import for this project and folder.
  [[nodiscard]] QUrl driveImportAddress() const;

  void dispose();

 private:
  QuorvelApi& _api;
  AppController& _app;
  QMetaObject::Connection _appChanges;
  QMetaObject::Connection _gateChanges;
  QPointer<ProjectSession> _session;
  QString _projectId;
  std::optional<qint64> _folderId;
  bool _busy = false;
  std::optional<QString> _error;
  QList<ExternalHit> _results;
  std::optional<CreditCatalogue> _catalogue;
  bool _loadingCatalogue = false;
  bool _disposed = false;
};

}  // namespace quorvel
