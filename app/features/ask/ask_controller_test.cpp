/*
 * Runs the controller against a scripted HTTP service, a fake clock and a host that records what
 * it is told to open, show or copy. Each test registers the replies it needs, drives the
 * controller, and then checks its state, the recorded host calls and the requests that reached the
 * service. Tasks are awaited directly, while detached work such as opening a thread or streaming
 * is waited for by polling the state. Where order matters, a delayed reply makes one request
 * finish after another. Reconnecting streams also need the fake clock to be moved on.
 */
#include "features/ask/ask_controller.h"

#include <algorithm>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// messages, errors and actions grow together, so one index describes one message in all three.
// Clearing only some of them breaks that pairing for a test that reads by index.
class RecordingHost : public AppHost {
 public:
  void open(const LinkTarget& target) override { opened.append(target); }
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions& options) override {
    messages.append(text);
    errors.append(options.error);
    // A message without an action still adds an empty function. That keeps the lists aligned and
    // lets a test check for an offered action by converting the entry to bool.
    actions.append(options.onAction);
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString& text) override { copied.append(text); }
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString name, QByteArray bytes, QStringList) override {
    savedName = name;
    savedBytes = bytes;
    co_return savePath;
  }
  QList<LinkTarget> opened;
  QStringList messages;
  QList<bool> errors;
  QList<std::function<void()>> actions;
  QStringList copied;
  QString savedName;
  QByteArray savedBytes;
  std::optional<QString> savePath;
};

// An SSE chunk: one event with its JSON data.
std::string event(const std::string& name, const nlohmann::json& data) {
  // The blank line at the end is what completes an event in an SSE stream. dump() without an
  // indent writes the JSON on one line, so a single data field holds it.
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

nlohmann::json summary(const std::string& id, const std::string& title, bool pinned = false) {
  return {{"id", id}, {"title", title}, {"pinned", pinned}, {"last_used_at", "2026-01-01T10:00:00Z"}};
}

// The total is given apart from the rows, so a page can say that more threads exist than it lists:
// two rows with a total of 3 leave one to load.
nlohmann::json page(std::vector<nlohmann::json> threads, int total) {
  return {{"data", threads}, {"total", total}};
}

// Sets no version; a test that needs one adds the key to the returned object.
nlohmann::json answer(const std::string& id, const std::string& status, const std::string& text = "",
                      nlohmann::json citations = nlohmann::json::array()) {
  return {{"id", id}, {"status", status}, {"text", text}, {"citations", std::move(citations)}};
}

nlohmann::json citation(int marker, int paperId, int passage, int page) {
  return {{"marker", marker},
          {"paper_id", paperId},
          {"passage_id", passage},
          {"page", page},
          {"paper_title", "Paper " + std::to_string(paperId)}};
}

class AskControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  // AppStack is built from the service, client and clock of the fixture, so ServiceTest has to
  // stay the first base: bases are constructed in the order they are listed.
  AskControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // The sign-in must be stored before the app initializes, and the app must come up online,
    // because the tests start from a connected state and go offline themselves.
    storeSignIn();
    test::await(app->initialize());
    ASSERT_TRUE(app->online());
    // Default replies for the project-level requests, which a test can replace with its own. The
    // quoted 3 credits come back in the body of a posted question, and folder 12 is the one a
    // route's scope key refers to.
    service.on("GET", api("/projects/p1/ask/quote"), FixtureReply::json(200, R"({"credits": 3})"));
    service.on("GET", api("/projects/p1/ask/scopes"),
               FixtureReply::json(200, R"({"papers": 4, "folders": [{"id": 12, "name": "Methods"}]})"));
    service.on("GET", api("/projects/p1/ask/scope"), FixtureReply::json(200, R"({"label": "Preview"})"));
    service.on("GET", api("/projects/p1/ask/conversations"), FixtureReply::json(200, page({}, 0).dump()));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    ask = std::make_unique<AskController>(quorvelApi, *app, host, *session);
  }

  void TearDown() override {
    // The controller is disposed before the service is released, and destroyed before the session
    // it was built with is disposed.
    if (ask) ask->dispose();
    service.release();
    // Let detached work end against the service before it stops.
    test::waitUntil([] { return false; }, 50);
    ask.reset();
    session->dispose();
  }

  const AskState& s() const { return ask->state(); }

  // Registers the reply for loading one thread. Keys in extra overwrite the defaults. Calling it
  // again for an id is how a test changes what the next load returns.
  void thread(const std::string& id, nlohmann::json questions,
              nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json body{{"id", id},
                        {"title", "Thread " + id},
                        {"questions", std::move(questions)},
                        {"scope", {{"kind", "library"}}},
                        {"scope_label", "Whole library"}};
    body.update(extra);
    service.on("GET", api("/ask/conversations/" + id), FixtureReply::json(200, body.dump()));
  }
  // Opens a thread and waits until it is shown.
  void openThread(const std::string& id) {
    ask->open(QString::fromStdString(id));
    // A time-out here marks the test as failed but returns only from this helper, so the calling
    // test still runs on.
    ASSERT_TRUE(test::waitUntil([&] { return !s().conversationLoading && s().conversation; }));
  }
  // Looks at the last question only. The status alone is not enough, because the answer may have
  // it while a stream is still registered; the streaming id must be cleared too.
  bool settledAnswer(const QString& status) const {
    if (!s().conversation || s().conversation->questions().isEmpty()) return false;
    const auto& last = s().conversation->questions().last().answer();
    return last && last->status() == status && !s().streamingAnswerId;
  }
  // Moves the fake clock on by half a second at most every 50 ms of real
  // time: fast enough for the stream's reconnect wait, slow enough that a
  // connection still answering on a loaded machine is not ended by its
  // receive time-out.
  void advanceSlowly() {
    // On the first call the timer has not been started, so the clock moves at once; later calls
    // within 50 ms do nothing.
    if (_paced.isValid() && _paced.elapsed() < 50) return;
    _paced.start();
    clock.advance(std::chrono::milliseconds(500));
  }
  QElapsedTimer _paced;
  // Counts requests for exactly this path: a request for an answer's events does not count as one
  // for the answer itself.
  std::size_t requestsTo(const std::string& path) const { return service.requestsTo(api(path)).size(); }

  // The order matters for destruction, which runs in reverse: the controller goes before the
  // session, host and API object it was given.
  QuorvelApi quorvelApi{client};
  RecordingHost host;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<AskController> ask;
};

// ---- the rail ----------------------------------------------------------------------------

TEST_F(AskControllerTest, FirstPageSendsTheViewWithoutAnEmptyQueryAndFurtherPagesSkipListedThreads) {
  // The second page repeats thread b, as happens when the list shifts between two requests. It
  // must be skipped by id, giving a, b, c rather than four rows.
  service.onSequence("GET", api("/projects/p1/ask/conversations"),
                     {FixtureReply::json(200, page({summary("a", "A"), summary("b", "B")}, 3).dump()),
                      FixtureReply::json(200, page({summary("b", "B"), summary("c", "C")}, 3).dump())});
  test::await(ask->loadThreads());
  const auto first = service.requestsTo(api("/projects/p1/ask/conversations")).back();
  EXPECT_EQ(first.paramValues("view"), std::vector<std::string>{"active"});
  EXPECT_TRUE(first.paramValues("query").empty());
  EXPECT_EQ(first.paramValues("page_size"), std::vector<std::string>{"200"});
  // Two threads are listed out of a total of 3, so there is more to load.
  ASSERT_TRUE(ask->hasMoreThreads());

  test::await(ask->loadMoreThreads());
  QStringList ids;
  for (const auto& t : s().threads) ids << t.id();
  EXPECT_EQ(ids, QStringList({"a", "b", "c"})) << "b came again on page 2";
  EXPECT_EQ(s().threadPage, 2);
  EXPECT_EQ(service.requestsTo(api("/projects/p1/ask/conversations")).back().paramValues("page"),
            std::vector<std::string>{"2"});
  // Three distinct threads now match the total of 3.
  EXPECT_FALSE(ask->hasMoreThreads());
}

TEST_F(AskControllerTest, AnOvertakenFirstPageIsDropped) {
  // By the query, not by arrival: the two requests may reach the service in
  // either order.
  service.onRequest("GET", api("/projects/p1/ask/conversations"), [](const test::RecordedRequest& request) {
    if (request.paramValues("query") == std::vector<std::string>{"first"}) {
      FixtureReply slow = FixtureReply::json(200, page({summary("old", "Old")}, 1).dump());
      // Long enough for the second query to be answered first, so the older reply arrives when it
      // is already out of date.
      slow.delay = std::chrono::milliseconds(300);
      return slow;
    }
    return FixtureReply::json(200, page({summary("new", "New")}, 1).dump());
  });
  // A QCoro task starts running when it is called, so the first query is under way before the
  // second begins.
  auto older = ask->loadThreads(QStringLiteral("first"));
  test::await(ask->loadThreads(QStringLiteral("second")));
  // The older load must have ended before the checks, or they would pass simply because its reply
  // had not arrived yet.
  test::await(std::move(older));
  ASSERT_EQ(s().threads.size(), 1);
  EXPECT_EQ(s().threads.first().id(), "new");
  EXPECT_FALSE(s().threadsLoading);
  EXPECT_FALSE(ask->hasMoreThreads());
}

TEST_F(AskControllerTest, RefusedListActionsPutBackTheRowAsTheActionFoundIt) {
  service.on("GET", api("/projects/p1/ask/conversations"),
             FixtureReply::json(200, page({summary("a", "A"), summary("b", "B")}, 2).dump()));
  test::await(ask->loadThreads());
  // A copy, since the list it comes from changes during each action. It can serve all three cases
  // because every refusal must bring the row back to this state.
  const ConversationSummary a = s().threads[0];
  service.on("PATCH", api("/ask/conversations/a"), FixtureReply::json(500, R"({"message": "no"})"));

  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> action;
    // The ids expected right after the action starts, before the service has replied.
    QStringList during;
  };
  const QList<Case> cases{
      {"Archive", [&] { return ask->archiveThread(a); }, {"b"}},
      {"Pin", [&] { return ask->togglePinned(a); }, {"a", "b"}},
      {"Rename", [&] { return ask->renameThread(a, QStringLiteral("New")); }, {"a", "b"}}};
  for (const Case& c : cases) {
    host.messages.clear();
    // The action runs up to its first wait here, so the list already shows the change although the
    // refusal is still to come.
    auto running = c.action();
    QStringList during;
    for (const auto& t : s().threads) during << t.id();
    EXPECT_EQ(during, c.during) << c.name << ": changed at once";
    test::await(std::move(running));
    QStringList after;
    // Puts id, pin and title into one string: a pinned row would read "a*:A", so "a:A" shows that
    // both the pin and the title are back.
    for (const auto& t : s().threads) after << t.id() + (t.pinned() ? "*" : "") + ":" + t.title();
    EXPECT_EQ(after, QStringList({"a:A", "b:B"})) << c.name;
    EXPECT_EQ(s().threadTotal, 2) << c.name;
    EXPECT_EQ(host.messages, QStringList{AskController::kRefused}) << c.name;
    EXPECT_TRUE(host.errors.last()) << c.name;
  }
}

TEST_F(AskControllerTest, DeletingTheOpenThreadLeavesItAndUndoOpensItOnlyWhenRestored) {
  thread("a", nlohmann::json::array());
  service.on("GET", api("/projects/p1/ask/conversations"),
             FixtureReply::json(200, page({summary("a", "A")}, 1).dump()));
  test::await(ask->loadThreads());
  openThread("a");
  QStringList left;
  // Records which thread the controller asks to leave; deleting the open one must report it once.
  ask->onLeave = [&](const QString& id) { left << id; };
  service.on("DELETE", api("/ask/conversations/a"), FixtureReply::json(204, ""));
  test::await(ask->deleteThread(s().threads[0]));
  EXPECT_EQ(left, QStringList{"a"});
  ASSERT_EQ(host.messages.last(), "Thread deleted — recoverable for 30 days");

  service.on("POST", api("/ask/conversations/a/restore"), FixtureReply::json(500, R"({"message": "gone"})"));
  // Emptied so that the checks below see only what the undo action opens.
  host.opened.clear();
  host.actions.last()();
  ASSERT_TRUE(test::waitUntil([&] { return host.messages.last() == AskController::kRefused; }));
  EXPECT_TRUE(host.opened.isEmpty()) << "a failed restore stays";

  service.on("POST", api("/ask/conversations/a/restore"), FixtureReply::json(200, R"({"id": "a"})"));
  // The refused restore added a message of its own, and with it an entry in actions, so the undo
  // of the deletion is now the one before the last.
  host.actions[host.actions.size() - 2]();
  ASSERT_TRUE(test::waitUntil([&] { return !host.opened.isEmpty(); }));
  EXPECT_EQ(std::get<ProjectTarget>(host.opened.last()).item, QStringLiteral("a"));
}

// ---- asking ------------------------------------------------------------------------------

TEST_F(AskControllerTest, OfflineSendSendsNothing) {
  goOffline();
  // Cutting the connection is not enough: the app learns of it through this check.
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  thread("t", nlohmann::json::array());
  openThread("t");
  // Reads the open thread started may still land; a send would write.
  const auto writes = [&] {
    const auto all = service.requests();
    return std::count_if(all.begin(), all.end(), [](const auto& request) { return request.method != "GET"; });
  };
  const auto before = writes();
  test::await(ask->send(QStringLiteral("Why?")));
  EXPECT_EQ(s().actionError, AskController::kNeedsConnection);
  EXPECT_EQ(writes(), before);
  // Text of spaces only is no question and must not cause a write either.
  test::await(ask->send(QStringLiteral("   ")));
  EXPECT_EQ(writes(), before);
  EXPECT_TRUE(service.requestsTo(api("/ask/conversations/t/questions")).empty());
}

// Follows one question from the empty composer to its finished answer. The first connection
// delivers "Bec" and "ause" and drops; the second sends the text from the start again and ends
// with the complete answer.
TEST_F(AskControllerTest, ANewQuestionCreatesItsThreadAndStreamsAnAnswerThatDropsAndResumesWithTheFullText) {
  service.on("POST", api("/projects/p1/ask/conversations"),
             FixtureReply::json(200, R"({"id": "t9", "title": "Untitled thread", "questions": []})"));
  service.on("POST", api("/ask/conversations/t9/questions"),
             FixtureReply::json(200, R"({"answer_id": "an1", "conversation_id": "t9",
                                         "question": {"id": "q1", "ordinal": 1, "text": "Why?"}})"));
  const nlohmann::json done = answer("an1", "complete", "Because [1].", {citation(1, 2001, 55, 3)});
  service.onSequence(
      "GET", api("/ask/answers/an1/events"),
      {FixtureReply::events(
           {event("delta", {{"text", "Bec"}, {"retrieved", 12}}), event("delta", {{"text", "ause"}})},
           FixtureReply::End::drop),
       FixtureReply::events({event("delta", {{"text", "Because [1]."}}), event("answer", {{"answer", done}})},
                            FixtureReply::End::hold)});
  service.on("GET", api("/ask/answers/an1/citations/1"),
             FixtureReply::json(200, R"({"answer_id": "an1", "marker": 1, "paper_id": 2001})"));
  service.on("GET", api("/ask/answers/an1/retrieval"), FixtureReply::json(200, R"({"answer_id": "an1"})"));

  ask->open(QStringLiteral("new"), QStringLiteral("folder:12:only"));
  // The quote must be in before sending, because its 3 credits are part of the posted body checked
  // below.
  ASSERT_TRUE(test::waitUntil([&] { return s().scopeSummary && s().quote; }));
  EXPECT_EQ(s().pendingScope, AskScope::folder(12, false)) << "the route's key once the options came";

  QStringList texts;
  // Ends the connection when the test returns. It is declared after the list that the lambda
  // fills, so it is destroyed first and no later change can write to a dead list.
  QObject context;
  QObject::connect(ask.get(), &ChangeNotifier::changed, &context, [&] {
    // The signal also fires for changes that leave the text alone, so repeats are dropped and each
    // entry is a step in the text.
    if (texts.isEmpty() || texts.last() != s().streamingText) texts << s().streamingText;
  });
  test::await(ask->send(QStringLiteral("  Why?  ")));
  const auto post = service.requestsTo(api("/ask/conversations/t9/questions")).back();
  EXPECT_EQ(nlohmann::json::parse(post.body), (nlohmann::json{{"question", "Why?"}, {"quoted_credits", 3}}));
  nlohmann::json create;
  // The thread list is read from this same path, so the request that created the thread has to be
  // picked out by its method.
  for (const auto& request : service.requestsTo(api("/projects/p1/ask/conversations")))
    if (request.method == "POST") create = nlohmann::json::parse(request.body);
  EXPECT_EQ(create["scope"]["folder_id"], 12);
  EXPECT_EQ(s().openItem, QStringLiteral("t9"));
  EXPECT_FALSE(s().isNew);
  ASSERT_EQ(s().conversation->questions().size(), 1);
  EXPECT_EQ(s().streamingQuestionId, QStringLiteral("q1"));
  EXPECT_EQ(std::get<ProjectTarget>(host.opened.last()).item, QStringLiteral("t9"));

  // Both pieces of the first connection are in, "Bec" followed by "ause", so the drop comes with
  // text already on screen.
  ASSERT_TRUE(test::waitUntil([&] { return s().streamingText == "Because"; }));
  EXPECT_EQ(s().retrievedCount, 12);
  // The stream waits on the clock before it connects again.
  ASSERT_TRUE(test::waitUntil([&] {
    advanceSlowly();
    return settledAnswer("complete");
  }));
  EXPECT_EQ(texts, QStringList({"", "Bec", "Because", "Because [1]."}))
      << "the resent text replaced, not appended";
  EXPECT_EQ(s().conversation->questions().last().answer()->text(), "Because [1].");
  EXPECT_EQ(requestsTo("/ask/answers/an1"), 0u) << "the answer came with its event";
  // Nothing in the test picks a marker: the controller selects one itself once the answer is
  // complete and loads its citation.
  ASSERT_TRUE(test::waitUntil([&] { return s().citation.has_value(); }));
  EXPECT_TRUE(std::holds_alternative<MarkerSelection>(*s().selection));
  EXPECT_TRUE(test::waitUntil([&] { return requestsTo("/projects/p1/credits") > 0; })) << "balance refreshed";
}

// Each thread loads with an answer still marked as writing, which makes the controller join its
// stream. None of the events carries a usable answer, so the stored one must be fetched; the text
// "Done" exists only there.
TEST_F(AskControllerTest, EachTerminalEventEndsTheStreamWithTheStoredAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    FixtureReply::End end;
    std::string stored;
  };
  // The connection is held open after the events in every case, so it is the event and not the end
  // of the body that has to finish the stream.
  const std::vector<Case> cases{
      {"Stopped",
       {event("delta", {{"text", "Part"}}), event("stopped", nlohmann::json::object())},
       FixtureReply::End::hold,
       "stopped"},
      {"Failed", {event("failed", {{"error", "x"}})}, FixtureReply::End::hold, "failed"},
      {"AnswerWithoutObject", {event("answer", {{"id", "an1"}})}, FixtureReply::End::hold, "complete"},
      {"AnswerWithoutId",
       {event("answer", {{"answer", {{"status", "complete"}}}})},
       FixtureReply::End::hold,
       "complete"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own thread id, so opening it loads a thread whose answer is being written
    // again.
    const std::string id = std::string("t-") + c.name;
    thread(id, {{{"id", "q1"}, {"text", "Q"}, {"answer", answer("an1", "writing")}}});
    service.on("GET", api("/ask/answers/an1/events"), FixtureReply::events(c.events, c.end));
    service.on("GET", api("/ask/answers/an1"),
               FixtureReply::json(200, answer("an1", c.stored, "Done").dump()));
    openThread(id);
    ASSERT_TRUE(test::waitUntil([&] { return settledAnswer(QString::fromStdString(c.stored)); }));
    EXPECT_EQ(s().conversation->questions().last().answer()->text(), "Done");
  }
}

// The refusal brings no event at all, so the controller has to fetch the answer itself. Exactly
// one request shows that it neither repeats the fetch nor leaves the answer as writing.
TEST_F(AskControllerTest, AStreamRefusedWithoutATerminalEventReloadsTheAnswerOnce) {
  thread("t", {{{"id", "q1"}, {"answer", answer("an1", "writing")}}});
  service.on("GET", api("/ask/answers/an1/events"), FixtureReply::json(404, R"({"message": "gone"})"));
  service.on("GET", api("/ask/answers/an1"),
             FixtureReply::json(200, answer("an1", "complete", "Late").dump()));
  openThread("t");
  ASSERT_TRUE(test::waitUntil([&] { return settledAnswer("complete"); }));
  EXPECT_EQ(requestsTo("/ask/answers/an1"), 1u);
}

TEST_F(AskControllerTest, AStreamErrorClearsOnTheNextConnection) {
  thread("t", {{{"id", "q1"}, {"answer", answer("an1", "writing")}}});
  service.onSequence("GET", api("/ask/answers/an1/events"),
                     // A body that ends inside a character: text the stream cannot read.
                     {FixtureReply::events({"data: \xe2\x82"}, FixtureReply::End::complete),
                      FixtureReply::events({event("delta", {{"text", "ok"}})}, FixtureReply::End::hold)});
  // Latched in the change handler because the error is cleared again by the next connection, and
  // polling the state could miss it.
  bool erred = false;
  QObject context;
  QObject::connect(ask.get(), &ChangeNotifier::changed, &context, [&] { erred = erred || s().streamError; });
  openThread("t");
  // The clock stands still until the error is seen: a wait on it that ran on
  // would end the first connection by its time-out instead.
  ASSERT_TRUE(test::waitUntil([&] { return erred; }));
  ASSERT_TRUE(test::waitUntil([&] {
    advanceSlowly();
    return s().streamingText == "ok";
  }));
  EXPECT_EQ(s().streamError, std::nullopt);
}

TEST_F(AskControllerTest, StopWithoutALiveStreamFetchesTheAnswerOnce) {
  // The stopped answer belongs to the first of two questions, so the fetched one has to be put
  // back by its own place and not into the last question.
  thread("t", {{{"id", "q1"}, {"answer", answer("an1", "complete", "Old")}},
               {{"id", "q2"}, {"answer", answer("an2", "complete", "Mine")}}});
  openThread("t");
  service.on("POST", api("/ask/answers/an1/stop"), FixtureReply::json(200, "{}"));
  service.on("GET", api("/ask/answers/an1"), FixtureReply::json(200, answer("an1", "stopped", "Old").dump()));
  test::await(ask->stopAnswer(s().conversation->questions().first().answer().value()));
  EXPECT_EQ(s().conversation->questions().first().answer()->status(), "stopped");
  EXPECT_EQ(requestsTo("/ask/answers/an1"), 1u);

  // The count stays at 1 from the stop above, as this call finds no stream.
  test::await(ask->stopStreaming());
  EXPECT_EQ(requestsTo("/ask/answers/an1/stop"), 1u) << "nothing streams: nothing to stop";
}

TEST_F(AskControllerTest, RegeneratingKeepsTheOldAnswerUntilTheNewOneArrives) {
  thread("t", {{{"id", "q1"}, {"text", "Q"}, {"answer", answer("an1", "complete", "Old")}}});
  service.on("POST", api("/ask/answers/an1/regenerate"), FixtureReply::json(200, R"({"answer_id": "an2"})"));
  nlohmann::json fresh = answer("an2", "complete", "New");
  // The regenerated answer has an id and version of its own, so it replaces an1 rather than
  // updating it.
  fresh["version"] = 2;
  service.on("GET", api("/ask/answers/an2/events"),
             FixtureReply::events({event("delta", {{"text", "Ne"}}), event("answer", {{"answer", fresh}})},
                                  FixtureReply::End::hold));
  service.on("GET", api("/ask/answers/an2/retrieval"), FixtureReply::json(200, R"({"answer_id": "an2"})"));
  openThread("t");
  test::await(ask->regenerateAnswer(s().conversation->questions().first()));
  // While the new answer streams, the question still holds the old one, so the reader keeps
  // something to read.
  EXPECT_EQ(s().streamingAnswerId, QStringLiteral("an2"));
  EXPECT_EQ(s().conversation->questions().first().answer()->id(), "an1");
  ASSERT_TRUE(test::waitUntil([&] {
    // The old answer is complete too, so the status could not tell them apart; the id shows that
    // the new one has taken its place.
    return settledAnswer("complete") && s().conversation->questions().first().answer()->id() == "an2";
  }));
  EXPECT_EQ(ask->shownAnswer(s().conversation->questions().first())->text(), "New");
}

TEST_F(AskControllerTest, APostThatReturnsAfterAnotherThreadOpenedTouchesOnlyItsOwnThread) {
  thread("a", nlohmann::json::array());
  thread("b", nlohmann::json::array());
  FixtureReply slow = FixtureReply::json(200, R"({"answer_id": "an1", "conversation_id": "a",
                                                 "question": {"id": "q1", "text": "Why?"}})");
  // Keeps the post out long enough for thread b to open before its reply arrives.
  slow.delay = std::chrono::milliseconds(300);
  service.on("POST", api("/ask/conversations/a/questions"), slow);
  openThread("a");
  auto sending = ask->send(QStringLiteral("Why?"));
  ask->open(QStringLiteral("b"));
  ASSERT_TRUE(test::waitUntil([&] { return s().conversation && s().conversation->id() == "b"; }));
  // Emptied after b is shown, so any entry found later was caused by the late reply.
  host.opened.clear();
  test::await(std::move(sending));
  EXPECT_TRUE(s().conversation->questions().isEmpty()) << "thread b got no question";
  EXPECT_EQ(s().streamingAnswerId, std::nullopt);
  EXPECT_EQ(requestsTo("/ask/answers/an1/events"), 0u);
  EXPECT_TRUE(host.opened.isEmpty()) << "no navigation away from b";
  EXPECT_FALSE(s().sending);
}

// However it fails and wherever the user is by then, a post that did not go
// through is told in a toast and its question is back in the draft of the
// item it was asked in; a thread made for it stays and is listed.
TEST_F(AskControllerTest, AFailedPostIsToldAndGivesTheQuestionBackWhereItWasAsked) {
  thread("a", nlohmann::json::array());
  thread("b", nlohmann::json::array());
  thread("n1", nlohmann::json::array());
  const FixtureReply refused =
      FixtureReply::json(402, R"({"error": {"code": "credits", "message": "Not enough credits"}})");
  struct Case {
    const char* name;
    std::string from;       // "new" or a thread id
    bool createFails;       // the new thread could not be made
    bool moveOn;            // thread b opened while the post was out
    std::string draftItem;  // where the question must be back
    bool inline_;           // also shown under the composer
    bool offersOpen;
  };
  // In the last case the thread n1 is created before its question is refused. The question must
  // therefore return to n1 and not to "new", and the message offers to open n1 because the user is
  // on b by then.
  const std::vector<Case> cases{
      {"thread, stayed", "a", false, false, "a", true, false},
      {"thread, moved on", "a", false, true, "a", false, true},
      {"new, thread not made", "new", true, false, "new", true, false},
      {"new, made then refused, moved on", "new", false, true, "n1", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureReply slow = refused;
    // Leaves time to open b while the post is still out.
    slow.delay = std::chrono::milliseconds(200);
    service.on("POST", api("/ask/conversations/a/questions"), slow);
    service.on("POST", api("/ask/conversations/n1/questions"), slow);
    service.on("POST", api("/projects/p1/ask/conversations"),
               c.createFails ? refused : FixtureReply::json(200, R"({"id": "n1", "title": "Untitled thread",
                                                           "scope": {"kind": "library"}})"));
    if (c.from == "new") {
      ask->open(QStringLiteral("new"));
    } else {
      ask->open(QString::fromStdString(c.from));
    }
    // Waiting for the quote as well keeps a send from starting with the price still loading.
    ASSERT_TRUE(test::waitUntil([&] { return !s().conversationLoading && !s().quoteLoading; }));
    const QString from = ask->draftKey().value_or(QString());
    ask->setDraft(from, QStringLiteral("Why smooth?"));
    host.messages.clear();
    host.actions.clear();
    auto sending = ask->send(QStringLiteral("Why smooth?"));
    EXPECT_TRUE(ask->draft(from).isEmpty()) << "the question left the composer";
    if (c.moveOn) {
      if (c.from == "new") {
        // The new thread being open shows that it was made, so moving to b now leaves during the
        // question's post and not during the thread's creation.
        ASSERT_TRUE(test::waitUntil([&] { return s().openItem == "n1"; }));
      }
      ask->open(QStringLiteral("b"));
    }
    test::await(std::move(sending));
    EXPECT_FALSE(s().sending);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages.front(), AskController::kNotSent + QStringLiteral("Not enough credits"));
    EXPECT_TRUE(host.errors.front());
    // The action is offered only to a user who has moved on; one who stayed sees the error under
    // the composer instead.
    EXPECT_EQ(static_cast<bool>(host.actions.front()), c.offersOpen);
    EXPECT_EQ(ask->draft(QString::fromStdString(c.draftItem)), "Why smooth?");
    EXPECT_EQ(s().actionError.has_value(), c.inline_);
    if (c.offersOpen) {
      host.opened.clear();
      host.actions.front()();
      ASSERT_EQ(host.opened.size(), 1);
      const auto* target = std::get_if<ProjectTarget>(&host.opened.front());
      ASSERT_NE(target, nullptr);
      EXPECT_EQ(target->item, QString::fromStdString(c.draftItem));
    }
    // Empties the draft and leaves on b, so the next case does not begin with this one's text or
    // in its thread.
    ask->setDraft(QString::fromStdString(c.draftItem), QString());
    ask->open(QStringLiteral("b"));
  }
}

// "Second" is typed while the thread is being made, so it moves from "new" to n1 with the thread.
// When the question is then refused, "First" is put back in front of it with a blank line between,
// and neither text is lost.
TEST_F(AskControllerTest, ATextTypedWhileTheNewThreadIsMadeFollowsItAndOneTypedBeforeAFailureStays) {
  service.on(
      "POST", api("/projects/p1/ask/conversations"),
      FixtureReply::json(200, R"({"id": "n1", "title": "Untitled thread", "scope": {"kind": "library"}})"));
  FixtureReply refused = FixtureReply::json(500, R"({"error": {"code": "server", "message": "Down"}})");
  refused.delay = std::chrono::milliseconds(200);
  service.on("POST", api("/ask/conversations/n1/questions"), refused);
  thread("n1", nlohmann::json::array());
  ask->open(QStringLiteral("new"));
  ask->setDraft(QStringLiteral("new"), QStringLiteral("First"));
  auto sending = ask->send(QStringLiteral("First"));
  // The send has only run up to its first wait, and no reply can be handled before the test waits
  // too, so the draft is still kept under "new".
  ask->setDraft(QStringLiteral("new"), QStringLiteral("Second"));
  test::await(std::move(sending));
  EXPECT_EQ(s().openItem, "n1");
  EXPECT_EQ(ask->draftKey(), "n1");
  EXPECT_EQ(ask->draft(QStringLiteral("n1")), "First\n\nSecond");
  EXPECT_TRUE(ask->draft(QStringLiteral("new")).isEmpty());
  // The user is still on n1, so the error is shown there as well.
  EXPECT_EQ(s().actionError, "Down");
}

TEST_F(AskControllerTest, AThreadThatFailedToLoadOfflineLoadsWhenTheConnectionReturns) {
  goOffline();
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  service.on("GET", api("/ask/conversations/t"),
             FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Offline"}})"));
  ask->open(QStringLiteral("t"));
  ASSERT_TRUE(test::waitUntil([&] { return !s().conversationLoading && s().conversationError; }));
  EXPECT_FALSE(s().conversation);

  // Replaces the 503 reply, so the next load of the same thread succeeds.
  thread("t", nlohmann::json::array({{{"id", "q1"}, {"text", "Why?"}}}));
  // The check for a connection asks this path, which lies outside the API prefix.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  ASSERT_TRUE(app->online());
  // The test does not open the thread again: the controller has to load it by itself when the
  // connection returns.
  ASSERT_TRUE(test::waitUntil([&] { return s().conversation && !s().conversationLoading; }));
  EXPECT_EQ(s().conversation->id(), "t");
  EXPECT_FALSE(s().conversationError);
  EXPECT_EQ(s().conversation->questions().size(), 1);
}

TEST_F(AskControllerTest, ASendStillInFlightAtDisposeOpensNoStream) {
  thread("a", nlohmann::json::array());
  FixtureReply slow = FixtureReply::json(200, R"({"answer_id": "an1", "conversation_id": "a",
                                                 "question": {"id": "q1", "text": "Why?"}})");
  slow.delay = std::chrono::milliseconds(200);
  service.on("POST", api("/ask/conversations/a/questions"), slow);
  openThread("a");
  auto sending = ask->send(QStringLiteral("Why?"));
  // Disposed while the post is out. The reply still arrives, with an answer id that would normally
  // start a stream.
  ask->dispose();
  test::await(std::move(sending));
  // A condition that stays false makes this a plain wait, giving a wrongly opened stream time to
  // reach the service.
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(requestsTo("/ask/answers/an1/events"), 0u);
}

TEST_F(AskControllerTest, AnOvertakenThreadLoadIsDroppedAndTheQuoteComesBackWithTheConnection) {
  thread("b", nlohmann::json::array());
  FixtureReply slow = FixtureReply::json(200, R"({"id": "a", "title": "A"})");
  slow.delay = std::chrono::milliseconds(300);
  service.on("GET", api("/ask/conversations/a"), slow);
  ask->open(QStringLiteral("a"));
  ask->open(QStringLiteral("b"));
  // Twice the delay of thread a's reply, so that reply has arrived and been dropped before the
  // checks.
  test::waitUntil([] { return false; }, 600);
  ASSERT_TRUE(s().conversation);
  EXPECT_EQ(s().conversation->id(), "b");
  EXPECT_FALSE(s().conversationLoading);

  goOffline();
  test::await(app->recheckOnline());
  // Counted once the app is offline, so only a request made after the return of the connection
  // raises it.
  const std::size_t quotes = requestsTo("/projects/p1/ask/quote");
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  ASSERT_TRUE(app->online());
  EXPECT_TRUE(test::waitUntil([&] { return requestsTo("/projects/p1/ask/quote") > quotes; }));
}

// ---- sources and actions -----------------------------------------------------------------

TEST_F(AskControllerTest, MarkersOfAnOlderAnswerKeepItChosenAndHighlightFetchesThePassageFirst) {
  // Both answers have a marker 1, but for different papers. A lookup that went by the marker alone
  // would open paper 2002 instead of 2001.
  thread("t", {{{"id", "q1"}, {"answer", answer("an1", "complete", "A [1]", {citation(1, 2001, 7, 2)})}},
               {{"id", "q2"}, {"answer", answer("an2", "complete", "B [1]", {citation(1, 2002, 9, 5)})}}});
  service.on("GET", api("/ask/answers/an1/citations/1"),
             FixtureReply::json(200, R"({"answer_id": "an1", "marker": 1, "paper_id": 2001, "passage_id": 7,
                                         "locus": {"page": 2}, "paper_title": "First"})"));
  service.on("GET", api("/ask/answers/an2/citations/1"),
             FixtureReply::json(200, R"({"answer_id": "an2", "marker": 1, "paper_id": 2002})"));
  service.on("GET", api("/papers/2001/passages/7"), FixtureReply::json(200, "{}"));
  openThread("t");
  const Answer older = *s().conversation->questions().first().answer();
  const Answer latest = *s().conversation->questions().last().answer();
  test::await(ask->selectMarker(1, older));
  EXPECT_TRUE(ask->isChosenIn(older));
  EXPECT_FALSE(ask->isChosenIn(latest));
  // The label comes from the loaded citation detail, so this also shows that the older answer was
  // the one asked about.
  EXPECT_EQ(ask->activeSource().label, "First");

  host.opened.clear();
  test::await(ask->highlightIt());
  EXPECT_EQ(requestsTo("/papers/2001/passages/7"), 1u);
  ASSERT_EQ(host.opened.size(), 1);
  // Page 2 and passage 7 come from the citation detail of the older answer; the passage was
  // requested before the reader opened.
  EXPECT_EQ(std::get<PaperTarget>(host.opened[0]), (PaperTarget{"p1", 2001, 2, std::nullopt, 7}));

  test::await(ask->selectMarker(1, latest));
  EXPECT_EQ(s().chosenAnswer, std::nullopt) << "the latest answer is the default";
}

TEST_F(AskControllerTest, InsertingCountsTheCitedPapersAndOffersToOpenTheWriting) {
  thread("t", nlohmann::json::array());
  openThread("t");
  // Built by hand and not part of the open thread: the insertion works from the answer it is given
  // alone.
  const Answer one = Answer::fromJson(
      Json{{"id", "x"}, {"text", "A [1]."}, {"citations", {{{"marker", 1}, {"paper_id", 5}}}}});
  struct Case {
    const char* reply;
    const char* toast;
  };
  // One citation takes the singular. An empty list and a reply without the list both count as 0
  // and take the plural.
  for (const Case& c : {Case{R"({"cited": [{"cite_key": "a"}]})", "Inserted into Draft with 1 citation"},
                        Case{R"({"cited": []})", "Inserted into Draft with 0 citations"},
                        Case{R"({})", "Inserted into Draft with 0 citations"}}) {
    service.on("POST", api("/writings/w1/insert"), FixtureReply::json(200, c.reply));
    test::await(ask->insertWithCitations(one, QStringLiteral("w1"), QStringLiteral("Draft")));
    EXPECT_EQ(host.messages.last(), c.toast);
  }
  const auto body = nlohmann::json::parse(service.requestsTo(api("/writings/w1/insert")).back().body);
  // The marker [1] is rewritten to name paper 5, since the number has no meaning outside the
  // answer. The id is also sent in paper_ids, as a number.
  EXPECT_EQ(body["text"], "A [@paper:5].");
  EXPECT_EQ(body["paper_ids"], nlohmann::json::array({5}));
  host.opened.clear();
  // Runs the action of the last message, which must lead to the writing inserted into, in the
  // session's project.
  host.actions.last()();
  ASSERT_EQ(host.opened.size(), 1);
  EXPECT_EQ(std::get<ProjectTarget>(host.opened[0]),
            (ProjectTarget{"p1", ProjectArea::writing, QStringLiteral("w1"), std::nullopt}));
}

}  // namespace
}  // namespace quorvel
