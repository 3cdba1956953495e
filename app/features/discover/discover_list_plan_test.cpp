/*
 * Checks the list plan against a real DiscoverController fed by canned service replies, and the
 * seed, query and card helpers against tables of cases. The fixture's make registers a reply,
 * builds the controller and waits for its load to settle, after which a test changes the tab,
 * filters or seed and asks for a fresh plan. A plan is a snapshot, so each change needs a new
 * discoverListPlan call before it can be checked. planWork and planView supply the JSON, and the
 * expected labels depend on their fixed cost, summary and sources.
 */
#include "features/discover/discover_list_plan.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/discover/discover_actions.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "state/session_host.h"

namespace quorvel::mobile {
namespace {

// With everything granted, a control or row absent from a plan is absent because of the list's
// state, not because of rights.
const DiscoverRights kEveryRight{true, true, true, true};

using test::FixtureReply;

// Gives ProjectSession a fixed signed-in user who is online, so neither condition can affect a
// test.
class OnlineState final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return true; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("u1"); }
};

// Records notices and ignores every other host call. Each notice becomes one "title|text" string,
// with "|error" appended for failures, so a single list comparison covers wording, order and
// severity.
class NoticeHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString&, const MessageOptions&) override {}
  void notify(const QString& title, const QString& text, bool error) override {
    notices.append(title + QStringLiteral("|") + text + (error ? QStringLiteral("|error") : QString()));
  }
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    // The co_return makes this a coroutine, as the task return type needs; its empty result stands
    // for no saved file.
    co_return std::nullopt;
  }
  QStringList notices;
};

// The "none" default leaves the triage key out altogether instead of sending a state by that name,
// so the candidate parses as one nobody has sorted yet.
Json planWork(const std::string& id, int score, const std::string& triage = "none") {
  Json c = {{"work_id", id}, {"title", "Work " + id}, {"score", score}};
  if (triage != "none") c["triage"] = {{"state", triage}};
  return c;
}

// Two sources, arXiv watched; the scan and the candidates as given.
Json planView(Json scan, Json candidates, const std::string& kind = "brief") {
  // The add_cost of 40 is what the bulk bar's total is worked out from, and the summary is what
  // the ranked label shows in capitals. Only brief and draft are offered as seeds, so a words seed
  // finds no option of its kind.
  Json v = Json::parse(R"({"seed_key":"k","add_cost":40,"summary":"residual learning",
    "sources":[{"id":"arxiv","name":"arXiv","watched":true},{"id":"openalex","name":"OpenAlex"}],
    "seeds":[{"kind":"brief","label":"Project brief","sub":"From the project description"},
             {"kind":"draft","label":"A draft"}],
    "claims":[{"text":"Depth alone stalls training.","section":"2.1"}]})");
  v["seed"] = {{"kind", kind}};
  // A null scan leaves the key out, giving a view without any scan rather than one with an empty
  // scan.
  if (!scan.is_null()) v["scan"] = std::move(scan);
  v["candidates"] = std::move(candidates);
  return v;
}

// Owns the service client's API, the session and the controller for one test. The controller is
// created late, by make or by the test itself, because its first load needs a reply to be
// registered beforehand.
class DiscoverListPlanTest : public test::ServiceTest {
 protected:
  // The controller was built on the session, so it is disposed and destroyed first. The null check
  // covers a test that ends before creating one.
  void TearDown() override {
    if (controller) controller->dispose();
    controller.reset();
    session->dispose();
  }

  DiscoverController& make(const Json& first, DiscoverController::Options options = {}) {
    // Registered before the controller exists, since constructing it is enough to start the load.
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, first.dump()));
    controller = std::make_unique<DiscoverController>(quorvelApi, *session, std::move(options));
    // Either a view or an error ends the wait, so a failed load shows up here instead of running
    // into the time limit. The second wait lets the loading flag fall too, because a plan depends
    // on it.
    EXPECT_TRUE(
        test::waitUntil([&] { return controller->view().has_value() || controller->error().has_value(); }));
    test::waitUntil([&] { return !controller->loading(); });
    return *controller;
  }

  // Members are initialised in this order: the session takes the API and the state, so both must
  // be declared above it. Destruction runs the other way round, controller first.
  OnlineState state;
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session =
      std::make_unique<ProjectSession>(quorvelApi, state, std::nullopt, QStringLiteral("p1"));
  std::unique_ptr<DiscoverController> controller;
};

// Builds the controller by hand instead of through make, because the first plan has to be taken
// while the load is still running.
TEST_F(DiscoverListPlanTest, BeforeTheFirstViewOnlyTheSpinnerOrTheFailure) {
  service.on("GET", api("/projects/p1/discover"),
             FixtureReply::json(500, R"({"error":{"message":"Down."}})"));
  controller = std::make_unique<DiscoverController>(quorvelApi, *session);
  EXPECT_FALSE(discoverListPlan(*controller, {}, kEveryRight).loadError)
      << "a running load shows the spinner";
  // Waits for the flag as well as the error: the plan withholds loadError for as long as the
  // controller is loading.
  ASSERT_TRUE(test::waitUntil([&] { return controller->error().has_value() && !controller->loading(); }));
  const DiscoverListPlan plan = discoverListPlan(*controller, {}, kEveryRight);
  EXPECT_FALSE(plan.loaded);
  EXPECT_EQ(plan.loadError, QString("Down."));
}

// The shortlisted tab holds one work and every right is granted, so the bulk bar would appear if
// the list were idle. Its absence therefore shows that busy alone suppresses it.
TEST_F(DiscoverListPlanTest, ARunningScanShowsOnlyItsCardWhileTheTabsKeepTheirCounts) {
  Json scan = {
      {"status", "running"}, {"progress", 40}, {"stage", "ranking"}, {"sources", {"arxiv", "openalex"}}};
  make(planView(
      scan,
      Json::array({planWork("a", 90), planWork("b", 70, "shortlisted"), planWork("c", 65, "dismissed")}),
      "draft"));
  controller->setTab(DiscoverTab::shortlisted);
  const DiscoverListPlan plan = discoverListPlan(*controller, {}, kEveryRight);
  EXPECT_TRUE(plan.busy);
  ASSERT_TRUE(plan.scanning);
  // The count of 2 comes from the scan's own sources, and the progress of 40 appears both as the
  // note's percentage and as the fraction 40 / 100.
  EXPECT_EQ(plan.scanning->title, "Re-scanning 2 sources");
  EXPECT_EQ(plan.scanning->note, "RANKING · 40%");
  EXPECT_DOUBLE_EQ(plan.scanning->fraction, 0.4);
  EXPECT_FALSE(plan.cards);
  EXPECT_FALSE(plan.empty);
  EXPECT_FALSE(plan.stats);
  EXPECT_FALSE(plan.bulk);
  EXPECT_TRUE(plan.claims.isEmpty());
  // Works a and b count as new although b is shortlisted as well; c, being dismissed, counts only
  // in its own tab.
  EXPECT_EQ(plan.count(DiscoverTab::results), 2) << "shortlisted works stay among the new ones";
  EXPECT_EQ(plan.count(DiscoverTab::shortlisted), 1);
  EXPECT_EQ(plan.count(DiscoverTab::dismissed), 1);
}

// The empty copy and the bulk bar are decided separately: the failure replaces the cards, yet
// three shortlisted works at 40 credits each still give a bar reading 120.
TEST_F(DiscoverListPlanTest, AFailedScanWinsOverTheShortlistYetItsAddAllBarStays) {
  make(planView({{"status", "failed"}},
                Json::array({planWork("a", 90, "shortlisted"), planWork("b", 80, "shortlisted"),
                             planWork("c", 70, "shortlisted")})));
  controller->setTab(DiscoverTab::shortlisted);
  const DiscoverListPlan plan = discoverListPlan(*controller, {}, kEveryRight);
  ASSERT_TRUE(plan.empty);
  EXPECT_EQ(plan.empty->title, "The last scan failed");
  EXPECT_EQ(plan.empty->action, DiscoverEmptyAction::rescan);
  EXPECT_FALSE(plan.cards);
  ASSERT_TRUE(plan.bulk);
  EXPECT_EQ(plan.bulk->label, "3 SHORTLISTED · 120 CR TO PROCESS");
  EXPECT_EQ(plan.bulk->button, "Add all 3");
}

// Both scores, 40 and 30, lie below the default threshold of 60, so the cards can only come from
// the loosened bucket and the note has to say so.
TEST_F(DiscoverListPlanTest, TheClosestMatchesShowOnlyUnderTheDefaultFilters) {
  make(
      planView({{"status", "done"}, {"scanned", 1234}}, Json::array({planWork("a", 40), planWork("b", 30)})));
  DiscoverListPlan plan = discoverListPlan(*controller, {}, kEveryRight);
  EXPECT_TRUE(plan.cards);
  EXPECT_EQ(plan.closestNote, QString("Nothing cleared a 60 match yet · showing the closest matches"));
  EXPECT_EQ(plan.stats, QString("SCANNED 1,234 · KEPT 2"));
  EXPECT_EQ(plan.rankedLabel, "RANKED AGAINST RESIDUAL LEARNING");
  EXPECT_EQ(plan.costLine, "1 credit per scan · project owner pays. Weekly searches use your credits.");

  // Showing library papers is not a counted filter: the fallback stays.
  controller->setFilters(controller->filters().copyWith({.hideLibrary = false}));
  EXPECT_TRUE(discoverListPlan(*controller, {}, kEveryRight).closestNote);

  // Starts from fresh filters, which also undoes the library change above, so open access is the
  // only difference and changedFilters is 1. With a counted filter set there is no fallback: the
  // note and cards go and the empty copy takes over.
  controller->setFilters(DiscoverFilters{}.copyWith({.openAccessOnly = true}));
  plan = discoverListPlan(*controller, {}, kEveryRight);
  EXPECT_FALSE(plan.closestNote);
  EXPECT_FALSE(plan.cards);
  ASSERT_TRUE(plan.empty);
  EXPECT_EQ(plan.empty->title, "No candidate clears these filters");
  EXPECT_EQ(plan.changedFilters, 1);
}

// Follows one controller from a draft seed to a question. Claims need a draft seed, the results
// tab and an idle list; the first two conditions are broken in turn.
TEST_F(DiscoverListPlanTest, TheSeedCardClaimsAndWordsBoxFollowTheSeed) {
  make(planView({{"status", "done"}}, Json::array({planWork("a", 90)}), "draft"),
       {false, DiscoverSeed{QStringLiteral("draft"), {}, {}, QStringLiteral("w1"), {}}});
  DiscoverListPlan plan = discoverListPlan(*controller, {}, kEveryRight);
  ASSERT_EQ(plan.claims.size(), 1);
  EXPECT_EQ(plan.claims.first().section(), "2.1");
  EXPECT_EQ(plan.seedLabel, "A draft");
  EXPECT_FALSE(plan.wordsBox);
  controller->setTab(DiscoverTab::dismissed);
  EXPECT_TRUE(discoverListPlan(*controller, {}, kEveryRight).claims.isEmpty())
      << "claims belong to the results tab";

  // A question seed whose view offers no option of its kind: the view's seed.
  test::await(controller->setSeed(discoverWordsSeed("deep nets")));
  test::waitUntil([&] { return !controller->loading(); });
  plan = discoverListPlan(*controller, "  what about depth?  ", kEveryRight);
  // The box follows the controller's seed kind, not the text passed as the question, which is
  // still untrimmed here.
  EXPECT_TRUE(plan.wordsBox);
  EXPECT_EQ(plan.seedLabel, "");
  EXPECT_TRUE(plan.claims.isEmpty());
}

// The toasts are tied to the context object. Once it is destroyed the third signal must leave no
// notice, so the list ends with two entries although three results were emitted.
TEST_F(DiscoverListPlanTest, ScanResultsBecomeToastsOnlyWhileTheListLives) {
  make(planView({{"status", "done"}}, Json::array()));
  NoticeHost host;
  auto context = std::make_unique<QObject>();
  discoverToastScanResults(*controller, context.get(), host);
  // The first field is the number of new candidates, which the toast quotes; setting the last one
  // turns the result into the unreachable-sources error.
  emit controller->scanFinished({3, std::nullopt, false});
  emit controller->scanFinished({0, std::nullopt, true});
  context.reset();
  emit controller->scanFinished({1, std::nullopt, false});
  EXPECT_EQ(host.notices,
            (QStringList{"Discover|3 new candidates",
                         "Discover|The scan could not reach its sources. Run it again in a moment.|error"}));
}

// Covers a lookup that ignores tab and threshold, and the two marks of a folder row before and
// after the user picks another folder.
TEST_F(DiscoverListPlanTest, FindsAWorkAcrossEveryTabAndFolderRowsCheckThePick) {
  Json list = Json::array({planWork("a", 90), planWork("gone", 20, "dismissed")});
  // The suggestion's id is the number 10 while the folder list below has the text "10"; the row is
  // marked only because both are compared as text.
  list[0]["suggested_folder"] = {{"id", 10}, {"name", "Methods"}};
  Json v = planView({{"status", "done"}}, list);
  v["folders"] = Json::parse(R"([{"id":"10","name":"Methods"},{"id":"11","name":"Reading"}])");
  make(v);
  EXPECT_TRUE(discoverFindWork(*controller, "gone")) << "dismissed and under the threshold still opens";
  EXPECT_FALSE(discoverFindWork(*controller, "nope"));
  EXPECT_FALSE(discoverFindWork(*controller, ""));

  // Held by value, so the same candidate serves the lookups on both sides of the pick.
  const Candidate a = *discoverFindWork(*controller, "a");
  // Rebuilds the rows at every call, so a later pick is seen. "*" marks the suggested folder and
  // "✓" the chosen one.
  auto chosen = [&] {
    QStringList out;
    for (const DiscoverFolderRow& row : discoverFolderRows(*controller, a))
      out << row.name + (row.suggested ? "*" : "") + (row.chosen ? "✓" : "");
    return out;
  };
  // Without a pick the suggested folder counts as chosen. Picking 11 moves the check to Reading,
  // while the suggestion mark stays on Methods.
  EXPECT_EQ(chosen(), (QStringList{"Methods*✓", "Reading"}));
  controller->pickFolder(a, 11);
  EXPECT_EQ(chosen(), (QStringList{"Methods*", "Reading✓"}));
}

// Runs each option through discoverSeedTap and checks which of the variant's three alternatives
// comes back, then tries the smaller seed helpers directly.
TEST(DiscoverSeedSheet, TappingAnOptionClosesAtOnceOrAsksForTheItem) {
  // One paper, no folders and two writings cover the three outcomes of the item count: taken at
  // once, seeded without an id, and asked for.
  const DiscoverView view = DiscoverView::fromJson(Json::parse(R"({"seed":{},
    "papers":[{"id":"17","name":"Deep Residual Learning"}],
    "folders":[],
    "writings":[{"id":"w1","name":"Chapter 2"},{"id":"w2","name":"Chapter 3"}]})"));
  const DiscoverView twoPapers = DiscoverView::fromJson(Json::parse(R"({"seed":{},
    "papers":[{"id":"17"},{"id":"18"}]})"));
  const auto option = [](const char* json) { return SeedOption::fromJson(shareJson(Json::parse(json))); };

  // A row with a step expects the second step, one with closesWith expects that seed, and one with
  // neither expects the tap to do nothing.
  struct Case {
    const DiscoverView* view;
    const char* option;
    const char* words;
    const char* step;  // the kind asked for next, or nullptr
    std::optional<DiscoverSeed> closesWith;
  };
  // An option without a kind is treated as an available brief, and the typed words reach the seed
  // only for the words kind. An empty question still closes the sheet, with an empty seed text.
  const Case cases[] = {
      {&view, R"({"kind":"paper"})", "", nullptr, DiscoverSeed{"paper", 17, {}, {}, {}}},
      {&twoPapers, R"({"kind":"paper"})", "", "paper", std::nullopt},
      {&view, R"({"kind":"folder"})", "", nullptr, DiscoverSeed{"folder", {}, {}, {}, {}}},
      {&view, R"({"kind":"draft"})", "", "draft", std::nullopt},
      {&view, R"({"kind":"words"})", "  why depth?  ", nullptr, discoverWordsSeed("why depth?")},
      {&view, R"({"kind":"words"})", "", nullptr, discoverWordsSeed("")},
      {&view, R"({})", "ignored", nullptr, DiscoverSeed{"brief", {}, {}, {}, {}}},
      {&view, R"({"kind":"citing","available":true})", "", nullptr, DiscoverSeed{"citing", {}, {}, {}, {}}},
      {&view, R"({"kind":"citing","available":false})", "", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    const DiscoverSeedTap tap = discoverSeedTap(*c.view, option(c.option), c.words);
    if (c.step) {
      ASSERT_TRUE(std::holds_alternative<DiscoverSeedStep>(tap)) << c.option;
      EXPECT_EQ(std::get<DiscoverSeedStep>(tap).kind, c.step);
    } else if (c.closesWith) {
      ASSERT_TRUE(std::holds_alternative<DiscoverSeed>(tap)) << c.option;
      const DiscoverSeed& got = std::get<DiscoverSeed>(tap);
      EXPECT_TRUE(discoverSameSeed(got, *c.closesWith)) << c.option;
      // Compared separately, so the folder id is checked whatever discoverSameSeed takes into
      // account.
      EXPECT_EQ(got.folderId, c.closesWith->folderId) << c.option;
    } else {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(tap)) << c.option << " is unavailable";
    }
  }

  EXPECT_EQ(discoverSeedStepTitle("paper"), "Which paper?");
  EXPECT_EQ(discoverSeedStepTitle("folder"), "Which folder?");
  EXPECT_EQ(discoverSeedStepTitle("draft"), "Which draft?");
  EXPECT_EQ(discoverSeedFor("paper", QString("x17"), {}).paperId, std::nullopt) << "not an integer";
  const DiscoverSeed paper17{"paper", 17, {}, {}, {}};
  EXPECT_TRUE(discoverSeedItemChosen(paper17, "paper", "17"));
  EXPECT_FALSE(discoverSeedItemChosen(paper17, "paper", "18"));
  // The kind is checked before the id, so a folder numbered 17 is not ticked for paper 17.
  EXPECT_FALSE(discoverSeedItemChosen(paper17, "folder", "17"));
  EXPECT_TRUE(discoverSeedItemChosen(DiscoverSeed{"draft", {}, {}, QString("w2"), {}}, "draft", "w2"));
}

// One applier and one box run through all the steps, so every row depends on those before it and
// the order must be kept.
TEST(DiscoverQuery, ARouteQuestionIsAppliedOnceAndNotWhenItIsAlreadyTheSeed) {
  DiscoverQueryApplier applier;
  const DiscoverSeed brief{"brief", {}, {}, {}, {}};
  const DiscoverSeed asked = discoverWordsSeed("deep nets");
  QString box;
  struct Step {
    std::optional<QString> query;
    DiscoverSeed current;
    bool controllerChanged;
    std::optional<QString> seeds;
    QString box;
  };
  // "residuals" replaces the remembered question, so the next "deep nets" passes the repeat check
  // and is stopped by the seed comparison instead. It is remembered all the same, which is why the
  // last row seeds again only through controllerChanged.
  const Step steps[] = {
      {std::nullopt, brief, false, std::nullopt, ""},
      {QString("   "), brief, false, std::nullopt, ""},
      {QString(" deep nets "), brief, false, QString("deep nets"), "deep nets"},
      {QString("deep nets"), brief, false, std::nullopt, "deep nets"},  // the same query twice
      {QString("residuals"), asked, false, QString("residuals"), "residuals"},
      {QString("deep nets"), asked, false, std::nullopt, "deep nets"},  // already the controller's
      // Another controller forgets the last query.
      {QString("deep nets"), brief, true, QString("deep nets"), "deep nets"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(applier.apply(s.query, s.current, s.controllerChanged, &box), s.seeds)
        << s.query.value_or("none").toStdString();
    // Checked even when nothing is seeded: blank queries must leave the box as it was, while a
    // question that matches the seed still fills it.
    EXPECT_EQ(box, s.box);
  }
}

// Parses small JSON candidates and checks the three stored flags together with open(), which is
// derived from held and dismissed.
TEST(DiscoverCard, StatesDecideTheButtons) {
  struct Case {
    const char* candidate;
    bool open, held, dismissed, shortlisted;
  };
  // Shortlisting leaves a candidate open. A reference_only triage counts as held even without a
  // library entry, and a library paper that was dismissed sets both flags, either of which is
  // enough to close it.
  const Case cases[] = {
      {R"({})", true, false, false, false},
      {R"({"triage":{"state":"shortlisted"}})", true, false, false, true},
      {R"({"in_library":{"paper_id":4}})", false, true, false, false},
      {R"({"triage":{"state":"reference_only"}})", false, true, false, false},
      {R"({"triage":{"state":"dismissed"}})", false, false, true, false},
      {R"({"in_library":{"paper_id":4},"triage":{"state":"dismissed"}})", false, true, true, false},
  };
  for (const Case& c : cases) {
    const DiscoverCardState s = discoverCardState(Candidate::fromJson(Json::parse(c.candidate)));
    EXPECT_EQ(s.open(), c.open) << c.candidate;
    EXPECT_EQ(s.held, c.held) << c.candidate;
    EXPECT_EQ(s.dismissed, c.dismissed) << c.candidate;
    EXPECT_EQ(s.shortlisted, c.shortlisted) << c.candidate;
  }
}

}  // namespace
}  // namespace quorvel::mobile
