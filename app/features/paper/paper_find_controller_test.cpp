/*
 * Drives the find controller against a fixture service and a clock moved by hand. The tests cover
 * the debounce, the reading of the service's hits, the fallback to the open pages and the dropping
 * of outdated answers. The controller's callbacks read `online` and `pageTexts` at each find, so a
 * test can change them between searches. A find completes in two steps: the clock passes the
 * debounce, then the event loop runs until the searching flag falls.
 */
#include "features/paper/paper_find_controller.h"

#include <gtest/gtest.h>

#include "data/api/library_api.h"
#include "data/service_test_fixture.h"
#include "services/local_error_log.h"

namespace quorvel {
namespace {

using test::FixtureReply;

const char* const kSearchPath = "/projects/p1/search";

class PaperFindControllerTest : public test::ServiceTest {
 protected:
  PaperFindControllerTest()
      : library(client),
        find(
            library, clock, QStringLiteral("p1"), 7, [this] { return online; },
            [this]() -> QCoro::Task<std::optional<QStringList>> {
              // Counted so that a test can show the PDF was not read when the service answered.
              ++pageTextCalls;
              // A copy: co_return of a member moves from it.
              const std::optional<QStringList> texts = pageTexts;
              co_return texts;
            }) {}

  // Disposed while all members still exist, so no timer or find is left to call back into the
  // fixture.
  ~PaperFindControllerTest() override { find.dispose(); }

  // Lets the debounce run out and waits for the find to be stored.
  void finish() {
    clock.advance(PaperFindController::debounce);
    // Moving the clock only starts the find; its result arrives through the event loop and has to
    // be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return !find.searching(); }));
  }

  std::size_t searches() const { return service.requestsTo(api(kSearchPath)).size(); }

  LibraryApi library;
  bool online = true;
  std::optional<QStringList> pageTexts;
  int pageTextCalls = 0;
  // Declared last: it holds a reference to the library and its callbacks read the members above,
  // so it must be built after them and destroyed before them.
  PaperFindController find;
};

TEST_F(PaperFindControllerTest, TypingWithinTheDebounceSendsOneRequestForTheLastText) {
  service.on("GET", api(kSearchPath), FixtureReply::json(200, R"({"results": []})"));
  find.search(QStringLiteral("ne"));
  clock.advance(std::chrono::milliseconds(200));
  find.search(QStringLiteral(" net "));
  // 400 ms have passed in all but only 200 since the last change, so the restarted timer has not
  // fired and nothing has been sent.
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(find.searching());
  EXPECT_EQ(searches(), 0U);
  finish();

  const auto requests = service.requestsTo(api(kSearchPath));
  ASSERT_EQ(requests.size(), 1U);
  const auto param = [&](const std::string& key) { return requests[0].params.find(key)->second; };
  // The spaces typed around the word are trimmed before the request.
  EXPECT_EQ(param("q"), "net");
  EXPECT_EQ(param("scope"), "all");
  EXPECT_EQ(param("paper_id"), "7");
  // No results is an answer, not a failure.
  EXPECT_FALSE(find.failed());
  EXPECT_TRUE(find.hits().isEmpty());
  EXPECT_EQ(pageTextCalls, 0);
}

TEST_F(PaperFindControllerTest, KeepsOnlyTextHitsAndTheServicesCount) {
  // The reply mixes what must be kept and dropped: a figure hit, a second paper, a mark that is
  // not a number and a hit without marks. Three text hits of the first paper remain, while the
  // count stays at the 9 the service gave.
  service.on("GET", api(kSearchPath), FixtureReply::json(200, R"({"results": [
      {"match_count": 9, "hits": [
        {"kind": "text", "page": 3, "section": "Methods", "snippet": "deep nets", "marks": [[0, 4], ["x"]]},
        {"kind": "figure", "page": 4, "snippet": "Figure 2"},
        {"kind": "text", "page": 5, "snippet": "nets again", "marks": [[0, 4]]},
        {"kind": "text", "page": 3, "snippet": "more nets"}]},
      {"match_count": 1, "hits": [{"kind": "text", "page": 1, "snippet": "other paper"}]}]})"));
  find.search(QStringLiteral("nets"));
  finish();

  ASSERT_EQ(find.hits().size(), 3);
  EXPECT_EQ(find.occurrences(), 9);
  // The mark holding "x" becomes an empty list but keeps its place beside the valid one.
  EXPECT_EQ(find.hits()[0],
            (PaperFindHit{3, QStringLiteral("Methods"), QStringLiteral("deep nets"), {{0, 4}, {}}}));
  EXPECT_EQ(find.hits()[2].marks, QList<QList<qint64>>{});
  EXPECT_EQ(find.pages(), (QList<qint64>{3, 5}));

  // Stepping wraps at both ends; a page without a hit changes nothing.
  find.move(-1);
  EXPECT_EQ(find.index(), 2);
  find.move(1);
  EXPECT_EQ(find.index(), 0);
  find.showPage(5);
  EXPECT_EQ(find.index(), 1);
  int notices = 0;
  // Connected only now, so the earlier steps are not counted and the page without a hit must leave
  // the count at 0.
  QObject::connect(&find, &ChangeNotifier::changed, [&] { ++notices; });
  find.showPage(12);
  EXPECT_EQ(find.index(), 1);
  EXPECT_EQ(notices, 0);
}

TEST_F(PaperFindControllerTest, OfflineSearchesTheOpenPagesAndLogsNothingWhileTyping) {
  online = false;
  pageTexts = QStringList{QStringLiteral("Deep learning works."), QStringLiteral("learning, deep down")};
  const QStringList logBefore = LocalErrorLog::instance().lines();
  // Each step is left to finish, so every partial phrase really runs as a find of its own. The
  // last one matches only the first page, since the second has the words in the other order.
  for (const char* text : {"\"d", "\"deep", "\"deep learning\""}) {
    find.search(QString::fromLatin1(text));
    finish();
  }
  EXPECT_EQ(searches(), 0U);
  ASSERT_EQ(find.hits().size(), 1);
  EXPECT_EQ(find.hits()[0].page, 1);
  // The term is given as the page writes it, with its capital, not as it was typed.
  EXPECT_EQ(find.hits()[0].terms(), QStringList{QStringLiteral("Deep learning")});
  EXPECT_FALSE(find.failed());
  EXPECT_EQ(LocalErrorLog::instance().lines(), logBefore);

  // Without an open PDF there is nothing to search.
  pageTexts.reset();
  find.search(QStringLiteral("deep"));
  finish();
  EXPECT_TRUE(find.failed());
  EXPECT_TRUE(find.hits().isEmpty());
}

TEST_F(PaperFindControllerTest, AFailedRequestIsLoggedAndTheOpenPagesAnswer) {
  service.on("GET", api(kSearchPath), FixtureReply::json(500, R"({"error": {"code": "internal"}})"));
  pageTexts = QStringList{QStringLiteral("nothing"), QStringLiteral("net and net")};
  // The log is a ring: once full, a new line drops the oldest, so compare
  // the lines rather than their count.
  const QStringList logged = LocalErrorLog::instance().lines();
  find.search(QStringLiteral("net"));
  finish();
  EXPECT_NE(LocalErrorLog::instance().lines(), logged);
  ASSERT_EQ(find.hits().size(), 1);
  EXPECT_EQ(find.hits()[0].page, 2);
  // Both occurrences are on one page, which gives one hit but a count of 2.
  EXPECT_EQ(find.occurrences(), 2);
  EXPECT_FALSE(find.failed());
}

TEST_F(PaperFindControllerTest, ASlowAnswerToAnOlderTextIsDropped) {
  FixtureReply slow = FixtureReply::json(200, R"({"results": [{"match_count": 1, "hits": [
      {"kind": "text", "page": 1, "snippet": "old"}]}]})");
  // Holds back the first answer so that the later find can overtake it.
  slow.stallBeforeHeaders = true;
  service.on("GET", api(kSearchPath), slow);
  find.search(QStringLiteral("old"));
  clock.advance(PaperFindController::debounce);
  // The old request must have reached the service before the reply is replaced, or it would get
  // the new one.
  ASSERT_TRUE(test::waitUntil([&] { return searches() == 1; }));

  service.on("GET", api(kSearchPath), FixtureReply::json(200, R"({"results": [{"match_count": 2, "hits": [
      {"kind": "text", "page": 4, "snippet": "new"}]}]})"));
  find.search(QStringLiteral("new"));
  finish();
  EXPECT_EQ(find.occurrences(), 2);

  service.release();
  // Waits until the late answer has been received and its events handled; checked any sooner, the
  // test could pass before the old result had a chance to be stored.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(find.occurrences(), 2);
  ASSERT_EQ(find.hits().size(), 1);
  EXPECT_EQ(find.hits()[0].snippet, QStringLiteral("new"));
}

TEST_F(PaperFindControllerTest, SpacesOnlyClearWithoutARequest) {
  // Offline and without pages the find fails, which leaves a failure for the spaces to clear.
  online = false;
  find.search(QStringLiteral("deep"));
  finish();
  ASSERT_TRUE(find.failed());
  find.search(QStringLiteral("   "));
  // Holds without moving the clock: clearing takes effect at once and leaves no timer behind.
  EXPECT_FALSE(find.searching());
  EXPECT_FALSE(find.failed());
  EXPECT_TRUE(find.hits().isEmpty());
  EXPECT_EQ(clock.activeTimers(), 0);
}

}  // namespace
}  // namespace quorvel
