/*
 * Drives the library import and add paper dialogs, the Google Drive hand-off and the focus
 * handling of ModalRoute as a user would, against canned service replies. The fixture sets up
 * replies, a window and a session; a dialog test starts the dialog's task, finds its parts by
 * object name in the topmost route, clicks or presses keys, and reads the result from widgets and
 * controller. Registering a reply again for the same address replaces the earlier one, which is
 * how a run moves from queued to done. Waiting goes in two steps: waitUntil() for the controller's
 * state, then settle() for the widgets that follow it.
 */
#include "desktop/pages/imports/library_import_dialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "design/kit_test_support.h"
#include "desktop/pages/imports/add_paper_dialog.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/imports/library_import_controller.h"
#include "features/projects/project_controllers.h"
#include "state/project_session.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureReply;

TEST(LibraryImportDialogTexts, SizesCountsAndLabels) {
  // The unit is chosen from the byte count before rounding: 1536 is 1.5 KB and shows as 2 KB, and
  // 1048575, one byte short of a megabyte, shows as 1024 KB rather than 1.0 MB.
  const struct {
    qint64 bytes;
    const char* text;
  } sizes[] = {{0, "0 B"},           {1023, "1023 B"},    {1024, "1 KB"},       {1536, "2 KB"},
               {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {50331648, "48.0 MB"}};
  for (const auto& s : sizes) EXPECT_EQ(importFileSizeText(s.bytes), QString::fromUtf8(s.text)) << s.bytes;

  // The preview flag selects the wording. No "duplicate" count is inserted here, and the line
  // still says "0 already here": an absent count reads as zero. A single PDF or error takes the
  // singular.
  LibraryImportReport preview;
  preview.preview = true;
  preview.counts.insert("ready", 3);
  preview.counts.insert("pdfs", 1);
  preview.counts.insert("error", 1);
  EXPECT_EQ(libraryImportSummaryText(preview),
            QStringLiteral("3 ready · 1 PDF matched · 0 already here · 1 error"));
  // With the flag left unset the same "duplicate" count reads "skipped", and the absent error
  // count becomes "0 errors".
  LibraryImportReport run;
  run.counts.insert("imported", 12);
  run.counts.insert("duplicate", 3);
  EXPECT_EQ(libraryImportSummaryText(run), QStringLiteral("12 imported · 3 skipped · 0 errors"));
  // Only exactly one is singular; zero takes the plural form.
  EXPECT_EQ(libraryImportStartLabel(1), QStringLiteral("Import 1 paper"));
  EXPECT_EQ(libraryImportStartLabel(0), QStringLiteral("Import 0 papers"));
  EXPECT_EQ(libraryImportEstimateText(1234, 2),
            QStringLiteral(
                "Estimated processing: about 1,234 credits for 2 matched PDFs. The final cost depends on "
                "page counts and project settings."));
}

// One entry for each form a row can take: ready with a PDF and a folder, ready with neither, a
// duplicate with its reason, and an error whose title is empty. The counts must agree with the
// entries, 2 ready + 1 duplicate + 1 error = 4 rows, since the tests check both.
const char* kPreview = R"({"preview":true,"counts":{"ready":2,"pdfs":1,"duplicate":1,"error":1},
  "entries":[{"key":"lamport78","title":"Time, clocks, and the ordering of events","status":"ready",
              "pdf":"lamport.pdf","folders":["Distributed"]},
             {"key":"knuth84","title":"Literate programming","status":"ready"},
             {"key":"dup1","title":"A paper already here","status":"duplicate","reason":"Same DOI as a paper in this library"},
             {"key":"bad","title":"","status":"error","reason":"No title or identifier"}]})";

// The kit's fonts, theme and animation clock, with the theme switch the grabs use.
struct ImportsKit final : test::KitTest {
  // GoogleTest declares TestBody() pure virtual, so without this empty one the struct could not be
  // created as a plain member of the fixture. The using lines make the kit's steps callable from
  // there.
  void TestBody() override {}
  using KitTest::settle;
  using KitTest::SetUp;
  using KitTest::TearDown;
  using KitTest::useTheme;
};

// The shell services come from the base class and the kit from a member, so GoogleTest does not
// run the kit's SetUp() and TearDown(); the fixture has to call both itself.
class ImportDialogsTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    // The kit is ready before any dialog is built and goes last in TearDown(), after the session.
    kit.SetUp();
    signIn();
    // These are the default replies. A test that needs another answer registers it before the
    // click that sends the request.
    service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance":50})"));
    service.on("POST", api("/projects/p1/papers/library-import"), FixtureReply::json(200, kPreview));
    // The id must stay the same as the "p1" in the reply addresses, or the requests would find no
    // reply.
    const Json record =
        Json::parse(R"({"id":"p1","name":"Thesis","permissions":["library.add","credits.spend"]})");
    session = std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(record), "p1");
    session->setControllerInputs(*app, *locator);
    window.resize(1280, 800);
    window.show();
  }
  // A failed ASSERT leaves the test body at once with its dialog still open, so open routes are
  // closed here. The event rounds then let the dialogs finish while the session they hold by
  // reference still exists; only after that is it disposed and destroyed.
  void TearDown() override {
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    session->dispose();
    session.reset();
    kit.TearDown();
  }

  // Writes a small bibliography for the file picker to return. Its one entry does not decide what
  // a preview lists, because the service's answer is canned: the preview shows four rows for it.
  QString bib(const QString& name = QStringLiteral("mythesis.bib")) {
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("@article{lamport78, title={Time, clocks}}\n");
    return path;
  }

  // The last open route is the one on top. Null when no dialog is open, which part() passes on as
  // "not found".
  QWidget* panel() const {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last()->content();
  }
  // Finds a part of the topmost dialog by object name. findChild() looks only below the panel, so
  // the panel's own name is compared first. The result is null when no dialog is open, the name is
  // absent or the widget is not a T.
  template <class T = QWidget>
  T* part(const QString& name) const {
    QWidget* p = panel();
    if (p && p->objectName() == name) return qobject_cast<T*>(p);
    return p ? p->findChild<T*>(name) : nullptr;
  }
  // The ProjectControllers made here is a temporary, but the controller it hands out is the one
  // the dialog uses: attachCount() read through it follows the dialog's opening and closing.
  LibraryImportController& controller() { return ProjectControllers(*session).libraryImport(); }
  // One event can post another, hence many rounds, followed by the kit's own settling. This does
  // not wait for a delayed reply: the 400 ms preview below is still running after it.
  void settle() {
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
    kit.settle();
  }
  // Saves four pictures for each name, two themes by two window sizes, for example
  // "library-import-empty-dark-1024".
  void grab(const QString& name) {
    for (const auto brightness : {Brightness::light, Brightness::dark}) {
      for (const QSize size : {QSize(1280, 800), QSize(1024, 640)}) {
        kit.useTheme(brightness);
        window.resize(size);
        settle();
        test::saveScreen(&window, name + (brightness == Brightness::dark ? "-dark-" : "-light-") +
                                      QString::number(size.width()));
      }
    }
    // The height checks that follow count on a window 800 high, so the size is put back. The theme
    // stays at the last one used, dark.
    window.resize(1280, 800);
    settle();
  }

  // Members are destroyed in reverse order, so the kit outlives the window and the session.
  ImportsKit kit;
  QTemporaryDir dir;
  QWidget window;
  std::unique_ptr<ProjectSession> session;
};

// One story in which each step builds on the one before, because the same controller serves both
// dialogs and carries the report from the first to the second.
TEST_F(ImportDialogsTest, ALibraryImportRunsFromPickToReportAndCloseStaysLiveWhileBusy) {
  // A QCoro task starts running when it is called, not when it is awaited. The dialog is therefore
  // open after settle(), and the task is kept to be awaited once the dialog closes.
  auto dialog = showLibraryImportDialog(&window, *locator, *session, std::nullopt);
  settle();
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(controller().attachCount(), 1);
  auto* preview = part<DButton>("library-import-preview");
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(preview->isActionable()) << "nothing to preview yet";
  EXPECT_EQ(part<DButton>("library-import-references-choose")->accessibleName(),
            QStringLiteral("Choose a BibTeX, RIS or CSL-JSON file"));
  grab("library-import-empty");

  // The answer must be in place before the click, since the picker takes it from here instead of
  // showing a system dialog.
  platform.pickAnswers = {{bib()}};
  test::click(part<DButton>("library-import-references-choose"));
  ASSERT_TRUE(test::waitUntil([&] { return controller().references().has_value(); }));
  settle();
  EXPECT_TRUE(preview->isActionable());

  // The preview says what it is doing while it runs.
  FixtureReply slow = FixtureReply::json(200, kPreview);
  // The delay keeps the preview outstanding long enough to look at the busy state; an immediate
  // reply could already have turned it into a report.
  slow.delay = 400ms;
  service.on("POST", api("/projects/p1/papers/library-import"), slow);
  test::click(preview);
  settle();
  // An assertion that ends the test, because the busy text and the picture mean nothing in another
  // state.
  ASSERT_EQ(controller().busy(), LibraryImportBusy::preview);
  EXPECT_EQ(part<TextLabel>("library-import-busy")->text(),
            QStringLiteral("Checking references and PDF matches…"));
  grab("library-import-previewing");
  EXPECT_TRUE(part<DButton>("library-import-close")->isActionable()) << "Close stays live while it runs";

  ASSERT_TRUE(test::waitUntil([&] { return controller().report().has_value(); }));
  settle();
  auto* list = part<QListView>("library-import-entries");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->model()->rowCount(), 4);
  // The row joins status, title and details: the "pdf" field becomes "PDF matched" and the folder
  // follows it.
  EXPECT_EQ(list->model()->index(0, 0).data().toString(),
            QStringLiteral("Ready: Time, clocks, and the ordering of events · PDF matched · Distributed"));
  // With an empty title the entry's key, "bad", stands in its place, followed by the reason.
  EXPECT_EQ(list->model()->index(3, 0).data().toString(),
            QStringLiteral("Error: bad. No title or identifier"));
  EXPECT_LE(list->height(), 256);
  EXPECT_EQ(part<TextLabel>("library-import-summary")->text(),
            QStringLiteral("2 ready · 1 PDF matched · 1 already here · 1 error"));
  auto* start = part<DButton>("library-import-start");
  EXPECT_TRUE(start->isVisible());
  EXPECT_EQ(start->label(), QStringLiteral("Import 2 papers"));
  EXPECT_FALSE(preview->isVisible());
  // The panel grows with its report, up to the window less 48.
  EXPECT_GT(panel()->height(), 560) << "the report shows without scrolling the whole body";
  EXPECT_LE(panel()->height(), 800 - 48);
  grab("library-import-previewed");

  // Starting posts to the same address as the preview, so the reply there has to change from a
  // report to a run before the click.
  service.on("POST", api("/projects/p1/papers/library-import"),
             FixtureReply::json(200, R"({"run_id":"r1","status":"queued","progress":0,"total":4})"));
  // The run id in this address is the one the start reply gives out; the two must match for the
  // progress to be found.
  service.on("GET", api("/projects/p1/papers/library-imports/r1"),
             FixtureReply::json(200, R"({"run_id":"r1","status":"running","progress":2,"total":4})"));
  test::click(start);
  // The start reply says "queued", so a run alone is not enough to wait for: "running" shows that
  // the progress request has been answered too.
  ASSERT_TRUE(
      test::waitUntil([&] { return controller().run() && controller().run()->status == u"running"; }));
  settle();
  EXPECT_EQ(part<TextLabel>("library-import-progress")->text(),
            QStringLiteral(
                "Import running: 2 of 4 references checked. You can close this window and return later."));
  EXPECT_FALSE(part<DButton>("library-import-start")->isVisible());
  EXPECT_FALSE(part<DButton>("library-import-references-choose")->isActionable());
  grab("library-import-running");

  // Closed during the run: the run goes on and its end is a toast.
  test::key(panel(), Qt::Key_Escape);
  test::await(std::move(dialog));
  // No dialog is attached any more, yet the controller must keep polling, or the toast below would
  // never come.
  EXPECT_EQ(controller().attachCount(), 0);
  service.on("GET", api("/projects/p1/papers/library-imports/r1"),
             FixtureReply::json(200, R"({"run_id":"r1","status":"done","progress":4,"total":4,
               "report":{"preview":false,"counts":{"imported":2,"duplicate":1,"error":1},"entries":[]}})"));
  // Polling follows the test's clock, not real time. The finished reply is registered first, so
  // the poll that falls due here already reads it.
  clock.advance(LibraryImportController::pollInterval);
  // The run id is cleared when the run ends, which makes it the sign to wait for.
  ASSERT_TRUE(test::waitUntil([&] { return !controller().runId(); }));
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().last().message,
            QStringLiteral("Library import complete: 2 imported · 1 skipped · 1 error."));

  // The next dialog shows that report until an input changes.
  auto again = showLibraryImportDialog(&window, *locator, *session, std::nullopt);
  settle();
  EXPECT_EQ(part<TextLabel>("library-import-summary")->text(),
            QStringLiteral("2 imported · 1 skipped · 1 error"));
  EXPECT_FALSE(part<DButton>("library-import-start")->isVisible());
  EXPECT_FALSE(part<DButton>("library-import-preview")->isVisible());
  grab("library-import-finished");
  test::key(panel(), Qt::Key_Escape);
  test::await(std::move(again));
}

TEST_F(ImportDialogsTest, OfflineTheNoticeShowsAndOnlyTheFolderAndProcessingStayUsable) {
  goOffline();
  // The recheck brings the app's own idea of the connection up to date, so the dialog is offline
  // from its first build.
  test::await(app->recheckOnline());
  auto dialog = showLibraryImportDialog(&window, *locator, *session, std::nullopt);
  settle();
  EXPECT_TRUE(part("library-import-offline")->isVisible());
  EXPECT_FALSE(part<DButton>("library-import-references-choose")->isActionable());
  EXPECT_FALSE(part<DButton>("library-import-archive-choose")->isActionable());
  EXPECT_FALSE(part<DButton>("library-import-preview")->isActionable());
  EXPECT_TRUE(part<DTextField>("library-import-folder")->isFieldEnabled());
  EXPECT_TRUE(part("library-import-process")->isVisible());
  grab("library-import-offline");
  test::key(panel(), Qt::Key_Escape);
  test::await(std::move(dialog));
}

TEST_F(ImportDialogsTest, AddPaperOpensOnTheSearchTabWithoutSearchingAndImportFileHandsOver) {
  AddPaperOptions options;
  options.searchQuery = QStringLiteral("lamport clocks");
  auto dialog = showAddPaperDialog(&window, *locator, session.get(), "p1", options);
  settle();
  ASSERT_NE(part("add-paper-dialog"), nullptr);
  EXPECT_EQ(part<DTextField>("add-paper-query")->text(), QStringLiteral("lamport clocks"));
  EXPECT_TRUE(part("add-paper-query")->isVisible());
  EXPECT_EQ(part<TextLabel>("add-paper-filed")->text(), QStringLiteral("Filed into All papers."));
  // The query was filled in by the options, but nothing is sent until the button is pressed.
  EXPECT_TRUE(service.requestsTo(api("/external/search")).empty());

  service.on("GET", api("/external/search"),
             FixtureReply::json(200, R"({"results":[{"title":"Time, clocks, and the ordering of events",
               "year":1978,"source":"openalex","external_id":"W1"},{"title":"Clocks again","source":"arxiv",
               "external_id":"2101.1"}]})"));
  test::click(part<DButton>("add-paper-search"));
  ASSERT_TRUE(test::waitUntil([&] { return part("add-paper-hit-1") != nullptr; }));
  settle();
  grab("add-paper-search");

  // The add paper dialog has to close before the library import opens, so its task is awaited
  // before the new dialog is looked for.
  test::click(part<DButton>("add-paper-tab-import-file"));
  settle();
  test::await(std::move(dialog));
  settle();
  ASSERT_NE(part("library-import-dialog"), nullptr)
      << "the library import opens after the add paper dialog closed";
  // A single route shows that the first dialog is gone, not merely covered by the second.
  EXPECT_EQ(ModalRoute::openRoutes().size(), 1);
  // The test holds no task for this second dialog, so it closes it by key and lets the events run.
  test::key(panel(), Qt::Key_Escape);
  settle();
}

// Offline, the tabs that keep a paper for the next sync work as ever and say
// so; the tabs that need the service say why and keep what was typed, and
// their action comes back with the connection.
TEST_F(ImportDialogsTest, OfflineAddPaperKeepsWhatCanBeKeptAndSaysWhyTheRestWaits) {
  goOffline();
  test::await(app->recheckOnline());
  auto dialog = showAddPaperDialog(&window, *locator, session.get(), "p1", {});
  settle();
  // For each tab: the end of its object name, its action button, whether that button still works
  // offline, and a piece of the banner's text.
  const struct {
    const char* tab;
    const char* action;
    bool works;
    const char* note;
  } cases[] = {
      {"upload", "add-paper-upload", true, "A paper added here is kept on this computer"},
      {"link", "add-paper-link-add", true, "A paper added here is kept on this computer"},
      {"search", "add-paper-search", false, "Searching for papers needs a connection."},
      {"manual", "add-paper-manual-add", false, "Adding a paper by hand needs a connection."},
      {"drive", "add-paper-drive", false, "Google Drive import runs on the web and needs a connection."},
  };
  // Both fields are filled before the loop, so the buttons are judged by the connection and not by
  // an empty field: the manual one is off now and on again later with the same title.
  part<DTextField>("add-paper-link")->setText(QStringLiteral("10.1000/kept"));
  part<DTextField>("add-paper-manual-title")->setText(QStringLiteral("Typed while offline"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    test::click(part<DButton>(QStringLiteral("add-paper-tab-") + c.tab));
    settle();
    auto* banner = part("add-paper-banner");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->accessibleName().contains(QString::fromUtf8(c.note)))
        << banner->accessibleName().toStdString();
    auto* action = part<DButton>(c.action);
    EXPECT_TRUE(action->isVisible()) << "the tab stays in view under its note";
    EXPECT_EQ(action->isActionable(), c.works);
  }
  grab("add-paper-offline");

  // Back online: what was typed is still there and can be added.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  ASSERT_TRUE(test::await(app->recheckOnline()));
  settle();
  // A banner that was removed and one that is only hidden both pass.
  EXPECT_FALSE(part("add-paper-banner") && part("add-paper-banner")->isVisible());
  EXPECT_EQ(part<DTextField>("add-paper-manual-title")->text(), QStringLiteral("Typed while offline"));
  EXPECT_TRUE(part<DButton>("add-paper-manual-add")->isActionable());
  test::key(panel(), Qt::Key_Escape);
  test::await(std::move(dialog));
}

TEST_F(ImportDialogsTest, GoogleDriveSaysWhenTheBrowserCouldNotBeOpenedAndCopiesTheWholeAddress) {
  QList<QUrl> opened;
  // The opener captures this by reference, so the test can later turn failure into success without
  // installing another opener.
  bool answer = false;
  locator->setWebOpener([&](const QUrl& address) {
    opened << address;
    return answer;
  });
  QString copied;
  locator->setTextCopier([&](const QString& text) { copied = text; });
  EXPECT_FALSE(test::await(openGoogleDriveImport(*locator, *session, 7)));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].path().endsWith(QStringLiteral("/workspace/p1/library")))
      << opened[0].toString().toStdString();
  // The folder id is added to the query only when one is given; the second call, without a folder,
  // leaves "drive=connected" alone.
  EXPECT_EQ(opened[0].query(), QStringLiteral("drive=connected&folder=7"));
  ASSERT_FALSE(toasts.toasts().isEmpty());
  const ToastMessage failed = toasts.toasts().last();
  EXPECT_EQ(failed.message, QStringLiteral("Could not open your browser for Google Drive. ") +
                                opened[0].toString(QUrl::FullyEncoded));
  EXPECT_TRUE(failed.danger);
  ASSERT_TRUE(failed.action);
  // The toast's action must copy the same fully encoded address as its message shows, so that it
  // can be pasted into a browser as it is.
  failed.action();
  EXPECT_EQ(copied, opened[0].toString(QUrl::FullyEncoded));

  answer = true;
  EXPECT_TRUE(test::await(openGoogleDriveImport(*locator, *session, std::nullopt)));
  EXPECT_EQ(opened.last().query(), QStringLiteral("drive=connected"));
  EXPECT_EQ(toasts.toasts().last().message,
            QStringLiteral(
                "Google Drive import opened in your browser. Papers you import appear here as they finish."));
}

// By keys alone: Tab reaches Preview import, Space presses it, and once the
// report has replaced the button the focus is still in the dialog, Tab
// stays in it, and Escape closes it. Its decorative icons are not controls.
TEST_F(ImportDialogsTest, TheLibraryImportKeepsTheFocusAfterPreviewAndEscapeClosesIt) {
  // A text field on the page below the dialog. Any key that slips past the dialog would leave its
  // character here.
  auto* behind = new QLineEdit(&window);
  behind->setObjectName(QStringLiteral("page-behind"));
  behind->show();
  // The focus widget belongs to the active window, so the window is activated before the focus is
  // set.
  QApplication::setActiveWindow(&window);
  behind->setFocus();
  platform.pickAnswers = {{bib()}};
  auto dialog = showLibraryImportDialog(&window, *locator, *session, std::nullopt);
  settle();
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(test::unnamedControls(panel()), QStringList()) << "every control has a name";
  auto* choose = part<DButton>("library-import-references-choose");
  ASSERT_TRUE(test::tabUntil(&window, [&](QWidget* w) { return w == choose; }));
  test::windowKey(&window, Qt::Key_Space);
  ASSERT_TRUE(test::waitUntil([&] { return controller().references().has_value(); }));
  settle();
  auto* preview = part<DButton>("library-import-preview");
  ASSERT_TRUE(test::tabUntil(&window, [&](QWidget* w) { return w == preview; }));
  test::windowKey(&window, Qt::Key_Space);
  ASSERT_TRUE(test::waitUntil([&] { return controller().report().has_value(); }));
  settle();
  ModalRoute* route = ModalRoute::openRoutes().value(0);
  ASSERT_NE(route, nullptr);
  // The check follows each press, so a failure names the press at which the focus got out. The
  // route itself may hold the focus as well as a widget inside it.
  for (int i = 0; i < 12; ++i) {
    test::windowKey(&window, Qt::Key_Tab);
    ASSERT_TRUE(route->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == route)
        << "Tab " << i << " left the dialog for "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "nothing");
  }
  EXPECT_TRUE(behind->text().isEmpty());
  test::windowKey(&window, Qt::Key_Escape);
  settle();
  // Asks whether the task has finished instead of awaiting it, so a dialog that stayed open fails
  // the check rather than holding up the test.
  EXPECT_TRUE(test::finished(dialog)) << "Escape closes the dialog after a preview";
}

// A control that held the focus goes away: the focus comes back into the
// route rather than to the page under it, and keys typed then reach the route.
TEST(ModalRouteFocus, TheFocusStaysInsideWhenItsHolderIsHiddenOrDeleted) {
  test::KitSetup kit;
  kit.SetUp();
  QWidget window;
  auto* behind = new QLineEdit(&window);
  window.resize(600, 400);
  window.show();
  QApplication::setActiveWindow(&window);
  behind->setFocus();
  // The first round hides the focused field and the second deletes it, each in a route of its own.
  for (const bool deleteIt : {false, true}) {
    ModalRoute* route = ModalRoute::open(&window);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* first = new QLineEdit(content);
    auto* holder = new QLineEdit(content);
    column->addWidget(first);
    column->addWidget(holder);
    route->setContent(content);
    holder->setFocus();
    QCoreApplication::processEvents();
    if (deleteIt)
      delete holder;
    else
      holder->hide();
    // Bringing the focus back may take posted events that post others, hence more than one round.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // If the focus had fallen to the page, this letter would appear in the field behind.
    test::windowKey(&window, Qt::Key_A);
    EXPECT_TRUE(behind->text().isEmpty()) << deleteIt;
    EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget())) << deleteIt;
    test::windowKey(&window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(route->isClosed()) << "Escape reaches the route " << deleteIt;
    // processEvents() does not carry out deferred deletes here, so they are run by hand before the
    // next round opens its route. This must come after isClosed(), which still reads the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  kit.TearDown();
}

}  // namespace
}  // namespace quorvel
