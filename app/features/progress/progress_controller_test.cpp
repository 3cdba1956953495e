/*
 * Runs a ProgressController against a scripted service and checks both the state it exposes and
 * the exact requests it sends. The fixture registers default replies for project p1; a test that
 * needs a failure, a new goal or a stalled answer registers its own reply first and then reads the
 * recorded requests back. Counting the GETs of the progress route shows how often the controller
 * reloaded. A stalled reply holds an operation half done, so that the state in between can be
 * checked before release() lets it finish.
 */
#include "features/progress/progress_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "state/app_host.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Two goals of the same title; goal g1 has milestones m1 (done) and m2.
const char* kProgress = R"({"summary":{"papers_summarized":2},"goals":[
  {"id":"g1","title":"Survey","kind":"milestones","status":"active","due_date":"2026-05-01T00:00:00Z",
   "milestones":[{"id":"m1","title":"Read","completed":true},{"id":"m2","title":"Write","completed":false}]},
  {"id":"g2","title":"Survey","kind":"milestones","status":"completed","milestones":[]}]})";

class ProgressControllerTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    service.on("GET", api("/projects/p1/progress"), FixtureReply::json(200, kProgress));
    service.on("PATCH", api("/projects/p1/goals/*"), FixtureReply::json(200, "{}"));
    service.on("POST", api("/projects/p1/goals/*"), FixtureReply::json(200, "{}"));
  }

  // Counts a request once the service has recorded it, so a load that fails or is still stalled
  // counts too.
  std::size_t loads() const { return service.requestsTo(api("/projects/p1/progress")).size(); }
  Json lastBody(const std::string& method, const std::string& path) const {
    // The loop runs to the end, so the latest matching request wins. With no match the body stays
    // default-constructed and equals none of the expected objects.
    Json body;
    for (const auto& request : service.requests()) {
      if (request.method == method && request.path == api(path)) body = Json::parse(request.body);
    }
    return body;
  }
  const ResearchMilestone& milestone(int goal, int index) const {
    // Needs a finished load, since progress() is dereferenced unchecked. Both numbers are
    // positions in kProgress: milestone(0, 1) is m2 of goal g1. Ask again after a reload instead
    // of keeping the reference.
    return controller.progress()->goals[goal].milestones[index];
  }

  // Declared before the controller because members are built in this order and the controller is
  // given this object.
  QuorvelApi quorvelApi{client};
  ProgressController controller{quorvelApi, "p1"};
};

TEST_F(ProgressControllerTest, LoadsByGroupingAndKeepsTheLastProgressOnFailure) {
  test::await(controller.load());
  ASSERT_TRUE(controller.progress());
  EXPECT_EQ(controller.activeGoals().size(), 1);
  EXPECT_EQ(controller.completedGoals().size(), 1);
  // The count stays at the one GET from load(), so "topic" is the grouping the controller starts
  // with.
  test::await(controller.setGrouping("topic"));
  EXPECT_EQ(loads(), 1u) << "the same grouping does nothing";

  service.on("GET", api("/projects/p1/progress"),
             FixtureReply::json(500, R"({"error":{"message":"Down."}})"));
  // A failed load does not throw out of the await; its message, taken from the reply's error
  // object, is read from error().
  test::await(controller.setGrouping("tag"));
  EXPECT_EQ(service.requestsTo(api("/projects/p1/progress")).back().paramValues("group_by"),
            std::vector<std::string>{"tag"});
  EXPECT_EQ(controller.error(), QString("Down."));
  EXPECT_TRUE(controller.progress()) << "the last progress stays";
  EXPECT_FALSE(controller.loading());
}

TEST_F(ProgressControllerTest, AFirstMilestoneGoesToTheGoalTheServiceJustCreated) {
  // The new goal g0 shares its title with g1 and g2; the reload does not list it yet, so only its
  // id from the answer can find it.
  service.on("POST", api("/projects/p1/goals"),
             FixtureReply::json(200, R"({"id":"g0","title":"Survey","kind":"milestones"})"));
  test::await(controller.load());
  controller.toggleNewGoal();
  // The three-digit year checks that the date is padded to four digits, 0999-01-02. The target of
  // 40 is passed along with the milestones kind and must still go out as null.
  test::await(controller.createGoal(QDate(999, 1, 2), "Collect", true, 40, "Survey"));
  EXPECT_EQ(
      lastBody("POST", "/projects/p1/goals"),
      Json::parse(R"({"title":"Survey","kind":"milestones","target_count":null,"due_date":"0999-01-02"})"));
  const auto onNewGoal = service.requestsTo(api("/projects/p1/goals/g0/milestones"));
  ASSERT_EQ(onNewGoal.size(), 1u);
  EXPECT_EQ(Json::parse(onNewGoal[0].body), Json::parse(R"({"title":"Collect"})"));
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/goals/g2/milestones")).empty());
  // One explicit load() plus the two reloads made by createGoal() gives three.
  EXPECT_EQ(loads(), 3u) << "after the goal and after its milestone";
  EXPECT_FALSE(controller.newGoalOpen());
  EXPECT_FALSE(controller.saving());
}

TEST_F(ProgressControllerTest, AGoalWithoutAFirstMilestoneSendsOneRequestAndReloadsOnce) {
  service.on("POST", api("/projects/p1/goals"), FixtureReply::json(200, R"({"id":"g9"})"));
  // With false the kind is papers_summarized and the target of 12 is sent. The empty milestone
  // title means that no second POST follows.
  test::await(controller.createGoal(std::nullopt, "", false, 12, "Read widely"));
  EXPECT_EQ(
      lastBody("POST", "/projects/p1/goals"),
      Json::parse(R"({"title":"Read widely","kind":"papers_summarized","target_count":12,"due_date":null})"));
  // The test never calls load() itself, so this single GET is the reload after the creation.
  EXPECT_EQ(loads(), 1u);
}

TEST_F(ProgressControllerTest, AFailedGoalCreationKeepsTheFormOpenWithoutAReload) {
  service.on("POST", api("/projects/p1/goals"), FixtureReply::json(422, R"({"error":{"message":"No."}})"));
  controller.toggleNewGoal();
  // Unlike a failed load, a failed creation reaches the caller as an exception, and the form must
  // still be open for another try.
  EXPECT_ANY_THROW(test::await(controller.createGoal(std::nullopt, "x", true, std::nullopt, "T")));
  EXPECT_TRUE(controller.newGoalOpen());
  EXPECT_FALSE(controller.saving());
  EXPECT_EQ(loads(), 0u);
}

TEST_F(ProgressControllerTest, ATitleEditKeepsTheDueDateAndOnlyAClearRemovesIt) {
  test::await(controller.load());
  // Pairs a due date edit with the whole expected body. An absent key leaves the date alone while
  // an explicit null removes it, so comparing complete objects tells keep() from clear().
  struct Case {
    GoalDueEdit due;
    const char* body;
  };
  const Case cases[] = {
      {GoalDueEdit::keep(), R"({"title":"Renamed"})"},
      {GoalDueEdit::clear(), R"({"title":"Renamed","due_date":null})"},
      {GoalDueEdit::on(QDate(2026, 3, 7)), R"({"title":"Renamed","due_date":"2026-03-07"})"},
  };
  for (const Case& c : cases) {
    test::await(controller.updateGoal("g1", "Renamed", std::nullopt, c.due));
    EXPECT_EQ(lastBody("PATCH", "/projects/p1/goals/g1"), Json::parse(c.body));
  }
  // The cases above pass no target and expect no target_count key; a target of 5 adds the key, and
  // keep() still leaves due_date out.
  test::await(controller.updateGoal("g1", "T", 5, GoalDueEdit::keep()));
  EXPECT_EQ(lastBody("PATCH", "/projects/p1/goals/g1"), Json::parse(R"({"title":"T","target_count":5})"));
}

TEST_F(ProgressControllerTest, ARefusedTickSpringsBackAfterTheReload) {
  test::await(controller.load());
  service.on("PATCH", api("/projects/p1/goals/*"), FixtureReply::json(409, "{}"));
  // The reload stalls before its headers, which keeps the toggle unfinished while the checks below
  // run.
  FixtureReply slow = FixtureReply::json(200, kProgress);
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/projects/p1/progress"), slow);
  // Not awaited here: the call has already ticked m2 and begun saving when it returns its task.
  auto tick = controller.toggleMilestone("g1", "m2", true);
  EXPECT_TRUE(milestone(0, 1).completed) << "shown at once";
  EXPECT_TRUE(controller.saving());
  // The first GET was load(); the second shows that the PATCH was refused and the reload has
  // begun.
  ASSERT_TRUE(test::waitUntil([&] { return loads() == 2; }));
  EXPECT_EQ(lastBody("PATCH", "/projects/p1/goals/g1/milestones/m2"), Json::parse(R"({"completed":true})"));

  // While it is saved, another tick does nothing and a rename is refused.
  test::await(controller.toggleMilestone("g1", "m1", false));
  // m1 was loaded as completed, so the ignored request to untick it leaves it true.
  EXPECT_TRUE(milestone(0, 0).completed);
  // The toggle above returned quietly, but a rename during a save must throw, and with this exact
  // text.
  try {
    test::await(controller.renameMilestone("g1", "m1", "x"));
    ADD_FAILURE() << "a second change went through";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(QString::fromStdString(error.what()), ProgressController::kAlreadySaving);
  }

  service.release();
  // The refusal comes out of the task only once the released reload has ended, so the next check
  // already sees m2 as kProgress lists it.
  EXPECT_ANY_THROW(test::await(std::move(tick)));
  EXPECT_FALSE(milestone(0, 1).completed) << "the service's state again";
  EXPECT_FALSE(controller.saving());
}

TEST_F(ProgressControllerTest, TickingAMilestoneThatIsNotLoadedSendsNothing) {
  test::await(controller.load());
  // g7 is no loaded goal, and m9 is no milestone of the loaded g1; each lookup fails at a
  // different level.
  test::await(controller.toggleMilestone("g7", "m1", true));
  test::await(controller.toggleMilestone("g1", "m9", true));
  for (const auto& request : service.requests()) EXPECT_NE(request.method, "PATCH");
}

TEST_F(ProgressControllerTest, MilestoneEditsSendTheirRequestsAndReload) {
  service.on("DELETE", api("/projects/p1/goals/*"), FixtureReply::json(204, ""));
  service.on("PUT", api("/projects/p1/goals/g1/milestones/order"), FixtureReply::json(200, "{}"));
  test::await(controller.addMilestone("g1", "Draft"));
  test::await(controller.renameMilestone("g1", "m1", "Skim"));
  test::await(controller.reorderMilestones("g1", {"m2", "m1"}));
  test::await(controller.deleteMilestone("g1", "m1"));
  test::await(controller.deleteGoal("g1"));
  EXPECT_EQ(lastBody("POST", "/projects/p1/goals/g1/milestones"), Json::parse(R"({"title":"Draft"})"));
  EXPECT_EQ(lastBody("PATCH", "/projects/p1/goals/g1/milestones/m1"), Json::parse(R"({"title":"Skim"})"));
  EXPECT_EQ(lastBody("PUT", "/projects/p1/goals/g1/milestones/order"),
            Json::parse(R"({"milestone_ids":["m2","m1"]})"));
  // The rename and the deletion share this path and requestsTo() does not filter by method, so
  // back() is the deletion only because it was called last.
  EXPECT_EQ(service.requestsTo(api("/projects/p1/goals/g1/milestones/m1")).back().method, "DELETE");
  EXPECT_EQ(service.requestsTo(api("/projects/p1/goals/g1")).back().method, "DELETE");
  // Five edits with no load() beforehand give one reload for each edit.
  EXPECT_EQ(loads(), 5u);
}

TEST_F(ProgressControllerTest, OneSuggestionIsAddedAtATime) {
  FixtureReply slow = FixtureReply::json(200, R"({"paper_id":5,"work_id":"W1","triage":{}})");
  slow.stallBeforeHeaders = true;
  service.on("POST", api("/projects/p1/discover/works/W1/add"), slow);
  auto first = controller.addSuggestion("W1");
  EXPECT_EQ(controller.addingSuggestion(), QString("W1"));
  // Returns an empty result at once while W1 is still stalled, rather than queueing W2.
  EXPECT_EQ(test::await(controller.addSuggestion("W2")), std::nullopt);
  service.release();
  const auto added = test::await(std::move(first));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->paperId(), 5);
  EXPECT_EQ(lastBody("POST", "/projects/p1/discover/works/W1/add"),
            Json::parse(R"({"folder_id":null,"reference_only":false})"));
  EXPECT_EQ(controller.addingSuggestion(), std::nullopt);
  EXPECT_EQ(loads(), 1u);
}

// Keeps the targets passed to open(); the other overrides do nothing or give a fixed answer.
class RecordingHost : public AppHost {
 public:
  void open(const LinkTarget& target) override { opened.append(target); }
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString&, const MessageOptions&) override {}
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    // The co_return makes this a coroutine, so a caller gets a task that ends with no file name.
    co_return std::nullopt;
  }
  QList<LinkTarget> opened;
};

TEST_F(ProgressControllerTest, AThinAreaOpensDiscoverWithItsName) {
  RecordingHost host;
  controller.openThinAreaInDiscover(host, "Graph theory");
  ASSERT_EQ(host.opened.size(), 1);
  EXPECT_EQ(host.opened[0], LinkTarget(ProjectTarget{
                                .projectId = "p1", .area = ProjectArea::discover, .detail = "Graph theory"}));
}

}  // namespace
}  // namespace quorvel
