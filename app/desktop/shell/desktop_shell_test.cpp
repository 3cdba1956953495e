/*
 * Builds a DesktopShell in a shown window over a scripted service, a recording platform and a
 * clock moved by hand, then drives it by routes and key presses and checks what the user would
 * see. A test sets the navigator's route, creates the shell, changes the route or sends keys, and
 * lets the event loop turn before it looks at sessions, chrome, banners, toasts or the palette.
 * The navigator and the locator's controllers are shared between test and shell, so either side
 * can start a change. Order matters: services are registered and the first route is set before the
 * shell exists, and objects the shell replaces go away only after a later turn of the loop. Two
 * tests of pure rules and one of the sync pill need no shell, and the last tests also save
 * pictures.
 */
#include "desktop/shell/desktop_shell.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/assets.h"
#include "design/frame_clock.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/chrome/app_chrome.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/pages/empty/empty_workspace_page.h"
#include "desktop/shell/command_palette.h"
#include "desktop/shell/in_window_menu_bar.h"
#include "desktop/shell/native_title_strip.h"
#include "desktop/shell/service_banner_slot.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/shell/sync_pill.h"
#include "desktop/shell/toast_host.h"
#include "desktop/state/desktop_actions.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/welcome_guide_overlay.h"
#include "models/queued_write.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/guide/welcome_guide_test_answers.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"
#include "widgets/welcome_guide_card.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// A page with a text field, so tests can put the focus in an editor.
class FieldPage final : public QWidget {
 public:
  explicit FieldPage(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("pageField"));
    column->addWidget(field);
    column->addStretch(1);
  }
  // Owned by the page through the widget tree. Tests that hold this pointer must fetch the page
  // again after a route change, since the shell then builds a new one.
  QLineEdit* field;
};

// The navigator, service, client, clock, locator and stores used below are inherited. What is
// added is the window, two projects whose requests are answered, and key presses that go wherever
// the focus is. A test picks its route first and calls makeShell() afterwards, so the shell opens
// straight on that route.
class DesktopShellTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    // Reduced motion is set before any widget is built, because the tests read positions and
    // visibility right after a change and do not wait for animations.
    FrameClock::instance().setReducedMotion(true);
    // Both projects get the same answers, so a test can switch from one to the other without a
    // request for the visit, the presence or the events going unanswered.
    for (const char* project : {"pa", "pb"}) {
      const std::string id(project);
      service.on("POST", api("/projects/" + id + "/visit"), FixtureReply::json(204, ""));
      service.on("POST", api("/projects/" + id + "/presence"), FixtureReply::json(200, R"({"members":[]})"));
      service.on("DELETE", api("/projects/" + id + "/presence/*"), FixtureReply::json(204, ""));
      // The stream says it is connected and then stays open. One exchange is therefore under way
      // for as long as a project is open, which is why tests that wait for quiet accept a count of
      // one and not zero.
      service.on("GET", api("/projects/" + id + "/events"),
                 FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold));
    }
  }
  void TearDown() override {
    // The window goes first and takes the shell, its pages and their session with it, while the
    // service and the theme they use still exist.
    window.reset();
    service.release();
    kit.TearDown();
  }

  // Replaces any earlier window, and with it the earlier shell, so one test can open several in
  // turn. The assertion at the end returns from this helper only: a caller goes on after it fails,
  // so tests check the pointers they need for themselves.
  void makeShell(DesktopShell::PageFactory pages = {}) {
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    // The default pages give the projects route a FieldPage, which the focus tests get back by a
    // dynamic_cast of currentPage(). Other routes get the empty page, which has no text field of
    // its own in these tests.
    if (!pages) {
      pages = [this](const DesktopRoute& route, QWidget* parent) -> QWidget* {
        ++pagesMade;
        if (holds<ProjectsRoute>(route)) return new FieldPage(parent);
        return new EmptyWorkspacePage(route, {}, parent);
      };
    }
    // The window is the shell's parent and so its owner. The raw pointer is good only until the
    // window is reset, and it is not yet set while this constructor runs, so a page factory must
    // not use it for the first route.
    shell = new DesktopShell(*locator, std::move(pages), window.get());
    column->addWidget(shell);
    window->resize(1120, 720);
    window->show();
    // Qt gives the keyboard focus only to a widget in the active window. Without this, hasFocus()
    // and focusWidget() would not follow setFocus() and the key tests would send their keys to the
    // wrong place.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Caches the names as well as signing in, since the window title shows them: project pa appears
  // as "Thesis".
  void signInWithProjects() {
    signIn();
    cacheProject("pa", "Thesis");
    cacheProject("pb", "Grant");
  }
  // Counts requests whose path starts with the prefix; rfind() with position 0 can match at the
  // start only. A prefix ending in "/presence/" counts the DELETE that names a member after it and
  // leaves out the bare "/presence" path.
  std::size_t requests(const std::string& method, const std::string& prefix) const {
    std::size_t count = 0;
    for (const auto& request : service.requests())
      if (request.method == method && request.path.rfind(prefix, 0) == 0) ++count;
    return count;
  }
  // The event loop coming back: queued work, and the deferred deletes that a
  // bare processEvents() leaves alone when they were asked for outside any loop.
  static void endFrame() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deleting widgets can post further events, such as a new layout for their parent, so a second
    // pass lets those land before the test looks.
    QCoreApplication::processEvents();
  }
  void keys(int key, Qt::KeyboardModifiers modifiers) {
    // Keys go to the focused widget as they would from a keyboard, so a shortcut is tested
    // together with the editor that might keep it. With nothing focused the shell receives them.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shell;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }

  test::KitSetup kit;
  std::unique_ptr<QWidget> window;
  DesktopShell* shell = nullptr;
  int pagesMade = 0;
};

// Checks the rules that depend on the route alone, with no window. A document's name replaces both
// the section and the project in the title, and a route with neither a section nor a document is
// titled with the application's name only.
TEST(DesktopShellRules, TitlesChromeModesAndPresenceFollowTheRoute) {
  struct Case {
    DesktopRoute route;
    std::optional<QString> document;
    std::optional<QString> project;
    QString title;
    WindowChromeMode mode;
    bool pill;
  };
  // The two reader rows share one route: without a document the title is "Reader · Thesis —
  // Quorvel", with one it is "Spectral graphs — Quorvel" and the project is dropped. The two
  // account rows show that the chrome depends on the tab and not just on the kind of route: the
  // computer tab is native, the credits tab is overlay.
  const QList<Case> cases = {
      {WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}},
       {},
       "Thesis",
       "Threads · Thesis — Quorvel",
       WindowChromeMode::overlay,
       true},
      {WorkspaceRoute::library("pa"),
       {},
       "Project",
       "Library · Project — Quorvel",
       WindowChromeMode::overlay,
       true},
      {ReaderRoute{"pa", 4, {}, {}, {}},
       {},
       "Thesis",
       "Reader · Thesis — Quorvel",
       WindowChromeMode::overlay,
       false},
      {ReaderRoute{"pa", 4, {}, {}, {}}, "Spectral graphs", "Thesis", "Spectral graphs — Quorvel",
       WindowChromeMode::overlay, false},
      {AccountRoute{AccountTab::computer, {}},
       {},
       {},
       "This computer — Quorvel",
       WindowChromeMode::native,
       true},
      {AccountRoute{AccountTab::credits, {}},
       {},
       {},
       "Plan & credits — Quorvel",
       WindowChromeMode::overlay,
       true},
      {OfflineRoute{"pa", false}, {}, {}, "Offline and sync — Quorvel", WindowChromeMode::native, true},
      {ProjectsRoute{}, {}, {}, "Quorvel", WindowChromeMode::overlay, true},
      {ConnectRoute{}, {}, {}, "Quorvel", WindowChromeMode::native, false},
      {LaunchRoute{}, {}, {}, "Quorvel", WindowChromeMode::native, false},
  };
  for (const Case& c : cases) {
    // The route's text is added to each failure, since all rows run through the same three checks.
    const std::string name = routeText(c.route).toStdString();
    EXPECT_EQ(shellTitle(c.route, c.document, c.project), c.title) << name;
    EXPECT_EQ(chromeModeFor(c.route), c.mode) << name;
    EXPECT_EQ(showsSyncPill(c.route), c.pill) << name;
  }
  // The pair is the left and the right inset. In overlay chrome the flag widens the right one by
  // 150 pixels, from 138 to 288, and leaves the left at 21. Native chrome has 16 on both sides.
  EXPECT_EQ(WindowChromeInsets::forMode(WindowChromeMode::overlay, true), (WindowChromeInsets{21, 288}));
  EXPECT_EQ(WindowChromeInsets::forMode(WindowChromeMode::overlay, false), (WindowChromeInsets{21, 138}));
  EXPECT_EQ(WindowChromeInsets::forMode(WindowChromeMode::native, true), (WindowChromeInsets{16, 16}));

  // What other members are told about the view. The paper's id is sent as a string but the page as
  // a number, and the page is left out altogether when the route has none. A route outside the
  // projects yields no view at all.
  EXPECT_EQ(presenceViewFor(WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}}), Json({{"view", "ask"}}));
  EXPECT_EQ(presenceViewFor(ReaderRoute{"pa", 12, 3, {}, {}}),
            Json({{"view", "reader"}, {"paper_id", "12"}, {"page", 3}}));
  EXPECT_EQ(presenceViewFor(ReaderRoute{"pa", 12, {}, {}, {}}),
            Json({{"view", "reader"}, {"paper_id", "12"}}));
  EXPECT_FALSE(presenceViewFor(ProjectsRoute{}));
}

// The sync pill that opens the offline page is a Tab stop and opens it by Enter.
TEST(SyncPillKeys, APressablePillTakesTabAndEnter) {
  test::KitSetup kit;
  kit.SetUp();
  int presses = 0;
  auto* pill = new SyncPill;
  test::Stage stage(pill);
  QApplication::setActiveWindow(stage.window());
  EXPECT_EQ(pill->focusPolicy(), Qt::NoFocus) << "an inert pill is no stop";
  // Having a handler is what makes the pill a Tab stop, so it is set after the check for the inert
  // pill and before Tab and Return are sent.
  pill->setOnPressed([&] { ++presses; });
  ASSERT_EQ(test::tabUntil(
                stage.window(), [&](QWidget* w) { return w == pill; }, 4),
            pill);
  test::windowKey(stage.window(), Qt::Key_Return);
  EXPECT_EQ(presses, 1);
  kit.TearDown();
}

// Pins the order of precedence: offline, then syncing, then conflicts, then queued writes, then
// synced. Three conflicts while syncing still read "OFFLINE" without a connection, and two
// conflicts with three queued writes read "SYNCING…" while a sync runs. The count of waiting
// writes is shown when offline too, but only if it is above zero.
TEST(DesktopShellRules, TheSyncPillSaysTheMostPressingStateFirst) {
  struct Case {
    qsizetype conflicts;
    bool online, syncing;
    qsizetype queued;
    SyncPillStatus expected;
  };
  for (const Case& c : QList<Case>{
           {2, true, true, 3, {"SYNCING…", SyncPillTone::syncing}},
           {0, true, false, 0, {"SYNCED", SyncPillTone::synced}},
           {1, true, false, 0, {"1 CONFLICT", SyncPillTone::conflict}},
           {2, true, false, 5, {"2 CONFLICTS", SyncPillTone::conflict}},
           {0, true, false, 4, {"4 WAITING TO SYNC", SyncPillTone::pending}},
           {3, false, true, 0, {"OFFLINE", SyncPillTone::offline}},
           {0, false, false, 5, {"OFFLINE · 5 WAITING", SyncPillTone::offline}},
       })
    EXPECT_EQ(syncPillStatus(c.conflicts, c.online, c.syncing, c.queued), c.expected)
        << toString(c.expected).toStdString();
}

// Follows one session through its life: it is kept while the route stays in its project, replaced
// at once when the project changes, and destroyed only after the loop has turned.
TEST_F(DesktopShellTest, AProjectSwitchDisposesTheOldSessionOnceAfterTheFrame) {
  signInWithProjects();
  navigator.reset(WorkspaceRoute::library("pa"));
  makeShell();
  ASSERT_NE(shell->session(), nullptr);
  // A QPointer turns null when its object is deleted, which is how the test sees the moment of
  // destruction without touching a dead session.
  QPointer<ProjectSession> first = shell->session();
  EXPECT_EQ(first->projectId(), "pa");
  EXPECT_EQ(shell->title(), "Library · Thesis — Quorvel");
  EXPECT_TRUE(platform.calls.contains("setTitle:Library · Thesis — Quorvel"));
  ASSERT_TRUE(test::waitUntil([&] { return requests("POST", api("/projects/pa/visit")) == 1; }));

  // Another mode of the same project keeps the session.
  navigator.go(WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}});
  EXPECT_EQ(shell->session(), first.data());
  EXPECT_EQ(shell->title(), "Threads · Thesis — Quorvel");

  navigator.go(WorkspaceRoute::library("pb"));
  ASSERT_NE(shell->session(), nullptr);
  EXPECT_EQ(shell->session()->projectId(), "pb");
  ASSERT_FALSE(first.isNull()) << "the old session outlives the frame that shows the new route";
  // The old page is still waiting for its own deletion at this point and may use the session, so
  // the session must be neither deleted nor disposed yet.
  EXPECT_FALSE(first->isDisposed());
  endFrame();
  EXPECT_TRUE(first.isNull());
  ASSERT_TRUE(test::waitUntil([&] { return requests("DELETE", api("/projects/pa/presence/")) >= 1; }));
  // One more turn after the first DELETE was seen gives a second one the chance to arrive. Without
  // it the check for exactly one could pass too early.
  endFrame();
  EXPECT_EQ(requests("DELETE", api("/projects/pa/presence/")), 1U) << "left once";

  // Off the projects, no session and the plain title.
  QPointer<ProjectSession> second = shell->session();
  navigator.go(ProjectsRoute{});
  EXPECT_EQ(shell->session(), nullptr);
  EXPECT_EQ(shell->title(), "Quorvel");
  endFrame();
  EXPECT_TRUE(second.isNull());
}

// A per-project controller that knows when its session told it to go.
class ProbeController final : public QObject {
 public:
  void dispose() { disposed = true; }
  // Set while the object still exists, so a read between the disposal and the deletion is counted
  // as well. A null check on the pointer alone would miss that gap.
  bool disposed = false;
};

// What pages made by ProbePage saw of their controller.
struct ProbeReads {
  int live = 0;
  int afterDispose = 0;
};

// A page that reads its project's controller on every turn, as a page's
// queued work does (a preview laid out on the next turn, a timer).
class ProbePage final : public QWidget {
 public:
  ProbePage(ProbeController& probe, ProbeReads& reads, QWidget* parent)
      : QWidget(parent), _probe(&probe), _reads(reads) {
    auto* turns = new QTimer(this);
    // An interval of zero fires once for each turn of the event loop, so even a gap of a single
    // turn between the session's end and the page's end is noticed.
    turns->setInterval(0);
    connect(turns, &QTimer::timeout, this, [this] { read(); });
    turns->start();
  }
  // The last read is made during destruction itself, so a session that ends just before its page
  // is caught even if the timer never fires in between.
  ~ProbePage() override { read(); }

 private:
  // Counts instead of failing on the spot, because it runs from a timer and from the destructor.
  // The test judges the totals at the end.
  void read() {
    if (_probe.isNull() || _probe->disposed)
      ++_reads.afterDispose;
    else
      ++_reads.live;
  }
  QPointer<ProbeController> _probe;
  // Held by reference and written to from the destructor too, so the counts have to outlive the
  // page.
  ProbeReads& _reads;
};

// A page replaced from a handler that then runs a nested event loop (a
// dialog, a task waited for) is deleted only once that loop ends, later than
// the frame: its session goes after it, never under its queued work.
TEST_F(DesktopShellTest, APageReplacedInsideANestedLoopNeverReadsItsDisposedSession) {
  signInWithProjects();
  // Starts outside the projects on purpose: the factory below uses the shell for project pa only,
  // and for a first page that pointer might not be set yet.
  navigator.reset(ProjectsRoute{});
  ProbeReads reads;
  QPointer<ProbePage> oldPage;
  makeShell([&](const DesktopRoute& route, QWidget* parent) -> QWidget* {
    if (routeProjectId(route) != std::optional<QString>(QStringLiteral("pa")))
      return new EmptyWorkspacePage(route, {}, parent);
    // The shell already has the new project's session when it asks for the page, and the factory
    // relies on that. The controller belongs to the session and the page only borrows it.
    auto& probe =
        shell->session()->feature<ProbeController>([] { return std::make_unique<ProbeController>(); });
    oldPage = new ProbePage(probe, reads, parent);
    return oldPage;
  });
  navigator.go(WorkspaceRoute::library("pa"));
  ASSERT_FALSE(oldPage.isNull());
  QPointer<ProjectSession> first = shell->session();
  // Two reads prove that the page's timer is running before the switch; otherwise a count of zero
  // bad reads would prove nothing.
  ASSERT_TRUE(test::waitUntil([&] { return reads.live >= 2; }));

  bool nestedRan = false;
  auto switchThenWait = [&] {
    navigator.go(WorkspaceRoute::library("pb"));
    const int before = reads.live + reads.afterDispose;
    QEventLoop nested;
    auto* turns = new QTimer(&nested);
    turns->setInterval(0);
    // Keeps the nested loop turning until the replaced page has made five more reads, so the old
    // page works on for several turns after the route has moved on. Both counts are added so that
    // the loop ends even if the reads are bad ones.
    QObject::connect(turns, &QTimer::timeout, &nested, [&] {
      if (reads.live + reads.afterDispose >= before + 5) nested.quit();
    });
    turns->start();
    nested.exec();
    nestedRan = true;
    EXPECT_FALSE(oldPage.isNull()) << "the page's deferred delete waits for the loop it was asked in";
  };
  // The switch has to happen inside a handler of a running loop. If it were made straight from the
  // test body, the page's deletion would be asked for outside any loop, and Qt would carry it out
  // as soon as the nested loop started.
  QTimer::singleShot(0, shell, switchThenWait);
  ASSERT_TRUE(test::waitUntil([&] { return nestedRan; }));
  ASSERT_TRUE(test::waitUntil([&] { return oldPage.isNull() && first.isNull(); }));
  EXPECT_EQ(reads.afterDispose, 0) << "the old page read its controller after the session disposed it";
  // Two reads before the switch and five in the nested loop make seven, so the old page kept
  // reading a live controller for the whole wait.
  EXPECT_GE(reads.live, 7);
  ASSERT_NE(shell->session(), nullptr);
  EXPECT_EQ(shell->session()->projectId(), "pb");
}

// The service banners sit under the bar of whatever chrome the page has:
// the project chrome's mode bar in a workspace, the slot under a page's own
// bar (the account chrome's), and they survive the page that held them.
TEST_F(DesktopShellTest, TheServiceBannersSitUnderTheBarOfThePagesChrome) {
  signInWithProjects();
  navigator.reset(ProjectsRoute{});
  // The page factory fills this in each time it builds the projects page. It goes null with that
  // page and points to a new slot after the return.
  QPointer<ServiceBannerSlot> slot;
  makeShell([&slot](const DesktopRoute& route, QWidget* parent) -> QWidget* {
    if (!holds<ProjectsRoute>(route)) return new EmptyWorkspacePage(route, {}, parent);
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(page);
    // The bar's fixed 60 pixels, with no margins or spacing around it, put the slot at exactly y =
    // 60, the value checked below.
    bar->setFixedHeight(60);
    column->addWidget(bar);
    slot = new ServiceBannerSlot(page);
    column->addWidget(slot);
    column->addStretch(1);
    return page;
  });
  auto* banners = new QWidget;
  banners->setFixedHeight(30);
  shell->setBanners(banners);
  endFrame();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(banners->parentWidget(), slot.data()) << "under the page's own bar";
  EXPECT_TRUE(banners->isVisibleTo(window.get()));
  EXPECT_EQ(banners->mapTo(window.get(), QPoint(0, 0)).y(), 60);

  navigator.go(WorkspaceRoute::library("pa"));
  endFrame();
  QWidget* chrome = shell->appChrome();
  ASSERT_TRUE(chrome->isVisible());
  EXPECT_NE(banners->parentWidget(), slot.data());
  // Both points are mapped into the window, because the banners and the chrome need not share a
  // parent. The top of the banners must equal the lower edge of the mode bar, with no gap and no
  // overlap.
  EXPECT_EQ(banners->mapTo(window.get(), QPoint(0, 0)).y(),
            chrome->mapTo(window.get(), QPoint(0, chrome->height())).y())
      << "right under the mode bar";
  EXPECT_TRUE(banners->isVisibleTo(window.get()));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(slot.isNull()) << "the projects page went, the banners stayed";
  // Outside a slot the banners are a sibling of the chrome and not its child, so the shell places
  // them itself.
  EXPECT_EQ(banners->parentWidget(), chrome->parentWidget());

  // Hidden banners stay hidden wherever they go.
  banners->hide();
  navigator.go(ProjectsRoute{});
  endFrame();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(banners->parentWidget(), slot.data());
  EXPECT_TRUE(banners->isHidden());
  banners->show();
  // Deleted directly, not through a route change. Qt deletes a widget's children along with it, so
  // the slot has to give the banners another parent before that happens, and their visibility must
  // survive the move.
  delete slot.data();
  EXPECT_NE(banners->parentWidget(), nullptr) << "a slot that goes hands the banners back";
  EXPECT_FALSE(banners->isHidden());
}

// A heartbeat is tied to a change of the view it reports. Rebuilding the shell on the same view
// must cost no request, and moving to another mode must send exactly one, without waiting for the
// next interval.
TEST_F(DesktopShellTest, APresenceHeartbeatGoesWhenTheViewChangesNotAtEveryRebuild) {
  signInWithProjects();
  navigator.reset(WorkspaceRoute::library("pa"));
  makeShell();
  const std::string presence = api("/projects/pa/presence");
  endFrame();
  // Quiet: only the project's held event stream is under way.
  const auto quiet = [&] { return client.exchangesUnderWay() <= 1; };
  ASSERT_TRUE(test::waitUntil([&] { return requests("POST", presence) >= 1 && quiet(); }));
  // Taken only once the opening is quiet, so that a late request of the opening is not mistaken
  // for one caused by the rebuilds.
  const std::size_t before = service.requestsTo(presence).size();
  ASSERT_EQ(shell->session()->presenceView(), std::optional<QString>("library"));

  for (int i = 0; i < 5; ++i) {
    shell->rebuild();
    endFrame();
  }
  // A heartbeat just started would be a second exchange next to the held stream, and shows here
  // before the service has recorded it. The count of requests alone could be read too soon.
  EXPECT_TRUE(quiet()) << "no heartbeat started";
  ASSERT_TRUE(test::waitUntil(quiet));
  EXPECT_EQ(service.requestsTo(presence).size(), before) << "rebuilds on the same view send nothing";

  navigator.go(WorkspaceRoute{"pa", WorkspaceMode::writing, {}, {}});
  endFrame();
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(presence).size() == before + 1; }));
  EXPECT_EQ(shell->session()->presenceView(), std::optional<QString>("writing"));
}

TEST_F(DesktopShellTest, TheSyncPillTurnsOfflineWhenTheProjectsPresenceIsLostToASilentService) {
  // Failing heartbeats test the service again once presence is lost: a
  // service that still answers its health check keeps the pill as it was; one
  // that is gone turns it offline at once, not at the next background sync.
  struct Case {
    const char* name;
    bool reachable;
    QString pill;
  };
  const Case cases[] = {{"only the heartbeat fails", true, "SYNCED"},
                        {"the service is gone", false, "OFFLINE"}};
  signInWithProjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shell of the previous row is destroyed before the service changes under it, so its
    // session cannot react to the new answers.
    window.reset();
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    // The row before may have left heartbeats failing or the application offline. The health check
    // and the presence answer are put back first, so that each row starts at "SYNCED".
    ASSERT_TRUE(test::await(app->recheckOnline()));
    service.on("POST", api("/projects/pa/presence"), FixtureReply::json(200, R"({"members":[]})"));
    navigator.reset(WorkspaceRoute::library("pa"));
    makeShell();
    auto* pill = shell->findChild<SyncPill*>();
    ASSERT_NE(pill, nullptr);
    ASSERT_EQ(pill->status().text, "SYNCED");
    const std::string presence = api("/projects/pa/presence");
    ASSERT_TRUE(test::waitUntil([&] { return requests("POST", presence) >= 1; }));
    // The answers of the opening (its beats among them) land before the clock
    // moves: one landing later would count as a beat answered 10 s on, and
    // presence would then not be lost at the third failure.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() <= 1; }));
    endFrame();

    // Replaces the good answer only after the opening beats have been answered, which makes the
    // last of those the moment from which the 25 seconds count.
    service.on("POST", presence, FixtureReply::json(503, R"({"error":{"code":"down"}})"));
    if (!c.reachable) goOffline();
    // Remembered before the failures begin, so that the health check made above does not pass for
    // the one the lost presence must cause.
    const std::size_t health = service.requestsTo("/health").size();
    // Failures at 10, 20 and 30 s after the last answered beat: the third is
    // past the 25 s that presence lasts.
    for (int beat = 1; beat <= 3; ++beat) {
      const std::size_t beats = service.requestsTo(presence).size();
      // Checked before the third beat too: two failures, at 10 and 20 seconds, are within the 25
      // and must leave the pill alone.
      EXPECT_EQ(pill->status().text, "SYNCED") << "before beat " << beat;
      clock.advance(ProjectSession::heartbeatInterval);
      ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(presence).size() > beats; }));
      // Each answer has to land before the clock moves again, or it would be counted at the time
      // of a later beat.
      ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() <= 1; }));
      endFrame();
    }
    ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo("/health").size() > health; }))
        << "the lost presence tests the service";
    // The loop is turned inside the condition because the pill changes only after the health
    // check's answer has come back and the shell has taken it in.
    ASSERT_TRUE(test::waitUntil([&] {
      endFrame();
      return client.exchangesUnderWay() <= 1 && pill->status().text == c.pill;
    }));
    EXPECT_EQ(app->online(), c.reachable);
  }
}

TEST_F(DesktopShellTest, ThePaletteKeyTogglesOnlyWhileSignedInAndTheMenusDrawOnlyInNativeChrome) {
  navigator.reset(ConnectRoute{});
  makeShell();
  EXPECT_TRUE(shell->titleStrip()->isVisible());
  EXPECT_FALSE(shell->controlsOverlay()->isVisible());
  EXPECT_EQ(shell->syncPill(), nullptr) << "no pill on the connect page";
  keys(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(shell->palette(), nullptr) << "signed out";

  signIn();
  // The same shell goes from native to overlay chrome here. The strip and the controls overlay
  // take each other's place on the route change, with no new window.
  navigator.reset(ProjectsRoute{});
  EXPECT_FALSE(shell->titleStrip()->isVisible());
  EXPECT_TRUE(shell->controlsOverlay()->isVisible());
  keys(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_NE(shell->palette(), nullptr);
  endFrame();
  EXPECT_EQ(QApplication::focusWidget(), shell->palette()->field()) << "the query takes the focus";
  keys(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(shell->palette(), nullptr);
  // The open state lives in the controller as well as in the shell's widget. Both must end closed,
  // or the next key press would toggle the wrong way.
  EXPECT_FALSE(locator->palette().isOpen());
}

// Whoever has the focus decides what the key means: an editor keeps it for pasting, and only
// without one does the shell turn it into an import.
TEST_F(DesktopShellTest, CtrlVPastesIntoAFocusedFieldAndImportsOnlyWithoutOne) {
  signInWithProjects();
  auto imports = std::make_shared<test::RecordingImports>();
  // Registered in the locator before the shell is made, under the interface's type, which is how
  // the shell's shortcut finds the imports.
  locator->registerAs<ImportActions>(imports);
  navigator.reset(ProjectsRoute{});
  makeShell();
  auto* page = dynamic_cast<FieldPage*>(shell->currentPage());
  ASSERT_NE(page, nullptr);
  QApplication::clipboard()->setText(QStringLiteral("10.1000/xyz"));

  page->field->setFocus();
  ASSERT_TRUE(page->field->hasFocus());
  keys(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(page->field->text(), "10.1000/xyz");
  EXPECT_TRUE(imports->calls.isEmpty());

  shell->setFocus();
  keys(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(imports->calls, QStringList{"clipboard"});
  // The field's text is unchanged, so the key did one thing only and did not paste a second time
  // as well.
  EXPECT_EQ(page->field->text(), "10.1000/xyz");

  // A custom editor that marks itself keeps the key too.
  auto* custom = new QWidget(page);
  // The shell cannot know every editor class, so a widget that handles its own text says so with
  // this dynamic property. It needs no base class in common with the built-in fields.
  custom->setProperty("quorvelTextEditor", true);
  custom->setFocusPolicy(Qt::StrongFocus);
  custom->show();
  custom->setFocus();
  keys(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(imports->calls, QStringList{"clipboard"});
}

// The shortcut reaches the import coordinator the way the desktop registers
// it: by the actions' type in the locator.
TEST_F(DesktopShellTest, CtrlVWithoutAFieldQueuesTheClipboardsReferenceThroughTheImportCoordinator) {
  signInWithProjects();
  // The coordinator gets its text from the function passed here, so the test does not depend on
  // what the system clipboard holds.
  auto imports =
      std::make_shared<ImportCoordinator>(*locator, [] { return QStringLiteral("doi:10.1000/xyz123"); });
  // The pointer is registered under the interface but shares ownership with the coordinator, so
  // the locator keeps the whole object alive.
  locator->registerAs<ImportActions>(std::shared_ptr<ImportActions>(imports, imports.get()));
  navigator.reset(WorkspaceRoute::library(QStringLiteral("pa")));
  makeShell();
  shell->setFocus();
  keys(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.toasts().isEmpty(); }));
  EXPECT_TRUE(toasts.toasts().first().message.startsWith(QStringLiteral("Importing ")))
      << toasts.toasts().first().message.toStdString();
  const auto rows = test::await(store->outbox());
  // The toast alone would not show that anything was stored. The one row in the outbox is the
  // write that will be sent, and its input has to carry the reference from the clipboard.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(QString::fromStdString(rows[0].payload["input"].get<std::string>())
                  .contains(QStringLiteral("10.1000/xyz123")));
}

TEST_F(DesktopShellTest, CtrlKFocusesTheClaimedSearchElseOpensThePalette) {
  signInWithProjects();
  navigator.reset(ProjectsRoute{});
  makeShell();
  auto* page = dynamic_cast<FieldPage*>(shell->currentPage());
  ASSERT_NE(page, nullptr);
  page->field->setText(QStringLiteral("grant"));
  ChromeClaim claim;
  claim.search = ChromeSearch{QStringLiteral("Search projects…"), page->field, {}, {}, {}};
  // Claims are kept by their owner's address, here the page, and released with the same one.
  // Ctrl+K then goes to the field named in the claim and not to whichever field is on screen.
  locator->workspaceChrome().claim(page, claim);

  shell->setFocus();
  keys(Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(page->field->hasFocus());
  EXPECT_EQ(page->field->selectedText(), "grant") << "the whole query is selected";
  EXPECT_EQ(shell->palette(), nullptr);

  // Released before the route changes, because the claim points to a field that goes away with its
  // page.
  locator->workspaceChrome().release(page);
  navigator.go(WorkspaceRoute::overview("pa"));
  endFrame();
  shell->setFocus();
  keys(Qt::Key_K, Qt::ControlModifier);
  EXPECT_NE(shell->palette(), nullptr) << "no search to focus: the palette";
}

// The block editor keeps only its own keys from the window: the shell's
// search and palette still answer from inside a note.
TEST_F(DesktopShellTest, CtrlKAndThePaletteAnswerFromInsideTheBlockEditor) {
  signInWithProjects();
  navigator.reset(ProjectsRoute{});
  makeShell();
  auto* page = dynamic_cast<FieldPage*>(shell->currentPage());
  ASSERT_NE(page, nullptr);
  ChromeClaim claim;
  claim.search = ChromeSearch{QStringLiteral("Search projects…"), page->field, {}, {}, {}};
  locator->workspaceChrome().claim(page, claim);
  const Json note{{"type", "paragraph"},
                  {"content", Json::array({Json{{"type", "text"}, {"text", "note"}}})}};
  // The host and the editor are both children of the page, so they end with it. The editor is then
  // given the focus, which makes it the first to see the keys that follow.
  auto* editor = new PlainEditor(new PlainStaticHost({note}, page), nullptr, PlainEditorOptions{}, page);
  page->layout()->addWidget(editor);
  editor->show();
  editor->setFocus();
  endFrame();
  ASSERT_TRUE(editor->hasFocus());
  keys(Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(page->field->hasFocus()) << "Ctrl+K moves to the search field";

  editor->setFocus();
  keys(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(shell->palette(), nullptr) << "the palette opens over the editor";
}

// The projects home shows its search in the account bar: the hidden project
// chrome must not adopt the claimed field, before or after a visit to a project.
TEST_F(DesktopShellTest, APageOutsideTheWorkspacesKeepsItsClaimedSearchField) {
  signInWithProjects();
  navigator.reset(ProjectsRoute{});
  makeShell();
  // Claims the search for whichever page is current and lets a frame pass, so that a chrome
  // wanting to take the field over has had its chance. Returns null if the page is not a
  // FieldPage.
  const auto claimField = [this]() -> FieldPage* {
    auto* page = dynamic_cast<FieldPage*>(shell->currentPage());
    if (page == nullptr) return nullptr;
    ChromeClaim claim;
    claim.search = ChromeSearch{QStringLiteral("Search projects…"), page->field, {}, {}, {}};
    locator->workspaceChrome().claim(page, claim);
    endFrame();
    return page;
  };
  FieldPage* page = claimField();
  ASSERT_NE(page, nullptr);
  // Taking the field over would give it another parent, so the parent is what shows whether it
  // stayed. Visibility is checked separately, because a field in the hidden chrome could not be
  // seen.
  EXPECT_EQ(page->field->parentWidget(), page);
  EXPECT_TRUE(page->field->isVisibleTo(window.get()));

  navigator.go(WorkspaceRoute::library("pa"));
  endFrame();
  navigator.go(ProjectsRoute{});
  endFrame();
  // The shell built a new page on the way back, so the claim is made again and the earlier pointer
  // is replaced.
  page = claimField();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->field->parentWidget(), page) << "back home, the new page's field stays on it";
  EXPECT_TRUE(page->field->isVisibleTo(window.get()));
}

// Keys that act on the navigator are checked by the route they lead to. Ctrl with the brackets
// goes back and forward through the history, and the others open a mode, fold the side panel or
// start a new project.
TEST_F(DesktopShellTest, TheHistoryAndModeKeysMoveTheNavigatorAndEscapeReachesTheClaim) {
  signInWithProjects();
  navigator.reset(WorkspaceRoute::library("pa"));
  makeShell();
  navigator.go(WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}});
  endFrame();
  ASSERT_TRUE(shell->hasFocus()) << "a new route gives the shell the focus";
  keys(Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::library("pa")));
  keys(Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}}));
  keys(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(std::get<WorkspaceRoute>(navigator.current()).mode, WorkspaceMode::discover);

  int escapes = 0;
  ChromeClaim claim;
  claim.onEscape = [&] { ++escapes; };
  // A claim needs only a unique address as its owner, so a local integer will do. The claim and
  // its handler refer to locals of this test and are released again below.
  int owner = 0;
  locator->workspaceChrome().claim(&owner, claim);
  endFrame();
  shell->setFocus();
  keys(Qt::Key_Escape, Qt::NoModifier);
  EXPECT_EQ(escapes, 1);
  locator->workspaceChrome().release(&owner);

  const bool open = preferences->sidePanelOpen;
  keys(Qt::Key_Backslash, Qt::ControlModifier);
  // Waits for the preference to differ from its earlier value, so the check holds whichever way
  // the panel started and does not expect the change at once.
  EXPECT_TRUE(test::waitUntil([&] { return preferences->sidePanelOpen != open; }));

  keys(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(navigator.current(), DesktopRoute(ProjectsRoute{QStringLiteral("new")}));
}

TEST_F(DesktopShellTest, ADialogAboveTheShellKeepsItsFocusWhenTheRouteChangesBehindIt) {
  signInWithProjects();
  navigator.reset(WorkspaceRoute::library("pa"));
  makeShell();
  auto task = confirmDialog(shell, QStringLiteral("Leave the project?"), QString(), QStringLiteral("Leave"));
  // The dialog has taken the focus by the time the call returns. The widget is remembered as it
  // is, since the test asks only that the focus stays there.
  QWidget* inDialog = QApplication::focusWidget();
  ASSERT_NE(inDialog, nullptr);
  navigator.go(WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}});
  endFrame();
  EXPECT_EQ(QApplication::focusWidget(), inDialog);
  EXPECT_FALSE(shell->hasFocus());
  // Closing the dialog without a choice counts as a refusal, hence the false below. The task is
  // awaited so that it has ended before its window is torn down.
  for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
  EXPECT_FALSE(test::await(std::move(task)));
}

TEST_F(DesktopShellTest, ThePaletteIsSearchedAndRunByKeyboardOnly) {
  signInWithProjects();
  navigator.reset(ProjectsRoute{});
  navigator.go(WorkspaceRoute::library("pa"));
  makeShell();
  keys(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_NE(shell->palette(), nullptr);
  endFrame();
  CommandPalette* palette = shell->palette();
  ASSERT_EQ(QApplication::focusWidget(), palette->field());
  // An empty query filters nothing, so the list is as long as the whole command table. With any
  // command left out in this project the counts would differ.
  ASSERT_EQ(palette->rows().size(), paletteTable().size())
      << "every command in a project that may add papers";
  EXPECT_EQ(palette->highlighted(), std::optional<int>(0));

  keys(Qt::Key_Up, Qt::NoModifier);
  // Moving up from row 0 of n rows gives row n - 1, so the highlight goes round at the ends and
  // never leaves the list.
  EXPECT_EQ(palette->highlighted(), std::optional<int>(palette->rows().size() - 1))
      << "up from the first wraps";
  QTest::keyClicks(palette->field(), QStringLiteral("wri"));
  ASSERT_EQ(palette->rows().size(), 1);
  EXPECT_EQ(palette->rows().front().title, "Writing");
  EXPECT_EQ(palette->highlighted(), std::optional<int>(0)) << "typing highlights the first row again";
  // One character: no remote search.
  palette->field()->setText(QStringLiteral("x"));
  EXPECT_TRUE(palette->rows().isEmpty());
  EXPECT_TRUE(palette->emptyLine()->isVisible());
  // There is no highlighted row to run, so Enter must neither close the palette nor fail on the
  // empty list.
  keys(Qt::Key_Return, Qt::NoModifier);
  EXPECT_NE(shell->palette(), nullptr) << "Enter on an empty list does nothing";

  palette->field()->setText(QStringLiteral("ask"));
  keys(Qt::Key_Down, Qt::NoModifier);
  EXPECT_EQ(palette->highlighted(), std::optional<int>(0)) << "one row: down wraps onto itself";
  keys(Qt::Key_Return, Qt::NoModifier);
  EXPECT_EQ(shell->palette(), nullptr) << "running a row closes the palette first";
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}}));

  keys(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_NE(shell->palette(), nullptr);
  endFrame();
  EXPECT_TRUE(shell->palette()->field()->text().isEmpty()) << "each opening starts afresh";
  keys(Qt::Key_Escape, Qt::NoModifier);
  EXPECT_EQ(shell->palette(), nullptr);
}

// Covers the delay before a remote search and how its answers are merged. The two answers come
// from different paths, and the list puts commands first, then papers, then notes, whichever
// answer arrives first.
TEST_F(DesktopShellTest, ARemoteSearchRunsOnce200msAfterTheLastKeystrokeAndListsPapersThenNotes) {
  signInWithProjects();
  service.on("GET", api("/papers"),
             FixtureReply::json(
                 200, R"({"papers":[{"id":7,"title":"Spectral graphs","year":2001,)"
                      R"("authors":[{"full_name":"Fan Chung"},{"full_name":"R. Graham"}]}],"total":1})"));
  service.on("GET", api("/projects/pa/note-link-targets"),
             FixtureReply::json(
                 200, R"([{"kind":"note","id":"n1","title":"Graph notes"},)"
                      R"({"kind":"paper","id":"7","title":"Spectral graphs"},{"kind":"note","id":"n2"}])"));
  navigator.reset(WorkspaceRoute::library("pa"));
  makeShell();
  locator->palette().open();
  ASSERT_NE(shell->palette(), nullptr);
  CommandPalette* palette = shell->palette();
  // The keys fall at 0, 150 and 300 ms and the loop ends at 450. Each one starts the wait again,
  // so the last search is due at 500, which the further 50 ms below reach exactly.
  for (const QString& typed : {QStringLiteral("g"), QStringLiteral("gr"), QStringLiteral("gra")}) {
    palette->field()->setText(typed);
    clock.advance(std::chrono::milliseconds(150));
  }
  EXPECT_EQ(palette->searches(), 0) << "no search while the keys come faster than 200 ms";
  clock.advance(std::chrono::milliseconds(50));
  // One command, one paper and two notes. The paper among the link targets is left out of the
  // list, since papers come from the other answer, and the note without a title is shown as
  // "Untitled note".
  ASSERT_TRUE(test::waitUntil([&] { return palette->rows().size() == 4; }));
  EXPECT_EQ(palette->searches(), 1);
  const QList<PaletteRow> rows = palette->rows();
  EXPECT_EQ(rows.at(0).title, "Library as graph") << "commands first";
  EXPECT_EQ(rows.at(1).title, "Spectral graphs");
  // With two authors the line gives the first one's surname and "et al.", followed by the year.
  EXPECT_EQ(rows.at(1).kind, std::optional<QString>("Chung et al. · 2001"));
  EXPECT_EQ(rows.at(2).title, "Graph notes");
  EXPECT_EQ(rows.at(3).title, "Untitled note");
  const auto paperRequest = service.requestsTo(api("/papers"));
  ASSERT_EQ(paperRequest.size(), 1U);
  EXPECT_EQ(paperRequest.front().params.find("query")->second, "gra");
  EXPECT_EQ(paperRequest.front().params.find("project_id")->second, "pa");
  EXPECT_EQ(service.requestsTo(api("/projects/pa/note-link-targets")).front().params.find("limit")->second,
            "6");

  palette->runRow(3);
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::note("pa", "n2")));
}

TEST_F(DesktopShellTest, TheMenuBarIsDrivenByKeyboardAndGivesTheFocusBackOnClose) {
  signInWithProjects();
  navigator.reset(WorkspaceRoute::library("pa"));
  // The offline page has native chrome, the only kind that shows the menus.
  navigator.go(OfflineRoute{QStringLiteral("pa"), false});
  makeShell();
  InWindowMenuBar* bar = shell->menuBar();
  ASSERT_TRUE(bar->isVisible());
  ASSERT_EQ(bar->menus().size(), 5);
  MenuBarButton* file = bar->button(0);
  EXPECT_EQ(file->accessibleName(), "File menu");

  // Focus is put on the File button first, so that closing a menu has a known place to give it
  // back to, even when another menu was open by then.
  file->setFocus(Qt::TabFocusReason);
  keys(Qt::Key_Down, Qt::NoModifier);
  ASSERT_EQ(bar->openIndex(), std::optional<int>(0));
  EXPECT_TRUE(file->isOpen());
  keys(Qt::Key_Right, Qt::NoModifier);
  ASSERT_EQ(bar->openIndex(), std::optional<int>(1)) << "Right moves to the Edit menu";
  keys(Qt::Key_Right, Qt::NoModifier);
  keys(Qt::Key_Right, Qt::NoModifier);
  keys(Qt::Key_Right, Qt::NoModifier);
  // One Right led from 0 to 1 and three more lead to 4, the last of the five menus.
  ASSERT_EQ(bar->openIndex(), std::optional<int>(4)) << "Account";
  keys(Qt::Key_Escape, Qt::NoModifier);
  endFrame();
  EXPECT_FALSE(bar->openIndex());
  EXPECT_TRUE(file->hasFocus()) << "the focus is back where it was";

  // Down, Down, Enter in Account: past "Profile", "Settings" to "Plan & credits".
  bar->openMenu(4);
  // Opening a menu from code highlights no row, so the first Down lands on "Profile" and it takes
  // the third to reach "Plan & credits".
  keys(Qt::Key_Down, Qt::NoModifier);
  keys(Qt::Key_Down, Qt::NoModifier);
  keys(Qt::Key_Down, Qt::NoModifier);
  keys(Qt::Key_Return, Qt::NoModifier);
  endFrame();
  EXPECT_EQ(navigator.current(), DesktopRoute(AccountRoute{AccountTab::credits, {}}));
}

TEST_F(DesktopShellTest, ACardClickDismissesWithoutTheActionAndAFourthToastPushesTheOldestOut) {
  makeShell();
  int actions = 0;
  ToastController::Options withAction;
  withAction.title = QStringLiteral("Moved");
  withAction.actionLabel = QStringLiteral("Undo");
  withAction.onAction = [&] { ++actions; };
  toasts.show(QStringLiteral("Three papers moved to Inbox."), withAction);
  for (const char* text : {"two", "three"}) toasts.show(QString::fromLatin1(text));
  QList<ToastCard*> cards = shell->toastHost()->cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(cards.at(0)->headline(), "Moved");
  EXPECT_EQ(cards.at(0)->messageLine()->text(), "Three papers moved to Inbox.");
  EXPECT_EQ(cards.at(1)->headline(), "two");
  EXPECT_EQ(cards.at(1)->messageLine(), nullptr) << "without a title nothing is repeated";
  EXPECT_GT(cards.at(1)->geometry().top(), cards.at(0)->geometry().top()) << "oldest at the top";

  // A click beside the link dismisses without running the action.
  QTest::mouseClick(cards.at(0), Qt::LeftButton, Qt::NoModifier, QPoint(cards.at(0)->width() - 8, 8));
  EXPECT_EQ(actions, 0);
  cards = shell->toastHost()->cards();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards.at(0)->headline(), "two");

  // With three on screen a fourth removes the top one and comes in at the bottom.
  for (const char* text : {"four", "five"}) toasts.show(QString::fromLatin1(text));
  cards = shell->toastHost()->cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(cards.at(0)->headline(), "three");
  EXPECT_EQ(cards.back()->headline(), "five");
  EXPECT_GE(shell->toastHost()->geometry().right(), shell->width() - 40) << "near the top right corner";
}

// A headline longer than the card's one line (the import toast's) wraps: the
// card grows to every line of it instead of cutting the second one off.
TEST_F(DesktopShellTest, AToastWhoseHeadlineWrapsIsTallEnoughForAllOfIt) {
  makeShell();
  toasts.show(QStringLiteral("Adding 1 paper · processing starts once each upload finishes"));
  const QList<ToastCard*> cards = shell->toastHost()->cards();
  ASSERT_EQ(cards.size(), 1);
  auto* headline = cards.at(0)->findChild<TextLabel*>();
  ASSERT_NE(headline, nullptr);
  ASSERT_EQ(headline->text(), cards.at(0)->headline());
  // Guards the test itself: if the text fitted on one line, the height checks below would pass
  // without proving anything.
  ASSERT_GT(headline->heightForWidth(headline->width()), headline->sizeHint().height())
      << "the headline takes more than one line at the card's width";
  EXPECT_GE(headline->height(), headline->heightForWidth(headline->width())) << "no line cut off";
  EXPECT_LE(headline->geometry().bottom(), cards.at(0)->contentsRect().bottom());
  // A card may be tall enough and still be cut by the widget that holds it, so the host is
  // measured too.
  EXPECT_GE(shell->toastHost()->height(), cards.at(0)->geometry().bottom())
      << "the host shows the whole card";
}

// The tray preference is on throughout, so only signing in changes the outcome: there is nothing
// to keep syncing while signed out.
TEST_F(DesktopShellTest, ACloseRequestBeforeTheCoordinatorHidesWhenSignedInWithTheTrayAndQuitsOtherwise) {
  makeShell();
  preferences->keepSyncingInTray = true;
  shell->requestClose();
  EXPECT_TRUE(platform.quitCalled()) << "signed out";
  EXPECT_FALSE(platform.calls.contains("hide"));

  // The platform keeps a record of past calls, so the case that must not hide is checked first and
  // the one that must hide comes after it.
  signIn();
  shell->requestClose();
  EXPECT_TRUE(platform.calls.contains("hide"));
}

TEST_F(DesktopShellTest, TheCaptionButtonsAndTheDragAreasReachThePlatform) {
  signInWithProjects();
  navigator.reset(ProjectsRoute{});
  makeShell();
  WindowControlsOverlay* overlay = shell->controlsOverlay();
  // QRect::right() is x + width - 1, so a widget flush with the edge ends at the shell's width
  // minus one.
  EXPECT_EQ(overlay->geometry().right(), shell->width() - 1);
  EXPECT_EQ(overlay->height(), 60);
  QTest::mouseClick(overlay->buttons()->button(CaptionButton::Kind::minimise), Qt::LeftButton);
  QWidget* gap = overlay->childAt(QPoint(4, 4));
  ASSERT_NE(gap, nullptr);
  ASSERT_NE(qobject_cast<WindowDragArea*>(gap), nullptr) << "the gaps of the overlay move the window";
  QTest::mouseDClick(gap, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  QTest::mousePress(gap, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  EXPECT_TRUE(platform.calls.contains("minimize"));
  EXPECT_TRUE(platform.calls.contains("toggleMaximize"));
  EXPECT_TRUE(platform.calls.contains("startDragging"));

  // An app bar without a chrome above pads 16 each side and moves nothing.
  auto* content = new QWidget;
  DesktopAppBar bare(content);
  bare.resize(600, 60);
  bare.show();
  // The bar is 600 wide, and 16 taken off each side leave 568 for the content.
  EXPECT_EQ(content->geometry(), QRect(16, 0, 568, 60));
  EXPECT_EQ(bare.dragArea()->platform(), nullptr);
  // Inside the shell on a project route it stops 288 pixels before the edge.
  auto* inner = new QWidget;
  // The page is given as the parent so that the bar sits inside the shell and can take its insets
  // and platform from there. The bar above had no parent and so got neither.
  auto* bar = new DesktopAppBar(inner, std::nullopt, shell->currentPage());
  bar->resize(1120, 60);
  bar->show();
  EXPECT_EQ(inner->geometry(), QRect(21, 0, 1120 - 21 - 288, 60));
  EXPECT_EQ(bar->dragArea()->platform(), &platform);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Goes through two themes and three widths with one shell and saves three pictures for each pair,
// 18 in all. The layout checks use the loop's width, so they also show that the chrome follows a
// resize.
TEST_F(DesktopShellTest, ScreensOfTheShellAtThreeWidthsInLightAndDark) {
  signInWithProjects();
  // Shown before the shell is made, so the toast is already waiting when its host is created.
  toasts.show(QStringLiteral("Tag changes are queued for sync."));
  navigator.reset(WorkspaceRoute::library("pa"));
  navigator.go(OfflineRoute{QStringLiteral("pa"), false});
  makeShell();
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    const QString tone = brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
    for (const int width : {1120, 1280, 1920}) {
      window->resize(width, 760);
      // The round before ended on a workspace page with the palette open. Going back to the
      // offline page and closing the palette gives each round the same start.
      navigator.go(OfflineRoute{QStringLiteral("pa"), false});
      locator->palette().close();
      endFrame();
      // Native chrome: the strip with the menus, the pill and the caption buttons.
      ASSERT_TRUE(shell->titleStrip()->isVisible());
      EXPECT_EQ(shell->titleStrip()->height(), NativeTitleStrip::kHeight);
      EXPECT_EQ(shell->titleStrip()->geometry().right(), width - 1);
      EXPECT_LT(shell->menuBar()->geometry().right(), width / 2) << "the menus sit at the left";
      test::saveScreen(window.get(), QStringLiteral("shell_native_%1_%2").arg(width).arg(tone));

      shell->menuBar()->openMenu(0);
      endFrame();
      test::saveScreen(window.get(), QStringLiteral("shell_menu_%1_%2").arg(width).arg(tone));
      shell->menuBar()->closeMenu();
      endFrame();

      // Overlay chrome over a project page, with the palette open.
      navigator.go(WorkspaceRoute{"pa", WorkspaceMode::ask, {}, {}});
      locator->palette().open();
      endFrame();
      ASSERT_NE(shell->palette(), nullptr);
      EXPECT_EQ(shell->palette()->panelRect().width(), CommandPalette::kPanelWidth);
      // The panel's middle has to be the window's middle: its left edge plus half its width equals
      // half the window's width.
      EXPECT_EQ(shell->palette()->panelRect().left() + CommandPalette::kPanelWidth / 2, width / 2);
      EXPECT_EQ(shell->controlsOverlay()->geometry().right(), width - 1);
      test::saveScreen(window.get(), QStringLiteral("shell_palette_%1_%2").arg(width).arg(tone));
    }
  }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A page holding one guide target in its middle: the sample project's card on
// the home, the "Add paper" button in a library.
class GuideTargetPage final : public QWidget {
 public:
  GuideTargetPage(GuideAnchorId id, QWidget* parent) : QWidget(parent) {
    target = new QWidget(this);
    // Placed by hand and not by a layout, so the tests below know which parts of the page lie
    // outside the target.
    target->setGeometry(120, 90, 260, 150);
    new GuideAnchor(id, target);
  }
  QWidget* target;
};

// Opens the guide on a running shell, walks it through steps whose targets belong to a page, the
// chrome and a second page, and compares the ring with the place each target really has.
TEST_F(DesktopShellTest, TheWelcomeGuideDrawsOverTheShellAndRingsTheSampleCardTheModeSwitchAndAddPaper) {
  test::serveAnOpenWelcomeGuide(service);
  service.on("POST", api("/me/welcome-guide"), FixtureReply::json(204, ""));
  signInWithProjects();
  test::await(app->gates().refresh());
  navigator.reset(ProjectsRoute{});
  makeShell([](const DesktopRoute& route, QWidget* parent) -> QWidget* {
    return new GuideTargetPage(
        holds<ProjectsRoute>(route) ? GuideAnchorId::exploreCard : GuideAnchorId::addPaper, parent);
  });
  DesktopWelcomeGuide* layer = shell->welcomeGuide();
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->isShown());
  // On the ring drawn four pixels out from the card.
  auto* card = static_cast<GuideTargetPage*>(shell->currentPage())->target;
  const QPoint onRing = card->mapTo(window.get(), QPoint(-5, card->height() / 2));
  // The target spans x from 120 to 380 and y from 90 to 240, so the point (40, 400) is well away
  // from it and from its ring. It shows whether the rest of the page is darkened.
  const QPoint onPage = shell->currentPage()->mapTo(window.get(), QPoint(40, 400));
  // Both colours are taken before the guide opens and serve as the bare values for the comparison
  // below.
  const QColor bareRing = test::pixelAt(window.get(), onRing);
  const QColor barePage = test::pixelAt(window.get(), onPage);

  WelcomeGuideController& guide = app->welcomeGuide();
  const QList<Project> projects{
      Project::fromJson(Json{{"id", "pa"}, {"name", "Sample"}, {"is_sample", true}})};
  test::await(guide.startFirstRun(projects, false));
  ASSERT_TRUE(guide.isOpen());
  ASSERT_TRUE(test::waitUntil([&] { return layer->isShown() && layer->isVisible(); }));
  // The layer covers the whole shell, above the page and the chrome.
  EXPECT_EQ(layer->geometry(), shell->rect());
  // childAt() returns the topmost child at a point, so this proves the layer is above the page and
  // not merely as large as the shell.
  EXPECT_EQ(shell->childAt(shell->rect().center()), layer);

  // Each step rings its own target, four pixels out.
  const auto ringsAround = [&](GuideAnchorId id) {
    return test::waitUntil([&] {
      // Measured anew at each try, because the target may be created or laid out only after the
      // step has changed. Exactly one ring must be left, so the one from the step before has to be
      // gone.
      layer->measure();
      const auto target = GuideAnchor::rectIn(id, layer);
      const QList<QRectF> rings = layer->ringRects();
      return target && rings.size() == 1 && rings.first() == target->adjusted(-4, -4, 4, 4);
    });
  };
  guide.goTo(1);
  EXPECT_TRUE(ringsAround(GuideAnchorId::exploreCard)) << "the sample project's card";
  QCoreApplication::processEvents();
  EXPECT_FALSE(test::near(test::pixelAt(window.get(), onRing), bareRing, 6)) << "the ring is drawn";
  // The desktop card never dims the application around it.
  EXPECT_TRUE(test::near(test::pixelAt(window.get(), onPage), barePage, 2));
  test::saveScreen(window.get(), QStringLiteral("shell_guide_card"));

  // The targets of the next two steps exist only in a project: the mode switch in its chrome and
  // the "Add paper" target on its page. The route therefore changes before the step does.
  navigator.go(WorkspaceRoute::library("pa"));
  guide.goTo(3);
  EXPECT_TRUE(ringsAround(GuideAnchorId::modeBar)) << "the mode switch";
  // Looks for the anchor inside the chrome only, so a target of the same kind elsewhere in the
  // window could not satisfy it.
  const auto modeSwitch = GuideAnchor::rectIn(GuideAnchorId::modeBar, shell->appChrome());
  EXPECT_TRUE(modeSwitch.has_value()) << "the ringed switch is the chrome's own";
  test::saveScreen(window.get(), QStringLiteral("shell_guide_mode_switch"));

  guide.goTo(4);
  EXPECT_TRUE(ringsAround(GuideAnchorId::addPaper)) << "Add paper";
  ASSERT_NE(layer->card(), nullptr);
  EXPECT_TRUE(layer->card()->isVisible());
  test::saveScreen(window.get(), QStringLiteral("shell_guide_add_paper"));

  guide.finish(GuideOutcome::dismissed);
  EXPECT_TRUE(test::waitUntil([&] { return !layer->isShown(); }));
  // The outcome is sent to the service in the background. Waiting for it here lets the request
  // finish before the window and the service are torn down.
  test::await(guide.reported());
}

}  // namespace
}  // namespace quorvel
