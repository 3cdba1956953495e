/*
 * Holds the state behind one paper's detail pane: parts of the paper are loaded on demand, two
 * timers follow work the service is still doing, and actions ask it to start such work. Loads go
 * through loadPart, which keeps value, error and flags per part and tells listeners which part
 * changed. Queue answers, new paper copies and a started extraction lead to syncPolls, which
 * starts or drops the timers. After a wait the owner guard is checked before members are touched,
 * and dispose() silences listeners and ends the polls.
 */
#include "features/paper/paper_detail_controller.h"

#include <QMetaObject>

#include <utility>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/library/library_controller.h"
#include "features/projects/project_permissions.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

const QString kReferencesParse = QStringLiteral("paper.references_parse");

// False while no queue answer is held, so callers need no check of their own.
bool parsingReferences(const std::optional<PaperQueue>& queue) {
  return queue && queue->kind() == kReferencesParse;
}

}  // namespace

PaperDetailController::PaperDetailController(QuorvelApi& api, AppController& app, AppHost& host,
                                             LibraryController& library, Paper paper, ProjectSession& session,
                                             QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _host(host),
      _library(library),
      _session(session),
      _clock(api.client.clock()),
      _paper(std::move(paper)),
      // The endpoint object belongs to the session's facade, which outlives
      // every fetch the pane starts.
      _images([&detailApi = api.paperDetail](qint64 id, bool thumbnail) {
        return detailApi.mediaBytes(id, thumbnail);
      }),
      _fileActions(new PaperFileActions(api, app, host, *this)),
      _translations(new PaperTranslations(api, app, host, *this)),
      _referenceActions(new PaperReferenceActions(api, host, library, session, *this)) {
  _recordChain.finish();
  // The application and the session change for many reasons; the pane hears
  // only of the ones that change what its actions may do.
  _access = access();
  connect(&app, &ChangeNotifier::changed, this, &PaperDetailController::followAccess);
  connect(&session, &ChangeNotifier::changed, this, &PaperDetailController::followAccess);
}

PaperDetailController::~PaperDetailController() = default;

void PaperDetailController::dispose() {
  // Also keeps syncPolls from making new timers. A load that is already waiting still stores its
  // answer, but notify() no longer passes it on.
  _disposed = true;
  _mediaPoll.reset();
  _queuePoll.reset();
}

void PaperDetailController::notify(ChangeFlags flags) {
  if (!_disposed) notifyListeners(flags);
}

void PaperDetailController::scheduleNotify(ChangeFlags flags) {
  if (_disposed) return;
  // One posted call carries every flag asked for before it runs.
  if (std::exchange(_scheduledFlags, _scheduledFlags | flags) != 0) return;
  // The flags are taken and cleared before the listeners run, so a request made by a listener
  // posts a call of its own. When filesChanged and then exhibitsChanged are asked for in one turn,
  // the first exchange returns 0 and posts, while the second returns non-zero and only adds its
  // flag. Qt drops the posted call if the controller is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { notify(std::exchange(_scheduledFlags, 0)); }, Qt::QueuedConnection);
}

void PaperDetailController::showFiles(PaperAttachments files) {
  _files.value = std::move(files);
  notify(filesChanged);
}

// ---- State ------------------------------------------------------------------------

QString PaperDetailController::extractionStatus() const {
  // A paper without a status counts as not processing, so it starts no media poll.
  return _paper.imageExtractionStatus().value_or(QStringLiteral("pending"));
}

bool PaperDetailController::can() const {
  // The application's one rights rule once the record is there; before it
  // the service decides.
  return !_session.project() || projectCan(_session.project(), QStringLiteral("credits.spend"));
}

// A balance that is not the user's own decides first. Otherwise a project role other than owner
// gives the balance's payer name or "the owner", and the result is empty for the owner or while no
// project is held.
std::optional<QString> PaperDetailController::payerName() const {
  const auto& balance = _session.balance();
  if (balance && !balance->isOwn) return balance->payerName;
  if (_session.project() && _session.project()->role() != u"owner") {
    if (balance && balance->payerName) return balance->payerName;
    return QStringLiteral("the owner");
  }
  return std::nullopt;
}

PaperDetailController::Access PaperDetailController::access() const {
  return {.online = _app.online(), .can = can(), .payer = payerName()};
}

void PaperDetailController::followAccess() {
  if (_disposed) return;
  Access now = access();
  if (now == _access) return;
  _access = std::move(now);
  notify(accessChanged);
}

// ---- The load protocol ------------------------------------------------------------

template <class T>
QCoro::Task<> PaperDetailController::loadPart(PaperPart<T>& part,
                                              QCoro::Task<T> (PaperDetailController::*loader)(), bool refresh,
                                              ChangeFlags flag) {
  // A second caller returns at once and does not join the running load, so its return does not
  // mean that the value is there.
  if (part.loading) co_return;
  // After a success a plain load stops here; after a failure the error is set, so even a plain
  // load asks again.
  if (part.loaded && !part.error && !refresh) co_return;
  const OwnerGuard guard(this);
  // Set when the load starts, not when it succeeds: it means the part has been asked for, and only
  // together with an empty error that it is held.
  part.loaded = true;
  part.loading = true;
  part.error = nullptr;
  // Posted rather than sent at once, so several parts started in one turn announce themselves
  // together and no listener runs inside the caller.
  scheduleNotify(flag);
  auto outcome = co_await awaitLogged(guard, (this->*loader)());
  if (!outcome) co_return;
  if (outcome->ok()) {
    part.value = std::move(outcome->value());
  } else {
    // The value from an earlier load stays beside the error, so a failed refresh does not empty
    // the part.
    part.error = outcome->error();
  }
  part.loading = false;
  notify(flag);
}

QCoro::Task<PaperAttachments> PaperDetailController::fetchFiles() {
  return _api.paperDetail.attachments(_paper.id());
}
QCoro::Task<PaperExhibits> PaperDetailController::fetchExhibits() {
  return _api.paperDetail.exhibits(_paper.id());
}
QCoro::Task<QList<PaperMedia>> PaperDetailController::fetchMedia() {
  return _api.paperDetail.media(_paper.id());
}
QCoro::Task<QList<PaperReference>> PaperDetailController::fetchReferences() {
  return _api.paperDetail.references(_paper.id());
}
QCoro::Task<PaperQueue> PaperDetailController::fetchQueue() { return _api.paperDetail.queue(_paper.id()); }
QCoro::Task<PaperSummaries> PaperDetailController::fetchSummaries() {
  return _api.paperDetail.summaries(_paper.id());
}
QCoro::Task<CitationStats> PaperDetailController::fetchCitations() {
  return _api.paperDetail.citationStats(_paper.id());
}
QCoro::Task<QList<PaperNoteSummary>> PaperDetailController::fetchNotes() {
  return _api.paperDetail.notes(_paper.id());
}
QCoro::Task<PaperSignificance> PaperDetailController::fetchSignificance() {
  return _api.paperDetail.significance(_paper.id());
}

QCoro::Task<> PaperDetailController::loadRecord(bool refresh) {
  co_await loadPart(_record, &PaperDetailController::fetchRecord, refresh, recordChanged);
}
QCoro::Task<> PaperDetailController::loadFiles(bool refresh) {
  co_await loadPart(_files, &PaperDetailController::fetchFiles, refresh, filesChanged);
}
QCoro::Task<> PaperDetailController::loadExhibits(bool refresh) {
  co_await loadPart(_exhibits, &PaperDetailController::fetchExhibits, refresh, exhibitsChanged);
}
QCoro::Task<> PaperDetailController::loadMedia(bool refresh) {
  co_await loadPart(_media, &PaperDetailController::fetchMedia, refresh, mediaChanged);
}
QCoro::Task<> PaperDetailController::loadReferences(bool refresh) {
  co_await loadPart(_references, &PaperDetailController::fetchReferences, refresh, referencesChanged);
}
QCoro::Task<> PaperDetailController::loadSummaries(bool refresh) {
  co_await loadPart(_summaries, &PaperDetailController::fetchSummaries, refresh, summariesChanged);
}
QCoro::Task<> PaperDetailController::loadCitations(bool refresh) {
  co_await loadPart(_citationStats, &PaperDetailController::fetchCitations, refresh, citationsChanged);
}
QCoro::Task<> PaperDetailController::loadNotes() {
  co_await loadPart(_notes, &PaperDetailController::fetchNotes, false, notesChanged);
}
QCoro::Task<> PaperDetailController::loadSignificance() {
  // Passes true, so every call asks the service again unless one is running; the notes above are
  // asked for again only after a failure.
  co_await loadPart(_significance, &PaperDetailController::fetchSignificance, true, significanceChanged);
}

QCoro::Task<> PaperDetailController::loadQueue(bool refresh) {
  const OwnerGuard guard(this);
  // Copied before the load replaces it, because the steps below depend on what changed between the
  // two answers. A failed load, or one skipped because another runs, leaves the value as it was
  // and so does not count as finished work.
  const std::optional<PaperQueue> before = _queue.value;
  co_await loadPart(_queue, &PaperDetailController::fetchQueue, refresh, queueChanged);
  // loadPart also returns normally when the controller went away during its wait, so this must
  // come before any member is read.
  if (!guard) co_return;
  if (parsingReferences(before) && !parsingReferences(_queue.value)) {
    // The bibliography parse finished: its references and its cost are in.
    startDetached(loadReferences(true));
    refreshBalance();
  }
  // Queued before and still queued only keeps the poll going. Queued before and no longer queued
  // means the work has moved on, so the paper is fetched again for its new statuses.
  if (before && before->queued()) {
    if (_queue.value && _queue.value->queued()) {
      syncPolls();
      co_return;
    }
    refreshPaper();
  }
  syncPolls();
}

void PaperDetailController::loadCounts() {
  // The record is asked for and the polls are set even when offline; the other parts are started
  // only with a connection. Each runs detached, so a slow or failed part does not hold up the
  // rest.
  startDetached(loadRecord());
  syncPolls();
  if (!_app.online()) return;
  startDetached(loadFiles());
  startDetached(loadExhibits());
  startDetached(loadMedia());
  startDetached(loadReferences());
  startDetached(loadQueue());
}

void PaperDetailController::update(Paper paper) {
  const auto& before = _paper.raw();
  const auto& after = paper.raw();
  // Must be worked out before the move below, which replaces the paper that the old data belongs
  // to. The pointers are compared first, then the contents when both are there.
  const bool same = before == after || (before && after && *before == *after);
  _paper = std::move(paper);
  syncPolls();
  // The tabs that show the paper's statuses follow it; the same copy again
  // (every route of the library page brings one) changes nothing.
  if (!same) notify(paperChanged);
}

// ---- Polls ------------------------------------------------------------------------

void PaperDetailController::syncPolls(bool force) {
  if (_disposed) return;
  const bool wantMedia = force || extractionStatus() == u"processing";
  // A running timer is left alone, so frequent calls do not keep pushing its next tick back.
  if (wantMedia && !_mediaPoll) {
    _mediaPoll = _clock.periodic(mediaPollInterval, [this] { onMediaTick(); });
  } else if (!wantMedia) {
    _mediaPoll.reset();
  }
  const auto& queue = _queue.value;
  // Work that waits for credits is not polled, even while it is queued. Without a queue answer
  // there is no poll either.
  const bool wantQueue =
      queue && (queue->queued() || parsingReferences(queue)) && queue->reason() != u"credits";
  if (wantQueue && !_queuePoll) {
    _queuePoll = _clock.periodic(queuePollInterval, [this] {
      if (_disposed) return;
      startDetached(loadQueue(true));
    });
  } else if (!wantQueue) {
    _queuePoll.reset();
  }
}

void PaperDetailController::onMediaTick() {
  if (_disposed) return;
  // The refresh is only started here, so the status read at the end of this tick may still be the
  // old one.
  refreshPaper();
  startDetached(loadMedia(true));
  // A poll forced by extractMedia ends at its first tick if the status does not say processing by
  // then; update() starts it again once a paper copy does.
  if (extractionStatus() != u"processing" && !_extractingMedia) _mediaPoll.reset();
}

// The answer is not read here: the pane takes a new copy of the paper through update().
void PaperDetailController::refreshPaper() { startDetached(_library.refreshPaper(_paper.id())); }

void PaperDetailController::refreshBalance() { startDetached(_session.refreshBalance()); }

// ---- Actions ----------------------------------------------------------------------

void PaperDetailController::say(const std::exception_ptr& error, const QString& prefix) {
  // A refusal for lack of permission is shown like any other: the user must
  // learn why nothing happened.
  const QString message = apiErrorMessage(error);
  AppHost::MessageOptions options;
  options.error = true;
  _host.showMessage(prefix.isEmpty() ? message : prefix + u' ' + message, options);
}

void PaperDetailController::inform(const QString& text) { _host.showMessage(text); }

QCoro::Task<> PaperDetailController::process() {
  const OwnerGuard guard(this);
  const qint64 id = _paper.id();
  auto started = co_await awaitLogged(guard, _api.library.process(id));
  if (!started) co_return;
  if (started->ok()) {
    inform(QStringLiteral("Processing \u201C%1\u201D").arg(_paper.title()));
    refreshPaper();
    // The fresh queue answer passes through syncPolls, which starts the queue poll if the paper
    // now waits in line.
    startDetached(loadQueue(true));
  } else {
    say(started->error());
  }
  // Runs whether the start succeeded or was refused.
  refreshBalance();
}

QCoro::Task<> PaperDetailController::extractMedia() {
  const OwnerGuard guard(this);
  _extractingMedia = true;
  notify(actionsChanged);
  const qint64 id = _paper.id();
  auto started = co_await awaitLogged(guard, _api.paperDetail.extractMedia(id));
  // Leaves the flag set, which is harmless only because the controller that held it no longer
  // exists.
  if (!started) co_return;
  if (started->ok()) {
    inform(QStringLiteral("Extracting figures. They appear here as they are found."));
    // Forced because the paper held here may not say processing yet, and without that the timer
    // would not start.
    syncPolls(true);
  } else {
    const QString message = apiErrorMessage(started->error());
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(message.isEmpty() ? QStringLiteral("Extraction did not start.") : message, options);
  }
  _extractingMedia = false;
  notify(actionsChanged);
}

QCoro::Task<> PaperDetailController::extractFiguresTables() {
  const OwnerGuard guard(this);
  // Raised before the request and lowered after either outcome, each time with a notice, so the
  // views can follow the action while it runs.
  _extractingFigures = true;
  notify(actionsChanged);
  const qint64 id = _paper.id();
  auto started = co_await awaitLogged(guard, _api.paperDetail.extractFiguresTables(id));
  if (!started) co_return;
  if (started->ok()) {
    refreshBalance();
    // The service may answer that the work was done before; the parts are reloaded in both cases,
    // so results that exist already show up too.
    inform(started->value().completed() ? QStringLiteral("Figures and tables are already available.")
                                        : QStringLiteral("Figures and tables extraction queued."));
    refreshPaper();
    // Refreshes in spite of a value already held, but if a load of the part is running, loadPart
    // skips this one.
    startDetached(loadExhibits(true));
    startDetached(loadMedia(true));
  } else {
    const QString message = apiErrorMessage(started->error());
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(
        message.isEmpty() ? QStringLiteral("Figures and tables extraction did not start.") : message,
        options);
  }
  _extractingFigures = false;
  notify(actionsChanged);
}

QCoro::Task<QByteArray> PaperDetailController::image(qint64 mediaId, bool thumbnail) {
  // A failed fetch is thrown to the caller and not kept as a part's error, so no listener hears of
  // it.
  return _images.bytes(mediaId, thumbnail);
}

}  // namespace quorvel

#include "moc_paper_detail_controller.cpp"
