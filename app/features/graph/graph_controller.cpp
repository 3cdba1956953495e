/*
 * Turns the service's graph, the followed library's paper ids and the display settings into one
 * cached scene with positions. A change to something the scene is built from goes through
 * invalidate() and then notify(), in that order, so that a listener reading scene() gets a rebuilt
 * one; colours, labels, fade, selection and search only notify. Building a scene asks the
 * background layout for positions, and a change reported by that layout starts the same cycle
 * again. Work resumed after an await first checks its guard or a QPointer, because the controller
 * may be gone by then. dispose() stops the timers, the links and the notifications.
 */
#include "features/graph/graph_controller.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/sse_event.h"
#include "features/library/library_controller.h"
#include "features/library/project_view_preferences.h"
#include "models/discover.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

template <class E>
struct StoredName {
  E value;
  const char* name;
};

// These strings are the persisted form. If one is renamed, settings saved under the old string
// match no row any more, and applySettings() then leaves the current value in place.
constexpr StoredName<SizeKey> kStoredSizes[] = {
    {SizeKey::citations, "citations"}, {SizeKey::significance, "significance"},
    {SizeKey::relevance, "relevance"}, {SizeKey::draft, "draft"},
    {SizeKey::degree, "degree"},       {SizeKey::recency, "recency"}};
constexpr StoredName<ColorMode> kStoredColours[] = {{ColorMode::cluster, "cluster"},
                                                    {ColorMode::year, "year"},
                                                    {ColorMode::status, "status"},
                                                    {ColorMode::library, "library"}};
constexpr StoredName<LabelMode> kStoredLabels[] = {
    {LabelMode::name, "name"}, {LabelMode::year, "year"}, {LabelMode::off, "off"}};
// The stored name of the timeline is "time".
constexpr StoredName<LayoutMode> kStoredLayouts[] = {
    {LayoutMode::force, "force"}, {LayoutMode::timeline, "time"}, {LayoutMode::rings, "rings"}};

template <class E, std::size_t N>
const char* storedNameOf(const StoredName<E> (&table)[N], E value) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.name;
  }
  // A value without a row is stored under the first row's name, so the first row of a table should
  // be the setting's default, as it is in all four tables.
  return table[0].name;
}

// The value whose name is stored under `key`; none for a missing value, a
// value that is not text or a name that matches nothing.
template <class E, std::size_t N>
std::optional<E> storedChoice(const Json& stored, const char* key, const StoredName<E> (&table)[N]) {
  const auto found = stored.find(key);
  if (found == stored.end() || !found->is_string()) return std::nullopt;
  const std::string text = found->get<std::string>();
  for (const auto& entry : table) {
    if (text == entry.name) return entry.value;
  }
  return std::nullopt;
}

std::optional<double> storedNumber(const Json& stored, const char* key) {
  const auto found = stored.find(key);
  // Whole numbers pass as well: a stored 1 reads as 1.0, while the text "1" gives none.
  if (found == stored.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::optional<bool> storedFlag(const Json& stored, const char* key) {
  const auto found = stored.find(key);
  // Only a JSON true or false counts. A stored 0 or 1 gives none, and the caller keeps its current
  // flag.
  if (found == stored.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

}  // namespace

GraphController::GraphController(QuorvelApi& api, AppController& app, ProjectSession& session,
                                 LayoutCache& cache)
    : _api(api),
      _app(app),
      _session(session),
      _clock(api.client.clock()),
      _projectId(session.projectId()),
      _asyncLayout(std::make_unique<AsyncGraphLayout>(cache)) {
  // New positions reach the canvas only through a new scene, so the cached one is dropped before
  // listeners are told.
  connect(_asyncLayout.get(), &ChangeNotifier::changed, this, [this] {
    invalidate();
    notify();
  });
  // The reload is silent: the loading flag and the last error stay as they are until the answer is
  // in.
  _events =
      session.listen(QStringLiteral("graph"), this, [this](const SseEvent&) { startDetached(load(true)); });
}

GraphController::~GraphController() {
  // The owner may have called dispose() earlier; this covers the case where it did not.
  if (!_disposed) dispose();
}

void GraphController::setHover(const std::optional<QString>& id) { _hoverId.set(id); }

void GraphController::notify() {
  // Late callbacks can still get here after dispose(), and listeners must not hear from a disposed
  // controller.
  if (!_disposed) notifyListeners();
}

// ---- Loading

QCoro::Task<> GraphController::load(bool silent) {
  if (_disposed) co_return;
  const OwnerGuard guard(this);
  // Polls and events pass silent = true, so the loading state does not flicker every five seconds
  // while the service computes.
  if (!silent) {
    _loading = true;
    _error.reset();
    notify();
  }
  auto answer = co_await awaitLogged(guard, _api.graph.view(_projectId));
  // No answer means the guard no longer holds, so no member may be touched from here on.
  if (!answer || _disposed) co_return;
  if (answer->ok()) {
    _graph = std::move(answer->value());
    invalidate();
    _error.reset();
    // Must follow the assignment of _graph, because schedulePoll() reads from it whether the
    // service is still computing.
    schedulePoll();
  } else {
    // A failed load keeps the graph it had and arms no poll: polling rests
    // until the next event, load or recompute.
    _error = apiErrorMessage(answer->error());
  }
  _loading = false;
  notify();
  // Members have no poll of their own, so a failed member load is tried again whenever a graph
  // load finishes, whether that load succeeded or not.
  if (_membersError) startDetached(loadMembers());
}

void GraphController::schedulePoll() {
  // The old timer goes first, even when no new one is armed: at most one poll is pending, and
  // polling() turns false once the graph is computed.
  _pollTimer.reset();
  if (_disposed || !_graph || !_graph->isComputing()) return;
  // The timer fires once. Polling goes on only because each successful load() comes back here.
  _pollTimer = _clock.singleShot(pollInterval, [this] { startDetached(load(true)); });
}

QCoro::Task<> GraphController::recompute() {
  if (_disposed) co_return;
  const OwnerGuard guard(this);
  _recomputing = true;
  notify();
  auto answer = co_await awaitFor(guard, _api.graph.recompute(_projectId));
  if (!answer) co_return;
  if (answer->ok() && !_disposed && _graph) {
    // Works on a copy of the raw JSON and parses it again, so the graph shows as stale at once
    // instead of after the next load.
    Json marked = *_graph->raw();
    marked["stale"] = true;
    _graph = GraphView::fromJson(std::move(marked));
    invalidate();
  }
  // Runs after the graph was marked, so the decision to poll is based on the marked graph.
  if (answer->ok()) schedulePoll();
  _recomputing = false;
  notify();
  // Comes last, so that a failed request has already cleared the recomputing flag and told the
  // listeners before the caller gets the error.
  answer->rethrowIfFailed();
}

// ---- Following the library

void GraphController::follow(LibraryController& library) {
  // Following the same library twice must not connect twice, or one change would run onList() two
  // times.
  if (_disposed || _library == &library) return;
  if (_libraryLink) disconnect(_libraryLink);
  _library = &library;
  _libraryLink = connect(&library, &ChangeNotifier::changed, this, [this] { onList(); });
  _libraryLoading = library.loading();
  // While the library is still loading, the ids are not fetched yet; onList() does it once the
  // loading ends.
  if (!_libraryLoading) startDetached(loadMembers());
}

void GraphController::onList() {
  if (!_library) return;
  const bool now = _library->loading();
  // Only the step from loading to not loading counts. Other changes of the library, such as those
  // with loading false before and after, fetch nothing.
  if (_libraryLoading && !now) {
    // A new handle replaces a pending one, so listings that finish at 0 ms and 50 ms lead to one
    // fetch, at about 170 ms.
    _listDebounce = _clock.singleShot(listDebounce, [this] { startDetached(loadMembers()); });
  }
  _libraryLoading = now;
}

LibraryController* GraphController::library() const { return _library.data(); }

void GraphController::unfollow() {
  if (_libraryLink) disconnect(_libraryLink);
  _libraryLink = {};
  _library = nullptr;
  _listDebounce.reset();
  // Makes the number held by a running loadMembers() outdated, so its answer does not bring back
  // ids of a library that is no longer followed.
  ++_membersGeneration;
}

QCoro::Task<> GraphController::loadMembers() {
  if (_disposed || !_library) co_return;
  // Raised before the guard is made: this run holds the newest number, and when fetches overlap
  // only the last one may store its answer.
  ++_membersGeneration;
  const OwnerGuard current(this, _membersGeneration);
  auto answer = co_await awaitLogged(current, _library->fetchPaperIds());
  if (!answer || _disposed) co_return;
  if (!answer->ok()) {
    // The ids from the last good fetch stay in use. The error text also serves as the mark that
    // makes load() try again.
    _membersError = apiErrorMessage(answer->error());
    notify();
    co_return;
  }
  _membersError.reset();
  const QList<qint64>& ids = answer->value();
  QSet<qint64> next(ids.begin(), ids.end());
  // Compares as sets, so order and duplicates do not matter: 3, 5, 5 followed by 5, 3 keeps the
  // scene. The first answer always counts as a change, even an empty one, because "not known yet"
  // differs from "no papers".
  if (!_paperIds || *_paperIds != next) {
    _paperIds = std::move(next);
    invalidate();
  }
  notify();
}

// ---- The scene

std::shared_ptr<const GraphScene> GraphController::sharedScene() {
  if (_scene) return _scene;
  GraphSceneInput input;
  input.graph = _graph;
  input.paperIds = _paperIds;
  input.suggested = _suggested;
  input.threshold = _threshold;
  input.size = _size;
  input.scale = _scale;
  input.committedScale = _committedScale;
  input.layout = _layout;
  input.seed = _seed;
  AsyncGraphLayout* layout = _asyncLayout.get();
  // Captures the bare pointer, which is valid as long as this controller, the owner of the layout,
  // exists.
  input.resolver = [layout](const LayoutRequest& request) { return layout->resolve(request); };
  ++_scenesBuilt;
  // The resolver may notify at once (a cached layout); the scene it gives is
  // still the one that holds these positions.
  auto built = std::make_shared<const GraphScene>(GraphScene::build(input));
  _scene = built;
  return built;
}

const GraphScene& GraphController::scene() {
  // Called for its effect of filling _scene. The reference returned below lasts until the next
  // invalidate(); a caller that needs the scene for longer should hold sharedScene().
  sharedScene();
  return *_scene;
}

std::optional<GraphNode> GraphController::selectedNode() {
  if (!_selectedId) return std::nullopt;
  // An id that the current scene does not contain, for example after the threshold changed, stays
  // selected but may give no node here.
  return scene().nodeById(*_selectedId);
}

QList<std::pair<GraphNode, double>> GraphController::selectedNeighbours() {
  QList<std::pair<GraphNode, double>> out;
  if (!_selectedId) return out;
  const GraphScene& current = scene();
  QHash<QString, double> weights;
  QStringList order;
  // Edges have no direction here: the selected node may be at either end. With A selected, the
  // edges A-B 0.4, C-A 0.6 and A-B 0.8 give B 0.8 and C 0.6, since a repeated pair keeps its first
  // place in the order but takes the last weight.
  for (const GraphEdge& edge : current.edges) {
    const double weight = edge.w();
    QString other;
    if (edge.a() == *_selectedId)
      other = edge.b();
    else if (edge.b() == *_selectedId)
      other = edge.a();
    else
      continue;
    if (!weights.contains(other)) order.append(other);
    weights.insert(other, weight);
  }
  for (const QString& id : order) {
    if (const auto node = current.nodeById(id)) out.append({*node, weights.value(id)});
  }
  // Strongest first; the stable sort leaves neighbours of equal weight in edge order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

std::optional<QSet<QString>> GraphController::matches() {
  const QString needle = _query.trimmed().toLower();
  // No search gives none, while a search without hits gives an empty set. Callers need the
  // difference: show everything as usual, or show that nothing matches.
  if (needle.isEmpty()) return std::nullopt;
  QSet<QString> found;
  for (const GraphNode& node : scene().nodes) {
    // The fields are joined by spaces, so a search may run across them: the title "Deep Nets"
    // followed by the label "Li 2020" is found by "nets li".
    const QString haystack = node.title() + u' ' + node.shortLabel() + u' ' + node.authors();
    if (haystack.toLower().contains(needle)) found.insert(node.id());
  }
  return found;
}

QList<LayoutPoint> GraphController::placed() {
  const GraphScene& current = scene();
  QList<LayoutPoint> out;
  out.reserve(current.nodes.size());
  for (int i = 0; i < current.nodes.size(); ++i) {
    const QString id = current.nodes[i].id();
    // The result runs parallel to the scene's nodes, index by index. A pin wins over the computed
    // position, and an index without a computed point gives a default one.
    out.append(_pins.contains(id) ? _pins.value(id) : current.points.value(i));
  }
  return out;
}

std::optional<LayoutPoint> GraphController::pointOf(const QString& id) {
  const GraphScene& current = scene();
  const auto index = current.indexById.find(id);
  // Checked before the pins, so a pinned node that is not in the current scene has no point.
  if (index == current.indexById.end()) return std::nullopt;
  if (_pins.contains(id)) return _pins.value(id);
  return current.points.value(*index);
}

std::optional<GraphNode> GraphController::nodeForPaper(qint64 paperId) const {
  if (!_graph) return std::nullopt;
  for (const GraphNode& node : _graph->nodes()) {
    if (node.paperId() == paperId) return node;
  }
  return std::nullopt;
}

QString GraphController::clusterName(qint64 index) const {
  if (_graph) {
    for (const GraphClusterInfo& cluster : _graph->clusters()) {
      if (cluster.id() == index) return cluster.name();
    }
  }
  // Cluster ids count from 0 but are shown from 1: an unnamed or unknown cluster 0 reads "Cluster
  // 1".
  return QStringLiteral("Cluster ") + QString::number(index + 1);
}

QCoro::Task<> GraphController::layoutSettled() {
  // The coroutine can outlive the controller, so self is tested before any member is read after
  // the wait.
  const QPointer<GraphController> self(this);
  // Reading scene() here also builds it if needed, and that is what places the layout request
  // waited for below.
  while (self && !_disposed && !scene().nodes.isEmpty()) {
    co_await _asyncLayout->drainRun();
    if (!self || _disposed || scene().nodes.isEmpty()) co_return;
    const auto& request = _asyncLayout->request();
    // Settled when nothing was requested, the layout failed, or the accepted positions belong to
    // the current request. Otherwise the scene changed during the wait and the loop goes round
    // again.
    if (!request || _asyncLayout->error() || _asyncLayout->acceptedKey() == request->key()) co_return;
    // Without a run to wait for, another turn could loop without end.
    if (!_asyncLayout->draining()) co_return;
  }
}

// ---- Selection, pointer, search

bool GraphController::selectedIsLibraryPaper() const {
  if (!_selectedId || !_graph) return false;
  // Looks in the whole graph instead of the scene, so a selected paper that the filters hide still
  // counts as a library paper.
  for (const GraphNode& node : _graph->nodes()) {
    if (node.id() == *_selectedId) return node.inLibrary();
  }
  return false;
}

void GraphController::pickNode(const std::optional<QString>& id) {
  if (_selectedId == id) return;
  _selectedId = id;
  notify();
}

void GraphController::selectNode(const QString& id) {
  // A second click on the selected node clears the selection; pickNode() leaves it as it is.
  if (_selectedId == id)
    _selectedId.reset();
  else
    _selectedId = id;
  notify();
}

void GraphController::escape() {
  _hoverId.set(std::nullopt);
  // A selected library paper survives Escape. An id no longer in the graph does not count as one
  // and is cleared.
  if (_selectedId && !selectedIsLibraryPaper()) {
    _selectedId.reset();
    notify();
  }
}

void GraphController::setQuery(const QString& text) {
  if (text == _query) return;
  _query = text;
  notify();
}

// ---- Pins and layout

void GraphController::pin(const QString& id, double x, double y) {
  const bool fresh = !_pins.contains(id);
  // Keeps a margin of 10 inside the 720 by 472 stage: a drag to (800, -5) pins the node at (710,
  // 10).
  _pins.insert(id,
               LayoutPoint{std::clamp(x, 10.0, kStageWidth - 10), std::clamp(y, 10.0, kStageHeight - 10)});
  _pinRevision.set(_pinRevision.value() + 1);
  // Only the first pin of a node notifies. Further moves of a drag raise just the revision, which
  // spares the panes a rebuild per mouse move.
  if (fresh) notify();
}

void GraphController::clearPins() {
  if (_pins.isEmpty()) return;
  _pins.clear();
  _pinRevision.set(_pinRevision.value() + 1);
  notify();
}

void GraphController::relayout() {
  // The seed is part of the scene's input, so a new one asks for a different layout. Pins stay
  // where they are.
  ++_seed;
  invalidate();
  notify();
}

// ---- Suggested papers

QCoro::Task<DiscoverAddResult> GraphController::addSuggested(QString workId) {
  const OwnerGuard guard(this);
  _adding = true;
  notify();
  auto answer = co_await awaitFor(guard, _api.discover.addWork(_projectId, workId));
  if (answer) {
    _adding = false;
    notify();
  }
  // The caller expects a result, so a lost controller must end in an exception; no member is
  // touched on this path.
  if (!answer) throw std::runtime_error("the graph was closed");
  answer->rethrowIfFailed();
  co_return std::move(*answer).value();
}

// ---- Settings

Json GraphController::settingsJson() const {
  Json stored = Json::object();
  stored["size"] = storedNameOf(kStoredSizes, _size);
  stored["color"] = storedNameOf(kStoredColours, _color);
  stored["layout"] = storedNameOf(kStoredLayouts, _layout);
  stored["labels"] = storedNameOf(kStoredLabels, _labels);
  // Stores the live scale. Seed, pins, selection and search text are left out and so do not
  // survive a reopened project.
  stored["scale"] = _scale;
  stored["threshold"] = _threshold;
  stored["suggested"] = _suggested;
  stored["fade"] = _fade;
  return stored;
}

QCoro::Task<> GraphController::restoreSettings() {
  if (_disposed) co_return;
  const QPointer<GraphController> self(this);
  if (!_settingsPreferences) {
    _settingsPreferences = std::make_unique<ProjectViewPreferences>(
        _api, QStringLiteral("graph_view:") + _projectId, _app, _projectId, QStringLiteral("graphs"));
  }
  Outcome<std::optional<Json>> loaded = co_await capture(_settingsPreferences->load());
  // The order matters: reading _disposed through a destroyed controller would be invalid, so self
  // is tested first.
  if (!self || _disposed) co_return;
  if (!loaded.ok()) {
    logControllerError(loaded.error());
    co_return;
  }
  // Nothing stored yet: the defaults stay, and no rebuild is needed.
  if (!loaded.value()) co_return;
  try {
    applySettings(*loaded.value());
  } catch (const std::exception&) {
    logControllerError(std::current_exception());
    co_return;
  }
  invalidate();
  notify();
}

void GraphController::applySettings(const Json& stored) {
  if (!stored.is_object()) return;
  // Every setting is read on its own: a missing or unreadable entry keeps its current value and
  // does not stop the others.
  _size = storedChoice(stored, "size", kStoredSizes).value_or(_size);
  _color = storedChoice(stored, "color", kStoredColours).value_or(_color);
  _labels = storedChoice(stored, "labels", kStoredLabels).value_or(_labels);
  _layout = storedChoice(stored, "layout", kStoredLayouts).value_or(_layout);
  // Both scales are set, as after a finished drag. Stored values are brought into range: 2.0
  // becomes 1.4, and a threshold of 0.05 becomes 0.2.
  if (const auto scale = storedNumber(stored, "scale"))
    _scale = _committedScale = std::clamp(*scale, 0.7, 1.4);
  if (const auto threshold = storedNumber(stored, "threshold")) _threshold = std::clamp(*threshold, 0.2, 0.9);
  _suggested = storedFlag(stored, "suggested").value_or(_suggested);
  _fade = storedFlag(stored, "fade").value_or(_fade);
}

void GraphController::saveSettings() {
  if (_disposed) return;
  if (!_settingsPreferences) {
    _settingsPreferences = std::make_unique<ProjectViewPreferences>(
        _api, QStringLiteral("graph_view:") + _projectId, _app, _projectId, QStringLiteral("graphs"));
  }
  Json stored = settingsJson();
  // Copied before stored is moved from below. All settings are passed as changed, not just the one
  // that was set.
  Json changes = stored;
  startDetached(_settingsPreferences->save(std::move(stored), std::move(changes)));
}

void GraphController::setSize(SizeKey size) {
  _size = size;
  invalidate();
  notify();
  saveSettings();
}

void GraphController::setColor(ColorMode color) {
  // Colour is not part of the scene's input, so the cached scene stays valid.
  _color = color;
  notify();
  saveSettings();
}

void GraphController::setLayout(LayoutMode layout) {
  _layout = layout;
  invalidate();
  notify();
  saveSettings();
}

void GraphController::setLabels(LabelMode labels) {
  if (labels == _labels) return;
  _labels = labels;
  notify();
  saveSettings();
}

void GraphController::setScale(double value, bool dragging) {
  _scale = value;
  // During a drag only the live scale moves; the committed scale and the saved settings follow
  // when the drag ends, so a drag does not send a save per step.
  if (!dragging) _committedScale = value;
  invalidate();
  notify();
  if (!dragging) saveSettings();
}

void GraphController::setMinSimilarity(double threshold) {
  _threshold = threshold;
  invalidate();
  notify();
  saveSettings();
}

void GraphController::toggleSuggested() {
  _suggested = !_suggested;
  invalidate();
  notify();
  saveSettings();
}

void GraphController::toggleFade() {
  _fade = !_fade;
  notify();
  saveSettings();
}

void GraphController::resetDisplay() {
  _size = SizeKey::citations;
  _color = ColorMode::cluster;
  _layout = LayoutMode::force;
  _threshold = 0.3;
  _scale = _committedScale = 1.0;
  _labels = LabelMode::name;
  _suggested = false;
  _fade = true;
  _query.clear();
  // Called after the fields are set, because it invalidates and notifies: listeners then see all
  // defaults at once.
  resetView();
  saveSettings();
}

// ---- The viewport

double GraphController::fitZoomFor(const QSizeF& size) const {
  // A canvas that has no size yet cannot be fitted, so the current zoom is kept.
  if (size.width() <= 0 || size.height() <= 0) return _viewport.value().zoom;
  // The tighter side decides, after margins of 32 and 40. For 1000 by 600 that is min(968 / 720,
  // 560 / 472) = 1.186, floored to 1.18 so the stage never exceeds the canvas; 300 by 300 gives
  // 0.37, raised to kMinZoom.
  const double z = std::min((size.width() - 32) / kStageWidth, (size.height() - 40) / kStageHeight);
  // A small epsilon keeps 1.06 from flooring to 1.05 through binary rounding.
  return std::clamp(std::floor(z * 100 + 1e-9) / 100, kMinZoom, kMaxZoom);
}

void GraphController::canvasResized(const QSizeF& size) {
  _canvasSize = size;
  // A resize fits the zoom again, replacing one the user chose, but keeps the pan offset.
  if (size.width() > 0 && size.height() > 0) _viewport.set({fitZoomFor(size), _viewport.value().offset});
}

void GraphController::fitView() { _viewport.set({fitZoomFor(_canvasSize), QPointF()}); }

void GraphController::zoomTo(double zoom, std::optional<QPointF> focal) {
  const double z = std::clamp(zoom, kMinZoom, kMaxZoom);
  const GraphViewport old = _viewport.value();
  // Also the case at the limits: zooming in further at kMaxZoom must not shift the offset.
  if (z == old.zoom) return;
  const QPointF centre(_canvasSize.width() / 2, _canvasSize.height() / 2);
  const QPointF m = focal.value_or(centre) - centre;
  // Keeps the content under the focal point in place. From zoom 1 and offset 0 to zoom 1.5 with
  // m.x = 100, the offset becomes 100 - 100 * 1.5 = -50, and the content at 100 is drawn at 100 *
  // 1.5 - 50 = 100 again. Without a focal point m is zero and the offset just scales.
  _viewport.set({z, m - (m - old.offset) * (z / old.zoom)});
}

// Rounding to hundredths stops binary error from adding up over repeated steps.
void GraphController::zoomIn() { zoomTo(std::round((_viewport.value().zoom + 0.1) * 100) / 100); }
void GraphController::zoomOut() { zoomTo(std::round((_viewport.value().zoom - 0.1) * 100) / 100); }

void GraphController::zoomBy(const QPointF& focal, double factor) {
  zoomTo(_viewport.value().zoom * factor, focal);
}

void GraphController::panBy(const QPointF& delta) {
  _viewport.set({_viewport.value().zoom, _viewport.value().offset + delta});
}

void GraphController::panTo(const QPointF& offset) { _viewport.set({_viewport.value().zoom, offset}); }

void GraphController::centreOn(const QString& id) {
  const auto p = pointOf(id);
  if (!p) return;
  const double zoom = _viewport.value().zoom;
  // The offset is in screen units, hence the factor: a node at x = 260 with zoom 1.5 needs (360 -
  // 260) * 1.5 = 150.
  _viewport.set({zoom, QPointF((kStageWidth / 2 - p->x) * zoom, (kStageHeight / 2 - p->y) * zoom)});
}

void GraphController::resetView() {
  _pins.clear();
  _pinRevision.set(_pinRevision.value() + 1);
  _seed = 1;
  _hoverId.set(std::nullopt);
  // Same rule as escape(): a selected library paper stays selected.
  if (_selectedId && !selectedIsLibraryPaper()) _selectedId.reset();
  _viewport.set({fitZoomFor(_canvasSize), QPointF()});
  // Needed because the seed went back to 1; the pins alone would not require a new scene.
  invalidate();
  notify();
}

void GraphController::dispose() {
  if (_disposed) return;
  // Set before anything is torn down, so that whatever the steps below trigger finds notify()
  // silent and schedulePoll() refusing to arm a timer.
  _disposed = true;
  if (_settingsPreferences) _settingsPreferences->dispose();
  _asyncLayout->dispose();
  _pollTimer.reset();
  _listDebounce.reset();
  unfollow();
  disconnect(_events);
  _hoverId.dispose();
  _viewport.dispose();
  _pinRevision.dispose();
}

}  // namespace quorvel

#include "moc_graph_controller.cpp"
