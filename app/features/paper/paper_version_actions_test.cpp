/*
 * Runs linking and unlinking against a scripted service, with a real library controller on a
 * signed-in application stack. Each test scripts replies by method and path, awaits the task an
 * action returns, then checks both the requests that reached the service and the paper the library
 * holds. The cases cover success, refusal while offline, and a library destroyed while an unlink
 * still waits for its answer.
 */
#include "features/paper/paper_version_actions.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "features/library/library_controller.h"
#include "models/wire/papers_wire.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class PaperVersionActionsTest : public test::ServiceTest, public test::AppStack {
 protected:
  PaperVersionActionsTest() : AppStack(service, client, clock) {}
  // The objects are built in the order they depend on each other: the session refers to the app,
  // the library to the session. Adopting the grouped paper last gives every test a library that
  // starts from a version count of 2.
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    library->adoptOutside(grouped);
  }
  // Reverse order of SetUp, as the library was built on the session. Both pointers are used
  // without a check, so a test that resets the library has to put another in its place.
  void TearDown() override {
    library->dispose();
    session->dispose();
  }
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  const Paper grouped = Paper::fromJson(Json::parse(R"({"id": 5, "title": "T", "version_count": 2,
      "versions": [{"paper_id": 5}, {"paper_id": 6}]})"));
};

TEST_F(PaperVersionActionsTest, UnlinkingGivesTheServicesPaperToTheLibraryAndLinkingNamesThePrimary) {
  // This reply leaves version_count out; the reply to the read that follows it states 1.
  service.on("DELETE", api("/papers/5/versions"), FixtureReply::json(200, R"({"id": 5, "title": "T"})"));
  service.on("GET", api("/papers/5"),
             FixtureReply::json(200, R"({"id": 5, "title": "T", "version_count": 1})"));
  service.on("POST", api("/projects/p1/papers/versions/link"),
             FixtureReply::json(200, R"({"paper": {"id": 6, "version_count": 2}, "primary_paper_id": 6})"));
  PaperVersionActions actions(quorvelApi, *library);

  const Paper unlinked = test::await(actions.unlink(grouped));
  EXPECT_EQ(unlinked.id(), 5);
  EXPECT_EQ(service.requestsTo(api("/papers/5/versions")).size(), 1U);
  ASSERT_TRUE(library->adoptedPaper());
  EXPECT_EQ(library->adoptedPaper()->versionCount(), 1) << "the library holds the regrouped paper";

  const VersionLink link = test::await(actions.link(5, 6));
  EXPECT_EQ(link.primaryId, 6);
  const auto posted = service.requestsTo(api("/projects/p1/papers/versions/link"));
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(Json::parse(posted.front().body), Json::parse(R"({"paper_ids": [5, 6]})"));
  // The reloads after an unlink are detached and may outlast its task, so the test waits for the
  // last exchange before the fixture goes.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

TEST_F(PaperVersionActionsTest, OfflineBothFailAtOnceQueueNothingAndLeaveThePaper) {
  goOffline();
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  PaperVersionActions actions(quorvelApi, *library);
  // An exception thrown in a coroutine is kept in its task and comes out at the await, so the task
  // may be built outside the try. The result joins message and code with a bar, and is nullopt
  // when nothing was thrown.
  const auto failure = [](auto task) -> std::optional<QString> {
    try {
      (void)test::await(std::move(task));
    } catch (const ApiException& error) {
      return error.message() + u'|' + error.code().value_or(QString());
    }
    return std::nullopt;
  };
  const QString expected = PaperVersionActions::kNeedsConnection + QStringLiteral("|offline_required");
  EXPECT_EQ(failure(actions.unlink(grouped)), expected);
  EXPECT_EQ(failure(actions.link(5, 6)), expected);
  EXPECT_TRUE(service.requestsTo(api("/papers/5/versions")).empty());
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/papers/versions/link")).empty());
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
  EXPECT_EQ(library->adoptedPaper()->versionCount(), 2);
}

TEST_F(PaperVersionActionsTest, AnUnlinkAnsweredAfterTheLibraryWentTouchesNothing) {
  FixtureReply slow = FixtureReply::json(200, R"({"id": 5, "title": "T"})");
  slow.stallBeforeHeaders = true;
  service.on("DELETE", api("/papers/5/versions"), slow);
  PaperVersionActions actions(quorvelApi, *library);
  auto unlinking = actions.unlink(grouped);
  // Once the DELETE has arrived, the unlink is suspended on its answer, so the library really goes
  // in the middle of it.
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/papers/5/versions")).empty(); }));
  // The session closes the project meanwhile.
  library->dispose();
  library.reset();
  service.release();
  EXPECT_EQ(test::await(std::move(unlinking)).id(), 5);
  EXPECT_TRUE(service.requestsTo(api("/papers/5")).empty()) << "no refresh of a gone library";
  EXPECT_TRUE(service.requestsTo(api("/papers")).empty()) << "no reload of a gone list";
  library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
}

}  // namespace
}  // namespace quorvel
