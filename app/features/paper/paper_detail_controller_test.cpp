/*
 * Runs a PaperDetailController against a scripted service, a clock moved by hand and a host that
 * records toasts and saves, and judges it by the requests that arrive, the state its parts hold
 * and the texts shown. The fixture builds session, library and controller in that order, as the
 * later ones take the earlier by reference, and disposes them the other way round. A test scripts
 * its replies first, starts an action, then awaits it or holds the reply back to look at the state
 * in between. To go offline takes goOffline() and then recheckOnline(), because the application
 * counts itself online until it finds out otherwise. Requests pile up over a test, so counts are
 * compared with a total known or taken beforehand.
 */
#include "features/paper/paper_detail_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/library/library_controller.h"
#include "models/project.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/link_target.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Takes the place of the shell around the controller. Toasts and save requests are kept in call
// order for the tests to read; links, notifications, copying and sharing are swallowed without a
// trace.
class RecordingHost final : public AppHost {
 public:
  struct Message {
    QString text;
    bool error = false;
  };
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  // Of the options only the error flag is kept, so that and the text are what a test can tell
  // toasts apart by.
  void showMessage(const QString& text, const MessageOptions& options) override {
    messages.append({text, options.error});
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  // Never suspends: a QCoro task starts running when it is called, so the request is already
  // listed when the caller gets the task back.
  QCoro::Task<std::optional<QString>> saveFile(QString name, QByteArray bytes,
                                               QStringList extensions) override {
    saves.append({name, bytes, extensions});
    co_return saveAnswer;
  }
  struct Save {
    QString name;
    QByteArray bytes;
    QStringList extensions;
  };
  QList<Message> messages;
  QList<Save> saves;
  // What each save request is answered with. A test may set it to nullopt to answer without a
  // path.
  std::optional<QString> saveAnswer = QStringLiteral("/chosen/place");
};

// The status drives the figure poll: "processing" keeps it running, "completed" ends it. The
// project id is the one the fixture's session is built for, and the title is what the labels of
// queued edits end with.
Json paperWithStatus(const char* status) {
  return Json{{"id", 1}, {"project_id", "p1"}, {"title", "Alpha"}, {"image_extraction_status", status}};
}

// Signed in and online with one open paper, whose controller has loaded nothing yet. Tests that
// need another starting status replace the controller through make().
class PaperDetailControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  // Base classes are built in the order they are declared, so what ServiceTest holds exists before
  // AppStack takes references to it. Swapping the two bases would break that.
  PaperDetailControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // The sign-in has to be stored before the application initializes, so that it starts as a
    // signed-in one.
    storeSignIn();
    test::await(app->initialize());
    // The service says "completed" while the controller below starts from "pending", so a
    // refreshed paper differs from the one it was given. The paper and its figures are scripted
    // here because the polls and finished work ask for them in several tests.
    service.on("GET", api("/papers/1"), FixtureReply::json(200, paperWithStatus("completed").dump()));
    service.on("GET", api("/papers/1/media"), FixtureReply::json(200, "[]"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    detail = make(paperWithStatus("pending"));
  }

  // The controller goes first because it refers to both the library and the session. A test that
  // replaces any of the three has to leave a live object behind, as each pointer is used here
  // unchecked.
  void TearDown() override {
    detail->dispose();
    detail.reset();
    library->dispose();
    session->dispose();
  }

  // Assigning the result to detail builds the new controller first and destroys the old one after
  // that, so for a moment two of them hang on the same session and library. The old one is then
  // destroyed without dispose() unless the test called it.
  std::unique_ptr<PaperDetailController> make(Json paper) {
    return std::make_unique<PaperDetailController>(quorvelApi, *app, host, *library,
                                                   Paper::fromJson(std::move(paper)), *session);
  }

  // Paths are compared whole: "/media/5" does not count "/media/5/thumbnail". The query is not
  // part of the path, so an estimate asked for with a language is counted under its bare path.
  std::size_t count(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : service.requests()) n += request.method == method && request.path == api(path);
    return n;
  }

  // Sees only requests that have begun, so tests that expect one wait for its count first and
  // settle afterwards. The ASSERT leaves this helper alone: after a timeout the test is marked as
  // failed but the caller runs on.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }

  // Members are destroyed in reverse order, so the API and the host declared here outlive the
  // session, library and controller that refer to them.
  QuorvelApi quorvelApi{client};
  RecordingHost host;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailController> detail;
};

TEST_F(PaperDetailControllerTest, APartLoadsAgainOnlyAfterAFailureOrOnRefresh) {
  // The replies are told apart by their tables: a failure, one table, none. The failed load must
  // not count as loaded, so the second plain call fetches; the third must leave the sequence
  // alone, so that the refresh gets the empty list. The requests seen go 1, 2, 2, 3.
  service.onSequence("GET", api("/papers/1/exhibits"),
                     {FixtureReply::json(500, R"({"error":{"message":"Busy"}})"),
                      FixtureReply::json(200, R"({"tables":[{"rows":[["a"]]}]})"),
                      FixtureReply::json(200, R"({"tables":[]})")});
  test::await(detail->loadExhibits());
  EXPECT_TRUE(detail->exhibits().error);
  EXPECT_FALSE(detail->exhibits().loading);
  test::await(detail->loadExhibits());
  ASSERT_TRUE(detail->exhibits().value);
  EXPECT_EQ(detail->exhibits().value->tables.size(), 1);
  EXPECT_FALSE(detail->exhibits().error);
  test::await(detail->loadExhibits());
  EXPECT_EQ(count("GET", "/papers/1/exhibits"), 2u) << "a loaded part is not fetched again";
  test::await(detail->loadExhibits(true));
  EXPECT_EQ(count("GET", "/papers/1/exhibits"), 3u);
  EXPECT_TRUE(detail->exhibits().value->tables.isEmpty());
}

// Each load names only its own part in the flags delivered once per turn, so
// a tab can follow just what it shows.
TEST_F(PaperDetailControllerTest, EachLoadNamesOnlyItsOwnPartInTheFlushedChanges) {
  using Change = PaperDetailController::Change;
  // The figures need no reply here, as SetUp scripts them. The exhibits fail on purpose: a failure
  // is a change of its part too and has to be told by the same flag as a success.
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, R"({"attachments":[]})"));
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, "[]"));
  service.on("GET", api("/papers/1/exhibits"), FixtureReply::json(500, R"({"detail":"down"})"));
  struct Case {
    const char* what;
    std::function<QCoro::Task<>(PaperDetailController&)> load;
    quint32 named;
  };
  const Case cases[] = {
      {"files", [](PaperDetailController& d) { return d.loadFiles(true); }, Change::filesChanged},
      {"figures", [](PaperDetailController& d) { return d.loadMedia(true); }, Change::mediaChanged},
      {"references", [](PaperDetailController& d) { return d.loadReferences(true); },
       Change::referencesChanged},
      {"a failed load", [](PaperDetailController& d) { return d.loadExhibits(true); },
       Change::exhibitsChanged},
  };
  // As the context of the connection it ends it when the test body returns. Without it the lambda
  // would stay connected through TearDown and write to a local that is gone.
  QObject listener;
  quint32 delivered = 0;
  // The flags are gathered with "or" because a load waits for the network and may be flushed in
  // more than one event-loop turn, once for its start and again for its end.
  QObject::connect(detail.get(), &ChangeNotifier::changesFlushed, &listener,
                   [&delivered](quint32 flags) { delivered |= flags; });
  for (const Case& c : cases) {
    // Changes are delivered by a posted event. What the setup or the case before left waiting is
    // delivered first and then cleared; in the other order it would be counted for this case.
    QCoreApplication::sendPostedEvents();
    delivered = 0;
    test::await(c.load(*detail));
    QCoreApplication::sendPostedEvents();
    // Compared for equality and not by mask, so a load that also names a foreign part fails.
    EXPECT_EQ(delivered, c.named) << c.what;
  }
}

TEST_F(PaperDetailControllerTest, ANewerCopyOfThePaperIsToldAndTheSameCopyAgainIsNot) {
  QObject listener;
  quint32 delivered = 0;
  QObject::connect(detail.get(), &ChangeNotifier::changesFlushed, &listener,
                   [&delivered](quint32 flags) { delivered |= flags; });
  QCoreApplication::sendPostedEvents();
  delivered = 0;
  // Built from a copy of the JSON the controller holds, so the two papers are equal by content but
  // not the same object. Telling this as a change would make views rebuild for nothing.
  detail->update(Paper::fromJson(Json(*detail->paper().raw())));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(delivered, 0u) << "an equal copy";
  Json newer = *detail->paper().raw();
  // A field the paper did not have before is enough to make the copies differ. The extraction
  // status stays "pending", so nothing but the paper itself is told.
  newer["parsing_status"] = "completed";
  detail->update(Paper::fromJson(std::move(newer)));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(delivered, quint32(PaperDetailController::paperChanged));
}

// The application and the session change for many reasons; the pane hears
// of those that change what its actions may do, and only of those.
TEST_F(PaperDetailControllerTest, WhatTheActionsMayDoIsToldWhenItMoves) {
  QObject listener;
  quint32 delivered = 0;
  QObject::connect(detail.get(), &ChangeNotifier::changesFlushed, &listener,
                   [&delivered](quint32 flags) { delivered |= flags; });
  struct Case {
    const char* what;
    std::function<void()> act;
    bool told;
  };
  // The cases run in this order on one controller and each starts from the state the one before
  // left: from the first on the application is offline, and the last repeats the project set just
  // before it.
  const Case cases[] = {
      {"the connection lost",
       [&] {
         goOffline();
         test::await(app->recheckOnline());
       },
       true},
      {"the connection checked again, still lost", [&] { test::await(app->recheckOnline()); }, false},
      {"the project with the right to spend",
       [&] {
         // Not told, because access with an owner's project equals access with no project at all,
         // which is how the fixture's session starts. Learning the project alone is no change for
         // the actions.
         session->setProject(Project::fromJson(Json{{"id", "p1"}, {"role", "owner"}}));
       },
       false},
      {"a viewer's project",
       [&] {
         // The empty permission list takes the right to spend away. The connection stays lost, so
         // it is the project alone that moves the access here.
         session->setProject(
             Project::fromJson(Json{{"id", "p1"}, {"role", "viewer"}, {"permissions", Json::array()}}));
       },
       true},
      {"the same project again",
       [&] {
         session->setProject(
             Project::fromJson(Json{{"id", "p1"}, {"role", "viewer"}, {"permissions", Json::array()}}));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QCoreApplication::sendPostedEvents();
    delivered = 0;
    c.act();
    QCoreApplication::sendPostedEvents();
    // Masked to the one flag in question, as these acts are free to tell other changes at the same
    // time.
    EXPECT_EQ((delivered & PaperDetailController::accessChanged) != 0, c.told);
  }
}

TEST_F(PaperDetailControllerTest, OfflineTheFirstLoadAsksOnlyForTheRecord) {
  goOffline();
  test::await(app->recheckOnline());
  // Made after the connection was lost, so this controller has never been online. "processing"
  // starts the figure poll from the paper alone, without an action.
  detail = make(paperWithStatus("processing"));
  detail->loadCounts();
  // loadCounts() hands back nothing to wait for, so what it started has to run out before requests
  // are counted as absent.
  settle();
  EXPECT_TRUE(detail->mediaPolling()) << "the extraction runs, its figures are polled";
  EXPECT_FALSE(detail->queuePolling());
  // The test clock stands still here, so the running figure poll does not tick and cannot add a
  // request for the figures.
  for (const char* path : {"/papers/1/attachments", "/papers/1/exhibits", "/papers/1/media",
                           "/papers/1/references", "/papers/1/queue"}) {
    EXPECT_EQ(count("GET", path), 0u) << path;
  }
}

TEST_F(PaperDetailControllerTest, TheFigurePollRunsWhileTheServiceExtracts) {
  service.on("POST", api("/papers/1/media/extract"), FixtureReply::json(202, "{}"));
  // The controller still holds a paper that says "pending", and no poll would follow from that
  // status. The accepted extraction has to start the poll itself.
  test::await(detail->extractMedia());
  EXPECT_TRUE(detail->mediaPolling()) << "started although the paper still says pending";
  ASSERT_FALSE(host.messages.isEmpty());
  EXPECT_FALSE(host.messages.back().error);

  // One interval gives one tick. The tick only starts the request, so the test waits until the
  // service has seen it; settling at once could find nothing under way yet and return too early.
  clock.advance(PaperDetailController::mediaPollInterval);
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/papers/1/media") == 1; }));
  settle();
  EXPECT_EQ(count("GET", "/papers/1"), 1u) << "the paper is refreshed with its figures";
  EXPECT_FALSE(detail->mediaPolling()) << "the status is not processing: the first tick ends it";

  // This time no action is involved: the newer copy of the paper starts the poll by its status.
  // The tick that follows keeps it going because the status is still "processing", and the next
  // copy stops it without waiting for a tick.
  detail->update(Paper::fromJson(paperWithStatus("processing")));
  ASSERT_TRUE(detail->mediaPolling());
  clock.advance(PaperDetailController::mediaPollInterval);
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/papers/1/media") == 2; }));
  settle();
  EXPECT_TRUE(detail->mediaPolling());
  detail->update(Paper::fromJson(paperWithStatus("completed")));
  EXPECT_FALSE(detail->mediaPolling());

  // The poll is started once more so that dispose() has a running one to stop. A full interval
  // later the count is still the 2 from before.
  detail->update(Paper::fromJson(paperWithStatus("processing")));
  detail->dispose();
  clock.advance(PaperDetailController::mediaPollInterval);
  settle();
  EXPECT_EQ(count("GET", "/papers/1/media"), 2u) << "nothing runs after dispose";
}

TEST_F(PaperDetailControllerTest, TheQueuePollFollowsTheBibliographyParse) {
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, "[]"));
  service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance":{"remaining":5}})"));
  // The first answer names a bibliography parse that is still waiting, which starts the poll. The
  // second, one interval of 8 seconds later, says nothing is queued: that ends the poll and is
  // followed by one load each of the references, the balance and the paper.
  service.onSequence("GET", api("/papers/1/queue"),
                     {FixtureReply::json(200, R"({"queued":true,"kind":"paper.references_parse"})"),
                      FixtureReply::json(200, R"({"queued":false})")});
  test::await(detail->loadQueue());
  EXPECT_TRUE(detail->queuePolling());
  // The balance may have been asked for before this point, so the test counts from here and
  // expects exactly one more.
  const std::size_t balances = count("GET", "/projects/p1/credits");

  clock.advance(PaperDetailController::queuePollInterval);
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/papers/1/queue") == 2; }));
  settle();
  EXPECT_FALSE(detail->queuePolling());
  EXPECT_EQ(count("GET", "/papers/1/references"), 1u) << "the parsed references are loaded";
  EXPECT_EQ(count("GET", "/projects/p1/credits"), balances + 1) << "and the balance once";
  EXPECT_EQ(count("GET", "/papers/1"), 1u) << "the queued work finished: the paper is refreshed";
}

TEST_F(PaperDetailControllerTest, APaperWaitingForCreditsIsNotPolled) {
  // The paper does count as queued here, so it is the reason alone that keeps the poll off.
  // Waiting for credits can last as long as nobody buys any, and asking every 8 seconds would not
  // shorten it.
  service.on("GET", api("/papers/1/queue"), FixtureReply::json(200, R"({"queued":true,"reason":"credits"})"));
  test::await(detail->loadQueue());
  EXPECT_FALSE(detail->queuePolling());
}

TEST_F(PaperDetailControllerTest, EachImageIsAskedForOnce) {
  service.on("GET", api("/media/5"), FixtureReply::json(200, "full"));
  service.on("GET", api("/media/5/thumbnail"), FixtureReply::json(200, "small"));
  // Both calls are made before either is awaited, so the second finds the first under way and not
  // yet cached, and has to share its request. The script would answer a second request just as
  // well, so only the count below gives it away.
  auto first = detail->image(5, false);
  auto second = detail->image(5, false);
  EXPECT_EQ(test::await(std::move(first)), QByteArray("full"));
  EXPECT_EQ(test::await(std::move(second)), QByteArray("full"));
  // The size belongs to the key: the full image is cached by now, yet the thumbnail needs a
  // request of its own.
  EXPECT_EQ(test::await(detail->image(5, true)), QByteArray("small"));
  EXPECT_EQ(count("GET", "/media/5"), 1u);
  EXPECT_EQ(count("GET", "/media/5/thumbnail"), 1u);
}

TEST_F(PaperDetailControllerTest, ARefusalForLackOfPermissionIsShown) {
  service.on("POST", api("/papers/1/process"),
             FixtureReply::json(
                 403, R"({"error":{"code":"forbidden","message":"Viewers cannot process papers."}})"));
  service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance":{"remaining":5}})"));
  // The await returns normally although the service answered 403, as actions do not throw. Exactly
  // one toast follows, with the message from the error body word for word.
  test::await(detail->process());
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_TRUE(host.messages[0].error);
  EXPECT_EQ(host.messages[0].text, QString("Viewers cannot process papers."));
}

TEST_F(PaperDetailControllerTest, OverlappingRecordEditsGoOutOneAfterAnother) {
  service.on("GET", api("/papers/1/record"),
             FixtureReply::json(200, R"({"id":1,"title":"Old","sync_version":1})"));
  // The reply is held until release(), so the first edit stays unanswered while the second is
  // made. The refusal that follows in the sequence is for the second edit.
  FixtureReply slow = FixtureReply::json(200, R"({"id":1,"title":"New","sync_version":2})");
  slow.stallBeforeHeaders = true;
  service.onSequence("PATCH", api("/papers/1/record"),
                     {slow, FixtureReply::json(409, R"({"error":{"message":"Changed elsewhere."}})")});
  test::await(detail->loadRecord());
  ASSERT_TRUE(detail->record().value);

  auto first = detail->updateRecord({{"title", "New"}});
  auto second = detail->updateRecord({{"venue", "V"}});
  ASSERT_TRUE(test::waitUntil([&] { return count("PATCH", "/papers/1/record") == 1; }));
  // This refers into the record shown at this moment. The answers replace that record, so the test
  // reads it again further down and does not use this reference after the release.
  const Json& shown = *detail->record().value->raw();
  EXPECT_EQ(shown["title"], "New");
  EXPECT_EQ(shown["venue"], "V") << "both edits show at once";
  EXPECT_EQ(count("PATCH", "/papers/1/record"), 1u) << "the second waits for the first answer";

  service.release();
  test::await(std::move(first));
  EXPECT_ANY_THROW(test::await(std::move(second))) << "the refusal reaches the caller";
  std::vector<Json> bodies;
  for (const auto& request : service.requests()) {
    if (request.method == "PATCH") bodies.push_back(Json::parse(request.body));
  }
  ASSERT_EQ(bodies.size(), 2u);
  // The record was loaded at version 1 and the first answer brings version 2. The second edit was
  // made while only 1 was known, so its version must be filled in when it is sent, not when it is
  // made; with 1 the service would take it for a stale edit.
  EXPECT_EQ(bodies[0]["base_version"], 1);
  EXPECT_EQ(bodies[1]["base_version"], 2) << "sent on the version the first answer gave";
  const Json& kept = *detail->record().value->raw();
  EXPECT_EQ(kept["title"], "New") << "the refused edit does not take the first one back";
  // What is shown is the service's last record with the unanswered edits on top. Dropping the
  // refused edit from those leaves the title, which the first answer confirmed.
  EXPECT_FALSE(kept.contains("venue"));
  ASSERT_FALSE(host.messages.isEmpty());
  EXPECT_TRUE(host.messages.back().error);

  goOffline();
  test::await(app->recheckOnline());
  // A new controller starts with empty parts, so the record it shows offline cannot be left over
  // in memory. It was stored with the first edit's answer, which is why the edit below goes out on
  // version 2.
  detail = make(paperWithStatus("completed"));
  test::await(detail->loadRecord());
  ASSERT_TRUE(detail->record().value) << "offline the record comes from this computer";
  test::await(detail->updateRecord({{"title", "Offline"}}));
  const QList<QueuedWrite> queued = test::await(store->outbox());
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued[0].payload["path"], "/papers/1/record");
  EXPECT_EQ(queued[0].payload["body"], (Json{{"title", "Offline"}, {"base_version", 2}}));
  // The label names the paper by the title of the paper itself, "Alpha", and not by the record's
  // title, which is "New" by now and being changed to "Offline".
  EXPECT_EQ(queued[0].payload["label"], "Edit details \u00B7 Alpha");
}

// Two details edits made offline, one on top of the other, both carry the
// version last seen; the service takes each only on the version the one
// before produced. Both arrive, in order, when the connection is back.
TEST_F(PaperDetailControllerTest, TwoOfflineEditsOfOnePaperBothArrive) {
  service.on("GET", api("/papers/1/record"),
             FixtureReply::json(200, R"({"id":1,"title":"Old","sync_version":2})"));
  test::await(detail->loadRecord());
  ASSERT_TRUE(detail->record().value);
  // The handler below and the test itself both touch the held record and the list of arrivals, so
  // both take this lock. The test does so only after the outbox was flushed; holding it earlier
  // would block the handler.
  std::mutex lock;
  Json held = Json::parse(R"({"id":1,"title":"Old","sync_version":2})");
  std::vector<Json> arrived;
  // Plays a service that keeps versions: it takes an edit only on the version it holds, merges the
  // fields and counts up by one. The title arrives on 2 and makes 3, the venue has to arrive on 3
  // and makes 4. Sent with the 2 it was queued with, the venue would be refused.
  service.onRequest("PATCH", api("/papers/1/record"), [&](const test::RecordedRequest& request) {
    const std::lock_guard guard(lock);
    const Json edit = Json::parse(request.body);
    // An edit without a version yields null here, which equals no number, so it is refused like a
    // stale one.
    if (edit.value("base_version", Json()) != held["sync_version"])
      return FixtureReply::json(409, R"({"error":{"message":"Changed elsewhere."}})");
    for (const auto& [key, value] : edit.items())
      if (key != "base_version") held[key] = value;
    held["sync_version"] = held["sync_version"].get<int>() + 1;
    arrived.push_back(edit);
    return FixtureReply::json(200, held.dump());
  });

  goOffline();
  test::await(app->recheckOnline());
  test::await(detail->updateRecord({{"title", "Offline"}}));
  test::await(detail->updateRecord({{"venue", "V"}}));
  ASSERT_EQ(test::await(store->outbox()).size(), 2);

  // The check for the connection asks this path, so it has to answer again before the application
  // can count itself online and send what is queued.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  ASSERT_TRUE(test::await(app->recheckOnline()));
  (void)test::await(app->sync().flushOutbox());
  EXPECT_TRUE(test::await(store->outbox()).isEmpty()) << "nothing is left to retry";
  const std::lock_guard guard(lock);
  ASSERT_EQ(arrived.size(), 2u);
  EXPECT_EQ(arrived[0], (Json{{"title", "Offline"}, {"base_version", 2}}));
  EXPECT_EQ(arrived[1], (Json{{"venue", "V"}, {"base_version", 3}})) << "on the version the first produced";
  EXPECT_EQ(held["title"], "Offline");
  EXPECT_EQ(held["venue"], "V");
}

TEST_F(PaperDetailControllerTest, AnEditThatFindsTheServiceGoneWaitsInTheOutbox) {
  // The application still counts itself online when the service goes away;
  // the edit that finds out must not fail when it could wait.
  struct Case {
    const char* name;
    int health;
    bool queued;
  };
  // The same broken request in both cases; only the health answer differs. With 503 the edit is
  // queued and the caller sees success, with 200 the service is there, so the failure is real and
  // reaches the caller.
  const Case cases[] = {{"the service is gone", 503, true}, {"only the request broke", 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves the application offline, so each case begins by bringing it back;
    // otherwise the second would queue its edit without trying to send it.
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    ASSERT_TRUE(test::await(app->recheckOnline()));
    service.on("GET", api("/papers/1/record"),
               FixtureReply::json(200, R"({"id":1,"title":"Old","sync_version":5})"));
    detail = make(paperWithStatus("completed"));
    test::await(detail->loadRecord());
    ASSERT_TRUE(detail->record().value);
    FixtureReply broken = FixtureReply::json(200, R"({"id":1})");
    // Cut off and not refused: a refusal would be an answer, while a broken reply leaves open
    // whether the service is still there, and that is what makes the controller check.
    broken.cutAfterBytes = 0;
    service.on("PATCH", api("/papers/1/record"), broken);
    // Changed only after the record was loaded, and without a new check, so the application still
    // believes itself online when the edit is sent.
    service.on("GET", "/health", FixtureReply::json(c.health, "{}"));
    host.messages.clear();

    auto saving = detail->updateRecord({{"doi", "10.1/new"}});
    if (c.queued) {
      test::await(std::move(saving));
      EXPECT_FALSE(app->online());
      const QList<QueuedWrite> queued = test::await(store->outbox());
      ASSERT_EQ(queued.size(), 1);
      EXPECT_EQ(queued[0].payload["body"], (Json{{"doi", "10.1/new"}, {"base_version", 5}}));
      EXPECT_EQ(queued[0].payload["label"], "Edit details \u00B7 Alpha");
      EXPECT_EQ((*detail->record().value->raw())["doi"], "10.1/new") << "the edit stays shown";
      EXPECT_TRUE(host.messages.isEmpty()) << "waiting is no failure";
      // Takes the write out of the outbox, which outlives the controller. The next case expects
      // the outbox to be empty.
      test::await(store->completeWrite(queued[0].id));
    } else {
      EXPECT_ANY_THROW(test::await(std::move(saving)));
      EXPECT_TRUE(app->online());
      EXPECT_TRUE(test::await(store->outbox()).isEmpty());
      EXPECT_FALSE(detail->record().value->raw()->contains("doi")) << "the failed edit is taken back";
      ASSERT_EQ(host.messages.size(), 1);
      EXPECT_TRUE(host.messages[0].error);
    }
  }
}

TEST_F(PaperDetailControllerTest, TranslationsSayWhetherTheServiceTookThem) {
  service.on("GET", api("/papers/1/summaries"), FixtureReply::json(200, "[]"));
  service.on("POST", api("/papers/1/summaries/de/translate"), FixtureReply::json(202, "{}"));
  service.on("POST", api("/papers/1/summaries/fr/translate"),
             FixtureReply::json(500, R"({"error":{"message":"Busy"}})"));
  EXPECT_TRUE(test::await(detail->translations().translateSummary("de", "German")));
  EXPECT_FALSE(detail->translations().translating());
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_EQ(host.messages[0].text, QString("German summary queued."));
  EXPECT_FALSE(host.messages[0].error);
  // The summaries are loaded again without the action waiting for them, so the request may come
  // after its result.
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/papers/1/summaries") == 1; }))
      << "the new summary shows when it is ready";
  EXPECT_FALSE(test::await(detail->translations().translateSummary("fr", "French")));
  // The service's "Busy" does not appear in this text. A failed estimate, further down, does add
  // the service's message in brackets.
  EXPECT_EQ(host.messages.back().text, QString("The French summary could not be queued."));
  EXPECT_TRUE(host.messages.back().error);

  service.on("GET", api("/papers/1/translations/quote"),
             FixtureReply::json(402, R"({"error":{"message":"Not enough credits."}})"));
  EXPECT_FALSE(test::await(detail->translations().quoteTranslation("ja")));
  EXPECT_EQ(host.messages.back().text,
            QString("The translation estimate could not be prepared. (Not enough credits.)"));
  service.on("GET", api("/papers/1/translations/quote"),
             FixtureReply::json(200, R"({"target_language":"ja","credits":12})"));
  const auto quote = test::await(detail->translations().quoteTranslation("ja"));
  ASSERT_TRUE(quote);
  EXPECT_EQ(quote->credits(), 12);
  EXPECT_EQ(service.requestsTo(api("/papers/1/translations/quote")).back().paramValues("language"),
            std::vector<std::string>{"ja"});

  service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance":{"remaining":5}})"));
  service.on("POST", api("/papers/1/translations"), FixtureReply::json(202, "{}"));
  const std::size_t balances = count("GET", "/projects/p1/credits");
  EXPECT_TRUE(test::await(detail->translations().startTranslation("ja", "Japanese")));
  EXPECT_EQ(host.messages.back().text,
            QString("Japanese translation queued. You can keep reading while it runs."));
  EXPECT_EQ(Json::parse(service.requestsTo(api("/papers/1/translations")).back().body)["language"], "ja");
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/projects/p1/credits") == balances + 1; }))
      << "the credits it costs show in the balance";
  // Lets the balance request end before TearDown disposes the session it belongs to.
  settle();
}

// Who may translate the paper is judged here, before anything is sent; the
// balance is the service's to judge, so a short own balance still asks it.
TEST_F(PaperDetailControllerTest, TranslationIsRefusedOnThisComputerOnlyOfflineOrWithoutTheRight) {
  struct Case {
    const char* name;
    const char* permissions;
    const char* role;
    const char* credits;  // the project's credits answer
    bool offline;
    // The exact text of the refusal, which is also the toast; none when the request may go out.
    std::optional<QString> blocked;
  };
  // In the first case 5 credits face an estimate of 12 and both requests still go out, since the
  // balance is not judged here. Without the right to spend, even the 9 available credits do not
  // help. The last case lacks both the connection and the right, which fixes which of the two is
  // named.
  const QList<Case> cases{
      {"may spend, own 5 of a 12-credit estimate", R"(["credits.spend"])", "owner",
       R"({"balance":{"available":5}})", false, std::nullopt},
      {"another pays", R"(["credits.spend"])", "member",
       R"({"is_own":false,"payer_name":"Ada","balance":{"available":0}})", false, std::nullopt},
      {"may not spend Ada's", "[]", "member",
       R"({"is_own":false,"payer_name":"Ada","balance":{"available":9}})", false,
       QStringLiteral("Only members allowed to spend Ada\u2019s credits can translate this paper.")},
      {"may not spend, payer unknown", "[]", "member", R"({})", false,
       QStringLiteral("Only members allowed to spend the owner\u2019s credits can translate this paper.")},
      {"offline: the connection is said first", "[]", "member", R"({"balance":{"available":0}})", true,
       QStringLiteral("Translating a paper needs a connection.")},
  };
  service.on("GET", api("/papers/1/translations/quote"),
             FixtureReply::json(200, R"({"target_language":"ja","credits":12})"));
  service.on("POST", api("/papers/1/translations"), FixtureReply::json(202, "{}"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session is built anew for each case because project and payer come from it. Library and
    // controller were built on the old one, so they are disposed with it, in the same order as in
    // TearDown.
    detail->dispose();
    detail.reset();
    library->dispose();
    session->dispose();
    // Each case starts online, the offline one too: its balance has to be loaded before the
    // connection is taken away.
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    test::await(app->recheckOnline());
    service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, c.credits));
    const Json project{
        {"id", "p1"}, {"name", "P"}, {"role", c.role}, {"permissions", Json::parse(c.permissions)}};
    session = std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(project), "p1");
    // Awaited so that the payer is known before the verdict is read; the text names Ada only
    // because this answer did. With the empty answer it speaks of the owner instead.
    test::await(session->refreshBalance());
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    detail = make(paperWithStatus("completed"));
    if (c.offline) {
      goOffline();
      test::await(app->recheckOnline());
    }
    EXPECT_EQ(detail->translations().translationBlockedReason(), c.blocked);

    // Requests of the earlier cases stay recorded, so each case counts from its own start.
    const std::size_t quotes = count("GET", "/papers/1/translations/quote");
    const std::size_t starts = count("POST", "/papers/1/translations");
    host.messages.clear();
    const bool quoted = test::await(detail->translations().quoteTranslation("ja")).has_value();
    const bool started = test::await(detail->translations().startTranslation("ja", "Japanese"));
    settle();
    const std::optional<QString> refusal = c.blocked;
    EXPECT_EQ(quoted, !c.blocked);
    EXPECT_EQ(count("GET", "/papers/1/translations/quote"), quotes + (c.blocked ? 0 : 1));
    EXPECT_EQ(started, !refusal);
    EXPECT_EQ(count("POST", "/papers/1/translations"), starts + (refusal ? 0 : 1))
        << "a refusal sends nothing";
    // The estimate and the start are refused with the same text, so the latest toast stands for
    // both.
    if (refusal) {
      ASSERT_FALSE(host.messages.isEmpty());
      EXPECT_EQ(host.messages.back().text, *refusal);
      EXPECT_TRUE(host.messages.back().error);
    }
  }
}

// ---- Files --------------------------------------------------------------------------

class PaperFilesTest : public PaperDetailControllerTest {
 protected:
  // A file of `size` bytes in the scratch folder (sparse: large ones cost nothing).
  QString file(const QString& name, qint64 size = 4) {
    const QString path = scratch.filePath(name);
    QFile out(path);
    // EXPECT and not ASSERT, because gtest's fatal checks cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_TRUE(out.resize(size));
    return path;
  }

  QStringList errors() const {
    QStringList texts;
    for (const auto& message : host.messages) {
      if (message.error) texts.append(message.text);
    }
    return texts;
  }

  // Sorted: the accepted files go out together, so the service may take
  // them in any order.
  std::vector<std::string> uploadedNames() const {
    // The same path also lists the files, so GET requests are passed over. Of the parts of a form
    // only the one called "file" carries a name; the role travels in a part of its own.
    std::vector<std::string> names;
    for (const auto& request : service.requestsTo(api("/papers/1/attachments"))) {
      if (request.method != "POST") continue;
      for (const auto& part : request.parts) {
        if (part.name == "file") names.push_back(part.filename);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  QTemporaryDir scratch;
};

TEST_F(PaperFilesTest, AnUploadSendsTheFilesThatCanGoAndSaysWhichCannot) {
  service.on("POST", api("/papers/1/attachments"), FixtureReply::json(201, R"({"id":"a9","name":"x"})"));
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, R"({"attachments":[]})"));
  // One file to send at each end, and between them one a single byte over the limit and one that
  // does not exist. Neither may keep the last file from going out.
  const QStringList paths{file("first.pdf"), file("big.pdf", PaperFileActions::maxUploadBytes + 1),
                          scratch.filePath("missing.pdf"), file("third.csv")};
  test::await(detail->fileActions().upload(paths));
  EXPECT_EQ(uploadedNames(), (std::vector<std::string>{"first.pdf", "third.csv"}));
  // The complaints come in the order the paths were given.
  EXPECT_EQ(errors(), (QStringList{"big.pdf is over 48 MB, so it was not attached.",
                                   "missing.pdf could not be read."}));
  // The count tells how many files were accepted and stays at 2 after the list of running uploads
  // has emptied, so it is not the length of that list.
  EXPECT_EQ(detail->fileActions().uploadCount(), 2);
  EXPECT_TRUE(detail->fileActions().uploads().isEmpty()) << "every answered upload leaves the list";
  EXPECT_EQ(count("GET", "/papers/1/attachments"), 1u) << "the files are loaded again after the sends";
  for (const auto& request : service.requestsTo(api("/papers/1/attachments"))) {
    if (request.method != "POST") continue;
    ASSERT_FALSE(request.parts.empty());
    EXPECT_EQ(request.parts[0].name, "role");
    // No role was given to upload(), so this is the default one.
    EXPECT_EQ(request.parts[0].content, "added");
  }
}

TEST_F(PaperFilesTest, APosterIsAPdfOrAnImageWhateverTheCase) {
  service.on("POST", api("/papers/1/attachments"), FixtureReply::json(201, R"({"id":"a9"})"));
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, R"({"attachments":[]})"));
  // The ending is compared without regard to case. A name that is nothing but an ending, or one
  // that ends in a dot, has no usable ending and is refused.
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {{"poster.PPTX", false},
               {"poster.PNG", true},
               {".pdf", false},
               {"poster.", false},
               {"poster.svg", true}};
  for (const auto& c : cases) {
    host.messages.clear();
    // Accepted posters of the earlier cases stay in the service's list, so each case looks only at
    // the growth by one or none.
    const std::size_t before = uploadedNames().size();
    test::await(detail->fileActions().upload({file(c.name)}, QStringLiteral("poster")));
    EXPECT_EQ(uploadedNames().size(), before + (c.accepted ? 1 : 0)) << c.name;
    EXPECT_EQ(errors(), c.accepted ? QStringList() : QStringList{"A poster has to be a PDF or an image."})
        << c.name;
  }
  for (const auto& sent : service.requestsTo(api("/papers/1/attachments"))) {
    if (sent.method != "POST") continue;
    ASSERT_FALSE(sent.parts.empty());
    EXPECT_EQ(sent.parts[0].content, "poster");
  }
}

TEST_F(PaperFilesTest, AFailedRemovalPutsTheFileBackInItsPlace) {
  service.on("GET", api("/papers/1/attachments"),
             FixtureReply::json(200, R"({"main":{"name":"Main.pdf"},"attachments":[
               {"id":"a1","name":"one"},{"id":"a2","name":"two"},{"id":"a3","name":"three"}]})"));
  // Held back so that the list can be read while the service has not answered yet; only then does
  // the refusal arrive.
  FixtureReply refused = FixtureReply::json(500, R"({"error":{"message":"Busy"}})");
  refused.stallBeforeHeaders = true;
  service.on("DELETE", api("/papers/1/attachments/a2"), refused);
  test::await(detail->loadFiles());
  ASSERT_TRUE(detail->files().value);
  // A copy, because the removal changes the list it is taken from.
  const PaperAttachment second = detail->files().value->attachments()[1];

  auto removal = detail->fileActions().removeFile(second);
  ASSERT_TRUE(test::waitUntil([&] { return count("DELETE", "/papers/1/attachments/a2") == 1; }));
  QStringList shown;
  for (const auto& a : detail->files().value->attachments()) shown.append(a.id());
  EXPECT_EQ(shown, (QStringList{"a1", "a3"})) << "the removal shows at once";

  service.release();
  test::await(std::move(removal));
  shown.clear();
  for (const auto& a : detail->files().value->attachments()) shown.append(a.id());
  // The file returns between its neighbours and not at the end, so the refused removal leaves no
  // trace in the order.
  EXPECT_EQ(shown, (QStringList{"a1", "a2", "a3"}));
  EXPECT_EQ(errors(), QStringList{"Busy"});
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/papers/1/attachments") == 2; }))
      << "the files are loaded again";
  settle();
}

TEST_F(PaperFilesTest, SavingAllPicksFreeNamesInsideTheFolder) {
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, R"({"main":{},"attachments":[
               {"id":"a1","name":"../../escape.txt"},{"id":"a2","name":"gone.csv"},{"id":"a3"}]})"));
  service.on("GET", api("/papers/1/file"), FixtureReply::bytes(200, "%PDF-1.4 main", "application/pdf"));
  service.on("GET", api("/papers/1/attachments/a1/file"), FixtureReply::bytes(200, "one", "text/plain"));
  service.on("GET", api("/papers/1/attachments/a2/file"),
             FixtureReply::json(404, R"({"error":{"message":"Not found."}})"));
  service.on("GET", api("/papers/1/attachments/a3/file"), FixtureReply::bytes(200, "three", "text/plain"));
  test::await(detail->loadFiles());
  QDir folder(scratch.filePath("out"));
  ASSERT_TRUE(folder.mkpath("."));
  // The main file has no name here and is saved as "Paper.pdf". With that and "Paper 2.pdf" taken,
  // the first free name is "Paper 3.pdf".
  for (const char* taken : {"Paper.pdf", "Paper 2.pdf"}) {
    QFile existing(folder.filePath(taken));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  }

  // Four files are tried: the main one, a1 and a3 are saved, a2 answers 404. One failed download
  // does not end the run.
  EXPECT_EQ(test::await(detail->fileActions().saveAllTo(folder.path(), true)), 3)
      << "the failed download is not counted";
  auto content = [&](const QString& name) {
    QFile in(folder.filePath(name));
    // A missing file reads as a marker and not as empty bytes, since one check below expects a
    // file that exists and is empty.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<absent>");
  };
  EXPECT_EQ(content("Paper 3.pdf"), QByteArray("%PDF-1.4 main"));
  EXPECT_EQ(content("Paper.pdf"), QByteArray()) << "an existing file is never overwritten";
  EXPECT_EQ(content("escape.txt"), QByteArray("one")) << "a path in a name is reduced to its base name";
  EXPECT_FALSE(QFile::exists(scratch.filePath("escape.txt")));
  // The attachment without a name gets a plain stand-by name and is still saved.
  EXPECT_EQ(content("File"), QByteArray("three"));
  EXPECT_FALSE(QFile::exists(folder.filePath("gone.csv")));
  ASSERT_EQ(errors().size(), 1);
  EXPECT_TRUE(errors()[0].startsWith(u"gone.csv didn\u2019t download.")) << errors()[0].toStdString();
}

TEST_F(PaperFilesTest, SavingOneFileOffersItsOwnExtension) {
  service.on("GET", api("/papers/1/attachments/a1/file"), FixtureReply::bytes(200, "rows", "text/plain"));
  // The main file is answered with status 200 but with a web page for a body, so the status alone
  // would let it pass; the content has to be looked at too.
  service.on("GET", api("/papers/1/file"), FixtureReply::bytes(200, "<html>", "text/html"));
  const struct {
    const char* name;
    // What follows the last dot, with its case kept: "archive.tar.gz" offers "gz", and a name
    // without a dot offers nothing.
    QStringList extensions;
  } cases[] = {{"data", {}}, {"Table.CSV", {"CSV"}}, {"archive.tar.gz", {"gz"}}};
  for (const auto& c : cases) {
    host.saves.clear();
    const PaperAttachment attachment(std::make_shared<Json>(Json{{"id", "a1"}, {"name", c.name}}));
    EXPECT_TRUE(test::await(detail->fileActions().saveAttachment(attachment))) << c.name;
    ASSERT_EQ(host.saves.size(), 1) << c.name;
    EXPECT_EQ(host.saves[0].name, QString(c.name));
    EXPECT_EQ(host.saves[0].bytes, QByteArray("rows"));
    EXPECT_EQ(host.saves[0].extensions, c.extensions) << c.name;
  }
  // Read before the main file is asked for below, while the latest request is still the last
  // attachment's.
  const auto download = service.lastRequest();
  EXPECT_EQ(download.paramValues("download"), std::vector<std::string>{"true"});

  host.saves.clear();
  EXPECT_FALSE(test::await(detail->fileActions().saveMain(QStringLiteral("Alpha.pdf"))));
  EXPECT_TRUE(host.saves.isEmpty()) << "a body that is not a PDF is not offered for saving";
  ASSERT_FALSE(errors().isEmpty());
  EXPECT_TRUE(errors().back().startsWith(u"The main PDF didn\u2019t download."));
}

TEST_F(PaperDetailControllerTest, ASecondAddWhileOneRunsJoinsItAndEachImportHasItsOwnKey) {
  FixtureReply slow = FixtureReply::json(200, R"({"id": 9, "title": "Attention Is All You Need"})");
  slow.stallBeforeHeaders = true;
  service.on("POST", api("/projects/p1/papers/import"), slow);
  auto first = detail->referenceActions().importWork(QStringLiteral("W123"));
  // The first import must have reached the service and still be unanswered when the second is
  // made; otherwise there would be nothing to join.
  ASSERT_TRUE(test::waitUntil([&] { return count("POST", "/projects/p1/papers/import") == 1; }));
  // An import is known by its source and id together. importWork() is given the id alone and files
  // it under "openalex".
  EXPECT_TRUE(detail->referenceActions().importing(QStringLiteral("openalex"), QStringLiteral("W123")));
  auto second = detail->referenceActions().importWork(QStringLiteral("W123"));
  service.release();
  EXPECT_TRUE(test::await(std::move(first)));
  EXPECT_TRUE(test::await(std::move(second)));
  EXPECT_FALSE(detail->referenceActions().importing(QStringLiteral("openalex"), QStringLiteral("W123")));
  settle();
  EXPECT_EQ(count("POST", "/projects/p1/papers/import"), 1u) << "the second add joined the first";

  // Joining lasts only while an import runs. Once it is answered, adding the same work again sends
  // a new request.
  ASSERT_TRUE(test::await(detail->referenceActions().importWork(QStringLiteral("W123"))));
  const auto imports = service.requestsTo(api("/projects/p1/papers/import"));
  ASSERT_EQ(imports.size(), 2u);
  const std::string key = imports[0].header("idempotency-key");
  EXPECT_EQ(key.size(), 36u);
  // An idempotency key marks repeats of one request. With the first key the service could take
  // this later import for such a repeat and hand back the old answer.
  EXPECT_NE(imports[1].header("idempotency-key"), key);
  const Json body = Json::parse(imports[0].body);
  EXPECT_EQ(body, Json::parse(
                      R"({"source": "openalex", "external_id": "W123", "folder_ids": [], "process": true})"));
  ASSERT_FALSE(host.messages.isEmpty());
  EXPECT_EQ(host.messages.last().text, QStringLiteral("Added \u201CAttention Is All You Need\u201D"));
}

TEST_F(PaperDetailControllerTest, AReferenceIsAddedByItsDoiElseItsArxivIdElseNotAtAll) {
  service.on("POST", api("/projects/p1/papers/import"),
             FixtureReply::json(200, R"({"id": 9, "title": "T"})"));
  const auto reference = [](const char* json) {
    return PaperReference(std::make_shared<const Json>(Json::parse(json)));
  };
  // Has both ids, and the request goes out with the DOI as its source. The second reference falls
  // back to its arXiv id; the third has neither, so the call returns false with an error toast.
  EXPECT_TRUE(test::await(detail->referenceActions().importReference(
      reference(R"({"id": 1, "doi": "10.1/x", "arxiv_id": "1706.1"})"))));
  EXPECT_TRUE(test::await(
      detail->referenceActions().importReference(reference(R"({"id": 2, "arxiv_id": "1706.1"})"))));
  EXPECT_FALSE(test::await(
      detail->referenceActions().importReference(reference(R"({"id": 3, "title": "Untraceable"})"))));
  const auto imports = service.requestsTo(api("/projects/p1/papers/import"));
  // Two requests for three calls: the reference without an id is turned away before anything is
  // sent.
  ASSERT_EQ(imports.size(), 2u);
  EXPECT_EQ(Json::parse(imports[0].body).at("source"), "doi");
  EXPECT_EQ(Json::parse(imports[1].body).at("external_id"), "1706.1");
  ASSERT_TRUE(host.messages.last().error);
  EXPECT_EQ(host.messages.last().text, QStringLiteral("This reference has no DOI or arXiv id to add it by."));
}

}  // namespace
}  // namespace quorvel
