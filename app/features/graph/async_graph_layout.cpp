/*
 * Turns a layout job into positions without holding up the event loop. The key made with each
 * request lets the cache answer from a finished layout, join a run in flight or start one on the
 * pool. On the view's side a single drain loop works towards the newest request while provisional
 * positions are shown. Results and failures reach the waiters through a shared run, so the cache
 * or the view may be destroyed while a computation is under way.
 */
#include "features/graph/async_graph_layout.h"

#include <QThreadPool>

#include <cmath>
#include <numbers>

#include "data/async/owner_guard.h"
#include "data/store/background_task.h"
#include "services/local_error_log.h"

namespace quorvel {

// LayoutRequest

LayoutRequest::LayoutRequest(QList<LayoutLink> links, LayoutMode mode, QList<LayoutNode> nodes,
                             QList<double> radii, qint64 seed) {
  auto data = std::make_shared<Data>();
  data->nodes = std::move(nodes);
  data->links = std::move(links);
  data->mode = mode;
  data->radii = std::move(radii);
  data->seed = seed;
  // Taken from the fields of data, as the parameters have been moved from by now.
  data->key = layoutKey(data->nodes, data->links, data->mode, data->radii, data->seed);
  _data = std::move(data);
}

LayoutRequest LayoutRequest::detached() const {
  // An ordinary QString copy shares its buffer with the original; building one from pointer and
  // length allocates a new buffer.
  const auto deep = [](const QString& text) { return QString(text.constData(), text.size()); };
  QList<LayoutNode> nodes;
  nodes.reserve(_data->nodes.size());
  for (const LayoutNode& node : _data->nodes) nodes.append({deep(node.id), node.year, node.relevance});
  QList<LayoutLink> links;
  links.reserve(_data->links.size());
  for (const LayoutLink& link : _data->links)
    links.append({deep(link.source), deep(link.target), link.weight});
  // Copied by range for the same reason: a plain QList copy would share its storage.
  QList<double> radii(_data->radii.cbegin(), _data->radii.cend());
  // Still shares _data with this request until the new data is put in below.
  LayoutRequest copy = *this;
  auto data = std::make_shared<Data>();
  data->nodes = std::move(nodes);
  data->links = std::move(links);
  data->mode = _data->mode;
  data->radii = std::move(radii);
  data->seed = _data->seed;
  data->key = deep(_data->key);
  copy._data = std::move(data);
  return copy;
}

// LayoutCache

namespace {
QCoro::Task<LayoutPoints> readyLayout(LayoutPoints points) { co_return points; }
}  // namespace

LayoutCache::LayoutCache(Calculate calculate, QThreadPool* pool)
    : _calculate(calculate ? std::move(calculate) : Calculate([](const LayoutRequest& request) {
        return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(),
                              request.seed());
      })),
      _pool(pool ? pool : &processThreadPool()) {}

LayoutCache& LayoutCache::shared() {
  static LayoutCache* cache = new LayoutCache;  // lives as long as the process
  return *cache;
}

std::optional<LayoutPoints> LayoutCache::cached(const QString& key) const {
  const auto found = _completed.constFind(key);
  if (found == _completed.cend()) return std::nullopt;
  return *found;
}

// Not a coroutine itself: the lookups and the entry in _pending are done before it returns, so an
// equal request made right after finds the run and joins it.
QCoro::Task<LayoutPoints> LayoutCache::layout(const LayoutRequest& request) {
  if (request.nodes().isEmpty()) return readyLayout({});
  if (auto points = cached(request.key())) return readyLayout(std::move(*points));
  const auto pending = _pending.constFind(request.key());
  if (pending != _pending.cend()) return pending->result();
  SharedRun<LayoutPoints> run;
  // Entered before the task starts, because the task removes the entry at its end. The other way
  // round, a run that ended at once would leave its entry behind.
  _pending.insert(request.key(), run);
  startDetached(computeAndCache(request, run));
  return run.result();
}

void LayoutCache::store(const QString& key, const LayoutPoints& points) {
  // A key stored again gets the new points but keeps its place, so _order names each key once and
  // stays as long as _completed.
  if (!_completed.contains(key)) _order.push_back(key);
  _completed.insert(key, points);
  // First in, first out: reading an entry does not keep it longer.
  while (_order.size() > static_cast<std::size_t>(kCapacity)) {
    _completed.remove(_order.front());
    _order.pop_front();
  }
}

QCoro::Task<> LayoutCache::computeAndCache(LayoutRequest request, SharedRun<LayoutPoints> run) {
  // The cache may be destroyed during the co_await, so its members are reached only through this
  // pointer afterwards.
  QPointer<LayoutCache> self(this);
  const QString key = request.key();
  // The pool thread gets its own copy of the request and of the function.
  const LayoutRequest copy = request.detached();
  const Calculate calculate = _calculate;
  auto work = [copy, calculate] { return calculate(copy); };
  QCoro::Task<LayoutPoints> computing = runInPool(*_pool, std::move(work));
  // capture turns an exception into an outcome; thrown from here it would skip the clean-up and
  // leave the waiters without an end.
  Outcome<LayoutPoints> outcome = co_await capture(std::move(computing));
  if (self) {
    // A failure is not stored, so the next request for the key computes again. Both tables are
    // settled before the run ends, so a waiter that resumes finds them up to date.
    if (outcome) self->store(key, *outcome);
    self->_pending.remove(key);
  }
  // Waiters hold the run itself, so they hear the end even when the cache is gone.
  if (outcome)
    run.finish(std::move(outcome).value());
  else
    run.fail(outcome.error());
}

QCoro::Task<LayoutPoints> cachedLayoutAsync(const LayoutRequest& request) {
  return LayoutCache::shared().layout(request);
}

// AsyncGraphLayout

AsyncGraphLayout::AsyncGraphLayout(LayoutCache& cache, QObject* parent)
    : ChangeNotifier(parent), _cache(&cache) {
  // Without this, drainRun() would wait for a loop that was never started.
  _drainRun.finish();
}

// Rebuilds the remembered places from this request alone, so a node that is not in it loses its
// place. Three nodes with two points leave two places.
void AsyncGraphLayout::accept(const LayoutRequest& request, const LayoutPoints& points) {
  _acceptedKey = request.key();
  _points = points;
  _lastPositions.clear();
  _lastPositions.reserve(points.size());
  const QList<LayoutNode>& nodes = request.nodes();
  for (qsizetype i = 0; i < nodes.size() && i < points.size(); ++i)
    _lastPositions.insert(nodes[i].id, points[i]);
}

LayoutPoints AsyncGraphLayout::resolve(const LayoutRequest& request) {
  _request = request;
  // A failed request counts as accepted too, so asking for it again returns the provisional points
  // and keeps the error.
  if (_acceptedKey && request.key() == *_acceptedKey) return _points;
  _acceptedKey.reset();
  _error = nullptr;
  if (request.nodes().isEmpty()) {
    accept(request, {});
    return _points;
  }
  if (_cache) {
    if (auto points = _cache->cached(request.key())) {
      accept(request, *points);
      return _points;
    }
  }
  // Provisional positions: where each node was last drawn, else on an
  // ellipse (or at its year on the timeline), so that a change of setting
  // does not scatter the drawing while the final layout computes.
  const QList<LayoutNode>& nodes = request.nodes();
  const qsizetype n = nodes.size();
  const YearBounds bounds = yearBounds(nodes);
  LayoutPoints provisional;
  provisional.reserve(n);
  QHash<QString, LayoutPoint> positions;
  positions.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    const auto last = _lastPositions.constFind(nodes[i].id);
    LayoutPoint point;
    if (last != _lastPositions.cend()) {
      point = *last;
    } else {
      // With four nodes, node 0 starts at (520, 236) and node 1, a quarter turn on, at (360, 356).
      // On the timeline only x differs.
      const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
      const double x = request.mode() == LayoutMode::timeline ? timelineX(nodes[i].year, bounds)
                                                              : 360 + 160 * std::cos(angle);
      point = {x, 236 + 120 * std::sin(angle)};
    }
    provisional.append(point);
    positions.insert(nodes[i].id, point);
  }
  _points = provisional;
  // Remembered as well, so a further resolve before the end gives the same places again.
  _lastPositions = std::move(positions);
  // A loop already running picks up the new _request by itself; a second one is not started.
  if (!_draining && !_disposed) startDrain();
  return _points;
}

// Emptying the accepted key makes the request due again; the points stay as drawn.
void AsyncGraphLayout::retry() {
  if (_disposed || !_request) return;
  _acceptedKey.reset();
  _error = nullptr;
  if (!_draining) startDrain();
}

// Only raises the flag. A waiting drain sees it when the layout arrives and ends without
// notifying, while the cache still keeps the result.
void AsyncGraphLayout::dispose() { _disposed = true; }

void AsyncGraphLayout::startDrain() {
  // Raised before the task starts, because drain lowers it itself and may end before startDetached
  // returns.
  _draining = true;
  SharedRun<> run;
  _drainRun = run;
  startDetached(drain(run));
}

QCoro::Task<> AsyncGraphLayout::drain(SharedRun<> run) {
  OwnerGuard<AsyncGraphLayout> guard(this);
  while (!_disposed && _request && _request->key() != _acceptedKey && _cache) {
    // A copy, since resolve may replace _request during the wait.
    const LayoutRequest current = *_request;
    QCoro::Task<LayoutPoints> computing = _cache->layout(current);
    std::optional<Outcome<LayoutPoints>> outcome = co_await awaitFor(guard, std::move(computing));
    if (!outcome) {
      // The object is gone: only the run may be touched.
      run.finish();
      co_return;
    }
    if (_disposed) break;
    // A newer request came meanwhile: its turn, without a word about this one
    // (whose layout is in the cache now, should the user switch back).
    if (!_request || _request->key() != current.key()) continue;
    if (*outcome) {
      accept(current, outcome->value());
    } else {
      _error = outcome->error();
      // The failed key is marked as accepted so that the loop ends; otherwise it would compute the
      // same failing job again and again.
      _acceptedKey = current.key();
    }
    notifyListeners();
    // A listener may have disposed of the object or deleted it.
    if (!guard) {
      run.finish();
      co_return;
    }
  }
  // Lowered before the run ends, so whoever waited on drainRun() finds draining() false.
  _draining = false;
  run.finish();
}

}  // namespace quorvel
