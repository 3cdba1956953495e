/*
 * Checks the event streams against a scripted service on loopback and a fake clock. A test scripts
 * the replies, opens a stream with a Recorder attached, waits for the effect, and then moves the
 * clock over the wait or time-out in question. Network traffic takes real time, so its effects are
 * awaited with waitUntil. The clock moves only by advance(), which lets waits be checked to the
 * millisecond. Queued wake-ups need a turn of the event loop, which is why processEvents() often
 * follows a move of the clock.
 */
#include "data/sse_client.h"

#include <gtest/gtest.h>

#include "data/api_client.h"
#include "service_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;
using End = test::FixtureReply::End;
using namespace std::chrono_literals;

// What a stream told its subscriber.
struct Recorder {
  QList<SseEvent> events;
  QList<SseError> errors;
  // A count rather than a flag, so that a second ended() would show.
  int ended = 0;

  // The connections capture this recorder, so it must outlive the stream. Several streams may
  // share one recorder; their events then mix in order of arrival.
  void attach(SseStream& stream) {
    QObject::connect(&stream, &SseStream::eventReceived,
                     [this](const SseEvent& event) { events.append(event); });
    QObject::connect(&stream, &SseStream::errorOccurred,
                     [this](const SseError& error) { errors.append(error); });
    QObject::connect(&stream, &SseStream::ended, [this] { ++ended; });
  }
  [[nodiscard]] QStringList names() const {
    QStringList out;
    for (const auto& event : events) out.append(event.event);
    return out;
  }
};

// The recorder is a member and the streams are locals of the test body, so the streams are
// destroyed first.
class SseClientTest : public test::ServiceTest {
 protected:
  std::unique_ptr<SseStream> open(const std::string& path,
                                  QSet<QString> terminal = {QStringLiteral("closed")}) {
    auto stream = SseClient(client).connect(QString::fromStdString(path), std::move(terminal));
    // Attached before listen(), so that no signal can be missed.
    recorder.attach(*stream);
    stream->listen();
    return stream;
  }

  // A stream that ends on its own sets State::ended and emits ended() in the same turn, after any
  // error. Once this sees that state, the recorder has the whole outcome.
  bool reaches(const SseStream& stream, SseStream::State state) {
    return test::waitUntil([&] { return stream.state() == state; });
  }

  // The stream is waiting: the next request comes exactly `wait` later.
  void expectReconnectAfter(const SseStream& stream, std::chrono::milliseconds wait) {
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(reaches(stream, SseStream::State::waiting));
    const auto before = service.requestCount();
    // Stops one millisecond short: for a wait of 1 s the clock moves 999 ms, where nothing may
    // happen, and then the last one.
    clock.advance(wait - 1ms);
    // Gives a wake-up that came too early its turn before the requests are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requestCount(), before) << "reconnected before " << wait.count() << " ms";
    clock.advance(1ms);
    // At least one: on a loaded machine the HTTP stack may take a dropped
    // stream's close for a dead kept-alive connection and send the request
    // once more itself; the stream still sees one answer.
    EXPECT_TRUE(test::waitUntil([&] { return service.requestCount() > before; }))
        << "did not reconnect after " << wait.count() << " ms";
  }

  Recorder recorder;
};

TEST_F(SseClientTest, AnnouncesEachConnectionAndDeliversItsEvents) {
  // The first event names itself. The second chunk starts with a comment line, which is ignored,
  // and has no event name, so it arrives as "message".
  service.on("GET", api("/me/events"),
             FixtureReply::events({"event: unread\ndata: {\"n\":1}\n\n", ": comment\ndata: plain\n\n"},
                                  End::complete));
  client.setToken(QStringLiteral("secret"));
  auto stream = open("/me/events");

  // The announced connection and the two events of the body.
  ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() == 3; }));
  EXPECT_EQ(recorder.events[0], (SseEvent{QStringLiteral("connected"), QStringLiteral("{}")}));
  EXPECT_EQ(recorder.events[1].event, QStringLiteral("unread"));
  EXPECT_EQ(recorder.events[1].json(), Json::parse(R"({"n":1})"));
  EXPECT_EQ(recorder.events[2], (SseEvent{QStringLiteral("message"), QStringLiteral("plain")}));
  const auto request = service.lastRequest();
  EXPECT_EQ(request.header("accept"), "text/event-stream");
  EXPECT_EQ(request.header("authorization"), "Bearer secret");

  // The service ended the body: the stream reconnects and says so again.
  expectReconnectAfter(*stream, 1s);
  // The same reply is served again and adds another three events.
  ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() == 6; }));
  EXPECT_EQ(recorder.events[3].event, QStringLiteral("connected"));
  EXPECT_TRUE(recorder.errors.isEmpty());
  EXPECT_EQ(recorder.ended, 0);
}

TEST_F(SseClientTest, BacksOffUpToThirtySecondsAndStartsAgainAfterAConnection) {
  // Seven failures raise the count from 0 to 7, with waits of 1, 2, 4, 8, 16, 30 and 30 s. The
  // eighth reply connects and sets the count back to 0.
  std::vector<FixtureReply> replies(7, FixtureReply::json(502, R"({"error":"Bad gateway"})"));
  replies.push_back(FixtureReply::events({"data: a\n\n"}, End::drop));
  replies.push_back(FixtureReply::json(502, "{}"));
  service.onSequence("GET", api("/projects/p1/events"), replies);
  auto stream = open("/projects/p1/events");

  for (auto wait : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) expectReconnectAfter(*stream, wait);
  // The eighth request connected, then the connection dropped: back to one second.
  ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() == 2; }));
  EXPECT_EQ(recorder.names(), (QStringList{QStringLiteral("connected"), QStringLiteral("message")}));
  // The drop leaves the count at 1. The ninth reply, a 502, therefore waits 2 s.
  expectReconnectAfter(*stream, 1s);
  expectReconnectAfter(*stream, 2s);
  // Neither a 502 nor a dropped connection is reported as an error; the stream just tries again.
  EXPECT_TRUE(recorder.errors.isEmpty());
  EXPECT_EQ(recorder.ended, 0);
}

struct RefusalCase {
  const char* name;
  int status;
  // How often onKeyRejected must run: once for a 401, not at all for a 403 or 404.
  int keyRejected;
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the bytes
// of the struct.
void PrintTo(const RefusalCase& refusal, std::ostream* os) { *os << refusal.name; }

class SseClientRefusals : public SseClientTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SseClientRefusals, EndTheStreamForGoodWithOneError) {
  int rejected = 0;
  client.onKeyRejected = [&] { ++rejected; };
  client.setToken(QStringLiteral("secret"));
  service.on("GET", api("/analyses/a1/events"),
             FixtureReply::json(GetParam().status, R"({"error":{"message":"Not for you."}})"));
  auto stream = open("/analyses/a1/events");

  ASSERT_TRUE(reaches(*stream, SseStream::State::ended));
  ASSERT_EQ(recorder.errors.size(), 1);
  EXPECT_EQ(recorder.errors[0].statusCode(), GetParam().status);
  EXPECT_EQ(recorder.errors[0].message(), QStringLiteral("Not for you."));
  EXPECT_EQ(recorder.ended, 1);
  // Not even "connected" is delivered: the refusal is thrown by openStream(), before the stream
  // announces itself.
  EXPECT_TRUE(recorder.events.isEmpty());
  // Four times the longest reconnect wait, so a stream that still meant to retry would have asked
  // again.
  clock.advance(120s);
  QCoreApplication::processEvents();
  EXPECT_EQ(service.requestCount(), 1u);
  EXPECT_EQ(rejected, GetParam().keyRejected);
}

INSTANTIATE_TEST_SUITE_P(Statuses, SseClientRefusals,
                         ::testing::Values(RefusalCase{"Unauthorized", 401, 1},
                                           RefusalCase{"Forbidden", 403, 0}, RefusalCase{"NotFound", 404, 0}),
                         test::CaseName());

// One body and the set of terminal events it is read with. The delivered names include the leading
// "connected", which the service does not send.
struct TerminalCase {
  const char* name;
  std::string chunk;
  QSet<QString> terminal;
  QStringList delivered;
  bool ends;
};

void PrintTo(const TerminalCase& terminal, std::ostream* os) { *os << terminal.name; }

class SseClientTerminal : public SseClientTest, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(SseClientTerminal, StopsAfterATerminalEvent) {
  // The body is held open after its chunk, so a stream that ends here does so because of an event
  // and not because the body ran out.
  service.on("GET", api("/ask/answers/a1/events"), FixtureReply::events({GetParam().chunk}, End::hold));
  auto stream = open("/ask/answers/a1/events", GetParam().terminal);

  // Waits for at least the expected number; the turn of the event loop after it lets a surplus
  // event show up before the names are compared.
  ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() >= GetParam().delivered.size(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.names(), GetParam().delivered);
  EXPECT_EQ(recorder.ended, GetParam().ends ? 1 : 0);
  EXPECT_EQ(stream->isActive(), !GetParam().ends);
  // Long enough for a reconnect, short of the 45 s idle time-out.
  clock.advance(40s);
  QCoreApplication::processEvents();
  // Holds for both outcomes: an ended stream does not reconnect, and a live one is still on its
  // first connection.
  EXPECT_EQ(service.requestCount(), 1u);
  service.release();
}

// "stopped" stands between two deltas, so the second delta shows whether the stream went on. The
// answer set withholds it; the default set, where "stopped" is an ordinary event, delivers it.
const std::string answerChunk =
    "event: delta\ndata: a\n\nevent: stopped\ndata: {}\n\nevent: delta\ndata: b\n\n";

INSTANTIATE_TEST_SUITE_P(
    Sets, SseClientTerminal,
    ::testing::Values(
        TerminalCase{"DefaultClosed",
                     "event: x\n\nevent: closed\ndata: bye\n\nevent: after\n\n",
                     {QStringLiteral("closed")},
                     {QStringLiteral("connected"), QStringLiteral("x"), QStringLiteral("closed")},
                     true},
        TerminalCase{"AnswerSet",
                     answerChunk,
                     SseClient::answerTerminalEvents(),
                     {QStringLiteral("connected"), QStringLiteral("delta"), QStringLiteral("stopped")},
                     true},
        TerminalCase{"StoppedIsNotTerminalByDefault",
                     answerChunk,
                     {QStringLiteral("closed")},
                     {QStringLiteral("connected"), QStringLiteral("delta"), QStringLiteral("stopped"),
                      QStringLiteral("delta")},
                     false}),
    test::CaseName());

TEST_F(SseClientTest, ReconnectsAfterFortyFiveSecondsOfSilence) {
  service.on("GET", api("/me/events"), FixtureReply::events({"data: hello\n\n"}, End::hold));
  auto stream = open("/me/events");
  // The connection and "hello" have arrived, so the silence is measured from the last data.
  ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() == 2; }));

  // 44,999 ms of silence leave the stream connected; the next millisecond makes the full 45 s.
  clock.advance(44999ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(stream->state(), SseStream::State::connected);
  clock.advance(1ms);
  // The connection had reset the count, so the time-out is followed by the shortest wait.
  expectReconnectAfter(*stream, 1s);
  EXPECT_TRUE(recorder.errors.isEmpty());
  service.release();
}

TEST_F(SseClientTest, CancellingEndsAWaitAtOnceAndNothingFollows) {
  service.on("GET", api("/me/events"), FixtureReply::json(500, "{}"));
  auto stream = open("/me/events");
  ASSERT_TRUE(reaches(*stream, SseStream::State::waiting));
  // The state is ended as soon as this returns, but the coroutine is still suspended; the next
  // turn of the event loop lets it run out.
  stream->cancel();
  QCoreApplication::processEvents();
  // Well past the 1 s wait that was cut short, so a reconnect would show as a second request.
  clock.advance(60s);
  QCoreApplication::processEvents();
  EXPECT_EQ(service.requestCount(), 1u);
  EXPECT_EQ(recorder.ended, 0);
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(SseClientTest, AStreamWhoseClientWentEndsInsteadOfReconnecting) {
  service.on("GET", api("/me/events"), FixtureReply::json(500, "{}"));
  // A client of the test's own, because the fixture's lives until the test is over. It shares the
  // fixture's clock, which must outlive it.
  auto shortLived = std::make_unique<ApiClient>(QString::fromStdString(service.origin() + "/api/v1"), clock);
  auto stream = SseClient(*shortLived).connect(QStringLiteral("/me/events"));
  recorder.attach(*stream);
  stream->listen();
  ASSERT_TRUE(reaches(*stream, SseStream::State::waiting));
  // The stream is in its reconnect wait and holds only a QPointer to the client, which now becomes
  // null.
  shortLived.reset();
  // The wait runs its full second. The loop then finds no client and leaves, and as nobody called
  // cancel(), ended() is emitted.
  clock.advance(1s);
  ASSERT_TRUE(reaches(*stream, SseStream::State::ended));
  EXPECT_EQ(recorder.ended, 1);
  EXPECT_EQ(service.requestCount(), 1u) << "nothing is asked without a client";
}

TEST_F(SseClientTest, CancellingAConnectedStreamClosesItsRequest) {
  service.on("GET", api("/me/events"), FixtureReply::events({"data: a\n\n"}, End::hold));
  auto stream = open("/me/events");
  ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() == 2; }));
  // Destroying the stream cancels it, and with it the request in flight.
  stream.reset();
  // The open request keeps its idle time-out on the clock, so a count of zero shows that the
  // request is gone too.
  ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimers() == 0; }));
  clock.advance(120s);
  QCoreApplication::processEvents();
  EXPECT_EQ(service.requestCount(), 1u);
  EXPECT_EQ(recorder.events.size(), 2);
  service.release();
}

TEST_F(SseClientTest, AStreamOpenedForAnotherAccountEndsWithoutAnError) {
  auto slow = FixtureReply::events({"data: old account\n\n"}, End::hold);
  // Holding back the headers keeps the stream inside openStream() while the account changes.
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/me/events"), slow);
  client.setToken(QStringLiteral("first"));
  auto stream = open("/me/events");
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
  // The pending request fails as a cancel. The stream takes that as its end: it reports no error,
  // but does emit ended().
  client.setToken(QStringLiteral("second"));
  service.release();

  ASSERT_TRUE(reaches(*stream, SseStream::State::ended));
  EXPECT_EQ(recorder.ended, 1);
  EXPECT_TRUE(recorder.errors.isEmpty());
  // The connection was not announced, and nothing meant for the first account came through.
  EXPECT_TRUE(recorder.events.isEmpty());
  clock.advance(60s);
  QCoreApplication::processEvents();
  EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(SseClientTest, StreamsNeverWaitForEachOtherOrForRequests) {
  service.on("GET", api("/projects/*"), FixtureReply::events({"data: live\n\n"}, End::hold));
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1"})"));
  std::vector<std::unique_ptr<SseStream>> streams;
  // Each stream holds its connection open. With a shared limit below eight, some of them would not
  // deliver their events.
  for (int i = 0; i < 8; ++i) streams.push_back(open("/projects/p" + std::to_string(i) + "/events"));
  // Eight streams with two events each, "connected" and "message".
  ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() == 16; }));
  // An ordinary request must get through while all eight streams are still open.
  EXPECT_EQ(test::await(client.getJson(QStringLiteral("/users/me"))), Json::parse(R"({"id":"u1"})"));
  service.release();
}

TEST_F(SseClientTest, MalformedTextIsReportedAndTheStreamReconnects) {
  // The bytes ff and fe occur nowhere in UTF-8, so the first body fails in the decoder before its
  // event is parsed.
  service.onSequence("GET", api("/me/events"),
                     {FixtureReply::events({"data: \xff\xfe\n\n"}, End::hold),
                      FixtureReply::events({"data: again\n\n"}, End::hold)});
  auto stream = open("/me/events");
  ASSERT_TRUE(test::waitUntil([&] { return recorder.errors.size() == 1; }));
  EXPECT_EQ(recorder.errors[0].message(), QStringLiteral("The event stream is not valid UTF-8."));
  // The service did answer, but the fault lies in the text, so there is no failed status to
  // report.
  EXPECT_EQ(recorder.errors[0].statusCode(), std::nullopt);
  // There were no failures before this connection, so the restored count is 0 and the wait 1 s.
  expectReconnectAfter(*stream, 1s);
  // Two connections and one message: the unreadable event is not delivered in any form.
  ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() == 3; }));
  EXPECT_EQ(recorder.names(), (QStringList{QStringLiteral("connected"), QStringLiteral("connected"),
                                           QStringLiteral("message")}));
  EXPECT_EQ(recorder.events[2].data, QStringLiteral("again"));
  service.release();
}

struct UnreadableCase {
  const char* name;
  std::vector<std::string> chunks;
};

void PrintTo(const UnreadableCase& unreadable, std::ostream* os) { *os << unreadable.name; }

class SseClientUnreadable : public SseClientTest, public ::testing::WithParamInterface<UnreadableCase> {};

// A service that answers text the stream cannot read every time is retried
// ever more slowly, as for any failure: its connections do not reset the count.
TEST_P(SseClientUnreadable, BacksOffLikeAFailure) {
  service.on("GET", api("/me/events"), FixtureReply::events(GetParam().chunks, End::complete));
  auto stream = open("/me/events");
  // Each attempt connects and sets the count to 0, and the unreadable text then restores it. The
  // third attempt starts from 2 and so waits 4 s.
  for (auto wait : {1s, 2s, 4s, 8s, 16s, 30s}) expectReconnectAfter(*stream, wait);
  // Each of the six waits follows one error. The last reconnect may already have added a seventh,
  // hence "at least".
  ASSERT_TRUE(test::waitUntil([&] { return recorder.errors.size() >= 6; }));
  for (const auto& error : recorder.errors)
    EXPECT_EQ(error.message(), QStringLiteral("The event stream is not valid UTF-8."));
  EXPECT_EQ(recorder.ended, 0);
}

// In the second case c3 opens a two-byte character and 28 cannot continue it; the good event
// before it must not reset the count. In the third, e2 82 are the first two bytes of a three-byte
// character, so the error comes from the decoder's finish().
INSTANTIATE_TEST_SUITE_P(
    Cases, SseClientUnreadable,
    ::testing::Values(UnreadableCase{"invalid_byte", {"data: \xff\xfe\n\n"}},
                      UnreadableCase{"after_an_event", {"data: a\n\n", "data: \xc3\x28\n\n"}},
                      // Cut inside a character: nothing invalid until the body ends.
                      UnreadableCase{"cut_inside_a_character", {"data: a\n\n", "data: \xe2\x82"}}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
