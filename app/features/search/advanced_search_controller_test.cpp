/*
 * Runs the controller against a fixture service and a clock moved by hand, and checks both the
 * requests sent and the state shown. Most tests start with make(), which performs the opening
 * search, so request counts begin at 1 and the first search a test causes is searches()[1].
 * Replies that stall until release() let a test change or dispose the controller while a search is
 * under way.
 */
#include "features/search/advanced_search_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The first paper has a metadata hit first, a text hit without a page, and five hits where three
// are shown. Its match_count of 6 differs from its five hits, which shows which number is used.
// The second lacks title and count, the third a paper id.
const char* kAnswer = R"({"match_total":7,"facets":{"tags":[{"name":"ml"},{"name":"theory"}]},"results":[
  {"paper_id":1,"title":"Spectral graphs","year":2021,"authors":["Ada","Grace"],"match_count":6,"hits":[
    {"kind":"meta","field":"Title","snippet":"Spectral graphs"},
    {"kind":"text","page":4,"section":"Methods","snippet":"graph cuts"},
    {"kind":"text","snippet":"no page"},
    {"kind":"text","page":9,"snippet":"fourth"},
    {"kind":"text","page":10,"snippet":"fifth"}]},
  {"paper_id":2,"hits":[{"kind":"meta","snippet":"x"}]},
  {"title":"No id","hits":[]}]})";

// Serves the folder tree and the answer above to every test unless the test replaces them. Folder
// 12 has no path, so its label must come from its name.
class AdvancedSearchControllerTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    service.on("GET", api("/projects/p1/folders/tree"),
               FixtureReply::json(200, R"([{"id":10,"name":"Thesis","path":"Thesis","children":[
                                              {"id":11,"name":"Methods","path":"Thesis/Methods"}]},
                                            {"id":12,"name":"Reading"}])"));
    service.on("GET", api("/projects/p1/search"), FixtureReply::json(200, kAnswer));
  }
  // A test may end with a delayed search still pending; disposing cancels it. Disposing twice does
  // no harm, so tests may also do it themselves.
  void TearDown() override {
    if (controller) controller->dispose();
  }
  // open() waits for the search but not for the folder tree, so settle() gives that detached load
  // some turns of the event loop.
  AdvancedSearchController& make(const QString& query) {
    controller = std::make_unique<AdvancedSearchController>(quorvelApi, "p1", query);
    test::await(controller->open());
    settle();
    return *controller;
  }
  // Used before checks that nothing has changed, where there is no condition to wait for. It
  // doesn't move the clock, so a delayed search stays pending.
  void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  std::vector<test::RecordedRequest> searches() const {
    return service.requestsTo(api("/projects/p1/search"));
  }

  // Declared before the controller, which keeps a reference to it and so must be destroyed first.
  QuorvelApi quorvelApi{client};
  std::unique_ptr<AdvancedSearchController> controller;
};

TEST_F(AdvancedSearchControllerTest, OpeningSearchesOnceWithAnEmptyQueryToFillTheTags) {
  make("");
  ASSERT_EQ(searches().size(), 1u);
  EXPECT_EQ(searches()[0].paramValues("q"), std::vector<std::string>{""});
  EXPECT_EQ(searches()[0].paramValues("scope"), std::vector<std::string>{"all"});
  EXPECT_EQ(controller->tagNames(), QStringList({"ml", "theory"}));
  // The answer did bring three papers, yet the empty query takes precedence over them.
  EXPECT_EQ(controller->body(), AdvancedSearchBody::emptyQuery);
  // The folder tree loads apart from the search, so its end is waited for: "Any folder" plus three
  // nodes makes 4.
  ASSERT_TRUE(test::waitUntil([&] { return controller->folderOptions().size() == 4; }));
  QStringList labels;
  for (const auto& folder : controller->folderOptions()) labels << folder.label;
  EXPECT_EQ(labels, QStringList({"Any folder", "Thesis", "Thesis/Methods", "Reading"}))
      << "the service's path, else the name";
}

TEST_F(AdvancedSearchControllerTest, RowsReadTheAnswer) {
  make("graph");
  EXPECT_EQ(controller->header(), "3 papers · 7 matches");
  EXPECT_EQ(controller->body(), AdvancedSearchBody::results);
  const auto& rows = controller->rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].line, "2021 · Ada · Grace · 6 matches");
  ASSERT_EQ(rows[0].hits.size(), 3) << "three of five hits";
  EXPECT_EQ(rows[0].hits[0].label, "Title");
  EXPECT_EQ(rows[0].hits[1].label, "p. 4 · Methods");
  EXPECT_EQ(rows[0].hits[2].label, "p. ? · Full text");
  EXPECT_EQ(rows[1].title, "Untitled paper");
  EXPECT_EQ(rows[1].line, "1 match") << "counted from the hits, singular at 1";

  struct Case {
    const char* name;
    std::optional<AdvancedSearchTarget> target;
    std::optional<AdvancedSearchTarget> expected;
  };
  // The first and second cases share a paper but not a target: the row takes page 4 from its text
  // hit, the metadata hit has no page to give.
  const Case cases[] = {
      {"row with a full-text hit on page 4", controller->targetOf(rows[0]), AdvancedSearchTarget{1, 4}},
      {"metadata hit", controller->targetOf(rows[0], rows[0].hits[0]), AdvancedSearchTarget{1, std::nullopt}},
      {"full-text hit", controller->targetOf(rows[0], rows[0].hits[1]), AdvancedSearchTarget{1, 4}},
      {"full-text hit without a page", controller->targetOf(rows[0], rows[0].hits[2]),
       AdvancedSearchTarget{1, std::nullopt}},
      {"only metadata hits", controller->targetOf(rows[1]), AdvancedSearchTarget{2, std::nullopt}},
      {"no paper id", controller->targetOf(rows[2]), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.target, c.expected) << c.name;
}

TEST_F(AdvancedSearchControllerTest, HeaderCountsAreSingularAtOne) {
  EXPECT_EQ(advancedSearchHeader(1, 1), "1 paper · 1 match");
  EXPECT_EQ(advancedSearchHeader(0, 0), "0 papers · 0 matches");
  EXPECT_EQ(advancedSearchHeader(2, 1), "2 papers · 1 match");
}

TEST_F(AdvancedSearchControllerTest, FiveKeystrokesSendOneSearchAfterTheLastAndAnOlderAnswerIsDropped) {
  make("");
  for (const char* text : {"a", "at", "att", "atte", "atten"}) {
    controller->setQuery(text);
    // Shorter than the 300 ms delay, so each keystroke restarts the wait before it can run out.
    clock.advance(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(controller->loading());
  settle();
  EXPECT_EQ(searches().size(), 1u) << "nothing yet: the last keystroke was 100 ms ago";
  // Together with the 100 ms after the last keystroke this makes exactly 300 ms, when the delayed
  // search is due.
  clock.advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(test::waitUntil([&] { return !controller->loading(); }));
  // The opening search and one for all five keystrokes.
  ASSERT_EQ(searches().size(), 2u);
  EXPECT_EQ(searches()[1].paramValues("q"), std::vector<std::string>{"atten"});

  // A slow answer overtaken by a newer change changes nothing.
  FixtureReply slow =
      FixtureReply::json(200, R"({"match_total":1,"results":[{"paper_id":9,"title":"Old"}]})");
  slow.stallBeforeHeaders = true;
  service.onSequence(
      "GET", api("/projects/p1/search"),
      {slow, FixtureReply::json(200, R"({"match_total":1,"results":[{"paper_id":8,"title":"New"}]})")});
  // Kept unawaited, because its reply stalls until release() and waiting here would never end.
  auto older = controller->search();
  ASSERT_TRUE(test::waitUntil([&] { return searches().size() == 3; }));
  controller->setQuery("attention");
  clock.advance(AdvancedSearchController::typingDelay);
  ASSERT_TRUE(test::waitUntil([&] { return searches().size() == 4; }));
  ASSERT_TRUE(
      test::waitUntil([&] { return !controller->rows().isEmpty() && controller->rows()[0].title == "New"; }));
  // Lets the older answer through only after "New" is shown; without the generation check "Old"
  // would replace it.
  service.release();
  test::await(std::move(older));
  settle();
  EXPECT_EQ(controller->rows()[0].title, "New");
  EXPECT_FALSE(controller->loading());
}

TEST_F(AdvancedSearchControllerTest, FiltersBecomeParametersAndResetKeepsTheQuery) {
  make("graph");
  controller->setYearFrom(" 2019 ");
  controller->setYearTo("soon");
  controller->setSearchIn("text");
  // Comes after a valid scope, so the check for "text" below also shows that an unknown one
  // doesn't reset it.
  controller->setSearchIn("bogus");
  controller->setFolder(11);
  controller->toggleTag("theory");
  controller->toggleTag("ml");
  controller->toggleTag("x");
  // The second toggle takes "x" out again, so it must be missing from the tags sent.
  controller->toggleTag("x");
  clock.advance(AdvancedSearchController::typingDelay);
  // The changes all fall within one delay, so they add a single search to the opening one.
  ASSERT_TRUE(test::waitUntil([&] { return searches().size() == 2 && !controller->loading(); }));
  const test::RecordedRequest sent = searches()[1];
  EXPECT_EQ(sent.paramValues("q"), std::vector<std::string>{"graph"});
  EXPECT_EQ(sent.paramValues("scope"), std::vector<std::string>{"text"});
  EXPECT_EQ(sent.paramValues("folder_id"), std::vector<std::string>{"11"});
  EXPECT_EQ(sent.paramValues("tags"), (std::vector<std::string>{"theory", "ml"})) << "in the order chosen";
  EXPECT_EQ(sent.paramValues("year_from"), std::vector<std::string>{"2019"});
  EXPECT_TRUE(sent.paramValues("year_to").empty()) << "letters are left out";

  controller->resetFilters();
  clock.advance(AdvancedSearchController::typingDelay);
  ASSERT_TRUE(test::waitUntil([&] { return searches().size() == 3 && !controller->loading(); }));
  const test::RecordedRequest reset = searches()[2];
  EXPECT_EQ(reset.paramValues("q"), std::vector<std::string>{"graph"});
  EXPECT_EQ(reset.paramValues("scope"), std::vector<std::string>{"all"});
  // A cleared filter has to be absent from the request, not sent as an empty value.
  for (const char* key : {"folder_id", "tags", "year_from", "year_to"})
    EXPECT_TRUE(reset.paramValues(key).empty()) << key;
}

TEST_F(AdvancedSearchControllerTest, AFailedSearchShowsItsMessageAndKeepsTheLastAnswer) {
  make("graph");
  service.on("GET", api("/projects/p1/search"), FixtureReply::json(500, R"({"detail":"Search is down"})"));
  test::await(controller->search());
  EXPECT_EQ(controller->body(), AdvancedSearchBody::error);
  EXPECT_TRUE(controller->error().has_value());
  // Header and tags still come from the answer before the failure.
  EXPECT_EQ(controller->header(), "3 papers · 7 matches");
  EXPECT_EQ(controller->tagNames(), QStringList({"ml", "theory"}));

  service.on("GET", api("/projects/p1/search"), FixtureReply::json(200, R"({"results":[]})"));
  controller->setQuery("nothing");
  clock.advance(AdvancedSearchController::typingDelay);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->loading(); }));
  // Reached only when the new search has cleared both the error and the old rows, since either
  // would come first in body().
  EXPECT_EQ(controller->body(), AdvancedSearchBody::nothing);

  service.on("GET", api("/projects/p1/folders/tree"), FixtureReply::json(500, "{}"));
  // A second controller, because the folder tree is requested only at open.
  AdvancedSearchController other(quorvelApi, "p1", "x");
  test::await(other.open());
  settle();
  EXPECT_EQ(other.folderOptions().size(), 1) << "a failed folder load leaves only Any folder";
  other.dispose();
}

TEST_F(AdvancedSearchControllerTest, ADisposedSearchChangesNothing) {
  make("graph");
  FixtureReply slow = FixtureReply::json(200, R"({"results":[]})");
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/projects/p1/search"), slow);
  controller->setQuery("late");
  clock.advance(AdvancedSearchController::typingDelay);
  ASSERT_TRUE(test::waitUntil([&] { return searches().size() == 2; }));
  // Leaves two things open at once: the search for "late" waiting for its reply, and this one
  // waiting for its delay.
  controller->setQuery("never");
  controller->dispose();
  // Well past the delay, so a search that was still scheduled would have been sent by now.
  clock.advance(AdvancedSearchController::typingDelay * 2);
  service.release();
  settle();
  EXPECT_EQ(searches().size(), 2u) << "the pending delayed search was cancelled";
  // The late answer has no results, so three rows can only be those of the opening search.
  EXPECT_EQ(controller->rows().size(), 3) << "the late answer was dropped";
}

}  // namespace
}  // namespace quorvel
