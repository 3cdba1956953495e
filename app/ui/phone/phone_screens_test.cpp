// The phone's account page and the notification list over the application
// controller, the mobile services and the scripted service: what they show
// while loading, after failures and with waiting writes, and where a tapped
// notification leads.

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include <QAccessibleActionInterface>
#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "features/account/account_controller.h"
#include "features/account/phone_account_texts.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_route_test_printer.h"
#include "features/mobile/mobile_services.h"
#include "features/notifications/notifications_controller.h"
#include "models/queued_write.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"

#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/phone/account_screen.h"
#include "ui/phone/activity_screen.h"
#include "widgets/native_plan_details.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;
using namespace mobile;

// Visibility is asked relative to the root, so labels under a hidden parent are left out even when
// the root itself isn't on screen. The result holds whole label texts: contains() on it matches a
// full text, not a part.
QStringList phoneTextsIn(const QWidget* root) {
  QStringList texts;
  for (const TextLabel* label : root->findChildren<TextLabel*>())
    if (label->isVisibleTo(root)) texts << label->text();
  return texts;
}

// Each test scripts the service's answers, opens one screen over the real controllers, and checks
// what the screen, the navigator or the fake platform then holds. The screen under test belongs to
// `window`.
class PhoneScreensTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest is the first base, so what it provides is already constructed when AppStack takes
  // it.
  PhoneScreensTest() : AppStack(service, client, clock) {}

  // Scripts the answers the tests share. The credits summary and the notification list are left to
  // each test, which must script them before opening the screen that loads them.
  void SetUp() override {
    service.on("GET", api("/users/me"),
               FixtureReply::json(200, R"({"id":"u1","name":"Ada Byron","email":"ada@lab.org"})"));
    // The event stream is refused with a finished answer, so it isn't held open while a test waits
    // for other loads.
    service.on("GET", api("/me/events"), FixtureReply::json(403, R"({"error":{"message":"no"}})"));
    service.on("POST", api("/notifications/read"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/me/notification-preferences"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/me/tokens"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/annotations/devices"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/billing/credits/ledger"),
               FixtureReply::json(200, R"({"entries": [], "has_more": false})"));
    service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/billing/storage"), FixtureReply::json(200, "{}"));
    // The stored sign-in has to be in place before initialize(), which starts the app from what is
    // stored.
    storeSignIn();
    test::await(app->initialize());
    captures = std::make_unique<CaptureController>(*app, share);
    services = std::make_unique<MobileServices>(quorvelApi, *captures, *app, navigator, toasts, platform);
    // The known starting project: the tap tests tell by "p1" or "p2" whether a notification has
    // switched it.
    navigator.selectProject(QStringLiteral("p1"));
  }
  // Takes things down from the outside in: the screen before the controllers it refers to, and the
  // mobile services before the captures they were given. The final release() frees replies still
  // held back, for instance when a test stopped before releasing them itself.
  void TearDown() override {
    window.reset();
    if (notifications) notifications->dispose();
    notifications.reset();
    services.reset();
    captures.reset();
    toasts.dispose();
    service.release();
  }

  // Takes ownership of a screen made with new and destroys the one shown before. The returned
  // reference is good until `window` is reset or another screen is shown.
  template <class Screen>
  Screen& show(Screen* screen, QSize size = {390, 844}) {
    window.reset(screen);
    screen->resize(size);
    screen->show();
    return *screen;
  }
  void summaryIs(const char* body) {
    service.on("GET", api("/billing/credits/summary"), FixtureReply::json(200, body));
  }
  // For tests whose loads all come to an end, in success or failure: it waits for loading() to
  // turn false, then runs the event loop once more so the screen can catch up. The credits summary
  // must be scripted beforehand. It uses EXPECT because gtest's ASSERT macros can't be used in a
  // function that returns a value.
  AccountScreen& openAccount() {
    auto& screen = show(new AccountScreen(*services));
    EXPECT_TRUE(test::waitUntil([&] { return !screen.controller().loading(); }));
    QCoreApplication::processEvents();
    return screen;
  }

  // Notifications `first`.. with the given extra fields, and the next cursor.
  static FixtureReply notificationPage(const Json& items, std::optional<std::string> cursor = {},
                                       int unread = 0) {
    // The unread count is sent as given and isn't worked out from the items, so a test that needs
    // them to agree must pass both to match.
    Json body{{"items", items}, {"unread_count", unread}};
    // The last page is marked by leaving the key out, not by an empty cursor.
    if (cursor) body["next_cursor"] = *cursor;
    return FixtureReply::json(200, body.dump());
  }
  // The order matters: the answer is scripted, then the controller loads it, then the screen is
  // built over the loaded list. The screen refers to the controller held in `notifications`, which
  // therefore has to outlive it.
  ActivityScreen& openActivity(FixtureReply firstPage) {
    service.on("GET", api("/notifications"), std::move(firstPage));
    notifications = services->controllers().notifications();
    test::await(notifications->start());
    auto& screen = show(new ActivityScreen(*services, *notifications, clock));
    settle(screen);
    return screen;
  }
  // Every tile resolved and the screen rebuilt.
  void settle(ActivityScreen& screen) {
    // A tile has no card until its row is resolved, so one missing card keeps the wait going. The
    // events are run inside the condition, before each look at the tiles. With no tiles the loop
    // finds nothing and the wait ends at once.
    EXPECT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      for (ActivityTile* tile : screen.tiles())
        if (!tile->card()) return false;
      return true;
    }));
  }

  QuorvelApi quorvelApi{client};
  MobileNavigator navigator;
  ToastController toasts{clock, MobileServices::toastDefaultDuration};
  test::FakeMobilePlatform platform;
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> services;
  std::unique_ptr<NotificationsController> notifications;
  // Declared last, so that even without TearDown the screen would be destroyed before the members
  // above it.
  std::unique_ptr<QWidget> window;
};

// --- Account page -----------------------------------------------------------------

TEST_F(PhoneScreensTest, AccountShowsProfilePlanAndTheWaitingWrites) {
  summaryIs(R"({"balance": 1200, "tier": "pro", "grant": 2000, "grant_left": 1200})");
  // Two queued writes with different ids, which the badge must show as "2".
  for (const char* id : {"w1", "w2"}) {
    QueuedWrite write;
    write.id = id;
    write.kind = QueuedWrite::kApi;
    write.payload =
        QueuedWrite::apiPayload("POST", "/papers/1/tags", Json{{"name", "t"}}, std::nullopt, "Tag");
    test::await(store->enqueue(write));
  }
  // The writes went straight into the store, past the app, so the app has to read its offline
  // state again before the page can count them.
  test::await(app->refreshOfflineState());
  AccountScreen& screen = openAccount();
  EXPECT_EQ(screen.shownName(), QStringLiteral("Ada Byron"));
  EXPECT_EQ(screen.shownDetail(), QStringLiteral("ada@lab.org"));
  EXPECT_EQ(screen.waitingBadge(), QStringLiteral("2"));
  // Checked from both sides: the plan's details are there and the text for a plan that didn't load
  // is not.
  EXPECT_FALSE(screen.findChildren<NativePlanDetails*>().isEmpty());
  EXPECT_FALSE(phoneTextsIn(&screen).contains(kPhonePlanNotLoaded));

  // The rows lead to the offline page and this phone's settings.
  for (TListRow* row : screen.findChildren<TListRow*>())
    if (row->title() == u"Offline and sync")
      row->doAccessibleAction(QAccessibleActionInterface::pressAction());
  // The row is pressed through its accessibility action, so its place on the page doesn't matter.
  // If no row had that title, nothing was pressed and this check fails.
  EXPECT_EQ(navigator.current(), MobileRoute(OfflineRoute{}));
}

TEST_F(PhoneScreensTest, AccountWithBlankNameNamesTheEmailAndFailedPlanSaysSo) {
  // Replaces the profile from SetUp. The name is two spaces, not an empty string, so a plain
  // isEmpty() test would not be enough to fall back to the email.
  service.on("GET", api("/users/me"),
             FixtureReply::json(200, R"({"id":"u1","name":"  ","email":"ada@lab.org"})"));
  service.on("GET", api("/billing/credits/summary"),
             FixtureReply::json(500, R"({"error":{"message":"down"}})"));
  AccountScreen& screen = openAccount();
  EXPECT_EQ(screen.shownName(), QStringLiteral("ada@lab.org"));
  const QList<TAvatar*> avatars = screen.findChildren<TAvatar*>();
  ASSERT_EQ(avatars.size(), 1);
  // Compared with a fresh avatar made from the email, so the test doesn't repeat the rule for
  // making initials.
  EXPECT_EQ(avatars[0]->initials(), TAvatar(QStringLiteral("ada@lab.org")).initials());
  // With nothing waiting there is no badge at all, rather than a "0".
  EXPECT_EQ(screen.waitingBadge(), std::nullopt);
  // An ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(screen.controller().creditsError());
  EXPECT_TRUE(phoneTextsIn(&screen).contains(*screen.controller().creditsError()));
}

TEST_F(PhoneScreensTest, AccountPlanCardWaitsForTheSummaryInsteadOfReportingAFailure) {
  FixtureReply held = FixtureReply::json(200, R"({"balance": 40, "tier": "free"})");
  // The request is sent but gets no headers until release(), which keeps the summary in its
  // loading state for as long as the checks need.
  held.stallBeforeHeaders = true;
  service.on("GET", api("/billing/credits/summary"), held);
  auto& screen = show(new AccountScreen(*services));
  // openAccount() isn't used here, as it waits for the loading to end. This waits for the state in
  // between: the profile is known and the page spinner is gone, while the summary is still out.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return screen.controller().profile().has_value() && !screen.showsPageSpinner();
  }));
  EXPECT_TRUE(screen.controller().creditsLoading());
  EXPECT_FALSE(phoneTextsIn(&screen).contains(kPhonePlanNotLoaded));
  EXPECT_TRUE(screen.findChildren<NativePlanDetails*>().isEmpty());

  // Lets the held answer through, after which the details must appear without the failure text
  // taking their place.
  service.release();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !screen.findChildren<NativePlanDetails*>().isEmpty();
  }));
  EXPECT_FALSE(phoneTextsIn(&screen).contains(kPhonePlanNotLoaded));
}

TEST_F(PhoneScreensTest, EditProfileNamesTheWebHostAndOpensTheBrowserEvenOffline) {
  summaryIs(R"({"balance": 40, "tier": "free"})");
  AccountScreen& screen = openAccount();
  // The connection is dropped after the page has loaded, so what follows tests the browser
  // hand-over alone.
  goOffline();
  screen.editOnWeb(QStringLiteral("/profile"), QStringLiteral("Edit profile"));
  ASSERT_EQ(platform.opened.size(), 1);
  EXPECT_EQ(platform.opened[0].path(), QStringLiteral("/profile"));
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().last().title, QStringLiteral("Opens in your browser"));
  // The host is taken from the address that was actually opened, so the toast and the browser must
  // agree without the test fixing a host name.
  EXPECT_EQ(toasts.toasts().last().message,
            QStringLiteral("Edit profile is edited on ") + platform.opened[0].host() + QStringLiteral("."));

  // No browser opened: nothing claims it did, and the address can be copied.
  platform.browserOpens = false;
  screen.editOnWeb(QStringLiteral("/profile"), QStringLiteral("Edit profile"));
  // The fake platform records the attempt even though it reports failure, so the address to
  // compare with is the second entry.
  ASSERT_EQ(platform.opened.size(), 2);
  const QString address = platform.opened[1].toString(QUrl::FullyEncoded);
  // A copy, not a reference: running the action below adds another toast to the list this one came
  // from.
  const ToastMessage failed = toasts.toasts().last();
  EXPECT_EQ(failed.message, QStringLiteral("Quorvel couldn’t open the browser. ") + address);
  EXPECT_TRUE(failed.danger);
  EXPECT_EQ(failed.actionLabel, QStringLiteral("Copy"));
  ASSERT_TRUE(failed.action);
  failed.action();
  EXPECT_EQ(platform.clipboard, address);
  EXPECT_EQ(toasts.toasts().last().message, QStringLiteral("Address copied"));
}

// --- Notification list -------------------------------------------------------------

TEST_F(PhoneScreensTest, EmptyListSaysWhyInOrder) {
  // The list stays empty throughout, so the title alone tells the reasons apart. The test goes
  // through a failed load, an empty answer, a failed refresh and finally a lost connection.
  service.on("GET", api("/notifications"), FixtureReply::json(500, R"({"error":{"message":"down"}})"));
  notifications = services->controllers().notifications();
  test::await(notifications->start());
  // A failed load doesn't escape from start() as an exception; the controller keeps it as a state
  // the screen can ask for.
  ASSERT_TRUE(notifications->failed());
  auto& screen = show(new ActivityScreen(*services, *notifications, clock));
  EXPECT_EQ(screen.emptyTitle(), QStringLiteral("Couldn't load notifications"));
  EXPECT_FALSE(screen.markAllShown());

  // Trying again reloads; an empty answer is all caught up.
  service.on("GET", api("/notifications"), notificationPage(Json::array()));
  TButton* retry = nullptr;
  for (TButton* button : screen.findChildren<TButton*>())
    if (button->label() == u"Try again") retry = button;
  ASSERT_NE(retry, nullptr);
  retry->doAccessibleAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(test::waitUntil([&] { return screen.emptyTitle() == QStringLiteral("You're all caught up"); }));
  // A failed refresh brings the failure text back, even though the load before it succeeded with
  // an empty list.
  service.on("GET", api("/notifications"), FixtureReply::json(500, R"({"error":{"message":"down"}})"));
  test::await(notifications->refresh());
  ASSERT_TRUE(
      test::waitUntil([&] { return screen.emptyTitle() == QStringLiteral("Couldn't load notifications"); }));

  // The last load had failed as well, so this also shows that being offline takes precedence over
  // the failure.
  goOffline();
  test::await(app->recheckOnline());
  ASSERT_TRUE(test::waitUntil([&] { return screen.emptyTitle() == QStringLiteral("No connection"); }));
}

TEST_F(PhoneScreensTest, RowsResolveOncePerNotificationAcrossRebuilds) {
  // One of the two items is unread, and the count of 1 passed at the end agrees with that.
  ActivityScreen& screen = openActivity(notificationPage(
      Json::array({{{"id", 1}, {"type", "collab.reply"}, {"actor_name", "Grace"}, {"is_read", false}},
                   {{"id", 2}, {"type", "collab.mention"}, {"actor_name", "Alan"}, {"is_read", true}}}),
      std::nullopt, 1));
  ASSERT_EQ(screen.tiles().size(), 2);
  // One resolution for each of the two rows. The same number is expected after the rebuild below.
  EXPECT_EQ(screen.resolutionsStarted(), 2);
  EXPECT_TRUE(screen.tiles()[0]->unread());
  EXPECT_TRUE(screen.tiles()[0]->shownTexts().contains(QStringLiteral("replied to your comment")));
  EXPECT_TRUE(screen.markAllShown());

  // Changes the read state without changing which notifications there are, so the tiles must be
  // updated while their resolved rows are kept.
  test::await(notifications->markAllRead());
  QCoreApplication::processEvents();
  EXPECT_FALSE(screen.markAllShown());
  EXPECT_FALSE(screen.tiles()[0]->unread());
  EXPECT_EQ(screen.resolutionsStarted(), 2) << "a rebuild takes rows from the cache";
}

// A project renamed while its notifications are shown: its rows name it anew
// at once, the other rows stay as they were resolved.
TEST_F(PhoneScreensTest, ARenamedProjectsRowsNameItAnewAndTheOthersStay) {
  ActivityScreen& screen = openActivity(notificationPage(Json::array({{{"id", 1},
                                                                       {"type", "collab.reply"},
                                                                       {"actor_name", "Grace"},
                                                                       {"project_id", "p1"},
                                                                       {"project_name", "Thesis"},
                                                                       {"is_read", true}},
                                                                      {{"id", 2},
                                                                       {"type", "collab.reply"},
                                                                       {"actor_name", "Alan"},
                                                                       {"project_id", "p2"},
                                                                       {"project_name", "Grant"},
                                                                       {"is_read", true}}})));
  ASSERT_EQ(screen.tiles().size(), 2);
  EXPECT_TRUE(screen.tiles()[0]->shownTexts().contains(QStringLiteral("Thesis")));
  // Kept to compare identity later: an equal pointer means the tile was updated in place, not
  // replaced.
  const ActivityTile* first = screen.tiles()[0];

  // The scripted list still says "Thesis", so the new name can come only from this announcement,
  // not from loading the list again.
  app->announceProjectName(QStringLiteral("p1"), QStringLiteral("Thesis 2"));
  settle(screen);
  // Handling one posted event can post another, so a single pass might stop halfway through a
  // rebuild. The rounds let such chains run out before the tiles are checked.
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  settle(screen);
  ASSERT_EQ(screen.tiles().size(), 2);
  EXPECT_EQ(screen.tiles()[0], first) << "the same tile, its row resolved again";
  EXPECT_TRUE(screen.tiles()[0]->shownTexts().contains(QStringLiteral("Thesis 2")));
  // contains() compares whole texts, so "Thesis 2" doesn't count as "Thesis" and this really
  // checks that the old name is gone.
  EXPECT_FALSE(screen.tiles()[0]->shownTexts().contains(QStringLiteral("Thesis")));
  EXPECT_TRUE(screen.tiles()[1]->shownTexts().contains(QStringLiteral("Grant")));
  // Two resolutions when the list opened and one for p1's row make three. Four would mean that
  // p2's row was resolved again too.
  EXPECT_EQ(screen.resolutionsStarted(), 3) << "only the renamed project's row";
}

// A refresh that brings one notification to the top, drops one and moves
// another: the screen shows the new order top to bottom, and the tiles of
// notifications it had are the same tiles, moved.
TEST_F(PhoneScreensTest, ARefreshShowsTheNewOrderAndKeepsTheKnownTiles) {
  const auto item = [](int id, const char* actor) {
    return Json{{"id", id}, {"type", "collab.reply"}, {"actor_name", actor}, {"is_read", true}};
  };
  ActivityScreen& screen = openActivity(
      notificationPage(Json::array({item(1, "Ada"), item(2, "Bo"), item(3, "Cy"), item(4, "Dee")})));
  ASSERT_EQ(screen.tiles().size(), 4);
  const QList<ActivityTile*> before = screen.tiles();
  // The order goes from 1, 2, 3, 4 to 5, 3, 1, 4: 5 is new at the top, 2 is dropped, and 3 has
  // moved ahead of 1.
  service.on("GET", api("/notifications"),
             notificationPage(Json::array({item(5, "Eve"), item(3, "Cy"), item(1, "Ada"), item(4, "Dee")})));
  test::await(notifications->refresh());
  settle(screen);
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QList<ActivityTile*> shown = screen.tiles();
  ASSERT_EQ(shown.size(), 4);
  // `before` is in the old order, so notification 3 was at index 2, notification 1 at index 0 and
  // notification 4 at index 3. The new tile at index 0 has nothing to be compared with.
  EXPECT_EQ(shown[1], before[2]);
  EXPECT_EQ(shown[2], before[0]);
  EXPECT_EQ(shown[3], before[3]);
  // Sorts by where the tiles really stand on the screen. The order of tiles() alone wouldn't show
  // whether the layout had moved them too.
  std::sort(shown.begin(), shown.end(), [&](ActivityTile* a, ActivityTile* b) {
    return a->mapTo(&screen, QPoint()).y() < b->mapTo(&screen, QPoint()).y();
  });
  QStringList actors;
  // The first text of a row is its actor's name. value(0) gives an empty string for a row without
  // texts, so the comparison below fails instead of the test crashing.
  for (ActivityTile* tile : shown) actors << tile->shownTexts().value(0);
  EXPECT_EQ(actors, (QStringList{"Eve", "Cy", "Ada", "Dee"}));
}

TEST_F(PhoneScreensTest, NearingTheEndLoadsOneMorePageOnlyWithACursor) {
  Json items = Json::array();
  for (int id = 1; id <= 30; ++id)
    items.push_back({{"id", id}, {"type", "collab.reply"}, {"title", "Reply"}});
  Json more = Json::array({{{"id", 31}, {"type", "collab.reply"}, {"title", "Later"}}});
  // The first answer carries the cursor "c2" and the second has none, so there is exactly one
  // further page to fetch.
  service.onSequence("GET", api("/notifications"), {notificationPage(items, "c2"), notificationPage(more)});
  notifications = services->controllers().notifications();
  test::await(notifications->start());
  auto& screen = show(new ActivityScreen(*services, *notifications, clock));
  settle(screen);
  QScrollBar* bar = screen.scrollArea()->verticalScrollBar();
  // Makes sure that the list is long enough for the test to mean anything. With a distance of 240
  // px the range must exceed 480, so the top of the list is well outside the loading zone.
  ASSERT_GT(bar->maximum(), ActivityScreen::kLoadMoreDistance * 2);
  const auto listed = [&] { return service.requestsTo(api("/notifications")).size(); };

  bar->setValue(bar->maximum() - ActivityScreen::kLoadMoreDistance - 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(listed(), 1u) << "241 px from the end is not near enough";

  // One pixel further down is exactly the loading distance, which must already count as near. The
  // 30 items then become 31.
  bar->setValue(bar->maximum() - ActivityScreen::kLoadMoreDistance);
  ASSERT_TRUE(test::waitUntil([&] { return notifications->items().size() == 31; }));
  EXPECT_EQ(listed(), 2u);
  settle(screen);

  // The very end of the longer list is well inside the loading zone, so only the missing cursor
  // can keep a third request from being sent.
  bar->setValue(bar->maximum());
  QCoreApplication::processEvents();
  EXPECT_EQ(listed(), 2u) << "without a cursor nothing more is asked";
}

// Tapped through the window, as a finger does; the first card is tapped
// after a refresh replaced its notification (read elsewhere), so the tap
// must follow the tile, not the notification it was made for.
TEST_F(PhoneScreensTest, TappingOpensThePaperAndSwitchesProjectFirst) {
  // Belongs to p2 while p1 is selected, so opening it needs a project switch. The subject id
  // arrives as the string "42" and must end up as the number 42 in the route.
  const Json paperNotice{{"id", 1},
                         {"type", "collab.reply"},
                         {"actor_name", "Grace"},
                         {"project_id", "p2"},
                         {"subject_kind", "paper"},
                         {"subject_id", "42"}};
  // Has neither a project nor a subject, so there is nowhere to go and the tap must answer with a
  // toast.
  const Json nowhere{{"id", 2}, {"type", "collab.reply"}, {"title", "Nowhere"}};
  ActivityScreen& screen = openActivity(notificationPage(Json::array({paperNotice, nowhere})));
  ASSERT_EQ(screen.tiles().size(), 2);

  test::clickInWindow(screen.tiles()[1]->card());
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.toasts().isEmpty(); }));
  EXPECT_EQ(toasts.toasts().last().message, MobileServices::notHereMessage);

  Json readElsewhere = paperNotice;
  // Changes a copy that differs in this one field, so the refresh brings the same notification in
  // a new state.
  readElsewhere["is_read"] = true;
  service.on("GET", api("/notifications"), notificationPage(Json::array({readElsewhere, nowhere})));
  const ActivityTile* first = screen.tiles()[0];
  test::await(notifications->refresh());
  settle(screen);
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  // These two checks set the scene for the tap: the tile is the one from before the refresh, and
  // it already shows the refreshed state.
  ASSERT_EQ(screen.tiles()[0], first);
  ASSERT_FALSE(first->unread());
  test::clickInWindow(screen.tiles()[0]->card());
  // Opening goes on after the click returns, so both the project and the route are waited for. The
  // ASSERT on the route's type guards the dereference that follows.
  ASSERT_TRUE(test::waitUntil([&] { return navigator.projectId() == QStringLiteral("p2"); }));
  ASSERT_TRUE(test::waitUntil([&] { return navigator.current().is<PaperRoute>(); }));
  const PaperRoute route = *navigator.current().as<PaperRoute>();
  EXPECT_EQ(route.paperId, 42);
  EXPECT_EQ(route.paperTab, PaperTab::comments);
  // The paper opens within the notifications tab, so the route names that tab and the navigator
  // stays on it, although the paper belongs to another project.
  EXPECT_EQ(route.tab, MobileTab::notifications);
  EXPECT_EQ(navigator.currentTab(), MobileTab::notifications);
  // Marked read at once.
  EXPECT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/notifications/read")).empty(); }));
}

TEST_F(PhoneScreensTest, APageClosedBeforeItsRowResolvesOpensNothing) {
  FixtureReply page = notificationPage(Json::array({{{"id", 7},
                                                     {"type", "collab.reply"},
                                                     {"actor_name", "Grace"},
                                                     {"project_id", "p2"},
                                                     {"subject_kind", "paper"},
                                                     {"subject_id", "42"}}}));
  service.on("GET", api("/notifications"), page);
  notifications = services->controllers().notifications();
  test::await(notifications->start());
  // openActivity() would wait until the row is resolved, which is just what must not have happened
  // yet, so the steps are written out here without settle().
  auto& screen = show(new ActivityScreen(*services, *notifications, clock));
  // Tapped at once, then the page goes (the user switched tab) before the
  // row is known: the late row must not move the navigator.
  screen.open(notifications->items().constFirst());
  // Destroys the screen while its open() may still be pending. The reference `screen` must not be
  // used after this.
  window.reset();
  // There is no condition to wait for when nothing should happen, so the event loop is given 50
  // turns in which a late row could still do harm.
  for (int turn = 0; turn < 50; ++turn) QCoreApplication::processEvents();
  // Had the late row been followed, the project would now be "p2" and the current route a paper.
  EXPECT_EQ(navigator.projectId(), QStringLiteral("p1"));
  EXPECT_FALSE(navigator.current().is<PaperRoute>());
}

}  // namespace
}  // namespace quorvel
