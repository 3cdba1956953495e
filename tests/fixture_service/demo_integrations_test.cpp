// The demo world's Zotero and Notion accounts, driven through the
// application's own controllers: what `make run` shows when a user imports
// from Zotero or sends papers out.

#include <gtest/gtest.h>

#include <httplib.h>
#include <QTemporaryFile>

#include <chrono>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "fake_clock.h"
#include "features/imports/integration_send_controllers.h"
#include "features/imports/zotero_import_controller.h"
#include "fixture_script.h"
#include "state/app_host.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Records messages for the tests to compare. shown and errors grow together, so one index names
// the same message in both; saveFile answers with no path, and the remaining calls leave no trace.
class Toasts final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions& options) override {
    shown << text;
    errors << options.error;
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QStringList shown;
  QList<bool> errors;
};

// The declared order matters: client takes its address from service and its time from clock, so
// both come before it. The script can still be loaded later, in SetUp, because the client needs
// only the address when it is built.
class DemoIntegrationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.on("GET", "/health", test::FixtureReply::json(200, R"({"status":"ok"})"));
    test::loadScript(service, test::readScript(QUORVEL_DEMO_SCRIPT));
    client.setToken(QStringLiteral("demo-access-token"));
  }
  // Real time passes: the demo's runs move on with the wall clock.
  bool until(const std::function<bool()>& done) { return test::advanceUntil(clock, done, 60000); }

  test::FakeClock clock;
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  QuorvelApi api{client};
};

TEST_F(DemoIntegrationsTest, AnyKeyPreviewsTheLibraryAndChosenCollectionsEndPartly) {
  Toasts toasts;
  int reloads = 0;
  // The callback counts how often the controller asks for a reload; the count is compared once the
  // run has ended.
  ZoteroImportController import(
      api, toasts, clock, [&reloads] { ++reloads; }, QStringLiteral("demo-thesis"));
  test::await(import.previewAccount(QStringLiteral("any-key"), {}, {}, {}));
  ASSERT_TRUE(import.preview()) << import.error().value_or("").toStdString();
  EXPECT_GE(import.preview()->collections.size(), 6);
  EXPECT_GT(import.preview()->duplicateCount(), 0);
  EXPECT_GT(import.preview()->pdfCount(), 0);
  EXPECT_EQ(import.preview()->collectionPath(QStringLiteral("TLKNUTH")),
            QStringLiteral("TeX Live documentation / Foundations / Knuth"));
  // Only the LaTeX collection: its algorithms hold the one item that fails.
  for (const QString& key : {QStringLiteral("TEXLIVE"), QStringLiteral("READING")})
    import.toggleCollection(key);
  import.toggleCollection(QStringLiteral("TLLATEX"));
  // TLMATH and TLALGO were not toggled by their own keys, yet they belong to the selection beside
  // TLLATEX.
  ASSERT_EQ(import.selectedCollections(), (QStringList{"TLLATEX", "TLMATH", "TLALGO"}));
  test::await(import.start());
  ASSERT_TRUE(import.runId());
  EXPECT_EQ(import.run()->status, QStringLiteral("queued"));
  // Running is waited for separately from the end, so a run that jumped from queued straight to
  // its result would fail here.
  ASSERT_TRUE(until([&] { return import.run() && import.run()->status == "running"; }));
  ASSERT_TRUE(until([&] { return import.finished(); }));
  EXPECT_EQ(import.run()->status, QStringLiteral("partial"));
  // The counts have to add up: of 9 items, 1 fails and 3 are reused, which leaves the 5 that the
  // message calls added.
  EXPECT_EQ(import.run()->total, 9);
  EXPECT_EQ(import.run()->failed, 1);
  EXPECT_EQ(import.run()->reused, 3);
  EXPECT_EQ(import.run()->errors.size(), 1);
  EXPECT_EQ(reloads, 1);
  // Comparing the whole list also proves that the import showed exactly one message, with none for
  // the steps before it.
  EXPECT_EQ(toasts.shown, QStringList{"Zotero import finished with some issues: 5 added."});
  import.dispose();

  // An RDF export previews the same library.
  QTemporaryFile zip;
  ASSERT_TRUE(zip.open());
  // These four bytes are just the signature that opens a ZIP archive. There is no library inside,
  // so the preview cannot come from the file's contents.
  zip.write("PK\x03\x04");
  // The controller is given the file by name, so the bytes have to leave this object's buffer
  // first. The file stays open, and is removed when zip goes out of scope.
  zip.flush();
  ZoteroImportController again(api, toasts, clock, {}, QStringLiteral("demo-thesis"));
  test::await(again.previewFile(zip.fileName()));
  EXPECT_TRUE(again.preview());
  again.dispose();
}

TEST_F(DemoIntegrationsTest, SendsGoQueuedRunningCompletedWithHttpsLinks) {
  // Folder 303 is the same one the library is asked for further down, which is what makes the two
  // counts comparable.
  ZoteroSendController zotero(api, clock, QStringLiteral("demo-thesis"), folderSendScope(303, "Algorithms"));
  test::await(zotero.load());
  ASSERT_TRUE(zotero.connected());
  ASSERT_FALSE(zotero.collections().isEmpty());
  zotero.chooseCollection(QStringLiteral("ZTYPE"));
  test::await(zotero.send());
  ASSERT_TRUE(zotero.run()) << zotero.sendError().value_or("").toStdString();
  EXPECT_EQ(zotero.run()->status, QStringLiteral("queued"));
  // run() can be dereferenced without a check because it was asserted above; the Notion wait below
  // has no such assertion and tests it in the predicate.
  ASSERT_TRUE(until([&] { return zotero.run()->done(); }));
  EXPECT_EQ(zotero.run()->status, QStringLiteral("completed"));
  // The folder's papers as the library lists them, not a list of the send's own.
  httplib::Client library(service.origin());
  // The large page size keeps the listing on one page; a folder of more than 200 papers would make
  // this count too small.
  const auto listed = library.Get("/api/v1/papers?project_id=demo-thesis&folder_id=303&page_size=200");
  ASSERT_TRUE(listed);
  const std::size_t inFolder = nlohmann::json::parse(listed->body).at("papers").size();
  // Without this floor, an empty folder and an empty send would agree at 0 and the next comparison
  // would prove nothing.
  EXPECT_GT(inFolder, 3u);
  EXPECT_EQ(zotero.run()->total, qint64(inFolder));
  for (const SendRunItem& item : zotero.run()->items)
    EXPECT_TRUE(item.url.startsWith("https://")) << item.url.toStdString();
  zotero.dispose();

  NotionSendController notion(api, clock, QStringLiteral("demo-thesis"), pickedPapersScope({2001, 2002}));
  test::await(notion.load());
  ASSERT_TRUE(notion.canSend());
  EXPECT_FALSE(notion.destinationUnshared());
  notion.setIncludeNotes(true);
  test::await(notion.send());
  ASSERT_TRUE(until([&] { return notion.run() && notion.run()->done(); }));
  // One settled item for each of the two picked papers, 2001 and 2002.
  EXPECT_EQ(notion.run()->settledItems().size(), 2);
  notion.dispose();
}

}  // namespace
}  // namespace quorvel
