/*
 * Exercises the strips and the lifecycle object against fakes that hold plain fields and log the
 * calls they receive. A test sets fields on the fake source, builds the widget or calls changed(),
 * and then reads the strips, their buttons and the logs. Field changes alone do nothing, because
 * the widget reads the source only while rebuilding. Work that is queued for the event loop shows
 * its effect after processEvents, and time moves only when a test advances the fixture's clock.
 */
#include "widgets/platform_banners.h"

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "models/change_notifier.h"
#include "widgets/standard_controls.h"

namespace quorvel {
namespace {

// Source and notifier in one object: notifiers() returns the fake itself, so one changed() call
// drives a rebuild of the widget.
class FakeSource final : public ChangeNotifier, public PlatformBannersSource {
 public:
  // These are separate from the fields of the same meaning inside state. isSignedIn decides
  // whether a reconnect reports a message and isOnline goes straight to the plan, while
  // state.signedIn and state.online arrive there as part of the gates.
  bool isSignedIn = true, isOnline = true, isBusy = false;
  std::optional<QString> notice;
  std::optional<QString> keyLoss;
  PlatformGateState state;
  QList<JsonPtr> items;
  bool needReconnect = false;
  bool failDismiss = false;
  QStringList calls;
  QSet<QString> shown;

  // Hides the base's signal of the same name within this class, so tests can call source.changed()
  // after editing fields.
  void changed() { notifyListeners(); }
  bool signedIn() const override { return isSignedIn; }
  bool online() const override { return isOnline; }
  bool busy() const override { return isBusy; }
  // Always empty, which makes a reconnect that leaves the device signed in fall back to the
  // widget's fixed text.
  std::optional<QString> message() const override { return std::nullopt; }
  std::optional<QString> keyLossNotice() const override { return keyLoss; }
  void dismissKeyLossNotice() override { calls << QStringLiteral("dismissKeyLoss"); }
  QCoro::Task<> reconnect() override {
    calls << QStringLiteral("reconnect");
    co_return;
  }
  void setNotice(const QString& text) override { notice = text; }
  PlatformGateState gates() const override { return state; }
  void resendVerification() override { calls << QStringLiteral("resend"); }
  QList<JsonPtr> announcements() const override { return items; }
  bool announcementsNeedReconnect() const override { return needReconnect; }
  QCoro::Task<> dismissAnnouncement(QString id) override {
    calls << QStringLiteral("dismiss ") + id;
    // Thrown inside a coroutine, the exception reaches whoever awaits the task and not the place
    // of the call. The call is logged first, so a failed attempt is still recorded.
    if (failDismiss) throw std::runtime_error("offline");
    co_return;
  }
  // Replaces the earlier set, so a test sees the ids of the latest call and not a running total.
  void markAnnouncementsShown(const QSet<QString>& ids) override { shown = ids; }
  QList<ChangeNotifier*> notifiers() override { return {this}; }
};

class FakeHost final : public PlatformBannersHost {
 public:
  bool browserOpens = true;
  QStringList calls;
  bool openWebPage(const QString& path, const QString& failure) override {
    calls << path;
    // A browser that fails to open adds a second entry with the failure text, which lets a test
    // check the path and the wording together.
    if (!browserOpens) calls << QStringLiteral("error: ") + failure;
    return browserOpens;
  }
  void openSupportMail() override { calls << QStringLiteral("mail"); }
  void showMessage(const QString& message, bool error) override {
    calls << (error ? QStringLiteral("error: ") : QString()) + message;
  }
};

class PlatformBannersTest : public test::KitTest {
 protected:
  FakeSource source;
  FakeHost host;
  // Takes the fixture's clock in place of the default system one, so the maintenance timer obeys
  // advance(). The widget keeps bare pointers to source and host; as a local of the test it is
  // destroyed before these fixture members.
  std::unique_ptr<PlatformBanners> banners() {
    return std::make_unique<PlatformBanners>(&source, &host, clock);
  }
  static QStringList texts(const PlatformBanners& b) {
    QStringList out;
    for (auto* strip : b.strips()) out << strip->content().text;
    return out;
  }
  static JsonPtr announcement(Json json) { return shareJson(std::move(json)); }
};

TEST_F(PlatformBannersTest, NothingToSayDrawsNothing) {
  source.isSignedIn = false;
  source.state.signedIn = false;
  source.state.status.uploadsOpen = false;  // not shown while signed out
  auto b = banners();
  EXPECT_TRUE(b->isEmpty());
  // The rebuild in the constructor has already hidden the widget, so this holds without a turn of
  // the event loop.
  EXPECT_FALSE(b->isVisibleTo(nullptr));
}

TEST_F(PlatformBannersTest, MaintenanceShowsSignedOutTooAndTheRestOnlySignedIn) {
  source.state.signedIn = false;
  // Everything is restricted at once while signed out, so the single strip expected below proves
  // that the other restrictions are held back, not merely absent.
  source.state.status = PlatformStatus{.maintenance = true,
                                       .maintenanceMessage = QStringLiteral("Upgrading storage."),
                                       .uploadsOpen = false,
                                       .generationAvailable = false,
                                       .embeddingsAvailable = false};
  source.state.verificationRequired = source.state.termsRequired = true;
  auto b = banners();
  EXPECT_EQ(texts(*b), QStringList{QStringLiteral("Upgrading storage.")});
  source.state.signedIn = true;
  source.changed();
  // Maintenance, uploads, AI, e-mail and terms make five: generation and embeddings being off
  // together share one strip, the one at index 2.
  EXPECT_EQ(b->strips().size(), 5);
  EXPECT_EQ(b->strips().at(2)->content().text,
            QStringLiteral("AI features are temporarily paused. Reading, notes and search still work."));
}

TEST_F(PlatformBannersTest, OnlyEmbeddingsOffNamesIndexing) {
  source.state.signedIn = true;
  // Only embeddings are switched off here; the wording is then about indexing and recommendations,
  // where the test above, with generation off too, expects AI features as a whole.
  source.state.status.embeddingsAvailable = false;
  auto b = banners();
  EXPECT_EQ(texts(*b),
            QStringList{QStringLiteral(
                "AI indexing and recommendations are temporarily paused. Your library is still readable.")});
}

TEST_F(PlatformBannersTest, EmailStripFollowsTheResendState) {
  source.state.signedIn = true;
  source.state.verificationRequired = true;
  source.state.email = QStringLiteral("ada@example.org");
  source.state.online = false;
  auto b = banners();
  auto* strip = b->strips().first();
  EXPECT_TRUE(strip->content().text.endsWith(QStringLiteral("Check for a link at ada@example.org.")));
  EXPECT_EQ(strip->content().detail, QStringLiteral("Connect to the internet to send a new link."));
  ASSERT_NE(strip->actionButton(), nullptr);
  EXPECT_EQ(strip->actionButton()->label(), QStringLiteral("Send link again"));
  // Offline, the button keeps its place and label but cannot be used, and the detail line says
  // why.
  EXPECT_FALSE(strip->actionButton()->isActionable());

  source.state.online = true;
  source.changed();
  // The button is fetched again after the change: new content makes the strip build new controls,
  // and a pointer taken earlier would lead to a hidden button awaiting deletion.
  test::click(b->strips().first()->actionButton());
  EXPECT_EQ(source.calls, QStringList{QStringLiteral("resend")});

  source.state.resent = true;
  source.changed();
  EXPECT_EQ(b->strips().first()->content().detail, QStringLiteral("Link sent. Check your inbox."));
  EXPECT_EQ(b->strips().first()->actionButton(), nullptr);

  // resent is still true from the step above, so this also shows that suppressed delivery takes
  // precedence over the sent state. The support button works although state.online is false.
  source.state.deliverySuppressed = true;
  source.state.online = false;
  source.changed();
  auto* support = b->strips().first()->actionButton();
  EXPECT_EQ(support->label(), QStringLiteral("Contact support"));
  EXPECT_TRUE(support->isActionable());
  test::click(support);
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("mail")});
}

TEST_F(PlatformBannersTest, AnnouncementsDismissOnlyWhenAllowedAndOnline) {
  source.items = {
      announcement({{"id", "a"}, {"message", "New import"}, {"tone", "info"}, {"dismissible", true}}),
      announcement({{"id", "b"}, {"message", "Read me"}, {"dismissible", "true"}})};
  auto b = banners();
  ASSERT_EQ(b->strips().size(), 2);
  EXPECT_NE(b->strips().at(0)->dismissButton(), nullptr);
  EXPECT_EQ(b->strips().at(0)->content().palette, PlatformStrip::Palette::info);
  // The second announcement carries the text "true" and not a boolean, which does not count as
  // permission to dismiss.
  EXPECT_EQ(b->strips().at(1)->dismissButton(), nullptr);
  // Marking announcements as shown is queued by the rebuild, so the ids arrive only after a turn
  // of the event loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(source.shown, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
  source.failDismiss = true;
  test::click(b->strips().at(0)->dismissButton());
  QCoreApplication::processEvents();
  EXPECT_EQ(source.notice, QStringLiteral("Could not dismiss the announcement. Try again."));
  // Announcement a is still there, since its dismissal failed and the fake leaves its items alone.
  // Going offline takes away the button it had before.
  source.isOnline = false;
  source.changed();
  EXPECT_EQ(b->strips().at(0)->dismissButton(), nullptr);
}

TEST_F(PlatformBannersTest, MaintenanceAnnouncementIsNotShownTwice) {
  const QDateTime until = clock.now().addSecs(3600);
  source.state.status.maintenance = true;
  source.state.status.maintenanceMessage = QStringLiteral("Upgrading storage.");
  source.state.status.maintenanceUntil = until;
  // Written with milliseconds so that the announcement's end time matches maintenanceUntil when it
  // is read back.
  const std::string end = until.toString(Qt::ISODateWithMs).toStdString();
  source.items = {
      announcement({{"id", "m"}, {"message", "Upgrading storage."}, {"maintenance_ends_at", end}})};
  auto b = banners();
  EXPECT_EQ(b->strips().size(), 1);
  // Only the message differs from the first case; id and end time are the same. So the wording
  // decides whether the announcement repeats the maintenance strip: equal text gives one strip,
  // other text gives two.
  source.items = {announcement({{"id", "m"}, {"message", "Other words."}, {"maintenance_ends_at", end}})};
  source.changed();
  EXPECT_EQ(b->strips().size(), 2);
  EXPECT_TRUE(b->strips().at(1)->content().text.startsWith(QStringLiteral("Other words. Expected end: ")));
}

TEST_F(PlatformBannersTest, MaintenanceTextTurnsByItselfAtTheAnnouncedTime) {
  source.state.status.maintenance = true;
  source.state.status.maintenanceUntil = clock.now().addSecs(600);
  auto b = banners();
  // A copy is needed, because the strip replaces its banner when the time passes.
  const QString before = b->strips().first()->content().text;
  EXPECT_TRUE(before.startsWith(
      QStringLiteral("Quorvel is in maintenance. Your library is read-only until it finishes. Back by ")));
  // 600'000 ms are exactly the 600 s until the announced end. No changed() follows, so the new
  // text can come only from the rebuild that the timer starts.
  advance(Millis(600'000));
  EXPECT_EQ(
      b->strips().first()->content().text,
      QStringLiteral("Quorvel is in maintenance. Your library is read-only until it finishes. Maintenance is "
                     "taking longer than planned."));
}

TEST_F(PlatformBannersTest, TermsNeedTheBrowserAndSayWhenItFails) {
  source.state.signedIn = true;
  source.state.termsRequired = true;
  host.browserOpens = false;
  auto b = banners();
  // The click runs through the strip's handler and act() to the host directly, so the log can be
  // read without processing events.
  test::click(b->strips().first()->actionButton());
  EXPECT_EQ(
      host.calls,
      (QStringList{QStringLiteral("/accept-terms"),
                   QStringLiteral("error: Could not open the browser. Open Quorvel and review the Terms.")}));
}

TEST_F(PlatformBannersTest, ReconnectReportsWhenTheDeviceStaysSignedIn) {
  source.needReconnect = true;
  auto b = banners();
  auto* strip = b->strips().first();
  EXPECT_EQ(strip->content().palette, PlatformStrip::Palette::urgent);
  test::click(strip->actionButton());
  // Lets the detached reconnect finish; the message is shown only after its await.
  QCoreApplication::processEvents();
  // The fake stays signed in and has no message of its own, which leads to the fallback text,
  // marked as an error.
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("error: Could not reconnect this device. Try again.")});
  source.isBusy = true;
  source.changed();
  EXPECT_FALSE(b->strips().first()->actionButton()->isActionable());
}

TEST_F(PlatformBannersTest, StripsAreKeptByKeyAndTakeThePlannedOrder) {
  source.state.signedIn = true;
  source.state.verificationRequired = true;
  source.items = {announcement({{"id", "a"}, {"message", "First"}}),
                  announcement({{"id", "b"}, {"message", "Second"}})};
  auto b = banners();
  // The order is e-mail, then announcements a and b, so index 2 below is b.
  ASSERT_EQ(b->strips().size(), 3);
  PlatformStrip* email = b->strips().at(0);
  PlatformStrip* second = b->strips().at(2);
  StandardButton* sendButton = email->actionButton();

  // The same state again changes nothing, not even the controls.
  source.changed();
  EXPECT_EQ(b->strips(), (QList<PlatformStrip*>{email, b->strips().at(1), second}));
  // The same button pointer shows that setContent returned early and did not build the controls
  // again.
  EXPECT_EQ(email->actionButton(), sendButton);

  // A kept strip shows its new state; a strip no longer wanted goes; a new one
  // takes its planned place.
  source.state.resending = true;
  source.state.termsRequired = true;
  source.items = {announcement({{"id", "b"}, {"message", "Second, reworded"}})};
  source.changed();
  const QList<PlatformStrip*> after = b->strips();
  // Still three, but not the same three: a is gone, terms is new, and e-mail and b stay. Terms
  // lands between the kept ones, which works only because the rebuild lays out all strips anew.
  ASSERT_EQ(after.size(), 3);
  // Comparing pointers proves that the strip itself was kept and not replaced by one with equal
  // content. Its button was made again, so it is read through the strip below.
  EXPECT_EQ(after.at(0), email);
  EXPECT_EQ(email->actionButton()->label(), QStringLiteral("Sending…"));
  EXPECT_FALSE(email->actionButton()->isActionable());
  EXPECT_EQ(after.at(1)->content().key, QStringLiteral("terms"));
  EXPECT_EQ(after.at(2), second);
  EXPECT_EQ(second->content().text, QStringLiteral("Second, reworded"));
}

// Every strip's colours come from the theme in force: the informational
// strip from its accent (a custom one too), the others from the warning and
// danger roles of the light or the dark set.
TEST_F(PlatformBannersTest, StripColoursComeFromTheThemeAndTheInformationalOneFollowsTheAccent) {
  // The key notice gives the urgent palette, the announcement with tone info the informational
  // one, and the announcement without a tone the standard one, so all three can be compared side
  // by side.
  source.keyLoss = QStringLiteral("The key on this device was replaced.");
  source.items = {announcement({{"id", "a"}, {"message", "New export formats."}, {"tone", "info"}}),
                  announcement({{"id", "b"}, {"message", "Plans change in May."}})};
  auto b = banners();
  // Finds a strip by palette and not by position. It returns null when there is none, so the three
  // assertions below must come before any use of the result.
  const auto strip = [&](BannerPalette palette) -> PlatformStrip* {
    for (PlatformStrip* s : b->strips())
      if (s->content().palette == palette) return s;
    return nullptr;
  };
  ASSERT_NE(strip(BannerPalette::info), nullptr);
  ASSERT_NE(strip(BannerPalette::urgent), nullptr);
  ASSERT_NE(strip(BannerPalette::standard), nullptr);

  struct Look {
    QColor info, infoInk, urgent, standard;
  };
  // Themes the same widget again and reads the colours without a changed() call, which works
  // because the strips derive them from the tokens on each request.
  const auto lookUnder = [&](Brightness brightness, const QString& accent) {
    QuorvelAppearance appearance;
    appearance.accent = accent;
    setWidgetTheme(b.get(), buildDesktopTheme(brightness, appearance));
    return Look{strip(BannerPalette::info)->fillColour(), strip(BannerPalette::info)->inkColour(),
                strip(BannerPalette::urgent)->fillColour(), strip(BannerPalette::standard)->fillColour()};
  };
  const QuorvelAppearance standardLook;
  const Look light = lookUnder(Brightness::light, standardLook.accent);
  const Look custom = lookUnder(Brightness::light, QStringLiteral("#C2185B"));
  const Look dark = lookUnder(Brightness::dark, standardLook.accent);

  EXPECT_NE(custom.info, light.info) << "the informational fill follows a custom accent";
  EXPECT_NE(custom.infoInk, light.infoInk);
  // The accent has red 0xC2 (194) against blue 0x5B (91), so even a small share of it mixed into
  // the surface should leave more red than blue.
  EXPECT_GT(custom.info.redF(), custom.info.blueF()) << "a pink accent gives a pink tint";
  EXPECT_EQ(custom.urgent, light.urgent) << "the urgent strip keeps its own colours";
  for (const Look& look : {light, dark}) {
    EXPECT_NE(look.info, look.standard);
    EXPECT_NE(look.urgent, look.standard);
  }
  // The bounds keep each palette on its own side: dark fills below 0.3 lightness, light fills
  // above 0.85.
  for (const QColor& fill : {dark.info, dark.urgent, dark.standard})
    EXPECT_LT(fill.lightnessF(), 0.3) << fill.name();
  for (const QColor& fill : {light.info, light.urgent, light.standard})
    EXPECT_GT(fill.lightnessF(), 0.85) << fill.name();
}

TEST_F(PlatformBannersTest, KeyLossNoticeIsDismissedThroughTheApplication) {
  source.keyLoss = QStringLiteral("The key of the offline copy was lost.");
  auto b = banners();
  ASSERT_EQ(b->strips().size(), 1);
  EXPECT_EQ(b->strips().first()->content().palette, PlatformStrip::Palette::urgent);
  test::click(b->strips().first()->dismissButton());
  EXPECT_EQ(source.calls, QStringList{QStringLiteral("dismissKeyLoss")});
}

// Logs each call with its argument, a bool appearing as 1 or 0, so the tests can check the order
// of calls as well as the calls themselves.
class FakeLifecycle final : public ChangeNotifier, public GateLifecycleSource {
 public:
  QStringList calls;
  void configureGates() override { calls << QStringLiteral("configure"); }
  void setGatesActive(bool active) override { calls << QStringLiteral("gates %1").arg(active); }
  void setAnnouncementsActive(bool active) override {
    calls << QStringLiteral("announcements %1").arg(active);
  }
  void refreshPlatformState() override { calls << QStringLiteral("refresh"); }
  ChangeNotifier* notifier() override { return this; }
  void ping() { notifyListeners(); }
};

TEST(PlatformGateLifecycleTest, PollsOnlyInTheForeground) {
  FakeLifecycle source;
  {
    // The inner block ends the object's life before the last check, so that the calls of its
    // destructor can be examined.
    PlatformGateLifecycle lifecycle(&source);
    EXPECT_EQ(source.calls, (QStringList{QStringLiteral("configure"), QStringLiteral("gates 1"),
                                         QStringLiteral("announcements 1")}));
    source.calls.clear();
    // Called directly, so the test does not depend on the application's own state signal. Leaving
    // the foreground gives only the two switches to 0; coming back gives two switches to 1 and
    // then a refresh, and the ping adds one configure.
    lifecycle.applicationStateChanged(Qt::ApplicationInactive);
    lifecycle.applicationStateChanged(Qt::ApplicationActive);
    source.ping();
    EXPECT_EQ(source.calls, (QStringList{QStringLiteral("gates 0"), QStringLiteral("announcements 0"),
                                         QStringLiteral("gates 1"), QStringLiteral("announcements 1"),
                                         QStringLiteral("refresh"), QStringLiteral("configure")}));
    // Cleared as the last step of the block, so the two entries expected below can come only from
    // the destructor.
    source.calls.clear();
  }
  EXPECT_EQ(source.calls, (QStringList{QStringLiteral("gates 0"), QStringLiteral("announcements 0")}));
}

}  // namespace
}  // namespace quorvel
