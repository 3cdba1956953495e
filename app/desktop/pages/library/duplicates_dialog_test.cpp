/*
 * Tests the duplicates dialog from its pure helpers up to the live view. The reason texts and
 * button rules are called directly, the buttons through a table of cases. The view tests run
 * DuplicatesView against a service that returns canned replies, with handlers that answer the
 * confirmation and record which papers were merged. They then read the requests sent, the toasts
 * and the view's own state to check the order of ask, send, follow and reload.
 */
#include "desktop/pages/library/duplicates_dialog.h"

#include <gtest/gtest.h>

#include "features/library/library_test_fixture.h"
#include "state/toasts.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Every paper in the pair has id 1, since the button rules are tested on the number of papers and
// the candidate flag. Passing 1 for papers builds an incomplete pair.
DuplicatePair pair(bool candidate, int papers = 2) {
  DuplicatePair result;
  result.id = "x";
  result.versionCandidate = candidate;
  for (int i = 0; i < papers; ++i) result.papers << Paper::fromJson(Json::parse(R"({"id":1})"));
  return result;
}

// The match is exact and case-sensitive: "doi" has its own text, while "DOI" and an empty reason
// fall back to "Likely match".
TEST(DuplicatesDialog, ReasonsReadAsTheirChips) {
  EXPECT_EQ(duplicateReasonText("doi"), "Same DOI");
  EXPECT_EQ(duplicateReasonText("relation"), "Related preprint or publication");
  EXPECT_EQ(duplicateReasonText(""), "Likely match");
  EXPECT_EQ(duplicateReasonText("DOI"), "Likely match");
}

struct ButtonCase {
  const char* name;
  bool mayEdit, mayDelete, candidate;
  int papers;
  bool link, merge, note;
};

class DuplicateButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(DuplicateButtons, FollowTheRights) {
  const ButtonCase& c = GetParam();
  const DuplicatePairButtons buttons =
      duplicatePairButtons(c.mayEdit, c.mayDelete, pair(c.candidate, c.papers));
  EXPECT_EQ(buttons.link, c.link);
  EXPECT_EQ(buttons.merge, c.merge);
  EXPECT_EQ(buttons.note, c.note);
}

// With both rights, the candidate flag alone decides whether link appears, while merge stays.
// Losing the delete right takes merge away. A pair with a single paper offers nothing, even with
// every right.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateButtons,
    ::testing::Values(ButtonCase{"BothRightsCandidate", true, true, true, 2, true, true, false},
                      ButtonCase{"BothRightsNotACandidate", true, true, false, 2, false, true, false},
                      ButtonCase{"EditOnlyCandidate", true, false, true, 2, true, false, false},
                      ButtonCase{"EditOnlyOtherPair", true, false, false, 2, false, false, false},
                      ButtonCase{"Neither", false, false, true, 2, false, false, true},
                      ButtonCase{"HalfAPair", true, true, true, 1, false, false, false}),
    test::CaseName());

const char* kPairs = R"json({"total":1,"pairs":[{"id":"p-1","reason":"doi","recommended_paper_id":1,"papers":[
  {"id":1,"title":"Alpha graphs","version":3},{"id":2,"title":"Alpha graphs (copy)","version":1}]}]})json";

class DuplicatesViewTest : public LibraryControllerTest {
 protected:
  // These are default replies. A test can call service.on again for the same route to replace one,
  // as the failed-load test does.
  void SetUp() override {
    LibraryControllerTest::SetUp();
    service.on("GET", api("/projects/p1/papers/duplicates"), FixtureReply::json(200, kPairs));
    service.on(
        "POST", api("/projects/p1/papers/merge"),
        FixtureReply::json(
            200, R"({"kept_paper_id":1,"merged_paper_id":2,"paper":{"id":1,"title":"Alpha graphs"}})"));
    service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  }
  // Requests must finish before the view goes, and the view must go before the base fixture is
  // torn down, because it holds references to the library and the toasts.
  void TearDown() override {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    view.reset();
    LibraryControllerTest::TearDown();
  }
  void make(bool answer) {
    DuplicatesDialogHandlers handlers;
    // The answer is captured by value because the view keeps this handler after make has returned.
    handlers.confirm = [this, answer](QString, QString, QString) -> QCoro::Task<bool> {
      ++asked;
      co_return answer;
    };
    handlers.afterMerge = [this](qint64 kept, qint64 merged) { followed = {kept, merged}; };
    view = std::make_unique<DuplicatesView>(*library, toasts, true, true, handlers);
    test::await(view->load());
    ASSERT_EQ(view->shown(), "pairs");
  }

  // Declared before the view, which refers to it, so that it is destroyed after the view.
  ToastController toasts{clock};
  std::unique_ptr<DuplicatesView> view;
  int asked = 0;
  // Stays empty until afterMerge runs, so a match also proves that the handler was called.
  std::optional<std::pair<qint64, qint64>> followed;
};

TEST_F(DuplicatesViewTest, AMergeIsSentOnlyAfterItWasConfirmed) {
  make(false);
  test::await(view->merge(view->pairs()->first()));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sent("POST", "/projects/p1/papers/merge").empty());
  EXPECT_EQ(view->busy(), std::nullopt);
}

TEST_F(DuplicatesViewTest, AConfirmedMergeSendsThePairFollowsThePageAndReloads) {
  make(true);
  // merge takes its pair by value, so the reload that replaces the list cannot pull the pair away
  // from under it.
  test::await(view->merge(view->pairs()->first()));
  const auto merges = sent("POST", "/projects/p1/papers/merge");
  ASSERT_EQ(merges.size(), 1u);
  EXPECT_EQ(Json::parse(merges[0].body)["paper_ids"], Json::parse("[1,2]"));
  EXPECT_EQ(followed, (std::pair<qint64, qint64>{1, 2}));
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().first().message, "Merged as “Alpha graphs”");
  EXPECT_EQ(sent("GET", "/projects/p1/papers/duplicates").size(), 2u) << "the list reloads after the merge";
  EXPECT_EQ(view->busy(), std::nullopt);
}

TEST_F(DuplicatesViewTest, AFailedLoadShowsTheErrorAndTryAgainLoadsAgain) {
  service.on("GET", api("/projects/p1/papers/duplicates"), FixtureReply::json(500, "{}"));
  view = std::make_unique<DuplicatesView>(*library, toasts, true, true, DuplicatesDialogHandlers{});
  test::await(view->load());
  EXPECT_EQ(view->shown(), "error");
  service.on("GET", api("/projects/p1/papers/duplicates"),
             FixtureReply::json(200, R"({"total":0,"pairs":[]})"));
  // A QCoro task starts running when it is called, up to its first suspension. The view therefore
  // already shows "loading" here, before the await, and the earlier error no longer wins.
  auto again = view->load();
  EXPECT_EQ(view->shown(), "loading");
  test::await(std::move(again));
  EXPECT_EQ(view->shown(), "empty");
}

}  // namespace
}  // namespace quorvel
