/*
 * Drives the search with a clock moved by hand and a scripted service, so the debounce is exact
 * and answers can be made to arrive out of order. One test covers typing, the request's parameters
 * and clearing; the other overlaps a stalled search with a failing newer one.
 */
#include "features/paper/reference_match_search.h"

#include <gtest/gtest.h>

#include "data/api/library_api.h"
#include "data/service_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class ReferenceMatchSearchTest : public test::ServiceTest {
 protected:
  LibraryApi libraryApi{client};
  ReferenceMatchSearch search{libraryApi, clock, QStringLiteral("p1"), 7};

  // Moves the clock 100 ms after each change, less than the 250 ms debounce, so the next change
  // always comes before the wait has run out.
  void type(const char* text) {
    search.schedule(QString::fromUtf8(text));
    clock.advance(std::chrono::milliseconds(100));
  }
  // A failed assertion here leaves only this helper; the calling test goes on to its own checks.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0 && !search.searching(); }));
  }
};

TEST_F(ReferenceMatchSearchTest, TypingQuicklySendsOneSearchForTheWholeTextWithoutThisPaper) {
  service.on("GET", api("/papers"),
             FixtureReply::json(
                 200, R"({"papers": [{"id": 7, "title": "This paper"}, {"id": 9, "title": "Deep"}]})"));
  type("D");
  type("De");
  type("Dee");
  EXPECT_TRUE(service.requestsTo(api("/papers")).empty()) << "still typing";
  clock.advance(ReferenceMatchSearch::debounce);
  settle();
  const auto requests = service.requestsTo(api("/papers"));
  ASSERT_EQ(requests.size(), 1U);
  const auto param = [&](const char* name) {
    const auto found = requests[0].params.find(name);
    return found == requests[0].params.end() ? std::string("<none>") : found->second;
  };
  EXPECT_EQ(param("query"), "Dee");
  EXPECT_EQ(param("page_size"), "8");
  EXPECT_EQ(param("project_id"), "p1");
  ASSERT_EQ(search.results().size(), 1);
  EXPECT_EQ(search.results()[0].id(), 9) << "the paper shown is never its own match";

  // Blanks trim to an empty query, which run handles without suspending, so the cleared list can
  // be checked at once and the request count stays at 1.
  search.schedule(QStringLiteral("   "));
  clock.advance(ReferenceMatchSearch::debounce);
  EXPECT_TRUE(search.results().isEmpty()) << "clearing the field empties the list";
  EXPECT_EQ(service.requestsTo(api("/papers")).size(), 1U);
}

TEST_F(ReferenceMatchSearchTest, AnOlderAnswerIsDroppedAndAFailureKeepsTheResults) {
  service.on("GET", api("/papers"), FixtureReply::json(200, R"({"papers": [{"id": 3, "title": "Kept"}]})"));
  search.schedule(QStringLiteral("kept"));
  clock.advance(ReferenceMatchSearch::debounce);
  settle();
  ASSERT_EQ(search.results().size(), 1);

  FixtureReply held = FixtureReply::json(200, R"({"papers": [{"id": 4, "title": "Stale"}]})");
  held.stallBeforeHeaders = true;
  service.on("GET", api("/papers"), held);
  search.schedule(QStringLiteral("stale"));
  clock.advance(ReferenceMatchSearch::debounce);
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/papers")).size() == 2; }));
  EXPECT_TRUE(search.searching());
  // The second request has already arrived and stays held; this reply is for the third.
  service.on("GET", api("/papers"), FixtureReply::json(500, R"({"error": {"code": "internal"}})"));
  search.schedule(QStringLiteral("newer"));
  clock.advance(ReferenceMatchSearch::debounce);
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/papers")).size() == 3; }));
  // Only the flag is awaited, not settle, because the stalled exchange may still count as under
  // way.
  ASSERT_TRUE(test::waitUntil([&] { return !search.searching(); }));
  // The stale answer is let go only after the newer search has ended, the order in which it could
  // overwrite the list.
  service.release();
  settle();
  ASSERT_EQ(search.results().size(), 1);
  EXPECT_EQ(search.results()[0].id(), 3) << "the stale answer is dropped, the failure keeps what was shown";
}

}  // namespace
}  // namespace quorvel
