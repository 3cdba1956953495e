/*
 * Drives three panels through synthetic clicks, keys and clock steps, then checks what they show
 * or answer. The boot panel is fed by a hand-written source, the plan panel by plain data and
 * fixed texts, and the scan question is found through the list of open modal routes. The panel
 * tests build a fresh panel whenever the data changes, except where a test is about a live update
 * through a notification or the clock.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "models/change_notifier.h"
#include "test_support.h"
#include "widgets/boot_recovery.h"
#include "widgets/discover_scan_confirmation.h"
#include "widgets/modal_route.h"
#include "widgets/native_plan_details.h"
#include "widgets/standard_controls.h"

namespace quorvel {
namespace {

// Acts as the source and as its own notifier, so one object holds the state, counts the retries
// and signals the panel.
class FakeBoot final : public ChangeNotifier, public BootRecoverySource {
 public:
  QString title = QStringLiteral("The offline copy could not be opened.");
  bool busy = false;
  int retries = 0;
  QString errorTitle() const override { return title; }
  bool preparing() const override { return busy; }
  void retry() override { ++retries; }
  ChangeNotifier* notifier() override { return this; }
  // Both fields are stored before the single notification, so a listener that reads back never
  // sees a new flag with an old title.
  void set(bool preparingNow, const QString& newTitle) {
    busy = preparingNow;
    title = newTitle;
    notifyListeners();
  }
};

class SharedPanelsTest : public test::KitTest {};

TEST_F(SharedPanelsTest, TryAgainIsDisabledWhilePreparingAndBackAfterAnotherFailure) {
  FakeBoot boot;
  // Declared after the source it reads, so it is destroyed first.
  BootRecovery panel(&boot);
  EXPECT_EQ(panel.title(), boot.title);
  test::click(panel.retryButton());
  EXPECT_EQ(boot.retries, 1);
  boot.set(true, boot.title);
  EXPECT_FALSE(panel.retryButton()->isActionable());
  // The count staying at 1 shows that this click is dropped while the source is preparing.
  test::click(panel.retryButton());
  EXPECT_EQ(boot.retries, 1);
  // One notification has to bring back the button and replace the message.
  boot.set(false, QStringLiteral("The service could not be reached."));
  EXPECT_TRUE(panel.retryButton()->isActionable());
  EXPECT_EQ(panel.title(), QStringLiteral("The service could not be reached."));
}

// The label holds a non-ASCII dot, so it is kept as UTF-8 bytes and converted with fromUtf8 when
// compared.
struct ScanCase {
  const char* name;
  qint64 cost;
  const char* button;
};

class DiscoverScanTest : public SharedPanelsTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(DiscoverScanTest, CountsCreditsInTextAndButton) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  // The route must already be open when this call returns, because the next line takes the last
  // open route. The task is awaited only after the click that answers it.
  auto task = confirmDiscoverScan(&window, GetParam().cost);
  ModalRoute* route = ModalRoute::openRoutes().last();
  StandardButton* scan = nullptr;
  // The button is picked by the start of its label, and the assertion below stops the test before
  // a null pointer is used.
  for (auto* button : route->findChildren<StandardButton*>())
    if (button->label().startsWith(QStringLiteral("Scan"))) scan = button;
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->label(), QString::fromUtf8(GetParam().button));
  test::click(scan);
  EXPECT_TRUE(test::await(std::move(task)));
}

// Only 1 takes the singular; 0 and 2 both read "credits".
INSTANTIATE_TEST_SUITE_P(Cases, DiscoverScanTest,
                         ::testing::Values(ScanCase{"One", 1, "Scan · 1 credit"},
                                           ScanCase{"None", 0, "Scan · 0 credits"},
                                           ScanCase{"Two", 2, "Scan · 2 credits"}),
                         test::CaseName());

// Escape and a click outside must both answer false. The first answer is awaited before the second
// question opens, so last() then finds the second route.
TEST_F(SharedPanelsTest, DismissingTheScanQuestionIsARefusal) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  auto escape = confirmDiscoverScan(&window, 40);
  test::key(ModalRoute::openRoutes().last(), Qt::Key_Escape);
  EXPECT_FALSE(test::await(std::move(escape)));
  auto outside = confirmDiscoverScan(&window, 40);
  // The point lies in the route's top left corner and relies on the question's content not
  // reaching that far.
  test::click(ModalRoute::openRoutes().last(), QPoint(3, 3));
  EXPECT_FALSE(test::await(std::move(outside)));
}

class PlanDetailsTest : public SharedPanelsTest {
 protected:
  static NativePlanTexts texts(bool free) {
    NativePlanTexts t;
    t.name = free ? QStringLiteral("Free") : QStringLiteral("Pro");
    t.explanation = QStringLiteral("Papers, questions and other AI tasks share this allowance.");
    t.free = free;
    return t;
  }
  // The returned function ignores the summary and the time, so differences between panels come
  // from the panel itself. The flag is captured by value and needs nothing from the caller's
  // scope.
  NativePlanTextsFn fixed(bool free) {
    return [free](const CreditSummary&, const QDateTime&) { return texts(free); };
  }
};

TEST_F(PlanDetailsTest, NegativeBalanceShowsZeroInDanger) {
  CreditSummary summary;
  // A debt of 40 must read as zero, not as a negative number.
  summary.balance = -40;
  NativePlanDetails panel(summary, fixed(false), std::nullopt, std::nullopt, {}, clock);
  EXPECT_TRUE(panel.texts().contains(QStringLiteral("0 credits")));
  EXPECT_EQ(NativePlanDetails::balanceText(1234567), QStringLiteral("1,234,567 credits"));
}

// The three panels cover an ended trial without an allowance (no bar), an ended trial with one (50
// / 200 = 0.25) and a running trial (40 / 100 = 0.4).
TEST_F(PlanDetailsTest, EndedWelcomeCreditsShowNoBarUnlessThereIsAnAllowance) {
  CreditSummary summary;
  summary.balance = 10;
  summary.trial = AccountTrial{clock.now().addDays(-1), 100, 40, false};
  NativePlanDetails ended(summary, fixed(true), std::nullopt, std::nullopt, {}, clock);
  EXPECT_TRUE(ended.bars().isEmpty());
  summary.grant = 200;
  summary.grantLeft = 50;
  NativePlanDetails allowance(summary, fixed(true), std::nullopt, std::nullopt, {}, clock);
  EXPECT_EQ(allowance.bars(), QList<double>{0.25});
  // The allowance is still set here, so the single 0.4 shows that a running trial takes its place.
  summary.trial->endsAt = clock.now().addDays(3);
  NativePlanDetails running(summary, fixed(true), std::nullopt, std::nullopt, {}, clock);
  EXPECT_EQ(running.bars(), QList<double>{0.4});
}

TEST_F(PlanDetailsTest, WelcomeBarEndsByItselfWhenTheCreditsExpire) {
  CreditSummary summary;
  // The expiry at 90 seconds falls between the ticks at 60 and 120, so the second tick is the one
  // that removes the bar.
  summary.trial = AccountTrial{clock.now().addSecs(90), 100, 40, false};
  NativePlanDetails panel(summary, fixed(true), std::nullopt, std::nullopt, {}, clock);
  EXPECT_EQ(panel.bars().size(), 1);
  advance(Millis(120'000));  // two of the panel's minute ticks
  EXPECT_TRUE(panel.bars().isEmpty());
}

TEST_F(PlanDetailsTest, StorageErrorWithoutRetryHasNoButton) {
  CreditSummary summary;
  // The empty function in the fifth place means that no retry is offered; the second panel differs
  // only in passing one.
  NativePlanDetails without(summary, fixed(false), std::nullopt, QStringLiteral("timeout"), {}, clock);
  EXPECT_TRUE(without.texts().contains(QStringLiteral("Storage usage could not load.")));
  EXPECT_FALSE(without.texts().contains(QStringLiteral("Retry storage")));
  int retries = 0;
  NativePlanDetails with(
      summary, fixed(false), std::nullopt, QStringLiteral("timeout"), [&] { ++retries; }, clock);
  EXPECT_TRUE(with.texts().contains(QStringLiteral("Retry storage")));
}

TEST_F(PlanDetailsTest, StorageStatesPickTheirNote) {
  CreditSummary summary;
  // Returns the panel's last text, so the storage note has to stay last for these checks to hold.
  const auto noteFor = [&](Json json) {
    NativePlanDetails panel(summary, fixed(false), StorageUsage(std::move(json)), std::nullopt, {}, clock);
    return panel.texts().last();
  };
  // An unfinished measurement picks its own note, even though 10 of 100 bytes would otherwise give
  // the ordinary one.
  EXPECT_TRUE(noteFor(Json{{"used_bytes", 10}, {"cap_bytes", 100}, {"measurement_complete", false}})
                  .startsWith(QStringLiteral("Storage is being measured.")));
  // Reaching the cap exactly already counts as full.
  EXPECT_TRUE(noteFor(Json{{"used_bytes", 100}, {"cap_bytes", 100}, {"measurement_complete", true}})
                  .startsWith(QStringLiteral("Storage full.")));
  EXPECT_TRUE(noteFor(Json{{"used_bytes", 10}, {"cap_bytes", 100}, {"measurement_complete", true}})
                  .startsWith(QStringLiteral("Files in projects you own count")));
}

TEST_F(PlanDetailsTest, RefusedWelcomeCreditsAreExplained) {
  // Built from JSON so that the path from the refusal reason to the shown sentence is covered as a
  // whole.
  const auto summary =
      CreditSummary::fromJson(Json{{"balance", 0}, {"welcome_credits_refusal", {{"reason", "duplicate"}}}});
  NativePlanDetails panel(summary, fixed(true), std::nullopt, std::nullopt, {}, clock);
  EXPECT_TRUE(
      panel.texts().contains(QStringLiteral("Welcome credits were not granted. This address has already "
                                            "received a welcome allowance or is not eligible.")));
}

}  // namespace
}  // namespace quorvel
