/*
 * Carries out the dialog's requests against the service and holds the state the dialog shows. An
 * action such as search() or addHit() is passed to run(), which admits one at a time and turns a
 * thrown failure into the error text. Code that resumes after an await must first find out whether
 * the controller still exists, through an OwnerGuard, before it touches a member. Changes of the
 * application and its gates are passed on to listeners until dispose(). The credit catalogue loads
 * outside run(), so it neither blocks an action nor sets the error.
 */
#include "features/imports/add_paper_controller.h"

#include <QUuid>

#include "data/api/drive_api.h"
#include "data/api/library_api.h"
#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/library/library_controller.h"
#include "models/json_reading.h"
#include "models/project_settings.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// Reads a text or a number as text; anything else, such as null or a boolean, gives none. Integers
// are tested first because is_number() accepts them too, and the default formatting of a double
// keeps six significant digits: 12345678 would become "1.23457e+07".
std::optional<QString> textOf(const Json& object, const char* key) {
  const Json& value = jsonMember(object, key);
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  if (value.is_number()) return QString::number(value.get<double>());
  return std::nullopt;
}

// Makes a blank field absent, so that it is left out of the request instead of being sent as an
// empty text.
std::optional<QString> trimmedOrNone(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

ExternalHit ExternalHit::fromJson(const Json& json) {
  ExternalHit hit;
  const std::optional<QString> title = textOf(json, "title");
  hit.title = title && !title->isEmpty() ? *title : QStringLiteral("Untitled paper");
  hit.source = textOf(json, "source").value_or(QString());
  hit.externalId = textOf(json, "external_id").value_or(QString());
  hit.year = textOf(json, "year");
  return hit;
}

QString ExternalHit::detail() const {
  QStringList parts;
  // textOf() keeps an empty text as it is, so a year can be present and still have nothing to
  // show.
  if (year && !year->isEmpty()) parts << *year;
  if (!source.isEmpty()) parts << source;
  return parts.join(QStringLiteral(" · "));
}

// The scan admits only the digits 0 to 9 and a sign in first place, so "20 21" and "2021.0" fail
// before any conversion.
std::optional<qint64> manualYear(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype digits = 0;
  for (qsizetype i = 0; i < trimmed.size(); ++i) {
    const QChar c = trimmed.at(i);
    if (i == 0 && (c == u'+' || c == u'-')) continue;
    if (c < u'0' || c > u'9') return std::nullopt;
    ++digits;
  }
  // A lone sign passes the loop without a digit and is turned away here.
  if (digits == 0) return std::nullopt;
  // Digits alone can still exceed 64 bits, as 99999999999999999999 does; the conversion reports
  // that through ok.
  bool ok = false;
  const qint64 year = trimmed.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return year;
}

AddPaperController::AddPaperController(QuorvelApi& api, AppController& app, ProjectSession* session,
                                       QString projectId, std::optional<qint64> folderId)
    : _api(api), _app(app), _session(session), _projectId(std::move(projectId)), _folderId(folderId) {
  // online() and uploadsOpen() read the application's state live, so listeners must hear of its
  // changes to ask again. The gates have a signal of their own.
  _appChanges = connect(&_app, &ChangeNotifier::changed, this, [this] {
    if (!_disposed) notifyListeners();
  });
  _gateChanges = connect(&_app.gates(), &ChangeNotifier::changed, this, [this] {
    if (!_disposed) notifyListeners();
  });
}

AddPaperController::~AddPaperController() = default;

// Does not cancel a request under way: its coroutine goes on and finds _disposed set when it
// resumes.
void AddPaperController::dispose() {
  _disposed = true;
  // By handle: a dialog torn down with the window may outlive the
  // application's state, and the handles never reach back into it.
  disconnect(_appChanges);
  disconnect(_gateChanges);
}

// The action is taken by value so that the coroutine's frame keeps the lambda's captures alive
// while its task is suspended. A dropped action is never called, nor queued for later.
QCoro::Task<bool> AddPaperController::run(std::function<QCoro::Task<>()> action) {
  if (_busy || _disposed) co_return false;
  _busy = true;
  _error.reset();
  notifyListeners();
  const OwnerGuard guard(this);
  auto done = co_await awaitFor(guard, action());
  // Without an outcome no member may be touched, which is why this comes before _busy is reset.
  if (!done) co_return false;
  // Cleared before the notification, so listeners see the idle state and the error together.
  _busy = false;
  if (!done->ok()) _error = apiErrorMessage(done->error());
  if (!_disposed) notifyListeners();
  co_return done->ok();
}

void AddPaperController::clearError() {
  if (!_error) return;
  _error.reset();
  notifyListeners();
}

// The earlier hits stay in place for a blank query and when the request throws, since _results is
// assigned only at the end.
QCoro::Task<> AddPaperController::search(QString query) {
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) co_return;
  const OwnerGuard guard(this);
  Json answer = co_await logged(_api.library.searchExternal(trimmed));
  // The guard comes first: _disposed is itself a member and cannot be read once the controller is
  // gone.
  if (!guard || _disposed) co_return;
  QList<ExternalHit> hits;
  // An answer without an array of results counts as no hits and still replaces the earlier ones.
  const Json& results = jsonMember(answer, "results");
  if (results.is_array()) {
    for (const Json& item : results)
      if (item.is_object()) hits.append(ExternalHit::fromJson(item));
  }
  _results = std::move(hits);
  notifyListeners();
}

// No member is used after the await, so there is no guard here; code added behind it that uses one
// would need it.
QCoro::Task<Paper> AddPaperController::addHit(ExternalHit hit) {
  const bool process = mayProcess();
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  co_return co_await logged(
      _api.library.importExternal(_projectId, hit.externalId, hit.source, folderIds(), process, key));
}

// A year that manualYear() cannot read is dropped without an error, and the record is sent without
// it.
QCoro::Task<std::optional<Paper>> AddPaperController::addManual(ManualPaperFields fields) {
  const QString title = fields.title.trimmed();
  if (title.isEmpty()) co_return std::nullopt;
  Paper made = co_await logged(_api.library.createManual(_projectId, title, trimmedOrNone(fields.abstract),
                                                         manualYear(fields.year), trimmedOrNone(fields.doi),
                                                         trimmedOrNone(fields.sourceUrl), folderIds()));
  co_return made;
}

QCoro::Task<> AddPaperController::refreshLibrary(QPointer<ProjectSession> session) {
  if (!session) co_return;
  LibraryController* library = session->existingFeature<LibraryController>();
  if (!library) co_return;
  co_await library->loadPapers();
}

QCoro::Task<> AddPaperController::loadCatalogue() {
  if (_catalogue || _loadingCatalogue || !_app.online()) co_return;
  _loadingCatalogue = true;
  const OwnerGuard guard(this);
  auto loaded = co_await awaitLogged(guard, _api.credits.catalogue());
  if (!loaded) co_return;
  // Reset before the outcome is checked, so that a later call can try again after a failure.
  _loadingCatalogue = false;
  if (!loaded->ok() || _disposed) co_return;
  const Json& body = loaded->value();
  _catalogue = readLogged([&] { return CreditCatalogue::fromJson(body); });
  notifyListeners();
}

bool AddPaperController::mayProcess() const {
  return _session && _session->project() && _session->project()->can(QStringLiteral("credits.spend"));
}

// Without a project or its raw record the settings are read from a null Json, and a quote is still
// worked out from those.
std::optional<qint64> AddPaperController::uploadQuote() const {
  if (!_catalogue) return std::nullopt;
  const std::optional<Project>* project = _session ? &_session->project() : nullptr;
  const ProjectSettingsValues settings = ProjectSettingsValues::fromJson(
      project && *project && (*project)->raw() ? jsonMember(*(*project)->raw(), "settings") : Json());
  return _catalogue->quoteForUpload(settings.summaryDepth(), settings.resolveReferences());
}

bool AddPaperController::online() const { return _app.online(); }

bool AddPaperController::uploadsOpen() const { return _app.gates().status().uploadsOpen; }

QList<qint64> AddPaperController::folderIds() const {
  if (_folderId) return {*_folderId};
  return {};
}

QUrl AddPaperController::driveImportAddress() const {
  return DriveApi::importUri(_app.config(), _projectId, _folderId);
}

}  // namespace quorvel

#include "moc_add_paper_controller.cpp"
