/*
 * Drives the controller against a fixture service, a real local store and a clock moved by hand.
 * SetUp fills the store with two projects, their papers and annotations, then loads the library,
 * so each test starts with the same offline copy. Replies that stall until release() hold requests
 * open, which lets tests look at a search midway. Tests that start a search without holding its
 * task wait for searching() to turn false.
 */
#include "features/search/search_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "data/store/local_store_faults.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Builds a service answer with a single paper. The hits are inserted as raw JSON, so the caller
// passes a complete array.
std::string hits(qint64 paperId, const char* title, const char* hitsJson) {
  return R"({"results":[{"paper_id":)" + std::to_string(paperId) + R"(,"title":")" + title + R"(","hits":)" +
         hitsJson + "}]}";
}

class SearchControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  SearchControllerTest() : AppStack(service, client, clock) {}

  // The sign-in must be stored before initialize(), and the records before loadCachedLibrary(),
  // which fills the project list that the controller searches.
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    // Two projects, the more recently opened first.
    put("project", "p1", {{"id", "p1"}, {"name", "Thesis"}, {"last_opened_at", "2026-01-03T10:00:00Z"}},
        "p1");
    put("project", "p2", {{"id", "p2"}, {"name", "Side"}, {"last_opened_at", "2026-01-02T10:00:00Z"}}, "p2");
    put("paper", "1", {{"id", 1}, {"project_id", "p1"}, {"title", "Spectral graphs"}}, "p1");
    // Only the author contains "graph", so finding this paper proves that authors are searched.
    put("paper", "2",
        Json::parse(R"({"id":2,"project_id":"p2","title":"Trees","authors":[{"full_name":"Graph Lab"}]})"),
        "p2");
    // The body and the second reply match "graph" but the first reply does not, so this thread
    // gives two results.
    put("annotation", "a1",
        {{"id", "a1"},
         {"paper_id", 1},
         {"project_id", "p1"},
         {"body", "graph cuts here"},
         {"author_name", "Bo"},
         {"visibility", "private"},
         {"replies", {{{"body", "no"}}, {{"body", "A graph again"}, {"author_name", "Cy"}}}}},
        "p1");
    // A mark whose paper is not cached is not searched.
    put("annotation", "a2", {{"id", "a2"}, {"paper_id", 77}, {"project_id", "p1"}, {"body", "graph"}}, "p1");
    test::await(app->loadCachedLibrary());
    ASSERT_EQ(app->library().projects().size(), 2);
    controller = std::make_unique<SearchController>(quorvelApi, *app);
  }

  void TearDown() override {
    // Disposed first, so a stalled search let go by release() has no results to write.
    controller->dispose();
    service.release();
  }

  void put(const QString& kind, const QString& id, Json json, const QString& project) {
    RecordOptions options;
    options.projectId = project;
    test::await(store->upsertRecord(kind, id, std::move(json), options));
  }
  // Cutting the connection is not enough; the app has to check again before online() changes.
  void offline() {
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }
  QStringList labels() const {
    QStringList out;
    for (const SearchResult& result : controller->results()) out << result.label;
    return out;
  }
  std::size_t searches(const char* project) const {
    return service.requestsTo(api("/projects/") + project + "/search").size();
  }

  QuorvelApi quorvelApi{client};
  std::unique_ptr<SearchController> controller;
};

TEST_F(SearchControllerTest, OnlineProjectsAreSearchedByTheServiceAndAFailedOneOffline) {
  // The marks [2,7] cut "a graph b" into "a ", "graph" and " b". The second hit has no marks, so
  // its whole text comes before an empty match.
  service.on("GET", api("/projects/p1/search"),
             FixtureReply::json(200, hits(1, "Spectral graphs",
                                          R"([{"kind":"text","page":4,"snippet":"a graph b","marks":[[2,7]]},
                                              {"kind":"meta","snippet":"Spectral graphs"}])")));
  // The failure sends this project to the store, where its paper matches by author.
  service.on("GET", api("/projects/p2/search"), FixtureReply::json(500, "{}"));
  // Already the default scope, so this returns without a search.
  controller->setScope(SearchScope::all);
  // The spaces are trimmed off before the request, as the q parameter shows.
  test::await(controller->search(" graph "));
  EXPECT_EQ(service.requestsTo(api("/projects/p1/search"))[0].paramValues("q"),
            std::vector<std::string>{"graph"});
  EXPECT_EQ(service.requestsTo(api("/projects/p1/search"))[0].paramValues("scope"),
            std::vector<std::string>{"all"});
  // p1 from the service, p2 (by its author) from the offline copy, then the comments.
  EXPECT_EQ(labels(), QStringList({"FULL TEXT · P. 4", "PAPER · THESIS", "PAPER · SIDE", "COMMENT · BO",
                                   "COMMENT · CY"}));
  const auto& results = controller->results();
  EXPECT_EQ(results[0].snippet, (SearchSnippet{"a ", "graph", " b"}));
  EXPECT_EQ(results[2].paperId, 2);
  EXPECT_EQ(results[2].snippet, (SearchSnippet{"", "Graph", " Lab"}))
      << "the authors, as the title has no match";
  EXPECT_EQ(results[4].annotationId, QString("a1")) << "a reply leads to the comment it answers";
  EXPECT_EQ(controller->resultLine(), "5 RESULTS · ALL PROJECTS");
  EXPECT_FALSE(controller->searching());
}

TEST_F(SearchControllerTest, NoMoreThanFourProjectsAreSearchedAtOnce) {
  // Four more projects make six, enough for one full batch and a second one of two. Their older
  // opening date puts them after p1 and p2.
  for (int i = 3; i <= 6; ++i) {
    const QString id = QString("p%1").arg(i);
    put("project", id, {{"id", id.toStdString()}, {"name", "P"}, {"last_opened_at", "2026-01-01T10:00:00Z"}},
        id);
  }
  // The controller reads the project list from the app, so the new records must be loaded into it
  // first.
  test::await(app->loadCachedLibrary());
  FixtureReply slow = FixtureReply::json(200, R"({"results":[]})");
  // No request can finish until release(), so the count stays at what was started together.
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/projects/*"), slow);
  controller->setScope(SearchScope::titles);
  auto running = controller->search("graph");
  const auto searched = [&] {
    std::size_t count = 0;
    for (const char* p : {"p1", "p2", "p3", "p4", "p5", "p6"}) count += searches(p);
    return count;
  };
  ASSERT_TRUE(test::waitUntil([&] { return searched() == 4; }));
  EXPECT_EQ(searches("p1") + searches("p2"), 2u) << "the first batch is the first four projects";
  service.release();
  // Once the first four are answered, the remaining two are sent, which brings the count to six.
  test::await(std::move(running));
  EXPECT_EQ(searched(), 6u);
  EXPECT_EQ(service.requestsTo(api("/projects/p1/search"))[0].paramValues("scope"),
            std::vector<std::string>{"meta"});
  EXPECT_TRUE(controller->results().isEmpty());
}

TEST_F(SearchControllerTest, OfflineScopesDecideWhatIsSearched) {
  offline();
  struct Case {
    SearchScope scope;
    QStringList labels;
  };
  const Case cases[] = {
      {SearchScope::titles, {"PAPER · THESIS", "PAPER · SIDE"}},
      {SearchScope::comments, {"COMMENT · BO", "COMMENT · CY"}},
      {SearchScope::all, {"PAPER · THESIS", "PAPER · SIDE", "COMMENT · BO", "COMMENT · CY"}},
  };
  for (const Case& c : cases) {
    // In the first round there is no query yet, so this only sets the scope. Later rounds start a
    // search with the previous query, which the awaited one below makes stale.
    controller->setScope(c.scope);
    test::await(controller->search("graph"));
    EXPECT_EQ(labels(), c.labels) << static_cast<int>(c.scope);
  }
  EXPECT_EQ(service.requestsTo(api("/projects/p1/search")).size(), 0u);
}

TEST_F(SearchControllerTest, AFailedOfflineReadEndsTheSearchAndKeepsTheResults) {
  offline();
  controller->setScope(SearchScope::titles);
  test::await(controller->search("graph"));
  ASSERT_EQ(controller->results().size(), 2);
  // Only reading page texts fails from here on, so the scope has to include full text to meet the
  // error.
  test::losePageTexts(*store);
  // The query is still "graph", so the change of scope alone starts the search. Its task is
  // detached, hence the wait below.
  controller->setScope(SearchScope::fullText);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->searching(); }));
  EXPECT_EQ(controller->results().size(), 2) << "the last results stay";
  EXPECT_FALSE(controller->noResults());
}

TEST_F(SearchControllerTest, TypingSearchesOnceForTheLastTextAfterAPause) {
  service.on("GET", api("/projects/p1/search"),
             FixtureReply::json(200, hits(2, "Trees", R"([{"kind":"meta","snippet":"Trees"}])")));
  service.on("GET", api("/projects/p2/search"), FixtureReply::json(200, R"({"results":[]})"));
  controller->queryChanged("tre");
  // True from the first edit, before any request.
  EXPECT_TRUE(controller->searching());
  clock.advance(std::chrono::milliseconds(100));
  controller->queryChanged("trees");
  // The second edit restarted the pause at 100 ms, so this stops at 399 ms, one short of the
  // search.
  clock.advance(std::chrono::milliseconds(299));
  // Gives a timer that fired too early the chance to send its request before the count.
  QCoreApplication::processEvents();
  EXPECT_EQ(searches("p1"), 0u);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test::waitUntil([&] { return !controller->searching(); }));
  const auto sent = service.requestsTo(api("/projects/p1/search"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].paramValues("q"), std::vector<std::string>{"trees"});
  ASSERT_EQ(controller->results().size(), 1);
  EXPECT_EQ(controller->resultLine(), "1 RESULT · ALL PROJECTS");

  // Blank text takes effect at once, without the pause: results are emptied and searching ends.
  controller->queryChanged("   ");
  EXPECT_TRUE(controller->results().isEmpty());
  EXPECT_FALSE(controller->searching());
  EXPECT_FALSE(controller->noResults()) << "no query, so no claim that nothing was found";
  EXPECT_EQ(controller->resultLine(), "0 RESULTS · ALL PROJECTS");
}

TEST_F(SearchControllerTest, AnOlderSearchThatFinishesLastChangesNothing) {
  FixtureReply slow = FixtureReply::json(200, hits(1, "Old", R"([{"kind":"meta","snippet":"old"}])"));
  slow.stallBeforeHeaders = true;
  // The first request gets the stalled reply and the second an immediate one, so the newer search
  // finishes first.
  service.onSequence("GET", api("/projects/p1/search"),
                     {slow, FixtureReply::json(200, hits(1, "New", R"([{"kind":"meta","snippet":"new"}])"))});
  service.on("GET", api("/projects/p2/search"), FixtureReply::json(200, R"({"results":[]})"));
  controller->setScope(SearchScope::titles);
  auto older = controller->search("old");
  // The older request must have reached the service before the newer is sent, or the replies could
  // be swapped.
  ASSERT_TRUE(test::waitUntil([&] { return searches("p1") == 1; }));
  test::await(controller->search("new"));
  ASSERT_EQ(controller->results().size(), 1);
  // Lets the older search finish after the newer one has written its results.
  service.release();
  test::await(std::move(older));
  ASSERT_EQ(controller->results().size(), 1);
  EXPECT_EQ(controller->results()[0].title, "New");
  EXPECT_EQ(controller->query(), "new");

  controller->clear();
  EXPECT_TRUE(controller->results().isEmpty());
  EXPECT_FALSE(controller->hasQuery());
}

TEST_F(SearchControllerTest, RecentSearchesKeepFiveNewestFirst) {
  // Seven entries are stored but loading stops at five, so "e" and 7 are dropped.
  test::await(store->setValue(SearchController::kRecentsKey, R"(["a","graph","b","c","d","e",7])"));
  test::await(controller->loadRecents());
  EXPECT_EQ(controller->recents(), QStringList({"a", "graph", "b", "c", "d"}));
  // Offline, the search needs no replies from the service.
  offline();
  test::await(controller->search(" graph "));
  // Records the trimmed query. It was second in the list, so it moves to the front and the length
  // stays five.
  test::await(controller->recordOpened());
  EXPECT_EQ(controller->recents(), QStringList({"graph", "a", "b", "c", "d"}));
  EXPECT_EQ(test::await(store->value(SearchController::kRecentsKey)),
            QString(R"(["graph","a","b","c","d"])"));

  // One value is valid JSON but no array, the other cannot be parsed; both must replace the
  // earlier list with an empty one.
  for (const char* stored : {R"({"a":1})", "not json"}) {
    test::await(store->setValue(SearchController::kRecentsKey, stored));
    test::await(controller->loadRecents());
    EXPECT_TRUE(controller->recents().isEmpty()) << stored;
  }
}

}  // namespace
}  // namespace quorvel
