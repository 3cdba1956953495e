#include "desktop/pages/library/graph/graph_drawing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>

#include "design/kit_test_support.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/library/graph/graph_paint.h"
#include "json_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

struct TestNode {
  QString id;
  double x, y, r;
  bool library = true;
};

// A scene laid out by hand: nodes at given points and radii, and links.
std::shared_ptr<const GraphScene> sceneOf(const QList<TestNode>& nodes,
                                          const QList<std::tuple<QString, QString, double>>& links = {},
                                          const QList<YearTick>& ticks = {}) {
  auto scene = std::make_shared<GraphScene>();
  for (const TestNode& given : nodes) {
    Json node = {
        {"id", given.id.toStdString()}, {"in_library", given.library}, {"short", given.id.toStdString()}};
    scene->indexById.insert(given.id, static_cast<int>(scene->nodes.size()));
    scene->nodes.append(GraphNode::fromJson(shareJson(node)));
    scene->radii.append(given.r);
    scene->points.append({given.x, given.y});
  }
  for (const auto& [a, b, w] : links) {
    scene->edges.append(
        GraphEdge::fromJson(shareJson(Json{{"a", a.toStdString()}, {"b", b.toStdString()}, {"w", w}})));
  }
  scene->yearTicks = ticks;
  return scene;
}

GraphDrawing drawingOf(std::shared_ptr<const GraphScene> scene, GraphDrawing::Highlight highlight = {},
                       bool fade = true, LabelMode labels = LabelMode::name,
                       QHash<QString, LayoutPoint> pins = {}, LayoutMode layout = LayoutMode::force) {
  std::vector<GraphRgb> colours(static_cast<std::size_t>(scene->nodes.size()), 0x4C7BD9);
  return GraphDrawing(colours, fade, labels, layout, std::move(pins), std::move(scene), std::move(highlight));
}

class GraphDrawingTest : public test::KitTest {
 protected:
  GraphFrameStats paint(const GraphDrawing& drawing, QRectF visible = QRectF(-80, -80, 880, 632),
                        std::optional<QString> hover = {}) {
    QImage image(720, 472, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QuorvelType type(QuorvelTokens::light(), false);
    const GraphFrameStats stats = paintGraphStage(painter, drawing, GraphInk::of(QuorvelTokens::light()),
                                                  cache, type, visible, {hover, true});
    painter.end();
    last = image;
    return stats;
  }

  GraphPaintCache cache;
  QImage last;
};

TEST_F(GraphDrawingTest, OpacitiesFollowTheSearchOverTheSelection) {
  const auto scene = sceneOf({{"a", 100, 100, 10}, {"b", 200, 100, 12}, {"c", 300, 100, 14}});
  const struct {
    const char* name;
    GraphDrawing::Highlight highlight;
    bool fade;
    std::vector<double> opacity;
    int labels;
  } cases[] = {
      {"nothing", {}, true, {1, 1, 1}, 3},
      {"search without match", {std::nullopt, {}, QSet<QString>{}}, true, {0.16, 0.16, 0.16}, 3},
      {"search and selection",
       {QStringLiteral("a"), {QStringLiteral("b")}, QSet<QString>{"c"}},
       true,
       {0.16, 0.16, 1},
       3},
      {"selection with fade",
       {QStringLiteral("a"), {QStringLiteral("b")}, std::nullopt},
       true,
       {1, 1, 0.22},
       3},
      {"selection without fade", {QStringLiteral("a"), {}, std::nullopt}, false, {1, 1, 1}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GraphDrawing drawing = drawingOf(scene, c.highlight, c.fade);
    EXPECT_EQ(drawing.opacity, c.opacity);
    EXPECT_EQ(paint(drawing).labels, c.labels);
  }
}

TEST_F(GraphDrawingTest, AtMostFourHundredLabelsOfTheLargestVisibleNodes) {
  QList<TestNode> nodes;
  for (int i = 0; i < 500; ++i)
    nodes.append({QStringLiteral("n%1").arg(i), 20.0 + (i % 25) * 27, 20.0 + (i / 25) * 22, 1 + i * 0.01});
  // Two large nodes off the visible stage: neither drawn nor counted.
  nodes.append({QStringLiteral("far1"), 5000, 5000, 50});
  nodes.append({QStringLiteral("far2"), -5000, 100, 49});
  const auto scene = sceneOf(nodes);
  const GraphFrameStats stats = paint(drawingOf(scene));
  EXPECT_EQ(stats.nodes, 500);
  ASSERT_EQ(stats.labels, 400);
  std::vector<int> labelled = stats.labelled;
  std::sort(labelled.begin(), labelled.end());
  // The largest 400: n100 to n499.
  EXPECT_EQ(labelled.front(), 100);
  EXPECT_EQ(labelled.back(), 499);

  // A selected node is emphasised and always labelled, beyond the 400.
  GraphDrawing::Highlight selection{QStringLiteral("n0"), {}, std::nullopt};
  const GraphFrameStats selected = paint(drawingOf(scene, selection, true));
  EXPECT_EQ(selected.labels, 401);
  EXPECT_EQ(selected.painted.back(), 0);
  // Labels off: none, not even the selected node's.
  EXPECT_EQ(paint(drawingOf(scene, selection, true, LabelMode::off)).labels, 0);
}

TEST_F(GraphDrawingTest, TheHoveredAndThenTheSelectedNodeArePaintedLast) {
  const auto scene = sceneOf({{"a", 100, 100, 20}, {"b", 200, 100, 12}, {"c", 300, 100, 14}});
  const GraphFrameStats both = paint(drawingOf(scene, {QStringLiteral("a"), {}, std::nullopt}),
                                     QRectF(-80, -80, 880, 632), QStringLiteral("b"));
  EXPECT_EQ(both.painted, (std::vector<int>{2, 1, 0}));
  const GraphFrameStats same = paint(drawingOf(scene, {QStringLiteral("c"), {}, std::nullopt}),
                                     QRectF(-80, -80, 880, 632), QStringLiteral("c"));
  EXPECT_EQ(same.painted, (std::vector<int>{0, 1, 2}));
}

TEST_F(GraphDrawingTest, HitTestingPrefersTheSelectedThenTheTopmostNode) {
  const auto scene = sceneOf({{"big", 100, 100, 20}, {"small", 110, 100, 8}});
  const GraphDrawing plain = drawingOf(scene);
  EXPECT_EQ(plain.hitTest({112, 100}, 0), 1);
  EXPECT_EQ(plain.hitTest({85, 100}, 0), 0);
  EXPECT_FALSE(plain.hitTest({300, 300}, 0));
  const GraphDrawing selected = drawingOf(scene, {QStringLiteral("big"), {}, std::nullopt});
  EXPECT_EQ(selected.hitTest({112, 100}, 0), 0);
  // Exactly radius + 2 / zoom away still hits.
  const double zoom = 0.5;
  EXPECT_EQ(plain.hitTest({100, 100 - 20 - 2 / zoom}, 2 / zoom), 0);
  EXPECT_FALSE(plain.hitTest({100, 100 - 20 - 2 / zoom - 0.01}, 2 / zoom));
}

TEST_F(GraphDrawingTest, APinnedNodeIsDrawnAndHitAtItsPin) {
  const auto scene = sceneOf({{"a", 100, 100, 10}, {"b", 300, 300, 10}});
  const GraphDrawing drawing =
      drawingOf(scene, {}, true, LabelMode::off,
                {{QStringLiteral("a"), {500, 200}}, {QStringLiteral("ghost"), {1, 1}}});
  EXPECT_EQ(drawing.at(0), QPointF(500, 200));
  EXPECT_EQ(drawing.at(1), QPointF(300, 300));
  EXPECT_EQ(drawing.hitTest({500, 205}, 0), 0);
  EXPECT_FALSE(drawing.hitTest({100, 100}, 0));
  paint(drawing);
  // The pin badge sits at the top right of the node, in the pin fill.
  EXPECT_EQ(QColor(last.pixel(500, 200)).rgb(), QColor(0x4C, 0x7B, 0xD9).rgb());
  EXPECT_EQ(QColor(last.pixel(100, 100)).rgb(), QColor(Qt::white).rgb());
}

// The hit test finds nodes through cells; it must answer what a walk over
// every node from the top of the drawing down answers, for any reach, after
// the positions moved, and past a node whose position is not a number.
TEST_F(GraphDrawingTest, HitTestingAnswersAsAWalkOverEveryNode) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> x(-40, 760), y(-40, 512), r(2, 30);
  QList<TestNode> nodes;
  for (int i = 0; i < 400; ++i) nodes.append({QStringLiteral("n%1").arg(i), x(random), y(random), r(random)});
  nodes[7].x = std::nan("");
  // A crowd on one spot, and a node far off that stretches the cells.
  for (int i = 10; i < 30; ++i) nodes[i].x = 300, nodes[i].y = 200;
  nodes[31].x = 40000;
  const auto walk = [](const GraphDrawing& d, const QPointF& p, double slop) -> std::optional<int> {
    const auto hits = [&](int i) {
      const double dx = d.placedX[std::size_t(i)] - p.x(), dy = d.placedY[std::size_t(i)] - p.y();
      const double reach = d.scene->radii[i] + slop;
      return dx * dx + dy * dy <= reach * reach;
    };
    if (d.selectedIndex && hits(*d.selectedIndex)) return d.selectedIndex;
    for (auto i = d.order.rbegin(); i != d.order.rend(); ++i) {
      if (hits(*i)) return *i;
    }
    return std::nullopt;
  };
  GraphDrawing drawing = drawingOf(sceneOf(nodes), {QStringLiteral("n50"), {}, std::nullopt});
  std::uniform_real_distribution<double> px(-80, 800), py(-80, 552);
  const auto compare = [&](const char* stage) {
    SCOPED_TRACE(stage);
    for (const double slop : {0.0, 1.25, 25.0}) {
      for (int k = 0; k < 3000; ++k) {
        const QPointF p(px(random), py(random));
        ASSERT_EQ(drawing.hitTest(p, slop), walk(drawing, p, slop))
            << p.x() << "," << p.y() << " slop " << slop;
      }
      EXPECT_EQ(drawing.hitTest({300, 200}, slop), walk(drawing, {300, 200}, slop));
      EXPECT_EQ(drawing.hitTest({40000, nodes[31].y}, slop), 31);
    }
  };
  compare("as laid out");
  // A pin moves a node onto the crowd; all nodes move by a step.
  drawing.pins.insert(QStringLiteral("n3"), {300, 200});
  drawing.place();
  compare("pinned");
  for (double& v : drawing.baseX) v += 17;
  drawing.place();
  compare("moved");
}

TEST_F(GraphDrawingTest, LinksAreCulledByTheirBoundingBox) {
  const auto scene =
      sceneOf({{"a", -500, -500, 10}, {"b", 1200, 900, 10}, {"c", -600, -500, 10}, {"d", -500, -700, 10}},
              {{"a", "b", 0.5}, {"c", "d", 0.5}});
  const QRectF visible(0, 0, 720, 472);
  const GraphFrameStats stats = paint(drawingOf(scene), visible);
  EXPECT_EQ(stats.links, 1);
  EXPECT_EQ(stats.nodes, 0);
}

TEST_F(GraphDrawingTest, LinksAtTheSelectionAreLitAndOthersDimmed) {
  const auto scene = sceneOf({{"a", 100, 100, 6}, {"b", 600, 100, 6}, {"c", 100, 400, 6}, {"d", 600, 400, 6}},
                             {{"a", "b", 1}, {"c", "d", 1}});
  paint(drawingOf(scene, {QStringLiteral("a"), {QStringLiteral("b")}, std::nullopt}, true, LabelMode::off));
  const QColor lit(last.pixel(350, 100)), dimmed(last.pixel(350, 400));
  EXPECT_GT(lit.blue() - lit.red(), 60) << "the accent at 0.62";
  EXPECT_GT(dimmed.lightness(), 225) << "faint at 0.12";
  paint(drawingOf(scene, {QStringLiteral("a"), {}, std::nullopt}, false, LabelMode::off));
  const QColor ordinary(last.pixel(350, 400));
  EXPECT_LT(ordinary.lightness(), dimmed.lightness()) << "without fade no link is dimmed";
}

TEST_F(GraphDrawingTest, AFadedLabelUsesTheFaceOfItsAlphaAndSuggestedNodesTheirDashes) {
  const auto scene = sceneOf({{"a", 100, 100, 10}, {"b", 300, 100, 9, false}});
  paint(drawingOf(scene, {QStringLiteral("a"), {}, std::nullopt}));
  EXPECT_EQ(cache.labelCount(56), 1);
  EXPECT_EQ(cache.labelCount(512 + 256 + 255), 1);
  EXPECT_EQ(GraphPaintCache::dashCountFor(8.25), 7);
  EXPECT_EQ(cache.dashCount(), 1);
  // Radii that round to the same tenth share a path.
  cache.dashedCircle(8.26);
  EXPECT_EQ(cache.dashCount(), 1);
}

TEST_F(GraphDrawingTest, TheCacheHandsOutTextsThatOutliveATrim) {
  const QuorvelType type(QuorvelTokens::light(), false);
  const GraphInk ink = GraphInk::of(QuorvelTokens::light());
  const GraphText kept =
      cache.label(QStringLiteral("A long label that has to wrap onto a second line and then some"), type, ink,
                  255, false, false);
  ASSERT_LE(kept.lines().size(), 2);
  EXPECT_TRUE(kept.lines().last().endsWith(QStringLiteral("…")));
  EXPECT_EQ(kept.size().width(), 116);
  for (int i = 0; i <= GraphPaintCache::kFaceLabelLimit + 1; ++i) {
    cache.label(QString::number(i), type, ink, 255, false, false);
  }
  EXPECT_LE(cache.labelCount(255), 2);
  cache.clear();
  EXPECT_EQ(cache.faceCount(), 0);
  EXPECT_FALSE(kept.isNull());
  EXPECT_FALSE(kept.lines().isEmpty());
}

TEST_F(GraphDrawingTest, APanMovesTheLinkLayerAndMovedPositionsRepaintIt) {
  auto drawing = std::make_shared<GraphDrawing>(drawingOf(
      sceneOf({{"a", 100, 236, 6}, {"b", 620, 236, 6}}, {{"a", "b", 1}}), {}, true, LabelMode::off));
  GraphViewport viewport{1.0, {}};
  const GraphPainter painter(
      drawing, GraphInk::of(QuorvelTokens::light()), cache, QuorvelType(QuorvelTokens::light(), false),
      [&viewport] { return viewport; }, [] { return std::optional<QString>(); });
  const auto frame = [&] {
    QImage image(720, 472, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    const GraphFrameStats stats = painter.paint(p, QSizeF(720, 472));
    EXPECT_EQ(stats.links, 1);
    return image;
  };
  const auto inked = [](const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y)).lightness() < 235;
  };
  QImage image = frame();
  EXPECT_TRUE(inked(image, 360, 236));
  EXPECT_FALSE(inked(image, 360, 266));
  viewport.offset = QPointF(0, 30);
  image = frame();
  EXPECT_FALSE(inked(image, 360, 236));
  EXPECT_TRUE(inked(image, 360, 266));
  // A node moved by a pin takes its link with it.
  drawing->pins.insert(QStringLiteral("b"), {620, 400});
  drawing->place();
  image = frame();
  EXPECT_FALSE(inked(image, 360, 266));
  EXPECT_TRUE(inked(image, 360, 266 + 82));
}

// A small graph with links of many widths crossing each other, library and
// suggested nodes of many sizes.
std::shared_ptr<const GraphScene> tangle(int nodeCount, int linkCount) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> x(30, 690), y(30, 442), r(5, 16), w(0, 1);
  QList<TestNode> nodes;
  for (int i = 0; i < nodeCount; ++i)
    nodes.append({QStringLiteral("n%1").arg(i), x(random), y(random), r(random), i % 3 != 0});
  QList<std::tuple<QString, QString, double>> links;
  for (int k = 0; k < linkCount; ++k) {
    const auto a = random() % unsigned(nodeCount), b = random() % unsigned(nodeCount);
    links.append(
        {QStringLiteral("n%1").arg(a), QStringLiteral("n%1").arg(b), std::round(w(random) * 100) / 100});
  }
  return sceneOf(nodes, links);
}

struct PictureDifference {
  int largest = 0;
  int over = 0;  // pixels off by more than 8 levels in a channel
};

// `border` pixels along the edges are left out.
PictureDifference differenceOf(const QImage& a, const QImage& b, int border = 0) {
  PictureDifference difference;
  for (int y = border; y < a.height() - border; ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = border; x < a.width() - border; ++x) {
      const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                              std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
      difference.largest = std::max(difference.largest, d);
      difference.over += d > 8;
    }
  }
  return difference;
}

// The canvas's transform for a viewport, on a painter of that size.
void applyViewport(QPainter& painter, const QSizeF& size, const GraphViewport& viewport) {
  painter.translate(size.width() / 2 + viewport.offset.x(), size.height() / 2 + viewport.offset.y());
  painter.scale(viewport.zoom, viewport.zoom);
  painter.translate(-kStageCentreX, -kStageCentreY);
}

TEST_F(GraphDrawingTest, LinksDrawTheSamePictureAsRoundCappedStrokesOneByOne) {
  const GraphDrawing drawing = drawingOf(tangle(60, 240));
  const GraphInk ink = GraphInk::of(QuorvelTokens::light());
  const QuorvelType type(QuorvelTokens::light(), false);
  const QSize size(1000, 700);
  const GraphViewport viewport{1.6, QPointF(10.3, -4.6)};
  const QRectF visible = GraphGeometry{QSizeF(size), viewport}.visibleStage();
  const auto frame = [&](bool reference) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    applyViewport(painter, QSizeF(size), viewport);
    if (!reference) {
      paintGraphStage(painter, drawing, ink, cache, type, visible);
      return image;
    }
    // Every link its own stroke with round caps, as a vector canvas draws.
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = ink.edge;
    colour.setAlphaF(float(ink.edgeAlpha));
    for (std::size_t k = 0; k < drawing.edgeFrom.size(); ++k) {
      QPen pen(colour, drawing.edgeWidth[k]);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      painter.drawLine(drawing.at(drawing.edgeFrom[k]), drawing.at(drawing.edgeTo[k]));
    }
    paintGraphStage(painter, drawing, ink, cache, type, visible, {{}, true, false, false, true});
    return image;
  };
  const PictureDifference difference = differenceOf(frame(false), frame(true));
  // The caps differ only at the centres of suggested nodes, seen through
  // their translucent bodies: under a hundred of 700,000 pixels here. Lines
  // filled as one shape, other widths or a lost link differ along whole
  // lines.
  EXPECT_LE(difference.largest, 40);
  EXPECT_LT(difference.over, 200);
}

TEST_F(GraphDrawingTest, ThePainterShowsWhatADirectFrameShows) {
  QList<TestNode> nodes;
  for (int i = 0; i < 450; ++i)
    nodes.append({QStringLiteral("n%1").arg(i), 20.0 + (i % 30) * 23.5, 20.0 + (i / 30) * 29, 3 + i * 0.01,
                  i % 4 != 0});
  QList<std::tuple<QString, QString, double>> links;
  for (int i = 0; i + 31 < 450; i += 7) links.append({nodes[i].id, nodes[i + 31].id, (i % 10) / 10.0});
  const auto scene = sceneOf(nodes, links);
  const GraphInk ink = GraphInk::of(QuorvelTokens::light());
  const QuorvelType type(QuorvelTokens::light(), false);
  const QSize size(800, 520);
  // Texts that cross the image's left or top edge land a pixel apart: the
  // raster engine rounds glyph positions left of and above the origin
  // differently. The layers hold them away from their edges.
  const int kEdge = 12;
  const struct {
    const char* name;
    GraphViewport viewport;
    std::optional<QString> hover;
    std::optional<QString> selected;
    // Whether the pans keep every node visible, and the labels with them.
    bool wholeStage;
  } cases[] = {
      {"fitted", {1.0, {}}, {}, {}, true},
      {"zoomed at a fraction of a pixel", {1.6, {33.4, -17.7}}, {}, {}, false},
      {"hovered and selected", {1.3, {-12.25, 8.5}}, QStringLiteral("n40"), QStringLiteral("n300"), false},
      // Only part of the stage visible, so that the 400 labels go to the
      // largest visible nodes, not to the largest of all.
      {"zoomed into a corner", {1.6, {480, 300}}, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto drawing = std::make_shared<GraphDrawing>(
        drawingOf(scene, {c.selected, {}, std::nullopt}, true, LabelMode::name));
    GraphViewport viewport = c.viewport;
    const GraphPainter painter(
        drawing, ink, cache, type, [&viewport] { return viewport; }, [&c] { return c.hover; });
    const auto viaPainter = [&] {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter p(&image);
      painter.paint(p, QSizeF(size));
      return image;
    };
    const auto direct = [&] {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter p(&image);
      applyViewport(p, QSizeF(size), viewport);
      paintGraphStage(p, *drawing, ink, cache, type, GraphGeometry{QSizeF(size), viewport}.visibleStage(),
                      {c.hover, true});
      return image;
    };
    EXPECT_LE(differenceOf(viaPainter(), direct(), kEdge).largest, 4);
    // Panning by whole pixels moves the layers without painting them, but
    // for the labels when other nodes come into view.
    const int linkPaints = painter.linkLayerPaints(), nodePaints = painter.nodeLayerPaints(),
              labelPaints = painter.labelLayerPaints();
    for (int step = 0; step < 6; ++step) {
      viewport.offset += QPointF(step % 2 ? -37 : 41, step % 3 ? 23 : -19);
      const QImage moved = viaPainter();
      EXPECT_LE(differenceOf(moved, direct(), kEdge).largest, 4) << "step " << step;
    }
    EXPECT_EQ(painter.linkLayerPaints(), linkPaints);
    EXPECT_EQ(painter.nodeLayerPaints(), nodePaints);
    if (c.wholeStage) {
      EXPECT_EQ(painter.labelLayerPaints(), labelPaints);
    }
    // A zoom paints them again.
    viewport.zoom *= 0.9;
    EXPECT_LE(differenceOf(viaPainter(), direct(), kEdge).largest, 4);
    EXPECT_EQ(painter.linkLayerPaints(), linkPaints + 1);
    EXPECT_EQ(painter.nodeLayerPaints(), nodePaints + 1);
  }
}

// A scene of 450 nodes in rows, with links, for the painter's tests.
std::shared_ptr<const GraphScene> rows() {
  QList<TestNode> nodes;
  for (int i = 0; i < 450; ++i)
    nodes.append({QStringLiteral("n%1").arg(i), 20.0 + (i % 30) * 23.5, 20.0 + (i / 30) * 29, 3 + i * 0.01,
                  i % 4 != 0});
  QList<std::tuple<QString, QString, double>> links;
  for (int i = 0; i + 31 < 450; i += 7) links.append({nodes[i].id, nodes[i + 31].id, (i % 10) / 10.0});
  return sceneOf(nodes, links);
}

class GraphPainterTest : public GraphDrawingTest {
 protected:
  QImage viaPainter(const GraphPainter& painter) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
  }
  QImage direct(const GraphDrawing& drawing, const GraphViewport& viewport,
                std::optional<QString> hover = {}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    applyViewport(p, QSizeF(size), viewport);
    paintGraphStage(p, drawing, ink, cache, type, GraphGeometry{QSizeF(size), viewport}.visibleStage(),
                    {std::move(hover), true});
    return image;
  }
  static int inked(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += QColor(image.pixel(x, y)).lightness() < 235;
    }
    return count;
  }

  const GraphInk ink = GraphInk::of(QuorvelTokens::light());
  const QuorvelType type{QuorvelTokens::light(), false};
  const QSize size{800, 520};
  // Texts across the image's left or top edge land a pixel apart (see above).
  static constexpr int kEdge = 12;
};

TEST_F(GraphPainterTest, HoveringPaintsNoNodeOrLinkLayer) {
  auto drawing = std::make_shared<GraphDrawing>(
      drawingOf(rows(), {QStringLiteral("n301"), {}, std::nullopt}, false, LabelMode::name));
  const GraphViewport viewport{1.4, {-20.5, 12.25}};
  std::optional<QString> hover;
  const GraphPainter painter(
      drawing, ink, cache, type, [&viewport] { return viewport; }, [&hover] { return hover; });
  viaPainter(painter);
  const int links = painter.linkLayerPaints(), nodes = painter.nodeLayerPaints();
  // Onto a node, to its neighbour (their squares overlap), onto the selected
  // one, onto a node at the canvas's edge, and off again.
  for (const char* id : {"n40", "n41", "n301", "n29", ""}) {
    SCOPED_TRACE(id);
    hover = *id ? std::optional(QString::fromLatin1(id)) : std::nullopt;
    EXPECT_LE(differenceOf(viaPainter(painter), direct(*drawing, viewport, hover), kEdge).largest, 4);
  }
  EXPECT_EQ(painter.linkLayerPaints(), links);
  EXPECT_EQ(painter.nodeLayerPaints(), nodes);
}

TEST_F(GraphPainterTest, LayersCoverTheCanvasAndAMarginWhateverTheZoom) {
  auto drawing = std::make_shared<GraphDrawing>(drawingOf(rows(), {}, true, LabelMode::name));
  GraphViewport viewport{1.0, {}};
  const GraphPainter painter(
      drawing, ink, cache, type, [&viewport] { return viewport; }, [] { return std::optional<QString>(); });
  const qint64 bound = 3LL * (size.width() + 2 * 192) * (size.height() + 2 * 192) * 4;
  for (const double zoom : {1.0, 4.0, 12.0}) {
    SCOPED_TRACE(zoom);
    viewport = {zoom, QPointF(zoom * 40, zoom * -25)};
    EXPECT_LE(differenceOf(viaPainter(painter), direct(*drawing, viewport), kEdge).largest, 4);
    EXPECT_LE(painter.layerBytes(), bound);
    EXPECT_GT(painter.layerBytes(), 0);
    // A pan past the margin paints the layers again where the canvas went,
    // unless they held the whole stage.
    const int links = painter.linkLayerPaints();
    viewport.offset += QPointF(-500, 330);
    EXPECT_LE(differenceOf(viaPainter(painter), direct(*drawing, viewport), kEdge).largest, 4);
    EXPECT_EQ(painter.linkLayerPaints(), links + (zoom > 1 ? 1 : 0));
  }
  // The stage out of sight: nothing to paint, and nothing painted.
  viewport = {2.0, {5000, 0}};
  EXPECT_EQ(inked(viaPainter(painter)), 0);
}

TEST_F(GraphPainterTest, InTheBackgroundAFrameShowsTheOldLayersUntilTheNewOnesAreIn) {
  auto first = std::make_shared<GraphDrawing>(drawingOf(rows(), {}, true, LabelMode::name));
  first->pins.insert(QStringLiteral("n100"), {360, 236});
  first->place();
  // Zooms that keep every label off the image's edges (see above).
  GraphViewport viewport{0.9, {}};
  std::optional<QString> hover;
  GraphPainter painter(
      first, ink, cache, type, [&viewport] { return viewport; }, [&hover] { return hover; });
  int ready = 0;
  painter.paintInBackground([&ready] { ++ready; });
  // Nothing to show at first, and nothing painted on this thread.
  EXPECT_EQ(inked(viaPainter(painter)), 0);
  EXPECT_TRUE(painter.painting());
  EXPECT_EQ(painter.linkLayerPaints(), 0);
  ASSERT_TRUE(test::waitUntil([&] { return ready == 1; }));
  EXPECT_FALSE(painter.painting());
  const QImage settled = viaPainter(painter);
  EXPECT_FALSE(painter.showedStale());
  EXPECT_LE(differenceOf(settled, direct(*first, viewport), kEdge).largest, 4) << "the pin badge too";

  // A zoom: the old layers scaled at once, the new ones later.
  viewport.zoom = 1.0;
  const QImage scaled = viaPainter(painter);
  EXPECT_TRUE(painter.showedStale());
  EXPECT_GT(inked(scaled), inked(settled) / 2);
  ASSERT_TRUE(test::waitUntil([&] { return ready == 2; }));
  const QImage zoomed = viaPainter(painter);
  EXPECT_LE(differenceOf(zoomed, direct(*first, viewport), kEdge).largest, 4);

  // A drag while the layers are stale: the hovered node is drawn where it
  // is, between two rows, in its solid colour.
  // (Down and left of the centre, clear of the pin badge.)
  const QPoint gap = GraphGeometry{QSizeF(size), viewport}.toScreen({431.25 - 3, 212 + 3}).toPoint();
  const auto body = [](QRgb pixel) { return qBlue(pixel) - qRed(pixel) > 120; };
  ASSERT_FALSE(body(zoomed.pixel(gap)));
  hover = QStringLiteral("n201");
  first->pins.insert(*hover, {431.25, 212});
  first->place();
  const QImage dragged = viaPainter(painter);
  EXPECT_TRUE(painter.showedStale());
  EXPECT_TRUE(body(dragged.pixel(gap)));
  ASSERT_TRUE(test::waitUntil([&] { return ready == 3; }));
  EXPECT_LE(differenceOf(viaPainter(painter), direct(*first, viewport, hover), kEdge).largest, 4);

  // Another drawing (a selection): the old one shows until the new is in.
  auto second = std::make_shared<GraphDrawing>(
      drawingOf(rows(), {QStringLiteral("n300"), {}, std::nullopt}, true, LabelMode::name));
  painter.setDrawing(second);
  viaPainter(painter);
  EXPECT_TRUE(painter.showedStale());
  ASSERT_TRUE(test::waitUntil([&] { return ready == 4; }));
  EXPECT_LE(differenceOf(viaPainter(painter), direct(*second, viewport, hover), kEdge).largest, 4);
}

// A pan that brings other nodes into the 400 labelled: in the background its
// frames move the labels they have and the new ones are painted off this
// thread; a hover still shows its label at once; labels painted for layers
// that a zoom has since replaced never land on the new ones.
TEST_F(GraphPainterTest, InTheBackgroundAPanMovesTheLabelsUntilItsOwnArePainted) {
  auto drawing = std::make_shared<GraphDrawing>(drawingOf(rows(), {}, true, LabelMode::name));
  // The whole stage at first; a pan down and right takes the last columns
  // out of sight, and their labels go to smaller nodes. (No label crosses
  // the image's left or top edge: see above.)
  GraphViewport viewport{0.9, {}};
  std::optional<QString> hover;
  GraphPainter painter(
      drawing, ink, cache, type, [&viewport] { return viewport; }, [&hover] { return hover; });
  int ready = 0;
  painter.paintInBackground([&ready] { ++ready; });
  viaPainter(painter);
  ASSERT_TRUE(test::waitUntil([&] { return ready == 1; }));
  EXPECT_LE(differenceOf(viaPainter(painter), direct(*drawing, viewport), kEdge).largest, 4);
  const int links = painter.linkLayerPaints(), nodes = painter.nodeLayerPaints(),
            labels = painter.labelLayerPaints();

  const std::vector<int> before =
      graphLabelledNodes(*drawing, GraphGeometry{QSizeF(size), viewport}.visibleStage(), hover);
  viewport.offset += QPointF(190, 150);
  ASSERT_NE(graphLabelledNodes(*drawing, GraphGeometry{QSizeF(size), viewport}.visibleStage(), hover), before)
      << "the pan must change the labelled nodes";
  viaPainter(painter);
  EXPECT_TRUE(painter.showedStale());
  EXPECT_TRUE(painter.painting());
  EXPECT_EQ(painter.labelLayerPaints(), labels) << "no label painted on this thread";
  ASSERT_TRUE(test::waitUntil([&] { return ready == 2; }));
  EXPECT_FALSE(painter.painting());
  EXPECT_LE(differenceOf(viaPainter(painter), direct(*drawing, viewport), kEdge).largest, 4);
  EXPECT_FALSE(painter.showedStale());
  EXPECT_EQ(painter.labelLayerPaints(), labels + 1);
  EXPECT_EQ(painter.linkLayerPaints(), links);
  EXPECT_EQ(painter.nodeLayerPaints(), nodes);

  hover = QStringLiteral("n160");
  EXPECT_LE(differenceOf(viaPainter(painter), direct(*drawing, viewport, hover), kEdge).largest, 4);
  EXPECT_FALSE(painter.showedStale());
  EXPECT_EQ(painter.labelLayerPaints(), labels + 2) << "the hover's label at once";

  // A pan and at once a zoom: both painted in the background, and the frame
  // at the end is the zoom's.
  viewport.offset -= QPointF(100, 80);
  viaPainter(painter);
  ASSERT_TRUE(painter.painting());
  viewport.zoom = 1.0;
  viaPainter(painter);
  ASSERT_TRUE(test::waitUntil([&] {
    viaPainter(painter);
    return !painter.painting() && !painter.showedStale();
  }));
  EXPECT_LE(differenceOf(viaPainter(painter), direct(*drawing, viewport, hover), kEdge).largest, 4);
}

TEST_F(GraphPainterTest, APainterGoneWhileItsLayersArePaintedIsNeverTold) {
  auto drawing = std::make_shared<GraphDrawing>(drawingOf(tangle(300, 3000), {}, true, LabelMode::name));
  bool told = false;
  {
    GraphPainter painter(
        drawing, ink, cache, type,
        [] {
          return GraphViewport{2.0, {}};
        },
        [] { return std::optional<QString>(); });
    painter.paintInBackground([&told] { told = true; });
    viaPainter(painter);
    ASSERT_TRUE(painter.painting());
  }
  drawing.reset();
  // Long enough for the layers to be painted and handed over.
  test::waitUntil([] { return false; }, 1500);
  EXPECT_FALSE(told);
}

// Painters made and let go at once (a canvas closed, or made again for
// another theme): their jobs, queued or under way, stop before their next
// layer instead of keeping the pool's threads for a picture nobody shows.
TEST_F(GraphPainterTest, PaintersGoneBeforeTheirLayersLeaveThemUnpainted) {
  auto drawing = std::make_shared<GraphDrawing>(drawingOf(tangle(300, 3000), {}, true, LabelMode::name));
  ASSERT_TRUE(test::waitUntil([] { return GraphPainter::backgroundJobs() == 0; }));
  const qint64 before = GraphPainter::backgroundLayers();
  constexpr int kPainters = 24;
  for (int i = 0; i < kPainters; ++i) {
    GraphPainter painter(
        drawing, ink, cache, type,
        [i] {
          return GraphViewport{2.0 + 0.01 * i, {}};
        },
        [] { return std::optional<QString>(); });
    painter.paintInBackground([] {});
    viaPainter(painter);
    ASSERT_TRUE(painter.painting());
  }
  ASSERT_TRUE(test::waitUntil([] { return GraphPainter::backgroundJobs() == 0; }));
  EXPECT_LE(GraphPainter::backgroundLayers() - before, 3)
      << "at most one job's layers, not " << 3 * kPainters;

  // And the next painter's layers come in as ever. (Zoomed so that no label
  // crosses the image's edges: see above.)
  auto next = std::make_shared<GraphDrawing>(drawingOf(rows(), {}, true, LabelMode::name));
  int ready = 0;
  const GraphViewport viewport{0.9, {}};
  GraphPainter painter(
      next, ink, cache, type, [&viewport] { return viewport; }, [] { return std::optional<QString>(); });
  painter.paintInBackground([&ready] { ++ready; });
  viaPainter(painter);
  ASSERT_TRUE(test::waitUntil([&] { return ready == 1; }));
  EXPECT_LE(differenceOf(viaPainter(painter), direct(*next, viewport), kEdge).largest, 4);
}

// A zoom that comes back to the zoom of the layers shown while the new ones
// are painted scales the same image again; a label painted in between (a
// hover's) is in what it scales.
TEST_F(GraphPainterTest, AZoomBackAndForthScalesWhatTheLayersShowNow) {
  auto drawing = std::make_shared<GraphDrawing>(drawingOf(rows(), {}, true, LabelMode::name));
  GraphViewport viewport{0.9, {}};
  std::optional<QString> hover;
  GraphPainter painter(
      drawing, ink, cache, type, [&viewport] { return viewport; }, [&hover] { return hover; });
  int ready = 0;
  painter.paintInBackground([&ready] { ++ready; });
  viaPainter(painter);
  ASSERT_TRUE(test::waitUntil([&] { return ready == 1; }));
  // The first line of n10's label: one of the fifty smallest nodes, which
  // only a hover labels.
  const auto labelInk = [&](const QImage& image) {
    const GraphGeometry at{QSizeF(size), viewport};
    const QRect line = QRectF(at.toScreen({255 - 14, 29}), at.toScreen({255 + 14, 41}))
                           .toAlignedRect()
                           .intersected(image.rect());
    int dark = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
      for (int x = line.left(); x <= line.right(); ++x) dark += QColor(image.pixel(x, y)).lightness() < 160;
    }
    return dark;
  };
  // No event is handled from here on: the new layers stay on their way.
  viewport.zoom = 1.0;
  EXPECT_EQ(labelInk(viaPainter(painter)), 0);
  EXPECT_TRUE(painter.showedStale());
  viewport.zoom = 0.9;
  viaPainter(painter);
  EXPECT_FALSE(painter.showedStale());
  hover = QStringLiteral("n10");
  EXPECT_GT(labelInk(viaPainter(painter)), 0) << "the hover's label at once";
  viewport.zoom = 1.0;
  EXPECT_GT(labelInk(viaPainter(painter)), 0) << "and in the scaled picture";
  EXPECT_TRUE(painter.showedStale());
  ASSERT_TRUE(test::waitUntil([&] {
    viaPainter(painter);
    return !painter.painting() && !painter.showedStale();
  }));
  EXPECT_LE(differenceOf(viaPainter(painter), direct(*drawing, viewport, hover), kEdge).largest, 4);
}

TEST_F(GraphDrawingTest, GeometryMapsStageAndScreenBothWays) {
  const GraphGeometry geometry{QSizeF(1000, 600), {1.6, QPointF(30, -20)}};
  EXPECT_EQ(geometry.toScreen({360, 236}), QPointF(530, 280));
  const QPointF stage(100, 50);
  const QPointF back = geometry.toStage(geometry.toScreen(stage));
  EXPECT_NEAR(back.x(), stage.x(), 1e-9);
  EXPECT_NEAR(back.y(), stage.y(), 1e-9);
  const QRectF visible = geometry.visibleStage();
  EXPECT_NEAR(visible.left(), geometry.toStage({0, 0}).x() - 80, 1e-9);
  EXPECT_NEAR(visible.bottom(), geometry.toStage({1000, 600}).y() + 80, 1e-9);
}

TEST_F(GraphDrawingTest, InksComeFromTheTokenRoles) {
  const GraphInk ink = GraphInk::of(QuorvelTokens::light());
  EXPECT_EQ(ink.background, QColor(0xF6, 0xF5, 0xF4));
  EXPECT_EQ(ink.yearLine, QColor(0xE4, 0xE3, 0xE2));
  EXPECT_EQ(ink.markText, QColor(0x71, 0x6F, 0x6E));
  EXPECT_EQ(ink.strongLabel, QColor(0x00, 0x64, 0x86));
  EXPECT_EQ(ink.pinStroke, QColor(0xD8, 0xD7, 0xD6));
  EXPECT_EQ(ink.edge, QColor(0xA4, 0xA2, 0xA0));
}

}  // namespace
}  // namespace quorvel
