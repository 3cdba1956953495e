// The desktop account controller over a real application controller against
// the scripted service: the appearance kept in step with the account, this
// computer's login start, and the account controller's own loads.

#include "desktop/state/desktop_account_controller.h"

#include <gtest/gtest.h>

#include "desktop/shell/shell_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Starts each test signed in, with a service that accepts appearance patches and returns an empty
// preferences record. A test calls service.on again for the same method and path to replace a
// reply, also halfway through.
class DesktopAccountControllerTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    signIn();
    service.on("PATCH", api("/me/preferences"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, "{}"));
  }
  // Keeps the order in which the requests arrived and leaves out the GETs to the same path, so
  // back() is the newest patch and an empty result means that nothing was sent.
  std::vector<Json> preferencePatches() const {
    std::vector<Json> bodies;
    for (const auto& request : service.requestsTo(api("/me/preferences")))
      if (request.method == "PATCH") bodies.push_back(Json::parse(request.body));
    return bodies;
  }
  DesktopAccountController& account() { return locator->account(); }
};

// Walks through the missed flag: a refused theme, a confirmed accent that must not clear the mark,
// a refused density, and finally a load that sends everything and clears it.
TEST_F(DesktopAccountControllerTest, AChangeTheServiceMissedIsSentWholeAtTheNextLoad) {
  service.on("PATCH", api("/me/preferences"), FixtureReply::json(503, R"({"error":{"message":"down"}})"));
  test::await(account().setTheme(ThemeMode::dark));
  EXPECT_EQ(preferences->themeMode, ThemeMode::dark) << "the theme changes at once";
  EXPECT_TRUE(preferences->appearanceUnsynced);
  ASSERT_EQ(preferencePatches().size(), 1u);
  EXPECT_EQ(preferencePatches()[0], Json::parse(R"({"theme": "dark"})"));

  service.on("PATCH", api("/me/preferences"), FixtureReply::json(200, "{}"));
  // Given in lower case to check that both the stored value and the patch use upper case.
  test::await(account().setAccent(QStringLiteral("#2c5fa8")));
  EXPECT_EQ(preferences->accent, QString("#2C5FA8"));
  EXPECT_EQ(preferencePatches().back(), Json::parse(R"({"accent_color": "#2C5FA8"})"));
  EXPECT_TRUE(preferences->appearanceUnsynced)
      << "the accent was confirmed, but the dark theme never reached the service";

  service.on("PATCH", api("/me/preferences"), FixtureReply::json(503, "{}"));
  // A second miss, now of another key, so the load below has two unsent values to deliver: the
  // dark theme and the compact density.
  test::await(account().setDensity(QuorvelDensity::compact));
  ASSERT_TRUE(preferences->appearanceUnsynced);
  service.on("PATCH", api("/me/preferences"), FixtureReply::json(200, "{}"));
  test::await(account().loadSettings());
  // Theme, accent and density were set above. The text size and the reading font were not touched,
  // so "default" and "sans" show that the full patch includes unchanged values too.
  EXPECT_EQ(preferencePatches().back(), Json::parse(R"({"theme": "dark", "density": "compact",
    "font_size": "default", "reading_font": "sans", "accent_color": "#2C5FA8"})"));
  EXPECT_FALSE(preferences->appearanceUnsynced);
  // A GET after the patch would be the last request in the list, so a PATCH in that place shows
  // that the load did not go on to adopt the service's record.
  EXPECT_TRUE(service.requestsTo(api("/me/preferences")).back().method == "PATCH")
      << "this computer wins: the service's values are not read";
}

// A catalogue answer that is broken (a price that is not a number) is
// refused whole: no catalogue rather than prices of 0 or missing actions.
TEST_F(DesktopAccountControllerTest, ABrokenCatalogueIsRefusedWhole) {
  // One entry is broken and the other is valid, so a parser that only skipped the bad entry would
  // still produce a catalogue and fail the test.
  service.on("GET", api("/billing/credit-catalogue"),
             FixtureReply::json(200, R"({"actions": {"paper.summarize": {"credits": "free"},
                                                      "paper.extract_text": {"credits": 10}}})"));
  test::await(account().load());
  // Shows that the catalogue was really asked for; otherwise its absence below would prove
  // nothing.
  ASSERT_EQ(service.requestsTo(api("/billing/credit-catalogue")).size(), 1u);
  EXPECT_FALSE(account().catalogue());
}

// The cases run in order on one controller, and each starts from what the one before it left. The
// third expects "#2C5FA8" because the second adopted it and the third's own accent is unusable.
TEST_F(DesktopAccountControllerTest, InStepTheLoadAdoptsTheServicesAppearance) {
  test::await(preferences->update([](PreferencesController& p) {
    p.themeMode = ThemeMode::light;
    p.density = QuorvelDensity::spacious;
    p.accent = QStringLiteral("#2F6B4F");
  }));
  const struct {
    const char* record;
    ThemeMode theme;
    QuorvelDensity density;
    QString accent;
  } cases[] = {
      // The same values, the accent spelt in lower case: nothing changes.
      {R"({"theme": "light", "density": "spacious", "font_size": "default", "reading_font": "sans",
           "accent_color": "#2f6b4f"})",
       ThemeMode::light, QuorvelDensity::spacious, "#2F6B4F"},
      // Without a density the default; a theme spelt otherwise keeps the local one.
      {R"({"theme": "Dark", "accent_color": "#2C5FA8"})", ThemeMode::light, QuorvelDensity::comfortable,
       "#2C5FA8"},
      {R"({"theme": "dark", "density": "compact", "accent_color": "not a colour"})", ThemeMode::dark,
       QuorvelDensity::compact, "#2C5FA8"},
  };
  for (const auto& each : cases) {
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, each.record));
    // Taken before the load, because the cases share one preferences object and its count carries
    // over from the setup and earlier cases.
    const int writes = preferences->writesStarted();
    test::await(account().loadSettings());
    EXPECT_EQ(preferences->themeMode, each.theme) << each.record;
    EXPECT_EQ(preferences->density, each.density) << each.record;
    EXPECT_EQ(preferences->accent, each.accent) << each.record;
    EXPECT_FALSE(preferences->appearanceUnsynced) << each.record;
    // Only the first record equals the stored values. It differs just in the case of the accent,
    // so a case-sensitive comparison would show up here as an extra write.
    if (&each == &cases[0]) {
      EXPECT_EQ(preferences->writesStarted(), writes) << "nothing to store";
    }
  }
  // Adopting values must not send them back: after three loads the service has still received no
  // patch.
  EXPECT_TRUE(preferencePatches().empty());
}

// Covers both directions. On a load the platform's false replaces the stored true; on a change the
// platform has to accept before the preference moves.
TEST_F(DesktopAccountControllerTest, TheOperatingSystemsLoginStartWinsAndARefusalStoresNothing) {
  test::await(preferences->update([](PreferencesController& p) { p.launchAtLogin = true; }));
  platform.loginStart = false;
  test::await(account().loadSettings());
  EXPECT_FALSE(preferences->launchAtLogin) << "switched off outside the program";

  platform.loginStartRefused = true;
  // The refusal reaches the caller as an exception, and the preference stays at the false the load
  // stored. Once the refusal is lifted, the same call succeeds and stores true.
  EXPECT_ANY_THROW(test::await(account().setLaunchAtLogin(true)));
  EXPECT_FALSE(preferences->launchAtLogin);
  platform.loginStartRefused = false;
  test::await(account().setLaunchAtLogin(true));
  EXPECT_TRUE(preferences->launchAtLogin);
}

// Pausing and resuming must bring back the same folder and project without choosing them again,
// while clearing must remove both along with the switch.
TEST_F(DesktopAccountControllerTest, TheWatchedFolderCanBePausedAndForgotten) {
  test::await(account().changeWatchFolder(QStringLiteral("/papers/in"), QStringLiteral("p1")));
  EXPECT_TRUE(preferences->watchFolder);
  test::await(account().setWatchFolderEnabled(false));
  test::await(account().setWatchFolderEnabled(true));
  EXPECT_EQ(preferences->watchPath, QString("/papers/in"));
  EXPECT_EQ(preferences->watchProject, QString("p1"));
  test::await(account().clearWatchFolder());
  EXPECT_FALSE(preferences->watchFolder);
  EXPECT_FALSE(preferences->watchPath);
  EXPECT_FALSE(preferences->watchProject);
}

TEST_F(DesktopAccountControllerTest, ASharedSwitchChangesHereOnlyAfterTheServiceTookIt) {
  service.on("PATCH", api("/me/notification-preferences"),
             FixtureReply::json(503, R"({"error":{"message":"x"}})"));
  // The 503 comes out as an exception and the local switch keeps its true. This differs from the
  // appearance setters, which store first and do not report a service failure.
  EXPECT_ANY_THROW(test::await(account().setMentionsAndReplies(false)));
  EXPECT_TRUE(preferences->notifyMentions);
  service.on("PATCH", api("/me/notification-preferences"),
             FixtureReply::json(200, R"({"collaboration": {"mentions": false}})"));
  test::await(account().setMentionsAndReplies(false));
  EXPECT_FALSE(preferences->notifyMentions);
  // The account's own copy is checked as well as the local one: "mentions": false under
  // "collaboration" in the answer ends up in collaborationMentions.
  ASSERT_TRUE(account().notificationPreferences());
  EXPECT_FALSE(account().notificationPreferences()->collaborationMentions);
}

// Gives three endpoints different outcomes in one load: storage is refused for its scope, the
// summary succeeds and the ledger breaks. Each result must land in its own field without
// disturbing the others.
TEST_F(DesktopAccountControllerTest, AScopeRefusalIsKeptAsTheReconnectMessageInsteadOfTheLoadsError) {
  service.on("GET", api("/billing/storage"),
             FixtureReply::json(403, R"({"error": {"code": "insufficient_scope", "message": "Reconnect"}})"));
  service.on("GET", api("/billing/credits/summary"), FixtureReply::json(200, R"({"balance": 12})"));
  service.on("GET", api("/billing/credits/ledger"),
             FixtureReply::json(500, R"({"error":{"message":"ledger down"}})"));
  int notified = 0;
  QObject::connect(&account(), &ChangeNotifier::changed, [&] { ++notified; });
  test::await(account().load());
  EXPECT_FALSE(account().loading());
  EXPECT_TRUE(account().scopeError());
  // The 403 with insufficient_scope is expected in scopeError alone; if storageError held it too,
  // the same refusal would be shown twice.
  EXPECT_FALSE(account().storageError()) << account().storageError().value_or(QString()).toStdString();
  ASSERT_TRUE(account().credits());
  EXPECT_EQ(account().credits()->balance, 12) << "the summary stays when the ledger fails";
  // The 500 of the ledger sets the credits error although the balance of 12 from the summary is
  // kept, so both can be present at once.
  EXPECT_TRUE(account().creditsError());
  EXPECT_FALSE(account().creditsLoading());

  // Disposed at sign-out: a later load changes fields but tells nobody.
  DesktopAccountController* ended = &account();
  // The pointer was taken before this call because account() afterwards returns a different
  // controller. The counter is connected only to the old one.
  locator->stopAccount();
  EXPECT_TRUE(ended->disposed());
  const int before = notified;
  EXPECT_NE(&account(), ended) << "the next request makes a new controller";
  // Neither ending the old controller nor creating its successor may raise the old one's count.
  EXPECT_EQ(notified, before);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Two quick appearance changes: the first is confirmed while the second is
// still on its way and then refused. Only the newest confirmation may bring
// the appearance back in step, or the refused change is lost at the next load.
TEST_F(DesktopAccountControllerTest, AnEarlierConfirmationDoesNotCoverALaterChange) {
  // Replies according to the body: a patch naming density is refused after 150 milliseconds, and
  // other patches are confirmed without that delay. This fixes the order in which the two answers
  // arrive.
  service.onRequest("PATCH", api("/me/preferences"), [](const test::RecordedRequest& request) {
    if (request.body.find("density") == std::string::npos) return FixtureReply::json(200, "{}");
    FixtureReply refused = FixtureReply::json(500, R"({"error":{"message":"broken"}})");
    refused.delay = std::chrono::milliseconds(150);
    return refused;
  });
  // Both tasks are started before either is awaited, as a QCoro task begins running when it is
  // called. Awaiting the first before starting the second would leave just one patch in flight and
  // miss the case.
  auto first = account().setTheme(ThemeMode::dark);
  auto second = account().setDensity(QuorvelDensity::compact);
  test::await(std::move(first));
  // The theme's answer lowers the count from 2 to 1, which is not enough to clear the mark.
  EXPECT_TRUE(preferences->appearanceUnsynced) << "the density is still on its way";
  test::await(std::move(second));
  // The count is now 0, but the refusal has set the missed flag, so the mark stays for the load
  // below.
  EXPECT_TRUE(preferences->appearanceUnsynced) << "the density never reached the service";

  // The next load sends the whole appearance, density included, and only
  // then is the appearance in step again.
  service.on("PATCH", api("/me/preferences"), FixtureReply::json(200, "{}"));
  // This full send also resets the missed flag. Without that, the two changes below could not
  // clear the mark even though both are confirmed.
  test::await(account().loadSettings());
  EXPECT_EQ(preferencePatches().back()["density"], "compact");
  EXPECT_FALSE(preferences->appearanceUnsynced);

  // With the appearance in step, two changes that both succeed end in step.
  auto third = account().setTheme(ThemeMode::light);
  auto fourth = account().setTextSize(QuorvelTextSize::large);
  test::await(std::move(third));
  test::await(std::move(fourth));
  // The first answer leaves one patch on its way and keeps the mark; the second brings the count
  // to 0 with nothing missed, so it clears the mark.
  EXPECT_FALSE(preferences->appearanceUnsynced);
}

}  // namespace
}  // namespace quorvel
