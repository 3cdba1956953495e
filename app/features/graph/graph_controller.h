#pragma once

// The citation-graph state of one open project: the graph the service last
// sent and its 5 s poll while the service computes, the library papers of the
// followed library view, the display settings (kept per project through
// ProjectViewPreferences), the selection, the user's pins, the viewport, the
// search text and the background layout of the current scene.
//
// The scene is built lazily and cached; only the graph, the paper ids, the
// suggested flag, the threshold, size, scale, layout and seed throw it away.
// Hover, viewport and pins change often and live in observable values of
// their own, so that the canvas repaints without the panes being rebuilt.
//
// Owned by the project session (one per project), made by the library page.

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

#include "data/clock.h"
#include "features/graph/async_graph_layout.h"
#include "features/graph/graph_scene.h"
#include "models/change_notifier.h"
#include "models/citation_graph.h"
#include "models/json.h"
#include "state/observable.h"

namespace quorvel {

class AppController;
class DiscoverAddResult;
class LibraryController;
class ProjectSession;
class ProjectViewPreferences;
class QuorvelApi;

class GraphController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration pollInterval = std::chrono::seconds(5);
  static constexpr Clock::Duration listDebounce = std::chrono::milliseconds(120);
  static constexpr double kStageWidth = 720;
  static constexpr double kStageHeight = 472;
  static constexpr double kMinZoom = 0.5;
  static constexpr double kMaxZoom = 1.6;

  // Listens to the session's "graph" (and "recovery") events; loads nothing
  // until asked. `cache` is the layout cache of the background layout.
  GraphController(QuorvelApi& api, AppController& app, ProjectSession& session,
                  LayoutCache& cache = LayoutCache::shared());
  ~GraphController() override;

  // ---- Loading

  // Never fails: a failure becomes the error text and the graph stays.
  QCoro::Task<> load(bool silent = false);
  // Fails with the request's error.
  QCoro::Task<> recompute();

  // ---- Following the library's listing

  void follow(LibraryController& library);
  void unfollow();
  QCoro::Task<> loadMembers();

  // ---- The scene

  // The cached scene, built on first read after an invalidation.
  const GraphScene& scene();
  std::shared_ptr<const GraphScene> sharedScene();
  [[nodiscard]] std::optional<GraphNode> selectedNode();
  [[nodiscard]] QList<std::pair<GraphNode, double>> selectedNeighbours();
  [[nodiscard]] std::optional<QSet<QString>> matches();
  [[nodiscard]] QList<LayoutPoint> placed();
  [[nodiscard]] std::optional<LayoutPoint> pointOf(const QString& id);
  // Searches every node of the graph, shown or not.
  [[nodiscard]] std::optional<GraphNode> nodeForPaper(qint64 paperId) const;
  [[nodiscard]] QString clusterName(qint64 index) const;
  // Until the layout of the current scene is computed or failed.
  QCoro::Task<> layoutSettled();

  // ---- Selection, pointer, search

  void pickNode(const std::optional<QString>& id);
  void selectNode(const QString& id);
  void escape();
  // Out of line: inlined into a caller passing std::nullopt, g++ 12 at -O3
  // takes the destroyed temporary for an uninitialised string.
  void setHover(const std::optional<QString>& id);
  void setQuery(const QString& text);

  // ---- Pins and layout

  void pin(const QString& id, double x, double y);
  void clearPins();
  void relayout();
  void retryLayout() { _asyncLayout->retry(); }

  // ---- Suggested papers

  QCoro::Task<DiscoverAddResult> addSuggested(QString workId);

  // ---- Display settings

  QCoro::Task<> restoreSettings();
  void setSize(SizeKey size);
  void setColor(ColorMode color);
  void setLayout(LayoutMode layout);
  void setLabels(LabelMode labels);
  void setScale(double value, bool dragging = false);
  void setMinSimilarity(double threshold);
  void toggleSuggested();
  void toggleFade();
  void resetDisplay();
  // The stored form of the settings.
  [[nodiscard]] Json settingsJson() const;

  // ---- The viewport

  void canvasResized(const QSizeF& size);
  [[nodiscard]] double fitZoomFor(const QSizeF& size) const;
  void fitView();
  void zoomIn();
  void zoomOut();
  void zoomTo(double zoom, std::optional<QPointF> focal = std::nullopt);
  void zoomBy(const QPointF& focal, double factor);
  void panBy(const QPointF& delta);
  void panTo(const QPointF& offset);
  void centreOn(const QString& id);
  void resetView();

  void dispose();

  // ---- State

  [[nodiscard]] const std::optional<GraphView>& graph() const { return _graph; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] SizeKey size() const { return _size; }
  [[nodiscard]] ColorMode color() const { return _color; }
  [[nodiscard]] LayoutMode layout() const { return _layout; }
  [[nodiscard]] LabelMode labels() const { return _labels; }
  [[nodiscard]] double scale() const { return _scale; }
  [[nodiscard]] double committedScale() const { return _committedScale; }
  [[nodiscard]] double threshold() const { return _threshold; }
  [[nodiscard]] bool suggested() const { return _suggested; }
  [[nodiscard]] bool fade() const { return _fade; }
  [[nodiscard]] const std::optional<QString>& selectedId() const { return _selectedId; }
  [[nodiscard]] bool adding() const { return _adding; }
  [[nodiscard]] bool recomputing() const { return _recomputing; }
  [[nodiscard]] qint64 seed() const { return _seed; }
  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] const std::optional<QSet<qint64>>& paperIds() const { return _paperIds; }
  [[nodiscard]] const std::optional<QString>& membersError() const { return _membersError; }
  [[nodiscard]] Observable<std::optional<QString>>& hoverId() { return _hoverId; }
  [[nodiscard]] Observable<GraphViewport>& viewport() { return _viewport; }
  [[nodiscard]] Observable<qint64>& pinRevision() { return _pinRevision; }
  [[nodiscard]] const QHash<QString, LayoutPoint>& pins() const { return _pins; }
  [[nodiscard]] const QSizeF& canvasSize() const { return _canvasSize; }
  [[nodiscard]] AsyncGraphLayout& asyncLayout() { return *_asyncLayout; }
  [[nodiscard]] LibraryController* library() const;
  [[nodiscard]] bool polling() const { return _pollTimer != nullptr && _pollTimer->isActive(); }
  [[nodiscard]] bool disposed() const { return _disposed; }
  [[nodiscard]] ProjectSession& session() const { return _session; }
  // How many scenes were built, for the tests that check what rebuilds one.
  [[nodiscard]] qint64 scenesBuilt() const { return _scenesBuilt; }

 private:
  void notify();
  void invalidate() { _scene.reset(); }
  void schedulePoll();
  void onList();
  void saveSettings();
  void applySettings(const Json& stored);
  [[nodiscard]] bool selectedIsLibraryPaper() const;

  QuorvelApi& _api;
  AppController& _app;
  ProjectSession& _session;
  Clock& _clock;
  QString _projectId;
  std::optional<GraphView> _graph;
  bool _loading = false;
  std::optional<QString> _error;
  bool _disposed = false;
  SizeKey _size = SizeKey::citations;
  ColorMode _color = ColorMode::cluster;
  LayoutMode _layout = LayoutMode::force;
  double _threshold = 0.3;
  double _scale = 1.0;
  LabelMode _labels = LabelMode::name;
  bool _suggested = false;
  bool _fade = true;
  std::optional<QString> _selectedId;
  bool _adding = false;
  bool _recomputing = false;
  qint64 _seed = 1;
  QString _query;
  std::optional<QSet<qint64>> _paperIds;
  std::optional<QString> _membersError;
  Observable<std::optional<QString>> _hoverId;
  Observable<GraphViewport> _viewport;
  Observable<qint64> _pinRevision{0};
  QHash<QString, LayoutPoint> _pins;
  QSizeF _canvasSize{0, 0};
  double _committedScale = 1.0;
  std::unique_ptr<TimerHandle> _pollTimer;
  QMetaObject::Connection _events;
  std::shared_ptr<const GraphScene> _scene;
  std::unique_ptr<AsyncGraphLayout> _asyncLayout;
  QPointer<LibraryController> _library;
  QMetaObject::Connection _libraryLink;
  bool _libraryLoading = false;
  std::unique_ptr<TimerHandle> _listDebounce;
  qint64 _membersGeneration = 0;
  std::unique_ptr<ProjectViewPreferences> _settingsPreferences;
  qint64 _scenesBuilt = 0;
};

}  // namespace quorvel
