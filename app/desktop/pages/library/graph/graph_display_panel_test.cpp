/*
 * Drives the graph's display panel together with a GraphController fed by canned replies. Clicks
 * and drags on the panel must reach the controller and the stored view, and changes made on the
 * controller must show in the panel. The fixture builds the session and the controller; a test
 * then usually calls load() with a body from graphOf() and open() to show the panel. The text,
 * swatch and ranking helpers are checked without a widget. A parameterised suite at the end grabs
 * the panel at two widths in both themes.
 */
#include "desktop/pages/library/graph/graph_display_panel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QTest>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_controls.h"
#include "features/graph/graph_controller.h"
#include "state/project_session.h"
#include "test_support.h"

namespace quorvel {
namespace {

// `count` nodes; the citations grow with the index unless `equal`, every
// third node a suggestion; each node linked to the next.
Json graphOf(int count, bool equal = false, bool clusters = true) {
  Json nodes = Json::array();
  Json edges = Json::array();
  for (int i = 0; i < count; ++i) {
    // Indexes 2, 5, 8 and so on are suggestions, so six nodes give four library papers and two
    // suggestions. The counts expected in the tests below rest on this.
    const bool library = i % 3 != 2;
    Json node = {{"id", "n" + std::to_string(i)},
                 {"in_library", library},
                 {"title", "Paper number " + std::to_string(i)},
                 {"short", "P" + std::to_string(i)},
                 {"cited_by", equal ? 50 : (i + 1) * 100},
                 {"cluster", i % 2},
                 {"status", library ? "read" : "suggested"}};
    if (library) node["paper_id"] = i + 1;
    if (!library) node["work_id"] = "W" + std::to_string(i);
    nodes.push_back(node);
    // The links form a chain, so n nodes have n - 1 links, all of weight 0.6. The similarity test
    // relies on that one weight to have every link pass or fail together.
    if (i > 0)
      edges.push_back({{"a", "n" + std::to_string(i - 1)}, {"b", "n" + std::to_string(i)}, {"w", 0.6}});
  }
  Json body = {{"status", "ready"}, {"nodes", nodes}, {"edges", edges}};
  body["clusters"] =
      clusters ? Json::parse(R"([{"id":0,"name":"Methods"},{"id":1,"name":"Theory"}])") : Json::array();
  return body;
}

// Owns the objects under test on top of the signed-in services of the base fixture. The panel
// holds on to the controller, and the controller to the session and the cache, so they are built
// in that order and taken down in reverse.
class GraphDisplayPanelTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    signIn();
    // Both preference routes get their replies before the session and the controller exist, so a
    // request from either finds an answer.
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, "{}"));
    service.on("PATCH", api("/me/preferences"), FixtureReply::json(200, "{}"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    graph = std::make_unique<GraphController>(quorvelApi, *app, *session, cache);
  }
  void TearDown() override {
    // The panel goes first because it was built on a reference to the graph, and the graph is
    // disposed before the session it was given. The light theme is put back because the theme is
    // application-wide and the screen tests switch it to dark, which would leak into later tests.
    panel.reset();
    graph->dispose();
    graph.reset();
    session->dispose();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  }

  // With `suggestions`, the suggested papers are drawn too.
  void load(const Json& body, bool suggestions = true) {
    // The reply must be registered before load() asks for it. The toggle runs only when the
    // current setting differs from the wanted one, so a second load() in the same test does not
    // flip it back.
    service.on("GET", api("/projects/p1/graph"), FixtureReply::json(200, body.dump()));
    test::await(graph->load());
    if (graph->suggested() != suggestions) graph->toggleSuggested();
  }
  void open(int width = 320, int height = 900) {
    // The callback only records the picked node and selects nothing, so a test that needs a
    // selection calls pickNode() itself.
    panel = std::make_unique<GraphDisplayPanel>(
        *graph, [this](std::optional<GraphNode> node) { picks.push_back(std::move(node)); });
    panel->resize(width, height);
    panel->show();
    test::waitUntil([&] { return panel->isVisible(); });
  }
  // Reads the saved view under the id of the project that SetUp opened; the result is empty as
  // long as nothing has been stored.
  std::optional<QString> stored() {
    auto value = test::await(store->value(QStringLiteral("graph_view:p1")));
    return value;
  }

  // Computes each layout in the calling code from the request's own data and seed.
  LayoutCache cache{[](const LayoutRequest& request) {
    return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(), request.seed());
  }};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<GraphController> graph;
  std::unique_ptr<GraphDisplayPanel> panel;
  std::vector<std::optional<GraphNode>> picks;
};

TEST(GraphDisplayTexts, SummariesRanksAndSteps) {
  EXPECT_EQ(graphRankText(1), "01");
  EXPECT_EQ(graphRankText(9), "09");
  EXPECT_EQ(graphRankText(10), "10");
  EXPECT_EQ(graphRankText(100), "100");
  // Values go to the nearest multiple of 0.05: 1.23 is 24.6 steps, rounds to 25 and gives 1.25,
  // while 0.47 is 9.4 steps and gives 0.45. The comparison allows for the last bits, which a
  // multiple of 0.05 can miss in binary.
  const std::pair<double, double> steps[] = {{1.23, 1.25}, {0.47, 0.45}, {0.7, 0.7}, {1.4, 1.4}, {0.89, 0.9}};
  for (const auto& [value, step] : steps) EXPECT_DOUBLE_EQ(graphSpread(value), step) << value;
  EXPECT_EQ(graphSwatches(ColorMode::cluster, QuorvelTokens::light()).size(), 4);
  EXPECT_EQ(graphSwatches(ColorMode::year, QuorvelTokens::light()).first(), QColor(0xA4A2A0));
  EXPECT_EQ(graphSwatches(ColorMode::library, QuorvelTokens::light()),
            (QList<QColor>{QColor(0x0079A2), QColor(0xD8D7D6)}));
}

TEST_F(GraphDisplayPanelTest, SummaryNamesTheSizeColourAndLayout) {
  // No graph is loaded here: the summary depends on the three settings alone, and the first line
  // states their defaults.
  EXPECT_EQ(graphSummary(*graph), "size times cited · colour research cluster · force layout");
  graph->setSize(SizeKey::degree);
  graph->setColor(ColorMode::year);
  graph->setLayout(LayoutMode::timeline);
  EXPECT_EQ(graphSummary(*graph), "size links · colour year published · timeline layout");
  graph->setSize(SizeKey::draft);
  graph->setColor(ColorMode::library);
  graph->setLayout(LayoutMode::rings);
  EXPECT_EQ(graphSummary(*graph), "size draft citations · colour in library or not · relevance layout");
}

TEST_F(GraphDisplayPanelTest, AnEmptyGraphShowsItsSettingsAndNothingDrawn) {
  load(graphOf(0, false, false));
  open();
  EXPECT_TRUE(panel->showsNothingDrawn());
  EXPECT_TRUE(panel->sizeRow(SizeKey::citations)->selected());
  EXPECT_TRUE(panel->colourRow(ColorMode::cluster)->selected());
  EXPECT_TRUE(panel->layoutTile(LayoutMode::force)->selected());
  // With no nodes and no links the readouts still show the default settings, a spread of 1 and a
  // threshold of 30%.
  EXPECT_EQ(panel->spreadReadout(), "1.00×");
  EXPECT_EQ(panel->similarityReadout(), "30%");
  EXPECT_EQ(panel->linksLine(), "0 OF 0 LINKS DRAWN");
  // Every mode but "in library" ends in the hollow suggestion row, here 0.
  for (const ColorMode mode : {ColorMode::cluster, ColorMode::year, ColorMode::status}) {
    graph->setColor(mode);
    // The legend is read anew for each mode, since setting the colour on the controller has to
    // change the rows of a panel that is already open. The assertion guards last(), which must not
    // be called on an empty list.
    ASSERT_FALSE(panel->legend()->rows().isEmpty()) << toString(mode);
    const auto last = panel->legend()->rows().last();
    EXPECT_EQ(last.label, "Suggested, not in library");
    EXPECT_FALSE(last.colour.has_value());
    EXPECT_EQ(last.count, 0) << toString(mode);
  }
  graph->setColor(ColorMode::cluster);
  EXPECT_EQ(panel->legend()->rows().size(), 1) << "no clusters listed, so no cluster rows";
}

TEST_F(GraphDisplayPanelTest, TheLibraryLegendHasItsOwnTwoRows) {
  // Nodes n2 and n5 are the two suggestions of the six, which leaves four in the library.
  load(graphOf(6));
  graph->setColor(ColorMode::library);
  open();
  const auto rows = panel->legend()->rows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].label, "In your library");
  EXPECT_EQ(rows[0].count, 4);
  EXPECT_FALSE(rows[0].faint);
  EXPECT_EQ(rows[1].label, "Suggested");
  EXPECT_TRUE(rows[1].faint);
  EXPECT_EQ(rows[1].count, 2);
}

TEST_F(GraphDisplayPanelTest, ChoicesWriteTheControllerAndAreStored) {
  load(graphOf(6));
  open();
  QTest::mouseClick(panel->sizeRow(SizeKey::degree), Qt::LeftButton);
  EXPECT_EQ(graph->size(), SizeKey::degree);
  EXPECT_TRUE(panel->sizeRow(SizeKey::degree)->selected());
  EXPECT_FALSE(panel->sizeRow(SizeKey::citations)->selected());
  QTest::mouseClick(panel->colourRow(ColorMode::status), Qt::LeftButton);
  EXPECT_EQ(graph->color(), ColorMode::status);
  QTest::mouseClick(panel->layoutTile(LayoutMode::rings), Qt::LeftButton);
  EXPECT_EQ(graph->layout(), LayoutMode::rings);
  // load() left the suggestions on, so one click turns them off.
  QTest::mouseClick(panel->suggestedSwitch(), Qt::LeftButton);
  EXPECT_FALSE(graph->suggested());
  QTest::mouseClick(panel->fadeSwitch(), Qt::LeftButton);
  EXPECT_FALSE(graph->fade());
  // Storing is asynchronous, so the test polls for the fade, the last choice made; a value that
  // has it also has the earlier ones. The fallback of true keeps a missing key from passing as
  // false.
  test::waitUntil([&] {
    const auto value = stored();
    return value && Json::parse(value->toStdString()).value("fade", true) == false;
  });
  const Json saved = Json::parse(stored()->toStdString());
  // Each fallback differs from the expected value, so a key that was never written fails the
  // check.
  EXPECT_EQ(saved.value("size", ""), "degree");
  EXPECT_EQ(saved.value("color", ""), "status");
  EXPECT_EQ(saved.value("suggested", true), false);
  EXPECT_EQ(saved.value("fade", true), false);

  // The rows are radio buttons to assistive technology, the chosen one checked.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(panel->sizeRow(SizeKey::degree));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role(), QAccessible::RadioButton);
  EXPECT_TRUE(row->state().checked);
  EXPECT_EQ(row->text(QAccessible::Name), "Links in this graph");
}

TEST_F(GraphDisplayPanelTest, TheSpreadDragRedrawsAndOnlyTheReleaseStores) {
  load(graphOf(6));
  open();
  DSlider* slider = panel->spreadSlider();
  // Measures where the thumb sits for a value, then returns the slider to the controller's scale
  // so that the drag starts from the real state.
  const auto xOf = [&](double value) {
    // The thumb's position for a value, from the slider's own mapping.
    slider->setValue(value);
    const int x = int(std::lround(slider->thumbX()));
    slider->setValue(graph->scale());
    return x;
  };
  const int start = xOf(1.0);
  // 1.23 is not a step on purpose: the drag has to snap to 1.25.
  const int to = xOf(1.23);
  const int y = slider->height() / 2;
  // Counted before the press. The test asks for the scene itself after the move, and the count
  // must then have grown, which shows that the uncommitted scale already reaches the drawing.
  const qint64 scenes = graph->scenesBuilt();
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(start, y));
  // A move has no button of its own, but it must list the left button as held to count as a drag.
  // sendEvent delivers it at once, so the checks that follow see its effect without waiting.
  QMouseEvent move(QEvent::MouseMove, QPointF(to, y), slider->mapToGlobal(QPointF(to, y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(slider, &move);
  EXPECT_DOUBLE_EQ(graph->scale(), 1.25);
  EXPECT_DOUBLE_EQ(graph->committedScale(), 1.0) << "a drag stores nothing";
  EXPECT_EQ(panel->spreadReadout(), "1.25×");
  (void)graph->scene();
  EXPECT_GT(graph->scenesBuilt(), scenes) << "the drawn radii follow the drag at once";
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(to, y));
  EXPECT_DOUBLE_EQ(graph->committedScale(), 1.25);
  // An exact comparison works because 1.25 has an exact binary form; the fallback of 0 covers a
  // view stored without a scale.
  test::waitUntil([&] {
    const auto value = stored();
    return value && Json::parse(value->toStdString()).value("scale", 0.0) == 1.25;
  });
}

TEST_F(GraphDisplayPanelTest, TheSimilaritySliderStepsByFivePercent) {
  load(graphOf(6));
  open();
  DSlider* slider = panel->similaritySlider();
  // Borrows the slider's own mapping to find the pixel for 0.47, then restores the threshold, so
  // that the click is what changes it. 0.47 is 9.4 steps of 0.05 and snaps to 0.45.
  slider->setValue(0.47);
  const int x = int(std::lround(slider->thumbX()));
  slider->setValue(graph->threshold());
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
  EXPECT_DOUBLE_EQ(graph->threshold(), 0.45);
  EXPECT_EQ(panel->similarityReadout(), "45%");
  // Links of 0.6 stay above 0.45 and go under 0.65.
  EXPECT_EQ(panel->linksLine(), "5 OF 5 LINKS DRAWN");
  // Set on the controller and not through the slider, so the line has to follow changes that come
  // from elsewhere.
  graph->setMinSimilarity(0.65);
  EXPECT_EQ(panel->linksLine(), "0 OF 5 LINKS DRAWN");
}

TEST_F(GraphDisplayPanelTest, RankedBarsShareTheRangeWithAFloor) {
  struct Case {
    const char* name;
    bool equal;
    double first, last;
  };
  // Twelve equal counts leave a range of zero, where a share of the range has no meaning, and each
  // bar is half full. Counts from 100 to 1200 give the top paper 1.0 and the lowest, whose share
  // would be 0, the floor of 0.02.
  for (const Case& c : {Case{"all equal: half full", true, 0.5, 0.5}, Case{"spread out", false, 1.0, 0.02}}) {
    load(graphOf(12, c.equal));
    const QList<GraphRankedEntry> entries = graphRankedEntries(*graph);
    ASSERT_EQ(entries.size(), 12) << c.name;
    EXPECT_DOUBLE_EQ(entries.first().share, c.first) << c.name;
    EXPECT_DOUBLE_EQ(entries.last().share, c.last) << c.name;
  }
  // Largest first.
  load(graphOf(12));
  // Citations grow with the index, so n11 with 1200 leads.
  EXPECT_EQ(graphRankedEntries(*graph).first().node.id(), "n11");
}

TEST_F(GraphDisplayPanelTest, RowsArePaintedAsTheyScrollIntoView) {
  load(graphOf(400));
  open(320, 700);
  GraphRankedList* list = panel->ranked();
  ASSERT_EQ(list->entries().size(), 400);
  QTest::qWait(50);
  // At this height the list may lie wholly below the visible part, where no row is ever made; the
  // second condition ends the wait in that case.
  test::waitUntil([&] { return list->rowsMade() > 0 || list->visibleRegion().isEmpty(); });
  EXPECT_LT(list->rowsMade(), 30) << "only what shows is made";
  QScrollArea* scroll = panel->scrollArea();
  scroll->ensureWidgetVisible(list);
  const QPoint far = list->mapTo(scroll->widget(), list->rowRect(300).topLeft());
  // Aims at the bottom edge of row 300 with no margin, so the whole row comes into view. The
  // scroll position jumps there without painting the rows between, which is why row 100 must stay
  // unmade.
  scroll->ensureVisible(far.x(), far.y() + GraphRankedList::kRowHeight, 0, 0);
  test::waitUntil([&] { return list->rowMade(300); });
  // Leaves room for two screens of rows: the one shown first and the one around row 300.
  EXPECT_LT(list->rowsMade(), 60) << "the rows scrolled past are never made";
  EXPECT_FALSE(list->rowMade(100));
}

TEST_F(GraphDisplayPanelTest, RowsLightWithTheCanvasHoverAndPickTheirNode) {
  // Eight nodes without the suggestions n2 and n5 leave six. Ranked by citations they are n7, n6,
  // n4, n3, n1 and n0, so row 0 is "Paper number 7".
  load(graphOf(8), false);
  open();
  GraphRankedList* list = panel->ranked();
  ASSERT_EQ(list->entries().size(), 6) << "the library papers alone";
  // A full refresh of the panel on each hover would show up in this counter.
  const qint64 refreshes = panel->refreshes();
  EXPECT_FALSE(list->rowLit(2));
  graph->setHover(list->entries()[2].node.id());
  EXPECT_TRUE(list->rowLit(2)) << "a node hovered on the canvas lights its row";
  EXPECT_EQ(panel->refreshes(), refreshes) << "the hover repaints the list alone";
  graph->setHover(std::nullopt);
  EXPECT_FALSE(list->rowLit(2));

  // Pointing at a row hovers its node; leaving clears it.
  const QPoint inRow = list->rowRect(1).center();
  // No button is held, so this is plain pointing and not a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(inRow), list->mapToGlobal(QPointF(inRow)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list, &move);
  EXPECT_EQ(graph->hoverId().value(), list->entries()[1].node.id());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(list, &leave);
  EXPECT_FALSE(graph->hoverId().value().has_value());

  QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
  // The size is asserted before picks[0] is read, and the optional before it is dereferenced,
  // since a pick may carry no node.
  ASSERT_EQ(picks.size(), 1u);
  ASSERT_TRUE(picks[0]);
  EXPECT_EQ(picks[0]->id(), list->entries()[0].node.id());

  // Each row is a button named by its paper's title, selected with the node.
  graph->pickNode(list->entries()[0].node.id());
  const AccessibleItem first = list->accessibleItem(0);
  EXPECT_EQ(first.role, QAccessible::Button);
  EXPECT_EQ(first.name, "Paper number 7");
  EXPECT_TRUE(first.state.selected);
  EXPECT_FALSE(list->accessibleItem(1).state.selected);
  EXPECT_TRUE(list->rowLit(0)) << "the selected row is lit";
}

TEST_F(GraphDisplayPanelTest, ResetDropsASuggestionsSelectionButKeepsALibraryPaper) {
  load(graphOf(6));
  open();
  // Moves the size, the query and the selection away from their defaults, so each check after the
  // click shows something the reset has undone.
  graph->setSize(SizeKey::recency);
  graph->setQuery(QStringLiteral("number"));
  graph->pickNode(QStringLiteral("n2"));  // a suggestion
  QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
  EXPECT_EQ(graph->size(), SizeKey::citations);
  EXPECT_TRUE(graph->query().isEmpty());
  EXPECT_FALSE(graph->selectedId().has_value());
  EXPECT_TRUE(panel->sizeRow(SizeKey::citations)->selected());

  graph->pickNode(QStringLiteral("n1"));  // a library paper
  QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
  EXPECT_EQ(graph->selectedId(), QString("n1"));
}

// The base is already a test fixture, so only the parameter interface is added; SetUp and TearDown
// stay the same. The pair is the panel's width and whether the theme is dark.
class GraphDisplayPanelScreens : public GraphDisplayPanelTest,
                                 public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(GraphDisplayPanelScreens, Grabs) {
  const auto [width, dark] = GetParam();
  // The theme is set before open(), so the panel is created in it. The height of 1500 is meant to
  // show the controls and the list in one picture.
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  load(graphOf(14));
  graph->pickNode(QStringLiteral("n4"));
  open(width, 1500);
  graph->setHover(QStringLiteral("n9"));
  test::saveScreen(panel.get(), QStringLiteral("graph_panel_%1_%2").arg(width).arg(dark ? "dark" : "light"));

  // The picked and the hovered node light their rows, and no other row is.
  GraphRankedList* list = panel->ranked();
  // Counts the rows that should be lit, not those that are. Without it the loop would also pass if
  // n4 or n9 were missing from the list.
  int lit = 0;
  for (int row = 0; row < list->entries().size(); ++row) {
    const QString id = list->entries()[row].node.id();
    const bool shown = id == QStringLiteral("n4") || id == QStringLiteral("n9");
    EXPECT_EQ(list->rowLit(row), shown) << id.toStdString();
    lit += shown;
  }
  EXPECT_EQ(lit, 2) << "both nodes are listed";
  // Every control fits the panel's width.
  for (QWidget* control :
       {static_cast<QWidget*>(panel->sizeRow(SizeKey::citations)),
        static_cast<QWidget*>(panel->colourRow(ColorMode::cluster)),
        static_cast<QWidget*>(panel->layoutTile(LayoutMode::force)), static_cast<QWidget*>(list)}) {
    // Maps each control into the panel's coordinates, since its own position is relative to its
    // parent.
    const QRect placed(control->mapTo(panel.get(), QPoint(0, 0)), control->size());
    EXPECT_LE(placed.right(), width) << control->metaObject()->className();
    EXPECT_GT(placed.width(), 0) << control->metaObject()->className();
  }
  // The panel is drawn on the surface of the theme in force: it is the
  // colour most of the shot shows.
  const QImage shot = panel->grab().toImage();
  // Sampling every fifth pixel of every seventh row is enough to find the commonest colour. The
  // alpha bits are forced on so that one colour counts under one key.
  QHash<QRgb, int> seen;
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 5) ++seen[shot.pixel(x, y) | 0xFF000000u];
  // Zero is never a key, because every key has its alpha bits set; its count reads as 0 and the
  // first entry replaces it.
  QRgb most = 0;
  for (auto it = seen.cbegin(); it != seen.cend(); ++it)
    if (it.value() > seen.value(most)) most = it.key();
  const QuorvelTokens& tokens = dark ? QuorvelTokens::dark() : QuorvelTokens::light();
  EXPECT_EQ(QColor(most), QColor(tokens.surface.rgb())) << QColor(most).name().toStdString();
}

// The pictures are named after the parameters, for example graph_panel_300_dark, so the four cases
// do not overwrite each other.
INSTANTIATE_TEST_SUITE_P(Widths, GraphDisplayPanelScreens,
                         ::testing::Values(std::pair{300, false}, std::pair{300, true}, std::pair{380, false},
                                           std::pair{380, true}));

}  // namespace
}  // namespace quorvel
