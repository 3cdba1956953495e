/*
 * Drives the folder watch end to end against a fake clock, a fake directory watch and a real
 * temporary folder, and judges it by the rows left in the offline outbox, the toasts and the
 * records of imported files. A test normally writes files, starts the watch or reports a path by
 * hand, then calls settle() to pass the two-second delay and wait for the imports to end. Files
 * written before the start go through the first scan, later ones need reported(). A file that
 * changes while it settles needs a further settle().
 */
#include "desktop/local_imports/folder_watch_service.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/store/local_store.h"
#include "desktop/coordinators/coordinators_test_fixture.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/native/directory_watch.h"
#include "models/queued_write.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A one-page PDF with a correct cross-reference table.
QByteArray onePagePdf() {
  // The header is 9 bytes long, so the three objects start at 9, 52 and 101 and the
  // cross-reference table at 164.
  QByteArray out = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  const QList<QByteArray> objects{
      "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n",
      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n",
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n",
  };
  for (const QByteArray& object : objects) {
    // Taken before the append, so it is the position of the object's first byte.
    offsets << out.size();
    out += object;
  }
  const qsizetype xref = out.size();
  out += "xref\n0 4\n0000000000 65535 f \n";
  // A cross-reference entry has a fixed width of 20 bytes: offset 52 becomes "0000000052 00000 n "
  // and a newline. Readers may seek by entry number, so the padding and the blank before the
  // newline matter.
  for (const qsizetype offset : offsets)
    out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer<</Size 4/Root 1 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

// Trailing blanks, form feeds and NUL bytes are skipped before the marker is looked for, while any
// other trailing byte, like the x, refuses the file. The last two cases are shorter than the
// marker or blank throughout, so the search must also cope with running out of bytes.
TEST(PdfCompletionMarker, SkipsTrailingBlanksAndNeedsTheMarker) {
  struct Case {
    QByteArray bytes;
    bool complete;
  };
  const QList<Case> cases{
      {"%PDF-1.4 ... %%EOF", true},
      {QByteArray("%PDF %%EOF \n\r\t\f") + QByteArray(3, '\0'), true},
      {"%PDF-1.4 ... %%EO", false},
      {"%PDF-1.4 ... %%EOF x", false},
      {"%EOF", false},
      {"  \n", false},
  };
  for (const Case& each : cases)
    EXPECT_EQ(hasPdfCompletionMarker(each.bytes), each.complete) << each.bytes.toStdString();
}

class FolderWatchTest : public test::CoordinatorTest {
 protected:
  // Projects are stored before the cached library is loaded, so the app knows their permissions.
  // Going offline keeps each import in the outbox, where it can be counted. The coordinator is
  // registered with the locator because the watch is built from the locator alone, and the
  // preferences are set before the watch starts.
  void SetUp() override {
    signIn();
    putProject("p1", {"library.add"});
    // Read-only, for the test of a project that takes no papers.
    putProject("p9", {"library.read"});
    test::await(app->loadCachedLibrary());
    goOffline();
    test::await(app->recheckOnline());
    imports = std::make_shared<ImportCoordinator>(*locator);
    locator->registerAs<ImportCoordinator>(imports);
    folder = QDir(root.path()).filePath(QStringLiteral("Watched"));
    QDir().mkpath(folder);
    preferences->watchFolder = true;
    preferences->watchPath = folder;
    preferences->watchProject = QStringLiteral("p1");
  }
  void TearDown() override {
    if (watch) watch->dispose();
  }

  void putProject(const std::string& id, const std::vector<std::string>& permissions) {
    Json project{{"id", id}, {"name", "Project " + id}, {"permissions", permissions}};
    RecordOptions options;
    options.projectId = QString::fromStdString(id);
    test::await(store->upsertRecord(QStringLiteral("project"), QString::fromStdString(id), project, options));
  }
  // With no callback the service's own check opens the PDF. Tests about other rules pass one that
  // answers true, so that the PDF engine has no say in their result.
  void startWatching(FolderWatchService::Readable readable = {}) {
    watch = std::make_unique<FolderWatchService>(*locator, std::move(readable));
    test::await(watch->start());
  }
  QString write(const QString& name, const QByteArray& bytes, bool append = false) {
    const QString path = QDir(folder).filePath(name);
    // Closed on return, so the bytes are on disk before the path is reported or a reading is
    // taken.
    QFile out(path);
    out.open(append ? QIODevice::Append : QIODevice::WriteOnly);
    out.write(bytes);
    return path;
  }
  // Stands in for the file system's own notice. Asking for exactly one watch also catches a second
  // one left on the same folder.
  void reported(const QString& path) {
    const auto watches = platform.watchesOf(folder);
    ASSERT_EQ(watches.size(), 1);
    emit watches.first()->fileChanged(path);
  }
  // Lets the settle timer fire and the import that follows end.
  void settle() {
    // Both halves are needed: the clock only makes the timer due, and the checks then run on
    // workers. A file whose wait was started again is not counted as under way, so this returns
    // with that file still settling.
    clock.advance(FolderWatchService::settleDelay);
    ASSERT_TRUE(test::waitUntil([&] { return watch->importsUnderWay() == 0; }));
  }
  qsizetype queued() { return test::await(store->outbox()).size(); }

  QTemporaryDir root;
  QString folder;
  std::shared_ptr<ImportCoordinator> imports;
  std::unique_ptr<FolderWatchService> watch;
};

TEST_F(FolderWatchTest, AFileCopiedSlowlyIsImportedOnceWhenComplete) {
  startWatching();
  const QByteArray pdf = onePagePdf();
  // The first reading sees 40 bytes and the second the whole file. The service must then start a
  // new wait by itself, since nothing reports the path again before the second settle().
  const QString path = write(QStringLiteral("paper.pdf"), pdf.left(40));
  reported(path);
  write(QStringLiteral("paper.pdf"), pdf.mid(40), true);  // still arriving
  settle();
  EXPECT_EQ(queued(), 0) << "the size changed between the readings";
  settle();
  ASSERT_EQ(queued(), 1);
  const auto rows = test::await(store->outbox());
  EXPECT_EQ(rows[0].projectId, QStringLiteral("p1"));
  EXPECT_EQ(rows[0].payload.value("into_inbox", Json()), Json(true));
  const auto remembered = test::await(store->watchedFile(path));
  ASSERT_TRUE(remembered.has_value());
  EXPECT_EQ((*remembered)["size"], pdf.size());

  // Reported again without a change: not imported twice.
  reported(path);
  settle();
  EXPECT_EQ(queued(), 1);
}

// Each file fails at a different stage. The cut one stops at byte 120, inside the third object, so
// it has the signature but no end marker. The broken one has both and is refused only when it is
// opened. The user sees the same message for either.
TEST_F(FolderWatchTest, AHalfCopiedOrUnreadablePdfIsReportedIncomplete) {
  startWatching();
  const QString cut = write(QStringLiteral("cut.pdf"), onePagePdf().left(120));
  const QString broken = write(QStringLiteral("broken.pdf"), "%PDF-1.4 not really a document\n%%EOF\n");
  reported(cut);
  reported(broken);
  settle();
  EXPECT_EQ(queued(), 0);
  for (const QString& name : {QStringLiteral("cut.pdf"), QStringLiteral("broken.pdf")}) {
    EXPECT_TRUE(toastTexts().contains(
        QStringLiteral("Could not import %1. The PDF is incomplete or unreadable. Finish "
                       "copying or export it again, then retry.")
            .arg(name)))
        << toastTexts().join('\n').toStdString();
  }
}

// All four entries exist before the watch starts, so the first scan has to sort them out. The
// callback accepts everything, which leaves the rules on names and links as the only reason for a
// file to be passed over.
TEST_F(FolderWatchTest, DownloadsInProgressHiddenFilesAndLinksAreLeftAlone) {
  const QString outside = QDir(root.path()).filePath(QStringLiteral("outside.pdf"));
  {
    QFile out(outside);
    out.open(QIODevice::WriteOnly);
    out.write(onePagePdf());
  }
  ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("link.pdf"))));
  write(QStringLiteral("paper.pdf.crdownload"), onePagePdf());
  write(QStringLiteral(".hidden.pdf"), onePagePdf());
  QDir(folder).mkpath(QStringLiteral("sub"));
  write(QStringLiteral("sub/nested.pdf"), onePagePdf());
  startWatching([](QString) -> QCoro::Task<bool> { co_return true; });
  EXPECT_EQ(watch->settlingCount(), 1) << "only the nested file of the recursive scan";
  settle();
  EXPECT_EQ(queued(), 1);
}

TEST_F(FolderWatchTest, TheFirstScanSettlesInOneBatchAndAtMostTwoFilesAreCheckedAtOnce) {
  // The five files have equal bytes and still give five rows, because imports are remembered by
  // path.
  for (int i = 0; i < 5; ++i) write(QStringLiteral("paper-%1.pdf").arg(i), onePagePdf());
  int checking = 0;
  int most = 0;
  bool release = false;
  startWatching([&](QString) -> QCoro::Task<bool> {
    // Keeps the highest number of checks seen at once. The callback holds references to this
    // test's locals, so the test lets it finish before returning.
    most = std::max(most, ++checking);
    while (!release) co_await QCoro::sleepFor(1ms);
    --checking;
    co_return true;
  });
  EXPECT_EQ(watch->settlingCount(), 5);
  clock.advance(FolderWatchService::settleDelay);
  ASSERT_TRUE(test::waitUntil([&] { return checking == 2; }));
  // Two running and three waiting.
  EXPECT_EQ(watch->importsUnderWay(), 5) << "the others wait as paths";
  release = true;
  ASSERT_TRUE(test::waitUntil([&] { return watch->importsUnderWay() == 0; }));
  EXPECT_EQ(most, 2);
  EXPECT_EQ(queued(), 5);
}

// Both versions have the same length, and the rewrite restores the modification time, so size and
// time cannot reveal the change. Only the SHA-256 taken during the copy can.
TEST_F(FolderWatchTest, AFileChangedAfterItsCheckIsCheckedAgainAndWhatIsQueuedIsWhatWasChecked) {
  QByteArray first = onePagePdf();
  first.insert(9, "%A\n");
  QByteArray second = onePagePdf();
  second.insert(9, "%B\n");
  const QString path = write(QStringLiteral("paper.pdf"), first);
  int checks = 0;
  startWatching([&](QString checked) -> QCoro::Task<bool> {
    if (++checks == 1) {
      // Rewritten under the same size and time after the check read it.
      const QDateTime time = QFileInfo(checked).lastModified();
      QFile file(checked);
      // Opened without truncating, so the equally long second version overwrites the first in
      // place.
      file.open(QIODevice::ReadWrite);
      file.write(second);
      file.setFileTime(time, QFileDevice::FileModificationTime);
    }
    co_return true;
  });
  settle();
  EXPECT_EQ(queued(), 0) << "the copy did not match the checked file";
  settle();
  // The mismatch led to a second full check, not to a second attempt at the copy alone.
  ASSERT_EQ(checks, 2);
  const auto rows = test::await(store->outbox());
  ASSERT_EQ(rows.size(), 1);
  const QString copy = QString::fromStdString(rows[0].payload["file_path"].get<std::string>());
  // The queued copy and the remembered hash must both belong to the second version. A hash left
  // over from the first would make the record disagree with what was queued.
  EXPECT_EQ(test::await(store->readProtectedFile(copy)), second);
  EXPECT_EQ((*test::await(store->watchedFile(path)))["sha256"],
            QCryptographicHash::hash(second, QCryptographicHash::Sha256).toHex().toStdString());
}

TEST_F(FolderWatchTest, AMissingFolderIsReportedAndNeverCreated) {
  QDir(folder).removeRecursively();
  startWatching();
  EXPECT_FALSE(watch->watching());
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(toastTexts().last(), FolderWatchService::watchFailedMessage);
}

TEST_F(FolderWatchTest, NothingGoesIntoAProjectTheAccountCannotAddTo) {
  preferences->watchProject = QStringLiteral("p9");
  startWatching([](QString) -> QCoro::Task<bool> { co_return true; });
  reported(write(QStringLiteral("paper.pdf"), onePagePdf()));
  settle();
  EXPECT_EQ(queued(), 0);
  EXPECT_TRUE(toastTexts().last().contains(QStringLiteral("do not have permission")))
      << toastTexts().last().toStdString();
}

TEST_F(FolderWatchTest, AProjectSwitchDropsTheRunningWatchAndSignOutClearsTheProject) {
  startWatching([](QString) -> QCoro::Task<bool> { co_return true; });
  reported(write(QStringLiteral("paper.pdf"), onePagePdf()));
  // The file is reported but its two seconds have not passed when the project changes, so the wait
  // begun under p1 must not end in an import.
  test::await(preferences->update([](PreferencesController& p) { p.watchProject = QStringLiteral("p2"); }));
  settle();
  EXPECT_EQ(queued(), 0) << "the file settled under the old project";

  test::await(app->signOut());
  watch->dispose();
  // Polled instead of read once, so the clearing may also finish after the dispose.
  ASSERT_TRUE(test::waitUntil([&] { return !preferences->watchProject.has_value(); }));
}

}  // namespace
}  // namespace quorvel
