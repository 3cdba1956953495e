/*
 * Drives the capture controller against a scripted service and a real local store, with no user
 * interface. The fixture signs in, caches two projects and builds a controller that follows the
 * share service. Tests then start a capture by emitting a share or by awaiting begin or
 * beginManual, change the target, and save. Online saves are checked by the request the service
 * received, offline ones by the outbox.
 */
#include "features/capture/capture_controller.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The order of the bases matters: C++ constructs them as listed, and AppStack is handed the
// service, client and clock, which must already exist by then.
class CaptureControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  CaptureControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // The sign-in is stored first so that it is there when the application initializes.
    storeSignIn();
    test::await(app->initialize());
    // p1 has the later last_opened_at, 3 January against 2 January for p2, so it heads the library
    // and is the default target in the tests that name no project.
    put("project", "p1",
        {{"id", "p1"}, {"name", "Thesis"}, {"role", "owner"}, {"last_opened_at", "2026-01-03T10:00:00Z"}},
        "p1");
    put("project", "p2",
        {{"id", "p2"},
         {"name", "Side"},
         {"role", "editor"},
         {"permissions", {"library.add"}},
         {"last_opened_at", "2026-01-02T10:00:00Z"}},
        "p2");
    // Records put into the store reach the library through this call, so tests that add or remove
    // projects later must repeat it.
    test::await(app->loadCachedLibrary());
    // The import route is scripted for p1 alone; the test that saves into p2 does so offline.
    service.on("POST", api("/projects/p1/papers/import"), FixtureReply::json(200, R"({"papers":[]})"));
    controller = std::make_unique<CaptureController>(*app, share);
  }

  // Disposes while the application stack and the share service are still alive, since the
  // controller refers to both.
  void TearDown() override { controller->dispose(); }

  // Writes straight into the local store, as if a sync had cached the record. The last argument is
  // the project the record is filed under; a project is filed under its own id.
  void put(const QString& kind, const QString& id, Json json, const QString& project) {
    RecordOptions options;
    options.projectId = project;
    test::await(store->upsertRecord(kind, id, std::move(json), options));
  }
  // The file is closed when the local QFile goes out of scope, so its bytes can be read as soon as
  // the path is returned. Writing to a name used before truncates the old content, which lets a
  // test change a file after sharing it.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return path;
  }
  void offline() {
    goOffline();
    // Cutting the connection is not enough by itself: the application has to check again before
    // online() turns false.
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }

  QTemporaryDir files;
  std::unique_ptr<CaptureController> controller;
};

TEST_F(CaptureControllerTest, ASharedSentenceYieldsItsDoiAndSavesOnline) {
  // The signal gives the test no task to await, so it waits for the capture to appear. The
  // identifier is the bare DOI: the words before it, the doi: prefix and the full stop that ends
  // the sentence are all dropped.
  emit share.shared(PendingCapture{"Read this: doi:10.1000/xyz123.", std::nullopt});
  ASSERT_TRUE(test::waitUntil([&] { return controller->capture().has_value(); }));
  EXPECT_EQ(controller->identifier(), "10.1000/xyz123");
  EXPECT_EQ(controller->projectId(), QString("p1")) << "the most recently opened project";
  EXPECT_EQ(controller->project()->name(), "Thesis");
  EXPECT_TRUE(controller->canSave());

  test::await(controller->save());
  EXPECT_EQ(controller->status(), CaptureStatus::saved);
  const auto imports = service.requestsTo(api("/projects/p1/papers/import"));
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_NE(imports[0].body.find("10.1000/xyz123"), std::string::npos);
  // Lets the sync started by the save finish before the fixture is torn down.
  ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
}

TEST_F(CaptureControllerTest, SavingOfflineQueuesTheCapture) {
  offline();
  // Naming p2 overrides the default, which would be p1.
  test::await(controller->begin(PendingCapture{"arXiv:2101.00001", std::nullopt}, QString("p2")));
  controller->toggleFolder(4);
  test::await(controller->save());
  EXPECT_EQ(controller->status(), CaptureStatus::queuedOffline);
  const auto outbox = test::await(store->outbox());
  ASSERT_EQ(outbox.size(), 1);
  EXPECT_EQ(outbox[0].projectId, QString("p2"));
  // The application's view of pending writes must agree with the stored outbox, so both are
  // checked.
  EXPECT_EQ(app->offlineState().pendingWrites.size(), 1);
}

TEST_F(CaptureControllerTest, TextWithoutAReferenceWaitsForOneToBeTyped) {
  test::await(controller->begin(PendingCapture{"just some words", std::nullopt}));
  EXPECT_EQ(controller->identifier(), "");
  EXPECT_FALSE(controller->canSave());
  controller->setIdentifier("https://example.org/paper");
  EXPECT_TRUE(controller->canSave());
  // Typing a reference changes what is saved but not the title, which still shows the shared text.
  EXPECT_EQ(controller->sourceTitle(), "just some words");
}

TEST_F(CaptureControllerTest, AFileThatIsNoPdfIsRefusedUntilAReferenceIsTyped) {
  // A nine-byte file with the signature is refused here too: the queue would
  // refuse it later.
  for (const QByteArray& bytes : {QByteArray("%PDF"), QByteArray("%PDFx-1.4"), QByteArray("%PDF-1.4\n")}) {
    // The first sample is too short for the signature, the second has an x where the dash belongs,
    // and the third has the signature but is nine bytes long. The accepted sample in the next test
    // is fifteen bytes.
    test::await(controller->begin(PendingCapture{"", file("shared.pdf", bytes)}));
    EXPECT_EQ(controller->status(), CaptureStatus::rejectedNotPdf) << bytes.toStdString();
    EXPECT_FALSE(controller->canSave());
  }
  // A path with no file behind it is refused in the same way as a wrong file.
  test::await(controller->begin(PendingCapture{"", files.filePath("missing.pdf")}));
  EXPECT_EQ(controller->status(), CaptureStatus::rejectedNotPdf);

  // Text that holds no reference leaves the refusal standing. A recognised identifier replaces the
  // file, so hasFile turns false and the capture can be edited and saved again.
  controller->setIdentifier("not yet");
  EXPECT_EQ(controller->status(), CaptureStatus::rejectedNotPdf);
  controller->setIdentifier("2101.00001");
  EXPECT_EQ(controller->status(), CaptureStatus::editing);
  EXPECT_FALSE(controller->hasFile());
  EXPECT_TRUE(controller->canSave());
}

TEST_F(CaptureControllerTest, ASharedPdfNeedsNoIdentifier) {
  offline();
  test::await(controller->begin(PendingCapture{"", file("Paper One.pdf", "%PDF-1.4\n%%EOF\n")}));
  EXPECT_EQ(controller->status(), CaptureStatus::editing);
  EXPECT_EQ(controller->sourceTitle(), "Paper One.pdf");
  EXPECT_TRUE(controller->canSave());
  test::await(controller->save());
  EXPECT_EQ(controller->status(), CaptureStatus::queuedOffline);
}

TEST_F(CaptureControllerTest, ARefusedSaveKeepsTheCaptureAndCanBeRetried) {
  offline();
  test::await(controller->begin(PendingCapture{"", file("changed.pdf", "%PDF-1.4\n%%EOF\n")}));
  ASSERT_TRUE(controller->canSave());
  // The file changed after it was shared; the sync service's own check refuses it.
  file("changed.pdf", "no longer a PDF");
  // The check made by begin has already passed, so this failure comes from queueing. Nothing may
  // be left in the outbox, while the file and the project stay for another attempt.
  test::await(controller->save());
  EXPECT_EQ(controller->status(), CaptureStatus::failed);
  EXPECT_EQ(controller->message(), QString("The selected file is not a PDF."));
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
  EXPECT_TRUE(controller->hasFile());
  EXPECT_EQ(controller->projectId(), QString("p1"));
  controller->retry();
  EXPECT_EQ(controller->status(), CaptureStatus::editing);
  EXPECT_EQ(controller->message(), std::nullopt);
}

TEST_F(CaptureControllerTest, FoldersAreLabelledByTheirCachedAncestors) {
  // A chain of ten folders 1 (top) to 10, and one whose parent is not cached.
  for (int id = 1; id <= 10; ++id) {
    Json folder{{"id", id}, {"project_id", "p1"}, {"name", "F" + std::to_string(id)}};
    if (id > 1) folder["parent_id"] = id - 1;
    put("folder", QString::number(id), folder, "p1");
  }
  put("folder", "20", {{"id", 20}, {"project_id", "p1"}, {"name", "Orphan"}, {"parent_id", 99}}, "p1");
  test::await(controller->beginManual(QString("p1")));
  const QList<CaptureFolder> folders = controller->folders();
  ASSERT_EQ(folders.size(), 11);
  const auto find = [&](qint64 id) {
    // The result is dereferenced unchecked, so ask only for ids that the list contains.
    return std::find_if(folders.begin(), folders.end(), [id](const CaptureFolder& f) { return f.id == id; })
        ->label;
  };
  EXPECT_EQ(find(3), "F1 / F2 / F3");
  // Folder 10 has nine ancestors, F1 to F9. The limit of eight drops F1, the farthest, and the
  // label holds nine names counting the folder itself.
  EXPECT_EQ(find(10), "F2 / F3 / F4 / F5 / F6 / F7 / F8 / F9 / F10") << "the nearest eight ancestors";
  // Parent 99 is not cached, so the climb stops and the label starts at the folder itself.
  EXPECT_EQ(find(20), "Orphan");
  // Plain string order suffices for these names; the next test covers numbers and letter case.
  EXPECT_TRUE(
      std::is_sorted(folders.begin(), folders.end(),
                     [](const CaptureFolder& a, const CaptureFolder& b) { return a.label < b.label; }));

  // The second toggle of the same folder clears it, and the third selects it again so that the
  // change of project has something to drop.
  controller->toggleFolder(3);
  EXPECT_EQ(controller->folderId(), 3);
  controller->toggleFolder(3);
  EXPECT_EQ(controller->folderId(), std::nullopt);
  controller->toggleFolder(3);
  test::await(controller->selectProject("p2"));
  EXPECT_EQ(controller->folderId(), std::nullopt) << "another project drops the folder";
  EXPECT_TRUE(controller->folders().isEmpty());
}

TEST_F(CaptureControllerTest, FoldersAreListedAsAPersonReadsThem) {
  // Numbers by value, letters without regard to case, a folder just above
  // the folders inside it.
  const std::pair<int, const char*> made[] = {{1, "Week 10"}, {2, "week 2"},   {3, "Week 1"},
                                              {4, "archive"}, {5, "Draft 10"}, {6, "draft 9"},
                                              {7, "Zeta"},    {8, "11"},       {9, "2"}};
  for (const auto& [id, name] : made) {
    Json folder{{"id", id}, {"project_id", "p1"}, {"name", name}};
    // Both drafts go inside "week 2", so they must follow that folder directly and come before
    // "Week 10".
    if (id == 5 || id == 6) folder["parent_id"] = 2;
    put("folder", QString::number(id), folder, "p1");
  }
  test::await(controller->beginManual(QString("p1")));
  QStringList labels;
  for (const CaptureFolder& folder : controller->folders()) labels << folder.label;
  // By plain character order "11" would precede "2" and "Draft 10" would precede "draft 9"; by
  // value 2 comes before 11 and 9 before 10.
  EXPECT_EQ(labels, QStringList({"2", "11", "archive", "Week 1", "week 2", "week 2 / draft 9",
                                 "week 2 / Draft 10", "Week 10", "Zeta"}));
}

// A project where the user may only read, or one archived, is never a
// capture's target: not offered, not chosen first, not taken when picked.
TEST_F(CaptureControllerTest, OnlyProjectsThatTakePapersAreOffered) {
  // p0 and p9 were both opened after p1, so a controller that simply took the first project would
  // pick one of them.
  put("project", "p0",
      {{"id", "p0"},
       {"name", "Shared reading"},
       {"role", "viewer"},
       {"last_opened_at", "2026-01-05T10:00:00Z"}},
      "p0");
  put("project", "p9",
      {{"id", "p9"},
       {"name", "Old"},
       {"role", "owner"},
       {"is_archived", true},
       {"last_opened_at", "2026-01-04T10:00:00Z"}},
      "p9");
  test::await(app->loadCachedLibrary());
  ASSERT_EQ(app->library().projects().first().id(), "p0") << "the read-only project comes first";
  QStringList offered;
  for (const Project& project : controller->targetProjects()) offered << project.id();
  EXPECT_EQ(offered, QStringList({"p1", "p2"}));
  test::await(controller->begin(PendingCapture{"arXiv:2401.01234", std::nullopt}));
  EXPECT_EQ(controller->projectId(), std::optional<QString>("p1")) << "the first project that takes papers";
  // Picking a refused project changes nothing, and p1 stays selected.
  test::await(controller->selectProject("p0"));
  EXPECT_EQ(controller->projectId(), std::optional<QString>("p1"));
  test::await(controller->begin(PendingCapture{"arXiv:2401.01234", std::nullopt}, QStringLiteral("p0")));
  EXPECT_EQ(controller->projectId(), std::optional<QString>("p1")) << "the open project only reads";
  test::await(controller->selectProject("p2"));
  EXPECT_EQ(controller->projectId(), std::optional<QString>("p2"));
}

TEST_F(CaptureControllerTest, WithoutProjectsNothingCanBeSaved) {
  test::await(store->removeRecord("project", "p1"));
  test::await(store->removeRecord("project", "p2"));
  test::await(app->loadCachedLibrary());
  // A second controller, made once the library is empty, so no project chosen earlier can carry
  // over.
  CaptureController empty(*app, share);
  test::await(empty.begin(PendingCapture{"10.1000/xyz", std::nullopt}));
  EXPECT_EQ(empty.projectId(), std::nullopt);
  EXPECT_FALSE(empty.canSave());
  // No gate is in the way here; the missing project alone prevents saving.
  EXPECT_EQ(empty.gateError(), std::nullopt);
  empty.dispose();
}

TEST_F(CaptureControllerTest, DismissForgetsTheCaptureButKeepsTheProject) {
  test::await(controller->begin(PendingCapture{"10.1000/xyz", std::nullopt}, QString("p2")));
  controller->dismiss();
  EXPECT_EQ(controller->capture(), std::nullopt);
  EXPECT_EQ(controller->identifier(), "");
  EXPECT_EQ(controller->projectId(), QString("p2"));
  EXPECT_EQ(controller->sourceTitle(), "");
  test::await(controller->begin(PendingCapture{"10.1000/abc", std::nullopt}));
  EXPECT_EQ(controller->projectId(), QString("p2")) << "the chosen project is kept for the next capture";
}

}  // namespace
}  // namespace quorvel
