/*
 * Drives a CompareController against a scripted HTTP service and checks both what it exposes and
 * which requests it sent. The fixture signs in, builds a session and a controller on it, and
 * registers default answers; each test then adds or replaces routes, starts controller tasks and
 * awaits them. Races are staged with delayed replies, while the polling of running analyses is
 * driven by advancing the fixture's clock. Route handlers run on the service's thread, so state
 * they share with a test needs a lock. The JSON helpers build the service's answers, and a test
 * that expects no request counts what arrived.
 */
#include "features/compare/compare_controller.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using nlohmann::json;
using test::FixtureReply;

// Builds one server-sent event. The blank line at the end completes the event, and dump() without
// an indent keeps the JSON on a single line, so one data field is enough.
std::string event(const std::string& name, const json& data) {
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

// The analysis made here has no result. A table run built with it can be complete and still have
// nothing to export, which the export tests depend on.
json analysis(const std::string& id, const std::string& kind, const std::string& status,
              const std::string& created = "2026-12-01T10:00:00Z") {
  return {{"id", id}, {"kind", kind}, {"status", status}, {"created_at", created}};
}

// A complete table run with two columns and a single row for paper 2001. The cells are keyed by
// column key and may leave out a column, or be an empty object when a test needs only that a
// result exists.
json tableAnalysis(const std::string& id, json cells) {
  json a = analysis(id, "table", "complete");
  // nlohmann reads a brace list of string-and-value pairs as an object and other lists as an
  // array. The extra pair of braces around the single row is what makes "rows" an array of one
  // object.
  a["result"] = {{"columns", {{{"key", "task"}, {"label", "Task"}}, {{"key", "data"}, {"label", "Data"}}}},
                 {"rows", {{{"paper_id", 2001}, {"cells", std::move(cells)}}}}};
  return a;
}

// The title is derived from the id, so "c1" is called "Comparison c1"; the export test expects
// that exact text.
json comparison(const std::string& id, json analyses = json::array()) {
  return {{"id", id},
          {"title", "Comparison " + id},
          {"papers", {{{"id", 2001}, {"title", "isomath"}}, {{"id", 2002}, {"title", "mismath"}}}},
          {"analyses", std::move(analyses)}};
}

std::string cellValue(const ComparisonWorkspace& workspace, const QString& key) {
  const auto table = workspace.latestTable();
  if (!table || !table->result() || table->result()->rows().isEmpty()) return "<none>";
  // The cells are held in a local because find hands back a pointer, which is used after the
  // expression that produced the cells has ended.
  const auto cells = table->result()->rows().front().cells();
  const ComparisonCell* cell = cells.find(key);
  return cell ? cell->value().toStdString() : "<none>";
}

// Signed-in setting for the controller tests. Bases are constructed in the order listed, so
// ServiceTest is ready before AppStack receives the service, the client and the clock.
class CompareControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  CompareControllerTest() : AppStack(service, client, clock) {}

  // The sign-in is stored before initialize() runs, since the app is expected to come up online
  // from it. The session follows, then the controller, which keeps a reference to the session.
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    ASSERT_TRUE(app->online());
    // Default answers for the balance and the list, which the controller also asks for by itself
    // after a run starts or a watch ends. Tests that care about the contents register the same
    // route again with their own answer.
    service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance": 40})"));
    service.on("GET", api("/projects/p1/comparisons"), FixtureReply::json(200, "[]"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    compare = std::make_unique<CompareController>(quorvelApi, *session);
  }

  // The order matters. dispose() first stops the watch and the notifications, then the service
  // lets go of what it holds, and the wait gives requests in flight time to finish while the
  // controller still exists. The controller is destroyed before the session it refers to is
  // disposed.
  void TearDown() override {
    if (compare) compare->dispose();
    service.release();
    // The condition never holds, so this waits out the full timeout. The same idiom is used below
    // wherever a test must give something unwanted time to happen.
    test::waitUntil([] { return false; }, 50);
    compare.reset();
    session->dispose();
  }

  // Counts requests of every method on the path. A list load and a create share one path, so a
  // test that wants only one of them has to look at the method too.
  std::size_t requestsTo(const std::string& path) const { return service.requestsTo(api(path)).size(); }
  // Takes the route from the body's own id, so path and answer cannot disagree; at() throws when
  // the body has no id.
  void serve(const json& body) {
    service.on("GET", api("/comparisons/" + body.at("id").get<std::string>()),
               FixtureReply::json(200, body.dump()));
  }
  // select() records a failure instead of throwing it, so awaiting it proves nothing by itself and
  // current() is checked afterwards.
  void open(const std::string& id) {
    test::await(compare->select(QString::fromStdString(id)));
    ASSERT_TRUE(compare->current());
  }

  // Members are destroyed in reverse order: the controller, then the session, then the API object
  // that both were built with. Keep the declarations in this order.
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<CompareController> compare;
};

// ---- kinds ---------------------------------------------------------------------------------

TEST(AnalysisKindsTest, LookupsAndDefaults) {
  EXPECT_EQ(kindInfo("table").label, QStringLiteral("Evidence table"));
  EXPECT_EQ(kindInfo("agreements").actionKey, QStringLiteral("analysis.agreements"));
  EXPECT_EQ(kindInfo("nonsense").id, QStringLiteral("methodology"));
  // The third case separates display order from list order: agreements comes first in the answer,
  // yet table wins because it stands earlier in analysisKinds(). Its run has failed, which shows
  // that a run of any outcome counts here.
  struct Case {
    json analyses;
    const char* kind;
  } cases[] = {
      {json::array(), "methodology"},
      {{analysis("g", "gaps", "complete")}, "gaps"},
      {{analysis("a", "agreements", "complete"), analysis("t", "table", "failed")}, "table"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaultKind(ComparisonWorkspace::fromJson(Json(comparison("c", c.analyses)))),
              QString::fromLatin1(c.kind));
  }
}

// ---- the list ------------------------------------------------------------------------------

TEST_F(CompareControllerTest, DeletedViewIsEmptyWithoutARequest) {
  // The changed signal carries no reason, so the handler compares loading() with the last value
  // seen and counts only the flips, not the notifications.
  int loadingChanges = 0;
  bool wasLoading = false;
  QObject::connect(compare.get(), &ChangeNotifier::changed, [&] {
    if (compare->loading() != wasLoading) ++loadingChanges;
    wasLoading = compare->loading();
  });
  test::await(compare->loadList(QStringLiteral("deleted")));
  EXPECT_EQ(requestsTo("/projects/p1/comparisons"), 0u);
  EXPECT_TRUE(compare->comparisons().isEmpty());
  EXPECT_FALSE(compare->loading());
  // One flip to true and one back to false: listeners see a complete load even though this view is
  // answered without the service.
  EXPECT_EQ(loadingChanges, 2);
}

TEST_F(CompareControllerTest, OnlyTheNewestListLoadApplies) {
  // The archived list answers last, after the active one that replaced it.
  service.onRequest("GET", api("/projects/p1/comparisons"), [](const test::RecordedRequest& request) {
    const auto views = request.paramValues("view");
    // A request without a view parameter counts as not archived, hence the check for empty before
    // front().
    const bool archived = !views.empty() && views.front() == "archived";
    FixtureReply reply = FixtureReply::json(
        200, json::array({{{"id", archived ? "old" : "new"}, {"title", archived ? "Old" : "New"}}}).dump());
    if (archived) reply.delay = std::chrono::milliseconds(400);
    return reply;
  });
  // QCoro tasks run at once up to their first suspension, so both loads are under way before
  // either is awaited, and the order of these two calls decides which one is the newest.
  auto first = compare->loadList(QStringLiteral("archived"));
  auto second = compare->loadList(QStringLiteral("active"));
  test::await(std::move(second));
  ASSERT_EQ(compare->comparisons().size(), 1);
  EXPECT_EQ(compare->comparisons().front().id(), QStringLiteral("new"));
  // The archived load is still waiting for its answer here. Loading follows the newest load alone,
  // so it is already false.
  EXPECT_FALSE(compare->loading());
  // Now the archived answer arrives, about 400 ms late, and must leave the row "new" in place.
  test::await(std::move(first));
  ASSERT_EQ(compare->comparisons().size(), 1);
  EXPECT_EQ(compare->comparisons().front().id(), QStringLiteral("new"));
  EXPECT_FALSE(compare->loading());
}

TEST_F(CompareControllerTest, AnOlderLoadDoesNotClearLoading) {
  service.onRequest("GET", api("/projects/p1/comparisons"), [](const test::RecordedRequest& request) {
    const auto views = request.paramValues("view");
    FixtureReply reply = FixtureReply::json(200, "[]");
    // Delays the active view only, so of the three loads below the middle one is answered first
    // while the newest is still out.
    if (!views.empty() && views.front() == "active") reply.delay = std::chrono::milliseconds(400);
    return reply;
  });
  auto slow = compare->loadList(QStringLiteral("active"));
  auto first = compare->loadList(QStringLiteral("archived"));
  auto newest = compare->loadList(QStringLiteral("active"));
  test::await(std::move(first));
  // The archived load has finished, but a newer one replaced it, so it may not report the list as
  // loaded.
  EXPECT_TRUE(compare->loading());
  test::await(std::move(slow));
  test::await(std::move(newest));
  EXPECT_FALSE(compare->loading());
}

TEST_F(CompareControllerTest, RefusedArchivePutsTheRowAndCurrentBack) {
  // Two rows with c1 in front, so that the test can tell a row put back in its old place from one
  // appended at the end.
  service.on("GET", api("/projects/p1/comparisons"),
             FixtureReply::json(200, json::array({{{"id", "c1"}, {"title", "One"}}, {{"id", "c2"}}}).dump()));
  serve(comparison("c1"));
  test::await(compare->loadList());
  open("c1");
  service.on("PATCH", api("/comparisons/c1"),
             FixtureReply::json(409, R"({"error": {"code": "conflict", "message": "Refused"}})"));
  // Held without awaiting: the optimistic change is made before the task first suspends, so it can
  // be checked while the refusal is still on its way.
  auto archiving = compare->change(QStringLiteral("c1"), true);
  // Gone from the active list at once.
  ASSERT_EQ(compare->comparisons().size(), 1);
  EXPECT_EQ(compare->comparisons().front().id(), QStringLiteral("c2"));
  // The refusal reaches the caller through the task. By the time it is thrown, the row and the
  // open comparison have been restored, as the next lines check.
  EXPECT_THROW(test::await(std::move(archiving)), std::exception);
  ASSERT_EQ(compare->comparisons().size(), 2);
  EXPECT_EQ(compare->comparisons().front().id(), QStringLiteral("c1"));
  EXPECT_EQ(compare->current()->id(), QStringLiteral("c1"));
}

TEST_F(CompareControllerTest, RenameKeepsTheRowInPlace) {
  service.on("GET", api("/projects/p1/comparisons"),
             FixtureReply::json(200, json::array({{{"id", "c1"}, {"title", "One"}}, {{"id", "c2"}}}).dump()));
  test::await(compare->loadList());
  service.on("PATCH", api("/comparisons/c1"), FixtureReply::json(200, comparison("c1").dump()));
  // The second argument is the archived flag. Left empty, it means no change, which differs from
  // passing false (restore).
  auto renaming = compare->change(QStringLiteral("c1"), std::nullopt, true, QStringLiteral("Renamed"));
  ASSERT_EQ(compare->comparisons().size(), 2);
  EXPECT_EQ(compare->comparisons().front().title(), QStringLiteral("Renamed"));
  EXPECT_TRUE(compare->comparisons().front().pinned());
  test::await(std::move(renaming));
  const auto sent = service.requestsTo(api("/comparisons/c1"));
  ASSERT_EQ(sent.size(), 1u);
  // Only the fields that were given are sent: no "archived" key appears. The comparison ignores
  // key order, because nlohmann keeps object keys sorted.
  EXPECT_EQ(json::parse(sent.front().body), json({{"title", "Renamed"}, {"pinned", true}}));
}

TEST_F(CompareControllerTest, CreateListsTheNewComparisonOnceInTheActiveViewOnly) {
  // The list already contains c9 before c9 is created, so adding the new comparison without
  // looking for its id would leave two rows.
  service.on("GET", api("/projects/p1/comparisons"),
             FixtureReply::json(200, json::array({{{"id", "c9"}, {"title", "Made"}}}).dump()));
  test::await(compare->loadList());
  service.on("POST", api("/projects/p1/comparisons"), FixtureReply::json(200, comparison("c9").dump()));
  test::await(compare->create({2001, 2002}, QStringLiteral("Made")));
  ASSERT_EQ(compare->comparisons().size(), 1);
  EXPECT_EQ(compare->detailOf("c9")->id(), QStringLiteral("c9"));

  // The route gives the same answer for any view, so the archived list also has one row before the
  // second create.
  test::await(compare->loadList(QStringLiteral("archived")));
  const auto before = compare->comparisons().size();
  test::await(compare->create({2001, 2002}, std::nullopt));
  EXPECT_EQ(compare->comparisons().size(), before);
  // Creating adds to the list and the details but does not open the comparison; that takes a
  // select().
  EXPECT_FALSE(compare->current());
}

TEST_F(CompareControllerTest, RemovingTheOpenComparisonClearsCurrent) {
  serve(comparison("c1"));
  open("c1");
  service.on("DELETE", api("/comparisons/c2"), FixtureReply::json(204, ""));
  service.on("DELETE", api("/comparisons/c1"), FixtureReply::json(204, ""));
  // Removing a comparison that is not open must leave the open one alone, so c2 goes first and c1
  // second.
  test::await(compare->remove(QStringLiteral("c2")));
  EXPECT_TRUE(compare->current());
  test::await(compare->remove(QStringLiteral("c1")));
  EXPECT_FALSE(compare->current());
  // The kept copy goes as well; otherwise detailOf would still offer a comparison that has been
  // deleted.
  EXPECT_FALSE(compare->detailOf("c1"));
}

TEST_F(CompareControllerTest, ALaterSelectWinsOverAnEarlierOneAnsweringLast) {
  // One wildcard route serves both ids, and only "slow" is held back by 400 ms. It is selected
  // first and answered last.
  service.onRequest("GET", api("/comparisons/*"), [](const test::RecordedRequest& request) {
    const bool slow = request.path.ends_with("/slow");
    FixtureReply reply = FixtureReply::json(200, comparison(slow ? "slow" : "fast").dump());
    if (slow) reply.delay = std::chrono::milliseconds(400);
    return reply;
  });
  auto first = compare->select(QStringLiteral("slow"));
  test::await(compare->select(QStringLiteral("fast")));
  test::await(std::move(first));
  EXPECT_EQ(compare->current()->id(), QStringLiteral("fast"));
  // The open state belongs to the newest select: the late answer neither replaces the comparison
  // nor sets opening again.
  EXPECT_FALSE(compare->opening());
  // The older answer is still kept for menus and shortcuts.
  EXPECT_TRUE(compare->detailOf("slow"));
}

TEST_F(CompareControllerTest, FailedSelectKeepsCurrentAndNamesTheError) {
  serve(comparison("c1"));
  open("c1");
  service.on("GET", api("/comparisons/gone"),
             FixtureReply::json(404, R"({"error": {"code": "not_found", "message": "No such comparison"}})"));
  // Awaited without expecting a throw: a failed open is reported through openError(), and the
  // comparison opened before stays on screen.
  test::await(compare->select(QStringLiteral("gone")));
  EXPECT_EQ(compare->current()->id(), QStringLiteral("c1"));
  EXPECT_TRUE(compare->openError());
  EXPECT_FALSE(compare->opening());
}

// ---- draft, runs ---------------------------------------------------------------------------

TEST_F(CompareControllerTest, SaveDraftQuotesKindAfterKindAndRunQuotedGoesOnAfterAFailure) {
  service.on("POST", api("/projects/p1/comparisons"), FixtureReply::json(200, comparison("c5").dump()));
  // Guards both vectors below, which the handlers fill on the service's thread while the test
  // reads them on its own.
  std::mutex mutex;
  std::vector<std::string> quoted;
  service.onRequest("POST", api("/comparisons/c5/analyses/quote"), [&](const test::RecordedRequest& request) {
    const json body = json::parse(request.body);
    std::lock_guard lock(mutex);
    quoted.push_back(body.at("kind").get<std::string>());
    EXPECT_EQ(body.at("force"), false);
    return FixtureReply::json(200, json({{"credits", 4}, {"can_run", true}}).dump());
  });
  const SavedDraft saved = test::await(
      compare->saveDraft({"methodology", "table", "agreements"}, {2001, 2002}, QStringLiteral("Draft")));
  EXPECT_EQ(saved.comparison.id(), QStringLiteral("c5"));
  ASSERT_EQ(saved.quotes.size(), 3);
  EXPECT_EQ(saved.quotes[1].kind, QStringLiteral("table"));
  {
    // Written on the service's thread under the lock: read under it too.
    std::lock_guard lock(mutex);
    EXPECT_EQ(quoted, (std::vector<std::string>{"methodology", "table", "agreements"}));
  }

  std::vector<std::string> ran;
  service.onRequest("POST", api("/comparisons/c5/analyses"), [&](const test::RecordedRequest& request) {
    const json body = json::parse(request.body);
    std::lock_guard lock(mutex);
    // Recorded before the refusal is decided, so the table run appears in this list although it is
    // answered with 402.
    ran.push_back(body.at("kind").get<std::string>());
    // The price from the quote travels with the run: each quote above said 4 credits, so each run
    // must send 4.
    EXPECT_EQ(body.at("quoted_credits"), 4);
    if (body.at("kind") == "table")
      return FixtureReply::json(402, R"({"error": {"code": "credits", "message": "Not enough credits"}})");
    return FixtureReply::json(200, analysis("r", body.at("kind").get<std::string>(), "queued").dump());
  });
  // The 402 for the second kind does not throw here. It comes back as one entry in the failures,
  // and the third kind is still sent.
  const QList<KindFailure> failures = test::await(compare->runQuoted(QStringLiteral("c5"), saved.quotes));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, (std::vector<std::string>{"methodology", "table", "agreements"}));
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures.front().kind, QStringLiteral("table"));
  // The balance is refreshed in the background, not as part of the awaited task, so the request
  // has to be waited for. More than one is allowed because more than one run was started.
  ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/projects/p1/credits") >= 1; }));
}

TEST_F(CompareControllerTest, AQuoteWithoutCreditsRunsWithZero) {
  serve(comparison("c1"));
  open("c1");
  service.on("POST", api("/comparisons/c1/analyses"),
             FixtureReply::json(200, analysis("r1", "gaps", "queued").dump()));
  // Filled by position, so it depends on the field order of AnalysisRunRequest: comparison, kind,
  // parameters, quote, run to repeat.
  const AnalysisRunRequest request{QStringLiteral("c1"), QStringLiteral("gaps"),
                                   Json{{"check_external", true}},
                                   AnalysisQuote::fromJson(Json{{"can_run", true}}), std::nullopt};
  test::await(compare->start(request));
  const auto sent = service.requestsTo(api("/comparisons/c1/analyses"));
  ASSERT_EQ(sent.size(), 1u);
  // A quote without a price is sent as 0 rather than left out, and without a run to repeat the
  // body has no key for one: exactly these three fields.
  EXPECT_EQ(json::parse(sent.front().body),
            json({{"kind", "gaps"}, {"parameters", {{"check_external", true}}}, {"quoted_credits", 0}}));
}

TEST_F(CompareControllerTest, ADraftSavedAgainAfterAFailedQuoteQuotesTheComparisonAlreadyMade) {
  // Replies are handed out in request order. The first save makes c5 and its quote fails with 503;
  // the second save quotes c5 again and gets 4 credits; the third makes c6. A wrongly repeated
  // create would already show as c6 in the second save.
  service.onSequence(
      "POST", api("/projects/p1/comparisons"),
      {FixtureReply::json(200, comparison("c5").dump()), FixtureReply::json(200, comparison("c6").dump())});
  service.onSequence("POST", api("/comparisons/c5/analyses/quote"),
                     {FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy"}})"),
                      FixtureReply::json(200, json({{"credits", 4}, {"can_run", true}}).dump())});
  const auto creates = [&] {
    std::size_t n = 0;
    // List loads use the same path, so only POST requests are counted; the comparison adds 0 or 1.
    for (const auto& request : service.requestsTo(api("/projects/p1/comparisons")))
      n += request.method == "POST";
    return n;
  };
  // The failed quote reaches the caller although the comparison was made. Papers and title must be
  // the same in the next call, since they are what the kept draft is matched by.
  EXPECT_THROW(test::await(compare->saveDraft({"table"}, {2001, 2002}, QStringLiteral("Draft"))),
               std::exception);
  EXPECT_EQ(creates(), 1u);
  ASSERT_EQ(compare->comparisons().size(), 1) << "the comparison made stays listed";

  const SavedDraft again = test::await(compare->saveDraft({"table"}, {2001, 2002}, QStringLiteral("Draft")));
  EXPECT_EQ(again.comparison.id(), QStringLiteral("c5"));
  ASSERT_EQ(again.quotes.size(), 1);
  EXPECT_EQ(again.quotes.front().quote.credits(), 4);
  EXPECT_EQ(creates(), 1u) << "no second comparison";

  // Once quoted, the next draft is a comparison of its own.
  service.on("POST", api("/comparisons/c6/analyses/quote"),
             FixtureReply::json(200, json({{"credits", 4}, {"can_run", true}}).dump()));
  EXPECT_EQ(test::await(compare->saveDraft({"table"}, {2001, 2002}, QStringLiteral("Draft"))).comparison.id(),
            QStringLiteral("c6"));
  EXPECT_EQ(creates(), 2u);
}

// ---- the watch -----------------------------------------------------------------------------

class CompareWatchTest : public CompareControllerTest {
 protected:
  // Gives both analyses an event stream that says "connected" and then stays open without news.
  // Unless a test replaces the stream, only the timer can move the watch on.
  void SetUp() override {
    CompareControllerTest::SetUp();
    for (const char* id : {"a1", "a2"}) {
      service.on("GET", api(std::string("/analyses/") + id + "/events"),
                 FixtureReply::events({event("connected", json::object())}, FixtureReply::End::hold));
    }
  }
};

TEST_F(CompareWatchTest, FollowsTwoRunsEndingOneAfterAnother) {
  // One answer per fetch: the opening, the first tick and the second tick. Analysis a1 ends in the
  // second answer and a2 in the third.
  service.onSequence(
      "GET", api("/comparisons/c1"),
      {FixtureReply::json(
           200,
           comparison("c1", {analysis("a1", "table", "running"), analysis("a2", "gaps", "queued")}).dump()),
       FixtureReply::json(
           200,
           comparison("c1", {analysis("a1", "table", "complete"), analysis("a2", "gaps", "running")}).dump()),
       FixtureReply::json(
           200, comparison("c1", {analysis("a1", "table", "complete"), analysis("a2", "gaps", "complete")})
                    .dump())});
  open("c1");
  // Both analyses are unfinished, and the watch follows one at a time, starting with the first in
  // the list.
  EXPECT_EQ(compare->watchedAnalysisId(), QStringLiteral("a1"));
  ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/analyses/a1/events") == 1; }));

  // The fixture's clock moves only when told to, so this makes the four-second tick due at once.
  clock.advance(CompareController::watchInterval);
  ASSERT_TRUE(test::waitUntil([&] { return compare->watchedAnalysisId() == QStringLiteral("a2"); }));
  // a1 has ended but a2 still runs. The list and the balance are left alone until nothing is
  // running any more.
  EXPECT_EQ(requestsTo("/projects/p1/comparisons"), 0u);
  EXPECT_EQ(requestsTo("/projects/p1/credits"), 0u);

  // Needs the timer armed again by the answer to the first tick; a watch that armed it only once
  // would stop here.
  clock.advance(CompareController::watchInterval);
  ASSERT_TRUE(test::waitUntil([&] { return !compare->watchedAnalysisId(); }));
  EXPECT_FALSE(compare->current()->analyses().back().isRunning());
  ASSERT_TRUE(test::waitUntil([&] {
    return requestsTo("/projects/p1/comparisons") == 1 && requestsTo("/projects/p1/credits") == 1;
  }));
  // Nothing is armed any more.
  clock.advance(CompareController::watchInterval * 3);
  // Twelve seconds of clock time have passed, and a stray tick gets a moment to reach the service.
  // The count stays at 3: one opening and two ticks.
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(requestsTo("/comparisons/c1"), 3u);
  EXPECT_EQ(requestsTo("/projects/p1/comparisons"), 1u);
}

TEST_F(CompareWatchTest, AFailedTickIsTriedAgain) {
  service.onSequence(
      "GET", api("/comparisons/c1"),
      {FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "running")}).dump()),
       FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy"}})"),
       FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "complete")}).dump())});
  open("c1");
  clock.advance(CompareController::watchInterval);
  // This only shows that the request has arrived. The short wait after it lets the 503 get back
  // and the timer be armed again; advancing the clock earlier could find no timer to fire.
  ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/comparisons/c1") == 2; }));
  test::waitUntil([] { return false; }, 100);
  EXPECT_TRUE(compare->current()->analyses().front().isRunning());
  clock.advance(CompareController::watchInterval);
  ASSERT_TRUE(test::waitUntil([&] { return !compare->current()->analyses().front().isRunning(); }));
  EXPECT_FALSE(compare->watchedAnalysisId());
}

// The run call answered: the analysis is started and paid for, even when the
// fetch of the comparison after it fails. It is not told as a failure (the
// user would pay for it again): it shows as running, is watched, the balance
// is refreshed, and the watch's next tick fetches the comparison again.
TEST_F(CompareWatchTest, AStartedRunWhoseFetchFailsIsWatchedChargedAndFetchedAgain) {
  // The three answers go to the opening, the fetch that follows the run call, and the watch's next
  // tick.
  service.onSequence(
      "GET", api("/comparisons/c1"),
      {FixtureReply::json(200, comparison("c1").dump()),
       FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy"}})"),
       FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "complete")}).dump())});
  service.on("POST", api("/comparisons/c1/analyses"),
             FixtureReply::json(200, analysis("a1", "table", "queued").dump()));
  open("c1");
  const AnalysisRunRequest request{QStringLiteral("c1"), QStringLiteral("table"), Json::object(),
                                   AnalysisQuote::fromJson(Json{{"credits", 6}, {"can_run", true}}),
                                   std::nullopt};
  EXPECT_NO_THROW(test::await(compare->start(request)));
  ASSERT_EQ(compare->current()->analyses().size(), 1);
  // The run call answered "queued", which counts as running. With the fetch failed, that answer is
  // the only source for this analysis.
  EXPECT_TRUE(compare->current()->analyses().front().isRunning());
  EXPECT_EQ(compare->watchedAnalysisId(), QStringLiteral("a1"));
  ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/projects/p1/credits") >= 1; }));

  clock.advance(CompareController::watchInterval);
  ASSERT_TRUE(test::waitUntil([&] { return !compare->current()->analyses().front().isRunning(); }));
  EXPECT_EQ(requestsTo("/comparisons/c1"), 3u);
  EXPECT_FALSE(compare->watchedAnalysisId());
}

TEST_F(CompareWatchTest, OnlyAnalysisEventsFetch) {
  // Replaces the quiet stream from SetUp with one that also sends a "progress" event.
  service.on("GET", api("/analyses/a1/events"),
             FixtureReply::events({event("connected", json::object()), event("progress", {{"percent", 40}})},
                                  FixtureReply::End::hold));
  // The second answer is there to expose a wrong fetch: if "progress" caused one, the request
  // count below would be 2. The clock is never advanced, so the timer cannot be the cause.
  service.onSequence(
      "GET", api("/comparisons/c1"),
      {FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "running")}).dump()),
       FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "complete")}).dump())});
  open("c1");
  ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/analyses/a1/events") == 1; }));
  test::waitUntil([] { return false; }, 200);
  EXPECT_EQ(requestsTo("/comparisons/c1"), 1u);
}

TEST_F(CompareWatchTest, AnAnalysisEventFetchesWithoutWaitingForTheTimer) {
  // An "analysis" event this time. With the clock standing still, the event is the only thing that
  // can lead to the second fetch.
  service.on("GET", api("/analyses/a1/events"),
             FixtureReply::events({event("connected", json::object()),
                                   event("analysis", {{"id", "a1"}, {"status", "complete"}})},
                                  FixtureReply::End::hold));
  service.onSequence(
      "GET", api("/comparisons/c1"),
      {FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "running")}).dump()),
       FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "complete")}).dump())});
  open("c1");
  ASSERT_TRUE(test::waitUntil([&] { return !compare->current()->analyses().front().isRunning(); }));
  EXPECT_FALSE(compare->watchedAnalysisId());
}

TEST_F(CompareWatchTest, ATickOfAnotherComparisonOnlyGoesToDetails) {
  service.on("GET", api("/comparisons/c1"),
             FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "running")}).dump()));
  open("c1");
  // The lambda is called on the spot to build a delayed reply: the tick's answer takes 300 ms,
  // which leaves time to open c2 in between.
  service.on("GET", api("/comparisons/c1"), [] {
    FixtureReply reply =
        FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "complete")}).dump());
    reply.delay = std::chrono::milliseconds(300);
    return reply;
  }());
  clock.advance(CompareController::watchInterval);
  // Waits until the tick's request has reached the service. Opening c2 sooner could end the watch
  // of c1 before anything was sent.
  ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/comparisons/c1") == 2; }));
  serve(comparison("c2"));
  open("c2");
  // The late answer still updates the kept copy of c1, while the open comparison remains c2.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto kept = compare->detailOf("c1");
    return kept && !kept->analyses().front().isRunning();
  }));
  EXPECT_EQ(compare->current()->id(), QStringLiteral("c2"));
}

TEST_F(CompareWatchTest, DisposeEndsTheWatch) {
  service.on("GET", api("/comparisons/c1"),
             FixtureReply::json(200, comparison("c1", {analysis("a1", "table", "running")}).dump()));
  open("c1");
  // Disposed with a running analysis and an armed timer. Two further intervals must add no request
  // to the one made by opening.
  compare->dispose();
  EXPECT_FALSE(compare->watchedAnalysisId());
  clock.advance(CompareController::watchInterval * 2);
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(requestsTo("/comparisons/c1"), 1u);
}

// ---- cells ---------------------------------------------------------------------------------

// A table analysis kept by the service, answering each write with the whole
// analysis as it stands when the write arrives.
class CellStore {
 public:
  // Takes the cells as the table stands before any correction.
  explicit CellStore(json cells) : _cells(std::move(cells)) {}
  // Takes the column key from the last path segment, so ".../cells/2001/task" writes "task"; the
  // row is not looked at because the table has only one. The reply is built under the lock before
  // its delay starts, so a delayed answer shows the table as it was when the write arrived,
  // without later writes.
  FixtureReply write(const test::RecordedRequest& request, std::chrono::milliseconds delayFirst) {
    std::lock_guard lock(_mutex);
    const std::string key = request.path.substr(request.path.rfind('/') + 1);
    _cells[key] = {{"value", json::parse(request.body).at("value")}, {"edited", true}, {"reported", true}};
    FixtureReply reply = FixtureReply::json(200, tableAnalysis("t1", _cells).dump());
    // Only the first write is slow. That lets a second one overtake it if the two are ever sent
    // together.
    if (_writes++ == 0) reply.delay = delayFirst;
    return reply;
  }
  // Copies the current cells into a whole comparison; the copy does not follow later writes.
  json snapshot() {
    std::lock_guard lock(_mutex);
    return comparison("c1", {tableAnalysis("t1", _cells)});
  }

 private:
  // Guards the two fields below: writes arrive on the service's thread, snapshots are taken on the
  // test's.
  std::mutex _mutex;
  json _cells;
  int _writes = 0;
};

TEST_F(CompareControllerTest, TwoCellWritesOfOneAnalysisGoOutInTurn) {
  // Shared because the route handler keeps the store too, and the handler stays registered after
  // the test body and its locals are gone.
  auto store =
      std::make_shared<CellStore>(json{{"task", {{"value", "old task"}}}, {"data", {{"value", "old"}}}});
  service.on("GET", api("/comparisons/c1"), FixtureReply::json(200, store->snapshot().dump()));
  open("c1");
  // The first write is answered slowly: sent side by side, its answer (which
  // lacks the second cell) would land last.
  service.onRequest("PATCH", api("/analyses/t1/cells/*"), [store](const test::RecordedRequest& request) {
    return store->write(request, std::chrono::milliseconds(300));
  });
  // Both corrections start before either is answered. The second waits for the first, so the
  // answers read "Typesetting" with "old", then "Typesetting" with "CTAN", and the last one to
  // land is complete.
  auto first = compare->updateCell("t1", 2001, "task", "Typesetting");
  auto second = compare->updateCell("t1", 2001, "data", "CTAN");
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(cellValue(*compare->current(), "task"), "Typesetting");
  EXPECT_EQ(cellValue(*compare->current(), "data"), "CTAN");
  EXPECT_EQ(service.requestsTo(api("/analyses/t1/cells/2001/task")).size(), 1u);
}

TEST_F(CompareControllerTest, AFetchSentBeforeAWriteWasAnsweredDoesNotPutTheOldTextBack) {
  auto store = std::make_shared<CellStore>(json{{"task", {{"value", "old task"}}}});
  service.on("GET", api("/comparisons/c1"), FixtureReply::json(200, store->snapshot().dump()));
  open("c1");
  // A fetch answered with the table as it stood before the write.
  FixtureReply stale = FixtureReply::json(200, store->snapshot().dump());
  stale.delay = std::chrono::milliseconds(400);
  service.on("GET", api("/comparisons/c1"), stale);
  service.onRequest("PATCH", api("/analyses/t1/cells/*"), [store](const test::RecordedRequest& request) {
    return store->write(request, std::chrono::milliseconds(0));
  });
  auto fetching = compare->select("c1");
  // Two requests: the opening and the fetch just started. The correction may go out only after the
  // service has that fetch, or the fetch would not predate it.
  ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/comparisons/c1") == 2; }));
  test::await(compare->updateCell("t1", 2001, "task", "Typesetting"));
  EXPECT_EQ(cellValue(*compare->current(), "task"), "Typesetting");
  // The fetch now lands with "old task". Since a correction was answered after it was sent, the
  // corrected analysis is laid over it, in the open comparison and in the kept copy alike.
  test::await(std::move(fetching));
  EXPECT_EQ(cellValue(*compare->current(), "task"), "Typesetting");
  EXPECT_EQ(cellValue(*compare->detailOf("c1"), "task"), "Typesetting");
}

TEST_F(CompareControllerTest, AFailedCellWriteChangesNothingAndReachesTheCaller) {
  service.on(
      "GET", api("/comparisons/c1"),
      FixtureReply::json(200, comparison("c1", {tableAnalysis("t1", {{"task", {{"value", "x"}}}})}).dump()));
  open("c1");
  service.on("PATCH", api("/analyses/t1/cells/2001/task"),
             FixtureReply::json(500, R"({"error": {"code": "internal", "message": "Broken"}})"));
  // The correction is not shown ahead of its answer, so after the failure the cell simply still
  // reads "x".
  EXPECT_THROW(test::await(compare->updateCell("t1", 2001, "task", "y")), std::exception);
  EXPECT_EQ(cellValue(*compare->current(), "task"), "x");
  // The next write of the same analysis is not held up by the failed one.
  service.on("PATCH", api("/analyses/t1/cells/2001/task"),
             FixtureReply::json(200, tableAnalysis("t1", {{"task", {{"value", "y"}}}}).dump()));
  // Writes of one analysis are chained, and this one waits on a predecessor that failed; it must
  // go out all the same.
  test::await(compare->updateCell("t1", 2001, "task", "y"));
  EXPECT_EQ(cellValue(*compare->current(), "task"), "y");
}

// ---- exports -------------------------------------------------------------------------------

TEST_F(CompareControllerTest, CsvExportsGuardFormulaCellsAndMarkdownIsUntouched) {
  // Covers the cases of the CSV guard: a cell starting with "=", "+" or "@" gets an apostrophe in
  // front, while the plain negative number -2 stays as it is. In a quoted cell the apostrophe goes
  // inside the quotes, and "=" after a line break within a cell does not count, as no new cell
  // starts there.
  const std::string csv =
      "Paper,Task,Data\r\n"
      "isomath,=cmd|' /C calc'!A0,+1+1\r\n"
      "mismath,@x,\"two\n=lines\"\r\n"
      "pseudo,-2,\"=quoted\"\r\n";
  const std::string markdown = "| Paper | Task |\n|---|---|\n| isomath | =cmd |\n";
  service.on("GET", api("/comparisons/c1"),
             FixtureReply::json(200, comparison("c1", {tableAnalysis("t1", json::object())}).dump()));
  // Copies of the bodies: the answer runs on the service's thread.
  service.onRequest("GET", api("/analyses/t1/export"), [csv, markdown](const test::RecordedRequest& request) {
    const bool md = request.paramValues("format") == std::vector<std::string>{"markdown"};
    return FixtureReply::bytes(200, md ? markdown : csv, md ? "text/markdown" : "text/csv");
  });
  open("c1");
  const QByteArray expected =
      "Paper,Task,Data\r\n"
      "isomath,'=cmd|' /C calc'!A0,'+1+1\r\n"
      "mismath,'@x,\"two\n=lines\"\r\n"
      "pseudo,-2,\"'=quoted\"\r\n";

  // Saved and read back as a spreadsheet program would get it.
  QTemporaryDir dir;
  // Opened without the Text flag, so no line ending is translated and the bytes can be compared
  // exactly. Closing before reading flushes the data, and Truncate clears the previous export from
  // the shared file name.
  const auto roundTrip = [&](const QByteArray& bytes) {
    QFile file(dir.filePath("table.csv"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  };
  EXPECT_EQ(roundTrip(test::await(compare->exportBytes("csv"))), expected);
  const auto exported = test::await(compare->exportTableOf("c1"));
  ASSERT_TRUE(exported);
  EXPECT_EQ(roundTrip(exported->bytes), expected);
  // The title comes from the comparison, not from the table or the file.
  EXPECT_EQ(exported->title, QStringLiteral("Comparison c1"));
  EXPECT_EQ(test::await(compare->exportBytes("markdown")), QByteArray::fromStdString(markdown));
  EXPECT_FALSE(compare->exporting());
}

TEST_F(CompareControllerTest, ExportsWithoutATableAskNothing) {
  // Nothing is open yet, so the answer is empty without a request.
  EXPECT_TRUE(test::await(compare->exportBytes("csv")).isEmpty());
  // A table run that is complete but has no result counts as having no table to export.
  json noResult = analysis("t1", "table", "complete");
  service.on("GET", api("/comparisons/c1"), FixtureReply::json(200, comparison("c1", {noResult}).dump()));
  open("c1");
  EXPECT_FALSE(test::await(compare->exportTableOf("c1")));
  service.on("GET", api("/comparisons/c2"),
             FixtureReply::json(200, comparison("c2", {analysis("m", "methodology", "complete")}).dump()));
  // c2 has not been opened, so exportTableOf has to fetch it first; it then finds only a
  // methodology run and gives none.
  EXPECT_FALSE(test::await(compare->exportTableOf("c2")));
  test::await(compare->select("c2"));
  EXPECT_TRUE(test::await(compare->exportBytes("csv")).isEmpty());
  EXPECT_EQ(requestsTo("/analyses/t1/export"), 0u);
}

// ---- the library the dialog offers ---------------------------------------------------------

TEST_F(CompareControllerTest, LibraryPapersSearchesWithTheLibrarysOwnQuery) {
  // The total of 640 is far more than one page of 200, yet each call makes a single request: two
  // calls, two requests.
  service.on("GET", api("/papers"), FixtureReply::json(200, R"({"papers": [], "total": 640})"));
  test::await(compare->libraryPapers());
  test::await(compare->libraryPapers(QStringLiteral("notation")));
  const auto sent = service.requestsTo(api("/papers"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].paramValues("page_size"), std::vector<std::string>{"200"});
  // Without a query the parameter is left out altogether, not sent as an empty text.
  EXPECT_TRUE(sent[0].paramValues("query").empty());
  EXPECT_EQ(sent[1].paramValues("query"), std::vector<std::string>{"notation"});
}

}  // namespace
}  // namespace quorvel
