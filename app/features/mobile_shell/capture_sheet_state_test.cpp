/*
 * Runs the sheet's state against a real capture controller and application, with a faked service
 * and a local store filled by hand. Each test begins a capture on the controller, builds the sheet
 * on it and then compares texts and enabled states. The sheet adopts on construction, so the
 * capture has to be begun first. Later captures reach it only through follow().
 */
#include "features/mobile_shell/capture_sheet_state.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "features/capture/capture_controller.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Two projects, with "Thesis" opened last, and a folder nested in another are ready before each
// test.
class CaptureSheetStateTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest is the first base, so the service, client and clock exist by the time AppStack
  // receives them.
  CaptureSheetStateTest() : AppStack(service, client, clock) {}

  // The order matters: sign-in is stored before the application initializes, and the records are
  // written before the cached library is loaded from them.
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    put("project", "p1",
        {{"id", "p1"}, {"name", "Thesis"}, {"role", "owner"}, {"last_opened_at", "2026-01-03T10:00:00Z"}},
        "p1");
    put("project", "p2",
        {{"id", "p2"}, {"name", "Side"}, {"role", "owner"}, {"last_opened_at", "2026-01-02T10:00:00Z"}},
        "p2");
    put("folder", "1", {{"id", 1}, {"project_id", "p1"}, {"name", "Methods"}}, "p1");
    // The parent makes this folder's path label "Methods / Surveys", which tells the full label
    // from its last name.
    put("folder", "2", {{"id", 2}, {"project_id", "p1"}, {"name", "Surveys"}, {"parent_id", 1}}, "p1");
    test::await(app->loadCachedLibrary());
    // Only imports into p1 are answered here, the project the saving tests use.
    service.on("POST", api("/projects/p1/papers/import"), FixtureReply::json(200, R"({"papers":[]})"));
    captures = std::make_unique<CaptureController>(*app, share);
  }
  // A save may leave a sync running, so it is waited for before the controller is disposed.
  void TearDown() override {
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    captures->dispose();
  }

  void put(const QString& kind, const QString& id, Json json, const QString& project) {
    RecordOptions options;
    options.projectId = project;
    test::await(store->upsertRecord(kind, id, std::move(json), options));
  }
  // The file is closed as it goes out of scope, so its bytes are on disk before the caller uses
  // the path.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return path;
  }

  // Removes the written files when the test ends.
  QTemporaryDir files;
  std::unique_ptr<CaptureController> captures;
};

TEST_F(CaptureSheetStateTest, ACaptureStartedByHandWaitsForAReferenceInAFocusedField) {
  test::await(captures->beginManual(QStringLiteral("p1")));
  CaptureSheetState sheet(*captures, *app);
  EXPECT_EQ(sheet.mode(), CaptureCardMode::field);
  EXPECT_TRUE(sheet.autofocus());
  EXPECT_EQ(sheet.cardMeta(), QStringLiteral("PASTE A DOI, ARXIV ID OR LINK"));
  EXPECT_EQ(sheet.buttonLabel(), QStringLiteral("Add a DOI, arXiv ID or link"));
  EXPECT_FALSE(sheet.buttonEnabled());
  EXPECT_FALSE(sheet.saveEnabled());

  // The typed text passes through the controller and back: the card drops the "arXiv:" prefix, and
  // the button, with no folder chosen, names "All papers".
  sheet.identifierEdited(QStringLiteral("arXiv:2401.01234"));
  EXPECT_EQ(sheet.cardMeta(), QStringLiteral("ARXIV 2401.01234"));
  EXPECT_EQ(sheet.buttonLabel(), QStringLiteral("Save to All papers"));
  EXPECT_TRUE(sheet.buttonEnabled());
}

// Follows a shared link from adoption through the folder picker to the toast of a finished save.
TEST_F(CaptureSheetStateTest, ASharedReferenceIsShownReadOnlyAndSavesToTheChosenFolder) {
  test::await(
      captures->begin(PendingCapture{"https://doi.org/10.1000/xyz.9", std::nullopt}, QStringLiteral("p1")));
  CaptureSheetState sheet(*captures, *app);
  EXPECT_EQ(sheet.mode(), CaptureCardMode::reference);
  EXPECT_FALSE(sheet.autofocus());
  EXPECT_EQ(sheet.cardMeta(), QStringLiteral("DOI 10.1000/xyz.9"));
  EXPECT_EQ(sheet.projectValue(), QStringLiteral("Thesis"));

  sheet.openPick(CapturePick::folder);
  EXPECT_EQ(sheet.title(), QStringLiteral("Folder"));
  EXPECT_EQ(sheet.leadingLabel(), QStringLiteral("Back"));
  EXPECT_FALSE(sheet.saveShown());
  // The folder is changed on the controller while the picker is open. The sheet reads it from
  // there on each call, so no follow() is needed.
  captures->toggleFolder(2);
  sheet.closePick();
  EXPECT_EQ(sheet.folderValue(), QStringLiteral("Methods / Surveys"));
  // The button has only the folder's last name, while the toast below carries the whole path.
  EXPECT_EQ(sheet.buttonLabel(), QStringLiteral("Save to Surveys"));

  const std::optional<CaptureToast> toast = test::await(sheet.save());
  ASSERT_TRUE(toast);
  EXPECT_EQ(*toast,
            (CaptureToast{QStringLiteral("Importing 1 paper"),
                          QStringLiteral("Thesis · Methods / Surveys — summary in about a minute.")}));
}

TEST_F(CaptureSheetStateTest, ARefusedFileTurnsIntoAFieldThatKeepsWhatIsTyped) {
  // The content has no PDF header either, so neither name nor bytes speak for a PDF.
  const QString notPdf = file(QStringLiteral("notes.txt"), QByteArray("plain text, not a PDF file"));
  test::await(captures->begin(PendingCapture{QString(), notPdf}, QStringLiteral("p1")));
  ASSERT_EQ(captures->status(), CaptureStatus::rejectedNotPdf);
  CaptureSheetState sheet(*captures, *app);
  EXPECT_EQ(sheet.mode(), CaptureCardMode::field);
  EXPECT_EQ(
      sheet.rejectedNote(),
      QStringLiteral("notes.txt isn’t a PDF file, so it wasn’t queued. Paste its DOI or link instead."));
  EXPECT_EQ(sheet.buttonLabel(), QStringLiteral("Add a DOI, arXiv ID or link"));

  // Typing a reference replaces the refused capture by a text one; the sheet
  // keeps the field the user types in.
  const quint64 before = captures->captureSerial();
  sheet.identifierEdited(QStringLiteral("10.1000/abc"));
  EXPECT_NE(captures->captureSerial(), before);
  // The serial has changed, but identifierEdited() already remembered it. Adopting here instead
  // would reset the sheet in the middle of typing.
  EXPECT_FALSE(sheet.follow());
  EXPECT_EQ(sheet.fieldText(), QStringLiteral("10.1000/abc"));
  EXPECT_EQ(captures->status(), CaptureStatus::editing);
  EXPECT_EQ(sheet.rejectedNote(), std::nullopt);
}

// Covers both answers of follow(): false leaves the picker open, true means it was closed and the
// card rebuilt.
TEST_F(CaptureSheetStateTest, ASecondCaptureReplacesTheShownOneAndClosesThePicker) {
  test::await(captures->begin(PendingCapture{"arXiv:2401.00001", std::nullopt}, QStringLiteral("p1")));
  CaptureSheetState sheet(*captures, *app);
  sheet.openPick(CapturePick::project);
  // The serial is still the one adopted at construction.
  EXPECT_FALSE(sheet.follow()) << "nothing new yet";
  EXPECT_TRUE(sheet.pick());

  // 9 bytes of header and 2000 of filling make 2009, which rounds up to the "2 KB" expected below.
  const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(2000, 'x');
  test::await(captures->begin(PendingCapture{QString(), file(QStringLiteral("paper.pdf"), pdf)}));
  EXPECT_TRUE(sheet.follow());
  EXPECT_EQ(sheet.pick(), std::nullopt);
  EXPECT_EQ(sheet.mode(), CaptureCardMode::file);
  EXPECT_EQ(sheet.cardTitle(), QStringLiteral("paper.pdf"));
  EXPECT_EQ(sheet.cardMeta(), QStringLiteral("PDF · 2 KB"));

  // The same text shared again is still a new capture.
  test::await(captures->begin(PendingCapture{"arXiv:2401.00001", std::nullopt}, QStringLiteral("p1")));
  // follow() compares serials and not texts, so the repeated reference is adopted and the card
  // leaves the file mode.
  EXPECT_TRUE(sheet.follow());
  EXPECT_EQ(sheet.mode(), CaptureCardMode::reference);
}

TEST_F(CaptureSheetStateTest, AnUnreadableSizeSaysPdf) {
  const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(200, 'x');
  test::await(captures->begin(PendingCapture{QString(), file(QStringLiteral("a.pdf"), pdf)}));
  // The file exists and has a size, so only the injected reader's empty answer can bring the plain
  // "PDF".
  CaptureSheetState sheet(*captures, *app, [](const QString&) { return std::optional<qint64>(); });
  EXPECT_EQ(sheet.cardMeta(), QStringLiteral("PDF"));
}

TEST_F(CaptureSheetStateTest, AnOfflineSaveWaitsForTheConnection) {
  goOffline();
  // The application learns of the lost connection through this check, and the button's label
  // depends on it.
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  test::await(captures->begin(PendingCapture{"arXiv:2401.00002", std::nullopt}, QStringLiteral("p1")));
  CaptureSheetState sheet(*captures, *app);
  EXPECT_EQ(sheet.buttonLabel(), QStringLiteral("Save for later"));
  // Queuing counts as success and gives a toast, unlike a failed save. No folder was chosen, so
  // its message ends with the project's name.
  const std::optional<CaptureToast> toast = test::await(sheet.save());
  ASSERT_TRUE(toast);
  EXPECT_EQ(*toast,
            (CaptureToast{QStringLiteral("Saved for later"), QStringLiteral("Waiting to sync · Thesis")}));
  EXPECT_EQ(captures->status(), CaptureStatus::queuedOffline);
  // A second press once saved does nothing.
  EXPECT_EQ(test::await(sheet.save()), std::nullopt);
}

TEST_F(CaptureSheetStateTest, WithoutProjectsTheProjectRowIsOffAndTheButtonAsksForOne) {
  // A fresh account: no project cached.
  test::await(store->removeRecord(QStringLiteral("project"), QStringLiteral("p1")));
  test::await(store->removeRecord(QStringLiteral("project"), QStringLiteral("p2")));
  // The library in memory still lists both projects until it is loaded again from the store.
  test::await(app->loadCachedLibrary());
  ASSERT_TRUE(app->library().projects().isEmpty());
  // Begun without a project, the capture lacks a reference as well. The button asks for the
  // project first.
  test::await(captures->beginManual(std::nullopt));
  CaptureSheetState sheet(*captures, *app);
  EXPECT_FALSE(sheet.projectChoiceEnabled());
  EXPECT_FALSE(sheet.folderChoiceEnabled());
  EXPECT_EQ(sheet.projectValue(), QStringLiteral("Choose a project"));
  EXPECT_EQ(sheet.buttonLabel(), QStringLiteral("Choose a project"));
}

}  // namespace
}  // namespace quorvel
