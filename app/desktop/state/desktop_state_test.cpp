/*
 * Tests the desktop state layer against a scripted service, a scripted platform and a clock moved
 * by hand. The fixture builds a DesktopServices over a real application stack, and signIn() and
 * signOut() drive the application controller whose changes the locator and the coordinators react
 * to. The feedback tests run the real dialog in a window, while the close tests read the calls
 * recorded by the platform. The coordinator tests put RecordingCoordinator objects into the slots
 * and compare the shared journal, whose line order is the order of starts and stops.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/native/scriptable_desktop_platform.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_feedback.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/state/signed_in_coordinators.h"
#include "desktop/state/window_close_coordinator.h"
#include "models/feedback_draft.h"
#include "outside_pictures.h"
#include "services/error_log_test_fixture.h"
#include "services/local_error_log.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"
#include "widgets/feedback_sheet.h"
#include "widgets/standard_controls.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// A coordinator that records its start and stop in a shared journal, and
// whose start can be held at a gate or made to fail.
class RecordingCoordinator final : public SignedInCoordinator {
 public:
  // The journal is held by reference and has to outlive the coordinator; several coordinators
  // write to the same one.
  RecordingCoordinator(QString name, QStringList& journal, std::optional<SharedRun<>> gate, bool fails)
      : _name(std::move(name)), _journal(journal), _gate(std::move(gate)), _fails(fails) {}

  QCoro::Task<> start() override {
    // " start" marks a start that began and " started" one that ended, so a start that hangs or
    // fails leaves only the first line.
    _journal << _name + QStringLiteral(" start");
    if (_gate) {
      const SharedRun<> gate = *_gate;
      co_await gate.result();
    }
    // Comes after the gate, so a held start that is also meant to fail throws only once the gate
    // is finished.
    if (_fails) throw std::runtime_error("the tray could not be shown");
    _journal << _name + QStringLiteral(" started");
  }
  void stop() override {
    _journal << _name + QStringLiteral(" stop");
    // Called while the stop is under way, which lets a test look at the application's state at
    // that very moment.
    if (onStop) onStop();
  }

  std::function<void()> onStop;

 private:
  QString _name;
  QStringList& _journal;
  std::optional<SharedRun<>> _gate;
  bool _fails;
};

// ServiceTest has to stay the first base: bases are constructed in this order, and its members are
// passed to the AppStack constructor.
class DesktopStateTest : public test::ServiceTest, public test::AppStack {
 protected:
  DesktopStateTest() : AppStack(service, client, clock) {
    service.on("GET", api("/users/me"),
               FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"a@b.c"})"));
    service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
    // Reading finds nothing stored and writing drops the text, so the tests start from default
    // preferences and leave nothing behind for the next one.
    preferences = std::make_unique<PreferencesController>(PreferencesController::Storage{
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        [](QString) -> QCoro::Task<> { co_return; }});
    // Made after the preferences because it keeps a reference to them.
    locator = std::make_unique<DesktopServices>(quorvelApi, *app, navigator, &platform, *preferences, toasts,
                                                clock);
  }
  ~DesktopStateTest() override {
    // The locator goes first: it refers to the toasts, the navigator and the preferences, which
    // must still exist while it is taken down.
    locator.reset();
    toasts.dispose();
  }

  void signIn() {
    // The stored sign-in has to be in place before initialize() runs. A failed ASSERT in this
    // helper leaves only the helper, and the calling test carries on.
    storeSignIn();
    test::await(app->initialize());
    ASSERT_TRUE(app->signedIn());
  }
  void signOut() {
    test::await(app->signOut());
    ASSERT_FALSE(app->signedIn());
  }
  static QStringList logged() { return LocalErrorLog::instance().lines(); }
  // The log is one object for the whole process and may hold lines from earlier tests, so callers
  // compare the count before and after and do not expect an absolute number.
  qsizetype loggedWith(const QString& text) const {
    return LocalErrorLog::instance().lines().filter(text).size();
  }

  // The five slots in their order; `gated` holds the named coordinator's
  // first start, `failing` makes it fail.
  QList<CoordinatorSlot> slotsFor(const QString& gated = {}, const QString& failing = {}) {
    QList<CoordinatorSlot> all;
    for (const QString& name :
         {QStringLiteral("tray"), QStringLiteral("sync"), QStringLiteral("notifications"),
          QStringLiteral("watch"), QStringLiteral("quick")}) {
      // False for "sync" and "watch", true for the other three.
      const bool awaited = name != QStringLiteral("sync") && name != QStringLiteral("watch");
      all.append(CoordinatorSlot{
          name,
          [this, name, gated, failing](DesktopServices&) {
            std::optional<SharedRun<>> held;
            // Only the first coordinator made under the gated name gets the gate. One made at a
            // later sign-in starts freely, which allows a second set to run while the first still
            // waits.
            if (name == gated && !gateUsed) {
              gateUsed = true;
              held = gate;
            }
            auto made = std::make_shared<RecordingCoordinator>(name, journal, held, name == failing);
            made->onStop = [this] {
              // Keeps the route and the draft as they were at each stop, to show whether the
              // locator had already handled the sign-out by then.
              seenAtStop.append({navigator.current(), locator->feedbackDraft().message()});
            };
            return made;
          },
          awaited,
          name == QStringLiteral("quick")
              ? std::function<void(DesktopServices&, const std::shared_ptr<SignedInCoordinator>&)>(
                    [this](DesktopServices&, const std::shared_ptr<SignedInCoordinator>& made) {
                      registeredQuick.append(made);
                    })
              : nullptr});
    }
    return all;
  }

  QuorvelApi quorvelApi{client};
  DesktopNavigator navigator;
  std::unique_ptr<PreferencesController> preferences;
  // The default duration given here, 4200 ms, is what the toast test expects for a message that is
  // no error.
  ToastController toasts{clock, std::chrono::milliseconds(4200)};
  test::ScriptableDesktopPlatform platform;
  std::unique_ptr<DesktopServices> locator;
  QStringList journal;
  SharedRun<> gate;
  bool gateUsed = false;
  QList<std::pair<DesktopRoute, QString>> seenAtStop;
  // Weak, so the list does not itself keep a coordinator alive and expired() shows whether its
  // owners let it go.
  QList<std::weak_ptr<SignedInCoordinator>> registeredQuick;
};

// ---- Feedback

TEST(FeedbackPlace, NamesThePageTheProjectAndTheOpenPaper) {
  // Each case pairs a route with the whole expected place, including the ids that must stay empty.
  struct Case {
    const char* name;
    DesktopRoute route;
    FeedbackPlace expected;
  };
  // The expected page below is put together from this route's own place, so the case does not
  // depend on how the place is spelled; the last check then requires the paper's number in it.
  const WorkspaceRoute paper = WorkspaceRoute::paper(QStringLiteral("p1"), 42);
  const std::vector<Case> cases = {
      {"library without a place",
       WorkspaceRoute::library(QStringLiteral("p1")),
       {QStringLiteral("Library · "), QStringLiteral("p1"), std::nullopt}},
      {"library with a paper",
       paper,
       {QStringLiteral("Library · ") + paper.place.value_or(QString()), QStringLiteral("p1"), 42}},
      {"reader",
       ReaderRoute{QStringLiteral("p2"), 7, 3, std::nullopt, std::nullopt},
       {QStringLiteral("ReaderRoute"), QStringLiteral("p2"), 7}},
      {"projects home", ProjectsRoute{}, {QStringLiteral("ProjectsRoute"), std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feedbackPlaceOf(c.route), c.expected) << feedbackPlaceOf(c.route).page.toStdString();
  }
  EXPECT_TRUE(paper.place.value_or(QString()).contains(QStringLiteral("42")));
}

TEST_F(DesktopStateTest, FeedbackOpensOneDialogOnlyWhileSignedInAndSendsTheDraft) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  // Awaited directly: with nobody signed in the call returns without a dialog, so nothing has to
  // be closed.
  test::await(sendDesktopFeedback(*locator, &window));
  EXPECT_TRUE(window.findChildren<FeedbackSheet*>().isEmpty()) << "nobody signed in";

  signIn();
  service.on("POST", api("/feedback"), FixtureReply::json(201, "{}"));
  navigator.reset(ReaderRoute{QStringLiteral("p1"), 7, std::nullopt, std::nullopt, std::nullopt});
  // Not awaited here, because it ends only once its dialog has closed.
  auto first = sendDesktopFeedback(*locator, &window);
  test::waitUntil([&] { return !window.findChildren<FeedbackSheet*>().isEmpty(); });
  EXPECT_TRUE(locator->feedbackOpen);
  // Returns at once since feedbackOpen is set; were it to open a dialog, this await would wait for
  // that one to close.
  test::await(sendDesktopFeedback(*locator, &window));
  ASSERT_EQ(window.findChildren<FeedbackSheet*>().size(), 1) << "a second request opens nothing";

  // The spaces at both ends are there on purpose: the part sent below is expected without them.
  locator->feedbackDraft().setMessage(QStringLiteral("  The reader forgets my zoom.  "));
  FeedbackSheet* sheet = window.findChildren<FeedbackSheet*>().first();
  test::await(sheet->send());
  // Ends because a successful send closes the dialog through the host's onSent.
  test::await(std::move(first));
  EXPECT_FALSE(locator->feedbackOpen);
  EXPECT_TRUE(window.findChildren<FeedbackSheet*>().isEmpty()) << "sent: the dialog closed";
  EXPECT_EQ(toasts.toasts().last().message, QStringLiteral("Thanks, your feedback was sent."));
  const auto sent = service.requestsTo(api("/feedback"));
  ASSERT_EQ(sent.size(), 1u);
  std::map<std::string, std::string> parts;
  // Keyed by name so the checks do not depend on the order of the parts.
  for (const auto& part : sent[0].parts) parts[part.name] = part.content;
  EXPECT_EQ(parts["message"], "The reader forgets my zoom.");
  EXPECT_EQ(parts["page"], "ReaderRoute");
  EXPECT_EQ(parts["page_title"], "ReaderRoute");
  EXPECT_EQ(parts["project_id"], "p1");
  EXPECT_EQ(parts["paper_id"], "7");
#ifdef Q_OS_LINUX
  EXPECT_EQ(parts["client"], "linux") << "the platform the program runs on";
#endif
  EXPECT_TRUE(locator->feedbackDraft().message().isEmpty()) << "a sent draft is emptied";
}

// The feedback dialog over a window in both themes: the sheet fits its
// dialog, its buttons on one line at the bottom right.
TEST_F(DesktopStateTest, TheFeedbackDialogHasAScreenInBothThemes) {
  test::KitSetup kit;
  // Called by hand because KitSetup is a local object here and not the fixture, so the test
  // framework does not run its SetUp and TearDown.
  kit.SetUp();
  signIn();
  navigator.reset(ReaderRoute{QStringLiteral("p1"), 7, std::nullopt, std::nullopt, std::nullopt});
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The theme is applied before the window is made, so its widgets are built under it.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    const QString tone = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    QWidget window;
    window.resize(1120, 760);
    window.show();
    auto showing = sendDesktopFeedback(*locator, &window);
    ASSERT_TRUE(test::waitUntil([&] { return !window.findChildren<FeedbackSheet*>().isEmpty(); }));
    FeedbackSheet* sheet = window.findChildren<FeedbackSheet*>().first();
    locator->feedbackDraft().setMessage(QStringLiteral("The reader forgets my zoom after switching papers."));
    // Lets pending layout and paint events run before positions are measured.
    QCoreApplication::processEvents();
    StandardButton* send = sheet->button(QStringLiteral("Send feedback"));
    StandardButton* close = sheet->button(QStringLiteral("Close"));
    ASSERT_NE(send, nullptr);
    ASSERT_NE(close, nullptr);
    // Both rectangles are mapped to the window; the sheet and its button have different origins
    // and could not be compared otherwise.
    const QRect inside(sheet->mapTo(&window, QPoint()), sheet->size());
    const QRect sendBox(send->mapTo(&window, QPoint()), send->size());
    EXPECT_TRUE(inside.contains(sendBox)) << tone.toStdString();
    // Equal tops in window coordinates mean that the two buttons share a line.
    EXPECT_EQ(send->mapTo(&window, QPoint()).y(), close->mapTo(&window, QPoint()).y());
    test::saveScreen(&window, QStringLiteral("feedback_sheet_%1").arg(tone));
    test::click(close);
    // Ends after the click on Close, which lets the next theme open its own dialog: an earlier one
    // still open would keep feedbackOpen set.
    test::await(std::move(showing));
    // A closed sheet is deleted once the event loop comes round.
    EXPECT_TRUE(test::waitUntil([&] { return window.findChildren<FeedbackSheet*>().isEmpty(); }))
        << tone.toStdString();
  }
  kit.TearDown();
}

// ---- The service locator

TEST_F(DesktopStateTest, MessagesAndNoticesBecomeToasts) {
  locator->showMessage(QStringLiteral("Saved"));
  AppHost::MessageOptions error;
  error.error = true;
  locator->showMessage(QStringLiteral("Failed"), error);
  ASSERT_EQ(toasts.toasts().size(), 2);
  EXPECT_EQ(toasts.toasts()[0].duration, std::chrono::milliseconds(4200));
  EXPECT_FALSE(toasts.toasts()[0].danger);
  // An error gets the longer errorDuration instead of the controller's default.
  EXPECT_EQ(toasts.toasts()[1].duration, std::chrono::seconds(7));
  EXPECT_TRUE(toasts.toasts()[1].danger);

  // The same notice twice is shown twice: the value is emptied after each.
  app->notice().set(QStringLiteral("Held changes were sent."));
  app->notice().set(QStringLiteral("Held changes were sent."));
  EXPECT_EQ(toasts.toasts().size(), 3);
  ASSERT_EQ(toasts.toasts().last().message, QStringLiteral("Held changes were sent."));
  // Empty at the end as well, so the last notice is not left over to be shown again.
  EXPECT_FALSE(app->notice().value());
}

TEST_F(DesktopStateTest, ASignOutOnTheLaunchPageLeavesTheNavigatorWhereItIs) {
  signIn();
  locator->feedbackDraft().setMessage(QStringLiteral("draft"));
  signOut();
  // The launch page is the only history entry, and onCore leaves it there without a reset to the
  // connect page. The draft is cleared all the same.
  EXPECT_EQ(navigator.history(), QList<DesktopRoute>{LaunchRoute{}});
  EXPECT_EQ(locator->feedbackDraft().message(), QString());
}

TEST_F(DesktopStateTest, OpeningATargetGoesToItsRoute) {
  // The trailing 7 is a number in the target and the text "7" in the route. The project is then
  // read back from the route the navigator is on.
  locator->open(PaperTarget{QStringLiteral("p1"), 4, 2, std::nullopt, 7});
  EXPECT_EQ(navigator.current(),
            DesktopRoute(ReaderRoute{QStringLiteral("p1"), 4, 2, {}, QStringLiteral("7")}));
  EXPECT_EQ(locator->openProjectId(), QStringLiteral("p1"));
}

TEST_F(DesktopStateTest, TheRegistryAnswersTheLastObjectOfAType) {
  // Before a registration the lookup answers null and does not throw.
  EXPECT_EQ(locator->lookup<WindowCloseCoordinator>(), nullptr);
  auto first = std::make_shared<WindowCloseCoordinator>(*locator);
  auto second = std::make_shared<WindowCloseCoordinator>(*locator);
  EXPECT_EQ(locator->registerAs(first), first.get());
  locator->registerAs(second);
  // insert_or_assign replaced the first object. That one is still alive through the local pointer,
  // so the two addresses are sure to differ.
  EXPECT_EQ(locator->lookup<WindowCloseCoordinator>(), second.get());
}

TEST_F(DesktopStateTest, OpenProjectTakesTheLandingViewOrTheRememberedMode) {
  // The reply's body and the remembered mode are the two inputs of landingMode; expected is the
  // mode in the route that results.
  struct Case {
    const char* name;
    std::string body;
    std::optional<WorkspaceMode> remembered;
    WorkspaceMode expected;
  };
  const QList<Case> cases{
      {"writing", R"({"settings":{"landingView":"writing"}})", std::nullopt, WorkspaceMode::writing},
      {"last_without_memory", R"({"settings":{"landingView":"last"}})", std::nullopt, WorkspaceMode::library},
      {"last_remembered", R"({"settings":{"landingView":"last"}})", WorkspaceMode::ask, WorkspaceMode::ask},
      {"detour", R"({"settings":{"landingView":"people"}})", WorkspaceMode::ask, WorkspaceMode::library},
      {"no_value", R"({"settings":{}})", WorkspaceMode::ask, WorkspaceMode::library},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // The cases share one project id, so a mode remembered by an earlier case would otherwise leak
    // into the next.
    preferences->lastModes.clear();
    if (each.remembered) preferences->lastModes.insert(QStringLiteral("p 1"), *each.remembered);
    service.on("GET", api("/projects/p 1/settings"), FixtureReply::json(200, each.body));
    // The id contains a space, which the request path and the route both have to carry through.
    test::await(locator->openProject(QStringLiteral("p 1")));
    EXPECT_EQ(navigator.current(),
              DesktopRoute(WorkspaceRoute{QStringLiteral("p 1"), each.expected, {}, {}}));
    // Moves away from the project, so the next case cannot pass on the route this one left behind.
    navigator.reset(ProjectsRoute{});
  }
}

TEST_F(DesktopStateTest, ASlowLandingViewIsIgnoredAfterOneAndAHalfSeconds) {
  // Differs from the "writing" in the late reply, so the route shows which of the two was used.
  preferences->lastModes.insert(QStringLiteral("p1"), WorkspaceMode::discover);
  FixtureReply slow = FixtureReply::json(200, R"({"settings":{"landingView":"writing"}})");
  // Twice the landing limit of 1500 ms, so the time-out comes first.
  slow.delay = std::chrono::milliseconds(3000);
  service.on("GET", api("/projects/p1/settings"), slow);
  const QStringList before = logged();
  auto opening = locator->openProject(QStringLiteral("p1"));
  // By the time the request has arrived the time-out is set too, since landingMode sets it before
  // it starts the read.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/projects/p1/settings")).size() == 1; }));
  clock.advance(std::chrono::milliseconds(1499));
  // At 1499 ms the opening still waits; the one millisecond added next reaches the limit of 1500.
  EXPECT_FALSE(opening.isReady());
  clock.advance(std::chrono::milliseconds(1));
  test::await(std::move(opening));
  EXPECT_EQ(navigator.current(),
            DesktopRoute(WorkspaceRoute{QStringLiteral("p1"), WorkspaceMode::discover, {}, {}}));
  // The time-out itself is the one logged error; the opening still succeeds with the remembered
  // mode.
  EXPECT_EQ(test::errorLinesSince(before), 1);
}

TEST_F(DesktopStateTest, ProjectsNotKeptHereTakeNoPdfs) {
  // Nothing was loaded for p1, so the answer is no.
  EXPECT_FALSE(locator->canImportPdfs(QStringLiteral("p1")));
}

TEST_F(DesktopStateTest, TwoCallersOfOneMemberShareOneFetch) {
  int fetches = 0;
  SharedRun<QByteArray> bytes;
  MemberPhotos photos([&](QString, QString) -> QCoro::Task<QByteArray> {
    ++fetches;
    // Holds the fetch open until the test finishes bytes, so the second request arrives while the
    // first is still running.
    const SharedRun<QByteArray> wait = bytes;
    QByteArray answer = co_await wait.result();
    co_return answer;
  });
  auto first = photos.photo(QStringLiteral("p"), QStringLiteral("u"), true);
  auto second = photos.photo(QStringLiteral("p"), QStringLiteral("u"), true);
  // This call and the next return before the fetch, one for its empty user id and the other
  // because the member has no photo. Neither counts as a fetch.
  EXPECT_FALSE(test::await(photos.photo(QStringLiteral("p"), QStringLiteral(""), true)));
  EXPECT_FALSE(test::await(photos.photo(QStringLiteral("p"), QStringLiteral("v"), false)));
  // Bytes that do not decode reach both waiters as no photo.
  bytes.finish(QByteArray("not an image"));
  EXPECT_FALSE(test::await(std::move(first)));
  EXPECT_FALSE(test::await(std::move(second)));
  EXPECT_EQ(fetches, 1);
  photos.clear();
  // The failed result was kept as an entry too; clear() is what removes it.
  EXPECT_EQ(photos.size(), 0);
}

TEST_F(DesktopStateTest, AMemberPhotoIsDecodedOnlyWithinThePictureLimits) {
  QImage small(48, 48, QImage::Format_RGB32);
  small.fill(Qt::darkCyan);
  QByteArray smallBytes;
  QBuffer buffer(&smallBytes);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "PNG");
  // The refused pictures are small as files and huge once decoded: 100,000 x 100,000 pixels at
  // four bytes each would take 40 GB.
  const struct {
    const char* name;
    QByteArray bytes;
    bool shown;
  } cases[] = {
      {"a photo", smallBytes, true},
      {"a tiny file declaring 100,000 x 100,000", test::pngDeclaring(100'000, 100'000), false},
      {"a small file of 48 million pixels", test::sparsePng(), false},
  };
  for (const auto& c : cases) {
    // A new cache for each case: the ids are the same, and one shared cache would answer the later
    // cases with the first picture.
    MemberPhotos photos([&](QString, QString) -> QCoro::Task<QByteArray> { co_return c.bytes; });
    EXPECT_EQ(test::await(photos.photo(QStringLiteral("p"), QStringLiteral("u"), true)).has_value(), c.shown)
        << c.name;
  }
}

// ---- Closing the window

TEST_F(DesktopStateTest, ClosingHidesToTheTrayOnlyWhenSignedInWithTheTrayPreferenceAndATray) {
  signIn();
  struct Case {
    const char* name;
    bool preference;
    bool tray;
    bool hides;
  };
  // Only the case with both the preference and a tray hides the window; taking either away makes
  // closing quit.
  for (const Case& each : {Case{"tray", true, true, true}, Case{"preference_off", false, true, false},
                           Case{"no_tray", true, false, false}}) {
    SCOPED_TRACE(each.name);
    WindowCloseCoordinator close(*locator);
    test::await(close.start());
    platform.show();
    // Drops the calls made while starting and showing, so what is found below comes from the close
    // request.
    platform.calls.clear();
    preferences->keepSyncingInTray = each.preference;
    platform.hasTray = each.tray;
    platform.requestClose();
    // Waits for either outcome, so a wrong choice fails in the checks below and not merely as a
    // time-out.
    ASSERT_TRUE(test::waitUntil([&] {
      return platform.calls.contains(QStringLiteral("hide")) ||
             platform.calls.contains(QStringLiteral("quit"));
    }));
    EXPECT_EQ(platform.calls.contains(QStringLiteral("quit")), !each.hides);
    EXPECT_EQ(platform.calls.contains(QStringLiteral("hide")), each.hides);
  }
}

TEST_F(DesktopStateTest, QuitWaitsForPendingEditsAndStaysOpenWhenOneIsNotStored) {
  // Starts as a refusal: the flusher answers false until the test changes this, standing for an
  // edit that could not be stored.
  bool stores = false;
  int asked = 0;
  [[maybe_unused]] const auto handle = app->editFlushers().add([&]() -> QCoro::Task<bool> {
    ++asked;
    co_return stores;
  });
  WindowCloseCoordinator close(*locator);
  test::await(close.start());
  ASSERT_TRUE(platform.preventsClose());
  test::await(close.quit());
  // A refused flush cancels the quit: the program stays, the coordinator remains active, and one
  // error toast tells why.
  EXPECT_FALSE(platform.quitCalled());
  EXPECT_TRUE(close.active());
  ASSERT_EQ(toasts.toasts().size(), 1);
  EXPECT_EQ(toasts.toasts().first().message, WindowCloseCoordinator::unsavedEditsMessage);
  EXPECT_TRUE(toasts.toasts().first().danger);

  // A failing hand-off before exit stops the quit before anything is torn down.
  stores = true;
  WindowCloseCoordinator::BeforeExit failing = []() -> QCoro::Task<> {
    throw std::runtime_error("installer refused");
    // Never reached, but it makes the lambda a coroutine, so the error comes out when the task is
    // awaited and not at the call.
    co_return;
  };
  // The edits are stored this time, so the quit gets as far as the hand-off. Its error reaches the
  // caller, and the window still holds back closing.
  EXPECT_THROW(test::await(close.quit(failing)), std::runtime_error);
  EXPECT_FALSE(platform.quitCalled());
  EXPECT_TRUE(platform.preventsClose());

  bool handedOver = false;
  test::await(close.quit([&]() -> QCoro::Task<> {
    handedOver = true;
    co_return;
  }));
  EXPECT_TRUE(handedOver);
  // One flush for each of the three quits: the refused one, the one with the failing hand-off and
  // the one that went through.
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(platform.quitCalled());
  // The hold on closing is released only by the quit that succeeds.
  EXPECT_FALSE(platform.preventsClose());
  EXPECT_FALSE(close.active());
}

TEST_F(DesktopStateTest, LosingTheSignInShowsAHiddenWindowOnly) {
  // Started hidden with nobody signed in: shown at once, as needing action.
  {
    // In a scope of its own, so this coordinator is gone before the one for the signed-in part is
    // made.
    WindowCloseCoordinator close(*locator);
    test::await(close.start());
    EXPECT_TRUE(platform.isVisible());
  }
  signIn();
  WindowCloseCoordinator close(*locator);
  test::await(close.start());
  // In the tray: hidden, not minimised.
  platform.trayShown = true;
  platform.hide();
  ASSERT_FALSE(platform.isVisible());
  // Cleared so that the show found below can only come from the sign-out.
  platform.calls.clear();
  signOut();
  EXPECT_TRUE(platform.isVisible());
  EXPECT_TRUE(platform.calls.contains(QStringLiteral("show:actionRequired")))
      << platform.calls.join(", ").toStdString();
}

// ---- The signed-in coordinators

TEST_F(DesktopStateTest, ASignInAndSignOutCycleStartsAndStopsEachCoordinatorOnceInOrder) {
  SignedInCoordinators coordinators(*locator, slotsFor());
  // Handing over while signed out starts nothing; the sign-in that follows does.
  test::await(coordinators.handOver());
  EXPECT_TRUE(journal.isEmpty()) << "nobody signed in";
  signIn();
  // "quick" is the last slot, so its finished start shows that the row has been gone through.
  ASSERT_TRUE(test::waitUntil([&] { return journal.contains(QStringLiteral("quick started")); }));
  // More notifications while signed in start nothing further.
  app->notice().set(QStringLiteral("x"));
  test::await(app->refreshOfflineState());
  QStringList starts;
  for (const QString& line : journal) {
    // The leading space and the missing "ed" pick out beginnings only: "tray start" matches and
    // "tray started" does not.
    if (line.endsWith(QStringLiteral(" start"))) starts << line;
  }
  EXPECT_EQ(starts,
            (QStringList{"tray start", "sync start", "notifications start", "watch start", "quick start"}));

  // Leaves the launch page first. There a sign-out would not change the route, and the check at
  // the first stop would show nothing.
  navigator.go(WorkspaceRoute::library(QStringLiteral("p1")));
  locator->feedbackDraft().setMessage(QStringLiteral("draft"));
  journal.clear();
  signOut();
  // Stops come in the same order as starts, not reversed.
  EXPECT_EQ(journal,
            (QStringList{"tray stop", "sync stop", "notifications stop", "watch stop", "quick stop"}));
  // The locator reacted first: connect route, empty draft, at the first stop.
  ASSERT_FALSE(seenAtStop.isEmpty());
  EXPECT_EQ(seenAtStop.first().first, DesktopRoute(ConnectRoute{}));
  EXPECT_EQ(seenAtStop.first().second, QString());
  EXPECT_FALSE(coordinators.running());

  // A new sign-in makes and registers new coordinators.
  journal.clear();
  signIn();
  ASSERT_TRUE(test::waitUntil([&] { return journal.contains(QStringLiteral("quick started")); }));
  // One registration for each of the two sign-ins.
  ASSERT_EQ(registeredQuick.size(), 2);
  // (Not compared by address: the new one may well live where the old one did.)
  EXPECT_TRUE(registeredQuick[0].expired()) << "the first was let go at the sign-out";
  EXPECT_FALSE(registeredQuick[1].expired());
}

TEST_F(DesktopStateTest, AFailedStartOfOneCoordinatorStillStartsTheOthers) {
  const qsizetype before = loggedWith(QStringLiteral("desktop/state/signed_in_coordinators.cpp"));
  SignedInCoordinators coordinators(*locator, slotsFor({}, QStringLiteral("tray")));
  // Signing in may already begin the starts; the hand-over after it must not add a second set or a
  // second error line.
  signIn();
  test::await(coordinators.handOver());
  ASSERT_TRUE(test::waitUntil([&] { return journal.contains(QStringLiteral("quick started")); }));
  EXPECT_FALSE(journal.contains(QStringLiteral("tray started")));
  EXPECT_TRUE(journal.contains(QStringLiteral("notifications started")));
  // The one failed start is logged once, counted against the lines that were there before.
  EXPECT_EQ(loggedWith(QStringLiteral("desktop/state/signed_in_coordinators.cpp")) - before, 1);
}

TEST_F(DesktopStateTest, AStartOvertakenByAStopStartsNothingFurtherAndNothingTwice) {
  SignedInCoordinators coordinators(*locator, slotsFor(QStringLiteral("tray")));
  test::await(coordinators.handOver());
  signIn();
  // The first start waits at the tray.
  ASSERT_EQ(journal, QStringList{"tray start"});
  signOut();
  // Only the tray had begun, yet all five are stopped: stop() can reach a coordinator whose
  // start() never ran, and it has to cope with that.
  EXPECT_EQ(journal, (QStringList{"tray start", "tray stop", "sync stop", "notifications stop", "watch stop",
                                  "quick stop"}));
  // A second sign-in starts a second set while the first still waits.
  journal.clear();
  // The gate was used up by the first tray, so the whole second set starts without waiting.
  signIn();
  ASSERT_TRUE(test::waitUntil([&] { return journal.contains(QStringLiteral("quick started")); }));
  journal.clear();
  // Lets the first tray's start go on after its stop; the sequence it belonged to must not
  // continue with the other slots.
  gate.finish();
  ASSERT_TRUE(test::waitUntil([&] { return journal.contains(QStringLiteral("tray started")); }));
  // The condition is never true, so this uses up its whole time limit and gives a wrong extra
  // start the chance to show up in the journal.
  test::waitUntil([] { return false; }, 50);
  // Only the overtaken tray's own start ended; nothing else started again.
  EXPECT_EQ(journal, QStringList{"tray started"});
  // The second set is unaffected by the end of the first one's start.
  EXPECT_TRUE(coordinators.running());
}

}  // namespace
}  // namespace quorvel
