/*
 * Runs the analytics controller against a scripted local service and checks both what it sends and
 * what it keeps. SetUp registers good replies for the three paths, and a test replaces the ones it
 * wants to change. Replies that are held back until service.release() let a test act while a
 * request is still running. That is how overlapping loads, replaced scopes and disposal are put
 * into a fixed order.
 */
#include "features/overview/analytics_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

std::string analyticsWithYears(const std::string& years) {
  return R"({"summary":{"papers":4},"publication_years":[)" + years + "]}";
}

// Three levels under A, then a second root. C has no children key at all while D has an empty
// list; both must read as leaves.
const char* kTree = R"([{"id":1,"name":"A","children":[{"id":2,"name":"B","children":[{"id":3,"name":"C"}]}]},
                        {"id":4,"name":"D","children":[]}])";
// Gives x, y and "5": the tag key stands in for a missing name, a number becomes text, and the
// empty name and the bare string are skipped.
const char* kCounts = R"({"tags":[{"name":"x"},{"tag":"y"},{"name":""},{"name":5},"z"]})";

class AnalyticsControllerTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    service.on("GET", api("/projects/p1/analytics"),
               FixtureReply::json(200, analyticsWithYears(R"({"year":2020,"count":3})")));
    service.on("GET", api("/projects/p1/folders/tree"), FixtureReply::json(200, kTree));
    service.on("GET", api("/projects/p1/library/counts"), FixtureReply::json(200, kCounts));
    QObject::connect(&controller, &ChangeNotifier::changed, [this] { ++notifications; });
  }

  std::size_t requestsTo(const std::string& path) const { return service.requestsTo(api(path)).size(); }
  // The body is complete, but the service sends nothing, not even headers, until it is released.
  static FixtureReply stalled(std::string body) {
    FixtureReply reply = FixtureReply::json(200, std::move(body));
    reply.stallBeforeHeaders = true;
    return reply;
  }

  // Declared before the controller, which holds a reference to it; members are destroyed in
  // reverse order, so the reference stays valid throughout.
  QuorvelApi quorvelApi{client};
  AnalyticsController controller{quorvelApi, "p1"};
  int notifications = 0;
};

TEST_F(AnalyticsControllerTest, LoadSendsTheThreeRequestsTogetherAndTheOptionsOnlyOnce) {
  // Replaces the reply from SetUp, so the load stays unfinished until the release below.
  service.on("GET", api("/projects/p1/analytics"),
             stalled(analyticsWithYears(R"({"year":2020,"count":3},{"year":2021,"count":12})")));
  // Not awaited here: the load runs up to its requests and hands back a task that is awaited after
  // the release.
  auto loading = controller.load();
  EXPECT_TRUE(controller.loading());
  // The options arrive while the analytics are still held back: the requests run side by side.
  ASSERT_TRUE(test::waitUntil([&] {
    // The requests need the Qt event loop to move on, so it is pumped on each try.
    QCoreApplication::processEvents();
    return service.requestCount() == 3;
  }));
  // Can be awaited although the analytics are still held back, because a load that finds one
  // running returns without waiting for it.
  test::await(controller.load());
  EXPECT_EQ(requestsTo("/projects/p1/analytics"), 1u) << "a load while loading sends nothing";
  service.release();
  test::await(std::move(loading));
  EXPECT_FALSE(controller.loading());
  ASSERT_TRUE(controller.analytics());
  EXPECT_EQ(controller.analytics()->publicationYears.size(), 2);
  EXPECT_EQ(controller.folders().size(), 4);
  EXPECT_EQ(controller.tags(), QStringList({"x", "y", "5"}));

  // The second call passes no folder, which clears folder 2 instead of keeping it beside the tag.
  test::await(controller.setScope(2, std::nullopt));
  test::await(controller.setScope(std::nullopt, QString("x")));
  EXPECT_EQ(requestsTo("/projects/p1/analytics"), 3u) << "two scope changes send two requests";
  EXPECT_EQ(requestsTo("/projects/p1/folders/tree"), 1u);
  EXPECT_EQ(requestsTo("/projects/p1/library/counts"), 1u);
  const auto sent = service.requestsTo(api("/projects/p1/analytics"));
  // Index 0 is the request of the load, so the two scope changes are at 1 and 2.
  EXPECT_EQ(sent[1].paramValues("folder_id"), std::vector<std::string>{"2"});
  EXPECT_TRUE(sent[1].paramValues("tag").empty());
  EXPECT_TRUE(sent[2].paramValues("folder_id").empty());
  EXPECT_EQ(sent[2].paramValues("tag"), std::vector<std::string>{"x"});
}

TEST_F(AnalyticsControllerTest, FlattensTheTreeDepthFirstAndLabelsTheScope) {
  // Only stores the folder. Its label stays "All" until the options arrive, then becomes "C".
  controller.setFolderId(3);
  EXPECT_EQ(controller.folderLabel(), "All") << "no options yet";
  test::await(controller.load());
  EXPECT_EQ(service.requestsTo(api("/projects/p1/analytics"))[0].paramValues("folder_id"),
            std::vector<std::string>{"3"})
      << "a scope set before the first load is used by it";
  const QList<FolderOption> expected{{1, "A", 0}, {2, "B", 1}, {3, "C", 2}, {4, "D", 0}};
  EXPECT_EQ(controller.folders(), expected);
  QStringList shown;
  for (const FolderOption& option : controller.folders()) shown << folderOptionText(option);
  // Two spaces per level: C at depth 2 gets four.
  EXPECT_EQ(shown, QStringList({"A", "  B", "    C", "D"}));
  EXPECT_EQ(controller.folderLabel(), "C");
  test::await(controller.setScope(99, std::nullopt));
  EXPECT_EQ(controller.folderLabel(), "All") << "a folder missing from the options";
}

TEST_F(AnalyticsControllerTest, YearBarsScaleToTheLargestCount) {
  struct Case {
    std::string years;
    qint64 yearMax;
    QList<double> heights;
  };
  const QList<Case> cases{
      {R"({"year":2005,"count":3},{"year":1999,"count":12})", 12, {37.5, 150}},
      {R"({"year":2005,"count":0},{"year":2006,"count":0})", 1, {0, 0}},
      {"", 1, {}},
  };
  EXPECT_EQ(controller.yearMax(), 1) << "no analytics";
  for (const Case& item : cases) {
    service.on("GET", api("/projects/p1/analytics"), FixtureReply::json(200, analyticsWithYears(item.years)));
    // Fetches again even though the scope is unchanged, which lets one controller go through all
    // the cases.
    test::await(controller.setScope(std::nullopt, std::nullopt));
    EXPECT_EQ(controller.yearMax(), item.yearMax) << item.years;
    QList<double> heights;
    for (const auto& bucket : controller.analytics()->publicationYears)
      heights << controller.yearBarHeight(bucket);
    // Exact comparison of doubles works here because 0.25 * 150 and the other results have exact
    // binary values.
    EXPECT_EQ(heights, item.heights) << item.years;
  }
}

TEST_F(AnalyticsControllerTest, AnAnswerForAnOlderScopeIsDropped) {
  // The query is part of the registered path, so each folder gets its own reply and the arrival
  // order of the two requests does not matter.
  service.on("GET", api("/projects/p1/analytics?folder_id=1"),
             stalled(analyticsWithYears(R"({"year":2001,"count":1})")));
  service.on("GET", api("/projects/p1/analytics?folder_id=2"),
             FixtureReply::json(200, analyticsWithYears(R"({"year":2002,"count":2})")));
  auto older = controller.setScope(1, std::nullopt);
  // Finishes while folder 1 is still held back, so the flag must be cleared by this newer request.
  test::await(controller.setScope(2, std::nullopt));
  EXPECT_FALSE(controller.loading());
  service.release();
  // The stale task still has to complete. It ends without storing its year 2001 or touching the
  // loading flag.
  test::await(std::move(older));
  ASSERT_TRUE(controller.analytics());
  ASSERT_EQ(controller.analytics()->publicationYears.size(), 1);
  EXPECT_EQ(controller.analytics()->publicationYears[0].year, 2002) << "the newer scope's answer stays";
  EXPECT_EQ(controller.folderId(), 2);
  EXPECT_FALSE(controller.loading());
}

TEST_F(AnalyticsControllerTest, FailuresKeepWhatWasThere) {
  test::await(controller.load());
  service.on("GET", api("/projects/p1/analytics"),
             FixtureReply::json(500, R"({"error":{"message":"Analytics are down."}})"));
  // The scope moves to folder 4 although its fetch fails; the analytics kept are those of the
  // scope before.
  test::await(controller.setScope(4, std::nullopt));
  EXPECT_EQ(controller.error(), QString("Analytics are down."));
  ASSERT_TRUE(controller.analytics()) << "the previous scope's analytics stay";
  EXPECT_FALSE(controller.loading());

  // Failed options never fail a load; the selects keep what they had.
  service.on("GET", api("/projects/p1/analytics"), FixtureReply::json(200, analyticsWithYears("")));
  service.on("GET", api("/projects/p1/folders/tree"), FixtureReply::json(500, "{}"));
  // Status 200, but tags is an object where a list is expected. This must leave the known tags
  // alone, just as the 500 for the folders does.
  service.on("GET", api("/projects/p1/library/counts"), FixtureReply::json(200, R"({"tags":{"x":1}})"));
  test::await(controller.load());
  // The error of the earlier failure is gone because every fetch resets it before sending.
  EXPECT_FALSE(controller.error());
  EXPECT_EQ(controller.folders().size(), 4);
  EXPECT_EQ(controller.tags(), QStringList({"x", "y", "5"}));
}

TEST_F(AnalyticsControllerTest, NotifiesNobodyAfterDispose) {
  service.on("GET", api("/projects/p1/analytics"), stalled(analyticsWithYears("")));
  auto loading = controller.load();
  // Taken after the load has started, so it already holds the notification that loading began.
  const int before = notifications;
  EXPECT_GT(before, 0);
  // Comes before the release, so the answer arrives at a controller that is already disposed.
  controller.dispose();
  service.release();
  test::await(std::move(loading));
  EXPECT_EQ(notifications, before);
  EXPECT_TRUE(controller.analytics()) << "the answer still lands";
}

}  // namespace
}  // namespace quorvel
