/*
 * Feeds small JSON texts to GraphView and checks what its getters, and the nodes, edges and
 * clusters built from it, return. The cases concentrate on input that is absent, empty or of the
 * wrong JSON type, which has to read as a default instead of failing. The tests share no state, so
 * their order does not matter.
 */
#include "models/citation_graph.h"

#include <gtest/gtest.h>

#include "json_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::object;

TEST(GraphView, EmptyObjectIsComputing) {
  const auto graph = GraphView::fromJson(Json::object());
  EXPECT_EQ(graph.status(), "computing");
  EXPECT_TRUE(graph.isComputing());
  EXPECT_TRUE(graph.nodes().isEmpty());
  EXPECT_TRUE(graph.edges().isEmpty());
  EXPECT_TRUE(graph.clusters().isEmpty());
  EXPECT_EQ(graph.addCost(), 40);
}

TEST(GraphView, StaleGraphCountsAsComputing) {
  EXPECT_TRUE(GraphView::fromJson(object(R"({"status": "ready", "stale": true})")).isComputing());
  // The text "true" is not the boolean true, so this ready graph does not count as stale.
  EXPECT_FALSE(GraphView::fromJson(object(R"({"status": "ready", "stale": "true"})")).isComputing());
  EXPECT_FALSE(GraphView::fromJson(object(R"({"status": "too_few"})")).isComputing());
  // An empty status takes the same default as an absent one.
  EXPECT_TRUE(GraphView::fromJson(object(R"({"status": ""})")).isComputing());
}

TEST(GraphView, ReadsNodesEdgesAndClusters) {
  // The nodes array has four elements; the bare 5 is dropped and the object with an empty id is
  // kept, which leaves three. Fractions are cut, not rounded: 91.5 reads as 91.
  const auto graph = GraphView::fromJson(object(R"({
    "status": "ready", "papers": 30, "processed": 28.5, "add_cost": 55,
    "nodes": [
      {"id": "p7", "paper_id": 7, "in_library": true, "title": "Deep RL", "short": "Mnih 2015", "authors": "Mnih, V.",
       "year": 2015, "status": "read", "cluster": 2, "cited_by": 900, "significance": 91.5, "draft_cites": 3, "links_in": 4},
      {"id": "w9", "work_id": "W9", "in_library": "true", "title": "Suggested", "short": "", "status": "suggested",
       "venue": ""},
      {"id": "", "title": ""}, 5],
    "edges": [{"a": "p7", "b": "w9", "w": 2}, {"a": "p7"}],
    "clusters": [{"id": 2, "name": "Control"}, {"id": 3.0, "name": ""}]})"));
  EXPECT_EQ(graph.papers(), 30);
  EXPECT_EQ(graph.processed(), 28);
  EXPECT_EQ(graph.addCost(), 55);

  const auto nodes = graph.nodes();
  ASSERT_EQ(nodes.size(), 3);
  EXPECT_EQ(nodes[0].shortLabel(), "Mnih 2015");
  EXPECT_TRUE(nodes[0].inLibrary());
  EXPECT_EQ(nodes[0].significance(), 91);
  EXPECT_EQ(nodes[0].cluster(), 2);
  EXPECT_EQ(nodes[1].shortLabel(), "Suggested");  // an empty short label shows the title
  EXPECT_FALSE(nodes[1].inLibrary());
  EXPECT_EQ(nodes[1].workId(), "W9");
  EXPECT_EQ(nodes[1].venue(), std::nullopt);
  EXPECT_EQ(nodes[2].title(), "Untitled");
  EXPECT_EQ(nodes[2].shortLabel(), "Untitled");
  EXPECT_EQ(nodes[2].status(), "unread");
  EXPECT_EQ(nodes[2].paperId(), std::nullopt);

  const auto edges = graph.edges();
  // An edge without b stays in the list with an empty end and weight 0, so callers must expect
  // ends that name no node.
  ASSERT_EQ(edges.size(), 2);
  EXPECT_DOUBLE_EQ(edges[0].w(), 2.0);
  EXPECT_DOUBLE_EQ(edges[1].w(), 0.0);
  EXPECT_EQ(edges[1].b(), "");

  const auto clusters = graph.clusters();
  ASSERT_EQ(clusters.size(), 2);
  EXPECT_EQ(clusters[0].name(), "Control");
  EXPECT_EQ(clusters[1].id(), 3);
  EXPECT_EQ(clusters[1].name(), "Cluster");
}

}  // namespace
}  // namespace quorvel
