/*
 * Runs DiscoverActions against a real controller and project session, with a stubbed service for
 * the requests and two fakes for the app state and the host. Most tests call make(), which stubs
 * the Discover view, builds the controller and waits for its first load. They then stub a write,
 * run an action to its end and compare what was shown, what was sent and what the controller now
 * holds. The fakes keep their records for a whole test, so a test with several steps clears
 * host.shown and confirmed between them.
 */
#include "features/discover/discover_actions.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/projects/project_controllers.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "state/session_host.h"

namespace quorvel::mobile {
namespace {

using test::FixtureReply;

// The session and the actions both hold this object by reference, so flipping `online` in the
// middle of a test takes effect at the next check, with nothing to rebuild.
class SwitchableState final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return online; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("u1"); }
  bool online = true;
};

// What the actions showed and opened.
class RecordingHost final : public AppHost {
 public:
  // Messages and titled notices land in one list, in the order shown. Comparing the whole list
  // therefore also catches a toast too many, not just a missing one.
  struct Shown {
    QString title;  // empty for a message
    QString text;
    bool error = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void open(const LinkTarget&) override {}
  // The address is recorded even when browserOpens is false, so `web` lists the attempts and not
  // the successes.
  bool openWeb(const QUrl& address) override {
    web.append(address);
    return browserOpens;
  }
  // Of the options only the error style is kept; a test can't tell from `shown` what else a
  // message was given.
  void showMessage(const QString& text, const MessageOptions& options) override {
    shown.append({QString(), text, options.error});
  }
  void notify(const QString& title, const QString& text, bool error) override {
    shown.append({title, text, error});
  }
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }

  QList<Shown> shown;
  QList<QUrl> web;
  bool browserOpens = true;
};

// GoogleTest prints a value through operator<< when a comparison fails. It is found through the
// namespace of Shown, so it has to stay in this one.
std::ostream& operator<<(std::ostream& out, const RecordingHost::Shown& shown) {
  return out << "[" << shown.title.toStdString() << "|" << shown.text.toStdString() << "|" << shown.error
             << "]";
}

// With "none" the triage key is left out altogether, which is how an untouched candidate looks
// here; any other state is written as an object with that state.
Json work(const std::string& id, int score, const std::string& triage = "none") {
  Json c = {{"work_id", id}, {"title", "Work " + id}, {"score", score}, {"cited_by", 10}};
  if (triage != "none") c["triage"] = {{"state", triage}};
  return c;
}

// A brief seed with two sources (arXiv watched), two folders, three
// shortlisted works, one open and one dismissed, after a finished scan.
Json briefView() {
  // The scan cost is 2 and not the fallback of 1, so a test that sees 2 knows the figure came from
  // the view. Only arXiv is watched, which makes it the one source chosen at the start.
  Json v = Json::parse(R"({"seed":{"kind":"brief"},"seed_key":"brief",
    "seeds":[{"kind":"brief","label":"Project brief"},{"kind":"words","label":"Your question"}],
    "sources":[{"id":"arxiv","name":"arXiv","watched":true},{"id":"openalex","name":"OpenAlex"}],
    "folders":[{"id":"10","name":"Methods"},{"id":"11","name":"Reading"}],
    "scan":{"status":"done","scanned":400,"finished_at":"2026-03-04T12:00:00Z"},
    "add_cost":40,"scan_cost":2})");
  Json list = Json::array({work("s1", 90, "shortlisted"), work("s2", 80, "shortlisted"),
                           work("s3", 70, "shortlisted"), work("o1", 65), work("d1", 75, "dismissed")});
  // Folder 10 is in the view's folder list and folder 99 is not. s1 therefore goes into Methods,
  // while o1 covers a suggestion that can't be followed.
  list[0]["suggested_folder"] = {{"id", 10}, {"name", "Methods"}};
  list[3]["suggested_folder"] = {{"id", 99}, {"name", "Gone"}};
  v["candidates"] = list;
  return v;
}

class DiscoverActionsTest : public test::ServiceTest {
 protected:
  // Runs after each test and uses `session` without a check, so a test that destroys its session
  // has to put another in its place.
  void TearDown() override { session->dispose(); }

  // The view is stubbed before discover() is called, because the controller starts its first load
  // in its constructor. The session owns the controller; the fixture keeps a plain pointer that is
  // valid only as long as that session.
  DiscoverController& make(Json first = briefView()) {
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, first.dump()));
    controller = &ProjectControllers(*session).discover();
    EXPECT_TRUE(test::waitUntil([&] { return controller->view().has_value(); }));
    settle();
    return *controller;
  }

  // Makes a new value for each call, as the screens do. The rights, the source hosts and
  // libraryChanged stay unset, so the tests also show that the actions run without them.
  DiscoverActions actions() {
    DiscoverActions::Form form;
    // Records the cost it was asked about before it answers, so `confirmed` tells how often the
    // question came up and with which amount, whatever the answer was.
    form.confirmScan = [this](qint64 cost) -> QCoro::Task<bool> {
      confirmed.append(cost);
      co_return confirmAnswer;
    };
    form.openPaper = [this](qint64 id) { openedPapers.append(id); };
    return DiscoverActions(*controller, host, state, std::move(form));
  }

  // loading() covers just the loads for the current seed. The extra turns of the event loop let
  // work that is already queued, such as follow-ups of the last answer, run before a test looks at
  // the result.
  void settle() {
    test::waitUntil([&] { return !controller->loading(); });
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  // Reads the view as it is now. Tests look a candidate up again for each action, because a toggle
  // decides by the triage state in the candidate it is given, and an older copy would send the
  // wrong state. An unknown id fails the test and gives an empty candidate, so the run goes on.
  Candidate find(const QString& workId) const {
    for (const Candidate& c : controller->view()->candidates()) {
      if (c.workId() == workId) return c;
    }
    ADD_FAILURE() << "no candidate " << workId.toStdString();
    return Candidate::fromJson(Json::object());
  }

  // Every request but the view's loads.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const auto& request : service.requests()) {
      // Path and method must both match: a write to the same path, or a read of another one, is
      // still listed.
      if (request.path == api("/projects/p1/discover") && request.method == "GET") continue;
      out.push_back(request.method + " " + request.path);
    }
    return out;
  }

  // Gives a null value when nothing was sent, so a comparison with the expected body fails in the
  // ordinary way instead of reading the end of an empty list.
  Json lastBody(const std::string& path) const {
    const auto sent = service.requestsTo(api(path));
    return sent.empty() ? Json() : Json::parse(sent.back().body);
  }

  // The expected texts hold characters outside ASCII, such as the curly apostrophe and the middle
  // dot, so both helpers read them as UTF-8.
  static RecordingHost::Shown message(const char* text, bool error = false) {
    return {QString(), QString::fromUtf8(text), error};
  }
  static RecordingHost::Shown notice(const char* title, const char* text) {
    return {QString::fromUtf8(title), QString::fromUtf8(text), false};
  }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // session goes before the API, the host and the state, two of which it was built on.
  SwitchableState state;
  RecordingHost host;
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session =
      std::make_unique<ProjectSession>(quorvelApi, state, std::nullopt, QStringLiteral("p1"));
  DiscoverController* controller = nullptr;
  QList<qint64> confirmed;
  bool confirmAnswer = true;
  QList<qint64> openedPapers;
};

// Goes through the writes that answer with a bool, on one controller. Each must answer false, show
// the one offline message and leave the view as it was.
TEST_F(DiscoverActionsTest, OfflineEveryWriteSaysSoOnceAndSendsNothing) {
  make();
  state.online = false;
  struct Case {
    const char* name;
    std::function<QCoro::Task<bool>(const DiscoverActions&)> run;
    bool asksFirst;
  };
  // The lambdas look their candidate up when they run and not when the table is built. Dismissing
  // o1 and restoring d1 are the two directions of the same toggle.
  const Case cases[] = {
      {"add", [&](const DiscoverActions& a) { return a.add(find("o1")); }, false},
      {"reference only", [&](const DiscoverActions& a) { return a.add(find("o1"), true); }, false},
      {"add all", [](const DiscoverActions& a) { return a.addAll(); }, false},
      {"shortlist", [&](const DiscoverActions& a) { return a.toggleShortlist(find("o1")); }, false},
      {"not relevant", [&](const DiscoverActions& a) { return a.toggleDismiss(find("o1")); }, false},
      {"restore", [&](const DiscoverActions& a) { return a.toggleDismiss(find("d1")); }, false},
      {"alert", [](const DiscoverActions& a) { return a.toggleAlert(); }, false},
      // A scan asks for the cost first, then finds the network gone.
      {"run again", [](const DiscoverActions& a) { return a.rescan(); }, true},
  };
  for (const Case& c : cases) {
    host.shown.clear();
    confirmed.clear();
    EXPECT_FALSE(test::await(c.run(actions()))) << c.name;
    EXPECT_EQ(host.shown, QList{message("You’re offline. Reconnect to add, shortlist or dismiss.")})
        << c.name;
    // Only the scan asks before it finds the network gone; one question for any other row would
    // mean that it got past the offline check.
    EXPECT_EQ(confirmed.size(), c.asksFirst ? 1 : 0) << c.name;
  }
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(writes().empty()) << writes().front();
  // Three shortlisted works and a dismissed d1 are what briefView started with: a refused action
  // must leave no local change behind.
  EXPECT_EQ(controller->buckets().shortlisted.size(), 3);
  EXPECT_TRUE(discoverIsDismissed(find("d1")));
}

TEST_F(DiscoverActionsTest, OfflineTheSameQuestionAsksThenRefusesAndSourcesStillChange) {
  DiscoverSeed words = discoverWordsSeed("why do deep nets train?");
  Json v = briefView();
  v["seed_key"] = "words:1";
  make(v);
  // The question becomes the seed while the service can still be reached. Going offline first
  // would make this load part of what is tested.
  test::await(controller->setSeed(words));
  settle();
  state.online = false;

  // The spaces around the text are there on purpose: the question must be trimmed before it is
  // compared with the seed, or it would count as a new one and reload without asking.
  test::await(actions().searchWords("  why do deep nets train?  "));
  EXPECT_EQ(confirmed, QList<qint64>{2});
  EXPECT_EQ(host.shown, QList{message("You’re offline. Reconnect to add, shortlist or dismiss.")});

  // With the alert off the source choice is this device's own.
  host.shown.clear();
  test::await(actions().toggleSource("openalex"));
  EXPECT_TRUE(host.shown.isEmpty());
  // arXiv was watched from the start and OpenAlex is added to it, so both are listed, in the
  // view's order.
  EXPECT_EQ(controller->chosenSourceIds(), (QStringList{"arxiv", "openalex"}));
  EXPECT_TRUE(writes().empty());
}

// Each row pairs an answer of the service with the toast it must give. The folder names the title,
// and the processing flag or the reference choice decides the text; a duplicate gets a plain
// message instead, yet still counts as success.
TEST_F(DiscoverActionsTest, AddNamesItsFolderAndWhatHappensToTheFullText) {
  make();
  struct Case {
    const char* workId;
    bool referenceOnly;
    const char* answer;
    RecordingHost::Shown shown;
  };
  const Case cases[] = {
      {"s1", false, R"({"work_id":"s1","processing":true,"triage":{"state":"added"}})",
       notice("Added to Methods",
              "Processing the full text · 40 credits. It opens in the reader when ready.")},
      // A suggested folder the view no longer lists goes to the library.
      {"o1", false, R"({"work_id":"o1","processing":false,"triage":{"state":"added"}})",
       notice("Added to the library", "No full text is available for it yet.")},
      {"s2", true, R"({"work_id":"s2","triage":{"state":"reference_only"}})",
       notice("Reference saved to the library", "No credits spent. Process the full text later.")},
      {"s3", false, R"({"work_id":"s3","duplicate_reason":"doi","triage":{"state":"added"}})",
       message("Already in this project")},
  };
  for (const Case& c : cases) {
    host.shown.clear();
    const std::string path = "/projects/p1/discover/works/" + std::string(c.workId) + "/add";
    service.on("POST", api(path), FixtureReply::json(200, c.answer));
    EXPECT_TRUE(test::await(actions().add(find(c.workId), c.referenceOnly))) << c.workId;
    EXPECT_EQ(host.shown, QList{c.shown}) << c.workId;
    // The flag is compared in each row, so a normal add must send false and may not leave the key
    // out.
    EXPECT_EQ(lastBody(path)["reference_only"], c.referenceOnly) << c.workId;
    EXPECT_FALSE(controller->adding());
  }
  // The body carries the number 10, although the view's folder list writes the same id as the text
  // "10".
  EXPECT_EQ(lastBody("/projects/p1/discover/works/s1/add")["folder_id"], 10);

  host.shown.clear();
  // Replaces the successful answer for o1 with a refusal. The service's own words must reach the
  // user unchanged, in the error style.
  service.on("POST", api("/projects/p1/discover/works/o1/add"),
             FixtureReply::json(402, R"({"error":{"message":"The project owner is out of credits."}})"));
  EXPECT_FALSE(test::await(actions().add(find("o1"))));
  EXPECT_EQ(host.shown, QList{message("The project owner is out of credits.", true)});
  EXPECT_FALSE(controller->adding()) << "a failed add gives the buttons back";
}

// The credits are the papers added times the cost of each: 3 × 40 gives 120. Once something
// failed, the count of failures takes the place of the credits, so 2 added and 1 failed says
// nothing about 80.
TEST_F(DiscoverActionsTest, AddAllCountsCreditsOrFailuresAndShowsTheAddedTab) {
  make();
  const std::string path = "/projects/p1/discover/add-all";
  struct Case {
    const char* answer;
    RecordingHost::Shown shown;
  };
  const Case cases[] = {
      {R"({"added":[{"work_id":"s1","triage":{"state":"added"}},{"work_id":"s2","triage":{"state":"added"}},
                    {"work_id":"s3","triage":{"state":"added"}}]})",
       notice("3 papers added", "Processing the full text · 120 credits.")},
      {R"({"added":[{"work_id":"s1","triage":{"state":"added"}},{"work_id":"s2","triage":{"state":"added"}}],
           "failed":["s3"]})",
       notice("2 papers added", "1 could not be added.")},
  };
  for (const Case& c : cases) {
    host.shown.clear();
    // The view is loaded afresh for each row, since the row before moved its works out of the
    // shortlist and the next one needs all three there again.
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, briefView().dump()));
    test::await(controller->load());
    // Starting from another tab proves that addAll itself moved to the added tab, as the second
    // row would otherwise begin there.
    controller->setTab(DiscoverTab::results);
    service.on("POST", api(path), FixtureReply::json(200, c.answer));
    EXPECT_TRUE(test::await(actions().addAll()));
    EXPECT_EQ(host.shown, QList{c.shown});
    EXPECT_EQ(controller->tab(), DiscoverTab::added);
    const Json items = lastBody(path)["items"];
    // Asserted and not just expected, because the next lines index into the list.
    ASSERT_EQ(items.size(), 3u);
    // The whole object is compared, so a further key in the item would fail the test as well.
    EXPECT_EQ(items[0], (Json{{"work_id", "s1"}, {"folder_id", 10}})) << "in bucket order, with the folder";
    EXPECT_EQ(items[2]["work_id"], "s3");
    settle();
  }

  // Nothing shortlisted: nothing sent, and nothing to report.
  Json none = briefView();
  // Without triage no work is shortlisted. An empty shortlist counts as success, since nothing
  // went wrong, but it must cause neither a request nor a toast.
  for (Json& c : none["candidates"]) c.erase("triage");
  service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, none.dump()));
  test::await(controller->load());
  // The service keeps the requests of the rows above, so the check compares counts instead of
  // expecting none.
  const std::size_t before = service.requestsTo(api(path)).size();
  host.shown.clear();
  EXPECT_TRUE(test::await(actions().addAll()));
  EXPECT_EQ(service.requestsTo(api(path)).size(), before);
  EXPECT_TRUE(host.shown.isEmpty());
}

// Putting a work on the shortlist or dismissing it gives a notice; taking either back is silent.
// The rows build on each other: o1 is shortlisted in the first and dismissed from there in the
// third.
TEST_F(DiscoverActionsTest, ShortlistAndDismissToastOnlyOneWay) {
  make();
  struct Case {
    const char* workId;
    // Used only as a flag: the test looks at whether the pointer is null and never calls the
    // function.
    bool (*dismiss)(const Candidate&);  // nullptr: shortlist
    const char* answerState;
    QList<RecordingHost::Shown> shown;
  };
  const Case cases[] = {
      {"o1", nullptr, "shortlisted", {notice("Shortlisted", "Work o1")}},
      {"s1", nullptr, "none", {}},
      {"o1",
       discoverIsDismissed,
       "dismissed",
       {notice("Dismissed", "Hidden from this project and future scans.")}},
      {"d1", discoverIsDismissed, "none", {}},
  };
  for (const Case& c : cases) {
    host.shown.clear();
    const std::string path = "/projects/p1/discover/works/" + std::string(c.workId) + "/triage";
    // The service answers with the state the row expects, and the body checked below shows that
    // the action asked for that same state. Checking the answer alone would pass even if the wrong
    // state had been sent.
    service.on("PUT", api(path), FixtureReply::json(200, Json{{"state", c.answerState}}.dump()));
    const DiscoverActions a = actions();
    const bool done =
        test::await(c.dismiss ? a.toggleDismiss(find(c.workId)) : a.toggleShortlist(find(c.workId)));
    EXPECT_TRUE(done) << c.workId << " " << c.answerState;
    EXPECT_EQ(host.shown, c.shown) << c.workId << " " << c.answerState;
    EXPECT_EQ(lastBody(path)["state"], c.answerState);
  }

  host.shown.clear();
  service.on("PUT", api("/projects/p1/discover/works/s2/triage"),
             FixtureReply::json(500, R"({"error":{"message":"Triage is down."}})"));
  EXPECT_FALSE(test::await(actions().toggleDismiss(find("s2"))));
  EXPECT_EQ(host.shown, QList{message("Triage is down.", true)});
  // s2 was on the shortlist before the failed dismissal and has to be there still.
  EXPECT_TRUE(discoverIsShortlisted(find("s2")));
}

TEST_F(DiscoverActionsTest, TheAlertNeedsASourceToTurnOnAndItsLastSourceStays) {
  Json v = briefView();
  // With nothing watched and nothing picked by hand the set of chosen sources is empty, which is
  // the case the alert must refuse before it sends anything.
  for (Json& s : v["sources"]) s["watched"] = false;
  make(v);
  const std::string digest = "/projects/p1/discover/digest";

  EXPECT_FALSE(test::await(actions().toggleAlert()));
  EXPECT_EQ(host.shown, QList{message("Choose at least one source for the alert")});
  EXPECT_TRUE(service.requestsTo(api(digest)).empty());

  host.shown.clear();
  // Picked in the reverse of the view's order, so that the check on the body further down can tell
  // the view's order from the order of the clicks.
  test::await(actions().toggleSource("openalex"));
  test::await(actions().toggleSource("arxiv"));
  service.on("PUT", api(digest), FixtureReply::json(200, R"({"on":true})"));
  EXPECT_TRUE(test::await(actions().toggleAlert()));
  EXPECT_EQ(host.shown, QList{notice("Alert on", "New matches for this search arrive in Notifications.")});
  EXPECT_EQ(lastBody(digest)["sources"], (Json{"arxiv", "openalex"})) << "in the view's order";
  EXPECT_EQ(lastBody(digest)["on"], true);
  // The digest now in the view is what turns a source change from a local choice into a write, so
  // the rest of the test would mean nothing without it.
  ASSERT_TRUE(controller->view()->digest());

  // With the alert on, a source change is a write, and the last one stays.
  host.shown.clear();
  service.on("PUT", api(digest), FixtureReply::json(200, R"({"on":true})"));
  test::await(actions().toggleSource("arxiv"));
  // The braces build an array with one element, so this compares lists and not a list with a
  // string.
  EXPECT_EQ(lastBody(digest)["sources"], (Json{"openalex"}));
  const std::size_t sent = service.requestsTo(api(digest)).size();
  // OpenAlex is the only source left. Its removal has to be refused before a request goes out and
  // before the choice changes, hence the check on both.
  test::await(actions().toggleSource("openalex"));
  EXPECT_EQ(host.shown, QList{message("Keep at least one source for the alert")});
  EXPECT_EQ(service.requestsTo(api(digest)).size(), sent);
  EXPECT_EQ(controller->chosenSourceIds(), QStringList{"openalex"});

  host.shown.clear();
  state.online = false;
  // The same call worked offline in an earlier test where the alert was off. Here it would have to
  // be saved, so it is refused and arXiv is not added.
  test::await(actions().toggleSource("arxiv"));
  EXPECT_EQ(host.shown, QList{message("You’re offline. Reconnect to add, shortlist or dismiss.")});
  EXPECT_EQ(controller->chosenSourceIds(), QStringList{"openalex"});
  state.online = true;

  // Off again, even with no source left to choose.
  host.shown.clear();
  service.on("PUT", api(digest), FixtureReply::json(200, R"({"on":false})"));
  EXPECT_TRUE(test::await(actions().toggleAlert()));
  EXPECT_EQ(host.shown, QList{notice("Alert off", "No more alerts for this search.")});
  // Turning the alert off takes the digest out of the view, after which source changes are local
  // again.
  EXPECT_FALSE(controller->view()->digest());
}

TEST_F(DiscoverActionsTest, RescanAsksForTheCostAndCancellingStartsNothing) {
  make();
  const std::string scans = "/projects/p1/discover/scans";
  // Cancelling answers false like a failure does, but without a toast: the user already knows.
  confirmAnswer = false;
  EXPECT_FALSE(test::await(actions().rescan()));
  EXPECT_EQ(confirmed, QList<qint64>{2});
  EXPECT_TRUE(host.shown.isEmpty());
  EXPECT_TRUE(service.requestsTo(api(scans)).empty());

  confirmAnswer = true;
  service.on("POST", api(scans), FixtureReply::json(200, R"({"status":"queued"})"));
  EXPECT_TRUE(test::await(actions().rescan()));
  EXPECT_EQ(lastBody(scans)["sources"], Json{"arxiv"});
  // A queued scan counts as running, so the controller reports it before any progress has come in.
  EXPECT_TRUE(controller->scanning());

  // The controller is scanning by now, yet the action still asks and sends; it is the service that
  // turns the second scan down.
  service.on("POST", api(scans),
             FixtureReply::json(409, R"({"error":{"message":"A scan is already running."}})"));
  EXPECT_FALSE(test::await(actions().rescan()));
  // The list was not cleared since the test began, so this also shows that the scan started above
  // gave no toast of its own.
  EXPECT_EQ(host.shown, QList{message("A scan is already running.", true)});

  // No source chosen: nothing to ask about.
  host.shown.clear();
  confirmed.clear();
  // Takes away arXiv, the one chosen source. The refusal must come before the cost question, as
  // there is nothing to pay for.
  test::await(actions().toggleSource("arxiv"));
  EXPECT_FALSE(test::await(actions().rescan()));
  EXPECT_TRUE(confirmed.isEmpty());
  EXPECT_EQ(host.shown, QList{message("Choose at least one source to search")});
}

TEST_F(DiscoverActionsTest, ANewQuestionReloadsAndTheSameQuestionAsksToScanAgain) {
  make();
  // Counted after make(), so the checks below see just the loads that searchWords causes.
  const std::size_t loadsBefore = service.requestsTo(api("/projects/p1/discover")).size();

  test::await(actions().searchWords("   "));
  EXPECT_EQ(service.requestsTo(api("/projects/p1/discover")).size(), loadsBefore) << "blank does nothing";

  Json words = briefView();
  words["seed_key"] = "words:deep";
  service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, words.dump()));
  test::await(actions().searchWords("  deep stacks before residuals  "));
  settle();
  EXPECT_TRUE(confirmed.isEmpty()) << "a new question needs no confirmation";
  EXPECT_EQ(controller->seed().seed, "words");
  EXPECT_EQ(controller->seed().q, QString("deep stacks before residuals"));
  const auto loads = service.requestsTo(api("/projects/p1/discover"));
  // One load more and no other: the blank question before it sent nothing, and a new question must
  // not load twice.
  ASSERT_EQ(loads.size(), loadsBefore + 1);
  EXPECT_EQ(loads.back().paramValues("q"), std::vector<std::string>{"deep stacks before residuals"});

  // The same words again lead to the cost question. Answering no leaves the seed, the view and the
  // number of loads as they were.
  confirmAnswer = false;
  test::await(actions().searchWords("deep stacks before residuals"));
  EXPECT_EQ(confirmed, QList<qint64>{2});
  EXPECT_EQ(service.requestsTo(api("/projects/p1/discover")).size(), loadsBefore + 1) << "no reload";
}

TEST_F(DiscoverActionsTest, OpeningPapersLibraryCopiesAndSourceRecords) {
  Json v = briefView();
  // Three candidates for three cases: `held` has a paper in the library and a DOI, `pending` was
  // added but has no paper to open yet, and `bad` has a source address that is not a web address.
  v["candidates"].push_back(
      Json{{"work_id", "held"}, {"in_library", {{"paper_id", 42}}}, {"doi", "10.1/abc"}});
  v["candidates"].push_back(Json{{"work_id", "pending"}, {"triage", {{"state", "added"}}}});
  v["candidates"].push_back(Json{{"work_id", "bad"}, {"source_url", "javascript:alert(1)"}});
  make(v);

  actions().openInLibrary(find("held"));
  EXPECT_EQ(openedPapers, QList<qint64>{42});
  actions().openInLibrary(find("pending"));
  // Still the one entry from before: `pending` opens nothing and gives the notice instead.
  EXPECT_EQ(openedPapers, QList<qint64>{42});
  EXPECT_EQ(host.shown,
            QList{notice("Still processing", "The full text opens in the reader once it is extracted.")});

  host.shown.clear();
  actions().openSource(find("held"));
  // The record is found through the DOI, whose slash is percent-encoded: 10.1/abc ends up as
  // 10.1%2Fabc.
  EXPECT_EQ(host.web, QList{QUrl("https://doi.org/10.1%2Fabc")});
  EXPECT_TRUE(host.shown.isEmpty());

  actions().openSource(find("bad"));
  // s1 has neither a source address nor a DOI, so like `bad` it must open nothing and stay silent.
  actions().openSource(find("s1"));
  EXPECT_EQ(host.web.size(), 1) << "no web address, nothing opened";

  host.browserOpens = false;
  actions().openSource(find("held"));
  // Said with the address, which the toast offers to copy.
  EXPECT_EQ(host.shown,
            QList{message("The source record could not be opened. https://doi.org/10.1%2Fabc", true)});
}

TEST_F(DiscoverActionsTest, AnActionWhoseControllerWentEndsWithoutTouchingIt) {
  make();
  FixtureReply slow = FixtureReply::json(200, R"({"work_id":"o1","triage":{"state":"added"}})");
  // Long enough for the session to be gone before the answer comes, so the action wakes up without
  // its controller.
  slow.delay = std::chrono::milliseconds(200);
  service.on("POST", api("/projects/p1/discover/works/o1/add"), slow);
  // The DiscoverActions made here dies at the end of this line while its task runs on. That works
  // because the operation carries its own copy.
  QCoro::Task<bool> running = actions().add(find("o1"));
  session->dispose();
  // Destroys the controller along with the session. The fixture's `controller` pointer is stale
  // from here on, so find(), settle() and writes to it are out of bounds for the rest of this
  // test.
  session.reset();
  EXPECT_FALSE(test::await(std::move(running)));
  EXPECT_TRUE(host.shown.isEmpty()) << "no toast about a project that closed";
  // TearDown disposes of whatever session is there, so it needs one.
  session = std::make_unique<ProjectSession>(quorvelApi, state, std::nullopt, QStringLiteral("p1"));
}

// Does without make(), which would create the controller before discoverControllerFor could give
// it the question and the automatic scan.
TEST_F(DiscoverActionsTest, TheSharedControllerStartsOnceWithItsQuestion) {
  Json v = briefView();
  v["can_auto_scan"] = true;
  // An automatic scan starts only for a view that allows it and has no scan yet, and briefView
  // comes with a finished one.
  v.erase("scan");
  service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, v.dump()));
  service.on("POST", api("/projects/p1/discover/scans"), FixtureReply::json(200, R"({"status":"queued"})"));
  const ProjectControllers controllers(*session);
  DiscoverController& first = discoverControllerFor(controllers, QString("  residual nets  "));
  // The controller exists by now, so this question must be ignored; the checks below expect the
  // words of the first call, trimmed.
  DiscoverController& second = discoverControllerFor(controllers, QString("another question"));
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(&first, &controllers.discover());
  EXPECT_EQ(first.seed().seed, "words");
  EXPECT_EQ(first.seed().q, QString("residual nets"));
  EXPECT_TRUE(first.autoScan());
  controller = &first;
  // A request is listed before its body has arrived, so the wait includes bodyRead; parsing the
  // body too early would fail.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto sent = service.requestsTo(api("/projects/p1/discover/scans"));
    return !sent.empty() && sent.back().bodyRead;
  }));
  EXPECT_EQ(lastBody("/projects/p1/discover/scans")["q"], "residual nets");
}

TEST(DiscoverSeeds, SameSeedComparesTheKeysOfItsKind) {
  // The fields are given in order: the kind, then paper, folder, writing and the question.
  DiscoverSeed brief{QStringLiteral("brief"), {}, {}, {}, {}};
  DiscoverSeed paper17{QStringLiteral("paper"), 17, {}, {}, {}};
  DiscoverSeed paper18{QStringLiteral("paper"), 18, {}, {}, {}};
  DiscoverSeed empty = discoverWordsSeed(QString());
  // No question at all, next to `empty`, whose question is there but has no words. The two must
  // count as the same seed.
  DiscoverSeed none{QStringLiteral("words"), {}, {}, {}, std::nullopt};
  struct Case {
    DiscoverSeed a, b;
    bool same;
  };
  const Case cases[] = {
      {brief, brief, true},
      {paper17, paper17, true},
      {paper17, paper18, false},
      {brief, paper17, false},
      {empty, none, true},
      {discoverWordsSeed("a"), discoverWordsSeed("a"), true},
      {discoverWordsSeed("a"), discoverWordsSeed("b"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(discoverSameSeed(c.a, c.b), c.same) << c.a.seed.toStdString();
}

}  // namespace
}  // namespace quorvel::mobile
