/*
 * Runs the files tab against canned HTTP replies and checks what it shows and sends. Each test
 * registers its replies first, then builds a tab through `show`, waits until the controller or the
 * row count tells that the files have loaded, and only then clicks or reads labels. The tab's
 * callbacks write into the fixture's lists, which the tests read back. Widgets are found by object
 * name on every use, because a change of the files replaces them. Time moves on the fixture's own
 * clock, so the "Saved" flash can be checked to the millisecond.
 */
#include "desktop/pages/paper_detail/paper_files_tab.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The main file and four attachments give five rows, in this order: index 0 is the main file, 1
// the note whose name climbs out of its folder, 2 a PDF that may become the main file, 3 the
// poster and 4 an entry with neither kind nor size. Tests address rows by these indexes, so a new
// entry belongs at the end, and the expected count of five changes with it.
const char* kFiles =
    R"({"main": {"name": "Paper.pdf", "page_count": 12, "size_bytes": 2400000, "indexed": true},
  "attachments": [
    {"id": "a1", "name": "../../.bashrc", "kind": "note", "size_bytes": 120},
    {"id": "a2", "name": "Supplement.pdf", "kind": "pdf", "role": "supplement", "size_bytes": 90000},
    {"id": "a3", "name": "Poster.pdf", "kind": "pdf", "role": "poster"},
    {"id": "a4", "name": "Data"}]})";

// The callbacks capture the fixture and read its fields when they run, so a test may set `picked`,
// `folder` or `confirmAnswer` after the tab is built.
class PaperFilesTabTest : public test::PaperContentTest {
 protected:
  // Replies must be registered before this call, since the tests expect the files to load without
  // any further step. The width matters only to the screenshots; the height stays 900.
  PaperFilesTab* show(bool canEdit, bool canExport, int width = 900) {
    PaperFilesTab::Inputs inputs;
    inputs.canEdit = canEdit;
    inputs.canExport = canExport;
    inputs.onRead = [this] { ++reads; };
    // These lambdas are coroutines and reach their captures through the closure itself, so the
    // closure has to live as long as the task. Moving it into the tab's inputs sees to that.
    inputs.pickFiles = [this]() -> QCoro::Task<QStringList> { co_return picked; };
    inputs.chooseFolder = [this]() -> QCoro::Task<std::optional<QString>> { co_return folder; };
    inputs.toast = [this](const QString& text) { toasts.append(text); };
    inputs.confirm = [this](QString, QString message, QString) -> QCoro::Task<bool> {
      confirmations.append(message);
      co_return confirmAnswer;
    };
    inputs.clock = &clock;
    return place(new PaperFilesTab(paper(), std::move(inputs)), width, 900);
  }
  // Searches the whole window afresh. Don't keep the result across a reload of the files: the rows
  // are rebuilt and the old pointers go stale.
  QList<QWidget*> rows() const { return window->findChildren<QWidget*>(QStringLiteral("file-row")); }
  QStringList names() const {
    QStringList list;
    for (auto* row : rows()) list << row->findChild<TextLabel*>(QStringLiteral("file-name"))->text();
    return list;
  }
  // Collects what a row offers: icon buttons by tooltip, the others by label. The list is sorted,
  // so expectations are written in alphabetical order and don't depend on how the buttons are
  // placed.
  QStringList tips(QWidget* row) const {
    QStringList list;
    for (auto* b : row->findChildren<DIconButton*>()) list << b->toolTip();
    for (auto* b : row->findChildren<DButton*>()) list << b->label();
    list.sort();
    return list;
  }
  QString summary() const { return window->findChild<TextLabel*>(QStringLiteral("files-summary"))->text(); }
  // Gives null both when nothing has the name and when the widget found under it is not a `T`. The
  // tests rely on null to prove that a control is absent.
  template <class T = QWidget>
  T* named(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  DIconButton* iconButton(QWidget* row, const QString& tip) const {
    for (auto* b : row->findChildren<DIconButton*>())
      if (b->toolTip() == tip) return b;
    return nullptr;
  }

  int reads = 0;
  QStringList picked;
  // No value stands for a cancelled folder dialog.
  std::optional<QString> folder;
  QStringList toasts;
  QStringList confirmations;
  // Declines by default, so a test that wants a removal to go through must set it first.
  bool confirmAnswer = false;
};

// With no files there are no rows to wait for, so this test waits for the loaded value instead.
TEST_F(PaperFilesTabTest, NothingAttachedOffersAddingOnlyToEditors) {
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, R"({"attachments": []})"));
  show(true, true);
  ASSERT_TRUE(test::waitUntil([&] { return detail->files().value.has_value(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(summary(),
            "Nothing attached yet. Add the manuscript to unlock the reader, full-text search and summaries.");
  // An empty paper has no list widget at all, not a list without rows.
  EXPECT_EQ(named("files-list"), nullptr);
  EXPECT_EQ(named("files-download-all"), nullptr);
  EXPECT_NE(named("files-add"), nullptr);
  ASSERT_NE(named<PaperDropZone>("paper-drop-zone"), nullptr);
  EXPECT_EQ(named<PaperDropZone>("paper-drop-zone")->options().subtitle,
            "PDF, CSV, ZIP or images \u00B7 up to 48 MB each");
  settle();
  // The tab holds a reference to its controller, so the window goes before the controller is
  // disposed of.
  window.reset();
  detail->dispose();
  show(false, true);
  ASSERT_TRUE(test::waitUntil([&] { return detail->files().value.has_value(); }));
  EXPECT_EQ(named("files-add"), nullptr);
  EXPECT_EQ(named("paper-drop-zone"), nullptr);
  settle();
}

TEST_F(PaperFilesTabTest, RowsAndTheirActionsFollowTheRights) {
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, kFiles));
  struct Case {
    bool edit;
    bool exportRight;
    QStringList main;
    QStringList supplement;
    QStringList poster;
  };
  // The button lists are sorted to match `tips`. Losing the edit right takes away removing and
  // "Set as main"; losing the export right takes the download from the main row only, so
  // attachments keep theirs in all three cases.
  const Case cases[] = {
      {true,
       true,
       {"Download Paper.pdf", "Read and annotate"},
       {"Download Supplement.pdf", "Remove Supplement.pdf from this paper", "Set as main"},
       {"Download Poster.pdf", "Remove Poster.pdf from this paper"}},
      {false,
       true,
       {"Download Paper.pdf", "Read and annotate"},
       {"Download Supplement.pdf"},
       {"Download Poster.pdf"}},
      {false, false, {"Read and annotate"}, {"Download Supplement.pdf"}, {"Download Poster.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edit << c.exportRight);
    window.reset();
    // On the first round there may be no controller yet; later rounds dispose of the one before,
    // after its window is gone.
    if (detail) detail->dispose();
    show(c.edit, c.exportRight);
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 5; }));
    // The climbing name is displayed as it was received; it is only tamed when a file is written,
    // which the download test checks.
    EXPECT_EQ(names(), (QStringList{"Paper.pdf", "../../.bashrc", "Supplement.pdf", "Poster.pdf", "Data"}));
    EXPECT_EQ(tips(rows()[0]), c.main);
    EXPECT_EQ(tips(rows()[2]), c.supplement);
    EXPECT_EQ(tips(rows()[3]), c.poster) << "a poster is never the main file";
    EXPECT_NE(named("files-download-all"), nullptr) << "attachments can always be saved";
    settle();
  }
  // The tab of the last case is still up, without edit or export right, so this also shows that
  // reading needs neither. The counter was untouched until now, so one click makes it 1.
  test::click(rows()[0]->findChildren<DButton*>().value(0));
  EXPECT_EQ(reads, 1);
}

TEST_F(PaperFilesTabTest, SavedShowsOnTheLastSavedRowForItsTime) {
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, kFiles));
  service.on("GET", api("/papers/1/attachments/a2/file"),
             FixtureReply::bytes(200, "%PDF-1.4", "application/pdf"));
  service.on("GET", api("/papers/1/attachments/a4/file"), FixtureReply::bytes(200, "1,2", "text/csv"));
  auto* tab = show(true, true);
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 5; }));
  // The path the save dialog answers with. It stays set for both downloads below; clearing it
  // later plays the cancelled dialog.
  host.saveAnswer = QStringLiteral("/tmp/Supplement.pdf");
  test::click(iconButton(rows()[2], "Download Supplement.pdf"));
  ASSERT_TRUE(test::waitUntil([&] { return tab->flashed() == QStringLiteral("a2"); }));
  EXPECT_NE(rows()[2]->findChild<QWidget*>(QStringLiteral("file-saved")), nullptr);
  test::click(iconButton(rows()[4], "Download Data"));
  ASSERT_TRUE(test::waitUntil([&] { return tab->flashed() == QStringLiteral("a4"); }));
  // The rows are looked up again here, so the check holds whether or not the flash rebuilt them.
  EXPECT_EQ(rows()[2]->findChild<QWidget*>(QStringLiteral("file-saved")), nullptr) << "Saved moved on";
  settle();
  // The flash lasts 1400 ms from the second save. At 1399 ms it must still be there, and one more
  // millisecond ends it.
  clock.advance(PaperFilesTab::flashTime - std::chrono::milliseconds(1));
  EXPECT_TRUE(tab->flashed());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(tab->flashed());

  host.saveAnswer.reset();
  test::click(iconButton(rows()[2], "Download Supplement.pdf"));
  settle();
  EXPECT_FALSE(tab->flashed()) << "a cancelled save shows no Saved";
}

TEST_F(PaperFilesTabTest, DownloadAllKeepsEveryNameInsideTheFolderAndNeverOverwrites) {
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, R"({"attachments": [
      {"id": "a1", "name": "../../.bashrc", "kind": "note"}, {"id": "a2", "name": "Paper.pdf", "kind": "pdf"}]})"));
  service.on("GET", api("/papers/1/attachments/a1/file"), FixtureReply::bytes(200, "rm -rf", "text/plain"));
  service.on("GET", api("/papers/1/attachments/a2/file"),
             FixtureReply::bytes(200, "%PDF-new", "application/pdf"));
  QTemporaryDir root;
  QDir(root.path()).mkdir("inside");
  // The target sits one level below the temporary root. From there "../../.bashrc" would resolve
  // to the root's parent and "../.bashrc" to the root itself, the two places checked at the end.
  const QString target = root.path() + "/inside";
  // A file of the same name is already in the folder, so the download has to find a free name for
  // its own "Paper.pdf".
  QFile existing(target + "/Paper.pdf");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("%PDF-old");
  existing.close();
  folder = target;
  // Built without the export right: saving all attachments must work all the same.
  show(true, false);
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 2; }));
  test::click(named<DButton>("files-download-all"));
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(toasts, QStringList{"Saved 2 files"});
  // Names with a leading dot are hidden on Unix and would be left out of the listing without the
  // `Hidden` filter.
  QStringList written = QDir(target).entryList(QDir::Files | QDir::Hidden);
  written.sort();
  // The space sorts before the dot, so "Paper 2.pdf" comes ahead of "Paper.pdf".
  EXPECT_EQ(written, (QStringList{".bashrc", "Paper 2.pdf", "Paper.pdf"}));
  EXPECT_FALSE(QFile::exists(root.path() + "/../.bashrc"));
  EXPECT_FALSE(QFile::exists(root.path() + "/.bashrc"));
  QFile kept(target + "/Paper.pdf");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "%PDF-old");
  settle();
}

TEST_F(PaperFilesTabTest, DroppedAndPickedFilesUploadAndAnOversizedOneIsRefused) {
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, R"({"attachments": []})"));
  FixtureReply held = FixtureReply::json(201, R"({"id": "n1", "name": "notes.csv", "kind": "data"})");
  // Holds the answer back so that the upload stays under way long enough for its row to be seen;
  // `release` lets it finish.
  held.stallBeforeHeaders = true;
  service.on("POST", api("/papers/1/attachments"), held);
  QTemporaryDir dir;
  const QString small = dir.path() + "/notes.csv";
  const QString large = dir.path() + "/huge.zip";
  QFile smallFile(small);
  ASSERT_TRUE(smallFile.open(QIODevice::WriteOnly));
  smallFile.write("a,b\n1,2\n");
  smallFile.close();
  QFile largeFile(large);
  ASSERT_TRUE(largeFile.open(QIODevice::WriteOnly));
  // One byte over the limit, the smallest size that must be refused. Resizing gives the file its
  // length without writing the content.
  ASSERT_TRUE(largeFile.resize(PaperFileActions::maxUploadBytes + 1));
  largeFile.close();
  auto* tab = show(true, true);
  ASSERT_TRUE(test::waitUntil([&] { return detail->files().value.has_value(); }));
  tab->dragOver(true);
  EXPECT_TRUE(tab->dropZone()->over());
  // Both files arrive in one drop: the refusal of the large one must not stop the small one.
  tab->dropped({small, large});
  EXPECT_FALSE(tab->dropZone()->over()) << "a drop ends the highlight";
  ASSERT_TRUE(
      test::waitUntil([&] { return window->findChild<QWidget*>(QStringLiteral("upload-row")) != nullptr; }));
  EXPECT_EQ(host.errors.value(0), "huge.zip is over 48 MB, so it was not attached.");
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("upload-row"))
                ->findChild<TextLabel*>(QStringLiteral("file-name"))
                ->text(),
            "notes.csv");
  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return detail->fileActions().uploads().isEmpty(); }));
  settle();
  int posts = 0;
  // The list is fetched from the same path the upload is posted to, so the requests are told apart
  // by their method.
  for (const auto& request : service.requestsTo(api("/papers/1/attachments")))
    posts += request.method == "POST";
  EXPECT_EQ(posts, 1) << "only the file within the limit is sent";
}

TEST_F(PaperFilesTabTest, RemovingAsksFirstAndUploadSharesReadAsPercentages) {
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, kFiles));
  service.on("DELETE", api("/papers/1/attachments/a2"), FixtureReply::json(204, ""));
  show(true, true);
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 5; }));
  test::click(iconButton(rows()[2], "Remove Supplement.pdf from this paper"));
  ASSERT_TRUE(test::waitUntil([&] { return confirmations.size() == 1; }));
  EXPECT_EQ(confirmations[0],
            "Supplement.pdf is removed from this paper for everyone in the project, and deleted "
            "for good. It cannot be brought back.");
  settle();
  // The reply for the deletion is registered, so a request sent by mistake would succeed quietly;
  // counting the requests is what shows that declining stopped it.
  EXPECT_TRUE(service.requestsTo(api("/papers/1/attachments/a2")).empty()) << "declined: nothing removed";

  // 0.994 still reads as 99% while 0.996 no longer does, so the text changes between the two
  // instead of showing 100%. Progress past the whole, as in 1.4, is accepted too.
  const std::pair<double, const char*> shares[] = {
      {0, "0%"}, {0.5, "50%"}, {0.994, "99%"}, {0.996, "finishing"}, {1.4, "finishing"}};
  for (const auto& [share, text] : shares) EXPECT_EQ(uploadShare(share), text) << share;
  EXPECT_EQ(savedFilesToast(1), "Saved 1 file");
  // Zero takes the plural.
  EXPECT_EQ(savedFilesToast(0), "Saved 0 files");
}

TEST_F(PaperFilesTabTest, OnlyAChangeOfTheFilesRebuildsTheRows) {
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, kFiles));
  service.on("GET", api("/papers/1/record"), FixtureReply::json(200, R"({"id":1,"title":"Alpha"})"));
  service.on("GET", api("/papers/1/citation-stats"), FixtureReply::json(200, R"({})"));
  show(true, true);
  PaperDetailController& c = *detail;
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 5; }));
  // Lets the first load come to rest, so that a late redraw is not blamed on the first case.
  settle();
  struct Case {
    const char* change;
    std::function<QCoro::Task<>()> load;
    bool rebuilds;
  };
  const Case cases[] = {
      {"the record", [&] { return c.loadRecord(true); }, false},
      {"the citation figures", [&] { return c.loadCitations(true); }, false},
      {"the files", [&] { return c.loadFiles(true); }, true},
  };
  for (const Case& each : cases) {
    // Rows are compared by identity: the same widget means no rebuild. A `QPointer` turns null
    // when its widget is deleted, so a new row at the same address can't pass for the old one.
    const QPointer<QWidget> row = rows().first();
    const QPointer<QWidget> summaryLabel = named("files-summary");
    test::await(each.load());
    settle();
    // Must stop here on a wrong count, since `first` may not be called on an empty list.
    ASSERT_EQ(rows().size(), 5) << each.change;
    EXPECT_EQ(rows().first() != row.data(), each.rebuilds) << each.change;
    EXPECT_EQ(named("files-summary") != summaryLabel.data(), each.rebuilds) << each.change;
  }
}

// Hands over a builder for each width and the condition that tells when the tab is ready to be
// captured.
TEST_F(PaperFilesTabTest, ScreensAtThePaneBreakpoints) {
  service.on("GET", api("/papers/1/attachments"), FixtureReply::json(200, kFiles));
  screens(
      QStringLiteral("paper_files"), {640, 780, 880, 1040}, [&](int width) { show(true, true, width); },
      [&] { return rows().size() == 5; });
}

}  // namespace
}  // namespace quorvel
