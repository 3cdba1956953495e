#include "features/graph/force_simulation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "features/graph/graph_layout.h"
#include "models/json.h"

namespace quorvel {
namespace {

// Quadtree

TEST(GraphQuadtree, CoversFromWholeNumbersAndDoublesTowardsThePoints) {
  Quadtree tree;
  const std::vector<double> xs = {0.5, 5.25}, ys = {0.5, 0.25};
  tree.build(xs, ys);
  // The extent starts as the unit square at (0, 0) and doubles to the right
  // and down until it holds 5.25: 1, 2, 4, 8.
  EXPECT_EQ(tree.x0(), 0);
  EXPECT_EQ(tree.y0(), 0);
  EXPECT_EQ(tree.x1(), 8);
  EXPECT_EQ(tree.y1(), 8);
  const Quadtree::Cell& root = tree.cell(tree.root());
  ASSERT_TRUE(root.internal());
  // 0.5 and 5.25 part in the first split: slot 0 (top left) and slot 1 (top right).
  ASSERT_GE(root.child[0], 0);
  ASSERT_GE(root.child[1], 0);
  EXPECT_EQ(tree.cell(root.child[0]).data, 0);
  EXPECT_EQ(tree.cell(root.child[1]).data, 1);
  EXPECT_EQ(root.child[2], -1);
  EXPECT_EQ(root.child[3], -1);
}

TEST(GraphQuadtree, ChainsCoincidentPointsNewestFirstAndSkipsNaN) {
  Quadtree tree;
  const std::vector<double> xs = {3, 3, std::nan(""), 3}, ys = {4, 4, 1, 4};
  tree.build(xs, ys);
  const Quadtree::Cell& root = tree.cell(tree.root());
  ASSERT_FALSE(root.internal());
  std::vector<int> chain;
  for (int leaf = tree.root(); leaf >= 0; leaf = tree.cell(leaf).next) chain.push_back(tree.cell(leaf).data);
  EXPECT_EQ(chain, (std::vector<int>{3, 1, 0}));
}

TEST(GraphQuadtree, VisitsPreOrderInSlotOrderAndVisitAfterPostOrder) {
  Quadtree tree;
  // One point per quadrant of [0, 2) x [0, 2): slots 3, 2, 1, 0 in this order.
  const std::vector<double> xs = {1.5, 0.5, 1.5, 0.5}, ys = {1.5, 1.5, 0.5, 0.5};
  tree.build(xs, ys);
  std::vector<int> pre;
  tree.visit([&](int cell, double, double, double, double) {
    pre.push_back(tree.cell(cell).data);
    return false;
  });
  EXPECT_EQ(pre, (std::vector<int>{-1, 3, 2, 1, 0}));
  std::vector<int> post;
  tree.visitAfter([&](int cell) { post.push_back(tree.cell(cell).data); });
  EXPECT_EQ(post, (std::vector<int>{3, 2, 1, 0, -1}));
  std::vector<int> pruned;
  tree.visit([&](int cell, double, double, double, double) {
    pruned.push_back(tree.cell(cell).data);
    return true;
  });
  EXPECT_EQ(pruned, (std::vector<int>{-1}));
}

// Forces

struct CountingRandom {
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  std::shared_ptr<SeededRandom> random = std::make_shared<SeededRandom>(7);
  RandomSource source() const {
    return [calls = calls, random = random] {
      ++*calls;
      return random->next();
    };
  }
};

TEST(GraphForces, CoincidentNodesArePushedApartByJigglesReproducibly) {
  const auto separate = [] {
    CountingRandom random;
    ForceSimulation simulation({{100, 100}, {100, 100}}, random.source());
    simulation.force(QStringLiteral("charge"), std::make_unique<ManyBodyForce>(-76, 0.81, 1, 313600));
    simulation.tick(3);
    EXPECT_GT(*random.calls, 0);
    return simulation.nodes();
  };
  const std::vector<SimNode> first = separate(), second = separate();
  EXPECT_TRUE(std::isfinite(first[0].x) && std::isfinite(first[1].y));
  EXPECT_NE(first[0].x, first[1].x);
  EXPECT_EQ(first[0].x, second[0].x);
  EXPECT_EQ(first[1].y, second[1].y);
}

TEST(GraphForces, ASelfLinkMovesNothing) {
  CountingRandom random;
  ForceSimulation simulation({{10, 20}, {300, 200}}, random.source());
  simulation.force(QStringLiteral("links"),
                   std::make_unique<LinkForce>(
                       std::vector<SimLink>{{0, 0, 0.5}}, [](const SimLink&) { return 100.0; },
                       [](const SimLink&) { return 1.0; }));
  simulation.tick(5);
  // Jiggles for dx and dy on every tick; bias one half, so the two changes cancel.
  EXPECT_EQ(*random.calls, 10);
  EXPECT_EQ(simulation.nodes()[0].x, 10);
  EXPECT_EQ(simulation.nodes()[0].y, 20);
}

TEST(GraphForces, ALoneNodeFeelsNoChargeAndZeroTicksChangeNothing) {
  CountingRandom random;
  ForceSimulation simulation({{50, 60}}, random.source());
  simulation.force(QStringLiteral("charge"), std::make_unique<ManyBodyForce>(-76, 0.81, 1, 313600));
  simulation.tick(0);
  EXPECT_EQ(simulation.alpha(), 1);
  simulation.tick(4);
  EXPECT_EQ(simulation.nodes()[0].x, 50);
  EXPECT_EQ(simulation.nodes()[0].vy, 0);
  EXPECT_EQ(*random.calls, 0);
}

TEST(GraphForces, ATargetThatIsNotANumberLeavesTheVelocityAlone) {
  CountingRandom random;
  ForceSimulation simulation({{50, 60}, {70, 80}}, random.source());
  simulation.force(QStringLiteral("x"),
                   std::make_unique<PositionForce>(
                       PositionForce::Axis::X,
                       [](const SimNode& node) { return node.index == 0 ? std::nan("") : 0.0; }, 0.5));
  simulation.tick(1);
  EXPECT_EQ(simulation.nodes()[0].x, 50);
  EXPECT_LT(simulation.nodes()[1].x, 70);
}

TEST(GraphForces, CollisionSharesTheChangeBySquaredRadii) {
  CountingRandom random;
  ForceSimulation simulation({{0, 0}, {10, 0}}, random.source());
  simulation.setVelocityDecay(1);
  simulation.force(
      QStringLiteral("collide"),
      std::make_unique<CollideForce>([](const SimNode& node) { return node.index == 0 ? 10.0 : 5.0; }, 1.0));
  simulation.tick(1);
  const std::vector<SimNode>& nodes = simulation.nodes();
  // Overlap 5, split 25 : 100, so the small node moves four times as far.
  EXPECT_NEAR(nodes[0].vx, -1.0, 1e-12);
  EXPECT_NEAR(nodes[1].vx, 4.0, 1e-12);
}

TEST(GraphForces, AlphaDecaysTowardsZeroOverThreeHundredTicks) {
  ForceSimulation simulation({{0, 0}}, [] { return 0.5; });
  simulation.tick(300);
  EXPECT_NEAR(simulation.alpha(), 0.001, 1e-9);
}

// The reference: the same simulations run by d3-force under Node.

struct OracleCase {
  std::string name;
  QList<LayoutNode> nodes;
  LayoutStart start;
  LayoutMode mode;
  QList<double> radii;
};

double pseudo(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<double>(state >> 8) / 16777216.0;
}

// A graph of n nodes with years, relevance values, radii and about `perNode`
// links a node, from a fixed generator of its own.
OracleCase graphCase(std::string name, int n, double perNode, LayoutMode mode, qint64 seed) {
  std::uint32_t state = static_cast<std::uint32_t>(n * 7919 + static_cast<int>(mode));
  OracleCase c{std::move(name), {}, {}, mode, {}};
  QList<LayoutLink> links;
  for (int i = 0; i < n; ++i) {
    LayoutNode node{QStringLiteral("n%1").arg(i), {}, {}};
    if (pseudo(state) < 0.85) node.year = 1995 + static_cast<qint64>(pseudo(state) * 30);
    if (pseudo(state) < 0.8) node.relevance = static_cast<qint64>(pseudo(state) * 101);
    c.nodes.append(node);
    c.radii.append(9 + std::floor(pseudo(state) * 180) / 10);
  }
  const int linkCount = static_cast<int>(n * perNode);
  for (int k = 0; k < linkCount; ++k) {
    const int a = static_cast<int>(pseudo(state) * n), b = static_cast<int>(pseudo(state) * n);
    links.append({QStringLiteral("n%1").arg(a), QStringLiteral("n%1").arg(b),
                  std::floor(pseudo(state) * 1000) / 1000});
  }
  c.start = layoutStart(c.nodes, links, seed);
  return c;
}

std::vector<OracleCase> oracleCases() {
  std::vector<OracleCase> cases;
  cases.push_back(graphCase("force", 14, 1.5, LayoutMode::force, 1));
  cases.push_back(graphCase("timeline", 14, 1.5, LayoutMode::timeline, 2));
  cases.push_back(graphCase("rings", 14, 1.5, LayoutMode::rings, 3));
  // Enough nodes for the far cells of the many-body force to act as one.
  cases.push_back(graphCase("force_barnes_hut", 90, 2, LayoutMode::force, 4));
  // Coincident nodes: the many-body force jiggles them apart and the
  // collision force sees only the head of a chain.
  OracleCase coincident = graphCase("coincident", 6, 1, LayoutMode::force, 5);
  for (int i = 1; i < 4; ++i) {
    coincident.start.nodes[static_cast<std::size_t>(i)].x = coincident.start.nodes[0].x;
    coincident.start.nodes[static_cast<std::size_t>(i)].y = coincident.start.nodes[0].y;
  }
  cases.push_back(coincident);
  OracleCase selfLink = graphCase("self_link", 5, 1, LayoutMode::rings, 6);
  selfLink.start.links.push_back({2, 2, 0.7});
  selfLink.start.links.push_back({0, 0, 0.1});
  cases.push_back(selfLink);
  return cases;
}

Json oracleInput(const std::vector<OracleCase>& cases) {
  Json list = Json::array();
  for (const OracleCase& c : cases) {
    Json nodes = Json::array(), links = Json::array(), radii = Json::array(), years = Json::array(),
         relevance = Json::array();
    for (const SimNode& node : c.start.nodes) nodes.push_back({{"x", node.x}, {"y", node.y}});
    for (const SimLink& link : c.start.links) {
      links.push_back({{"source", link.source}, {"target", link.target}, {"weight", link.weight}});
    }
    for (double r : c.radii) radii.push_back(r);
    for (const LayoutNode& node : c.nodes) {
      years.push_back(node.year ? Json(*node.year) : Json(nullptr));
      relevance.push_back(node.relevance ? Json(*node.relevance) : Json(nullptr));
    }
    list.push_back({{"name", c.name},
                    {"mode", layoutModeName(c.mode).toStdString()},
                    {"nodes", nodes},
                    {"links", links},
                    {"radii", radii},
                    {"years", years},
                    {"relevance", relevance},
                    {"randomState", c.start.randomState},
                    {"ticks", layoutTicks(c.nodes.size())}});
  }
  return Json{{"cases", list}};
}

TEST(GraphForceOracle, MatchesD3ForceForEveryModeCoincidentNodesAndSelfLinks) {
  const std::vector<OracleCase> cases = oracleCases();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString inputPath = dir.filePath(QStringLiteral("cases.json"));
  {
    QFile input(inputPath);
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write(QByteArray::fromStdString(oracleInput(cases).dump()));
  }
  QProcess node;
  node.setWorkingDirectory(QFileInfo(QStringLiteral(QUORVEL_FORCE_ORACLE_SCRIPT)).absolutePath());
  node.start(QStringLiteral(QUORVEL_NODE_PROGRAM), {QStringLiteral(QUORVEL_FORCE_ORACLE_SCRIPT), inputPath});
  ASSERT_TRUE(node.waitForFinished(120000)) << "node did not finish";
  ASSERT_EQ(node.exitCode(), 0) << "node failed (run scripts/setup for js/node_modules): "
                                << node.readAllStandardError().toStdString();
  const Json reference = Json::parse(node.readAllStandardOutput().toStdString());

  EXPECT_EQ(reference.at("alphaDecay").get<double>(), ForceSimulation::defaultAlphaDecay());
  const Json& results = reference.at("cases");
  ASSERT_EQ(results.size(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const OracleCase& c = cases[k];
    SCOPED_TRACE(c.name);
    const std::vector<SimNode> simulated = simulateLayout(c.start, c.nodes, c.mode, c.radii);
    const Json& expected = results[k].at("nodes");
    ASSERT_EQ(expected.size(), simulated.size());
    int identical = 0;
    for (std::size_t i = 0; i < simulated.size(); ++i) {
      const double x = expected[i].at("x").get<double>(), y = expected[i].at("y").get<double>();
      EXPECT_NEAR(simulated[i].x, x, 1e-9) << "node " << i;
      EXPECT_NEAR(simulated[i].y, y, 1e-9) << "node " << i;
      identical += (simulated[i].x == x && simulated[i].y == y) ? 1 : 0;
    }
    // The arithmetic is the same, so the positions are the same bits.
    EXPECT_EQ(identical, static_cast<int>(simulated.size()));
  }
}

}  // namespace
}  // namespace quorvel
