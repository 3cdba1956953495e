/*
 * Runs the pane against a real controller whose requests get canned replies, and checks what the
 * stage, the card and the toasts show. The fixture builds session, controller and layout cache;
 * each test registers its replies before the request that needs them, then creates the pane and
 * drives it through the controller, synthetic events or button clicks. Counters of rebuilds,
 * scenes, drawings and frames show which widgets a gesture reaches. The last tests check the
 * card's texts and the counted nouns without any widget.
 */
#include "desktop/pages/library/graph/graph_canvas_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>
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
#include "desktop/widgets/d_button.h"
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
    // Parsing without exceptions turns a broken file into a value that is neither object nor
    // array, so the search finds nothing and the small graph is used.
    const Json script = Json::parse(file.readAll().toStdString(), nullptr, false);
    // Searches depth first and returns the first match. It is a std::function because the lambda
    // has to call itself by name. The result points into `script`, so the caller copies it before
    // `script` goes out of scope.
    std::function<const Json*(const Json&)> find = [&](const Json& node) -> const Json* {
      if (node.is_object()) {
        // An entry with the right path but no body is no match; the search goes on into its
        // children.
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
  // Three nodes are the fewest the pane draws; with two it would show the "too-few" note.
  return Json::parse(R"({"status":"ready","nodes":[{"id":"a","in_library":true,"title":"A"},
    {"id":"b","in_library":true,"title":"B"},{"id":"c","in_library":true,"title":"C"}],
    "edges":[{"a":"a","b":"b","w":0.8}]})");
}

// The parameter is a width and whether the theme is dark. Tests declared with TEST_F share this
// fixture but have no parameter, so they must not call GetParam().
class GraphCanvasPaneTest : public test::ShellServicesTest,
                            public ::testing::WithParamInterface<std::pair<int, bool>> {
 protected:
  // The preferences reply is registered before the session and the controller exist. The
  // controller is built last because it takes both the session and the cache.
  void SetUp() override {
    test::useTestAssets();
    signIn();
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, "{}"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    session->setControllerInputs(*app, *locator);
    graph = std::make_unique<GraphController>(quorvelApi, *app, *session, cache);
  }
  // Goes from the user to the used: the pane refers to the controller and the controller to the
  // session. The theme belongs to the whole application, so it is set back to light for the tests
  // that follow.
  void TearDown() override {
    pane.reset();
    graph->dispose();
    graph.reset();
    session->dispose();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  }

  // Unpacks the request for layoutWithTrig. Declared before the controller, so it is destroyed
  // after it.
  LayoutCache cache{[](const LayoutRequest& request) {
    return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(), request.seed());
  }};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<GraphController> graph;
  std::unique_ptr<GraphCanvasPane> pane;
  // Collects what the pane reports through its pick callback, so a test can also show that nothing
  // was picked.
  std::vector<std::optional<GraphNode>> picks;
};

TEST_P(GraphCanvasPaneTest, LayingOutThenTheGraphWithItsCard) {
  const auto [width, dark] = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  const QString suffix = QStringLiteral("%1_%2").arg(width).arg(dark ? "dark" : "light");
  const Json body = demoGraph();
  // The nodes must be emptied as well as the status changed: a computing graph that still has
  // nodes is drawn, not replaced by the waiting note.
  Json computing = body;
  computing["status"] = "computing";
  computing["nodes"] = Json::array();
  service.on("GET", api("/projects/p1/graph"), FixtureReply::json(200, computing.dump()));
  pane = std::make_unique<GraphCanvasPane>(
      *graph, *locator, QStringLiteral("Thesis"), GraphCanvasPane::Rights{},
      [&](std::optional<GraphNode> node) { picks.push_back(node); }, [](qint64) {});
  pane->resize(width, 700);
  pane->show();
  // Nothing has been loaded yet; a missing graph is treated as computing.
  EXPECT_EQ(pane->stageCase(), "laying-out");
  test::await(graph->load());
  EXPECT_EQ(pane->stageCase(), "laying-out") << "the service still computes";
  test::saveScreen(pane.get(), "graph_pane_computing_" + suffix);

  // Registers the same route again, so the next load gets the finished graph and the pane moves
  // from the note to the canvas.
  service.on("GET", api("/projects/p1/graph"), FixtureReply::json(200, body.dump()));
  test::await(graph->load());
  test::await(graph->layoutSettled());
  ASSERT_EQ(pane->stageCase(), "graph");
  ASSERT_NE(pane->canvas(), nullptr);
  // The picture is taken after the animation, so that it does not catch nodes halfway.
  test::waitUntil([&] { return !pane->canvas()->animating(); });
  test::saveScreen(pane.get(), "graph_pane_" + suffix);

  const QString first = graph->scene().nodes.first().id();
  // Selecting on the controller notifies the pane, which builds the card within the same call;
  // hence no wait before the check.
  graph->pickNode(first);
  ASSERT_NE(pane->nodeCard(), nullptr);
  EXPECT_EQ(pane->nodeCard()->objectName(), "graph-card");
  auto* card = static_cast<GraphNodeCard*>(pane->nodeCard());
  // Both widths in the suite give 292 here; the narrower results come from resizing the stage
  // below.
  EXPECT_EQ(card->box().width(), std::min(292, width - 20));
  EXPECT_EQ(card->box().top(), 10);
  graph->setHover(graph->scene().nodes.last().id());
  test::saveScreen(pane.get(), "graph_pane_card_" + suffix);

  // The card is the stage less 20, from nothing up to 292 wide; moving the
  // selection keeps the same card.
  QWidget* stage = card->parentWidget();
  // Resizing the stage itself goes straight to its resize handler: 200 - 20 = 180, 20 - 20 = 0,
  // and 1400 is capped at 292.
  for (const auto& [stageWidth, expected] : {std::pair{200, 180}, std::pair{20, 0}, std::pair{1400, 292}}) {
    stage->resize(stageWidth, 600);
    EXPECT_EQ(card->box().width(), expected) << stageWidth;
    // QRect::right() is left + width - 1, so a gap of 10 reads as 11. At 200 the box starts at 10,
    // is 180 wide and ends at 189.
    EXPECT_EQ(card->box().right(), stageWidth - 11) << "10 from the right edge";
  }
  pane->resize(width, 700);
  // Another node changes the card's key and its contents, but the widget stays the same.
  graph->pickNode(graph->scene().nodes.at(1).id());
  EXPECT_EQ(pane->nodeCard(), card);
}

// Two widths in two themes; the suffix built from them keeps the saved screens apart.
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
  // A second listener on the same controller, there to show that gestures do not refresh it
  // either.
  GraphDisplayPanel panel(*graph, [](std::optional<GraphNode>) {});
  pane->resize(1000, 700);
  pane->show();
  panel.show();
  ASSERT_EQ(pane->stageCase(), "graph");
  GraphCanvas* canvas = pane->canvas();
  test::waitUntil([&] { return !canvas->animating() && canvas->framesPainted() > 0; });
  // Works out the position anew on each call from the current drawing and viewport, so it stays
  // right after a pan or zoom.
  const auto screenOf = [&](const QString& id) {
    const int i = graph->scene().indexById.value(id);
    return GraphGeometry{QSizeF(canvas->size()), graph->viewport().value()}.toScreen(canvas->drawing().at(i));
  };
  // `button` is the one that caused the event and `buttons` those held down. A move with the left
  // button held is a drag, one with none is a hover.
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  };
  const QString first = graph->scene().nodes.first().id();
  // The first pin of a node is news (the toolbar offers to clear pins); the
  // drags that follow are not.
  graph->pin(first, graph->placed().first().x, graph->placed().first().y);
  test::waitUntil([&] { return !canvas->animating(); });
  // The baselines are read after the first pin, which is allowed to rebuild the pane; what follows
  // must leave them as they are.
  const qint64 drawings = canvas->drawingsBuilt();
  const qint64 scenes = graph->scenesBuilt();
  const qint64 rebuilds = pane->rebuilds();
  const qint64 refreshes = panel.refreshes();
  qint64 frames = canvas->framesPainted();
  // Painting comes later through the event loop, so this waits for it. It then moves the mark
  // forward, so each call demands a frame newer than the last one checked.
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
  // An angle delta of 120 is one notch of an ordinary wheel.
  QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  EXPECT_TRUE(repainted()) << "zoom";
  // Hovering the pinned node, then dragging it.
  const QPointF node = screenOf(first);
  // The node's position was taken after the zoom, so the pointer lands on it.
  mouse(QEvent::MouseMove, node, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(graph->hoverId().value(), first);
  EXPECT_TRUE(repainted()) << "hover";
  mouse(QEvent::MouseButtonPress, node, Qt::LeftButton, Qt::LeftButton);
  // The offsets are from the starting point, not from the previous move: the drag ends 50 right
  // and 30 down.
  mouse(QEvent::MouseMove, node + QPointF(30, 20), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, node + QPointF(50, 30), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, node + QPointF(50, 30), Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(repainted()) << "pin drag";
  EXPECT_NE(screenOf(first), node) << "the pinned node moved";

  // The frames above went up while these four counts stood still, so the gestures repaint the
  // canvas without a rebuild anywhere else.
  EXPECT_EQ(canvas->drawingsBuilt(), drawings) << "no new drawing";
  EXPECT_EQ(graph->scenesBuilt(), scenes) << "no new scene";
  EXPECT_EQ(pane->rebuilds(), rebuilds) << "the pane is not rebuilt";
  EXPECT_EQ(panel.refreshes(), refreshes) << "nor the display panel";
  // Neither the pan nor the drag is taken for a click on a node.
  EXPECT_TRUE(picks.empty());
}

// Recompute, pictures and adds each say how they went; a cancelled save says nothing.
TEST_F(GraphCanvasPaneTest, ActionsSayHowTheyWent) {
  // Three library papers are enough for a drawn graph; the fourth node is a suggestion for the add
  // at the end. The non-ASCII title is for the check of the SVG's encoding.
  service.on("GET", api("/projects/p1/graph"),
             FixtureReply::json(200, R"({"status":"ready","add_cost":25,"nodes":[
    {"id":"a","paper_id":1,"in_library":true,"title":"Über Größe"},
    {"id":"b","paper_id":2,"in_library":true,"title":"B"},
    {"id":"c","paper_id":3,"in_library":true,"title":"C"},
    {"id":"w","work_id":"W9","in_library":false,"title":"Suggested one"}],
    "edges":[{"a":"a","b":"b","w":0.8},{"a":"b","b":"c","w":0.6},{"a":"c","b":"w","w":0.5}]})"));
  test::await(graph->load());
  // Switches suggestions on, so that node "w" can be picked later.
  graph->toggleSuggested();
  test::await(graph->layoutSettled());
  pane = std::make_unique<GraphCanvasPane>(
      *graph, *locator, QStringLiteral("Thesis"), GraphCanvasPane::Rights{}, [](std::optional<GraphNode>) {},
      [](qint64) {});
  pane->resize(1000, 700);
  pane->show();
  ASSERT_EQ(pane->stageCase(), "graph");
  const auto lastToast = [&]() -> QString {
    return toasts.toasts().isEmpty() ? QString() : toasts.toasts().last().message;
  };
  const auto toastCount = [&] { return toasts.toasts().size(); };

  // Recompute.
  service.on("POST", api("/projects/p1/graph/recompute"), FixtureReply::json(200, R"({"job_id":3})"));
  DIconButton* refresh = nullptr;
  // Finds the button by its accessible name, since the pane offers no accessor for it.
  for (auto* button : pane->findChildren<DIconButton*>())
    if (button->accessibleFallbackName() == "Refresh graph data") refresh = button;
  ASSERT_NE(refresh, nullptr);
  QTest::mouseClick(refresh, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return lastToast() == "Refreshing graph data…"; }));
  // Replaced after the first toast, so the first click has had its success and the second one
  // meets the refusal.
  service.on("POST", api("/projects/p1/graph/recompute"),
             FixtureReply::json(403, R"({"error":{"message":"No right to do that."}})"));
  // The spinner stands in for the button until the request ends, and a hidden button could not be
  // clicked.
  test::waitUntil([&] { return !graph->recomputing(); });
  ASSERT_TRUE(refresh->isVisible()) << "the button is back once the request ended";
  QTest::mouseClick(refresh, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return lastToast() == "No right to do that."; }));
  // Marks the message as coming through the error path and not as an ordinary toast.
  EXPECT_TRUE(toasts.toasts().last().danger);

  // Pictures: saved with a toast, or cancelled without one.
  platform.savePath = QStringLiteral("/tmp/thesis-related-work.svg");
  // Calls the export directly, because the menu in front of it would run its own event loop and
  // block the test.
  test::await(pane->exportPicture(true));
  EXPECT_EQ(lastToast(), "Graph exported as SVG");
  EXPECT_TRUE(platform.calls.contains("saveFile:thesis-related-work.svg"));
  const QString svg = QString::fromUtf8(platform.savedBytes);
  EXPECT_TRUE(svg.contains(QStringLiteral("Über Größe"))) << "non-ASCII titles intact";
  EXPECT_TRUE(svg.contains(QStringLiteral("<title id=\"graph-title\">Thesis related work</title>")));
  const auto before = toastCount();
  // Without a path the platform answers as for a cancelled dialog. The picture is still made and
  // offered, as the recorded call below shows.
  platform.savePath.reset();
  test::await(pane->exportPicture(false));
  EXPECT_EQ(toastCount(), before) << "a cancelled save says nothing";
  EXPECT_TRUE(platform.calls.contains("saveFile:thesis-related-work.png"));

  // Adding the suggestion from its card.
  service.on("POST", api("/projects/p1/discover/works/W9/add"),
             FixtureReply::json(200, R"({"paper_id":12})"));
  graph->pickNode(QStringLiteral("w"));
  DButton* add = nullptr;
  // Matched by its beginning because the price is appended; the 25 comes from add_cost in the
  // graph reply.
  for (auto* button : pane->nodeCard()->findChildren<DButton*>())
    if (button->label().startsWith("Add and process")) add = button;
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->label(), "Add and process · 25 CR");
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil(
      [&] { return lastToast() == "Added · processing. It joins the graph once the graph is recomputed."; }));
  // By the time the toast appears the add is no longer in flight.
  EXPECT_FALSE(graph->adding());
}

TEST(GraphCardTexts, NotesAndStatuses) {
  struct Case {
    const char* node;
    const char* note;
  };
  // The cases walk the branches of the note: cited or not, venue with and without a year, and for
  // suggestions no link count, one link and several. In the CTAN case the missing year also drops
  // the comma.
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
    // The expected text is read as UTF-8 because it holds the multiplication sign.
    EXPECT_EQ(graphCardNote(node), QString::fromUtf8(c.note)) << c.node;
  }
  const QuorvelTokens& light = QuorvelTokens::light();
  EXPECT_EQ(graphStatusText("skimmed"), "Skimmed");
  // A status without a text of its own falls back to "Unread"; its colour comes back empty, which
  // leaves the choice to the caller.
  EXPECT_EQ(graphStatusText("archived"), "Unread");
  EXPECT_EQ(graphStatusColour("read", light), QColor(0x2F6B4F));
  EXPECT_EQ(graphStatusColour("suggested", light), QColor(0xA4A2A0));
  EXPECT_FALSE(graphStatusColour("archived", light).has_value()) << "shown as Unread in the tertiary colour";
}

// Zero is the case most easily got wrong: it takes the plural, like three.
TEST(GraphCounts, NounsTakeTheSingularAtOne) {
  EXPECT_EQ(graphCount(1, "paper", "papers"), "1 paper");
  EXPECT_EQ(graphCount(0, "paper", "papers"), "0 papers");
  EXPECT_EQ(graphCount(3, "paper", "papers"), "3 papers");
}

}  // namespace
}  // namespace quorvel
