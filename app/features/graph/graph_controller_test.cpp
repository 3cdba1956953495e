/*
 * Runs a real graph controller against scripted service replies and a clock moved by hand, and
 * checks what it loads, draws, stores and sends. The fixture registers replies, builds the
 * controller and counts its change notices; a test then swaps a reply, acts or advances the clock,
 * and waits for the outcome. A reply stays in force until it is replaced, so a new body has to be
 * in place before the step that fetches it. Scene tests compare the counter of built scenes around
 * a call to scene().
 */
#include "features/graph/graph_controller.h"

#include <gtest/gtest.h>

#include "features/library/library_test_fixture.h"
#include "models/discover.h"

namespace quorvel {
namespace {

// Three nodes: two library papers (1 and 2) linked strongly, one suggestion.
Json graphBody(const std::string& status, bool stale = false) {
  // Both edges meet at p2 and weigh more than the default threshold of 0.3. Cluster 1 is used by
  // nodes but has no entry among the named clusters.
  Json body = Json::parse(R"({"nodes":[
    {"id":"p1","paper_id":1,"in_library":true,"title":"Alpha graphs","authors":"Ada","cited_by":4,"cluster":0},
    {"id":"p2","paper_id":2,"in_library":true,"title":"Beta","short":"B","cited_by":2,"cluster":1},
    {"id":"w9","work_id":"W9","in_library":false,"title":"Gamma","venue":"Graphs Venue","cluster":1}],
    "edges":[{"a":"p1","b":"p2","w":0.8},{"a":"p2","b":"w9","w":0.5}],
    "clusters":[{"id":0,"name":"Methods"}]})");
  body["status"] = status;
  if (stale) body["stale"] = true;
  return body;
}

class GraphControllerTest : public LibraryControllerTest {
 protected:
  void SetUp() override {
    LibraryControllerTest::SetUp();
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, "{}"));
    service.on("PATCH", api("/me/preferences"), FixtureReply::json(200, "{}"));
    serveGraph(graphBody("ready"));
    graph = std::make_unique<GraphController>(quorvelApi, *app, *session, cache);
    QObject::connect(graph.get(), &ChangeNotifier::changed, graph.get(), [this] { ++notices; });
  }
  // The controller goes before the base fixture is torn down, because it was built on that
  // fixture's API, app and session objects.
  void TearDown() override {
    graph->dispose();
    graph.reset();
    LibraryControllerTest::TearDown();
  }

  void serveGraph(const Json& body) {
    service.on("GET", api("/projects/p1/graph"), FixtureReply::json(200, body.dump()));
  }
  std::size_t loads() const { return service.requestsTo(api("/projects/p1/graph")).size(); }
  // Handling queued events can start another load, so a single wait for idle is not enough. The
  // test clock is not moved here.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      test::waitUntil([&] { return !graph->loading(); });
      QCoreApplication::processEvents();
    }
  }
  // Moves the clock on; when a load is due, until its answer was taken.
  void pumpFor(int ms, bool loadDue = false) {
    const std::size_t before = loads();
    clock.advance(std::chrono::milliseconds(ms));
    if (loadDue) {
      test::waitUntil([&] { return loads() > before; });
      // A request that was sent is not yet an answer that was taken, so the next change notice is
      // awaited too.
      const int seen = notices;
      test::waitUntil([&] { return notices > seen; });
    }
    settle();
  }

  // The real layout routine runs here, so scenes hold computed points. Members are destroyed in
  // reverse order, so the cache outlives the controller that was given it.
  LayoutCache cache{[](const LayoutRequest& request) {
    return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(), request.seed());
  }};
  std::unique_ptr<GraphController> graph;
  int notices = 0;
};

TEST_F(GraphControllerTest, PollsEveryFiveSecondsOnlyWhileTheServiceComputes) {
  serveGraph(graphBody("computing"));
  test::await(graph->load());
  EXPECT_EQ(loads(), 1u);
  EXPECT_TRUE(graph->polling());
  pumpFor(4999);
  EXPECT_EQ(loads(), 1u) << "not before 5 s";
  // The status is already ready here; the stale flag alone has to keep the polling going.
  serveGraph(graphBody("ready", true));
  pumpFor(1, true);
  EXPECT_EQ(loads(), 2u);
  EXPECT_TRUE(graph->polling()) << "a stale graph counts as computing";
  serveGraph(graphBody("ready"));
  pumpFor(5000, true);
  EXPECT_EQ(loads(), 3u);
  EXPECT_FALSE(graph->polling()) << "a ready graph ends the polling";
  pumpFor(20000);
  EXPECT_EQ(loads(), 3u);

  // A failed poll keeps the graph and ends the polling too.
  serveGraph(graphBody("computing"));
  test::await(graph->load());
  service.on("GET", api("/projects/p1/graph"), FixtureReply::json(500, R"({"error":{"message":"Busy."}})"));
  pumpFor(5000, true);
  EXPECT_EQ(graph->error(), QString("Busy."));
  ASSERT_TRUE(graph->graph());
  // The kept graph still says computing, so it is the failure that ends the polling, not the
  // status.
  EXPECT_EQ(graph->graph()->status(), "computing");
  const std::size_t afterFailure = loads();
  pumpFor(20000);
  EXPECT_EQ(loads(), afterFailure);
}

TEST_F(GraphControllerTest, RecomputeMarksTheGraphStaleAndPollsOnce) {
  test::await(graph->load());
  service.on("POST", api("/projects/p1/graph/recompute"), FixtureReply::json(200, R"({"job_id":3})"));
  test::await(graph->recompute());
  EXPECT_FALSE(graph->recomputing());
  EXPECT_TRUE(graph->graph()->stale());
  EXPECT_TRUE(graph->polling());
  pumpFor(5000, true);
  // One load from the start and one from the poll: recompute() marks the graph in hand as stale
  // and fetches nothing itself.
  EXPECT_EQ(loads(), 2u);
  EXPECT_FALSE(graph->polling()) << "the service reports it ready again";

  service.on("POST", api("/projects/p1/graph/recompute"),
             FixtureReply::json(403, R"({"error":{"message":"No right."}})"));
  // The refusal reaches the awaiting caller as an exception, and the flag has to be cleared on
  // that path as well.
  EXPECT_THROW(test::await(graph->recompute()), std::exception);
  EXPECT_FALSE(graph->recomputing());
}

TEST_F(GraphControllerTest, EventsReloadSilently) {
  service.on("GET", api("/projects/p1/graph"), FixtureReply::json(500, R"({"error":{"message":"Down."}})"));
  test::await(graph->load());
  ASSERT_EQ(graph->error(), QString("Down."));
  serveGraph(graphBody("ready"));
  bool sawLoading = false;
  QObject::connect(graph.get(), &ChangeNotifier::changed, graph.get(),
                   [&] { sawLoading = sawLoading || graph->loading() || !graph->error(); });
  emit session->eventArrived(SseEvent{QStringLiteral("graph"), QStringLiteral("{}")});
  EXPECT_EQ(graph->error(), QString("Down.")) << "the old error stays until the load ends";
  test::waitUntil([&] { return loads() == 2u && !graph->error(); });
  EXPECT_FALSE(graph->loading());
  emit session->eventArrived(SseEvent{QStringLiteral("recovery"), QString()});
  test::waitUntil([&] { return loads() == 3u; });
}

TEST_F(GraphControllerTest, FollowsTheLibraryWithDebounceAndDropsStaleReads) {
  test::await(graph->load());
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperB})));
  test::await(library->load());
  graph->follow(*library);
  test::waitUntil([&] { return graph->paperIds().has_value(); });
  EXPECT_EQ(*graph->paperIds(), (QSet<qint64>{1, 2}));
  const qint64 built = graph->scenesBuilt();
  // The new id set made the scene outdated, and this call builds it again, so the counter moves by
  // one here.
  graph->scene();
  EXPECT_EQ(graph->scenesBuilt(), built + 1);

  // Following the same library again does nothing.
  const std::size_t reads = service.requestsTo(api("/papers")).size();
  graph->follow(*library);
  settle();
  EXPECT_EQ(service.requestsTo(api("/papers")).size(), reads);

  // An unchanged set notifies but keeps the scene (once the background
  // layout, which rebuilds it, has come in).
  graph->scene();
  test::await(graph->layoutSettled());
  settle();
  graph->scene();
  const qint64 kept = graph->scenesBuilt();
  test::await(graph->loadMembers());
  graph->scene();
  EXPECT_EQ(graph->scenesBuilt(), kept);

  // A read that finishes after unfollow changes nothing.
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  // The service now lists paper 1 alone, so a late answer that was taken would turn the set into
  // {1}. unfollow() has to come between the start and the end of the read, or there would be
  // nothing to drop.
  auto late = graph->loadMembers();
  graph->unfollow();
  test::await(std::move(late));
  EXPECT_EQ(*graph->paperIds(), (QSet<qint64>{1, 2})) << "the last known set stays";
}

TEST_F(GraphControllerTest, ListingsFinishingWithin120MsCauseOneRead) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperB})));
  test::await(library->load());
  graph->follow(*library);
  test::waitUntil([&] { return graph->paperIds().has_value(); });
  const auto reads = [&] { return service.requestsTo(api("/papers")).size(); };
  const std::size_t base = reads();

  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  test::await(library->load());
  // The wait is 120 ms from the last listing. At the first check 160 ms have passed since the
  // first listing but 100 ms since the second, so no read is due; 20 ms more complete the second
  // wait.
  clock.advance(std::chrono::milliseconds(60));
  test::await(library->load());
  clock.advance(std::chrono::milliseconds(100));
  settle();
  EXPECT_EQ(reads(), base + 2) << "two listings, no id read yet: the second restarted the wait";
  clock.advance(std::chrono::milliseconds(20));
  test::waitUntil([&] { return graph->paperIds() == QSet<qint64>{1}; });
  EXPECT_EQ(reads(), base + 3) << "one read after both";
}

TEST_F(GraphControllerTest, OnlyTheListedChangesRebuildTheScene) {
  test::await(graph->load());
  graph->scene();
  // The arrival of the background layout rebuilds the scene, so it is taken in before the baseline
  // is read; otherwise it would be counted against the calls below.
  test::await(graph->layoutSettled());
  settle();
  graph->scene();
  const qint64 built = graph->scenesBuilt();
  // These calls change how the built scene is shown. If one of them outdated it, the scene() call
  // at the end would raise the counter.
  graph->setHover(QStringLiteral("p1"));
  graph->panBy({5, 5});
  graph->zoomTo(1.2);
  graph->pin(QStringLiteral("p1"), 100, 100);
  graph->setQuery(QStringLiteral("alpha"));
  graph->selectNode(QStringLiteral("p1"));
  graph->setColor(ColorMode::year);
  graph->setLabels(LabelMode::off);
  graph->toggleFade();
  graph->scene();
  EXPECT_EQ(graph->scenesBuilt(), built);

  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  // The changes run in order on one controller, so a later one starts from what the earlier ones
  // left. With true, setScale() acts as a slider drag, which rebuilds the scene although the
  // committed scale stays.
  const std::vector<Change> rebuilding{
      {"size", [&] { graph->setSize(SizeKey::degree); }},
      {"layout", [&] { graph->setLayout(LayoutMode::rings); }},
      {"threshold", [&] { graph->setMinSimilarity(0.5); }},
      {"suggested", [&] { graph->toggleSuggested(); }},
      {"scale", [&] { graph->setScale(1.2, true); }},
      {"seed", [&] { graph->relayout(); }},
  };
  for (const Change& change : rebuilding) {
    const qint64 before = graph->scenesBuilt();
    change.apply();
    graph->scene();
    EXPECT_EQ(graph->scenesBuilt(), before + 1) << change.name;
  }
}

TEST_F(GraphControllerTest, SelectionPinsSearchNeighboursAndNames) {
  test::await(graph->load());
  graph->toggleSuggested();
  notices = 0;
  graph->pickNode(QStringLiteral("p2"));
  // pickNode() sets the selection and does nothing when repeated, whereas selectNode() further
  // down toggles it.
  graph->pickNode(QStringLiteral("p2"));
  EXPECT_EQ(notices, 1) << "the same pick does not notify";
  // p2 is the b end of one edge and the a end of the other, so both ends must be looked at to find
  // p1 at 0.8 and w9 at 0.5. w9 counts because suggestions were switched on above.
  const auto neighbours = graph->selectedNeighbours();
  ASSERT_EQ(neighbours.size(), 2);
  EXPECT_EQ(neighbours[0].first.id(), "p1");
  EXPECT_DOUBLE_EQ(neighbours[0].second, 0.8);
  graph->selectNode(QStringLiteral("p2"));
  EXPECT_FALSE(graph->selectedId()) << "selecting the selected node clears it";

  graph->setHover(QStringLiteral("p1"));
  graph->selectNode(QStringLiteral("w9"));
  // The outcome depends on the kind of node selected: the suggestion w9 is dropped, while the
  // library paper p1 is kept below.
  graph->escape();
  EXPECT_FALSE(graph->selectedId()) << "a suggestion's selection is cleared";
  EXPECT_FALSE(graph->hoverId().value());
  graph->pickNode(QStringLiteral("p1"));
  graph->escape();
  EXPECT_EQ(graph->selectedId(), QString("p1")) << "a library paper stays selected";

  notices = 0;
  graph->pin(QStringLiteral("p1"), -50, 900);
  // This pin replaces the first and is clamped to the stage: x 800 becomes 710 and y 5 becomes 10.
  // Moving a node that is already pinned raises pinRevision without a general change notice.
  graph->pin(QStringLiteral("p1"), 800, 5);
  EXPECT_EQ(notices, 1) << "the second pin of a node only moves the revision";
  EXPECT_EQ(graph->pinRevision().value(), 2);
  EXPECT_EQ(graph->pins().value("p1"), (LayoutPoint{710, 10}));
  EXPECT_EQ(graph->pointOf("p1"), (LayoutPoint{710, 10}));

  // No value means that no search is in force, while an empty set means a search that found
  // nothing, as with the venue below.
  EXPECT_FALSE(graph->matches()) << "no search in force";
  graph->setQuery(QStringLiteral("   "));
  EXPECT_FALSE(graph->matches()) << "spaces are no search";
  graph->setQuery(QStringLiteral("ADA"));
  EXPECT_EQ(*graph->matches(), QSet<QString>{"p1"}) << "authors are searched";
  graph->setQuery(QStringLiteral("venue"));
  EXPECT_TRUE(graph->matches()->isEmpty()) << "the venue is not";

  EXPECT_EQ(graph->clusterName(0), "Methods");
  // Cluster 2 has no name in the body, so its number counted from one is used: 2 + 1 = 3.
  EXPECT_EQ(graph->clusterName(2), "Cluster 3");
  graph->toggleSuggested();
  EXPECT_TRUE(graph->nodeForPaper(2).has_value());
  EXPECT_FALSE(graph->pointOf("w9")) << "a hidden node has no point";
}

TEST_F(GraphControllerTest, RestoresStoredSettingsWithTypeChecksAndClamping) {
  struct Case {
    const char* name;
    Json stored;
    std::function<void(const GraphController&)> check;
  };
  const std::vector<Case> cases{
      {"names",
       {{"size", "degree"}, {"color", "year"}, {"labels", "off"}, {"layout", "time"}},
       [](const GraphController& g) {
         EXPECT_EQ(g.size(), SizeKey::degree);
         EXPECT_EQ(g.color(), ColorMode::year);
         EXPECT_EQ(g.labels(), LabelMode::off);
         // The stored word for this mode is time; the next case shows that timeline is treated as
         // an unknown name.
         EXPECT_EQ(g.layout(), LayoutMode::timeline);
       }},
      {"unknown names and wrong types",
       {{"size", "huge"}, {"color", 3}, {"layout", "timeline"}},
       [](const GraphController& g) {
         EXPECT_EQ(g.size(), SizeKey::citations);
         EXPECT_EQ(g.color(), ColorMode::cluster);
         EXPECT_EQ(g.layout(), LayoutMode::force);
       }},
      {"scale above",
       {{"scale", 2}, {"threshold", 1}},
       [](const GraphController& g) {
         // 2 is brought down to the upper limit 1.4, for the drawn and the committed scale alike.
         // The whole number 1 is accepted as a threshold and clamped to 0.9.
         EXPECT_DOUBLE_EQ(g.scale(), 1.4);
         EXPECT_DOUBLE_EQ(g.committedScale(), 1.4);
         EXPECT_DOUBLE_EQ(g.threshold(), 0.9);
       }},
      {"scale below",
       {{"scale", 0.1}, {"threshold", 0.0}},
       [](const GraphController& g) {
         EXPECT_DOUBLE_EQ(g.scale(), 0.7);
         EXPECT_DOUBLE_EQ(g.threshold(), 0.2);
       }},
      {"text numbers and non-boolean flags",
       {{"scale", "1.2"}, {"suggested", 1}, {"fade", "false"}},
       [](const GraphController& g) {
         // Nothing is converted: the text 1.2 is not read as a number, 1 is not read as true, and
         // the text false leaves fade on.
         EXPECT_DOUBLE_EQ(g.scale(), 1.0);
         EXPECT_FALSE(g.suggested());
         EXPECT_TRUE(g.fade());
       }},
      {"flags",
       {{"suggested", true}, {"fade", false}},
       [](const GraphController& g) {
         EXPECT_TRUE(g.suggested());
         EXPECT_FALSE(g.fade());
       }},
  };
  for (const Case& c : cases) {
    // The old controller is disposed before the stored settings are replaced. The assignment below
    // builds the new one first and destroys the old one afterwards, so both exist for a moment.
    graph->dispose();
    test::await(store->setValue(QStringLiteral("graph_view:p1"), QString::fromStdString(c.stored.dump())));
    graph = std::make_unique<GraphController>(quorvelApi, *app, *session, cache);
    test::await(graph->restoreSettings());
    c.check(*graph);
    if (::testing::Test::HasFailure()) ADD_FAILURE() << c.name;
  }
}

TEST_F(GraphControllerTest, SavesTheEightKeysAndWritesTheTimelineAsTime) {
  graph->setLayout(LayoutMode::timeline);
  // The dump is compared as text, so the order of the keys counts as well as their values.
  EXPECT_EQ(graph->settingsJson().dump(),
            R"({"size":"citations","color":"cluster","layout":"time","labels":"name","scale":1.0,)"
            R"("threshold":0.3,"suggested":false,"fade":true})");
  test::waitUntil([&] { return test::await(store->value(QStringLiteral("graph_view:p1"))).has_value(); });
  const Json local = Json::parse(test::await(store->value(QStringLiteral("graph_view:p1")))->toStdString());
  EXPECT_EQ(local.value("layout", ""), "time");

  // A drag of the size slider moves drawn sizes only.
  graph->setScale(1.2, true);
  EXPECT_DOUBLE_EQ(graph->committedScale(), 1.0);
  graph->setScale(1.2);
  EXPECT_DOUBLE_EQ(graph->committedScale(), 1.2);
}

TEST_F(GraphControllerTest, FitsZoomsAndPansAboutAFocalPoint) {
  EXPECT_DOUBLE_EQ(graph->fitZoomFor({800, 600}), 1.06);
  EXPECT_DOUBLE_EQ(graph->fitZoomFor({300, 200}), 0.5);
  EXPECT_DOUBLE_EQ(graph->fitZoomFor({0, 600}), 0.8) << "no size keeps the zoom";
  graph->canvasResized({800, 600});
  EXPECT_DOUBLE_EQ(graph->viewport().value().zoom, 1.06);

  // The stage point under the focal point stays under it.
  const auto stageAt = [&](QPointF q) {
    // Inverts the drawing transform, with (400, 300) as the canvas centre and (360, 236) as the
    // stage centre. At zoom 1.06 without an offset, (650, 120) gives about (595.8, 66.2); at zoom
    // 1.5 the offset has to become about (-103.8, 74.7) to give the same point.
    const GraphViewport v = graph->viewport().value();
    return (q - QPointF(400, 300) - v.offset) / v.zoom + QPointF(360, 236);
  };
  const QPointF focal(650, 120);
  const QPointF before = stageAt(focal);
  graph->zoomTo(1.5, focal);
  const QPointF after = stageAt(focal);
  EXPECT_NEAR(before.x(), after.x(), 1e-9);
  EXPECT_NEAR(before.y(), after.y(), 1e-9);

  graph->zoomTo(1.6);
  int changes = 0;
  QObject::connect(&graph->viewport(), &ChangeNotifier::changed, graph.get(), [&] { ++changes; });
  graph->zoomIn();
  EXPECT_EQ(changes, 0) << "zoom in from 1.6 does nothing";
  graph->zoomTo(0.55);
  graph->zoomOut();
  EXPECT_DOUBLE_EQ(graph->viewport().value().zoom, 0.5);
  changes = 0;
  graph->zoomOut();
  // The zoom is at its lower limit 0.5 by now, and a viewport that does not change must not
  // notify.
  graph->zoomBy({10, 10}, 0.5);
  EXPECT_EQ(changes, 0);

  test::await(graph->load());
  graph->centreOn(QStringLiteral("w9"));
  EXPECT_EQ(changes, 0) << "a hidden node is not centred on";
  graph->pin(QStringLiteral("p1"), 100, 200);
  graph->centreOn(QStringLiteral("p1"));
  // The offset is the stage centre less the point, times the zoom: (360 - 100, 236 - 200) is (260,
  // 36), which at 0.5 gives (130, 18).
  EXPECT_EQ(graph->viewport().value().offset, QPointF(260 * 0.5, 36 * 0.5));

  graph->selectNode(QStringLiteral("w9"));
  graph->setQuery(QStringLiteral("x"));
  graph->resetDisplay();
  EXPECT_TRUE(graph->pins().isEmpty());
  EXPECT_FALSE(graph->selectedId());
  EXPECT_TRUE(graph->query().isEmpty());
  EXPECT_EQ(graph->viewport().value(), (GraphViewport{1.06, QPointF()}));
}

TEST_F(GraphControllerTest, AddingASuggestionPostsWithoutAFolder) {
  service.on("POST", api("/projects/p1/discover/works/W9/add"),
             FixtureReply::json(200, R"({"paper_id":12})"));
  test::await(graph->addSuggested(QStringLiteral("W9")));
  EXPECT_FALSE(graph->adding());
  const auto sent = service.requestsTo(api("/projects/p1/discover/works/W9/add"));
  ASSERT_EQ(sent.size(), 1u);
  const Json body = Json::parse(sent.back().body);
  // at() throws on a missing key, so folder_id has to be sent, with null as its value.
  EXPECT_TRUE(body.at("folder_id").is_null());
  EXPECT_EQ(body.at("reference_only"), false);
}

}  // namespace
}  // namespace quorvel
