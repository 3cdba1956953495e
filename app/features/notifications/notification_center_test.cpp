/*
 * Runs a NotificationCenter against scripted service replies, a local store and a clock the tests
 * advance by hand, then checks which alerts come out and which receipts are kept. Notifications
 * reach the centre by polling the list or over the event stream; a recording outlet collects what
 * is raised, and the store keeps what was seen under one key. Tests that expect an alert first
 * seed a backlog or store initialized receipts, because a centre without them records what it
 * reads and raises nothing. A second centre over the same store and outlet plays the part of a
 * restart.
 */
#include "features/notifications/notification_center.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureReply;

// The paper id is ten times the notification id, so the alert for item 4 has to carry paper 40.
Json item(qint64 id, const std::string& type = "library.paper_ready", qint64 occurrences = 1,
          bool push = true) {
  return Json{{"id", id},
              {"type", type},
              {"push", push},
              {"occurrences", occurrences},
              {"title", "Paper " + std::to_string(id) + " is ready"},
              {"payload", {{"description", "Summary done"}}},
              {"project_id", "p1"},
              {"paper_id", id * 10},
              {"link", "https://quorvel.app/p/p1"}};
}

// A page without a cursor ends the listing: next_cursor is then left out altogether rather than
// sent as null.
FixtureReply listPage(const QList<Json>& items, std::optional<std::string> cursor = std::nullopt) {
  Json body{{"items", Json::array()}};
  for (const Json& each : items) body["items"].push_back(each);
  if (cursor) body["next_cursor"] = *cursor;
  return FixtureReply::json(200, body.dump());
}

// The second argument is a count, not an end: range(51, 50) gives ids 51 to 100.
QList<Json> range(qint64 first, qint64 count) {
  QList<Json> out;
  for (qint64 id = first; id < first + count; ++id) out << item(id);
  return out;
}

// Answers the centre's questions from plain fields that a test sets, and keeps what it is handed
// in order of arrival.
class RecordingOutlet final : public NotificationCenter::Outlet {
 public:
  [[nodiscard]] bool alertsAllowed(NotificationCategory category) const override {
    // The desktop switch comes before the categories: with it off, neither of them is allowed,
    // whatever its own field says.
    if (!desktop) return false;
    return category == NotificationCategory::processing ? processing : mentions;
  }
  [[nodiscard]] bool windowFocused() const override { return focused; }
  QCoro::Task<> showSystem(NotificationCenter::Alert alert) override {
    // Counted before the refusal, so a refused alert uses up its number too. With failingAttempt
    // at 2 the first alert is kept, the second throws and the third is kept again.
    ++attempts;
    // Thrown inside a coroutine, so the exception reaches the caller when it awaits the task.
    if (attempts == failingAttempt)
      throw std::runtime_error("The notification could not be shown: no daemon");
    system << alert;
    co_return;
  }
  void showToast(std::optional<QString> title, QString message) override {
    // Title and message are joined into one string so that a test can compare both at once;
    // without a title the message stands alone.
    toasts << (title ? *title + QStringLiteral(" | ") : QString()) + message;
  }

  bool desktop = true;
  bool processing = true;
  bool mentions = true;
  bool focused = false;
  // The attempt (counted from 1) that the platform refuses; 0 for none.
  int failingAttempt = 0;
  int attempts = 0;
  QList<NotificationCenter::Alert> system;
  QStringList toasts;
};

class NotificationCenterTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest is the first base and is therefore built before AppStack, which is handed the
  // service, client and clock here.
  NotificationCenterTest() : AppStack(service, client, clock) {}

  // The replies and the stored sign-in have to be in place before the application initializes, and
  // the centre is made last, over the store of a signed-in account. The event stream is refused by
  // default; a test that connects the feeds scripts its own reply first.
  void SetUp() override {
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1"})"));
    service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
    storeSignIn();
    test::await(app->initialize());
    service.on("GET", api("/me/events"), FixtureReply::json(403, R"({"error":{"message":"no"}})"));
    center = makeCenter();
  }
  void TearDown() override {
    // The centre is still null when the set-up stopped before making it.
    if (center) center->dispose();
    service.release();
  }

  // Waits for load(), so the stored receipts have been read before a test polls. Calling it again
  // after dispose() acts as a restart, since store and outlet stay the same.
  std::unique_ptr<NotificationCenter> makeCenter() {
    auto made = std::make_unique<NotificationCenter>(quorvelApi, *store, clock, outlet);
    test::await(made->load());
    return made;
  }
  // A first complete read that records `items` as the backlog.
  void seed(const QList<Json>& items) {
    service.on("GET", api("/notifications"), listPage(items));
    test::await(center->poll());
    ASSERT_TRUE(center->initialized());
  }
  // Reads the store rather than the centre's memory, which shows what would survive a restart.
  // Gives a null Json when nothing is stored.
  [[nodiscard]] Json storedReceipts() {
    const auto text = test::await(store->value(NotificationCenter::receiptsKey));
    return text ? Json::parse(text->toStdString()) : Json();
  }
  // Holds only alerts that were shown, in the order they were shown; a refused one throws before
  // the outlet keeps it.
  [[nodiscard]] QList<qint64> raisedIds() const {
    QList<qint64> ids;
    for (const auto& alert : outlet.system) ids << alert.id;
    return ids;
  }

  // Members are destroyed in reverse order, so the centre goes before the outlet and the API it
  // was given.
  QuorvelApi quorvelApi{client};
  RecordingOutlet outlet;
  std::unique_ptr<NotificationCenter> center;
};

TEST_F(NotificationCenterTest, TheFirstRunRecordsTheBacklogWithoutRaisingAndThenAsksForUnreadOnly) {
  // Three pages of 50, 50 and 20 items make the 120 receipts expected below; the third has no
  // cursor and ends the read.
  service.onSequence("GET", api("/notifications"),
                     {listPage(range(1, 50), "c2"), listPage(range(51, 50), "c3"), listPage(range(101, 20))});
  test::await(center->poll());
  const auto first = service.requestsTo(api("/notifications"));
  ASSERT_EQ(first.size(), 3u);
  // The first read must not filter by unread, or notifications already read would be missing from
  // the recorded backlog.
  for (const auto& request : first) EXPECT_TRUE(request.paramValues("unread_only").empty());
  EXPECT_EQ(first[1].paramValues("cursor"), std::vector<std::string>{"c2"});
  EXPECT_EQ(first[0].paramValues("limit"), std::vector<std::string>{"50"});
  EXPECT_TRUE(outlet.system.isEmpty());
  EXPECT_TRUE(outlet.toasts.isEmpty());
  const Json stored = storedReceipts();
  EXPECT_EQ(stored["initialized"], true);
  EXPECT_EQ(stored["ids"].size(), 120u);
  EXPECT_EQ(stored["ids"]["7"]["seen_at"], clock.now().toMSecsSinceEpoch());

  // With the backlog recorded, the next poll narrows its request to unread notifications.
  service.on("GET", api("/notifications"), listPage({}));
  test::await(center->poll());
  EXPECT_EQ(service.lastRequest().paramValues("unread_only"), std::vector<std::string>{"true"});
}

TEST_F(NotificationCenterTest, ANewNotificationIsRaisedOnceAcrossARestart) {
  seed(range(1, 3));
  // Items 1 to 3 already have receipts from the seed, which leaves 4 as the only news.
  service.on("GET", api("/notifications"), listPage({item(1), item(2), item(3), item(4)}));
  test::await(center->poll());
  EXPECT_EQ(raisedIds(), QList<qint64>{4});
  ASSERT_EQ(outlet.system.size(), 1);
  EXPECT_EQ(outlet.system[0].title, QStringLiteral("Paper 4 is ready"));
  EXPECT_EQ(outlet.system[0].body, QStringLiteral("Summary done"));
  EXPECT_EQ(Json::parse(outlet.system[0].payload.toStdString()),
            Json::parse(R"({"project_id":"p1","paper_id":40,"link":"https://quorvel.app/p/p1"})"));

  // A restart on the same computer reads the receipts back.
  center->dispose();
  center = makeCenter();
  EXPECT_TRUE(center->initialized());
  test::await(center->poll());
  EXPECT_EQ(raisedIds(), QList<qint64>{4}) << "no second alert after the restart";

  // A grown occurrence count is news again; two copies of one id count once,
  // with the higher count.
  service.on("GET", api("/notifications"),
             listPage({item(4, "library.paper_ready", 2), item(2), item(2, "library.x", 3),
                       item(2, "library.x", 2)}));
  test::await(center->poll());
  // The leading 4 comes from the first poll. This poll adds 2, whose highest copy says 3 against a
  // receipt of 1, and then 4, which grew from 1 to 2.
  EXPECT_EQ(raisedIds(), (QList<qint64>{4, 2, 4})) << "raised in id order";
  EXPECT_EQ(center->receipts().value(QStringLiteral("2")).occurrences, 3);
}

TEST_F(NotificationCenterTest, AnAlertThePlatformRefusesIsNotMarkedSeenAndTheBatchGoesOn) {
  seed(range(1, 2));
  // Items 1 and 2 are seeded, so 3 is attempt one, 4 is attempt two and gets refused, and 5 is
  // attempt three.
  outlet.failingAttempt = 2;
  service.on("GET", api("/notifications"), listPage(range(1, 5)));
  test::await(center->poll());
  EXPECT_EQ(raisedIds(), (QList<qint64>{3, 5})) << "the one after the refused alert is still raised";
  const Json stored = storedReceipts();
  EXPECT_TRUE(stored["ids"].contains("3"));
  EXPECT_FALSE(stored["ids"].contains("4")) << "a refused alert is not recorded as seen";
  EXPECT_TRUE(stored["ids"].contains("5"));

  // The next poll raises it; so does a live one the platform refused first.
  test::await(center->poll());
  // The listing is unchanged, but 4 is the only id in it without a receipt, so it alone is tried
  // again.
  EXPECT_EQ(raisedIds(), (QList<qint64>{3, 5, 4}));
  EXPECT_TRUE(storedReceipts()["ids"].contains("4"));

  // Refuses whichever attempt comes next, without depending on how many were made so far.
  outlet.failingAttempt = outlet.attempts + 1;
  const Json live{{"notification", item(6, "collab.reply")}};
  service.on(
      "GET", api("/me/events"),
      FixtureReply::text(200, "event: notification\ndata: " + live.dump() + "\n\n", "text/event-stream"));
  service.on("GET", api("/notifications"), listPage({item(6, "collab.reply")}));
  center->connectFeeds();
  // The test makes no poll of its own after connecting, so both the refused attempt and the
  // successful one come from the connected feeds.
  ASSERT_TRUE(test::waitUntil([&] { return raisedIds().contains(6); }))
      << "refused once (live or polled), raised by the other road";
  // Waits for open exchanges to finish first; a duplicate from a slower one would otherwise arrive
  // after the count was taken.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  EXPECT_EQ(raisedIds().count(6), 1);
}

TEST_F(NotificationCenterTest, PreferencesCategoriesAndFocusDecideWhatIsShownAndWhere) {
  // The last two fields are the expected results: the number of system alerts and the exact
  // toasts.
  struct Case {
    const char* name;
    std::string type;
    bool push;
    bool desktop, processing, mentions, focused;
    bool withBody;
    qsizetype system;
    QStringList toasts;
  };
  // An alert needs a type with a category, that category switched on, the desktop switch on and
  // the push flag set. Focus then picks the place: a toast when the window is focused, a system
  // alert otherwise. "collab.mention.reply" counts as a mention by its prefix.
  const QList<Case> cases{
      {"processing, hidden window", "library.paper_ready", true, true, true, true, false, true, 1, {}},
      {"processing off", "library.paper_ready", true, true, false, true, false, true, 0, {}},
      {"desktop alerts off", "collab.mention", true, false, true, true, false, true, 0, {}},
      {"mention", "collab.mention.reply", true, true, false, true, false, true, 1, {}},
      {"reply", "collab.reply", true, true, true, true, false, true, 1, {}},
      {"no category", "project.invite", true, true, true, true, false, true, 0, {}},
      {"not for push", "library.paper_ready", false, true, true, true, false, true, 0, {}},
      {"focused with body",
       "library.paper_ready",
       true,
       true,
       true,
       true,
       true,
       true,
       0,
       {QStringLiteral("Paper 9 is ready | Summary done")}},
      {"focused without body",
       "library.paper_ready",
       true,
       true,
       true,
       true,
       true,
       false,
       0,
       {QStringLiteral("Paper 9 is ready")}},
  };
  qint64 next = 9;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Clears the alerts, toasts and attempts of the previous case.
    outlet = RecordingOutlet();
    outlet.desktop = each.desktop;
    outlet.processing = each.processing;
    outlet.mentions = each.mentions;
    outlet.focused = each.focused;
    center->dispose();
    // Initialized receipts without ids make item 9 news in each case. Left uninitialized, the
    // centre would take it for backlog, and the cases that expect an alert would fail. The value
    // is written before the new centre is made because load() reads it.
    test::await(store->setValue(NotificationCenter::receiptsKey, R"({"initialized":true,"ids":{}})"));
    center = makeCenter();
    Json notification = item(9, each.type, next++, each.push);
    // The description lives in the payload, so removing it leaves the toast with the title alone.
    if (!each.withBody) notification.erase("payload");
    service.on("GET", api("/notifications"), listPage({notification}));
    test::await(center->poll());
    EXPECT_EQ(outlet.system.size(), each.system);
    EXPECT_EQ(outlet.toasts, each.toasts);
    EXPECT_TRUE(center->receipts().contains(QStringLiteral("9"))) << "recorded whether raised or not";
  }
}

TEST_F(NotificationCenterTest, ARepeatedCursorEndsTheReadWithoutRecordingOrRaising) {
  seed(range(1, 2));
  const Json before = storedReceipts();
  // The cursors run c2, c3 and then c2 again, which would go round forever. Ids 3 to 8 are all
  // new, yet a read that did not reach its end must leave neither alerts nor receipts.
  service.onSequence("GET", api("/notifications"),
                     {listPage(range(3, 2), "c2"), listPage(range(5, 2), "c3"), listPage(range(7, 2), "c2")});
  test::await(center->poll());
  EXPECT_TRUE(outlet.system.isEmpty());
  EXPECT_EQ(storedReceipts(), before);
}

TEST_F(NotificationCenterTest, ReceiptsOlderThan91DaysAreDroppedAndRecordedAgainWithoutAlerting) {
  seed({item(1), item(2)});
  // One day past the limit, so both seeded receipts are now too old.
  clock.advance(std::chrono::hours(24 * 92));
  service.on("GET", api("/notifications"), listPage({item(1)}));
  test::await(center->poll());
  EXPECT_TRUE(outlet.system.isEmpty()) << "still listed: not news";
  const Json stored = storedReceipts();
  EXPECT_FALSE(stored["ids"].contains("2")) << "the old receipt of a notification no longer listed goes";
  // The receipt carries the new time, which shows that it was written again and not merely kept.
  EXPECT_EQ(stored["ids"]["1"]["seen_at"], clock.now().toMSecsSinceEpoch());
}

TEST_F(NotificationCenterTest, ALiveNotificationThenThePollRaiseItOnce) {
  seed({item(1)});
  // The notification sits under a "notification" key in the event's data; the blank line at the
  // end of the reply completes the event.
  const Json live{{"notification", item(2, "collab.reply")}};
  service.on(
      "GET", api("/me/events"),
      FixtureReply::text(200, "event: notification\ndata: " + live.dump() + "\n\n", "text/event-stream"));
  service.on("GET", api("/notifications"), listPage({item(1), item(2, "collab.reply")}));
  center->connectFeeds();
  ASSERT_TRUE(test::waitUntil([&] { return !outlet.system.isEmpty(); }));
  // Lets the feeds settle, so that the explicit poll below meets item 2 as one already raised.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  test::await(center->poll());
  EXPECT_EQ(raisedIds(), QList<qint64>{2});
}

TEST_F(NotificationCenterTest, AnAccountChangeStopsAnOldCentreFromRecordingOrRaising) {
  seed({item(1)});
  // The centre is deliberately not disposed here: it has to notice by itself that the account is
  // gone.
  test::await(app->signOut());
  EXPECT_FALSE(center->current()) << "the store now holds no account's data of this centre";
  // Item 2 would be news to a centre that is still current, so silence here is down to the account
  // change.
  service.on("GET", api("/notifications"), listPage({item(1), item(2)}));
  test::await(center->poll());
  EXPECT_TRUE(outlet.system.isEmpty());
  EXPECT_FALSE(test::await(store->value(NotificationCenter::receiptsKey)).has_value());
}

TEST_F(NotificationCenterTest, StableIdsKeepTheLow31BitsOrHashTheText) {
  struct Case {
    Json id;
    qint64 expected;
  };
  // 0x100000005 is 2^32 + 5, and its low 31 bits are 5. 0x7FFFFFFF is the largest value that
  // passes unchanged.
  const QList<Case> cases{{Json(5), 5}, {Json(0x100000005LL), 5}, {Json(0x7FFFFFFF), 0x7FFFFFFF}};
  for (const Case& each : cases) {
    EXPECT_EQ(NotificationCenter::stableId(shareJson(Json{{"id", each.id}})), each.expected);
  }
  const qint64 text = NotificationCenter::stableId(shareJson(Json{{"id", "n-17"}}));
  EXPECT_EQ(text, NotificationCenter::stableId(shareJson(Json{{"id", "n-17"}})));
  EXPECT_NE(text, NotificationCenter::stableId(shareJson(Json{{"id", "n-18"}})));
  EXPECT_GE(text, 0);
  EXPECT_LE(text, 0x7FFFFFFF);
  // A fixed hash: the same number on every run and every build.
  EXPECT_EQ(NotificationCenter::stableId(shareJson(Json::object())), 0xe3b0c442LL & 0x7FFFFFFF)
      << "SHA-256 of the empty text";
}

// The centre's stream of the account's events retries on the application's
// clock through the one back-off of every stream: min(2^n, 30) s.
TEST_F(NotificationCenterTest, AFailingStreamBacksOffOnTheApplicationsClock) {
  service.on("GET", api("/notifications"), listPage({}));
  // Twelve failures are more than the first request and its seven retries use up.
  service.onSequence("GET", api("/me/events"), std::vector<FixtureReply>(12, FixtureReply::json(502, "{}")));
  const auto streamRequests = [&] { return service.requestsTo(api("/me/events")).size(); };
  center->connectFeeds();
  ASSERT_TRUE(test::waitUntil([&] { return streamRequests() == 1; }));
  // The sixth wait would be 32 s and is capped at 30; the second 30 shows that it stays there.
  for (auto wait : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
    // The clock may move only once the stream is waiting; advanced earlier, the time would pass
    // before the retry was scheduled.
    ASSERT_TRUE(test::waitUntil([&] {
      const auto* stream = center->findChild<SseStream*>();
      return stream && stream->state() == SseStream::State::waiting;
    }));
    const auto before = streamRequests();
    // Stops 1 ms short and runs the event loop, giving a retry that is due too early the chance to
    // show itself.
    clock.advance(std::chrono::milliseconds(wait) - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(streamRequests(), before) << "retried before " << wait.count() << " s";
    clock.advance(1ms);
    EXPECT_TRUE(test::waitUntil([&] { return streamRequests() > before; }))
        << "did not retry after " << wait.count() << " s";
  }
}

}  // namespace
}  // namespace quorvel
