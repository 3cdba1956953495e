/*
 * Takes a Zotero import from source to finished run: a preview request fills _preview, toggles
 * narrow _selected, start() turns the preview into a run, and a RunFollower then refreshes _run
 * until it is done. Both preview paths end in runPreview(), which shares _busy and _error with
 * start() so that one request is under way at a time. Errors of following go to _runError instead.
 * State changes are announced through notify(), and dispose() silences it. The text functions at
 * the end word counts and run statuses.
 */
#include "features/imports/zotero_import_controller.h"

#include <QUrl>

#include "data/api/quorvel_api.h"
#include "data/api/zotero_api.h"
#include "data/api_exception.h"
#include "features/account/account_controller.h"
#include "features/imports/zotero_collection_choice.h"
#include "state/app_host.h"
#include "state/logged_await.h"

namespace quorvel {

const QString ZoteroImportController::webdavNotHttps =
    QStringLiteral("The WebDAV address must begin with https://.");

ZoteroImportController::ZoteroImportController(QuorvelApi& api, AppHost& host, Clock& clock,
                                               std::function<void()> onDone, QString projectId,
                                               QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _host(host),
      _onDone(std::move(onDone)),
      _projectId(std::move(projectId)) {
  const QPointer<ZoteroImportController> self(this);
  RunFollower<ZoteroImportRun>::Options options;
  // The follower is a member: while it fetches, the controller lives.
  options.fetch = [this] { return _api.zotero.importRun(_projectId, _runId.value_or(QString())); };
  options.isDone = [](const ZoteroImportRun& run) { return run.done(); };
  options.onRun = [self](const ZoteroImportRun& run) {
    if (self) self->onRun(run);
  };
  options.onError = [self](const std::exception_ptr& error) {
    if (!self) return;
    // The follower reports null after each successful fetch, before onRun, so an old error
    // disappears before the new state of the run is shown.
    self->_runError = error ? std::optional<QString>(apiErrorMessage(error)) : std::nullopt;
    self->notify();
  };
  _follower = std::make_unique<RunFollower<ZoteroImportRun>>(clock, std::move(options));
}

ZoteroImportController::~ZoteroImportController() = default;

void ZoteroImportController::notify() {
  // A request may still complete after dispose(), so this check keeps its late changes from
  // reaching listeners.
  if (!_disposed) notifyListeners();
}

void ZoteroImportController::setSource(Source source) {
  _source = source;
  _error.reset();
  notify();
}

QCoro::Task<> ZoteroImportController::previewAccount(QString apiKey, QString webdavUrl, QString webdavUser,
                                                     QString webdavPassword) {
  if (_busy) co_return;
  const QString address = webdavUrl.trimmed();
  if (!address.isEmpty()) {
    // The password goes wherever the address points: only over TLS.
    const QUrl url(address, QUrl::StrictMode);
    // Strict parsing rejects malformed addresses instead of repairing them. An address with no
    // scheme or with nothing after the slashes fails as well; an empty one skips this check
    // because WebDAV is optional.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
      _error = webdavNotHttps;
      notify();
      co_return;
    }
  }
  ZoteroImportSource source;
  source.apiKey = apiKey.trimmed();
  source.webdavUrl = address;
  source.webdavUser = webdavUser.trimmed();
  // Only the password keeps its outer spaces, since they may be part of it.
  source.webdavPassword = std::move(webdavPassword);
  QuorvelApi& api = _api;
  const QString projectId = _projectId;
  // The request holds its own copies of the project id and the source and a reference to the API,
  // so running it needs nothing from the controller.
  std::function<QCoro::Task<ZoteroImportPreview>()> request = [&api, projectId, source]() {
    return api.zotero.previewImport(projectId, source);
  };
  co_await runPreview(std::move(request));
}

QCoro::Task<> ZoteroImportController::previewFile(QString filePath) {
  if (_busy) co_return;
  ZoteroImportSource source;
  source.filePath = std::move(filePath);
  QuorvelApi& api = _api;
  const QString projectId = _projectId;
  std::function<QCoro::Task<ZoteroImportPreview>()> request = [&api, projectId, source]() {
    return api.zotero.previewImport(projectId, source);
  };
  co_await runPreview(std::move(request));
}

QCoro::Task<> ZoteroImportController::runPreview(std::function<QCoro::Task<ZoteroImportPreview>()> request) {
  if (_busy) co_return;
  const OwnerGuard guard(this);
  // Set before the first suspension, so a second call made while this one waits returns at once.
  _busy = true;
  _error.reset();
  notify();
  auto outcome = co_await awaitLogged(guard, request());
  // An empty outcome means the guard no longer holds, so no member may be touched after it.
  if (!outcome) co_return;
  if (outcome->ok()) {
    _preview = std::move(outcome->value());
    // The old keys belong to the previous preview, so a new one begins with everything chosen. A
    // failed request leaves the earlier preview and selection in place.
    _selected.reset();
    _needsReconnect = false;
  } else {
    fail(outcome->error());
  }
  _busy = false;
  notify();
}

void ZoteroImportController::fail(const std::exception_ptr& error) {
  // The flag is only ever raised here; a later successful preview lowers it again.
  if (isAccountScopeError(error)) _needsReconnect = true;
  _error = apiErrorMessage(error);
}

void ZoteroImportController::changeSource() {
  _preview.reset();
  _selected.reset();
  _error.reset();
  notify();
}

void ZoteroImportController::toggleCollection(const QString& key) {
  const ZoteroCollectionTree tree(_preview ? _preview->collections : QList<ZoteroImportCollection>{});
  // Without a preview the tree is empty, and toggling with no selection then gives nullopt again.
  _selected = tree.toggled(_selected, key);
  notify();
}

void ZoteroImportController::selectAll() {
  _selected.reset();
  notify();
}

void ZoteroImportController::setAutoProcess(bool on) {
  _autoProcess = on;
  notify();
}

bool ZoteroImportController::isChosen(const QString& key) const {
  return !_selected || _selected->contains(key);
}

bool ZoteroImportController::canStart() const {
  // An empty selection must be refused here because start() sends an empty list when everything is
  // chosen, and the two would look the same to the service. A set _runId blocks a second start
  // until reset().
  return _preview && !_busy && !_runId && (!_selected || !_selected->isEmpty());
}

QCoro::Task<> ZoteroImportController::start() {
  if (!_preview || !canStart()) co_return;
  const OwnerGuard guard(this);
  _busy = true;
  _error.reset();
  notify();
  const QString previewId = _preview->id;
  auto outcome = co_await awaitLogged(
      guard, _api.zotero.startImport(_projectId, previewId, _autoProcess, _selected.value_or(QStringList{})));
  if (!outcome) co_return;
  if (outcome->ok()) {
    // The run goes by the id of its preview. It must be stored before _follower->start(), which
    // fetches at once and reads _runId. The follower starts even if the returned run is already
    // done, because the end message comes from onRun().
    _runId = previewId;
    _run = std::move(outcome->value());
    _preview.reset();
    _runError.reset();
    _follower->start();
  } else {
    fail(outcome->error());
  }
  _busy = false;
  notify();
}

void ZoteroImportController::onRun(const ZoteroImportRun& run) {
  _run = run;
  notify();
  if (!run.done()) return;
  if (_onDone) _onDone();
  // Listeners or _onDone may have disposed the controller, and then no message is shown. The
  // message below reads run, which the follower holds, so it stays valid even if _onDone calls
  // reset() and clears _run.
  if (_disposed) return;
  AppHost::MessageOptions options;
  // A partial run is shown as an ordinary message; only a failed one is marked as an error.
  options.error = run.status == QLatin1String("failed");
  _host.showMessage(zoteroRunEndMessage(run), options);
}

void ZoteroImportController::reset() {
  // Stopping first drops the answer of a fetch under way, which would otherwise fill _run again.
  // The source, _autoProcess and _needsReconnect are kept.
  _follower->stop();
  _runId.reset();
  _run.reset();
  _runError.reset();
  _preview.reset();
  _selected.reset();
  _error.reset();
  notify();
}

void ZoteroImportController::dispose() {
  _disposed = true;
  _follower->stop();
  // Null receiver and slot remove every connection to the changed signal.
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

QString zoteroNotesFoundText(qint64 notes) {
  return notes == 1 ? QStringLiteral("1 Zotero note was found.")
                    : QString::number(notes) + QStringLiteral(" Zotero notes were found.");
}

QString zoteroNotesSkippedText(qint64 notes) {
  return notes == 1 ? QStringLiteral("1 note could not be imported.")
                    : QString::number(notes) + QStringLiteral(" notes could not be imported.");
}

QString zoteroRunTitle(const QString& status) {
  if (status == QLatin1String("running")) return QStringLiteral("Importing papers");
  if (status == QLatin1String("completed")) return QStringLiteral("Import complete");
  if (status == QLatin1String("partial")) return QStringLiteral("Import finished with some issues");
  if (status == QLatin1String("failed")) return QStringLiteral("Import failed");
  // Any status not named above, including an unknown one, reads as not yet begun.
  return QStringLiteral("Waiting to begin");
}

QString zoteroRunCountsLine(const ZoteroImportRun& run) {
  // For 12 of 40 processed with 9 imported, 2 reused and 1 failed this gives "12 of 40 checked · 9
  // added · 2 already here · 1 failed".
  return QString::number(run.processed) + QStringLiteral(" of ") + QString::number(run.total) +
         QStringLiteral(" checked · ") + QString::number(run.imported) + QStringLiteral(" added · ") +
         QString::number(run.reused) + QStringLiteral(" already here · ") + QString::number(run.failed) +
         QStringLiteral(" failed");
}

QString zoteroRunEndMessage(const ZoteroImportRun& run) {
  if (run.status == QLatin1String("failed")) return QStringLiteral("The Zotero import failed.");
  if (run.status == QLatin1String("partial"))
    return QStringLiteral("Zotero import finished with some issues: ") + QString::number(run.imported) +
           QStringLiteral(" added.");
  // Every status other than failed and partial reads as complete, so call this only for a run that
  // is done, as onRun() does.
  return QStringLiteral("Zotero import complete: ") + QString::number(run.imported) +
         QStringLiteral(" added.");
}

}  // namespace quorvel

#include "moc_zotero_import_controller.cpp"
