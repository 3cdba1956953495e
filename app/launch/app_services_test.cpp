/*
 * Tests the start of the desktop program from reading the configuration to signing out and
 * quitting, against a scripted HTTP service, a memory key store, a temporary directory and a fake
 * clock. The first fixture drives the first phase directly through a BootController; the second
 * builds a whole NativeLaunch in a real window and follows it through boot, sign-in, pages, tray
 * and exit. Scripted replies, kept records and options have to be in place before the launch runs.
 * Time passes where a test advances the clock, so a test can hold the launch at a given point and
 * look at it there.
 */
#include "launch/app_services.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "data/store/sql_connection.h"
#include "design/assets.h"
#include "design/kit_test_support.h"
#include "design/theme_crossfade.h"
#include "desktop/chrome/user_menu.h"
#include "desktop/desktop_start.h"
#include "desktop/native/system_browser.h"
#include "desktop/pages/connect/connect_page.h"
#include "desktop/pages/launch/launch_page.h"
#include "desktop/pages/projects/project_card.h"
#include "desktop/pages/projects/projects_page.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/shell/account_chrome.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/state/signed_in_coordinators.h"
#include "desktop/state/window_close_coordinator.h"
#include "desktop/widgets/d_button.h"
#include "launch/launch_app.h"
#include "launch/native_launch.h"
#include "models/offline_scope.h"
#include "models/queued_write.h"
#include "services/auth_service.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/boot_controller.h"
#include "widgets/boot_recovery.h"
#include "widgets/modal_route.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

// Signs out as a user does: the user menu's "Sign out", then the question's.
void signOutThroughTheMenu(ProjectsPage* page) {
  // A fatal assertion here returns from this helper alone, not from the test that called it.
  // Callers therefore still check for the connect route afterwards.
  ASSERT_NE(page, nullptr);
  UserMenu* menu = page->chrome()->userMenu();
  test::click(menu);
  ASSERT_TRUE(menu->popover()->isOpen());
  // The row is found by its accessible name, so the order of the menu may change. If no row
  // matches, nothing is clicked and the wait for the question below fails the test.
  for (ChromeMenuRow* row : menu->popover()->panel()->findChildren<ChromeMenuRow*>()) {
    if (row->accessibleFallbackName() == QStringLiteral("Sign out")) {
      test::click(row);
      // Leaving the loop at once means no further row is touched after the menu has reacted to the
      // click.
      break;
    }
  }
  // The question opens some time after the click, so it is waited for before its buttons are
  // searched.
  ASSERT_TRUE(test::waitUntil([] { return !ModalRoute::openRoutes().isEmpty(); }));
  for (DButton* button : ModalRoute::openRoutes().last()->findChildren<DButton*>()) {
    if (button->label() == QStringLiteral("Sign out")) {
      test::click(button);
      // Returning here skips the failure below, which is reached when no button of the question
      // carries the label.
      return;
    }
  }
  ADD_FAILURE() << "the question has no Sign out";
}

using Services = std::shared_ptr<AppServices>;

// Records what it was asked to open and opens nothing.
class RecordingBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl& address) override {
    opened << address;
    return true;
  }
  QList<QUrl> opened;
};

// Drives AppServices::create without a window. Tests choose the outcome by setting
// releaseApiAddress, storeGate or storeFailure before calling prepare, and read back from steps
// which callbacks ran and in what order.
class AppServicesTest : public test::ServiceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(support.isValid()); }

  AppServicesOptions options() {
    AppServicesOptions result;
    // The callbacks capture the fixture and read its fields when they run, not when the options
    // are built.
    result.config = [this] {
      // The step is noted before the address is examined, so a configuration that throws still
      // leaves "config" in the list.
      steps << "config";
      // The last argument marks a release configuration. With it set, a localhost address is
      // refused with ReleaseConfigurationException, while the local service address below is
      // passed with false and accepted.
      if (releaseApiAddress) return AppConfig::fromValues(*releaseApiAddress, std::nullopt, true);
      return AppConfig::fromValues(QString::fromStdString(service.origin() + "/api/v1"), std::nullopt, false);
    };
    result.openStore = [this] { return openStore(); };
    result.secureStorage = keys;
    result.browser = browser;
    result.clock = &clock;
    return result;
  }

  // A test can open a store with these same options first and leave something in the directory;
  // the start then finds it under the same path and key store.
  LocalStoreOptions storeOptions() {
    LocalStoreOptions result;
    result.keyStore = keys;
    result.supportDirectory = support.path();
    result.clock = &clock;
    return result;
  }

  // The order matters: the step is noted first, then the gate holds, then a set failure is thrown,
  // and the real store is opened last. A test that sees "store" in steps thus knows the open has
  // been asked for, even while it is held.
  QCoro::Task<std::unique_ptr<LocalStore>> openStore() {
    steps << "store";
    // The sleep is on the fake clock, so it lasts until a test advances that clock by the gate's
    // duration.
    if (storeGate) co_await clock.sleep(*storeGate);
    if (storeFailure) std::rethrow_exception(storeFailure);
    std::unique_ptr<LocalStore> store = co_await LocalStore::open(storeOptions());
    // The pointer is noted just before ownership goes to the services. It serves to compare
    // identity, and it stays null when opening throws.
    opened = store.get();
    co_return store;
  }

  // The result is empty when the boot refused or failed; the reason is then in the boot's
  // errorTitle and message.
  std::optional<Services> prepare(BootController& boot) {
    std::function<QCoro::Task<Services>()> create = [this] { return AppServices::create(options()); };
    return test::await(boot.prepare(std::move(create)));
  }

  QTemporaryDir support;
  std::shared_ptr<MemoryCacheKeyStore> keys = std::make_shared<MemoryCacheKeyStore>();
  std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
  QStringList steps;
  std::optional<QString> releaseApiAddress;
  std::exception_ptr storeFailure;
  std::optional<Clock::Duration> storeGate;
  LocalStore* opened = nullptr;
  int restarts = 0;
  // The restart callback merely counts its calls, so a retry in these tests does not prepare the
  // services again. Declared last, the boot is destroyed before the fields its callback reaches.
  BootController boot{QStringLiteral("Windows secure storage"),
                      [this]() -> QCoro::Task<> {
                        ++restarts;
                        co_return;
                      },
                      std::nullopt, std::nullopt, clock};
};

TEST_F(AppServicesTest, BuildsEveryServiceInOrderOverOneClientAndTheOpenedStore) {
  const std::optional<Services> services = prepare(boot);
  // Two things are checked: the boot gave a result, and the shared pointer inside it is not null.
  ASSERT_TRUE(services.has_value() && *services);
  EXPECT_EQ(steps, (QStringList{"config", "store"}));
  // These comparisons take addresses: an equal but separate store or client would fail them.
  // Everything has to work over the one instance.
  EXPECT_EQ(&(*services)->store(), opened);
  EXPECT_EQ(&(*services)->api().client, &(*services)->client());
  EXPECT_EQ((*services)->client().baseAddress().toString(),
            QString::fromStdString(service.origin() + "/api/v1"));
  EXPECT_EQ(&(*services)->secureStorage(), keys.get());
  EXPECT_FALSE((*services)->appController().signedIn());
  EXPECT_FALSE(boot.preparing);
  EXPECT_FALSE(boot.errorTitle.has_value());
}

enum class Failure { releaseLocalhost, unsupportedSchema, lockedKeyStore, other };

struct FailureCase {
  const char* name;
  Failure failure;
  QString title;
  // Empty: the failure's own message.
  QString message;
};

// One run for each FailureCase; the fixture is built anew for every run, so a locked key store or
// a changed schema does not reach the next case.
class AppServicesFailure : public AppServicesTest, public ::testing::WithParamInterface<FailureCase> {};

// Each case first arranges its failure, then all share the same checks on the boot.
TEST_P(AppServicesFailure, StopsAtTheStepAndShowsItsTitleAndMessage) {
  QString ownMessage;
  switch (GetParam().failure) {
    case Failure::releaseLocalhost:
      releaseApiAddress = QStringLiteral("https://localhost/api/v1");
      try {
        // The same refused call is made here to catch its message, so the expectation follows the
        // exception's own text. If it did not throw, ownMessage would stay empty and the checks
        // below would fail.
        AppConfig::fromValues(*releaseApiAddress, std::nullopt, true);
      } catch (const ReleaseConfigurationException& error) {
        ownMessage = error.message();
      }
      break;
    case Failure::unsupportedSchema: {
      // A store written by a build of another schema version.
      auto store = test::await(LocalStore::open(storeOptions()));
      test::await(store->database().run(
          [](SqlConnection& connection) { connection.execute(QStringLiteral("PRAGMA user_version = 7")); }));
      // The store is closed before the start opens the same files.
      store.reset();
      ownMessage = UnsupportedCacheSchemaException().message();
      break;
    }
    case Failure::lockedKeyStore:
      keys->setLocked(true);
      break;
    case Failure::other:
      // A plain runtime_error is none of the kinds with a title of their own, so it ends in the
      // general "couldn’t start" text.
      storeFailure = std::make_exception_ptr(std::runtime_error("disk on fire"));
      break;
  }

  const std::optional<Services> services = prepare(boot);
  EXPECT_FALSE(services.has_value());
  EXPECT_EQ(boot.errorTitle, GetParam().title);
  EXPECT_EQ(boot.message, GetParam().message.isEmpty() ? ownMessage : GetParam().message);
  ASSERT_FALSE(boot.message.isEmpty());
  EXPECT_FALSE(boot.preparing);
  // Nothing after the failing step is made: a refused configuration opens no store.
  if (GetParam().failure == Failure::releaseLocalhost) {
    EXPECT_EQ(steps, QStringList{"config"});
  }
  // Stays null in the schema case too: the arrangement above called LocalStore::open directly, and
  // the field is set by the fixture's openStore after a successful open.
  EXPECT_EQ(opened, nullptr);
  EXPECT_TRUE(service.requests().empty());

  // A failed first phase can be tried again; the next one clears the failure.
  test::await(boot.retry());
  // The retry reached the restart callback, which shows the boot was no longer counted as
  // preparing.
  EXPECT_EQ(restarts, 1);
}

// The first two cases leave the message empty and so expect the exception's own text; the last two
// spell out the text shown to the user. The titles use the typographic apostrophe, which the
// comparison needs exactly.
INSTANTIATE_TEST_SUITE_P(
    AppServices, AppServicesFailure,
    ::testing::Values(
        FailureCase{"release_configuration_on_localhost",
                    Failure::releaseLocalhost,
                    QStringLiteral("Quorvel release configuration is invalid"),
                    {}},
        FailureCase{"store_of_schema_version_seven",
                    Failure::unsupportedSchema,
                    QStringLiteral("Your offline library couldn’t open"),
                    {}},
        FailureCase{
            "locked_key_store", Failure::lockedKeyStore, QStringLiteral("Your offline library couldn’t open"),
            QStringLiteral("Unlock this device and its key store, and check that there is free storage. "
                           "Then try again. If it still fails, restart Quorvel or contact support. Your "
                           "saved research stays protected.")},
        FailureCase{
            "anything_else", Failure::other, QStringLiteral("Quorvel couldn’t start"),
            QStringLiteral("Try again, or restart Quorvel. If it still fails, contact support. Your saved "
                           "research stays protected.")}),
    test::CaseName());

TEST_F(AppServicesTest, RetryAndASecondPrepareDoNothingWhileTheFirstPhaseRuns) {
  // One second on the fake clock keeps the first phase inside openStore until the test lets it go.
  storeGate = std::chrono::seconds(1);
  std::function<QCoro::Task<Services>()> create = [this] { return AppServices::create(options()); };
  auto first = boot.prepare(create);
  // Waiting for the store step makes sure the first phase is really under way; the calls below
  // would otherwise test an idle boot.
  ASSERT_TRUE(test::waitUntil([&] { return boot.preparing && steps.contains("store"); }));

  test::await(boot.retry());
  EXPECT_EQ(restarts, 0);
  // A second prepare ends at once with an empty result instead of joining the first. That it never
  // called create shows at the end, where steps still holds one "config" and one "store".
  EXPECT_FALSE(test::await(boot.prepare(create)).has_value());
  EXPECT_TRUE(boot.preparing);

  // Exactly the gate's duration, so the sleep in openStore ends and the first prepare can finish.
  clock.advance(std::chrono::seconds(1));
  const std::optional<Services> services = test::await(std::move(first));
  EXPECT_TRUE(services.has_value());
  EXPECT_EQ(steps, (QStringList{"config", "store"}));
}

TEST_F(AppServicesTest, ApprovalPagesOpenOnlyOnTheConfiguredSite) {
  const AppConfig release = AppConfig::fromValues("https://api.quorvel.app/api/v1", std::nullopt, true);
  // The API host api.quorvel.app leads to the site quorvel.app: pages are allowed there over
  // https, while the same host over http and a foreign host are turned down.
  const ApprovalSite releaseSite = approvalSiteFor(release);
  EXPECT_FALSE(releaseSite.acceptLoopback);
  EXPECT_TRUE(releaseSite.allows(QUrl("https://quorvel.app/connect?code=1")));
  EXPECT_FALSE(releaseSite.allows(QUrl("http://quorvel.app/connect")));
  EXPECT_FALSE(releaseSite.allows(QUrl("https://evil.example/connect")));

  const AppConfig development = AppConfig::fromValues("http://127.0.0.1:8787/api/v1", std::nullopt, false);
  const ApprovalSite developmentSite = approvalSiteFor(development);
  // In development the site is the loopback address itself, and plain http is allowed there.
  EXPECT_TRUE(developmentSite.allows(QUrl("http://127.0.0.1:8787/connect")));
}

TEST(SystemBrowserTest, HandsOnlyWebAddressesToTheSystem) {
  // The callback stands in for the system's handler, so each address that passes the check is
  // collected here and nothing opens.
  QList<QUrl> handed;
  SystemBrowser browser([&](const QUrl& address) {
    handed << address;
    return true;
  });
  struct Case {
    const char* address;
    bool opens;
  };
  // The upper-case HTTP is accepted because QUrl lower-cases the scheme when parsing. An https
  // address without a host is refused although its scheme is right, and so is an empty address.
  for (const Case& each :
       {Case{"https://quorvel.app/connect", true}, Case{"HTTP://127.0.0.1:8787/connect", true},
        Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
        Case{"quorvel://connect", false}, Case{"https:///no-host", false}, Case{"", false}}) {
    SCOPED_TRACE(each.address);
    // Emptied for each case, so the size below is 1 or 0 for this address alone.
    handed.clear();
    EXPECT_EQ(browser.open(QUrl(QString::fromLatin1(each.address))), each.opens);
    EXPECT_EQ(handed.size(), each.opens ? 1 : 0);
  }
}

// ---- The entry and the desktop start, end to end against the scripted service

using test::FixtureReply;

// Approves the hand-off on the service when the approval page is opened, as a
// user would in the browser.
class ApprovingBrowser final : public ApprovalBrowser {
 public:
  // Keeps a reference, so the service has to outlive the browser.
  explicit ApprovingBrowser(test::FixtureService& service) : _service(service) {}
  bool open(const QUrl& address) override {
    opened << address;
    // Until this runs, the tests that sign in have the exchange answer "pending". From here it
    // answers "complete" with the token "new", so the next poll ends the sign-in.
    _service.on("POST", "/api/v1/auth/token-handoffs/h1/exchange",
                FixtureReply::json(200, R"({"status":"complete","token":"new","item":{"id":"t2"}})"));
    return true;
  }
  QList<QUrl> opened;

 private:
  test::FixtureService& _service;
};

// The secure storage over the memory one, whose first read of the sign-in
// token fails as a locked key ring does; later reads answer.
class FirstTokenReadFails final : public CacheKeyStore {
 public:
  explicit FirstTokenReadFails(std::shared_ptr<MemoryCacheKeyStore> keys) : _keys(std::move(keys)) {}
  QCoro::Task<std::optional<QString>> read(QString name) override {
    // The name is tested first, so reads of other keys do not move the counter. The first token
    // read makes it 1 and throws; the second makes it 2 and goes on to the memory store.
    if (name == AuthService::tokenKey && ++tokenReads == 1)
      throw CacheKeyStoreError(QStringLiteral("locked"));
    std::optional<QString> value = co_await _keys->read(name);
    co_return value;
  }
  QCoro::Task<> write(QString name, QString value) override { return _keys->write(name, value); }
  QCoro::Task<> remove(QString name) override { return _keys->remove(name); }
  // Public so that a test can tell one failed and one repeated read, a count of 2, from further
  // reads.
  int tokenReads = 0;

 private:
  std::shared_ptr<MemoryCacheKeyStore> _keys;
};

// Runs a whole NativeLaunch in a window. A test scripts the service and fills the store, sets
// desktopOptions or secureStorage if it needs them, calls start, and then runs the launch with
// runToEnd or holds the task itself to look at the steps in between.
class EntryTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(support.isValid());
    // The answer of a reachable service; the offline test scripts 503 over it.
    service.on("GET", "/health", FixtureReply::json(200, R"({"status":"ok"})"));
    setAssetsDirectory(QStringLiteral(QUORVEL_TEST_ASSETS_DIR));
    window->setLayout(new QVBoxLayout);
    // Without margins, what the layout holds fills the whole window.
    window->layout()->setContentsMargins(0, 0, 0, 0);
  }

  void TearDown() override {
    // The launch goes before the window, since it was given a bare pointer to it and its callbacks
    // capture this fixture.
    launch.reset();
    window.reset();
  }

  LocalStoreOptions storeOptions() {
    LocalStoreOptions result;
    result.keyStore = keys;
    result.supportDirectory = support.path();
    result.clock = &clock;
    return result;
  }

  QCoro::Task<std::unique_ptr<LocalStore>> openStore() {
    std::unique_ptr<LocalStore> store = co_await LocalStore::open(storeOptions());
    co_return store;
  }

  // The service's first page of projects: Alpha alone, as the store keeps it.
  void scriptProjectList() {
    service.on("GET", api("/projects/page"),
               FixtureReply::json(200, R"({"projects":[{"id":"p1","name":"Alpha","role":"owner"}],
                 "counts":{"active":1},"total":1,"page":1,"cursor":""})"));
  }

  // Signed in from the start with the one project listed, settled on the
  // projects page; then the project's card opens it in writing mode.
  void openTheProjectInWritingMode(NativeLaunch& running) {
    // With no shortest time the launch page does not hold the boot back.
    running.boot().minimumLaunch = Clock::Duration(0);
    runToEnd(running);
    AppController& app = running.services()->appController();
    // The sync that follows the start is let finish first, so it cannot change the cards while one
    // is being clicked.
    ASSERT_TRUE(test::waitUntil([&] { return !app.syncing(); }));
    ProjectsPage* projects = shown<ProjectsPage>();
    ASSERT_NE(projects, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return projects->cards().size() == 1; }));
    // Scripted before the click, because opening the project asks for its settings; the landing
    // view "writing" is what leads to the writing page.
    service.on("GET", api("/projects/p1/settings"),
               FixtureReply::json(200, R"({"settings":{"landingView":"writing"}})"));
    test::click(projects->cards().first());
    ASSERT_TRUE(advanceUntil([&] { return shown<WritingPage>() != nullptr; }));
  }

  // What an earlier run left in the store: a project, and optionally a sign-in.
  void keepBeforeStart(bool signedIn, const QList<OfflineScope>& scopes = {}) {
    // This store lives until the end of the function and is closed there, before the launch opens
    // the same directory.
    auto store = test::await(LocalStore::open(storeOptions()));
    test::await(store->upsertRecord(QStringLiteral("project"), QStringLiteral("p1"),
                                    Json{{"id", "p1"}, {"name", "Alpha"}}));
    for (const OfflineScope& scope : scopes) test::await(store->addScope(scope));
    // A kept sign-in has three parts: the token and its id in the key store, and the details in
    // the local store. The id "t9" is the same in both places.
    if (signedIn) {
      keys->setValue(AuthService::tokenKey, QStringLiteral("tok"));
      keys->setValue(AuthService::tokenIdKey, QStringLiteral("t9"));
      test::await(
          store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
    }
  }

  // A notification area that is there, showing nothing yet.
  class HostedTray final : public TrayBackend {
   public:
    // Reports a tray without touching the real one; show and remove just flip the flag that shown
    // returns.
    [[nodiscard]] bool available() const override { return true; }
    void show(const QList<TrayMenuItem>&, const QString&, std::function<void(const QString&)>) override {
      _shown = true;
    }
    void remove() override { _shown = false; }
    [[nodiscard]] bool shown() const override { return _shown; }

   private:
    bool _shown = false;
  };

  // Builds the launch but does not run it, so a test can still change the boot's shortest time or
  // lock the key store. Secure storage and desktop options are read here; setting those fields
  // later has no effect on this launch.
  NativeLaunch& start(QStringList arguments = {}, bool releaseOnLocalhost = false) {
    NativeLaunchOptions options;
    options.arguments = std::move(arguments);
    options.view = window.get();
    options.startErrorLog = [this] { ++errorLogStarts; };
    // The flag is captured by value because the callback runs after this function has returned and
    // its parameter is gone.
    options.services.config = [this, releaseOnLocalhost] {
      if (releaseOnLocalhost) return AppConfig::fromValues("https://localhost/api/v1", std::nullopt, true);
      return AppConfig::fromValues(QString::fromStdString(service.origin() + "/api/v1"),
                                   QString::fromStdString(service.origin()), false);
    };
    options.services.openStore = [this] { return openStore(); };
    // This replaces the storage the services read the sign-in from. The store's own key still
    // comes from keys through storeOptions, so a failing secureStorage breaks the token read but
    // not the opening of the store.
    options.services.secureStorage = secureStorage ? secureStorage : keys;
    options.services.browser = browser;
    // Records the code instead of ending the test process.
    options.platform.exitProcess = [this](int code) { exitCode = code; };
    // A session with a tray host, where a background start may stay hidden.
    options.platform.backends.tray = std::make_shared<HostedTray>();
    options.clock = &clock;
    options.desktop = desktopOptions;
    launch = std::make_unique<NativeLaunch>(std::move(options));
    return *launch;
  }

  // Runs the launch to its end, moving the fake clock on so the launch page's
  // shortest time passes.
  void runToEnd(NativeLaunch& running) {
    // The launch needs the clock to move while it runs, so awaiting the task straight away would
    // not end. The await after the loop takes the result and rethrows an exception the launch
    // ended with.
    auto task = running.run();
    ASSERT_TRUE(advanceUntil([&] { return task.isReady(); }));
    test::await(std::move(task));
  }

  // Waits while the fake clock moves on (test::advanceUntil).
  bool advanceUntil(const std::function<bool()>& condition) { return test::advanceUntil(clock, condition); }

  // Needs a launch that has got as far as building its desktop; launch->desktop() is null after a
  // failed first phase, and tests of that case ask the launch directly.
  DesktopApp& desktop() {
    DesktopApp* app = launch->desktop();
    EXPECT_NE(app, nullptr);
    return *app;
  }
  // The cast gives null when another kind of page is current, so the call also tells which page is
  // up. Compare with null before using the result, except where the route was already checked.
  template <class Page>
  Page* shown() {
    return qobject_cast<Page*>(desktop().currentPage());
  }

  QTemporaryDir support;
  std::shared_ptr<MemoryCacheKeyStore> keys = std::make_shared<MemoryCacheKeyStore>();
  // The services' secure storage when set, else `keys`.
  std::shared_ptr<CacheKeyStore> secureStorage;
  // Takes the service inherited from the base fixture, which is built before these members and
  // destroyed after them.
  std::shared_ptr<ApprovingBrowser> browser = std::make_shared<ApprovingBrowser>(service);
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::unique_ptr<NativeLaunch> launch;
  int errorLogStarts = 0;
  // Empty until the launch asks to exit, which keeps "has not quit" apart from quitting with code
  // 0.
  std::optional<int> exitCode;
  // What journal coordinators write; outlives the launch that stops them.
  QStringList journal;
  DesktopStartOptions desktopOptions;
};

// The desktop start runs over the same launch.
using DesktopStartTest = EntryTest;

// A signed-in coordinator that writes its start and stop into a journal.
class JournalCoordinator final : public SignedInCoordinator {
 public:
  // The journal is held by reference and belongs to the fixture, since stop may write to it while
  // the launch is being torn down.
  JournalCoordinator(QString name, QStringList& journal) : _name(std::move(name)), _journal(journal) {}
  QCoro::Task<> start() override {
    _journal << _name + QStringLiteral(" start");
    co_return;
  }
  void stop() override { _journal << _name + QStringLiteral(" stop"); }

 private:
  QString _name;
  QStringList& _journal;
};

// The order of the names is the order the tests expect for both starting and stopping. Each slot
// builds its coordinator when the desktop calls it; name is a pointer to a literal and stays valid
// until then.
QList<CoordinatorSlot> journalSlots(QStringList& journal) {
  QList<CoordinatorSlot> all;
  for (const char* name : {"tray", "sync", "notifications", "watch", "quick"}) {
    all.append(CoordinatorSlot{QString::fromLatin1(name), [&journal, name](DesktopServices&) {
                                 return std::make_shared<JournalCoordinator>(QString::fromLatin1(name),
                                                                             journal);
                               }});
  }
  return all;
}

TEST(DesktopTextScale, FollowsTheSystemOnlyWhenTheTextSizeScales) {
  // At normal size there is no scale of its own, even with a system size of 17.5.
  EXPECT_EQ(desktopTextScale(QuorvelTextSize::normal, 17.5), std::nullopt);
  // The system size is taken relative to 14 and multiplied by the factor of the text size: 17.5 /
  // 14 is 1.25, times 1.125 gives 1.40625. For small at 14 it is 1 times 0.875.
  EXPECT_DOUBLE_EQ(desktopTextScale(QuorvelTextSize::large, 17.5).value(), 17.5 / 14 * 1.125);
  EXPECT_DOUBLE_EQ(desktopTextScale(QuorvelTextSize::small, 14).value(), 0.875);
}

TEST_F(DesktopStartTest, StartedSignedInTheCoordinatorsRunBeforeTheStartEndsAndStopAtSignOut) {
  keepBeforeStart(true);
  scriptProjectList();
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  // Set before start, which hands the desktop options to the launch.
  desktopOptions.coordinators = journalSlots(journal);
  NativeLaunch& running = start();
  // Into a project and back and forward again through the routes.
  ASSERT_NO_FATAL_FAILURE(openTheProjectInWritingMode(running));
  EXPECT_EQ(journal,
            (QStringList{"tray start", "sync start", "notifications start", "watch start", "quick start"}));
  ASSERT_NE(desktop().locator().lookup<WindowCloseCoordinator>(), nullptr);
  EXPECT_TRUE(desktop().locator().lookup<WindowCloseCoordinator>()->active());
  EXPECT_EQ(desktop().navigator().current(),
            DesktopRoute(WorkspaceRoute{QStringLiteral("p1"), WorkspaceMode::writing, {}, {}}));
  WritingPage* writing = shown<WritingPage>();
  ASSERT_NE(writing, nullptr);
  // The services are found from a widget inside the desktop. The window stands above the desktop's
  // root, so the same lookup from there finds nothing.
  EXPECT_EQ(DesktopServices::of(writing), &desktop().locator());
  EXPECT_EQ(DesktopServices::of(window.get()), nullptr);
  test::saveScreen(window.get(), QStringLiteral("desktop_start_writing"));
  // Back and forward walk the same history, so the project's route must survive while the projects
  // page is shown. The test ends on the projects page, whose chrome holds the user menu.
  ASSERT_TRUE(desktop().navigator().back());
  EXPECT_NE(shown<ProjectsPage>(), nullptr);
  ASSERT_TRUE(desktop().navigator().forward());
  EXPECT_NE(shown<WritingPage>(), nullptr);
  ASSERT_TRUE(desktop().navigator().back());
  ASSERT_NE(shown<ProjectsPage>(), nullptr);

  // Emptied so that the five entries waited for below are the stops alone.
  journal.clear();
  signOutThroughTheMenu(shown<ProjectsPage>());
  ASSERT_TRUE(advanceUntil([&] { return holds<ConnectRoute>(desktop().navigator().current()); }));
  // The connect route alone does not say that each coordinator has stopped, so the journal is
  // waited for on its own.
  ASSERT_TRUE(test::waitUntil([&] { return journal.size() == 5; }));
  EXPECT_EQ(journal,
            (QStringList{"tray stop", "sync stop", "notifications stop", "watch stop", "quick stop"}));
  // The preferences belong to the computer: the project's last mode stays.
  EXPECT_EQ(desktop().preferences().lastModes.value(QStringLiteral("p1")), WorkspaceMode::writing);
}

// Quitting while a project's writing page is open ends the launch cleanly:
// the page and its live file go before the controllers they read.
TEST_F(DesktopStartTest, EndingWhileTheWritingPageIsOpenTearsDownCleanly) {
  keepBeforeStart(true);
  scriptProjectList();
  ASSERT_NO_FATAL_FAILURE(openTheProjectInWritingMode(start()));
  // Done by hand with the page still current, and the launch before the window, as in TearDown;
  // both are then null when TearDown resets them again.
  launch.reset();
  window.reset();
}

TEST_F(DesktopStartTest, StartedSignedOutTheCoordinatorsStartAtTheFirstSignIn) {
  keepBeforeStart(false);
  service.on(
      "POST", api("/auth/token-handoffs"),
      FixtureReply::json(201, R"({"id":"h1","secret":"s","approval_url":")" + service.origin() +
                                  R"(/connect","expires_at":"2026-01-05T09:10:00Z","user_code":"QX-7"})"));
  // The pending answer asks for another try after two seconds. Those pass on the fake clock, which
  // is why the sign-in below is waited for with advanceUntil.
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":2})"));
  desktopOptions.coordinators = journalSlots(journal);
  NativeLaunch& running = start();
  running.boot().minimumLaunch = Clock::Duration(0);
  runToEnd(running);
  // The boot has ended with nobody signed in, and no coordinator has been started.
  EXPECT_TRUE(journal.isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return !running.services()->appController().busy(); }));
  // The task is kept in a variable and not awaited, as the test goes on to move the clock it
  // depends on. Opening the approval page makes the browser script the completed exchange.
  auto connecting = shown<ConnectPage>()->connectComputer();
  ASSERT_TRUE(advanceUntil([&] { return holds<ProjectsRoute>(desktop().navigator().current()); }));
  ASSERT_TRUE(test::waitUntil([&] { return journal.size() == 5; }));
  EXPECT_EQ(journal,
            (QStringList{"tray start", "sync start", "notifications start", "watch start", "quick start"}));
}

TEST_F(DesktopStartTest, ClosingWithTheTrayPreferenceHidesTheWindowElseQuits) {
  keepBeforeStart(true);
  NativeLaunch& running = start();
  running.boot().minimumLaunch = Clock::Duration(0);
  runToEnd(running);
  // The tray icon up, as the tray controller of a sign-in shows it.
  test::await(desktop().locator().platform()->showTray({}, QStringLiteral("Quorvel")));
  ASSERT_TRUE(window->isVisible());
  // The preference has not been touched yet, so this also shows that keeping on in the tray is the
  // default.
  window->close();
  ASSERT_TRUE(test::waitUntil([&] { return !window->isVisible(); }));
  EXPECT_FALSE(exitCode.has_value()) << "kept running in the tray";

  test::await(desktop().preferences().update([](PreferencesController& p) { p.keepSyncingInTray = false; }));
  // The first close hid the window; it is shown again so that the second close starts from a
  // visible one.
  window->show();
  window->close();
  ASSERT_TRUE(test::waitUntil([&] { return exitCode.has_value(); }));
  EXPECT_EQ(exitCode, 0);
}

TEST_F(DesktopStartTest, QuittingStoresPendingEditsFirst) {
  NativeLaunch& running = start();
  running.boot().minimumLaunch = Clock::Duration(0);
  runToEnd(running);
  bool stores = false;
  int asked = 0;
  // The flusher answers with the current value of stores, captured by reference, so the same one
  // first refuses and later agrees. It also counts how often it was asked.
  [[maybe_unused]] const auto flusher =
      running.services()->appController().editFlushers().add([&]() -> QCoro::Task<bool> {
        ++asked;
        co_return stores;
      });
  // Nobody is signed in and no tray icon was shown here, and the close goes to quitting. The
  // flusher's false stops it: the window stays, no exit is asked for, and a toast says why.
  window->close();
  ASSERT_TRUE(test::waitUntil([&] { return asked == 1; }));
  EXPECT_FALSE(exitCode.has_value());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(desktop().shownToasts(), QStringList{WindowCloseCoordinator::unsavedEditsMessage});

  stores = true;
  // The edits now count as stored. A new close asks the flusher again, making two calls, and then
  // exits with code 0.
  window->close();
  ASSERT_TRUE(test::waitUntil([&] { return exitCode.has_value(); }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(exitCode, 0);
}

TEST_F(DesktopStartTest, ThemesAreRebuiltOnlyWhenTheAppearanceChanges) {
  NativeLaunch& running = start();
  running.boot().minimumLaunch = Clock::Duration(0);
  runToEnd(running);
  PreferencesController& preferences = desktop().preferences();
  // The start has built themes already, so the checks below count from here and not from zero.
  const int builds = desktop().themeBuilds();
  // The same accent in other letters, a pane width and a last mode: no build.
  test::await(preferences.update([](PreferencesController& p) { p.accent = QStringLiteral("#0079bc"); }));
  test::await(preferences.setPaneWidth(QStringLiteral("library.list"), 320));
  EXPECT_EQ(desktop().themeBuilds(), builds);
  EXPECT_EQ(desktop().findChild<ThemeCrossfade*>(), nullptr) << "nothing changed on screen";

  // Other suites leave motion reduced; the fade needs it on.
  const bool reduced = FrameClock::instance().reducedMotion();
  FrameClock::instance().setReducedMotion(false);
  test::await(preferences.update([](PreferencesController& p) { p.themeMode = ThemeMode::dark; }));
  const QuorvelThemePtr dark = desktop().theme();
  EXPECT_NE(desktop().findChild<ThemeCrossfade*>(), nullptr) << "the switch fades from the old look";
  FrameClock::instance().setReducedMotion(reduced);
  {
    // A popover hangs from the window, outside the root view.
    QWidget popover(window.get(), Qt::Popup);
    EXPECT_EQ(QuorvelTokens::of(&popover).brightness, Brightness::dark);
  }
  test::await(preferences.update([](PreferencesController& p) { p.themeMode = ThemeMode::light; }));
  EXPECT_NE(desktop().theme(), dark);
  test::await(preferences.update([](PreferencesController& p) { p.themeMode = ThemeMode::dark; }));
  // Pointers are compared: going dark, light and dark again gives back the very same theme object,
  // and the build count has not moved.
  EXPECT_EQ(desktop().theme(), dark) << "the mode switches between the built themes";
  EXPECT_EQ(desktop().themeBuilds(), builds);

  test::await(preferences.update([](PreferencesController& p) { p.density = QuorvelDensity::compact; }));
  // Density and text size each call for new themes, one build for each change, which makes builds
  // + 2 after both.
  EXPECT_EQ(desktop().themeBuilds(), builds + 1);
  test::await(preferences.update([](PreferencesController& p) { p.textSize = QuorvelTextSize::large; }));
  EXPECT_EQ(desktop().themeBuilds(), builds + 2);
  EXPECT_DOUBLE_EQ(desktop().theme()->textScale, 1.125);
  test::saveScreen(window.get(), QStringLiteral("desktop_start_dark_large"));
}

TEST_F(DesktopStartTest, AFreshStartShowsTheLaunchPageThenTheConnectRoute) {
  NativeLaunch& running = start();
  // The task is held instead of run to its end, so the stages in between can be looked at. The
  // shortest launch time is left at its default here, since the test needs it.
  auto task = running.run();
  // The boot root view is up at once, before the services exist.
  ASSERT_NE(running.launchApp(), nullptr);
  EXPECT_NE(running.launchApp()->page(), nullptr);

  // The second phase keeps the launch route for its shortest time.
  ASSERT_TRUE(test::waitUntil([&] { return running.desktop() != nullptr && running.boot().appController; }));
  EXPECT_TRUE(holds<LaunchRoute>(desktop().navigator().current()));
  EXPECT_NE(shown<LaunchPage>(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return running.boot().message != BootController::openingMessage(); }));
  EXPECT_EQ(running.boot().message,
            QStringLiteral("Reading this computer’s key from the ") + NativeLaunch::keyStoreName);
  test::saveScreen(window.get(), QStringLiteral("desktop_start_launch"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Quorvel");
  EXPECT_EQ(errorLogStarts, 1);

  ASSERT_TRUE(advanceUntil([&] { return task.isReady(); }));
  EXPECT_TRUE(running.boot().finished);
  // The history holds the connect route alone, so going back cannot lead to the launch page again.
  EXPECT_EQ(desktop().navigator().history(), QList<DesktopRoute>{ConnectRoute{}});
  EXPECT_NE(shown<ConnectPage>(), nullptr);
  test::saveScreen(window.get(), QStringLiteral("desktop_start_connect"));
  // The launch view went with the hand-over.
  EXPECT_TRUE(test::waitUntil([&] { return running.launchApp() == nullptr; }));
}

// Hidden only while someone is signed in: a failed first phase shows why, and
// a start that finds nobody signed in shows the connect page, since a tray
// with nobody signed in would do nothing.
TEST_F(EntryTest, ABackgroundStartStaysHiddenOnlyWhenItBootsSignedIn) {
  struct Case {
    const char* name;
    bool fails;
    bool signedIn;
    bool visible;
  };
  for (const Case& each : {Case{"signed_in", false, true, false}, Case{"signed_out", false, false, true},
                           Case{"fails", true, false, true}}) {
    SCOPED_TRACE(each.name);
    // The old launch goes first, because it holds the window and the store in the directory that
    // are replaced below.
    launch.reset();
    support.remove();
    // The directory is made again under its old path, which storeOptions still gives out. Nothing
    // kept for one case reaches the next.
    ASSERT_TRUE(QDir().mkpath(support.path()));
    keys = std::make_shared<MemoryCacheKeyStore>();
    if (each.signedIn) keepBeforeStart(true);
    window = std::make_unique<QWidget>();
    window->setLayout(new QVBoxLayout);
    window->layout()->setContentsMargins(0, 0, 0, 0);
    NativeLaunch& running = start({QStringLiteral("--background")}, each.fails);
    runToEnd(running);
    // True in all three cases, even where the window is visible: it tells that the start was asked
    // to be hidden, not what is on screen.
    EXPECT_TRUE(running.hidden());
    EXPECT_EQ(window->isVisible(), each.visible);
    EXPECT_EQ(window->minimumSize(), QSize(1120, 720));
    if (each.fails) {
      EXPECT_EQ(running.boot().errorTitle, QString("Quorvel release configuration is invalid"));
      // With the configuration refused there is no desktop, so the launch is asked directly rather
      // than through the desktop helper.
      EXPECT_EQ(running.desktop(), nullptr);
      EXPECT_NE(running.launchApp(), nullptr);
      test::saveScreen(window.get(), QStringLiteral("entry_first_phase_failed"));
    } else if (each.signedIn) {
      EXPECT_TRUE(holds<ProjectsRoute>(desktop().navigator().current()));
    } else {
      EXPECT_TRUE(holds<ConnectRoute>(desktop().navigator().current()));
    }
  }
}

TEST_F(EntryTest, ClosingTheWindowDuringTheFirstPhaseEndsTheProcessWithCodeZero) {
  // The refused release configuration leaves the launch in its failed first phase, with the launch
  // view still up.
  NativeLaunch& running = start({}, true);
  runToEnd(running);
  ASSERT_TRUE(running.boot().errorTitle.has_value());
  ASSERT_NE(running.launchApp(), nullptr);
  EXPECT_FALSE(exitCode.has_value());
  window->close();
  // Checked right after the close without a wait, so the exit must be asked for within the close
  // itself.
  EXPECT_EQ(exitCode, 0);
}

TEST_F(EntryTest, AFailedFirstPhaseBootsOnTryAgain) {
  // The key store is locked at the first open and unlocked for the second.
  NativeLaunch& running = start();
  running.boot().minimumLaunch = Clock::Duration(0);
  // Locking after start is early enough, since the store is opened when the launch runs.
  keys->setLocked(true);
  runToEnd(running);
  EXPECT_EQ(running.boot().errorTitle, QString("Your offline library couldn’t open"));
  EXPECT_EQ(running.services(), nullptr);

  keys->setLocked(false);
  // Unlike in the first fixture, this retry runs the real start: it builds the services and
  // carries on to the connect route.
  auto retry = running.boot().retry();
  ASSERT_TRUE(advanceUntil([&] { return retry.isReady(); }));
  EXPECT_FALSE(running.boot().errorTitle.has_value());
  ASSERT_NE(running.services(), nullptr);
  EXPECT_TRUE(holds<ConnectRoute>(desktop().navigator().current()));
}

TEST_F(EntryTest, AFailedSecondPhaseShowsTheRecoveryAndTryAgainLandsOnConnect) {
  auto flaky = std::make_shared<FirstTokenReadFails>(keys);
  // Set before start. The store opens with keys as usual, so the first phase succeeds and the
  // failure comes when the sign-in is read.
  secureStorage = flaky;
  // Started hidden: the failure brings the window up, as a failed first phase does.
  NativeLaunch& running = start({QStringLiteral("--background")});
  running.boot().minimumLaunch = Clock::Duration(0);
  auto task = running.run();
  ASSERT_TRUE(advanceUntil([&] { return running.boot().errorTitle.has_value(); }));
  EXPECT_EQ(running.boot().errorTitle, QString("Quorvel couldn’t start"));
  EXPECT_EQ(running.boot().message,
            "Try again, or restart Quorvel. If it still fails, contact support. Your saved research stays "
            "protected.");
  // Kept to show after the retry that the services are the same instance and were not built a
  // second time.
  AppServices* built = running.services();
  ASSERT_NE(built, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(test::finished(task)) << "no hand-over while the second phase has failed";
  EXPECT_TRUE(holds<LaunchRoute>(desktop().navigator().current()));
  LaunchPage* page = shown<LaunchPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->recovery()->isVisible());
  EXPECT_EQ(page->recovery()->title(), "Quorvel couldn’t start");
  test::saveScreen(window.get(), QStringLiteral("entry_second_phase_failed"));

  test::click(page->recovery()->retryButton());
  ASSERT_TRUE(advanceUntil([&] { return task.isReady(); }));
  // The original task is the one that ends, so the retry completes the launch already waiting and
  // does not begin another.
  test::await(std::move(task));
  EXPECT_EQ(flaky->tokenReads, 2);
  EXPECT_EQ(running.services(), built) << "only the second phase ran again";
  EXPECT_TRUE(running.boot().finished);
  EXPECT_FALSE(running.boot().errorTitle.has_value());
  EXPECT_EQ(desktop().navigator().history(), QList<DesktopRoute>{ConnectRoute{}});
  EXPECT_NE(shown<ConnectPage>(), nullptr);
}

TEST_F(EntryTest, TheErrorLogSurvivesARestartAndDropsMalformedLines) {
  QTemporaryDir folder;
  {
    // The inner scope ends the first log before its file is changed by hand.
    LocalErrorLog log(clock);
    test::await(log.initialize(folder.path()));
    std::function<QCoro::Task<>()> failing = []() -> QCoro::Task<> {
      throw std::runtime_error("escaped");
      // Never reached, but a co_return is what makes the lambda a coroutine. Without it the throw
      // would come from the call itself and not from the task.
      co_return;
    };
    test::await(runNativeGuarded(std::move(failing), log));
    test::await(log.flush());
    ASSERT_EQ(log.lines().size(), 1);
  }
  const QString path = QDir(folder.path()).filePath("diagnostics/native-errors.jsonl");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Two kinds of bad line: one that is not JSON at all, and one that is valid JSON but no
    // complete record. Neither is among the lines after the restart.
    file.write("not a record\n{\"time\":1}\n");
  }
  LocalErrorLog restarted(clock);
  test::await(restarted.initialize(folder.path()));
  ASSERT_EQ(restarted.lines().size(), 1);
  const Json record = Json::parse(restarted.lines().first().toStdString());
  EXPECT_EQ(record.at("origin"), "zone");
  // After this flush the bad text must be gone from the file too, not merely skipped when reading.
  test::await(restarted.flush());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("not a record"));
}

TEST_F(DesktopStartTest, ConnectingStoresTheTokenLoadsTheLibraryAndLandsOnProjects) {
  keepBeforeStart(false);
  scriptProjectList();
  service.on(
      "POST", api("/auth/token-handoffs"),
      FixtureReply::json(201, R"({"id":"h1","secret":"s","approval_url":")" + service.origin() +
                                  R"(/connect","expires_at":"2026-01-05T09:10:00Z","user_code":"QX-7"})"));
  service.on("POST", api("/auth/token-handoffs/h1/exchange"),
             FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":2})"));
  NativeLaunch& running = start();
  running.boot().minimumLaunch = Clock::Duration(0);
  runToEnd(running);
  ConnectPage* page = shown<ConnectPage>();
  ASSERT_NE(page, nullptr);
  // What the boot started behind the page (the held-changes check) ends first.
  ASSERT_TRUE(test::waitUntil([&] { return !running.services()->appController().busy(); }));

  auto connecting = page->connectComputer();
  ASSERT_TRUE(advanceUntil([&] { return holds<ProjectsRoute>(desktop().navigator().current()); }));
  EXPECT_EQ(browser->opened.size(), 1);
  // The token comes from the reply the browser scripted, so this ties the stored sign-in to the
  // approved hand-off.
  EXPECT_EQ(keys->value(AuthService::tokenKey), QString("new"));
  AppController& app = running.services()->appController();
  EXPECT_TRUE(app.signedIn());
  ProjectsPage* projects = shown<ProjectsPage>();
  ASSERT_NE(projects, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return projects->shownNames() == QStringList{"Alpha"}; }));
  test::saveScreen(window.get(), QStringLiteral("desktop_start_projects"));
  // A silent sync went out under the new token.
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/projects/page")).empty(); })) << [&] {
    // Built when the wait has failed: the list of requests that did arrive then becomes part of
    // the failure text.
    std::string sent;
    for (const auto& request : service.requests()) sent += request.method + " " + request.path + "\n";
    return sent;
  }();
  // The first such request is examined, so no sync may have gone out earlier without the new
  // token.
  EXPECT_EQ(service.requestsTo(api("/projects/page")).front().header("authorization"), "Bearer new");
  EXPECT_FALSE(app.message().has_value()) << "a silent sync shows nothing";
}

TEST_F(DesktopStartTest, ARejectedTokenSignsOutOnceKeepsUnsentWritesAndReturnsToConnect) {
  keepBeforeStart(true);
  NativeLaunch& running = start();
  running.boot().minimumLaunch = Clock::Duration(0);
  runToEnd(running);
  ASSERT_TRUE(holds<ProjectsRoute>(desktop().navigator().current()));
  AppController& app = running.services()->appController();
  // The sync of the start is let finish, so the refusals below come from the two requests made
  // here.
  ASSERT_TRUE(test::waitUntil([&] { return !app.syncing(); }));

  // A change still waiting to be sent. Signing out must leave it in the outbox, where it is
  // counted at the end.
  QueuedWrite write;
  write.id = QStringLiteral("desktop-write-1");
  write.kind = QueuedWrite::kApi;
  write.payload = QueuedWrite::apiPayload("POST", "/papers/1/tags", Json{{"name", "t"}}, std::nullopt, "Tag");
  test::await(running.services()->store().enqueue(write));

  service.on("GET", api("/a"), FixtureReply::json(401, R"({"error":{"code":"invalid_token"}})"));
  service.on("GET", api("/b"), FixtureReply::json(401, R"({"error":{"code":"invalid_token"}})"));
  // Counts the navigator's changes from here on. Two refused requests must move it once, to the
  // connect route.
  int resets = 0;
  QObject::connect(&desktop().navigator(), &ChangeNotifier::changed, &desktop().navigator(),
                   [&] { ++resets; });
  auto first = running.services()->client().getJson("/a");
  // Sent before the first is awaited, so both go out under the same token and both are refused.
  auto second = running.services()->client().getJson("/b");
  EXPECT_ANY_THROW(test::await(std::move(first)));
  EXPECT_ANY_THROW(test::await(std::move(second)));
  // The sign-out that follows a refusal runs apart from the failed requests, so it is awaited
  // before the state is checked.
  test::await(app.settleAuthentication());

  EXPECT_FALSE(app.signedIn());
  EXPECT_EQ(desktop().navigator().history(), QList<DesktopRoute>{ConnectRoute{}});
  EXPECT_EQ(resets, 1);
  EXPECT_NE(shown<ConnectPage>(), nullptr);
  EXPECT_EQ(test::await(running.services()->store().outbox()).size(), 1);
  EXPECT_FALSE(keys->value(AuthService::tokenKey).has_value());
  EXPECT_TRUE(service.requestsTo(api("/me/tokens/current")).empty()) << "a refused token is not revoked";
}

TEST_F(DesktopStartTest, SigningOutFromTheProjectsPageReturnsToConnect) {
  keepBeforeStart(true);
  scriptProjectList();
  // Signing out by hand revokes the token on the service, unlike after a refusal; the one request
  // is counted below.
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  NativeLaunch& running = start();
  running.boot().minimumLaunch = Clock::Duration(0);
  runToEnd(running);
  AppController& app = running.services()->appController();
  ASSERT_TRUE(test::waitUntil([&] { return !app.syncing(); }));
  ProjectsPage* projects = shown<ProjectsPage>();
  ASSERT_NE(projects, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return projects->shownNames() == QStringList{"Alpha"}; }));

  signOutThroughTheMenu(projects);
  ASSERT_TRUE(advanceUntil([&] { return holds<ConnectRoute>(desktop().navigator().current()); }));
  EXPECT_FALSE(app.signedIn());
  EXPECT_EQ(service.requestsTo(api("/me/tokens/current")).size(), 1u);
  EXPECT_EQ(desktop().navigator().history(), QList<DesktopRoute>{ConnectRoute{}});
}

TEST_F(DesktopStartTest, ARestartSignedInAndOfflineSaysHowManyProjectsAreKept) {
  // Three scopes in two projects: two folders of p1 and one paper of p2. The message counts
  // projects, so it says 2 and not 3.
  keepBeforeStart(
      true, {OfflineScope::folder("p1", 3), OfflineScope::folder("p1", 4), OfflineScope::paper("p2", 9)});
  service.on("GET", "/health", FixtureReply::json(503, "{}"));
  NativeLaunch& running = start();
  auto task = running.run();
  // The clock is not moved while waiting, so the shortest launch time keeps the message on screen
  // for the checks.
  ASSERT_TRUE(test::waitUntil([&] { return running.boot().offline; }));
  EXPECT_EQ(running.boot().message, "No connection. Opening the 2 projects kept on this computer.");
  EXPECT_NE(shown<LaunchPage>(), nullptr) << "the launch page stays while the boot holds";
  ASSERT_TRUE(advanceUntil([&] { return task.isReady(); }));
  EXPECT_TRUE(holds<ProjectsRoute>(desktop().navigator().current()));
  // p2 has a kept scope but no project record in the store, so Alpha is the one name shown.
  ASSERT_TRUE(test::waitUntil([&] { return shown<ProjectsPage>()->shownNames() == QStringList{"Alpha"}; }));
}

TEST_F(DesktopStartTest, ShowsTheControllersNoticeAsAToastOnce) {
  NativeLaunch& running = start();
  running.boot().minimumLaunch = Clock::Duration(0);
  runToEnd(running);
  AppController& app = running.services()->appController();
  // The toast is up and the notice is empty right after set returns, without a wait. Emptying the
  // notice is what keeps it from being shown twice.
  app.notice().set(QStringLiteral("Held changes were sent."));
  EXPECT_EQ(desktop().shownToasts(), QStringList{"Held changes were sent."});
  EXPECT_FALSE(app.notice().value().has_value());
  EXPECT_EQ(desktop().toasts().defaultDuration(), std::chrono::milliseconds(4200));
  // Moves the clock by exactly the default duration, at which the toast has to leave.
  clock.advance(std::chrono::milliseconds(4200));
  EXPECT_TRUE(test::waitUntil([&] { return desktop().shownToasts().isEmpty(); }));
}

}  // namespace
}  // namespace quorvel
