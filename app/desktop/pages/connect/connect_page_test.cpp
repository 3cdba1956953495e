// The connect page over a real application controller, its sign-in service
// and an encrypted store, against the scripted service on loopback.

#include "desktop/pages/connect/connect_page.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/api_client.h"
#include "data/app_config.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "data/store/platform_cache_key_store.h"
#include "design/kit_test_support.h"
#include "desktop/widgets/d_button.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/app_state_test_access.h"
#include "test_support.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Stands in for the system browser: open() writes down the address and reports success, so a
// hand-off goes on to wait for approval while no real tab opens. The length of the list tells a
// first opening (1) from a reopened approval page (2).
class NoBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl& address) override {
    opened.append(address);
    return true;
  }
  QList<QUrl> opened;
};

// Each test gets its own scripted service, client, store, services and controller. SetUp() builds
// the controller but does not initialize it: a test first scripts replies and seeds the store or
// the secrets, then calls showPage(), which initializes the controller and builds the page over
// that state.
class ConnectPageTest : public test::KitTest {
 protected:
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  void SetUp() override {
    KitTest::SetUp();
    ASSERT_TRUE(_support.isValid());
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = _support.path();
    options.clock = &clock;
    // The store comes first of the objects made here, because the sign-in, sync and push services
    // and the controller are all built over it. If the temporary folder is not valid, the
    // assertion above ends SetUp() and GoogleTest skips the test body, so nothing dereferences an
    // empty pointer.
    store = test::await(LocalStore::open(std::move(options)));
    // The approval site is the origin of the scripted service, the same origin scriptHandoff()
    // puts into its approval address; change the two together.
    auth = std::make_unique<AuthService>(secrets, client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    sync = std::make_unique<SyncService>(client, *store);
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    push = std::make_unique<PushService>(client, *store);
    app = std::make_unique<AppController>(client, *auth, config, *push, share, *store, *sync);
    // The connection check answers false at once, so the outcome does not hang on the network of
    // the machine that runs the tests.
    app->setNoConnectionCheck([] { return false; });
  }

  // The order matters. The page goes first because the window is its Qt parent: a window destroyed
  // earlier would delete the page, and the unique_ptr would then delete it a second time. The
  // controller goes after both, since the page holds a reference to it.
  void TearDown() override {
    page.reset();
    window.reset();
    app.reset();
    KitTest::TearDown();
  }

  ConnectPage* showPage() {
    // holdOneChange() initializes the controller itself and sets the same flag, so a test that
    // uses both runs initialize() once.
    if (!_started) {
      test::await(app->initialize());
      _started = true;
    }
    window = std::make_unique<QWidget>();
    window->resize(1120, 720);
    page = std::make_unique<ConnectPage>(*app);
    // The page is now a child of the window, while the unique_ptr still owns it. Being a child
    // that was not hidden, it appears with window->show() and needs no show() of its own.
    page->setParent(window.get());
    page->resize(window->size());
    // The two callbacks record instead of acting: a count of the sign-ins the page reported and a
    // list of the addresses it asked to open. Both belong to the fixture, so they can still be
    // read after the page is gone.
    page->setOnSignedIn([this] { ++signedInCalls; });
    page->setOpenAddress([this](const QUrl& address) { openedPages.append(address); });
    window->show();
    QApplication::setActiveWindow(window.get());
    // Delivers the pending show and layout events before a test clicks on or measures anything.
    QCoreApplication::processEvents();
    return page.get();
  }

  // A hand-off whose code is WXYZ-1234, expiring five minutes after the clock's start.
  void scriptHandoff() {
    // The id h1 comes back in the address of the poll, /auth/token-handoffs/h1/exchange, which the
    // tests script separately. Without a reply scripted there, a connect has its code but no
    // approval to wait for.
    service.on("POST", api("/auth/token-handoffs"),
               FixtureReply::json(
                   201, R"({"id":"h1","secret":"s","approval_url":")" + service.origin() +
                            R"(/connect","expires_at":"2026-01-05T09:05:00Z","user_code":"WXYZ-1234"})"));
  }

  // Signs in with a queued write, then reconnects, which keeps the write for
  // the same account: one held change, as after a real reconnect.
  void holdOneChange() {
    secrets->setValue(AuthService::tokenKey, "tok");
    secrets->setValue(AuthService::tokenIdKey, "t9");
    test::await(store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
    QueuedWrite write;
    write.id = "desktop-write-1";
    write.kind = QueuedWrite::kApi;
    write.payload =
        QueuedWrite::apiPayload("POST", "/papers/1/tags", Json{{"name", "t"}}, std::nullopt, "Tag");
    test::await(store->enqueue(write));
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","email":"ada@x.org"})"));
    service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
    test::await(app->initialize());
    _started = true;
    // Signing in is settled first, so that the write belongs to a signed-in account when
    // reconnect() signs it out. The assertions after it check the state the tests rely on: signed
    // out, with exactly one change held.
    test::await(app->settleAuthentication());
    ASSERT_TRUE(app->signedIn());
    test::await(app->reconnect());
    ASSERT_FALSE(app->signedIn());
    ASSERT_TRUE(app->account().recovery().has_value());
    ASSERT_EQ(app->account().recovery()->count, 1);
  }

  // Moves the clock on in steps of the poll wait until the condition holds,
  // letting the service's answers arrive between the steps: a step is taken
  // only once no request is under way, so no answer is read after the clock
  // has already passed the wait it starts.
  bool advanceUntil(const std::function<bool()>& condition,
                    std::chrono::seconds step = std::chrono::seconds(6)) {
    // Ten steps at most, so the default step covers 10 x 6 = 60 seconds of the test clock. That is
    // less than the 300 seconds a scripted hand-off lives, so a test that needs the expiry passes
    // a larger step. After the tenth step the condition is checked once more without waiting.
    for (int i = 0; i < 10; ++i) {
      if (test::waitUntil(condition, 200)) return true;
      // Ends on either event: the condition holds or no request is under way. Giving up here
      // returns false, since moving the clock during a request would break the rule above; the
      // next line then finds out which of the two it was.
      if (!test::waitUntil([&] { return condition() || client.exchangesUnderWay() == 0; })) return false;
      if (condition()) return true;
      clock.advance(step);
    }
    return condition();
  }

  // The last open route is taken as the top one. Null means no dialog is open, which the tests use
  // to wait for a question to close as well as to appear.
  static ModalRoute* topRoute() {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last();
  }
  static DButton* buttonLabelled(QWidget* root, const QString& label) {
    for (auto* button : root->findChildren<DButton*>())
      if (button->label() == label && button->isVisibleTo(root)) return button;
    return nullptr;
  }
  void shoot(const QString& name) {
    settle();
    const QString path = test::saveScreen(window.get(), name);
    // Loading the saved file again proves that a readable image was written: QImage is null for a
    // missing or broken file.
    EXPECT_FALSE(QImage(path).isNull());
  }

  // The order of these members is part of the setup. The client's address is read from the
  // service's origin, so the service must be declared before it. Destruction runs in reverse, so
  // the push, sync and sign-in services go before the store, the client and the scripted service
  // they were built over.
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  QTemporaryDir _support;
  std::unique_ptr<LocalStore> store;
  // The sign-in secrets, shared with AuthService so that holdOneChange() can plant a token. The
  // store's own encryption key lives in a separate key store made in SetUp().
  std::shared_ptr<MemoryCacheKeyStore> secrets = std::make_shared<MemoryCacheKeyStore>();
  NoBrowser browser;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<SyncService> sync;
  // The second address is the base of the web pages: the sign-up link is expected at this base
  // plus /signup, with the /app part kept.
  AppConfig config =
      AppConfig::fromValues("http://127.0.0.1:4000/api/v1", QString("https://web.quorvel.test/app"), false);
  std::unique_ptr<PushService> push;
  ShareService share;
  std::unique_ptr<AppController> app;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<ConnectPage> page;
  int signedInCalls = 0;
  QList<QUrl> openedPages;
  // Set once the controller has been initialized, by showPage() or by holdOneChange().
  bool _started = false;
};

TEST_F(ConnectPageTest, TheStartCardInvitesToContinueInTheBrowser) {
  ConnectPage* p = showPage();
  EXPECT_FALSE(p->waiting());
  EXPECT_EQ(p->title(), "Connect this computer");
  EXPECT_EQ(p->subtitle(), "Sign in happens in your browser.");
  EXPECT_TRUE(p->startCard()->isVisible());
  EXPECT_FALSE(p->waitingCard()->isVisible());
  EXPECT_EQ(p->continueButton()->label(), "Continue in browser");
  EXPECT_TRUE(p->continueButton()->isActionable());
  EXPECT_EQ(p->continueButton()->variant(), DButtonVariant::primary);
  EXPECT_FALSE(p->discardButton()->isVisible()) << "nothing is held";
  EXPECT_TRUE(p->noticeText().isEmpty());
  EXPECT_TRUE(p->errorText().isEmpty());
  EXPECT_FALSE(p->waitingIndicator()->isVisible());
  // The expected sentence takes the name of the key store from the platform itself, so the same
  // test holds on every system it is built for. The text is then looked up through the
  // accessibility tree, which shows that a screen reader can reach it too.
  const QString keyLine =
      QStringLiteral("Your browser opens to approve this computer. It gets its own key, kept in the ") +
      PlatformCacheKeyStore::displayName() +
      QStringLiteral(", which you can revoke from This computer at any time.");
  EXPECT_NE(test::findAccessible(window.get(), QAccessible::StaticText, keyLine), nullptr);
#ifndef Q_OS_WIN
  EXPECT_FALSE(keyLine.contains(QStringLiteral("Windows"))) << "the page names the platform it runs on";
#endif
  EXPECT_NE(test::findAccessible(window.get(), QAccessible::Heading, QStringLiteral("Connect this computer")),
            nullptr);
  EXPECT_FALSE(p->findChild<QScrollArea*>()->accessibleName().isEmpty());
  // The column: 380 wide and centred, the card below the lockup, title and subtitle.
  EXPECT_EQ(p->startCard()->width(), 380);
  // Positions are read after the layout has come to rest. In a window 1120 wide the middle is at
  // 560, so a card of 380 has to start at about 370.
  settle();
  const QPoint cardAt = p->startCard()->mapTo(window.get(), QPoint(0, 0));
  EXPECT_NEAR(cardAt.x() + 380 / 2.0, window->width() / 2.0, 1.0) << "the card is centred in the window";
  EXPECT_EQ(p->continueButton()->height(), 38);
  // The card's padding of 20 on both sides leaves 380 - 40 = 340 for the button, with 2 pixels
  // allowed for rounding.
  EXPECT_NEAR(p->continueButton()->width(), 380 - 2 * 20, 2) << "full width inside the card's padding";
  shoot("connect-start-light");
  useTheme(Brightness::dark);
  shoot("connect-start-dark");
}

TEST_F(ConnectPageTest, AConnectShowsTheCodeWhileWaitingAndHandsOverOnceSignedIn) {
  scriptHandoff();
  // The first poll finds the approval pending and the second finds it complete. This keeps the
  // page in its waiting state long enough to examine, and the test decides when to go on by moving
  // the clock.
  service.onSequence("POST", api("/auth/token-handoffs/h1/exchange"),
                     {FixtureReply::json(200, R"({"status":"pending"})"),
                      FixtureReply::json(200, R"({"status":"complete","token":"new","item":{"id":"t2"}})")});
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
  ConnectPage* p = showPage();
  test::click(p->continueButton());
  ASSERT_TRUE(test::waitUntil([&] { return p->waiting(); }));

  const auto handoffs = service.requestsTo(api("/auth/token-handoffs"));
  ASSERT_EQ(handoffs.size(), 1U);
  const Json body = Json::parse(handoffs.front().body);
  // JSON arrays compare element by element, so this fixes the order of the scopes as well as their
  // set.
  EXPECT_EQ(body["scopes"], Json::parse(R"(["read","write","import","account","integrations"])"));
  EXPECT_EQ(p->title(), "Waiting for your browser");
  EXPECT_EQ(p->subtitle(), "Approve Quorvel desktop in the tab that just opened.");
  EXPECT_EQ(p->code(), "WXYZ-1234");
  EXPECT_NE(test::findAccessible(window.get(), QAccessible::StaticText, QStringLiteral("WXYZ-1234")), nullptr)
      << "the code is read out as its text";
  // findChild() without a name returns the first QLabel it meets, so this relies on the code being
  // that label.
  EXPECT_TRUE(p->findChild<QLabel*>()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  EXPECT_TRUE(p->waitingIndicator()->isVisible());
  EXPECT_EQ(p->waitingIndicator()->accessibleName(), "Waiting for approval");
  EXPECT_TRUE(p->cancelButton()->isActionable());
  EXPECT_TRUE(p->reopenButton()->isActionable());
  // The waiting state can show before the browser is asked to open, so the opening is waited for.
  // It also has to be counted before the reopen button is pressed, or the count of two below would
  // prove nothing.
  ASSERT_TRUE(test::waitUntil([&] { return !browser.opened.isEmpty(); }));
  shoot("connect-waiting-light");

  test::click(p->reopenButton());
  ASSERT_TRUE(test::waitUntil([&] { return browser.opened.size() == 2; })) << "the approval page opens again";

  // The service has the first poll once it was sent, but the wait before the
  // next one starts only when its answer is read: move the clock after that.
  ASSERT_TRUE(test::waitUntil([&] {
    return service.requestsTo(api("/auth/token-handoffs/h1/exchange")).size() == 1 &&
           client.exchangesUnderWay() == 0;
  }));
  EXPECT_EQ(signedInCalls, 0);
  // Six seconds reach past the wait between two polls but stay far from the expiry at five
  // minutes, so the next thing to happen is the second poll, which completes the connect.
  clock.advance(std::chrono::seconds(6));
  ASSERT_TRUE(test::waitUntil([&] { return signedInCalls == 1; }));
  EXPECT_TRUE(app->signedIn());
}

TEST_F(ConnectPageTest, CancelBringsBackTheStartCardAndALatePollChangesNothing) {
  scriptHandoff();
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"pending"})"));
  ConnectPage* p = showPage();
  test::click(p->continueButton());
  ASSERT_TRUE(test::waitUntil([&] { return p->waiting(); }));
  // Cancelling after the first poll was sent covers the harder case: a poll cycle is already
  // running and has to be stopped.
  ASSERT_TRUE(test::waitUntil(
      [&] { return service.requestsTo(api("/auth/token-handoffs/h1/exchange")).size() == 1; }));

  // Pressed through the accessibility interface instead of the mouse, so the test also covers the
  // way assistive tools use the button. The checks after it do not wait: the start card must be
  // back as soon as the press returns.
  ASSERT_TRUE(test::runAccessibleAction(
      test::findAccessible(window.get(), QAccessible::Button, QStringLiteral("Cancel")),
      QAccessibleActionInterface::pressAction()));
  EXPECT_FALSE(p->waiting());
  EXPECT_TRUE(p->startCard()->isVisible());
  EXPECT_FALSE(p->waitingIndicator()->isVisible());
  EXPECT_TRUE(p->errorText().isEmpty());
  EXPECT_TRUE(p->continueButton()->isActionable());

  // From here on any further poll would be told that the approval is complete and would bring a
  // token. If the cancelled cycle still acted on its timer, the clock step below would sign the
  // computer in and the checks would fail.
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"complete","token":"late","item":{"id":"t3"}})"));
  clock.advance(std::chrono::seconds(6));
  // A condition that stays false turns waitUntil() into a pause that lets events run. Something
  // that must not happen has no signal to wait for, so it is given time to happen first.
  test::waitUntil([] { return false; }, 100);
  EXPECT_FALSE(p->waiting());
  EXPECT_FALSE(app->signedIn());
  EXPECT_EQ(signedInCalls, 0);
}

TEST_F(ConnectPageTest, AnExpiredApprovalShowsTheStartCardWithTheReason) {
  scriptHandoff();
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"pending"})"));
  ConnectPage* p = showPage();
  test::click(p->continueButton());
  ASSERT_TRUE(test::waitUntil([&] { return p->waiting(); }));
  // One step of 301 seconds takes the clock from 09:00:00 to 09:05:01, just past the expiry. The
  // comparison is strict, so a step of 300 would stop exactly on it and need another round.
  ASSERT_TRUE(
      advanceUntil([&] { return clock.now() > QDateTime::fromString("2026-01-05T09:05:00Z", Qt::ISODate); },
                   std::chrono::seconds(301)));
  // Back to steps of six seconds, so that the waiting connect wakes up and notices the expiry.
  // Waiting for busy() to end as well matters, because the button cannot be pressed while the
  // controller is busy.
  ASSERT_TRUE(advanceUntil([&] { return !p->waiting() && !app->busy(); }));
  EXPECT_EQ(p->errorText(), "The approval expired. Start the connection again.");
  EXPECT_TRUE(p->continueButton()->isActionable());
  EXPECT_EQ(p->continueButton()->label(), "Continue in browser");
  EXPECT_EQ(signedInCalls, 0);
  shoot("connect-expired-light");
}

TEST_F(ConnectPageTest, WhileTheControllerIsBusyTheButtonSaysTheBrowserIsOpening) {
  ConnectPage* p = showPage();
  AppStateTestAccess::setBusy(*app, true);
  // The busy state is set behind the controller's back, so the signal has to be sent by hand. The
  // page refreshes within the emit, which is why the checks follow without a wait.
  emit app->changed();
  EXPECT_EQ(p->continueButton()->label(), "Opening your browser…");
  EXPECT_TRUE(p->continueButton()->isBusy());
  EXPECT_FALSE(p->continueButton()->isActionable());
}

struct HeldCase {
  const char* name;
  AccountRecovery held;
  // A sign-in notice from the controller. When set, it takes the place of the text about held
  // changes in the banner.
  std::optional<QString> notice;
  QString banner;
};

// Joins the fixture with GoogleTest's parameter interface, so each case runs with its own service,
// store and controller.
class ConnectPageHeldTest : public ConnectPageTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(ConnectPageHeldTest, HeldChangesAreAnnouncedAndCanBeDiscarded) {
  ConnectPage* p = showPage();
  AppStateTestAccess::setRecovery(*app, GetParam().held);
  AppStateTestAccess::setConnectNotice(*app, GetParam().notice);
  emit app->changed();
  EXPECT_EQ(p->noticeText(), GetParam().banner);
  ASSERT_TRUE(p->discardButton()->isVisible()) << "the discard stays even under a sign-in notice";
  EXPECT_EQ(p->discardButton()->variant(), DButtonVariant::dangerSecondary);
  EXPECT_TRUE(p->discardButton()->isActionable());
  EXPECT_TRUE(p->continueButton()->isActionable());
}

// GCC's optimiser takes the optional texts of these cases, copied through
// the parameter generator, for read before they are set (its known false
// alarm on std::optional); clang and unoptimised builds see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The first number of each recovery is the count. One and Three check singular and plural,
// OwnerNamed adds the address at the end of the same sentence, and OwnerNotKnown no longer
// promises to send anything. NoticeWins has two changes held, yet expects the notice alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectPageHeldTest,
    ::testing::Values(HeldCase{"One",
                               {1, false},
                               std::nullopt,
                               "1 change waiting here will be sent when you connect to the same account."},
                      HeldCase{"Three",
                               {3, false},
                               std::nullopt,
                               "3 changes waiting here will be sent when you connect to the same account."},
                      HeldCase{"OwnerNamed",
                               {2, false, true, QString("ada@x.org")},
                               std::nullopt,
                               "2 changes waiting here will be sent when you connect to the same account, "
                               "ada@x.org."},
                      HeldCase{
                          "OwnerNotKnown",
                          {1, false, false, std::nullopt},
                          std::nullopt,
                          "1 change waiting here is kept: Quorvel couldn't confirm which account made it, "
                          "so it asks when you connect."},
                      HeldCase{"NoticeWins",
                               {2, false},
                               QString("This device was signed out. Connect again to continue."),
                               "This device was signed out. Connect again to continue."}),
    test::CaseName());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST_F(ConnectPageTest, AFailedDiscardKeepsContinueDisabledUntilADiscardSucceeds) {
  ConnectPage* p = showPage();
  // The second value marks the held changes as blocked by a failed discard; the held cases above
  // pass false and expect Continue to be usable. The controller is not busy here, so it is this
  // state that disables the button. The error and the banner about the two changes show together.
  AppStateTestAccess::setRecovery(*app, AccountRecovery{2, true});
  AppStateTestAccess::setMessage(
      *app, QString("Held changes could not be cleared securely. Retry discarding them before connecting."));
  emit app->changed();
  EXPECT_FALSE(app->busy());
  EXPECT_FALSE(p->continueButton()->isActionable());
  EXPECT_TRUE(p->discardButton()->isActionable()) << "a retry stays possible";
  EXPECT_EQ(p->errorText(),
            "Held changes could not be cleared securely. Retry discarding them before connecting.");
  EXPECT_EQ(p->noticeText(), "2 changes waiting here will be sent when you connect to the same account.");
  shoot("connect-discard-failed-light");
  useTheme(Brightness::dark);
  shoot("connect-discard-failed-dark");
}

TEST_F(ConnectPageTest, DiscardAsksFirstAndOnlyAYesClearsTheHeldChanges) {
  holdOneChange();
  ConnectPage* p = showPage();
  EXPECT_EQ(p->noticeText(), "1 change waiting here will be sent when you connect to the same account.");
  shoot("connect-held-light");

  // A click beside the dialog discards nothing.
  test::click(p->discardButton());
  // The click starts a coroutine that opens the dialog later, so each press is followed by a wait
  // for the route.
  ASSERT_TRUE(test::waitUntil([&] { return topRoute() != nullptr; }));
  const QString question = ConnectPage::discardQuestion(1);
  EXPECT_TRUE(question.startsWith("1 change waiting on this computer will be lost."));
  ASSERT_NE(buttonLabelled(topRoute(), "Discard held changes"), nullptr);
  EXPECT_EQ(buttonLabelled(topRoute(), "Discard held changes")->variant(), DButtonVariant::danger);
  ASSERT_NE(buttonLabelled(topRoute(), "Cancel"), nullptr);
  // A point in the corner of the route lies outside the dialog, so the click closes the question
  // without an answer.
  test::click(topRoute(), QPoint(5, 5));
  ASSERT_TRUE(test::waitUntil([&] { return topRoute() == nullptr; }));
  test::waitUntil([] { return false; }, 50);
  EXPECT_TRUE(app->account().recovery().has_value());
  // Asks the store itself, because the page could go on showing a held change whose write had
  // already been deleted.
  EXPECT_EQ(test::await(store->outbox()).size(), 1);

  test::click(p->discardButton());
  ASSERT_TRUE(test::waitUntil([&] { return topRoute() != nullptr; }));
  test::click(buttonLabelled(topRoute(), "Discard held changes"));
  // The recovery disappearing is not enough: while the controller is still busy, Continue would
  // not be actionable yet.
  ASSERT_TRUE(test::waitUntil([&] { return !app->account().recovery().has_value() && !app->busy(); }));
  EXPECT_TRUE(p->noticeText().isEmpty());
  EXPECT_FALSE(p->discardButton()->isVisible());
  EXPECT_TRUE(p->continueButton()->isActionable());
  EXPECT_TRUE(test::await(store->outbox()).isEmpty()) << "the held write is gone";
}

// Over held changes "Continue in browser" first says how many wait and for
// which account; the hand-off starts only after the user chose to send or
// discard them.
struct HeldQuestionCase {
  const char* name;
  // The button pressed in the question; none clicks beside it.
  std::optional<QString> answer;
  // Decides what the test waits for after the answer, the waiting card or a short pause, and
  // whether one hand-off request or none is expected.
  bool handoffStarts;
  qsizetype outboxAfter;
  // Whether the store still keeps the writes as held for an account, which is separate from how
  // many are in the outbox.
  bool heldAfter;
};

class ConnectPageHeldQuestionTest : public ConnectPageTest,
                                    public ::testing::WithParamInterface<HeldQuestionCase> {};

TEST_P(ConnectPageHeldQuestionTest, AsksBeforeTheHandoffStarts) {
  const HeldQuestionCase& c = GetParam();
  holdOneChange();
  // The hand-off is scripted for every answer, including those that must not start one. A connect
  // begun by mistake would then get through and show up in the request count.
  scriptHandoff();
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"pending"})"));
  ConnectPage* p = showPage();
  test::click(p->continueButton());
  ASSERT_TRUE(test::waitUntil([&] { return topRoute() != nullptr; }));
  auto* text = topRoute()->findChild<TextLabel*>(QStringLiteral("heldQuestionText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(),
            "1 change waiting here belongs to ada@x.org. It is sent when that account connects; another "
            "account is signed straight out again until it is sent or discarded.");
  EXPECT_TRUE(service.requestsTo(api("/auth/token-handoffs")).empty()) << "nothing starts before the answer";
  // The page is already asking, so this second connect returns at once and the await ends. If it
  // asked again, it would itself be waiting for an answer.
  test::await(p->connectComputer());
  EXPECT_EQ(ModalRoute::openRoutes().size(), 1) << "a second press asks nothing more";
  ASSERT_NE(buttonLabelled(topRoute(), "Keep them"), nullptr);
  EXPECT_EQ(buttonLabelled(topRoute(), "Discard and connect")->variant(), DButtonVariant::danger);
  EXPECT_EQ(buttonLabelled(topRoute(), "Connect to send it")->variant(), DButtonVariant::primary);
  // Taken in the one case without an answer, so the four cases do not write the same image again
  // and again.
  if (!c.answer) shoot("connect-held-question-light");

  if (c.answer) {
    test::click(buttonLabelled(topRoute(), *c.answer));
  } else {
    test::click(topRoute(), QPoint(5, 5));
  }
  ASSERT_TRUE(test::waitUntil([&] { return topRoute() == nullptr; }));
  if (c.handoffStarts) {
    ASSERT_TRUE(test::waitUntil([&] { return p->waiting(); }));
  } else {
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(p->waiting());
    EXPECT_FALSE(app->busy());
  }
  EXPECT_EQ(service.requestsTo(api("/auth/token-handoffs")).size(), c.handoffStarts ? 1U : 0U);
  EXPECT_EQ(test::await(store->outbox()).size(), c.outboxAfter);
  EXPECT_EQ(test::await(store->keptWrites()).has_value(), c.heldAfter);
  // The scripted approval stays pending for ever, so a connect that was started is cancelled here
  // and does not reach TearDown() still waiting.
  if (p->waiting()) app->cancelConnect();
}

// Send leaves the write in the outbox and still held, because the approval is pending and no
// account has connected yet. Discard empties both before the hand-off starts. Keep and a click
// beside the question change nothing and send no request.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConnectPageHeldQuestionTest,
    ::testing::Values(HeldQuestionCase{"Keep", QString("Keep them"), false, 1, true},
                      HeldQuestionCase{"ClickedBeside", std::nullopt, false, 1, true},
                      HeldQuestionCase{"Send", QString("Connect to send it"), true, 1, true},
                      HeldQuestionCase{"Discard", QString("Discard and connect"), true, 0, false}),
    test::CaseName());

TEST_F(ConnectPageTest, ChangesOfAnAccountNeverNamedGoToTheAccountTheUserSaysMadeThem) {
  QueuedWrite write;
  write.id = "desktop-write-1";
  write.kind = QueuedWrite::kApi;
  write.payload = QueuedWrite::apiPayload("POST", "/papers/1/tags", Json{{"name", "t"}}, std::nullopt, "Tag");
  test::await(store->enqueue(write));
  // Clears the account's data without naming an owner, which leaves the write held for an unknown
  // account. This and the enqueue come before showPage(), so the controller finds the held change
  // when it initializes.
  test::await(store->clearAccountDataKeepingUnsent(std::nullopt));
  scriptHandoff();
  // The first poll already completes, so this test has no need to move the clock.
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"complete","token":"new","item":{"id":"t2"}})"));
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u2"})"));
  ConnectPage* p = showPage();
  EXPECT_TRUE(p->noticeText().contains("couldn't confirm which account made it"));

  test::click(p->continueButton());
  ASSERT_TRUE(test::waitUntil([&] { return topRoute() != nullptr; }));
  auto* text = topRoute()->findChild<TextLabel*>(QStringLiteral("heldQuestionText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(),
            "1 change waiting here was made while Quorvel couldn't confirm which account was signed in. Send "
            "it with the account you connect now only if that account made it.");
  test::click(buttonLabelled(topRoute(), "Connect and send it"));
  ASSERT_TRUE(test::waitUntil([&] { return signedInCalls == 1; }));
  // The page reports the sign-in before the held write is sure to be dealt with, so the rest of
  // the authentication is awaited before the store is asked.
  test::await(app->settleAuthentication());
  EXPECT_TRUE(app->signedIn());
  EXPECT_FALSE(test::await(store->keptWrites()).has_value()) << "released to the account that connected";
}

TEST_F(ConnectPageTest, DiscardDoesNothingWhileAHandoffWaits) {
  ConnectPage* p = showPage();
  AppStateTestAccess::setRecovery(*app, AccountRecovery{1, false});
  // The hand-off expires 300 seconds from now, so it counts as one still waiting for approval. No
  // service call is behind it.
  AppStateTestAccess::setHandoff(*app, HandoffSession{"h1", "s", QUrl("https://web.quorvel.test/connect"),
                                                      clock.now().addSecs(300), "C"});
  emit app->changed();
  // Must return without opening a question: an open dialog would keep this await from finishing,
  // as nobody answers it here.
  test::await(p->discardHeldChanges());
  EXPECT_EQ(topRoute(), nullptr);
  EXPECT_TRUE(app->account().recovery().has_value());
  AppStateTestAccess::setHandoff(*app, std::nullopt);
}

TEST_F(ConnectPageTest, TheSignupLinkOpensTheWebPageAndIsALink) {
  ConnectPage* p = showPage();
  EXPECT_EQ(p->signupLink()->accessibleRole(), QAccessible::Link);
  EXPECT_EQ(p->signupLink()->accessibleFallbackName(), "Create one in the browser");
  EXPECT_EQ(p->signupLink()->cursor().shape(), Qt::PointingHandCursor);
  test::click(p->signupLink());
  ASSERT_EQ(openedPages.size(), 1);
  EXPECT_EQ(openedPages.front(), QUrl("https://web.quorvel.test/app/signup"));
}

TEST_F(ConnectPageTest, TheSignupLinkOpensNothingButWebPages) {
  // Replaced before the page exists. The link then leads to a file address, and since the page
  // hands on http and https addresses alone, the recording callback stays untouched.
  config = AppConfig::fromValues("http://127.0.0.1:4000/api/v1", QString("file:///etc"), false);
  ConnectPage* p = showPage();
  test::click(p->signupLink());
  EXPECT_TRUE(openedPages.isEmpty());
}

TEST_F(ConnectPageTest, ADroppedPageSkipsItsFollowUpWhileTheConnectGoesOn) {
  scriptHandoff();
  service.onSequence("POST", api("/auth/token-handoffs/h1/exchange"),
                     {FixtureReply::json(200, R"({"status":"pending"})"),
                      FixtureReply::json(200, R"({"status":"complete","token":"new","item":{"id":"t2"}})")});
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1"})"));
  ConnectPage* p = showPage();
  test::click(p->continueButton());
  ASSERT_TRUE(test::waitUntil(
      [&] { return service.requestsTo(api("/auth/token-handoffs/h1/exchange")).size() == 1; }));
  // Destroys the page in the middle of its own connect, after the first poll went out. The
  // hand-off belongs to the controller and goes on: one clock step brings the second poll, which
  // signs in.
  page.reset();
  ASSERT_TRUE(advanceUntil([&] { return app->signedIn(); }));
  // Leaves time for a follow-up that should not come. The counter lives in the fixture, so a call
  // made after the page was destroyed would still be seen.
  test::waitUntil([] { return false; }, 50);
  EXPECT_EQ(signedInCalls, 0);
}

}  // namespace
}  // namespace quorvel
