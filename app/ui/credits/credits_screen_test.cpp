// The tablet's plan and credits page over the mobile services and the
// scripted service: its chips, sections, widening ledger and the two saves.

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/account/account_controller.h"
#include "features/account/credit_activity_controller.h"
#include "features/account/lab_pool_controller.h"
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

QStringList creditsTextsIn(const QWidget* root) {
  QStringList texts;
  for (const TextLabel* label : root->findChildren<TextLabel*>())
    if (label->isVisibleTo(root)) texts << label->text();
  for (const TListRow* row : root->findChildren<TListRow*>())
    if (row->isVisibleTo(root)) texts << row->title();
  return texts;
}

Json creditsLedger(int first, int count, bool more) {
  Json entries = Json::array();
  for (int i = first; i < first + count; ++i)
    entries.push_back({{"created_at", "2026-03-10T10:00:00Z"}, {"task", "Ask " + std::to_string(i)},
                       {"amount", i % 2 ? -12 : 0}, {"balance_after", 1000 - i}});
  return Json{{"entries", entries}, {"has_more", more}};
}

class CreditsScreenTest : public test::ServiceTest, public test::AppStack {
 protected:
  CreditsScreenTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"ada@lab.org"})"));
    service.on("GET", api("/me/events"), FixtureReply::json(403, R"({"error":{"message":"no"}})"));
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/me/notification-preferences"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/me/tokens"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/annotations/devices"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/billing/storage"), FixtureReply::json(200, "{}"));
    storeSignIn();
    test::await(app->initialize());
    captures = std::make_unique<CaptureController>(*app, share);
    services = std::make_unique<MobileServices>(quorvelApi, *captures, *app, navigator, toasts, platform);
  }
  void TearDown() override {
    screen.reset();
    services.reset();
    captures.reset();
    toasts.dispose();
    service.release();
  }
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
  template <class Section>
  Section& section() {
    auto* shown = qobject_cast<Section*>(screen->sectionWidget());
    EXPECT_NE(shown, nullptr);
    return *shown;
  }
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

TEST_F(CreditsScreenTest, LabPoolChipOnlyWithAnOrganisation) {
  service.on("GET", api("/billing/credits/ledger"), FixtureReply::json(200, creditsLedger(1, 0, false).dump()));
  CreditsScreen& page = open(R"({"balance": 40, "tier": "free"})");
  EXPECT_EQ(page.chipLabels(), (QStringList{"Overview", "What things cost", "Activity"}));
  page.select(CreditsScreen::Section::pool);
  EXPECT_EQ(page.shownSection(), CreditsScreen::Section::overview);
  EXPECT_TRUE(creditsTextsIn(&page).contains(QStringLiteral("Nothing spent yet this cycle.")));
}

}  // namespace
}  // namespace quorvel
