/*
 * Tests the methodology labels on their own, then the tag actions against a scripted service with
 * a real session and library controller. The action tests give the library a paper, script the
 * answers, run an action and look at both the library and the requests that were sent. They cover
 * success, a refusal, and a library that goes away while requests are open.
 */
#include "features/paper/paper_tag_actions.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/library/library_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

TEST(PaperMethodologyTest, NamesAndTheLabelsSentFollowTheVocabulary) {
  const std::pair<const char*, const char*> names[] = {{"case study", "Case Study"},
                                                       {"mixed methods", "Mixed Methods"},
                                                       {"survey", "Survey"},
                                                       {"", ""},
                                                       {"meta-analysis", "Meta-Analysis"}};
  for (const auto& [label, shown] : names) EXPECT_EQ(methodologyTitle(label), shown) << label;
  // "Survey" fails on its capital and "novel" is unknown; the other three come back in vocabulary
  // order, not in the order of the draft.
  EXPECT_EQ(methodologyLabelsToSend({"qualitative", "Survey", "benchmark", "survey", "novel"}),
            (QStringList{"survey", "benchmark", "qualitative"}))
      << "vocabulary order; a label outside the vocabulary or in another case is dropped";
  EXPECT_EQ(methodologyVocabulary().size(), 9);
}

// Builds the session on the app and the library on the session. The members are declared in that
// order too, so they are destroyed in reverse and the library goes before the session it refers
// to.
class PaperTagActionsTest : public test::ServiceTest, public test::AppStack {
 protected:
  PaperTagActionsTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    // The sign-in is stored before the app initializes, so that it is there when the app starts
    // up.
    storeSignIn();
    test::await(app->initialize());
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
  }
  void TearDown() override {
    // Disposed before the session it was built on. Both pointers must be set here, so a test that
    // drops the library has to put one back.
    library->dispose();
    session->dispose();
  }
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
};

TEST_F(PaperTagActionsTest, TheLibraryTakesThePaperAfterEachDecision) {
  const Paper paper = Paper::fromJson(Json::parse(R"({"id": 5, "title": "T",
      "tag_suggestions": [{"id": 3, "name": "vision", "kind": "existing"}]})"));
  library->adoptOutside(paper);
  service.on("POST", api("/papers/5/tag-suggestions/3/accept"),
             FixtureReply::json(200, R"({"id": 5, "title": "T", "tags": [{"id": 9, "name": "vision"}]})"));
  service.on("PUT", api("/papers/5/methodologies"),
             FixtureReply::json(200, R"({"id": 5, "title": "T", "methodologies": ["survey"],
               "methodologies_manual": true})"));
  // Answers the refresh that follows the accept. It carries the new tag and no suggestions, which
  // is what the library is checked for below.
  service.on("GET", api("/papers/5"),
             FixtureReply::json(200, R"({"id": 5, "title": "T", "tags": [{"id": 9, "name": "vision"}]})"));
  PaperTagActions actions(quorvelApi, *library);
  // decide returns only after the refresh, so the library can be checked straight away.
  const Paper accepted = test::await(actions.decide(paper, paper.tagSuggestions()[0], true));
  EXPECT_EQ(accepted.paperTags().size(), 1);
  ASSERT_TRUE(library->adoptedPaper());
  ASSERT_EQ(library->adoptedPaper()->paperTags().size(), 1);
  EXPECT_EQ(library->adoptedPaper()->paperTags()[0].name(), "vision");
  EXPECT_TRUE(library->adoptedPaper()->tagSuggestions().isEmpty());

  // Replaces the earlier answer, so the second refresh brings the manual labels.
  service.on("GET", api("/papers/5"), FixtureReply::json(200, R"({"id": 5, "title": "T",
      "methodologies": ["survey"], "methodologies_manual": true})"));
  test::await(actions.setMethodologies(paper, {"survey"}));
  const auto put = service.requestsTo(api("/papers/5/methodologies"));
  ASSERT_EQ(put.size(), 1U);
  EXPECT_EQ(Json::parse(put[0].body), Json::parse(R"({"labels": ["survey"]})"));
  EXPECT_TRUE(library->adoptedPaper()->methodologiesManual());
  // The folder reload was started without anyone waiting for it; the test lets it end before the
  // fixture is torn down.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

TEST_F(PaperTagActionsTest, ARefusalPassesToTheCallerAndLeavesThePaper) {
  const Paper paper = Paper::fromJson(Json::parse(R"({"id": 5, "title": "T",
      "tag_suggestions": [{"id": 3, "name": "vision"}]})"));
  library->adoptOutside(paper);
  service.on("POST", api("/papers/5/tag-suggestions/3/reject"),
             FixtureReply::json(409, R"({"error": {"code": "conflict", "message": "Already decided"}})"));
  PaperTagActions actions(quorvelApi, *library);
  // The 409 must surface as an exception from decide and not as a returned paper.
  EXPECT_ANY_THROW(test::await(actions.decide(paper, paper.tagSuggestions()[0], false)));
  // The suggestion is still there because the throw comes before any refresh.
  EXPECT_EQ(library->adoptedPaper()->tagSuggestions().size(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

// The session deletes the library controller when the project closes; an
// answer that comes after that touches nothing of it.
TEST_F(PaperTagActionsTest, AnAnswerAfterTheLibraryWentIsDropped) {
  const Paper paper = Paper::fromJson(Json::parse(R"({"id": 5, "title": "T",
      "tag_suggestions": [{"id": 3, "name": "vision", "kind": "existing"}]})"));
  FixtureReply slow = FixtureReply::json(200, R"({"id": 5, "title": "T"})");
  // Holds both answers back until release(), which leaves time to remove the library while the
  // requests are open.
  slow.stallBeforeHeaders = true;
  service.on("POST", api("/papers/5/tag-suggestions/3/accept"), slow);
  service.on("PUT", api("/papers/5/methodologies"), slow);
  // With a filter set, a living library would reload its list after the labels change, so the
  // unchanged count below proves something.
  library->setMethodology("survey");
  PaperTagActions actions(quorvelApi, *library);
  auto accepting = actions.decide(paper, paper.tagSuggestions()[0], true);
  auto labelling = actions.setMethodologies(paper, {"survey"});
  // Both requests must have reached the service before the library goes, so that each action is
  // waiting for its answer at that moment.
  ASSERT_TRUE(test::waitUntil([&] {
    return !service.requestsTo(api("/papers/5/tag-suggestions/3/accept")).empty() &&
           !service.requestsTo(api("/papers/5/methodologies")).empty();
  }));
  library->dispose();
  library.reset();
  // Setting the filter may already have caused list requests, so the test compares with the count
  // at this point and not with zero.
  const std::size_t lists = service.requestsTo(api("/papers")).size();
  service.release();
  EXPECT_EQ(test::await(std::move(accepting)).id(), 5) << "the answer still reaches the caller";
  EXPECT_EQ(test::await(std::move(labelling)).id(), 5);
  EXPECT_TRUE(service.requestsTo(api("/papers/5")).empty()) << "no refresh of a gone library";
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/folders/tree")).empty());
  EXPECT_EQ(service.requestsTo(api("/papers")).size(), lists);
  // TearDown calls dispose() on the library and needs one to be there.
  library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
}

}  // namespace
}  // namespace quorvel
