/*
 * Runs imports against a stubbed service and checks which request leaves and which toast appears.
 * The fixture signs in, stores one project the user may add papers to, and gives the controller a
 * host whose callbacks read the fixture's own fields. A test sets openProject, openFolder or
 * clipboard, awaits an import and reads the folder back from the last request.
 */
#include "features/capture/import_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The import controller as a form without a file picker (the phone's)
// drives it: the project and folder on screen and the clipboard come from
// its host alone.
class ImportControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  // The objects passed on must exist before AppStack is built, so ServiceTest has to stay first
  // among the bases.
  ImportControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    RecordOptions options;
    options.projectId = QStringLiteral("p1");
    test::await(store->upsertRecord(
        QStringLiteral("project"), QStringLiteral("p1"),
        Json{{"id", "p1"}, {"name", "Thesis"}, {"role", "editor"}, {"permissions", {"library.add"}}},
        options));
    test::await(app->loadCachedLibrary());
    service.on("POST", api("/projects/p1/papers/import"), FixtureReply::json(201, R"({"id":79})"));
    ImportController::Host host;
    host.openProjectId = [this] { return openProject; };
    host.openFolder = [this](const QString& projectId) {
      // Asking for the folder of any project but p1 gives none, whatever openFolder holds.
      return projectId == QStringLiteral("p1") ? openFolder : std::nullopt;
    };
    host.clipboardText = [this] { return clipboard; };
    imports = std::make_unique<ImportController>(quorvelApi, *app, toasts, std::move(host));
  }
  void TearDown() override {
    // The controller holds references to the app and the toasts, so it goes before either of them
    // is torn down.
    imports.reset();
    toasts.dispose();
  }

  // Gives none both when no request went out and when the last one names no folder, so a test that
  // expects none must also check that something was sent.
  std::optional<qint64> sentFolder() const {
    const auto sent = service.requestsTo(api("/projects/p1/papers/import"));
    if (sent.empty()) return std::nullopt;
    const Json body = Json::parse(sent.back().body);
    if (!body.contains("folder_ids")) return std::nullopt;
    return body["folder_ids"][0].get<qint64>();
  }

  QuorvelApi quorvelApi{client};
  ToastController toasts{clock, std::chrono::milliseconds(4200)};
  std::optional<QString> openProject = QStringLiteral("p1");
  std::optional<qint64> openFolder = 5;
  QString clipboard = QStringLiteral("doi:10.1000/xyz123");
  std::unique_ptr<ImportController> imports;
};

TEST_F(ImportControllerTest, APastedReferenceFilesIntoTheFolderTheHostShows) {
  ASSERT_TRUE(test::await(imports->importFromClipboard()));
  ASSERT_EQ(service.requestsTo(api("/projects/p1/papers/import")).size(), 1u);
  EXPECT_EQ(sentFolder(), 5);
  // Pasting the same text twice shows that the folder is asked for at each import. Had no second
  // request gone out, the last one would still carry folder 5.
  openFolder = std::nullopt;
  ASSERT_TRUE(test::await(imports->importFromClipboard()));
  EXPECT_EQ(sentFolder(), std::nullopt) << "all papers";
}

TEST_F(ImportControllerTest, WithoutAProjectOnScreenOrAPickerNothingIsImported) {
  test::await(imports->pickAndImport());
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/papers/upload")).empty()) << "no picker, no files";
  openProject = std::nullopt;
  EXPECT_FALSE(test::await(imports->importFromClipboard()));
  test::await(imports->pickAndImport());
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/papers/import")).empty());
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().last().message, QStringLiteral("Open a project first, then import into it."));
}

TEST_F(ImportControllerTest, OnlyAnOpenProjectWithTheRightToAddTakesPdfs) {
  EXPECT_TRUE(canImportPdfsInto(*app, QStringLiteral("p1")));
  EXPECT_FALSE(canImportPdfsInto(*app, QStringLiteral("p2"))) << "not in the library";
}

}  // namespace
}  // namespace quorvel
