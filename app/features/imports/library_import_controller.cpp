/*
 * Carries a library import from the chosen files to a finished run: a bibliography and an optional
 * ZIP are checked, the service previews them, and a start turns that preview into a run that is
 * polled until it ends. State lives in optionals that gate the steps: a report marked as a preview
 * allows a start, a run id makes follow() poll, and a busy value holds back a second request. Most
 * steps are coroutines, so after each wait they check that the controller still exists, is not
 * disposed and still holds the inputs or run they set out with. The run id is also written to the
 * local store, from which restore() picks it up, and it is deleted there once the run has ended or
 * is gone.
 */
#include "features/imports/library_import_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "data/api/library_import_api.h"
#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/request_failure.h"
#include "data/store/background_task.h"
#include "data/store/local_store.h"
#include "features/library/library_controller.h"
#include "models/folder_node.h"
#include "models/json.h"
#include "models/json_reading.h"
#include "models/project_settings.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// The service's 404 for a run gives kGone; kStopped stands in when a failed run carries no text of
// its own. The other two are the reasons ready() gives.
const QString kGone = QStringLiteral("That import can no longer be found. Start it again.");
const QString kStopped = QStringLiteral("The import stopped. Try again.");
const QString kOffline = QStringLiteral("Importing a library needs a connection.");
const QString kPaused = QStringLiteral("Adding papers is paused for now. Try again a little later.");

QString quoted(const QString& name) { return QStringLiteral("“") + name + QStringLiteral("”"); }

QString unreadable(const QString& name) {
  return QStringLiteral("Could not read ") + quoted(name) +
         QStringLiteral(". Check that it is still there and try again.");
}

QString extensionOf(const QString& name) {
  // Only the part after the last dot counts, in lower case: "refs.old.BIB" gives "bib". A name
  // without a dot, or one that ends in a dot, gives an empty string, which no accepted list holds.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString countsText(const LibraryImportReport& report) {
  // Only the error count changes its word: 12, 3 and 1 read "12 imported · 3 skipped · 1 error",
  // while 0 or 2 take "errors".
  const qint64 errors = report.errors();
  return QString::number(report.imported()) + QStringLiteral(" imported · ") +
         QString::number(report.duplicates()) + QStringLiteral(" skipped · ") + QString::number(errors) +
         (errors == 1 ? QStringLiteral(" error") : QStringLiteral(" errors"));
}

}  // namespace

// Returns plain values and touches no controller state, so it can run on a worker. A missing file,
// a directory or a file that won't open comes back with `readable` false; a file that is too large
// counts as readable, so that callers can word the two cases differently.
ImportFileRead readImportFile(const QString& path, qint64 limit, bool readText) {
  ImportFileRead out;
  QFile file(path);
  const QFileInfo info(path);
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return out;
  out.size = file.size();
  out.readable = true;
  if (out.size > limit) {
    out.tooLarge = true;
    return out;
  }
  if (!readText) return out;
  // One byte more than the limit is asked for, because the file may have grown since it was
  // measured. With a limit of 8,388,608, getting 8,388,609 bytes proves it is too large without
  // reading the rest.
  const QByteArray bytes = file.read(limit + 1);
  if (file.error() != QFileDevice::NoError) {
    out.readable = false;
    return out;
  }
  // The size now follows the bytes really read. It counts a byte-order mark, which the text below
  // loses.
  out.size = bytes.size();
  if (out.size > limit) {
    out.tooLarge = true;
    return out;
  }
  out.text = QString::fromUtf8(bytes);
  if (out.text.startsWith(QChar(0xFEFF))) out.text.remove(0, 1);
  return out;
}

QString LibraryImportController::runKey(const QString& projectId) {
  return QStringLiteral("library_import_run:") + projectId;
}

// Building the controller starts no request and reads nothing from the store; restore() or
// attach() does that. The clock is the API client's own, so polling runs on whatever clock the
// client was given.
LibraryImportController::LibraryImportController(QuorvelApi& api, AppController& app, AppHost& host,
                                                 ProjectSession& session)
    : _api(api),
      _app(app),
      _host(host),
      _session(session),
      _clock(api.client.clock()),
      _projectId(session.projectId()) {
  // The gates and the online flag decide what may be pressed; the dialog
  // reads them through this controller.
  connect(&_app, &ChangeNotifier::changed, this, [this] {
    if (!_disposed) notifyListeners();
  });
  connect(&_app.gates(), &ChangeNotifier::changed, this, [this] {
    if (!_disposed) notifyListeners();
  });
}

LibraryImportController::~LibraryImportController() = default;

void LibraryImportController::notify() {
  if (!_disposed) notifyListeners();
}

// ---- Life -----------------------------------------------------------------------

QCoro::Task<> LibraryImportController::restore() {
  // The shared run is set before runRestore() starts, because that coroutine copies it as its
  // first step. It is never cleared, so a restore that found nothing is not repeated either.
  if (!_restoring) {
    _restoring.emplace();
    startDetached(runRestore());
  }
  const SharedRun<> joined = *_restoring;
  co_await joined.result();
}

QCoro::Task<> LibraryImportController::runRestore() {
  // This copy lives in the coroutine's own frame, so the waiters can be released even when the
  // wait below yields nothing and the members must not be touched.
  SharedRun<> done = *_restoring;
  const OwnerGuard guard(this);
  if (!_runId) {
    auto stored = co_await awaitLogged(guard, _app.store().value(runKey(_projectId)));
    if (!stored || _disposed) {
      done.finish();
      co_return;
    }
    // The run id is tested again after the wait: a start may have set a newer one while the store
    // was being read, and the stored value must not replace it.
    if (stored->ok() && stored->value() && !stored->value()->isEmpty() && !_runId) {
      _runId = *stored->value();
      notify();
    }
  }
  follow();
  done.finish();
}

QCoro::Task<> LibraryImportController::attach(QString initialFolder) {
  // Counted before the first wait, so that a detach() that comes during the restore finds this
  // dialog in the count.
  ++_attachCount;
  if (initialFolder != _folder) {
    // A preview describes the folder it was made for: another folder needs a
    // new one, and a new key.
    _folder = initialFolder;
    dropPreview();
  }
  const OwnerGuard guard(this);
  co_await restore();
  if (!guard || _disposed) co_return;
  // The restore may have ended long ago, so this asks for fresh progress. When runRestore() has
  // only just sent its own request, refresh() drops this second one.
  follow();
}

// The run id, the last run, the poll timer and the catalogue are left alone, which is what lets a
// run go on without a dialog. A call too many leaves the count at zero.
void LibraryImportController::detach() {
  if (_attachCount > 0) --_attachCount;
  if (_attachCount > 0) return;
  _references.reset();
  _archive.reset();
  _report.reset();
  _error.reset();
  _idempotencyKey.reset();
  _folder.clear();
  _process = false;
  // Outdates a file read or a preview still under way, whose result would otherwise appear in the
  // next dialog.
  ++_choiceGeneration;
}

void LibraryImportController::dispose() {
  // Coroutines still waiting test this flag when they resume and then leave without changing the
  // inputs or notifying. Stopping the timer and the connections keeps new work from starting.
  _disposed = true;
  _pollTimer.reset();
  disconnect(&_app, nullptr, this, nullptr);
  disconnect(&_app.gates(), nullptr, this, nullptr);
}

// ---- Inputs ---------------------------------------------------------------------

void LibraryImportController::dropPreview() {
  // A finished run's report stays for the next dialog to show.
  if (_report && _report->preview) _report.reset();
  _idempotencyKey.reset();
}

// For a new or cleared file: unlike dropPreview() it also drops a finished run's report and the
// error. The key goes too, since it stands for one exact set of inputs.
void LibraryImportController::inputsChanged() {
  _report.reset();
  _error.reset();
  _idempotencyKey.reset();
}

QCoro::Task<> LibraryImportController::chooseReferences(QString path) {
  const QString name = QFileInfo(path).fileName();
  static const QStringList accepted = {QStringLiteral("bib"), QStringLiteral("bibtex"), QStringLiteral("ris"),
                                       QStringLiteral("json")};
  // The name is checked before the generation grows, so a file refused here leaves the earlier
  // choice, and any read still under way, as they were.
  if (!accepted.contains(extensionOf(name))) {
    _error = quoted(name) + QStringLiteral(
                                " is not a file Quorvel can read. Choose a BibTeX (.bib), RIS (.ris) or "
                                "CSL-JSON (.json) export.");
    notify();
    co_return;
  }
  const qint64 generation = ++_choiceGeneration;
  const OwnerGuard guard(this, _choiceGeneration);
  // The path is captured by value because the lambda runs on a worker and must not reach into the
  // controller.
  auto reading = [path] { return readImportFile(path, LibraryImportController::maxBibliographyBytes, true); };
  const ImportFileRead read = co_await runInBackground(std::move(reading));
  if (!guard || _disposed || generation != _choiceGeneration) co_return;
  if (!read.readable) {
    _error = unreadable(name);
  } else if (read.tooLarge) {
    _error = QStringLiteral("The bibliography must be 8 MB or smaller.");
  } else if (read.text.trimmed().isEmpty()) {
    _error = quoted(name) + QStringLiteral(" is empty. Choose an export that has references in it.");
  } else {
    _references = ImportSource{name, path, read.size, read.text};
    inputsChanged();
  }
  notify();
}

QCoro::Task<> LibraryImportController::chooseArchive(QString path) {
  const QString name = QFileInfo(path).fileName();
  if (extensionOf(name) != u"zip") {
    _error = quoted(name) + QStringLiteral(" is not a ZIP. Zip the PDFs together and choose that.");
    notify();
    co_return;
  }
  const qint64 generation = ++_choiceGeneration;
  const OwnerGuard guard(this, _choiceGeneration);
  auto reading = [path] { return readImportFile(path, LibraryImportController::maxArchiveBytes, false); };
  const ImportFileRead read = co_await runInBackground(std::move(reading));
  if (!guard || _disposed || generation != _choiceGeneration) co_return;
  if (!read.readable) {
    _error = unreadable(name);
  } else if (read.tooLarge) {
    _error = QStringLiteral("The PDF ZIP must be 48 MB or smaller.");
  } else if (read.size == 0) {
    _error = quoted(name) + QStringLiteral(" is empty. Choose a ZIP that has the PDFs in it.");
  } else {
    _archive = ImportSource{name, path, read.size, {}};
    inputsChanged();
  }
  notify();
}

void LibraryImportController::clearReferences() {
  ++_choiceGeneration;
  _references.reset();
  inputsChanged();
  notify();
}

void LibraryImportController::clearArchive() {
  ++_choiceGeneration;
  _archive.reset();
  inputsChanged();
  notify();
}

void LibraryImportController::setFolder(const QString& text) {
  // Setting the same text again must not cost the user the preview or the key.
  if (text == _folder) return;
  _folder = text;
  _report.reset();
  _idempotencyKey.reset();
  notify();
}

void LibraryImportController::setProcess(bool on) {
  if (on == _process) return;
  _process = on;
  _report.reset();
  _idempotencyKey.reset();
  notify();
  // The prices are needed only for the estimate, so they are fetched when processing is first
  // switched on, and the caller does not wait for them.
  if (on) startDetached(loadCatalogue());
}

QCoro::Task<> LibraryImportController::loadCatalogue() {
  if (_catalogue || _loadingCatalogue || !_app.online()) co_return;
  _loadingCatalogue = true;
  const OwnerGuard guard(this);
  auto loaded = co_await awaitLogged(guard, _api.credits.catalogue());
  if (!loaded) co_return;
  // Cleared before the outcome is looked at, so that after a failure the next switch to processing
  // can ask again.
  _loadingCatalogue = false;
  if (!loaded->ok() || _disposed) co_return;
  const Json& body = loaded->value();
  _catalogue = readLogged([&] { return CreditCatalogue::fromJson(body); });
  notify();
}

// ---- Actions --------------------------------------------------------------------

bool LibraryImportController::ready() {
  if (_app.online() && uploadsOpen()) return true;
  // Being offline is named first: a paused service matters only once it can be reached.
  _error = _app.online() ? kPaused : kOffline;
  notify();
  return false;
}

QCoro::Task<> LibraryImportController::preview() {
  // ready() stands last because it writes an error. A missing bibliography or a request under way
  // returns silently instead.
  if (!_references || _busy || !ready()) co_return;
  _busy = LibraryImportBusy::preview;
  _error.reset();
  notify();
  // The inputs may be changed or reset during the wait, so the request works from copies held in
  // this frame.
  const ImportSource references = *_references;
  std::optional<QString> archive;
  if (_archive) archive = _archive->path;
  const qint64 generation = _choiceGeneration;
  const OwnerGuard guard(this);
  auto answer =
      co_await awaitLogged(guard, _api.libraryImport.preview(_projectId, archive, _folder,
                                                             LibraryImportApi::formatFor(references.name),
                                                             _process, references.text));
  if (!answer) co_return;
  // Cleared ahead of every other exit, since a preview that is thrown away must still free the
  // buttons. Choosing or clearing a file during the wait also makes the generations differ.
  _busy.reset();
  if (_disposed) co_return;
  // The dialog was left while it ran: a preview only informs, so it goes.
  if (generation != _choiceGeneration) {
    notify();
    co_return;
  }
  if (answer->ok()) {
    _report = std::move(answer->value());
  } else {
    _error = apiErrorMessage(answer->error());
  }
  notify();
}

QCoro::Task<> LibraryImportController::startImport() {
  // Only a preview with something ready can be started: the service would
  // otherwise run an import nobody has looked at.
  if (!_references || _busy || _runId || !_report || !_report->preview || _report->ready() <= 0 || !ready())
    co_return;
  _busy = LibraryImportBusy::start;
  _error.reset();
  notify();
  // The same key for every retry of this start, until an input changes or the
  // start succeeds.
  if (!_idempotencyKey) _idempotencyKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Copied because an input that changes during the wait resets the member.
  const QString key = *_idempotencyKey;
  const ImportSource references = *_references;
  std::optional<QString> archive;
  if (_archive) archive = _archive->path;
  const OwnerGuard guard(this);
  auto answer =
      co_await awaitLogged(guard, _api.libraryImport.start(_projectId, archive, _folder,
                                                           LibraryImportApi::formatFor(references.name), key,
                                                           _process, references.text));
  if (!answer) co_return;
  _busy.reset();
  if (_disposed) co_return;
  // A dialog left while the start ran shows nothing: a toast says how it went.
  const bool unseen = _attachCount == 0;
  if (!answer->ok()) {
    // The preview is not touched on failure, so the start can be pressed again and sends the key
    // that is still held.
    _error = apiErrorMessage(answer->error());
    if (unseen)
      _host.showMessage(QStringLiteral("The library import did not start. ") + *_error, {.error = true});
    notify();
    co_return;
  }
  if (unseen) _host.showMessage(QStringLiteral("Library import started. Quorvel says when it finishes."));
  LibraryImportRun started = std::move(answer->value());
  // A key that has started a run is spent: a later import of the same inputs
  // is a new run, not a replay of this one.
  _idempotencyKey.reset();
  _runId = started.runId;
  _run = std::move(started);
  _report.reset();
  notify();
  // The id is written before following begins. If the first answer already said the run had ended,
  // forgetRun() could otherwise delete the value before it was stored. A failed write does not
  // stop the following.
  auto stored = co_await awaitLogged(guard, _app.store().setValue(runKey(_projectId), *_runId));
  if (!stored || _disposed) co_return;
  follow();
}

// ---- Following ------------------------------------------------------------------

void LibraryImportController::follow() {
  // Dropping the old timer first means that repeated calls leave one timer, not several. With no
  // run to follow, the call just stops polling.
  _pollTimer.reset();
  if (_disposed || !_runId) return;
  startDetached(refresh());
  _pollTimer = _clock.periodic(pollInterval, [this] { startDetached(refresh()); });
}

// Leaves `_run` in place as the last known state, and the stored id too: callers remove that with
// forgetRun().
void LibraryImportController::endFollowing() {
  _runId.reset();
  _pollTimer.reset();
}

QCoro::Task<> LibraryImportController::refresh() {
  // One request at a time: if an answer takes 6 s, the ticks at 2.5 s and 5 s send nothing.
  // Offline ticks are skipped as well, but the timer keeps running, so polling resumes by itself.
  if (!_runId || _refreshing || !_app.online() || _disposed) co_return;
  _refreshing = true;
  const QString asked = *_runId;
  const OwnerGuard guard(this);
  auto answer = co_await awaitLogged(guard, _api.libraryImport.run(_projectId, asked));
  if (!answer) co_return;
  _refreshing = false;
  // The run may have been ended or replaced during the wait; an answer about the old id must not
  // be taken for the new one.
  if (_disposed || _runId != asked) {
    notify();
    co_return;
  }
  if (answer->ok()) {
    _run = std::move(answer->value());
    // A good answer clears the message that an earlier failed poll left.
    _error.reset();
    if (_run->isFinished()) {
      co_await finish(*_run);
      if (!guard) co_return;
    }
  } else if (failureStatus(answer->error()) == 404) {
    endFollowing();
    _error = kGone;
    if (_attachCount == 0) _host.showMessage(kGone, AppHost::MessageOptions{{}, true, {}});
    notify();
    co_await forgetRun();
    if (!guard) co_return;
  } else {
    // Any failure but a 404 keeps the run id and the timer, so the next tick tries again.
    _error = apiErrorMessage(answer->error());
  }
  notify();
}

QCoro::Task<> LibraryImportController::finish(LibraryImportRun run) {
  // Comes first so that no further tick asks about this run. The run itself was passed by value
  // and does not depend on the members.
  endFollowing();
  _report = run.report;
  if (run.status == u"failed") _error = run.error.isEmpty() ? kStopped : run.error;
  if (_attachCount == 0)
    _host.showMessage(libraryImportFinishedText(_report, _error),
                      AppHost::MessageOptions{{}, _error.has_value(), {}});
  notify();
  // Refreshes the library only if this session has already made that feature; it is not created
  // just for this.
  if (auto* library = _session.existingFeature<LibraryController>()) {
    startDetached(library->loadPapers());
    startDetached(library->loadFolders());
  }
  startDetached(_session.refreshBalance());
  co_await forgetRun();
}

QCoro::Task<> LibraryImportController::forgetRun() {
  // A failure to delete is logged: at worst the next start of the project
  // asks once about a run that has ended.
  (void)co_await capture(logged(_app.store().deleteValue(runKey(_projectId))));
}

// ---- Queries --------------------------------------------------------------------

bool LibraryImportController::online() const { return _app.online(); }

bool LibraryImportController::uploadsOpen() const { return _app.gates().status().uploadsOpen; }

// Unlike ready(), this writes no error, so it can be asked while drawing. Any report blocks a
// further preview until something resets it, such as a new file or another folder.
bool LibraryImportController::canPreview() const {
  return online() && uploadsOpen() && _references && !_busy && !_runId && !_report;
}

bool LibraryImportController::canStart() const {
  return online() && uploadsOpen() && _references && !_busy && !_runId && _report && _report->preview &&
         _report->ready() > 0;
}

int LibraryImportController::maxPdfMb() const { return _app.gates().status().uploadLimitMb; }

std::optional<qint64> LibraryImportController::estimatedCredits() const {
  // Only a preview has PDFs still to be priced, so a finished run's report gives no estimate.
  if (!_process || !_catalogue || !_report || !_report->preview || _report->pdfs() <= 0) return std::nullopt;
  const std::optional<Project>& project = _session.project();
  const ProjectSettingsValues settings = ProjectSettingsValues::fromJson(
      project && project->raw() ? jsonMember(*project->raw(), "settings") : Json());
  // The price for one upload under the project's settings, times the matched PDFs: 4 PDFs at a
  // quote of 3 come to 12.
  return _report->pdfs() * _catalogue->quoteForUpload(settings.summaryDepth(), settings.resolveReferences());
}

// ---- Free functions -------------------------------------------------------------

std::optional<QString> libraryFolderPath(const QList<FolderNode>& tree, qint64 folderId) {
  // Depth first, with the path built on the way back up: "Raw" becomes "Data/Raw" and then
  // "Literature review/Data/Raw". An id that is nowhere in the tree gives none.
  for (const FolderNode& node : tree) {
    if (node.id() == folderId) return node.name();
    if (const auto below = libraryFolderPath(node.children(), folderId))
      return node.name() + QLatin1Char('/') + *below;
  }
  return std::nullopt;
}

QString libraryImportFinishedText(const std::optional<LibraryImportReport>& report,
                                  const std::optional<QString>& error) {
  const QString counts = report ? countsText(*report) : QString();
  if (!error) {
    return QStringLiteral("Library import complete") +
           (counts.isEmpty() ? QString() : QStringLiteral(": ") + counts) + QLatin1Char('.');
  }
  // The error brings its own full stop, so none is added: "Library import stopped: 2 imported · 0
  // skipped · 0 errors. Bad file."
  return QStringLiteral("Library import stopped: ") +
         (counts.isEmpty() ? QString() : counts + QStringLiteral(". ")) + *error;
}

}  // namespace quorvel

#include "moc_library_import_controller.cpp"
