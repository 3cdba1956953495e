/*
 * Drives AddPaperController against a fixture service and checks both the requests that reach it
 * and the state the controller shows afterwards. The fixture signs in, registers answers for the
 * two ways of adding a paper, and lets a case build a session and a controller with make(). Cases
 * pass their actions through run() as the dialog would, then read back the recorded requests.
 * Teardown lets go of the controller before its session.
 */
#include "features/imports/add_paper_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using test::FixtureReply;

const char* kNewPaper = R"({"id":12,"project_id":"p1","title":"On graphs","version":1})";

// ServiceTest is listed first and so is constructed before AppStack, which is handed the service,
// client and clock.
class AddPaperControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  AddPaperControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    service.on("POST", api("/projects/p1/papers/import"), FixtureReply::json(200, kNewPaper));
    service.on("POST", api("/projects/p1/papers"), FixtureReply::json(200, kNewPaper));
  }

  // Also called in the middle of a case to start afresh, so it has to cope with a controller or
  // session that was never made.
  void TearDown() override {
    if (controller) controller->dispose();
    controller.reset();
    if (session) session->dispose();
  }

  // A session whose project grants `permissions`.
  AddPaperController& make(std::optional<qint64> folder, const std::string& permissions = "[]") {
    // The permissions are spliced in as raw JSON and must be the text of an array. The default
    // grants nothing, so mayProcess() is false.
    const Json record = Json::parse(R"({"id":"p1","name":"Thesis","permissions":)" + permissions + "}");
    session = std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(record), "p1");
    controller = std::make_unique<AddPaperController>(quorvelApi, *app, session.get(), "p1", folder);
    return *controller;
  }

  // The body of the latest request to the path, or a null Json when there was none.
  Json lastBody(const std::string& path) const {
    const auto sent = service.requestsTo(api(path));
    return sent.empty() ? Json() : Json::parse(sent.back().body);
  }

  // Members are destroyed in reverse order, so the controller goes before the session and both
  // before the API object they were given.
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<AddPaperController> controller;
};

TEST_F(AddPaperControllerTest, SearchSendsTheTrimmedQueryOnlyWhenThereIsOneAndKeepsEarlierHits) {
  make(std::nullopt);
  service.on("GET", api("/external/search"),
             FixtureReply::json(200, R"({"results":[{"title":"Graphs","year":2020,"source":"arxiv",
               "external_id":"2001.1"},{"source":"openalex"},"not an object"]})"));
  EXPECT_TRUE(test::await(controller->run([this] { return controller->search("  graph theory "); })));
  const auto sent = service.requestsTo(api("/external/search"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].paramValues("query"), std::vector<std::string>{"graph theory"});
  EXPECT_EQ(sent[0].paramValues("page_size"), std::vector<std::string>{"10"});
  // The entry that is not an object is skipped, and the one without a title is kept under the
  // fallback title.
  ASSERT_EQ(controller->results().size(), 2);
  EXPECT_EQ(controller->results()[0].detail(), QStringLiteral("2020 · arxiv"));
  EXPECT_EQ(controller->results()[1].title, QStringLiteral("Untitled paper"));

  // A blank query ends before any request, so the request count and the two hits stay as they
  // were.
  test::await(controller->run([this] { return controller->search("   "); }));
  EXPECT_EQ(service.requestsTo(api("/external/search")).size(), 1u);
  EXPECT_EQ(controller->results().size(), 2);
}

TEST_F(AddPaperControllerTest, AddingAHitAsksForProcessingOnlyWithTheRightToSpendAndAKeyPerPress) {
  const struct {
    const char* permissions;
    bool process;
  } cases[] = {{R"(["papers.add"])", false}, {R"(["papers.add","credits.spend"])", true}};
  std::string earlierKey;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.permissions);
    // Disposes of the previous round's controller before make() replaces the session it points to.
    // In the first round there is nothing to let go of.
    TearDown();
    make(7, c.permissions);
    ExternalHit hit = ExternalHit::fromJson(Json::parse(R"({"source":"arxiv","external_id":"2101.1"})"));
    // addHit() answers a Paper while run() takes an action without a result, hence the wrapping
    // coroutine that discards it.
    EXPECT_TRUE(test::await(
        controller->run([this, hit]() -> QCoro::Task<> { (void)co_await controller->addHit(hit); })));
    const Json body = lastBody("/projects/p1/papers/import");
    // The whole body is compared, so an unexpected extra field fails as well; the order of the
    // fields does not matter.
    EXPECT_EQ(
        body,
        Json::parse(std::string(R"({"source":"arxiv","external_id":"2101.1","folder_ids":[7],"process":)") +
                    (c.process ? "true" : "false") + "}"));
    const std::string key =
        service.requestsTo(api("/projects/p1/papers/import")).back().header("idempotency-key");
    // The first round compares against an empty text, so this check is what makes that round
    // count.
    EXPECT_FALSE(key.empty());
    EXPECT_NE(key, earlierKey);
    earlierKey = key;
  }
}

TEST_F(AddPaperControllerTest, AManualRecordTrimsItsFieldsAndSendsAYearOnlyWhenItIsANumber) {
  make(std::nullopt);
  // The fields are title, abstract, year, DOI and source address. In the second row "20a1" is no
  // number: the year is missing from the body, and the rest is sent all the same.
  const struct {
    ManualPaperFields fields;
    const char* body;
  } cases[] = {
      {{" Graphs ", "", " 2021 ", " 10.1/x ", ""},
       R"({"title":"Graphs","year":2021,"doi":"10.1/x","folder_ids":[]})"},
      {{"Graphs", " Abs ", "20a1", "", "https://x.org"},
       R"({"title":"Graphs","abstract":"Abs","source_url":"https://x.org","folder_ids":[]})"},
      {{"Graphs", "", "-300", "", ""}, R"({"title":"Graphs","year":-300,"folder_ids":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_TRUE(test::await(
        controller->run([&]() -> QCoro::Task<> { (void)co_await controller->addManual(c.fields); })));
    EXPECT_EQ(lastBody("/projects/p1/papers"), Json::parse(c.body));
  }
  const std::size_t before = service.requestsTo(api("/projects/p1/papers")).size();
  // Called without run(), because run() would hide the empty answer that tells a skipped record
  // from a made one.
  EXPECT_FALSE(test::await(controller->addManual({"   ", "", "", "", ""})));
  EXPECT_EQ(service.requestsTo(api("/projects/p1/papers")).size(), before);
}

TEST_F(AddPaperControllerTest, OneActionRunsAtATimeAndAFailureBecomesTheErrorLine) {
  make(std::nullopt);
  FixtureReply slow = FixtureReply::json(422, R"({"error":{"message":"That title is taken."}})");
  // Keeps the first action waiting long enough for the second to be tried while it runs.
  slow.delay = std::chrono::milliseconds(300);
  service.on("POST", api("/projects/p1/papers"), slow);
  const ManualPaperFields fields{"T", "", "", "", ""};
  auto first =
      controller->run([this, fields]() -> QCoro::Task<> { (void)co_await controller->addManual(fields); });
  // run() works up to its first suspension before it hands back the task, so busy() is already
  // true without an await.
  EXPECT_TRUE(controller->busy());
  EXPECT_FALSE(test::await(controller->run([this] { return controller->search("x"); })))
      << "a second action while one runs is dropped";
  EXPECT_FALSE(test::await(std::move(first)));
  EXPECT_FALSE(controller->busy());
  EXPECT_EQ(controller->error(), QStringLiteral("That title is taken."));
  // Checked after the first action has ended: the dropped search was not kept to run later.
  EXPECT_TRUE(service.requestsTo(api("/external/search")).empty());
  EXPECT_EQ(service.requestsTo(api("/projects/p1/papers")).size(), 1u);
}

// A sign needs at least one digit after it, and neither an inner space nor a decimal point is
// accepted.
TEST(AddPaperTexts, AManualYearIsAWholeSignedNumber) {
  const struct {
    const char* text;
    std::optional<qint64> year;
  } cases[] = {{"2021", 2021},     {" 1999 ", 1999},        {"+12", 12},
               {"-5", -5},         {"20 21", std::nullopt}, {"2021.0", std::nullopt},
               {"", std::nullopt}, {"-", std::nullopt},     {"y2k", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(manualYear(QString::fromUtf8(c.text)), c.year) << c.text;
}

// A dialog torn down with its window can outlive the application's state:
// letting go of the controller then must not reach back into it.
TEST_F(AddPaperControllerTest, DisposingAfterTheApplicationsStateIsGoneTouchesNothingOfIt) {
  make(std::nullopt);
  // The session goes first because it was built on the application's state. From app.reset() on,
  // the controller's reference to that state is dangling, so dispose() and the destructor may work
  // only with the controller's own members. TearDown() then finds both pointers null.
  session->dispose();
  session.reset();
  app.reset();
  controller->dispose();
  controller.reset();
}

}  // namespace
}  // namespace quorvel
