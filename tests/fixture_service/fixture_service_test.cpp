#include "fixture_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fixture_collab.h"
#include "fixture_notes.h"
#include "fixture_utc_time.h"

namespace quorvel::test {
namespace {

// A body large and repetitive enough that any compressor would shrink it.
std::string largeJson() {
  std::string body = "[";
  for (int i = 0; i < 2000; ++i) {
    if (i > 0) body += ',';
    body += R"({"id":"paper-)" + std::to_string(i) + R"(","title":"A study of repeated titles"})";
  }
  return body + "]";
}

struct Accepting {
  const char* acceptEncoding;
  const char* contentType;
};

class FixtureServiceEncodingTest : public ::testing::TestWithParam<Accepting> {};

// Answers go out as scripted whatever the client accepts: compressing them on
// loopback costs far more than sending them, and the client's own decoding is
// what tests and benchmarks measure.
TEST_P(FixtureServiceEncodingTest, SendsScriptedBodiesUncompressed) {
  FixtureService service;
  const std::string body = largeJson();
  service.on("GET", "/page", FixtureReply::text(200, body, GetParam().contentType));

  httplib::Client client("127.0.0.1", service.port());
  client.set_decompress(false);
  const auto result = client.Get("/page", {{"Accept-Encoding", GetParam().acceptEncoding}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_FALSE(result->has_header("Content-Encoding")) << result->get_header_value("Content-Encoding");
  EXPECT_EQ(result->get_header_value("Content-Type"), GetParam().contentType);
  EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(body.size()));
  // Compared whole, but reported by size: a mismatch would print megabytes.
  EXPECT_TRUE(result->body == body) << "got " << result->body.size() << " bytes of " << body.size();
}

INSTANTIATE_TEST_SUITE_P(Encodings, FixtureServiceEncodingTest,
                         ::testing::Values(Accepting{"br", "application/json"},
                                           Accepting{"gzip", "application/json"},
                                           Accepting{"gzip, deflate, br", "application/json"},
                                           Accepting{"gzip, deflate, br", "text/plain"},
                                           Accepting{"", "application/json"}));

TEST(FixtureServiceTest, AMergingRecordTakesTheEditAndMovesItsVersionOn) {
  FixtureService service;
  FixtureReply record = FixtureReply::json(200, R"({"id":2,"doi":"10.1/a","title":"T","sync_version":3})");
  record.mergeRequestBody = true;
  service.on("PATCH", "/record", record);

  httplib::Client client("127.0.0.1", service.port());
  const auto edited = client.Patch("/record", R"({"doi":"10.1/b","base_version":3})", "application/json");
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->body, R"({"id":2,"doi":"10.1/b","title":"T","sync_version":4})");
  // A body that is no JSON object leaves the scripted answer as it is.
  const auto odd = client.Patch("/record", "[1]", "application/json");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->body, R"({"id":2,"doi":"10.1/a","title":"T","sync_version":3})");
}

TEST(FixtureServiceTest, EmptyBodyStaysEmpty) {
  FixtureService service;
  service.on("GET", "/nothing", FixtureReply::text(200, ""));

  httplib::Client client("127.0.0.1", service.port());
  client.set_decompress(false);
  const auto result = client.Get("/nothing", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_TRUE(result->body.empty());
}

// A service told when to answer holds its port, and a request that comes
// while its routes are still being added waits for them instead of getting
// "not scripted".
TEST(FixtureServiceTest, ARequestBeforeTheServiceAcceptsWaitsForItsRoutes) {
  FixtureService service(0, FixtureService::Accepting::whenTold);
  std::optional<int> status;
  std::thread early([&] {
    httplib::Client client("127.0.0.1", service.port());
    if (const auto result = client.Get("/late")) status = result->status;
  });
  // The request is sent and waits in the port's queue meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  service.on("GET", "/late", FixtureReply::text(200, "here"));
  service.acceptRequests();
  early.join();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(service.requestCount(), 1U);
}

TEST(FixtureServiceTest, ARouteThatNamesAQueryAnswersOnlyRequestsHoldingIt) {
  FixtureService service;
  service.on("GET", "/page", FixtureReply::text(200, "plain"));
  service.on("GET", "/page?tab=archived", FixtureReply::text(200, "archived"));
  service.on("GET", "/page?tab=deleted&sort=name", FixtureReply::text(200, "deleted by name"));

  httplib::Client client("127.0.0.1", service.port());
  const struct {
    const char* target;
    const char* body;
  } cases[] = {
      {"/page", "plain"},
      {"/page?tab=active", "plain"},
      {"/page?sort=recent&tab=archived", "archived"},
      {"/page?tab=deleted", "plain"},
      {"/page?tab=deleted&sort=name", "deleted by name"},
      {"/page?tab=archivedx", "plain"},
  };
  for (const auto& each : cases) {
    const auto result = client.Get(each.target);
    ASSERT_TRUE(result) << each.target;
    EXPECT_EQ(result->body, each.body) << each.target;
  }
}

TEST(FixtureServiceTest, AnExactPathWinsOverThePrefixesThatCoverIt) {
  FixtureService service;
  service.on("POST", "/marks/*", FixtureReply::text(200, "any mark"));
  service.on("POST", "/marks/export/*", FixtureReply::text(200, "an export"));
  service.on("POST", "/marks/export", FixtureReply::text(200, "the export"));

  httplib::Client client("127.0.0.1", service.port());
  const struct {
    const char* path;
    const char* body;
  } cases[] = {
      {"/marks/m1/replies", "any mark"},
      {"/marks/export", "the export"},
      {"/marks/export/preview", "an export"},
  };
  for (const auto& each : cases) {
    const auto result = client.Post(each.path, "{}", "application/json");
    ASSERT_TRUE(result) << each.path;
    EXPECT_EQ(result->body, each.body) << each.path;
  }
}

// A client of one event stream on its own thread, keeping what it was sent.
class StreamReader {
 public:
  StreamReader(int port, std::string path) : _client("127.0.0.1", port) {
    _client.set_read_timeout(10);
    _thread = std::thread([this, path] {
      _client.Get(path, [this](const char* data, std::size_t length) {
        std::lock_guard lock(_mutex);
        _text.append(data, length);
        _grew.notify_all();
        return !_stop;
      });
    });
  }
  ~StreamReader() {
    _stop = true;
    _client.stop();
    _thread.join();
  }
  // True once the text holds `part`, within a few seconds.
  bool waitFor(const std::string& part) {
    std::unique_lock lock(_mutex);
    return _grew.wait_for(lock, std::chrono::seconds(5),
                          [&] { return _text.find(part) != std::string::npos; });
  }
  std::string text() {
    std::lock_guard lock(_mutex);
    return _text;
  }

 private:
  httplib::Client _client;
  std::mutex _mutex;
  std::condition_variable _grew;
  std::string _text;
  std::atomic<bool> _stop = false;
  std::thread _thread;
};

TEST(FixtureServiceTest, AHeldStreamSendsWhatIsPushedWhileItListens) {
  FixtureService service;
  service.on("GET", "/events",
             FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold));
  service.on("GET", "/other",
             FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold));
  service.push("/events", "before\n");

  StreamReader first(service.port(), "/events");
  StreamReader other(service.port(), "/other");
  ASSERT_TRUE(first.waitFor("connected"));
  ASSERT_TRUE(other.waitFor("connected"));
  service.push("/events", "one\n");
  ASSERT_TRUE(first.waitFor("one\n"));

  StreamReader second(service.port(), "/events");
  ASSERT_TRUE(second.waitFor("connected"));
  service.push("/events", "two\n");
  ASSERT_TRUE(first.waitFor("two\n"));
  ASSERT_TRUE(second.waitFor("two\n"));

  // Each in order after its own chunks, and only what was pushed to its
  // path while it listened.
  EXPECT_EQ(first.text(), "event: connected\ndata: {}\n\none\ntwo\n");
  EXPECT_EQ(second.text(), "event: connected\ndata: {}\n\ntwo\n");
  EXPECT_EQ(other.text(), "event: connected\ndata: {}\n\n");

  // Released, a held stream ends after what was pushed.
  service.push("/events", "three\n");
  service.release();
  EXPECT_TRUE(first.waitFor("three\n"));
}

// Asks for `path`, reads until the stream's first event arrives and hangs
// up, as a client does that reconnects its event stream. False when no event
// came (the reads give up after a few seconds, so a service that never
// answers fails the test rather than hanging it).
bool listenAndLeave(int port, const std::string& path) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return false;
  timeval limit{5, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool heard = false;
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      std::string read;
      char buffer[512];
      while (read.find("event: connected") == std::string::npos) {
        const auto got = ::recv(socket, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        read.append(buffer, static_cast<std::size_t>(got));
      }
      heard = read.find("event: connected") != std::string::npos;
    }
  }
  ::close(socket);
  return heard;
}

// Every listener that left gives its thread back, so a client that
// reconnects its streams all afternoon never uses up the server's threads;
// one that stays hears a keep-alive comment while nothing is announced.
TEST(FixtureServiceTest, ListenersThatLeaveGiveTheirThreadsBack) {
  FixtureService service;
  service.setKeepAliveInterval(std::chrono::milliseconds(5));
  service.on("GET", "/me/events",
             FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold));
  service.on("GET", "/health", FixtureReply::json(200, R"({"status":"ok"})"));

  StreamReader staying(service.port(), "/me/events");
  ASSERT_TRUE(staying.waitFor("connected"));
  ASSERT_EQ(service.openStreams(), 1u);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(listenAndLeave(service.port(), "/me/events")) << "listener " << i;

  // Each departed listener is seen at its stream's next writes.
  for (int turn = 0; turn < 2000 && service.openStreams() > 1; ++turn)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(service.openStreams(), 1u);
  httplib::Client client("127.0.0.1", service.port());
  client.set_read_timeout(5, 0);
  const auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_TRUE(staying.waitFor(": keep-alive\n\n"));
  EXPECT_EQ(service.requestsTo("/me/events").size(), 501u);
}

// A port belongs to one server: a second one started on it fails with the
// port named, and the first answers every request; once the first has gone
// (its connections still closing), a server started again takes the port.
TEST(FixtureServiceTest, ASecondServerOnATakenPortFailsToStart) {
  int port = 0;
  {
    FixtureService first;
    port = first.port();
    first.on("GET", "/world", FixtureReply::json(200, R"({"world":"first"})"));
    try {
      FixtureService second(port);
      ADD_FAILURE() << "a second server bound the taken port " << port;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("127.0.0.1:" + std::to_string(port)), std::string::npos)
          << error.what();
    }
    for (int i = 0; i < 20; ++i) {
      httplib::Client client("127.0.0.1", port);
      const auto answer = client.Get("/world");
      ASSERT_TRUE(answer) << "request " << i;
      EXPECT_EQ(answer->body, R"({"world":"first"})") << "request " << i;
    }
  }
  FixtureService again(port);
  again.on("GET", "/world", FixtureReply::json(200, R"({"world":"again"})"));
  httplib::Client client("127.0.0.1", port);
  const auto answer = client.Get("/world");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, R"({"world":"again"})");
}

TEST(FixtureServiceTest, CoEditedFilesAnnounceUpdatesAndAwarenessOnTheProjectStreams) {
  FixtureCollab collab("w1", "f1", "Hello");
  FixtureService service;
  collab.install(service);
  collab.announceOn(service, {"/api/v1/projects/p1/events"});
  service.on("GET", "/api/v1/projects/p1/events",
             FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold));
  StreamReader stream(service.port(), "/api/v1/projects/p1/events");
  ASSERT_TRUE(stream.waitFor("connected"));

  httplib::Client client("127.0.0.1", service.port());
  const std::string path = collab.path();
  ASSERT_TRUE(
      client.Post(path, R"({"action":"seed","base_version":1,"payload":"AA=="})", "application/json"));
  const auto update =
      client.Post(path, R"({"action":"update","epoch":"e1","payload":"AQ=="})", "application/json");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->body, R"({"seq":1})");
  // An update the log refuses is not announced.
  const auto stale =
      client.Post(path, R"({"action":"update","epoch":"e0","payload":"Ag=="})", "application/json");
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 409);
  ASSERT_TRUE(client.Post(path, R"({"action":"awareness","payload":"Aw=="})", "application/json"));
  collab.addUpdate("BA==");

  const std::string collabEvent =
      "event: writing.collab\ndata: {\"epoch\":\"e1\",\"file_id\":\"f1\",\"writing_id\":\"w1\"}\n\n";
  const std::string expected = "event: connected\ndata: {}\n\n" + collabEvent +
                               "event: writing.awareness\ndata: "
                               "{\"file_id\":\"f1\",\"payload\":\"Aw==\",\"writing_id\":\"w1\"}\n\n" +
                               collabEvent;
  EXPECT_TRUE(stream.waitFor(expected));
  EXPECT_EQ(stream.text(), expected);
}

// The demo's notes carry the day they were saved on, as the service's do: a
// note kept today lists as today's, not as a day of another year. Two saves
// within one second still order newest first.
TEST(FixtureNotesTimes, ASaveIsStampedTodayAndLaterThanTheOneBefore) {
  FixtureService service;
  const auto notes = std::make_shared<FixtureNotes>();
  FixtureNotes::serve(notes, service);
  httplib::Client client("127.0.0.1", service.port());
  std::vector<std::string> stamps;
  for (const char* title : {"First", "Second"}) {
    const auto made =
        client.Post("/api/v1/projects/p1/notes", nlohmann::json{{"title", title}}.dump(), "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 201) << made->body;
    stamps.push_back(nlohmann::json::parse(made->body).at("updated_at").get<std::string>());
  }
  EXPECT_EQ(stamps[0].substr(0, 10), utcNow().substr(0, 10)) << stamps[0];
  EXPECT_LT(stamps[0], stamps[1]);
}

}  // namespace
}  // namespace quorvel::test
