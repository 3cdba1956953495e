/*
 * Runs a DiscoverController against a scripted service and a clock that the tests advance by hand.
 * The fixture owns the host, the API, the session and the controller. A test registers the
 * service's next answer, then triggers a load, an event or an action, and checks both the requests
 * sent and the controller's state. Loads start in the constructor, so the first answer has to be
 * registered before the controller exists. Later answers for the same path replace earlier ones,
 * which is how a test moves the service from one state to the next.
 */
#include "features/discover/discover_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/sse_event.h"
#include "state/project_session.h"
#include "state/session_host.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class OnlineHost final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return true; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("u1"); }
};

// Without a triage key the candidate is listed under results. Tests add triage, a title or a
// suggested folder to the returned object where they need one.
Json candidate(const std::string& id, int score, int cites = 0) {
  Json c = {{"work_id", id}, {"title", "Work " + id}, {"score", score}, {"cited_by", cites}};
  return c;
}

// A view of one seed key: two sources (arxiv watched), a brief seed option,
// two folders and the given scan and candidates.
Json view(const std::string& seedKey, Json scan = nullptr, Json candidates = Json::array()) {
  // The order of the options matters: paper 17 comes first, and a paper seed without an identifier
  // takes it. The folder ids are strings here, while candidates name their suggested folder by
  // number.
  Json v = Json::parse(R"({"seed":{},"seeds":[{"kind":"brief","label":"Brief"},
    {"kind":"paper","label":"Paper"},{"kind":"words","label":"Words"}],
    "sources":[{"id":"arxiv","name":"arXiv","watched":true},{"id":"openalex","name":"OpenAlex"}],
    "folders":[{"id":"10","name":"Methods"},{"id":"11","name":"Reading"}],
    "papers":[{"id":"17","name":"Paper 17"},{"id":"18","name":"Paper 18"}]})");
  // The seed key is set apart from the seed object, which stays empty, so a test can change the
  // key while the controller's own seed stays the same.
  v["seed_key"] = seedKey;
  v["candidates"] = std::move(candidates);
  // A null scan leaves the key out, meaning no scan at all. An empty object is kept and counts as
  // a queued scan, so the two are not interchangeable.
  if (!scan.is_null()) v["scan"] = std::move(scan);
  return v;
}

Json running(int progress = 0) { return {{"status", "running"}, {"progress", progress}}; }

class DiscoverControllerTest : public test::ServiceTest {
 protected:
  // The controller goes first because it holds a reference to the session and listens to its
  // events. The null check covers a test that ended before it made one.
  void TearDown() override {
    if (controller) controller->dispose();
    controller.reset();
    session->dispose();
  }

  // Sets the answer for later loads and sends nothing itself. The view changes only when a load
  // runs afterward.
  void serve(const Json& body) {
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, body.dump()));
  }

  // The answer is registered before construction because the constructor sends the first load. On
  // return that load has been taken, so a signal emitted during it has already passed; a test that
  // must hear one builds the controller itself.
  DiscoverController& make(Json first, DiscoverController::Options options = {}) {
    serve(first);
    controller = std::make_unique<DiscoverController>(quorvelApi, *session, std::move(options));
    // No load running is also true before the first answer was taken (a load
    // of a seed left meanwhile no longer counts): wait for the view itself.
    test::waitUntil([&] { return controller->view().has_value() || controller->error().has_value(); });
    // The view or error can be visible before the work at the end of the load has run, such as the
    // automatic scan check.
    settle();
    return *controller;
  }

  // Until every request sent so far was answered and its answer taken.
  void settle() {
    test::waitUntil([&] { return !controller->loading(); });
    // loading() covers only full loads of the current seed. The extra rounds let queued
    // continuations run, but their number is fixed, so a test that depends on another request
    // waits for its own condition.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  // Counts the requests the service received, including those that failed or whose answer was
  // dropped. Scan requests go to a longer path and are not included.
  std::size_t loads() const { return service.requestsTo(api("/projects/p1/discover")).size(); }
  std::size_t scans() const { return service.requestsTo(api("/projects/p1/discover/scans")).size(); }
  // Gives null when nothing was sent, so a missing request shows up as a failed comparison instead
  // of a read from an empty list.
  Json lastBody(const std::string& path) const {
    const auto sent = service.requestsTo(api(path));
    return sent.empty() ? Json() : Json::parse(sent.back().body);
  }
  // Emits on the session directly, with no stream in between. The controller has handled a patch
  // by the time this returns, so tests check it without settling.
  void event(const std::string& name, const Json& data) {
    emit session->eventArrived(SseEvent{QString::fromStdString(name), QString::fromStdString(data.dump())});
  }
  QStringList ids(const QList<Candidate>& list) const {
    QStringList out;
    for (const Candidate& c : list) out << c.workId();
    return out;
  }

  // The order of these members matters: the session is built from the host and the API, and the
  // controller, declared last, is destroyed before everything it refers to.
  OnlineHost host;
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session =
      std::make_unique<ProjectSession>(quorvelApi, host, std::nullopt, QStringLiteral("p1"));
  std::unique_ptr<DiscoverController> controller;
};

TEST_F(DiscoverControllerTest, PollsEveryFourSecondsOnlyWhileTheScanRunsAndAFailedPollEndsIt) {
  make(view("brief", running(10)));
  EXPECT_EQ(loads(), 1u);
  EXPECT_TRUE(controller->scanning());
  EXPECT_EQ(controller->view()->seedKey(), "brief");

  // The first load armed the poll. 3999 ms leaves it 1 ms short, and the next step lands exactly
  // on 4000 ms.
  clock.advance(std::chrono::milliseconds(3999));
  settle();
  EXPECT_EQ(loads(), 1u) << "one shot of 4 s, not earlier";
  clock.advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_EQ(loads(), 2u);

  // A failed poll load keeps the view and arms nothing.
  service.on("GET", api("/projects/p1/discover"),
             FixtureReply::json(500, R"({"error":{"message":"Busy."}})"));
  clock.advance(std::chrono::seconds(4));
  settle();
  EXPECT_EQ(loads(), 3u);
  EXPECT_EQ(controller->error(), QString("Busy."));
  EXPECT_TRUE(controller->view());
  // The kept view still shows a running scan, but only a successful load arms the next poll.
  // Twenty seconds would have held five more.
  clock.advance(std::chrono::seconds(20));
  settle();
  EXPECT_EQ(loads(), 3u) << "polling rests until an event, refresh or scan";

  // A scan without status counts as queued and is polled too; a done one is not.
  serve(view("brief", Json::object()));
  // With a view present, a recovery event reloads, and that successful load starts the polling
  // again.
  event("recovery", Json::object());
  settle();
  EXPECT_TRUE(controller->polling());
  serve(view("brief", {{"status", "done"}}));
  clock.advance(std::chrono::seconds(4));
  settle();
  EXPECT_FALSE(controller->polling());
  EXPECT_FALSE(controller->scanning());
}

TEST_F(DiscoverControllerTest, EventsPatchTheScanWithoutARequestAndOnlyForTheViewsSeedKey) {
  make(view("brief", running(10)));
  int changes = 0;
  QObject::connect(controller.get(), &ChangeNotifier::changed, [&] { ++changes; });

  // Neither event names the view's key "brief": one carries another key and one carries none.
  // Progress therefore stays at 10 instead of going to 90.
  event("discover", {{"seed_key", "other"}, {"status", "running"}, {"progress", 90}});
  event("discover", {{"status", "running"}, {"progress", 90}});
  EXPECT_EQ(changes, 0) << "another seed key, or none, changes nothing";
  EXPECT_EQ(controller->view()->scan()->progress(), 10);

  // The event's fields are merged into the scan in the view, and listeners are notified once for
  // the whole patch, not once per field.
  event("discover", {{"seed_key", "brief"}, {"status", "running"}, {"progress", 40}, {"stage", "RANKING"}});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(controller->view()->scan()->progress(), 40);
  EXPECT_EQ(controller->view()->scan()->stage(), QString("RANKING"));
  settle();
  EXPECT_EQ(loads(), 1u) << "a patch sends nothing";

  // The service still answers with running(10), so this reload puts a running scan back in the
  // view and the failed event below meets a live scan again.
  event("discover", {{"seed_key", "brief"}, {"status", "done"}});
  settle();
  EXPECT_EQ(loads(), 2u) << "done reloads once";
  event("discover", {{"seed_key", "brief"}, {"status", "failed"}});
  settle();
  EXPECT_EQ(loads(), 3u);
}

TEST_F(DiscoverControllerTest, ARecoveryBeforeTheFirstViewIsIgnored) {
  service.on("GET", api("/projects/p1/discover"), FixtureReply::json(500, "{}"));
  controller = std::make_unique<DiscoverController>(quorvelApi, *session);
  settle();
  ASSERT_FALSE(controller->view());
  // The error body holds no message, so the general text is used. Compare "Busy." above, which
  // came from the body.
  EXPECT_EQ(controller->error(), QString("Quorvel could not complete the request."));
  // Recovery refreshes a view that exists. After a failed first load there is none, so the count
  // stays at one request.
  event("recovery", Json::object());
  settle();
  EXPECT_EQ(loads(), 1u);
}

// One row of the rule table. The test starts from a view that permits an automatic scan, lets
// change edit it before it is served, and expects a scan only if scans is true.
struct AutoScanCase {
  const char* name;
  std::function<void(Json&)> change;
  DiscoverSeed seed;
  bool scans;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const AutoScanCase& c, std::ostream* os) { *os << c.name; }

class DiscoverAutoScanTest : public DiscoverControllerTest,
                             public ::testing::WithParamInterface<AutoScanCase> {};

TEST_P(DiscoverAutoScanTest, StartsAFirstScanOnlyWhenEveryRuleHolds) {
  const AutoScanCase& c = GetParam();
  Json v = view("k");
  v["can_auto_scan"] = true;
  c.change(v);
  // Registered for the rows that expect no scan as well, so a scan started by mistake is answered
  // normally and shows up in the request count.
  service.on("POST", api("/projects/p1/discover/scans"), FixtureReply::json(200, running(0).dump()));
  make(v, {.autoScan = true, .initialSeed = c.seed});
  if (c.scans) {
    // The answer taken: the request and its body are in by then.
    ASSERT_TRUE(test::waitUntil([&] { return scans() == 1u && !controller->starting(); }));
    // Trending scans openalex whatever is watched. The other seeds use the watched sources, which
    // here means arxiv alone.
    const Json sources =
        c.seed.seed == "trending" ? Json::parse(R"(["openalex"])") : Json::parse(R"(["arxiv"])");
    EXPECT_EQ(lastBody("/projects/p1/discover/scans")["sources"], sources);
  } else {
    // The rules are checked as the load ends; nothing was started.
    EXPECT_FALSE(controller->starting());
    EXPECT_EQ(scans(), 0u);
  }
}

// Fills only the kind and the query; the paper, folder and writing identifiers stay empty.
DiscoverSeed seedOf(const char* kind, std::optional<QString> q = std::nullopt) {
  return DiscoverSeed{kind, {}, {}, {}, std::move(q)};
}

// Except for the seed-only rows, each row breaks or bends one condition. A query of three spaces
// counts as no query. NoSources and TrendingUsesOpenAlex make the same edit, unwatching arxiv: it
// stops the brief seed, while trending still scans because it does not depend on watched sources.
INSTANTIATE_TEST_SUITE_P(
    Rules, DiscoverAutoScanTest,
    ::testing::Values(
        AutoScanCase{"AllHold", [](Json&) {}, seedOf("brief"), true},
        AutoScanCase{"NotOffered", [](Json& v) { v["can_auto_scan"] = false; }, seedOf("brief"), false},
        AutoScanCase{"FinishedScan",
                     [](Json& v) {
                       v["scan"] = {{"status", "done"}};
                     },
                     seedOf("brief"), false},
        AutoScanCase{"Unavailable", [](Json& v) { v["unavailable"] = "Not yet."; }, seedOf("brief"), false},
        AutoScanCase{"OptionUnavailable", [](Json& v) { v["seeds"][0]["available"] = false; },
                     seedOf("brief"), false},
        AutoScanCase{"BlankWords", [](Json&) {}, seedOf("words", QString("   ")), false},
        AutoScanCase{"Words", [](Json&) {}, seedOf("words", QString("deep stacks")), true},
        AutoScanCase{"NoSources", [](Json& v) { v["sources"][0]["watched"] = false; }, seedOf("brief"),
                     false},
        AutoScanCase{"TrendingUsesOpenAlex", [](Json& v) { v["sources"][0]["watched"] = false; },
                     seedOf("trending"), true}),
    [](const auto& each) { return std::string(each.param.name); });

TEST_F(DiscoverControllerTest, EachSeedKeyGetsOneAutomaticAttemptAndAFailureIsReported) {
  Json v = view("k");
  v["can_auto_scan"] = true;
  service.on("POST", api("/projects/p1/discover/scans"),
             FixtureReply::json(402, R"({"error":{"message":"Not enough credits."}})"));
  serve(v);
  // Built here and not through make(), which returns only after the load has settled. The failure
  // signal reaches only listeners already connected, so the connection has to be made before the
  // event loop runs.
  controller = std::make_unique<DiscoverController>(quorvelApi, *session,
                                                    DiscoverController::Options{.autoScan = true});
  QStringList failures;
  QObject::connect(controller.get(), &DiscoverController::autoScanFailed,
                   [&](const QString& message) { failures << message; });
  settle();
  ASSERT_TRUE(test::waitUntil([&] { return failures.size() == 1; }));
  EXPECT_EQ(failures.at(0), "Not enough credits.");
  EXPECT_EQ(controller->error(), QString("Not enough credits."));
  // Two further chances: a direct call and the end of another load. The view still offers an
  // automatic scan and has none, so only the remembered attempt for key "k" holds it back.
  controller->maybeAutoScan();
  test::await(controller->load());
  settle();
  EXPECT_EQ(scans(), 1u) << "one attempt per seed key, whatever its outcome";
}

TEST_F(DiscoverControllerTest, AFinishedScanAnnouncesWhatItFoundOnceAndNotAfterASeedChange) {
  // The empty scan counts as queued, so the controller starts watching and records the listed
  // candidates, here just a.
  make(view("brief", Json::object(), Json::array({candidate("a", 80)})));
  QList<DiscoverScanResult> results;
  QObject::connect(controller.get(), &DiscoverController::scanFinished,
                   [&](const DiscoverScanResult& result) { results << result; });
  Json found = Json::array({candidate("a", 80), candidate("b", 70), candidate("c", 70), candidate("d", 65)});
  // Of the four candidates served, a was in the snapshot and d is dismissed, which leaves b and c:
  // found is 2.
  found[3]["triage"] = {{"state", "dismissed"}};
  serve(view("brief", {{"status", "done"}}, found));
  event("discover", {{"seed_key", "brief"}, {"status", "done"}});
  settle();
  ASSERT_EQ(results.size(), 1);
  const DiscoverScanResult result = results.at(0);
  EXPECT_EQ(result.found, 2) << "b and c are new; d was dismissed meanwhile";
  EXPECT_FALSE(result.failed);
  // The scan is still reported as done, but its snapshot was used up by the first announcement.
  test::await(controller->load());
  EXPECT_EQ(results.size(), 1) << "once per watched scan";

  // A scan of the previous seed announces nothing after setSeed.
  serve(view("brief", running()));
  // Seeing a running scan again takes a new snapshot, so there is something to announce when the
  // seed is set below.
  test::await(controller->load());
  serve(view("brief", {{"status", "failed"}}));
  // The seed and its key are the same as before. setSeed still starts a new generation and ends
  // the watch, so the failed scan in the answer is not announced.
  test::await(controller->setSeed(DiscoverController::brief()));
  EXPECT_EQ(results.size(), 1);
}

TEST_F(DiscoverControllerTest, AnAnswerForASeedTheUserLeftIsDropped) {
  // The paper seed's view is held; the words seed answers at once.
  service.onRequest("GET", api("/projects/p1/discover"), [](const test::RecordedRequest& request) {
    // The answer's seed key repeats the requested kind, so the view shows which request it came
    // from.
    const std::string kind = request.paramValues("seed").at(0);
    FixtureReply reply = FixtureReply::json(200, view(kind).dump());
    reply.stallBeforeHeaders = kind == "paper";
    return reply;
  });
  controller = std::make_unique<DiscoverController>(quorvelApi, *session);
  settle();
  ASSERT_EQ(controller->view()->seedKey(), "brief");
  // The task starts running at the call, so the load is already in flight before anything awaits
  // it.
  auto paper = controller->setSeed(DiscoverSeed{"paper", 17, {}, {}, {}});
  EXPECT_TRUE(controller->loading());
  test::await(controller->setSeed(seedOf("words", QString("graphs"))));
  EXPECT_EQ(controller->view()->seedKey(), "words");
  EXPECT_FALSE(controller->loading()) << "only the current seed's load counts";
  // Lets the held paper answer through after the words view is in place. It belongs to an older
  // generation and must not replace that view.
  service.release();
  // Dropping an answer is not an error: the task of the abandoned seed still completes normally.
  test::await(std::move(paper));
  settle();
  EXPECT_EQ(controller->view()->seedKey(), "words");
  EXPECT_EQ(controller->seed().seed, "words");
}

TEST_F(DiscoverControllerTest, ASeedWithoutItsIdentifierTakesTheFirstOptionWithoutASecondRequest) {
  make(view("paper"), {.initialSeed = seedOf("paper")});
  // The seed was sent without a paper, and the first entry of the answer's paper list filled it
  // in. The view already at hand is kept, so the new generation costs no further load.
  EXPECT_EQ(controller->seed().paperId, 17);
  EXPECT_EQ(loads(), 1u);
  EXPECT_EQ(service.requestsTo(api("/projects/p1/discover")).at(0).paramValues("paper_id").size(), 0u);
}

TEST_F(DiscoverControllerTest, StartingAScanSendsTheSeedAndSourcesAndPollsAfterward) {
  make(view("words"), {.initialSeed = seedOf("words", QString("graphs"))});
  // An empty list returns before anything is sent, and the starting flag is not left set.
  test::await(controller->startScan({}));
  EXPECT_EQ(scans(), 0u);
  EXPECT_FALSE(controller->starting());

  service.on("POST", api("/projects/p1/discover/scans"), FixtureReply::json(200, running(5).dump()));
  test::await(controller->startScan({"arxiv", "openalex"}));
  // Identifiers the seed lacks are sent as explicit nulls, not left out.
  EXPECT_EQ(lastBody("/projects/p1/discover/scans"),
            Json::parse(R"({"seed":"words","paper_id":null,"folder_id":null,"writing_id":null,"q":"graphs",
                            "sources":["arxiv","openalex"]})"));
  // The answer to the scan request is put into the view as its scan, with no reload. It also arms
  // the poll, which accounts for the second load after one interval.
  EXPECT_TRUE(controller->scanning());
  EXPECT_EQ(controller->view()->scan()->progress(), 5);
  clock.advance(DiscoverController::pollInterval);
  settle();
  EXPECT_EQ(loads(), 2u);

  service.on("POST", api("/projects/p1/discover/scans"),
             FixtureReply::json(402, R"({"error":{"message":"No."}})"));
  // A refused start reaches the caller as an exception, and the starting flag must be cleared on
  // that path too, or the controller would look busy for good.
  EXPECT_THROW(test::await(controller->startScan({"arxiv"})), std::exception);
  EXPECT_FALSE(controller->starting());
}

TEST_F(DiscoverControllerTest, SourcesFollowTheSeedKeyAndTheDigestKeepsOne) {
  make(view("brief"));
  // Until the user toggles something, the choice is the view's watched sources.
  EXPECT_EQ(controller->chosenSourceIds(), QStringList{"arxiv"});
  test::await(controller->toggleSource("openalex"));
  EXPECT_EQ(controller->chosenSourceIds(), (QStringList{"arxiv", "openalex"}));
  test::await(controller->toggleSource("arxiv"));
  test::await(controller->toggleSource("openalex"));
  EXPECT_TRUE(controller->scanSources().isEmpty()) << "with the digest off the last one may go";

  // Another seed key starts from its watched sources.
  serve(view("other"));
  // The seed was not changed, only the key in the view. The emptied choice was stored for "brief",
  // so it no longer applies under "other".
  test::await(controller->load());
  EXPECT_EQ(controller->chosenSourceIds(), QStringList{"arxiv"});

  Json digest = view("other");
  digest["digest"] = true;
  serve(digest);
  test::await(controller->load());
  // Caught by hand because the message must match as well as the type.
  try {
    test::await(controller->toggleSource("arxiv"));
    ADD_FAILURE() << "the digest kept no source";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(QString(error.what()), DiscoverController::kKeepOneSource);
  }
  EXPECT_EQ(controller->chosenSourceIds(), QStringList{"arxiv"});

  service.on("PUT", api("/projects/p1/discover/digest"),
             FixtureReply::json(500, R"({"error":{"message":"No."}})"));
  // With the digest on, a toggle is saved through the digest request. The body already holds the
  // new pair of sources, while the choice shown returns to arxiv alone once the save fails.
  EXPECT_THROW(test::await(controller->toggleSource("openalex")), std::exception);
  EXPECT_EQ(lastBody("/projects/p1/discover/digest")["sources"], Json::parse(R"(["arxiv","openalex"])"));
  EXPECT_EQ(controller->chosenSourceIds(), QStringList{"arxiv"}) << "the choice springs back";
  EXPECT_FALSE(controller->savingSources());
}

TEST_F(DiscoverControllerTest, BucketsAreCachedPerViewFiltersAndSearchAndSelectionFallsBack) {
  Json list = Json::array({candidate("a", 90, 10), candidate("b", 80, 500), candidate("c", 80, 90)});
  list[1]["title"] = "Graph kernels";
  make(view("brief", nullptr, list));
  const DiscoverBuckets* first = &controller->buckets();
  EXPECT_EQ(&controller->buckets(), first);
  EXPECT_EQ(ids(controller->currentList()), (QStringList{"a", "b", "c"}));
  // Nothing has been selected yet, so the first candidate in the list stands in.
  EXPECT_EQ(controller->selected()->workId(), "a");

  controller->select("c");
  EXPECT_EQ(controller->selected()->workId(), "c");
  // The search ignores surrounding spaces and letter case, so this matches "Graph kernels" and
  // neither of the other titles.
  controller->setSearch("  GRAPH ");
  EXPECT_EQ(ids(controller->currentList()), QStringList{"b"});
  EXPECT_EQ(controller->selected()->workId(), "b") << "an unlisted selection falls back to the first";
  // Clearing differs from having no selection: it turns off the fall back to the first candidate
  // until select() is called again.
  controller->clearSelection();
  EXPECT_FALSE(controller->selected());
  controller->setTab(DiscoverTab::shortlisted);
  EXPECT_TRUE(controller->selectionCleared()) << "setTab keeps the cleared state";
  controller->select("b");
  EXPECT_FALSE(controller->selectionCleared());
}

TEST_F(DiscoverControllerTest, TriagePatchesOnlyThatCandidateAfterTheAnswerAndFailuresChangeNothing) {
  Json list = Json::array({candidate("a", 90), candidate("b", 80)});
  list[0]["suggested_folder"] = {{"id", 11}, {"name", "Reading"}};
  make(view("brief", nullptr, list));
  const Candidate a = controller->currentList().at(0);
  // The user's pick outranks the suggestion: folder 10 is named and sent below, not the suggested
  // 11.
  controller->pickFolder(a, 10);
  EXPECT_EQ(controller->folderNameFor(a), "Methods");
  service.on("PUT", api("/projects/p1/discover/works/a/triage"),
             FixtureReply::json(200, R"({"state":"shortlisted"})"));
  test::await(controller->toggleShortlist(a));
  EXPECT_EQ(lastBody("/projects/p1/discover/works/a/triage"),
            Json::parse(R"({"state":"shortlisted","folder_id":10,"reason":null})"));
  EXPECT_EQ(ids(controller->buckets().shortlisted), QStringList{"a"});

  // Dismissing sends no folder and moves the selection on.
  controller->select("a");
  service.on("PUT", api("/projects/p1/discover/works/a/triage"),
             FixtureReply::json(200, R"({"state":"dismissed"})"));
  test::await(controller->toggleDismiss(controller->selected().value()));
  // The pick of folder 10 is still remembered, but a dismissal sends null in its place.
  EXPECT_EQ(lastBody("/projects/p1/discover/works/a/triage")["folder_id"], nullptr);
  EXPECT_EQ(controller->selected()->workId(), "b");
  EXPECT_EQ(ids(controller->buckets().dismissed), QStringList{"a"});

  // A refused dismiss of b leaves the list as it was, with the error shown.
  service.on("PUT", api("/projects/p1/discover/works/b/triage"),
             FixtureReply::json(409, R"({"error":{"message":"Refused."}})"));
  // Kept to compare by identity: a refused request must leave the very same view object, not an
  // equal copy.
  const JsonPtr before = controller->view()->raw();
  EXPECT_THROW(test::await(controller->toggleDismiss(controller->selected().value())), std::exception);
  EXPECT_EQ(controller->view()->raw(), before);
  EXPECT_EQ(controller->error(), QString("Refused."));

  // An answer that is not an object clears the triage.
  service.on("PUT", api("/projects/p1/discover/works/a/triage"), FixtureReply::json(200, "[]"));
  // The answer holds no triage object, so the candidate's triage is removed and a returns to its
  // place before b.
  test::await(controller->putBack(controller->buckets().dismissed.at(0)));
  EXPECT_TRUE(controller->buckets().dismissed.isEmpty());
  EXPECT_EQ(ids(controller->buckets().results), (QStringList{"a", "b"}));
}

TEST_F(DiscoverControllerTest, AddingCountsNewPapersAndTheUndoStopsAtTheFirstFailure) {
  make(view("brief", nullptr, Json::array({candidate("a", 90), candidate("b", 80)})));
  ASSERT_EQ(ids(controller->currentList()), (QStringList{"a", "b"}));
  service.on("POST", api("/projects/p1/discover/works/a/add"),
             FixtureReply::json(200, R"({"work_id":"a","paper_id":41,"processing":true,
               "triage":{"state":"reference_only","paper_id":41}})"));
  const DiscoverAddResult added = test::await(controller->addOne(controller->currentList().at(0), true));
  EXPECT_EQ(added.paperId(), 41);
  EXPECT_EQ(lastBody("/projects/p1/discover/works/a/add"),
            Json::parse(R"({"folder_id":null,"reference_only":true})"));
  EXPECT_EQ(controller->addedCount(), 1);
  // A paper added for reference only counts as held, just like a full add.
  EXPECT_EQ(ids(controller->buckets().held), QStringList{"a"});
  EXPECT_FALSE(controller->adding());

  // The delete fails: the triage stays.
  service.on("DELETE", api("/papers/41"), FixtureReply::json(500, "{}"));
  // Undo deletes the paper first. When that fails it stops, so no triage request is sent and the
  // count stays at 1.
  EXPECT_THROW(test::await(controller->undoReferenceOnly("a", 41)), std::exception);
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/discover/works/a/triage")).empty());
  EXPECT_EQ(controller->addedCount(), 1);
  // The delete goes through and the reset fails: the deletion stays, the count too.
  service.on("DELETE", api("/papers/41"), FixtureReply::json(204, ""));
  service.on("PUT", api("/projects/p1/discover/works/a/triage"), FixtureReply::json(500, "{}"));
  // The count drops only after both steps succeed. Here the paper is deleted but the triage reset
  // fails, so it is still 1.
  EXPECT_THROW(test::await(controller->undoReferenceOnly("a", 41)), std::exception);
  EXPECT_EQ(controller->addedCount(), 1);
  service.on("PUT", api("/projects/p1/discover/works/a/triage"),
             FixtureReply::json(200, R"({"state":"none"})"));
  // The same call can be repeated after a partial failure: it goes through both steps again, and
  // the count goes from 1 to 0.
  test::await(controller->undoReferenceOnly("a", 41));
  EXPECT_EQ(controller->addedCount(), 0);
  test::await(controller->undoReferenceOnly("a", 41));
  EXPECT_EQ(controller->addedCount(), 0) << "never below zero";

  // A duplicate patches the triage without counting.
  service.on("POST", api("/projects/p1/discover/works/b/add"),
             FixtureReply::json(200, R"({"work_id":"b","paper_id":3,"duplicate_reason":"doi",
               "triage":{"state":"added"}})"));
  // The reset triage "none" put a back in the results, so b is at index 1 again.
  ASSERT_EQ(ids(controller->currentList()), (QStringList{"a", "b"}));
  // The duplicate reason keeps the count at 0, yet the triage in the answer is applied and b
  // becomes held.
  test::await(controller->addOne(controller->currentList().at(1), false));
  EXPECT_EQ(controller->addedCount(), 0);
  ASSERT_FALSE(controller->buckets().held.isEmpty());
  EXPECT_TRUE(discoverIsHeld(controller->buckets().held.at(0)));
}

TEST_F(DiscoverControllerTest, AddAllPatchesInOrderCountsNonDuplicatesAndKeepsPatchesBeforeABadElement) {
  Json list = Json::array({candidate("a", 90), candidate("b", 80), candidate("c", 70), candidate("d", 65)});
  // A suggested folder without a name is enough; the request needs only its id.
  list[1]["suggested_folder"] = {{"id", 10}};
  make(view("brief", nullptr, list));
  service.on("POST", api("/projects/p1/discover/add-all"),
             FixtureReply::json(200, R"({"added":[{"work_id":"a","triage":{"state":"added"}},
               {"work_id":"b","triage":{"state":"added"}},
               {"work_id":"c","duplicate_reason":"doi","triage":{"state":"added"}}],"failed":["d"]})"));
  const auto result = test::await(controller->addAll(controller->currentList()));
  EXPECT_EQ(lastBody("/projects/p1/discover/add-all"),
            Json::parse(R"({"items":[{"work_id":"a","folder_id":null},{"work_id":"b","folder_id":10},
              {"work_id":"c","folder_id":null},{"work_id":"d","folder_id":null}]})"));
  // Three elements came back as added, but c is marked as a duplicate, so 3 - 1 = 2. d failed and
  // is not patched.
  EXPECT_EQ(controller->addedCount(), 2);
  EXPECT_EQ(result.failed(), QList<QString>{"d"});
  EXPECT_EQ(ids(controller->buckets().held), (QStringList{"a", "b", "c"}));

  // The second element has no triage: the first patch stays, nothing is counted.
  serve(view("brief", nullptr, list));
  // A load replaces the whole view, so the patches made above are gone. The added count belongs to
  // the controller and stays at 2.
  test::await(controller->load());
  service.on(
      "POST", api("/projects/p1/discover/add-all"),
      FixtureReply::json(200, R"({"added":[{"work_id":"a","triage":{"state":"added"}},{"work_id":"b"}]})"));
  // Elements are patched one after another. a is done when b turns out to lack its triage; the
  // exception then leaves that patch in place, and because counting comes after, the total stays
  // at 2.
  EXPECT_THROW(test::await(controller->addAll(controller->currentList())), std::exception);
  EXPECT_EQ(ids(controller->buckets().held), QStringList{"a"});
  EXPECT_EQ(controller->addedCount(), 2);
  EXPECT_FALSE(controller->adding());
}

TEST_F(DiscoverControllerTest, TheDigestTakesTheStateTheServiceAnswers) {
  Json on = view("brief");
  on["digest"] = true;
  make(on);
  service.on("PUT", api("/projects/p1/discover/digest"), FixtureReply::json(200, R"({"on":true})"));
  // The digest is on, so the toggle asks for off. The view then takes the answer's value, which is
  // still on, and not the value requested.
  test::await(controller->toggleDigest({"arxiv"}));
  EXPECT_EQ(lastBody("/projects/p1/discover/digest"),
            Json::parse(R"({"seed":"brief","paper_id":null,"folder_id":null,"writing_id":null,"q":null,
                            "on":false,"sources":["arxiv"]})"));
  EXPECT_TRUE(controller->view()->digest()) << "whatever the answer says";
  EXPECT_FALSE(controller->savingDigest());
}

TEST_F(DiscoverControllerTest, AfterDisposeNothingNotifiesAndNoPollIsArmed) {
  make(view("brief", running()));
  int changes = 0;
  QObject::connect(controller.get(), &ChangeNotifier::changed, [&] { ++changes; });
  // The load runs up to its request inside this call and notifies once on the way, which is the
  // single change counted below.
  auto reload = controller->load();
  controller->dispose();
  // The answer reports a running scan, which would normally notify and arm the poll. After dispose
  // it does neither, though the task still finishes.
  test::await(std::move(reload));
  event("discover", {{"seed_key", "brief"}, {"status", "running"}, {"progress", 50}});
  EXPECT_EQ(changes, 1) << "only the load's start, before dispose";
  EXPECT_FALSE(controller->polling());
}

}  // namespace
}  // namespace quorvel
