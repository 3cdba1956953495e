/*
 * Loads one paper with its marks, PDF, resume page and cited passage, and tells listeners about
 * each change. A load passes through three layers: the outer one lets simultaneous calls share a
 * run, the middle one turns a failure into the error text, and the inner one does the steps in
 * order. Live project events reload the marks on their own. The controller may be gone when an
 * await returns, so coroutines that go on to use its state check a guard first. Quotes and exports
 * pass straight to the service and leave the state here untouched.
 */
#include "features/reader/reader_controller.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/sse_event.h"
#include "data/store/local_store.h"
#include "features/reader/time_limit.h"
#include "models/json_helpers.h"
#include "models/project.h"
#include "models/wire/annotations_wire.h"
#include "models/wire/library_events_wire.h"
#include "services/local_error_log.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// A mark without a creation time gives an empty text and so sorts first on its page.
QString createdText(const AnnotationMark& mark) {
  return AnnotationWire(mark.raw()).createdAt().value_or(QString());
}

// The text of a state error, without the prefix some layers add.
QString stateMessage(const std::exception_ptr& error) {
  // The type of a stored exception can only be told by throwing it again. Types derived from
  // std::logic_error land in the first branch as well.
  try {
    std::rethrow_exception(error);
  } catch (const std::logic_error& state) {
    QString text = QString::fromUtf8(state.what());
    // The prefix is 11 characters long, so "Bad state: Closed" becomes "Closed".
    if (text.startsWith(u"Bad state: ")) text.remove(0, 11);
    return text;
  } catch (...) {
    return apiErrorMessage(error);
  }
}

// Free of the controller: it runs on after the controller is gone.
QCoro::Task<> sendReadState(QCoro::Task<Json> request, SourceLocation where) {
  // The request is a by-value parameter, so this coroutine's own frame keeps it alive until it has
  // finished.
  co_await detail::loggingFailure(std::move(request), where);
}

// Made only to be logged: a late answer does not fail the load.
class ResumeTimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

// Members are initialised in the order of their declaration, so _tools must stay declared before
// _selection, which is handed a reference to it.
ReaderController::ReaderController(QuorvelApi& api, AppController& app, qint64 paperId,
                                   ProjectSession& session, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _session(session),
      _paperId(paperId),
      _sync(new ReaderSyncIndicator(api, app, *this)),
      _filters(new ReaderMarkFilters(*this)),
      _view(new ReaderView(session, *this)),
      _tools(new ReaderTools(*this)),
      _selection(new ReaderSelection(*this, *_tools)),
      _palette(new ReaderPalette(api, app, *this)) {
  // Each stroke waits for the run before it; the queue starts out finished so that the first
  // stroke has nothing to wait for.
  _inkQueue.finish();
  _events = connect(&session, &ProjectSession::eventArrived, this,
                    [this](const SseEvent& event) { onEvent(event); });
}

ReaderController::~ReaderController() = default;

const QString& ReaderController::projectId() const { return _session.projectId(); }

// After dispose() nothing is told any more, so a coroutine that is still running may finish
// without reaching a listener.
void ReaderController::notify(ChangeFlags flags) {
  if (_disposed) return;
  emit partsChanged(flags);
  notifyListeners(flags);
}

void ReaderController::dispose() {
  // Set first, so that nothing the cleared history sets off is passed on to listeners.
  _disposed = true;
  if (_history) _history->clear();
  disconnect(_events);
}

QCoro::Task<> ReaderController::reportProgress(Json progress) const {
  // The request is made right here and then handed to a free function, so nothing that runs later
  // refers to this controller.
  return sendReadState(_api.library.setReadState(_paperId, std::move(progress)), SourceLocation::current());
}

// ---- Loading

QCoro::Task<> ReaderController::load(std::optional<QString> passageId) {
  if (_loadRun) {
    // Waits on a copy, because the first call empties _loadRun before it finishes the run. The
    // joining call's own passageId is not used, and no member is touched after the await, so no
    // guard is needed.
    const SharedRun<> joined = *_loadRun;
    co_await joined.result();
    co_return;
  }
  const OwnerGuard guard(this);
  SharedRun<> run;
  _loadRun = run;
  co_await loadOnce(std::move(passageId));
  // Emptied before the run finishes: a caller released by finish() that loads again then starts a
  // new load instead of joining the old one.
  if (guard) _loadRun.reset();
  // Outside the guard, since the run is a local: callers that joined are released even when the
  // controller is gone.
  run.finish();
}

QCoro::Task<> ReaderController::loadOnce(std::optional<QString> passageId) {
  const OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  // The paper and the marks are left standing, so the old ones remain until the new ones replace
  // them.
  _documentPath.reset();
  _pdfBytes.reset();
  _noPdf = false;
  notify(documentChanged);
  auto loaded = co_await awaitFor(guard, loadSteps(std::move(passageId)));
  // An empty result means the controller is gone; a failure of the steps comes back as a result
  // that is not ok.
  if (!loaded) co_return;
  if (!loaded->ok()) {
    logControllerError(loaded->error());
    _error = stateMessage(loaded->error());
    _pdfBytes.reset();
    _noPdf = false;
  }
  _loading = false;
  notify(documentChanged);
}

QCoro::Task<> ReaderController::loadSteps(std::optional<QString> passageId) {
  const OwnerGuard guard(this);
  // The stored copy is read first, as the fallback when the paper is offline or the fetch fails.
  const JsonPtr stored = co_await _app.store().record(QStringLiteral("paper"), QString::number(_paperId));
  if (!guard) co_return;
  _paper = stored ? std::optional<Paper>(Paper::fromJson(stored)) : std::nullopt;
  // Online, a paper that could not be fetched and is not kept fails with
  // the service's reason: it is not a matter of being offline.
  std::exception_ptr fetchFailure;
  if (_app.online()) {
    auto fetched = co_await awaitLogged(guard, _api.library.paper(_paperId));
    if (!fetched) co_return;
    // A successful fetch replaces the stored copy. A failure is only remembered here, and it
    // counts only if there is no stored copy.
    if (fetched->ok())
      _paper = std::move(fetched->value());
    else
      fetchFailure = fetched->error();
  }
  if (!_paper && fetchFailure) std::rethrow_exception(fetchFailure);
  if (!_paper) throw std::logic_error(kNotOffline.toStdString());

  // The labels come when they come: the marks show with the default ones till then.
  startDetached(_palette->load());
  // Started now and awaited only after the document, so its requests run alongside the marks and
  // the PDF instead of adding their time to them.
  auto resume = loadResume(std::move(passageId));
  auto marks = co_await awaitFor(guard, refreshMarks());
  if (!marks) co_return;
  // Marks that cannot be loaded fail the whole load, before the document is asked for.
  marks->rethrowIfFailed();
  const Paper paper = *_paper;
  auto document = co_await awaitFor(guard, _app.document(paper));
  if (!document) co_return;
  document->rethrowIfFailed();
  auto resumed = co_await awaitFor(guard, std::move(resume));
  if (!resumed) co_return;
  const std::optional<QString> path = document->value();
  if (path) {
    const QByteArray bytes = co_await _app.store().readProtectedFile(*path);
    if (!guard) co_return;
    // Path and bytes are set together once the file has been read, so no listener finds a path
    // while its bytes are still being read.
    _documentPath = path;
    _pdfBytes = bytes;
  } else {
    // A missing PDF is not thrown: the failure branch of loadOnce() would clear _noPdf again. The
    // text tells a paper without a PDF from one whose PDF is not kept while offline.
    _noPdf = true;
    _error = _app.online() ? kNoPdf : kPdfNotKept;
  }
}

QCoro::Task<> ReaderController::loadResume(std::optional<QString> passageId) {
  if (!_app.online()) co_return;
  const OwnerGuard guard(this);
  Clock& clock = _app.client().clock();
  auto readState = within(clock, resumeLimit, _api.library.readState(_paperId));
  std::optional<QCoro::Task<std::optional<Json>>> passage;
  // Both requests are started before either is awaited, so their limits of 4 s run side by side
  // and the two take about 4 s at worst, not 8.
  if (passageId) passage.emplace(within(clock, resumeLimit, _api.library.passage(_paperId, *passageId)));

  auto state = co_await awaitLogged(guard, std::move(readState));
  if (!state) co_return;
  // Three outcomes are told apart: a value, an ok result without a value, which means the limit
  // ran out, and a failure, which awaitLogged has dealt with. Only the first can change the resume
  // page.
  if (state->ok() && state->value()) {
    if (const auto last = ReadStateWire(shareJson(*state->value())).lastPage()) _resumePage = *last;
  } else if (state->ok()) {
    logControllerError(std::make_exception_ptr(ResumeTimedOut("The read state did not arrive in time.")));
  }
  if (passage) {
    auto cited = co_await awaitLogged(guard, std::move(*passage));
    if (!cited) co_return;
    if (cited->ok() && cited->value()) {
      _passage = ReaderPassage::fromJson(*cited->value());
    } else if (cited->ok()) {
      logControllerError(
          std::make_exception_ptr(ResumeTimedOut("The cited passage did not arrive in time.")));
    }
  }
  notify(passageChanged);
}

QCoro::Task<> ReaderController::refreshMarks(bool fromCache) {
  // Without a paper there is nothing to ask for, so an event that arrives before the paper is
  // known does nothing.
  if (!_paper) co_return;
  // A write made meanwhile makes this answer stale: the write's own reload
  // shows its result.
  const OwnerGuard guard(this, _writes);
  const Paper paper = *_paper;
  QList<AnnotationMark> marks;
  if (fromCache) {
    RecordFilter filter;
    filter.paperId = _paperId;
    const QList<JsonPtr> records = co_await _app.store().records(QStringLiteral("annotation"), filter);
    if (!guard) co_return;
    for (const JsonPtr& record : records) marks.append(AnnotationMark::fromJson(record));
  } else {
    marks = co_await _app.annotations(paper);
    if (!guard) co_return;
  }
  marks.removeIf([this](const AnnotationMark& mark) { return _erased.contains(mark.id()); });
  // Sorted by page and then by creation text. The sort is stable, so marks equal in both keep the
  // order they arrived in.
  std::stable_sort(marks.begin(), marks.end(), [](const AnnotationMark& a, const AnnotationMark& b) {
    if (a.page() != b.page()) return a.page() < b.page();
    return createdText(a) < createdText(b);
  });
  _marks = std::move(marks);
  notify(marksChanged);
}

void ReaderController::onEvent(const SseEvent& event) {
  if (_disposed) return;
  const LibraryLiveEventWire data(shareJson(event.json()));
  // A recovery event reloads the marks whatever paper it names; an annotation event does so only
  // for this paper.
  if (event.event == u"recovery" || (event.event == u"annotation" && data.paperId() == _paperId)) {
    startDetached(refreshMarks());
  }
}

void ReaderController::setPassageRects(QList<Json> rects) {
  // Rectangles that arrive after the passage was dismissed are dropped, so they cannot bring it
  // back.
  if (!_passage) return;
  _passage = _passage->withRects(std::move(rects));
  notify(passageChanged);
}

void ReaderController::dismissPassage() {
  _passage.reset();
  notify(passageChanged);
}

// ---- Queries

bool ReaderController::isOwner() const { return _session.project() && _session.project()->isOwner(); }

ReaderPermissions ReaderController::rights() const { return ReaderPermissions::of(_session.project()); }

bool ReaderController::isMine(const AnnotationMark& mark) const { return mark.isMine(_app.signedInUserId()); }

bool ReaderController::online() const { return _app.online(); }

// ---- Exports and quoting

AnnotationExportController ReaderController::annotationExport() const {
  // Of the mark list's filters, only the colour is passed to the export.
  return AnnotationExportController(_api, projectId(), _filters->colourFilter(), _paperId);
}

QCoro::Task<QList<WritingSummary>> ReaderController::drafts() const {
  // Not a coroutine: the request runs on without this controller.
  return _api.writing.list(projectId());
}

QCoro::Task<Json> ReaderController::quoteInDraft(QString writingId, QString text, qint64 page) {
  const QString quotation = draftQuoteOf(text, page, _paperId);
  const QList<qint64> papers = {_paperId};
  // The paper list and the quotation live in this coroutine's frame until the service has
  // answered. A failure goes to the caller and is not put in _error.
  co_return co_await _api.writing.insert(std::move(writingId), papers, quotation);
}

QCoro::Task<ProjectNote> ReaderController::addToNote(QString text, qint64 page) {
  co_return co_await _api.notes.appendQuote(_paperId, page, std::move(text));
}

}  // namespace quorvel

#include "moc_reader_controller.cpp"
