#include "features/paper/paper_detail_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/library/library_controller.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/link_target.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class RecordingHost final : public AppHost {
 public:
  struct Message {
    QString text;
    bool error = false;
  };
  void open(const LinkTarget&) override {}
  void openWeb(const QUrl&) override {}
  void showMessage(const QString& text, const MessageOptions& options) override {
    messages.append({text, options.error});
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QList<Message> messages;
};

Json paperWithStatus(const char* status) {
  return Json{{"id", 1}, {"project_id", "p1"}, {"title", "Alpha"}, {"image_extraction_status", status}};
}

class PaperDetailControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  PaperDetailControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    service.on("GET", api("/papers/1"), FixtureReply::json(200, paperWithStatus("completed").dump()));
    service.on("GET", api("/papers/1/media"), FixtureReply::json(200, "[]"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    detail = make(paperWithStatus("pending"));
  }

  void TearDown() override {
    detail->dispose();
    detail.reset();
    library->dispose();
    session->dispose();
  }

  std::unique_ptr<PaperDetailController> make(Json paper) {
    return std::make_unique<PaperDetailController>(quorvelApi, *app, host, *library,
                                                   Paper::fromJson(std::move(paper)), *session);
  }

  std::size_t count(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : service.requests()) n += request.method == method && request.path == api(path);
    return n;
  }

  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }

  QuorvelApi quorvelApi{client};
  RecordingHost host;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailController> detail;
};

TEST_F(PaperDetailControllerTest, APartLoadsAgainOnlyAfterAFailureOrOnRefresh) {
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

TEST_F(PaperDetailControllerTest, OfflineTheFirstLoadAsksOnlyForTheRecord) {
  goOffline();
  test::await(app->recheckOnline());
  detail = make(paperWithStatus("processing"));
  detail->loadCounts();
  settle();
  EXPECT_TRUE(detail->mediaPolling()) << "the extraction runs, its figures are polled";
  EXPECT_FALSE(detail->queuePolling());
  for (const char* path : {"/papers/1/attachments", "/papers/1/exhibits", "/papers/1/media",
                           "/papers/1/references", "/papers/1/queue"}) {
    EXPECT_EQ(count("GET", path), 0u) << path;
  }
}

TEST_F(PaperDetailControllerTest, TheFigurePollRunsWhileTheServiceExtracts) {
  service.on("POST", api("/papers/1/media/extract"), FixtureReply::json(202, "{}"));
  test::await(detail->extractMedia());
  EXPECT_TRUE(detail->mediaPolling()) << "started although the paper still says pending";
  ASSERT_FALSE(host.messages.isEmpty());
  EXPECT_FALSE(host.messages.back().error);

  clock.advance(PaperDetailController::mediaPollInterval);
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/papers/1/media") == 1; }));
  settle();
  EXPECT_EQ(count("GET", "/papers/1"), 1u) << "the paper is refreshed with its figures";
  EXPECT_FALSE(detail->mediaPolling()) << "the status is not processing: the first tick ends it";

  detail->update(Paper::fromJson(paperWithStatus("processing")));
  ASSERT_TRUE(detail->mediaPolling());
  clock.advance(PaperDetailController::mediaPollInterval);
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/papers/1/media") == 2; }));
  settle();
  EXPECT_TRUE(detail->mediaPolling());
  detail->update(Paper::fromJson(paperWithStatus("completed")));
  EXPECT_FALSE(detail->mediaPolling());

  detail->update(Paper::fromJson(paperWithStatus("processing")));
  detail->dispose();
  clock.advance(PaperDetailController::mediaPollInterval);
  settle();
  EXPECT_EQ(count("GET", "/papers/1/media"), 2u) << "nothing runs after dispose";
}

TEST_F(PaperDetailControllerTest, TheQueuePollFollowsTheBibliographyParse) {
  service.on("GET", api("/papers/1/references"), FixtureReply::json(200, "[]"));
  service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance":{"remaining":5}})"));
  service.onSequence("GET", api("/papers/1/queue"),
                     {FixtureReply::json(200, R"({"queued":true,"kind":"paper.references_parse"})"),
                      FixtureReply::json(200, R"({"queued":false})")});
  test::await(detail->loadQueue());
  EXPECT_TRUE(detail->queuePolling());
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
  service.on("GET", api("/papers/1/queue"), FixtureReply::json(200, R"({"queued":true,"reason":"credits"})"));
  test::await(detail->loadQueue());
  EXPECT_FALSE(detail->queuePolling());
}

TEST_F(PaperDetailControllerTest, EachImageIsAskedForOnce) {
  service.on("GET", api("/media/5"), FixtureReply::json(200, "full"));
  service.on("GET", api("/media/5/thumbnail"), FixtureReply::json(200, "small"));
  auto first = detail->image(5, false);
  auto second = detail->image(5, false);
  EXPECT_EQ(test::await(std::move(first)), QByteArray("full"));
  EXPECT_EQ(test::await(std::move(second)), QByteArray("full"));
  EXPECT_EQ(test::await(detail->image(5, true)), QByteArray("small"));
  EXPECT_EQ(count("GET", "/media/5"), 1u);
  EXPECT_EQ(count("GET", "/media/5/thumbnail"), 1u);
}

TEST_F(PaperDetailControllerTest, ARefusalForLackOfPermissionIsShown) {
  service.on("POST", api("/papers/1/process"),
             FixtureReply::json(
                 403, R"({"error":{"code":"forbidden","message":"Viewers cannot process papers."}})"));
  service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance":{"remaining":5}})"));
  test::await(detail->process());
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_TRUE(host.messages[0].error);
  EXPECT_EQ(host.messages[0].text, QString("Viewers cannot process papers."));
}

TEST_F(PaperDetailControllerTest, OverlappingRecordEditsGoOutOneAfterAnother) {
  service.on("GET", api("/papers/1/record"),
             FixtureReply::json(200, R"({"id":1,"title":"Old","sync_version":1})"));
  FixtureReply slow = FixtureReply::json(200, R"({"id":1,"title":"New","sync_version":2})");
  slow.stallBeforeHeaders = true;
  service.onSequence("PATCH", api("/papers/1/record"),
                     {slow, FixtureReply::json(409, R"({"error":{"message":"Changed elsewhere."}})")});
  test::await(detail->loadRecord());
  ASSERT_TRUE(detail->record().value);

  auto first = detail->updateRecord({{"title", "New"}});
  auto second = detail->updateRecord({{"venue", "V"}});
  ASSERT_TRUE(test::waitUntil([&] { return count("PATCH", "/papers/1/record") == 1; }));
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
  EXPECT_EQ(bodies[0]["base_version"], 1);
  EXPECT_EQ(bodies[1]["base_version"], 2) << "sent on the version the first answer gave";
  const Json& kept = *detail->record().value->raw();
  EXPECT_EQ(kept["title"], "New") << "the refused edit does not take the first one back";
  EXPECT_FALSE(kept.contains("venue"));
  ASSERT_FALSE(host.messages.isEmpty());
  EXPECT_TRUE(host.messages.back().error);

  goOffline();
  test::await(app->recheckOnline());
  detail = make(paperWithStatus("completed"));
  test::await(detail->loadRecord());
  ASSERT_TRUE(detail->record().value) << "offline the record comes from this computer";
  test::await(detail->updateRecord({{"title", "Offline"}}));
  const QList<QueuedWrite> queued = test::await(store->outbox());
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued[0].payload["path"], "/papers/1/record");
  EXPECT_EQ(queued[0].payload["body"], (Json{{"title", "Offline"}, {"base_version", 2}}));
  EXPECT_EQ(queued[0].payload["label"], "Edit details \u00B7 Alpha");
}

}  // namespace
}  // namespace quorvel
