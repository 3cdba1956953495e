/*
 * Checks the planned banners and the announcement texts with hand-built inputs, without a running
 * application or service. Tests of whole plans start from signedInInputs, a signed-in state that
 * plans no banner, and switch on only the conditions they are about. Two tables of cases cover
 * which banners show and what the e-mail banner says; single tests cover the remaining texts and
 * actions. Moments are fixed in UTC and the time of day is replaced by a marker, so the results
 * don't hang on the machine's clock style.
 */
#include "state/platform_banner_policy.h"

#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace quorvel {
namespace {

// Fixed, so that no expected text depends on when the tests run.
const QDateTime noon = QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);

// Everything not set here keeps its default, and the NothingToSay case confirms that this baseline
// yields an empty plan.
PlatformBannerInputs signedInInputs() {
  PlatformBannerInputs inputs;
  inputs.gates.signedIn = true;
  inputs.maintenanceNow = noon;
  // Stands in for the time of day, which would otherwise vary with the machine's zone and clock
  // style; the tests see only where it is placed.
  inputs.formatTime = [](const QDateTime&) { return QStringLiteral("<time>"); };
  return inputs;
}

JsonPtr item(const char* json) { return shareJson(Json::parse(json)); }

// Keys name the banners, so one list comparison covers which show, in what order and that nothing
// else does.
QStringList keysOf(const PlatformBannerPlan& plan) {
  QStringList keys;
  for (const PlatformBanner& banner : plan.banners) keys << banner.key;
  return keys;
}

// --- Which banners show, in what order ---------------------------------------------------------

struct OrderCase {
  const char* name;
  std::function<void(PlatformBannerInputs&)> given;
  QStringList keys;
};

// Meets the condition of each fixed banner at once and adds two announcements, which makes nine
// banners for a signed-in account. The signed-out case starts from it too.
void everything(PlatformBannerInputs& in) {
  in.keyLossNotice = QStringLiteral("The device key was lost.");
  in.gates.status.maintenance = true;
  in.gates.status.uploadsOpen = false;
  in.gates.status.generationAvailable = false;
  in.gates.verificationRequired = true;
  in.gates.termsRequired = true;
  in.announcementsNeedReconnect = true;
  in.announcements = {item(R"({"id": "a", "message": "One"})"), item(R"({"id": "b", "message": "Two"})")};
}

class BannerOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(BannerOrder, FollowsTheConditions) {
  PlatformBannerInputs inputs = signedInInputs();
  GetParam().given(inputs);
  EXPECT_EQ(keysOf(planPlatformBanners(inputs)), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, BannerOrder,
    ::testing::Values(OrderCase{"NothingToSay", [](PlatformBannerInputs&) {}, {}},
                      OrderCase{"EveryConditionInItsPlace",
                                everything,
                                {"key-loss", "maintenance", "uploads", "ai", "email", "reconnect", "terms",
                                 "announcement:a", "announcement:b"}},
                      OrderCase{"SignedOutKeepsOnlyWhatIsNotTheAccounts",
                                [](PlatformBannerInputs& in) {
                                  everything(in);
                                  // Of the nine keys, uploads, ai, email and terms go, as the
                                  // planner ties those to a signed-in account; the other five
                                  // don't ask for one.
                                  in.gates.signedIn = false;
                                },
                                {"key-loss", "maintenance", "reconnect", "announcement:a", "announcement:b"}},
                      OrderCase{"OnlyEmbeddingsOffIsStillAnAiPause",
                                [](PlatformBannerInputs& in) { in.gates.status.embeddingsAvailable = false; },
                                {"ai"}},
                      OrderCase{"AMaintenanceAnnouncementIsNotShownTwice",
                                [](PlatformBannerInputs& in) {
                                  in.gates.status.maintenance = true;
                                  in.gates.status.maintenanceMessage = QStringLiteral("Upgrading storage.");
                                  // Noon plus 3600 seconds is 13:00 UTC, the end of the first two
                                  // announcements. The first also has the same message and is
                                  // dropped; the second differs in words and the third by an hour,
                                  // so both stay.
                                  in.gates.status.maintenanceUntil = noon.addSecs(3600);
                                  in.announcements = {
                                      item(R"({"id": "same", "message": "Upgrading storage.",
                                 "maintenance_ends_at": "2026-01-05T13:00:00Z"})"),
                                      item(R"({"id": "otherWords", "message": "Other words.",
                                 "maintenance_ends_at": "2026-01-05T13:00:00Z"})"),
                                      item(R"({"id": "otherTime", "message": "Upgrading storage.",
                                 "maintenance_ends_at": "2026-01-05T14:00:00Z"})")};
                                },
                                {"maintenance", "announcement:otherWords", "announcement:otherTime"}},
                      OrderCase{"AnnouncementsThatShareAnIdKeepKeysOfTheirOwn",
                                [](PlatformBannerInputs& in) {
                                  // Four items give three banners: the second x gets #2, the item
                                  // without an id gets the bare prefix, and the plain string is
                                  // skipped because it isn't an object.
                                  in.announcements = {item(R"({"id": "x"})"), item(R"({"id": "x"})"),
                                                      item(R"({"message": "m"})"),
                                                      item(R"("not an object")")};
                                },
                                {"announcement:x", "announcement:x#2", "announcement:"}}),
    test::CaseName());

// --- The e-mail confirmation banner ------------------------------------------------------------

struct EmailCase {
  const char* name;
  // Takes only the gates, since the e-mail banner reads nothing else from the inputs.
  std::function<void(PlatformGateState&)> given;
  std::optional<QString> detail;
  std::optional<QString> actionLabel;
  BannerAction action;
};

class EmailBanner : public ::testing::TestWithParam<EmailCase> {};

// Sets the condition that brings up the banner first, then lets the case add its own, so
// overlapping flags show which one wins.
TEST_P(EmailBanner, TakesTheFirstSituationThatApplies) {
  PlatformBannerInputs inputs = signedInInputs();
  inputs.gates.verificationRequired = true;
  GetParam().given(inputs.gates);
  const PlatformBannerPlan plan = planPlatformBanners(inputs);
  // Stops here if another banner slipped in or none came, as first() needs a list that isn't
  // empty.
  ASSERT_EQ(plan.banners.size(), 1);
  const PlatformBanner& banner = plan.banners.first();
  EXPECT_EQ(banner.detail, GetParam().detail);
  EXPECT_EQ(banner.actionLabel, GetParam().actionLabel);
  EXPECT_EQ(banner.action, GetParam().action);
}

// Adjacent literals join into one string, so the split before the last words doesn't change the
// text compared.
const QString suppressed = QStringLiteral(
    "We can't email this address right now because an earlier email to it bounced or was marked as spam. "
    "Contact "
    "Quorvel support so we can check it.");
const QString offlineDetail = QStringLiteral("Connect to the internet to send a new link.");

INSTANTIATE_TEST_SUITE_P(
    Situations, EmailBanner,
    ::testing::Values(
        EmailCase{"SuppressedEvenOfflineAsksForSupport",
                  [](PlatformGateState& g) {
                    // Both flags are set, and offline too: suppression must win over resent, and
                    // the support button must stay enabled.
                    g.deliverySuppressed = g.resent = true;
                    g.online = false;
                  },
                  suppressed, QStringLiteral("Contact support"), BannerAction::contactSupport},
        EmailCase{"ResentSaysSoWithoutAButton", [](PlatformGateState& g) { g.resent = g.resending = true; },
                  QStringLiteral("Link sent. Check your inbox."), std::nullopt, BannerAction::none},
        EmailCase{"ScopeMissingSendsToTheBrowser", [](PlatformGateState& g) { g.scopeMissing = true; },
                  std::nullopt, QStringLiteral("Open in browser"), BannerAction::openProfile},
        EmailCase{"ScopeMissingOfflineIsDisabled",
                  [](PlatformGateState& g) {
                    // Offline takes the action away but leaves the browser label, so the button
                    // shows disabled.
                    g.scopeMissing = true;
                    g.online = false;
                  },
                  offlineDetail, QStringLiteral("Open in browser"), BannerAction::none},
        EmailCase{"ResendingIsDisabled", [](PlatformGateState& g) { g.resending = true; }, std::nullopt,
                  QStringLiteral("Sending…"), BannerAction::none},
        EmailCase{"OtherwiseResendsAndShowsTheLastError",
                  [](PlatformGateState& g) { g.resendError = QStringLiteral("Too many requests."); },
                  QStringLiteral("Too many requests."), QStringLiteral("Send link again"),
                  BannerAction::resendLink},
        EmailCase{"OfflineIsDisabledAndSaysWhy",
                  [](PlatformGateState& g) {
                    // The error is there to be replaced: offline, the reason for the disabled
                    // button is shown instead.
                    g.resendError = QStringLiteral("Too many requests.");
                    g.online = false;
                  },
                  offlineDetail, QStringLiteral("Send link again"), BannerAction::none}),
    test::CaseName());

TEST(EmailBannerText, NamesTheAddressWhenKnown) {
  PlatformBannerInputs inputs = signedInInputs();
  inputs.gates.verificationRequired = true;
  const QString opening =
      QStringLiteral("Please confirm your email address to keep adding papers and using AI features. ");
  EXPECT_EQ(planPlatformBanners(inputs).banners.first().text,
            opening + QStringLiteral("Check your inbox for a link."));
  inputs.gates.email = QStringLiteral("ada@example.org");
  EXPECT_EQ(planPlatformBanners(inputs).banners.first().text,
            opening + QStringLiteral("Check for a link at ada@example.org."));
}

// --- Texts and actions of the other banners ----------------------------------------------------

TEST(BannerActions, FollowTheApplicationAndGateState) {
  PlatformBannerInputs inputs = signedInInputs();
  // Order of the plan below: reconnect at 0, terms at 1, then the announcements at 2 and 3 as
  // listed.
  inputs.announcementsNeedReconnect = true;
  inputs.gates.termsRequired = true;
  // The second item carries the text "true" rather than the boolean, which must not count as
  // permission to dismiss.
  inputs.announcements = {item(R"({"id": "d", "dismissible": true, "tone": "warning"})"),
                          item(R"({"id": "t", "dismissible": "true", "tone": "info"})")};
  PlatformBannerPlan plan = planPlatformBanners(inputs);
  ASSERT_EQ(plan.banners.size(), 4);
  EXPECT_EQ(plan.banners[0].action, BannerAction::reconnect);
  EXPECT_EQ(plan.banners[0].palette, BannerPalette::urgent);
  EXPECT_EQ(plan.banners[1].action, BannerAction::reviewTerms);
  EXPECT_EQ(plan.banners[2].dismiss, BannerDismiss::announcement);
  EXPECT_EQ(plan.banners[2].announcementId, QStringLiteral("d"));
  EXPECT_EQ(plan.banners[2].glyph, BannerGlyph::warning);
  EXPECT_EQ(plan.banners[2].palette, BannerPalette::standard);
  EXPECT_EQ(plan.banners[3].dismiss, BannerDismiss::none) << "only the boolean true allows dismissing";
  EXPECT_EQ(plan.banners[3].palette, BannerPalette::info);
  // Holds both ids, as it records what is shown, whether it can be dismissed or not.
  EXPECT_EQ(plan.shownAnnouncements, (QSet<QString>{QStringLiteral("d"), QStringLiteral("t")}));

  // Busy: no reconnecting. The gates offline: no Terms page. The application
  // offline: no dismissing.
  inputs.busy = true;
  // The two online flags are separate: this one governs the terms button, the one below it
  // dismissing and reconnecting.
  inputs.gates.online = false;
  inputs.online = false;
  plan = planPlatformBanners(inputs);
  EXPECT_EQ(plan.banners[0].action, BannerAction::none);
  // The label outlives the action, which leaves a disabled button rather than none.
  EXPECT_EQ(plan.banners[0].actionLabel, QStringLiteral("Reconnect"));
  EXPECT_EQ(plan.banners[1].action, BannerAction::none);
  EXPECT_EQ(plan.banners[2].dismiss, BannerDismiss::none);
}

TEST(BannerTexts, MaintenanceTurnsWhenItsTimeHasPassed) {
  PlatformBannerInputs inputs = signedInInputs();
  inputs.gates.status.maintenance = true;
  // 600 seconds past noon is 12:10, still ahead of the noon the text is written for.
  inputs.gates.status.maintenanceUntil = noon.addSecs(600);
  EXPECT_EQ(planPlatformBanners(inputs).banners.first().text,
            QStringLiteral(
                "Quorvel is in maintenance. Your library is read-only until it finishes. Back by <time>."));
  // The end moment itself already counts as passed, so the limit is tested exactly.
  inputs.maintenanceNow = *inputs.gates.status.maintenanceUntil;
  EXPECT_EQ(
      planPlatformBanners(inputs).banners.first().text,
      QStringLiteral("Quorvel is in maintenance. Your library is read-only until it finishes. Maintenance is "
                     "taking longer than planned."));
}

TEST(BannerTexts, AnnouncementsNameTheirStartOrElseTheirEnd) {
  const auto format = [](const QDateTime&) { return QStringLiteral("<time>"); };
  const auto text = [&](const char* json) {
    return announcementText(MyAnnouncementWire(item(json)), format);
  };
  EXPECT_EQ(text(R"({"message": "Planned work."})"), QStringLiteral("Planned work."));
  // An unreadable end adds nothing, and an absent message counts as empty, so the result is empty.
  EXPECT_EQ(text(R"({"maintenance_ends_at": "later"})"), QString());
  // Midday in UTC is the same day in nearly every zone the tests run in.
  EXPECT_EQ(text(R"({"message": "Planned work.", "maintenance_starts_at": "2026-01-06T12:00:00Z",
                     "maintenance_ends_at": "2026-01-07T12:00:00Z"})"),
            QStringLiteral("Planned work. Starts: Tue, Jan 6, <time>."));
  // An unreadable start is treated as absent and the end takes its place, whereas the readable
  // start above hides the end.
  EXPECT_EQ(text(R"({"message": "Planned work.", "maintenance_starts_at": "soon",
                     "maintenance_ends_at": "2026-01-07T12:00:00Z"})"),
            QStringLiteral("Planned work. Expected end: Wed, Jan 7, <time>."));
}

}  // namespace
}  // namespace quorvel
