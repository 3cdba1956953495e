#include "state/announcements/announcements_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/service_test_fixture.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureReply;

QStringList idsOf(const QList<Json>& items) {
  QStringList ids;
  for (const Json& item : items) ids << QString::fromStdString(item.value("id", std::string()));
  return ids;
}

class AnnouncementsControllerTest : public test::ServiceTest {
 protected:
  AnnouncementsControllerTest() {
    client.setToken(QStringLiteral("token"));
    streamClient.setToken(QStringLiteral("token"));
    // The stream connects but never answers, so only the events a test hands
    // the stream itself reach the controller.
    FixtureReply silent;
    silent.stallBeforeHeaders = true;
    service.on("GET", api("/me/events"), silent);
    list(R"([{"id": "a", "dismissible": true}, {"id": "b"}])");
    QObject::connect(&announcements, &ChangeNotifier::changed, [this] { ++notified; });
  }

  void list(const std::string& items) {
    service.on("GET", api("/me/announcements"), FixtureReply::json(200, R"({"items": )" + items + "}"));
  }

  std::size_t listRequests() const { return service.requestsTo(api("/me/announcements")).size(); }
  std::size_t posts(const std::string& path) const { return service.requestsTo(api(path)).size(); }

  // Waits until the controller has no fetch under way and checks that `count`
  // list requests were made. Every fetch starts at once from a tick or an
  // event, so once none is under way no further one follows until the clock
  // moves or an event arrives, however slow the machine.
  void settle(std::size_t count) {
    EXPECT_TRUE(test::waitUntil([&] { return listRequests() >= count && !announcements.refreshing(); }))
        << listRequests();
    EXPECT_EQ(listRequests(), count);
  }

  void start() {
    announcements.configure(true, true);
    announcements.setActive(true);
    settle(1);
  }

  void emitEvent(const char* name, const std::string& data) {
    SseStream* stream = nullptr;
    for (SseStream* child : announcements.findChildren<SseStream*>()) {
      if (child->isActive()) stream = child;
    }
    ASSERT_NE(stream, nullptr) << "no stream is open";
    emit stream->eventReceived(SseEvent{QString::fromLatin1(name), QString::fromStdString(data)});
  }

  void platform(const std::string& marker) {
    emitEvent("platform", R"({"status": "ok", "announcements": ")" + marker + R"("})");
  }

  // The stream has a client of its own on real time: its time-outs (15 s to
  // connect, 45 s idle) are never reached by a test, so moving the test clock
  // cannot end it, whether or not the machine has got the stream past its
  // connecting phase yet.
  ApiClient streamClient{QString::fromStdString(service.origin() + "/api/v1")};
  SseClient sse{streamClient};
  AnnouncementsController announcements{client, sse, clock};
  int notified = 0;
};

TEST_F(AnnouncementsControllerTest, ItemsFollowTheirTimeWindows) {
  // The fake clock starts at 2026-01-05 09:00 UTC.
  list(R"([{"id": "always"},
           {"id": "soon", "starts_at": "2026-01-05T09:01:00Z"},
           {"id": "ending", "ends_at": "2026-01-05T09:00:20Z"},
           {"id": "badEnd", "ends_at": "whenever"},
           {"id": "badStart", "starts_at": "tomorrow-ish"},
           {"id": "over", "starts_at": "2026-01-01T00:00:00Z", "ends_at": "2026-01-05T08:00:00Z"}])");
  start();
  EXPECT_EQ(idsOf(announcements.items()), (QStringList{"always", "ending", "badEnd", "badStart"}));

  // Every tick notifies, so views see windows close and open without a change of list.
  const int before = notified;
  clock.advance(15s);
  EXPECT_EQ(notified, before + 1);
  clock.advance(15s);
  EXPECT_EQ(idsOf(announcements.items()), (QStringList{"always", "badEnd", "badStart"}));
  clock.advance(30s);
  EXPECT_EQ(idsOf(announcements.items()), (QStringList{"always", "soon", "badEnd", "badStart"}));
}

TEST_F(AnnouncementsControllerTest, TicksRefreshWhileNoPlatformEventsArrive) {
  start();
  clock.advance(14s);
  settle(1);
  clock.advance(1s);
  settle(2);
  clock.advance(15s);
  settle(3);
}

TEST_F(AnnouncementsControllerTest, PlatformEventsMakeItLiveAndRefreshOnANewMarker) {
  start();
  clock.advance(5s);
  platform("m1");
  EXPECT_TRUE(announcements.live());
  settle(2);
  platform("m1");
  settle(2);
  // Live: the 15-second tick does not refresh.
  clock.advance(10s);
  settle(2);
  platform("m2");
  settle(3);
  // 15 s after the last event the stream no longer counts as live: refresh.
  clock.advance(14s);
  settle(3);
  EXPECT_TRUE(announcements.live());
  clock.advance(1s);
  EXPECT_FALSE(announcements.live());
  settle(4);
  clock.advance(14s);
  settle(4);
}

TEST_F(AnnouncementsControllerTest, WhileLiveTheListIsRefreshedEveryMinute) {
  // A stream the service refuses ends for good, so no time-out of its own
  // interferes with the minute; the events come from the test.
  service.on("GET", api("/me/events"), FixtureReply::json(404, R"({"error": {"message": "gone"}})"));
  announcements.configure(true, true);
  announcements.setActive(true);
  SseStream* stream = announcements.findChild<SseStream*>();
  ASSERT_NE(stream, nullptr);
  // The refused stream's error starts a fetch of its own, or joins the first.
  ASSERT_TRUE(test::waitUntil([&] { return !stream->isActive() && !announcements.refreshing(); }));
  const std::size_t base = listRequests();
  const auto platformEvent = [&] {
    emit stream->eventReceived(
        SseEvent{QStringLiteral("platform"), QStringLiteral(R"({"status": "ok", "announcements": "m1"})")});
  };
  clock.advance(5s);
  platformEvent();
  settle(base + 1);
  for (int i = 0; i < 5; ++i) {
    clock.advance(10s);  // up to 55 s: the 15-second ticks find the stream live
    platformEvent();
  }
  settle(base + 1);
  clock.advance(5s);
  settle(base + 2);
}

TEST_F(AnnouncementsControllerTest, PlatformEventWithoutTextFieldsIsIgnored) {
  start();
  emitEvent("platform", R"({"status": {"state": "ok"}, "announcements": "m1"})");
  emitEvent("platform", R"({"status": "ok"})");
  EXPECT_FALSE(announcements.live());
  emitEvent("something", "{}");
  settle(1);
}

TEST_F(AnnouncementsControllerTest, ConnectedAndAnnouncementEventsRefresh) {
  start();
  emitEvent("connected", "{}");
  settle(2);
  emitEvent("announcements", "{}");
  settle(3);
}

TEST_F(AnnouncementsControllerTest, StreamErrorEndsLiveAndRefreshes) {
  start();
  platform("m1");
  settle(2);
  SseStream* stream = announcements.findChild<SseStream*>();
  ASSERT_NE(stream, nullptr);
  emit stream->errorOccurred(SseError{});
  EXPECT_FALSE(announcements.live());
  settle(3);
}

TEST_F(AnnouncementsControllerTest, ConcurrentRefreshesShareOneRequest) {
  start();
  auto first = announcements.refresh();
  auto second = announcements.refresh();
  test::await(std::move(first));
  test::await(std::move(second));
  settle(2);
}

TEST_F(AnnouncementsControllerTest, NothingRunsWhileInactiveOfflineOrSignedOut) {
  announcements.configure(true, true);
  test::await(announcements.refresh());
  clock.advance(30s);
  EXPECT_EQ(listRequests(), 0u) << "inactive";

  announcements.setActive(true);
  settle(1);
  EXPECT_EQ(announcements.items().size(), 2);
  // Offline keeps the list but stops the timers.
  announcements.configure(false, true);
  clock.advance(30s);
  test::await(announcements.refresh());
  settle(1);
  EXPECT_EQ(announcements.items().size(), 2);
  // Signing out forgets it.
  announcements.configure(true, false);
  EXPECT_TRUE(announcements.items().isEmpty());
  test::await(announcements.dismiss(QStringLiteral("a")));
  test::await(announcements.markShown({QStringLiteral("a")}));
  EXPECT_EQ(service.requestCount(), listRequests() + service.requestsTo(api("/me/events")).size());
}

TEST_F(AnnouncementsControllerTest, DismissHidesAtOnceAndOnlyDismissibleOnes) {
  list(R"([{"id": "a b", "dismissible": true}, {"id": "b"}, {"id": "c", "dismissible": "yes"}])");
  start();
  test::await(announcements.dismiss(QStringLiteral("b")));
  test::await(announcements.dismiss(QStringLiteral("c")));
  test::await(announcements.dismiss(QStringLiteral("missing")));
  EXPECT_EQ(service.requestsTo(api("/me/announcements/b/dismiss")).size(), 0u);
  EXPECT_EQ(announcements.items().size(), 3);

  service.on("POST", api("/me/announcements/a b/dismiss"), FixtureReply::json(200, "{}"));
  // The stream's own request, on a loaded machine, may otherwise arrive last.
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/me/events")).empty(); }));
  const int before = notified;
  test::await(announcements.dismiss(QStringLiteral("a b")));
  EXPECT_EQ(notified, before + 1);
  EXPECT_EQ(idsOf(announcements.items()), (QStringList{"b", "c"}));
  EXPECT_EQ(service.lastRequest().target, api("/me/announcements/a%20b/dismiss"));
  // Already dismissed: nothing more is sent.
  test::await(announcements.dismiss(QStringLiteral("a b")));
  EXPECT_EQ(posts("/me/announcements/a b/dismiss"), 1u);
}

TEST_F(AnnouncementsControllerTest, FailedDismissalComesBackAndRaises) {
  start();
  service.on("POST", api("/me/announcements/a/dismiss"),
             FixtureReply::json(500, R"({"error": {"message": "no"}})"));
  EXPECT_ANY_THROW(test::await(announcements.dismiss(QStringLiteral("a"))));
  EXPECT_EQ(idsOf(announcements.items()), (QStringList{"a", "b"}));
}

TEST_F(AnnouncementsControllerTest, DismissalFailingAfterSignOutIsSwallowed) {
  start();
  FixtureReply late = FixtureReply::json(500, R"({"error": {"message": "no"}})");
  late.stallBeforeHeaders = true;
  service.on("POST", api("/me/announcements/a/dismiss"), late);
  auto dismissal = announcements.dismiss(QStringLiteral("a"));
  ASSERT_TRUE(test::waitUntil([&] { return posts("/me/announcements/a/dismiss") == 1; }));
  announcements.configure(true, false);
  service.release();
  EXPECT_NO_THROW(test::await(std::move(dismissal)));
  EXPECT_TRUE(announcements.items().isEmpty());
}

TEST_F(AnnouncementsControllerTest, MarkShownReportsEachUnseenIdOnceAndRetriesFailures) {
  list(R"([{"id": "a"}, {"id": "b", "seen": true}, {"id": "c"}, {"id": "d"}])");
  start();
  service.on("POST", api("/me/announcements/a/seen"), FixtureReply::json(200, "{}"));
  service.onSequence(
      "POST", api("/me/announcements/c/seen"),
      {FixtureReply::json(500, R"({"error": {"message": "no"}})"), FixtureReply::json(200, "{}")});
  test::await(announcements.markShown({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  test::await(announcements.markShown({QStringLiteral("a"), QStringLiteral("c")}));
  test::await(announcements.markShown({QStringLiteral("a"), QStringLiteral("c")}));
  EXPECT_EQ(posts("/me/announcements/a/seen"), 1u);
  EXPECT_EQ(posts("/me/announcements/b/seen"), 0u);
  EXPECT_EQ(posts("/me/announcements/c/seen"), 2u) << "the failed report is sent again, then not";
  EXPECT_EQ(posts("/me/announcements/d/seen"), 0u);
}

TEST_F(AnnouncementsControllerTest, InsufficientScopeStopsEverythingUntilANewToken) {
  start();
  EXPECT_EQ(announcements.items().size(), 2);
  service.on("GET", api("/me/announcements"),
             FixtureReply::json(403, R"({"error": {"code": "insufficient_scope", "message": "reconnect"}})"));
  test::await(announcements.refresh());
  EXPECT_TRUE(announcements.unavailable());
  EXPECT_TRUE(announcements.items().isEmpty());
  clock.advance(40s);
  test::await(announcements.refresh());
  settle(2);

  list(R"([{"id": "a"}])");
  client.setToken(QStringLiteral("reconnected"));
  announcements.configure(true, true);
  EXPECT_FALSE(announcements.unavailable());
  settle(3);
  EXPECT_EQ(idsOf(announcements.items()), QStringList{"a"});
}

TEST_F(AnnouncementsControllerTest, OtherListFailuresKeepTheList) {
  start();
  service.on("GET", api("/me/announcements"), FixtureReply::json(503, R"({"error": {"code": "busy"}})"));
  test::await(announcements.refresh());
  EXPECT_FALSE(announcements.unavailable());
  EXPECT_EQ(announcements.items().size(), 2);
}

TEST_F(AnnouncementsControllerTest, AnswerForAnOldAccountIsDropped) {
  start();
  FixtureReply slow = FixtureReply::json(200, R"({"items": [{"id": "old"}]})");
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/me/announcements"), slow);
  auto refresh = announcements.refresh();
  ASSERT_TRUE(test::waitUntil([&] { return listRequests() == 2; }));
  announcements.configure(true, false);
  service.release();
  test::await(std::move(refresh));
  EXPECT_TRUE(announcements.items().isEmpty());
}

TEST_F(AnnouncementsControllerTest, DisposedControllerIsSilent) {
  start();
  announcements.dispose();
  const int before = notified;
  clock.advance(30s);
  test::await(announcements.refresh());
  settle(1);
  EXPECT_EQ(notified, before);
}

// The stream on the test's clock, against a service whose event stream fails
// every time.
class AnnouncementsStreamTest : public test::ServiceTest {
 protected:
  AnnouncementsStreamTest() {
    client.setToken(QStringLiteral("token"));
    service.onSequence("GET", api("/me/events"),
                       std::vector<FixtureReply>(20, FixtureReply::json(502, "{}")));
    service.on("GET", api("/me/announcements"), FixtureReply::json(200, R"({"items": []})"));
  }

  [[nodiscard]] std::size_t streamRequests() const { return service.requestsTo(api("/me/events")).size(); }

  [[nodiscard]] bool waiting() const {
    return test::waitUntil([&] {
      for (const SseStream* stream : announcements.findChildren<SseStream*>())
        if (stream->isActive() && stream->state() == SseStream::State::waiting) return true;
      return false;
    });
  }

  // The stream is waiting: its next request comes exactly `wait` later.
  void expectRetryAfter(std::chrono::milliseconds wait) {
    ASSERT_TRUE(waiting());
    const auto before = streamRequests();
    clock.advance(wait - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(streamRequests(), before) << "retried before " << wait.count() << " ms";
    clock.advance(1ms);
    EXPECT_TRUE(test::waitUntil([&] { return streamRequests() > before; }))
        << "did not retry after " << wait.count() << " ms";
  }

  SseClient sse{client};
  AnnouncementsController announcements{client, sse, clock};
};

// A retry owed after 30 s once came only when the network was reported back:
// going offline dropped the stream, and coming online opened a new one. The
// stream now keeps its own back-off, as the other subscribers' streams do.
TEST_F(AnnouncementsStreamTest, TheStreamBacksOffOnTimeWhileOffline) {
  announcements.configure(true, true);
  announcements.setActive(true);
  ASSERT_TRUE(test::waitUntil([&] { return streamRequests() == 1; }));
  for (auto wait : {1s, 2s, 4s, 8s, 16s}) expectRetryAfter(wait);
  ASSERT_TRUE(waiting());
  announcements.configure(false, true);
  expectRetryAfter(30s);
  ASSERT_TRUE(waiting());
  const auto before = streamRequests();
  announcements.configure(true, true);
  QCoreApplication::processEvents();
  EXPECT_EQ(streamRequests(), before) << "coming online opened another stream";
  expectRetryAfter(30s);
  EXPECT_EQ(announcements.findChildren<SseStream*>().size(), 1);
}

// Signing out, or a new token, still ends the stream and opens a fresh one.
TEST_F(AnnouncementsStreamTest, ANewTokenOpensAFreshStream) {
  announcements.configure(true, true);
  announcements.setActive(true);
  ASSERT_TRUE(waiting());
  const auto before = streamRequests();
  client.setToken(QStringLiteral("another"));
  announcements.configure(true, true);
  EXPECT_TRUE(test::waitUntil([&] { return streamRequests() > before; }));
  announcements.configure(true, false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const SseStream* stream : announcements.findChildren<SseStream*>()) EXPECT_FALSE(stream->isActive());
}

}  // namespace
}  // namespace quorvel
