/*
 * Keeps the state behind a project's comparisons (the listed summaries, the open comparison,
 * fetched details and cell corrections) and announces changes through notify(). Coroutines that
 * touch members after a wait hold an OwnerGuard and check it first, because the controller may go
 * while they are suspended. Generation counters let the latest list load or selection win, and
 * comparisons fetched with get pass through settle(), which puts back corrections the fetch may
 * have missed. While an analysis of the open comparison runs, a stream and a timer both lead to
 * refresh(), and watchRunning() then decides whether to go on.
 */
#include "features/compare/compare_controller.h"

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/sse_client.h"
#include "features/compare/table_export.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

const QString kActive = QStringLiteral("active");
const QString kArchived = QStringLiteral("archived");
// Never sent to the service: loadList() answers this view with an empty list.
const QString kDeleted = QStringLiteral("deleted");

bool anyRunning(const ComparisonWorkspace& comparison) {
  for (const ComparativeAnalysis& analysis : comparison.analyses()) {
    if (analysis.isRunning()) return true;
  }
  return false;
}

// A comparison over a copy of its JSON with `analysis` in place of every run of
// the same id.
ComparisonWorkspace withAnalysis(const ComparisonWorkspace& comparison, const ComparativeAnalysis& analysis) {
  // The other fields travel along in the raw JSON. A comparison without raw JSON starts from an
  // empty object and ends up with its analyses alone.
  Json copy = comparison.raw() ? *comparison.raw() : Json::object();
  Json analyses = Json::array();
  for (const ComparativeAnalysis& kept : comparison.analyses()) {
    // Replacing in place keeps the order of the runs. If no id matches, the analyses come out as
    // they went in.
    const ComparativeAnalysis& taken = kept.id() == analysis.id() ? analysis : kept;
    analyses.push_back(taken.raw() ? *taken.raw() : Json::object());
  }
  copy["analyses"] = std::move(analyses);
  return ComparisonWorkspace::fromJson(std::move(copy));
}

// `withAnalysis`, or the comparison with `run` added after its analyses when
// it has no run of that id yet.
ComparisonWorkspace withRun(const ComparisonWorkspace& comparison, const ComparativeAnalysis& run) {
  for (const ComparativeAnalysis& kept : comparison.analyses()) {
    if (kept.id() == run.id()) return withAnalysis(comparison, run);
  }
  Json copy = comparison.raw() ? *comparison.raw() : Json::object();
  // Indexing a missing key yields null, so this one test covers both an absent list and a value of
  // another type before push_back.
  if (!copy["analyses"].is_array()) copy["analyses"] = Json::array();
  copy["analyses"].push_back(run.raw() ? *run.raw() : Json::object());
  return ComparisonWorkspace::fromJson(std::move(copy));
}

// A caller whose controller went while it waited gets this in place of an
// answer; the controller is not touched again.
[[noreturn]] void controllerGone() { throw std::runtime_error("The project was closed."); }

}  // namespace

// ---- kinds ---------------------------------------------------------------------------------

const QList<KindInfo>& analysisKinds() {
  // The order matters beyond display: defaultKind() picks the first kind here that has a run, and
  // the front entry is the fallback for an unknown id.
  static const QList<KindInfo> kinds{
      {QStringLiteral("methodology"), QStringLiteral("Methodology"),
       QStringLiteral("Compare designs, data, methods and evaluation."),
       QStringLiteral("analysis.methodology")},
      {QStringLiteral("table"), QStringLiteral("Evidence table"),
       QStringLiteral("Editable reported facts with quote evidence."), QStringLiteral("analysis.table")},
      {QStringLiteral("gaps"), QStringLiteral("Research gaps"),
       QStringLiteral("Recurring limitations and future-work themes."), QStringLiteral("analysis.gaps")},
      {QStringLiteral("agreements"), QStringLiteral("Claims"),
       QStringLiteral("Agreements and conflicts with exact quotations."),
       QStringLiteral("analysis.agreements")},
  };
  return kinds;
}

// The reference points into the static list and stays valid after the call. An unknown id gets the
// first kind, Methodology.
const KindInfo& kindInfo(const QString& id) {
  for (const KindInfo& kind : analysisKinds()) {
    if (kind.id == id) return kind;
  }
  return analysisKinds().front();
}

// Goes by the order of analysisKinds(), not by which run is newest: with runs of gaps and table,
// the answer is table. With no runs it is methodology.
QString defaultKind(const ComparisonWorkspace& comparison) {
  const auto latest = comparison.latestByKind();
  for (const KindInfo& kind : analysisKinds()) {
    if (latest.contains(kind.id)) return kind.id;
  }
  return analysisKinds().front().id;
}

// A table that has a result but is not complete does not count as exportable here.
bool hasExportableTable(const std::optional<ComparisonWorkspace>& comparison) {
  if (!comparison) return false;
  const auto table = comparison->latestTable();
  return table && table->result() && table->isComplete();
}

// ---- the controller ------------------------------------------------------------------------

CompareController::CompareController(QuorvelApi& api, ProjectSession& session, QObject* parent)
    : ChangeNotifier(parent), _api(api), _session(session), _clock(api.client.clock()) {}

// The timer and stream callbacks capture this, so both must be gone before the members are.
CompareController::~CompareController() { stopWatch(); }

const QString& CompareController::projectId() const { return _session.projectId(); }

// Coroutines may finish after dispose(), and this check lets them announce changes without asking
// first.
void CompareController::notify() {
  if (!_disposed) notifyListeners();
}

// The flag is set before the watch is stopped, so a late answer cannot start it again:
// watchRunning() sees the flag and stops. Disconnecting last cuts off whoever listens to this
// object's signals.
void CompareController::dispose() {
  if (_disposed) return;
  _disposed = true;
  stopWatch();
  disconnect(this, nullptr, nullptr, nullptr);
}

void CompareController::reloadList() {
  if (!_disposed) startDetached(loadList());
}

// Without a view the current one is loaded again, which is how reloadList() uses it.
QCoro::Task<> CompareController::loadList(std::optional<QString> view) {
  if (view) _view = *view;
  // Counted up for the deleted view as well, so a slower list request from the view before cannot
  // fill the emptied list.
  const qint64 generation = ++_listGeneration;
  _loading = true;
  notify();
  if (_view == kDeleted) {
    // Deleted comparisons are not kept by the service: nothing to ask for.
    _comparisons.clear();
  } else {
    const OwnerGuard guard(this);
    auto listed = co_await awaitLogged(guard, _api.compare.list(projectId(), _view));
    if (!listed) co_return;
    // A failed load keeps the old rows on screen; only the loading flag is cleared below.
    if (listed->ok() && generation == _listGeneration) _comparisons = listed->value();
  }
  // If load 4 answers after load 5 has begun, it leaves here and the flag stays set until load 5
  // is done.
  if (generation != _listGeneration) co_return;
  _loading = false;
  notify();
}

QCoro::Task<> CompareController::select(QString id) {
  const qint64 generation = ++_selectGeneration;
  _opening = true;
  _openError.reset();
  notify();
  const OwnerGuard guard(this);
  // Must be read before the request goes out: settle() compares against it to tell which
  // corrections the answer may lack.
  const qint64 writes = _cellAnswers;
  auto got = co_await awaitLogged(guard, _api.compare.get(id));
  if (!got) co_return;
  if (got->ok()) {
    // Runs even when a later selection has overtaken this one, so the fetched copy still lands in
    // _details.
    const ComparisonWorkspace fetched = settle(got->value(), writes);
    // A comparison chosen later wins over this one, whichever answers last.
    if (generation == _selectGeneration) {
      _current = fetched;
      _openError.reset();
      watchRunning();
    }
  } else if (generation == _selectGeneration) {
    // The comparison opened before stays in _current; the error is shown beside it rather than
    // replacing it.
    _openError = apiErrorMessage(got->error());
  }
  if (generation != _selectGeneration) co_return;
  _opening = false;
  notify();
}

std::optional<ComparisonWorkspace> CompareController::detailOf(const QString& id) const {
  // The open comparison is asked first because updateCell() changes _current but not the copy in
  // _details.
  if (_current && _current->id() == id) return _current;
  if (const auto kept = _details.constFind(id); kept != _details.cend()) return *kept;
  return std::nullopt;
}

// Answers from memory when it can, without a request. A failed fetch gives nullopt instead of
// throwing, and the open comparison is not changed.
QCoro::Task<std::optional<ComparisonWorkspace>> CompareController::loadDetail(QString id) {
  if (auto known = detailOf(id)) co_return known;
  const OwnerGuard guard(this);
  const qint64 writes = _cellAnswers;
  auto got = co_await awaitLogged(guard, _api.compare.get(id));
  if (!got || !got->ok()) co_return std::nullopt;
  ComparisonWorkspace fetched = settle(got->value(), writes);
  notify();
  co_return fetched;
}

QCoro::Task<> CompareController::remove(QString id) {
  const OwnerGuard guard(this);
  co_await logged(_api.compare.deleteComparison(id));
  if (!guard) co_return;
  _comparisons.removeIf([&](const ComparisonSummary& summary) { return summary.id() == id; });
  _details.remove(id);
  _kindByComparison.remove(id);
  if (_current && _current->id() == id) _current.reset();
  // Otherwise saveDraft() with the same papers and title would ask for quotes on the deleted
  // comparison.
  if (_unquotedDraft && _unquotedDraft->comparison.id() == id) _unquotedDraft.reset();
  notify();
}

// Edits the list at once, then asks the service. A success stores the answer, a failure restores
// the snapshots; in both cases the list is loaded again and a failure is thrown only at the end,
// when the state is settled.
QCoro::Task<> CompareController::change(QString id, std::optional<bool> archived, std::optional<bool> pinned,
                                        std::optional<QString> title) {
  // Put back what this change saw, not what a later one left.
  const QList<ComparisonSummary> before = _comparisons;
  const std::optional<ComparisonWorkspace> currentBefore = _current;
  QList<ComparisonSummary> next;
  for (const ComparisonSummary& summary : _comparisons) {
    if (summary.id() != id) {
      next << summary;
      continue;
    }
    // Archiving drops the row from the active view and unarchiving drops it from the archived one.
    // A change of title or pin alone leaves archived empty, so the row stays.
    const bool leavesView =
        archived && ((*archived && _view == kActive) || (!*archived && _view == kArchived));
    if (leavesView) continue;
    // The row is rebuilt from a copy of its JSON, so fields this change does not name keep their
    // values.
    Json record = summary.raw() ? *summary.raw() : Json::object();
    if (title) record["title"] = title->toStdString();
    if (pinned) record["pinned"] = *pinned;
    next << ComparisonSummary::fromJson(std::move(record));
  }
  _comparisons = next;
  notify();

  const OwnerGuard guard(this);
  auto updated = co_await awaitLogged(guard, _api.compare.update(id, title, std::nullopt, pinned, archived));
  if (!updated) co_return;
  if (updated->ok()) {
    const ComparisonWorkspace answer = updated->value();
    _details.insert(id, answer);
    if (_current && _current->id() == id) _current = answer;
    notify();
  } else {
    _comparisons = before;
    _current = currentBefore;
    notify();
  }
  reloadList();
  updated->rethrowIfFailed();
}

QCoro::Task<ComparisonWorkspace> CompareController::create(QList<qint64> paperIds,
                                                           std::optional<QString> title) {
  const OwnerGuard guard(this);
  ComparisonWorkspace made = co_await logged(_api.compare.create(projectId(), paperIds, title));
  // The comparison exists on the service by now, so the caller receives it even when there is no
  // controller left to record it.
  if (!guard) co_return made;
  _details.insert(made.id(), made);
  // A new comparison belongs to the active view; in another view the list is left alone.
  if (_view == kActive) {
    QList<ComparisonSummary> next{ComparisonSummary::ofWorkspace(made)};
    for (const ComparisonSummary& summary : _comparisons) {
      // A list load during the wait may already have brought the new row, and skipping it here
      // prevents a duplicate.
      if (summary.id() != made.id()) next << summary;
    }
    _comparisons = next;
  }
  notify();
  co_return made;
}

QCoro::Task<SavedDraft> CompareController::saveDraft(QStringList kinds, QList<qint64> paperIds,
                                                     std::optional<QString> title) {
  const OwnerGuard guard(this);
  // Awaited into a plain variable, never inside a brace list: GCC 12 destroys
  // the temporaries of a co_await in an aggregate's initializer twice, which
  // corrupted the heap here.
  const bool again = _unquotedDraft && _unquotedDraft->paperIds == paperIds && _unquotedDraft->title == title;
  // When a quote below throws, _unquotedDraft stays set. Trying again with the same title and the
  // same papers in the same order then quotes the comparison already made instead of creating a
  // second one.
  if (!again) {
    ComparisonWorkspace made = co_await create(paperIds, title);
    if (!guard) controllerGone();
    _unquotedDraft = UnquotedDraft{paperIds, title, std::move(made)};
  }
  // A copy, because remove() or another saveDraft() may reset or replace _unquotedDraft while the
  // quotes are awaited.
  SavedDraft saved{_unquotedDraft->comparison, {}};
  const QString comparisonId = saved.comparison.id();
  for (const QString& kind : kinds) {
    // Checked before each request, since the loop reaches for _api after the wait of the previous
    // pass.
    if (!guard) controllerGone();
    Json parameters = Json::object();
    AnalysisQuote quote =
        co_await logged(_api.compare.quote(comparisonId, kind, std::move(parameters), false));
    saved.quotes.append(KindQuote{kind, std::move(quote)});
  }
  // The draft is forgotten once all its kinds are quoted, unless another comparison has taken its
  // place meanwhile.
  if (guard && _unquotedDraft && _unquotedDraft->comparison.id() == comparisonId) _unquotedDraft.reset();
  co_return saved;
}

QCoro::Task<> CompareController::manage(QList<qint64> paperIds, QString title) {
  if (!_current) co_return;
  // The id is copied before the wait because another comparison may be open when the answer comes;
  // the test below then keeps the answer out of _current.
  const QString id = _current->id();
  const OwnerGuard guard(this);
  ComparisonWorkspace answer = co_await logged(_api.compare.update(id, title, paperIds));
  if (!guard) co_return;
  _details.insert(id, answer);
  if (_current && _current->id() == id) {
    _current = answer;
    watchRunning();
  }
  reloadList();
  notify();
}

QCoro::Task<AnalysisQuote> CompareController::quote(QString comparisonId, QString kind, bool force,
                                                    Json parameters) {
  _quoting = true;
  notify();
  const OwnerGuard guard(this);
  // The failure is held as a value so that _quoting is cleared on both paths before it is
  // rethrown. If the controller is gone, the flag is skipped, but the caller still gets the quote
  // or the error.
  Outcome<AnalysisQuote> got =
      co_await capture(logged(_api.compare.quote(comparisonId, kind, std::move(parameters), force)));
  if (guard) {
    _quoting = false;
    notify();
  }
  got.rethrowIfFailed();
  co_return std::move(got).value();
}

QCoro::Task<> CompareController::start(AnalysisRunRequest request) {
  notify();
  const OwnerGuard guard(this);
  // The price the user was quoted is sent along with the run or rerun.
  const qint64 credits = request.quote.credits();
  // A rerun is identified by its id alone, so the kind and parameters of the request are used only
  // for a first run.
  auto run = request.rerunId
                 ? _api.compare.rerun(*request.rerunId, credits)
                 : _api.compare.run(request.comparisonId, request.kind, credits, request.parameters);
  Outcome<ComparativeAnalysis> started = co_await capture(logged(std::move(run)));
  if (!guard) co_return;
  if (!started.ok()) {
    notify();
    started.rethrowIfFailed();
  }
  // Started is charged: the balance is refreshed whatever the fetch below does.
  startDetached(_session.refreshBalance());
  // Captured so that a failed fetch is handled here and does not look like a failed start.
  Outcome<> reloaded = co_await capture(reload(request.comparisonId));
  if (!guard) co_return;
  if (!reloaded.ok()) {
    // The run is on the service; only the fresh copy did not come. It goes
    // into the open comparison as the service answered it and is watched:
    // the watch's ticks fetch again. Told as a failure, the user would pay
    // for a second run.
    if (_current && _current->id() == request.comparisonId) {
      _current = withRun(*_current, started.value());
      watchRunning();
      // watchRunning() stops everything if the answered run is not marked as running. Arming the
      // timer regardless gives at least one more tick to fetch the real state.
      if (!_pollTimer) armTimer();
    } else {
      // Without this, loadDetail() would go on answering with the kept copy that lacks the new
      // run.
      _details.remove(request.comparisonId);
    }
    reloadList();
  }
  notify();
}

// Lets a failed fetch throw to its caller; start() catches it with capture().
QCoro::Task<> CompareController::reload(QString id) {
  const OwnerGuard guard(this);
  const qint64 writes = _cellAnswers;
  ComparisonWorkspace fetched = co_await logged(_api.compare.get(id));
  if (!guard) co_return;
  fetched = settle(std::move(fetched), writes);
  if (_current && _current->id() == id) {
    _current = fetched;
    watchRunning();
  }
  reloadList();
}

// Starts the kinds one after another and collects failures instead of stopping. With three quotes
// of which the second is refused, the third is still started and one KindFailure comes back.
QCoro::Task<QList<KindFailure>> CompareController::runQuoted(QString comparisonId, QList<KindQuote> quotes) {
  const OwnerGuard guard(this);
  QList<KindFailure> failures;
  for (const KindQuote& entry : quotes) {
    auto started = co_await awaitLogged(
        guard, _api.compare.run(comparisonId, entry.kind, entry.quote.credits(), Json::object()));
    if (!started) co_return failures;
    if (!started->ok()) failures.append(KindFailure{started->error(), entry.kind});
  }
  // Done even when some kinds failed, since the others may have been charged.
  reloadList();
  startDetached(_session.refreshBalance());
  co_return failures;
}

// ---- cell corrections ----------------------------------------------------------------------

QCoro::Task<> CompareController::updateCell(QString analysisId, qint64 row, QString columnKey,
                                            QString value) {
  const OwnerGuard guard(this);
  // The writes of one analysis go out in the order they were made: each
  // answer is the whole analysis, so two writes answered out of order would
  // put the first cell's old text back.
  const std::optional<SharedRun<>> previous =
      _cellTail.contains(analysisId) ? std::optional(_cellTail.value(analysisId)) : std::nullopt;
  // The new run becomes the tail before the first wait, so a third write made meanwhile waits for
  // the second and not for the first. The stored copy has to finish together with this one.
  SharedRun<> mine;
  _cellTail.insert(analysisId, mine);
  ++_cellPending[analysisId];
  if (previous) co_await previous->result();
  if (!guard) {
    // The run is finished even when nothing was sent; otherwise the next write in line would wait
    // forever.
    mine.finish();
    co_return;
  }
  // Captured so that a refused write still reaches finish() and lets the following ones through.
  Outcome<ComparativeAnalysis> answered =
      co_await capture(logged(_api.compare.updateCell(analysisId, row, columnKey, value)));
  mine.finish();
  if (!guard) co_return;
  if (--_cellPending[analysisId] <= 0) _cellPending.remove(analysisId);
  // If a later write has joined the line, the tail is that write's unfinished run and must stay.
  if (_cellTail.contains(analysisId) && _cellTail.value(analysisId).finished()) _cellTail.remove(analysisId);
  answered.rethrowIfFailed();
  const ComparativeAnalysis& analysis = answered.value();
  // The stamp orders answers against fetches. A fetch sent at count 3 that returns after this
  // answer was stamped 4 gets the correction put back by settle().
  _corrected.insert(analysis.id(), Corrected{analysis, ++_cellAnswers});
  if (!_current) co_return;
  // Nothing is replaced if the open comparison does not contain this analysis.
  _current = withAnalysis(*_current, analysis);
  notify();
}

// Takes the answer count read before the fetch was sent, lays newer corrections over the fetched
// copy and stores the result in _details. A correction stamped at or below that count is left out,
// as the service had answered it before the fetch began.
ComparisonWorkspace CompareController::settle(ComparisonWorkspace fetched, qint64 writesBefore) {
  for (const ComparativeAnalysis& analysis : fetched.analyses()) {
    const auto corrected = _corrected.constFind(analysis.id());
    // A correction answered after this fetch was sent may be missing from it.
    if (corrected != _corrected.cend() && corrected->answeredAt > writesBefore)
      fetched = withAnalysis(fetched, corrected->analysis);
  }
  _details.insert(fetched.id(), fetched);
  return fetched;
}

// ---- exports -------------------------------------------------------------------------------

QCoro::Task<QByteArray> CompareController::exportOf(QString analysisId, QString format) {
  _exporting = true;
  notify();
  const OwnerGuard guard(this);
  // As in quote(), the failure waits in the Outcome until _exporting has been cleared.
  Outcome<QByteArray> got = co_await capture(logged(_api.compare.exportBytes(analysisId, format)));
  if (guard) {
    _exporting = false;
    notify();
  }
  got.rethrowIfFailed();
  // Formula handling applies to csv alone; other formats are passed on as the service sent them.
  if (format == u"csv") co_return neutralizeCsvFormulas(got.value());
  co_return std::move(got).value();
}

// With no open comparison or no table in it, the answer is empty bytes and no request is made.
QCoro::Task<QByteArray> CompareController::exportBytes(QString format) {
  if (!_current) co_return QByteArray();
  const auto table = _current->latestTable();
  if (!table) co_return QByteArray();
  co_return co_await exportOf(table->id(), std::move(format));
}

QCoro::Task<std::optional<ExportedTable>> CompareController::exportTableOf(QString id) {
  const OwnerGuard guard(this);
  const std::optional<ComparisonWorkspace> detail = co_await loadDetail(id);
  // loadDetail() also gives nullopt when the controller went away, so the guard is asked first to
  // tell that apart from a comparison that could not be loaded.
  if (!guard) controllerGone();
  if (!detail) co_return std::nullopt;
  const auto table = detail->latestTable();
  if (!table || !table->result()) co_return std::nullopt;
  QByteArray bytes = co_await exportOf(table->id(), QStringLiteral("csv"));
  // The title comes from the local copy of the detail, so it does not depend on what is open after
  // the export.
  co_return ExportedTable{std::move(bytes), detail->title()};
}

// ---- kinds, catalogue, library -------------------------------------------------------------

QString CompareController::kindOf(const ComparisonWorkspace& comparison) const {
  // A kind the user picked wins over the default, and the pick is kept per comparison until
  // remove() drops it.
  if (const auto chosen = _kindByComparison.constFind(comparison.id()); chosen != _kindByComparison.cend())
    return *chosen;
  return defaultKind(comparison);
}

void CompareController::selectKind(const QString& comparisonId, const QString& kind) {
  _kindByComparison.insert(comparisonId, kind);
  notify();
}

// Touches no member after the wait, so it needs no guard; the same holds for libraryPapers().
QCoro::Task<CreditCatalogue> CompareController::catalogue() {
  const Json catalogue = co_await logged(_api.credits.catalogue());
  co_return CreditCatalogue::fromJson(catalogue);
}

QCoro::Task<PaperPage> CompareController::libraryPapers(std::optional<QString> query) {
  PapersOptions options;
  options.query = std::move(query);
  co_return co_await logged(_api.library.papers(projectId(), libraryPageSize, std::move(options)));
}

// ---- the watch -----------------------------------------------------------------------------

void CompareController::stopWatch() {
  // Both dispose() and the destructor come through here, so stopping a watch that is already
  // stopped has to work.
  _pollTimer.reset();
  releaseStream(_analysisEvents, this);
  _watchedId.reset();
}

// Fires once, so a watch lives on only if the refresh it starts arms the timer again, directly or
// through watchRunning().
void CompareController::armTimer() {
  _pollTimer = _clock.singleShot(watchInterval, [this] { startDetached(refresh()); });
}

void CompareController::watchRunning() {
  if (_disposed || !_current) {
    stopWatch();
    return;
  }
  // One stream is kept, for the first running analysis. Others are covered because refresh()
  // fetches the whole comparison, and once the first has finished the next pass moves the stream
  // to the one still running.
  std::optional<QString> running;
  for (const ComparativeAnalysis& analysis : _current->analyses()) {
    if (analysis.isRunning()) {
      running = analysis.id();
      break;
    }
  }
  if (!running) {
    stopWatch();
    return;
  }
  // The same run keeps its stream: opening it anew every tick would only
  // lose the events sent while it reconnects.
  if (_watchedId != running || !_analysisEvents) {
    releaseStream(_analysisEvents, this);
    _watchedId = running;
    _analysisEvents = _api.events.connect(CompareApi::analysisEventsPath(*running));
    // Connected before listen() so that the first events already find their handler.
    connect(_analysisEvents.get(), &SseStream::eventReceived, this,
            [this](const SseEvent& event) { onAnalysisEvent(event); });
    _analysisEvents->listen();
  }
  // The timer runs beside the stream, so an event that never arrives delays the update by no more
  // than one interval before the next fetch is sent.
  armTimer();
}

void CompareController::onAnalysisEvent(const SseEvent& event) {
  // The event serves only as a signal: its data is not read, and the new state comes from the
  // fetch.
  if (event.event == u"analysis") startDetached(refresh());
}

QCoro::Task<> CompareController::refresh() {
  if (!_current || _disposed) co_return;
  // Read before the wait, as the end of the work shows only by comparing the state before the
  // fetch with the state after it.
  const bool wasRunning = anyRunning(*_current);
  const QString id = _current->id();
  const qint64 writes = _cellAnswers;
  const OwnerGuard guard(this);
  auto got = co_await awaitLogged(guard, _api.compare.get(id));
  if (!got || _disposed) co_return;
  if (!got->ok()) {
    // One lost tick must not leave a finished run showing as running: the
    // watch goes on while this comparison is still the open one.
    if (_current && _current->id() == id && _watchedId) armTimer();
    co_return;
  }
  const ComparisonWorkspace fetched = settle(got->value(), writes);
  // Another comparison may have been opened during the fetch; this answer then stays in _details
  // and does not replace it.
  if (_current && _current->id() == id) {
    _current = fetched;
    notify();
    watchRunning();
  }
  // Tests the fetched copy rather than _current, so finished work updates the list and balance
  // even if the user has moved on. With two runs, nothing happens here until the last one ends.
  if (wasRunning && !anyRunning(fetched)) {
    reloadList();
    startDetached(_session.refreshBalance());
  }
}

}  // namespace quorvel

#include "moc_compare_controller.cpp"
