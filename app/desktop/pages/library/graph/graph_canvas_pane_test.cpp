#include "desktop/pages/library/graph/graph_canvas_pane.h"

#include <gtest/gtest.h>

#include <QFile>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"

#include "desktop/pages/library/graph/graph_canvas.h"
#include "desktop/pages/library/graph/graph_display_panel.h"
#include "desktop/pages/library/graph/graph_node_card.h"
#include "desktop/pages/library/graph/graph_paint.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/desktop_services.h"
#include "features/graph/graph_controller.h"
#include "state/project_session.h"
#include "test_support.h"

namespace quorvel {
namespace {

// The demo's thesis graph (42 papers) when the source folder is known, else
// a small one.
Json demoGraph() {
  const QString root = qEnvironmentVariable("QUORVEL_SOURCE_DIR");
  QFile file(root + QStringLiteral("/tests/fixture_service/demo.json"));
  if (file.open(QIODevice::ReadOnly)) {
    const Json script = Json::parse(file.readAll().toStdString(), nullptr, false);
    std::function<const Json*(const Json&)> find = [&](const Json& node) -> const Json* {
      if (node.is_object()) {
        if (node.value("path", "") == "/api/v1/projects/demo-thesis/graph" && node.contains("body"))
          return &node.at("body");
        for (const auto& [key, value] : node.items())
          if (const Json* found = find(value)) return found;
      } else if (node.is_array()) {
        for (const Json& value : node)
          if (const Json* found = find(value)) return found;
      }
      return nullptr;
    };
    if (const Json* body = find(script)) return *body;
  }
  return Json::parse(R"({"status":"ready","nodes":[{"id":"a","in_library":true,"title":"A"},
    {"id":"b","in_library":true,"title":"B"},{"id":"c","in_library":true,"title":"C"}],
    "edges":[{"a":"a","b":"b","w":0.8}]})");
}

class GraphCanvasPaneTest : public test::ShellServicesTest,
                            public ::testing::WithParamInterface<std::pair<int, bool>> {
 protected:
  void SetUp() override {
    test::useTestAssets();
    signIn();
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, "{}"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    graph = std::make_unique<GraphController>(quorvelApi, *app, *session, cache);
  }
  void TearDown() override {
    pane.reset();
    graph->dispose();
    graph.reset();
    session->dispose();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  }

  LayoutCache cache{[](const LayoutRequest& request) {
    return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(), request.seed());
  }};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<GraphController> graph;
  std::unique_ptr<GraphCanvasPane> pane;
  std::vector<std::optional<GraphNode>> picks;
};

TEST_P(GraphCanvasPaneTest, LayingOutThenTheGraphWithItsCard) {
  const auto [width, dark] = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  const QString suffix = QStringLiteral("%1_%2").arg(width).arg(dark ? "dark" : "light");
  const Json body = demoGraph();
  Json computing = body;
  computing["status"] = "computing";
  computing["nodes"] = Json::array();
  service.on("GET", api("/projects/p1/graph"), FixtureReply::json(200, computing.dump()));
  pane = std::make_unique<GraphCanvasPane>(
      *graph, *locator, QStringLiteral("Thesis"), GraphCanvasPane::Rights{},
      [&](std::optional<GraphNode> node) { picks.push_back(node); }, [](qint64) {});
  pane->resize(width, 700);
  pane->show();
  EXPECT_EQ(pane->stageCase(), "laying-out");
  test::await(graph->load());
  EXPECT_EQ(pane->stageCase(), "laying-out") << "the service still computes";
  test::saveScreen(pane.get(), "graph_pane_computing_" + suffix);

  service.on("GET", api("/projects/p1/graph"), FixtureReply::json(200, body.dump()));
  test::await(graph->load());
  test::await(graph->layoutSettled());
  ASSERT_EQ(pane->stageCase(), "graph");
  ASSERT_NE(pane->canvas(), nullptr);
  test::waitUntil([&] { return !pane->canvas()->animating(); });
  test::saveScreen(pane.get(), "graph_pane_" + suffix);

  const QString first = graph->scene().nodes.first().id();
  graph->pickNode(first);
  ASSERT_NE(pane->nodeCard(), nullptr);
  EXPECT_EQ(pane->nodeCard()->objectName(), "graph-card");
  auto* card = static_cast<GraphNodeCard*>(pane->nodeCard());
  EXPECT_EQ(card->box().width(), std::min(292, width - 20));
  EXPECT_EQ(card->box().top(), 10);
  graph->setHover(graph->scene().nodes.last().id());
  test::saveScreen(pane.get(), "graph_pane_card_" + suffix);

  // The card is the stage less 20, from nothing up to 292 wide; moving the
  // selection keeps the same card.
  QWidget* stage = card->parentWidget();
  for (const auto& [stageWidth, expected] : {std::pair{200, 180}, std::pair{20, 0}, std::pair{1400, 292}}) {
    stage->resize(stageWidth, 600);
    EXPECT_EQ(card->box().width(), expected) << stageWidth;
    EXPECT_EQ(card->box().right(), stageWidth - 11) << "10 from the right edge";
  }
  pane->resize(width, 700);
  graph->pickNode(graph->scene().nodes.at(1).id());
  EXPECT_EQ(pane->nodeCard(), card);
}

INSTANTIATE_TEST_SUITE_P(Widths, GraphCanvasPaneTest,
                         ::testing::Values(std::pair{1000, false}, std::pair{1000, true},
                                           std::pair{640, false}, std::pair{640, true}));

TEST_F(GraphCanvasPaneTest, PanZoomHoverAndPinDragsRepaintTheCanvasAlone) {
  service.on("GET", api("/projects/p1/graph"), FixtureReply::json(200, demoGraph().dump()));
  test::await(graph->load());
  test::await(graph->layoutSettled());
  pane = std::make_unique<GraphCanvasPane>(
      *graph, *locator, QStringLiteral("Thesis"), GraphCanvasPane::Rights{},
      [&](std::optional<GraphNode> node) { picks.push_back(node); }, [](qint64) {});
  GraphDisplayPanel panel(*graph, [](std::optional<GraphNode>) {});
  pane->resize(1000, 700);
  pane->show();
  panel.show();
  ASSERT_EQ(pane->stageCase(), "graph");
  GraphCanvas* canvas = pane->canvas();
  test::waitUntil([&] { return !canvas->animating() && canvas->framesPainted() > 0; });
  const auto screenOf = [&](const QString& id) {
    const int i = graph->scene().indexById.value(id);
    return GraphGeometry{QSizeF(canvas->size()), graph->viewport().value()}.toScreen(canvas->drawing().at(i));
  };
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  };
  const QString first = graph->scene().nodes.first().id();
  // The first pin of a node is news (the toolbar offers to clear pins); the
  // drags that follow are not.
  graph->pin(first, graph->placed().first().x, graph->placed().first().y);
  test::waitUntil([&] { return !canvas->animating(); });
  const qint64 drawings = canvas->drawingsBuilt();
  const qint64 scenes = graph->scenesBuilt();
  const qint64 rebuilds = pane->rebuilds();
  const qint64 refreshes = panel.refreshes();
  qint64 frames = canvas->framesPainted();
  const auto repainted = [&] {
    test::waitUntil([&] { return canvas->framesPainted() > frames; });
    const bool painted = canvas->framesPainted() > frames;
    frames = canvas->framesPainted();
    return painted;
  };

  // A pan from empty stage (a corner far from the nodes).
  mouse(QEvent::MouseButtonPress, QPointF(4, 690), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(60, 650), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, QPointF(60, 650), Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(repainted()) << "pan";
  // A wheel zoom.
  const QPointF at(300, 300);
  QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  EXPECT_TRUE(repainted()) << "zoom";
  // Hovering the pinned node, then dragging it.
  const QPointF node = screenOf(first);
  mouse(QEvent::MouseMove, node, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(graph->hoverId().value(), first);
  EXPECT_TRUE(repainted()) << "hover";
  mouse(QEvent::MouseButtonPress, node, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, node + QPointF(30, 20), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, node + QPointF(50, 30), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, node + QPointF(50, 30), Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(repainted()) << "pin drag";
  EXPECT_NE(screenOf(first), node) << "the pinned node moved";

  EXPECT_EQ(canvas->drawingsBuilt(), drawings) << "no new drawing";
  EXPECT_EQ(graph->scenesBuilt(), scenes) << "no new scene";
  EXPECT_EQ(pane->rebuilds(), rebuilds) << "the pane is not rebuilt";
  EXPECT_EQ(panel.refreshes(), refreshes) << "nor the display panel";
  EXPECT_TRUE(picks.empty());
}

TEST(GraphCardTexts, NotesAndStatuses) {
  struct Case {
    const char* node;
    const char* note;
  };
  const Case cases[] = {
      {R"({"in_library":true})", "Not cited in your draft yet."},
      {R"({"in_library":true,"draft_cites":3,"venue":"NeurIPS","year":2021})",
       "Your draft cites it 3×. Published in NeurIPS, 2021."},
      {R"({"in_library":true,"venue":"CTAN"})", "Not cited in your draft yet. Published in CTAN."},
      {R"({"in_library":false})", "Suggested: close to your library, and not in it yet."},
      {R"({"in_library":false,"links_in":1})",
       "Suggested: linked to 1 paper in your library, and not in it yet."},
      {R"({"in_library":false,"links_in":4})",
       "Suggested: linked to 4 papers in your library, and not in it yet."},
  };
  for (const Case& c : cases) {
    const GraphNode node = GraphNode::fromJson(shareJson(Json::parse(c.node)));
    EXPECT_EQ(graphCardNote(node), QString::fromUtf8(c.note)) << c.node;
  }
  const QuorvelTokens& light = QuorvelTokens::light();
  EXPECT_EQ(graphStatusText("skimmed"), "Skimmed");
  EXPECT_EQ(graphStatusText("archived"), "Unread");
  EXPECT_EQ(graphStatusColour("read", light), QColor(0x2F6B4F));
  EXPECT_EQ(graphStatusColour("suggested", light), QColor(0xA4A2A0));
  EXPECT_FALSE(graphStatusColour("archived", light).has_value()) << "shown as Unread in the tertiary colour";
}

TEST(GraphCounts, NounsTakeTheSingularAtOne) {
  EXPECT_EQ(graphCount(1, "paper", "papers"), "1 paper");
  EXPECT_EQ(graphCount(0, "paper", "papers"), "0 papers");
  EXPECT_EQ(graphCount(3, "paper", "papers"), "3 papers");
}

}  // namespace
}  // namespace quorvel
