/*
 * Checks the Zotero import at three levels: the rule that turns a ticked collection into a
 * selection, the controller driven against a fake service, and the wording helpers. A controller
 * test registers replies by method and path, calls the controller, waits on its coroutines with
 * test::await, then compares the controller's state with the requests the service recorded.
 * Replies have to be registered before the call that needs them. Runs are followed on a test
 * clock, so polling goes on as a test advances it, and teardown disposes the controller.
 */
#include "features/imports/zotero_import_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/imports/integration_test_support.h"
#include "features/imports/zotero_collection_choice.h"
#include "services/local_error_log.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureReply;

// A, B under A, C under B, D at the top.
const char* const kZoteroPreview = R"({"id": "pv1", "snapshot": {"notes": 1,
  "collections": [{"key": "A", "name": "Alpha"}, {"key": "B", "name": "Beta", "parent": "A"},
                  {"key": "C", "name": "Gamma", "parent": "B"}, {"key": "D", "name": "Delta"}],
  "items": [{"duplicate": true, "pdfPath": "a.pdf"}, {"pdfKey": "K"}, {}]}})";

// Parsed from the same JSON the controller tests serve, so the toggle cases also depend on
// fromJson reading the parent links.
QList<ZoteroImportCollection> tree() {
  return ZoteroImportPreview::fromJson(Json::parse(kZoteroPreview)).collections;
}

// In both before and after, nullopt stands for every collection and an empty list for none. The
// two must not be merged: one can be started, the other cannot.
struct ToggleCase {
  const char* name;
  std::optional<QStringList> before;
  QString key;
  std::optional<QStringList> after;
};

class CollectionToggleTest : public ::testing::TestWithParam<ToggleCase> {};

// A chosen key stands together with its subtree, so unticking a key also drops its ancestors. From
// everything, unticking B removes B, C below it and A above it, which leaves D.
TEST_P(CollectionToggleTest, TakesSubtreeAndDropsAncestors) {
  const ToggleCase& c = GetParam();
  EXPECT_EQ(ZoteroCollectionTree(tree()).toggled(c.before, c.key), c.after);
}

const std::optional<QStringList> everyCollection = std::nullopt;

// Adding A to D brings in A, B and C; that makes all four, and the result collapses to nullopt
// instead of a list of four keys. Results follow the preview's order and not the order of ticking:
// C ticked after D still gives C, D.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectionToggleTest,
    ::testing::Values(ToggleCase{"untickMiddleDropsSubtreeAndAncestors", everyCollection, "B",
                                 QStringList{"D"}},
                      ToggleCase{"tickTopTakesSubtreeAndBecomesAll", QStringList{"D"}, "A", everyCollection},
                      ToggleCase{"tickMiddleTakesOnlyItsSubtree", QStringList{}, "B", QStringList{"B", "C"}},
                      ToggleCase{"untickLeafDropsAncestors", everyCollection, "C", QStringList{"D"}},
                      ToggleCase{"untickLastLeavesEmpty", QStringList{"D"}, "D", QStringList{}},
                      ToggleCase{"tickKeepsPreviewOrder", QStringList{"D"}, "C", QStringList{"C", "D"}},
                      ToggleCase{"untickTopDropsEverythingUnder", everyCollection, "A", QStringList{"D"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A and B name each other as parent, and E names a parent, Z, that is not in the list. Unticking A
// therefore drops B too, while E stays, because an unknown parent does not remove it. A walk
// without a stop would hang here.
TEST(CollectionTreeTest, CycleOfParentsEndsTheWalk) {
  const QList<ZoteroImportCollection> cycle{{"A", "Alpha", "B"}, {"B", "Beta", "A"}, {"E", "Epsilon", "Z"}};
  const ZoteroCollectionTree tree(cycle);
  EXPECT_TRUE(tree.liesUnder("A", "B"));
  EXPECT_TRUE(tree.liesUnder("A", "A")) << "a cycle leads back to itself, and the walk still ends";
  EXPECT_EQ(tree.toggled(std::nullopt, "A"), QStringList{"E"});
}

class ZoteroImportControllerTest : public test::ServiceTest {
 protected:
  ZoteroImportControllerTest() {
    // The callback counts how often the controller asks for the library to be reloaded; the end
    // tests expect exactly one.
    controller = std::make_unique<ZoteroImportController>(
        quorvelApi, host, clock, [this] { ++reloads; }, QStringLiteral("p1"));
  }
  // Runs while the service, the clock and the host still exist, so following stops before anything
  // it uses is destroyed.
  void TearDown() override { controller->dispose(); }

  // May be called again within a test: the scope test does so and relies on the later reply taking
  // the place of the earlier one.
  void previewServed(int status = 201, std::string body = kZoteroPreview) {
    service.on("POST", api("/projects/p1/zotero/imports/preview"),
               FixtureReply::json(status, std::move(body)));
  }
  void previewByKey(const QString& key = "KEY-123", const QString& url = {}, const QString& user = {},
                    const QString& password = {}) {
    test::await(controller->previewAccount(key, url, user, password));
  }
  // Reads the newest preview request, so a test that previews several times sees the last body.
  // Gives a null Json when nothing was sent.
  Json lastPreviewBody() const {
    const auto sent = service.requestsTo(api("/projects/p1/zotero/imports/preview"));
    return sent.empty() ? Json() : Json::parse(sent.back().body);
  }
  // Total and processed stay fixed; only the status and the imported count vary, and the end
  // toasts are built from those two.
  static std::string run(const std::string& status, int imported = 0) {
    return R"({"status": ")" + status + R"(", "total": 4, "processed": 2, "imported": )" +
           std::to_string(imported) + "}";
  }
  // Runs a fixed number of event loop rounds for checks that nothing more happens. Such a check
  // has no condition to wait for, so late work must get a chance to show itself first.
  void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  // Declared before the controller, which keeps references to both: members are destroyed in
  // reverse order, so the controller goes first.
  test::ToastRecorder host;
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ZoteroImportController> controller;
  int reloads = 0;
};

TEST_F(ZoteroImportControllerTest, PreviewTrimsAllButThePasswordAndLeavesEmptyWebdavOut) {
  previewServed();
  // The blank address and user become empty once trimmed and must be absent from the body, not
  // sent as empty strings.
  previewByKey("  KEY  ", "   ", "  ", "  pass ");
  const Json body = lastPreviewBody();
  EXPECT_EQ(body["api_key"], "KEY");
  EXPECT_FALSE(body.contains("webdav_url"));
  EXPECT_FALSE(body.contains("webdav_user"));
  EXPECT_EQ(body["webdav_password"], "  pass ") << "a password is sent as typed";
  ASSERT_TRUE(controller->preview());
  EXPECT_EQ(controller->preview()->collections.size(), 4);
  // No stored selection means every collection, which is why the import can start without a single
  // toggle.
  EXPECT_FALSE(controller->selectedCollections());
  EXPECT_FALSE(controller->busy());
  EXPECT_TRUE(controller->canStart());
}

TEST_F(ZoteroImportControllerTest, WebdavOverPlainHttpIsRefusedBeforeSending) {
  previewServed();
  // Four ways to fail: plain http, another scheme, https with no host, and no scheme at all. The
  // third shows that looking at the prefix alone is not enough.
  for (const QString& url : {QStringLiteral("http://dav.example.org/zotero"), QStringLiteral("ftp://x/"),
                             QStringLiteral("https:///zotero"), QStringLiteral("dav.example.org")}) {
    previewByKey("KEY", url, "ada", "secret");
    EXPECT_EQ(controller->error(), ZoteroImportController::webdavNotHttps) << url.toStdString();
  }
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/zotero/imports/preview")).empty());
  // Spaces around a good address do not get it refused, and the success clears the error left by
  // the last refusal.
  previewByKey("KEY", " https://dav.example.org/zotero ", " ada ", "secret");
  EXPECT_EQ(lastPreviewBody()["webdav_url"], "https://dav.example.org/zotero");
  EXPECT_EQ(lastPreviewBody()["webdav_user"], "ada");
  EXPECT_FALSE(controller->error());
}

TEST_F(ZoteroImportControllerTest, FailedPreviewKeepsSecretsOutOfTheLogAndOtherRequests) {
  previewServed(400, test::refusal("That key cannot read the library."));
  // Taken before the failing call, so that the later comparison can show that a record was added.
  const QByteArray before = LocalErrorLog::instance().snapshot();
  previewByKey("SECRET-KEY-9", "https://dav.example.org/zotero", "ada", "PASSWORD-7");
  EXPECT_EQ(controller->error(), QStringLiteral("That key cannot read the library."));
  EXPECT_FALSE(controller->preview());
  const QByteArray log = LocalErrorLog::instance().snapshot();
  EXPECT_NE(log, before)
      << "the failure is logged";  // The log keeps its newest records: compare, not measure.
  EXPECT_FALSE(log.contains("SECRET-KEY-9"));
  EXPECT_FALSE(log.contains("PASSWORD-7"));
  // Nothing but the one preview request carried them.
  int carrying = 0;
  for (const auto& request : service.requests()) {
    const bool has = request.body.find("SECRET-KEY-9") != std::string::npos ||
                     request.body.find("PASSWORD-7") != std::string::npos ||
                     request.target.find("SECRET-KEY-9") != std::string::npos;
    carrying += has ? 1 : 0;
  }
  // One and not zero: the preview has to carry the secrets to the service, so a count of zero
  // would mean that the search above finds nothing.
  EXPECT_EQ(carrying, 1);
}

// The message is served in the refusal and is also the exact text that error() must then show.
struct ScopeCase {
  const char* name;
  int status;
  std::string code;
  std::string message;
  bool reconnect;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ZoteroImportScopeTest : public ZoteroImportControllerTest,
                              public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(ZoteroImportScopeTest, OnlyAnAccountScopeRefusalAsksToReconnect) {
  const ScopeCase& c = GetParam();
  previewServed(c.status, test::refusal(c.message, c.code));
  previewByKey();
  EXPECT_EQ(controller->needsReconnect(), c.reconnect);
  EXPECT_EQ(controller->error(), QString::fromStdString(c.message));
  // A later success clears it.
  previewServed();
  previewByKey();
  EXPECT_FALSE(controller->needsReconnect());
}

// Cases two and three share status and code and differ in the message alone, so the wording about
// account settings decides. Case four has the scope code but not status 403, and must not ask to
// reconnect.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoteroImportScopeTest,
    ::testing::Values(ScopeCase{"insufficientScope", 403, "insufficient_scope", "Missing scope.", true},
                      ScopeCase{"accountSettings", 403, "forbidden", "Change it in account settings.", true},
                      ScopeCase{"otherForbidden", 403, "forbidden", "Not a member.", false},
                      ScopeCase{"otherStatus", 400, "insufficient_scope", "Bad key.", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ZoteroImportControllerTest, ChoiceDrivesCanStartAndTheStartBody) {
  previewServed();
  previewByKey();
  // Starting from everything, this unticks B with its subtree and ancestor and leaves D. Toggling
  // D then gives an empty list, and toggling B again ticks B and C, which is what the start sends.
  controller->toggleCollection("B");
  EXPECT_EQ(controller->selectedCollections(), QStringList{"D"});
  controller->toggleCollection("D");
  EXPECT_EQ(controller->selectedCollections(), QStringList{});
  EXPECT_FALSE(controller->canStart()) << "nothing chosen";
  controller->toggleCollection("B");
  controller->setAutoProcess(true);
  // The start and the polling share one address and differ by method. The preview's id, pv1,
  // becomes the run's id.
  service.on("POST", api("/projects/p1/zotero/imports/pv1"), FixtureReply::json(200, run("queued")));
  service.on("GET", api("/projects/p1/zotero/imports/pv1"), FixtureReply::json(200, run("running")));
  test::await(controller->start());
  // The follower's first read goes to the same address at once: count the starts only.
  std::vector<test::RecordedRequest> starts = service.requestsTo(api("/projects/p1/zotero/imports/pv1"));
  std::erase_if(starts, [](const test::RecordedRequest& request) { return request.method != "POST"; });
  ASSERT_EQ(starts.size(), 1u);
  const Json body = Json::parse(starts[0].body);
  EXPECT_EQ(body["collection_keys"], Json::array({"B", "C"}));
  EXPECT_EQ(body["auto_process"], true);
  EXPECT_EQ(controller->runId(), QStringLiteral("pv1"));
  // The preview is given up once the run has started; from then on the run id stands for the
  // import.
  EXPECT_FALSE(controller->preview());
  EXPECT_FALSE(controller->canStart()) << "one run at a time";
}

TEST_F(ZoteroImportControllerTest, AllChosenOrNoCollectionsSendsAnEmptyList) {
  previewServed(201, R"({"id": "pv1", "snapshot": {"notes": 0, "collections": [], "items": [{}]}})");
  previewByKey();
  EXPECT_FALSE(controller->selectedCollections());
  service.on("POST", api("/projects/p1/zotero/imports/pv1"), FixtureReply::json(200, run("completed", 1)));
  service.on("GET", api("/projects/p1/zotero/imports/pv1"), FixtureReply::json(200, run("completed", 1)));
  // A nullopt selection goes out as an empty list. An empty selection inside the controller is a
  // different state, for which canStart() is false.
  test::await(controller->start());
  // The POST is the first request to this address and the follower's reads come after it, so index
  // 0 is the start.
  EXPECT_EQ(
      Json::parse(service.requestsTo(api("/projects/p1/zotero/imports/pv1"))[0].body)["collection_keys"],
      Json::array());
}

// The error flag is compared with the second half of the recorded toast.
struct EndCase {
  const char* name;
  std::string status;
  QString toast;
  bool error;
};

class ZoteroImportEndTest : public ZoteroImportControllerTest,
                            public ::testing::WithParamInterface<EndCase> {};

TEST_P(ZoteroImportEndTest, FollowsTheRunToItsEndThenReloadsAndAnnounces) {
  const EndCase& c = GetParam();
  previewServed();
  previewByKey();
  service.on("POST", api("/projects/p1/zotero/imports/pv1"), FixtureReply::json(200, run("queued")));
  // The replies are served in order, with a failed read in the middle: it must be reported through
  // runError() without ending the run.
  service.onSequence(
      "GET", api("/projects/p1/zotero/imports/pv1"),
      {FixtureReply::json(200, run("running", 10)), FixtureReply::json(500, test::refusal("Busy.")),
       FixtureReply::json(200, run(c.status, 40))});
  test::await(controller->start());
  ASSERT_TRUE(
      test::advanceUntil(clock, [&] { return controller->run() && controller->run()->status == "running"; }));
  EXPECT_EQ(reloads, 0);
  ASSERT_TRUE(test::advanceUntil(clock, [&] { return controller->runError().has_value(); }));
  EXPECT_EQ(controller->runError(), QStringLiteral("Busy."));
  ASSERT_TRUE(test::advanceUntil(clock, [&] { return controller->finished(); }));
  EXPECT_FALSE(controller->runError()) << "the success cleared the refresh failure";
  EXPECT_EQ(reloads, 1);
  ASSERT_EQ(host.toasts.size(), 1);
  EXPECT_EQ(host.toasts[0].first, c.toast);
  EXPECT_EQ(host.toasts[0].second, c.error);
  // Gives a follower that had not stopped the time to poll again, which would push the count
  // beyond one POST and three GETs.
  clock.advance(10s);
  settle();
  EXPECT_EQ(service.requestsTo(api("/projects/p1/zotero/imports/pv1")).size(), 4u)
      << "start and three fetches";

  controller->reset();
  EXPECT_FALSE(controller->run() || controller->runId() || controller->preview());
  EXPECT_EQ(controller->source(), ZoteroImportController::Source::api);
  EXPECT_TRUE(controller->autoProcess() == false);
}

// A partial run is not an error and still reports its 40 added; a failed one leaves the count out
// although the reply carries it.
INSTANTIATE_TEST_SUITE_P(
    Ends, ZoteroImportEndTest,
    ::testing::Values(EndCase{"completed", "completed", "Zotero import complete: 40 added.", false},
                      EndCase{"partial", "partial", "Zotero import finished with some issues: 40 added.",
                              false},
                      EndCase{"failed", "failed", "The Zotero import failed.", true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ZoteroImportControllerTest, ResetKeepsSourceAndProcessingAndDisposeStopsFollowing) {
  controller->setSource(ZoteroImportController::Source::rdf);
  controller->setAutoProcess(true);
  previewServed();
  QTemporaryFile exported;
  ASSERT_TRUE(exported.open());
  exported.write("PK\x03\x04 export");
  // The preview opens the file by its name, so the bytes must have left this object's buffer
  // first.
  exported.flush();
  test::await(controller->previewFile(exported.fileName()));
  const auto uploads = service.requestsTo(api("/projects/p1/zotero/imports/preview"));
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0].parts.size(), 1u);
  EXPECT_TRUE(uploads[0].body.empty()) << "the export is uploaded, no JSON is sent";
  ASSERT_TRUE(controller->preview());
  // Both settings were moved off their defaults above, so a reset that restored the defaults would
  // be caught.
  controller->reset();
  EXPECT_EQ(controller->source(), ZoteroImportController::Source::rdf);
  EXPECT_TRUE(controller->autoProcess());
  EXPECT_FALSE(controller->preview());

  controller->setSource(ZoteroImportController::Source::api);
  previewByKey();
  service.on("POST", api("/projects/p1/zotero/imports/pv1"), FixtureReply::json(200, run("queued")));
  service.on("GET", api("/projects/p1/zotero/imports/pv1"), FixtureReply::json(200, run("running")));
  test::await(controller->start());
  // Following must really be under way here, or the check after dispose() would pass without
  // proving anything.
  ASSERT_TRUE(test::advanceUntil(clock, [&] { return controller->following(); }));
  controller->dispose();
  EXPECT_FALSE(controller->following());
  // How many reads have happened by now depends on timing, so the count is taken after dispose()
  // and compared with itself later.
  const auto fetched = service.requestsTo(api("/projects/p1/zotero/imports/pv1")).size();
  clock.advance(10s);
  settle();
  EXPECT_EQ(service.requestsTo(api("/projects/p1/zotero/imports/pv1")).size(), fetched);
}

// Zero takes the plural. An unknown status such as "odd" falls back to the waiting title.
TEST(ZoteroImportWordingTest, CountsTakeTheSingularAtOne) {
  EXPECT_EQ(zoteroNotesFoundText(1), QStringLiteral("1 Zotero note was found."));
  EXPECT_EQ(zoteroNotesFoundText(3), QStringLiteral("3 Zotero notes were found."));
  EXPECT_EQ(zoteroNotesFoundText(0), QStringLiteral("0 Zotero notes were found."));
  EXPECT_EQ(zoteroNotesSkippedText(1), QStringLiteral("1 note could not be imported."));
  EXPECT_EQ(zoteroNotesSkippedText(2), QStringLiteral("2 notes could not be imported."));
  ZoteroImportRun run;
  run.processed = 3;
  run.total = 5;
  run.imported = 2;
  run.reused = 1;
  EXPECT_EQ(zoteroRunCountsLine(run), QStringLiteral("3 of 5 checked · 2 added · 1 already here · 0 failed"));
  EXPECT_EQ(zoteroRunTitle(QStringLiteral("odd")), QStringLiteral("Waiting to begin"));
}

}  // namespace
}  // namespace quorvel
