/*
 * Drives a ProjectsController against scripted service replies and a clock the tests move by hand.
 * Each test queues its replies first, calls the controller, then checks both what it shows and
 * what reached the service or the local store. Together they cover paging by cursor, an expired
 * cursor, the delayed search and what a deletion leaves behind.
 */
#include "features/projects/projects_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Leaving out `next` omits next_cursor, which marks the last page. The counts and the total stay
// at 3 whatever the page: pageJson(2, "c2", "c3") holds the single project p2, named "Page 2".
std::string pageJson(int number, const std::string& cursor, std::optional<std::string> next) {
  return R"({"projects":[{"id":"p)" + std::to_string(number) + R"(","name":"Page )" + std::to_string(number) +
         R"("}],"counts":{"active":3},"total":3,"page":)" + std::to_string(number) + R"(,"cursor":")" +
         cursor + "\"" + (next ? R"(,"next_cursor":")" + *next + "\"" : "") + "}";
}

class ProjectsControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest comes first in the base list, so it is built before AppStack receives these
  // arguments.
  ProjectsControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // The sign-in has to be stored before initialize() runs, and the controller comes last because
    // it keeps a reference to the app.
    storeSignIn();
    test::await(app->initialize());
    projects = std::make_unique<ProjectsController>(quorvelApi, *app, "recent");
  }
  void TearDown() override { projects->dispose(); }

  // The cursor of each page request in the order sent. "-" stands for a request without the
  // parameter, so that it can be told from an empty cursor.
  std::vector<std::string> cursorsSent() const {
    std::vector<std::string> out;
    for (const auto& request : service.requestsTo(api("/projects/page"))) {
      const auto values = request.paramValues("cursor");
      out.push_back(values.empty() ? "-" : values.front());
    }
    return out;
  }

  // Declared before the controller, so it is destroyed after the controller that refers to it.
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectsController> projects;
};

TEST_F(ProjectsControllerTest, PreviousAsksForThePageWithTheCursorItWasFetchedWith) {
  service.onSequence(
      "GET", api("/projects/page"),
      {FixtureReply::json(200, pageJson(1, "", "c2")), FixtureReply::json(200, pageJson(2, "c2", "c3")),
       FixtureReply::json(200, pageJson(3, "c3", std::nullopt)),
       FixtureReply::json(200, pageJson(2, "c2", "c3")), FixtureReply::json(200, pageJson(1, "", "c2"))});
  test::await(projects->load());
  test::await(projects->next());
  test::await(projects->next());
  EXPECT_EQ(projects->pageNumber(), 3);
  EXPECT_FALSE(projects->canNext());
  test::await(projects->previous());
  EXPECT_EQ(projects->pageNumber(), 2);
  test::await(projects->previous());
  EXPECT_EQ(projects->pageNumber(), 1);
  EXPECT_FALSE(projects->canPrevious());
  // The first load sends no cursor at all, while going back to page 1 sends an empty one.
  EXPECT_EQ(cursorsSent(), (std::vector<std::string>{"-", "c2", "c3", "c2", ""}));
  ASSERT_EQ(projects->visible().size(), 1);
  EXPECT_EQ(projects->visible().first().id(), QString("p1"));
}

TEST_F(ProjectsControllerTest, ARefusedCursorMeansTheListExpired) {
  service.onSequence("GET", api("/projects/page"),
                     {FixtureReply::json(200, pageJson(1, "", "c2")),
                      FixtureReply::json(409, R"({"error":{"code":"cursor_expired","message":"Gone"}})")});
  test::await(projects->load());
  test::await(projects->next());
  // The controller's own wording replaces the service's "Gone".
  EXPECT_EQ(projects->error(), ProjectsController::kExpired);
  EXPECT_FALSE(projects->canNext());
  EXPECT_FALSE(projects->canPrevious());
  EXPECT_EQ(projects->pageNumber(), 1) << "the last good page stays";
}

TEST_F(ProjectsControllerTest, TypingFiltersAtOnceAndSearchesAfterTheDelay) {
  service.on("GET", api("/projects/page"), FixtureReply::json(200, pageJson(1, "", std::nullopt)));
  test::await(projects->load());
  projects->setQuery("zzz");
  EXPECT_TRUE(projects->searching());
  // "zzz" does not occur in "Page 1", so the list empties before a second request is made.
  EXPECT_TRUE(projects->visible().isEmpty()) << "the shown page is filtered by the new text";
  EXPECT_EQ(service.requestsTo(api("/projects/page")).size(), 1u);
  clock.advance(ProjectsController::queryDelay);
  // Nothing here awaits the fetch that the timer starts, so the test waits for the searching flag
  // to clear.
  ASSERT_TRUE(test::waitUntil([&] { return !projects->searching(); }));
  const auto requests = service.requestsTo(api("/projects/page"));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests.back().paramValues("search"), std::vector<std::string>{"zzz"});
}

TEST_F(ProjectsControllerTest, SoftDeletingDropsTheCopyButKeepsTheUnsentWrites) {
  service.on("GET", api("/projects/page"), FixtureReply::json(200, pageJson(1, "", std::nullopt)));
  service.on("DELETE", api("/projects/p1"), FixtureReply::json(204, ""));
  // An unsent write and a cached paper, both of project p1: the soft delete must treat them
  // differently.
  QueuedWrite write;
  write.id = "desktop-write-9";
  write.kind = QueuedWrite::kApi;
  write.projectId = "p1";
  write.payload =
      QueuedWrite::apiPayload("PUT", "/papers/5/star", std::nullopt, Json{{"starred", true}}, "Star");
  test::await(store->enqueue(write));
  RecordOptions ofProject;
  ofProject.projectId = "p1";
  test::await(store->upsertRecord("paper", "5", Json{{"id", 5}, {"project_id", "p1"}}, ofProject));
  test::await(projects->deleteProject(Project::fromJson(Json{{"id", "p1"}})));
  EXPECT_EQ(test::await(store->record("paper", "5")), nullptr) << "the offline copy goes";
  EXPECT_EQ(test::await(store->outbox()).size(), 1) << "the project can be restored, its writes wait";
  test::await(projects->deleteProject(Project::fromJson(Json{{"id", "p1"}}), true));
  EXPECT_TRUE(test::await(store->outbox()).isEmpty()) << "deleted for good, nothing is left to send";
}

}  // namespace
}  // namespace quorvel
