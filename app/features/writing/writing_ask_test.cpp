/*
 * Checks how questions are asked about a writing and how their answers are followed, by running
 * the real ask object against replies registered per method and path. A test first registers the
 * conversation and any special replies, then opens the writing, sends a question and waits on the
 * state that results. Answers arrive as server-sent events, and a stream either drops, which
 * forces a reconnection, or is held open. Requests received by the service are counted and read
 * back, since several rules are about what must not be sent twice or at all. A second fixture
 * covers a writing whose conversation failed to open.
 */
#include "features/writing/writing_ask.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller_test_fixture.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using namespace writing_test;
using nlohmann::json;
using test::FixtureReply;

// Builds one server-sent event. The blank line at the end is what closes the event, and dump()
// without an indent writes one line with newlines escaped, so a single data field always holds the
// whole JSON.
std::string askEvent(const std::string& name, const json& data) {
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

// The status decides how the answer is treated on opening: "writing" makes it one to follow,
// "complete" one that is finished. The citations are taken by value so that they can be moved into
// the object.
json askAnswer(const std::string& id, const std::string& status, const std::string& text, json citations) {
  return {{"id", id}, {"status", status}, {"text", text}, {"citations", std::move(citations)}};
}

// The marker is the number in brackets in the answer's text, so cited(2, 12) ties "[2]" to paper
// 12.
json cited(int marker, int paperId) {
  return {{"marker", marker}, {"paper_id", paperId}, {"paper_title", "P"}};
}

class WritingAskTest : public WritingControllerTest {
 protected:
  // The base set-up runs first because the replies are registered on the service it prepares. The
  // tests register later replies for the same paths and rely on the newest one being served.
  void SetUp() override {
    WritingControllerTest::SetUp();
    // The price of 3 comes back twice in the tests: as quoted_credits in a posted question and in
    // the text of the refusal for missing credits.
    service.on("GET", api("/billing/credit-catalogue"),
               FixtureReply::json(200, R"({"actions": {"writing.ask": {"credits": 3}}})"));
    // With can_spend true, spendBlock() has nothing to report while online.
    service.on("GET", api("/writings/w1/assistant/quote"), FixtureReply::json(200, R"({"can_spend": true})"));
    // Three levels under one root and a second root beside it, so that a depth-first order differs
    // from a level-by-level one: the latter would put Theory before Surveys.
    service.on("GET", api("/projects/p1/folders/tree"),
               FixtureReply::json(200, R"([{"id": 1, "name": "Methods", "paper_count": 2, "children": [
                                              {"id": 2, "name": "Surveys", "paper_count": 1, "children": [
                                                {"id": 3, "name": "Old", "paper_count": 4}]}]},
                                            {"id": 4, "name": "Theory", "paper_count": 7}])"));
    // Folder 1 has both counts, its total of 7 being 2 + 1 + 4 from the tree. Folder 4 has no
    // entry, and the key "x" is no number and must not spoil the other counts.
    service.on("GET", api("/projects/p1/library/counts"),
               FixtureReply::json(200, R"({"all": 30, "folders": {"1": {"direct": 2, "total": 7},
                                                                  "x": {"direct": 9}}})"));
    // The reply names paper 11 whichever papers are asked for, so a lookup of another paper is
    // checked by its request parameters and not by its result.
    service.on("GET", api("/writings/w1/cite-search"),
               FixtureReply::json(200, R"([{"paper_id": 11, "key": "vaswani2017"}])"));
  }
  WritingAssistant& assistant() const { return controller->assistant(); }
  WritingAsk& ask() const { return controller->assistant().ask(); }
  // Must be registered before the writing or the conversation is opened, because that is when it
  // is fetched. Calling it again replaces the reply, which is how a failing open is turned into a
  // working one.
  void conversation(json questions) {
    service.on(
        "GET", api("/writings/w1/ask"),
        FixtureReply::json(
            200, json{{"id", "c1"}, {"scope", {{"kind", "library"}}}, {"questions", std::move(questions)}}
                     .dump()));
  }
  // The conversation, library total, prices and quote load independently of each other. Waiting
  // for all four keeps a test from sending a question without its price or reading a scope before
  // its count is there.
  void openReady() {
    openThesis();
    ASSERT_TRUE(test::waitUntil([&] {
      return ask().conversation() && ask().libraryTotal() && assistant().prices() && assistant().quote();
    }));
  }
  // Moves the fake clock on by half a second at most every 50 ms of real
  // time, for the stream's reconnect wait.
  void advanceSlowly() {
    // The timer is invalid before the first call, so that call advances at once. After that there
    // are at most 20 steps in a real second, which moves the fake clock by no more than 10
    // seconds.
    if (_paced.isValid() && _paced.elapsed() < 50) return;
    _paced.start();
    clock.advance(500ms);
  }
  // Starts out invalid in each test, as every test gets a fixture object of its own.
  QElapsedTimer _paced;
};

TEST_F(WritingAskTest, FoldersFlattenDepthFirstAndScopesCountTheirPapers) {
  conversation(json::array());
  openReady();
  QStringList order;
  for (const FlatFolder& entry : ask().folders())
    order << QString::number(entry.depth) + ":" + entry.folder.name();
  EXPECT_EQ(order, (QStringList{"0:Methods", "1:Surveys", "2:Old", "0:Theory"}));
  EXPECT_EQ(ask().scopeName(), "Whole library");
  EXPECT_EQ(ask().scopePapers(), 30);
  // With true the count takes in the subfolders (total, 7); with false below it is the folder's
  // direct papers alone (2).
  ask().chooseScope(AskScope::folder(1, true));
  EXPECT_EQ(ask().scopeName(), "Methods");
  EXPECT_EQ(ask().scopePapers(), 7);
  ask().chooseScope(AskScope::folder(1, false));
  EXPECT_EQ(ask().scopePapers(), 2);
  // Folder 4 is missing from the counts, so its 7 can only come from paper_count in the tree.
  ask().chooseScope(AskScope::folder(4, true));
  EXPECT_EQ(ask().scopePapers(), 7) << "no counts for the folder: its own paper count";
  ask().chooseScope(AskScope::folder(99, true));
  EXPECT_EQ(ask().scopeName(), "Whole library") << "a folder not in the tree";
  EXPECT_EQ(ask().scopePapers(), 30);
  // Clearing the choice falls back to the default scope, the whole library, since this
  // conversation holds no questions.
  ask().chooseScope(std::nullopt);
  EXPECT_EQ(ask().effectiveScope(), AskScope());

  // Another writing of the same project keeps the folders.
  const std::size_t trees = service.requestsTo(api("/projects/p1/folders/tree")).size();
  // The reset drops what belongs to one writing. The four folders belong to the project and have
  // to outlive it, and the open that follows must not ask for the tree again.
  assistant().reset();
  EXPECT_EQ(ask().folders().size(), 4);
  test::await(ask().open());
  EXPECT_EQ(service.requestsTo(api("/projects/p1/folders/tree")).size(), trees);
}

// Two streams serve one answer: the first drops after "Bec" and "ause", the second starts again
// from the beginning of the text. The answer event then ends the following, and one plain fetch
// gives the final answer.
TEST_F(WritingAskTest, AnAnswerThatDropsAndReconnectsIsReplacedNotRepeatedThenFetchedOnce) {
  // An earlier answered question already cites paper 11, so that the new answer has one known
  // source and one unknown.
  conversation(
      json::array({{{"id", "q0"},
                    {"ordinal", 1},
                    {"text", "Before?"},
                    {"answer", askAnswer("a0", "complete", "Old [1].", json::array({cited(1, 11)}))}}}));
  service.on("POST", api("/writings/w1/ask"),
             FixtureReply::json(
                 200, R"({"answer_id": "a1", "question": {"id": "q1", "ordinal": 2, "text": "Why?"}})"));
  const json done = askAnswer("a1", "complete", "Because [1][2].", json::array({cited(1, 11), cited(2, 12)}));
  service.onSequence(
      "GET", api("/ask/answers/a1/events"),
      {FixtureReply::events({askEvent("delta", {{"text", "Bec"}}), askEvent("delta", {{"text", "ause"}})},
                            FixtureReply::End::drop),
       FixtureReply::events({askEvent("delta", {{"text", "Because [1]"}}),
                             askEvent("delta", {{"text", "[2]."}}), askEvent("answer", {{"answer", done}})},
                            FixtureReply::End::hold)});
  service.on("GET", api("/ask/answers/a1"), FixtureReply::json(200, done.dump()));
  openReady();
  // The lookup for paper 11 has to be over before the question is sent; otherwise it could be
  // mixed up with the lookup the new answer causes.
  ASSERT_TRUE(test::waitUntil([&] { return ask().sources().contains(11); }));

  QStringList texts;
  // Declared after texts, so it is destroyed first and cuts the connection before the list the
  // handler writes to is gone.
  QObject context;
  QObject::connect(&ask(), &ChangeNotifier::changed, &context, [&] {
    // Only a text that differs from the last one is recorded, as the signal also fires for other
    // changes.
    if (texts.isEmpty() || texts.last() != ask().streamingText()) texts << ask().streamingText();
  });
  EXPECT_TRUE(test::await(ask().send(QStringLiteral("  Why?  "), QStringLiteral("   "))));
  // The conversation is read and questions are posted under the same path, so the requests include
  // the GET of the opening. The last one is the post.
  const json body = json::parse(service.requestsTo(api("/writings/w1/ask")).back().body);
  EXPECT_EQ(body["question"], "Why?");
  EXPECT_FALSE(body.contains("context")) << "a context of blanks is left out";
  EXPECT_EQ(body["quoted_credits"], 3);
  EXPECT_EQ(body["scope"]["kind"], "library");
  EXPECT_EQ(ask().streamingQuestionId(), "q1");
  // While an answer is being followed no further question can be asked.
  EXPECT_FALSE(ask().canAsk());

  ASSERT_TRUE(test::waitUntil([&] {
    advanceSlowly();
    return !ask().streamingAnswerId();
  }));
  EXPECT_TRUE(texts.contains("Because"));
  // Adding the second stream's text to the first's would give "BecauseBecause [1]", which begins
  // with "BecauseBec". Starting over on the reconnection gives "Because [1]".
  for (const QString& text : texts) EXPECT_FALSE(text.startsWith("BecauseBec")) << text.toStdString();
  ASSERT_EQ(ask().conversation()->questions().size(), 2);
  EXPECT_EQ(ask().conversation()->questions().last().answer()->text(), "Because [1][2].");
  EXPECT_EQ(service.requestsTo(api("/ask/answers/a1")).size(), 1u) << "one final fetch for the answer";
  // Once the answer is part of the conversation the streamed copy is emptied, or the text would be
  // shown twice.
  EXPECT_TRUE(ask().streamingText().isEmpty());
  // Only the newly cited paper is looked up, with a limit of its number.
  ASSERT_TRUE(
      test::waitUntil([&] { return service.requestsTo(api("/writings/w1/cite-search")).size() == 2; }));
  const auto lookup = service.requestsTo(api("/writings/w1/cite-search")).back();
  // The answer cites papers 11 and 12, but 11 was looked up for the earlier question, which leaves
  // 12 and a limit of 1.
  EXPECT_EQ(lookup.paramValues("paper_ids"), std::vector<std::string>{"12"});
  EXPECT_EQ(lookup.paramValues("limit"), std::vector<std::string>{"1"});
}

// No question is sent here: the stored status "writing" alone makes opening the conversation
// connect to the answer's stream.
TEST_F(WritingAskTest, OpeningFollowsAnAnswerStillBeingWrittenAndAFailedFetchKeepsTheStreamedOne) {
  conversation(json::array({{{"id", "q1"},
                             {"ordinal", 1},
                             {"text", "Q"},
                             {"answer", askAnswer("a1", "writing", "", json::array())}}}));
  const json streamed = askAnswer("a1", "complete", "Streamed.", json::array());
  service.on(
      "GET", api("/ask/answers/a1/events"),
      FixtureReply::events({askEvent("delta", {{"text", "Str"}}), askEvent("answer", {{"answer", streamed}})},
                           FixtureReply::End::hold));
  // The final fetch fails, so the answer carried by the stream's own event is the only complete
  // one and must stay in the conversation.
  service.on("GET", api("/ask/answers/a1"), FixtureReply::json(500, "{}"));
  openReady();
  ASSERT_TRUE(test::waitUntil(
      [&] { return ask().conversation()->questions().first().answer()->status() == "complete"; }));
  EXPECT_EQ(ask().conversation()->questions().first().answer()->text(), "Streamed.");
  EXPECT_FALSE(ask().streamingAnswerId());
}

TEST_F(WritingAskTest, AQuestionBelongsToTheWritingItWasAskedIn) {
  conversation(json::array());
  FixtureReply slow =
      FixtureReply::json(200, R"({"answer_id": "a1", "question": {"id": "q1", "text": "Q"}})");
  // The delay leaves time to reset the assistant while the post is still on its way.
  slow.delay = 300ms;
  service.on("POST", api("/writings/w1/ask"), slow);
  openReady();
  auto sending = ask().send(QStringLiteral("Q"), QStringLiteral("context"));
  // The task runs up to its first wait as soon as it is called, so the sending state is already
  // set before anything is awaited.
  ASSERT_TRUE(ask().sending());
  // The controller still has w1 open, so the reset alone, and not a changed id, has to make the
  // late reply stale.
  assistant().reset();  // another writing is opening
  // Still true, because the service accepted the question. Only following its answer is given up.
  EXPECT_TRUE(test::await(std::move(sending)));
  EXPECT_FALSE(ask().conversation());
  EXPECT_FALSE(ask().streamingAnswerId()) << "nothing is followed in another writing's conversation";
  EXPECT_TRUE(service.requestsTo(api("/ask/answers/a1/events")).empty());
  EXPECT_FALSE(ask().sending());
}

TEST_F(WritingAskTest, RefusalsAndBlanksAreNotSent) {
  conversation(json::array());
  service.on("POST", api("/writings/w1/ask"),
             FixtureReply::json(402, R"({"error": {"code": "insufficient_credits", "message": "No."}})"));
  openReady();
  EXPECT_FALSE(test::await(ask().send(QStringLiteral("   "), QString())));
  // Opening the conversation makes a GET to this same path, so the list need not be empty; it is
  // enough that the last request is not a post.
  EXPECT_TRUE(service.requestsTo(api("/writings/w1/ask")).empty() ||
              service.requestsTo(api("/writings/w1/ask")).back().method == "GET");
  EXPECT_FALSE(test::await(ask().send(QStringLiteral("Why?"), QString())));
  QStringList errors;
  // Taking the messages also empties the queue, so they are read once into a list before they are
  // compared.
  for (const auto& message : assistant().takeMessages())
    if (message.error) errors << message.text;
  // The 402 is worded by errorText() with the catalogue's price of 3, and the service's own "No."
  // is not shown.
  EXPECT_EQ(errors, QStringList{"Not enough credits: this task needs 3 CR."});
  // A refused question leaves nothing being sent or followed, so the user can ask again at once.
  EXPECT_TRUE(ask().canAsk());
}

TEST_F(WritingAskTest, StoppingSendsOneRequestAndTheStoppedEventFinishes) {
  conversation(json::array());
  service.on("POST", api("/writings/w1/ask"),
             FixtureReply::json(200, R"({"answer_id": "a1", "question": {"id": "q1", "text": "Q"}})"));
  // The stream is held open after one delta and never brings an answer event, which keeps the
  // answer in progress for as long as the test runs.
  service.on("GET", api("/ask/answers/a1/events"),
             FixtureReply::events({askEvent("delta", {{"text", "Part"}})}, FixtureReply::End::hold));
  FixtureReply stopped = FixtureReply::json(200, "{}");
  // The first stop is still waiting for this reply when the second is called, so the second meets
  // a stop in progress.
  stopped.delay = 100ms;
  service.on("POST", api("/ask/answers/a1/stop"), stopped);
  service.on("GET", api("/ask/answers/a1"),
             FixtureReply::json(200, askAnswer("a1", "stopped", "Part", json::array()).dump()));
  openReady();
  ASSERT_TRUE(test::await(ask().send(QStringLiteral("Q"), QString())));
  ASSERT_TRUE(test::waitUntil([&] { return ask().streamingText() == "Part"; }));
  auto first = ask().stop();
  auto second = ask().stop();
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(service.requestsTo(api("/ask/answers/a1/stop")).size(), 1u);
  // The reply to the stop request does not end the answer. Only the stream can, and here it stays
  // silent.
  EXPECT_TRUE(ask().stopping()) << "until the stream says it stopped";
}

// A view that takes a flush of the streamed text alone as a change of that
// text only must miss nothing: every such flush leaves the followed answer,
// the conversation and the composer's state as they were, and the answer's
// end says more than the text.
TEST_F(WritingAskTest, AFlushOfTheStreamedTextAloneLeavesEverythingElseAsItWas) {
  conversation(json::array());
  service.on("POST", api("/writings/w1/ask"),
             FixtureReply::json(200, R"({"answer_id": "a1", "question": {"id": "q1", "text": "Why?"}})"));
  const json done = askAnswer("a1", "complete", "Because it flows.", json::array());
  // The stream drops after the first deltas, so that they arrive in turns
  // of their own, and the answer comes over the reconnection.
  service.onSequence(
      "GET", api("/ask/answers/a1/events"),
      {FixtureReply::events({askEvent("delta", {{"text", "Because"}}), askEvent("delta", {{"text", " it"}})},
                            FixtureReply::End::drop),
       FixtureReply::events(
           {askEvent("delta", {{"text", "Because it flows."}}), askEvent("answer", {{"answer", done}})},
           FixtureReply::End::hold)});
  service.on("GET", api("/ask/answers/a1"), FixtureReply::json(200, done.dump()));
  openReady();

  // What anything but the streamed text would show.
  const auto state = [&] {
    return QStringList{ask().streamingAnswerId().value_or("-"),
                       QString::number(ask().conversation() ? ask().conversation()->questions().size() : -1),
                       QString::number(ask().streamedAnswer().has_value()),
                       QString::number(ask().sending()),
                       QString::number(ask().stopping()),
                       QString::number(ask().canAsk()),
                       ask().scopeName(),
                       QString::number(ask().sources().size())}
        .join(u'|');
  };
  // Taken at the moment of the flush, because the state read after the wait would be the final one
  // for every entry.
  struct Flush {
    quint32 flags;
    QString state;
    QString text;
  };
  QList<Flush> flushes;
  // Declared after the list and the state lambda, so the connection ends before what its handler
  // uses is destroyed.
  QObject context;
  QObject::connect(&ask(), &ChangeNotifier::changesFlushed, &context, [&](quint32 flags) {
    flushes.append({flags, state(), ask().streamingText()});
  });
  ASSERT_TRUE(test::await(ask().send(QStringLiteral("Why?"), QString())));
  ASSERT_TRUE(test::waitUntil([&] {
    advanceSlowly();
    return !ask().streamingAnswerId() && !flushes.isEmpty();
  }));
  // Runs what is still queued in the event loop, so that a flush waiting there is recorded before
  // the last entry is compared with the present state.
  QCoreApplication::processEvents();

  int textOnly = 0;
  // Starts at 1 because each flush is compared with the one before it.
  for (qsizetype i = 1; i < flushes.size(); ++i) {
    // The flags must equal the text change exactly. A flush that carries other changes as well may
    // alter the state and is passed over.
    if (flushes[i].flags != WritingAsk::streamedTextChange) continue;
    ++textOnly;
    EXPECT_EQ(flushes[i].state, flushes[i - 1].state) << "flush " << i;
  }
  // Without this the loop would pass even if no flush had ever been marked as text only.
  EXPECT_GT(textOnly, 0) << "the deltas said they moved the text alone";
  EXPECT_NE(flushes.last().flags, quint32(WritingAsk::streamedTextChange)) << "the answer's end says more";
  EXPECT_EQ(flushes.last().state, state());
}

// ---- a conversation that did not open ------------------------------------------------------

class WritingAskUnopenedTest : public WritingAskTest {
 protected:
  void SetUp() override {
    WritingAskTest::SetUp();
    service.on("POST", api("/writings/w1/ask"),
               FixtureReply::json(200, R"({"answer_id": "a1", "question": {"id": "q1", "text": "Q"}})"));
    // A held stream with no answer event keeps streamingAnswerId() set, so it can be checked after
    // the send without racing the answer's end.
    service.on("GET", api("/ask/answers/a1/events"),
               FixtureReply::events({askEvent("delta", {{"text", "Part"}})}, FixtureReply::End::hold));
  }
  // The writing opens; its conversation fails to.
  void openFailing() {
    service.on("GET", api("/writings/w1/ask"), FixtureReply::json(500, R"({"error": {"message": "Down."}})"));
    openThesis();
    ASSERT_TRUE(test::waitUntil([&] {
      return count("GET", "/writings/w1/ask") >= 1 && !ask().openedFor() && assistant().prices() &&
             assistant().quote();
    }));
  }
  // Going online again makes the app announce a change, and the assistant answers that change by
  // opening the conversation, loading prices and refreshing the quote.
  void backOnline() {
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    test::await(app->recheckOnline());
    ASSERT_TRUE(app->online());
  }
};

// A question after a failed open is asked into the conversation opened
// again first, and its answer is followed.
TEST_F(WritingAskUnopenedTest, AQuestionAfterAFailedOpenOpensTheConversationAndIsFollowed) {
  openFailing();
  conversation(json::array());
  EXPECT_TRUE(test::await(ask().send(QStringLiteral("Q"), QString())));
  // One GET is the open that failed, the other the one send() makes before it posts.
  EXPECT_EQ(count("GET", "/writings/w1/ask"), 2u) << "opened again before the question went";
  EXPECT_EQ(count("POST", "/writings/w1/ask"), 1u);
  EXPECT_EQ(ask().openedFor(), "w1");
  EXPECT_EQ(ask().streamingAnswerId(), "a1") << "the charged question's answer is followed";
  ASSERT_TRUE(ask().conversation());
  EXPECT_EQ(ask().conversation()->questions().size(), 1);
}

// When it still cannot be opened the question is not posted (nor charged),
// the composer keeps it (send answers false) and the user reads why.
TEST_F(WritingAskUnopenedTest, AQuestionIsNotSentWhileTheConversationCannotBeOpened) {
  openFailing();
  // The conversation's GET still answers 500, so the open that send() tries fails again and the
  // question stops there.
  EXPECT_FALSE(test::await(ask().send(QStringLiteral("Q"), QString())));
  EXPECT_EQ(count("POST", "/writings/w1/ask"), 0u);
  EXPECT_FALSE(ask().sending());
  EXPECT_TRUE(ask().canAsk());
  QStringList errors;
  for (const auto& message : assistant().takeMessages())
    if (message.error) errors << message.text;
  ASSERT_EQ(errors.size(), 1);
  // Only the beginning is compared, since the reason for the failure may follow it.
  EXPECT_TRUE(errors.first().startsWith(WritingAsk::notOpenedMessage)) << errors.first().toStdString();
}

// A conversation that could not be opened is opened when the connection
// comes back, with no question needed to do it.
TEST_F(WritingAskUnopenedTest, TheConversationOpensWhenTheConnectionReturns) {
  openFailing();
  offline();
  // Replaces the failing reply while offline, so the open made on reconnecting is the first to see
  // it.
  conversation(json::array({{{"id", "q0"}, {"ordinal", 1}, {"text", "Before?"}}}));
  backOnline();
  ASSERT_TRUE(test::waitUntil([&] { return ask().conversation().has_value(); }));
  EXPECT_EQ(ask().openedFor(), "w1");
  EXPECT_EQ(ask().conversation()->questions().size(), 1);
}

// A question posted while the open was still on its way, and the open then
// failed: the question was charged in this writing, so it is still followed.
TEST_F(WritingAskUnopenedTest, AnOpenThatFailsWhileTheQuestionIsPostedLeavesItFollowed) {
  conversation(json::array());
  openReady();
  FixtureReply failing = FixtureReply::json(500, R"({"error": {"message": "Down."}})");
  // The open fails after 100 ms and the post answers after 400 ms, so the failure falls while the
  // question is still on its way.
  failing.delay = 100ms;
  service.on("GET", api("/writings/w1/ask"), failing);
  FixtureReply posted =
      FixtureReply::json(200, R"({"answer_id": "a1", "question": {"id": "q1", "text": "Q"}})");
  posted.delay = 400ms;
  service.on("POST", api("/writings/w1/ask"), posted);
  // Only the ask part is reset; the writing, prices and quote stay loaded, so the question can be
  // sent straight after.
  ask().reset();  // as before another writing, then the same one opens again
  auto opening = ask().open();
  // Started while the open is pending, so the question is posted before the open is known to fail.
  auto sending = ask().send(QStringLiteral("Q"), QString());
  test::await(std::move(opening));
  EXPECT_FALSE(ask().openedFor()) << "the open failed while the question was on its way";
  EXPECT_TRUE(test::await(std::move(sending)));
  // The accepted question marks the conversation as open for w1 again, although no GET has
  // succeeded since the reset.
  EXPECT_EQ(ask().openedFor(), "w1");
  EXPECT_EQ(ask().streamingAnswerId(), "a1");
}

// The answer's stream breaks, its reconnection is refused and the final
// fetch fails: the answer shows as failed with the reason, not as waiting,
// and fetching it again puts the real answer in its place.
TEST_F(WritingAskTest, AnAnswerWhoseStreamAndFetchBothFailShowsTheFailureAndCanBeFetchedAgain) {
  conversation(json::array());
  service.on("POST", api("/writings/w1/ask"),
             FixtureReply::json(200, R"({"answer_id": "a1", "question": {"id": "q1", "text": "Q"}})"));
  // The first stream drops, which leads to a reconnection, and the 404 then ends the attempts.
  // That leaves the plain fetch, which fails too.
  service.onSequence("GET", api("/ask/answers/a1/events"),
                     {FixtureReply::events({askEvent("delta", {{"text", "Par"}})}, FixtureReply::End::drop),
                      FixtureReply::json(404, R"({"error": {"message": "Gone."}})")});
  service.on("GET", api("/ask/answers/a1"), FixtureReply::json(500, R"({"error": {"message": "Down."}})"));
  openReady();
  ASSERT_TRUE(test::await(ask().send(QStringLiteral("Q"), QString())));
  ASSERT_TRUE(test::waitUntil([&] {
    advanceSlowly();
    return !ask().streamingAnswerId();
  }));
  ASSERT_EQ(ask().conversation()->questions().size(), 1);
  const auto failed = ask().conversation()->questions().first().answer();
  ASSERT_TRUE(failed);
  // The question stays in the conversation with a failed answer in it, so the view has something
  // to show and to retry.
  EXPECT_TRUE(failed->isFailed());
  EXPECT_TRUE(failed->error().value_or(QString()).startsWith(WritingAsk::unfetchedMessage));
  EXPECT_TRUE(ask().unfetched().contains("a1"));
  EXPECT_TRUE(ask().canAsk()) << "a next question can be asked";

  // Still failing: said, and the answer stays retryable.
  test::await(ask().retryAnswer(QStringLiteral("a1")));
  EXPECT_TRUE(ask().unfetched().contains("a1"));
  EXPECT_FALSE(assistant().takeMessages().isEmpty());
  // From here the fetch works, so the next retry replaces the failed answer and takes its id out
  // of the unfetched ones.
  service.on("GET", api("/ask/answers/a1"),
             FixtureReply::json(200, askAnswer("a1", "complete", "Partly.", json::array()).dump()));
  test::await(ask().retryAnswer(QStringLiteral("a1")));
  EXPECT_FALSE(ask().unfetched().contains("a1"));
  EXPECT_FALSE(ask().retrying());
  const auto fetched = ask().conversation()->questions().first().answer();
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status(), "complete");
  EXPECT_EQ(fetched->text(), "Partly.");
}

}  // namespace
}  // namespace quorvel
