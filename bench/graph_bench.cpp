// The citation graph: layouts of 150, 500 and 3,000 nodes beside the floor of
// a tick (the two quadtrees and the velocity step alone) and the floor of a
// layout that keeps the exact collision (the quadtrees and the same collision
// pass over the same nodes, goal: the layout within 1.5 times it), and the simulation
// with the many-body force walked node by node (the path without AVX) on one
// thread and on several beside the default; building the scene of 3,000
// nodes and 10,000 links with the background layout's answer beside copying
// them; a fitted and a panned frame of that graph with labels beside a bare
// QPainter loop drawing the same lines, bodies, outlines and 400 texts; the
// hit test beside a plain distance loop.
//
// The library page's canvas over that graph, as the program makes it, each
// frame painted through the widget's backing store: a pan, a wheel zoom, a
// pin drag, a hover and a selection, each the operation and the frame after
// it (what the user waits for before the next event), beside a bare widget
// that draws the same cached images moved or scaled; a zoom until the new
// picture is shown, and a new canvas until its first frame and until its
// whole picture, beside the frame painted straight into an image on a pool
// thread. Goals: every canvas frame under 16 ms, a pan within 1.5 times the
// bare widget's, a zoom's frame within 2 times the scaled images'.
//
//   build/dev/bench/graph_bench --benchmark_min_time=0.5
//
// Release, 15 cores, min/median of five runs (ms):
//   Full run, five repetitions interleaved at random, load 19 to 23: layout of
//   3,000 nodes 445/583 against its floor with the exact collision pass
//   317/338 (1.40x/1.73x: the 1.5x goal met at the minimum, missed at the
//   median; under 1 s met; the collision pass, which must stay in node order
//   to match the reference, is most of the floor); the walk node by node on
//   one thread 713/789, on several 506/532, the default four-lane walk
//   426/589; the hit test 0.046/0.060 against the distance loop 1.09/1.36.
//   Canvas, five runs of the code before (every pan frame that changed the
//   labelled nodes painted the label layer on the event loop) and five after
//   (those labels painted on the pool), interleaved, load 12 to 28, all from
//   the fitted view: pan 1.33/1.96 before, 1.26/1.47 after, beside the bare
//   widget's 0.96/1.17 (1.31x/1.26x, goal 1.5x met); zoom 3.75/4.43 against
//   the scaled images' 1.58/1.98 (2.4x/2.2x, goal 2x missed in this run; a
//   full run at load 19 to 23 gave 1.82/2.39 against 1.35/1.71, met); hover
//   4.97/7.09, pin drag 3.13/4.50, selection 5.17/7.57, first frame
//   4.94/7.02 (all under 16 ms); a zoom until its picture 383/498 against
//   the whole frame painted on the pool 387/597; the layers at most 17.1 MB.
//   At a pixel ratio of 2 (QT_SCALE_FACTOR=2, one run, load 8): pan 7.74
//   against the bare widget's 6.37, the layers at most 68.4 MB.
//   An earlier pair of such runs, with the bench's views left to the order
//   of its runs, gave pan 4.13/5.30 before and 1.68/2.05 after.
//
//   Full runs, five repetitions interleaved at random, before and after the
//   layer jobs of a painter that is gone stop and a zoom's scaled image is
//   kept while newer layers are painted:
//   Before, load 12.7 to 13.1: layout 420/427 against its floor 308/312
//   (1.36x/1.37x, goal met); the walk node by node on one thread 686/690,
//   on several 450/456, the default 420/450; the hit test 0.043/0.043 µs
//   against the distance loop 1.04/1.05. Canvas: pan 0.675/0.751 against
//   the bare widget's 0.661/0.701 (1.02x/1.07x, met); zoom 2.01/2.49 against
//   the scaled images' 0.906/1.16 (2.22x/2.15x, goal missed: at every other
//   notch the frame built the scaled image again); hover 3.42/31.9 (four
//   runs of five over 30: the pool still painted the layers of the canvases
//   the first-frame runs had made and closed, and the hover's square waited
//   behind them), pin drag 2.55/2.90, selection 3.55/4.04, first frame
//   3.17/5.86; until the whole picture 365/409 (3.9 s when run right after
//   the first-frame runs) against the frame on the pool 348/355; a zoom
//   until its picture 283/359.
//   After, load 6.9 to 10.6: layout 422/494 against 309/311 (1.37x/1.59x:
//   met at the minimum, missed at the median; the same code as before, the
//   spread is the threaded many-body walk's on a loaded machine, the
//   default walk alone 427 to 560 in this run, while the floor's collision
//   pass runs on one thread in node order); node by node on one thread
//   675/686, on several 431/441, the default 427/477; the hit test
//   0.043/0.044 against 1.02/1.02. Canvas: pan 0.757/0.795 against
//   0.562/0.738 (1.35x/1.08x, met); zoom 1.22/1.70 against 0.843/0.963
//   (1.45x/1.77x, met); hover 3.69/4.71, pin drag 2.99/5.05, selection
//   3.51/4.04, first frame 3.82/5.22 (all under 16 ms); until the whole
//   picture 371/380 against 333/342; a zoom until its picture 283/294; the
//   layers at most 17.1 MB.
//   At a pixel ratio of 2 (QT_SCALE_FACTOR=2, three runs, load 4.0 to 4.8):
//   pan 4.66/4.92 against 5.10/5.20, zoom 5.70/5.76 against 4.78/5.07,
//   hover 13.1/13.3 (the label layer painted again for the hovered node's
//   label, under 16 ms with little to spare), the layers at most 68.4 MB
//   whatever the zoom.
//   Measured again (select 19.2/20.0 ms and first frame 18.9/19.5 once
//   reported), release, medians of three at load 7.7: selection 7.15 ms,
//   first frame 13.6 (its event loop's CPU 6.0; the rest waits for the
//   pool's layers), hover 5.62, pan 1.76 against the bare widget's 1.18
//   (1.49x, met): every canvas frame under 16 ms, met.
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): selection 3.34 / 3.22 ms, first frame
// 3.29 / 3.06, hover 3.7 / 3.2, pin drag 2.6 / 2.4 (under 16: met); pan
// 0.80 / 0.63 against 0.82 / 0.56 (0.97x / 1.12x, met); zoom 1.39 / 1.13 against
// 0.96 / 0.97 (1.45x / 1.16x, met); layout of 3,000 418 / 419 against the
// collision floor 311 / 309 (1.34x / 1.36x, met).

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QStaticText>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <QCoroTask>

#include <map>
#include <random>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/app_config.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/library/graph/graph_canvas.h"
#include "desktop/pages/library/graph/graph_drawing.h"
#include "desktop/pages/library/graph/graph_paint.h"
#include "drawing_bench_main.h"
#include "features/graph/async_graph_layout.h"
#include "features/graph/graph_controller.h"
#include "features/graph/graph_layout.h"
#include "features/graph/graph_scene.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

struct Synthetic {
  QList<LayoutNode> nodes;
  QList<LayoutLink> links;
  QList<double> radii;
};

Synthetic synthetic(int n, int m) {
  std::mt19937 random(static_cast<unsigned>(n * 31 + m));
  std::uniform_real_distribution<double> unit(0, 1);
  Synthetic s;
  for (int i = 0; i < n; ++i) {
    s.nodes.append({QStringLiteral("n%1").arg(i), 1990 + static_cast<qint64>(unit(random) * 35),
                    static_cast<qint64>(unit(random) * 100)});
    s.radii.append(9 + 18 * std::sqrt(unit(random)));
  }
  for (int k = 0; k < m; ++k) {
    const int a = static_cast<int>(unit(random) * n), b = static_cast<int>(unit(random) * n);
    s.links.append({s.nodes[a].id, s.nodes[b].id, std::round(unit(random) * 100) / 100});
  }
  return s;
}

Json graphJson(int n, int m) {
  const Synthetic s = synthetic(n, m);
  std::mt19937 random(7);
  Json nodes = Json::array(), edges = Json::array();
  for (int i = 0; i < n; ++i) {
    nodes.push_back({{"id", s.nodes[i].id.toStdString()},
                     {"paper_id", i + 1},
                     {"in_library", i % 5 != 0},
                     {"title", "A paper on graph layouts, part " + std::to_string(i)},
                     {"short", "Author " + std::to_string(i)},
                     {"authors", "A. Author, B. Author"},
                     {"year", *s.nodes[i].year},
                     {"relevance", *s.nodes[i].relevance},
                     {"cited_by", static_cast<int>(random() % 2000)},
                     {"cluster", i % 6},
                     {"status", i % 3 == 0 ? "read" : "unread"}});
  }
  for (const LayoutLink& link : s.links) {
    edges.push_back({{"a", link.source.toStdString()}, {"b", link.target.toStdString()}, {"w", link.weight}});
  }
  return Json{{"status", "ready"}, {"nodes", nodes}, {"edges", edges}};
}

void BM_LayoutWithTrig(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Synthetic s = synthetic(n, n * 10 / 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(layoutWithTrig(s.nodes, s.links, LayoutMode::force, s.radii, 1));
  }
  state.counters["ticks"] = layoutTicks(n);
}
BENCHMARK(BM_LayoutWithTrig)->Arg(150)->Arg(500)->Arg(3000)->Unit(benchmark::kMillisecond);

// The simulation of 3,000 nodes with the many-body force walked node by node
// (the path of processors without AVX, and of the Windows build) on one
// thread and on as many as the force picks, beside the default (four nodes a
// walk where the processor has AVX, on as many threads).
void BM_SimulateWalks(benchmark::State& state) {
  const int n = 3000;
  const Synthetic s = synthetic(n, n * 10 / 3);
  const LayoutStart start = layoutStart(s.nodes, s.links, 1);
  const int lanes = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
  for (auto _ : state)
    benchmark::DoNotOptimize(simulateLayout(start, s.nodes, LayoutMode::force, s.radii, lanes, threads));
}
BENCHMARK(BM_SimulateWalks)->Args({1, 1})->Args({1, 0})->Args({0, 0})->Unit(benchmark::kMillisecond);

// The floor of a tick: the many-body and collision quadtrees built and the
// velocity step applied, no force computed.
void BM_TickFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Synthetic s = synthetic(n, n * 10 / 3);
  const LayoutStart start = layoutStart(s.nodes, s.links, 1);
  for (auto _ : state) {
    std::vector<SimNode> nodes = start.nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].vx = nodes[i].vy = 0.01 * double(i % 7);
    Quadtree bodies, collisions;
    std::vector<double> xs(nodes.size()), ys(nodes.size()), cx(nodes.size()), cy(nodes.size());
    for (int tick = 0; tick < layoutTicks(n); ++tick) {
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        xs[i] = nodes[i].x, ys[i] = nodes[i].y;
        cx[i] = nodes[i].x + nodes[i].vx, cy[i] = nodes[i].y + nodes[i].vy;
      }
      bodies.build(xs, ys);
      collisions.build(cx, cy);
      for (SimNode& node : nodes) {
        node.vx *= 0.66, node.x += node.vx;
        node.vy *= 0.66, node.y += node.vy;
      }
    }
    benchmark::DoNotOptimize(nodes.data());
    benchmark::DoNotOptimize(bodies.cellCount() + collisions.cellCount());
  }
}
BENCHMARK(BM_TickFloor)->Arg(150)->Arg(500)->Arg(3000)->Unit(benchmark::kMillisecond);

// What the collision pass of the layout meets at each tick: the nodes as the
// collision force receives them (after the many-body and link forces) and
// alpha. Recorded by a copy of the layout's force mode with a recorder
// between the link force and the collision force; the copy is checked
// against the layout to the bit, so that it stays the layout's.
struct CollisionTicks {
  std::vector<std::vector<SimNode>> before;
  std::vector<double> alphas;
  QList<double> radii;
};

class TickRecorder final : public Force {
 public:
  explicit TickRecorder(CollisionTicks& ticks) : _ticks(ticks) {}
  void initialize(std::vector<SimNode>& nodes, const RandomSource&) override { _nodes = &nodes; }
  void apply(double alpha) override {
    _ticks.before.push_back(*_nodes);
    _ticks.alphas.push_back(alpha);
  }

 private:
  CollisionTicks& _ticks;
  std::vector<SimNode>* _nodes = nullptr;
};

std::unique_ptr<CollideForce> layoutCollision(const QList<double>& radii) {
  return std::make_unique<CollideForce>(
      [radii](const SimNode& node) { return (node.index < radii.size() ? radii[node.index] : 0.0) + 15; },
      0.92);
}

// Empty when the copy no longer simulates what the layout does.
CollisionTicks recordCollisionTicks(const Synthetic& s) {
  CollisionTicks ticks;
  ticks.radii = s.radii;
  const LayoutStart start = layoutStart(s.nodes, s.links, 1);
  auto random = std::make_shared<SeededRandom>(start.randomState);
  ForceSimulation simulation(start.nodes, [random] { return random->next(); });
  simulation.setVelocityDecay(1 - 0.34);
  simulation.force(QStringLiteral("charge"), std::make_unique<ManyBodyForce>(-76, 0.81, 1, 313600));
  simulation.force(QStringLiteral("links"),
                   std::make_unique<LinkForce>(
                       start.links, [](const SimLink& link) { return (1 - link.weight) * 150 + 86; },
                       [](const SimLink& link) { return (link.weight + 0.5) * 0.13; }));
  simulation.force(QStringLiteral("record"), std::make_unique<TickRecorder>(ticks));
  simulation.force(QStringLiteral("collide"), layoutCollision(s.radii));
  simulation.force(QStringLiteral("x"),
                   std::make_unique<PositionForce>(
                       PositionForce::Axis::X, [](const SimNode&) { return kStageCentreX; }, 0.025));
  simulation.force(QStringLiteral("y"),
                   std::make_unique<PositionForce>(
                       PositionForce::Axis::Y, [](const SimNode&) { return kStageCentreY; }, 0.04));
  simulation.tick(layoutTicks(s.nodes.size()));
  const std::vector<SimNode> layout = simulateLayout(start, s.nodes, LayoutMode::force, s.radii);
  const std::vector<SimNode>& copy = simulation.nodes();
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i].x != copy[i].x || layout[i].y != copy[i].y) return {};
  }
  return ticks;
}

// The floor of the layout: at each tick, both quadtrees built (the many-body
// one over the positions, the collision force's own over the positions a
// step ahead) and the same collision pass over the same nodes, then the
// velocity step; no many-body, link or centring force computed.
void BM_CollisionFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const CollisionTicks ticks = recordCollisionTicks(synthetic(n, n * 10 / 3));
  if (ticks.before.empty()) {
    state.SkipWithError("the copy of the layout's forces no longer gives the layout");
    return;
  }
  const RandomSource random = [] { return 0.5; };
  for (auto _ : state) {
    std::vector<SimNode> nodes = ticks.before.front();
    std::unique_ptr<CollideForce> collide = layoutCollision(ticks.radii);
    collide->initialize(nodes, random);
    Quadtree bodies;
    std::vector<double> xs(nodes.size()), ys(nodes.size());
    for (std::size_t tick = 0; tick < ticks.before.size(); ++tick) {
      // Copied in place, so the force's hold on the vector stays good.
      std::copy(ticks.before[tick].cbegin(), ticks.before[tick].cend(), nodes.begin());
      for (std::size_t i = 0; i < nodes.size(); ++i) xs[i] = nodes[i].x, ys[i] = nodes[i].y;
      bodies.build(xs, ys);
      collide->apply(ticks.alphas[tick]);
      for (SimNode& node : nodes) {
        node.vx *= 0.66, node.x += node.vx;
        node.vy *= 0.66, node.y += node.vy;
      }
    }
    benchmark::DoNotOptimize(nodes.data());
    benchmark::DoNotOptimize(bodies.cellCount());
  }
  state.counters["ticks"] = double(ticks.before.size());
}
BENCHMARK(BM_CollisionFloor)->Arg(150)->Arg(500)->Arg(3000)->Unit(benchmark::kMillisecond);

GraphView bigGraph() {
  static const Json json = graphJson(3000, 10000);
  return GraphView::fromJson(json);
}

// The scene as the controller builds it once the layout is in the cache.
void BM_SceneBuild(benchmark::State& state) {
  const GraphView graph = bigGraph();
  LayoutCache cache;
  AsyncGraphLayout layout(cache);
  GraphSceneInput input;
  input.graph = graph;
  input.suggested = true;
  input.resolver = [&layout](const LayoutRequest& request) { return layout.resolve(request); };
  GraphScene::build(input);
  QCoro::waitFor(layout.drainRun());
  if (layout.busy()) state.SkipWithError("the layout did not settle");
  for (auto _ : state) benchmark::DoNotOptimize(GraphScene::build(input));
}
BENCHMARK(BM_SceneBuild)->Unit(benchmark::kMillisecond);

// Reading and copying the same nodes and edges, the floor of a build.
void BM_CopyNodesAndEdges(benchmark::State& state) {
  const GraphView graph = bigGraph();
  for (auto _ : state) {
    QList<GraphNode> nodes = graph.nodes();
    QList<GraphEdge> edges = graph.edges();
    QList<GraphNode> nodesCopy(nodes.cbegin(), nodes.cend());
    QList<GraphEdge> edgesCopy(edges.cbegin(), edges.cend());
    benchmark::DoNotOptimize(nodesCopy.data());
    benchmark::DoNotOptimize(edgesCopy.data());
  }
}
BENCHMARK(BM_CopyNodesAndEdges)->Unit(benchmark::kMillisecond);

struct Frame {
  std::shared_ptr<const GraphScene> scene;
  std::shared_ptr<const GraphDrawing> drawing;
};

const Frame& bigFrame() {
  static const Frame frame = [] {
    GraphSceneInput input;
    input.graph = bigGraph();
    input.suggested = true;
    input.resolver = [](const LayoutRequest& request) {
      return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(),
                            request.seed());
    };
    auto scene = std::make_shared<const GraphScene>(GraphScene::build(input));
    auto drawing =
        std::make_shared<const GraphDrawing>(nodeColours(*scene, ColorMode::cluster), true, LabelMode::name,
                                             LayoutMode::force, QHash<QString, LayoutPoint>{}, scene);
    return Frame{scene, drawing};
  }();
  return frame;
}

const QSize kCanvas(1280, 800);

// A frame of a new drawing: everything painted, nothing kept from before.
void BM_PaintFitted(benchmark::State& state) {
  const Frame& frame = bigFrame();
  const QuorvelTokens& tokens = QuorvelTokens::light();
  const QuorvelType type(tokens, false);
  const GraphInk ink = GraphInk::of(tokens);
  GraphPaintCache cache;
  const GraphGeometry geometry{QSizeF(kCanvas), {1.6, {}}};
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  GraphFrameStats stats;
  for (auto _ : state) {
    image.fill(tokens.surface);
    QPainter p(&image);
    p.translate(kCanvas.width() / 2.0, kCanvas.height() / 2.0);
    p.scale(1.6, 1.6);
    p.translate(-kStageCentreX, -kStageCentreY);
    stats = paintGraphStage(p, *frame.drawing, ink, cache, type, geometry.visibleStage());
  }
  state.counters["links"] = stats.links;
  state.counters["nodes"] = stats.nodes;
  state.counters["labels"] = stats.labels;
}
BENCHMARK(BM_PaintFitted)->Unit(benchmark::kMillisecond);

// Frames of a pan through the painter: the link layer is painted once, then
// only moved; nodes and labels are painted every frame.
void BM_PaintPanned(benchmark::State& state) {
  const Frame& frame = bigFrame();
  const QuorvelTokens& tokens = QuorvelTokens::light();
  const QuorvelType type(tokens, false);
  GraphPaintCache cache;
  GraphViewport viewport{1.6, {}};
  const GraphPainter painter(
      frame.drawing, GraphInk::of(tokens), cache, type, [&viewport] { return viewport; },
      [] { return std::optional<QString>(); });
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  GraphFrameStats stats;
  {
    QPainter p(&image);
    painter.paint(p, QSizeF(kCanvas));
  }
  int step = 0;
  for (auto _ : state) {
    viewport.offset = QPointF(40.0 * (step % 8), 25.0 * (step % 5));
    ++step;
    image.fill(tokens.surface);
    QPainter p(&image);
    stats = painter.paint(p, QSizeF(kCanvas));
  }
  state.counters["nodes"] = stats.nodes;
  state.counters["labels"] = stats.labels;
  state.counters["layers"] = painter.linkLayerPaints() + painter.nodeLayerPaints();
}
BENCHMARK(BM_PaintPanned)->Unit(benchmark::kMillisecond);

// Nothing is approved here: the canvas needs no sign-in.
class NoApprovalBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return false; }
};

// The library page's canvas over the 3,000-node graph, as the program makes
// it: the controller over the loopback service, laid out and settled.
struct CanvasWorld {
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  QuorvelApi api{client};
  QTemporaryDir support;
  NoApprovalBrowser browser;
  std::unique_ptr<LocalStore> store;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<SyncService> sync;
  std::unique_ptr<PushService> push;
  ShareService share;
  AppConfig config = AppConfig::fromValues("http://127.0.0.1:4000/api/v1", std::nullopt, false);
  std::unique_ptr<AppController> app;
  std::unique_ptr<ProjectSession> session;
  LayoutCache cache{[](const LayoutRequest& request) {
    return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(), request.seed());
  }};
  std::unique_ptr<GraphController> graph;
  std::unique_ptr<GraphCanvas> canvas;
  // The fitted view every canvas benchmark starts from, so that one run in
  // any order (a zoom leaves another zoom behind) compares the canvas with
  // the bare widget's images of the same view.
  GraphViewport home;

  CanvasWorld() {
    Json body = graphJson(3000, 10000);
    service.on("GET", "/api/v1/projects/p1/graph", test::FixtureReply::json(200, body.dump()));
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = support.path();
    store = QCoro::waitFor(LocalStore::open(std::move(options)));
    auth = std::make_unique<AuthService>(std::make_shared<MemoryCacheKeyStore>(), client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    sync = std::make_unique<SyncService>(client, *store);
    push = std::make_unique<PushService>(client, *store);
    app = std::make_unique<AppController>(client, *auth, config, *push, share, *store, *sync);
    app->setNoConnectionCheck([] { return false; });
    session = std::make_unique<ProjectSession>(api, *app, std::nullopt, QStringLiteral("p1"));
    graph = std::make_unique<GraphController>(api, *app, *session, cache);
    QCoro::waitFor(graph->load());
    if (!graph->suggested()) graph->toggleSuggested();
    graph->scene();
    QCoro::waitFor(graph->layoutSettled());
    canvas = std::make_unique<GraphCanvas>(*graph, [](std::optional<QString>) {});
    canvas->resize(kCanvas);
    canvas->show();
    while (graph->canvasSize() != QSizeF(kCanvas) || canvas->animating())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    canvas->repaint();
    home = graph->viewport().value();
  }
  ~CanvasWorld() {
    canvas.reset();
    graph->dispose();
    graph.reset();
    session->dispose();
    service.release();
  }
};

CanvasWorld& canvasWorld() {
  static auto* world = new CanvasWorld;
  return *world;
}

// Turns the event loop until the canvas shows layers of what it has now.
void settle(GraphCanvas& canvas) {
  canvas.repaint();
  while (canvas.paintingLayers() || canvas.showedOlderLayers()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!canvas.paintingLayers()) canvas.repaint();
  }
}

// Back to the fitted view, settled.
void goHome(CanvasWorld& world) {
  world.graph->zoomTo(world.home.zoom);
  world.graph->panTo(world.home.offset);
  settle(*world.canvas);
}

// The floor of the canvas's frames: a bare widget of the same size that draws
// the same three images (links, nodes, labels of the frame at the canvas's
// zoom, over the canvas and a margin of 192 pixels round it where the stage
// reaches, as the canvas keeps them) moved by the pan, or scaled by a zoom,
// with a bare QPainter through its backing store.
class CachedImageWidget final : public QWidget {
 public:
  CachedImageWidget() {
    CanvasWorld& world = canvasWorld();
    goHome(world);
    const GraphDrawing& drawing = world.canvas->drawing();
    const QuorvelTokens& tokens = QuorvelTokens::light();
    const QuorvelType type(tokens, false);
    const GraphInk ink = GraphInk::of(tokens);
    GraphPaintCache cache;
    const GraphGeometry geometry{QSizeF(kCanvas), world.home};
    resize(kCanvas);
    show();
    while (frames == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // At the screen's pixel ratio, so that a pan copies pixels one to one.
    const double ratio = devicePixelRatioF();
    const QRectF reach(geometry.toScreen({-80, -80}),
                       geometry.toScreen({kStageWidth + 80, kStageHeight + 80}));
    _area = QRectF(QPointF(-192, -192), QSizeF(kCanvas + QSize(384, 384))).intersected(reach).toAlignedRect();
    const GraphStageOptions parts[] = {{.marks = true, .links = true, .nodes = false, .labels = false},
                                       {.marks = false, .links = false, .nodes = true, .labels = false},
                                       {.marks = false, .links = false, .nodes = false, .labels = true}};
    for (const GraphStageOptions& options : parts) {
      QImage image(_area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.translate(-_area.topLeft());
      p.translate(kCanvas.width() / 2.0 + geometry.viewport.offset.x(),
                  kCanvas.height() / 2.0 + geometry.viewport.offset.y());
      p.scale(geometry.viewport.zoom, geometry.viewport.zoom);
      p.translate(-kStageCentreX, -kStageCentreY);
      paintGraphStage(p, drawing, ink, cache, type, geometry.visibleStage().adjusted(-200, -200, 200, 200),
                      options);
      _images.push_back(std::move(image));
    }
    // What a zoom scales: the three in one.
    _flat = QImage(_area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    _flat.setDevicePixelRatio(ratio);
    _flat.fill(Qt::transparent);
    QPainter flat(&_flat);
    for (const QImage& image : _images) flat.drawImage(QPointF(0, 0), image);
  }
  QPointF offset;
  double scale = 1;
  qint64 frames = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1);
    const QPointF centre(kCanvas.width() / 2.0, kCanvas.height() / 2.0);
    p.translate(centre + offset);
    p.scale(scale, scale);
    p.translate(-centre);
    if (scale != 1) {
      p.drawImage(_area.topLeft(), _flat);
    } else {
      for (const QImage& image : _images) p.drawImage(_area.topLeft(), image);
    }
    ++frames;
  }

 private:
  QRect _area;
  std::vector<QImage> _images;
  QImage _flat;
};

CachedImageWidget& cachedImageWidget() {
  static auto* widget = new CachedImageWidget;
  return *widget;
}

// The canvas during a pan: each frame moves the viewport and paints the
// widget at once, as a drag does.
void BM_CanvasPan(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  GraphController& graph = *world.graph;
  if (graph.scene().nodes.size() != 3000) state.SkipWithError("the graph did not load");
  goHome(world);
  const qint64 drawings = world.canvas->drawingsBuilt();
  int step = 0;
  for (auto _ : state) {
    graph.panBy(QPointF(step % 8 < 4 ? 40 : -40, step % 10 < 5 ? 25 : -25));
    ++step;
    world.canvas->repaint();
  }
  if (world.canvas->drawingsBuilt() != drawings) state.SkipWithError("a pan built a drawing");
  state.counters["zoom"] = graph.viewport().value().zoom;
  state.counters["frames"] = double(world.canvas->framesPainted());
  state.counters["layerMB"] = double(world.canvas->layerBytes()) / 1e6;
}
BENCHMARK(BM_CanvasPan)->Unit(benchmark::kMillisecond);

// Its floor: the same cached images moved the same way by a bare widget.
void BM_CachedImagePan(benchmark::State& state) {
  CachedImageWidget& widget = cachedImageWidget();
  const qint64 frames = widget.frames;
  int step = 0;
  for (auto _ : state) {
    widget.offset += QPointF(step % 8 < 4 ? 40 : -40, step % 10 < 5 ? 25 : -25);
    ++step;
    widget.repaint();
  }
  if (widget.frames - frames != step) state.SkipWithError("a frame was not painted");
}
BENCHMARK(BM_CachedImagePan)->Unit(benchmark::kMillisecond);

// A wheel notch on the canvas, in and out by turns: the zoom and the frame
// that follows it, what the user waits for before the next notch.
void BM_CanvasZoom(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  GraphController& graph = *world.graph;
  goHome(world);
  const QPointF at(kCanvas.width() * 0.4, kCanvas.height() * 0.6);
  const qint64 frames = world.canvas->framesPainted();
  int step = 0;
  for (auto _ : state) {
    graph.zoomBy(at, step++ % 2 ? 1 / 1.25 : 1.25);
    world.canvas->repaint();
  }
  if (world.canvas->framesPainted() - frames < step) state.SkipWithError("a frame was not painted");
  state.counters["zoom"] = graph.viewport().value().zoom;
  settle(*world.canvas);
}

// The layers' memory as the canvas zooms in by eight notches and out by
// eight (from the deepest zoom to the widest and back): the most the layers
// shown held.
void BM_CanvasZoomInFar(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  GraphController& graph = *world.graph;
  goHome(world);
  const QPointF at(kCanvas.width() * 0.5, kCanvas.height() * 0.5);
  qint64 most = 0;
  double deepest = 0;
  for (auto _ : state) {
    for (int notch = 0; notch < 16; ++notch) {
      graph.zoomBy(at, notch < 8 ? 1 / 1.3 : 1.3);
      settle(*world.canvas);
      most = std::max(most, world.canvas->layerBytes());
      deepest = std::max(deepest, graph.viewport().value().zoom);
    }
  }
  state.counters["mostLayerMB"] = double(most) / 1e6;
  state.counters["deepestZoom"] = deepest;
}
BENCHMARK(BM_CanvasZoomInFar)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CanvasZoom)->Unit(benchmark::kMillisecond);

// Its floor: the same cached images, in one, scaled by a bare widget,
// smoothly.
void BM_CachedImageZoom(benchmark::State& state) {
  CachedImageWidget& widget = cachedImageWidget();
  widget.offset = {};
  const qint64 frames = widget.frames;
  int step = 0;
  for (auto _ : state) {
    widget.scale = step++ % 2 ? 1 : 1.25;
    widget.repaint();
  }
  widget.scale = 1;
  if (widget.frames - frames != step) state.SkipWithError("a frame was not painted");
}
BENCHMARK(BM_CachedImageZoom)->Unit(benchmark::kMillisecond);

// From a wheel notch until the canvas shows the picture at the new zoom.
void BM_CanvasZoomSettled(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  GraphController& graph = *world.graph;
  goHome(world);
  const QPointF at(kCanvas.width() * 0.4, kCanvas.height() * 0.6);
  int step = 0;
  for (auto _ : state) {
    graph.zoomBy(at, step++ % 2 ? 1 / 1.25 : 1.25);
    world.canvas->repaint();
    settle(*world.canvas);
  }
}
BENCHMARK(BM_CanvasZoomSettled)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frames of a pin drag: the hovered node moved by the pointer, a frame
// after each move, as the controller and the canvas see a drag.
void BM_CanvasPinDrag(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  GraphController& graph = *world.graph;
  goHome(world);
  const GraphDrawing& drawing = world.canvas->drawing();
  const int node = drawing.order[drawing.order.size() / 2];
  const QString id = drawing.ids[node];
  const QPointF from = drawing.at(node);
  graph.setHover(id);
  int step = 0;
  for (auto _ : state) {
    ++step;
    graph.pin(id, from.x() + 3.0 * (step % 20), from.y() + 2.0 * (step % 20));
    world.canvas->repaint();
  }
  graph.setHover(std::nullopt);
  graph.clearPins();
  settle(*world.canvas);
}
BENCHMARK(BM_CanvasPinDrag)->Unit(benchmark::kMillisecond);

// The pointer going from one node to another: the hover and its frame.
void BM_CanvasHover(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  GraphController& graph = *world.graph;
  goHome(world);
  const GraphDrawing& drawing = world.canvas->drawing();
  const QString a = drawing.ids[drawing.order[100]], b = drawing.ids[drawing.order[2000]];
  int step = 0;
  for (auto _ : state) {
    graph.setHover(step++ % 2 ? a : b);
    world.canvas->repaint();
  }
  graph.setHover(std::nullopt);
  settle(*world.canvas);
}
BENCHMARK(BM_CanvasHover)->Unit(benchmark::kMillisecond);

// A node picked and let go by turns: the new drawing and its frame.
void BM_CanvasSelect(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  GraphController& graph = *world.graph;
  goHome(world);
  const QString id = world.canvas->drawing().ids[world.canvas->drawing().order[50]];
  int step = 0;
  for (auto _ : state) {
    if (step++ % 2)
      graph.escape();
    else
      graph.selectNode(id);
    world.canvas->rebuild();
    world.canvas->repaint();
  }
  graph.escape();
  world.canvas->rebuild();
  settle(*world.canvas);
}
BENCHMARK(BM_CanvasSelect)->Unit(benchmark::kMillisecond);

// A canvas made over the laid-out graph and its first frame (the library
// page opening the graph); and until it shows the whole picture.
void BM_CanvasFirstFrame(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  goHome(world);
  const bool settled = state.range(0) != 0;
  for (auto _ : state) {
    GraphCanvas canvas(*world.graph, [](std::optional<QString>) {});
    canvas.resize(kCanvas);
    canvas.show();
    while (canvas.framesPainted() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (settled) settle(canvas);
    state.PauseTiming();
    canvas.hide();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CanvasFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A direct frame on the event loop: paintGraphStage into an image at the
// canvas's size and zoom, the viewport moving as in the pan (every frame
// painted whole, as a canvas without layers would).
void BM_StageImagePan(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  goHome(world);
  const std::shared_ptr<const GraphDrawing> drawing = std::make_shared<GraphDrawing>(world.canvas->drawing());
  const QuorvelTokens& tokens = QuorvelTokens::light();
  const QuorvelType type(tokens, false);
  const GraphInk ink = GraphInk::of(tokens);
  GraphPaintCache cache;
  const double zoom = world.graph->viewport().value().zoom;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  QPointF offset;
  for (auto _ : state) {
    offset += QPointF(step % 8 < 4 ? 40 : -40, step % 10 < 5 ? 25 : -25);
    ++step;
    const GraphGeometry geometry{QSizeF(kCanvas), {zoom, offset}};
    image.fill(tokens.surface);
    QPainter p(&image);
    p.translate(kCanvas.width() / 2.0 + offset.x(), kCanvas.height() / 2.0 + offset.y());
    p.scale(zoom, zoom);
    p.translate(-kStageCentreX, -kStageCentreY);
    benchmark::DoNotOptimize(paintGraphStage(p, *drawing, ink, cache, type, geometry.visibleStage()));
  }
}
BENCHMARK(BM_StageImagePan)->Unit(benchmark::kMillisecond);

// The floor of a new picture: the frame painted straight into an image of
// the canvas's size on a thread of the pool (where the raster engine fills
// its own spans), the event loop waiting for it.
void BM_StageImageOnPool(benchmark::State& state) {
  CanvasWorld& world = canvasWorld();
  goHome(world);
  const GraphDrawing drawing = world.canvas->drawing();
  const QuorvelTokens& tokens = QuorvelTokens::light();
  const QuorvelType type(tokens, false);
  const GraphInk ink = GraphInk::of(tokens);
  GraphPaintCache cache;
  const GraphViewport viewport = world.graph->viewport().value();
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QSemaphore done;
    QThreadPool::globalInstance()->start([&] {
      {
        image.fill(tokens.surface);
        QPainter p(&image);
        p.translate(kCanvas.width() / 2.0 + viewport.offset.x(),
                    kCanvas.height() / 2.0 + viewport.offset.y());
        p.scale(viewport.zoom, viewport.zoom);
        p.translate(-kStageCentreX, -kStageCentreY);
        paintGraphStage(p, drawing, ink, cache, type,
                        GraphGeometry{QSizeF(kCanvas), viewport}.visibleStage());
      }
      // Only once the painter is done with the image.
      done.release();
    });
    done.acquire();
  }
}
BENCHMARK(BM_StageImageOnPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a fitted frame draws, the cheapest plain way: every link at its width
// with the stage's caps, already grouped by width; each node's body and its
// outline (a ring for a library paper, the dashed circle of its radius for a
// suggested one); 400 ready texts. No culling, opacity or order decided.
void BM_BarePainterLoop(benchmark::State& state) {
  const Frame& frame = bigFrame();
  const GraphDrawing& d = *frame.drawing;
  const QFont font = QuorvelType(QuorvelTokens::light(), false).sans(11).font();
  std::vector<QStaticText> texts;
  for (int i = 0; i < 400; ++i) {
    texts.emplace_back(d.labels[d.order[std::size_t(i)]]);
    texts.back().setTextWidth(116);
    texts.back().prepare(QTransform(), font);
  }
  std::map<double, QList<QLineF>> byWidth;
  for (std::size_t k = 0; k < d.edgeFrom.size(); ++k)
    byWidth[d.edgeWidth[k]].append(QLineF(d.at(d.edgeFrom[k]), d.at(d.edgeTo[k])));
  GraphPaintCache dashes;
  std::vector<QPainterPath> rings;
  for (int i = 0; i < d.nodeCount(); ++i) rings.push_back(dashes.dashedCircle(frame.scene->radii[i] - 0.75));
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  const QColor edge(164, 162, 160, 77), body(0x4C, 0x7B, 0xD9), faint(0x4C, 0x7B, 0xD9, 41),
      outline(0, 0x64, 0x86, 31);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kCanvas.width() / 2.0, kCanvas.height() / 2.0);
    p.scale(1.6, 1.6);
    p.translate(-kStageCentreX, -kStageCentreY);
    QPen pen(edge);
    pen.setCapStyle(Qt::SquareCap);
    for (const auto& [width, lines] : byWidth) {
      pen.setWidthF(width);
      p.setPen(pen);
      p.drawLines(lines);
    }
    for (int i = 0; i < d.nodeCount(); ++i) {
      const double r = frame.scene->radii[i];
      const bool library = d.libraryFlags[std::size_t(i)] != 0;
      p.setPen(Qt::NoPen);
      p.setBrush(library ? body : faint);
      p.drawEllipse(d.at(i), r, r);
      p.setBrush(Qt::NoBrush);
      if (library) {
        p.setPen(QPen(outline, 1));
        p.drawEllipse(d.at(i), r - 0.5, r - 0.5);
      } else {
        QPen dashed(body, 1.5);
        dashed.setCapStyle(Qt::FlatCap);
        p.setPen(dashed);
        p.drawPath(rings[std::size_t(i)].translated(d.at(i)));
      }
    }
    p.setFont(font);
    p.setPen(QColor(0x46, 0x45, 0x44));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const int node = d.order[i];
      p.drawStaticText(d.at(node) + QPointF(-58, frame.scene->radii[node] + 5), texts[i]);
    }
  }
}
BENCHMARK(BM_BarePainterLoop)->Unit(benchmark::kMillisecond);

// The links alone under eight pens (antialiased with round caps, with flat
// caps, aliased, hairlines, opaque, mapped to pixels beforehand under no
// transform, with square caps as the stage draws them, and square caps
// painted on a thread of the global pool), to show where a frame's time
// goes. Round caps send each batch through the general stroker and path
// filler. The last mode shows the raster engine's parallel fills: on the
// event loop's thread, Qt splits every long run of spans across the global
// pool and waits for it, which a loaded machine makes slow; on a pool thread
// it fills them itself.
void BM_LinesOnly(benchmark::State& state) {
  const GraphDrawing& d = *bigFrame().drawing;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  QList<QLineF> lines;
  for (std::size_t k = 0; k < d.edgeFrom.size(); ++k) {
    lines.append(QLineF(d.at(d.edgeFrom[k]), d.at(d.edgeTo[k])));
  }
  const int mode = static_cast<int>(state.range(0));
  if (mode == 7) {
    for (auto _ : state) {
      QSemaphore done;
      QThreadPool::globalInstance()->start([&] {
        {
          image.fill(Qt::white);
          QPainter p(&image);
          p.setRenderHint(QPainter::Antialiasing);
          p.translate(kCanvas.width() / 2.0, kCanvas.height() / 2.0);
          p.scale(1.6, 1.6);
          p.translate(-kStageCentreX, -kStageCentreY);
          QPen pen(QColor(164, 162, 160, 77), 1.5);
          pen.setCapStyle(Qt::SquareCap);
          p.setPen(pen);
          p.drawLines(lines);
        }
        // Only once the painter is done with the image.
        done.release();
      });
      done.acquire();
    }
    return;
  }
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, mode != 2);
    if (mode == 5) {
      // The same links mapped to pixels first, under no transform.
      QList<QLineF> mapped;
      const QTransform t = QTransform::fromTranslate(kCanvas.width() / 2.0, kCanvas.height() / 2.0)
                               .scale(1.6, 1.6)
                               .translate(-kStageCentreX, -kStageCentreY);
      for (const QLineF& line : lines) mapped.append(t.map(line));
      QPen pen(QColor(164, 162, 160, 77), 1.5 * 1.6);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.drawLines(mapped);
      continue;
    }
    p.translate(kCanvas.width() / 2.0, kCanvas.height() / 2.0);
    p.scale(1.6, 1.6);
    p.translate(-kStageCentreX, -kStageCentreY);
    QPen pen(QColor(164, 162, 160, mode == 4 ? 255 : 77), mode == 3 ? 0 : 1.5);
    pen.setCapStyle(mode == 1 ? Qt::FlatCap : (mode == 6 ? Qt::SquareCap : Qt::RoundCap));
    p.setPen(pen);
    p.drawLines(lines);
  }
}
BENCHMARK(BM_LinesOnly)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

std::vector<QPointF> probePoints() {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(0, 720), y(0, 472);
  std::vector<QPointF> points;
  for (int i = 0; i < 256; ++i) points.emplace_back(x(random), y(random));
  return points;
}

void BM_HitTest(benchmark::State& state) {
  const GraphDrawing& d = *bigFrame().drawing;
  const std::vector<QPointF> points = probePoints();
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(d.hitTest(points[k++ % points.size()], 2 / 1.6));
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

void BM_DistanceLoop(benchmark::State& state) {
  const GraphDrawing& d = *bigFrame().drawing;
  const std::vector<double> radii(d.scene->radii.cbegin(), d.scene->radii.cend());
  const std::vector<QPointF> points = probePoints();
  std::size_t k = 0;
  for (auto _ : state) {
    const QPointF p = points[k++ % points.size()];
    int hit = -1;
    for (int i = d.nodeCount() - 1; i >= 0; --i) {
      const double dx = d.placedX[std::size_t(i)] - p.x(), dy = d.placedY[std::size_t(i)] - p.y();
      const double reach = radii[std::size_t(i)] + 1.25;
      if (dx * dx + dy * dy <= reach * reach) {
        hit = i;
        break;
      }
    }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_DistanceLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) { return quorvel::runDrawingBenchmarks(argc, argv); }
