/*
 * These tests pin the layout's contract: tick counts, ring radii, year bounds and ticks, the text
 * key, and the positions answered by layoutWithTrig. Inputs are small node lists, either written
 * out or built by someNodes with radii from radiiOf. Most expectations are exact, because equal
 * inputs must give equal doubles, so a change in arithmetic order inside the layout can show up
 * here. One case also looks at layoutStart, the stage before the simulation, to see which links
 * reach it.
 */
#include "features/graph/graph_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

// Years cycle through 2000 to 2006 and relevance stays within 40 to 99, so ids are unique while
// years repeat from the eighth node on.
QList<LayoutNode> someNodes(int n) {
  QList<LayoutNode> nodes;
  for (int i = 0; i < n; ++i) {
    nodes.append({QStringLiteral("p%1").arg(i), 2000 + (i % 7), 40 + (i * 13) % 60});
  }
  return nodes;
}

// The parentheses pick the constructor taking a count and a value; braces would select the
// initializer list instead.
QList<double> radiiOf(int n, double r = 12) { return QList<double>(n, r); }

TEST(GraphLayout, TickCountsFallWithTheNodeCount) {
  // Each limit is tested on both sides, 150 with 151 and 500 with 501, since the limits themselves
  // belong to the higher tick count.
  const struct {
    qsizetype nodes;
    int ticks;
  } cases[] = {{0, 300}, {1, 300}, {150, 300}, {151, 220}, {500, 220}, {501, 160}, {3000, 160}};
  for (const auto& c : cases) EXPECT_EQ(layoutTicks(c.nodes), c.ticks) << c.nodes;
}

TEST(GraphLayout, RingRadiusRunsFromTheCoreToThePeriphery) {
  // The radius is flat outside relevance 50 to 96 and linear between. For 73 it is 42 + 173 * 23 /
  // 46 = 128.5, and a missing relevance lands where 60 would, since 96 - 60 = 36.
  const struct {
    std::optional<qint64> relevance;
    double radius;
  } cases[] = {{100, 42},
               {96, 42},
               {50, 215},
               {0, 215},
               {73, 42 + 173 * (23.0 / 46)},
               {std::nullopt, 42 + 173 * (36.0 / 46)}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ringRadius(c.relevance), c.radius);
  EXPECT_NEAR(ringRadius(std::nullopt), 177.4, 0.05);
}

TEST(GraphLayout, YearBoundsAndTicks) {
  // With no year at all the bounds fall back to 2000 for both ends, yet no tick may appear, so the
  // ticks cannot be derived from the bounds alone.
  const QList<LayoutNode> none = {{QStringLiteral("a"), {}, {}}, {QStringLiteral("b"), {}, {}}};
  EXPECT_EQ(yearBounds(none), (YearBounds{2000, 2000}));
  EXPECT_TRUE(yearTicks(none).isEmpty());
  const QList<LayoutNode> nodes = {{QStringLiteral("a"), 2019, {}},
                                   {QStringLiteral("b"), 2010, {}},
                                   {QStringLiteral("c"), {}, {}},
                                   {QStringLiteral("d"), 2019, {}},
                                   {QStringLiteral("e"), 2013, {}}};
  EXPECT_EQ(yearBounds(nodes), (YearBounds{2010, 2019}));
  // The repeated 2019 yields one tick and the missing year none. Ticks ascend although the input
  // does not, and 2013 sits at 64 + 592 * 3 / 9 = 261.33, rounded to 261.
  const QList<YearTick> ticks = yearTicks(nodes);
  ASSERT_EQ(ticks.size(), 3);
  EXPECT_EQ(ticks[0], (YearTick{64, QStringLiteral("’10")}));
  EXPECT_EQ(ticks[1], (YearTick{std::round(64 + 592.0 * 3 / 9), QStringLiteral("’13")}));
  EXPECT_EQ(ticks[2], (YearTick{656, QStringLiteral("’19")}));
  EXPECT_EQ(shortYear(99), QStringLiteral("’99"));
}

TEST(GraphLayout, KeysWriteShortestRealsAndWholeNumbersWithAPoint) {
  const QList<LayoutNode> nodes = {{QStringLiteral("a"), 2019, 80}, {QStringLiteral("b"), {}, {}}};
  const QList<LayoutLink> links = {{QStringLiteral("a"), QStringLiteral("b"), 0.1},
                                   {QStringLiteral("b"), QStringLiteral("a"), 1}};
  // Missing year and relevance leave their fields empty but keep the colons, so "b::" cannot be
  // mistaken for a node with values.
  EXPECT_EQ(layoutKey(nodes, links, LayoutMode::rings, {9, 21.727922061357855}, 3),
            QStringLiteral("rings|3|a:2019:80,b::|a-b-0.1,b-a-1.0|9.0,21.727922061357855"));
  const struct {
    double value;
    const char* text;
  } reals[] = {{0, "0.0"},
               {-2, "-2.0"},
               {0.3, "0.3"},
               {1e8, "100000000.0"},
               {0.1 + 0.2, "0.30000000000000004"},
               {1.5e-7, "1.5e-07"}};
  for (const auto& c : reals) EXPECT_EQ(realText(c.value), QString::fromLatin1(c.text));
  // Any change of input changes the key.
  const QString base = layoutKey(nodes, links, LayoutMode::force, {9, 9}, 1);
  // Each line varies one argument against the base: seed, mode, one radius, then the link list.
  EXPECT_NE(base, layoutKey(nodes, links, LayoutMode::force, {9, 9}, 2));
  EXPECT_NE(base, layoutKey(nodes, links, LayoutMode::timeline, {9, 9}, 1));
  EXPECT_NE(base, layoutKey(nodes, links, LayoutMode::force, {9, 9.5}, 1));
  EXPECT_NE(base, layoutKey(nodes, {links[0]}, LayoutMode::force, {9, 9}, 1));
}

TEST(GraphLayout, EmptyAndSingleInputs) {
  EXPECT_TRUE(layoutWithTrig({}, {}, LayoutMode::force, {}, 1).isEmpty());
  const LayoutPoints one = layoutWithTrig({{QStringLiteral("a"), {}, {}}}, {}, LayoutMode::force, {10}, 1);
  ASSERT_EQ(one.size(), 1);
  // isfinite rejects both NaN and infinity, which a division by a zero distance or count would
  // leave behind.
  EXPECT_TRUE(std::isfinite(one[0].x) && std::isfinite(one[0].y));
}

TEST(GraphLayout, IsReproducibleAndDependsOnTheSeed) {
  const QList<LayoutNode> nodes = someNodes(40);
  QList<LayoutLink> links;
  // The bound i + 3 < 40 gives 37 links with weights from 0.0 to 0.9, zero included.
  for (int i = 0; i + 3 < 40; ++i) links.append({nodes[i].id, nodes[i + 3].id, (i % 10) / 10.0});
  for (LayoutMode mode : {LayoutMode::force, LayoutMode::timeline, LayoutMode::rings}) {
    const LayoutPoints first = layoutWithTrig(nodes, links, mode, radiiOf(40), 9);
    const LayoutPoints again = layoutWithTrig(nodes, links, mode, radiiOf(40), 9);
    // LayoutPoint compares its doubles exactly, so a difference in the last bit fails this.
    EXPECT_EQ(first, again);
    // The seed has to reach the result in every mode, even in the timeline, where x comes from the
    // year.
    EXPECT_NE(first, layoutWithTrig(nodes, links, mode, radiiOf(40), 10));
  }
}

TEST(GraphLayout, LinksToUnknownIdsAreIgnored) {
  const QList<LayoutNode> nodes = someNodes(6);
  const QList<LayoutLink> links = {{QStringLiteral("p0"), QStringLiteral("p1"), 0.5}};
  QList<LayoutLink> withStray = links;
  // One stray link has an unknown target and the other an unknown source, so both lookups are
  // covered.
  withStray.append({QStringLiteral("p0"), QStringLiteral("nobody"), 0.9});
  withStray.append({QStringLiteral("ghost"), QStringLiteral("p2"), 0.9});
  EXPECT_EQ(layoutWithTrig(nodes, links, LayoutMode::force, radiiOf(6), 1),
            layoutWithTrig(nodes, withStray, LayoutMode::force, radiiOf(6), 1));
  // The strays are already gone in the start state, so the simulation never sees them.
  EXPECT_EQ(layoutStart(nodes, withStray, 1).links.size(), 1u);
}

TEST(GraphLayout, TimelinePlacesEveryNodeAtItsYear) {
  const QList<LayoutNode> nodes = {{QStringLiteral("a"), 2010, {}},
                                   {QStringLiteral("b"), 2015, {}},
                                   {QStringLiteral("c"), 2015, {}},
                                   {QStringLiteral("d"), 2020, {}},
                                   {QStringLiteral("e"), {}, {}}};
  const LayoutPoints points = layoutWithTrig(nodes, {}, LayoutMode::timeline, radiiOf(5, 9), 4);
  ASSERT_EQ(points.size(), 5);
  EXPECT_EQ(points[0].x, 64);
  // 2015 is halfway between 2010 and 2020: 64 + 592 * 5 / 10 = 360. The two nodes of that year
  // share x, so only y can keep them apart.
  EXPECT_EQ(points[1].x, 360);
  EXPECT_EQ(points[2].x, 360);
  EXPECT_NE(points[1].y, points[2].y);
  EXPECT_EQ(points[3].x, 656);
  // No year: the earliest position, then the clamp by its radius (64 > 29).
  EXPECT_EQ(points[4].x, 64);
  // With radius 9 the y range is 35 to 403; the bottom margin is the radius plus 20, and 40 more.
  for (const LayoutPoint& p : points) {
    EXPECT_GE(p.y, 9 + 26);
    EXPECT_LE(p.y, 472 - 29 - 40);
  }
}

TEST(GraphLayout, ClampsToTheStageAndTheLowerBoundWins) {
  const QList<LayoutNode> nodes = {{QStringLiteral("a"), {}, {}}, {QStringLiteral("b"), {}, {}}};
  const LayoutPoints points = layoutWithTrig(nodes, {}, LayoutMode::force, {400, 10}, 2);
  // Radius 400 makes the range cross over: the lower x bound is 420 and the upper 720 - 420 = 300.
  // The lower one must win, which std::clamp does not define for crossed bounds. For y the lower
  // bound is 400 + 26.
  EXPECT_EQ(points[0].x, 420);
  EXPECT_EQ(points[0].y, 426);
  EXPECT_GE(points[1].x, 30);
  EXPECT_LE(points[1].x, 690);
}

TEST(GraphLayout, SeededRandomIsD3sGenerator) {
  SeededRandom random(1);
  // d3's lcg from its state 1: (1664525 + 1013904223) / 2^32.
  EXPECT_DOUBLE_EQ(random.next(), 1015568748.0 / 4294967296.0);
  // A seed is multiplied by 8191 and increased by 1013 in 32-bit unsigned arithmetic. Seed 1 gives
  // 9204, and -1 first becomes 4294967295, after which the product wraps modulo 2^32.
  EXPECT_EQ(SeededRandom::forSeed(1).state(), 8191u + 1013u);
  EXPECT_EQ(SeededRandom::forSeed(-1).state(), 4294967295u * 8191u + 1013u);
}

}  // namespace
}  // namespace quorvel
