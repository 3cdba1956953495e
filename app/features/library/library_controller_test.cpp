/*
 * Drives a LibraryController against a fixture service, a local store and a clock moved by hand.
 * The tests set the replies first, await a load or a write, and then check the controller's state,
 * the requests the service recorded, and often the store's records or queued writes. offline()
 * switches the same controller to its cached copy, so one test can compare both paths. Where
 * timing matters, a reply is stalled or delayed and the test waits for its request to arrive
 * before the next step.
 */
#include "features/library/library_controller.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

#include "data/api_exception.h"
#include "data/store/local_store_faults.h"
#include "features/library/library_test_fixture.h"

namespace quorvel {
namespace {

TEST_F(LibraryControllerTest, TheSameFiltersListTheSamePapersOnlineAndOffline) {
  // Tag "ml", the search "graphs", sorted by title A to Z: the service's
  // answer and the offline evaluation of the cached copy agree.
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperC})));
  // Without automatic selection a load picks no paper, so no summary is fetched along the way.
  library->autoSelect = false;
  library->setSort(LibrarySort::title);
  library->setSelectedTags({"ml"});
  library->setQuery("graphs");
  // Moves past the delay of the typed search, so no delayed reload is left waiting when the
  // explicit load runs.
  clock.advance(LibraryController::queryDelay);
  test::await(library->loadPapers());
  ASSERT_EQ(library->error(), std::nullopt);
  const QList<qint64> online = ids(library->papers());
  const auto requests = sent("GET", "/papers");
  // The setters above may have sent requests of their own, so the one to check is picked by its
  // search text.
  const auto request = *std::find_if(requests.begin(), requests.end(), [](const auto& r) {
    return r.paramValues("query") == std::vector<std::string>{"graphs"};
  });
  EXPECT_EQ(request.paramValues("query"), std::vector<std::string>{"graphs"});
  EXPECT_EQ(request.paramValues("sort"), std::vector<std::string>{"title"});
  // No direction was set; "asc" comes from sorting by title.
  EXPECT_EQ(request.paramValues("direction"), std::vector<std::string>{"asc"});

  offline();
  test::await(library->loadPapers());
  ASSERT_EQ(library->error(), std::nullopt);
  EXPECT_EQ(ids(library->papers()), online)
      << "the archived paper stays out, the unreadable date fails nothing";
  // total() counts the papers matching the view, while the shelf counts below cover the whole
  // library whatever the filters: two papers match out of three active ones, and the one archived
  // paper is counted apart.
  EXPECT_EQ(library->total(), 2);
  EXPECT_EQ(library->allCount(), 3);
  EXPECT_EQ(library->archivedCount(), 1);
  EXPECT_EQ(library->favouritesCount(), 1);
}

// Two loads overlap and the older one is answered last. Its paper 1 must replace neither the newer
// list nor the selection made from it.
TEST_F(LibraryControllerTest, OnlyTheNewestLoadTakesEffect) {
  FixtureReply slow = FixtureReply::json(200, page({kPaperA}));
  slow.stallBeforeHeaders = true;
  service.onSequence("GET", api("/papers"), {slow, FixtureReply::json(200, page({kPaperB}))});
  auto first = library->loadPapers();
  // Replies are handed out in the order of requests, so the second load may start only once the
  // first request has taken the stalled reply.
  ASSERT_TRUE(test::waitUntil([&] { return sent("GET", "/papers").size() == 1; }));
  test::await(library->loadPapers());
  EXPECT_EQ(ids(library->papers()), QList<qint64>{2});
  // Loading ends with the newest load, although the older request is still open.
  EXPECT_FALSE(library->loading());
  service.release();
  test::await(std::move(first));
  EXPECT_EQ(ids(library->papers()), QList<qint64>{2}) << "the older answer is dropped";
  EXPECT_EQ(library->selectedPaperId(), 2);
}

// Offline, a keystroke's list is filtered away from the event loop: of two
// loads in flight the newer one's text is listed, and a paper the offline
// copy gained since (a sync's write) is listed at the next load, counted too.
TEST_F(LibraryControllerTest, OfflineKeystrokesListTheNewestTextAndTheCopyAsWritten) {
  offline();
  test::await(library->loadPapers());
  ASSERT_EQ(library->total(), 3);

  // Gives the address of the first paper's raw record. The same address after another load means
  // that the decoded copy was reused, which comparing the contents could not show.
  const auto firstRecord = [&] { return library->papers().first().raw().get(); };
  const void* decoded = firstRecord();
  test::await(library->loadPapers());
  EXPECT_EQ(firstRecord(), decoded) << "no write, so the copy is not read and decoded again";
  test::await(library->loadPapers());
  EXPECT_EQ(firstRecord(), decoded) << "nor at the load after";

  library->setQuery("alpha");
  // This load starts under "alpha" and is still unfinished when the text changes, so its result no
  // longer fits the view.
  auto older = library->loadPapers();
  library->setQuery("gamma");
  test::await(library->loadPapers());
  test::await(std::move(older));
  EXPECT_EQ(ids(library->papers()), QList<qint64>{3}) << "the older keystroke's list is dropped";
  EXPECT_FALSE(library->loading());

  const Json added = Json::parse(R"({"id":5,"project_id":"p1","title":"Epsilon graphs","version":1,
    "created_at":"2026-01-05T09:00:00Z"})");
  RecordOptions options;
  options.projectId = "p1";
  options.paperId = 5;
  // Writes straight to the store, past the controller, so the next load has to notice the change
  // by itself.
  test::await(store->upsertRecord("paper", "5", added, options));
  // Both loads after the write wait for the copy read anew; the read is one:
  // the newer joins the older one's read rather than decoding them again.
  library->setQuery("alpha");
  auto beforeRead = library->loadPapers();
  library->setQuery("graphs");
  test::await(library->loadPapers());
  test::await(std::move(beforeRead));
  EXPECT_TRUE(ids(library->papers()).contains(5)) << "the copy is read again after a write";
  EXPECT_FALSE(library->loading());
  EXPECT_EQ(library->allCount(), 4);
  // Takes the new address after the write; the load that follows must reuse this record, as the
  // loads before the write reused theirs.
  const void* reread = firstRecord();
  test::await(library->loadPapers());
  EXPECT_EQ(firstRecord(), reread) << "one list decoded from the read both loads waited for";

  test::await(store->removeRecord("paper", "5"));
  test::await(library->loadPapers());
  EXPECT_FALSE(ids(library->papers()).contains(5)) << "and after a removal";
  EXPECT_EQ(library->allCount(), 3);
}

// The second page repeats paper 2, which is already listed, and holds paper 3 twice. Each is
// listed once, so the pages [1, 2] and [2, 3, 3] give [1, 2, 3].
TEST_F(LibraryControllerTest, FurtherPagesAppendOnlyPapersNotListedYet) {
  library->cursorPaging = true;
  service.onSequence("GET", api("/papers"),
                     {FixtureReply::json(200, page({kPaperA, kPaperB}, "c2")),
                      FixtureReply::json(200, page({kPaperB, kPaperC, kPaperC}))});
  test::await(library->loadPapers());
  ASSERT_TRUE(library->hasMore());
  test::await(library->loadMore());
  EXPECT_EQ(ids(library->papers()), (QList<qint64>{1, 2, 3}));
  EXPECT_FALSE(library->hasMore());
  EXPECT_EQ(sent("GET", "/papers").back().paramValues("cursor"), std::vector<std::string>{"c2"});
  // The last page brought no cursor, so this call ends without a request and the count stays at
  // two.
  test::await(library->loadMore());
  EXPECT_EQ(sent("GET", "/papers").size(), 2u) << "no further page without a cursor";
}

// A page asked for by scrolling is still on its way when all the ids are wanted. The second call
// waits for that page and goes on from its cursor, so three pages take three requests.
TEST_F(LibraryControllerTest, AllPaperIdsLoadTheRemainingPagesOnce) {
  library->cursorPaging = true;
  library->autoSelect = false;
  FixtureReply second = FixtureReply::json(200, page({kPaperB}, "c3"));
  second.stallBeforeHeaders = true;
  service.onSequence(
      "GET", api("/papers"),
      {FixtureReply::json(200, page({kPaperA}, "c2")), second, FixtureReply::json(200, page({kPaperC}))});
  test::await(library->loadPapers());
  auto scrolled = library->loadMore();
  // The scrolled page's request must be out before all the ids are asked for, or there would be
  // nothing to join.
  ASSERT_TRUE(test::waitUntil([&] { return sent("GET", "/papers").size() == 2; }));
  auto all = library->loadAllPaperIds();
  service.release();
  test::await(std::move(scrolled));
  EXPECT_EQ(test::await(std::move(all)), (QList<qint64>{1, 2, 3}));
  const auto pages = sent("GET", "/papers");
  ASSERT_EQ(pages.size(), 3u) << "the page already on its way is joined, not asked for twice";
  // "c3" came with the joined page, which shows that its answer was used to go on.
  EXPECT_EQ(pages[2].paramValues("cursor"), std::vector<std::string>{"c3"});
}

TEST_F(LibraryControllerTest, AllPaperIdsGiveUpOnAPageThatMovesNothingOn) {
  library->cursorPaging = true;
  library->autoSelect = false;
  // The service hands the same page and cursor back: asking again would
  // never end.
  service.onSequence(
      "GET", api("/papers"),
      {FixtureReply::json(200, page({kPaperA}, "c2")), FixtureReply::json(200, page({kPaperA}, "c2"))});
  test::await(library->loadPapers());
  // An empty optional, not the one id known so far, lets the caller tell an incomplete answer from
  // a complete one.
  EXPECT_EQ(test::await(library->loadAllPaperIds()), std::nullopt);
  EXPECT_EQ(sent("GET", "/papers").size(), 2u);
  EXPECT_EQ(ids(library->papers()), (QList<qint64>{1}));
}

// The same five writes run online and then offline, and the queued writes are compared one by one
// with the recorded requests. A queued write that differed from its online form would do something
// else once it is sent.
TEST_F(LibraryControllerTest, OfflineWritesQueueExactlyTheOnlineRequests) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperB})));
  service.on("PUT", api("/papers/1/star"), FixtureReply::json(200, kPaperA));
  service.on("POST", api("/papers/1/tags"), FixtureReply::json(200, kPaperA));
  service.on("DELETE", api("/papers/1/tags/7"), FixtureReply::json(200, kPaperA));
  service.on("PUT", api("/papers/1/read-state"), FixtureReply::json(200, "{}"));
  service.on("PUT", api("/papers/1/folders"), FixtureReply::json(200, kPaperA));
  test::await(library->loadPapers());
  // A copy taken before any write. Both rounds start from it, so the second round stars the paper
  // again instead of taking the star off.
  const Paper paper = library->papers().first();
  const PaperTag tag = paper.paperTags().first();

  const auto writeAll = [&] {
    test::await(library->toggleStar(paper));
    test::await(library->addTag(paper, "  new tag "));
    test::await(library->removeTag(paper, tag));
    test::await(library->setReadState(paper, "read"));
    (void)test::await(library->setPaperFolders(paper, {10, 11}));
  };
  writeAll();
  // The folder move reloads the list and the folders by itself; that reload
  // ends before the connection goes, so its answer cannot land over the
  // offline changes below.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0 && !library->loading(); }));
  std::vector<test::RecordedRequest> online;
  for (const auto& request : service.requests()) {
    // Keeps the writes to paper 1 only; the reloads the writes set off are GET requests and would
    // upset the pairing by index.
    if (request.method != "GET" && request.path.rfind(api("/papers/1/"), 0) == 0) online.push_back(request);
  }
  ASSERT_EQ(online.size(), 5u);

  offline();
  writeAll();
  const QList<QueuedWrite> queued = test::await(store->outbox());
  ASSERT_EQ(queued.size(), 5);
  for (int i = 0; i < 5; ++i) {
    const Json& payload = queued[i].payload;
    EXPECT_EQ(payload["method"].get<std::string>(), online[i].method);
    // Queued paths leave out the "/api/v1" prefix that the service sees.
    EXPECT_EQ("/api/v1" + payload["path"].get<std::string>(), online[i].path);
    // A request without a body counts as null here, and so does a queued write without a "body"
    // key, so the two compare equal.
    const Json body = online[i].body.empty() ? Json() : Json::parse(online[i].body);
    EXPECT_EQ(payload.value("body", Json()), body) << online[i].path;
    if (payload.contains("query") && !payload["query"].is_null()) {
      for (const auto& [key, value] : payload["query"].items()) {
        // Query values are queued as JSON, and dump() gives the text that the address carries: the
        // number 1 becomes "1".
        EXPECT_EQ(online[i].paramValues(key), std::vector<std::string>{value.dump()}) << key;
      }
    } else {
      EXPECT_TRUE(online[i].query.empty()) << online[i].path;
    }
  }
  EXPECT_EQ(queued[0].payload["label"], "Star · Alpha graphs");
  // The spaces around "  new tag " are gone, so the name was trimmed before it was queued.
  EXPECT_EQ(queued[1].payload["label"], "Tag \u201Cnew tag\u201D · Alpha graphs");

  // The offline copy holds the patched paper.
  const Paper cached = Paper::fromJson(test::await(store->record("paper", "1")));
  EXPECT_TRUE(cached.isStarred());
  EXPECT_EQ(cached.readState(), QString("read"));
  EXPECT_EQ(cached.folderIds(), (QList<qint64>{10, 11}));
  // The tag the paper came with was removed and the new one added, so only the new one is left.
  EXPECT_EQ(cached.tags(), QStringList{"new tag"});
}

TEST_F(LibraryControllerTest, AnAnswerArrivingAfterTheConnectionWentDoesNotCoverOfflineChanges) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperB})));
  test::await(library->loadPapers());
  const Paper paper = library->papers().first();
  ASSERT_FALSE(paper.isStarred());

  // A reload whose answer, the service's copy from before, is on its way
  // while the connection goes and the paper is starred offline.
  FixtureReply slow = FixtureReply::json(200, page({kPaperA, kPaperB}));
  // Long enough for the connection to go and the star to be queued before the answer comes. The
  // folder tree is delayed equally, so both reloads are caught on their way.
  slow.delay = std::chrono::milliseconds(600);
  service.on("GET", api("/papers"), slow);
  FixtureReply slowTree = FixtureReply::json(200, "[]");
  slowTree.delay = slow.delay;
  service.on("GET", api("/projects/p1/folders/tree"), slowTree);
  auto reload = library->loadPapers();
  auto folders = library->loadFolders();
  // The first request belongs to the load above; the second shows that the reload really left
  // while still online.
  ASSERT_TRUE(test::waitUntil([&] { return sent("GET", "/papers").size() == 2; }));
  offline();
  test::await(library->toggleStar(paper));
  test::await(std::move(reload));
  test::await(std::move(folders));

  // The list is the offline copy (the late answer held only papers 1 and
  // 2), which holds the change.
  EXPECT_FALSE(library->error().has_value());
  EXPECT_TRUE(ids(library->papers()).contains(3));
  const auto starred = std::find_if(library->papers().begin(), library->papers().end(),
                                    [](const Paper& listed) { return listed.id() == 1; });
  ASSERT_NE(starred, library->papers().end());
  EXPECT_TRUE(starred->isStarred());
  // The stored record is checked as well, since a late answer written to the store would lose the
  // star at the next offline load.
  EXPECT_TRUE(Paper::fromJson(test::await(store->record("paper", "1"))).isStarred());
}

TEST_F(LibraryControllerTest, ATagAddedAndRemovedOfflineLeavesNothingToSend) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperB})));
  test::await(library->loadPapers());
  offline();
  test::await(library->addTag(library->papers().first(), "draft"));
  // The paper is read from the list again for each write, because the listed one now carries the
  // tag added before it.
  test::await(library->addTag(library->papers().first(), "todo"));
  ASSERT_EQ(test::await(store->outbox()).size(), 2);
  const PaperTag provisional = library->papers().first().paperTags().first();
  // A tag added offline has no id from the service yet, so it carries a negative one that must not
  // appear in a request.
  EXPECT_EQ(provisional.id(), -1);
  EXPECT_EQ(provisional.name(), "draft");
  test::await(library->removeTag(library->papers().first(), provisional));
  const auto queued = test::await(store->outbox());
  ASSERT_EQ(queued.size(), 1) << "no addition is sent and no removal by a made-up id";
  EXPECT_EQ(queued.first().payload["body"], (Json{{"name", "todo"}}));
  const auto names = [](const Paper& paper) {
    QStringList out;
    for (const PaperTag& tag : paper.paperTags()) out << tag.name();
    return out;
  };
  EXPECT_EQ(names(library->papers().first()), QStringList{"todo"}) << "the other tag added offline stays";
  // The stored paper must agree with the list, or the removed tag would be back at the next
  // offline load.
  EXPECT_EQ(names(Paper::fromJson(test::await(store->record("paper", "2")))), QStringList{"todo"});
}

TEST_F(LibraryControllerTest, AStarQueuedOfflineStaysWhenTheOfflineCopyCannotBeWritten) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  test::await(library->loadPapers());
  offline();
  const qint64 favourites = library->favouritesCount();
  // From here the store cannot keep records, while its queue still works. The star therefore
  // counts as made although the cached paper cannot be patched.
  test::loseRecords(*store);
  test::await(library->toggleStar(library->papers().first()));
  EXPECT_EQ(test::await(store->outbox()).size(), 1) << "the star will be sent";
  EXPECT_TRUE(library->papers().first().isStarred()) << "so the screen keeps it";
  // The count moves with the star, compared with its value just before the write.
  EXPECT_EQ(library->favouritesCount(), favourites + 1);
}

// A star or a read state sent while online that gets no answer at all may
// have reached the service or not; sent again it does the same, so it goes to
// the send queue and the screen keeps it, as it would offline.
struct UnansweredWrite {
  // The name becomes the test's suffix. The path serves twice, for the stalled reply and for the
  // queued write expected, while `shown` tells whether a paper carries the change.
  const char* name;
  const char* path;
  const char* label;
  std::function<QCoro::Task<>(LibraryController&, const Paper&)> write;
  std::function<bool(const Paper&)> shown;
};

// Found by GoogleTest through its argument type, so a failure prints the case's name rather than
// the bytes of the struct.
[[maybe_unused]] void PrintTo(const UnansweredWrite& write, std::ostream* os) { *os << write.name; }

class LibraryUnansweredWrites : public LibraryControllerTest,
                                public ::testing::WithParamInterface<UnansweredWrite> {};

TEST_P(LibraryUnansweredWrites, AreQueuedAndKeptNotRefused) {
  const UnansweredWrite& c = GetParam();
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  FixtureReply silent = FixtureReply::json(200, kPaperA);
  silent.stallBeforeHeaders = true;
  service.on("PUT", api(c.path), silent);
  // The stalled answer is let go however the test ends, or the service
  // would wait for it as it stops.
  struct ReleaseAtEnd {
    test::FixtureService& service;
    ~ReleaseAtEnd() { service.release(); }
  } releaseAtEnd{service};
  test::await(library->loadPapers());
  // Nothing else may be under way, because a count of zero is read further down as the end of the
  // write's own request.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  ASSERT_TRUE(app->online());

  auto writing = c.write(*library, library->papers().first());
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api(c.path)).empty(); }));
  // The write has reached the service and still waits, so neither success nor refusal has been
  // decided.
  EXPECT_FALSE(test::finished(writing));
  // The connection goes while the write waits: the queue's own check then
  // keeps the write queued instead of sending it again at once.
  goOffline();
  // A second of the clock every few real milliseconds, past the limits of
  // making the connection and of the wait for the first byte of the answer
  // (they start when the client hears of each step, a moment the test cannot
  // see), but well inside the limit of an answer that started.
  const auto start = clock.now();
  // One connection limit and two waits for the first byte, the second as slack for a wait that
  // starts late. The assertion below keeps this under the receive limit, so that limit cannot be
  // what ends the request.
  const auto bound = client.timeouts().connect + 2 * client.timeouts().firstByte;
  ASSERT_LT(bound, client.timeouts().receive);
  QElapsedTimer real;
  real.start();
  ASSERT_TRUE(test::waitUntil([&] {
    // Stops on either outcome, the request's end or the bound passed, so the wait itself cannot
    // tell which. The check of exchangesUnderWay() after the loop does.
    if (client.exchangesUnderWay() == 0 || clock.now() - start > bound) return true;
    if (real.elapsed() >= 5) {
      // The clock moves in small steps with real time between them, so the client can act on one
      // limit and start the next wait before the clock moves again.
      clock.advance(std::chrono::seconds(1));
      real.restart();
    }
    return false;
  }));
  ASSERT_EQ(client.exchangesUnderWay(), 0) << "the write's request ended at its limits";
  test::await(std::move(writing));

  const QList<QueuedWrite> queued = test::await(store->outbox());
  ASSERT_EQ(queued.size(), 1) << "queued, not refused";
  EXPECT_EQ(queued[0].payload["label"], c.label);
  EXPECT_EQ("/api/v1" + queued[0].payload["path"].get<std::string>(), api(c.path));
  EXPECT_TRUE(c.shown(library->papers().first())) << "the screen keeps the change";
}

// Both cases are writes that set a value, so sending one twice leaves the same result. The last
// argument names the tests after the cases, "star" and "read".
INSTANTIATE_TEST_SUITE_P(
    StarAndReadState, LibraryUnansweredWrites,
    ::testing::Values(UnansweredWrite{"star", "/papers/1/star", "Star \u00B7 Alpha graphs",
                                      [](LibraryController& library, const Paper& paper) {
                                        return library.toggleStar(paper);
                                      },
                                      [](const Paper& paper) { return paper.isStarred(); }},
                      UnansweredWrite{"read", "/papers/1/read-state", "Mark read \u00B7 Alpha graphs",
                                      [](LibraryController& library, const Paper& paper) {
                                        return library.setReadState(paper, QStringLiteral("read"));
                                      },
                                      [](const Paper& paper) { return paper.readState() == u"read"; }}),
    [](const ::testing::TestParamInfo<UnansweredWrite>& param) { return std::string(param.param.name); });

// A 409 is an answer, unlike the silence in the cases above: the write was refused, so it is not
// kept. The exception reaches the caller, and the paper and the favourites count are as before.
TEST_F(LibraryControllerTest, AFailedStarPutsThePaperAndTheCountBack) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  service.on("PUT", api("/papers/1/star"), FixtureReply::json(409, R"({"error":{"message":"Stale"}})"));
  test::await(library->loadPapers());
  const qint64 favourites = library->favouritesCount();
  EXPECT_ANY_THROW(test::await(library->toggleStar(library->papers().first())));
  EXPECT_FALSE(library->papers().first().isStarred());
  EXPECT_EQ(library->favouritesCount(), favourites);
}

TEST_F(LibraryControllerTest, UnstarringOnTheFavouritesShelfDropsThePaper) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperB})));
  library->selectShelf(QString("favourites"));
  test::await(library->loadPapers());
  offline();
  // Loaded again without the connection, so the shelf is now worked out from the cached papers, of
  // which only paper 2 is a favourite.
  test::await(library->loadPapers());
  ASSERT_EQ(ids(library->papers()), QList<qint64>{2});
  test::await(library->toggleStar(library->papers().first()));
  // The paper no longer belongs to the shown shelf, so it leaves the list and the total at once,
  // without another load.
  EXPECT_TRUE(library->papers().isEmpty());
  EXPECT_EQ(library->total(), 0);
}

// Marking papers "unread" goes out as one bulk action, while "skimmed" is sent as one request for
// each paper.
TEST_F(LibraryControllerTest, SkimmedIsNeverSentAsUnread) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({})));
  service.on("PUT", api("/papers/1/read-state"), FixtureReply::json(200, "{}"));
  service.on("PUT", api("/papers/2/read-state"), FixtureReply::json(200, "{}"));
  // The bulk route would answer with success too, so a wrong choice of route shows in the recorded
  // requests and not as an error.
  service.on("POST", api("/projects/p1/papers/bulk"), FixtureReply::json(200, R"({"done":2})"));
  const BulkResult result = test::await(library->setRead({1, 2}, "skimmed"));
  // Two papers are counted as done from two single requests, as no bulk request was sent.
  EXPECT_EQ(result.done, 2);
  EXPECT_TRUE(sent("POST", "/projects/p1/papers/bulk").empty());
  ASSERT_EQ(sent("PUT", "/papers/1/read-state").size(), 1u);
  EXPECT_EQ(Json::parse(sent("PUT", "/papers/2/read-state").front().body), Json({{"state", "skimmed"}}));
  (void)test::await(library->setRead({1, 2}, "unread"));
  ASSERT_EQ(sent("POST", "/projects/p1/papers/bulk").size(), 1u);
  EXPECT_EQ(Json::parse(sent("POST", "/projects/p1/papers/bulk").front().body)["action"], "mark_unread");
}

// An export of a long view or of a shelf: every page to the end (well past
// 5,000 papers' worth of pages), each paper once even when pages overlap.
TEST_F(LibraryControllerTest, EveryPaperIdOfALongViewOrShelfComesOnce) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<QList<qint64>>()> fetch;
    // The "shelf" parameter expected in the requests; empty when the request must carry none.
    std::optional<std::string> shelf;
  };
  const std::vector<Case> cases{
      {"the view", [&] { return library->fetchPaperIds(); }, std::nullopt},
      {"a shelf", [&] { return library->fetchShelfPaperIds("archived"); }, "archived"},
  };
  constexpr int kPages = 60;
  for (const Case& c : cases) {
    std::vector<FixtureReply> pages;
    for (int i = 1; i <= kPages; ++i) {
      std::string papers = R"({"id":)" + std::to_string(i) + R"(,"title":"P"})";
      // From the second page on, each page starts with the last paper of the page before: page 2
      // holds papers 1 and 2, page 3 holds 2 and 3.
      if (i > 1) papers = R"({"id":)" + std::to_string(i - 1) + R"(,"title":"P"},)" + papers;  // overlap
      // Page i hands out the cursor for page i + 1, so page 59 gives "c60" and page 60 ends the
      // list.
      const std::string paging = i < kPages
                                     ? R"("has_more":true,"next_cursor":"c)" + std::to_string(i + 1) + "\""
                                     : std::string(R"("has_more":false)");
      pages.push_back(FixtureReply::json(
          200, R"({"papers":[)" + papers + R"(],"pagination":{"total":60,)" + paging + "}}"));
    }
    service.onSequence("GET", api("/papers"), pages);
    // The requests of the earlier case are still recorded, so each case counts from where it
    // starts.
    const std::size_t before = sent("GET", "/papers").size();
    const QList<qint64> ids = test::await(c.fetch());
    QList<qint64> expected;
    for (qint64 i = 1; i <= kPages; ++i) expected.append(i);
    EXPECT_EQ(ids, expected) << c.name;
    const auto requests = sent("GET", "/papers");
    ASSERT_EQ(requests.size(), before + kPages) << c.name;
    const auto& last = requests.back();
    // The last request carries the cursor of page 59, so the cursors were followed to the end.
    EXPECT_EQ(last.params.count("cursor") ? last.params.find("cursor")->second : "", "c60") << c.name;
    const auto shelf = last.params.find("shelf");
    EXPECT_EQ(shelf == last.params.end() ? std::nullopt : std::optional<std::string>(shelf->second), c.shelf)
        << c.name;
  }
}

// Each answer hands out the cursor "again", so following it would go on without end. The fetch
// throws instead of returning the single id it has, since an export built from that would look
// complete.
TEST_F(LibraryControllerTest, ACursorThatComesBackIsAFailureNotAShortList) {
  const std::string looping =
      R"({"papers":[{"id":1}],"pagination":{"total":9,"has_more":true,"next_cursor":"again"}})";
  service.on("GET", api("/papers"), FixtureReply::json(200, looping));
  EXPECT_THROW(test::await(library->fetchPaperIds()), ApiException);
}

TEST_F(LibraryControllerTest, AnUnknownSmartFolderListsNothingUnderItsName) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperB})));
  // The smart folders load without this id in them, so online the folder counts as gone, not as
  // failed to load.
  library->selectSmartFolder(99);
  test::await(library->loadPapers());
  EXPECT_TRUE(library->papers().empty());
  EXPECT_EQ(library->error(), LibraryController::kSmartFolderGone);
  // No request may go out: an answer without the folder's filter would list other papers under its
  // name.
  EXPECT_TRUE(sent("GET", "/papers").empty());

  offline();
  test::await(library->loadPapers());
  // Offline nothing can tell whether the folder still exists, so the message speaks of the kept
  // copy instead.
  EXPECT_EQ(library->error(), LibraryController::kSmartFolderNotKept);
}

// Here the list of smart folders itself failed, so nothing is known about folder 5. It stays
// selected with its own message, and is not reported as gone.
TEST_F(LibraryControllerTest, ASmartFolderWhoseListFailedToLoadIsKeptAndSaysSo) {
  service.on("GET", api("/projects/p1/smart-folders"), FixtureReply::json(422, R"({"error":"down"})"));
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  library->selectSmartFolder(5);
  test::await(library->loadPapers());
  EXPECT_EQ(library->error(), LibraryController::kSmartFolderNotFetched);
  EXPECT_EQ(library->smartFolderId(), 5) << "the smart folder stays selected";

  service.on("GET", api("/projects/p1/smart-folders"),
             FixtureReply::json(200, R"([{"id":5,"name":"ML","filter":{"type":"condition","field":"tag",
               "operator":"is","value":"ml"}}])"));
  // The list comes first, as the papers can be asked for only once folder 5's filter is known.
  test::await(library->loadSmartFolders());
  test::await(library->loadPapers());
  EXPECT_EQ(library->error(), std::nullopt) << "a later load that works lists it";
  EXPECT_EQ(ids(library->papers()), QList<qint64>{1});
}

TEST_F(LibraryControllerTest, OneInvalidSmartFolderDoesNotBreakTheOfflineLibrary) {
  service.on("GET", api("/projects/p1/smart-folders"),
             FixtureReply::json(200, R"([{"id":1,"name":"Default","filter":{}},
               {"id":2,"name":"Broken","filter":{"type":"condition","field":"colour","operator":"is","value":"x"},
                "paper_count":5},
               {"id":3,"name":"Archived","filter":{"type":"condition","field":"archived","operator":"is",
                "value":true}}])"));
  // Loaded while online, so that the offline copy holds all three folders, the invalid one
  // included.
  test::await(library->loadSmartFolders());
  ASSERT_EQ(library->smartFolders().size(), 3);
  offline();
  test::await(library->loadPapers());
  EXPECT_EQ(library->error(), std::nullopt);
  EXPECT_EQ(ids(library->papers()).size(), 3);
  // The three counts come from different sources. Folders 1 and 3 are counted offline from the
  // cached papers, three active and one archived; the filter of folder 2 names a field that cannot
  // be evaluated, so its count of 5 stays.
  EXPECT_EQ(library->smartFolders()[0].paperCount, 3) << "an empty filter holds every active paper";
  EXPECT_EQ(library->smartFolders()[1].paperCount, 5) << "the broken one keeps the service's count";
  EXPECT_EQ(library->smartFolders()[2].paperCount, 1);

  library->selectSmartFolder(3);
  test::await(library->loadPapers());
  // The folder's own condition on "archived" brings in paper 4, which the ordinary list leaves
  // out.
  EXPECT_EQ(ids(library->papers()), QList<qint64>{4});
  library->selectSmartFolder(2);
  test::await(library->loadPapers());
  // The invalid filter becomes an error only when its own folder is shown; an empty list would
  // suggest that nothing matches.
  EXPECT_EQ(library->error(), QString("The offline filter is invalid."));
}

TEST_F(LibraryControllerTest, ABurstOfEventsKeepsEveryReloadItAskedFor) {
  service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
  test::await(library->loadPapers());
  ASSERT_EQ(library->selectedPaperId(), 1);
  // The selection started a summary load. It has to end first, or its request could be counted as
  // part of the burst.
  ASSERT_TRUE(test::waitUntil([&] { return !library->summaryLoading(); }));
  const auto before = [&](const std::string& path) { return sent("GET", path).size(); };
  const std::size_t papers = before("/papers");
  const std::size_t folders = before("/projects/p1/folders/tree");
  const std::size_t summaries = before("/papers/1/summary");
  // The three events ask for different things: "activity" for the folders, the completed paper 1
  // for its summary, and "job" for nothing beyond the list. The last one must not wipe out what
  // the first two asked for.
  emit session->eventArrived(SseEvent{"activity", "{}"});
  clock.advance(std::chrono::milliseconds(300));
  emit session->eventArrived(SseEvent{"paper.progress", R"({"paper_id":1,"complete":true})"});
  clock.advance(std::chrono::milliseconds(300));
  emit session->eventArrived(SseEvent{"job", "{}"});
  // The events came at 0, 300 and 600 ms, so this stands at 1199 ms, one short of the reload.
  clock.advance(std::chrono::milliseconds(599));
  EXPECT_EQ(before("/papers"), papers) << "not before 600 ms after the last event";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test::waitUntil([&] {
    // Exactly one more request of each kind: three events neither reload three times nor lose a
    // part.
    return before("/papers") == papers + 1 && before("/projects/p1/folders/tree") == folders + 1 &&
           before("/papers/1/summary") == summaries + 1;
  }));
}

}  // namespace
}  // namespace quorvel
