#include "features/graph/force_simulation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "features/graph/graph_layout.h"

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

TEST(GraphForces, AChargeOfNoStrengthActsOnNothingAndDrawsNoJiggles) {
  CountingRandom random;
  // Coincident nodes would take jiggles from any cell that acts.
  ForceSimulation simulation({{100, 100}, {100, 100}, {140, 90}}, random.source());
  simulation.force(QStringLiteral("charge"), std::make_unique<ManyBodyForce>(0, 0.81, 1, 313600));
  simulation.tick(3);
  EXPECT_EQ(*random.calls, 0);
  for (const SimNode& node : simulation.nodes()) {
    EXPECT_EQ(node.vx, 0);
    EXPECT_EQ(node.vy, 0);
  }
  EXPECT_EQ(simulation.nodes()[2].x, 140);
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

// The many-body force walks several nodes through the tree at once; each
// node's velocity must keep the bits of its walk alone (the one the
// reference test checks against d3), whatever the lanes meet: coincident
// points, distances under the minimum, cells beyond the maximum, a strength
// of zero, a coordinate that is not a number, a velocity of -0 that nothing
// pulls.
TEST(GraphForces, ManyBodyGivesTheSameBitsWhicheverNodesWalkTogetherOnWhicheverThreads) {
  struct Case {
    const char* name;
    double strength;
    double distanceMax2;
    std::vector<SimNode> nodes;
  };
  const auto crowd = [](int n, double width, double height) {
    std::vector<SimNode> nodes;
    SeededRandom random(11);
    for (int i = 0; i < n; ++i) nodes.push_back({random.next() * width, random.next() * height});
    return nodes;
  };
  std::vector<SimNode> coincident = crowd(300, 400, 300);
  for (int i = 0; i + 2 < 300; i += 23) coincident[i + 1] = coincident[i + 2] = coincident[i];
  for (int i = 5; i < 300; i += 31) coincident[i + 1] = {coincident[i].x + 0.5, coincident[i].y};
  for (int i = 7; i < 300; i += 37) coincident[i + 1] = {coincident[i].x, coincident[i].y + 40};
  std::vector<SimNode> apart = crowd(60, 5000, 5000);
  for (SimNode& node : apart) node.vx = node.vy = -0.0;
  std::vector<SimNode> gap = crowd(40, 300, 300);
  gap[3].x = std::nan("");
  gap[17].y = std::nan("");
  // Coincident pairs spread over the whole list, so that nodes walking alone
  // (and drawing jiggles) come out of several threads' runs.
  std::vector<SimNode> spread = crowd(1200, 900, 700);
  for (int i = 0; i + 1 < 1200; i += 97) spread[i + 1] = spread[i];
  const std::vector<Case> cases = {
      {"coincident_and_close", -76, 313600, coincident}, {"beyond_the_maximum", -76, 10000, apart},
      {"no_strength", 0, 313600, crowd(50, 200, 200)},   {"not_a_number", -30, 313600, gap},
      {"one_node", -76, 313600, crowd(1, 10, 10)},       {"three_nodes", -76, 313600, crowd(3, 100, 100)},
      {"coincident_across_runs", -76, 313600, spread},
  };
  const auto run = [](const Case& c, int lanes, int threads) {
    CountingRandom random;
    ForceSimulation simulation(c.nodes, random.source());
    auto charge = std::make_unique<ManyBodyForce>(c.strength, 0.81, 1, c.distanceMax2);
    charge->setLanes(lanes);
    charge->setThreads(threads);
    simulation.force(QStringLiteral("charge"), std::move(charge));
    simulation.tick(4);
    return std::make_pair(simulation.nodes(), *random.calls);
  };
  const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [alone, draws] = run(c, 1, 1);
    // Node by node on three threads and as many as the force picks (the
    // path of processors without the wide lanes); four lanes on one thread,
    // on three, and as many as the force picks.
    for (const auto& [lanes, threads] :
         {std::pair(1, 3), std::pair(1, 0), std::pair(4, 1), std::pair(4, 3), std::pair(4, 0)}) {
      SCOPED_TRACE(testing::Message() << lanes << " lanes, " << threads << " threads");
      const auto [together, together_draws] = run(c, lanes, threads);
      EXPECT_EQ(together_draws, draws);
      ASSERT_EQ(together.size(), alone.size());
      for (std::size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(bits(together[i].x), bits(alone[i].x)) << "node " << i;
        EXPECT_EQ(bits(together[i].y), bits(alone[i].y)) << "node " << i;
        EXPECT_EQ(bits(together[i].vx), bits(alone[i].vx)) << "node " << i;
        EXPECT_EQ(bits(together[i].vy), bits(alone[i].vy)) << "node " << i;
      }
    }
  }
}

// The collision force finds its contacts through a grid; the pushes must
// keep the bits and the jiggles of each node's walk through the tree (the
// one the reference test checks against d3), in crowds where pushes move
// nodes from cell to cell, with coincident nodes, exact zero differences,
// lone far nodes whose leaves sit in large cells, a clump where a node
// touches dozens at once, and inputs the grid leaves to the tree.
TEST(GraphForces, CollisionGivesTheSameBitsThroughTheGridAsThroughTheTree) {
  struct Case {
    const char* name;
    std::vector<SimNode> nodes;
    std::vector<double> radii;
  };
  const auto crowd = [](int n, double width, double height, std::uint32_t seed) {
    std::vector<SimNode> nodes;
    SeededRandom random(seed);
    for (int i = 0; i < n; ++i) nodes.push_back({random.next() * width, random.next() * height});
    return nodes;
  };
  const auto sizes = [](std::size_t n, double low, double high) {
    std::vector<double> radii;
    SeededRandom random(3);
    for (std::size_t i = 0; i < n; ++i) radii.push_back(low + (high - low) * random.next());
    return radii;
  };
  std::vector<SimNode> crowded = crowd(500, 300, 200, 5);
  for (int i = 0; i + 2 < 500; i += 41) crowded[i + 1] = crowded[i + 2] = crowded[i];
  std::vector<SimNode> lattice;
  for (int i = 0; i < 120; ++i) lattice.push_back({100.0 + (i % 12) * 4, 100.0 + (i / 12) * 4});
  std::vector<SimNode> outliers = crowd(80, 200, 200, 9);
  outliers.push_back({5000, -3000});
  outliers.push_back({5010, -2995});
  outliers.push_back({-4000, 7000});
  std::vector<SimNode> gap = crowd(30, 100, 100, 13);
  gap[4].y = std::nan("");
  const std::vector<Case> cases = {
      {"crowded_with_coincident_nodes", crowded, sizes(500, 20, 45)},
      {"whole_number_lattice", lattice, sizes(120, 8, 8)},
      {"far_outliers", outliers, sizes(83, 10, 30)},
      {"one_huge_radius", crowd(40, 600, 600, 17),
       [] {
         std::vector<double> radii(40, 12);
         radii[7] = 400;
         return radii;
       }()},
      {"two_coincident_nodes", {{50, 50}, {50, 50}}, {20, 20}},
      // Every node overlaps every other: the first ones have more contacts
      // than the grid orders by counting.
      {"a_clump_where_every_node_touches_all", crowd(70, 12, 12, 23), sizes(70, 25, 35)},
      {"a_negative_radius", crowd(30, 100, 100, 19),
       [] {
         std::vector<double> radii(30, 25);
         radii[3] = -10;
         return radii;
       }()},
      {"not_a_number", gap, sizes(30, 10, 30)},
  };
  const auto run = [](const Case& c, bool grid) {
    CountingRandom random;
    ForceSimulation simulation(c.nodes, random.source());
    simulation.setVelocityDecay(0.66);
    auto collide = std::make_unique<CollideForce>(
        [radii = c.radii](const SimNode& node) { return radii[static_cast<std::size_t>(node.index)]; }, 0.92);
    collide->setGrid(grid);
    simulation.force(QStringLiteral("collide"), std::move(collide));
    simulation.tick(12);
    return std::make_pair(simulation.nodes(), *random.calls);
  };
  const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [walked, draws] = run(c, false);
    const auto [found, found_draws] = run(c, true);
    EXPECT_EQ(found_draws, draws);
    ASSERT_EQ(found.size(), walked.size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
      EXPECT_EQ(bits(found[i].x), bits(walked[i].x)) << "node " << i;
      EXPECT_EQ(bits(found[i].y), bits(walked[i].y)) << "node " << i;
      EXPECT_EQ(bits(found[i].vx), bits(walked[i].vx)) << "node " << i;
      EXPECT_EQ(bits(found[i].vy), bits(walked[i].vy)) << "node " << i;
    }
  }
}

TEST(GraphForces, AlphaDecaysTowardsZeroOverThreeHundredTicks) {
  ForceSimulation simulation({{0, 0}}, [] { return 0.5; });
  simulation.tick(300);
  EXPECT_NEAR(simulation.alpha(), 0.001, 1e-9);
}

}  // namespace
}  // namespace quorvel
