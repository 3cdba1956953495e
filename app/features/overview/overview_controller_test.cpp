/*
 * Runs the overview controller against a scripted local service and checks the requests sent and
 * the feed kept afterwards. Item titles serve as the fingerprint of a feed: which titles are
 * present tells which answer was stored. Stalled replies, waits for the request count and
 * service.release() fix the order in which overlapping requests are answered. Changing the
 * scripted feed between two steps shows whether a reload really took place.
 */
#include "features/overview/overview_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/request_failure.h"
#include "data/service_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Two items, one dismissed item, one event and a visit time: every value differs from its default,
// so a feed that was kept can be told from one that was cleared.
const char* kFeed = R"({"attention":[{"kind":"thin_area","key":"k1","title":"Thin"},
                                      {"kind":"overdue_goal","key":"k2","title":"Late"}],
                        "dismissed_count":1,
                        "since_last_visit":{"events":[{"summary":"added a paper"}],
                                            "last_visit_at":"2026-12-16T09:00:00Z"}})";

class OverviewControllerTest : public test::ServiceTest {
 protected:
  void SetUp() override { service.on("GET", feedPath, FixtureReply::json(200, kFeed)); }

  // Holds the whole reply back, headers included, until service.release().
  static FixtureReply stalled(std::string body) {
    FixtureReply reply = FixtureReply::json(200, std::move(body));
    reply.stallBeforeHeaders = true;
    return reply;
  }
  QStringList titles() const {
    QStringList out;
    // An item without a title adds an empty string, so the length still equals the number of
    // items.
    for (const auto& item : controller.attention()) out << item.title().value_or(QString());
    return out;
  }

  const std::string feedPath = api("/projects/p1/overview");
  const std::string dismissals = api("/projects/p1/overview/dismissals");
  // Declared before the controller, which keeps a reference to it and must be destroyed first.
  QuorvelApi quorvelApi{client};
  OverviewController controller{quorvelApi, "p1"};
};

// One controller goes through all the bodies, so each load must also replace what the case before
// left behind: the count of 2 has to fall back to 0 in the next case.
TEST_F(OverviewControllerTest, ReadsTheFeedLeniently) {
  struct Case {
    const char* body;
    QStringList titles;
    qint64 dismissed;
    qsizetype events;
    std::optional<QString> lastVisit;
  };
  // A count of 2.9 is cut to 2, while the string "3" is not read as a number and gives 0. List
  // entries that are not objects are skipped: of 5, an object and "x" one item remains, and of 1
  // and {} one event. A since_last_visit that is a list counts as absent.
  const Case cases[] = {
      {"{}", {}, 0, 0, std::nullopt},
      {"", {}, 0, 0, std::nullopt},
      {R"({"dismissed_count":2.9,"attention":[5,{"title":"Kept"},"x"]})", {"Kept"}, 2, 0, std::nullopt},
      {R"({"dismissed_count":"3","since_last_visit":{"events":[1,{}]}})", {}, 0, 1, std::nullopt},
      {R"({"since_last_visit":{"last_visit_at":"2026-12-01T08:00:00Z"}})",
       {},
       0,
       0,
       QString("2026-12-01T08:00:00Z")},
      {R"({"since_last_visit":[]})", {}, 0, 0, std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.body);
    service.on("GET", feedPath, FixtureReply::json(200, item.body));
    test::await(controller.load());
    EXPECT_FALSE(controller.error()) << "a lenient read is not an error";
    EXPECT_EQ(titles(), item.titles);
    EXPECT_EQ(controller.dismissedCount(), item.dismissed);
    EXPECT_EQ(controller.events().size(), item.events);
    EXPECT_EQ(controller.lastVisitAt(), item.lastVisit);
  }
}

TEST_F(OverviewControllerTest, SendsOnlyTheScopeThatIsSet) {
  struct Case {
    std::optional<qint64> folder;
    std::optional<QString> tag;
    std::string query;
  };
  // The query text only labels failures. The checks use the parameter values, which the test
  // service hands out decoded: "a b", not a%20b.
  const Case cases[] = {{12, std::nullopt, "folder_id=12"},
                        {std::nullopt, QString("review"), "tag=review"},
                        {std::nullopt, std::nullopt, ""},
                        {7, QString("a b"), "folder_id=7&tag=a%20b"}};
  for (const Case& item : cases) {
    test::await(controller.setScope(item.folder, item.tag));
    EXPECT_EQ(controller.folderId(), item.folder);
    EXPECT_EQ(controller.tag(), item.tag);
    const auto last = service.lastRequest();
    EXPECT_EQ(last.path, feedPath);
    // Counting the values tells a parameter that was left out from one that was sent empty.
    EXPECT_EQ(last.paramValues("folder_id").size(), item.folder ? 1u : 0u) << item.query;
    EXPECT_EQ(last.paramValues("tag").size(), item.tag ? 1u : 0u) << item.query;
    if (item.folder) {
      EXPECT_EQ(last.paramValues("folder_id")[0], std::to_string(*item.folder));
    }
    if (item.tag) {
      EXPECT_EQ(last.paramValues("tag")[0], item.tag->toStdString());
    }
  }
}

TEST_F(OverviewControllerTest, AFailedFetchKeepsTheLastFeedUntilOneSucceeds) {
  test::await(controller.load());
  ASSERT_EQ(titles(), QStringList({"Thin", "Late"}));
  // An error status and a successful answer of the wrong shape must both set the error and leave
  // every part of the feed alone. A list in place of the object is a failure, unlike an object
  // with odd fields.
  for (const char* failing : {"500", "not an object"}) {
    SCOPED_TRACE(failing);
    service.on("GET", feedPath,
               std::string(failing) == "500" ? FixtureReply::json(500, R"({"detail":"Down"})")
                                             : FixtureReply::json(200, "[1,2]"));
    test::await(controller.load());
    EXPECT_TRUE(controller.error());
    EXPECT_FALSE(controller.loading());
    EXPECT_EQ(titles(), QStringList({"Thin", "Late"}));
    EXPECT_EQ(controller.dismissedCount(), 1);
    EXPECT_EQ(controller.events().size(), 1);
    EXPECT_EQ(controller.lastVisitAt(), QString("2026-12-16T09:00:00Z"));
  }
  // An empty object is a valid feed, so this time the old items go and the error is reset.
  service.on("GET", feedPath, FixtureReply::json(200, "{}"));
  test::await(controller.load());
  EXPECT_FALSE(controller.error());
  EXPECT_TRUE(titles().isEmpty());
}

TEST_F(OverviewControllerTest, ALoadWhileOneRunsSendsNothing) {
  service.on("GET", feedPath, stalled(kFeed));
  // Runs up to its request before it returns, so the loading flag is already set on the next line.
  auto first = controller.load();
  EXPECT_TRUE(controller.loading());
  auto second = controller.load();
  // Checked before the release, which shows that the second load does not wait for the first.
  EXPECT_TRUE(test::finished(second)) << "the second load completes at once";
  service.release();
  test::await(std::move(first));
  EXPECT_EQ(service.requestsTo(feedPath).size(), 1u);
  EXPECT_FALSE(controller.loading());
}

TEST_F(OverviewControllerTest, AnOlderScopesLateAnswerIsDropped) {
  // Both requests go to the same path and the replies are handed out in order: the first to arrive
  // is stalled, the second answered at once.
  service.onSequence("GET", feedPath,
                     {stalled(R"({"attention":[{"title":"Folder 3"}]})"),
                      FixtureReply::json(200, R"({"attention":[{"title":"Tag x"}]})")});
  auto older = controller.setScope(3, std::nullopt);
  // The folder request has to reach the service before the next one is sent; otherwise the tag
  // request could take the stalled reply and the test would hang.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return service.requestCount() == 1;
  }));
  test::await(controller.setScope(std::nullopt, QString("x")));
  EXPECT_EQ(titles(), QStringList({"Tag x"}));
  // The newer fetch has cleared the flag although the older one is still open.
  EXPECT_FALSE(controller.loading());
  service.release();
  test::await(std::move(older));
  EXPECT_EQ(titles(), QStringList({"Tag x"})) << "the folder's answer came last and is stale";
  EXPECT_FALSE(controller.loading());
}

TEST_F(OverviewControllerTest, DismissAndRestoreReloadFromTheService) {
  test::await(controller.load());
  service.on("POST", dismissals, FixtureReply::json(204, ""));
  service.on("DELETE", dismissals, FixtureReply::json(204, ""));
  // Changed before the dismissal, so the shorter list and the count of 2 can only come from the
  // reload; the controller removes nothing itself.
  service.on("GET", feedPath, FixtureReply::json(200, R"({"attention":[{"key":"k2","title":"Late"}],
                                                        "dismissed_count":2})"));
  test::await(controller.dismiss("k1"));
  const auto posted = service.requestsTo(dismissals);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].method, "POST");
  EXPECT_EQ(posted[0].body, R"({"key":"k1"})");
  // The dismissal is sent as a plain write without an idempotency key.
  EXPECT_FALSE(posted[0].hasHeader("idempotency-key"));
  EXPECT_EQ(titles(), QStringList({"Late"}));
  EXPECT_EQ(controller.dismissedCount(), 2);

  service.on("GET", feedPath, FixtureReply::json(200, kFeed));
  // Uses the same path as the dismissal with another method, so it is the second entry in the list
  // below.
  test::await(controller.restoreAll());
  const auto restored = service.requestsTo(dismissals);
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[1].method, "DELETE");
  EXPECT_TRUE(restored[1].body.empty());
  EXPECT_EQ(titles(), QStringList({"Thin", "Late"}));
  // One fetch each for the load, the dismissal and the restore.
  EXPECT_EQ(service.requestsTo(feedPath).size(), 3u);
}

TEST_F(OverviewControllerTest, AFailedDismissalPassesOnAndChangesNothing) {
  test::await(controller.load());
  service.on("POST", dismissals, FixtureReply::json(503, R"({"detail":"Try later"})"));
  service.on("DELETE", dismissals, FixtureReply::json(500, "{}"));
  // The failure must reach the caller, unlike that of a load, which ends as error text.
  EXPECT_THROW(test::await(controller.dismiss("k1")), RequestFailure);
  EXPECT_THROW(test::await(controller.restoreAll()), RequestFailure);
  EXPECT_EQ(titles(), QStringList({"Thin", "Late"}));
  EXPECT_EQ(controller.dismissedCount(), 1);
  EXPECT_FALSE(controller.error()) << "the page tells the user; the feed is no worse";
  // Only the first load asked for the feed; a reload would make it 2.
  EXPECT_EQ(service.requestsTo(feedPath).size(), 1u) << "no reload after a failure";
}

TEST_F(OverviewControllerTest, ADismissalDuringAFetchStillShowsTheFeedAfterIt) {
  // The fetch that runs already was asked before the dismissal: its answer
  // may still hold the item, so the dismissal's own reload decides.
  service.onSequence("GET", feedPath,
                     {stalled(kFeed), FixtureReply::json(200, R"({"attention":[{"key":"k2","title":"Late"}],
                                                                 "dismissed_count":2})")});
  service.on("POST", dismissals, FixtureReply::json(204, ""));
  auto running = controller.load();
  // Makes sure the running load takes the stalled reply, leaving the shorter feed for the
  // dismissal's reload.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return service.requestCount() == 1;
  }));
  // Completes while the load is still held back: its fetch has the higher generation and stores
  // the list with one item.
  test::await(controller.dismiss("k1"));
  service.release();
  // The old answer with both items arrives last and is dropped, so the dismissed item does not
  // come back.
  test::await(std::move(running));
  EXPECT_EQ(titles(), QStringList({"Late"}));
  EXPECT_EQ(controller.dismissedCount(), 2);
  EXPECT_FALSE(controller.loading());
}

}  // namespace
}  // namespace quorvel
