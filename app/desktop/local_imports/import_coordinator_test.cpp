/*
 * Exercises the desktop import coordinator against a scripted HTTP service, a temporary folder and
 * a clipboard string the tests set. Online tests look at the requests the service received,
 * offline ones at the rows waiting in the outbox, and failures are read from the toasts. Drops
 * take two steps: an offer collects the files and leaves a pending drop, and a confirmation queues
 * them. Projects have to be stored before the cached library is loaded, or the app does not know
 * their permissions and settings.
 */
#include "desktop/local_imports/import_coordinator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/store/local_store.h"
#include "desktop/coordinators/coordinators_test_fixture.h"
#include "models/library_place.h"
#include "models/queued_write.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class ImportCoordinatorTest : public test::CoordinatorTest {
 protected:
  // The clipboard callback reads the member at each call, so a test can change the text after the
  // coordinator is built. The route starts at the library of p1 with no folder open.
  void SetUp() override {
    signIn();
    putProject("p1", {"library.add"});
    putProject("p2", {"library.add"});
    test::await(app->loadCachedLibrary());
    imports = std::make_unique<ImportCoordinator>(*locator, [this] { return clipboard; });
    navigator.reset(WorkspaceRoute::library(QStringLiteral("p1")));
  }

  void putProject(const std::string& id, const std::vector<std::string>& permissions,
                  Json settings = Json()) {
    Json project{{"id", id}, {"name", "Project " + id}, {"permissions", permissions}};
    // Left out entirely when not given, so p1 and p2 have no settings and the defaults apply to
    // them.
    if (!settings.is_null()) project["settings"] = settings;
    RecordOptions options;
    options.projectId = QString::fromStdString(id);
    test::await(store->upsertRecord(QStringLiteral("project"), QString::fromStdString(id), project, options));
  }
  // Cutting the connection is not enough: the app learns of it through the recheck, and the
  // assertion makes sure it did.
  void offline() {
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }
  // The default bytes are just a signature and an end marker, which is enough for the imports
  // tested here. Missing parent folders are made, so a name may hold a path such as
  // "Thesis/Ch1/b.pdf".
  QString pdf(const QString& name, const QByteArray& bytes = "%PDF-1.7\n%%EOF\n") {
    const QString path = QDir(files.path()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return path;
  }
  QList<QueuedWrite> outbox() { return test::await(store->outbox()); }

  QTemporaryDir files;
  QString clipboard;
  std::unique_ptr<ImportCoordinator> imports;
};

// Zero papers give an empty text, so there is nothing to announce. One takes the singular, and the
// connection decides between uploading now and queueing.
TEST_F(ImportCoordinatorTest, AnnouncementsCountPapersAndSayWhenTheyUpload) {
  EXPECT_EQ(ImportCoordinator::announcement(0, true), QString());
  EXPECT_EQ(ImportCoordinator::announcement(1, true),
            QStringLiteral("Adding 1 paper · processing starts once each upload finishes"));
  EXPECT_EQ(ImportCoordinator::announcement(3, false),
            QStringLiteral("Queued 3 papers · they upload when you’re back online"));
}

TEST_F(ImportCoordinatorTest, EveryRoadFilesIntoTheFolderOnScreen) {
  service.on("POST", api("/projects/p1/papers/upload"), FixtureReply::json(201, R"({"id":78})"));
  service.on("POST", api("/projects/p1/papers/import"), FixtureReply::json(201, R"({"id":79})"));
  clipboard = QStringLiteral("doi:10.1000/xyz123");
  // An earlier press of the library's own button named another folder.
  imports->setTarget(QStringLiteral("p1"), 9, QStringLiteral("Old"));
  // Without a folder the place stands for all papers of the project.
  const auto inFolder = [](std::optional<qint64> folder) {
    LibraryPlace place;
    place.folderId = folder;
    return WorkspaceRoute::library(QStringLiteral("p1"), place);
  };
  WorkspaceRoute ask = WorkspaceRoute::library(QStringLiteral("p1"));
  ask.mode = WorkspaceMode::ask;
  // Called through the interface the rest of the desktop uses, so the coordinator's overrides are
  // tested. They must take the folder from the route and not the 9 set above.
  ImportActions& actions = *imports;
  struct Case {
    const char* road;
    DesktopRoute route;
    std::function<void()> start;
    const char* path;  // where the service is asked
    std::optional<qint64> folder;
  };
  const std::vector<Case> cases = {
      {"Ctrl+O or File > Add paper in a folder", inFolder(3),
       [&] {
         platform.pickAnswers << QStringList{pdf("a.pdf")};
         test::await(actions.pickAndImport());
       },
       "/projects/p1/papers/upload", 3},
      {"a pasted DOI after switching folders", inFolder(5),
       [&] { EXPECT_TRUE(test::await(actions.importFromClipboard())); }, "/projects/p1/papers/import", 5},
      {"Ctrl+O in all papers", WorkspaceRoute::library(QStringLiteral("p1")),
       [&] {
         platform.pickAnswers << QStringList{pdf("b.pdf")};
         test::await(actions.pickAndImport());
       },
       "/projects/p1/papers/upload", std::nullopt},
      {"a paste outside the library", ask, [&] { EXPECT_TRUE(test::await(actions.importFromClipboard())); },
       "/projects/p1/papers/import", std::nullopt},
      {"the menu of a folder that is not the open one", inFolder(5),
       [&] {
         platform.pickAnswers << QStringList{pdf("c.pdf")};
         // An explicit folder wins over the open one: 7 is sent although 5 is on screen.
         test::await(imports->pickAndImportInto(7));
       },
       "/projects/p1/papers/upload", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    navigator.go(c.route);
    // Several cases share a path and the service keeps earlier requests, so only the growth by one
    // belongs to this case.
    const std::size_t before = service.requestsTo(api(c.path)).size();
    c.start();
    const auto sent = service.requestsTo(api(c.path));
    ASSERT_EQ(sent.size(), before + 1);
    std::optional<qint64> folder;
    // An upload is a multipart form with the folder in a part of its own, while a reference import
    // is JSON with a list of folders. Both are read into one value, which stays empty when no
    // folder was sent.
    for (const auto& part : sent.back().parts) {
      if (part.name == "folder_ids") folder = std::stoll(part.content);
    }
    if (!sent.back().body.empty()) {
      const Json body = Json::parse(sent.back().body);
      if (body.contains("folder_ids")) folder = body["folder_ids"][0].get<qint64>();
    }
    EXPECT_EQ(folder, c.folder);
  }
}

// The returned count covers only the files that were queued, and the bad file comes first to show
// that its failure does not end the run. It is refused for its content, since its name ends in
// .pdf.
TEST_F(ImportCoordinatorTest, OneFilesFailureIsReportedAndTheOthersStillQueue) {
  offline();
  const int count = test::await(imports->importFiles({pdf("bad.pdf", "<html></html>"), pdf("good.pdf")}, {}));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(toastTexts().contains(QStringLiteral("bad.pdf: The selected file is not a PDF.")));
  EXPECT_EQ(outbox().size(), 1);
}

TEST_F(ImportCoordinatorTest, ADroppedMultiGigabyteFileIsRefusedBeforeItIsRead) {
  offline();
  // Sparse, so it takes no room: a disk image that only calls itself a PDF.
  const QString huge = pdf("disk.pdf", "%PDF-1.7\n");
  // 3221225472 bytes, more than a 32-bit int holds, hence the LL on the first factor.
  ASSERT_TRUE(QFile::resize(huge, 3LL * 1024 * 1024 * 1024));
  test::await(
      imports->offerDrop({huge, pdf("small.pdf")}, QStringLiteral("p1"), QStringLiteral("Project p1")));
  // The oversized file does not stop the offer. It is refused at the confirmation, by its size and
  // with a message of its own.
  ASSERT_TRUE(imports->pendingDrop().has_value());
  test::await(imports->confirmDrop());
  EXPECT_TRUE(toastTexts().contains(QStringLiteral("disk.pdf: The PDF is larger than 256 MB.")))
      << toastTexts().join('\n').toStdString();
  const auto rows = outbox();
  ASSERT_EQ(rows.size(), 1) << "the small one still goes";
}

TEST_F(ImportCoordinatorTest, ConcurrentInboxLookupsOfOneProjectShareOneRequest) {
  FixtureReply tree = FixtureReply::json(200, R"([{"id":3,"name":"Reading"},{"id":8,"name":" INBOX "}])");
  // Keeps the first request open while the second lookup starts. With an instant reply the second
  // could be served from the remembered id and the test would not show the sharing.
  tree.delay = std::chrono::milliseconds(200);
  service.on("GET", api("/projects/p1/folders/tree"), tree);
  auto first = imports->inboxFolderId(QStringLiteral("p1"));
  auto second = imports->inboxFolderId(QStringLiteral("p1"));
  // Folder 8 is found although it is called " INBOX ", so the name is compared without regard to
  // case or surrounding blanks.
  EXPECT_EQ(test::await(std::move(first)), 8);
  EXPECT_EQ(test::await(std::move(second)), 8);
  EXPECT_EQ(service.requestsTo(api("/projects/p1/folders/tree")).size(), 1u);
  EXPECT_EQ(imports->rememberedInbox(QStringLiteral("p1")), 8);

  // Without one it is made; a failure remembers nothing.
  service.on("GET", api("/projects/p2/folders/tree"), FixtureReply::json(200, "[]"));
  service.on("POST", api("/projects/p2/folders"), FixtureReply::json(500, "{}"));
  // The empty tree leads to a request to create the folder, which fails. If that result were
  // remembered, the lookup below could not go on to find 12.
  EXPECT_EQ(test::await(imports->inboxFolderId(QStringLiteral("p2"))), std::nullopt);
  EXPECT_FALSE(imports->rememberedInbox(QStringLiteral("p2")).has_value());
  service.on("POST", api("/projects/p2/folders"), FixtureReply::json(200, R"({"id":12,"name":"Inbox"})"));
  EXPECT_EQ(test::await(imports->inboxFolderId(QStringLiteral("p2"))), 12);
  // Clears the ids of all projects at once, shown here by p1, whose id was known.
  imports->forgetInboxes();
  EXPECT_FALSE(imports->rememberedInbox(QStringLiteral("p1")).has_value());
}

// Folders cannot be created without a connection, so the tree under Scans is flattened: loose.pdf,
// a.pdf and b.pdf become three rows that carry no folder id, only the wish to go into the Inbox.
TEST_F(ImportCoordinatorTest, AnOfflineDropStillReachesTheInbox) {
  offline();
  QDir(files.path()).mkpath(QStringLiteral("Scans/2023"));
  pdf("Scans/a.pdf");
  pdf("Scans/2023/b.pdf");
  test::await(imports->offerDrop({pdf("loose.pdf"), QDir(files.path()).filePath(QStringLiteral("Scans"))},
                                 QStringLiteral("p1"), QStringLiteral("Project p1")));
  ASSERT_TRUE(imports->pendingDrop().has_value());
  // The count includes files in nested folders, so it is known before the user confirms.
  EXPECT_EQ(imports->pendingDrop()->fileCount(), 3);
  test::await(imports->confirmDrop());
  EXPECT_FALSE(imports->pendingDrop().has_value());
  const auto rows = outbox();
  ASSERT_EQ(rows.size(), 3) << "queued flat, no folders made offline";
  for (const QueuedWrite& row : rows) {
    EXPECT_FALSE(row.payload.contains("folder_id"));
    EXPECT_EQ(row.payload.value("into_inbox", Json()), Json(true)) << "the sync files it into the Inbox";
  }
}

// The text file is refused for its type, and the only PDF lies in a hidden folder, which the walk
// skips. With nothing left there is no pending drop to confirm, only the message.
TEST_F(ImportCoordinatorTest, ADropOfNothingImportableShowsWhyAndNoOverlay) {
  QDir(files.path()).mkpath(QStringLiteral("Empty/.hidden"));
  pdf("Empty/.hidden/x.pdf");
  test::await(
      imports->offerDrop({pdf("notes.txt", "text"), QDir(files.path()).filePath(QStringLiteral("Empty"))},
                         QStringLiteral("p1"), QStringLiteral("Project p1")));
  EXPECT_FALSE(imports->pendingDrop().has_value());
  EXPECT_EQ(toastTexts().last(), QStringLiteral("Only PDFs can be imported by dropping them here."));
}

TEST_F(ImportCoordinatorTest, TheCostOfAPaperComesFromTheCatalogueAndTheProjectsSettings) {
  // An unknown price must stay apart from a price of zero, which p3 has below.
  EXPECT_EQ(imports->costPerPaper(QStringLiteral("p1")), std::nullopt) << "no catalogue, no figure";
  service.on("GET", api("/billing/credit-catalogue"),
             FixtureReply::json(200, R"({"actions":{"paper.extract_text":2,"paper.references":3,
               "paper.summarize":5,"paper.summarize_brief":1,"paper.summarize_deep":9,"paper.index":4}})"));
  // Added after the first load, so the cached library is loaded again for the app to see their
  // settings.
  putProject("p3", {"library.add"}, Json{{"autoProcess", false}});
  putProject("p4", {"library.add"}, Json{{"summaryDepth", "brief"}});
  test::await(app->loadCachedLibrary());
  test::await(imports->loadCatalogue());
  ASSERT_TRUE(imports->catalogue().has_value());
  // Text 2, references 3, the standard summary 5 and the index 4 make 14.
  EXPECT_EQ(imports->costPerPaper(QStringLiteral("p1")), 2 + 3 + 5 + 4);
  EXPECT_EQ(imports->costPerPaper(QStringLiteral("p3")), 0) << "automatic processing off";
  // The brief summary costs 1 in place of 5 and the references drop out, which makes 7.
  EXPECT_EQ(imports->costPerPaper(QStringLiteral("p4")), 2 + 1 + 4) << "brief: no references";
  // A project the app does not know is priced with the default settings, also 14.
  EXPECT_EQ(imports->costPerPaper(QStringLiteral("unknown")), 2 + 3 + 5 + 4);
}

// The blanks around the reference are ignored. Text without a reference returns false and queues
// nothing, so the single row comes from the first call.
TEST_F(ImportCoordinatorTest, AClipboardReferenceIsImportedIntoTheOpenProject) {
  offline();
  clipboard = QStringLiteral("  doi:10.1000/xyz123  ");
  EXPECT_TRUE(test::await(imports->importFromClipboard()));
  clipboard = QStringLiteral("just words");
  EXPECT_FALSE(test::await(imports->importFromClipboard()));
  const auto rows = outbox();
  ASSERT_EQ(rows.size(), 1);
  const QString input = QString::fromStdString(rows[0].payload["input"].get<std::string>());
  EXPECT_TRUE(input.contains(QStringLiteral("10.1000/xyz123"))) << input.toStdString();
  // Still the toast of the first import, so the refused text raised none of its own.
  EXPECT_EQ(toastTexts().last(), QStringLiteral("Importing ") + input);
}

// Three levels of folders show that a sub-folder is made only after its parent, because the
// request for Figures has to name the id the service gave Ch1.
TEST_F(ImportCoordinatorTest, AFolderBecomesAProjectWithItsSubFoldersAsFolders) {
  QDir(files.path()).mkpath(QStringLiteral("Thesis/Ch1/Figures"));
  pdf("Thesis/a.pdf", "%PDF-1.7\n%a\n%%EOF\n");
  pdf("Thesis/Ch1/b.pdf", "%PDF-1.7\n%b\n%%EOF\n");
  pdf("Thesis/Ch1/Figures/c.pdf", "%PDF-1.7\n%c\n%%EOF\n");
  service.on("POST", api("/projects"), FixtureReply::json(201, R"({"id":"p9","name":"Thesis"})"));
  // Replies are handed out in order of arrival, so the first folder created gets 21 and the second
  // 22.
  service.onSequence("POST", api("/projects/p9/folders"),
                     {FixtureReply::json(201, R"({"id":21,"name":"Ch1"})"),
                      FixtureReply::json(201, R"({"id":22,"name":"Figures"})")});

  const auto created =
      test::await(imports->createProjectFromFolder(QDir(files.path()).filePath(QStringLiteral("Thesis"))));
  EXPECT_EQ(created, QStringLiteral("p9"));

  const auto project = service.requestsTo(api("/projects"));
  ASSERT_EQ(project.size(), 1u);
  EXPECT_EQ(Json::parse(project[0].body).value("name", ""), "Thesis");
  const auto folders = service.requestsTo(api("/projects/p9/folders"));
  ASSERT_EQ(folders.size(), 2u);
  const Json top = Json::parse(folders[0].body);
  const Json nested = Json::parse(folders[1].body);
  EXPECT_EQ(top.value("name", ""), "Ch1");
  // A top-level folder may leave the parent out or send null. Both mean that it has none.
  EXPECT_TRUE(!top.contains("parent_id") || top["parent_id"].is_null()) << top.dump();
  EXPECT_EQ(nested.value("name", ""), "Figures");
  EXPECT_EQ(nested.value("parent_id", Json()), Json(21));

  // Every PDF is queued into the folder of its own sub-folder, the folder's
  // own files into no folder; the sub-folders go in order, parents first.
  std::vector<Json> filedInto;
  for (const QueuedWrite& row : outbox()) {
    // A file without a folder has no such key and is recorded as null, so a.pdf gives null, b.pdf
    // 21 and c.pdf 22.
    if (row.projectId == u"p9") filedInto.push_back(row.payload.value("folder_id", Json()));
  }
  EXPECT_EQ(filedInto, (std::vector<Json>{Json(), Json(21), Json(22)}));
}

// Each case must return no project, leave the outbox empty and explain itself in the last toast.
// Only the refused case gets as far as asking the service.
TEST_F(ImportCoordinatorTest, AFolderThatCannotBecomeAProjectSaysWhyAndMakesNothing) {
  QDir(files.path()).mkpath(QStringLiteral("Empty"));
  pdf("Empty/readme.txt", "text");
  QDir(files.path()).mkpath(QStringLiteral("Thesis"));
  pdf("Thesis/a.pdf");
  const QString notAFolder = pdf("single.pdf");
  struct Case {
    const char* name;
    QString path;
    bool offline;
    int serviceStatus;
    QString toast;  // the whole toast, or its start when it ends in ": "
  };
  const QString root = files.path() + QStringLiteral("/");
  const std::vector<Case> cases = {
      {"no PDFs", root + QStringLiteral("Empty"), false, 201, QStringLiteral("“Empty” has no PDFs in it.")},
      {"refused", root + QStringLiteral("Thesis"), false, 500, QStringLiteral("Could not create “Thesis”: ")},
      {"a file", notAFolder, false, 201, QStringLiteral("Could not create “single.pdf”: ")},
      // Last: the fixture does not come back online.
      {"offline", root + QStringLiteral("Thesis"), true, 201,
       QStringLiteral("Creating a project needs a connection.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.offline) offline();
    // Set again for each case, so the 500 of the refused one does not carry over to the next.
    service.on("POST", api("/projects"),
               FixtureReply::json(c.serviceStatus, R"({"id":"p9","name":"Thesis"})"));
    const std::size_t before = service.requestsTo(api("/projects")).size();
    EXPECT_EQ(test::await(imports->createProjectFromFolder(c.path)), std::nullopt);
    ASSERT_FALSE(toastTexts().isEmpty());
    // What follows the colon is the reason for the failure, so only the fixed start is compared.
    if (c.toast.endsWith(QStringLiteral(": "))) {
      EXPECT_TRUE(toastTexts().last().startsWith(c.toast)) << toastTexts().last().toStdString();
    } else {
      EXPECT_EQ(toastTexts().last(), c.toast);
    }
    // An empty folder, a plain file and a missing connection are all noticed before a request is
    // sent. The count is taken as a difference because requests of earlier cases remain listed.
    const std::size_t expected = c.serviceStatus == 500 ? 1 : 0;
    EXPECT_EQ(service.requestsTo(api("/projects")).size() - before, expected);
    EXPECT_TRUE(outbox().isEmpty());
  }
}

}  // namespace
}  // namespace quorvel
