// The Dropbox import dialog over its real controller, the application
// controller and the scripted service on loopback.

#include "desktop/pages/imports/dropbox_import_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "design/kit_test_support.h"
#include "desktop/native/platform_values.h"
#include "desktop/native/scriptable_desktop_platform.h"
#include "desktop/pages/library/library_select.h"
#include "desktop/widgets/d_button.h"
#include "features/imports/dropbox_import_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The fixture holds one import for each kind of row: running into a library folder, finished but
// still watching, failed with an error, and finished for good. The ids end up in object names such
// as dropbox-import-line-run, so changing one breaks the lookups below. The empty source_path
// stands for the Dropbox root.
const char* kImports = R"([
  {"id":"run","source_path":"/papers/2024","folder_id":11,"status":"running","imported_count":3,"skipped_count":1},
  {"id":"watch","source_path":"","status":"done","watching":true,"imported_count":12},
  {"id":"bad","source_path":"/broken","status":"failed","imported_count":0,"skipped_count":0,
   "last_error":"Dropbox refused the folder listing."},
  {"id":"old","source_path":"/old","status":"done","imported_count":2}])";

// The imports text is pasted in unquoted, so it must be a valid JSON array. statusJson(false)
// gives {"configured":true,"available":true,"connected":false,"imports":[]}.
std::string statusJson(bool connected, const std::string& imports = "[]", bool available = true) {
  return std::string(R"({"configured":true,"available":)") + (available ? "true" : "false") +
         R"(,"connected":)" + (connected ? "true" : "false") + R"(,"imports":)" + imports + "}";
}

// Runs the view in a bare window with recorders in place of toasts, browser and close. A test
// scripts the status with serveStatus() before open(), because open() attaches the view and waits
// for its reads to be answered.
class DropboxImportDialogTest : public test::KitTest {
 protected:
  // The client's base address already ends in /api/v1, so a scripted route has to carry the same
  // prefix to match.
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  void SetUp() override {
    KitTest::SetUp();
    // The sign-in is stored before initialize() runs, so it is there when the application
    // controller starts.
    stack.storeSignIn();
    test::await(stack.app->initialize());
    // Folder 11 sits under folder 10, which is why an import into 11 reads "Thesis/Methods" on its
    // row.
    service.on(
        "GET", api("/projects/p1/folders/tree"),
        FixtureReply::json(200, R"([{"id":10,"name":"Thesis","children":[{"id":11,"name":"Methods"}]}])"));
    // The root and /papers share this one listing; no test scripts another for a deeper folder.
    service.on("GET", api("/integrations/dropbox/folders"),
               FixtureReply::json(200, R"({"folders":[{"name":"papers","path":"/papers"},
                                                       {"name":"Reading list","path":"/Reading list"}]})"));
    session = std::make_unique<ProjectSession>(quorvelApi, *stack.app, std::nullopt, "p1");
  }

  // Order matters here. Open routes close first, then the window takes the view and its controller
  // with it, and only then is the session that the controller refers to disposed.
  void TearDown() override {
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    window.reset();
    session->dispose();
    KitTest::TearDown();
  }

  // A second call changes what the next read gets, which is how a test moves the service from one
  // state to another while the dialog is open.
  void serveStatus(const std::string& body, int code = 200) {
    service.on("GET", api("/projects/p1/integrations/dropbox"), FixtureReply::json(code, body));
  }

  // Each call replaces the window and with it the earlier view, so pointers from a previous open()
  // are dead afterwards. Pass attach as false when the first read must not be waited for.
  DropboxImportView& open(QSize size = QSize(1280, 800), bool attach = true) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    DropboxImportController::Host host;
    host.toast = [this](const QString& text) { toasts << text; };
    // Returning true tells the controller that the browser did open, which is what moves the
    // connect card to its waiting state.
    host.openBrowser = [this](const QUrl& address) {
      opened << address;
      return true;
    };
    auto controller = std::make_unique<DropboxImportController>(quorvelApi, *stack.app, *session, host);
    DropboxImportView::Inputs inputs;
    inputs.app = stack.app.get();
    inputs.platform = &platform;
    inputs.close = [this] { ++closes; };
    // The window owns the view, and the view owns the controller; the raw pointer is good until
    // the window is reset or replaced.
    view = new DropboxImportView(std::move(controller), std::move(inputs), window.get());
    window->show();
    QApplication::setActiveWindow(window.get());
    // Attaching starts the first status read, so the reply has to be scripted by now.
    if (attach) view->attach(std::nullopt);
    settled();
    return *view;
  }

  // Animations done (the 3 s status timer may tick meanwhile), every read
  // answered, and the panel placed as the dialog places it.
  void settled() {
    settle();
    idle();
    const QSize hint = view->sizeHint();
    // No layout holds the view in this window, so its size hint is applied by hand. A hint 560
    // wide in a 1280 wide window is placed at x = 360.
    view->setGeometry((window->width() - hint.width()) / 2, (window->height() - hint.height()) / 2,
                      hint.width(), hint.height());
    QCoreApplication::processEvents();
  }
  // An answered request is not enough: the controller's own flags must drop too, since it still
  // has to take in the reply. The extra event passes let updates posted by that work reach the
  // widgets.
  void idle() {
    test::waitUntil([&] {
      return client.exchangesUnderWay() == 0 && !view->controller().refreshing() &&
             !view->controller().loadingFolders();
    });
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }

  template <class T = QWidget>
  T* named(const QString& name) const {
    // Gives null both when the name is absent and when the object is not a T, so the tests use it
    // to check that something is not shown.
    return view->findChild<T*>(name);
  }
  // isVisibleTo(view) leaves out labels inside hidden parts of the view without depending on
  // whether the window itself is showing.
  QStringList texts() const {
    QStringList out;
    for (TextLabel* label : view->findChildren<TextLabel*>())
      if (label->isVisibleTo(view)) out << label->text();
    return out;
  }
  // The first visible match wins and null means none, so a bare EXPECT_TRUE on the result checks
  // that the button is there.
  DButton* buttonLabelled(const QString& label) const {
    for (DButton* button : view->findChildren<DButton*>())
      if (button->label() == label && button->isVisibleTo(view)) return button;
    return nullptr;
  }
  // Saves one picture per theme, for example dropbox-connect-light and dropbox-connect-dark. The
  // light theme is put back at the end, so the steps after a grab do not run in the dark one.
  void grabBoth(const QString& name) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      useTheme(brightness);
      settle();
      test::saveScreen(window.get(), name + (brightness == Brightness::dark ? QStringLiteral("-dark")
                                                                            : QStringLiteral("-light")));
    }
    useTheme(Brightness::light);
    idle();
  }
  void offline() {
    stack.goOffline();
    // Cutting the connection does not by itself inform the application controller; the recheck
    // makes it notice before the dialog is looked at.
    test::await(stack.app->recheckOnline());
    ASSERT_FALSE(stack.app->online());
  }

  // The order of these members is needed: the client reads the service's origin while it is built,
  // and the stack takes both. Destruction runs the other way, so the window and session go before
  // the client and service they use.
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  test::AppStack stack{service, client, clock};
  QuorvelApi quorvelApi{client};
  test::ScriptableDesktopPlatform platform;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<QWidget> window;
  DropboxImportView* view = nullptr;
  QStringList toasts;
  QList<QUrl> opened;
  int closes = 0;
};

// Pins the order of the parts: status, counts, watching, folder. The counts are 3 and 1 in each
// case, yet a queued import leaves them out, and a finished one starts with them and has no status
// word.
TEST(DropboxImportLine, ReadsTheStatusCountsWatchAndFolder) {
  struct Case {
    const char* status;
    bool watching;
    std::optional<QString> folder;
    const char* expected;
  };
  const Case cases[] = {
      {"queued", false, std::nullopt, "Waiting to start"},
      {"queued", true, QString("Thesis"), "Waiting to start · watching · into Thesis"},
      {"running", false, std::nullopt, "Importing · 3 imported · 1 skipped"},
      {"failed", true, std::nullopt, "Stopped with an error · 3 imported · 1 skipped · watching"},
      {"done", false, QString("Thesis/Methods"), "3 imported · 1 skipped · into Thesis/Methods"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dropboxImportLine(c.status, 3, 1, c.watching, c.folder), c.expected) << c.status;
}

TEST_F(DropboxImportDialogTest, ConnectedShowsTheChooserAndTheImportRows) {
  serveStatus(statusJson(true, kImports));
  for (const QSize size : {QSize(1280, 800), QSize(1024, 640)}) {
    open(size);
    EXPECT_EQ(named<TextLabel>("dropbox-path")->text(), "Dropbox root");
    EXPECT_EQ(named<TextLabel>("dropbox-selected")->text(), "Choose a folder to import");
    EXPECT_FALSE(named<DButton>("dropbox-import")->isActionable()) << "nothing chosen yet";
    // The folder name is not in the import itself, only folder_id 11; it is looked up in the
    // scripted folder tree.
    EXPECT_EQ(named<TextLabel>("dropbox-import-line-run")->text(),
              "Importing · 3 imported · 1 skipped · into Thesis/Methods");
    EXPECT_TRUE(buttonLabelled("Cancel import"));
    // This import has the status "done", as "old" has; only its watching flag earns it a button.
    EXPECT_TRUE(named<DButton>("dropbox-stop-watch")) << "a watching import shows Stop watch";
    EXPECT_EQ(named<DButton>("dropbox-stop-watch")->label(), "Stop watch");
    EXPECT_EQ(named<DButton>("dropbox-again-bad")->label(), "Import again");
    EXPECT_FALSE(named<DButton>("dropbox-again-old")) << "a finished import has no button";
    EXPECT_TRUE(
        texts().contains("Skipped PDFs were already in the project, over the size limit or not readable."));
    EXPECT_TRUE(texts().contains("Dropbox refused the folder listing."));
    EXPECT_LE(view->width(), 560);
    // At least 48 pixels of window height stay free: the limit is 752 in the 800 high window and
    // 592 in the 640 high one.
    EXPECT_LE(view->height(), size.height() - 48);
    grabBoth(QStringLiteral("dropbox-connected-%1").arg(size.width()));
    // Takes the view down with its window, so the next size starts from a fresh dialog.
    window.reset();
  }
}

TEST_F(DropboxImportDialogTest, ChoosingAFolderAWatchedDuplicateAndAStart) {
  serveStatus(statusJson(true, kImports));
  open();
  // The root is watched already: choosing it says so and keeps Import PDFs off.
  QTest::mouseClick(named("dropbox-choose"), Qt::LeftButton);
  settled();
  // The chooser opens on the root, which matches the "watch" import and its empty source_path.
  EXPECT_EQ(
      named<TextLabel>("dropbox-duplicate")->text(),
      "Dropbox root is already being watched for this project. Stop the watch below to start it again.");
  EXPECT_FALSE(named<DButton>("dropbox-import")->isActionable());
  grabBoth("dropbox-duplicate");

  // Into /papers by the keyboard, then choose it, watch it and start.
  auto* row = named("dropbox-folder-papers");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->accessibleName(), "Open papers");
  row->setFocus();
  QTest::keyClick(row, Qt::Key_Return);
  settled();
  EXPECT_EQ(named<TextLabel>("dropbox-path")->text(), "/papers");
  ASSERT_TRUE(named("dropbox-up"));
  // /papers is neither the watched root nor the running /papers/2024, so this choice brings up no
  // duplicate and Import PDFs can become active.
  QTest::mouseClick(named("dropbox-choose"), Qt::LeftButton);
  QTest::mouseClick(named("dropbox-watch"), Qt::LeftButton);
  settled();
  EXPECT_TRUE(view->controller().watch()) << "a click anywhere on the row toggles the watch";
  auto* watch = named<KitWidget>("dropbox-watch");
  EXPECT_EQ(watch->accessibleRole(), QAccessible::CheckBox);
  EXPECT_TRUE(watch->accessibleState().checked);
  service.on("POST", api("/projects/p1/integrations/dropbox/imports"),
             FixtureReply::json(201, R"({"id":"n"})"));
  ASSERT_TRUE(named<DButton>("dropbox-import")->isActionable());
  QTest::mouseClick(named("dropbox-import"), Qt::LeftButton);
  // The toast marks the end of the start, so waiting for it makes sure the request has been
  // answered before it is counted.
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
  settled();
  const auto starts = service.requestsTo(api("/projects/p1/integrations/dropbox/imports"));
  ASSERT_EQ(starts.size(), 1u);
  // Both sides are parsed, so key order and spacing do not matter. folder_id is null because no
  // library folder was picked.
  EXPECT_EQ(Json::parse(starts[0].body),
            Json::parse(R"({"source_path":"/papers","folder_id":null,"watch":true})"));
  EXPECT_EQ(toasts.back(), "Dropbox folder import and watch started");
  // A successful start clears the choice, which brings back the first prompt.
  EXPECT_EQ(named<TextLabel>("dropbox-selected")->text(), "Choose a folder to import");
}

// While a start runs "Import PDFs" shows its progress and is disabled: no
// second start, and Tab passes it by.
TEST_F(DropboxImportDialogTest, ImportPdfsIsDisabledWhileAStartRuns) {
  serveStatus(statusJson(true, "[]"));
  open();
  // With no imports in the status the root is not a duplicate, so choosing it is enough to enable
  // the button.
  QTest::mouseClick(named("dropbox-choose"), Qt::LeftButton);
  settled();
  ASSERT_TRUE(named<DButton>("dropbox-import")->isActionable());
  FixtureReply slow = FixtureReply::json(201, R"({"id":"n"})");
  // The delay leaves time to look at the button while the request is still open.
  slow.delay = std::chrono::milliseconds(400);
  service.on("POST", api("/projects/p1/integrations/dropbox/imports"), slow);
  QTest::mouseClick(named("dropbox-import"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return view->controller().starting(); }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Checked again after the event passes, so that the expectations below surely describe a start
  // still under way.
  ASSERT_TRUE(view->controller().starting());
  auto* start = named<DButton>("dropbox-import");
  ASSERT_TRUE(start);
  EXPECT_TRUE(start->isBusy());
  EXPECT_TRUE(start->accessibleState().disabled);
  EXPECT_EQ(start->focusPolicy(), Qt::NoFocus) << "a disabled button is no Tab stop";
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(service.requestsTo(api("/projects/p1/integrations/dropbox/imports")).size(), 1u);
}

TEST_F(DropboxImportDialogTest, TheConnectCardWaitsForTheBrowserAndAFocusChecksAgain) {
  serveStatus(statusJson(false));
  open(QSize(1024, 640));
  EXPECT_EQ(named<DButton>("dropbox-connect")->label(), "Connect Dropbox");
  grabBoth("dropbox-connect");
  QTest::mouseClick(named("dropbox-connect"), Qt::LeftButton);
  settled();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(named<DButton>("dropbox-connect")->label(), "Open the browser again");
  ASSERT_TRUE(named("dropbox-check-again"));
  EXPECT_EQ(named<TextLabel>("dropbox-waiting")->accessibleRole(), QAccessible::AlertMessage);
  grabBoth("dropbox-waiting");

  // Back in the window, still not connected.
  emit platform.windowEvent(WindowEventKind::focus);
  // The focus event makes the controller read the status again. The reply still says not
  // connected, so the wait ends with an error instead of the chooser.
  ASSERT_TRUE(test::waitUntil([&] { return !view->controller().waitingForBrowser(); }));
  settled();
  EXPECT_EQ(named<TextLabel>("dropbox-error")->text(),
            "Dropbox is not connected yet. Finish connecting in your browser, or try again.");
  EXPECT_FALSE(named("dropbox-check-again"));
}

TEST_F(DropboxImportDialogTest, CheckingUntilTheFirstAnswer) {
  FixtureReply slow = FixtureReply::json(200, statusJson(true));
  // The reply is held back until service.release(), which keeps the first read open for as long as
  // the test needs.
  slow.stallBeforeHeaders = true;
  serveStatus("");
  service.on("GET", api("/projects/p1/integrations/dropbox"), slow);
  // The view is attached separately because open() ends by waiting for unanswered reads, and this
  // one stays unanswered until it is released.
  open(QSize(1280, 800), false);
  view->attach(std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return view->controller().refreshing(); }));
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(named("dropbox-checking"));
  // settled() would wait for the held read, so the view is sized directly here.
  view->adjustSize();
  grabBoth("dropbox-checking");
  service.release();
  settled();
  EXPECT_TRUE(named("dropbox-import"));
}

TEST_F(DropboxImportDialogTest, FailedUnavailableAndOfflineViews) {
  // The very first read fails, so there is no earlier status to fall back on and only the error
  // and its retry can show.
  serveStatus(R"({"detail":"Dropbox is down"})", 500);
  open();
  ASSERT_TRUE(named<TextLabel>("dropbox-error"));
  EXPECT_TRUE(buttonLabelled("Try again"));
  grabBoth("dropbox-status-failed");

  // A good read, then a failing one: the imports stay under the notice.
  serveStatus(statusJson(true, kImports));
  QTest::mouseClick(buttonLabelled("Try again"), Qt::LeftButton);
  settled();
  ASSERT_TRUE(named("dropbox-import"));
  serveStatus("{}", 500);
  // Awaiting the refresh makes sure the failed answer has been taken in before the view is
  // checked.
  test::await(view->controller().refresh());
  settled();
  EXPECT_TRUE(texts().contains("Dropbox import is temporarily unavailable"));
  EXPECT_TRUE(named("dropbox-imports"));
  EXPECT_FALSE(named("dropbox-again-bad")) << "no repeat while the status is unusable";
  EXPECT_TRUE(named("dropbox-disconnect"));
  grabBoth("dropbox-unavailable");

  offline();
  settled();
  EXPECT_TRUE(
      texts().contains("Importing from Dropbox needs a connection. Close this dialog to keep reading and "
                       "editing saved library data offline."));
  // The button was usable under the notice above; offline it stays in place but cannot be pressed.
  EXPECT_FALSE(named<DButton>("dropbox-disconnect")->isActionable());
  grabBoth("dropbox-offline");
}

TEST_F(DropboxImportDialogTest, PausedUploadsKeepTheChooserUnderTheBanner) {
  service.on("GET", "/api/v1/platform/status", FixtureReply::json(200, R"({"uploads":{"open":false}})"));
  // The paused state is read before the dialog opens, so the view is built with uploads already
  // closed.
  test::await(stack.app->refreshPlatformState());
  serveStatus(statusJson(true));
  open();
  EXPECT_TRUE(
      texts().contains("Adding papers is paused for now, so a Dropbox folder cannot be imported. Your "
                       "library is still readable; try again a little later."));
  // The folder can still be chosen and, with no imports, is no duplicate; the pause alone keeps
  // Import PDFs off.
  QTest::mouseClick(named("dropbox-choose"), Qt::LeftButton);
  settled();
  EXPECT_FALSE(named<DButton>("dropbox-import")->isActionable());
  grabBoth("dropbox-paused");
}

TEST_F(DropboxImportDialogTest, DisconnectAsksFirstAndEscapeCloses) {
  serveStatus(statusJson(true));
  open();
  service.on("DELETE", api("/integrations/dropbox"), FixtureReply::json(204, ""));
  QTest::mouseClick(named("dropbox-disconnect"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !ModalRoute::openRoutes().isEmpty(); }));
  ModalRoute* confirm = ModalRoute::openRoutes().last();
  settle();
  DButton* yes = nullptr;
  // The search stays inside the confirmation, since the dialog underneath has a disconnect button
  // of its own.
  for (DButton* button : confirm->findChildren<DButton*>())
    if (button->label() == "Disconnect") yes = button;
  ASSERT_TRUE(yes);
  EXPECT_TRUE(service.requestsTo(api("/integrations/dropbox")).empty()) << "nothing before the answer";
  // Changed before the click, so the status read that follows the disconnect finds the account
  // gone.
  serveStatus(statusJson(false));
  QTest::mouseClick(yes, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return toasts.contains("Dropbox disconnected"); }));
  settled();
  EXPECT_EQ(service.requestsTo(api("/integrations/dropbox")).size(), 1u);
  EXPECT_TRUE(named("dropbox-connect")) << "back to the connect card";

  // The close callback only counts, so the view outlives Escape. A count of exactly 1 also shows
  // that disconnecting did not close the dialog.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace quorvel
