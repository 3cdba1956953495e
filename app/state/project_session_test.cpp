/*
 * Drives a ProjectSession against a scripted service, a fake host and a clock the tests advance by
 * hand. The fixture sets a default answer for the session's routes, and a test replaces single
 * answers to bring about failures, delays or stream events. The usual course is to open a session,
 * advance the clock, let the exchanges finish, and then check request counts, notifications or
 * state. Requests run asynchronously, so an exact count means little before a wait.
 */
#include "state/project_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "state/session_host.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class FakeHost final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return online; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("u1"); }
  // Flips the state and tells the session, as onHostChanged() runs only on a notification. Writing
  // `online` directly suits a state set before the session exists.
  void setOnline(bool value) {
    online = value;
    notifyListeners();
  }
  bool online = true;
};

// A per-project controller that records when it goes.
class Recorder final : public ChangeNotifier {
 public:
  Recorder(QStringList& log, QString name) : _log(log), _name(std::move(name)) {}
  void dispose() { _log << _name; }

 private:
  QStringList& _log;
  QString _name;
};
// A second type is needed because the session keeps one controller per type.
class OtherRecorder final : public ChangeNotifier {
 public:
  explicit OtherRecorder(QStringList& log) : _log(log) {}
  void dispose() { _log << "other"; }

 private:
  QStringList& _log;
};

// u1 is the user FakeHost reports as signed in, so others() should leave only u2.
const char* kRoster = R"({"members":[{"user_id":"u1","view":"library"},{"user_id":"u2","view":"reader"}]})";

class ProjectSessionTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    service.on("POST", api("/projects/p1/visit"), FixtureReply::json(204, ""));
    // No live stream by default: the stream ends at once, so only the timers
    // drive the session.
    service.on("GET", api("/projects/p1/events"), FixtureReply::json(404, R"({"error":{"code":"gone"}})"));
    service.on("POST", api("/projects/p1/presence"), FixtureReply::json(200, kRoster));
    service.on("GET", api("/projects/p1"), FixtureReply::json(200, R"({"id":"p1","name":"Fresh"})"));
    // This reply holds no balance; the 40 expected after opening comes from the quote reply below.
    service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/projects/p1/ask/quote"), FixtureReply::json(200, R"({"balance":40})"));
    service.on("DELETE", api("/projects/p1/presence/*"), FixtureReply::json(204, ""));
  }

  std::unique_ptr<ProjectSession> makeSession() {
    auto made = std::make_unique<ProjectSession>(quorvelApi, host, std::nullopt, "p1");
    // Counts change notifications from creation on, so tests compare against a value saved just
    // before the step they check.
    QObject::connect(made.get(), &ChangeNotifier::changed, [this] { ++notifications; });
    return made;
  }

  std::size_t count(const std::string& method, const std::string& path) {
    std::size_t n = 0;
    for (const auto& request : service.requests()) n += request.method == method && request.path == api(path);
    return n;
  }
  bool waitFor(const std::string& method, const std::string& path, std::size_t n) {
    // Waits for at least n requests, so an exact count still needs its own check after settle().
    return test::waitUntil([&] { return count(method, path) >= n; });
  }
  // Lets the answers of the requests under way arrive and be handled.
  void settle() {
    // Lets queued work run first, so that requests it sends are counted as under way; otherwise
    // the wait could end too early. The second pass handles what the answers queued.
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    QCoreApplication::processEvents();
  }

  // Sessions are locals of the tests, so they are destroyed before the host and facade they refer
  // to.
  FakeHost host;
  QuorvelApi quorvelApi{client};
  int notifications = 0;
};

TEST_F(ProjectSessionTest, OpeningOnlineVisitsBeatsAndRecovers) {
  auto session = makeSession();
  QList<SseEvent> events;
  QObject context;
  // No graph event is sent in this test: the handler hears the recovery that listen() passes on
  // whatever the name.
  session->listen("graph", &context, [&](const SseEvent& event) { events << event; });
  session->open();
  ASSERT_TRUE(waitFor("POST", "/projects/p1/presence", 1));
  ASSERT_TRUE(waitFor("POST", "/projects/p1/visit", 1));
  ASSERT_TRUE(
      test::waitUntil([&] { return session->balance().has_value() && session->project().has_value(); }));
  EXPECT_EQ(session->project()->name(), "Fresh");
  EXPECT_EQ(session->balance()->balance, 40);
  ASSERT_TRUE(test::waitUntil([&] { return session->roster().size() == 2; }));
  ASSERT_EQ(session->others().size(), 1);
  EXPECT_EQ(session->others().at(0).userId(), "u2");

  const auto beat = service.requestsTo(api("/projects/p1/presence")).at(0);
  const Json body = Json::parse(beat.body);
  EXPECT_EQ(body.begin().key(), "connection_id");
  EXPECT_EQ(body["connection_id"], session->connectionId().toStdString());
  EXPECT_EQ(session->connectionId().size(), 32);
  EXPECT_EQ(body["view"], "library");
  // One recovery comes from opening. The stream is answered with a 404 and sends no connected
  // event, so no second one follows.
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events.at(0).event, "recovery");

  // Every 10 s a heartbeat, every 60 s a recovery.
  for (int i = 0; i < 6; ++i) {
    // Advanced in steps with a settle between them, so each beat is answered before the next is
    // due.
    clock.advance(std::chrono::seconds(10));
    settle();
  }
  // One beat at opening plus six at 10 to 60 s makes 7; one load at opening plus one at 60 s makes
  // 2.
  EXPECT_EQ(count("POST", "/projects/p1/presence"), 7U);
  EXPECT_EQ(count("GET", "/projects/p1"), 2U);
  EXPECT_EQ(events.size(), 2);
  EXPECT_EQ(count("POST", "/projects/p1/visit"), 1U);
}

TEST_F(ProjectSessionTest, PresenceIsLostAfterMoreThan25SecondsOfFailures) {
  auto session = makeSession();
  session->open();
  ASSERT_TRUE(test::waitUntil([&] { return session->roster().size() == 2; }));
  service.on("POST", api("/projects/p1/presence"),
             FixtureReply::json(503, R"({"error":{"message":"busy"}})"));
  for (int second : {10, 20}) {
    clock.advance(std::chrono::seconds(10));
    // Expects 2 requests at 10 s and 3 at 20 s, the first being the beat at opening.
    ASSERT_TRUE(waitFor("POST", "/projects/p1/presence", 1U + second / 10));
    settle();
    EXPECT_FALSE(session->presenceLost()) << "after the failure at " << second << " s";
  }
  // The opening reload and balance have settled, and the clock stops at 50 s, before the 60 s
  // recovery, so only presence changes move the counter from here.
  const int before = notifications;
  clock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(test::waitUntil([&] { return session->presenceLost(); }));
  EXPECT_EQ(notifications, before + 1);
  clock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(waitFor("POST", "/projects/p1/presence", 5));
  settle();
  EXPECT_EQ(notifications, before + 1) << "lost is told once";

  // The next success clears it, and says so.
  service.on("POST", api("/projects/p1/presence"), FixtureReply::json(200, kRoster));
  clock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(test::waitUntil([&] { return !session->presenceLost(); }));
  // The roster is the same as before, so this notification comes from the cleared flag alone.
  EXPECT_EQ(notifications, before + 2);
  EXPECT_EQ(session->roster().size(), 2) << "the roster stays through the failures";
}

TEST_F(ProjectSessionTest, OfflineOpeningWaitsForTheConnectionWithoutAVisit) {
  // Set before the session is made, so it starts out offline and the later switch counts as a
  // change.
  host.online = false;
  auto session = makeSession();
  session->open();
  clock.advance(std::chrono::seconds(30));
  settle();
  EXPECT_EQ(service.requestCount(), 0U);

  host.setOnline(true);
  ASSERT_TRUE(waitFor("POST", "/projects/p1/presence", 1));
  ASSERT_TRUE(waitFor("GET", "/projects/p1", 1));
  settle();
  EXPECT_EQ(count("POST", "/projects/p1/visit"), 0U);

  host.setOnline(false);
  clock.advance(std::chrono::seconds(30));
  settle();
  // The 30 s would have held three beats; the single request is the one sent on coming online.
  EXPECT_EQ(count("POST", "/projects/p1/presence"), 1U) << "no heartbeat while offline";
  session->dispose();
  settle();
  EXPECT_EQ(count("DELETE", "/projects/p1/presence/" + session->connectionId().toStdString()), 0U);
}

TEST_F(ProjectSessionTest, OnlyTheLatestReloadReplacesTheRecord) {
  auto session = makeSession();
  FixtureReply slow = FixtureReply::json(200, R"({"id":"p1","name":"Stale"})");
  // The delay keeps the reload unanswered while the records are set below.
  slow.delay = std::chrono::milliseconds(150);
  service.on("GET", api("/projects/p1"), slow);
  session->open();
  ASSERT_TRUE(waitFor("GET", "/projects/p1", 1));
  // A record set while the reload runs wins over the reload's answer.
  session->setProject(Project::fromJson(Json{{"id", "p1"}, {"name", "Set here"}}));
  // p2 is not this session's project, so setProject() ignores it and the record stays as it was.
  session->setProject(Project::fromJson(Json{{"id", "p2"}, {"name", "Another project"}}));
  settle();
  ASSERT_TRUE(session->project().has_value());
  EXPECT_EQ(session->project()->name(), "Set here");
}

TEST_F(ProjectSessionTest, DisposeLeavesStopsAndDisposesControllersInOrder) {
  auto session = makeSession();
  QStringList log;
  int made = 0;
  auto& first = session->feature<Recorder>([&] {
    ++made;
    return std::make_unique<Recorder>(log, "recorder");
  });
  // The kept controller is returned and this recipe does not run, so "second" cannot appear in the
  // log.
  auto& again = session->feature<Recorder>([&] {
    ++made;
    return std::make_unique<Recorder>(log, "second");
  });
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(made, 1);
  session->feature<OtherRecorder>([&] { return std::make_unique<OtherRecorder>(log); });
  EXPECT_EQ(session->existingFeature<OtherRecorder>() != nullptr, true);

  session->open();
  ASSERT_TRUE(waitFor("POST", "/projects/p1/presence", 1));
  bool ended = false;
  QObject context;
  session->listen(
      "graph", &context, [](const SseEvent&) {}, [&] { ended = true; });
  session->dispose();
  EXPECT_TRUE(ended);
  EXPECT_EQ(log, QStringList({"recorder", "other"}));
  EXPECT_EQ(session->existingFeature<Recorder>(), nullptr);
  ASSERT_TRUE(waitFor("DELETE", "/projects/p1/presence/" + session->connectionId().toStdString(), 1));
  // Sixty seconds would cover six beats and a reload, so an unchanged count shows that the
  // heartbeat stopped; activeTimers() confirms that both timers are gone.
  const auto beats = count("POST", "/projects/p1/presence");
  clock.advance(std::chrono::seconds(60));
  settle();
  EXPECT_EQ(count("POST", "/projects/p1/presence"), beats);
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(ProjectSessionTest, StreamEventsReachListenersAndClosedEndsTheSession) {
  // The response is held open after its last event, so it is the closed event, not the end of the
  // stream, that ends the session. The 7 among the members is not an object and is skipped by
  // rosterFrom().
  service.on("GET", api("/projects/p1/events"),
             FixtureReply::events({"event: graph\ndata: {\"n\":1}\n\n", "event: notes\ndata: {}\n\n",
                                   "event: roster\ndata: {\"members\":[{\"user_id\":\"u3\"},7]}\n\n",
                                   "event: closed\ndata: {}\n\n"},
                                  FixtureReply::End::hold));
  auto session = makeSession();
  QStringList heard;
  QObject context;
  session->listen("graph", &context, [&](const SseEvent& event) { heard << event.event; });
  session->open();
  ASSERT_TRUE(test::waitUntil([&] { return session->isClosed(); }));
  // The stream's own "connected" runs a recovery; the notes event is not ours.
  EXPECT_EQ(heard, QStringList({"recovery", "recovery", "graph"}));
  // The roster event brought in u3, but the closed event after it clears the list.
  EXPECT_TRUE(session->roster().isEmpty());
  ASSERT_TRUE(waitFor("POST", "/projects/p1/presence", 1));
  const auto beats = count("POST", "/projects/p1/presence");
  // Tries both ways back, coming online and resuming. Each stops at the closed flag in
  // connectStream() and startHeartbeat(), so there is still only one events request.
  host.setOnline(false);
  host.setOnline(true);
  session->pause();
  session->resume();
  clock.advance(std::chrono::seconds(30));
  settle();
  EXPECT_EQ(count("POST", "/projects/p1/presence"), beats) << "a closed session never beats again";
  EXPECT_EQ(count("GET", "/projects/p1/events"), 1U);
  service.release();
}

}  // namespace
}  // namespace quorvel
