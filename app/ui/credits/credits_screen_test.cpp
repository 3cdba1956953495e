// The tablet's plan and credits page over the mobile services and the
// scripted service: its chips, sections, widening ledger and the two saves.

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/account/account_controller.h"
#include "features/account/credit_activity_controller.h"
#include "features/account/lab_pool_controller.h"
#include "features/account/price_list_controller.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"
#include "ui/credits/credits_screen.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Gathers what a user could read under root. Hidden widgets are left out, judged relative to root.
// Label texts come first and row titles after them, so the list is not in screen order and suits
// contains() checks rather than comparisons by position.
QStringList creditsTextsIn(const QWidget* root) {
  QStringList texts;
  for (const TextLabel* label : root->findChildren<TextLabel*>())
    if (label->isVisibleTo(root)) texts << label->text();
  for (const TListRow* row : root->findChildren<TListRow*>())
    if (row->isVisibleTo(root)) texts << row->title();
  return texts;
}

// Builds a ledger reply whose amounts depend on the entry number: odd entries cost 12, even ones
// are 0. With first 1 and count 2 it gives "Ask 1" with -12 and balance 999, then "Ask 2" with 0
// and balance 998. A count of 0 gives an empty ledger.
Json creditsLedger(int first, int count, bool more) {
  Json entries = Json::array();
  for (int i = first; i < first + count; ++i)
    entries.push_back({{"created_at", "2026-03-10T10:00:00Z"},
                       {"task", "Ask " + std::to_string(i)},
                       {"amount", i % 2 ? -12 : 0},
                       {"balance_after", 1000 - i}});
  return Json{{"entries", entries}, {"has_more", more}};
}

class CreditsScreenTest : public test::ServiceTest, public test::AppStack {
 protected:
  // AppStack is handed the service, client and clock, so ServiceTest stays the first base: bases
  // are constructed in the order they are listed.
  CreditsScreenTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    service.on("GET", api("/users/me"),
               FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"ada@lab.org"})"));
    service.on("GET", api("/me/events"), FixtureReply::json(403, R"({"error":{"message":"no"}})"));
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/me/notification-preferences"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/me/tokens"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/annotations/devices"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/billing/storage"), FixtureReply::json(200, "{}"));
    storeSignIn();
    // The replies above are registered before this call, so that start-up requests already find an
    // answer.
    test::await(app->initialize());
    captures = std::make_unique<CaptureController>(*app, share);
    services = std::make_unique<MobileServices>(quorvelApi, *captures, *app, navigator, toasts, platform);
  }
  // Goes in the reverse order of creation: the screen was built on *services, and services on
  // *captures, so neither may outlive what it was given.
  void TearDown() override {
    screen.reset();
    services.reset();
    captures.reset();
    toasts.dispose();
    service.release();
  }
  // Registers the summary before the page exists, then pumps events until both the controller has
  // finished and the page has dropped its spinner. Tests can therefore read chips and sections at
  // once. It uses EXPECT because a fatal assertion cannot be used in a function that returns a
  // value.
  CreditsScreen& open(const char* summary) {
    service.on("GET", api("/billing/credits/summary"), FixtureReply::json(200, summary));
    screen = std::make_unique<CreditsScreen>(*services, clock);
    screen->resize(1024, 1366);
    screen->show();
    EXPECT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return !screen->controller().loading() && !screen->showsPageSpinner();
    }));
    return *screen;
  }
  // The type asked for has to be the section now on screen. Call it again after each select(), as
  // a reference taken earlier belongs to the section that was replaced.
  template <class Section>
  Section& section() {
    auto* shown = qobject_cast<Section*>(screen->sectionWidget());
    EXPECT_NE(shown, nullptr);
    return *shown;
  }
  // The fatal assertion here ends this helper, not the calling test, though the test is still
  // marked as failed.
  void waitFor(const std::function<bool()>& condition) {
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return condition();
    }));
  }

  QuorvelApi quorvelApi{client};
  MobileNavigator navigator;
  ToastController toasts{clock, MobileServices::toastDefaultDuration};
  test::FakeMobilePlatform platform;
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> services;
  std::unique_ptr<CreditsScreen> screen;
};

// A summary with no organization gives three chips. Selecting the pool anyway is accepted, but the
// page falls back to the overview, which is checked both by shownSection() and by a text of the
// overview.
TEST_F(CreditsScreenTest, LabPoolChipOnlyWithAnOrganisation) {
  service.on("GET", api("/billing/credits/ledger"),
             FixtureReply::json(200, creditsLedger(1, 0, false).dump()));
  CreditsScreen& page = open(R"({"balance": 40, "tier": "free"})");
  EXPECT_EQ(page.chipLabels(), (QStringList{"Overview", "What things cost", "Activity"}));
  page.select(CreditsScreen::Section::pool);
  EXPECT_EQ(page.shownSection(), CreditsScreen::Section::overview);
  EXPECT_TRUE(creditsTextsIn(&page).contains(QStringLiteral("Nothing spent yet this cycle.")));
}

// The texts of every list row of the section, with their trailing texts.
QStringList creditsRowsIn(const QWidget* section) {
  QStringList rows;
  for (const TListRow* row : section->findChildren<TListRow*>()) {
    QStringList parts{row->title()};
    // Expected strings such as "Alan | 0 cap" rely on the title coming from title() alone; if it
    // were a child label too, it would appear twice.
    for (const TextLabel* label : row->findChildren<TextLabel*>()) parts << label->text();
    rows << parts.join(QStringLiteral(" | "));
  }
  return rows;
}

// Follows the ledger from an empty first view to the whole history. The replies are used in order,
// so the account's read is requests[0], the section's first read requests[1], and the wider read
// after the button press requests[2].
TEST_F(CreditsScreenTest, LedgerWidensByModeAndSignsAmounts) {
  // The account's own read of the ledger comes first, then the section's.
  service.onSequence("GET", api("/billing/credits/ledger"),
                     {FixtureReply::json(200, creditsLedger(1, 0, false).dump()),
                      FixtureReply::json(200, creditsLedger(1, 0, false).dump()),
                      FixtureReply::json(200, creditsLedger(1, 2, false).dump())});
  CreditsScreen& page = open(R"({"balance": 40, "tier": "free"})");
  page.select(CreditsScreen::Section::activity);
  auto& activity = section<TabletCreditsActivity>();
  waitFor([&] { return !activity.controller().loading(); });
  EXPECT_TRUE(creditsTextsIn(&activity).contains(QStringLiteral("Nothing has moved this cycle yet.")));
  ASSERT_NE(activity.moreButton(), nullptr);
  EXPECT_EQ(activity.moreButton()->label(), QStringLiteral("Show earlier activity"));

  activity.moreButton()->doAccessibleAction(QAccessibleActionInterface::pressAction());
  // Both conditions are needed: loading() was already false before the press, and the mode alone
  // does not tell that the rows have arrived.
  waitFor(
      [&] { return activity.controller().mode() == ActivityMode::all && !activity.controller().loading(); });
  EXPECT_EQ(activity.moreButton(), nullptr) << "all history without more pages leaves no button";
  const QStringList rows = creditsRowsIn(&activity);
  ASSERT_EQ(rows.size(), 2);
  // The amount is written with the minus sign U+2212, not a hyphen. The bars on both sides pin the
  // whole cell: "| 0 |" would not match a row showing 10, and it also proves that a zero amount
  // carries no sign.
  EXPECT_TRUE(rows[0].contains(QStringLiteral("| \u221212 |"))) << rows[0].toStdString();
  EXPECT_TRUE(rows[1].contains(QStringLiteral("| 0 |"))) << rows[1].toStdString();
  const auto requests = service.requestsTo(api("/billing/credits/ledger"));
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].paramValues("limit"), std::vector<std::string>{"10"});
  EXPECT_EQ(requests[1].paramValues("cycle"), std::vector<std::string>{"true"});
  // An empty vector means that the parameter was not sent, so the wider read is not limited to the
  // cycle.
  EXPECT_EQ(requests[2].paramValues("cycle"), std::vector<std::string>{});

  // Chosen again, the section starts afresh from the latest entries.
  service.on("GET", api("/billing/credits/ledger"),
             FixtureReply::json(200, creditsLedger(1, 0, false).dump()));
  page.select(CreditsScreen::Section::activity);
  // The section is fetched anew because select() put a new widget with a new controller in place
  // of the one that had reached the full history.
  auto& fresh = section<TabletCreditsActivity>();
  EXPECT_EQ(fresh.controller().mode(), ActivityMode::recent);
}

TEST_F(CreditsScreenTest, UsageCsvSavesUnderItsNameAndCancellingSaysNothing) {
  service.on("GET", api("/billing/credits/ledger"),
             FixtureReply::json(200, creditsLedger(1, 0, false).dump()));
  service.on("GET", api("/billing/credits/usage.csv"), FixtureReply::text(200, "day,task\n", "text/csv"));
  CreditsScreen& page = open(R"({"balance": 40, "tier": "free"})");
  page.select(CreditsScreen::Section::activity);
  auto& activity = section<TabletCreditsActivity>();

  // An empty answer plays the part of a user cancelling the save dialog. The fake platform still
  // records the request, so name, extension and bytes can be checked.
  platform.saveAnswer = std::nullopt;
  activity.exportButton()->doAccessibleAction(QAccessibleActionInterface::pressAction());
  // Waiting for exporting() to end matters for the toast check below: looking while the export
  // still ran would prove nothing.
  waitFor([&] { return platform.saves.size() == 1 && !activity.controller().exporting(); });
  EXPECT_EQ(platform.saves[0].suggestedName, QStringLiteral("quorvel-credit-usage.csv"));
  EXPECT_EQ(platform.saves[0].extensions, QStringList{QStringLiteral("csv")});
  EXPECT_EQ(platform.saves[0].bytes, QByteArray("day,task\n"));
  EXPECT_TRUE(toasts.toasts().isEmpty()) << "a cancelled save shows nothing";

  // Saved under another name in the dialog: the toast names the file saved.
  platform.saveAnswer = QStringLiteral("/tmp/usage-march.csv");
  activity.exportButton()->doAccessibleAction(QAccessibleActionInterface::pressAction());
  waitFor([&] { return !toasts.toasts().isEmpty(); });
  EXPECT_EQ(toasts.toasts().last().message, QStringLiteral("Saved usage-march.csv"));
}

// The reply holds the edge cases. A pool balance of -40 is shown as 0. Grace has no
// monthly_credit_cap and reads "No cap", while Alan's cap of 0 reads "0 cap", so an absent cap and
// a zero cap must stay distinct.
TEST_F(CreditsScreenTest, LabPoolListsSeatsAndSavesTheMonthsReport) {
  service.on("GET", api("/billing/organization"), FixtureReply::json(200, R"({
    "name": "Notation Lab", "owner_name": "Grace", "seat_count": 3, "allowance_per_seat": 2000,
    "monthly_allowance": 6000, "balance": -40,
    "members": [{"name": "Grace", "email": "g@lab.org", "role": "owner", "spent": 10},
                {"name": "Alan", "email": "a@lab.org", "monthly_credit_cap": 0, "spent": 0}]})"));
  service.on("GET", api("/billing/organization/report.csv"), FixtureReply::text(200, "member\n", "text/csv"));
  CreditsScreen& page = open(R"({"balance": 40, "tier": "pro", "organization": {"name": "Notation Lab"}})");
  EXPECT_EQ(page.chipLabels(), (QStringList{"Overview", "What things cost", "Lab pool", "Activity"}));
  page.select(CreditsScreen::Section::pool);
  EXPECT_EQ(page.shownSection(), CreditsScreen::Section::pool);
  auto& pool = section<TabletCreditsLabPool>();
  waitFor([&] { return pool.controller().pool().has_value(); });
  const QStringList rows = creditsRowsIn(&pool);
  EXPECT_TRUE(rows.contains(QStringLiteral("Available | 0"))) << rows.join(u'\n').toStdString();
  EXPECT_TRUE(rows.contains(QStringLiteral("Grace · Owner | No cap")));
  EXPECT_TRUE(rows.contains(QStringLiteral("Alan | 0 cap")));

  platform.saveAnswer = QStringLiteral("/tmp/report.csv");
  ASSERT_NE(pool.reportButton(), nullptr);
  pool.reportButton()->doAccessibleAction(QAccessibleActionInterface::pressAction());
  waitFor([&] { return !toasts.toasts().isEmpty(); });
  ASSERT_EQ(platform.saves.size(), 1);
  // The month comes from the fixture's clock, the same one the page was given, so the test does
  // not depend on today's date. A clock in March 2026 gives "quorvel-lab-spend-2026-03.csv".
  EXPECT_EQ(platform.saves[0].suggestedName, QStringLiteral("quorvel-lab-spend-") +
                                                 clock.now().toString(QStringLiteral("yyyy-MM")) +
                                                 QStringLiteral(".csv"));
  EXPECT_EQ(toasts.toasts().last().message, QStringLiteral("Saved ") + platform.saves[0].suggestedName);
}

// The free flag outranks the price: the row with 9 credits and free set reads "FREE", while 1200
// credits read "1,200 CR" with a thousands separator.
TEST_F(CreditsScreenTest, PriceListShowsFreeRowsAndFailedSummaryOffersRetry) {
  service.on("GET", api("/billing/price-list"),
             FixtureReply::json(200, R"({"groups": [{"title": "Papers", "rows": [
      {"label": "Text extraction", "credits": 9, "free": true},
      {"label": "Summary", "credits": 1200}]}]})"));
  CreditsScreen& page = open(R"({"balance": 40, "tier": "free"})");
  page.select(CreditsScreen::Section::costs);
  auto& prices = section<TabletCreditsPriceList>();
  waitFor([&] { return prices.controller().priceList().has_value(); });
  EXPECT_EQ(creditsRowsIn(&prices), (QStringList{"Text extraction | FREE", "Summary | 1,200 CR"}));

  // A later failure keeps the summary on screen; without one the error card offers Retry.
  service.on("GET", api("/billing/credits/summary"),
             FixtureReply::json(500, R"({"error":{"message":"down"}})"));
  test::await(page.controller().load());
  QCoreApplication::processEvents();
  EXPECT_EQ(page.chipLabels().size(), 3);
  // A new page has a new account controller with no earlier summary to fall back on, so the same
  // 500 reply now leads to the error card instead of the three chips.
  screen.reset();
  screen = std::make_unique<CreditsScreen>(*services, clock);
  screen->show();
  waitFor([&] { return !screen->controller().loading(); });
  // The controller can be done before the page has redrawn itself, so pending events are run once
  // more before the widgets are inspected.
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen->chipLabels().isEmpty());
  bool retry = false;
  for (const TButton* button : screen->findChildren<TButton*>()) retry |= button->label() == u"Retry";
  EXPECT_TRUE(retry);
}

}  // namespace
}  // namespace quorvel
