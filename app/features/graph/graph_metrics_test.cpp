/*
 * These tests check the shared graph functions on nodes and edges parsed from short JSON literals.
 * A literal names only the keys that matter to its case, so many expectations also rest on what
 * the model answers for absent keys. Edge filtering and degrees come first, then metrics and their
 * scaling, and last labels, colours, ranking and legends. Colours are compared as literal values
 * rather than through the palette constants, so an edit to a palette entry used here fails a test.
 */
#include "features/graph/graph_metrics.h"

#include <gtest/gtest.h>

#include "json_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

GraphNode node(const char* text) { return GraphNode::fromJson(test::object(text)); }
GraphEdge edge(const char* text) { return GraphEdge::fromJson(test::object(text)); }

TEST(GraphMetrics, VisibleEdgesKeepOrderWithinTheToleranceAndBetweenVisibleEnds) {
  // At threshold 0.3 the limit is 0.2999, which puts 0.29995 just inside and 0.2998 just outside.
  // The heaviest edge has an end outside the id set, so weight alone must not admit it.
  const QList<GraphEdge> edges = {edge(R"({"a":"x","b":"y","w":0.29995})"),
                                  edge(R"({"a":"x","b":"y","w":0.2998})"), edge(R"({"a":"x","b":"y"})"),
                                  edge(R"({"a":"x","b":"hidden","w":0.9})"),
                                  edge(R"({"a":"y","b":"x","w":0.8})")};
  const QSet<QString> ids = {QStringLiteral("x"), QStringLiteral("y")};
  const QList<GraphEdge> atThreshold = visibleEdges(edges, ids, 0.3);
  ASSERT_EQ(atThreshold.size(), 2);
  // The lighter edge stays first: the filter keeps input order and does not sort by weight.
  EXPECT_DOUBLE_EQ(atThreshold[0].w(), 0.29995);
  EXPECT_DOUBLE_EQ(atThreshold[1].w(), 0.8);
  // Without a weight an edge is visible only at threshold 0.
  EXPECT_EQ(visibleEdges(edges, ids, 0).size(), 4);
}

TEST(GraphMetrics, DegreesCountBothEndsAndEndsThatAreNotNodes) {
  const QList<GraphNode> nodes = {node(R"({"id":"a"})"), node(R"({"id":"b"})"), node(R"({"id":"c"})")};
  // The end "z" has no node, yet it must be counted below.
  const QList<GraphEdge> edges = {edge(R"({"a":"a","b":"b"})"), edge(R"({"a":"a","b":"z"})")};
  const QHash<QString, qint64> d = degrees(nodes, edges);
  EXPECT_EQ(d.value(QStringLiteral("a")), 2);
  EXPECT_EQ(d.value(QStringLiteral("b")), 1);
  // The default of -1 tells a stored 0 apart from a missing entry.
  EXPECT_EQ(d.value(QStringLiteral("c"), -1), 0);
  EXPECT_EQ(d.value(QStringLiteral("z")), 1);
}

TEST(GraphMetrics, RawAndDisplayedMetrics) {
  const GraphNode full =
      node(R"({"id":"a","cited_by":1234567,"significance":71,"relevance":88,"draft_cites":3,"year":2019})");
  const GraphNode bare = node(R"({"id":"b"})");
  // There is no entry for "b", so the bare node's degree comes from the lookup default.
  const QHash<QString, qint64> d = {{QStringLiteral("a"), 4}};
  // The bare node's raw value is 0 for every key, but its text differs: citations and degree show
  // "0", the others a dash.
  const struct {
    SizeKey key;
    double fullRaw;
    const char* fullText;
    double bareRaw;
    const char* bareText;
  } cases[] = {
      {SizeKey::citations, std::log10(1234568.0), "1,234,567", 0, "0"},
      {SizeKey::significance, 71, "71/100", 0, "—"},
      {SizeKey::relevance, 88, "88%", 0, "—"},
      {SizeKey::draft, 3, "3×", 0, "—"},
      {SizeKey::degree, 4, "4", 0, "0"},
      {SizeKey::recency, 2019, "2019", 0, "—"},
  };
  for (const auto& c : cases) {
    // Adds the metric's name to a failure message, since all the cases share the same four checks.
    SCOPED_TRACE(toString(c.key).toStdString());
    EXPECT_DOUBLE_EQ(rawMetric(full, c.key, d), c.fullRaw);
    // The expected texts hold non-ASCII characters such as the dash, so they are decoded as UTF-8.
    EXPECT_EQ(displayMetric(full, c.key, d), QString::fromUtf8(c.fullText));
    EXPECT_DOUBLE_EQ(rawMetric(bare, c.key, d), c.bareRaw);
    EXPECT_EQ(displayMetric(bare, c.key, d), QString::fromUtf8(c.bareText));
  }
  // log10(9 + 1) is exactly 1, which shows the added 1 in a round number.
  EXPECT_DOUBLE_EQ(rawMetric(node(R"({"cited_by":9})"), SizeKey::citations, d), 1.0);
}

TEST(GraphMetrics, NormaliserSpreadsOrCentres) {
  EXPECT_EQ(normaliser({})(7), 0.5);
  EXPECT_EQ(normaliser({3})(3), 0.5);
  // The spread of 0.00005 is below the 0.0001 limit, so nearly equal values count as equal.
  EXPECT_EQ(normaliser({2, 2.00005})(2), 0.5);
  const auto n = normaliser({2, 6, 4});
  EXPECT_EQ(n(2), 0);
  EXPECT_EQ(n(6), 1);
  // (3 - 2) / (6 - 2) = 0.25. The probe need not be one of the listed values.
  EXPECT_EQ(n(3), 0.25);
}

TEST(GraphMetrics, LabelsAndColours) {
  // Cluster 7 lies beyond the six palette entries and "archived" is not a known status, so this
  // node exercises the wrap to slot 1 and the fallback to the unread colour.
  const GraphNode paper =
      node(R"({"short":"Knuth","title":"TeX","year":2019,"cluster":7,"status":"archived"})");
  EXPECT_EQ(labelOf(paper, LabelMode::name), QStringLiteral("Knuth"));
  EXPECT_EQ(labelOf(paper, LabelMode::year), QStringLiteral("Knuth ’19"));
  // Without a short name the title serves as the label, and without a year no suffix is added.
  EXPECT_EQ(labelOf(node(R"({"title":"TeX"})"), LabelMode::year), QStringLiteral("TeX"));
  EXPECT_EQ(colorOf(paper, ColorMode::cluster, {}), 0x8A6D1Fu);
  // -1 wraps to slot 5, the last palette entry. The empty braces pass default bounds, which this
  // mode does not read.
  EXPECT_EQ(colorOf(node(R"({"cluster":-1})"), ColorMode::cluster, {}), 0x3A8FA3u);
  EXPECT_EQ(colorOf(paper, ColorMode::status, {}), 0x81807Eu);
  EXPECT_EQ(colorOf(node(R"({"status":"read"})"), ColorMode::status, {}), 0x2F6B4Fu);
  EXPECT_EQ(colorOf(node(R"({"in_library":true})"), ColorMode::library, {}), 0x0691C1u);
  EXPECT_EQ(colorOf(paper, ColorMode::library, {}), 0xA4A2A0u);
}

TEST(GraphMetrics, YearBuckets) {
  // The cases cover the range's interior and both ends, a missing year, a single-year range, and
  // years outside on each side. For 2013 the sum is 3 / 15 * 5 = 1, exactly on a bucket edge.
  const struct {
    std::optional<qint64> year;
    YearBounds bounds;
    int bucket;
  } cases[] = {{2013, {2010, 2024}, 1},         {2024, {2010, 2024}, 4}, {2010, {2010, 2024}, 0},
               {std::nullopt, {2010, 2024}, 0}, {2005, {2005, 2005}, 0}, {1990, {2010, 2024}, 0},
               {2030, {2010, 2024}, 4}};
  // The year is streamed to identify a failing case, with -1 for a missing one.
  for (const auto& c : cases) EXPECT_EQ(yearBucket(c.year, c.bounds), c.bucket) << c.year.value_or(-1);
  EXPECT_EQ(colorOf(node(R"({"year":2024})"), ColorMode::year, {2010, 2024}), 0x0079A2u);
}

TEST(GraphMetrics, RankingBreaksTiesByShortLabel) {
  // The two tied nodes arrive with "b" before "a", so a stable sort on the metric alone would
  // leave them in the wrong order. The third node's 99 citations give 2 against their 1.
  const QList<GraphNode> nodes = {node(R"({"id":"1","short":"b","cited_by":9})"),
                                  node(R"({"id":"2","short":"a","cited_by":9})"),
                                  node(R"({"id":"3","short":"c","cited_by":99})")};
  // The degree map can be empty because ranking by citations never reads it.
  const QList<GraphNode> ranked = rankedBySize(nodes, SizeKey::citations, {});
  ASSERT_EQ(ranked.size(), 3);
  EXPECT_EQ(ranked[0].id(), QStringLiteral("3"));
  EXPECT_EQ(ranked[1].id(), QStringLiteral("2"));
  EXPECT_EQ(ranked[2].id(), QStringLiteral("1"));
}

TEST(GraphMetrics, LegendsPerMode) {
  const QList<GraphNode> nodes = {
      node(R"({"cluster":0,"year":2018,"status":"read","in_library":true})"),
      node(R"({"cluster":0,"year":2021,"status":"read","in_library":true})"),
      node(R"({"cluster":1,"year":2010})"),
      node(R"({"cluster":1,"status":"suggested"})"),
  };
  // The ids come as 1, 2, 0 to show that rows keep this order. Cluster 2 has neither a name nor
  // nodes, so its row shows the default name and a count of 0.
  const QList<GraphClusterInfo> clusters = {
      GraphClusterInfo::fromJson(test::object(R"({"id":1,"name":"Typesetting"})")),
      GraphClusterInfo::fromJson(test::object(R"({"id":2})")),
      GraphClusterInfo::fromJson(test::object(R"({"id":0,"name":"Fonts"})"))};
  EXPECT_EQ(legendRows(nodes, ColorMode::cluster, clusters, {2010, 2021}),
            (QList<LegendRow>{{0x8A6D1F, QStringLiteral("Typesetting"), 2, false},
                              {0x2F6B4F, QStringLiteral("Cluster"), 0, false},
                              {0x4C7BD9, QStringLiteral("Fonts"), 2, false}}));
  // Span 12: 2010 and the yearless node in bucket 0, 2018 in 3, 2021 in 4.
  EXPECT_EQ(legendRows(nodes, ColorMode::year, clusters, {2010, 2021}),
            (QList<LegendRow>{{0xD8D7D6, QStringLiteral("2010"), 2, false},
                              {0x43AEDC, QStringLiteral("2018"), 1, false},
                              {0x0079A2, QStringLiteral("2021"), 1, false}}));
  // With bounds from 2018 the year 2010 is clamped into bucket 0, and the undated node counts as
  // 2018. Together with the real 2018 that makes three nodes labelled from 2010 to 2018.
  EXPECT_EQ(legendRows(nodes, ColorMode::year, clusters, {2018, 2021})[0],
            (LegendRow{0xD8D7D6, QStringLiteral("2010–18"), 3, false}));
  // No node is skimmed, so that row is absent while the others keep their fixed order.
  EXPECT_EQ(legendRows(nodes, ColorMode::status, clusters, {}),
            (QList<LegendRow>{{0x2F6B4F, QStringLiteral("Read"), 2, false},
                              {0x81807E, QStringLiteral("Unread"), 1, false},
                              {0xA4A2A0, QStringLiteral("Suggested"), 1, false}}));
  // The two nodes without the library key count as suggested, whatever their status says.
  EXPECT_EQ(legendRows(nodes, ColorMode::library, clusters, {}),
            (QList<LegendRow>{{0x0691C1, QStringLiteral("In your library"), 2, false},
                              {0xA4A2A0, QStringLiteral("Suggested"), 2, true}}));
}

}  // namespace
}  // namespace quorvel
