/*
 * Holds the state behind a project's Discover screens: the seed, the last view from the service,
 * the running scan, the chosen sources, the tab and the selection. A loaded view replaces the old
 * one and then goes through watchScan and schedulePoll, which notice the end of a scan and keep
 * polling while one runs. Live events patch the scan inside the view or start a load. A change of
 * seed raises _seedGeneration, so that a late answer for the earlier seed can be told apart and
 * dropped.
 */
#include "features/discover/discover_controller.h"

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/sse_event.h"
#include "models/wire/discover_wire.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

QSet<QString> workIdsOf(const DiscoverView& view) {
  QSet<QString> ids;
  for (const Candidate& candidate : view.candidates()) ids.insert(candidate.workId());
  return ids;
}

Json jsonOr(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(); }

}  // namespace

// The session is handed a maker and owns what it makes; callers get a reference and must not keep
// it beyond the session.
DiscoverController& DiscoverController::of(ProjectSession& session, QuorvelApi& api) {
  return session.feature<DiscoverController>(
      [&] { return std::make_unique<DiscoverController>(api, session); });
}

DiscoverController::DiscoverController(QuorvelApi& api, ProjectSession& session, Options options)
    : _api(api),
      _session(session),
      _clock(api.client.clock()),
      _projectId(session.projectId()),
      _autoScan(options.autoScan),
      _seed(options.initialSeed.value_or(brief())) {
  _events =
      session.listen(QStringLiteral("discover"), this, [this](const SseEvent& event) { onEvent(event); });
  startDetached(load());
}

DiscoverController::~DiscoverController() = default;

void DiscoverController::notify() {
  if (!_disposed) notifyListeners();
}

bool DiscoverController::loading() const {
  // A load for a seed that was left does not count. With generation 3 current and _loads holding
  // ticket 7 from generation 2 and ticket 8 from generation 3, only ticket 8 keeps this true.
  for (const auto& [ticket, generation] : _loads) {
    if (generation == _seedGeneration) return true;
  }
  return false;
}

// ---- Loads

QCoro::Task<> DiscoverController::load() {
  if (_disposed) co_return;
  const OwnerGuard guard(this);
  // Both are fixed before the wait. The generation tells later whether the seed is still the same;
  // the ticket is unique, so of two loads for one seed each removes just its own entry.
  const qint64 generation = _seedGeneration;
  const qint64 ticket = ++_nextLoad;
  _loads.emplace(ticket, generation);
  _error.reset();
  notify();
  const DiscoverSeed seed = _seed;
  auto answer = co_await awaitLogged(guard, _api.discover.view(_projectId, seed));
  // No answer means the owner is gone, so no member may be touched, _loads included. Otherwise the
  // ticket is erased before the generation is checked, or a dropped answer would leave its entry
  // behind.
  if (!answer) co_return;
  _loads.erase(ticket);
  // An answer for a seed the user has left would show its candidates under
  // the new seed's selection; it is dropped, like the refresh's.
  if (_disposed || generation != _seedGeneration) co_return;
  if (answer->ok()) {
    _view = std::move(answer->value());
    _error.reset();
    // Comes before runAutoScan, which then scans with the paper, folder or writing just filled
    // into the seed.
    syncSeedDefaults();
    watchScan();
    schedulePoll();
    runAutoScan();
  } else {
    // The view from an earlier load stays, so a failed reload leaves the candidates in place
    // beside the error.
    _error = apiErrorMessage(answer->error());
  }
  notify();
}

QCoro::Task<> DiscoverController::refresh() {
  if (_disposed) co_return;
  // The guard also gets the generation, for answers to a seed since left. Unlike load, a refresh
  // does not enter _loads or touch _error: it shows no loading state, and a failed one changes
  // nothing.
  const OwnerGuard guard(this, _seedGeneration);
  const DiscoverSeed seed = _seed;
  auto answer = co_await awaitLogged(guard, _api.discover.view(_projectId, seed));
  if (!answer || _disposed || !answer->ok()) co_return;
  _view = std::move(answer->value());
  watchScan();
  schedulePoll();
  notify();
}

// After construction _seed changes only through here. Assigning it elsewhere without raising the
// generation would let an answer for the old seed pass as current.
void DiscoverController::newSeed(DiscoverSeed seed) {
  _seed = std::move(seed);
  ++_seedGeneration;
}

// Fills in the first paper, folder or writing when the seed names the kind but no item. It calls
// newSeed and not setSeed, so there is no second load and the tab and selection stay.
void DiscoverController::syncSeedDefaults() {
  const QString kind = _seed.seed;
  // Option ids are text and these seed fields are numbers: "17" becomes 17, and text that is no
  // number gives none. The list must not be empty, which both callers check first.
  auto firstId = [](const QList<DiscoverPickOption>& options) -> std::optional<qint64> {
    bool ok = false;
    const qint64 id = options.first().id().toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
  };
  if (kind == u"paper" && !_seed.paperId && !_view->papers().isEmpty()) {
    newSeed(DiscoverSeed{kind, firstId(_view->papers()), {}, {}, {}});
  } else if (kind == u"folder" && !_seed.folderId && !_view->folders().isEmpty()) {
    newSeed(DiscoverSeed{kind, {}, firstId(_view->folders()), {}, {}});
  } else if (kind == u"draft" && !_seed.writingId && !_view->writings().isEmpty()) {
    newSeed(DiscoverSeed{kind, {}, {}, _view->writings().first().id(), {}});
  }
}

QCoro::Task<> DiscoverController::setSeed(DiscoverSeed seed) {
  // The generation rises before load() reads it. The search text and the filters survive a change
  // of seed, and the old view stays until the new one is in.
  newSeed(std::move(seed));
  _selectedId.reset();
  _selectionCleared = false;
  _tab = DiscoverTab::results;
  _folderPicks.clear();
  _scanSnapshot.reset();
  co_await load();
}

void DiscoverController::setTab(DiscoverTab tab) {
  _tab = tab;
  _selectedId.reset();
  notify();
}

void DiscoverController::setSearch(const QString& text) {
  if (text == _search) return;
  _search = text;
  notify();
}

void DiscoverController::setFilters(const DiscoverFilters& filters) {
  if (filters == _filters) return;
  _filters = filters;
  notify();
}

void DiscoverController::select(const QString& workId) {
  _selectedId = workId;
  _selectionCleared = false;
  notify();
}

// Differs from having no _selectedId, where selected() falls back to the first candidate. The flag
// outlasts a change of tab; select and setSeed lower it.
void DiscoverController::clearSelection() {
  if (_selectionCleared) return;
  _selectedId.reset();
  _selectionCleared = true;
  notify();
}

void DiscoverController::replaceView(Json json) { _view = DiscoverView::fromJson(std::move(json)); }

// ---- Scans

bool DiscoverController::scanning() const {
  if (!_view) return false;
  const auto scan = _view->scan();
  return scan && scan->isActive();
}

// Compares the work ids known when a scan began with the first view that shows it no longer
// active. If the snapshot held s1 and s2 and the view now has s1, s2, x and a dismissed y, the
// result says 1 found.
void DiscoverController::watchScan() {
  if (_disposed || !_view) return;
  const auto scan = _view->scan();
  const QString seedKey = _view->seedKey();
  if (scan && scan->isActive()) {
    // Keeps the first snapshot of the scan. Taking a new one at each poll would count works that
    // turned up halfway as known.
    if (_scanSnapshot && _scanSnapshot->seedKey == seedKey) return;
    _scanSnapshot = ScanSnapshot{workIdsOf(*_view), seedKey, std::nullopt};
    return;
  }
  if (!_scanSnapshot || _scanSnapshot->seedKey != seedKey) return;
  const ScanSnapshot snapshot = std::move(*_scanSnapshot);
  // Cleared before the signal goes out, so a scan is reported once and a slot that starts another
  // one can leave its own snapshot here.
  _scanSnapshot.reset();
  if (!scan) return;
  DiscoverScanResult result;
  for (const Candidate& candidate : _view->candidates()) {
    if (snapshot.workIds.contains(candidate.workId())) continue;
    if (discoverIsHeld(candidate) || discoverIsDismissed(candidate)) continue;
    ++result.found;
  }
  result.previous = snapshot.previous;
  result.failed = scan->status() == u"failed";
  emit scanFinished(result);
}

void DiscoverController::schedulePoll() {
  // Dropping the old timer first keeps at most one poll pending however many loads come in, and
  // ends the polling once no scan is active.
  _pollTimer.reset();
  if (_disposed || !scanning()) return;
  // One shot: a failed poll load re-arms nothing, so polling rests until the
  // next event, refresh or scan start.
  _pollTimer = _clock.singleShot(pollInterval, [this] { startDetached(load()); });
}

void DiscoverController::onEvent(const SseEvent& event) {
  if (_disposed) return;
  if (event.event == u"recovery") {
    if (_view) startDetached(load());
    return;
  }
  if (!_view) return;
  const DiscoverLiveEventWire data(shareJson(event.json()));
  const auto seedKey = data.seedKey();
  // A scan for another seed of the project must not change the view shown here.
  if (!seedKey || *seedKey != _view->seedKey()) return;
  const auto status = data.status();
  // A patch would leave the candidates as they were. The load brings the new ones, and its
  // watchScan reports the result.
  if (status == u"done" || status == u"failed") {
    startDetached(load());
    return;
  }
  // Progress and stage arrive often while a scan runs: they patch the view
  // in place of a request, and leave the poll as it is.
  Json copy = *_view->raw();
  const auto scan = _view->scan();
  Json patched = scan ? *scan->raw() : Json::object();
  // A field missing from the event becomes null instead of keeping its old value, so progress is
  // never shown beside a stage from an earlier event.
  patched["status"] = jsonOr(status);
  const auto progress = data.progress();
  patched["progress"] = progress ? Json(*progress) : Json();
  patched["stage"] = jsonOr(data.stage());
  copy["scan"] = std::move(patched);
  // Puts in a new object and leaves the old one unchanged; buckets() sees from the different
  // pointer that it has to rebuild.
  replaceView(std::move(copy));
  notify();
}

void DiscoverController::maybeAutoScan() { runAutoScan(); }

void DiscoverController::runAutoScan() {
  if (_disposed || !_autoScan || !_view) return;
  if (!_view->canAutoScan()) return;
  if (_view->scan()) return;
  if (_view->unavailable()) return;
  if (const auto option = discoverSeedOption(*_view, _seed.seed); option && !option->available()) return;
  if (_seed.seed == u"words" && _seed.q.value_or(QString()).trimmed().isEmpty()) return;
  const QString seedKey = _view->seedKey();
  if (_autoScannedSeeds.contains(seedKey)) return;
  // Marked before the request goes out, so a load that lands while the start is pending starts no
  // second scan. A start that fails is not tried again for this seed key.
  _autoScannedSeeds.insert(seedKey);
  const QStringList sources = scanSources();
  if (sources.isEmpty()) return;
  startDetached(autoStart(sources));
}

QCoro::Task<> DiscoverController::autoStart(QStringList sources) {
  const OwnerGuard guard(this);
  // startScan throws when the request fails. No caller is there to catch it, so awaitFor turns it
  // into a result and the failure goes out as _error and a signal.
  auto started = co_await awaitFor(guard, startScan(std::move(sources)));
  if (!started || _disposed || started->ok()) co_return;
  _error = apiErrorMessage(started->error());
  emit autoScanFailed(*_error);
  notify();
}

QCoro::Task<> DiscoverController::startScan(QStringList sources) {
  if (sources.isEmpty()) co_return;
  const OwnerGuard guard(this);
  const qint64 generation = _seedGeneration;
  _starting = true;
  notify();
  if (_view) {
    const auto scan = _view->scan();
    // Taken before the request, so the ids are those from before the scan. `previous` is when the
    // last scan finished, and none for a first scan.
    _scanSnapshot = ScanSnapshot{workIdsOf(*_view), _view->seedKey(),
                                 scan ? scan->finishedAt() : std::optional<QDateTime>()};
  }
  const DiscoverSeed seed = _seed;
  auto answer = co_await awaitLogged(guard, _api.discover.startScan(_projectId, seed, sources));
  if (!answer) co_return;
  const bool sameSeed = generation == _seedGeneration;
  if (answer->ok()) {
    // A scan started for a seed the user has left belongs to that seed's
    // view, not to the one shown now.
    if (_view && sameSeed) {
      Json copy = *_view->raw();
      copy["scan"] = *answer->value().raw();
      replaceView(std::move(copy));
    }
    // The view now shows an active scan, which arms the poll. If the seed changed meanwhile, this
    // just follows the view that is shown.
    schedulePoll();
  } else if (sameSeed) {
    // Only for the same seed: setSeed has already dropped the old snapshot, and one found here
    // after a change would belong to the new seed.
    _scanSnapshot.reset();
  }
  _starting = false;
  notify();
  // Thrown last, so _starting is lowered and the listeners are told after a failure too.
  answer->rethrowIfFailed();
}

// ---- Sources

QSet<QString> DiscoverController::chosenSources() const {
  if (!_view) return {};
  // A choice made by hand counts only under the seed key it was made for. Under another key the
  // sources the view marks as watched apply again.
  if (_sourceChoice && _sourceChoice->seedKey == _view->seedKey()) return _sourceChoice->ids;
  QSet<QString> watched;
  for (const SourceOption& source : _view->sources()) {
    if (source.watched()) watched.insert(source.id());
  }
  return watched;
}

QStringList DiscoverController::chosenSourceIds() const {
  if (!_view) return {};
  const QSet<QString> chosen = chosenSources();
  QStringList ids;
  // Goes through the view's list because a QSet has no fixed order. An id the view no longer lists
  // drops out on the way.
  for (const SourceOption& source : _view->sources()) {
    if (chosen.contains(source.id())) ids << source.id();
  }
  return ids;
}

QStringList DiscoverController::scanSources() const {
  // These two kinds scan one fixed source, whatever the user has chosen.
  if (_seed.seed == u"citing" || _seed.seed == u"trending") return {QStringLiteral("openalex")};
  return chosenSourceIds();
}

QCoro::Task<> DiscoverController::toggleSource(QString sourceId) {
  if (!_view) co_return;
  const QSet<QString> before = chosenSources();
  QSet<QString> next = before;
  if (next.contains(sourceId)) {
    next.remove(sourceId);
  } else {
    next.insert(sourceId);
  }
  const bool digest = _view->digest();
  // Thrown before anything changes, so the last source of an alert stays chosen and nothing has to
  // be undone.
  if (digest && next.isEmpty()) throw std::logic_error(kKeepOneSource.toStdString());
  const QString seedKey = _view->seedKey();
  // The choice shows at once and is saved afterwards, and only while the digest is on. A failed
  // save puts `before` back and then throws.
  _sourceChoice = SourceChoice{next, seedKey};
  notify();
  if (!digest) co_return;
  const OwnerGuard guard(this);
  _savingSources = true;
  notify();
  QStringList ids;
  for (const SourceOption& source : _view->sources()) {
    if (next.contains(source.id())) ids << source.id();
  }
  const DiscoverSeed seed = _seed;
  auto saved = co_await awaitLogged(guard, _api.discover.setDigest(_projectId, seed, true, ids));
  if (!saved) co_return;
  if (!saved->ok()) _sourceChoice = SourceChoice{before, seedKey};
  _savingSources = false;
  notify();
  saved->rethrowIfFailed();
}

// ---- Buckets and selection

const DiscoverBuckets& DiscoverController::buckets() const {
  const JsonPtr raw = _view ? _view->raw() : JsonPtr();
  // Two stages are cached. The entries depend on the view alone, the buckets also on filters and
  // search, so typing in the search field sorts the same entries again without rebuilding them.
  // The reference returned holds until the next rebuild.
  if (_bucketCache && _bucketCache->view == raw && _bucketCache->filters == _filters &&
      _bucketCache->search == _search) {
    return _bucketCache->buckets;
  }
  if (_entriesView != raw) {
    _entries = _view ? discoverEntries(_view->candidates()) : std::vector<DiscoverEntry>();
    _entriesView = raw;
  }
  // The cache holds the view's object, so a later view never reuses its address.
  _bucketCache = BucketCache{raw, _filters, _search, discoverBuckets(_entries, _filters, _search)};
  return _bucketCache->buckets;
}

QList<Candidate> DiscoverController::currentList() const { return buckets().of(_tab); }

std::optional<Candidate> DiscoverController::selected() const {
  if (_selectionCleared) return std::nullopt;
  const QList<Candidate>& list = buckets().of(_tab);
  if (list.isEmpty()) return std::nullopt;
  if (_selectedId) {
    for (const Candidate& candidate : list) {
      if (candidate.workId() == *_selectedId) return candidate;
    }
  }
  // Also reached when the selected work has left this tab, for example after it was dismissed.
  return list.first();
}

void DiscoverController::dispose() {
  // Set first: requests still on their way find the flag when they return and leave the view
  // alone, and notify() stays silent from here on.
  _disposed = true;
  _pollTimer.reset();
  disconnect(_events);
}

}  // namespace quorvel

#include "moc_discover_controller.cpp"
