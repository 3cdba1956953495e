// The demo service that `make run` starts must carry the development build
// along the real road: connect, the signed-in start, a first sync, and the
// start after a restart with the kept token. These tests load demo.json into
// the scripted service and run the application's own services against it.

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/api/annotations_api.h"
#include "data/api/discover_api.h"
#include "data/api/graph_api.h"
#include "data/api/library_api.h"
#include "data/api/projects_api.h"
#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/pdf/pdf_document.h"
#include "data/request_failure.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "data/store/store_json.h"
#include "fake_clock.h"
#include "features/account/account_controller.h"
#include "features/ask/ask_controller.h"
#include "features/compare/compare_controller.h"
#include "features/notifications/notification_center.h"
#include "features/overview/analytics_controller.h"
#include "features/overview/overview_controller.h"
#include "features/progress/progress_controller.h"
#include "features/projects/project_permissions.h"
#include "features/reader/reader_values.h"
#include "features/writing/margin_suggestions.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"
#include "features/writing/writing_files.h"
#include "fixture_script.h"
#include "fixture_service.h"
#include "launch/app_services.h"
#include "models/annotation_mark.h"
#include "models/citation_graph.h"
#include "models/credits.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/library_counts.h"
#include "models/price_list.h"
#include "models/project_note.h"
#include "models/queued_write.h"
#include "services/auth_service.h"
#include "services/sync_service.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"
#include "state/announcements/announcements_controller.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "test_support.h"

namespace quorvel {
namespace {

// What the development build asks for on its way from the connect page to the
// projects page; every one of them must be scripted, or the demo ends in an
// error page. (GET "/health" at the root is built into the server program.)
const std::vector<test::ScriptRoute> kRoadRoutes = {
    {"GET", "/api/v1/platform/status"},
    {"POST", "/api/v1/auth/token-handoffs"},
    {"POST", "/api/v1/auth/token-handoffs/demo-handoff/exchange"},
    {"GET", "/api/v1/users/me"},
    {"GET", "/api/v1/me/terms"},
    {"GET", "/api/v1/me/reverification"},
    {"GET", "/api/v1/me/announcements"},
    {"GET", "/api/v1/me/events"},
    {"GET", "/api/v1/projects/page"},
    {"GET", "/api/v1/projects/demo-reading/folders/tree"},
    {"GET", "/api/v1/projects/demo-thesis/folders/tree"},
    {"GET", "/api/v1/projects/demo-proteins/folders/tree"},
    {"GET", "/api/v1/projects/demo-methods/folders/tree"},
    {"GET", "/api/v1/projects/demo-explore/folders/tree"},
    {"GET", "/api/v1/invitations"},
    // The account chrome of the projects home loads the signed-in account.
    {"GET", "/api/v1/billing/credits/summary"},
    {"GET", "/api/v1/billing/credit-catalogue"},
    {"GET", "/api/v1/billing/storage"},
    {"GET", "/api/v1/me/notification-preferences"},
    {"GET", "/api/v1/me/tokens"},
    {"GET", "/api/v1/me/preferences"},
    {"GET", "/api/v1/papers"},
    {"GET", "/api/v1/sync/changes"},
    {"DELETE", "/api/v1/me/tokens/current"},
};

// The development build's web address (CMakePresets.json, preset "dev"): the
// approval page must be on it, or the client refuses to open it.
const char* const kDevWebBase = "http://127.0.0.1:8787";

// Stands in for the user's browser during connect. It opens nothing: it keeps each address it is
// given, in order, and reports success, so a test can check both how many pages were opened and
// which ones.
class RecordingBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl& address) override {
    opened << address;
    return true;
  }
  QList<QUrl> opened;
};

// Reads and parses the script anew at each call, so a test that looks at the raw routes gets its
// own copy and needs no running service. The path comes from a macro that this file does not
// define.
nlohmann::json demoScript() { return test::readScript(QUORVEL_DEMO_SCRIPT); }

// Holds one demo world for each test: a scripted service, a clock moved by hand, a temporary data
// directory, a key store and a recording browser. The services built from it keep a plain pointer
// to the clock and a store opener that captures this object, so they must be gone before the
// fixture is. The tests ensure that by keeping them in local variables.
class DemoScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
    // writable directory for its store.
    ASSERT_TRUE(support.isValid());
    // The health route is outside the script, so the fixture has to register it itself before the
    // application can ask for it.
    service.on("GET", "/health", test::FixtureReply::json(200, R"({"status":"ok"})"));
    routes = test::loadScript(service, test::readScript(QUORVEL_DEMO_SCRIPT));
    // The list returned by loadScript covers just the script's routes. Without this entry,
    // unscripted() would report a health request although it was answered.
    routes.push_back({"GET", "/health"});
  }

  // Builds the application's own services on this fixture. Every call hands over the same key
  // store and the same support directory, so a second call in one test behaves like a restart of
  // one installation: the kept token and the local records are still there.
  std::shared_ptr<AppServices> startServices() {
    AppServicesOptions options;
    const QString api = QString::fromStdString(service.origin() + "/api/v1");
    // The API address follows the port the fixture service listens on, while the web address stays
    // the development build's, because the script's approval page is on that one. The API address
    // is captured by value, so the closure does not depend on this function's local variable.
    options.config = [api] { return AppConfig::fromValues(api, QString::fromLatin1(kDevWebBase), false); };
    // The opener runs when the services ask for their store, after this function has set up the
    // other options. It reads keys, support and clock from the fixture at that moment.
    options.openStore = [this]() -> QCoro::Task<std::unique_ptr<LocalStore>> {
      LocalStoreOptions store;
      store.keyStore = keys;
      store.supportDirectory = support.path();
      store.clock = &clock;
      return LocalStore::open(std::move(store));
    };
    // The same object is also the local store's key store. Both uses must survive a restart, which
    // is why it belongs to the fixture and not to the services.
    options.secureStorage = keys;
    options.browser = browser;
    options.clock = &clock;
    return test::await(AppServices::create(std::move(options)));
  }

  // The requests no route of the script answered (they got 404).
  std::set<std::string> unscripted() const {
    // A set lists a route once however often it was asked for. Its text form, such as "GET
    // /api/v1/papers", lets a comparison with an empty set print what is missing.
    std::set<std::string> missed;
    for (const auto& request : service.requests()) {
      if (!test::scripted(routes, request.method, request.path))
        missed.insert(request.method + " " + request.path);
    }
    return missed;
  }

  // Looks in the local store and not at the service, so the result shows what a sync has written
  // to this device. A record without an id is left out.
  std::set<std::string> projectIds(AppServices& services) {
    std::set<std::string> ids;
    for (const JsonPtr& record : test::await(services.store().records(QStringLiteral("project")))) {
      if (const auto id = jsonString(store::member(*record, "id"))) ids.insert(id->toStdString());
    }
    return ids;
  }

  // Follows the writing's compile the way its poll does, one poll interval
  // at a time, until the demo service has compiled it for real (a few
  // seconds) and the PDF of a successful compile has arrived.
  bool compileEnds(WritingController& writing) {
    // A missing status counts as not ended: before the first look at the compile there is nothing
    // to judge yet.
    const auto ended = [&] { return writing.compileStatus() && !writing.compileStatus()->running(); };
    // Two clocks are at work here. The controller's poll waits on the fake clock, so it has to be
    // advanced, while the compile itself takes real time, which the short wait gives it. The loop
    // ends early on success. Otherwise it gives up after 300 rounds of 200, or 60,000 in the unit
    // waitUntil takes.
    for (int poll = 0; poll < 300 && !ended(); ++poll) {
      clock.advance(WritingController::pollInterval);
      test::waitUntil(ended, 200);
    }
    // Returning false and not asserting here lets the caller's ASSERT_TRUE stop its own test at
    // the place where the compile was expected.
    if (!ended()) return false;
    // The status can say "succeeded" before the PDF has been fetched, and an older PDF may still
    // be held meanwhile. Comparing the PDF's compile id with the status id tells the two apart. A
    // failed compile brings no new PDF, so for it the condition holds at once.
    const auto arrived = [&] {
      return !writing.compileStatus()->succeeded() || writing.pdfCompileId() == writing.compileStatus()->id();
    };
    return test::waitUntil(arrived, 5000);
  }

  // Shared by the store, the services and the controllers of a test. Waits that run on it end when
  // a test advances it, so a test that hangs may need an advance and not a longer timeout.
  test::FakeClock clock;
  test::FixtureService service;
  // The routes that were loaded, plus the health route. unscripted() compares the received
  // requests against this list, and one test uses it to check an event stream without opening it.
  std::vector<test::ScriptRoute> routes;
  QTemporaryDir support;
  std::shared_ptr<MemoryCacheKeyStore> keys = std::make_shared<MemoryCacheKeyStore>();
  std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
};

// The letters of `page` whose boxes have their centres inside one of the
// normalised rectangles (spaces have no box of their own, so they are left
// out on both sides of the comparison).
QString textUnder(const PdfPageText& page, const nlohmann::json& rects) {
  // The text is collected in the page's own reading order, whatever the order of the rectangles,
  // so it can be compared directly with a quote that runs over several lines.
  QString text;
  for (qsizetype i = 0; i < page.text.size(); ++i) {
    if (page.text.at(i).isSpace()) continue;
    const QPointF centre = page.boxes.value(i).center();
    // Rectangles are fractions of the page, boxes are in page units. On a page 600 wide, a letter
    // centred at 300 gets x = 0.5 and lies inside a rectangle with x 0.4 and w 0.2, which reaches
    // from 0.4 to 0.6.
    const double x = centre.x() / page.pageSize.width();
    const double y = centre.y() / page.pageSize.height();
    for (const auto& rect : rects) {
      // Testing the centre and not the whole box tolerates a rectangle that cuts slightly into a
      // letter, yet still leaves out neighbours that it merely touches. The edges themselves count
      // as inside.
      const double left = rect.at("x").get<double>();
      const double top = rect.at("y").get<double>();
      if (x >= left && x <= left + rect.at("w").get<double>() && y >= top &&
          y <= top + rect.at("h").get<double>()) {
        text += page.text.at(i);
        // Rectangles may overlap, for example on neighbouring lines. Stopping at the first hit
        // keeps a letter from being added twice.
        break;
      }
    }
  }
  return text;
}

// Paper 2103's PDF is kept beside the script (a relative path read from the
// script's folder): a page of text, then a page that holds only a picture,
// with marks on both, so the phone reader shows that page as an image.
TEST(DemoScript, TheScannedPaperHasATextPageAndAnImageOnlyPageWithMarks) {
  // Works on the script alone, without the service: it collects the file and the marked pages in
  // one pass over the routes and then opens the file itself.
  const nlohmann::json script = demoScript();
  // Stays empty when no route serves the file, which the assertion after the loop reports before
  // the path is used.
  std::optional<std::string> file;
  std::set<int> markedPages;
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    if (path == "/api/v1/papers/2103/file") file = route.at("body_file").get<std::string>();
    // The method is checked as well, because another method on the same path would have a body of
    // a different shape.
    if (path == "/api/v1/papers/2103/annotations" && route.at("method") == "GET") {
      // A mark that names no page counts as being on page 1. The set drops repeats, so several
      // marks on one page still give one entry.
      for (const auto& mark : route.at("body").at("annotations")) markedPages.insert(mark.value("page", 1));
    }
  }
  ASSERT_TRUE(file);
  // The script names the file relative to its own folder. An absolute path here shows that
  // readScript has resolved it, so the test works from any working directory.
  EXPECT_TRUE(std::filesystem::path(*file).is_absolute()) << *file;
  QFile pdf(QString::fromStdString(*file));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << *file;
  const std::shared_ptr<PdfDocument> document = PdfDocument::open(pdf.readAll());
  // Fatal, because the checks below ask for pages 1 and 2 by number. Pages count from 1.
  ASSERT_EQ(document->pageCount(), 2);
  EXPECT_FALSE(document->pageText(1).text.trimmed().isEmpty());
  EXPECT_TRUE(document->pageText(2).text.trimmed().isEmpty()) << "the plate has no text";
  EXPECT_EQ(markedPages, (std::set<int>{1, 2}));
}

// A demo mark that quotes text must be drawn over that text in its paper's
// PDF, or the reader shows highlights on empty margins.
TEST(DemoScript, MarksThatQuoteTextCoverThoseWordsInTheirPdf) {
  // Runs over the routes twice: first to learn which paper has which PDF, then to check the marks.
  // One pass would miss a paper whose annotations come before its file in the script.
  const nlohmann::json script = demoScript();
  std::map<std::string, std::string> files;
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    // Cutting the five characters of "/file" leaves the paper's own path as the key, so
    // "/api/v1/papers/2103/file" is stored under "/api/v1/papers/2103".
    if (path.ends_with("/file") && route.contains("body_file"))
      files[path.substr(0, path.size() - 5)] = route.at("body_file").get<std::string>();
  }
  // Counts the marks really compared, as the loops below skip a good deal.
  int checked = 0;
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    if (route.at("method") != "GET" || !path.ends_with("/annotations") || !route.contains("body")) continue;
    // The suffix "/annotations" has 12 characters, so this gives the same key as the file pass
    // made: both paths of paper 2103 shorten to "/api/v1/papers/2103".
    const auto file = files.find(path.substr(0, path.size() - 12));
    // A paper without a stored PDF has no page text to compare with, so its marks are passed over.
    if (file == files.end()) continue;
    QFile pdf(QString::fromStdString(file->second));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << file->second;
    const std::shared_ptr<PdfDocument> document = PdfDocument::open(pdf.readAll());
    for (const auto& mark : route.at("body").at("annotations")) {
      // Notes and area marks may have no quote, or a geometry without rectangles. There is no text
      // to look for under those.
      if (!mark.contains("quote") || !mark.contains("geometry") || !mark["geometry"].contains("rects"))
        continue;
      SCOPED_TRACE(mark.at("id").get<std::string>());
      const int page = mark.value("page", 1);
      const PdfPageText text = document->pageText(page);
      // textUnder divides by the page's width and height as they stand. On a rotated page the axes
      // would not match the rectangles, so such a page stops the test here.
      ASSERT_EQ(text.rotation, 0) << "the check reads unrotated pages";
      // Whitespace is removed from the quote because textUnder skips it on the page. A quote that
      // runs over a line break therefore still matches. The comparison is exact otherwise: one
      // letter too many or too few under the rectangles fails.
      EXPECT_EQ(
          textUnder(text, mark["geometry"]["rects"]),
          QString::fromStdString(mark.at("quote").get<std::string>()).remove(QRegularExpression("\\s")));
      ++checked;
    }
  }
  // Without this, a script whose marks were all skipped would pass with nothing compared.
  EXPECT_GT(checked, 0) << "the demo world has quoted marks to check";
}

// Checks the script as data, before any request is made, so a missing route is reported by its
// name and not as an error somewhere on the way through the application.
TEST(DemoScript, ScriptsEveryRouteOfTheRoadWithReadableAnswers) {
  const nlohmann::json script = demoScript();
  ASSERT_TRUE(script.contains("routes") && script["routes"].is_array());
  std::vector<test::ScriptRoute> scripted;
  for (const auto& route : script["routes"]) {
    // Fatal, because the next line reads both fields. The dump in the message shows which route
    // lacks one.
    ASSERT_TRUE(route.contains("method") && route.contains("path")) << route.dump();
    scripted.push_back({route["method"].get<std::string>(), route["path"].get<std::string>()});
    // A JSON answer given as text must still be JSON.
    const bool json = route.value("content_type", std::string("application/json")) == "application/json";
    // Routes without a content type count as JSON. A body given as an object was already parsed
    // together with the script, so just the bodies given as text still need the check.
    if (json && route.contains("body") && route["body"].is_string()) {
      // The false turns exceptions off: a bad text gives a discarded value, and the loop goes on
      // to report further bad routes.
      EXPECT_FALSE(Json::parse(route["body"].get<std::string>(), nullptr, false).is_discarded())
          << route.dump();
    }
  }
  // Non-fatal, so one run lists every missing route of the road and not just the first.
  for (const auto& needed : kRoadRoutes) {
    EXPECT_TRUE(test::scripted(scripted, needed.method, needed.path)) << needed.method << " " << needed.path;
  }
}

// The rail's tag chips show the counts answer's numbers: read through the
// client's own record, each tag counts the listed papers that carry it (a
// count under another key reads as 0 beside every tag).
TEST(DemoScript, TheLibraryCountsGiveEachTagThePapersThatCarryIt) {
  // Computes the tag numbers a second time from the paper list and compares them with the counts
  // answer, so that a paper edited in the script without its counts is noticed.
  const nlohmann::json script = demoScript();
  JsonPtr counts;
  std::map<QString, qint64> carried;
  for (const auto& route : script["routes"]) {
    const std::string path = route.value("path", std::string());
    if (route.value("method", std::string()) != "GET") continue;
    if (path == "/api/v1/projects/demo-thesis/library/counts") {
      // Going through text turns the test's JSON value into the client's own Json type, shared the
      // way LibraryCounts::fromJson takes it.
      counts = std::make_shared<const Json>(Json::parse(route["body"].dump()));
    } else if (path == "/api/v1/papers") {
      for (const auto& paper : route["body"]["papers"]) {
        // One route holds the papers of several projects. Papers of the others would raise the
        // numbers beyond what this project's counts say.
        if (paper.value("project_id", std::string()) != "demo-thesis") continue;
        for (const auto& tag : paper.value("tags", nlohmann::json::array()))
          ++carried[QString::fromStdString(tag["name"].get<std::string>())];
      }
    }
  }
  ASSERT_NE(counts, nullptr);
  const LibraryCounts read = LibraryCounts::fromJson(counts);
  // A wrongly named list would be read as no tags at all, and the loop below would then check
  // nothing.
  ASSERT_FALSE(read.tags.isEmpty());
  for (const TagCount& tag : read.tags) {
    EXPECT_GT(tag.count, 0) << tag.name.toStdString();
    // For a tag that no paper carries, the map yields 0, which cannot equal a count that has just
    // been expected to be above 0. Such a tag therefore fails one check or the other.
    EXPECT_EQ(tag.count, carried[tag.name]) << tag.name.toStdString();
  }
}

// Puts the script's approval address through the same kind of check the client applies, and then
// makes sure that the page behind it is scripted.
TEST(DemoScript, OffersAnApprovalPageTheDevelopmentBuildOpens) {
  const nlohmann::json script = demoScript();
  std::string approval;
  for (const auto& route : script["routes"]) {
    if (route["method"] == "POST" && route["path"] == "/api/v1/auth/token-handoffs")
      approval = route["body"].value("approval_url", std::string());
  }
  // The development web address is a loopback address, so acceptLoopback has to be set for the
  // address to be allowed.
  ApprovalSite site;
  site.webBase = QUrl(QString::fromLatin1(kDevWebBase));
  site.acceptLoopback = true;
  // Strict parsing refuses a malformed address where the default mode would quietly repair it, so
  // the script's text has to be right as written.
  const QUrl address(QString::fromStdString(approval), QUrl::StrictMode);
  EXPECT_TRUE(site.allows(address)) << approval;
  // The page itself is served too, for the browser the client opens.
  std::vector<test::ScriptRoute> scripted;
  for (const auto& route : script["routes"])
    scripted.push_back({route["method"].get<std::string>(), route["path"].get<std::string>()});
  // The address carries a query with the code, while routes are listed by path, so just the path
  // part is looked up.
  EXPECT_TRUE(test::scripted(scripted, "GET", address.path().toStdString()));
}

// Talks to the scripted service through the client's projects endpoint alone. No store, sign-in or
// sync is involved, which keeps a failure close to the answer that caused it.
TEST_F(DemoScriptTest, TheProjectsListAnswersEachTabWithItsOwnProjects) {
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  // Sets by hand the token that the connect road ends with, as this test skips that road. Other
  // tests that use a bare ApiClient do the same.
  client.setToken(QStringLiteral("demo-access-token"));
  ProjectsApi projects(client);
  // The ids are given in the order in which the list must show them, as the comparison below is
  // one of ordered lists.
  const struct {
    const char* tab;
    QStringList ids;
  } tabs[] = {
      {"active",
       {"demo-reading", "demo-thesis", "demo-proteins", "demo-methods", "demo-seminar", "demo-explore"}},
      {"archived", {"demo-home-archive"}},
      {"deleted", {}},
  };
  for (const auto& tab : tabs) {
    const ProjectPage page =
        test::await(projects.page(std::nullopt, 24, std::nullopt, QString::fromLatin1(tab.tab), "recent"));
    QStringList ids;
    for (const Project& project : page.projects) ids << project.id();
    EXPECT_EQ(ids, tab.ids) << tab.tab;
    // The archived count is 1 in each of the three tabs: the counts describe all the user's
    // projects, not the tab that was asked for.
    EXPECT_EQ(page.counts.value("archived"), 1) << tab.tab;
  }
}

// The projects home's search must narrow the list as the service does, or
// "1 project matches" stands over every project of the demo.
TEST_F(DemoScriptTest, TheProjectsListAnswersASearchWithTheProjectsItNames) {
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  client.setToken(QStringLiteral("demo-access-token"));
  ProjectsApi projects(client);
  // Each row is a tab, the text as a user might type it, and the projects expected. The rows cover
  // surrounding spaces, upper case, a text that matches nothing, a blank text that lists all, and
  // a match that exists in the other tab only.
  const struct {
    const char* tab;
    const char* search;
    QStringList ids;
  } searches[] = {
      {"active", "thesis", {"demo-thesis"}},
      {"active", "  READ ", {"demo-reading", "demo-seminar"}},  // a name or a description, in any case
      {"active", "no such project", {}},
      {"active",
       "   ",
       {"demo-reading", "demo-thesis", "demo-proteins", "demo-methods", "demo-seminar", "demo-explore"}},
      {"archived", "course", {"demo-home-archive"}},
      {"archived", "thesis", {}},
  };
  for (const auto& c : searches) {
    const ProjectPage page = test::await(
        projects.page(std::nullopt, 50, QString::fromUtf8(c.search), QString::fromLatin1(c.tab), "recent"));
    QStringList ids;
    for (const Project& project : page.projects) ids << project.id();
    EXPECT_EQ(ids, c.ids) << c.tab << " " << c.search;
    // The total has to follow the search too. For "thesis" in the active tab it is 1, not the 6
    // projects that the tab holds.
    EXPECT_EQ(page.total, c.ids.size()) << c.tab << " " << c.search;
  }
}

// The thesis project's library shape, read through the client's own
// analytics controller for the whole project, a folder and a tag: each
// scope's years are those of the papers the scope holds, and its sample of
// author records is led by the papers' own authors.
TEST_F(DemoScriptTest, TheThesisLibraryShapeMatchesItsPapersInEveryScope) {
  // Maps a scope's name to its papers per year. The names "all", "folder" and "tag" are the ones
  // the scope table further down uses to look its expectation up.
  std::map<std::string, std::map<qint64, qint64>> expected;
  qint64 undated = 0;
  const nlohmann::json script = demoScript();
  for (const auto& route : script["routes"]) {
    if (route.value("path", std::string()) != "/api/v1/papers") continue;
    for (const auto& paper : route["body"]["papers"]) {
      // The papers route holds other projects' papers as well, which must not count towards this
      // project's years.
      if (paper.value("project_id", std::string()) != "demo-thesis") continue;
      // A paper without a year is in no year's column.
      if (!paper.value("year", nlohmann::json()).is_number_integer()) {
        // Covers a missing year as well as a null one, since neither is an integer. Leaving the
        // paper out of the folder and tag figures is right as long as no undated paper is in them,
        // which the check on unknownYearPapers confirms.
        ++undated;
        continue;
      }
      const qint64 year = paper["year"].get<qint64>();
      ++expected["all"][year];
      // Looks for direct membership of folder 302. That equals the folder's whole scope here,
      // because 302 has no subfolders.
      for (const auto& folder : paper.value("folder_ids", nlohmann::json::array()))
        if (folder.get<qint64>() == 302) ++expected["folder"][year];
      for (const auto& tag : paper.value("tags", nlohmann::json::array()))
        if (tag["name"] == "maths") ++expected["tag"][year];
    }
  }
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  client.setToken(QStringLiteral("demo-access-token"));
  QuorvelApi api(client);
  AnalyticsController controller(api, QStringLiteral("demo-thesis"));
  // Loads with no scope set, so the figures checked next are those of the whole project.
  test::await(controller.load());
  ASSERT_TRUE(controller.analytics()) << controller.error().value_or(QString()).toStdString();
  EXPECT_EQ(controller.analytics()->authors.size(), 40);
  EXPECT_FALSE(controller.analytics()->collaborations.isEmpty());
  // A topic has one point for each step of its trend, so the ids are gathered into a set to count
  // topics and not points.
  QSet<QString> topics;
  for (const TopicTrendPoint& point : controller.analytics()->topicTrends) topics.insert(point.topicId);
  EXPECT_EQ(topics.size(), 12);
  EXPECT_TRUE(controller.tags().contains(QStringLiteral("maths")));
  const struct {
    const char* scope;
    std::optional<qint64> folder;
    std::optional<QString> tag;
  } scopes[] = {
      {"all", std::nullopt, std::nullopt}, {"folder", 302, std::nullopt}, {"tag", std::nullopt, "maths"}};
  for (const auto& scope : scopes) {
    // One controller goes through the scopes in turn, as the page does. A scope that left parts of
    // the one before in place would show up in the next comparison.
    test::await(controller.setScope(scope.folder, scope.tag));
    ASSERT_TRUE(controller.analytics() && !controller.error()) << scope.scope;
    std::map<qint64, qint64> years;
    qint64 papers = 0;
    for (const PublicationYearBucket& bucket : controller.analytics()->publicationYears) {
      years[bucket.year] = bucket.count;
      papers += bucket.count;
    }
    // Comparing whole maps also catches a year in which the scope has no papers: a bucket with a
    // count of 0 would be an entry that the expectation lacks.
    EXPECT_EQ(years, expected[scope.scope]) << scope.scope;
    EXPECT_EQ(controller.analytics()->summary.datedPapers, papers) << scope.scope;
    // The undated papers lie outside the folder and the tag.
    const qint64 unknown = scope.folder || scope.tag ? 0 : undated;
    EXPECT_EQ(controller.analytics()->summary.unknownYearPapers, unknown) << scope.scope;
    // Every paper is either dated or not, so the total must be the sum of the year columns and the
    // papers without a year.
    EXPECT_EQ(controller.analytics()->summary.papers, papers + unknown) << scope.scope;
  }
  EXPECT_EQ(undated, 2);
  // The last scope of the loop was a tag with no folder, so the folder's label has fallen back to
  // "All".
  EXPECT_EQ(controller.folderLabel(), "All");
  test::await(controller.setScope(302, std::nullopt));
  EXPECT_EQ(controller.folderLabel(), "Units and notation");
}

// The thesis library as the client asks for it: each folder (alone and with
// its subfolders), shelf and tag gives as many papers as the library counts
// promise, so choosing a place narrows the list to what its count says.
TEST_F(DemoScriptTest, TheThesisPapersNarrowToEachPlaceAsItsCountSays) {
  // Takes the counts answer as the promise and asks for a list for each number in it. Folders,
  // shelves and tags added to the script later are covered without a change here, apart from new
  // shelves.
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  client.setToken(QStringLiteral("demo-access-token"));
  QuorvelApi api(client);
  const LibraryCounts counts = LibraryCounts::fromJson(
      test::await(client.getJson(QStringLiteral("/projects/demo-thesis/library/counts"))));
  ASSERT_FALSE(counts.folders.isEmpty());
  // Each list is asked for with a limit of 100. Comparing the total with the number received makes
  // sure that the limit cut nothing off, since otherwise the sizes compared below would be
  // meaningless.
  const auto listed = [&](PapersOptions options) {
    const PaperPage page = test::await(api.library.papers(QStringLiteral("demo-thesis"), 100, options));
    EXPECT_EQ(page.total, page.papers.size());
    return page;
  };
  EXPECT_EQ(listed({}).papers.size(), counts.all);
  // A folder has two numbers: direct counts the papers filed in the folder itself, total adds
  // those in its subfolders. The option includeChildFolders chooses between the same two meanings.
  for (auto it = counts.folders.begin(); it != counts.folders.end(); ++it) {
    const PaperPage direct = listed({.folderId = it.key(), .includeChildFolders = false});
    EXPECT_EQ(direct.papers.size(), it.value().direct) << it.key();
    // An equal size alone would also pass with the wrong papers, so the membership of each one is
    // checked too.
    for (const Paper& paper : direct.papers) EXPECT_TRUE(paper.folderIds().contains(it.key())) << paper.id();
    EXPECT_EQ(listed({.folderId = it.key(), .includeChildFolders = true}).papers.size(), it.value().total)
        << it.key();
  }
  const PaperPage favourites = listed({.shelf = QStringLiteral("favourites")});
  EXPECT_EQ(favourites.papers.size(), counts.favourites);
  // As with the folders, the size is backed by a look at the papers themselves, which must carry
  // the star.
  for (const Paper& paper : favourites.papers) EXPECT_TRUE(paper.isStarred()) << paper.id();
  EXPECT_EQ(listed({.shelf = QStringLiteral("archived")}).papers.size(), counts.archived);
  for (const TagCount& tag : counts.tags)
    EXPECT_EQ(listed({.tags = {tag.name}}).papers.size(), tag.count) << tag.name.toStdString();

  // The next page follows on from the first, to the end of the folder.
  PapersOptions paged{.cursorPaging = true, .folderId = 301};
  // A small page on a folder that holds more: folder 301 has 15 papers with its subfolder, so 4
  // come now and the remaining 11 with the next request.
  PaperPage first = test::await(api.library.papers(QStringLiteral("demo-thesis"), 4, paged));
  EXPECT_EQ(first.papers.size(), 4);
  // Fatal, because the cursor is passed on next. An answer that promises more must also say where
  // to go on.
  ASSERT_TRUE(first.hasMore && first.nextCursor);
  paged.cursor = first.nextCursor;
  // The other options stay as they were. The cursor continues a listing of one folder and means
  // nothing for another selection.
  const PaperPage second = test::await(api.library.papers(QStringLiteral("demo-thesis"), 100, paged));
  EXPECT_FALSE(second.hasMore);
  EXPECT_EQ(first.papers.size() + second.papers.size(), counts.folders.value(301).total);
  // If the service ignored the cursor, the second page would begin with the first page's paper
  // again.
  EXPECT_NE(first.papers.front().id(), second.papers.front().id());
}

// The thesis overview, read and changed through the client's own
// controllers: every kind of attention item and members' events, dismissals
// that stick until restored, and goals and milestones that follow the
// writes sent to them.
TEST_F(DemoScriptTest, TheThesisOverviewKeepsItsDismissalsGoalsAndMilestones) {
  // Drives the overview and the progress page through their controllers one after the other on one
  // service, so the later steps see what the earlier ones have written.
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  client.setToken(QStringLiteral("demo-access-token"));
  QuorvelApi api(client);
  OverviewController feed(api, QStringLiteral("demo-thesis"));
  test::await(feed.load());
  ASSERT_FALSE(feed.error()) << feed.error().value_or(QString()).toStdString();
  QSet<QString> kinds;
  for (const auto& item : feed.attention()) kinds.insert(item.kind().value_or(QString()));
  for (const char* kind : {"overdue_goal", "summaries_ready", "teammate_papers", "thin_area", "missing_year"})
    EXPECT_TRUE(kinds.contains(QString::fromLatin1(kind))) << kind;
  // Remembered before anything is dismissed, so that the restore can be checked against the full
  // number without fixing that number here.
  const qsizetype items = feed.attention().size();
  EXPECT_GE(feed.events().size(), 4);
  EXPECT_TRUE(feed.lastVisitAt());
  // The id names one attention item, the thin area. One item fewer and a dismissed count of 1
  // together show that this item alone was affected.
  test::await(feed.dismiss(QStringLiteral("thin:pseudocode")));
  EXPECT_EQ(feed.attention().size(), items - 1);
  EXPECT_EQ(feed.dismissedCount(), 1);
  // A second controller has nothing of the first one's memory, so the dismissal it reports must
  // come from the service. It also asks for another scope, which shows that the number is not tied
  // to the scope it was made in.
  OverviewController again(api, QStringLiteral("demo-thesis"));
  test::await(again.setScope(302, std::nullopt));
  EXPECT_EQ(again.dismissedCount(), 1) << "the dismissal sticks";
  test::await(feed.restoreAll());
  EXPECT_EQ(feed.attention().size(), items);
  EXPECT_EQ(feed.dismissedCount(), 0);

  ProgressController progress(api, QStringLiteral("demo-thesis"));
  test::await(progress.load());
  ASSERT_TRUE(progress.progress()) << progress.error().value_or(QString()).toStdString();
  // The set is enough here: the demo must show at least one goal in each of the two states,
  // however many there are.
  std::set<GoalStatus> statuses;
  for (const ResearchGoal& goal : progress.progress()->goals) statuses.insert(goal.status);
  EXPECT_TRUE(statuses.count(GoalStatus::overdue));
  EXPECT_TRUE(statuses.count(GoalStatus::completed));
  // Looks for at least one coverage row that is marked thin and also has a list of suggested
  // papers for its topic. The names come from two lists of the answer, so they are matched without
  // regard to case.
  bool thinWithSuggestions = false;
  for (const ResearchCoverageRow& row : progress.progress()->coverage) {
    for (const ResearchTopicSuggestions& list : progress.progress()->suggestions)
      thinWithSuggestions |= row.thin && list.topic.compare(row.name, Qt::CaseInsensitive) == 0;
  }
  EXPECT_TRUE(thinWithSuggestions);
  for (const char* grouping : {"subfield", "field", "domain", "tag"}) {
    test::await(progress.setGrouping(QString::fromLatin1(grouping)));
    // The grouping is read back from the answer and not from the request, so an answer that keeps
    // its old grouping fails.
    EXPECT_EQ(progress.progress()->groupBy, QString::fromLatin1(grouping));
    EXPECT_FALSE(progress.progress()->coverage.isEmpty()) << grouping;
  }

  // Creates a goal with one first milestone. The service chooses the id, so the goal is found
  // again by its title.
  test::await(progress.createGoal(std::nullopt, QStringLiteral("First step"), true, std::nullopt,
                                  QStringLiteral("Write the conclusion")));
  const auto made =
      std::find_if(progress.progress()->goals.cbegin(), progress.progress()->goals.cend(),
                   [](const ResearchGoal& goal) { return goal.title == u"Write the conclusion"; });
  ASSERT_NE(made, progress.progress()->goals.cend());
  ASSERT_EQ(made->milestones.size(), 1);
  // The iterator points into the controller's current answer, which the next write replaces. The
  // id is copied so that the goal can be found again afterwards, and the old iterator is not used
  // after the toggle.
  const QString goalId = made->id;
  // The goal has a single milestone, so ticking it finishes the goal: one of one done gives the
  // status completed, which the service works out and the test does not send.
  test::await(progress.toggleMilestone(goalId, made->milestones[0].id, true));
  const auto done = std::find_if(progress.progress()->goals.cbegin(), progress.progress()->goals.cend(),
                                 [&](const ResearchGoal& goal) { return goal.id == goalId; });
  ASSERT_NE(done, progress.progress()->goals.cend());
  EXPECT_EQ(done->status, GoalStatus::completed) << "its only milestone is ticked";
  // Sends the four milestones of a scripted goal in reverse. The order is read after the deletion
  // below, which thereby also shows that deleting one goal leaves another's order alone.
  test::await(progress.reorderMilestones(QStringLiteral("demo-goal-chapter"),
                                         {"demo-ms-4", "demo-ms-3", "demo-ms-2", "demo-ms-1"}));
  test::await(progress.deleteGoal(goalId));
  // One walk over the goals checks both writes: the deleted goal must be absent, and the reordered
  // one must list its milestones as sent.
  QStringList order;
  for (const ResearchGoal& goal : progress.progress()->goals) {
    EXPECT_NE(goal.id, goalId);
    if (goal.id == u"demo-goal-chapter")
      for (const ResearchMilestone& milestone : goal.milestones) order << milestone.id;
  }
  EXPECT_EQ(order, QStringList({"demo-ms-4", "demo-ms-3", "demo-ms-2", "demo-ms-1"}));
}

// Uses the script as data without a service. This is what makes it possible to run the demo on
// another port: every address inside the answers has to move along, or the client would be sent to
// the old port.
TEST(DemoScriptAddresses, AServerOnAnotherPortAnswersWithItsOwnAddressEverywhere) {
  nlohmann::json script = quorvel::test::readScript(QUORVEL_DEMO_SCRIPT);
  quorvel::test::moveScriptAddresses(script, kDevWebBase, "http://127.0.0.1:8793");
  const std::string text = script.dump();
  // Searching the script's whole text covers addresses in every route, including those inside
  // texts and links, without knowing where they are.
  EXPECT_EQ(text.find("127.0.0.1:8787"), std::string::npos);
  // The first check would also pass if the address had vanished altogether. This one makes sure
  // that it is still there, with its path and code unchanged.
  EXPECT_NE(text.find("http://127.0.0.1:8793/connect/demo?code=DEMO-0001"), std::string::npos)
      << "the approval address follows the port";
}

TEST_F(DemoScriptTest, ConnectSyncsTheDemoProjectsRestartsSignedInAndSignsOut) {
  {
    // The first run lives in its own block, so its services and their open store are destroyed
    // before the second run opens the same directory.
    const std::shared_ptr<AppServices> services = startServices();
    AppController& app = services->appController();
    test::await(app.initialize());
    // With no token kept yet, the expected start is online but signed out. Asserting both
    // separates a service that cannot be reached from one that is waiting for the user to connect.
    ASSERT_TRUE(app.online());
    ASSERT_FALSE(app.signedIn());

    test::await(app.connect(AuthService::desktopScopes()));
    EXPECT_TRUE(app.signedIn());
    EXPECT_FALSE(app.message().has_value()) << app.message().value_or(QString()).toStdString();
    // Fatal, since the next line takes the first address. More than one would mean that connect
    // had asked the user to approve twice.
    ASSERT_EQ(browser->opened.size(), 1);
    EXPECT_EQ(browser->opened.front().toString().toStdString(),
              "http://127.0.0.1:8787/connect/demo?code=DEMO-0001");
    // The token from the exchange must reach the secure storage. The restart below depends on it.
    EXPECT_EQ(keys->value(AuthService::tokenKey), QStringLiteral("demo-access-token"));

    // The silent first sync runs on after connect returns.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !app.syncing() && service.requestsTo("/api/v1/sync/changes").size() > 0; }));
    // The account's name arrives with a request of its own after connect has returned, so it has
    // to be waited for before it is compared.
    ASSERT_TRUE(test::waitUntil([&] { return app.account().userName().has_value(); }));
    EXPECT_EQ(app.account().userName(), QStringLiteral("Ada Demo"));
    EXPECT_FALSE(app.message().has_value()) << app.message().value_or(QString()).toStdString();
    // The archived project is not among the six: the local store holds the projects of the active
    // list.
    EXPECT_EQ(projectIds(*services), (std::set<std::string>{"demo-reading", "demo-thesis", "demo-proteins",
                                                            "demo-methods", "demo-seminar", "demo-explore"}));
    // A shown window turns on the announcements: their list and the account's
    // live stream, which stays open.
    app.announcements().setActive(true);
    // Waits for both requests, as they are sent independently and may arrive in either order.
    EXPECT_TRUE(test::waitUntil([&] {
      return !service.requestsTo("/api/v1/me/events").empty() &&
             !service.requestsTo("/api/v1/me/announcements").empty();
    }));
    // Checked before the services are destroyed, so it covers the whole first run, the live stream
    // included.
    EXPECT_EQ(unscripted(), std::set<std::string>());
  }

  // A restart finds the kept token and starts signed in, without connecting.
  const std::size_t handoffs = service.requestsTo("/api/v1/auth/token-handoffs").size();
  // Builds a second set of services over the same keys and directory. Nothing is carried over in
  // memory.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  EXPECT_TRUE(app.signedIn());
  // An unchanged number of handoffs proves that the kept token was used and no new approval was
  // started behind the user's back.
  EXPECT_EQ(service.requestsTo("/api/v1/auth/token-handoffs").size(), handoffs);
  // Read right after the start and without waiting for a sync, so these projects come from the
  // records that the first run left on disk.
  EXPECT_EQ(projectIds(*services), (std::set<std::string>{"demo-reading", "demo-thesis", "demo-proteins",
                                                          "demo-methods", "demo-seminar", "demo-explore"}));

  // Signing out revokes the demo token and forgets it here.
  test::await(app.signOut());
  EXPECT_FALSE(app.signedIn());
  // The revocation is sent once and before the token is forgotten here, as it has to be signed
  // with that token.
  EXPECT_EQ(service.requestsTo("/api/v1/me/tokens/current").size(), 1U);
  EXPECT_FALSE(keys->value(AuthService::tokenKey).has_value());
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

// Switching account can be tried by hand: the approval page makes the next
// connect sign in the second demo account, which meets the first account's
// unsent change and is signed straight out again, the change kept for Ada.
TEST_F(DemoScriptTest, TheApprovalPageSignsInASecondAccountWhichLeavesAdasHeldChangeAlone) {
  // Goes through three connects on one store: the first account, the second one while a change is
  // held, and the first again. The change must still be there after the second and be released by
  // the third.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  // Waits for the email as well as for the sync, because the held change is later labelled with
  // its owner's email.
  ASSERT_TRUE(test::waitUntil([&] { return !app.syncing() && app.account().userEmail().has_value(); }));
  // The write is put straight into the store's outbox, bypassing the services that would send it,
  // so it is certain to be unsent when the account changes.
  QueuedWrite write;
  write.id = "desktop-write-demo";
  write.kind = QueuedWrite::kApi;
  write.payload =
      QueuedWrite::apiPayload("POST", "/papers/2001/tags", Json{{"name", "t"}}, std::nullopt, "Tag");
  test::await(services->store().enqueue(write));
  // Reconnecting signs out while the outbox holds a change. That is what creates the recovery
  // record, which names the owner the change is kept for.
  test::await(app.reconnect());
  ASSERT_FALSE(app.signedIn());
  ASSERT_TRUE(app.account().recovery().has_value());
  EXPECT_EQ(app.account().recovery()->ownerLabel, QStringLiteral("ada.demo@example.com"));

  // Plays the part of the browser with a plain HTTP client on the same service. Get blocks this
  // thread until the answer is there, so the service has to answer from a thread of its own.
  httplib::Client browserPage("127.0.0.1", service.port());
  // Opening this page changes what the service does next: the following token handoff belongs to
  // the chosen account.
  const auto chosen = browserPage.Get("/connect/demo?as=grace");
  ASSERT_TRUE(chosen);
  EXPECT_NE(chosen->body.find("The next connect signs in <b>Grace Demo (grace.demo@example.com)</b>"),
            std::string::npos)
      << chosen->body;
  test::await(app.connect(AuthService::desktopScopes()));
  // The decision about the new account is made after the connect call returns, so the state is
  // read once the authentication has settled.
  test::await(app.settleAuthentication());
  EXPECT_FALSE(app.signedIn()) << "another account is signed straight out again";
  EXPECT_EQ(app.account().connectNotice(),
            QStringLiteral("That is another account. 1 change waiting here belongs to ada.demo@example.com: "
                           "connect that account to send it, or discard it to connect another one."));
  // The text of the notice alone would not prove that nothing was lost. The outbox must still hold
  // the one change.
  EXPECT_EQ(test::await(services->store().outbox()).size(), 1);

  // Switches the service back. Without this the next connect would sign in the second account
  // again.
  ASSERT_TRUE(browserPage.Get("/connect/demo?as=ada"));
  test::await(app.connect(AuthService::desktopScopes()));
  test::await(app.settleAuthentication());
  EXPECT_TRUE(app.signedIn());
  EXPECT_EQ(app.account().userName(), QStringLiteral("Ada Demo"));
  // Nothing is held any more: the change belongs to the account that is now signed in.
  EXPECT_FALSE(test::await(services->store().keptWrites()).has_value()) << "released for Ada to send";
}

// The road of a PDF copied into the demo's watched folder: the thesis project
// has no Inbox yet, so one is made, and the file is uploaded into it.
TEST_F(DemoScriptTest, AWatchedFolderFileGoesIntoTheThesisProjectsNewInbox) {
  // Uses the same calls in the same order as the watched folder needs: look for the folder, make
  // it if it is missing, then upload the file with the new folder's id.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  LibraryApi& library = services->api().library;
  const QString project = QStringLiteral("demo-thesis");
  // Establishes that the Inbox made next is really new. The comparison ignores case, so a folder
  // called "inbox" would count as one too. The loop looks at the top level of the tree.
  for (const FolderNode& folder : test::await(library.folderTree(project)))
    EXPECT_NE(folder.name().compare(QStringLiteral("inbox"), Qt::CaseInsensitive), 0);
  // ensureFolder gives back the id of the folder by that name, making it where it is missing. The
  // fixed number is the one the demo service hands out for the first new folder here.
  const std::optional<qint64> inbox = test::await(library.ensureFolder(project, QStringLiteral("Inbox")));
  EXPECT_EQ(inbox, 3503);

  const QString path = support.filePath(QStringLiteral("watched.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A tiny text with a PDF's first and last lines is enough, because the upload is under test and
  // not the drawing of its pages.
  file.write("%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n");
  // Closed before the upload so that the buffered bytes are on disk when the file is read.
  file.close();
  const Paper paper = test::await(services->client().importPaper(
      project, QString(), inbox, path, std::nullopt, QStringLiteral("demo-watch-1"), {}));
  // A paper of the one store: filed in the inbox, with its file, and read back.
  EXPECT_EQ(paper.folderIds(), QList<qint64>{3503});
  EXPECT_TRUE(paper.hasFile());
  // Asks for the paper again by its id, which shows that it was stored and not merely echoed in
  // the upload's answer.
  EXPECT_EQ(test::await(library.paper(paper.id())).id(), paper.id());
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

// The thesis folders follow the client's own folder writes, so the rail can be
// tried by hand: each answer of the tree and the counts shows the write before.
TEST_F(DemoScriptTest, EverySuggestedPaperOfTheThesisGraphCanBeAddedAndTheGraphRecomputed) {
  // Adds every suggested paper, adds them all once more, and then recomputes the graph. The graph
  // read at the start is used throughout, so the second round sends exactly the same works as the
  // first.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  const QString project = QStringLiteral("demo-thesis");
  const GraphView graph = test::await(services->api().graph.view(project));
  int suggested = 0;
  for (const GraphNode& node : graph.nodes()) {
    // Nodes that stand for the project's own papers cannot be added and are skipped in both
    // rounds.
    if (node.inLibrary()) continue;
    // Fatal, because the work id is what the add sends. A suggested node without one could not be
    // added by the user either.
    ASSERT_TRUE(node.workId()) << node.id().toStdString();
    ++suggested;
    const DiscoverAddResult added = test::await(services->api().discover.addWork(project, *node.workId()));
    EXPECT_GT(added.paperId(), 0) << node.id().toStdString();
    // The first round has to be free of duplicates, or the second round would prove nothing about
    // the service's memory.
    EXPECT_FALSE(added.duplicateReason()) << node.id().toStdString();
  }
  // Makes sure that the loop had something to do. Graph nodes that were all marked as in the
  // library would otherwise pass.
  EXPECT_GE(suggested, 12);
  // Added again, each answers as a duplicate, which the page shows as already in the project.
  for (const GraphNode& node : graph.nodes()) {
    if (node.inLibrary()) continue;
    const DiscoverAddResult again = test::await(services->api().discover.addWork(project, *node.workId()));
    EXPECT_TRUE(again.duplicateReason()) << node.id().toStdString();
  }
  // The added papers join the graph once it is recomputed.
  EXPECT_GT(test::await(services->api().graph.recompute(project)), 0);
  EXPECT_TRUE(unscripted().empty());
}

// The status a call failed with (-1 for a failure without one), or absent
// when it succeeded.
template <typename T>
std::optional<int> failureOf(QCoro::Task<T>&& task) {
  // Turns a failed call into a value, so that an expected refusal and an expected success can be
  // checked with one comparison, as the Discover rights test does.
  try {
    test::await(std::move(task));
    return std::nullopt;
  } catch (...) {
    // With -1, a failure without a status equals neither an expected code such as 403 nor the
    // empty value for success, so a lost connection cannot be mistaken for either.
    return failureStatus(std::current_exception()).value_or(-1);
  }
}

// Every project of the projects list, in each of its tabs, as the demo answers it.
std::vector<Project> demoProjects(ProjectsApi& projects) {
  // Gathers the list from the service at run time. Tests that loop over it therefore cover a
  // project added to the script later without being told about it.
  std::vector<Project> all;
  for (const char* tab : {"active", "archived", "deleted"}) {
    // Asks for the first page of each tab, with room for 24 projects. A tab with more would need
    // its next pages read as well.
    const ProjectPage page =
        test::await(projects.page(std::nullopt, 24, std::nullopt, QString::fromLatin1(tab), "recent"));
    all.insert(all.end(), page.projects.begin(), page.projects.end());
  }
  return all;
}

// A user who switches project and opens Discover must find a view there, not
// the service's "not scripted" error: whatever project the list holds now or
// later.
TEST_F(DemoScriptTest, EveryListedProjectAnswersItsDiscoverWithCandidatesToShow) {
  // Asks each listed project for its Discover view and checks what a page needs in order to draw
  // it, with the failures traced to the project and the candidate.
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  client.setToken(QStringLiteral("demo-access-token"));
  ProjectsApi projects(client);
  DiscoverApi discover(client);
  const std::vector<Project> listed = demoProjects(projects);
  // Six active projects and one archived one. A shorter list would mean that the tabs, and not
  // Discover, had stopped answering.
  ASSERT_GE(listed.size(), 7u);
  for (const Project& project : listed) {
    const std::string id = project.id().toStdString();
    SCOPED_TRACE(id);
    // An optional, because the view is made inside the try block and used after it.
    std::optional<DiscoverView> view;
    try {
      view = test::await(discover.view(project.id(), DiscoverSeed{.seed = QStringLiteral("brief")}));
    } catch (...) {
      ADD_FAILURE() << "no Discover view: " << apiErrorMessage(std::current_exception()).toStdString();
      // Goes on with the next project, so one missing view does not hide what is wrong with the
      // others.
      continue;
    }
    // Looked up in the loaded routes and not requested, because an event stream stays open and
    // would not return like an ordinary answer.
    EXPECT_TRUE(test::scripted(routes, "GET", "/api/v1/projects/" + id + "/events"))
        << "Discover follows the project's event stream";
    EXPECT_FALSE(view->seeds().isEmpty());
    EXPECT_FALSE(view->sources().isEmpty());
    // A way to start the search may be offered exactly when there is something to start from: the
    // draft option when the project has writings, the paper option when it has papers. Other kinds
    // of option are not judged here.
    for (const SeedOption& option : view->seeds()) {
      if (option.kind() == u"draft") {
        EXPECT_EQ(option.available(), !view->writings().isEmpty());
      } else if (option.kind() == u"paper") {
        EXPECT_EQ(option.available(), !view->papers().isEmpty());
      }
    }
    for (const Candidate& candidate : view->candidates()) {
      SCOPED_TRACE(candidate.workId().toStdString());
      EXPECT_FALSE(candidate.title().isEmpty());
      EXPECT_FALSE(candidate.authors().isEmpty());
      EXPECT_TRUE(candidate.year());
      // The score is a percentage above zero: 1 and 100 pass, 0 and 101 fail.
      EXPECT_GT(candidate.score(), 0);
      EXPECT_LE(candidate.score(), 100);
      EXPECT_FALSE(candidate.band().isEmpty());
      EXPECT_TRUE(candidate.why());
      EXPECT_FALSE(candidate.factors().isEmpty());
      EXPECT_FALSE(candidate.sourceName().isEmpty());
    }
    // A project with nothing listed yet says why, or lists what its first scan finds.
    if (view->candidates().isEmpty()) {
      // An empty list has two accepted reasons: the answer says that Discover is unavailable, or
      // no scan has been made yet. A finished scan with no candidates and no reason would leave
      // the page blank.
      EXPECT_TRUE(view->unavailable() || !view->scan());
    }
  }
}

// Opening a project asks the service for its record, balance, presence,
// visit, library shape, saved searches, marks palette, settings, keywords and
// members, and its pages ask for theirs. Every project of the list must answer
// all of them, or the chrome shows "Reconnecting…" and a page "not scripted".
TEST_F(DemoScriptTest, EveryListedProjectAnswersTheCallsItsOpeningMakes) {
  // Sends the requests through the client directly, not through the endpoint classes, so that a
  // single table can list them. Whether the answers have the right shape is left to other tests.
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  client.setToken(QStringLiteral("demo-access-token"));
  ProjectsApi projects(client);
  const std::vector<Project> listed = demoProjects(projects);
  ASSERT_GE(listed.size(), 7u);
  // One request: the method, the path after the project's own address with its query still
  // attached, and the body where there is one.
  struct Call {
    const char* method;
    const char* path;
    std::optional<Json> body;
  };
  // Every project gets the calls in this order. Presence is announced before it is withdrawn, as
  // it would be when a project is opened and left.
  const Call calls[] = {
      {"GET", "", std::nullopt},
      {"GET", "/credits", std::nullopt},
      {"POST", "/presence", Json{{"view", "library"}}},
      {"DELETE", "/presence/demo-device", std::nullopt},
      {"POST", "/visit", Json::object()},
      {"GET", "/folders/tree", std::nullopt},
      {"GET", "/library/counts", std::nullopt},
      {"GET", "/smart-folders", std::nullopt},
      {"GET", "/annotations/palette", std::nullopt},
      {"GET", "/settings", std::nullopt},
      {"GET", "/keywords", std::nullopt},
      {"GET", "/members", std::nullopt},
      // And its pages: notes, duplicates, threads, writing, overview, progress, analytics.
      {"GET", "/notes?scope=all&limit=200", std::nullopt},
      {"GET", "/papers/duplicates", std::nullopt},
      {"GET", "/ask/conversations?view=active&page=1&page_size=200", std::nullopt},
      {"GET", "/ask/quote", std::nullopt},
      {"GET", "/ask/scope?kind=library&include_subfolders=false", std::nullopt},
      {"GET", "/ask/scopes", std::nullopt},
      {"GET", "/comparisons?view=active", std::nullopt},
      {"GET", "/writings", std::nullopt},
      {"GET", "/overview", std::nullopt},
      {"GET", "/progress?group_by=topic", std::nullopt},
      {"GET", "/analytics", std::nullopt},
  };
  for (const Project& project : listed) {
    SCOPED_TRACE(project.id().toStdString());
    for (const Call& call : calls) {
      // The client takes the query apart from the path, so the text is split at the question mark.
      // "/progress?group_by=topic" gives the path "/progress" and the query {"group_by": "topic"}.
      const QStringList parts = QString::fromLatin1(call.path).split(u'?');
      // For the first row the path is empty, and the result is the address of the project's own
      // record.
      const QString path = QStringLiteral("/projects/") + project.id() + parts.first();
      // Stays null for a call without a query. An empty object is created just when there are
      // pairs to fill it.
      Json query = nullptr;
      if (parts.size() > 1) {
        query = Json::object();
        // Each pair is cut at its equals sign. The values stay text, so a limit of 200 is handed
        // over as "200".
        for (const QString& pair : parts[1].split(u'&'))
          query[pair.section(u'=', 0, 0).toStdString()] = pair.section(u'=', 1).toStdString();
      }
      try {
        // The answer is thrown away: the test asks whether the call succeeds. A route that is not
        // scripted raises an exception here.
        test::await(client.send(QString::fromLatin1(call.method), path, call.body, std::nullopt, query));
      } catch (...) {
        // Names the failing call and continues, so one run shows every call that a project cannot
        // answer.
        ADD_FAILURE() << call.method << " " << path.toStdString() << ": "
                      << apiErrorMessage(std::current_exception()).toStdString();
      }
    }
  }
}

// A project made in the demo answers each of its pages in the shapes the
// client reads: read through the client's own endpoint classes, empty where
// it holds nothing yet, its maker its owner, and its writes read back.
TEST_F(DemoScriptTest, AProjectMadeInTheDemoAnswersInTheShapesTheClientReads) {
  // Starts the whole application, because the project is created and then read through the
  // endpoint classes that its pages use. An answer of the wrong shape therefore fails here as it
  // would on the page.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  QuorvelApi& api = services->api();
  const Project made =
      test::await(api.projects.create(QStringLiteral("Field notes"), QStringLiteral("Ponds")));
  const QString id = made.id();
  // Pairs the name of a page with a question about its answer. The function may throw, which the
  // loop below reports under that name.
  struct Read {
    const char* page;
    std::function<bool()> holds;
  };
  // The functions capture api and id by reference and run further down in this same test. They ask
  // for an empty project, so they have to run before the writes at the end.
  const Read reads[] = {
      {"progress", [&] { return test::await(api.progress.get(id)).goals.isEmpty(); }},
      {"analytics", [&] { return test::await(api.analytics.get(id)).summary.papers == 0; }},
      {"threads", [&] { return test::await(api.ask.threads(id)).total == 0; }},
      {"ask quote", [&] { return test::await(api.ask.quote(id)).canAfford(); }},
      {"ask scopes", [&] { return test::await(api.ask.scopeOptions(id)).papers() == 0; }},
      {"ask scope", [&] { return test::await(api.ask.previewScope(id, AskScope())).raw() != nullptr; }},
      {"discover", [&] { return !test::await(api.discover.view(id, DiscoverSeed{})).seeds().isEmpty(); }},
      {"members",
       [&] {
         // The maker must be the one member, and be marked both as owner and as the reader of the
         // list. The role is repeated at the top of the answer, and the pages take their rights
         // from there.
         const MemberList roster = test::await(api.people.members(id));
         return roster.members.size() == 1 && roster.members[0].isOwner && roster.members[0].isYou &&
                roster.yourRole == QStringLiteral("owner") && roster.invitations.isEmpty();
       }},
      {"invite link", [&] { return !test::await(api.people.inviteLink(id)).enabled; }},
      {"activity", [&] { return test::await(api.people.activity(id)).isEmpty(); }},
      {"presence",
       [&] {
         // The first heartbeat counts its sender too, so one person is present in a project that
         // nobody else has opened.
         return test::await(
                    api.presence.heartbeat(id, Json{{"view", "library"}}, QStringLiteral("demo-user")))
                    .size() == 1;
       }},
      {"visit",
       [&] {
         // This answer has no content to judge. Reaching the return without an exception is the
         // whole check.
         test::await(api.projects.visit(id));
         return true;
       }},
      {"keywords", [&] { return test::await(api.projectSettings.keywords(id)).isEmpty(); }},
      {"notes", [&] { return test::await(api.notes.list(id)).isEmpty(); }},
      {"note templates",
       [&] {
         const QList<NoteTemplate> offered = test::await(api.notes.templates(id));
         // all_of is true for an empty list, so the list is first checked to have something in it.
         return !offered.isEmpty() &&
                std::all_of(offered.begin(), offered.end(), [](const NoteTemplate& t) { return t.builtIn; });
       }},
      {"comparisons", [&] { return test::await(api.compare.list(id)).isEmpty(); }},
      {"duplicates", [&] { return test::await(api.library.duplicates(id)).total == 0; }},
  };
  for (const Read& read : reads) {
    try {
      EXPECT_TRUE(read.holds()) << read.page;
    } catch (...) {
      ADD_FAILURE() << read.page << ": " << apiErrorMessage(std::current_exception()).toStdString();
    }
  }
  // Its writes, read back the same way.
  const ProjectNote note = test::await(api.notes.create(id, QStringLiteral("# Sampling plan"), std::nullopt));
  // Fatal, because the next line takes the first note. The list was empty a moment ago, so the one
  // entry is the note just made.
  ASSERT_EQ(test::await(api.notes.list(id)).size(), 1);
  EXPECT_EQ(test::await(api.notes.list(id)).first().id(), note.id());
  test::await(api.projectSettings.addKeyword(id, QStringLiteral("limnology")));
  EXPECT_EQ(test::await(api.projectSettings.keywords(id)).size(), 1);
  // The invitation gives one outcome for the one address, and afterwards it is listed as pending.
  // The roster read above had none.
  const InviteResponse invited = test::await(api.people.invite(
      id, {QStringLiteral("grace@demo.quorvel.test")}, std::nullopt, QStringLiteral("editor")));
  EXPECT_EQ(invited.outcomes.size(), 1);
  EXPECT_EQ(test::await(api.people.members(id)).invitations.size(), 1);
  const Conversation thread = test::await(api.ask.createThread(id, AskScope()));
  EXPECT_EQ(test::await(api.ask.threads(id)).total, 1);
  // Posting gives back the id of an answer that is still to be written. The test stops there and
  // does not follow the answer's stream.
  const PostedQuestion posted =
      test::await(api.ask.ask(thread.id(), QStringLiteral("Which ponds dry out first?")));
  EXPECT_FALSE(posted.answerId.isEmpty());
}

// The service takes Discover's changes exactly where the project's rights let
// the client offer them (a reader's or an archived project's are refused,
// which is what the phone, offering them anyway, then shows), and a
// reference-only add can be undone in every project, not only the one whose
// Discover the script names first.
TEST_F(DemoScriptTest, EachProjectsDiscoverTakesChangesOnlyAsItsRightsAllow) {
  // Works out from each project's own rights what the service should allow, and then tries it. The
  // expectation is never written down per project, so a changed role in the script changes both
  // sides together.
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  client.setToken(QStringLiteral("demo-access-token"));
  ProjectsApi projects(client);
  DiscoverApi discover(client);
  LibraryApi library(client);
  // Counts the projects that went through the add and its undo, because several branches below
  // leave the loop body early.
  int undone = 0;
  for (const Project& project : demoProjects(projects)) {
    SCOPED_TRACE(project.id().toStdString());
    // Being archived closes a project to changes whatever the role says, so both rights depend on
    // it.
    const bool open = !project.isArchived();
    const bool canAdd = open && projectCan(project, QStringLiteral("library.add"));
    const bool canSpend = open && projectCan(project, QStringLiteral("credits.spend"));
    const DiscoverSeed words{.seed = QStringLiteral("words"), .q = QStringLiteral("how to read")};
    // A scan costs credits, hence the right to spend them. The empty value means that the scan was
    // accepted, 403 that it was refused.
    EXPECT_EQ(failureOf(discover.startScan(project.id(), words, {QStringLiteral("openalex")})),
              canSpend ? std::nullopt : std::optional<int>(403));
    const DiscoverView view =
        test::await(discover.view(project.id(), DiscoverSeed{.seed = QStringLiteral("brief")}));
    // Kept in a variable so that begin and end come from the same list and the iterator found
    // below stays valid for as long as it is used.
    const QList<Candidate> candidates = view.candidates();
    const auto listed = std::find_if(candidates.begin(), candidates.end(),
                                     [](const Candidate& c) { return !c.inLibraryPaperId() && !c.triage(); });
    // A project with nothing left to add cannot show whether adding works, so it does not count as
    // undone either.
    if (listed == candidates.end()) continue;
    if (!canAdd) {
      // Without the right to add, both ways of acting on a candidate must be refused: adding it
      // and putting it on the shortlist.
      EXPECT_EQ(failureOf(discover.addWork(project.id(), listed->workId())), 403);
      EXPECT_EQ(failureOf(discover.setTriage(project.id(), listed->workId(), QStringLiteral("shortlisted"))),
                403);
      continue;
    }
    // The last argument asks for the reference alone, without a file. That is the kind of add
    // whose undo is tested next.
    const DiscoverAddResult added =
        test::await(discover.addWork(project.id(), listed->workId(), std::nullopt, true));
    ASSERT_GT(added.paperId(), 0);
    EXPECT_EQ(failureOf(library.deletePaper(added.paperId())), std::nullopt)
        << "the reference-only add is undone";
    // A second deletion finds nothing. This shows that the first one removed the paper and did not
    // merely answer with success.
    EXPECT_EQ(failureOf(library.deletePaper(added.paperId())), 404);
    ++undone;
  }
  // The thesis, the sample project and the archived coursework hold candidates
  // at first; only the first two take adds.
  EXPECT_GE(undone, 2);
}

// Changes the folder tree step by step and reads it back from the service after each change. The
// steps build on each other, so their order and the expected shapes belong together.
TEST_F(DemoScriptTest, TheThesisFoldersFollowTheWritesTheClientSends) {
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  LibraryApi& library = services->api().library;
  const QString project = QStringLiteral("demo-thesis");
  // Writes the tree as one line, with subfolders in brackets after their parent. Typesetting with
  // Algorithms inside it, followed by Units and notation, gives "Typesetting[Algorithms] Units and
  // notation". One string thereby checks names, nesting and order at once.
  const auto shape = [&] {
    // A std::function and not a plain lambda, because it has to call itself for the subfolders.
    std::function<QString(const QList<FolderNode>&)> names = [&](const QList<FolderNode>& folders) {
      QStringList out;
      for (const FolderNode& folder : folders)
        out << folder.name() +
                   (folder.children().isEmpty() ? QString() : "[" + names(folder.children()) + "]");
      return out.join(' ');
    };
    return names(test::await(library.folderTree(project))).toStdString();
  };
  // Fetches the tree each time it is called and searches it at every depth. This gives the
  // folder's present version, which the writes below must send.
  const auto find = [&](qint64 id) {
    std::function<std::optional<FolderNode>(const QList<FolderNode>&)> in =
        [&](const QList<FolderNode>& folders) -> std::optional<FolderNode> {
      for (const FolderNode& folder : folders) {
        if (folder.id() == id) return folder;
        if (auto found = in(folder.children())) return found;
      }
      return std::nullopt;
    };
    // An unknown id makes value() throw, so the test stops there and does not go on with an
    // invented folder.
    return in(test::await(library.folderTree(project))).value();
  };
  // The total includes subfolders. A folder that the counts do not mention gives a default entry.
  const auto total = [&](qint64 id) {
    return test::await(library.libraryCounts(project)).folders.value(id).total;
  };
  ASSERT_EQ(shape(), "Typesetting[Algorithms] Units and notation");
  // Typesetting's own nine papers and Algorithms' six.
  ASSERT_EQ(total(301), 15);

  // Algorithms dropped beside Units (the top level), then Units into Typesetting.
  test::await(library.moveFolder(project, 303, find(303).version(), std::nullopt));
  // Algorithms takes its six papers along: 15 - 6 = 9, which are Typesetting's own.
  EXPECT_EQ(total(301), 9);
  // The version is read from the tree right before each write, because an earlier write may have
  // changed it. One remembered from the start could be refused as stale.
  test::await(library.moveFolder(project, 302, find(302).version(), 301));
  EXPECT_EQ(shape(), "Typesetting[Units and notation] Algorithms");
  // Units and notation brings its four papers into the total: 9 + 4 = 13.
  EXPECT_EQ(total(301), 13);

  test::await(library.renameFolder(project, 302, find(302).version(), QStringLiteral("Notation")));
  // Here ensureFolder makes a folder below a given parent, not at the top level. The id is kept
  // for the deletion.
  const std::optional<qint64> made =
      test::await(library.ensureFolder(project, QStringLiteral("Drafts"), 301));
  ASSERT_TRUE(made);
  EXPECT_EQ(shape(), "Typesetting[Notation Drafts] Algorithms");
  // Deleting the new and empty folder must restore the shape from before and leave its neighbour
  // under the same parent in place.
  test::await(library.deleteFolder(project, *made, find(*made).version()));
  EXPECT_EQ(shape(), "Typesetting[Notation] Algorithms");
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

// A mark made in the reader settles as the service's own once synced (the
// sync pill then reads its settled text), and the demo's first reply is
// refused while the next one joins the discussion.
TEST_F(DemoScriptTest, TheDemoMarksFollowTheWritesAndRepliesTheClientSends) {
  // Follows three writes to the marks of paper 2001: a new highlight through the sync queue,
  // replies sent directly, and a deletion that the service refuses.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  SyncService& sync = services->sync();
  const Json data = {{"kind", "highlight"}, {"page", 1},
                     {"colour_key", "2"},   {"geometry", {{"rects", Json::array()}, {"point", nullptr}}},
                     {"quote", "isomath"},  {"visibility", "private"}};
  // The returned id is made on this device. The mark is known by it until the service has given it
  // an id of its own.
  const QString clientId = test::await(
      sync.queueAnnotation(QStringLiteral("demo-user"), data, 2001, QStringLiteral("demo-thesis")));
  // Sends the queue now, so the test does not depend on when a sync would next run by itself.
  test::await(sync.flushOutbox());
  EXPECT_TRUE(test::await(services->store().outbox()).isEmpty()) << "the mark was taken";
  RecordFilter filter;
  filter.paperId = 2001;
  std::optional<Json> settled;
  for (const JsonPtr& record : test::await(services->store().records(QStringLiteral("annotation"), filter))) {
    // The service's copy is recognised by the client id that it still carries. It would not be
    // found by its main id, which has changed.
    if (record->value("client_id", Json()) == clientId.toStdString()) settled = *record;
  }
  ASSERT_TRUE(settled) << "the service's copy is stored";
  EXPECT_NE(settled->value("id", Json()), clientId.toStdString()) << "under the service's id";
  // A field that is missing passes as well. What must not remain is the sign that the mark is
  // still waiting to be sent.
  EXPECT_NE(settled->value("queued", Json()), true);
  EXPECT_EQ(settled->value("quote", Json()), "isomath");

  // Asks the service for the marks at each call, so the replies compared are the ones stored there
  // and not something the client remembers.
  const auto replies = [&] {
    QStringList bodies;
    const Json listing = test::await(services->client().listAnnotations(2001));
    for (const Json& mark : listing.at("annotations")) {
      if (mark.value("id", Json()) != "demo-mark-2") continue;
      for (const Json& reply : mark.value("replies", Json::array()))
        bodies << QString::fromStdString(reply.value("body", std::string()));
    }
    return bodies;
  };
  AnnotationsApi& annotations = services->api().annotations;
  // The script refuses the first reply on purpose, so that the reader's handling of a failed reply
  // can be tried. The same text is accepted when it is sent again below.
  EXPECT_THROW(test::await(annotations.reply(QStringLiteral("demo-mark-2"), QStringLiteral("Noted"))),
               std::exception)
      << "the demo's first reply is refused";
  // Grace's reply is the one her notification tells of.
  const QStringList scripted{"Yes, ISO 80000-2.", "The italic rule is the ISO one, see section 2."};
  // The refused reply must have left no trace: just the two scripted ones are listed.
  EXPECT_EQ(replies(), scripted);
  test::await(annotations.reply(QStringLiteral("demo-mark-2"), QStringLiteral("Noted")));
  EXPECT_EQ(replies(), scripted + QStringList{"Noted"});

  // The reading guide's area is kept: its delete is rejected with a reason
  // and the mark stays listed.
  const Json remove = {{"client_id", "demo-delete-1"},
                       {"annotation_id", "demo-mark-4"},
                       {"base_version", 1},
                       {"op", "delete"}};
  // The refusal comes inside an answer that is itself successful, as the status of the one change
  // sent. No exception is thrown, so the result has to be looked at.
  const Json answer = test::await(services->client().syncAnnotations(2001, {remove}));
  EXPECT_EQ(answer.at("results").at(0).value("status", std::string()), "rejected");
  EXPECT_FALSE(answer.at("results").at(0).value("error", std::string()).empty());
  // Checks the list after the rejection as well, since a service could reject the change and still
  // drop the mark.
  bool listed = false;
  const Json after = test::await(services->client().listAnnotations(2001));
  for (const Json& mark : after.at("annotations"))
    listed = listed || mark.value("id", Json()) == "demo-mark-4";
  EXPECT_TRUE(listed);
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

// After the first sync, the thesis' reading plan and Ada's isomath highlight
// have been changed on another device: the first edits sent to them here
// come back as a note conflict and a mark conflict for the offline page,
// which keep both and keep newest then settle.
TEST_F(DemoScriptTest, TheFirstEditsOfTheReadingPlanAndAMarkMeetChangesFromAnotherDevice) {
  // Needs the whole application, since a conflict takes the sync, the local store and the
  // controller together: edits are queued, sent, come back as conflicts, and are then resolved in
  // two different ways.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  // That no sync is running is also true before the first one has begun, so a request to the sync
  // route is required as well. The edits below must not be sent before that first sync.
  ASSERT_TRUE(test::waitUntil(
      [&] { return !app.syncing() && service.requestsTo("/api/v1/sync/changes").size() > 0; }));
  SyncService& sync = services->sync();
  LocalStore& store = services->store();

  // Fetches the plan as it is now. Its version becomes the base of the edit, and the whole record
  // is handed over as the state the edit started from.
  const Json plan = test::await(services->client().getJson(QStringLiteral("/notes/demo-note-reading")));
  const Json edit = {{"base_version", plan.at("version")},
                     {"title", "Reading plan"},
                     {"body_md", "# Reading plan\n\nStart with dijkstra.\n"},
                     {"tags", {"plan"}}};
  // Queued and not sent. Both edits wait in the outbox until the sync further down, as they would
  // after work done offline.
  test::await(sync.queueNoteWrite(false, edit, QStringLiteral("note"), QStringLiteral("Note · Reading plan"),
                                  QStringLiteral("PATCH"), QStringLiteral("/notes/demo-note-reading"),
                                  QStringLiteral("demo-thesis"), plan, QStringLiteral("demo-note-reading")));
  AnnotationMark highlight;
  const Json listing = test::await(services->client().listAnnotations(2001));
  for (const Json& mark : listing.at("annotations"))
    if (mark.value("id", Json()) == "demo-mark-1") highlight = AnnotationMark::fromJson(mark);
  // An empty mark would be left if the list did not contain it. Fatal, because the update queued
  // next needs a real one.
  ASSERT_EQ(highlight.id(), QStringLiteral("demo-mark-1"));
  test::await(sync.queueAnnotationUpdate(highlight, Json{{"body", "Bold italic for vectors."}}));
  // Sends both queued edits. Each meets a newer version on the service, and a conflict is stored
  // in place of a saved edit.
  test::await(app.syncNow(true));

  // Keyed by kind so that each can be picked out below. Two conflicts of one kind would fall
  // together into a single entry, and the size check then fails.
  std::map<std::string, Json> conflicts;
  for (const Json& conflict : test::await(store.conflicts()))
    conflicts[conflict.value("kind", "")] = conflict;
  ASSERT_EQ(conflicts.size(), 2u) << "a note conflict and a mark conflict";
  ASSERT_TRUE(conflicts.count("note") && conflicts.count("annotation"));
  // The text searched for was written by neither edit above, so finding it in the stored conflict
  // shows that the other side was kept with it.
  EXPECT_NE(conflicts["note"].dump().find("Added on the laptop"), std::string::npos)
      << "the service's side is the other device's plan";
  EXPECT_NE(conflicts["annotation"].dump().find("ISO 80000-2"), std::string::npos)
      << "the service's side is the other device's text";

  // Keep both makes the plan edited here a second note; keep newest settles the mark.
  // The notes list is a JSON list, not an object.
  const auto notesText = [&] {
    std::string text;
    for (const Json& note :
         test::await(services->client().getList(QStringLiteral("/projects/demo-thesis/notes"))))
      text += note.dump();
    return text;
  };
  // The length of all the notes as text, taken before the conflicts are settled. An additional
  // note must make it longer.
  const std::size_t notesBefore = notesText().size();
  test::await(app.resolveConflict(conflicts["note"], QStringLiteral("keep_both")));
  test::await(app.resolveConflict(conflicts["annotation"], QStringLiteral("keep_newest")));
  EXPECT_FALSE(app.message().has_value()) << app.message().value_or(QString()).toStdString();
  // The conflicts leave the store after the resolutions have been sent and taken, so the test
  // waits for the list to be empty.
  ASSERT_TRUE(test::waitUntil([&] { return test::await(store.conflicts()).isEmpty(); }));
  const std::string notesAfter = notesText();
  EXPECT_GT(notesAfter.size(), notesBefore);
  EXPECT_NE(notesAfter.find("Start with dijkstra."), std::string::npos)
      << "the edit here is its own note now";
  // The test clock puts the edit here (5 January) before the other device's
  // (18 December), so keep newest keeps the other device's text, on the
  // service and on the device.
  std::optional<Json> settled;
  const Json after = test::await(services->client().listAnnotations(2001));
  for (const Json& mark : after.at("annotations")) {
    if (mark.value("id", Json()) == "demo-mark-1") settled = mark;
  }
  ASSERT_TRUE(settled.has_value());
  // The text is the other device's. The edit made here, about bold italics, has lost to it.
  EXPECT_EQ(settled->value("body", Json()),
            "Check the alphabets against ISO 80000-2 before the notation chapter.");
  // Reads the local copy of the same mark. The service and the device have to agree, or the next
  // sync could bring the conflict back.
  const JsonPtr stored =
      test::await(store.record(QStringLiteral("annotation"), QStringLiteral("demo-mark-1")));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->value("body", Json()), settled->value("body", Json()));
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

// Where the demo's alerts would go: the window is not focused, so every alert
// is a desktop notification.
class DemoOutlet final : public NotificationCenter::Outlet {
 public:
  // Every category is let through, so what ends up in the list depends on the notification center
  // and not on a user's settings.
  [[nodiscard]] bool alertsAllowed(NotificationCategory) const override { return true; }
  [[nodiscard]] bool windowFocused() const override { return false; }
  QCoro::Task<> showSystem(NotificationCenter::Alert alert) override {
    // Keeps the titles in the order they were raised. Since the outlet belongs to the test, the
    // list survives the restart of the center.
    raised << alert.title;
    co_return;
  }
  void showToast(std::optional<QString>, QString) override {}
  QStringList raised;
};

// Polls one center three times and a second one once. The number of titles raised after each poll
// tells whether something counted as backlog, as new, or as already shown.
TEST_F(DemoScriptTest, OneNewNotificationIsRaisedAfterTheBacklogAndNotAgainAfterARestart) {
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  DemoOutlet outlet;
  {
    // Takes the local store as an argument: what has been shown must be remembered there for the
    // second center to know of it.
    NotificationCenter center(services->api(), services->store(), clock, outlet);
    test::await(center.load());
    test::await(center.poll());
    EXPECT_TRUE(outlet.raised.isEmpty()) << "the first run raises nothing for the backlog";
    // The service's second answer contains one notification more than the first. That one is new,
    // so it alone is raised.
    test::await(center.poll());
    EXPECT_EQ(outlet.raised, QStringList{QStringLiteral("pgfplots manual is ready to read")});
    // The same notification is still in the answer, but it has been shown. The number of titles
    // stays at 1.
    test::await(center.poll());
    EXPECT_EQ(outlet.raised.size(), 1);
    // Disposed before the second center starts, so the two never work on the store side by side.
    center.dispose();
  }
  // Has nothing of the first center's memory. A quiet poll therefore shows that the record of what
  // was raised went through the store.
  NotificationCenter restarted(services->api(), services->store(), clock, outlet);
  test::await(restarted.load());
  test::await(restarted.poll());
  EXPECT_EQ(outlet.raised.size(), 1) << "not raised again after a restart";
  restarted.dispose();
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

// Compares the graph with the script's paper list and checks that its parts refer to each other
// correctly, since a link to a missing node or cluster could not be drawn.
TEST_F(DemoScriptTest, TheThesisGraphHoldsTheProjectsPapersAndSuggestedWorks) {
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  const GraphView graph = test::await(services->api().graph.view(QStringLiteral("demo-thesis")));
  EXPECT_FALSE(graph.isComputing());

  std::set<qint64> listed;
  const nlohmann::json script = demoScript();
  for (const auto& route : script.at("routes")) {
    if (route.at("path") != "/api/v1/papers") continue;
    // Collects the papers of the whole route, whichever project they belong to. The graph's
    // library nodes must match this set exactly, in both directions.
    for (const auto& paper : route.at("body").at("papers")) listed.insert(paper.at("id").get<qint64>());
  }
  std::set<qint64> inGraph;
  std::set<QString> ids;
  int suggested = 0;
  std::set<qint64> clusterIds;
  for (const GraphClusterInfo& cluster : graph.clusters()) clusterIds.insert(cluster.id());
  for (const GraphNode& node : graph.nodes()) {
    // insert reports whether the id was new, so a second node with the same id fails here while
    // the set is being filled.
    EXPECT_TRUE(ids.insert(node.id()).second) << node.id().toStdString();
    EXPECT_TRUE(clusterIds.count(node.cluster())) << node.id().toStdString();
    if (node.inLibrary()) {
      // A library node without a paper id goes in as 0, which is not a listed paper, and so shows
      // up in the comparison of the two sets.
      inGraph.insert(node.paperId().value_or(0));
    } else {
      ++suggested;
      EXPECT_TRUE(node.workId()) << node.id().toStdString();
    }
  }
  EXPECT_EQ(inGraph, listed);
  EXPECT_GE(suggested, 12);
  for (const GraphEdge& edge : graph.edges()) {
    // The ids were collected from all nodes first, so both ends of each link can be looked up.
    EXPECT_TRUE(ids.count(edge.a()) && ids.count(edge.b()));
    // Link weights are above 0 and at most 1. A weight of 0 would be a link that says nothing.
    EXPECT_GT(edge.w(), 0);
    EXPECT_LE(edge.w(), 1);
  }
  EXPECT_GT(graph.edges().size(), graph.nodes().size());
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A host for the controller that does nothing visible: messages are kept in a list, links and
// copies are dropped, and saving a file answers as if the user had chosen no place for it.
class AskDemoHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions&) override { messages << text; }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QStringList messages;
};

// Follows the Ask page from its thread list through an open thread to a new question, and then
// checks that the price of the answer agrees in the answer, the balance and the ledger.
TEST_F(DemoScriptTest, TheThesisAskKeepsItsThreadActionsAndStreamsAPostedQuestion) {
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  ProjectSession session(services->api(), app, std::nullopt, QStringLiteral("demo-thesis"));
  AskDemoHost host;
  AskController ask(services->api(), app, host, session);

  test::await(ask.loadThreads());
  QStringList titles;
  for (const ConversationSummary& thread : ask.state().threads) titles << thread.title();
  ASSERT_EQ(titles.size(), 5) << "the archived and the deleted thread are in their own views";
  ASSERT_FALSE(ask.groupedThreads().isEmpty());
  EXPECT_EQ(ask.groupedThreads().first().label, "PINNED");

  // A copy and not a reference, because loading the threads again replaces the list it comes from.
  const ConversationSummary units = ask.state().threads[1];
  test::await(ask.renameThread(units, QStringLiteral("Prefix capitals")));
  // Loads the list again, so the new title is the service's and not just the one the controller
  // has put into its own list.
  test::await(ask.loadThreads());
  EXPECT_EQ(ask.state().threads[1].title(), "Prefix capitals") << "the rename stuck";
  test::await(ask.loadThreads(std::nullopt, QStringLiteral("archived")));
  ASSERT_EQ(ask.state().threads.size(), 1);
  // Goes back to the active threads. The view chosen last stays in the controller's state and
  // would otherwise affect what follows.
  test::await(ask.loadThreads(std::nullopt, QStringLiteral("active")));

  // open returns at once, and the conversation and its first citation arrive later. Both are
  // needed, as the next line reads the citation.
  ask.open(QStringLiteral("demo-ask-1"));
  ASSERT_TRUE(test::waitUntil([&] { return ask.state().conversation && ask.state().citation; }));
  EXPECT_EQ(ask.state().citation->paperId(), 2001) << "a real sentence of isomath";
  test::await(ask.highlightIt());
  ASSERT_TRUE(test::waitUntil([&] { return ask.state().quote.has_value(); }));

  test::await(session.refreshBalance());
  ASSERT_TRUE(session.balance().has_value());
  // Taken right before the question is sent, so that the difference afterwards is the price of
  // this one answer.
  const qint64 before = session.balance()->balance;
  test::await(ask.send(QStringLiteral("How should units and vectors be written together?")));
  // The question has been posted and an answer is on its way. Without an id here, the wait below
  // would end at once and prove nothing.
  ASSERT_TRUE(ask.state().streamingAnswerId);
  bool partial = false;
  QElapsedTimer paced;
  // The condition does work of its own each time it is asked. It moves the fake clock by 500 ms
  // for every 100 ms or more of real time, so the controller's time runs at most five times as
  // fast as the real one.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // The stream's wait before it connects again runs on this clock; it
        // moves slowly enough that a trickling answer is not timed out.
        if (!paced.isValid() || paced.elapsed() >= 100) {
          paced.start();
          clock.advance(std::chrono::milliseconds(500));
        }
        // Noted while the answer is still coming in, because the streamed text is no longer there
        // to look at once the answer is complete.
        partial = partial || !ask.state().streamingText.isEmpty();
        return !ask.state().streamingAnswerId;
      },
      60000));
  EXPECT_TRUE(partial) << "the text came in parts";
  // Copied out of the conversation, since the checks below load other things and need the answer
  // unchanged.
  const Answer answer = *ask.state().conversation->questions().last().answer();
  EXPECT_EQ(answer.status(), "complete");
  EXPECT_EQ(answer.citations().size(), 4);
  EXPECT_GE(service.requestsTo("/api/v1/ask/answers/" + answer.id().toStdString() + "/events").size(), 2u)
      << "the first connection dropped";
  // What the answer cost leaves the project's balance, as the meter shows.
  test::await(session.refreshBalance());
  ASSERT_TRUE(session.balance().has_value());
  EXPECT_GT(answer.creditsCharged(), 0);
  // The balance and the answer are told by two different requests. With a price of 3 and a balance
  // of 100 before, this expects 97.
  EXPECT_EQ(session.balance()->balance, before - answer.creditsCharged());
  // The account's ledger names what was bought.
  const LedgerPage newest =
      LedgerPage::fromJson(shareJson(test::await(services->api().credits.ledger(1))), clock.now());
  // The ledger was asked for one entry, the newest, so this must be the question just answered.
  ASSERT_EQ(newest.entries.size(), 1);
  EXPECT_EQ(newest.entries.front().task, QStringLiteral("Question"));
  EXPECT_EQ(newest.entries.front().target,
            QStringLiteral("How should units and vectors be written together?"));
  // Spending is a negative amount in the ledger. For a price of 3 the entry says -3, and the
  // balance after it equals the one the project shows.
  EXPECT_EQ(newest.entries.front().amount, -answer.creditsCharged());
  EXPECT_EQ(newest.entries.front().balanceAfter, session.balance()->balance);
  // The controller goes first, as it was built on the session and may still use it while it shuts
  // down.
  ask.dispose();
  session.dispose();
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The thesis project's notes are kept by the store: listed with their tags,
// wiki links, pins and shares, saved over their version, and a save over a
// stale version is refused as a conflict, as the notes pane resolves it.
TEST_F(DemoScriptTest, TheThesisNotesFollowTheSavesTheClientSends) {
  // Reads the list first and then saves one note twice from the same starting version, which is
  // how a second editor would run into a conflict.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  NotesApi& notes = services->api().notes;
  const QList<ProjectNote> listed = test::await(notes.list(QStringLiteral("demo-thesis")));
  QSet<QString> ids;
  // The four flags stand for the kinds of note that the demo must show. Any note may set any of
  // them, so the script is free to change which one does.
  bool pinned = false, shared = false, others = false, asset = false;
  for (const ProjectNote& note : listed) {
    ids.insert(note.id());
    pinned |= note.isPinned();
    // A note shared by the user has to be both visible to the project and the user's own. Another
    // member's shared note does not count.
    shared |= note.visibility() == QStringLiteral("project") && note.isMine();
    others |= !note.isMine();
    asset |= note.bodyMd().contains(QStringLiteral("quorvel://note-asset/"));
  }
  EXPECT_TRUE(ids.contains(QStringLiteral("demo-note-2002-a"))) << "the paper's notes tab opens it";
  EXPECT_TRUE(pinned && shared && others && asset);
  // The figure note's image is served, as a picture the note view decodes.
  const QByteArray figure = test::await(
      services->api().client.getBytes(QStringLiteral("/note-assets/7d3c1f0e-2b4a-4c55-9e61-0a8b3c2d1e4f")));
  // The first four bytes of every PNG file. The message prints the beginning in hexadecimal, which
  // stays readable when the answer was an error text.
  EXPECT_TRUE(figure.startsWith("\x89PNG")) << figure.left(16).toHex().toStdString();

  const ProjectNote units = test::await(notes.get(QStringLiteral("demo-note-2002-a")));
  EXPECT_TRUE(units.bodyMd().contains(QStringLiteral("[[paper:2002|")));
  EXPECT_EQ(units.tags(), (QList<QString>{"units", "methods"}));
  NoteChanges changes;
  changes.bodyMd = QStringLiteral("Edited in the demo.");
  // The save names the version it was based on. When that is still the current one, the service
  // accepts it and raises the version by one.
  const ProjectNote saved = test::await(notes.update(units.id(), units.version(), changes));
  EXPECT_EQ(saved.version(), units.version() + 1);
  EXPECT_EQ(test::await(notes.get(units.id())).bodyMd(), "Edited in the demo.");
  std::optional<int> refused;
  try {
    // units still holds the version from before the first save, so this repeats the save from an
    // outdated state. Its success would overwrite the newer text unnoticed.
    test::await(notes.update(units.id(), units.version(), changes));
  } catch (const RequestFailure& failure) {
    // The variable stays empty when nothing is thrown, and the comparison with 409 then fails too,
    // so a wrongly accepted save is caught.
    refused = failure.statusCode();
  }
  EXPECT_EQ(refused, 409) << "a save over the old version is a conflict";

  const ProjectNote made =
      test::await(notes.create(QStringLiteral("demo-thesis"), QStringLiteral("New"), std::nullopt));
  EXPECT_TRUE(test::await(notes.get(made.id())).bodyMd() == "New");
}

// The thesis project's note templates are kept by the store: built-in and
// own ones are listed, a note from one fills in the paper's facts, own ones
// can be made, edited and deleted, and built-in ones cannot.
TEST_F(DemoScriptTest, TheThesisNoteTemplatesFollowTheWritesAndFillInThePaper) {
  // Reads the templates, makes notes from two built-in ones, and takes one own template through
  // its whole life. The list at the end must equal the one at the start.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  NotesApi& notes = services->api().notes;
  const QString project = QStringLiteral("demo-thesis");
  const QList<NoteTemplate> listed = test::await(notes.templates(project));
  QStringList builtIn, own;
  // Sorts the names into two lists while keeping the service's order, which both comparisons below
  // rely on.
  for (const NoteTemplate& each : listed) (each.builtIn ? builtIn : own) << each.name;
  EXPECT_EQ(builtIn, (QStringList{"Paper summary", "Reading questions"}));
  EXPECT_EQ(own, (QStringList{"Reading log", "Critique"}));

  // The last argument is the paper whose facts are filled in. The note made is then attached to
  // that same paper.
  const ProjectNote made =
      test::await(notes.instantiateTemplate(project, QStringLiteral("demo-template-questions"), 2002));
  EXPECT_EQ(made.fileId(), 2002);
  EXPECT_TRUE(
      made.bodyMd().startsWith(QStringLiteral("# A comprehensive SI units package (siunits) (2007)\n")))
      << made.bodyMd().toStdString();
  const ProjectNote summary =
      test::await(notes.instantiateTemplate(project, QStringLiteral("demo-template-summary"), 2002));
  EXPECT_TRUE(summary.bodyMd().contains(QStringLiteral("**Authors:** Marcel Heldoorn")));
  EXPECT_TRUE(summary.bodyMd().contains(QStringLiteral("_No summary is available for this section yet._")));
  // Placeholders are written with double braces. None may be left, not even for a section that has
  // no content and shows a sentence in its place.
  EXPECT_FALSE(summary.bodyMd().contains(QStringLiteral("{{")));
  const QList<ProjectNote> after = test::await(notes.list(project));
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const ProjectNote& note) {
    return note.id() == made.id();
  })) << "the note made joins the project's notes";

  // The name is the last of the texts, after the body and the description. The update below
  // follows the same order after the template's id.
  const NoteTemplate mine = test::await(notes.createTemplate(
      project, QStringLiteral("## Methods"), QStringLiteral("Short"), QStringLiteral("Methods")));
  const NoteTemplate renamed = test::await(
      notes.updateTemplate(mine.id, QStringLiteral("## Methods"), QString(), QStringLiteral("Method")));
  EXPECT_EQ(renamed.name, "Method");
  test::await(notes.deleteTemplate(mine.id));
  QStringList names;
  for (const NoteTemplate& each : test::await(notes.templates(project))) names << each.name;
  // The names are back to the four listed at the start, in the same order, so the template was
  // removed under its new name as well.
  EXPECT_EQ(names, (QStringList{"Paper summary", "Reading questions", "Reading log", "Critique"}));
  std::optional<int> refused;
  try {
    // Catching the refusal keeps its status. A deletion that went through would leave refused
    // empty and fail the comparison.
    test::await(notes.deleteTemplate(QStringLiteral("demo-template-summary")));
  } catch (const RequestFailure& failure) {
    refused = failure.statusCode();
  }
  EXPECT_EQ(refused, 403) << "a built-in template stays";
}

// A passage quoted from the reader lands at the end of the thesis writing's
// file that takes quotes, and the file reads it back with its text kept.
TEST_F(DemoScriptTest, AQuotedPassageLandsInTheThesisDraftAndReadsBack) {
  // Reads the chapter before and after the insertion, so the old text serves as its own
  // expectation and the script's wording need not be repeated here.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  WritingApi& writings = services->api().writing;
  const QString before =
      test::await(writings.file(QStringLiteral("demo-w-thesis"), QStringLiteral("demo-f-intro"))).content();
  const QString quotation = draftQuoteOf(QStringLiteral("Flow in narrow channels is laminar."), 3, 2001);
  // The call names the writing but no file. The service chooses the file that takes quotes, which
  // is the introduction read before and after.
  test::await(writings.insert(QStringLiteral("demo-w-thesis"), {2001}, quotation));
  const WritingFileContent after =
      test::await(writings.file(QStringLiteral("demo-w-thesis"), QStringLiteral("demo-f-intro")));
  EXPECT_TRUE(after.content().startsWith(before)) << "the chapter keeps its text";
  // Both sides are trimmed, as the blank lines around the inserted passage do not matter. What
  // counts is that the quotation is whole and comes last.
  EXPECT_TRUE(after.content().trimmed().endsWith(quotation.trimmed())) << after.content().toStdString();
  for (const std::string& missed : unscripted()) ADD_FAILURE() << "unscripted: " << missed;
}

// The co-editing bundle the application ships, for the writing controllers.
QCoro::Task<std::shared_ptr<YjsBridge>> collabBundle() {
  // The macro and the rest of the path are joined into one literal at compile time. The test
  // therefore loads the script file from the source assets and needs no resource system.
  QFile bundle(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
  // The exception passes through the coroutine to whoever awaits the bundle, so a wrong assets
  // path is named as such and not met later as a missing live session.
  if (!bundle.open(QIODevice::ReadOnly)) throw std::runtime_error("no collaboration bundle");
  co_return YjsBridge::fromSource(QString::fromUtf8(bundle.readAll()));
}

// The writing page's world: the thesis project's four writings open in their
// modes, and the thesis draft's compile runs from queued to a real PDF while
// the controller polls it.
TEST_F(DemoScriptTest, TheThesisWritingsOpenInTheirModesAndCompileToARealPdf) {
  // Opens the four writings one after another in a single controller. The later checks thereby
  // also show that nothing of the writing before remains.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  // The session is given the project's record here, not just its id, so that the writing page
  // knows the user's rights from the start.
  const Project thesis = test::await(services->api().projects.get(QStringLiteral("demo-thesis")));
  ProjectSession session(services->api(), app, thesis, QStringLiteral("demo-thesis"));
  WritingController writing(services->api(), app, session, collabBundle);

  // Opened without an id, the controller chooses the writing itself. The checks below expect the
  // thesis draft, the first in the list.
  test::await(writing.open());
  ASSERT_TRUE(writing.detail()) << writing.error().value_or(QString()).toStdString();
  QStringList formats;
  for (const WritingSummary& summary : writing.writings())
    formats << QString::fromStdString(summary.raw()->value("format", std::string()));
  EXPECT_EQ(formats, (QStringList{"latex", "typst", "plain", "latex"}));
  EXPECT_EQ(writing.detail()->id(), QStringLiteral("demo-w-thesis"));
  // Modes are compared through their names so that a failure prints a word and not a bare number.
  EXPECT_EQ(toString(writing.mode()), toString(FileMode::live));
  EXPECT_TRUE(writing.text().startsWith(QStringLiteral("\\documentclass"))) << writing.text().toStdString();
  EXPECT_EQ(writing.expanded(), (QStringList{"chapters", "figures"}));

  // Queued at the first look, then compiled for real with the PDF.
  ASSERT_TRUE(test::waitUntil([&] { return writing.compileStatus().has_value(); }, 5000));
  // The clock has not been advanced since the writing was opened, so the controller has not polled
  // again and still shows its first look.
  EXPECT_EQ(writing.compileStatus()->status(), QStringLiteral("queued"));
  ASSERT_TRUE(compileEnds(writing));
  ASSERT_EQ(writing.compileStatus()->status(), QStringLiteral("succeeded"))
      << writing.compileStatus()->error().value_or(QString()).toStdString();
  ASSERT_TRUE(writing.pdf());
  EXPECT_TRUE(writing.pdf()->startsWith("%PDF"));
  // Compares the number of pages the service reports with those in the PDF itself. A missing
  // number becomes 0 and fails.
  EXPECT_EQ(PdfDocument::open(*writing.pdf())->pageCount(), writing.compileStatus()->pageCount().value_or(0));
  test::await(writing.openFile(QStringLiteral("demo-f-methods")));
  // The compile's messages belong to files, and the controller shows those of the open one, so
  // this chapter has to be opened before its warning can be seen.
  ASSERT_EQ(writing.diagnostics().size(), 1) << "the methods chapter's warning";
  EXPECT_EQ(writing.diagnostics().front().line(), 4);
  EXPECT_EQ(writing.diagnostics().front().message(),
            QStringLiteral("Reference `fig:setup' on page 2 undefined"));
  test::await(writing.refreshOutline());
  EXPECT_EQ(writing.sections().size(), 5);
  EXPECT_FALSE(test::await(writing.checkpoints()).isEmpty());
  EXPECT_FALSE(test::await(writing.versions()).isEmpty());

  // Opens two files that cannot be typed into: a generated one, which shows as read-only text, and
  // a picture, which arrives as image bytes.
  test::await(writing.openFile(QStringLiteral("demo-f-bib")));
  EXPECT_EQ(toString(writing.mode()), toString(FileMode::readOnly)) << "the generated bibliography";
  test::await(writing.openFile(QStringLiteral("demo-f-figure")));
  ASSERT_TRUE(writing.image());
  EXPECT_TRUE(writing.image()->startsWith("\x89PNG"));

  // The order matters: the archived writing comes last, because the two checks after the loop look
  // at the writing that is still open then.
  const std::pair<const char*, FileMode> others[] = {{"demo-w-poster", FileMode::live},
                                                     {"demo-w-notes", FileMode::live},
                                                     {"demo-w-archive", FileMode::readOnly}};
  for (const auto& [id, mode] : others) {
    test::await(writing.open(QString::fromUtf8(id)));
    ASSERT_TRUE(writing.detail()) << id;
    EXPECT_EQ(writing.detail()->id(), QString::fromUtf8(id));
    EXPECT_EQ(toString(writing.mode()), toString(mode)) << id;
    // A writing in the right mode could still be empty. Text shows that its first file was loaded
    // too.
    EXPECT_FALSE(writing.text().isEmpty()) << id;
  }
  EXPECT_TRUE(writing.detail()->readOnly());
  EXPECT_EQ(writing.fileNotice(), WritingController::readOnlyMessage);
  writing.dispose();
  session.dispose();
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

// The words of every page of a PDF.
QString pdfWords(const QByteArray& pdf) {
  // Words that the layout has broken over two lines are joined again: simplified() turns every run
  // of whitespace into one space, so a search for a phrase finds it wherever the line ends.
  // Without a document the result is empty.
  const std::shared_ptr<PdfDocument> document = PdfDocument::open(pdf);
  QString words;
  for (int page = 1; document && page <= document->pageCount(); ++page)
    words += document->pageText(page).text + QLatin1Char('\n');
  return words.simplified();
}

// What the thesis draft's compile shows of an edit: typed words are in the
// next PDF; a mistake fails the compile with its error on its line of the
// file it is in, while the last good PDF stays in view.
TEST_F(DemoScriptTest, TheThesisCompilesWhatIsTypedAndShowsItsErrors) {
  // Compiles the draft three times in one controller: as it is, with an added sentence, and with
  // an error. Each step needs the PDF of the one before to compare with.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  const Project thesis = test::await(services->api().projects.get(QStringLiteral("demo-thesis")));
  ProjectSession session(services->api(), app, thesis, QStringLiteral("demo-thesis"));
  WritingController writing(services->api(), app, session, collabBundle);
  test::await(writing.open(QStringLiteral("demo-w-thesis")));
  ASSERT_TRUE(compileEnds(writing));
  ASSERT_TRUE(writing.pdf());
  // The sentence must be absent at first. Otherwise its presence later would say nothing about the
  // edit.
  EXPECT_FALSE(pdfWords(*writing.pdf()).contains(QStringLiteral("Dedicated to the channels")));

  WritingCollabSession* live = writing.liveSession();
  ASSERT_TRUE(live);
  // The searched text has 11 characters: the backslash, nine letters and the line break. Adding 11
  // gives the start of the line after the title, inside the document's body, where typed text is
  // printed.
  const qsizetype body = writing.text().indexOf(QStringLiteral("\\maketitle\n")) + 11;
  // The edit goes into the live session at that offset and removes nothing. compileNow then has to
  // bring this text to the service before the compile starts.
  live->localEdit(body, 0, QStringLiteral("Dedicated to the channels.\n"));
  test::await(writing.compileNow());
  ASSERT_TRUE(compileEnds(writing));
  ASSERT_EQ(writing.compileStatus()->status(), QStringLiteral("succeeded"))
      << writing.compileStatus()->error().value_or(QString()).toStdString();
  EXPECT_TRUE(pdfWords(*writing.pdf()).contains(QStringLiteral("Dedicated to the channels")))
      << pdfWords(*writing.pdf()).left(400).toStdString();
  // Keeps the bytes of the successful PDF, because the next compile could replace the ones the
  // controller holds.
  const QByteArray good = *writing.pdf();

  // Inserted at the same offset, so the faulty line now stands before the sentence added earlier.
  // The command is not defined in this document, and LaTeX stops on it.
  live->localEdit(body, 0, QStringLiteral("\\flowrate{3}\n"));
  test::await(writing.compileNow());
  ASSERT_TRUE(compileEnds(writing));
  const CompileStatus failed = *writing.compileStatus();
  EXPECT_EQ(failed.status(), QStringLiteral("failed"));
  EXPECT_EQ(failed.errorCount(), 1);
  const QList<CompileDiagnostic> problems = failed.diagnostics();
  ASSERT_FALSE(problems.isEmpty());
  const CompileDiagnostic& error = problems.front();
  EXPECT_EQ(error.severity(), QStringLiteral("error"));
  EXPECT_EQ(error.fileId(), QStringLiteral("demo-f-main"));
  EXPECT_EQ(error.line(), writing.text().left(body).count(QLatin1Char('\n')) + 1);
  EXPECT_EQ(error.message(), QStringLiteral("Undefined control sequence."));
  EXPECT_EQ(writing.diagnostics().size(), 1) << "the open main file lists its error";
  // Compares all the bytes. A failed compile must neither clear the PDF nor replace it with a
  // partial one.
  EXPECT_EQ(*writing.pdf(), good) << "the last good PDF stays";
  writing.dispose();
  session.dispose();
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

// What the writing page does in the demo and what sticks: typing and a
// citation saved into the thesis draft and found in its source download, a
// compile and its PDF export, an upload with its name clash, a DOCX of the
// Plain notes, and a deleted writing that stays out of the list until its
// Undo brings it back.
TEST_F(DemoScriptTest, TheThesisWritingsKeepWhatIsTypedUploadedExportedAndDeleted) {
  // One long session with several writings. Steps that change the list or the files are followed
  // by a reload, so the results come from the service.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  const Project thesis = test::await(services->api().projects.get(QStringLiteral("demo-thesis")));
  ProjectSession session(services->api(), app, thesis, QStringLiteral("demo-thesis"));
  WritingController writing(services->api(), app, session, collabBundle);
  const auto listed = [&] {
    QStringList ids;
    for (const WritingSummary& summary : writing.writings()) ids << summary.id();
    return ids;
  };

  test::await(writing.open(QStringLiteral("demo-w-thesis")));
  ASSERT_EQ(toString(writing.mode()), toString(FileMode::live));
  WritingCollabSession* live = writing.liveSession();
  ASSERT_TRUE(live);
  const QList<CiteCandidate> papers = test::await(writing.citedPapers({2002}));
  ASSERT_FALSE(papers.isEmpty());
  // Gives the citation in the form that the open file's language uses, which for this LaTeX draft
  // is a command with the paper's key.
  const std::optional<QString> cite = test::await(writing.citationText(papers.first()));
  ASSERT_TRUE(cite);
  EXPECT_EQ(*cite, QStringLiteral("\\citep{siunits}"));
  const QString typed = QStringLiteral("% Typed on the desktop ") + *cite + QLatin1Char('\n');
  // The typed line begins with a percent sign and ends with a line break, so LaTeX takes it as a
  // comment. The document stays valid, and the text is easy to find in the source.
  live->localEdit(0, 0, typed);
  // Fatal: the download is built from what the service has saved, so without this save the typed
  // line could not be in it.
  ASSERT_TRUE(test::await(writing.saveNow()));
  const QByteArray source = test::await(writing.exportWriting(std::nullopt, QStringLiteral("zip")));
  // The four bytes that begin a ZIP file. The names and texts below are looked for in the raw
  // bytes, which works because the entries are stored without compression.
  ASSERT_TRUE(source.startsWith("PK\x03\x04"));
  EXPECT_TRUE(source.contains("chapters/methods.tex"));
  EXPECT_TRUE(source.contains(typed.toUtf8())) << "the download holds what was saved";

  test::await(writing.open(QStringLiteral("demo-w-poster")));
  ASSERT_EQ(writing.detail()->id(), QStringLiteral("demo-w-poster"));
  test::await(writing.compileNow());
  ASSERT_TRUE(compileEnds(writing));
  ASSERT_TRUE(writing.pdf()) << writing.compileStatus()->error().value_or(QString()).toStdString();
  EXPECT_EQ(writing.compileStatus()->engineLabel(), QStringLiteral("Typst"));
  // The export must be the very PDF that the compile produced, byte for byte, and not the result
  // of another run.
  EXPECT_EQ(test::await(writing.exportWriting(std::nullopt, QStringLiteral("pdf"))), *writing.pdf());

  QTemporaryDir picked;
  const QString plot = picked.filePath(QStringLiteral("plot.png"));
  {
    QFile file(plot);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Just the eight bytes that mark a PNG file. The upload needs a recognisable type and a name,
    // not a picture.
    file.write("\x89PNG\r\n\x1a\n");
  }
  std::vector<UploadClash> clashes;
  // Answers the question a user would be asked when a name is taken. It records the clash and
  // chooses to keep both files. The list is captured by reference and outlives the uploads.
  const WritingFiles::ClashPrompt keepBoth = [&clashes](UploadClash clash) -> QCoro::Task<ClashChoice> {
    clashes.push_back(std::move(clash));
    co_return ClashChoice::keepBoth;
  };
  // The same file is uploaded twice: the first time the name is free, the second time it meets its
  // own first copy.
  for (int round = 0; round < 2; ++round) {
    const UploadOutcome uploaded = test::await(writing.files().upload({plot}, QString(), keepBoth));
    EXPECT_TRUE(uploaded.problems.isEmpty()) << uploaded.problems.join(u'\n').toStdString();
  }
  ASSERT_EQ(clashes.size(), 1U) << "only the second upload meets a file of its name";
  QStringList paths;
  for (const WritingFileNode& node : writing.detail()->files()) paths << node.path();
  // With both kept, the second file goes under the name suggested in the clash, so the writing
  // must contain the original name and that one.
  EXPECT_TRUE(paths.contains(QStringLiteral("plot.png")) && paths.contains(clashes.front().suggestedName))
      << paths.join(u' ').toStdString();

  // Deletes the writing that is open at this moment, the poster. The list is loaded again before
  // it is checked, so that the service's view of it counts.
  test::await(writing.deleteWriting());
  test::await(writing.loadList());
  EXPECT_FALSE(listed().contains(QStringLiteral("demo-w-poster"))) << listed().join(u' ').toStdString();
  // Opening without an id after the deletion has to settle on one of the writings that are left,
  // not on the one the controller showed last.
  test::await(writing.open(std::nullopt));
  ASSERT_TRUE(writing.detail());
  EXPECT_NE(writing.detail()->id(), QStringLiteral("demo-w-poster")) << "a remaining writing opens";
  test::await(writing.loadList());
  EXPECT_FALSE(listed().contains(QStringLiteral("demo-w-poster"))) << "and it stays deleted on reload";
  const WritingDetail restored = test::await(writing.restoreWriting(QStringLiteral("demo-w-poster")));
  EXPECT_EQ(restored.id(), QStringLiteral("demo-w-poster"));
  test::await(writing.loadList());
  // The restored writing takes its old place, second in the list, and is not added at the end.
  EXPECT_EQ(listed(), (QStringList{"demo-w-thesis", "demo-w-poster", "demo-w-notes", "demo-w-archive"}));
  test::await(writing.open(QStringLiteral("demo-w-poster")));
  ASSERT_TRUE(writing.detail());
  // Compared with the number of files after the two uploads, so the uploaded pictures have to
  // return as well.
  EXPECT_EQ(writing.detail()->files().size(), paths.size()) << "its files came back with it";

  // The reading notes are a rich-text writing, co-edited live like the sources.
  test::await(writing.open(QStringLiteral("demo-w-notes")));
  ASSERT_EQ(toString(writing.mode()), toString(FileMode::live));
  // This export is of a single file, the open one, which is why its id is passed. The earlier
  // source download covered the whole writing.
  const QByteArray docx =
      test::await(writing.exportWriting(writing.activeFile()->id(), QStringLiteral("docx")));
  // A DOCX file is a ZIP archive with its main text in word/document.xml, hence the same four
  // bytes at its start.
  EXPECT_TRUE(docx.startsWith("PK\x03\x04"));
  EXPECT_TRUE(docx.contains("word/document.xml"));
  EXPECT_TRUE(docx.contains("The algorithms bundle defines the float"));
  writing.dispose();
  session.dispose();
  EXPECT_EQ(unscripted(), std::set<std::string>());
}

// The writing assistant's world: the thesis introduction's four kinds of
// suggestion placed on their lines, priced actions, a draft priced and
// written, and the writing's conversation, whose streamed answer drops once
// and is resumed without repeating text.
TEST_F(DemoScriptTest, TheThesisAssistantSuggestsPricesDraftsAndStreamsItsAnswers) {
  // Uses one writing for all parts of the assistant. The number of suggestions falls from 4 to 3
  // to 2 on the way, so the steps cannot change places.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  const Project thesis = test::await(services->api().projects.get(QStringLiteral("demo-thesis")));
  ProjectSession session(services->api(), app, thesis, QStringLiteral("demo-thesis"));
  WritingController writing(services->api(), app, session, []() -> QCoro::Task<std::shared_ptr<YjsBridge>> {
    QFile bundle(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    if (!bundle.open(QIODevice::ReadOnly)) throw std::runtime_error("no collaboration bundle");
    co_return YjsBridge::fromSource(QString::fromUtf8(bundle.readAll()));
  });
  test::await(writing.open(QStringLiteral("demo-w-thesis")));
  test::await(writing.openFile(QStringLiteral("demo-f-intro")));
  // The outline supplies the sections that the placement below needs in order to find a line for
  // each suggestion.
  test::await(writing.refreshOutline());
  WritingAssistant& assistant = writing.assistant();
  // Four requests run side by side after the file is opened. Waiting for all of them keeps the
  // checks from depending on which answers first.
  ASSERT_TRUE(test::waitUntil([&] {
    return assistant.suggestions().size() == 4 && assistant.prices() && assistant.quote() &&
           assistant.ask().conversation();
  }));
  QStringList placed;
  for (const PlacedSuggestion& entry :
       placeSuggestionsInLines(assistant.suggestions(), writing.text().split(u'\n'), writing.sections())) {
    // Joins the kind and the line into one text, such as "clarity@7", so that the list shows the
    // placement and the order together.
    placed << entry.suggestion.kind() + u'@' + QString::number(entry.line);
  }
  EXPECT_EQ(placed, (QStringList{"coverage_gap@1", "consistency@7", "clarity@7", "unsupported_claim@8"}));
  EXPECT_EQ(assistant.costOf(QStringLiteral("writing.rewrite")), 1);
  EXPECT_EQ(assistant.costOf(DraftRequest().actionKey()), 10);
  EXPECT_EQ(assistant.spendBlock(), std::nullopt);

  EXPECT_TRUE(test::await(assistant.dismiss(assistant.suggestions().first())));
  // Asks the service again. Otherwise the test would see just the controller's own removal of the
  // card.
  test::await(assistant.refreshSuggestions());
  EXPECT_EQ(assistant.suggestions().size(), 3) << "a dismissed suggestion stays dismissed";

  // Applying a rewrite (Tab on its card) changes the text the editor shows.
  const QList<WritingSuggestion> open = assistant.suggestions();
  const auto clarity = std::find_if(open.begin(), open.end(),
                                    [](const WritingSuggestion& s) { return s.kind() == u"clarity"; });
  ASSERT_NE(clarity, open.end());
  // Taken from the suggestion before it is applied, since the text is needed afterwards to
  // recognise the change.
  const QString rewrite = clarity->rewrite().value_or(QString());
  ASSERT_FALSE(rewrite.isEmpty());
  EXPECT_TRUE(test::await(assistant.apply(*clarity, std::nullopt)));
  // Waited for, because the change may reach the editor's text a little after the service has
  // accepted it. The next line then makes sure that the old wording was replaced and not left
  // beside the new one.
  EXPECT_TRUE(test::waitUntil([&] { return writing.text().contains(rewrite); }))
      << writing.text().toStdString();
  EXPECT_FALSE(writing.text().contains(clarity->quote().value_or(QString())));
  test::await(assistant.refreshSuggestions());
  EXPECT_EQ(assistant.suggestions().size(), 2) << "an applied suggestion is gone";

  // Asks for the price and writes nothing yet. The draft is made by generate(), after the user has
  // seen the estimate.
  test::await(assistant.askToGenerate(DraftRequest()));
  ASSERT_TRUE(assistant.estimate());
  EXPECT_EQ(assistant.estimate()->credits(), 10);
  test::await(assistant.generate());
  ASSERT_TRUE(assistant.draft());
  EXPECT_FALSE(assistant.draft()->grounding().isEmpty());

  WritingAsk& ask = assistant.ask();
  ASSERT_EQ(ask.conversation()->questions().size(), 1);
  // Fatal, since the wait below looks for the end of a streamed answer and would be satisfied at
  // once if none had started.
  ASSERT_TRUE(test::await(ask.send(QStringLiteral("Which units package should the thesis use?"), QString())));
  // Every text shown while the answer streams is collected here and compared with the finished
  // answer at the end.
  QStringList texts;
  // Ends the connection made next: when this object is destroyed, the function is no longer
  // called. It is declared after the list, so it goes first and the function never writes to a
  // list that is gone.
  QObject context;
  QObject::connect(&ask, &ChangeNotifier::changed, &context, [&] {
    if (!ask.streamingText().isEmpty()) texts << ask.streamingText();
  });
  QElapsedTimer paced;
  // Keeps the fake clock moving while it waits, at no more than 500 ms for each 100 ms of real
  // time. Without that, the pause before the stream connects again would not pass.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // The stream's wait before it connects again after the drop runs on
        // this clock, slowly enough that the trickling answer is not timed out.
        if (!paced.isValid() || paced.elapsed() >= 100) {
          paced.start();
          clock.advance(std::chrono::milliseconds(500));
        }
        return !ask.streamingAnswerId();
      },
      60000));
  ASSERT_EQ(ask.conversation()->questions().size(), 2);
  const std::optional<Answer> answered = ask.conversation()->questions().last().answer();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(answered->isWriting());
  // Guards the loop below, which would pass without a single streamed text.
  EXPECT_FALSE(texts.isEmpty());
  // Each text shown while it streamed is the start of the answer: the
  // reconnection replaced the text instead of adding it again.
  for (const QString& text : texts) EXPECT_TRUE(answered->text().startsWith(text)) << text.toStdString();
  writing.dispose();
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The thesis project's comparisons: every quote of the complete evidence
// table stands on its page of its paper's PDF, a corrected cell sticks, the
// CSV export guards the cell that begins with "=", and an analysis started
// runs to its end within seconds, followed over its stream.
TEST_F(DemoScriptTest, TheThesisComparisonsKeepTheirCellsExportAndRunAnalyses) {
  // Follows one comparison from its evidence table through an edit and two exports to a new
  // analysis, and then looks at the second comparison, which shows the outdated and unavailable
  // states.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  ProjectSession session(services->api(), app, std::nullopt, QStringLiteral("demo-thesis"));
  CompareController compare(services->api(), session);

  test::await(compare.loadList());
  ASSERT_EQ(compare.comparisons().size(), 2);
  test::await(compare.select(QStringLiteral("cmp-thesis-1")));
  ASSERT_TRUE(compare.current());
  // A copy of the comparison as first loaded. The controller's own one changes when another is
  // selected, while the table and the id below are still read from this copy.
  const ComparisonWorkspace full = *compare.current();
  EXPECT_EQ(full.latestByKind().size(), 4) << "every kind has a result";
  const auto table = full.latestTable();
  ASSERT_TRUE(table && table->result());
  EXPECT_EQ(table->result()->columns().size(), 5);

  // Finds the PDFs of the papers in the table by their routes. A row for a paper outside the three
  // ids makes the lookup further down throw, so a new paper in the table needs its id added here.
  std::map<qint64, std::string> pdfs;
  const nlohmann::json script = demoScript();
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    for (const qint64 id : {2001, 2002, 3201}) {
      if (path == "/api/v1/papers/" + std::to_string(id) + "/file") pdfs[id] = route.at("body_file");
    }
  }
  int quotes = 0;
  bool edited = false, formula = false;
  for (const TableResultRow& row : table->result()->rows()) {
    QFile pdf(QString::fromStdString(pdfs.at(row.paperId())));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const std::shared_ptr<PdfDocument> document = PdfDocument::open(pdf.readAll());
    for (const auto& [key, cell] : row.cells()) {
      edited |= cell.edited();
      formula |= cell.value().startsWith('=');
      // Cells may have a value without a quote. Just the quoted ones can be checked against the
      // PDF.
      if (cell.quote().isEmpty()) continue;
      ASSERT_TRUE(cell.page()) << key.toStdString();
      const QString page = document->pageText(static_cast<int>(*cell.page())).text;
      // The page's text breaks lines where the layout does, which differs from the quote. Both
      // sides are compared without any whitespace.
      const auto bare = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
      EXPECT_TRUE(bare(page).contains(bare(cell.quote()))) << cell.quote().toStdString();
      ++quotes;
    }
  }
  EXPECT_GE(quotes, 10);
  EXPECT_TRUE(edited && formula);

  test::await(compare.updateCell(table->id(), 3201, QStringLiteral("data"),
                                 QStringLiteral("Examples in the manual")));
  // Selects the other comparison and returns, so the table is loaded again and the edit has to
  // come from the service.
  test::await(compare.select(QStringLiteral("cmp-thesis-2")));
  test::await(compare.select(QStringLiteral("cmp-thesis-1")));
  // The edited paper, 3201, is the last row of the table.
  const auto row = compare.current()->latestTable()->result()->rows().last();
  EXPECT_EQ(row.cells().find(QStringLiteral("data"))->value(), "Examples in the manual") << "the edit stuck";

  const QByteArray csv = test::await(compare.exportBytes(QStringLiteral("csv")));
  // A cell that begins with an equals sign would be taken as a formula by a spreadsheet. In the
  // CSV it therefore gets an apostrophe in front, inside the quotes.
  EXPECT_TRUE(csv.contains(",\"'=Bold italic")) << csv.toStdString();
  const QByteArray markdown = test::await(compare.exportBytes(QStringLiteral("markdown")));
  // Markdown is not calculated by anything, so there the cell keeps its text unchanged.
  EXPECT_TRUE(markdown.contains("| =Bold italic"));

  const AnalysisQuote quote =
      test::await(compare.quote(full.id(), QStringLiteral("gaps"), true, Json::object()));
  EXPECT_TRUE(quote.canRun());
  EXPECT_EQ(quote.summaryCredits(), 4) << "paper 3201's summary at the catalogue's price";
  // The run carries the quote it was offered at and the id of the latest result of the same kind,
  // which the new one follows.
  const AnalysisRunRequest run{full.id(), QStringLiteral("gaps"), Json::object(), quote,
                               compare.current()->latestOf(QStringLiteral("gaps"))->id()};
  test::await(compare.start(run));
  ASSERT_TRUE(compare.watchedAnalysisId());
  // Built now, because the watched id is cleared when the analysis ends, and the number of stream
  // requests is checked after that.
  const std::string events = "/api/v1/analyses/" + compare.watchedAnalysisId()->toStdString() + "/events";
  // Unlike the question streams, this wait does not move the fake clock: the analysis has to
  // finish over its stream without a timed reconnection.
  ASSERT_TRUE(test::waitUntil([&] { return !compare.watchedAnalysisId(); }, 30000));
  EXPECT_EQ(compare.current()->latestOf(QStringLiteral("gaps"))->status(), "complete");
  EXPECT_GE(service.requestsTo(events).size(), 1u);

  test::await(compare.select(QStringLiteral("cmp-thesis-2")));
  EXPECT_TRUE(compare.current()->latestTable()->isOutdated());
  bool unavailable = false;
  for (const ComparisonPaper& paper : compare.current()->papers()) unavailable |= paper.unavailable();
  EXPECT_TRUE(unavailable);
  compare.dispose();
  session.dispose();
  // Leaving the project's presence at dispose is fire-and-forget; the script has no answer for it.
  std::set<std::string> left = unscripted();
  // Removes exactly the presence deletions of this project and nothing else, so any other request
  // without an answer still fails the comparison.
  std::erase_if(left, [](const std::string& request) {
    return request.starts_with("DELETE /api/v1/projects/demo-thesis/presence/");
  });
  EXPECT_EQ(left, std::set<std::string>());
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The account pages' demo: what they change sticks, and the ledger pages.
TEST_F(DemoScriptTest, TheAccountPagesKeepTheirChangesAndTheLedgerPages) {
  // Changes the profile and a preference, loads them again, and then pages through the ledger in
  // the way the account page does.
  const std::shared_ptr<AppServices> services = startServices();
  AppController& app = services->appController();
  test::await(app.initialize());
  test::await(app.connect(AuthService::desktopScopes()));
  ASSERT_TRUE(app.signedIn());
  AccountController account(services->api(), app);
  test::await(account.load());
  ASSERT_TRUE(test::await(account.saveProfile(QStringLiteral("Lab"), QStringLiteral("Ada Lovelace"),
                                              QStringLiteral("0000-0002-1825-0097"))));
  // The profile is loaded again so that the name and the identifier compared below are those the
  // service has kept.
  test::await(account.load());
  ASSERT_TRUE(account.profile());
  EXPECT_EQ(account.profile()->name, QString("Ada Lovelace"));
  EXPECT_EQ(account.profile()->orcid, QString("0000-0002-1825-0097"));
  // The Lab pool names the member as the profile now does.
  const LabPool pool = LabPool::fromJson(*test::await(services->api().credits.organization()));
  // Checking for the new name alone would miss a pool that had gained a second entry, so the check
  // that follows makes sure that the old name is gone.
  EXPECT_TRUE(std::any_of(pool.members.begin(), pool.members.end(), [](const LabMember& member) {
    return member.name == QStringLiteral("Ada Lovelace");
  }));
  EXPECT_FALSE(std::any_of(pool.members.begin(), pool.members.end(), [](const LabMember& member) {
    return member.name == QStringLiteral("Ada Demo");
  }));

  test::await(account.setWeeklyDigest(true));
  // Reads the preference back from the service after the change, together with the access tokens
  // counted below.
  test::await(account.loadSettings());
  ASSERT_TRUE(account.notificationPreferences());
  EXPECT_TRUE(account.notificationPreferences()->recommendationsEnabled);
  EXPECT_EQ(account.tokens().size(), 4) << "the revoked token is left out";
  ASSERT_TRUE(account.deviceKey());
  // One of the four tokens belongs to this device and is shown apart from the others: 4 - 1 = 3.
  EXPECT_EQ(account.otherTokens().size(), 3) << "this computer's key is its own";

  test::await(account.loadSecurity());
  ASSERT_TRUE(account.security());
  EXPECT_EQ(account.security()->recoveryCodesUnused, 7);

  // Serves both as the number of entries read and as the offset of the next page. After two full
  // pages it is 100, and the third request starts there.
  qint64 seen = 0;
  bool more = true;
  // The limit of 40 pages, or 2,000 entries, ends the loop if the service were to promise more
  // without end. The check after the loop then fails, as more is still true.
  for (int page = 0; more && page < 40; ++page) {
    const Json answer = test::await(services->api().credits.ledger(50, seen));
    // Adds the entries actually received, not the 50 asked for, so the last and shorter page is
    // counted correctly.
    seen += qint64(answer.at("entries").size());
    more = answer.at("has_more").get<bool>();
  }
  EXPECT_FALSE(more);
  // The last argument narrows the ledger to the present cycle. A full page of 50 with more to
  // follow shows that the page's paging can be tried there too.
  const Json cycle = test::await(services->api().credits.ledger(50, 0, true));
  EXPECT_EQ(cycle.at("entries").size(), 50u);
  EXPECT_TRUE(cycle.at("has_more").get<bool>()) << "a cycle's ledger is long enough to page";
  EXPECT_GT(seen, 50) << "all activity reaches back before the cycle";
  EXPECT_FALSE(test::await(services->api().credits.usageCsv()).isEmpty());
  EXPECT_FALSE(PriceList::fromJson(test::await(services->api().credits.priceList())).groups.isEmpty());
  account.dispose();
}

}  // namespace
}  // namespace quorvel
