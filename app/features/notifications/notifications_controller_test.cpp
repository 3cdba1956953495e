/*
 * Runs the controller against a scripted service and a clock moved by hand, and checks the
 * requests it sends as well as the state it holds. By default the stream is refused, so most tests
 * drive polling alone by advancing the clock one interval; stream tests script their own events
 * and hold them back until release(). Replies are scripted before the controller starts, because
 * each list request takes the next one in order. The tests wait for a poll to finish before
 * reading the list.
 */
#include "features/notifications/notifications_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// `count` unread notifications with ids from `first` on, and the cursor of
// the page after them.
FixtureReply page(int first, int count, std::optional<std::string> cursor,
                  std::optional<int> unread = std::nullopt) {
  // Ids run from `first` without a gap: page(51, 50, "c3") holds 51 to 100. If `unread` is left
  // out, so is the field, and the controller counts the unread items itself.
  Json items = Json::array();
  for (int id = first; id < first + count; ++id) {
    items.push_back({{"id", id}, {"type", "collab.reply"}, {"is_read", false}});
  }
  Json body{{"items", items}};
  if (cursor) body["next_cursor"] = *cursor;
  if (unread) body["unread_count"] = *unread;
  return FixtureReply::json(200, body.dump());
}

// A stream that connects and holds these events back until release().
FixtureReply heldEvents(const std::vector<std::pair<std::string, std::string>>& events) {
  std::string body;
  // A blank line ends each event in the event-stream format, so the events arrive as separate ones
  // and in the order given.
  for (const auto& [name, data] : events) body += "event: " + name + "\ndata: " + data + "\n\n";
  FixtureReply reply = FixtureReply::text(200, body, "text/event-stream");
  reply.stallAfterBytes = 0;
  return reply;
}

// Compares order and membership by id alone; at() throws if an item has no id.
QList<qint64> idsOf(const QList<JsonPtr>& items) {
  QList<qint64> ids;
  for (const JsonPtr& item : items) ids.append(item->at("id").get<qint64>());
  return ids;
}

// The order of the bases matters: ServiceTest is built first, so what the constructor hands to
// AppStack already exists.
class NotificationsControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  NotificationsControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // The sign-in is stored before the app initializes, and the controller is made last, once the
    // default replies are in place.
    storeSignIn();
    test::await(app->initialize());
    // Polling alone unless a test scripts a stream.
    service.on("GET", api("/me/events"), FixtureReply::json(403, R"({"error":{"message":"no"}})"));
    service.on("POST", api("/notifications/read"), FixtureReply::json(200, "{}"));
    controller = std::make_unique<NotificationsController>(quorvelApi, *app);
  }

  void TearDown() override {
    // The controller goes before release(), so replies still held back cannot reach it during
    // teardown.
    controller->dispose();
    controller.reset();
    service.release();
  }

  std::vector<test::RecordedRequest> listRequests() const {
    return service.requestsTo(api("/notifications"));
  }
  // The cursor of each list request, "" for the first page.
  std::vector<std::string> cursors() const {
    std::vector<std::string> out;
    for (const auto& request : listRequests()) {
      const auto values = request.paramValues("cursor");
      out.push_back(values.empty() ? "" : values.front());
    }
    return out;
  }
  // Counting requests is not enough, since a request is recorded before its reply is applied; the
  // poll must also have ended. A failed assertion here returns from this helper only, not from the
  // test that called it.
  void waitForRequests(std::size_t count) {
    ASSERT_TRUE(
        test::waitUntil([&] { return listRequests().size() >= count && !controller->pollInFlight(); }));
  }
  // Started on polling alone: the stream was refused.
  void startPolling() {
    // start() returns with the stream just opened, so the refusal has to be waited for. Once it
    // arrives the stream is dropped and the timer remains.
    test::await(controller->start());
    ASSERT_TRUE(test::waitUntil([&] { return !controller->streaming(); }));
    ASSERT_TRUE(controller->polling());
  }
  // Advances exactly one interval, which makes one poll due.
  void tick() { clock.advance(NotificationsController::pollInterval); }

  // Declared before the controller, which keeps a reference to it and is therefore destroyed
  // first.
  QuorvelApi quorvelApi{client};
  std::unique_ptr<NotificationsController> controller;
};

TEST_F(NotificationsControllerTest, APollReadsAgainAsManyPagesAsAreLoaded) {
  // The first three replies serve the start and two loadMore() calls; the other three serve one
  // poll. Changing the number of calls shifts which reply each request gets.
  service.onSequence("GET", api("/notifications"),
                     {page(1, 50, "c2", 150), page(51, 50, "c3"), page(101, 50, "c4"),
                      // The poll: three pages, the first with a new count.
                      page(1, 50, "c2", 149), page(51, 50, "c3"), page(101, 50, "c5")});
  startPolling();
  test::await(controller->loadMore());
  test::await(controller->loadMore());
  ASSERT_EQ(controller->items().size(), 150);
  EXPECT_EQ(controller->unreadCount(), 150) << "further pages leave the count";

  tick();
  waitForRequests(6);
  // With 150 items loaded, the poll gathers 50, 100 and then 150 and stops, although the third
  // page names c5.
  EXPECT_EQ(cursors(), (std::vector<std::string>{"", "c2", "c3", "", "c2", "c3"}));
  EXPECT_EQ(controller->items().size(), 150);
  EXPECT_EQ(controller->nextCursor(), QString("c5")) << "the cursor of the last page read";
  EXPECT_EQ(controller->unreadCount(), 149) << "the first page's count";
}

TEST_F(NotificationsControllerTest, APollWithFewItemsLoadedReadsOnlyTheFirstPage) {
  // The poll's first page holds 11 items, no fewer than the 10 loaded, so the offered cursor c2 is
  // never followed.
  service.onSequence("GET", api("/notifications"), {page(1, 10, "c2"), page(1, 11, "c2")});
  startPolling();
  tick();
  waitForRequests(2);
  tick();
  waitForRequests(3);
  EXPECT_EQ(cursors(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(controller->items().size(), 11);
}

TEST_F(NotificationsControllerTest, APollStopsAtACursorItAlreadyFollowed) {
  service.onSequence(
      "GET", api("/notifications"),
      {page(1, 50, "c2"), page(51, 50, "c3"), page(101, 50, "c4"), page(1, 50, "c2"), page(51, 50, "c2")});
  // Loads 150 items, so after two pages the poll still wants more: 100 is below 150. The second
  // page points back to c2, which was already used, and only that check ends the loop.
  startPolling();
  test::await(controller->loadMore());
  test::await(controller->loadMore());
  tick();
  waitForRequests(5);
  clock.flush();
  EXPECT_EQ(cursors(), (std::vector<std::string>{"", "c2", "c3", "", "c2"}));
  // What was gathered is applied as it stands, so the list goes from 150 to 100 items and the
  // repeated cursor is kept.
  EXPECT_EQ(controller->items().size(), 100);
  EXPECT_EQ(controller->nextCursor(), QString("c2"));
}

// A list on screen redoes its rows whenever the controller says it changed,
// so a poll that brings nothing new must say nothing and keep every item it
// holds; one that brings news keeps the items it did not touch.
TEST_F(NotificationsControllerTest, APollTellsOnlyOfNewsAndKeepsTheItemsItDidNotTouch) {
  // Three versions of the list are prepared: unchanged, with notification 2 read, and with a new
  // notification 9 in front. Each poll gets the next one.
  Json readTwo = Json::parse(page(1, 3, std::nullopt).body);
  readTwo["items"][1]["is_read"] = true;
  Json newFirst = readTwo;
  newFirst["items"].insert(newFirst["items"].begin(),
                           Json{{"id", 9}, {"type", "collab.reply"}, {"is_read", false}});
  service.onSequence("GET", api("/notifications"),
                     {page(1, 3, std::nullopt), page(1, 3, std::nullopt),
                      FixtureReply::json(200, readTwo.dump()), FixtureReply::json(200, newFirst.dump())});
  startPolling();
  int changes = 0;
  // Counting starts after startPolling(), because the first refresh notifies on its own.
  QObject::connect(controller.get(), &ChangeNotifier::changed, [&] { ++changes; });
  const QList<JsonPtr> first = controller->items();

  tick();
  waitForRequests(2);
  EXPECT_EQ(changes, 0) << "the same page again";
  // Items are compared by pointer, so this fails if the poll put equal copies in place of the held
  // ones.
  ASSERT_EQ(controller->items(), first) << "the very items held, not equal copies";

  tick();
  waitForRequests(3);
  EXPECT_EQ(changes, 1) << "the second notification was read elsewhere";
  QList<JsonPtr> now = controller->items();
  ASSERT_EQ(now.size(), 3);
  EXPECT_EQ(now[0], first[0]);
  // Notification 2 has the same id but other content, so it is a new object, while its neighbours
  // keep theirs.
  EXPECT_NE(now[1], first[1]);
  EXPECT_TRUE(now[1]->at("is_read").get<bool>());
  EXPECT_EQ(now[2], first[2]);

  tick();
  waitForRequests(4);
  EXPECT_EQ(changes, 2) << "a new notification came in first";
  const QList<JsonPtr> shifted = controller->items();
  EXPECT_EQ(idsOf(shifted), QList<qint64>({9, 1, 2, 3}));
  // The new item moves every other one down a place, so none matches by position and each has to
  // be found through its id.
  EXPECT_EQ(shifted.mid(1), now) << "the held items are found by id when the order moved";
}

TEST_F(NotificationsControllerTest, AFailedPollLeavesTheListAndARefusedStreamLeavesPolling) {
  service.onSequence("GET", api("/notifications"),
                     {page(1, 3, std::nullopt, 2), FixtureReply::json(500, "{}")});
  startPolling();
  EXPECT_EQ(service.requestsTo(api("/me/events")).size(), 1u);
  tick();
  waitForRequests(2);
  EXPECT_EQ(idsOf(controller->items()), QList<qint64>({1, 2, 3}));
  EXPECT_EQ(controller->unreadCount(), 2);
  EXPECT_FALSE(controller->failed()) << "only a refresh records its failure";
  tick();
  waitForRequests(3);
  EXPECT_EQ(service.requestsTo(api("/me/events")).size(), 1u) << "the refused stream is not opened again";

  // The same kind of failure is recorded when a refresh meets it, and loading ends on that path
  // too.
  test::await(controller->refresh());
  EXPECT_TRUE(controller->failed());
  EXPECT_FALSE(controller->loading());
}

TEST_F(NotificationsControllerTest, StreamedNotificationsGoInAtOnceWithoutAPoll) {
  // The poll on connecting fails, so the list holds what the events made it.
  service.onSequence("GET", api("/notifications"),
                     {FixtureReply::json(200, R"({"items":[{"id":1},{"id":2,"title":"old"},{"id":3}]})"),
                      FixtureReply::json(500, "{}")});
  service.on("GET", api("/me/events"),
             heldEvents({{"notification", R"({"notification":{"id":2,"title":"new"}})"},
                         {"notification", R"({"notification":{"id":9},"unread_count":7.9})"},
                         {"other", R"({"unread_count":1})"}}));
  test::await(controller->start());
  ASSERT_TRUE(test::waitUntil([&] { return controller->streaming(); }));
  // The failing poll must be over before the events are let go; otherwise it could not be told
  // apart from a poll that an event started.
  waitForRequests(2);
  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return controller->items().size() == 4; }));
  // The list reaches four items at the second event, so pending work is run once more to give the
  // third a chance to do harm before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(idsOf(controller->items()), QList<qint64>({9, 1, 2, 3}));
  EXPECT_EQ(controller->items()[2]->at("title"), "new") << "replaced in place";
  // The fractional 7.9 is read as 7, and the last event leaves it alone.
  EXPECT_EQ(controller->unreadCount(), 7);
  EXPECT_EQ(listRequests().size(), 2u) << "the refresh and the poll on connecting only";
}

// One "unread" event's data and the count expected after it.
struct UnreadCase {
  const char* data;
  qint64 count;
};

// Reuses the whole fixture, so each case gets its own service, clock and controller.
class UnreadEventTest : public NotificationsControllerTest,
                        public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(UnreadEventTest, SetsANumericCountThenPolls) {
  // The poll after the event fails, so the count is the event's.
  service.onSequence("GET", api("/notifications"),
                     {page(1, 2, std::nullopt), page(1, 2, std::nullopt), FixtureReply::json(500, "{}")});
  service.on("GET", api("/me/events"), heldEvents({{"unread", GetParam().data}}));
  test::await(controller->start());
  ASSERT_TRUE(test::waitUntil([&] { return controller->streaming(); }));
  // The start and the poll on connecting both find two unread items, so the count is 2 before the
  // event is released.
  waitForRequests(2);
  service.release();
  // The third request is the poll the event starts. It is made in every case, also when the event
  // carries no usable count.
  waitForRequests(3);
  EXPECT_EQ(controller->unreadCount(), GetParam().count);
}

// The third case keeps the 2 from before: "count" is present but not a number, so "unread_count"
// is not consulted and 5 is never used.
INSTANTIATE_TEST_SUITE_P(NotificationsController, UnreadEventTest,
                         ::testing::Values(UnreadCase{R"({"count":3})", 3},
                                           UnreadCase{R"({"unread_count":4})", 4},
                                           // A count that is there but no number: only the poll.
                                           UnreadCase{R"({"count":"many","unread_count":5})", 2}));

TEST_F(NotificationsControllerTest, MarksChangeOnlyItemsWhoseStateDiffers) {
  // Notification 3 has no "is_read" and so counts as unread, in line with the count of 1.
  service.on("GET", api("/notifications"),
             FixtureReply::json(200, R"({"items":[{"id":1,"is_read":true},{"id":2,"is_read":true},
               {"id":3}],"unread_count":1})"));
  test::await(controller->refresh());

  test::await(controller->markRead({1}));
  EXPECT_EQ(controller->unreadCount(), 1) << "already read: nothing changes";
  // Two read items become unread, so the count goes from 1 to 3, and their read time is cleared.
  test::await(controller->markRead({1, 2}, false));
  EXPECT_EQ(controller->unreadCount(), 3);
  EXPECT_TRUE(controller->items()[0]->at("read_at").is_null());
  // Items 1 and 3 are both unread by now, so the count falls by two, from 3 to 1.
  test::await(controller->markRead({1, 3}));
  EXPECT_EQ(controller->unreadCount(), 1);
  EXPECT_EQ(controller->items()[0]->at("is_read"), true);
  EXPECT_TRUE(controller->items()[0]->at("read_at").is_string());
  const auto posts = service.requestsTo(api("/notifications/read"));
  // The first call changed nothing in the list but was still posted, hence three posts; posts[1]
  // belongs to the second call.
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(Json::parse(posts[1].body), Json::parse(R"({"ids":[1,2],"read":false})"));

  test::await(controller->markRead({}));
  EXPECT_EQ(service.requestsTo(api("/notifications/read")).size(), 3u) << "an empty list sends nothing";
}

TEST_F(NotificationsControllerTest, MarkAllReadZeroesTheCountBeyondTheLoadedItems) {
  // 120 unread with 50 loaded: marking the loaded items alone would leave 70.
  service.on("GET", api("/notifications"), page(1, 50, "c2", 120));
  // The post fails on purpose, and the marks and the zero stay, since a failed post does not undo
  // the local change.
  service.on("POST", api("/notifications/read"), FixtureReply::json(500, "{}"));
  test::await(controller->refresh());
  test::await(controller->markAllRead());
  EXPECT_EQ(controller->unreadCount(), 0);
  for (const JsonPtr& item : controller->items()) EXPECT_EQ(item->at("is_read"), true);
  // The request asks for all and names no ids, so it also covers the items that are not loaded.
  EXPECT_EQ(Json::parse(service.requestsTo(api("/notifications/read")).back().body),
            Json::parse(R"({"all":true,"read":true})"));
}

TEST_F(NotificationsControllerTest, OnlyAnImportableVersionNoticeIsImported) {
  // Builds a notice that passes every check by default, so each refused one below fails for a
  // single reason: an unlisted source, a zero id, an id that is no number, or another type.
  const auto notice = [](const char* source, const char* paperId,
                         const char* type = "library.paper_version") {
    return shareJson(
        Json{{"id", 4},
             {"type", type},
             {"project_id", "p1"},
             {"payload", {{"paper_id", paperId}, {"source", source}, {"external_id", " 2101.00001 "}}}});
  };
  for (const JsonPtr& refused : {notice("scholar", "12"), notice("arxiv", "0"), notice("arxiv", "x"),
                                 notice("arxiv", "12", "library.paper_ready")}) {
    try {
      test::await(controller->addVersion(refused));
      // Reached only if no exception was thrown; the message shows which notice got through.
      ADD_FAILURE() << refused->dump();
    } catch (const ApiException& error) {
      EXPECT_EQ(error.message(), NotificationsController::kCannotAddVersion);
    }
  }
  EXPECT_TRUE(service.requestsTo(api("/papers/12/versions/import")).empty());

  // Notification 4 has to be in the held list with a count of 1, because marking it read changes
  // the count only for held items.
  service.on("GET", api("/notifications"),
             FixtureReply::json(200, R"({"items":[{"id":4}],"unread_count":1})"));
  test::await(controller->refresh());
  service.on("POST", api("/papers/12/versions/import"),
             FixtureReply::json(200, R"({"paper":{"id":30,"project_id":"p1"},"primary_paper_id":30})"));
  const auto added = test::await(controller->addVersion(notice("arxiv", "12")));
  // The paper id comes from "primary_paper_id" in the reply, the project from the notice.
  EXPECT_EQ(added, (NotificationsController::AddedVersion{30, "p1"}));
  const auto imports = service.requestsTo(api("/papers/12/versions/import"));
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(Json::parse(imports[0].body)["source"], "arxiv");
  EXPECT_TRUE(controller->addingVersions().isEmpty());
  EXPECT_EQ(controller->unreadCount(), 0) << "the notice is marked read";

  // A reply whose primary paper id is 0 counts as a failed import even with status 200. The notice
  // must not stay listed as being added afterwards.
  service.on("POST", api("/papers/12/versions/import"), FixtureReply::json(200, R"({"primary_paper_id":0})"));
  EXPECT_THROW(test::await(controller->addVersion(notice("arxiv", "12"))), ApiException);
  EXPECT_TRUE(controller->addingVersions().isEmpty());
}

TEST_F(NotificationsControllerTest, RowsTakeTitlesAndTargetsFromTheOfflineCopy) {
  RecordOptions options;
  options.projectId = "p1";
  // The mark a7 refers to paper 42, so its row takes two lookups: the mark gives the paper id, and
  // the paper gives the title.
  test::await(store->upsertRecord("paper", "42", Json{{"id", 42}, {"project_id", "p1"}, {"title", "Graphs"}},
                                  options));
  test::await(store->upsertRecord("annotation", "a7", Json{{"id", "a7"}, {"paper_id", 42}}, options));

  const auto row = [&](Json json) { return test::await(controller->rowFor(shareJson(std::move(json)))); };
  const ActivityRow cachedPaper = row(
      {{"project_id", "p1"}, {"project_name", "Thesis"}, {"subject_kind", "paper"}, {"subject_id", "42"}});
  EXPECT_EQ(cachedPaper.paperTitle, QString("Graphs"));
  EXPECT_EQ(cachedPaper.target, LinkTarget(PaperTarget{.projectId = "p1", .paperId = 42}));

  // Paper 43 is not in the store, so no cached title reaches the row.
  const ActivityRow missingPaper = row(
      {{"project_id", "p1"}, {"project_name", "Thesis"}, {"subject_kind", "paper"}, {"subject_id", "43"}});
  EXPECT_EQ(missingPaper.paperTitle, QString("Thesis")) << "the project name stands in";

  const ActivityRow mark = row({{"project_id", "p1"},
                                {"subject_kind", "annotation"},
                                {"subject_id", "a7"},
                                {"link", "https://x.test/somewhere"}});
  EXPECT_EQ(mark.paperTitle, QString("Graphs"));
  // The notification has a link of its own, but it is not a paper target, so the one built from
  // the cached mark replaces it, with the mark as anchor.
  EXPECT_EQ(mark.target, LinkTarget(PaperTarget{.projectId = "p1", .paperId = 42, .anchor = "a7"}));

  const ActivityRow unknownMark =
      row({{"project_id", "p1"}, {"subject_kind", "annotation"}, {"subject_id", "a8"}});
  EXPECT_EQ(unknownMark.paperTitle, std::nullopt);
  // Mark a8 is not stored, so its paper is unknown and no target can be made, although the project
  // is given.
  EXPECT_EQ(unknownMark.target, std::nullopt);
}

TEST_F(NotificationsControllerTest, PauseStopsPollingAndResumePollsAndReconnects) {
  service.on("GET", api("/notifications"), page(1, 2, std::nullopt));
  startPolling();
  controller->pause();
  EXPECT_FALSE(controller->polling());
  // A full interval passes while paused, and the list requests stay at the one made by the start.
  tick();
  clock.flush();
  QCoreApplication::processEvents();
  EXPECT_EQ(listRequests().size(), 1u);
  controller->resume();
  // The second request comes from resume() itself; the clock has not moved since the pause.
  waitForRequests(2);
  EXPECT_TRUE(controller->polling());
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/me/events")).size() == 2; }))
      << "resuming opens the stream again, even after a refusal";
}

TEST_F(NotificationsControllerTest, ADisposedControllerDropsARunningPoll) {
  FixtureReply slow = page(5, 1, std::nullopt);
  // Holds back the whole reply, so the controller can be disposed while the poll is still waiting.
  slow.stallBeforeHeaders = true;
  service.onSequence("GET", api("/notifications"), {page(1, 2, std::nullopt), slow});
  startPolling();
  int notified = 0;
  QObject::connect(controller.get(), &ChangeNotifier::changed, [&] { ++notified; });
  tick();
  ASSERT_TRUE(test::waitUntil([&] { return listRequests().size() == 2; }));
  controller->dispose();
  service.release();
  // The poll is not cancelled: it wakes when the reply comes, sees the disposal, clears its flag
  // and leaves without applying notification 5.
  ASSERT_TRUE(test::waitUntil([&] { return !controller->pollInFlight(); }));
  EXPECT_EQ(idsOf(controller->items()), QList<qint64>({1, 2}));
  EXPECT_EQ(notified, 0);
}

// Every controller's stream of the account's events retries on the
// application's clock through the one back-off of every stream.
TEST_F(NotificationsControllerTest, AFailingStreamBacksOffOnTheApplicationsClock) {
  using namespace std::chrono_literals;
  service.on("GET", api("/notifications"), page(1, 2, std::nullopt));
  service.onSequence("GET", api("/me/events"),
                     std::vector<test::FixtureReply>(12, test::FixtureReply::json(502, "{}")));
  const auto streamRequests = [&] { return service.requestsTo(api("/me/events")).size(); };
  test::await(controller->start());
  ASSERT_TRUE(test::waitUntil([&] { return streamRequests() == 1; }));
  // The wait doubles from 1 to 16 seconds and is then held at 30, which the repeated last value
  // confirms.
  for (auto wait : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
    // The clock may move only once the stream is waiting; moved earlier, the time would pass
    // before the retry was scheduled. The stream is found as a child of the controller, which
    // parents it on connecting.
    ASSERT_TRUE(test::waitUntil([&] {
      const auto* stream = controller->findChild<SseStream*>();
      return stream && stream->state() == SseStream::State::waiting;
    }));
    const auto before = streamRequests();
    // Stopping one millisecond short shows that the retry is not early, and the last millisecond
    // that it is not late.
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
