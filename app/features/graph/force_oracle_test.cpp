// The layout's simulation against d3-force itself: the same start positions,
// links, radii and random source run by Node with the pinned d3-force from
// the script bundle's node_modules, compared position by position. Its own
// executable, so that Node is started before any other thread exists (the
// thread checker cannot follow threads started after a fork).

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "features/graph/force_simulation.h"
#include "features/graph/graph_layout.h"
#include "models/json.h"

namespace quorvel {
namespace {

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
  // A tree deep enough that whole subtrees are passed over: cells far
  // enough to act as one body, and cells holding only nodes the collision
  // pass has already handled.
  cases.push_back(graphCase("rings_crowded", 420, 3, LayoutMode::rings, 7));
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
