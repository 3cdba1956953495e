/*
 * Checks the graph by worked numbers and the widget through pointer, focus and keys. The graph
 * tests pass in a fixed layout function, so positions, radii and weights can be computed by hand.
 * The widget tests share a fixture with three authors and one link, and collect the opened authors
 * in a list. The last test paints straight onto an image and reads single pixels.
 */
#include "desktop/pages/overview/collaboration_graph.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "design/kit_test_support.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/collaboration_network.h"
#include "desktop/pages/overview/data_colours.h"

namespace quorvel {
namespace {

// Ids count from a1, and equal paper counts give the authors equal circles.
QList<AnalyticsAuthor> authorsOf(int count, qint64 papers = 4) {
  QList<AnalyticsAuthor> out;
  for (int i = 1; i <= count; ++i)
    out.append({QStringLiteral("a%1").arg(i), QStringLiteral("Author %1").arg(i), papers});
  return out;
}

// Positions on a line along x, one per node, as a finished layout would give.
LayoutPoints spread(const LayoutRequest& request) {
  // Four nodes get x 0, 10, 20, 30 and y 0, 10, 20, 0. From two nodes on, both axes spread by at
  // least 10, so neither collapses to the centre line.
  LayoutPoints points;
  for (int i = 0; i < request.nodes().size(); ++i) points.append({double(i * 10), double((i % 3) * 10)});
  return points;
}

// Keeps the order of the nodes, so comparisons also check that the authors' order survives.
QStringList nodeIds(const CollaborationGraph& graph) {
  QStringList ids;
  for (const CollaborationNode& node : graph.nodes) ids << node.author.id;
  return ids;
}

TEST(CollaborationGraphTest, KeepsTheFirstEightAndTheLinkedOnes) {
  EXPECT_TRUE(buildCollaborationGraph({}, {}, 1, spread).isEmpty());

  const QList<AnalyticsAuthor> twelve = authorsOf(12);
  // At a minimum of 3 the first pair stays, the second stays but has an end that is no author, and
  // the third falls out.
  const QList<AnalyticsCollaboration> pairs{{"a2", "a10", 3}, {"a11", "ghost", 5}, {"a1", "a3", 1}};
  const CollaborationGraph atThree = buildCollaborationGraph(twelve, pairs, 3, spread);
  EXPECT_EQ(nodeIds(atThree), QStringList({"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a10", "a11"}))
      << "a11's only partner is missing, but a11 still shows";
  ASSERT_EQ(atThree.links.size(), 1);
  EXPECT_EQ(atThree.links[0].source, "a2");
  EXPECT_EQ(atThree.neighbours.value("a10"), QSet<QString>({"a2"}));
  // Weights are relative to the links left on the stage: the ghost pair's 5 does not count, so 3 /
  // 3 is 1.
  EXPECT_EQ(atThree.links[0].weight, 1);

  const CollaborationGraph none = buildCollaborationGraph(twelve, pairs, 9, spread);
  EXPECT_EQ(none.nodes.size(), 8) << "a minimum above every share keeps the first eight, unlinked";
  EXPECT_TRUE(none.links.isEmpty());
}

// The busiest author has 100 papers, so the shares are 1, 0.05, 0.04 and 0, and the radii follow
// from their square roots.
TEST(CollaborationGraphTest, SizesAndWeights) {
  QList<AnalyticsAuthor> authors{
      {"a", "Top", 100}, {"b", "Twentieth", 5}, {"c", "Twenty-fifth", 4}, {"d", "None", 0}};
  const QList<AnalyticsCollaboration> pairs{{"a", "b", 4}, {"a", "c", 2}};
  const CollaborationGraph graph = buildCollaborationGraph(authors, pairs, 1, spread);
  ASSERT_EQ(graph.nodes.size(), 4);
  EXPECT_EQ(graph.nodes[0].radius, 22);
  EXPECT_NEAR(graph.nodes[1].radius, 8 + 14 * std::sqrt(0.05), 1e-9);
  // sqrt(0.04) is 0.2, and 0.2 * 14 + 8 = 10.8.
  EXPECT_NEAR(graph.nodes[2].radius, 10.8, 1e-9);
  EXPECT_EQ(graph.nodes[3].radius, 8);
  EXPECT_EQ(graph.links[0].weight, 1);
  // The strongest link shares 4 papers, so 2 shared papers weigh 0.5.
  EXPECT_EQ(graph.links[1].weight, 0.5);
  // Each axis is fitted on its own, 4 inside the stage past the largest circle.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const CollaborationNode& node : graph.nodes) {
    minX = std::min(minX, node.x);
    maxX = std::max(maxX, node.x);
    minY = std::min(minY, node.y);
    maxY = std::max(maxY, node.y);
  }
  // The largest radius of 22 plus the inset of 4 makes 26 at both ends of each axis.
  EXPECT_EQ(minX, 26);
  EXPECT_EQ(maxX, 560 - 26);
  EXPECT_EQ(minY, 26);
  EXPECT_EQ(maxY, 200 - 26);
  EXPECT_EQ(graph.links[0].x1, graph.nodes[0].x);
  EXPECT_EQ(graph.links[0].y2, graph.nodes[1].y);
}

// A lone author is its own maximum, so its radius is 8 + 14 = 22 and the layout is asked for 22 *
// 1.8.
TEST(CollaborationGraphTest, TheLayoutJobAndASingleNode) {
  std::optional<LayoutRequest> asked;
  const auto record = [&](const LayoutRequest& request) {
    asked = request;
    return LayoutPoints{{123, -40}};
  };
  const CollaborationGraph one = buildCollaborationGraph({{"x", "Solo", 2}}, {}, 1, record);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->seed(), 7);
  EXPECT_EQ(asked->mode(), LayoutMode::force);
  EXPECT_EQ(asked->radii(), QList<double>({22 * 1.8}));
  ASSERT_EQ(one.nodes.size(), 1);
  // One point has no spread, so the node lands in the middle of the 560 by 200 stage whatever
  // position the layout gave.
  EXPECT_EQ(QPointF(one.nodes[0].x, one.nodes[0].y), QPointF(280, 100));
}

TEST(CollaborationGraphTest, Initials) {
  struct Case {
    QString name;
    QString initials;
  };
  // The cases cover a cut after two parts, empty parts between spaces, an accented letter and
  // letters outside the basic plane, which take two UTF-16 units each.
  const QList<Case> cases{{"alpha beta", "AB"},
                          {"alpha de la beta", "AD"},
                          {"alpha", "A"},
                          {"", ""},
                          {"  double  spaced ", "DS"},
                          {"émile zola", "ÉZ"},
                          {QString::fromUcs4(U"\U0001D49C\U0001D49D x"), QString::fromUcs4(U"\U0001D49CX")}};
  for (const Case& item : cases)
    EXPECT_EQ(authorInitials(item.name), item.initials) << item.name.toStdString();
}

class CollaborationNetworkTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    useTheme(Brightness::light);
    QList<AnalyticsAuthor> authors{{"a", "Ada Lovelace", 9}, {"b", "Bea Smith", 9}, {"c", "Cy Young", 9}};
    network = new CollaborationNetwork([this](const AnalyticsAuthor& author) { opened.append(author); });
    // Only a and b are linked, while c shows as one of the first eight: three nodes and one link.
    network->setGraph(buildCollaborationGraph(authors, {{"a", "b", 2}}, 1, spread));
    stage = std::make_unique<test::Stage>(network, QSize(616, 220));
  }
  void TearDown() override {
    // The stage goes before the kit's own teardown, the reverse of the order in SetUp.
    stage.reset();
    KitTest::TearDown();
  }
  // Finds a target by its object name, and returns null when the graph has no such author.
  NetworkNodeTarget* target(const QString& id) const {
    return network->findChild<NetworkNodeTarget*>(QStringLiteral("collaboration-author-") + id);
  }

  QList<AnalyticsAuthor> opened;
  CollaborationNetwork* network = nullptr;
  std::unique_ptr<test::Stage> stage;
};

TEST_F(CollaborationNetworkTest, HighlightFollowsThePointerAndFocus) {
  // Showing the stage focused the first node; start from nothing highlighted.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  EXPECT_EQ(network->captionText(), "3 RECORDS · 1 LINKS SHOWN");
  ASSERT_TRUE(target("a") && target("b") && target("c"));
  EXPECT_EQ(target("a")->accessibleFallbackName(), "Ada Lovelace, 9 papers");
  EXPECT_EQ(network->accessibleFallbackName(), "Author collaboration sample");

  test::hover(target("a"));
  EXPECT_EQ(network->highlighted(), QString("a"));
  EXPECT_EQ(network->captionText(), "Ada Lovelace  9 PAPERS");
  // Straight from one node onto another: the second stays highlighted.
  test::hover(target("c"));
  // The late leave from a must not clear c, since a no longer holds the highlight.
  test::unhover(target("a"));
  EXPECT_EQ(network->highlighted(), QString("c"));
  test::unhover(target("c"));
  EXPECT_FALSE(network->highlighted());

  test::keyboardFocus(target("b"));
  EXPECT_EQ(network->highlighted(), QString("b"));
}

TEST_F(CollaborationNetworkTest, NodesLieBelowTheCaption) {
  // The widget is as high as it asks for its width, so the whole stage shows.
  network->resize(616, network->heightForWidth(616));
  // At a width of 616 the stage is 616 / 2.8 = 220 high, exactly its tallest, so it also fills the
  // width.
  const QRectF box = network->stageRect();
  EXPECT_GE(box.top(), network->captionHeight());
  EXPECT_LE(box.bottom(), network->height() + 0.5);
  for (NetworkNodeTarget* node : network->targets()) {
    EXPECT_GE(node->geometry().top(), network->captionHeight()) << node->node().author.id.toStdString();
    EXPECT_LE(node->geometry().bottom(), network->height()) << node->node().author.id.toStdString();
  }
}

TEST_F(CollaborationNetworkTest, EnterSpaceAndClicksOpenTheAuthor) {
  test::keyboardFocus(target("b"));
  test::key(target("b"), Qt::Key_Space);
  test::key(target("b"), Qt::Key_Return);
  // A letter key must not reach the open callback, so the count stays at the two from Space and
  // Return.
  test::key(target("b"), Qt::Key_A);
  ASSERT_EQ(opened.size(), 2) << "other keys do nothing";
  EXPECT_EQ(opened[0].name, "Bea Smith");
  test::click(target("a"));
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(opened[2].id, "a");
  // A corner lies about 1.41 times the circle's radius from the centre.
  const QRect box = target("a")->rect();
  test::click(target("a"), box.topLeft());
  EXPECT_EQ(opened.size(), 3) << "the target's corner lies outside its circle";
}

TEST(CollaborationPaint, AFadedNodeIsOneLayerAtAQuarter) {
  // This test has no fixture, so it sets the kit up and tears it down by hand.
  test::KitSetup kit;
  kit.SetUp();
  // The second node is faded: its ring and fill fade as one picture, so
  // where they overlap the fill does not show through the ring.
  CollaborationGraph graph;
  // There are no links, so highlighting a leaves b faded. A radius of 10 is below the 11 that
  // initials need, so no letters disturb the pixels.
  graph.nodes = {{{"a", "A", 1}, 20, 20, 10}, {{"b", "B", 1}, 60, 20, 10}};
  const NetworkInk ink{QColor(Qt::gray), QColor(Qt::white), QColor(Qt::blue), QColor(Qt::white), {}};
  QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    paintCollaborationNetwork(painter, graph, QString("a"), ink);
  }
  // On b's ring (radius 10, stroke 3) the layer holds white over blue: at a
  // quarter that is a quarter of white over black. Fading fill and ring each
  // on their own would leave blue showing through (blue 112).
  const QColor ring = image.pixelColor(60 + 10, 20);
  EXPECT_NEAR(ring.red(), 64, 4);
  EXPECT_NEAR(ring.blue(), 64, 4);
  const QColor fill = image.pixelColor(60, 20);
  // The centre is past the ring's inner edge, so it shows blue alone: 255 / 4 is about 64, with no
  // red.
  EXPECT_NEAR(fill.blue(), 64, 4);
  EXPECT_NEAR(fill.red(), 0, 4);
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue)) << "the highlighted node is drawn in full";
  kit.TearDown();
}

}  // namespace
}  // namespace quorvel
