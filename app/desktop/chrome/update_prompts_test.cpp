/*
 * Tests of the update prompts against a scripted updater, with the confirmation answer and
 * diagnostic lines replaced by fixture members. Each test sets what the updater returns, awaits
 * one coroutine to its end, then reads the counters, toasts and stored check time. Passing null as
 * the context works because the paths awaited here either never reach the dialog or use the
 * injected confirmation.
 */
#include "desktop/chrome/update_prompts.h"

#include <gtest/gtest.h>

#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/window_close_coordinator.h"

namespace quorvel {
namespace {

TEST(LaunchUpdateCheckDue, AFutureTimeDoesNotHoldTheCheckBack) {
  const QDateTime now(QDate(2026, 5, 1), QTime(12, 0));
  struct Case {
    const char* name;
    std::optional<QDateTime> last;
    bool due;
  };
  // The third and fourth rows pin the boundary: an age of 86,399,999 ms is not due, 86,400,000 ms
  // is. The last two show that the size of a future offset does not matter.
  const Case cases[] = {
      {"never checked", std::nullopt, true},
      {"an hour ago", now.addSecs(-3600), false},
      {"a millisecond under a day", now.addMSecs(-updateCheckIntervalMs + 1), false},
      {"exactly a day", now.addMSecs(-updateCheckIntervalMs), true},
      {"two days ago", now.addDays(-2), true},
      {"a clock that ran ahead", now.addDays(30), true},
      {"a minute ahead", now.addSecs(60), true},
  };
  for (const Case& c : cases) EXPECT_EQ(launchUpdateCheckDue(c.last, now), c.due) << c.name;
}

// Answers at once from its public fields and counts the calls, so a test can prove that a step was
// not reached.
class FakeUpdater final : public DesktopUpdater {
 public:
  QCoro::Task<DesktopUpdateCheck> check() override {
    ++checks;
    co_return next;
  }
  QCoro::Task<std::optional<QString>> prepare() override {
    ++prepares;
    co_return prepareProblem;
  }
  QCoro::Task<> startUpdateAfterExit() override {
    ++starts;
    co_return;
  }
  // The fields are the current version, the latest version, whether an update is available, and
  // the error. By default the check succeeds and finds nothing newer.
  DesktopUpdateCheck next{QStringLiteral("1.4.0"), QStringLiteral("1.4.0"), false, std::nullopt};
  std::optional<QString> prepareProblem;
  int checks = 0;
  int prepares = 0;
  int starts = 0;
};

class UpdatePromptsTest : public test::ShellServicesTest {
 protected:
  // Builds a new set for every call, but all sets share the fixture's updater and lists, so counts
  // and texts add up over a test.
  UpdatePrompts prompts() {
    UpdatePrompts made{*locator};
    made.updater = &updater;
    // This lambda is a coroutine and reads its captures from the lambda object. That object stays
    // alive in the prompts held by the awaiting coroutine's frame.
    made.confirm = [this](QWidget*, QString, QString message, QString) -> QCoro::Task<bool> {
      confirmations << message;
      co_return confirmAnswer;
    };
    made.diagnose = [this](const QString& line) { diagnostics << line; };
    return made;
  }
  QStringList toastTexts() const {
    QStringList texts;
    for (const auto& toast : toasts.toasts()) texts << toast.message;
    return texts;
  }

  FakeUpdater updater;
  QStringList confirmations;
  QStringList diagnostics;
  bool confirmAnswer = false;
};

TEST_F(UpdatePromptsTest, TheLaunchCheckStoresTheTimeOnlyWhenUpToDate) {
  test::await(checkForDesktopUpdatesOnLaunch(nullptr, prompts()));
  EXPECT_EQ(updater.checks, 1);
  ASSERT_TRUE(preferences->lastUpdateCheck);
  // A tolerance is used because the clock moves on between the stamp and this line.
  EXPECT_LT(preferences->lastUpdateCheck->secsTo(QDateTime::currentDateTime()), 60);
  EXPECT_TRUE(toastTexts().isEmpty()) << "an up-to-date launch says nothing";
  // The second launch reads the time the first one stored, so the counter staying at 1 shows that
  // the interval is applied end to end.
  test::await(checkForDesktopUpdatesOnLaunch(nullptr, prompts()));
  EXPECT_EQ(updater.checks, 1) << "a check less than a day old holds the next back";
}

TEST_F(UpdatePromptsTest, AnOfferedOrFailedLaunchCheckStoresNoTime) {
  updater.next = DesktopUpdateCheck{QStringLiteral("1.4.0"), QStringLiteral("1.5.0"), true, std::nullopt};
  test::await(checkForDesktopUpdatesOnLaunch(nullptr, prompts()));
  EXPECT_FALSE(preferences->lastUpdateCheck);
  EXPECT_EQ(toastTexts(), QStringList{"Quorvel 1.5.0 is available."});
  // No time was stored by the first offer, so this launch is due again and the counter reaches 2.
  test::await(checkForDesktopUpdatesOnLaunch(nullptr, prompts()));
  EXPECT_EQ(updater.checks, 2) << "every launch offers it again";

  updater.next = DesktopUpdateCheck::failed(QStringLiteral("The update server is unreachable (timeout)."));
  test::await(checkForDesktopUpdatesOnLaunch(nullptr, prompts()));
  EXPECT_FALSE(preferences->lastUpdateCheck);
  // The failure goes to the diagnostic line instead of a toast, unlike in the menu check.
  EXPECT_EQ(diagnostics, QStringList{"Update check failed: The update server is unreachable (timeout)."});
  EXPECT_EQ(toastTexts().size(), 2) << "a failed launch check adds nothing to the two offers";
}

TEST_F(UpdatePromptsTest, AStoredTimeInTheFutureStillChecks) {
  // Stores a time 40 days ahead, so its age comes out negative and the check is due.
  test::await(preferences->update([](PreferencesController& stored) {
    stored.lastUpdateCheck = QDateTime::currentDateTime().addDays(40);
  }));
  test::await(checkForDesktopUpdatesOnLaunch(nullptr, prompts()));
  EXPECT_EQ(updater.checks, 1);
  ASSERT_TRUE(preferences->lastUpdateCheck);
  // The stored time was 40 days ahead, so a value under a minute from now can only be the new
  // stamp.
  EXPECT_LT(*preferences->lastUpdateCheck, QDateTime::currentDateTime().addSecs(60))
      << "the wrong time is replaced";
}

TEST_F(UpdatePromptsTest, TheMenuCheckSaysWhatItFound) {
  test::await(checkForDesktopUpdates(nullptr, prompts()));
  EXPECT_EQ(toastTexts(), QStringList({"Checking for updates…", "Quorvel 1.4.0 is up to date."}));
  for (const auto& toast : toasts.toasts()) toasts.dismiss(toast.id);
  // The same menu command now fails, and the error's text is expected after the fixed prefix in a
  // toast.
  updater.next = DesktopUpdateCheck::failed(QStringLiteral("The update server is unreachable (offline)."));
  test::await(checkForDesktopUpdates(nullptr, prompts()));
  EXPECT_EQ(toastTexts().last(), "Couldn't check for updates: The update server is unreachable (offline).");
}

// Walks the offer through its exits in order: declined, confirmed without a coordinator, then
// confirmed with one but with a failing download.
TEST_F(UpdatePromptsTest, CancellingTheConfirmationDownloadsNothing) {
  const DesktopUpdateCheck check{QStringLiteral("1.4.0"), QStringLiteral("1.5.0"), true, std::nullopt};
  confirmAnswer = false;
  test::await(offerDesktopUpdate(nullptr, prompts(), check));
  EXPECT_EQ(
      confirmations,
      QStringList{"Quorvel 1.5.0 is available (you have 1.4.0). Quorvel will quit, update and reopen."});
  EXPECT_EQ(updater.prepares, 0);
  confirmAnswer = true;
  test::await(offerDesktopUpdate(nullptr, prompts(), check));
  EXPECT_EQ(updater.prepares, 0) << "without the close coordinator nothing is fetched";
  EXPECT_EQ(toastTexts().last(), "Couldn't start the update. Try again in a moment.");
  // With the coordinator registered, the offer gets past the lookup and calls prepare() for the
  // first time.
  locator->registerAs(std::make_shared<WindowCloseCoordinator>(*locator));
  updater.prepareProblem = QStringLiteral("The download was cut off.");
  test::await(offerDesktopUpdate(nullptr, prompts(), check));
  EXPECT_EQ(updater.prepares, 1);
  EXPECT_EQ(toastTexts().last(), "Couldn't get the update: The download was cut off.");
  // A failed prepare() returns before quit() is called, so the update is never started.
  EXPECT_EQ(updater.starts, 0);
}

}  // namespace
}  // namespace quorvel
