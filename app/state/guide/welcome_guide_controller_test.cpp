/*
 * Exercises the guide against a scripted service: when the first run is due, how it opens and
 * reopens, how its cards move, what gets reported and how the sample paper is found. The fixture
 * registers good answers for the credit and report requests, and single tests override one route
 * to bring about a failure or a missing price. State is driven through status(), configure() and
 * updateUser(), in that order, and the tests then look at the guide's getters, the number of
 * notifications and the requests the service received.
 */
#include "state/guide/welcome_guide_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "data/service_test_fixture.h"
#include "state/platform_gates_controller.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Names neither maintenance nor a generation block, which leaves the service open. Its 1,250
// credits differ from the 500 in the summary below, so a card's text shows which of the two
// figures it was built from.
const std::string openStatus = R"({"welcome_credits_offer": {"credits": 1250, "days": 30}})";
const std::string pendingUser = R"({"id": "u1", "welcome_guide_completed_at": null})";
const std::string untouchedSummary =
    R"({"welcome_credits": {"ends_at": "2026-03-05T12:00:00Z", "credits": 500, "remaining": 500}})";
// The four actions add up to the price of one full paper: 10 + 20 + 60 + 30 = 120 credits. From
// this, 1,250 credits cover about 10 papers and 500 cover about 4.
const std::string pricedCatalogue =
    R"({"actions": {"paper.extract_text": {"credits": 10}, "paper.references": {"credits": 20},
                    "paper.summarize": {"credits": 60}, "paper.index": {"credits": 30}}})";

QList<Project> projectsOf(const std::string& list) {
  QList<Project> projects;
  for (const Json& item : Json::parse(list)) projects.append(Project::fromJson(item));
  return projects;
}

// An ordinary project comes first, so opening on "s1" shows that the sample is picked by its mark
// and not by its position.
const QList<Project> withSample = projectsOf(R"([{"id": "p1"}, {"id": "s1", "is_sample": true}])");

class WelcomeGuideControllerTest : public test::ServiceTest {
 protected:
  // The guide sends nothing when it is built, so a test can still replace any of these answers
  // before its first load.
  WelcomeGuideControllerTest() {
    client.setToken(QStringLiteral("token"));
    // Counts every change signal; tests compare the count before and after a call to show that it
    // stayed silent.
    QObject::connect(&guide, &ChangeNotifier::changed, [this] { ++notified; });
    service.on("GET", api("/billing/credits/summary"), FixtureReply::json(200, untouchedSummary));
    service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, pricedCatalogue));
    service.on("POST", api("/me/welcome-guide"), FixtureReply::json(200, "{}"));
  }

  // Waits for the refresh, so the gates already hold the new status when the test goes on.
  void status(const std::string& json) {
    service.on("GET", api("/platform/status"), FixtureReply::json(200, json));
    test::await(gates.refresh());
  }

  // Signed in and online, the user record read, the service open.
  void ready(const std::string& user = pendingUser) {
    status(openStatus);
    // Has to come before updateUser(): the first configure() sees a new token and forgets the
    // account, which would wipe a record read earlier.
    guide.configure(true, true);
    guide.updateUser(Json::parse(user));
  }

  std::size_t requestsTo(const std::string& path) const { return service.requestsTo(api(path)).size(); }

  // Declared before the guide, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  PlatformGatesController gates{client};
  WelcomeGuideController guide{client, gates, clock};
  int notified = 0;
};

// --- When the first run is due ----------------------------------------------------------------------

struct DueCase {
  const char* name;
  std::optional<std::string> user;  // none: no record read yet
  std::string projects;
  std::string status = openStatus;
  bool online = true;
  bool signedIn = true;
  bool covered = false;
  bool due = false;
};

class WelcomeGuideFirstRunDue : public WelcomeGuideControllerTest,
                                public ::testing::WithParamInterface<DueCase> {};

TEST_P(WelcomeGuideFirstRunDue, NeedsAPendingAccountASampleAndAnOpenService) {
  const DueCase& row = GetParam();
  status(row.status);
  guide.configure(row.online, row.signedIn);
  // Without a record updateUser() is not called at all, which leaves pending() empty rather than
  // false.
  if (row.user) guide.updateUser(Json::parse(*row.user));
  EXPECT_EQ(guide.firstRunDue(projectsOf(row.projects), row.covered), row.due);
}

const std::string sampleList = R"([{"id": "s1", "is_sample": true}])";

// Each row that is not due breaks a single condition. The support row carries no timestamps, so
// only its session holds the guide back. In laterSampleCounts an archived sample comes first, and
// the search has to go on to the second one. The strings used here must be defined further up,
// since they are initialised in file order.
const DueCase dueCases[] = {
    {"pendingWithSample", pendingUser, sampleList, openStatus, true, true, false, true},
    {"userNotKnownYet", std::nullopt, sampleList},
    {"completed", R"({"welcome_guide_completed_at": "2026-01-01T00:00:00Z"})", sampleList},
    {"dismissed", R"({"welcome_guide_dismissed_at": "2026-01-01T00:00:00Z"})", sampleList},
    {"supportSession", R"({"support_session": {"agent": "a"}})", sampleList},
    {"noSample", pendingUser, R"([{"id": "p1"}])"},
    {"archivedSample", pendingUser, R"([{"id": "s1", "is_sample": true, "is_archived": true}])"},
    {"deletedSample", pendingUser,
     R"([{"id": "s1", "is_sample": true, "deleted_at": "2026-01-01T00:00:00Z"}])"},
    {"laterSampleCounts", pendingUser,
     R"([{"id": "s0", "is_sample": true, "is_archived": true}, {"id": "s1", "is_sample": true}])", openStatus,
     true, true, false, true},
    {"covered", pendingUser, sampleList, openStatus, true, true, true},
    {"offline", pendingUser, sampleList, openStatus, false},
    {"signedOut", pendingUser, sampleList, openStatus, true, false},
    {"maintenance", pendingUser, sampleList, R"({"maintenance": {"enabled": true}})"},
    {"generationPaused", pendingUser, sampleList, R"({"ai": {"generation": {"available": false}}})"},
};
INSTANTIATE_TEST_SUITE_P(WelcomeGuide, WelcomeGuideFirstRunDue, ::testing::ValuesIn(dueCases),
                         test::CaseName());

// --- Opening ----------------------------------------------------------------------------------------

TEST_F(WelcomeGuideControllerTest, FirstRunOpensOnTheSampleOnceTheCreditsAreKnown) {
  ready();
  // The account is ready, but no credits have been loaded, so there is nothing to build cards
  // from.
  EXPECT_FALSE(guide.steps(GuideForm::desktop));
  test::await(guide.startFirstRun(withSample, false));

  EXPECT_TRUE(guide.isOpen());
  EXPECT_EQ(guide.entry(), GuideEntry::first);
  EXPECT_EQ(guide.stepIndex(), 0);
  EXPECT_EQ(guide.sampleProjectId(), QStringLiteral("s1"));
  const auto steps = guide.steps(GuideForm::desktop);
  ASSERT_TRUE(steps);
  EXPECT_EQ(steps->at(0).title, QStringLiteral("Welcome to Quorvel"));
  // A first run quotes the offer and not the account's 500 credits: 1,250 / 120 is a little over
  // 10.
  EXPECT_EQ(
      steps->at(0).body,
      QStringLiteral(
          "Your welcome credits cover about 10 Full papers: 1,250 credits to use in the next 30 days."));
  // The last card quotes the sum of the four catalogue prices.
  EXPECT_TRUE(steps->at(4).body.contains(QStringLiteral("costs 120 credits")));

  // Open already: not due, and nothing is loaded again.
  EXPECT_FALSE(guide.firstRunDue(withSample, false));
  test::await(guide.startFirstRun(withSample, false));
  EXPECT_EQ(requestsTo("/billing/credits/summary"), 1u);
  EXPECT_EQ(requestsTo("/billing/credit-catalogue"), 1u);
}

TEST_F(WelcomeGuideControllerTest, WithoutAWelcomeOfferThereAreNoStepsAndNoFirstRun) {
  status("{}");
  guide.configure(true, true);
  guide.updateUser(Json::parse(pendingUser));
  // The missing offer is no part of firstRunDue(), so the run starts and loads the credits. Only
  // the check for cards that follows keeps it closed.
  ASSERT_TRUE(guide.firstRunDue(withSample, false));
  test::await(guide.startFirstRun(withSample, false));
  EXPECT_TRUE(guide.creditsReady());
  EXPECT_FALSE(guide.isOpen());
  EXPECT_FALSE(guide.steps(GuideForm::phone));
}

TEST_F(WelcomeGuideControllerTest, ReopeningWithoutCardsLeavesNoEmptyGuideOpen) {
  // No welcome-credits offer: nothing to show, before or after the credits.
  status("{}");
  guide.configure(true, true);
  guide.updateUser(Json::parse(pendingUser));
  // No hold is given although the guide stays closed, so the test has to ask isOpen() as well.
  EXPECT_EQ(guide.reopen(withSample), std::nullopt);
  EXPECT_FALSE(guide.isOpen());
  test::await(guide.loadCredits());
  EXPECT_EQ(guide.reopen(withSample), std::nullopt);
  EXPECT_FALSE(guide.isOpen());

  // An offer, but a catalogue that does not price a full paper: the guide
  // opens while the credits load and closes once they say there are no cards.
  // (Another sign-in: the prices one token read are kept for that token.)
  client.setToken(QStringLiteral("another-sign-in"));
  status(openStatus);
  // The new token alone would already make configure() forget the credits loaded above. Without
  // that, _creditsReady would still be true and the guide would not open at all.
  guide.configure(true, false);
  guide.configure(true, true);
  guide.updateUser(Json::parse(pendingUser));
  // Only one of the four actions has a price, which is not enough for a full paper.
  service.on("GET", api("/billing/credit-catalogue"),
             FixtureReply::json(200, R"({"actions": {"paper.extract_text": {"credits": 10}}})"));
  EXPECT_EQ(guide.reopen(withSample), std::nullopt);
  EXPECT_TRUE(guide.isOpen());
  // Two separate waits are needed: the credits turn ready inside the load, and the guide closes
  // only after the waiters of that load have resumed.
  ASSERT_TRUE(test::waitUntil([&] { return guide.creditsReady(); }));
  EXPECT_TRUE(test::waitUntil([&] { return !guide.isOpen(); }));
  EXPECT_EQ(guide.reopen(withSample), std::nullopt);
  EXPECT_FALSE(guide.isOpen()) << "known to have no cards: it does not open again";
}

TEST_F(WelcomeGuideControllerTest, CatalogueWithoutAFullPaperPriceGivesNoSteps) {
  ready();
  // Replacing the answer after ready() is early enough, because ready() asks only for the platform
  // status.
  service.on("GET", api("/billing/credit-catalogue"),
             FixtureReply::json(200, R"({"actions": {"paper.extract_text": {"credits": 10}}})"));
  test::await(guide.startFirstRun(withSample, false));
  EXPECT_FALSE(guide.isOpen());
  EXPECT_FALSE(guide.steps(GuideForm::desktop));
}

TEST_F(WelcomeGuideControllerTest, FirstRunThatStoppedBeingDueWhileLoadingStaysClosed) {
  ready();
  // The call runs up to its wait for the credits and returns. The dismissal on the next line
  // therefore lands between the two firstRunDue() checks, and the second one has to catch it.
  auto start = guide.startFirstRun(withSample, false);
  guide.updateUser(Json::parse(R"({"welcome_guide_dismissed_at": "2026-01-02T00:00:00Z"})"));
  test::await(std::move(start));
  // The load itself is not called off: the figures are kept although the guide stays closed.
  EXPECT_TRUE(guide.creditsReady());
  EXPECT_FALSE(guide.isOpen());
}

TEST_F(WelcomeGuideControllerTest, CreditsLoadIsSharedAndRetriedAfterAFailure) {
  ready();
  // The first request gets the error and the second the prices. Had the two callers below sent a
  // request each, the second would have succeeded and the count would be 2.
  service.onSequence("GET", api("/billing/credit-catalogue"),
                     {FixtureReply::json(500, R"({"error": {"message": "down"}})"),
                      FixtureReply::json(200, pricedCatalogue)});
  auto first = guide.loadCredits();
  auto second = guide.loadCredits();
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(requestsTo("/billing/credit-catalogue"), 1u);
  EXPECT_FALSE(guide.creditsReady());

  // The failure cleared the shared run, so this call starts a new one. The call after it finds the
  // credits ready and sends nothing.
  test::await(guide.loadCredits());
  EXPECT_TRUE(guide.creditsReady());
  EXPECT_EQ(requestsTo("/billing/credit-catalogue"), 2u);
  test::await(guide.loadCredits());
  EXPECT_EQ(requestsTo("/billing/credit-catalogue"), 2u);
}

TEST_F(WelcomeGuideControllerTest, CreditsThatArriveForAnOldTokenAreDropped) {
  ready();
  auto load = guide.loadCredits();
  // configure() is left out on purpose: _generation does not change, so only the token comparison
  // in fetchCredits() can drop the answer.
  client.setToken(QStringLiteral("other"));
  test::await(std::move(load));
  EXPECT_FALSE(guide.creditsReady());
  // The dropped load is not kept as if it had succeeded: a later call asks again.
  test::await(guide.loadCredits());
  EXPECT_TRUE(guide.creditsReady());
}

TEST_F(WelcomeGuideControllerTest, ProvidedCreditsSaveTheRequestsAndRepeatsDoNotNotify) {
  ready();
  const auto catalogue = CreditCatalogue::fromJson(Json::parse(pricedCatalogue));
  const auto summary = CreditSummary::fromJson(Json::parse(untouchedSummary));
  // Half of the figures is ignored; both are needed before the credits count as ready.
  guide.provideCredits(std::nullopt, summary);
  EXPECT_FALSE(guide.creditsReady());
  guide.provideCredits(catalogue, summary);
  EXPECT_TRUE(guide.creditsReady());
  const int before = notified;
  // Equal figures return before notify(), so a page may hand them over repeatedly without waking
  // the listeners.
  guide.provideCredits(catalogue, summary);
  EXPECT_EQ(notified, before);

  test::await(guide.startFirstRun(withSample, false));
  EXPECT_TRUE(guide.isOpen());
  EXPECT_EQ(requestsTo("/billing/credits/summary"), 0u);
}

struct HoldCase {
  const char* name;
  std::string user;
  std::string status;
  bool online;
  GuideHold hold;
};

class WelcomeGuideReopenHold : public WelcomeGuideControllerTest,
                               public ::testing::WithParamInterface<HoldCase> {};

// A hold must leave the guide closed as well as name the reason.
TEST_P(WelcomeGuideReopenHold, AnswersWhyAndStaysClosed) {
  const HoldCase& row = GetParam();
  status(row.status);
  guide.configure(row.online, true);
  guide.updateUser(Json::parse(row.user));
  EXPECT_EQ(guide.reopen(withSample), row.hold);
  EXPECT_FALSE(guide.isOpen());
}

// The rows overlap to pin the order of the checks: the support row is also offline and under
// maintenance, and the offline row is also under maintenance. The support session is a plain
// string here, since any value other than null counts.
const HoldCase holdCases[] = {
    {"support", R"({"support_session": "s"})", R"({"maintenance": {"enabled": true}})", false,
     GuideHold::support},
    {"offline", pendingUser, R"({"maintenance": {"enabled": true}})", false, GuideHold::offline},
    {"maintenance", pendingUser, R"({"maintenance": {"enabled": true}})", true, GuideHold::paused},
    {"generationPaused", pendingUser, R"({"ai": {"generation": {"available": false}}})", true,
     GuideHold::paused},
};
INSTANTIATE_TEST_SUITE_P(WelcomeGuide, WelcomeGuideReopenHold, ::testing::ValuesIn(holdCases),
                         test::CaseName());

TEST_F(WelcomeGuideControllerTest, ReopenWorksAfterDismissalAndWithoutASample) {
  ready(R"({"welcome_guide_dismissed_at": "2026-01-02T00:00:00Z"})");
  EXPECT_FALSE(guide.firstRunDue(withSample, false));
  // The only sample is archived, so the guide opens from the menu without a project to show.
  EXPECT_EQ(guide.reopen(projectsOf(R"([{"id": "s1", "is_sample": true, "is_archived": true}])")),
            std::nullopt);
  EXPECT_TRUE(guide.isOpen());
  EXPECT_EQ(guide.entry(), GuideEntry::menu);
  EXPECT_FALSE(guide.sampleProjectId());
  // The credits load runs on its own; then the cards speak of credits left.
  ASSERT_TRUE(test::waitUntil([&] { return guide.creditsReady(); }));
  const auto steps = guide.steps(GuideForm::tablet);
  ASSERT_TRUE(steps);
  EXPECT_EQ(steps->at(0).title, QStringLiteral("Welcome guide"));
  // A reopened guide speaks of what the account has left: 500 / 120 is a little over 4.
  EXPECT_TRUE(steps->at(0).body.startsWith(
      QStringLiteral("Your welcome credits still cover about 4 Full papers: 500")));
}

// --- Moving and finishing ---------------------------------------------------------------------------

TEST_F(WelcomeGuideControllerTest, StepsStayWithinTheFiveCards) {
  ready();
  guide.goTo(3);
  EXPECT_EQ(guide.stepIndex(), 0) << "closed: nothing moves";
  ASSERT_EQ(guide.reopen(withSample), std::nullopt);
  // The load that reopen() started is still running, but nothing below waits, so its notification
  // cannot slip in between two counts.
  int before = notified;
  guide.back();
  EXPECT_EQ(guide.stepIndex(), 0);
  EXPECT_EQ(notified, before);
  // Indexes outside 0 to 4 go to the nearest end: 7 gives 4, and -3 gives 0.
  guide.goTo(7);
  EXPECT_EQ(guide.stepIndex(), 4);
  guide.goTo(-3);
  EXPECT_EQ(guide.stepIndex(), 0);
  guide.next();
  guide.next();
  EXPECT_EQ(guide.stepIndex(), 2);
  guide.back();
  EXPECT_EQ(guide.stepIndex(), 1);
  before = notified;
  // Card 1 is already showing, so nobody is told.
  guide.goTo(1);
  EXPECT_EQ(notified, before);
}

TEST_F(WelcomeGuideControllerTest, CompletingAFirstRunReportsItOnce) {
  ready();
  test::await(guide.startFirstRun(withSample, false));
  // Four calls move from card 0 to card 4, and the fifth finishes the guide as completed.
  for (int i = 0; i < 5; ++i) guide.next();
  EXPECT_FALSE(guide.isOpen());
  test::await(guide.reported());
  const auto sent = service.requestsTo(api("/me/welcome-guide"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Json::parse(sent[0].body), Json::parse(R"({"outcome": "completed"})"));
  EXPECT_EQ(guide.pending(), false);
  // The guide is closed, so neither call gets past its first check and no second report goes out.
  guide.next();
  guide.finish(GuideOutcome::dismissed);
  EXPECT_EQ(service.requestsTo(api("/me/welcome-guide")).size(), 1u);
}

TEST_F(WelcomeGuideControllerTest, FinishingAReopenedGuideReportsNothing) {
  ready();
  ASSERT_EQ(guide.reopen(withSample), std::nullopt);
  guide.finish(GuideOutcome::dismissed);
  EXPECT_FALSE(guide.isOpen());
  // Returns at once, because a guide opened from the menu starts no report.
  test::await(guide.reported());
  // Lets the credits load that reopen() started finish before the requests are counted.
  ASSERT_TRUE(test::waitUntil([&] { return guide.creditsReady(); }));
  EXPECT_EQ(requestsTo("/me/welcome-guide"), 0u);
  EXPECT_EQ(guide.pending(), true);
  // Closing a reopened guide does not set finishedHere(), so the first run is still to come.
  EXPECT_TRUE(guide.firstRunDue(withSample, false));
}

TEST_F(WelcomeGuideControllerTest, SkippedFirstRunWhoseReportFailedWaitsForTheNextSignIn) {
  ready();
  // Replaces the good answer from the fixture, so the outcome is sent but not accepted.
  service.on("POST", api("/me/welcome-guide"), FixtureReply::json(500, R"({"error": {"message": "down"}})"));
  test::await(guide.startFirstRun(withSample, false));
  guide.finish(GuideOutcome::dismissed);
  test::await(guide.reported());
  EXPECT_EQ(Json::parse(service.lastRequest().body), Json::parse(R"({"outcome": "dismissed"})"));
  // Still pending, as the service never confirmed it; finishedHere() alone keeps the guide from
  // opening again in this session.
  EXPECT_EQ(guide.pending(), true);
  EXPECT_TRUE(guide.finishedHere());
  EXPECT_FALSE(guide.firstRunDue(withSample, false));

  // Signing out is enough to forget both flags, even though the token stays the same.
  guide.configure(true, false);
  EXPECT_EQ(guide.pending(), std::nullopt);
  guide.configure(true, true);
  guide.updateUser(Json::parse(pendingUser));
  EXPECT_TRUE(guide.firstRunDue(withSample, false));
}

TEST_F(WelcomeGuideControllerTest, NewTokenForgetsTheGuide) {
  ready();
  test::await(guide.startFirstRun(withSample, false));
  guide.goTo(2);
  client.setToken(QStringLiteral("next"));
  // Both arguments are the same as before, so the changed token is the only reason to forget
  // anything. Until this call the guide would have kept its state.
  guide.configure(true, true);
  EXPECT_FALSE(guide.isOpen());
  EXPECT_EQ(guide.stepIndex(), 0);
  EXPECT_FALSE(guide.sampleProjectId());
  EXPECT_FALSE(guide.creditsReady());
  EXPECT_EQ(guide.pending(), std::nullopt);
  // Going offline alone keeps the state.
  guide.updateUser(Json::parse(pendingUser));
  guide.configure(false, true);
  EXPECT_EQ(guide.pending(), true);
}

// --- Sample paper -----------------------------------------------------------------------------------

TEST_F(WelcomeGuideControllerTest, SamplePaperIsLookedUpOnce) {
  ready();
  // Without a sample project the lookup ends before it sends a request.
  EXPECT_EQ(test::await(guide.loadSamplePaper()), std::nullopt) << "no sample project yet";
  EXPECT_EQ(requestsTo("/papers"), 0u);
  // The service reports three papers but lists one; the guide takes the first id on the page and
  // ignores the total.
  service.on("GET", api("/papers"),
             FixtureReply::json(200, R"({"papers": [{"id": 77, "title": "A"}], "total": 3})"));
  test::await(guide.startFirstRun(withSample, false));

  EXPECT_EQ(test::await(guide.loadSamplePaper()), 77);
  EXPECT_EQ(test::await(guide.loadSamplePaper()), 77);
  const auto sent = service.requestsTo(api("/papers"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].paramValues("project_id"), std::vector<std::string>{"s1"});
  EXPECT_EQ(guide.samplePaperId(), 77);
}

TEST_F(WelcomeGuideControllerTest, EmptySampleGivesNoneAndIsNotAskedAgain) {
  ready();
  // Three calls meet two answers: the error is not remembered, the empty page is, and the third
  // call is answered without a request.
  service.onSequence("GET", api("/papers"),
                     {FixtureReply::json(500, R"({"error": {"message": "down"}})"),
                      FixtureReply::json(200, R"({"papers": [], "total": 0})")});
  ASSERT_EQ(guide.reopen(withSample), std::nullopt);
  EXPECT_EQ(test::await(guide.loadSamplePaper()), std::nullopt);
  EXPECT_EQ(test::await(guide.loadSamplePaper()), std::nullopt) << "the failure is retried";
  EXPECT_EQ(test::await(guide.loadSamplePaper()), std::nullopt);
  EXPECT_EQ(requestsTo("/papers"), 2u);
}

TEST_F(WelcomeGuideControllerTest, DisposedControllerTellsNoOne) {
  ready();
  guide.dispose();
  const int before = notified;
  // updateUser() notifies even when the record is unchanged, so without dispose() the count would
  // have gone up.
  guide.updateUser(Json::parse(pendingUser));
  EXPECT_EQ(notified, before);
}

}  // namespace
}  // namespace quorvel
