#pragma once

// Graph layouts computed off the event loop. A LayoutRequest is one layout
// job; the process-wide LayoutCache keeps the last 24 finished layouts and
// computes equal jobs in flight once; AsyncGraphLayout is what a view asks for
// positions: it answers at once (final positions when cached, else provisional
// ones) and notifies when the final ones are ready.
//
// Everything here lives on the event loop. Only the layout function runs on a
// pool thread, on its own copy of the request, and its result comes back to
// the loop through a ThreadHome (runInPool).

#include <QHash>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "features/graph/graph_layout.h"
#include "models/change_notifier.h"

class QThreadPool;

namespace quorvel {

class LayoutRequest {
 public:
  LayoutRequest(QList<LayoutLink> links, LayoutMode mode, QList<LayoutNode> nodes, QList<double> radii,
                qint64 seed);

  [[nodiscard]] const QList<LayoutNode>& nodes() const { return _data->nodes; }
  [[nodiscard]] const QList<LayoutLink>& links() const { return _data->links; }
  [[nodiscard]] LayoutMode mode() const { return _data->mode; }
  [[nodiscard]] const QList<double>& radii() const { return _data->radii; }
  [[nodiscard]] qint64 seed() const { return _data->seed; }
  [[nodiscard]] const QString& key() const { return _data->key; }

  // A copy that shares nothing with this one, for another thread.
  [[nodiscard]] LayoutRequest detached() const;

 private:
  struct Data {
    QList<LayoutNode> nodes;
    QList<LayoutLink> links;
    LayoutMode mode;
    QList<double> radii;
    qint64 seed;
    QString key;
  };
  std::shared_ptr<const Data> _data;
};

// The finished layouts of the process and the computations in flight.
class LayoutCache : public QObject {
 public:
  using Calculate = std::function<LayoutPoints(const LayoutRequest&)>;
  static constexpr int kCapacity = 24;

  // `calculate` runs on a thread of `pool`; the default is layoutWithTrig.
  explicit LayoutCache(Calculate calculate = {}, QThreadPool* pool = nullptr);

  // The one cache of the process (on the thread that first asks for it, the
  // event loop's).
  static LayoutCache& shared();

  // The finished layout of a request: from the cache, from the equal job in
  // flight, or computed now.
  QCoro::Task<LayoutPoints> layout(const LayoutRequest& request);
  // The cached layout of a key, without waiting.
  [[nodiscard]] std::optional<LayoutPoints> cached(const QString& key) const;
  [[nodiscard]] bool computing(const QString& key) const { return _pending.contains(key); }
  [[nodiscard]] int size() const { return static_cast<int>(_order.size()); }

 private:
  QCoro::Task<> computeAndCache(LayoutRequest request, SharedRun<LayoutPoints> run);
  void store(const QString& key, const LayoutPoints& points);

  Calculate _calculate;
  QThreadPool* _pool;
  QHash<QString, LayoutPoints> _completed;
  std::deque<QString> _order;
  QHash<QString, SharedRun<LayoutPoints>> _pending;
};

// The finished layout of a request through the process's cache.
QCoro::Task<LayoutPoints> cachedLayoutAsync(const LayoutRequest& request);

class AsyncGraphLayout : public ChangeNotifier {
 public:
  explicit AsyncGraphLayout(LayoutCache& cache = LayoutCache::shared(), QObject* parent = nullptr);

  // Positions for the request, at once: the accepted ones when the key is
  // accepted already, the cached ones, or provisional ones while a drain loop
  // computes the final ones (which then notify).
  LayoutPoints resolve(const LayoutRequest& request);
  // Computes a failed request again.
  void retry();
  void dispose();

  [[nodiscard]] bool busy() const { return _request && _request->key() != _acceptedKey; }
  [[nodiscard]] const std::exception_ptr& error() const { return _error; }
  [[nodiscard]] const std::optional<LayoutRequest>& request() const { return _request; }
  [[nodiscard]] const std::optional<QString>& acceptedKey() const { return _acceptedKey; }
  [[nodiscard]] const LayoutPoints& points() const { return _points; }
  [[nodiscard]] bool draining() const { return _draining; }
  // Completes when the drain loop now running ends (at once when none runs).
  [[nodiscard]] QCoro::Task<> drainRun() const { return _drainRun.result(); }

 private:
  void accept(const LayoutRequest& request, const LayoutPoints& points);
  void startDrain();
  QCoro::Task<> drain(SharedRun<> run);

  QPointer<LayoutCache> _cache;
  std::optional<LayoutRequest> _request;
  std::optional<QString> _acceptedKey;
  LayoutPoints _points;
  QHash<QString, LayoutPoint> _lastPositions;
  bool _draining = false;
  bool _disposed = false;
  SharedRun<> _drainRun;
  std::exception_ptr _error;
};

}  // namespace quorvel
