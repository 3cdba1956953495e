// The phone and tablet shell over a signed-in application controller on the
// scripted service: the bars and their selection, the tablet chrome and its
// drawer, the projects grid, the writings, the capture sheet, the lifecycle,
// the account actions, and the roads a user takes between them.

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "design/kit_test_support.h"
#include "design/theme_crossfade.h"
#include "features/account/account_controller.h"
#include "features/capture/capture_controller.h"
#include "features/comments/paper_discussion_controller.h"
#include "features/device/dev_biometric.h"
#include "features/library/library_controller.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/mobile_shell/tablet_writings.h"
#include "features/notifications/notifications_controller.h"
#include "features/projects/project_controllers.h"
#include "features/reader/reader_controller.h"
#include "state/announcements/announcements_controller.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/boot_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "ui/ask/ask_screen.h"
#include "ui/credits/credits_screen.h"
#include "ui/discover/discover_card_list.h"
#include "ui/discover/discover_list.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "ui/kit/sheets.h"
#include "ui/library/library_panels.h"
#include "ui/library/mobile_library_screen.h"
#include "ui/library/mobile_paper_list.h"
#include "ui/library/pull_to_refresh.h"
#include "ui/notes/notes_screen.h"
#include "ui/offline/offline_screen.h"
#include "ui/paper/paper_screen.h"
#include "ui/people/people_screen.h"
#include "ui/phone/account_screen.h"
#include "ui/phone/activity_screen.h"
#include "ui/progress/progress_screen.h"
#include "ui/reader/phone_reader_screen.h"
#include "ui/reader/reader_screen.h"
#include "ui/shell/account_actions.h"
#include "ui/shell/capture_sheet.h"
#include "ui/shell/mobile_screens.h"
#include "ui/shell/mobile_welcome_guide.h"
#include "ui/shell/shell_panel_layer.h"
#include "ui/shell/shell_screen.h"
#include "ui/shell/tablet_chrome.h"
#include "ui/start/mobile_app.h"
#include "widgets/display.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"

namespace quorvel {
namespace {

using namespace mobile;
using test::FixtureReply;

// The cached projects of the whole suite, written into the store by SetUp. The third is archived,
// so the tests expect two projects and 29 + 0 = 29 papers. The first, p1, is the one the shell
// opens by itself, and p2 has no papers. Changing a name or a count here changes the texts many
// tests compare with.
const std::string kProjects =
    R"({"projects":[{"id":"p1","name":"Thesis background","role":"owner","paper_count":29,"member_count":6,)"
    R"("last_opened_at":"2026-01-05T08:00:00Z"},{"id":"p2","name":"Reading list","paper_count":0},)"
    R"({"id":"p3","name":"Old course","is_archived":true}],"total":3})";

// The one shown: panels closed in a test's loop wait for their deferred
// delete hidden.
template <class T>
T* shownIn(QWidget* root) {
  // Each visible match replaces the one before, so the last visible widget in child order is
  // returned, and null when none is visible. A widget counts as visible only when its parents are
  // shown too, so this works only after the window has been shown.
  T* found = nullptr;
  for (T* widget : root->findChildren<T*>()) {
    if (widget->isVisible()) found = widget;
  }
  return found;
}

// The library list of a library page (under the phone's header).
MobileLibraryScreen* libraryListOf(QWidget* page) {
  // A null page gives null, so callers can pass the result of top() straight in. The cast comes
  // before the search because findChild looks at descendants and not at the page itself: one page
  // is the list, another, such as the phone's, holds it under a header.
  if (page == nullptr) return nullptr;
  if (auto* list = qobject_cast<MobileLibraryScreen*>(page)) return list;
  return page->findChild<MobileLibraryScreen*>();
}

// The kit's fonts, theme and animation clock, with its settle open to the fixture.
struct ShellKit final : test::KitTest {
  // The test base leaves TestBody abstract, so an empty one is needed before the kit can be a
  // plain member of the fixture. The using lines below open its inherited set-up, tear-down and
  // clock calls, which the fixture has to run by hand.
  void TestBody() override {}
  using KitTest::advance;
  using KitTest::settle;
  using KitTest::SetUp;
  using KitTest::TearDown;
  using KitTest::tokens;
  using KitTest::useTheme;
};

// Scripted service, signed-in controller, store and mobile services in one fixture. SetUp brings
// the app to a settled state with its projects cached; a test then scripts further replies, and
// show() builds the shell, whose pages start loading at once. So a reply that the first load needs
// has to be set before show() is called, and later ones before the step that asks for them.
class MobileShellTest : public test::ServiceTest, public test::AppStack {
 protected:
  // Bases are constructed in the order they are listed, so what the service fixture owns exists
  // before the application stack is given references to it. Swapping the two bases would hand over
  // objects not yet constructed.
  MobileShellTest() : AppStack(service, client, clock) {}

  // Order matters here: the sign-in is stored and the replies are scripted before the controller
  // starts, the start-up sync ends before projects are written, and the navigator and services are
  // made last, over a library that already has its projects.
  void SetUp() override {
    // The kit comes up before anything else, as the widgets and the animation clock of all later
    // steps depend on it; TearDown takes it down last for the same reason.
    kit.SetUp();
    // The stored sign-in has to be there before initialize() runs, because the controller is
    // expected to be signed in as soon as that call has ended.
    storeSignIn();
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada Demo"})"));
    service.on("GET", api("/notifications"), FixtureReply::json(200, R"({"items":[],"unread_count":0})"));
    // The event stream sends its greeting and is then held open, so that it neither ends nor
    // brings further events during a test. A change a test sees therefore comes from its own steps
    // or from a load.
    service.on("GET", api("/me/events"),
               FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold));
    // Two writings that differ on purpose: one is LaTeX with a file count, the other plain without
    // one. The writing test reads from them "2 drafts", both format badges, a single "Pro" and "3
    // files".
    service.on(
        "GET", api("/projects/p1/writings"),
        FixtureReply::json(200, R"([{"id":"w1","title":"Thesis draft","format":"latex","file_count":3},)"
                                R"({"id":"w2","title":"Notes","format":"plain"}])"));
    // initialize() ending does not mean that the sync it started has ended, hence the separate
    // wait below. The projects are stored only after that, so that no running sync works on the
    // store at the same time.
    test::await(app->initialize());
    ASSERT_TRUE(app->signedIn());
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    const Json listed = Json::parse(kProjects);
    // Each project is stored under its own id both as the record's key and as the project it
    // belongs to. The archived one is stored as well; leaving it out is the business of the
    // screens, which the tests check.
    for (const Json& project : listed["projects"]) {
      RecordOptions options;
      options.projectId = QString::fromStdString(project["id"].get<std::string>());
      test::await(store->upsertRecord(QStringLiteral("project"), *options.projectId, project, options));
    }
    // Writing to the store does not by itself fill the controller's library; this reads the cached
    // records into it. The assertion after it stops a test early when no project arrived, rather
    // than letting the shell open without one.
    test::await(app->loadCachedLibrary());
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); })) << "syncing";
    ASSERT_FALSE(app->library().projects().isEmpty());
    // The services object is built from references to the navigator, the captures and the
    // controller, so it is made after them and must be released before them, which TearDown does.
    navigator = std::make_unique<MobileNavigator>();
    captures = std::make_unique<CaptureController>(*app, share);
    mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
  }
  // Takes things down from the outside in: the widgets first, as they use the services, then the
  // services, then the captures, which are disposed while the controller still exists, then the
  // navigator and the controller, and the kit at the end. Another order would leave an object
  // holding a reference to one already destroyed.
  void TearDown() override {
    window.reset();
    mobile.reset();
    captures->dispose();
    captures.reset();
    navigator.reset();
    app.reset();
    kit.TearDown();
  }

  // Builds a shell of the given size in a new window and lets its first frames settle. The size
  // decides the form: 390 wide gives the phone, 1024 and 1366 the tablet. The returned shell
  // belongs to the window, so the pointer is dead once the window is reset or show() is called
  // again. An older window goes only after the new one is made; tests that change the form
  // therefore reset it themselves beforehand.
  ShellScreen* show(QSize size) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    mobile->provideTo(window.get());
    auto* shell = new ShellScreen(*mobile, fingerprint, window.get());
    // The shell is a plain child without a layout, so sizing the window does not size it. It gets
    // its size here before it is shown, and a test that resizes the window later has to resize the
    // shell as well.
    shell->resize(size);
    window->show();
    // Key presses and focus go to the active window, so the new one is made active before its
    // events are processed and its animations are run to their end.
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
    kit.settle();
    return shell;
  }

  // The recorded requests of one method to one path, copied in the order the service recorded
  // them. The path is given without the API prefix and must match exactly, so "/papers" does not
  // count "/papers/1". The health check has no such prefix, which is why tests count it through
  // requestsTo() instead.
  std::vector<test::RecordedRequest> sent(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requests()) {
      if (request.method == method && request.path == api(path)) out.push_back(request);
    }
    return out;
  }
  // The page at the top of a tab's stack: the last key is the page opened last. A tab without
  // pages, or no tab at all, gives null.
  static QWidget* top(ShellTabPages* pages) {
    return pages && !pages->keys().isEmpty() ? pages->pageWidget(pages->keys().constLast()) : nullptr;
  }

  // Members are destroyed in reverse, so the window, declared last, goes before the services,
  // navigator and platform it uses, even where TearDown has not already released it.
  ShellKit kit;
  QuorvelApi quorvelApi{client};
  ToastController toasts{clock};
  test::FakeMobilePlatform platform;
  SimulatedBiometricAuthenticator fingerprint{true};
  std::unique_ptr<MobileNavigator> navigator;
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> mobile;
  std::unique_ptr<QWidget> window;
};

// Nothing in the set-up picks a form or a project, so both values checked first come from the
// shell itself: the form from the size, the project from the first cached one, for which it also
// opens a session.
TEST_F(MobileShellTest, APhoneShowsItsBarUnlessTheRouteHidesItAndTheFirstProjectIsChosen) {
  ShellScreen* shell = show(QSize(390, 844));
  EXPECT_EQ(navigator->formFactor(), FormFactor::phone);
  EXPECT_EQ(navigator->projectId(), QStringLiteral("p1"));
  ASSERT_NE(shell->session(), nullptr);
  EXPECT_EQ(shell->session()->projectId(), QStringLiteral("p1"));
  ASSERT_NE(shell->bottomBar(), nullptr);
  EXPECT_TRUE(shell->bottomBar()->isVisible());
  EXPECT_EQ(shell->rail(), nullptr);
  test::saveScreen(window.get(), QStringLiteral("mobile-shell-phone"));

  // The paper is pushed on the library tab, so popping it returns to that tab's root, where the
  // bar belongs. Both checks run without letting animations settle: the bar follows the route at
  // once.
  navigator->push(PaperRoute{5, PaperTab::summary, MobileTab::library, std::nullopt});
  EXPECT_FALSE(shell->bottomBar()->isVisible()) << "a paper hides the bar";
  navigator->pop();
  EXPECT_TRUE(shell->bottomBar()->isVisible());

  // The account tab shows the bar with nothing selected.
  navigator->showMore(DeviceRoute{});
  ASSERT_NE(shell->bottomBar(), nullptr);
  // The account tab has no button of its own in the phone's bar, so a current button here would
  // name a tab the user is not in.
  for (TNavButton* button : shell->bottomBar()->buttons()) EXPECT_FALSE(button->current());
  test::saveScreen(window.get(), QStringLiteral("mobile-device-phone"));

  // Back: the account tab's stack pops, then the library, then the app is left.
  shell->back();
  shell->back();
  EXPECT_EQ(navigator->currentTab(), MobileTab::library);
  shell->back();
  // The fake platform counts requests to leave the app. Exactly one shows that the two earlier
  // back steps were used up inside the shell and did not reach the platform.
  EXPECT_EQ(platform.leaves, 1);
}

// The phone's list of other signed-in devices pictures each by the kind its
// name gives, as the desktop's does.
TEST_F(MobileShellTest, OtherSignedInDevicesArePicturedByTheKindTheirNameGives) {
  // The reply carries a name and no kind, so the picture has to be worked out from words in the
  // name: "iPad" gives the tablet, "phone" the smartphone, "laptop" the laptop.
  service.on("GET", api("/me/tokens"), FixtureReply::json(200, R"([{"id": "t1", "name": "Ada's iPad"},
                                                                   {"id": "t2", "name": "Pixel phone"},
                                                                   {"id": "t3", "name": "Work laptop"}])"));
  show(QSize(390, 844));
  navigator->showMore(DeviceRoute{});
  // Reads title and icon name of each list row in the window at this moment. Other rows of the
  // page land in the map too, so the checks look entries up by title and never by count or
  // position.
  const auto pictured = [&] {
    QMap<QString, QString> icons;
    for (TListRow* row : window->findChildren<TListRow*>())
      icons.insert(row->title(), QString::fromLatin1(row->icon().name));
    return icons;
  };
  // The devices arrive with the answer to a request. The last one listed is waited for, and the
  // snapshot compared below is taken only after it is there.
  ASSERT_TRUE(test::waitUntil([&] { return pictured().contains(QStringLiteral("Work laptop")); }));
  const QMap<QString, QString> icons = pictured();
  EXPECT_EQ(icons.value(QStringLiteral("Ada's iPad")), QStringLiteral("tablet"));
  EXPECT_EQ(icons.value(QStringLiteral("Pixel phone")), QStringLiteral("smartphone"));
  EXPECT_EQ(icons.value(QStringLiteral("Work laptop")), QStringLiteral("laptop"));
}

// The counterpart of the phone test: the same cached projects at a landscape size must bring the
// rail and the top bar, and no bottom bar. The grid is then checked for its columns, for card
// heights and for its own height, as a grid that reports too little height would cut its last row.
TEST_F(MobileShellTest, ATabletHasTheRailTheTopBarAndTheProjectsGrid) {
  ShellScreen* shell = show(QSize(1366, 1024));
  EXPECT_EQ(navigator->formFactor(), FormFactor::tablet);
  ASSERT_NE(shell->rail(), nullptr);
  EXPECT_EQ(shell->bottomBar(), nullptr);
  ASSERT_NE(shell->topBar(), nullptr);
  navigator->selectTab(MobileTab::projects);
  kit.settle();
  auto* screen = qobject_cast<ProjectsScreen*>(shell->tabPages(MobileTab::projects)->currentWidget());
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->grid(), nullptr);
  // Two active projects; the archived one is neither shown nor counted.
  EXPECT_EQ(screen->page()->subtitleLabel()->text(),
            QStringLiteral("You have 2 projects holding 29 papers."));
  // Three columns mean a grid between 872 and 1167 wide by the grid's rule: (872 + 16) / 296 is
  // exactly 3, and at 1168 it would be 4. The window's 1366 less what stands beside the grid falls
  // in that range.
  EXPECT_EQ(screen->grid()->columns(), 3);
  // The cards of a row are drawn as tall as the row, and the grid is as tall
  // as its rows, so the page scrolls to the last card rather than cutting it.
  const QList<TPressable*> cards = screen->grid()->findChildren<TPressable*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(cards.size(), 2);
  int bottom = 0;
  // Two heights are compared for each card: the drawn box must fill the whole widget, and the
  // widget must be at least as tall as its content needs at this width. QRect::bottom() is the
  // last row inside the rectangle, so one is added to get the height down to the card's end.
  for (TPressable* card : cards) {
    EXPECT_EQ(card->boxRect(), QRectF(card->rect())) << card->semanticLabel().toStdString();
    EXPECT_GE(card->height(), card->child()->heightForWidth(card->width()));
    bottom = std::max(bottom, card->geometry().bottom() + 1);
  }
  EXPECT_EQ(cards[0]->height(), cards[1]->height());
  EXPECT_GE(screen->grid()->height(), bottom);
  test::saveScreen(window.get(), QStringLiteral("mobile-projects-tablet-landscape"));

  // A reader hides the top bar; a paper keeps it.
  navigator->push(ReaderRoute{5, MobileTab::library, std::nullopt, std::nullopt});
  // On the tablet a hidden top bar is gone and the accessor returns null, while the phone's bottom
  // bar only turns invisible on a paper. Code that keeps a pointer to the top bar over a route
  // change would hold a dead one, so it is asked for anew.
  EXPECT_EQ(shell->topBar(), nullptr);
  navigator->pop();
  navigator->push(PaperRoute{5, PaperTab::summary, MobileTab::library, std::nullopt});
  EXPECT_NE(shell->topBar(), nullptr);
}

// Two ways out of a reader. Back must land on the paper below it, which is why the paper is pushed
// before the reader. Opening another project replaces the session whose controllers the reader
// works with, so the reader must not go on with the old one.
TEST_F(MobileShellTest, ATabletReaderGoesBackToItsPaperAndSurvivesAnotherProjectBeingOpened) {
  ShellScreen* shell = show(QSize(1366, 1024));
  navigator->selectTab(MobileTab::library);
  navigator->push(PaperRoute{5, PaperTab::summary, MobileTab::library, std::nullopt});
  navigator->push(ReaderRoute{5, MobileTab::library, std::nullopt, std::nullopt});
  kit.settle();
  auto* reader = shell->findChild<ReaderScreen*>();
  ASSERT_NE(reader, nullptr) << "the tablet's reader route shows the reader";
  ASSERT_NE(reader->reader(), nullptr) << "made for the open project";
  test::click(reader->header()->backButton());
  kit.settle();
  ASSERT_TRUE(navigator->current().is<PaperRoute>()) << "back leaves the reader for its paper";
  // Leaving has to remove the reader, and not merely cover it: a reader that stayed behind would
  // be found here.
  EXPECT_EQ(shell->findChild<ReaderScreen*>(), nullptr);

  // Opening another project while a reader is shown takes the reader's
  // session away under it.
  navigator->push(ReaderRoute{5, MobileTab::library, std::nullopt, std::nullopt});
  kit.settle();
  ASSERT_NE(shell->findChild<ReaderScreen*>(), nullptr);
  // The project changes while the reader is the page in front, with no back step before it.
  // Settling and one more turn of the event loop let the shell rebuild its pages before they are
  // looked at.
  navigator->selectProject(QStringLiteral("p2"));
  kit.settle();
  QCoreApplication::processEvents();
  // Three outcomes are accepted: no reader at all, one without a controller, or one made for p2.
  // What fails is a reader that still holds a controller of p1.
  for (ReaderScreen* left : shell->findChildren<ReaderScreen*>()) {
    EXPECT_TRUE(!left->reader() || left->reader()->projectId() == u"p2")
        << "no reader of the old project stays";
  }
}

TEST_F(MobileShellTest, APhonePaperReadsItsPdfInThePhoneReaderAndComesBack) {
  // The paper is put in the store because no answer for it is scripted on the service: the paper
  // screen can show it, and offer its read button, from the cached record.
  RecordOptions options;
  options.projectId = QStringLiteral("p1");
  test::await(store->upsertRecord(QStringLiteral("paper"), QStringLiteral("5"),
                                  Json{{"id", 5}, {"project_id", "p1"}, {"title", "Graphs: a survey"}},
                                  options));
  ShellScreen* shell = show(QSize(390, 844));
  navigator->selectTab(MobileTab::library);
  navigator->push(PaperRoute{5, PaperTab::summary, MobileTab::library, std::nullopt});
  kit.settle();
  auto* paper = shell->findChild<PaperScreen*>();
  ASSERT_NE(paper, nullptr);
  // The read button appears only once the paper has loaded, so its presence is the sign that the
  // load is over. The accessor returns null until then.
  ASSERT_TRUE(test::waitUntil([&] { return paper->readButton() != nullptr; })) << "the paper loads";
  kit.settle();
  // The paper's answer may rebuild its bar: press the button that is there now.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return paper->readButton() && paper->readButton()->isVisible();
  }));
  // The button is pressed through its accessible action and not by a click at a position, so the
  // step does not depend on where the bar lies while the page may still be moving.
  paper->readButton()->doAccessibleAction(QAccessibleActionInterface::pressAction());
  kit.settle();
  ASSERT_TRUE(navigator->current().is<ReaderRoute>());
  // The same reader route has two widgets, chosen by form. Both are looked for, so that a phone
  // given the tablet's reader fails here and not in some later step.
  auto* reader = shell->findChild<PhoneReaderScreen*>();
  ASSERT_NE(reader, nullptr) << "a phone's reader route shows the phone reader";
  EXPECT_EQ(shell->findChild<ReaderScreen*>(), nullptr) << "not the tablet's";
  ASSERT_NE(reader->reader(), nullptr) << "made for the open project";
  // Through page mode and back before leaving.
  reader->togglePage();
  reader->togglePage();
  kit.settle();
  ASSERT_NE(reader->findChild<TBackLink*>(), nullptr);
  test::click(reader->findChild<TBackLink*>());
  kit.settle();
  ASSERT_TRUE(navigator->current().is<PaperRoute>()) << "back leaves the reader for its paper";
  EXPECT_EQ(shell->findChild<PhoneReaderScreen*>(), nullptr);

  // Another project opened while the reader is shown takes its session away.
  navigator->push(ReaderRoute{5, MobileTab::library, std::nullopt, std::nullopt});
  kit.settle();
  ASSERT_NE(shell->findChild<PhoneReaderScreen*>(), nullptr);
  // As on the tablet, the session goes while the reader is shown. The loop below allows a reader
  // without a controller or one for p2, and nothing that still points at p1.
  navigator->selectProject(QStringLiteral("p2"));
  kit.settle();
  QCoreApplication::processEvents();
  for (PhoneReaderScreen* left : shell->findChildren<PhoneReaderScreen*>()) {
    EXPECT_TRUE(!left->reader() || left->reader()->projectId() == u"p2")
        << "no reader of the old project stays";
  }
}

// A highlight made in the reader shows on the paper the reader goes back to:
// the paper's screen stayed under the reader the whole time, and no event
// tells the mark's own author about it.
TEST_F(MobileShellTest, APaperShowsTheHighlightMadeInItsReaderOnComingBack) {
  // The paper is cached so that its screen can open without an answer from the service. The test
  // then keeps one pointer to that screen through the visit to the reader and compares it on
  // return.
  RecordOptions options;
  options.projectId = QStringLiteral("p1");
  test::await(store->upsertRecord(QStringLiteral("paper"), QStringLiteral("5"),
                                  Json{{"id", 5}, {"project_id", "p1"}, {"title", "Graphs: a survey"}},
                                  options));
  ShellScreen* shell = show(QSize(390, 844));
  navigator->selectTab(MobileTab::library);
  navigator->push(PaperRoute{5, PaperTab::highlights, MobileTab::library, std::nullopt});
  kit.settle();
  auto* paper = shell->findChild<PaperScreen*>();
  ASSERT_NE(paper, nullptr);
  // The discussion is made with the paper and loads its marks by itself. The empty list is checked
  // only after that load has ended, or it would prove nothing.
  ASSERT_TRUE(test::waitUntil([&] { return paper->discussion() && !paper->discussion()->loading(); }));
  EXPECT_TRUE(paper->discussion()->highlights().isEmpty());

  navigator->push(ReaderRoute{5, MobileTab::library, std::nullopt, std::nullopt});
  kit.settle();
  auto* reader = shell->findChild<PhoneReaderScreen*>();
  ASSERT_NE(reader, nullptr);
  // What the reader's highlight leaves in the store.
  test::await(store->upsertRecord(QStringLiteral("annotation"), QStringLiteral("m1"),
                                  Json{{"id", "m1"},
                                       {"paper_id", 5},
                                       {"page", 1},
                                       {"kind", "highlight"},
                                       {"colour_key", "1"},
                                       {"quote", "Graphs are everywhere."},
                                       {"created_at", "2027-01-01T03:00:00Z"}},
                                  RecordOptions{.paperId = 5, .projectId = QStringLiteral("p1")}));
  auto* back = reader->findChild<TBackLink*>();
  ASSERT_NE(back, nullptr);
  test::clickInWindow(back);
  kit.settle();
  ASSERT_TRUE(navigator->current().is<PaperRoute>());
  // The same pointer proves that the screen was kept and not rebuilt. A rebuilt one would show the
  // new mark merely because it had loaded afresh, and the check for reading again would say
  // nothing.
  ASSERT_EQ(shell->findChild<PaperScreen*>(), paper) << "the same screen, shown again";
  ASSERT_TRUE(test::waitUntil([&] { return paper->discussion()->highlights().size() == 1; }))
      << "the paper reads its marks again";
  kit.settle();
  EXPECT_TRUE(paper->shownTexts().contains(QStringLiteral("Graphs are everywhere.")))
      << paper->shownTexts().join(" | ").toStdString();
}

// Follows the writings from the scripted answer to the texts on the screen and on to the address
// handed to the browser. The shell's session is for p1, so the list is that project's.
TEST_F(MobileShellTest, TheWritingScreenListsTheProjectsWritingsAndOpensThemInTheBrowser) {
  ShellScreen* shell = show(QSize(1024, 1366));
  navigator->selectTab(MobileTab::writing);
  auto* screen = qobject_cast<WritingScreen*>(shell->tabPages(MobileTab::writing)->currentWidget());
  ASSERT_NE(screen, nullptr);
  // Until the answer is in, the list is an empty optional, which differs from a project that has
  // no writings. On failure the message tells the state, project and online flag needed to see why
  // no list came.
  ASSERT_TRUE(test::waitUntil([&] { return screen->writings().writings().has_value(); }))
      << int(screen->writings().body()) << " project "
      << screen->writings().projectId().value_or("-").toStdString() << " online " << app->online();
  QCoreApplication::processEvents();
  const QStringList texts = screen->shownTexts();
  EXPECT_TRUE(texts.contains(QStringLiteral("2 drafts"))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Thesis draft")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Edit in browser")));
  // The formats as badges; only LaTeX and Typst carry the plan's.
  EXPECT_TRUE(texts.contains(QStringLiteral("LaTeX")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Plain")));
  // Counted rather than merely looked for: of the two formats only LaTeX carries the plan's badge,
  // so a second "Pro" would mean that the plain draft got one too.
  EXPECT_EQ(texts.count(QStringLiteral("Pro")), 1);
  EXPECT_TRUE(texts.contains(QStringLiteral("3 files"))) << texts.join('|').toStdString();
  test::saveScreen(window.get(), QStringLiteral("mobile-writing-tablet"));
  // One button per draft has this label. The loop stops after the first, which belongs to the
  // first draft, so that exactly one page is opened and the address checked below is that of w1.
  for (TButton* button : screen->findChildren<TButton*>()) {
    if (button->label() == QStringLiteral("Edit in browser")) {
      test::click(button);
      break;
    }
  }
  ASSERT_EQ(platform.opened.size(), 1);
  // Only the end of the address is compared, as the part in front depends on which web application
  // is set up. It must carry the project's id and then the writing's.
  EXPECT_TRUE(platform.opened.first().toString().endsWith(QStringLiteral("/workspace/p1/writing/w1")))
      << platform.opened.first().toString().toStdString();
}

// The drawer has two faces. Without a filter it leaves out the screens the rail already offers and
// ends with the sign-out; with a filter it searches those screens too and drops the sign-out. The
// test goes through both, then clears the filter to see the first face return.
TEST_F(MobileShellTest, TheDrawerFiltersMarksTheCurrentScreenAndHidesSignOutWhileFiltering) {
  show(QSize(1024, 1366));
  navigator->showPanel(MobilePanel::more);
  kit.settle();
  auto* drawer = window->findChild<MoreDrawer*>();
  ASSERT_NE(drawer, nullptr);
  EXPECT_TRUE(drawer->signOutShown());
  // The library tab's row is a rail row, shown only while filtering.
  EXPECT_EQ(drawer->selectedLabel(), std::nullopt);
  EXPECT_FALSE(drawer->rowLabels().contains(QStringLiteral("Projects"))) << "no rail rows without a filter";
  test::saveScreen(window.get(), QStringLiteral("mobile-drawer-tablet"));

  // "Delete account" leaves the app: a danger title over "Opens in your
  // browser", and in the chevron's place another icon than the other rows'.
  const auto row = [&](const QString& title) -> TListRow* {
    for (TListRow* candidate : drawer->findChildren<TListRow*>()) {
      if (candidate->title() == title) return candidate;
    }
    return nullptr;
  };
  TListRow* remove = row(QStringLiteral("Delete account"));
  TListRow* profile = row(QStringLiteral("Profile"));
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(profile, nullptr);
  EXPECT_GT(remove->height(), profile->height()) << "its second line";
  EXPECT_EQ(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name),
            QStringLiteral("Delete account, Opens in your browser"));
  // Cuts the trailing icon out of a rendering of the row, so that two rows can be compared by
  // their pixels. Both images are brought to one format first, as images that differ only in
  // format may not compare as equal.
  const auto trailing = [](TListRow* of) {
    return test::render(of).copy(of->chevronRect().toAlignedRect()).convertToFormat(QImage::Format_ARGB32);
  };
  ASSERT_FALSE(remove->chevronRect().isEmpty());
  EXPECT_NE(trailing(remove), trailing(profile));
  // The control for the comparison before it: two ordinary rows give the same pixels in that
  // place, so the difference found for the delete row comes from its icon and not from its
  // position or text.
  EXPECT_EQ(trailing(row(QStringLiteral("Settings"))), trailing(profile)) << "the others share the chevron";

  // Real key presses are sent to the line edit, so the list narrows as it would under a user's
  // typing. "libr" is enough to leave the library's row alone in the list.
  QLineEdit* field = drawer->filterField()->lineEdit();
  QTest::keyClicks(field, QStringLiteral("libr"));
  EXPECT_EQ(drawer->rowLabels(), QStringList{QStringLiteral("Library")});
  EXPECT_EQ(drawer->selectedLabel(), QStringLiteral("Library"));
  EXPECT_FALSE(drawer->signOutShown());
  // With everything selected, the next key replaces the text instead of adding to it: "zzz" takes
  // the place of "libr", and later one Backspace empties the field.
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("zzz"));
  EXPECT_TRUE(drawer->rowLabels().isEmpty());
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_TRUE(drawer->signOutShown());

  // Choosing does two things at once: it moves the account tab to the device page, and it closes
  // the panel. Both are checked on the navigator before any animation runs.
  drawer->choose(MoreDestination::device);
  EXPECT_EQ(navigator->currentTab(), MobileTab::account);
  EXPECT_EQ(navigator->current(), MobileRoute(DeviceRoute{}));
  EXPECT_EQ(navigator->panel(), std::nullopt);
  kit.settle();
  // The closed drawer is only marked for deletion, and that waits in the event queue. Sending the
  // deferred deletes explicitly carries it out now, so that the search below finds nothing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window->findChild<MoreDrawer*>(), nullptr) << "a closed panel lets its drawer go";
}

// Thirty long folder names test two limits of the picker at once: the height, which must scroll as
// far as the last row, and the width, which the names must not push beyond the window.
TEST_F(MobileShellTest, TheCapturesFolderPickerScrollsToItsLastFolderAndKeepsLongNamesInsideTheSheet) {
  // Folder i gets the id 100 + i, so they run from 101 to 130. The last row chosen at the end,
  // "Folder 30", must therefore give the folder id 130.
  for (int i = 1; i <= 30; ++i) {
    RecordOptions options;
    options.projectId = "p1";
    test::await(store->upsertRecord(
        "folder", QString::number(100 + i),
        Json{{"id", 100 + i},
             {"project_id", "p1"},
             {"name", "Folder " + std::to_string(i) +
                          " on sparse attention, long-context memory and the benchmarks that measure it"}},
        options));
  }
  ShellScreen* shell = show(QSize(390, 844));
  emit share.shared(PendingCapture{"arXiv:2401.01234", std::nullopt});
  ASSERT_TRUE(test::waitUntil([&] { return shell->captureOpen(); }));
  kit.settle();
  auto* sheet = window->findChild<CaptureSheet*>();
  ASSERT_NE(sheet, nullptr);
  // Looks for a visible row by the start of its title. On the capture form "Folder" finds the row
  // that opens the picker, as the folders themselves are not shown yet. In the picker "Folder 30"
  // is clear, while "Folder 3" would also fit it.
  const auto visibleRow = [&](const QString& title) -> TListRow* {
    for (TListRow* row : sheet->findChildren<TListRow*>())
      if (row->isVisibleTo(window.get()) && row->title().startsWith(title)) return row;
    return nullptr;
  };
  ASSERT_TRUE(test::waitUntil([&] { return visibleRow("Folder") != nullptr; }));
  test::clickInWindow(visibleRow("Folder"));
  kit.settle();
  ASSERT_TRUE(test::waitUntil([&] { return visibleRow("Folder 30") != nullptr; }));
  test::saveScreen(window.get(), QStringLiteral("mobile-capture-folders-phone"));
  // The list starts at the top of its scroll area.
  TListRow* first = visibleRow("All papers");
  ASSERT_NE(first, nullptr);
  // The row's parent is the content and the parent above it the area the content scrolls in. Their
  // distance in window coordinates is the gap over the first row; more than two pixels would mean
  // that the list opened scrolled or pushed down.
  EXPECT_LE(first->mapTo(first->window(), QPoint(0, 0)).y() -
                qobject_cast<QWidget*>(first->parent()->parent())->mapTo(first->window(), QPoint(0, 0)).y(),
            2);
  // Every row stays inside the window's width.
  for (TListRow* row : sheet->findChildren<TListRow*>()) {
    // Rows of the form stay in the sheet while the picker is open, though hidden. Their geometry
    // says nothing about what the user sees, so they are passed over.
    if (!row->isVisibleTo(window.get())) continue;
    const QRect at(row->mapTo(window.get(), QPoint(0, 0)), row->size());
    EXPECT_LE(at.right(), 390) << row->title().toStdString();
  }
  // The last folder can be brought into the sheet and chosen by a finger.
  TListRow* last = visibleRow("Folder 30");
  QScrollArea* scroll = nullptr;
  // The scroll area is found by going up from the row, since a sheet may hold more than one. Had
  // the list not needed scrolling there might be none, hence the assertion.
  for (QWidget* up = last->parentWidget(); up && !scroll; up = up->parentWidget())
    scroll = qobject_cast<QScrollArea*>(up);
  ASSERT_NE(scroll, nullptr) << "thirty folders are more than the sheet's height";
  // Scrolling is done the way the area itself offers it, and the row's place is measured only
  // after settling, as the positions taken before no longer hold. A tap in the window then proves
  // that the row is really within reach.
  scroll->ensureWidgetVisible(last);
  kit.settle();
  const QRect lastAt(last->mapTo(window.get(), QPoint(0, 0)), last->size());
  EXPECT_LE(lastAt.bottom(), 844);
  test::clickInWindow(last);
  kit.settle();
  ASSERT_TRUE(test::waitUntil([&] { return captures->folderId() == std::optional<qint64>(130); }));
}

// A share arrives as a signal, without a call the test could await, so the sheet is waited for. A
// second share while it is open must reuse the sheet and replace what it shows, and dismissing it
// must also drop the capture.
TEST_F(MobileShellTest, ASharedCaptureOpensOneSheetAndClosingItDismissesTheCapture) {
  ShellScreen* shell = show(QSize(390, 844));
  emit share.shared(PendingCapture{"arXiv:2401.01234", std::nullopt});
  ASSERT_TRUE(test::waitUntil([&] { return shell->captureOpen(); }));
  EXPECT_EQ(window->findChildren<CaptureSheet*>().size(), 1);
  emit share.shared(PendingCapture{"arXiv:2401.09999", std::nullopt});
  // A condition that is never true lets 100 ms of events go by. This is how the test gives a
  // wrongly opened second sheet the time to appear before the sheets are counted.
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(window->findChildren<CaptureSheet*>().size(), 1) << "one sheet at a time";
  test::saveScreen(window.get(), QStringLiteral("mobile-capture-phone"));
  // The card's texts sit inside it, inset from its edges.
  auto* sheet = window->findChild<CaptureSheet*>();
  const TextLabel* source = nullptr;
  const TextLabel* meta = nullptr;
  // Both texts carry the id of the second share, so finding them also shows that the open sheet
  // took over the newer capture.
  for (const TextLabel* label : sheet->findChildren<TextLabel*>()) {
    if (!label->isVisibleTo(sheet)) continue;
    if (label->text() == "arXiv:2401.09999") source = label;
    if (label->text() == "ARXIV 2401.09999") meta = label;
  }
  ASSERT_NE(source, nullptr);
  ASSERT_NE(meta, nullptr);
  const QWidget* card = source->parentWidget();
  while (card && !qobject_cast<const TGroup*>(card)) card = card->parentWidget();
  ASSERT_NE(card, nullptr);
  // The label's corners are translated into the card's coordinates, since labels may lie several
  // layouts deep. The margin asked for is 16 at the sides and 12 above and below.
  for (const TextLabel* label : {source, meta}) {
    const QRect at(label->mapTo(card, QPoint(0, 0)), label->size());
    EXPECT_GE(at.left(), 16) << label->text().toStdString();
    EXPECT_LE(at.right(), card->width() - 16) << label->text().toStdString();
  }
  EXPECT_GE(source->mapTo(card, QPoint(0, 0)).y(), 12);
  // The point one label height below the label's top is the first line under it, so this measures
  // the end of the text's box and not its beginning.
  EXPECT_LE(meta->mapTo(card, QPoint(0, meta->height())).y(), card->height() - 12)
      << "the meta line ends inside the card";
  TSheetLayer* layer = TSheetLayer::of(window->findChild<CaptureSheet*>());
  ASSERT_NE(layer, nullptr);
  // Dismissing the sheet is not the same as saving. The capture must be empty afterwards, as one
  // left behind would be taken for still pending.
  layer->dismiss();
  ASSERT_TRUE(test::waitUntil([&] { return !shell->captureOpen(); }));
  EXPECT_EQ(captures->capture(), std::nullopt);
}

// A share goes to the project the user is in when the user may add papers
// there, else to the first project that takes papers; on either form the
// sheet's titles sit on the sheet's middle, whatever the actions beside them.
TEST_F(MobileShellTest, ASharedCaptureGoesToTheCurrentProjectAndItsTitlesAreCentredOnTheSheet) {
  // The two projects differ in what counts here: p5 allows adding papers, p6 does not. They are
  // stored beside the three of the set-up and reach the controller only through the reload of the
  // cache below.
  const Json more[] = {
      Json{{"id", "p5"}, {"name", "Group reading"}, {"role", "editor"}, {"permissions", {"library.add"}}},
      Json{{"id", "p6"}, {"name", "Seminar"}, {"role", "viewer"}, {"permissions", Json::array()}}};
  for (const Json& project : more) {
    RecordOptions options;
    options.projectId = QString::fromStdString(project["id"].get<std::string>());
    test::await(store->upsertRecord(QStringLiteral("project"), *options.projectId, project, options));
  }
  test::await(app->loadCachedLibrary());
  ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
  struct Case {
    const char* current;
    const char* chosen;
  };
  // With p5 current the share stays there. With p6 current it may not, and goes to the first
  // project that takes papers, p1, shown by its name. Each case runs on both forms, which makes
  // four rounds.
  const Case cases[] = {{"p5", "Group reading"}, {"p6", "Thesis background"}};
  for (const FormFactor form : {FormFactor::phone, FormFactor::tablet}) {
    for (const Case& each : cases) {
      SCOPED_TRACE(std::string(each.current) + (form == FormFactor::tablet ? " tablet" : " phone"));
      // The old shell goes before the navigator changes its form, so it does not rebuild itself
      // for a form its window was not made for. The navigator is kept over the rounds, which is
      // why form and project are set in each.
      window.reset();
      navigator->adaptTo(form);
      ShellScreen* shell = show(form == FormFactor::tablet ? QSize(1024, 1366) : QSize(390, 844));
      // The project is chosen before the share arrives, because the current project decides the
      // sheet's first choice.
      navigator->selectProject(QString::fromLatin1(each.current));
      kit.settle();
      emit share.shared(PendingCapture{"arXiv:2401.01234", std::nullopt});
      ASSERT_TRUE(test::waitUntil([&] { return shell->captureOpen(); }));
      kit.settle();
      CaptureSheet* sheet = nullptr;
      TListRow* project = nullptr;
      // The sheet and its row are looked up anew on each turn, with settling in between, since the
      // form may fill in its rows only after it has opened. A pointer found in an earlier turn is
      // not relied on.
      ASSERT_TRUE(test::waitUntil([&] {
        kit.settle();
        sheet = shownIn<CaptureSheet>(window.get());
        if (!sheet) return false;
        for (TListRow* row : sheet->findChildren<TListRow*>())
          if (row->isVisible() && row->title() == "Project") project = row;
        return project != nullptr;
      }));
      EXPECT_EQ(project->semanticLabel(), QStringLiteral("Project, ") + each.chosen);
      // The title on the form (Cancel and Save beside it) and on the project
      // picker (Back beside it, Save hidden).
      for (const char* title : {"Save to Quorvel", "Project"}) {
        // The heading is found by its object name as well as its text: on the form "Project" is
        // also the title of a row, and text alone could pick that one. The last visible match is
        // taken.
        const TextLabel* heading = nullptr;
        for (const TextLabel* label : sheet->findChildren<TextLabel*>(QStringLiteral("capture-sheet-title")))
          if (label->isVisibleTo(sheet) && label->text() == title) heading = label;
        ASSERT_NE(heading, nullptr) << title;
        // Both middles are measured in window coordinates. One pixel of difference is allowed, as
        // halving an odd width rounds down: 391 / 2 gives 195.
        const int sheetMiddle = sheet->mapTo(window.get(), QPoint(0, 0)).x() + sheet->width() / 2;
        const int titleMiddle = heading->mapTo(window.get(), QPoint(0, 0)).x() + heading->width() / 2;
        EXPECT_LE(std::abs(titleMiddle - sheetMiddle), 1) << title;
        // A title can be centred and still be shortened, so the label must also be at least as
        // wide as its text needs in its own font.
        const int ink = QFontMetrics(heading->font()).horizontalAdvance(heading->text());
        EXPECT_GE(heading->width(), ink) << title << " is not cut";
        // The first title belongs to the form and the second to the picker, so between the two
        // passes the project row is tapped to get from one to the other.
        if (std::string(title) == "Save to Quorvel") {
          test::clickInWindow(project);
          kit.settle();
        }
      }
      // Each round ends with a dismissed sheet, as only one can be open and a pending capture
      // would get in the way of the next share.
      TSheetLayer::of(sheet)->dismiss();
      ASSERT_TRUE(test::waitUntil([&] { return !shell->captureOpen(); }));
      kit.settle();
    }
  }
}

TEST_F(MobileShellTest, EveryReturnFromTheBackgroundSyncsAndALaterProjectGetsItsSession) {
  ShellScreen* shell = show(QSize(390, 844));
  ProjectSession* first = shell->session();
  ASSERT_NE(first, nullptr);
  // Each sync starts with a reachability check.
  const auto syncs = [&] { return service.requestsTo("/health").size(); };
  // Two rounds, because a listener that worked once and was then lost would pass a single one.
  // Waiting for the count to rise and also for the sync to end keeps the second round from
  // counting the first one's check.
  for (int round = 0; round < 2; ++round) {
    const std::size_t before = syncs();
    platform.moveTo(MobileLifecycle::paused);
    platform.moveTo(MobileLifecycle::resumed);
    ASSERT_TRUE(test::waitUntil([&] { return syncs() > before && !app->syncing(); })) << round;
  }
  // The session is there right after the choice, with no wait: the shell replaces it within the
  // same call. The pointer taken at the start is not used again, as it belongs to the project left
  // behind.
  navigator->selectProject(QStringLiteral("p2"));
  ASSERT_NE(shell->session(), nullptr);
  EXPECT_EQ(shell->session()->projectId(), QStringLiteral("p2"));
  // A project not cached yet (an accepted invitation) stays chosen.
  navigator->selectProject(QStringLiteral("p-new"));
  // The change signal makes the shell look at its project again while p-new is not among the
  // cached ones. It must keep the choice and not fall back to the first project, as the new one
  // may arrive with a later sync.
  emit app->changed();
  EXPECT_EQ(navigator->projectId(), QStringLiteral("p-new"));
  EXPECT_EQ(shell->session()->projectId(), QStringLiteral("p-new"));
}

// What was kept while the service did not answer goes when it answers again,
// as the toasts that kept it say ("It sends when you reconnect"): the phone
// and tablet synced only on coming back from the background or on Sync now.
TEST_F(MobileShellTest, WritesKeptOfflineAreSentWhenTheServiceAnswersAgain) {
  // The answer for the note is scripted before going offline. That no request arrives while
  // offline is therefore due to the queue and not to a missing answer.
  service.on("POST", api("/projects/p1/notes"),
             FixtureReply::json(201, R"({"id":"n9","project_id":"p1","body_md":"Kept","version":1})"));
  show(QSize(1024, 1366));
  goOffline();
  // Rechecking makes the controller notice the loss itself, so that the write that follows goes
  // into the queue.
  ASSERT_FALSE(test::await(app->recheckOnline()));
  test::await(app->queueApiWrite(QStringLiteral("Note · Kept"), QStringLiteral("POST"),
                                 QStringLiteral("/projects/p1/notes"), QStringLiteral("p1"),
                                 Json{{"body_md", "Kept"}}));
  // The queued write shows in the library once the controller has read its store again, so the
  // loop lets events through until it does. Exactly one is expected.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return app->library().pendingWrites().size() == 1;
  }));
  EXPECT_TRUE(sent("POST", "/projects/p1/notes").empty());

  // Only the health check is scripted anew, and no sync is asked for anywhere in the test: that
  // the service answers again must be enough to empty the queue.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  ASSERT_TRUE(test::await(app->recheckOnline()));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !app->syncing() && app->library().pendingWrites().isEmpty();
  })) << app->library().pendingWrites().size()
      << " still waiting";
  // One request and not merely some: a write sent a second time would make a second note.
  EXPECT_EQ(sent("POST", "/projects/p1/notes").size(), 1u);
}

// Both tasks are started before the event loop gets a turn, as with two quick taps. The second has
// to find the first one's mark, feedbackOpen, and end without a sheet of its own.
TEST_F(MobileShellTest, FeedbackOpenedTwiceQuicklyOpensOneSheet) {
  show(QSize(390, 844));
  QCoro::Task<> first = sendMobileFeedback(*mobile);
  QCoro::Task<> second = sendMobileFeedback(*mobile);
  ASSERT_TRUE(test::waitUntil([&] { return window->findChild<TSheetLayer*>() != nullptr; }));
  // Time for a second sheet to show up, should there be one, before the count is taken.
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(window->findChildren<TSheetLayer*>().size(), 1);
  test::saveScreen(window.get(), QStringLiteral("mobile-feedback-phone"));
  window->findChild<TSheetLayer*>()->finish(QVariant(false));
  // Both tasks are awaited, so that neither is still running when the window goes. The mark must
  // be cleared at the end, or feedback could not be opened again.
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_FALSE(mobile->feedbackOpen);
}

// On the tablet the feedback sheet holds what the user is writing: a tap
// beside it leaves it open.
TEST_F(MobileShellTest, TheTabletFeedbackSheetStaysOpenOnATapOutside) {
  // The form is set before the shell is built, so the sheet opens in its tablet shape from the
  // start.
  navigator->adaptTo(FormFactor::tablet);
  show(QSize(1024, 1366));
  QCoro::Task<> sending = sendMobileFeedback(*mobile);
  ASSERT_TRUE(test::waitUntil([&] { return window->findChild<TSheetLayer*>() != nullptr; }));
  kit.settle();
  TSheetLayer* layer = window->findChild<TSheetLayer*>();
  // The point (12, 12) in the window's corner lies outside the sheet. The click goes through the
  // window, so it meets whatever is on top there, as a finger would.
  test::clickInWindow(window.get(), QPoint(12, 12));
  kit.settle();
  EXPECT_TRUE(mobile->feedbackOpen) << "a tap outside does not close it";
  // Comparing the layer with the one found before shows that it stayed, and was not closed and
  // opened again with its text lost.
  ASSERT_EQ(window->findChild<TSheetLayer*>(), layer);
  layer->finish(QVariant(false));
  test::await(std::move(sending));
  EXPECT_FALSE(mobile->feedbackOpen);
}

TEST_F(MobileShellTest, SignOutWithAQueuedWriteAsksWithSyncFirst) {
  // The write is queued in the store first, and the refresh then brings the pending count into the
  // controller. Without the refresh the sheet would have no change to report and no reason to
  // offer "Sync first".
  queueTagWrite();
  test::await(app->refreshOfflineState());
  show(QSize(390, 844));
  QCoro::Task<> signingOut = confirmSignOut(*mobile);
  ASSERT_TRUE(test::waitUntil([&] { return window->findChild<SignOutSheetBody*>() != nullptr; }));
  auto* body = window->findChild<SignOutSheetBody*>();
  EXPECT_TRUE(body->buttonLabels().contains(QStringLiteral("Sync first")));
  EXPECT_TRUE(body->shownTexts().contains(QStringLiteral("Sign out of this device?")));
  test::saveScreen(window.get(), QStringLiteral("mobile-signout-phone"));
  // The answer is passed as the choice's integer value, the form in which the sheet layer hands
  // back a result. Cancelling must let the task end with the device still signed in.
  TSheetLayer::of(body)->finish(QVariant(int(SignOutChoice::cancel)));
  test::await(std::move(signingOut));
  EXPECT_TRUE(app->signedIn());
}

// The first kit button with the label under the root.
TButton* buttonLabelled(QWidget* root, const QString& label) {
  // Hidden buttons are passed over, as a rebuilt page or a closing sheet may still hold an old one
  // with the same label. Null when none is visible, so the result has to be checked before it is
  // pressed.
  for (TButton* button : root->findChildren<TButton*>()) {
    if (button->label() == label && button->isVisible()) return button;
  }
  return nullptr;
}

// Signing out from the phone's account page passes the question every other
// road asks, and a sign-out the service refuses keeps the device signed in
// with its queued write, says so, and sends the write once it can.
TEST_F(MobileShellTest, ThePhoneAccountSignOutAsksFirstAndAFailedRevokeKeepsTheQueuedWrite) {
  // Sets up the worst moment to sign out: a write is waiting, the service cannot be reached to
  // send it, and the revoke itself is refused. The count of one asserted below is what the sheet
  // must name and what must still be there at the end.
  queueTagWrite();
  goOffline();
  service.on("DELETE", api("/me/tokens/current"),
             FixtureReply::json(503, R"({"error":{"message":"The service is unavailable"}})"));
  test::await(app->refreshOfflineState());
  ASSERT_EQ(app->library().pendingCount(), 1);
  ShellScreen* shell = show(QSize(390, 844));
  navigator->selectTab(MobileTab::account);
  kit.settle();
  auto* account = qobject_cast<AccountScreen*>(top(shell->tabPages(MobileTab::account)));
  ASSERT_NE(account, nullptr);
  auto* scroll = account->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  TButton* signOut = buttonLabelled(account, QStringLiteral("Sign out"));
  ASSERT_NE(signOut, nullptr);
  scroll->ensureWidgetVisible(signOut);
  QCoreApplication::processEvents();
  kit.settle();
  // The page rebuilds its rows whenever the offline state it shows changes,
  // which any turn of the event loop may bring: the row is looked up again
  // and tapped with no turn in between, so the tap never aims at a row
  // already deleted.
  signOut = buttonLabelled(account, QStringLiteral("Sign out"));
  ASSERT_NE(signOut, nullptr);
  scroll->ensureWidgetVisible(signOut);
  test::clickInWindow(signOut);
  ASSERT_TRUE(test::waitUntil([&] { return window->findChild<SignOutSheetBody*>() != nullptr; }));
  kit.settle();
  auto* body = window->findChild<SignOutSheetBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->buttonLabels().contains(QStringLiteral("Sync first")));
  EXPECT_TRUE(
      body->shownTexts().contains(QStringLiteral("1 change waiting here hasn't been sent and will be lost.")))
      << body->shownTexts().join(" | ").toStdString();
  TButton* confirm = buttonLabelled(body, QStringLiteral("Sign out"));
  ASSERT_NE(confirm, nullptr);
  test::clickInWindow(confirm);
  // The sign-out runs detached from the tap, so its failure can only be seen in the toasts. The
  // list is checked for being empty before its last entry is read.
  ASSERT_TRUE(test::waitUntil([&] {
    return !toasts.toasts().isEmpty() && toasts.toasts().constLast().danger;
  })) << "a refused revoke shows";
  // The service's own message must get through to the user, and not only a general word about
  // failure.
  EXPECT_TRUE(toasts.toasts().constLast().message.contains(QStringLiteral("The service is unavailable")))
      << toasts.toasts().constLast().message.toStdString();
  // A refusal is final for this attempt: one request, no silent second try. Since the token was
  // not revoked, the device keeps both its sign-in and its queue.
  EXPECT_EQ(sent("DELETE", "/me/tokens/current").size(), 1u);
  EXPECT_TRUE(app->signedIn());
  EXPECT_EQ(app->library().pendingCount(), 1) << "the queued write is kept";

  // With the service back, the same queued write is sent by an ordinary sync. This proves that it
  // was kept whole, and not only counted.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  service.on("POST", api("/papers/1/tags"), FixtureReply::json(200, R"({"id":1,"name":"t"})"));
  test::await(app->syncNow());
  EXPECT_EQ(sent("POST", "/papers/1/tags").size(), 1u) << "the kept write goes out";
}

// A sign-out whose revoke the service never answers: on both forms a
// waiting sheet says so while it runs and can be left (Close on the phone,
// Escape on the tablet), the device stays signed in, and the end is told once,
// as a change that may still go through.
TEST_F(MobileShellTest, ASignOutTheServiceNeverAnswersShowsItsWaitAndCanBeLeft) {
  // A request without an answer would keep the service busy after the test. The release sits in a
  // destructor so that it also happens when an assertion leaves the test early.
  struct ReleaseAtEnd {
    test::FixtureService& service;
    ~ReleaseAtEnd() { service.release(); }
  } releaseAtEnd{service};
  auto stalled = FixtureReply::json(204, "");
  // The connection is taken but not even the headers come, so the only thing that can end the
  // request is the client's own limit on the first byte.
  stalled.stallBeforeHeaders = true;
  service.on("DELETE", api("/me/tokens/current"), stalled);
  // Every toast shown, kept past its time on screen (the fake clock moves
  // through whole seconds below).
  std::map<qint64, ToastMessage> shown;
  QObject::connect(&toasts, &ChangeNotifier::changed, [&] {
    // Toasts are kept by id, so one that is reported in several changes counts once. The map is
    // sorted by id, and the last entry is read further down as the newest.
    for (const ToastMessage& toast : toasts.toasts()) shown[toast.id] = toast;
  });
  for (const bool tablet : {false, true}) {
    SCOPED_TRACE(tablet ? "tablet" : "phone");
    navigator->adaptTo(tablet ? FormFactor::tablet : FormFactor::phone);
    show(tablet ? QSize(1024, 1366) : QSize(390, 844));
    // Service and map are shared by both rounds, so each round counts from where it started and
    // compares with these two numbers instead of with zero.
    const std::size_t toastsBefore = shown.size();
    const std::size_t revokes = service.requestsTo(api("/me/tokens/current")).size();
    // Started detached, as the task ends only when the revoke does; awaiting it here would block
    // the test before it could press anything.
    startDetached(confirmSignOut(*mobile));
    ASSERT_TRUE(test::waitUntil([&] { return window->findChild<SignOutSheetBody*>() != nullptr; }));
    kit.settle();
    TButton* confirm = buttonLabelled(window->findChild<SignOutSheetBody*>(), QStringLiteral("Sign out"));
    ASSERT_NE(confirm, nullptr);
    test::clickInWindow(confirm);
    ASSERT_TRUE(test::waitUntil([&] { return window->findChild<SignOutProgressBody*>() != nullptr; }))
        << "the wait shows";
    kit.settle();
    auto* progress = window->findChild<SignOutProgressBody*>();
    EXPECT_EQ(progress->buttonLabels(),
              (QStringList{QStringLiteral("Close"), QStringLiteral("Signing out…")}));
    EXPECT_TRUE(buttonLabelled(progress, QStringLiteral("Signing out…"))->busy());
    test::saveScreen(window.get(), tablet ? QStringLiteral("mobile-signout-waiting-tablet")
                                          : QStringLiteral("mobile-signout-waiting-phone"));
    ASSERT_TRUE(test::waitUntil([&] {
      return service.requestsTo(api("/me/tokens/current")).size() == revokes + 1;
    })) << client.requestsTimed();
    // The request has reached the service, but the client's limit must be running too before the
    // fake clock is moved. Time that passes before the limit is set would not count towards it.
    ASSERT_TRUE(test::waitUntil([&] { return client.requestsTimed() >= 1; })) << "the revoke's limit runs";
    // Each form has its own way to leave the wait: Escape, sent to the window itself, on the
    // tablet, and the Close button on the phone.
    if (tablet) {
      QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    } else {
      test::clickInWindow(buttonLabelled(progress, QStringLiteral("Close")));
    }
    ASSERT_TRUE(test::waitUntil([&] {
      kit.settle();
      return window->findChild<SignOutProgressBody*>() == nullptr;
    })) << "the wait is left";
    EXPECT_TRUE(app->signedIn());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), toastsBefore) << "nothing is told before the end";
    // Asked again while it runs: the same wait, not a second question or revoke.
    startDetached(confirmSignOut(*mobile));
    ASSERT_TRUE(test::waitUntil([&] { return window->findChild<SignOutProgressBody*>() != nullptr; }));
    EXPECT_EQ(window->findChild<SignOutSheetBody*>(), nullptr);

    // The revoke gives up at its first-byte limit of 20 s.
    for (int second = 0; second < 25 && shown.size() == toastsBefore; ++second) {
      clock.advance(std::chrono::seconds(1));
      test::waitUntil([&] { return shown.size() > toastsBefore; }, 50);
    }
    ASSERT_GT(shown.size(), toastsBefore);
    // A second message could follow the first closely, so some time is allowed before the count is
    // taken as final.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(shown.size(), toastsBefore + 1) << "told once";
    const ToastMessage& told = shown.rbegin()->second;
    EXPECT_TRUE(told.danger);
    // Without an answer nobody knows whether the service carried out the revoke. The message
    // therefore must not claim that it failed, and the device stays signed in.
    EXPECT_TRUE(told.message.contains(QStringLiteral("may still go through"))) << told.message.toStdString();
    EXPECT_TRUE(app->signedIn());
    EXPECT_TRUE(test::waitUntil([&] {
      kit.settle();
      return window->findChild<SignOutProgressBody*>() == nullptr;
    })) << "the wait closes itself at the end";
    // Two requests to sign out in this round, one revoke: the second asking did not send another.
    EXPECT_EQ(service.requestsTo(api("/me/tokens/current")).size(), revokes + 1) << "one revoke";
  }
}

// The banners' sources refresh while the app is in front, as on the
// desktop, and the bar's unread dot follows the notifications themselves.
TEST_F(MobileShellTest, TheGatesRefreshInFrontAndTheUnreadDotFollowsTheNotifications) {
  service.on("GET", api("/platform/status"), FixtureReply::json(200, R"({"maintenance":{"enabled":false}})"));
  ShellScreen* shell = show(QSize(390, 844));
  // Being active is what lets both sources refresh. It must be on as soon as the shell is shown,
  // go off when the app is paused, and come back when it resumes.
  EXPECT_TRUE(app->gates().active());
  EXPECT_TRUE(app->announcements().active());
  // The refresh of the start has ended, so the next one is a request of its own.
  test::await(app->gates().refresh());
  platform.moveTo(MobileLifecycle::paused);
  EXPECT_FALSE(app->gates().active());
  EXPECT_FALSE(app->announcements().active());
  // Counted after the pause, when the earlier refresh has ended. A higher number after resuming
  // can then only be the request made by coming back.
  const std::size_t before = service.requestsTo(api("/platform/status")).size();
  platform.moveTo(MobileLifecycle::resumed);
  EXPECT_TRUE(app->gates().active());
  EXPECT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/platform/status")).size() > before; }))
      << "coming back to the front asks for the platform's state again";

  // Finds the tab by the start of its spoken label, since the end of it is what changes: ",
  // unread" is added when the dot is shown. An empty string means that no such tab was found.
  const auto notificationsTab = [&] {
    for (TNavButton* button : shell->bottomBar()->buttons())
      if (button->spokenLabel().startsWith(QStringLiteral("Notifications"))) return button->spokenLabel();
    return QString();
  };
  EXPECT_EQ(notificationsTab(), QStringLiteral("Notifications"));
  // The answer lists no items and still counts two unread, so the dot is seen to follow the count
  // and not the length of the list.
  service.on("GET", api("/notifications"), FixtureReply::json(200, R"({"items":[],"unread_count":2})"));
  test::await(shell->notifications().refresh());
  QCoreApplication::processEvents();
  EXPECT_EQ(notificationsTab(), QStringLiteral("Notifications, unread"));
}

// The screens that have come to the phone and tablet take their pages in
// the shell: the library tab lists the open project's papers, the account
// tab is the account page, the notifications tab the activity list, and the
// tablet's Plan & credits its credit sections.
TEST_F(MobileShellTest, TheLibraryAccountActivityAndCreditsPagesAreTheirScreens) {
  // Each tab is asked for its topmost page, null when it has none. The casts and searches below
  // then tell which screen the shell put there.
  const auto top = [](ShellTabPages* pages) -> QWidget* {
    return pages && !pages->keys().isEmpty() ? pages->pageWidget(pages->keys().constLast()) : nullptr;
  };
  ShellScreen* shell = show(QSize(390, 844));
  EXPECT_NE(libraryListOf(top(shell->tabPages(MobileTab::library))), nullptr);
  // A paper opens on its own page above the list, and back returns to it.
  navigator->push(PaperRoute{5, PaperTab::comments, MobileTab::library, std::nullopt});
  kit.settle();
  QWidget* paperPage = top(shell->tabPages(MobileTab::library));
  // The paper screen lies inside the page, so it is searched for under it. The route's tab has to
  // arrive as the screen's view, and the back label has to name the list below.
  ASSERT_NE(paperPage, nullptr);
  auto* paper = paperPage->findChild<PaperScreen*>();
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->view(), PaperTab::comments);
  EXPECT_EQ(paper->backLabel(), QStringLiteral("Library"));
  navigator->pop();
  kit.settle();
  EXPECT_NE(libraryListOf(top(shell->tabPages(MobileTab::library))), nullptr);
  navigator->selectTab(MobileTab::account);
  kit.settle();
  EXPECT_NE(qobject_cast<AccountScreen*>(top(shell->tabPages(MobileTab::account))), nullptr);
  navigator->selectTab(MobileTab::notifications);
  kit.settle();
  EXPECT_NE(qobject_cast<ActivityScreen*>(top(shell->tabPages(MobileTab::notifications))), nullptr);

  // From here on the same navigator serves a tablet. The phone's window is gone before the form
  // changes, and the shell pointer is taken anew because the old one went with it.
  window.reset();
  navigator->adaptTo(FormFactor::tablet);
  shell = show(QSize(1366, 1024));
  navigator->showMore(CreditsRoute{});
  kit.settle();
  EXPECT_NE(qobject_cast<CreditsScreen*>(top(shell->tabPages(MobileTab::account))), nullptr);
  // The tablet's library is one page with the open paper as its pane: the
  // list stays and another paper takes the pane in place.
  navigator->selectTab(MobileTab::library);
  kit.settle();
  // Kept to be compared with later: on the tablet the page for the list and the page for an open
  // paper are one widget. No paper is open yet, so there is no paper screen in it.
  QWidget* split = top(shell->tabPages(MobileTab::library));
  ASSERT_NE(split, nullptr);
  EXPECT_NE(split->findChild<MobileLibraryScreen*>(), nullptr);
  EXPECT_EQ(split->findChild<PaperScreen*>(), nullptr);
  // showDetail changes what the pane shows without putting a page on top. That the topmost page is
  // still the same widget is the point of the check after it.
  navigator->showDetail(PaperRoute{5, PaperTab::summary, MobileTab::library, std::nullopt});
  kit.settle();
  EXPECT_EQ(top(shell->tabPages(MobileTab::library)), split);
  // A guarded pointer, so that a pane thrown away and made anew for the second paper would read as
  // null here instead of pointing at freed memory.
  QPointer<PaperScreen> pane = split->findChild<PaperScreen*>();
  ASSERT_NE(pane, nullptr);
  navigator->showDetail(PaperRoute{6, PaperTab::summary, MobileTab::library, std::nullopt});
  kit.settle();
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->route().paperId, 6);
  // The open paper's row is the chosen one in the list beside it.
  EXPECT_EQ(split->findChild<MobileLibraryScreen*>()->list().papers().selected(), std::optional<qint64>(6));
  // Another project: the same place is a new page over the new session, not
  // the old project's list.
  QPointer<QWidget> before = split;
  // Here the page must not be reused, although the route is the same: its list works with the old
  // project's session. A page kept by mistake would go on showing the papers of p1.
  navigator->selectProject(QStringLiteral("p2"));
  kit.settle();
  QWidget* after = top(shell->tabPages(MobileTab::library));
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before.data());
  // The old page is only scheduled to be deleted. The deletes are carried out here, so that the
  // guarded pointer can tell whether it really goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(before.isNull()) << "the old project's page goes";
}

TEST_F(MobileShellTest, TheOfflineAndNotesPagesAreTheirScreensAndNotesKeepsItsPageAcrossTheComposer) {
  const auto top = [](ShellTabPages* pages) -> QWidget* {
    return pages && !pages->keys().isEmpty() ? pages->pageWidget(pages->keys().constLast()) : nullptr;
  };
  ShellScreen* shell = show(QSize(390, 844));
  // Pushed onto whichever tab is open, as the phone has no tab of its own for this page. The page
  // is therefore looked up under the current tab and not under a fixed one.
  navigator->push(OfflineRoute{});
  kit.settle();
  auto* offline = qobject_cast<OfflineScreen*>(top(shell->tabPages(navigator->currentTab())));
  ASSERT_NE(offline, nullptr);
  EXPECT_FALSE(offline->tablet());

  window.reset();
  navigator->adaptTo(FormFactor::tablet);
  shell = show(QSize(1366, 1024));
  navigator->showMore(NotesRoute{});
  kit.settle();
  auto* notes = qobject_cast<NotesScreen*>(top(shell->tabPages(navigator->currentTab())));
  ASSERT_NE(notes, nullptr);
  // A choice made on the notes page before the composer opens. The same widget has to come back
  // afterwards, and with it whatever state it holds.
  notes->chooseTag(QStringLiteral("units"));
  // The composer and back are one page: the same screen follows them.
  notes->composeQuickNote();
  kit.settle();
  // The route has changed but the page has not: the notes screen takes the composer's route in
  // place and only adds its pane. A new page would have lost the list's state.
  EXPECT_EQ(top(shell->tabPages(navigator->currentTab())), notes);
  ASSERT_NE(notes->composePane(), nullptr);
  // A true result says that there was a composer route to leave. After it the pane is gone while
  // the screen stays.
  ASSERT_TRUE(navigator->pop());
  kit.settle();
  EXPECT_EQ(top(shell->tabPages(navigator->currentTab())), notes);
  EXPECT_EQ(notes->composePane(), nullptr);
  EXPECT_TRUE(navigator->current().is<NotesRoute>());
  navigator->showMore(OfflineRoute{});
  kit.settle();
  EXPECT_NE(qobject_cast<OfflineScreen*>(top(shell->tabPages(navigator->currentTab()))), nullptr);
}

TEST_F(MobileShellTest, ATabletGoesFromOverviewToDiscoverAndFromAnAcceptedInvitationToItsProject) {
  // One coverage area marked thin gives exactly one link on the progress page, and its name is
  // what Discover must be opened with.
  service.on("GET", api("/projects/p1/progress"), FixtureReply::json(200, R"({"summary":{},"goals":[],
    "coverage":[{"name":"Pseudocode","count":2,"read_count":1,"thin":true}]})"));
  service.on("GET", api("/projects/p1/members"),
             FixtureReply::json(200, R"({"members":[{"id":"m1","user_id":"u1","email":"ada@uni.edu",
               "name":"Ada Demo","role":"owner","is_owner":true,"is_you":true}],"your_role":"owner"})"));
  // The invitation is for a project the library already has, p2. The id the shell moves to,
  // however, comes from the answer to accepting, not from the invitation, which carries only a
  // name.
  service.on("GET", api("/invitations"),
             FixtureReply::json(200, R"([{"id":41,"project_name":"Reading list","role":"editor"}])"));
  service.on("POST", api("/invitations/41/accept"), FixtureReply::json(200, R"({"project_id":"p2"})"));
  const auto top = [](ShellTabPages* pages) -> QWidget* {
    return pages && !pages->keys().isEmpty() ? pages->pageWidget(pages->keys().constLast()) : nullptr;
  };
  navigator->adaptTo(FormFactor::tablet);
  ShellScreen* shell = show(QSize(1366, 1024));
  ASSERT_EQ(navigator->projectId(), QString("p1"));

  navigator->showMore(ProgressRoute{});
  kit.settle();
  auto* progress = qobject_cast<ProgressScreen*>(top(shell->tabPages(MobileTab::account)));
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return progress->thinAreaLinks().size() == 1;
  }));
  progress->thinAreaLinks().at(0)->doAccessibleAction(QAccessibleActionInterface::pressAction());
  kit.settle();
  // The route is compared as a whole, so the area's name has to be carried along as the search and
  // not only the tab be right.
  EXPECT_EQ(navigator->current(), MobileRoute(DiscoverRoute{QString("Pseudocode")}));

  navigator->showMore(PeopleRoute{});
  kit.settle();
  auto* people = qobject_cast<PeopleScreen*>(top(shell->tabPages(MobileTab::account)));
  ASSERT_NE(people, nullptr);
  // The columns can be there before their content is. Waiting for at least three buttons makes
  // sure that the invitation's own are among them before "Accept" is looked for.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return people->columns() != nullptr && people->findChildren<TButton*>().size() >= 3;
  }));
  TButton* accept = nullptr;
  for (TButton* button : people->findChildren<TButton*>())
    if (button->label() == "Accept") accept = button;
  ASSERT_NE(accept, nullptr);
  accept->doAccessibleAction(QAccessibleActionInterface::pressAction());
  // Accepting is a request followed by a change of project, so the project is waited for. The
  // library is then expected to be the open route.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return navigator->projectId() == QString("p2");
  }));
  kit.settle();
  EXPECT_EQ(navigator->current(), MobileRoute(LibraryRoute{}));
  EXPECT_NE(libraryListOf(top(shell->tabPages(MobileTab::library))), nullptr);

  // The Ask tab of the new project, which has no threads yet, opens a new question.
  navigator->selectTab(MobileTab::ask);
  kit.settle();
  auto* ask = qobject_cast<AskScreen*>(top(shell->tabPages(MobileTab::ask)));
  ASSERT_NE(ask, nullptr);
  // The new project has no threads, so the tab cannot open the latest one and must offer an empty
  // question, once the load has shown that there are none.
  EXPECT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return ask->titleText() == QString("New question");
  }));
}

// The thesis project's places: a folder the counts know, a child they do
// not (its own paper count stands in), an empty folder, a smart folder, and
// shelves with and without papers.
void serveThesisPlaces(test::FixtureService& service, bool smartFolders) {
  // A free function has no access to the fixture's helper, so it builds the prefixed paths itself.
  // It scripts answers and nothing else, so calling it again in the middle of a test puts the
  // papers answer back to the two listed here.
  const auto api = [](const std::string& path) { return "/api/v1" + path; };
  service.on("GET", api("/projects/p1/folders/tree"),
             FixtureReply::json(200, R"([{"id":10,"name":"Methods","paper_count":4,"children":[)"
                                     R"({"id":11,"name":"Surveys","paper_count":2}]},)"
                                     R"({"id":12,"name":"Unsorted","paper_count":0}])"));
  // The counts name only folder 10, with a total of 7 against the 4 in the tree. This tells which
  // number is shown: the counts win where they exist, and folder 11, which they lack, falls back
  // to its own 2.
  service.on("GET", api("/projects/p1/library/counts"),
             FixtureReply::json(200, R"({"all":29,"favourites":0,"archived":3,"deleted":1,)"
                                     R"("folders":{"10":{"direct":1,"total":7}}})"));
  service.on("GET", api("/projects/p1/smart-folders"),
             FixtureReply::json(
                 200, smartFolders ? R"([{"id":5,"name":"Unread this year","paper_count":3}])" : "[]"));
  // The star covers the summary of any paper, so that opening one on a tablet meets a plain "not
  // found" instead of an unscripted request.
  service.on("GET", api("/papers/*/summary"), FixtureReply::json(404, "{}"));
  service.on("GET", api("/projects/p1/papers/duplicates"), FixtureReply::json(200, R"({"total":0})"));
  service.on(
      "GET", api("/papers"),
      FixtureReply::json(200, R"({"papers":[{"id":1,"project_id":"p1","title":"Attention"},)"
                              R"({"id":2,"project_id":"p1","title":"Graphs"}],"pagination":{"total":2}})"));
}

TEST_F(MobileShellTest, ThePhoneFoldersPanelCountsThePlacesAndAChoiceFiltersTheListBeforeItCloses) {
  // Follows one choice all the way: from the row tapped in the panel to the controller, to the
  // request sent, to the line over the list, and back to the row marked when the panel opens
  // again.
  serveThesisPlaces(service, true);
  ShellScreen* shell = show(QSize(390, 844));
  auto* header = shownIn<PhoneLibraryHeader>(shell);
  ASSERT_NE(header, nullptr);
  test::click(header->menuButton());
  kit.settle();
  EXPECT_EQ(navigator->panel(), MobilePanel::folders);
  auto* panel = shownIn<FoldersPanel>(shell);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->width(), 308) << "86 % of 390 is more than 308";
  // The panel takes 86 % of the width but at most 308. At 390 that would be 335, so 308 holds; at
  // 320 it is 275.2, cut to 275.
  EXPECT_EQ(FoldersPanel::widthFor(320), 275);
  ASSERT_NE(panel->column(), nullptr);
  LibraryPlaceList* places = panel->column()->places();
  // The tree and the smart folders come with separate answers that may arrive in either order, so
  // a row from each is waited for before the whole list is compared.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return places->row(QStringLiteral("Surveys")) != nullptr &&
           places->row(QStringLiteral("Unread this year"));
  }));
  EXPECT_EQ(panel->column()->card()->title(), QStringLiteral("Thesis background"));
  EXPECT_EQ(panel->column()->card()->subtitle(), QStringLiteral("29 papers · switch project"));
  EXPECT_EQ(places->captions(), (QStringList{"Folders", "Smart folders"}));
  struct Shown {
    const char* label;
    const char* count;
    int depth;
  };
  // Where each number comes from: Methods shows the total 7 from the counts, Surveys its own 2
  // and, as a child, depth 1. A count of zero is shown as nothing, as for Unsorted and Favourites.
  const Shown expected[] = {{"All papers", "29", 0}, {"Methods", "7", 0},          {"Surveys", "2", 1},
                            {"Unsorted", "", 0},     {"Unread this year", "3", 0}, {"Favourites", "", 0},
                            {"Archived", "3", 0},    {"Recently deleted", "1", 0}};
  const QList<LibraryNavRow*> rows = places->rows();
  ASSERT_EQ(rows.size(), qsizetype(std::size(expected)));
  for (qsizetype at = 0; at < rows.size(); ++at) {
    SCOPED_TRACE(expected[at].label);
    EXPECT_EQ(rows.at(at)->label(), QString::fromUtf8(expected[at].label));
    EXPECT_EQ(rows.at(at)->countText(), QString::fromUtf8(expected[at].count));
    EXPECT_EQ(rows.at(at)->depth(), expected[at].depth);
    EXPECT_EQ(rows.at(at)->current(), at == 0) << "only All papers is chosen at first";
  }
  test::saveScreen(window.get(), QStringLiteral("mobile-folders-panel-phone"));
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::dark(), true));
  kit.settle();
  test::saveScreen(window.get(), QStringLiteral("mobile-folders-panel-phone-dark"));
  // The theme is set for the whole application, so it is put back before the test goes on.
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));

  // The choice reaches the controller first; the panel closes after it.
  LibraryController& library = ProjectControllers(*shell->session()).mobileLibrary();
  std::optional<qint64> folderWhenClosed;
  QObject watch;
  QObject::connect(navigator.get(), &ChangeNotifier::changed, &watch, [&] {
    // Notes the folder at the moment the panel closes. Never set would mean that it did not close,
    // -1 that it closed with no folder chosen, and 10 that the choice had arrived first.
    if (!navigator->panel()) folderWhenClosed = library.folderId().value_or(-1);
  });
  const std::size_t asked = sent("GET", "/papers").size();
  test::click(places->row(QStringLiteral("Methods")));
  kit.settle();
  EXPECT_EQ(folderWhenClosed, std::optional<qint64>(10));
  EXPECT_FALSE(navigator->panel().has_value());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return sent("GET", "/papers").size() > asked && !library.loading();
  }));
  const auto papers = sent("GET", "/papers");
  // The last request is the one the choice caused, as the count was seen to rise. Its folder id
  // must be that of Methods, 10, sent as text.
  const auto folder = papers.back().params.find("folder_id");
  ASSERT_NE(folder, papers.back().params.end());
  EXPECT_EQ(folder->second, "10");
  MobileLibraryScreen* list = libraryListOf(top(shell->tabPages(MobileTab::library)));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->metaText().startsWith(QStringLiteral("METHODS · "))) << list->metaText().toStdString();

  // Open again: the folder is the chosen row; a smart folder and a shelf
  // take the choice from it.
  test::click(header->menuButton());
  kit.settle();
  // The panel is made again each time it opens, so its list is looked up anew; the rows found
  // earlier belong to a panel on its way out.
  places = shownIn<FoldersPanel>(shell)->column()->places();
  EXPECT_TRUE(places->row(QStringLiteral("Methods"))->current());
  EXPECT_FALSE(places->row(QStringLiteral("All papers"))->current());
  test::click(places->row(QStringLiteral("Unread this year")));
  kit.settle();
  // All papers, a folder, a smart folder and a shelf exclude one another: taking one must clear
  // the mark on the one before, which the next opening of the panel shows.
  EXPECT_EQ(library.smartFolderId(), std::optional<qint64>(5));
  test::click(header->menuButton());
  kit.settle();
  places = shownIn<FoldersPanel>(shell)->column()->places();
  EXPECT_TRUE(places->row(QStringLiteral("Unread this year"))->current());
  EXPECT_FALSE(places->row(QStringLiteral("Methods"))->current());
  test::click(places->row(QStringLiteral("Archived")));
  kit.settle();
  EXPECT_EQ(library.shelf(), std::optional<QString>(QStringLiteral("archived")));
  EXPECT_EQ(library.placeName(), QStringLiteral("Archived"));
}

// A drag down the phone's list from its top, by mouse or finger, in steps.
void pullDown(QWidget* viewport, int distance, bool touch = false) {
  // The drag starts 40 below the viewport's top, in the middle. It goes in four steps because a
  // single jump could be taken for a tap or miss the start of a drag: a distance of 80 gives moves
  // to 20, 40, 60 and 80.
  const QPoint from(viewport->width() / 2, 40);
  if (touch) {
    // One touch device serves all calls, made on first use. Each chain of touch calls sends its
    // event when the temporary object ends, that is at the end of the statement, so press, moves
    // and release must stay separate statements.
    static QPointingDevice* finger = QTest::createTouchDevice();
    QTest::touchEvent(viewport, finger).press(0, from, viewport);
    for (int step = 1; step <= 4; ++step)
      QTest::touchEvent(viewport, finger).move(0, from + QPoint(0, distance * step / 4), viewport);
    QTest::touchEvent(viewport, finger).release(0, from + QPoint(0, distance), viewport);
    return;
  }
  QTest::mousePress(viewport, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 4; ++step) QTest::mouseMove(viewport, from + QPoint(0, distance * step / 4));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, distance));
}

TEST_F(MobileShellTest, APhoneListPulledDownPastItsTopLoadsThePlaceAgainAndSaysWhenThatFailed) {
  serveThesisPlaces(service, false);
  ShellScreen* shell = show(QSize(390, 844));
  MobileLibraryScreen* screen = libraryListOf(top(shell->tabPages(MobileTab::library)));
  ASSERT_NE(screen, nullptr);
  LibraryController& library = ProjectControllers(*shell->session()).mobileLibrary();
  // The first load must be over and both papers shown, as a pull during it would meet a running
  // load and the counts below would not be reliable.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return screen->list().papers().rowCount() == 2 && !library.loading();
  }));
  PullToRefresh* pull = screen->pullToRefresh();
  ASSERT_NE(pull, nullptr);
  QWidget* viewport = screen->list().viewport();
  const auto loaded = [&] { return sent("GET", "/papers").size(); };

  // Short of the threshold nothing loads.
  std::size_t asked = loaded();
  // Half the threshold is a drag the user gave up. The indicator must be hidden again and the
  // number of requests unchanged.
  pullDown(viewport, PullToRefresh::kThreshold / 2);
  kit.settle();
  EXPECT_FALSE(pull->refreshing());
  EXPECT_FALSE(pull->isVisible());
  EXPECT_EQ(loaded(), asked);

  // Past it, by mouse and by finger: the indicator spins until the new list
  // is in, and the card the drag started on does not open. The answer waits
  // until the second pull is done, so that pull meets a running reload.
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "finger" : "mouse");
    // A gate holds back the service's answer until the test opens it. The future is shared, so the
    // handler can wait on its own copy, and its 20 s limit keeps a failed test from blocking the
    // service for good.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    service.onRequest("GET", api("/papers"), [opened](const test::RecordedRequest&) {
      (void)opened.wait_for(std::chrono::seconds(20));
      return FixtureReply::json(200, R"({"papers":[{"id":3,"project_id":"p1","title":"Fresh"}],)"
                                     R"("pagination":{"total":1}})");
    });
    asked = loaded();
    pullDown(viewport, PullToRefresh::kThreshold + 20, touch);
    // Read right after the release, with no turn of the event loop: the refresh must begin with
    // the gesture itself. The answer is still held back, so it cannot have ended already.
    EXPECT_TRUE(pull->refreshing());
    EXPECT_TRUE(pull->isVisible());
    EXPECT_EQ(libraryListOf(top(shell->tabPages(MobileTab::library))), screen) << "a pull opens no paper";
    if (!touch) {
      test::saveScreen(window.get(), QStringLiteral("mobile-library-refreshing-phone"));
      applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::dark(), true));
      kit.settle();
      test::saveScreen(window.get(), QStringLiteral("mobile-library-refreshing-phone-dark"));
      applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));
    }
    // A second pull while it runs starts no second load.
    pullDown(viewport, PullToRefresh::kThreshold + 20, touch);
    EXPECT_TRUE(pull->refreshing());
    gate->set_value();
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return !pull->refreshing();
    }));
    EXPECT_EQ(loaded(), asked + 1);
    EXPECT_FALSE(pull->isVisible());
    // The reloaded list replaces the old one instead of adding to it: one paper, with the id 3 of
    // the new answer.
    ASSERT_EQ(screen->list().papers().rowCount(), 1);
    EXPECT_EQ(screen->list().papers().paperAt(0).id(), 3);
    EXPECT_TRUE(screen->refreshProblem().isEmpty());
    EXPECT_EQ(libraryListOf(top(shell->tabPages(MobileTab::library))), screen);
  }

  // A failed reload says why under the count and keeps the papers shown;
  // the next one that goes through clears it.
  service.on(
      "GET", api("/papers"),
      FixtureReply::json(503, R"({"error":{"code":"unavailable","message":"The library is resting."}})"));
  // The service now refuses. The pull must end all the same, and the one paper from the last good
  // load must stay in the list under the reason.
  pullDown(viewport, PullToRefresh::kThreshold + 20);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !pull->refreshing() && !screen->refreshProblem().isEmpty();
  }));
  EXPECT_EQ(screen->refreshProblem(), library.error().value_or(QString()));
  EXPECT_EQ(screen->list().papers().rowCount(), 1);
  test::saveScreen(window.get(), QStringLiteral("mobile-library-refresh-failed-phone"));
  // The usual answers are scripted again, with two papers. The next pull has to bring both and
  // take the message away.
  serveThesisPlaces(service, false);
  pullDown(viewport, PullToRefresh::kThreshold + 20);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !pull->refreshing() && screen->list().papers().rowCount() == 2;
  }));
  EXPECT_TRUE(screen->refreshProblem().isEmpty());

  // The tablet's list has no pull.
  window.reset();
  navigator->adaptTo(FormFactor::tablet);
  shell = show(QSize(1366, 1024));
  navigator->selectTab(MobileTab::library);
  kit.settle();
  auto* tabletList = top(shell->tabPages(MobileTab::library))->findChild<MobileLibraryScreen*>();
  ASSERT_NE(tabletList, nullptr);
  // The tablet's screen is the same class as the phone's, so the missing pull shows as a null
  // accessor and callers must allow for it.
  EXPECT_EQ(tabletList->pullToRefresh(), nullptr);
}

TEST_F(MobileShellTest, ATabletShowsThePlacesAsAColumnWhenWideAndAsAFoldersSheetWhenNarrow) {
  serveThesisPlaces(service, false);
  ShellScreen* shell = show(QSize(1366, 1024));
  navigator->selectTab(MobileTab::library);
  kit.settle();
  auto* column = shell->findChild<LibraryFolderColumn*>();
  ASSERT_NE(column, nullptr);
  EXPECT_TRUE(column->isVisible()) << "three columns from 1000 wide";
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return column->places()->row(QStringLiteral("Methods")) != nullptr;
  }));
  EXPECT_EQ(column->places()->captions(), QStringList{"Folders"}) << "no smart folders, no caption";
  EXPECT_NE(column->places()->row(QStringLiteral("Recently deleted")), nullptr) << "the shelves always show";
  test::saveScreen(window.get(), QStringLiteral("mobile-library-tablet-landscape"));

  // A tablet held upright in a narrow window: the column gives way to a
  // "Folders" button whose sheet closes once the place is chosen.
  window->resize(900, 1200);
  shell->resize(900, 1200);
  kit.settle();
  EXPECT_FALSE(column->isVisible());
  TButton* folders = nullptr;
  for (TButton* button : shell->findChildren<TButton*>()) {
    if (button->label() == u"Folders" && button->isVisible()) folders = button;
  }
  ASSERT_NE(folders, nullptr);
  test::click(folders);
  kit.settle();
  // A guarded pointer, because the sheet may be deleted as soon as the place is chosen. The wait
  // below accepts either end: gone, or merely hidden.
  QPointer<TSheetLayer> sheet;
  for (TSheetLayer* layer : window->findChildren<TSheetLayer*>()) sheet = layer;
  ASSERT_NE(sheet, nullptr);
  auto* inSheet = sheet->findChild<LibraryFolderColumn*>();
  ASSERT_NE(inSheet, nullptr);
  test::click(inSheet->places()->row(QStringLiteral("Surveys")));
  kit.settle();
  QCoreApplication::processEvents();
  LibraryController& library = ProjectControllers(*shell->session()).mobileLibrary();
  // The sheet has a column of its own, but its choice goes to the session's controller. Surveys
  // has the id 11, and the wide column shows the same row as current later on without having been
  // touched.
  EXPECT_EQ(library.folderId(), std::optional<qint64>(11));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !sheet || !sheet->isVisible();
  })) << "the sheet closes after the choice";

  // Wide again, upright at 1024: the column shows the same choice.
  window->resize(1024, 1366);
  shell->resize(1024, 1366);
  kit.settle();
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::dark(), true));
  kit.settle();
  test::saveScreen(window.get(), QStringLiteral("mobile-library-tablet-portrait-dark"));
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));
  EXPECT_TRUE(column->isVisible());
  EXPECT_TRUE(column->places()->row(QStringLiteral("Surveys"))->current());
}

// The texts of the visible labels under `root`, in any order.
QStringList visibleTexts(QWidget* root) {
  // Reads the labels the user could see now. Text painted directly by a widget, without a label,
  // is not found this way.
  QStringList texts;
  for (TextLabel* label : root->findChildren<TextLabel*>()) {
    if (label->isVisible()) texts.append(label->text());
  }
  return texts;
}

// The papers answer with `count` papers titled "Paper 1", "Paper 2", ...
std::string papersAnswer(int count) {
  // Ids run from 1 to the count and the total matches the list. A count of 0 gives an empty array
  // and a total of 0, and with 2 the entries are "Paper 1" and "Paper 2" with a comma between them
  // only.
  std::string papers;
  for (int id = 1; id <= count; ++id) {
    if (id > 1) papers += ',';
    papers += R"({"id":)" + std::to_string(id) + R"(,"project_id":"p1","title":"Paper )" +
              std::to_string(id) + R"("})";
  }
  return R"({"papers":[)" + papers + R"(],"pagination":{"total":)" + std::to_string(count) + "}}";
}

TButton* shownButton(QWidget* root, const QString& label) {
  // Takes the first visible button with exactly this label; null tells that the user is not
  // offered it, which some tests check for.
  for (TButton* button : root->findChildren<TButton*>()) {
    if (button->label() == label && button->isVisible()) return button;
  }
  return nullptr;
}

// An empty library says why in the list and in the pane: nothing narrows it
// (and a capture is offered), a folder does, or the tablet is offline and
// keeps nothing of the project; the narrow list keeps its 340.
TEST_F(MobileShellTest, ATabletLibraryWithNoPapersSaysWhyInTheListAndThePane) {
  // The usual places are served first and the papers then overridden with none, as the later
  // script for a path takes the place of the earlier one.
  serveThesisPlaces(service, false);
  service.on("GET", api("/papers"), FixtureReply::json(200, papersAnswer(0)));
  ShellScreen* shell = show(QSize(900, 1200));
  navigator->selectTab(MobileTab::library);
  kit.settle();
  LibraryController& library = ProjectControllers(*shell->session()).mobileLibrary();
  MobileLibraryScreen* list = shell->findChild<MobileLibraryScreen*>();
  ASSERT_NE(list, nullptr);
  const auto settled = [&] {
    return test::waitUntil([&] {
      QCoreApplication::processEvents();
      return !library.loading();
    });
  };
  ASSERT_TRUE(settled());
  kit.settle();
  EXPECT_EQ(list->parentWidget()->width(), 340) << "the narrow tablet's list column";
  // Gathers the empty states that can be seen anywhere in the window. Two are expected, one in the
  // list and one in the pane, and they have to agree in their words.
  const auto emptyStates = [&] {
    QList<TEmpty*> shown;
    for (TEmpty* empty : window->findChildren<TEmpty*>()) {
      if (empty->isVisible()) shown.append(empty);
    }
    return shown;
  };

  // One row per reason for an empty library: what is selected, whether the service can be reached,
  // the words expected, and whether a capture is offered. With a folder chosen it is not, since
  // papers may exist elsewhere in the project.
  struct Case {
    const char* name;
    std::optional<qint64> folder;
    bool offline;
    const char* title;
    const char* message;
    bool capture;
  };
  const Case cases[] = {
      {"all papers, online", std::nullopt, false, "Nothing here yet",
       "Share a link or PDF from any app, or add papers on the web — they’ll appear here.", true},
      {"a folder", 10, false, "No matching papers", "Try a different word, or clear the folder filter.",
       false},
      {"offline", std::nullopt, true, "Nothing here yet",
       "Nothing in this project is kept on this device yet.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Going offline is not undone, so this case has to stay the last one in the table; a case
    // after it would run offline too.
    if (c.offline) {
      goOffline();
      test::await(app->recheckOnline());
      ASSERT_FALSE(app->online());
    }
    // Selecting with no folder takes the filter of the case before away. The choice also loads the
    // list again, so the texts are compared only after that load has ended.
    library.selectFolder(c.folder);
    ASSERT_TRUE(settled());
    kit.settle();
    const QList<TEmpty*> shown = emptyStates();
    ASSERT_EQ(shown.size(), 2) << "the list and the pane";
    for (TEmpty* empty : shown) {
      EXPECT_EQ(empty->titleLabel()->text(), QString::fromUtf8(c.title));
      EXPECT_EQ(empty->messageLabel()->text(), QString::fromUtf8(c.message));
    }
    // Compared with the flag and not only looked for, so that the line must be there offline and
    // must be missing in the other cases.
    EXPECT_EQ(visibleTexts(list).contains(QStringLiteral("Offline — papers saved on this tablet.")),
              c.offline);
    EXPECT_EQ(shownButton(window.get(), QStringLiteral("Capture a paper")) != nullptr, c.capture);
  }
  test::saveScreen(window.get(), QStringLiteral("mobile-library-tablet-empty-offline"));

  // The pane's capture starts one for this project.
  TButton* capture = shownButton(window.get(), QStringLiteral("Capture a paper"));
  ASSERT_NE(capture, nullptr);
  test::clickInWindow(capture);
  ASSERT_TRUE(test::waitUntil([&] { return captures->capture().has_value(); }));
  EXPECT_EQ(captures->projectId(), std::optional<QString>(QStringLiteral("p1")));
}

// A comment written in the tablet's paper pane is counted on the paper's row
// in the list beside it: the row counts comments as the service does, and the
// list read the paper only when it loaded (it went on saying 0).
TEST_F(MobileShellTest, ATabletCommentIsCountedOnItsRowInTheListBeside) {
  serveThesisPlaces(service, false);
  service.on("GET", api("/papers"), FixtureReply::json(200, papersAnswer(1)));
  // The number of comments the scripted service holds. It is shared and atomic because the
  // handlers keep their own hold on it and may run outside the test's thread.
  auto posted = std::make_shared<std::atomic<int>>(0);
  // The paper's count follows the posted comments, while the list's answer has no count at all. A
  // row that shows 1 must therefore have been refreshed from the paper.
  service.onRequest("GET", api("/papers/1"), [posted](const test::RecordedRequest&) {
    return FixtureReply::json(200, R"({"id":1,"project_id":"p1","title":"Paper 1","comment_count":)" +
                                       std::to_string(posted->load()) + "}");
  });
  service.on("GET", api("/papers/1/annotations"), FixtureReply::json(200, R"({"annotations":[]})"));
  service.onRequest("POST", api("/papers/1/annotations/sync"), [posted](const test::RecordedRequest&) {
    ++*posted;
    return FixtureReply::json(
        200, R"({"results":[{"status":"applied","annotation":{"id":"a1","project_id":"p1","paper_id":1,)"
             R"("kind":"note","page":1,"body":"Worth a second look","visibility":"project"}}]})");
  });
  ShellScreen* shell = show(QSize(1024, 1366));
  navigator->selectTab(MobileTab::library);
  kit.settle();
  MobileLibraryScreen* list = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    list = shownIn<MobileLibraryScreen>(shell);
    return list && list->shownCount() == 1;
  }));
  // The count on the row of paper 1, or -1 when the list has no such paper, which keeps a missing
  // row apart from one that says 0.
  const auto rowComments = [&] {
    for (const Paper& paper : list->list().papers().papers())
      if (paper.id() == 1) return paper.commentCount();
    return qint64(-1);
  };
  EXPECT_EQ(rowComments(), 0);
  // On the tablet this opens the paper beside the list. The check further down that the list is
  // still shown matters, as the row's count would be of no use behind a page that covers it.
  navigator->push(PaperRoute{1, PaperTab::comments, MobileTab::library, std::nullopt});
  kit.settle();
  PaperScreen* pane = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    pane = shownIn<PaperScreen>(shell);
    // The composer can take words only once the discussion is there and has finished loading, so
    // all of these are waited for together.
    return pane && pane->discussion() && !pane->discussion()->loading() && pane->composer()->isVisible();
  }));
  kit.settle();
  ASSERT_TRUE(shownIn<MobileLibraryScreen>(shell)) << "the list stays beside the pane";
  QLineEdit* field = pane->composer()->lineEdit();
  test::clickInWindow(field);
  test::typeInWindow(field, QStringLiteral("Worth a second look"));
  // The send button is off for an empty comment. That it can be tapped now shows that the typed
  // words reached the composer.
  ASSERT_TRUE(pane->sendButton()->tapEnabled());
  test::clickInWindow(pane->sendButton());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return rowComments() == 1;
  })) << "the row says "
      << rowComments();
  // One comment sent once: a second sync would raise the number here, although the row could still
  // have passed through 1.
  EXPECT_EQ(posted->load(), 1);
}

// A paper added from Discover is in the tablet's library on going back to it:
// the library tab kept the list it read before, and no project event need
// follow an add (it went on saying 1 paper with the new one nowhere).
TEST_F(MobileShellTest, APaperAddedFromDiscoverIsListedOnGoingBackToTheLibrary) {
  serveThesisPlaces(service, false);
  // Switches the service from one paper to two once the add request has come. The list can thus
  // show the second paper only if it asks again after the add.
  auto added = std::make_shared<std::atomic<bool>>(false);
  service.onRequest("GET", api("/papers"), [added](const test::RecordedRequest&) {
    return FixtureReply::json(200, papersAnswer(added->load() ? 2 : 1));
  });
  // A finished scan with a single candidate, so that Discover shows exactly one card and its Add
  // can be found at index 0.
  service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, R"({
    "seed":{"kind":"brief"},"seed_key":"brief",
    "seeds":[{"kind":"brief","label":"The project brief","sub":"From the brief"}],
    "sources":[{"id":"openalex","name":"OpenAlex","size":"250M","watched":true}],
    "summary":"sources for the review","digest":false,"add_cost":6,"scan_cost":1,
    "scan":{"status":"done","progress":100,"scanned":1200,"sources":["openalex"]},
    "candidates":[{"work_id":"W1","title":"Paper 2","score":90}]})"));
  service.onRequest("POST", api("/projects/p1/discover/works/W1/add"), [added](const test::RecordedRequest&) {
    added->store(true);
    return FixtureReply::json(200,
                              R"({"work_id":"W1","paper_id":2,"triage":{"state":"added","paper_id":2}})");
  });
  ShellScreen* shell = show(QSize(1024, 1366));
  navigator->selectTab(MobileTab::library);
  kit.settle();
  MobileLibraryScreen* list = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    list = shownIn<MobileLibraryScreen>(shell);
    return list && list->shownCount() == 1;
  }));

  navigator->selectTab(MobileTab::discover);
  kit.settle();
  DiscoverCardList* cards = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    auto* discover = shownIn<DiscoverList>(shell);
    cards = discover ? discover->cards() : nullptr;
    return cards && cards->isVisible() && cards->cardModel().rowCount() == 1;
  }));
  kit.settle();
  // The card's painted Add, pressed where it is drawn.
  const QRect card = cards->cardRect(0);
  // Cards are painted by the delegate and have no button widgets, so the place of Add is asked
  // from its geometry. That is relative to the card, hence the card's corner is added before the
  // click. A card without Add gives no rectangle.
  const DiscoverCardGeometry& parts = cards->delegate().geometry(0, card.width(), cards);
  ASSERT_TRUE(parts.add.has_value());
  test::clickInWindow(cards->viewport(), card.topLeft() + parts.add->center().toPoint());
  // Waits until the service has received the add, not for a change on the screen, since the return
  // to the library must work even when nothing else announces the new paper.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return added->load();
  }));

  navigator->selectTab(MobileTab::library);
  kit.settle();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    // The library's screen is looked up on each turn, so the wait does not depend on whether going
    // back shows the old page or a new one.
    list = shownIn<MobileLibraryScreen>(shell);
    return list && list->shownCount() == 2;
  })) << (list ? list->shownCount() : -1);
  EXPECT_EQ(list->metaText(), QStringLiteral("ALL PAPERS · 2 PAPERS · RECENT FIRST"));
}

// While the first papers load a spinner stands in for the list (the phone
// shows nothing else); once they are in, the line over the list counts the
// papers shown, and the tablet's pane shows the selected paper.
TEST_F(MobileShellTest, TheLibraryWaitsWithASpinnerThenCountsThePapersShown) {
  struct Case {
    const char* name;
    QSize size;
    bool tablet;
  };
  // The same steps on both forms, which differ in one point while waiting: the tablet keeps the
  // line over the list, the phone shows the spinner alone.
  const Case cases[] = {{"phone", {390, 844}, false}, {"tablet", {1366, 1024}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serveThesisPlaces(service, false);
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    // The answer waits for the gate, so the waiting state lasts as long as the test needs to look
    // at it; the limit keeps the handler from waiting for ever.
    service.onRequest("GET", api("/papers"), [opened](const test::RecordedRequest&) {
      (void)opened.wait_for(std::chrono::seconds(20));
      return FixtureReply::json(200, papersAnswer(1));
    });
    ShellScreen* shell = show(c.size);
    navigator->selectTab(MobileTab::library);
    kit.settle();
    MobileLibraryScreen* list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      list = shownIn<MobileLibraryScreen>(shell);
      // The screen must say itself that it waits for its first papers. An empty list would not do
      // as a sign, since a project without papers has one as well.
      return list && list->waitingForPapers();
    }));
    const auto spinning = [&] {
      for (DSpinner* spinner : list->findChildren<DSpinner*>()) {
        if (spinner->isVisible()) return true;
      }
      return false;
    };
    EXPECT_TRUE(spinning());
    EXPECT_FALSE(list->list().isVisible());
    EXPECT_EQ(visibleTexts(list).contains(list->metaText()), c.tablet) << "the phone shows only the spinner";
    // Opening the gate lets the one paper through. The spinner has to go, the list has to appear
    // and the line has to count in the singular, "1 PAPER".
    gate->set_value();
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return list->shownCount() == 1 && !list->waitingForPapers();
    }));
    kit.settle();
    EXPECT_FALSE(spinning());
    EXPECT_TRUE(list->list().isVisible());
    EXPECT_EQ(list->metaText(), QStringLiteral("ALL PAPERS · 1 PAPER · RECENT FIRST"));
    if (c.tablet) {
      // Nobody chose a paper: the tablet selects the first by itself, and the pane and the mark in
      // the list must name the same one.
      PaperScreen* pane = shownIn<PaperScreen>(shell);
      ASSERT_NE(pane, nullptr) << "the selected paper fills the pane";
      EXPECT_EQ(pane->route().paperId, 1);
      EXPECT_EQ(list->list().papers().selected(), std::optional<qint64>(1));
    }
    // The window goes at the end of the round, so the tablet builds its own shell and has a first
    // load to wait for.
    window.reset();
  }
}

// Another place opens at the top of its list, not where the last one was
// scrolled to.
TEST_F(MobileShellTest, APhoneFolderOpensAtTheTopOfItsList) {
  serveThesisPlaces(service, false);
  // Thirty papers are more than a phone's height. The folder gets the same answer, so its list is
  // just as long, and a scroll value of 0 at the end cannot come from a list too short to scroll.
  service.on("GET", api("/papers"), FixtureReply::json(200, papersAnswer(30)));
  ShellScreen* shell = show(QSize(390, 844));
  LibraryController& library = ProjectControllers(*shell->session()).mobileLibrary();
  MobileLibraryScreen* screen = libraryListOf(top(shell->tabPages(MobileTab::library)));
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return screen->shownCount() == 30 && !library.loading();
  }));
  kit.settle();
  QWidget* viewport = screen->list().viewport();
  // The finger moves up by 400, which scrolls the list down. The assertion after it makes sure
  // there is a position to lose before the folder is changed.
  test::dragInWindow(viewport, QPoint(200, 500), QPoint(200, 100), test::Hand::finger);
  kit.settle();
  ASSERT_GT(screen->list().verticalScrollBar()->value(), 0) << "scrolled down by finger";

  auto* header = shownIn<PhoneLibraryHeader>(shell);
  ASSERT_NE(header, nullptr);
  test::clickInWindow(header->menuButton());
  kit.settle();
  LibraryPlaceList* places = shownIn<FoldersPanel>(shell)->column()->places();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return places->row(QStringLiteral("Methods")) != nullptr;
  }));
  test::clickInWindow(places->row(QStringLiteral("Methods")));
  kit.settle();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    // Both the choice and its load are waited for, as the position is to be judged on the folder's
    // own papers.
    return library.folderId() == std::optional<qint64>(10) && !library.loading();
  }));
  kit.settle();
  screen = libraryListOf(top(shell->tabPages(MobileTab::library)));
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->list().verticalScrollBar()->value(), 0);
}

// Back from a quick note with words in it asks before it drops them; an
// empty one just goes back.
TEST_F(MobileShellTest, BackFromAQuickNoteWithWordsInItAsksBeforeDroppingThem) {
  navigator->adaptTo(FormFactor::tablet);
  ShellScreen* shell = show(QSize(1366, 1024));
  navigator->showMore(NotesRoute{});
  kit.settle();
  auto* notes = qobject_cast<NotesScreen*>(top(shell->tabPages(navigator->currentTab())));
  ASSERT_NE(notes, nullptr);
  // Opens the composer the way the page does and returns its pane. The route check inside makes
  // sure that there is something for back to leave.
  const auto compose = [&] {
    notes->composeQuickNote();
    kit.settle();
    EXPECT_TRUE(navigator->current().is<NoteComposeRoute>());
    return notes->composePane();
  };
  // Escape sent through the shell's window takes the road of a back request, on which a page may
  // keep itself.
  const auto pressBack = [&] {
    test::windowKey(shell, Qt::Key_Escape);
    kit.settle();
  };

  ASSERT_NE(compose(), nullptr);
  pressBack();
  EXPECT_EQ(notes->composePane(), nullptr) << "nothing typed: back goes back";
  EXPECT_TRUE(navigator->current().is<NotesRoute>());

  QuickNotePane* pane = compose();
  ASSERT_NE(pane, nullptr);
  pane->textArea()->editor()->setPlainText(QStringLiteral("Compare the two baselines"));
  // The order matters: "Keep writing" leaves the note as it is for the next round, while "Discard"
  // ends it. The other way round there would be no pane left to ask about.
  for (const char* choice : {"Keep writing", "Discard"}) {
    SCOPED_TRACE(choice);
    pressBack();
    // While the question is open the page has already refused to go, and it leaves by itself later
    // if the user agrees. The pane must be the very same, as a new one would have lost the words.
    ASSERT_EQ(notes->composePane(), pane) << "the page stays while it asks";
    TButton* button = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      button = shownButton(window.get(), QString::fromUtf8(choice));
      return button != nullptr;
    }));
    EXPECT_TRUE(visibleTexts(window.get()).contains(QStringLiteral("Discard this note?")));
    test::clickInWindow(button);
    kit.settle();
    QCoreApplication::processEvents();
    kit.settle();
    if (std::string_view(choice) == "Keep writing") {
      ASSERT_EQ(notes->composePane(), pane);
      EXPECT_EQ(pane->textArea()->editor()->toPlainText(), QStringLiteral("Compare the two baselines"));
    }
  }
  EXPECT_EQ(notes->composePane(), nullptr) << "discarded, the composer is gone";
  EXPECT_TRUE(navigator->current().is<NotesRoute>());
}

// The avatar's initials follow the account: a new name, or only an e-mail
// address, shows at the next change of the account.
TEST_F(MobileShellTest, TheTabletAvatarFollowsTheAccountsName) {
  navigator->adaptTo(FormFactor::tablet);
  ShellScreen* shell = show(QSize(1366, 1024));
  // The bar is made anew on changes, so it is fetched on each call. A missing bar gives a text of
  // its own, which keeps it apart from a bar that has no initials to show.
  const auto initials = [&] {
    auto* bar = qobject_cast<TabletTopBar*>(shell->topBar());
    return bar ? bar->initials() : std::optional<QString>(QStringLiteral("no bar"));
  };
  EXPECT_EQ(initials(), std::optional<QString>(QStringLiteral("AD")));
  struct Case {
    const char* user;
    std::optional<QString> initials;
  };
  // The rule in three steps: the first letters of the name's words, GH; for a blank name the first
  // letter of the address, K; with neither, none. A name made of spaces counts as missing.
  const Case cases[] = {
      {R"({"id":"u1","name":"Grace Hopper"})", QStringLiteral("GH")},
      {R"({"id":"u1","name":"  ","email":"kay@uni.edu"})", QStringLiteral("K")},
      {R"({"id":"u1"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    service.on("GET", api("/users/me"), FixtureReply::json(200, c.user));
    test::await(app->refreshUser());
    kit.settle();
    EXPECT_EQ(initials(), c.initials);
  }
}

TEST_F(MobileShellTest, ThePhoneSwitcherOpensAnotherProjectsSessionAndItsPlaces) {
  serveThesisPlaces(service, false);
  // The second project needs its own answers, as its places are loaded as soon as its session
  // opens.
  service.on("GET", api("/projects/p2/folders/tree"), FixtureReply::json(200, "[]"));
  service.on("GET", api("/projects/p2/library/counts"), FixtureReply::json(200, R"({"all":0})"));
  service.on("GET", api("/projects/p2/smart-folders"), FixtureReply::json(200, "[]"));
  service.on("GET", api("/projects/p2/papers/duplicates"), FixtureReply::json(200, R"({"total":0})"));
  ShellScreen* shell = show(QSize(390, 844));
  // Guarded, because this session is meant to be disposed of in the test; the pointer turning null
  // is the proof.
  QPointer<ProjectSession> first(shell->session());
  auto* header = shownIn<PhoneLibraryHeader>(shell);
  ASSERT_NE(header, nullptr);
  ASSERT_NE(header->projectTitle(), nullptr);
  test::click(header->projectTitle());
  kit.settle();
  EXPECT_EQ(navigator->panel(), MobilePanel::projects);
  auto* sheet = shownIn<ProjectsSheet>(shell);
  ASSERT_NE(sheet, nullptr);
  EXPECT_LE(sheet->width(), 480);
  QStringList names, metas;
  QList<bool> current;
  // The rows' names, counts and marks are gathered and compared as whole lists, so that an extra
  // row or another order fails as well.
  for (const LibraryProjectRow* row : sheet->rows()) {
    names.append(row->name());
    metas.append(row->meta());
    current.append(row->current());
  }
  EXPECT_EQ(names, (QStringList{"Thesis background", "Reading list"})) << "the archived project is left out";
  EXPECT_EQ(metas, (QStringList{"29 papers", "No papers yet"}));
  EXPECT_EQ(current, (QList<bool>{true, false}));
  test::saveScreen(window.get(), QStringLiteral("mobile-projects-sheet-phone"));
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::dark(), true));
  kit.settle();
  test::saveScreen(window.get(), QStringLiteral("mobile-projects-sheet-phone-dark"));
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));

  // The current project only closes the sheet.
  test::click(sheet->rows().constFirst());
  kit.settle();
  EXPECT_FALSE(navigator->panel().has_value());
  EXPECT_EQ(shell->session(), first.data());

  // Another one opens its session; the old one goes with its controllers.
  test::click(header->projectTitle());
  kit.settle();
  sheet = shownIn<ProjectsSheet>(shell);
  ASSERT_NE(sheet, nullptr);
  test::click(sheet->rows().at(1));
  kit.settle();
  QCoreApplication::processEvents();
  EXPECT_EQ(navigator->projectId(), QStringLiteral("p2"));
  EXPECT_FALSE(navigator->panel().has_value());
  ASSERT_NE(shell->session(), nullptr);
  EXPECT_EQ(shell->session()->projectId(), QStringLiteral("p2"));
  // The old session does not go in the same call, since pages using it have to leave first. Events
  // are let through until the guarded pointer is null.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !first;
  })) << "the first project's session is disposed";

  // The library page and the folders panel now name the new project.
  header = nullptr;
  // Pages of both projects may be present for a moment, so the header that can be seen is taken.
  // The earlier pointer may belong to a deleted page and is not used again.
  for (PhoneLibraryHeader* shown : shell->findChildren<PhoneLibraryHeader*>()) {
    if (shown->isVisible()) header = shown;
  }
  ASSERT_NE(header, nullptr);
  test::click(header->menuButton());
  kit.settle();
  auto* panel = shownIn<FoldersPanel>(shell);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->column(), nullptr);
  EXPECT_EQ(panel->column()->card()->title(), QStringLiteral("Reading list"));
  // The card leads back to the switcher, which replaces the panel.
  test::click(panel->column()->card());
  kit.settle();
  EXPECT_EQ(navigator->panel(), MobilePanel::projects);
  sheet = shownIn<ProjectsSheet>(shell);
  ASSERT_NE(sheet, nullptr);
  for (const LibraryProjectRow* row : sheet->rows())
    EXPECT_EQ(row->current(), row->projectId() == u"p2") << row->projectId().toStdString();
}

TEST_F(MobileShellTest, TheFootNamesThePlanOnlyFromAnAccountControllerTheSessionHolds) {
  serveThesisPlaces(service, false);
  // The plan is available from the service from the start. That the foot still says only "Account"
  // at first shows that it waits for someone else to have loaded it.
  service.on("GET", api("/billing/credits/summary"),
             FixtureReply::json(200, R"({"balance":120,"tier":"pro","grant":500})"));
  ShellScreen* shell = show(QSize(390, 844));
  navigator->showPanel(MobilePanel::folders);
  kit.settle();
  auto* panel = shownIn<FoldersPanel>(shell);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->foot()->text().name, QStringLiteral("Ada Demo"));
  EXPECT_EQ(panel->foot()->text().line, std::optional<QString>(QStringLiteral("Account")));
  EXPECT_EQ(sent("GET", "/billing/credits/summary").size(), 0u) << "the foot fetches no plan itself";
  EXPECT_FALSE(panel->foot()->changesWaiting());

  // A session that holds a loaded account controller names its plan; a
  // queued write lights the dot.
  ProjectSession* session = shell->session();
  // Asks the session for its account controller and tells it how to make one. From then on the
  // session holds it, which is what lets the foot find the plan.
  AccountController& account = session->feature<AccountController>(
      [this] { return std::unique_ptr<AccountController>(mobile->controllers().account(nullptr)); });
  test::await(account.load());
  ASSERT_TRUE(account.credits().has_value());
  // The queued write concerns another feature altogether; the dot on the foot stands for changes
  // waiting anywhere in the app.
  test::await(app->queueApiWrite(QStringLiteral("Star a paper"), QStringLiteral("POST"),
                                 QStringLiteral("/papers/1/star"), QStringLiteral("p1")));
  kit.settle();
  EXPECT_EQ(panel->foot()->text().line, std::optional<QString>(QStringLiteral("Account · Pro")));
  EXPECT_TRUE(panel->foot()->changesWaiting());
  test::saveScreen(window.get(), QStringLiteral("mobile-folders-foot-phone"));

  // The foot leads to the account page and closes the panel.
  test::click(panel->foot());
  kit.settle();
  EXPECT_FALSE(navigator->panel().has_value());
  EXPECT_EQ(navigator->currentTab(), MobileTab::account);
}

TEST_F(MobileShellTest, APanelSlidesInAndOutWithItsScrimOver220Milliseconds) {
  // The scrim darkens in both themes: the light theme's ink, black in the
  // dark (whose ink is light).
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    kit.useTheme(brightness);
    ShellScreen* shell = show(QSize(390, 844));
    // A point right of the panel: the scrim darkens what lies there.
    const QPoint beside(370, 600);
    // The colour at this point before any panel is shown. The darkened colour is worked out from
    // it below, and the same colour must be back when the panel has gone.
    const QColor under = shell->grab().toImage().pixelColor(beside);
    navigator->showPanel(MobilePanel::folders);
    auto* layer = shownIn<ShellPanelLayer>(shell);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->panel(), nullptr);
    QPointer<QWidget> panel = layer->panel();
    const int w = panel->width();
    ASSERT_LT(w, beside.x());
    // Nothing has moved the clock since the panel was asked for, so this is the first state of the
    // slide: not shown at all, and fully outside on the left.
    EXPECT_EQ(layer->shown(), 0);
    EXPECT_EQ(panel->x(), -w) << "it starts one panel width to the left";

    // Frames fall every 16 ms: the last one before half the time has the panel
    // past half way (eased out) and not yet in.
    kit.advance(Millis(110));
    // Half the time: the scrim half way, the slide seven eighths (1 - 0.5³).
    EXPECT_NEAR(layer->scrim(), 0.5, 1e-9);
    EXPECT_NEAR(layer->shown(), 0.875, 1e-9);
    EXPECT_GT(panel->x(), -w / 2);
    EXPECT_LT(panel->x(), 0);
    // 110 + 130 = 240 ms, past the full 220, so both must have stopped exactly at their end values
    // and not beyond.
    kit.advance(Millis(130));
    EXPECT_EQ(layer->shown(), 1);
    EXPECT_EQ(panel->x(), 0);
    EXPECT_EQ(panel->height(), layer->height()) << "as tall as the area, from the left edge";
    const QColor ink = kit.tokens().panelScrim;
    EXPECT_EQ(ink.rgb(), brightness == Brightness::dark ? QColor(Qt::black).rgb() : kit.tokens().ink.rgb());
    const double alpha = ink.alphaF();
    const QColor scrimmed = shell->grab().toImage().pixelColor(beside);
    // The usual mix of two colours by the scrim's alpha. With an alpha of 0.25, for instance, a
    // channel of 200 under black gives 150. Two steps of difference are allowed for rounding while
    // painting.
    const auto blended = [&](int a, int b) { return a * (1 - alpha) + b * alpha; };
    EXPECT_NEAR(scrimmed.red(), blended(under.red(), ink.red()), 2);
    EXPECT_NEAR(scrimmed.green(), blended(under.green(), ink.green()), 2);
    EXPECT_NEAR(scrimmed.blue(), blended(under.blue(), ink.blue()), 2);

    // A tap on the scrim closes it; it slides out over the same time, then
    // lets its content go and takes no touches.
    test::click(layer, QPoint(layer->width() - 10, layer->height() / 2));
    EXPECT_EQ(navigator->panel(), std::nullopt);
    EXPECT_TRUE(layer->isVisible()) << "still sliding out";
    kit.advance(Millis(110));
    EXPECT_NEAR(layer->scrim(), 0.5, 1e-9);
    // Closing runs the opening backwards: at half the time only 1 - 0.875 = 0.125 of the panel is
    // still to be seen. The navigator has forgotten the panel already, while the layer goes on
    // until the slide ends.
    EXPECT_NEAR(layer->shown(), 0.125, 1e-9);
    EXPECT_LT(panel->x(), -w / 2);
    kit.advance(Millis(130));
    EXPECT_TRUE(test::waitUntil([&] { return !layer->isVisible(); }));
    EXPECT_EQ(layer->panel(), nullptr);
    // Exactly the colour from before, without tolerance: any rest of a scrim would show here.
    EXPECT_EQ(shell->grab().toImage().pixelColor(beside), under);
    navigator->selectTab(MobileTab::library);
  }
  // Leaves the light theme behind, as the loop ended in the dark one.
  kit.useTheme(Brightness::light);
}

// A guide held open at a chosen step, so what each step rings can be read.
class HeldGuide final : public ChangeNotifier, public WelcomeGuideModel {
 public:
  // Five steps numbered from 1 in their titles, while the index counts from 0: index 1 is "Step
  // 2". The tests below use the index.
  HeldGuide() {
    for (int i = 1; i <= 5; ++i) all.append({i, QStringLiteral("Step %1").arg(i), QStringLiteral("Body.")});
  }
  // Moves straight to a step and tells the layer, which measures its targets anew. No step depends
  // on the one before.
  void at(int step) {
    index = step;
    notifyListeners();
  }
  bool isOpen() const override { return true; }
  int stepIndex() const override { return index; }
  std::optional<QList<GuideStep>> steps(GuideForm) const override { return all; }
  // These do nothing on purpose, so neither the layer nor a tap can move or close the guide while
  // a test reads its rings.
  void next() override {}
  void back() override {}
  void finish(GuideOutcome) override {}
  std::optional<QString> sampleProjectId() const override { return std::nullopt; }
  QCoro::Task<std::optional<qint64>> loadSamplePaper() override { co_return std::nullopt; }
  std::optional<GuideHold> reopen(const QList<Project>&) override { return std::nullopt; }
  ChangeNotifier* notifier() override { return this; }

  int index = 0;
  QList<GuideStep> all;
};

// The box of a widget in the guide layer's coordinates.
QRectF boxIn(const QWidget* widget, const QWidget* layer) {
  // The widget and the layer are in different branches of the tree, so neither can be mapped to
  // the other directly. Both corners are taken in the window and subtracted: a widget at (20, 60)
  // under a layer at (0, 50) has its box at (20, 10).
  return QRectF(
      QPointF(widget->mapTo(widget->window(), QPoint(0, 0)) - layer->mapTo(layer->window(), QPoint(0, 0))),
      QSizeF(widget->size()));
}

// The rings the layer settled on for a step; empty when it shows the card alone.
QList<QRectF> ringsAt(WelcomeGuideLayer* layer, HeldGuide& guide, int step) {
  // Moves the guide and measures until the layout calls itself ready, as a target may still be
  // moving or loading. An empty result can mean a step without rings, and also that no layout
  // became ready in time, so tests pair it with steps whose rings they expect.
  guide.at(step);
  std::optional<WelcomeGuideLayer::Layout> settled;
  test::waitUntil([&] {
    layer->measure();
    if (!layer->layout() || !layer->layout()->ready) return false;
    settled = layer->layout();
    return true;
  });
  QList<QRectF> rects;
  if (settled) {
    for (const auto& ring : settled->rings) rects.append(ring.first);
  }
  return rects;
}

TEST_F(MobileShellTest, ThePhoneGuideRingsTheProjectThePaperAndBothTabs) {
  serveThesisPlaces(service, false);
  ShellScreen* shell = show(QSize(390, 844));
  HeldGuide guide;
  WelcomeGuideLayer* layer = shell->guide()->layer();
  ASSERT_NE(layer, nullptr);
  // The guide lives only in this test, but the layer lives as long as the window. That is why the
  // controller is taken away again in the last line, before the guide is destroyed.
  layer->setController(&guide);
  auto* header = shownIn<PhoneLibraryHeader>(window.get());
  ASSERT_NE(header, nullptr);
  ASSERT_NE(header->projectTitle(), nullptr);

  EXPECT_TRUE(ringsAt(layer, guide, 0).isEmpty()) << "the welcome has no ring";
  EXPECT_EQ(ringsAt(layer, guide, 1),
            QList<QRectF>{boxIn(header->projectTitle(), layer).adjusted(-4, -4, 4, 4)});

  auto* list = shownIn<MobilePaperList>(window.get());
  ASSERT_NE(list, nullptr);
  // The ring for the paper needs a row to stand on, so the papers must be in, and the list must
  // have placed the widget that marks the row, before the step is measured.
  ASSERT_TRUE(test::waitUntil([&] { return list->papers().rowCount() > 0; }));
  ASSERT_NE(list->guideRow(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return list->guideRow()->isVisible(); }));
  const QList<QRectF> paper = ringsAt(layer, guide, 2);
  ASSERT_EQ(paper.size(), 1);
  EXPECT_EQ(paper.first(), boxIn(list->guideRow(), layer).adjusted(-3, -3, 3, 3));
  EXPECT_GT(paper.first().width(), 300) << "the paper's card, not a sliver";

  // The two tabs, each ringed inside its button.
  const QList<TNavButton*> tabs = shell->bottomBar()->buttons();
  // Two separate rings, for the second and the third tab, each drawn 5 inside its button. Other
  // targets are ringed a few pixels outside, which neighbouring tabs leave no room for.
  EXPECT_EQ(ringsAt(layer, guide, 3), (QList<QRectF>{boxIn(tabs[1], layer).adjusted(5, 5, -5, -5),
                                                     boxIn(tabs[2], layer).adjusted(5, 5, -5, -5)}));
  EXPECT_TRUE(ringsAt(layer, guide, 4).isEmpty());
  test::saveScreen(window.get(), QStringLiteral("mobile-guide-phone-tabs"));
  layer->setController(nullptr);
}

TEST_F(MobileShellTest, TheTabletGuideRingsTheSampleCardAndTheRailFromAskToMore) {
  // A project marked as the sample is added to the cached ones before the shell is shown, so that
  // its card stands among ordinary ones and the guide has to pick the right one.
  Json sample = Json::parse(R"({"id":"p9","name":"Explore Quorvel","paper_count":2,"is_sample":true})");
  RecordOptions options;
  options.projectId = QStringLiteral("p9");
  test::await(store->upsertRecord(QStringLiteral("project"), QStringLiteral("p9"), sample, options));
  test::await(app->loadCachedLibrary());
  ShellScreen* shell = show(QSize(1024, 1366));
  navigator->selectTab(MobileTab::projects);
  kit.settle();
  auto* screen = qobject_cast<ProjectsScreen*>(shell->tabPages(MobileTab::projects)->currentWidget());
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->grid(), nullptr);
  HeldGuide guide;
  WelcomeGuideLayer* layer = shell->guide()->layer();
  ASSERT_NE(layer, nullptr);
  layer->setController(&guide);

  // Only the sample project's card is the target.
  const QList<QRectF> explore = ringsAt(layer, guide, 1);
  ASSERT_EQ(explore.size(), 1);
  QWidget* sampleCard = nullptr;
  // The card is found by its accessible name and not by its place in the grid, as that depends on
  // the order of the projects.
  for (QWidget* card : screen->grid()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (card->accessibleName() == QStringLiteral("Explore Quorvel")) sampleCard = card;
  }
  ASSERT_NE(sampleCard, nullptr);
  EXPECT_EQ(explore.first(), boxIn(sampleCard, layer).adjusted(-4, -4, 4, 4));

  // One ring from Ask down to More.
  const QList<TNavButton*> rail = shell->rail()->buttons();
  ASSERT_EQ(rail.size(), 6);
  // One ring here, unlike the phone: the boxes of the third and the last of the six items are
  // joined, which takes in those between them, and the whole is widened by 4.
  EXPECT_EQ(ringsAt(layer, guide, 3),
            QList<QRectF>{boxIn(rail[2], layer).united(boxIn(rail[5], layer)).adjusted(-4, -4, 4, 4)});
  test::saveScreen(window.get(), QStringLiteral("mobile-guide-tablet-rail"));

  // Adding papers rings the library's capture button, which starts one.
  serveThesisPlaces(service, false);
  navigator->selectTab(MobileTab::library);
  kit.settle();
  TButton* add = shownButton(window.get(), QStringLiteral("Capture"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(ringsAt(layer, guide, 4), QList<QRectF>{boxIn(add, layer).adjusted(-4, -4, 4, 4)});
  test::saveScreen(window.get(), QStringLiteral("mobile-guide-tablet-add"));
  layer->setController(nullptr);
  // The guide is taken away and settled first, so that its layer no longer lies over the button
  // when the click comes through the window.
  kit.settle();
  test::clickInWindow(add);
  ASSERT_TRUE(test::waitUntil([&] { return captures->capture().has_value(); }));
  EXPECT_EQ(captures->projectId(), navigator->projectId());
}

TEST_F(MobileShellTest, TheTabletChromeIsNamedAndWorksFromTheKeyboard) {
  ShellScreen* shell = show(QSize(1024, 1366));
  auto* bar = qobject_cast<TabletTopBar*>(shell->topBar());
  ASSERT_NE(bar, nullptr);
  const auto nameOf = [](QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(QAccessible::Name) : QString();
  };
  // The bar is made again on every change, so each control is looked up anew.
  struct Control {
    std::function<QWidget*(TabletTopBar*)> of;
    QString name;
    std::function<bool()> done;
  };
  const Control controls[] = {
      {&TabletTopBar::projectButton, QStringLiteral("Thesis background, switch project"),
       [&] { return navigator->panel() == MobilePanel::projects; }},
      {&TabletTopBar::searchPill, QStringLiteral("Search"),
       [&] { return navigator->current().is<SearchRoute>(); }},
      {&TabletTopBar::bell, QStringLiteral("Notifications"),
       [&] { return navigator->current().is<NotificationsRoute>(); }},
      {&TabletTopBar::avatar, QStringLiteral("Account and more"),
       [&] { return navigator->panel() == MobilePanel::more; }},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.name.toStdString());
    // Each round starts from the library with no panel.
    navigator->showPanel(std::nullopt);
    // Going back to the library undoes what the control before opened. Otherwise a route or a
    // panel left over could make a later check true without any key press.
    navigator->selectTab(MobileTab::library);
    kit.settle();
    bar = qobject_cast<TabletTopBar*>(shell->topBar());
    ASSERT_NE(bar, nullptr);
    QWidget* widget = control.of(bar);
    EXPECT_EQ(nameOf(widget), control.name);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->role(), QAccessible::Button);
    // Being reachable by Tab is checked apart from working when focused, as keyboardFocus() puts
    // the focus there directly.
    EXPECT_NE(widget->focusPolicy() & Qt::TabFocus, 0);
    test::keyboardFocus(widget);
    test::key(widget, Qt::Key_Space);
    EXPECT_TRUE(control.done());
  }
  // The rail's items are named by their labels.
  QStringList rail;
  for (TNavButton* button : shell->rail()->buttons()) rail << nameOf(button);
  EXPECT_EQ(rail.size(), 6);
  for (const QString& label : {QStringLiteral("Projects"), QStringLiteral("More")}) {
    EXPECT_TRUE(std::any_of(rail.begin(), rail.end(), [&](const QString& name) {
      return name.contains(label);
    })) << label.toStdString();
  }
}

// The account's screens that More opens on the tablet each lead back to More
// by the link at their top, tapped through the window.
TEST_F(MobileShellTest, TheTabletsAccountScreensLeadBackToMore) {
  ShellScreen* shell = show(QSize(1366, 1024));
  for (const MobileRoute& route : {MobileRoute(CreditsRoute{}), MobileRoute(OfflineRoute{})}) {
    SCOPED_TRACE(route.name().toStdString());
    // The panel is closed first, so that finding it open at the end can only be the work of the
    // back link.
    navigator->showPanel(std::nullopt);
    navigator->showMore(route);
    kit.settle();
    ASSERT_EQ(navigator->current(), route);
    ASSERT_NE(navigator->panel(), MobilePanel::more);
    TBackLink* back = nullptr;
    // Only a visible link counts, as pages of the round before may still be around. The name it is
    // read by must say where it leads.
    for (TBackLink* link : shell->findChildren<TBackLink*>())
      if (link->isVisible() && link->accessibleFallbackName() == "Back to More") back = link;
    ASSERT_NE(back, nullptr) << "no way back to More";
    test::clickInWindow(back);
    kit.settle();
    EXPECT_EQ(navigator->panel(), MobilePanel::more);
  }
}

TEST_F(MobileShellTest, ReopeningAGuideThatHasNoCardsSaysSoAndLeavesTheScreensAlone) {
  show(QSize(1024, 1366));
  navigator->selectTab(MobileTab::library);
  navigator->showPanel(MobilePanel::more);
  kit.settle();
  // The reason there are no cards in this test: the set-up scripts no offer. It is asserted so
  // that a change there is noticed here and not as a puzzling missing toast.
  ASSERT_FALSE(app->gates().status().welcomeCreditsOffer) << "the service offers no welcome credits";
  reopenMobileWelcomeGuide(*mobile);
  EXPECT_FALSE(app->welcomeGuide().isOpen());
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().constLast().message,
            QStringLiteral("The welcome guide isn’t available right now"));
  // Reopening normally begins by going to the place where the guide starts. With nothing to show,
  // the user has to stay where he is.
  EXPECT_EQ(navigator->currentTab(), MobileTab::library) << "no move to the guide's start";
}

TEST_F(MobileShellTest, TheTabletTopBarShowsTheWholeAvatarAndCentresTheSearchPill) {
  struct Case {
    const char* name;
    QSize size;
    std::optional<QString> project;
  };
  // The cases vary what pushes against the pill: the width, a missing project name, and a name far
  // too long. In all of them the avatar must stay whole.
  const Case cases[] = {
      {"portrait", QSize(1024, 1366), QStringLiteral("Thesis background")},
      {"landscape", QSize(1366, 1024), QStringLiteral("Thesis background")},
      {"no project name", QSize(1024, 1366), std::nullopt},
      {"a long name", QSize(1024, 1366),
       QStringLiteral("A project whose name runs on far longer than the button can hold")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget host;
    host.resize(c.size.width() - 80, 60);
    auto* bar = new TabletTopBar(c.project, true, QStringLiteral("AD"), {}, &host);
    bar->setGeometry(0, 0, host.width(), TabletTopBar::height);
    host.show();
    QCoreApplication::processEvents();

    // The face is drawn whole, centred in its 44 by 44 target, inside the bar.
    auto* avatar = static_cast<TPressable*>(bar->avatar());
    QWidget* face = nullptr;
    for (QWidget* child : avatar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) face = child;
    ASSERT_NE(face, nullptr);
    // A 34 wide face in a 44 wide target leaves 10, so 5 on each side, in both directions.
    EXPECT_EQ(face->geometry(), QRect(5, 5, 34, 34));
    EXPECT_TRUE(bar->rect().contains(avatar->geometry()));

    // The pill is drawn as wide as its place, at most 560, centred between
    // the project button and the bell, its placeholder centred in its height.
    auto* pill = static_cast<TPressable*>(bar->searchPill());
    const QRectF box = pill->boxRect().translated(pill->pos());
    // The free space runs from 16 after the project button to 16 before the bell. QRect::right()
    // is the last column inside, so one is added to get the first one beyond it.
    const double left = bar->projectButton()->geometry().right() + 1 + 16;
    const double right = bar->bell()->geometry().left() - 16;
    // With 700 free the pill would be 560 and centred; with 400 free it fills them.
    EXPECT_EQ(box.width(), std::min(560.0, right - left));
    EXPECT_EQ(box.height(), 40);
    EXPECT_EQ(box.top(), 10);
    EXPECT_LE(std::abs(box.center().x() - (left + right) / 2), 1.0);
    auto* placeholder = pill->findChild<TextLabel*>();
    ASSERT_NE(placeholder, nullptr);
    const QRect text(placeholder->mapTo(bar, QPoint(0, 0)), placeholder->size());
    EXPECT_LE(std::abs(text.center().y() - box.center().y()), 1.0);
  }
}

TEST(LibraryAccountFoot, NameLineAndAvatarFollowWhatTheAccountKnows) {
  struct Case {
    std::optional<QString> name, email;
    QString shown;
    std::optional<QString> line;
    bool person;
  };
  // A name wins over an address, and a name of spaces counts as none. With neither, the word
  // "Account" moves up into the name, so there is no second line to repeat it and a person's icon
  // stands in for the initials.
  const Case cases[] = {
      {QStringLiteral("Ada Demo"), QStringLiteral("ada@uni.edu"), "Ada Demo", QStringLiteral("Account"),
       false},
      {std::nullopt, QStringLiteral("ada@uni.edu"), "ada@uni.edu", QStringLiteral("Account"), false},
      {QStringLiteral("  "), std::nullopt, "Account", std::nullopt, true},
      {std::nullopt, std::nullopt, "Account", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    // The null argument stands for no account controller, so none of these cases can name a plan.
    const AccountFootText text = accountFootText(c.name, c.email, nullptr, QDateTime::currentDateTime());
    EXPECT_EQ(text.name, c.shown);
    EXPECT_EQ(text.line, c.line);
    EXPECT_EQ(text.personIcon, c.person);
  }
}

// The account button's face sits inside its target and the bar, with or
// without initials, so the tablet's top bar never cuts the avatar off.
TEST(TabletTopBarLayout, TheAvatarSitsInsideItsTargetAndTheBar) {
  // A plain test without the fixture, so the kit is set up and taken down by hand. The bars live
  // inside the loop and are gone before the kit goes.
  test::KitSetup kit;
  kit.SetUp();
  for (const std::optional<QString>& initials :
       {std::optional<QString>(QStringLiteral("AD")), std::optional<QString>()}) {
    TabletTopBar bar(QStringLiteral("Thesis background"), true, initials,
                     TabletTopBarActions{[] {}, [] {}, [] {}, [] {}});
    bar.resize(1024, TabletTopBar::height);
    bar.show();
    // The pending layout and resize events are delivered here, as the geometry read next is final
    // only after them.
    QCoreApplication::sendPostedEvents();
    auto* avatar = qobject_cast<TPressable*>(bar.avatar());
    ASSERT_NE(avatar, nullptr);
    ASSERT_NE(avatar->child(), nullptr);
    EXPECT_TRUE(bar.rect().contains(avatar->geometry()));
    const QRect face = avatar->child()->geometry();
    EXPECT_TRUE(QRect(QPoint(), avatar->size()).contains(face)) << face.x() << "," << face.y();
    // Centres are compared instead of positions, so the check holds both for the initials and for
    // the face shown without them.
    EXPECT_EQ(face.center(), QRect(QPoint(), avatar->size()).center());
  }
  kit.TearDown();
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// ---- the root: the splash, sign-in and shell fading across, the system's brightness

TEST_F(MobileShellTest, TheRootFadesFromOneScreenToTheNextOver220Milliseconds) {
  BootController boot(QStringLiteral("system keyring"), {}, std::nullopt, std::nullopt, clock);
  window = std::make_unique<QWidget>();
  window->resize(390, 844);
  auto* root = new MobileApp(*mobile, boot, fingerprint, clock, window.get());
  root->resize(window->size());
  window->show();
  kit.settle();
  // The boot has not finished, so the root has nothing but the splash to show, and no earlier
  // screen it could fade from.
  ASSERT_EQ(root->stage()->shown(), MobileStage::Shown::splash);
  EXPECT_EQ(root->stage()->findChild<ThemeCrossfade*>(), nullptr) << "the first screen just appears";

  // Setting the value alone tells nobody; the signal makes the root look again. The shell is in
  // place at once, with the picture of the splash still fully opaque above it.
  boot.finished = true;
  emit boot.changed();
  ASSERT_EQ(root->stage()->shown(), MobileStage::Shown::shell);
  ThemeCrossfade* fade = root->stage()->findChild<ThemeCrossfade*>();
  ASSERT_NE(fade, nullptr) << "the splash fades out over the shell";
  EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
  const QPointer<ThemeCrossfade> running(fade);
  // 205 ms is short of 220, so some of the old picture must still be seen; 20 ms later, at 225, it
  // must be gone. The two checks close in on the length from both sides.
  kit.advance(Millis(205));
  ASSERT_FALSE(running.isNull());
  EXPECT_GT(running->opacity(), 0.0) << "still fading after 205 ms";
  kit.advance(Millis(20));
  ASSERT_FALSE(running.isNull());
  EXPECT_EQ(running->opacity(), 0.0) << "faded out once 220 ms have passed";
  // Reaching zero and being removed are two events. The clock moves a little further and the
  // deferred deletes are carried out before the guarded pointer is read.
  kit.advance(Millis(50));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(running.isNull()) << "and then gone";
  ASSERT_NE(root->stage()->shell(), nullptr);
  EXPECT_TRUE(root->stage()->shell()->isVisible());
}

TEST_F(MobileShellTest, TheRootFollowsTheSystemsBrightnessAndFadesWhenItChanges) {
  BootController boot(QStringLiteral("system keyring"), {}, std::nullopt, std::nullopt, clock);
  // Already finished, so the root begins with the shell and the only fade that can appear in this
  // test is that of the theme.
  boot.finished = true;
  window = std::make_unique<QWidget>();
  window->resize(1024, 1366);
  auto* root = new MobileApp(*mobile, boot, fingerprint, clock, window.get());
  root->resize(window->size());
  window->show();
  kit.settle();
  Brightness system = Brightness::light;
  // The root asks this function for the system's brightness instead of being told a value.
  // Changing the variable alone therefore does nothing until an event makes it ask again.
  root->setBrightnessSource([&system] { return system; });
  ASSERT_NE(root->stage()->shell(), nullptr);
  EXPECT_EQ(root->brightness(), std::optional(Brightness::light));
  EXPECT_FALSE(QuorvelTokens::of(root->stage()->shell()).isDark());
  EXPECT_EQ(root->findChild<ThemeCrossfade*>(), nullptr) << "the first theme is simply applied";

  system = Brightness::dark;
  // The platform reports the system's new colours as a theme change.
  QEvent themeChange(QEvent::ThemeChange);
  // Sent directly, so the change has been handled when the call returns, and the new tokens can be
  // read from the shell without waiting.
  QCoreApplication::sendEvent(root, &themeChange);
  EXPECT_EQ(root->brightness(), std::optional(Brightness::dark));
  EXPECT_TRUE(QuorvelTokens::of(root->stage()->shell()).isDark());
  EXPECT_TRUE(QuorvelType::of(root->stage()->shell()).touch()) << "still the touch theme";
  ThemeCrossfade* fade = root->findChild<ThemeCrossfade*>();
  ASSERT_NE(fade, nullptr) << "the old look fades out";
  // The fade is run out with a little to spare and its deletion carried out, so that the last
  // check starts from a root without any fade.
  kit.advance(ThemeCrossfade::duration + Millis(10));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(root->findChild<ThemeCrossfade*>(), nullptr);

  // The same brightness again changes nothing.
  QCoreApplication::sendEvent(root, &themeChange);
  EXPECT_EQ(root->findChild<ThemeCrossfade*>(), nullptr);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// ---- every tab's root screen at the phone's and both tablet sizes, in both themes

TEST_F(MobileShellTest, EveryTabsScreenKeepsItsTextInsideTheWindowAtEachSizeAndTheme) {
  service.on("GET", api("/projects/p1/papers"), FixtureReply::json(200, R"({"papers":[],"total":0})"));
  const struct {
    const char* name;
    QSize size;
  } forms[] = {{"phone", {390, 844}}, {"tablet", {1024, 1366}}, {"landscape", {1366, 1024}}};
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    kit.useTheme(brightness);
    for (const auto& form : forms) {
      // The window goes first, as its shell uses the navigator and services replaced next. Each
      // form starts with a new navigator, so no tab, route or project is carried over from the
      // form before.
      window.reset();
      navigator = std::make_unique<MobileNavigator>();
      mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
      show(form.size);
      for (const MobileTab tab : allMobileTabs) {
        // A phone's bar offers its four tabs; Ask, Projects and Writing are the tablet's.
        const bool tabletOnly =
            tab == MobileTab::ask || tab == MobileTab::projects || tab == MobileTab::writing;
        // 700 separates the one phone size, 390, from the two tablet sizes, 1024 and 1366.
        if (tabletOnly && form.size.width() < 700) continue;
        navigator->selectTab(tab);
        kit.settle();
        QCoreApplication::processEvents();
        // The navigator may decline a tab; then the tab before would be shown and would only be
        // checked a second time under a wrong name.
        if (navigator->currentTab() != tab) continue;
        // The page's first loads answer (or fail) before the grab.
        test::waitUntil([] { return false; }, 150);
        kit.settle();
        QCoreApplication::processEvents();
        // The name carries form, tab number and theme, so no picture of the sweep overwrites
        // another.
        const QString name = QStringLiteral("mobile-tab-%1-%2-%3")
                                 .arg(QString::fromLatin1(form.name))
                                 .arg(int(tab))
                                 .arg(brightness == Brightness::dark ? "dark" : "light");
        SCOPED_TRACE(name.toStdString());
        test::saveScreen(window.get(), name);
        // No text runs past the window's edges (a scrolled strip may).
        for (const TextLabel* label : window->findChildren<TextLabel*>()) {
          // Hidden and empty labels can have any geometry without the user noticing, so they are
          // left out.
          if (!label->isVisibleTo(window.get()) || label->text().isEmpty()) continue;
          bool scrolled = false;
          // Goes up through all parents, as the scroll area may be far above the label. Content in
          // one can rightly lie beyond the window's edge until it is scrolled in.
          for (const QWidget* up = label->parentWidget(); up && !scrolled; up = up->parentWidget())
            scrolled = qobject_cast<const QAbstractScrollArea*>(up) != nullptr;
          if (scrolled) continue;
          const QRect at(label->mapTo(window.get(), QPoint(0, 0)), label->size());
          EXPECT_LE(at.right(), form.size.width()) << label->text().toStdString();
          EXPECT_GE(at.left(), 0) << label->text().toStdString();
        }
      }
    }
  }
  // Leaves the fixture with no window and a fresh navigator and services, the complete set that
  // TearDown expects to release.
  window.reset();
  navigator = std::make_unique<MobileNavigator>();
  mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
}

}  // namespace
}  // namespace quorvel
