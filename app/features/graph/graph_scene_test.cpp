/*
 * Checks GraphScene::build() from JSON text to finished scene: which nodes and edges it keeps, the
 * degrees, radii and years it derives, and what it asks of the layout. Several cases share one
 * small graph and a recording resolver, so the layout request can be inspected afterwards and the
 * positions are known in advance. The last case plugs in the background layout with its cache
 * instead and builds twice, before and after the layout run ends.
 */
#include "features/graph/graph_scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "json_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

// A graph of two library papers (one without a paper id), two suggested
// papers and the edges among them.
const char* const kGraph = R"({
  "status": "ready",
  "nodes": [
    {"id": "p1", "paper_id": 1, "in_library": true, "cited_by": 99, "year": 2012, "relevance": 90},
    {"id": "p2", "paper_id": 2, "in_library": true, "cited_by": 0, "year": 2020},
    {"id": "orphan", "in_library": true, "cited_by": 9},
    {"id": "s1", "in_library": false, "cited_by": 9, "year": 2016},
    {"id": "s2", "cited_by": 9}
  ],
  "edges": [
    {"a": "p1", "b": "p2", "w": 0.29999},
    {"a": "p1", "b": "s1", "w": 0.2998},
    {"a": "p2", "b": "s1", "w": 0.9},
    {"a": "p1", "b": "orphan", "w": 0.5},
    {"a": "s1", "b": "s2", "w": -0.5},
    {"a": "p1", "b": "gone", "w": 1}
  ]
})";

// Answers in place of a real layout: it notes the request and puts node i at (10 * i, 5). The
// resolver copies the shared pointer, not the list, so requests still arrive here however often
// the std::function is copied.
struct Recorder {
  std::shared_ptr<QList<LayoutRequest>> requests = std::make_shared<QList<LayoutRequest>>();
  LayoutResolver resolver() const {
    return [requests = requests](const LayoutRequest& request) {
      requests->append(request);
      LayoutPoints points;
      for (qsizetype i = 0; i < request.nodes().size(); ++i) points.append({10.0 * double(i), 5});
      return points;
    };
  }
};

// Keeps the order of the nodes, so a comparison with the result also checks that the scene follows
// the order of the graph.
QStringList idsOf(const QList<GraphNode>& nodes) {
  QStringList ids;
  for (const GraphNode& node : nodes) ids.append(node.id());
  return ids;
}

GraphSceneInput input(const Recorder& recorder) {
  GraphSceneInput in;
  in.graph = GraphView::fromJson(test::object(kGraph));
  in.suggested = true;
  in.threshold = 0.3;
  in.resolver = recorder.resolver();
  return in;
}

TEST(GraphScene, NoGraphGivesAnEmptyScene) {
  Recorder recorder;
  GraphSceneInput in;
  in.resolver = recorder.resolver();
  const GraphScene scene = GraphScene::build(in);
  EXPECT_TRUE(scene.nodes.isEmpty());
  EXPECT_TRUE(scene.edges.isEmpty() && scene.allEdges.isEmpty() && scene.radii.isEmpty());
  EXPECT_TRUE(scene.points.isEmpty() && scene.yearTicks.isEmpty());
  // Without any year to span, the range is the single year 2000.
  EXPECT_EQ(scene.bounds, (YearBounds{2000, 2000}));
}

// A known set of ids filters library papers only. The orphan has no paper id to match, so it shows
// while the ids are unknown and disappears under any set, even an empty one. s2 carries no
// in_library field and counts as suggested.
TEST(GraphScene, VisibilityFollowsThePaperIdsAndTheSuggestedSetting) {
  Recorder recorder;
  const struct {
    const char* name;
    std::optional<QSet<qint64>> paperIds;
    bool suggested;
    QStringList visible;
  } cases[] = {
      {"ids unknown", std::nullopt, true, {"p1", "p2", "orphan", "s1", "s2"}},
      {"ids empty", QSet<qint64>{}, true, {"s1", "s2"}},
      {"one id", QSet<qint64>{2}, true, {"p2", "s1", "s2"}},
      {"suggested off", std::nullopt, false, {"p1", "p2", "orphan"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GraphSceneInput in = input(recorder);
    in.paperIds = c.paperIds;
    in.suggested = c.suggested;
    const GraphScene scene = GraphScene::build(in);
    EXPECT_EQ(idsOf(scene.nodes), c.visible);
    EXPECT_EQ(scene.points.size(), scene.nodes.size());
    EXPECT_EQ(scene.radii.size(), scene.nodes.size());
  }
}

TEST(GraphScene, EdgesDegreesAndTheLayoutRequest) {
  Recorder recorder;
  const GraphScene scene = GraphScene::build(input(recorder));
  // Negative weights below the tolerance and an edge to a missing node are out.
  EXPECT_EQ(scene.allEdges.size(), 4);
  // 0.29999 reaches 0.3 within the tolerance, 0.2998 does not.
  ASSERT_EQ(scene.edges.size(), 3);
  EXPECT_DOUBLE_EQ(scene.edges[0].w(), 0.29999);
  // The kept links are p1-p2, p2-s1 and p1-orphan, which gives p1 two and s1 one; p1-s1 at 0.2998
  // adds to neither.
  EXPECT_EQ(scene.degreeMap.value(QStringLiteral("p1")), 2);
  EXPECT_EQ(scene.degreeMap.value(QStringLiteral("s1")), 1);
  // The default of -1 tells a stored zero from a missing key: a node without links must still have
  // an entry.
  EXPECT_EQ(scene.degreeMap.value(QStringLiteral("s2"), -1), 0);
  EXPECT_EQ(scene.bounds, (YearBounds{2012, 2020}));
  EXPECT_EQ(scene.yearTicks.size(), 3);
  ASSERT_EQ(recorder.requests->size(), 1);
  const LayoutRequest& request = recorder.requests->front();
  EXPECT_EQ(request.links().size(), 3);
  EXPECT_EQ(request.links()[1].source, QStringLiteral("p2"));
  EXPECT_EQ(request.nodes()[0].relevance, 90);
  EXPECT_EQ(scene.points[2], (LayoutPoint{20, 5}));
}

TEST(GraphScene, RadiiUseTheScaleAndTheLayoutTheCommittedScale) {
  Recorder recorder;
  GraphSceneInput in = input(recorder);
  in.scale = 1.2;
  in.committedScale = 1.0;
  const GraphScene scene = GraphScene::build(in);
  // Citations: p1 cited 99 is the largest (27), p2 cited 0 the smallest (9).
  EXPECT_DOUBLE_EQ(scene.radii[0], 27 * 1.2);
  EXPECT_DOUBLE_EQ(scene.radii[1], 9 * 1.2);
  // This refers into the recorder's list, which the next build appends to, so it has to be read
  // before then.
  const LayoutRequest& request = recorder.requests->front();
  EXPECT_DOUBLE_EQ(request.radii()[0], 27);
  EXPECT_DOUBLE_EQ(request.radii()[1], 9);

  // One metric for all: the middle size.
  in.graph = GraphView::fromJson(test::object(R"({"nodes":[{"id":"a","in_library":true}]})"));
  // 21.73 agrees with 9 + 18 * sqrt(0.5) = 21.728, so the middle size is not the plain midpoint of
  // 9 and 27, which would be 18.
  in.scale = 1;
  const GraphScene single = GraphScene::build(in);
  ASSERT_EQ(single.radii.size(), 1);
  EXPECT_NEAR(single.radii[0], 21.73, 0.005);
}

TEST(GraphScene, TheLaterOfTwoNodesWithOneIdWins) {
  Recorder recorder;
  GraphSceneInput in = input(recorder);
  in.graph = GraphView::fromJson(test::object(
      R"({"nodes":[{"id":"x","short":"first","in_library":true},{"id":"x","short":"second","in_library":true}]})"));
  const GraphScene scene = GraphScene::build(in);
  // Index 1 is the position of the second entry, so the lookup overwrites the earlier index.
  EXPECT_EQ(scene.indexById.value(QStringLiteral("x")), 1);
  EXPECT_EQ(scene.nodeById(QStringLiteral("x"))->shortLabel(), QStringLiteral("second"));
  EXPECT_FALSE(scene.nodeById(QStringLiteral("nobody")));
}

// The cache is declared before the layout that uses it and therefore outlives it. Both builds take
// the same input, so the second one asks for the layout the first one started.
TEST(GraphScene, BuildsWithTheBackgroundLayoutAndRebuildsWithItsFinalPositions) {
  LayoutCache cache;
  AsyncGraphLayout layout(cache);
  GraphSceneInput in;
  in.graph = GraphView::fromJson(test::object(kGraph));
  in.suggested = true;
  in.resolver = [&layout](const LayoutRequest& request) { return layout.resolve(request); };
  const GraphScene provisional = GraphScene::build(in);
  EXPECT_TRUE(layout.busy());
  test::await(layout.drainRun());
  const GraphScene settled = GraphScene::build(in);
  EXPECT_FALSE(layout.busy());
  // The first build had to answer at once with provisional points; the second must return exactly
  // what the finished run left in the cache.
  EXPECT_NE(settled.points, provisional.points);
  EXPECT_EQ(settled.points, *cache.cached(layout.request()->key()));
}

}  // namespace
}  // namespace quorvel
