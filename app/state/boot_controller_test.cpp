/*
 * Checks both boot phases: the texts shown after a failure, the shortest launch time, what a retry
 * runs again, and how waiters are released. The first tests use a bare BootController with a fake
 * clock. The later ones put it over a real application controller whose secure storage fails a
 * chosen number of reads, so an error travels the whole way from storage to the launch page. Time
 * moves only when a test advances the clock.
 */
#include "state/boot_controller.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "data/app_config.h"
#include "data/service_test_fixture.h"
#include "data/store/cache_key_store.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "fake_clock.h"
#include "services/auth_service.h"
#include "services/local_error_log.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

struct FailureCase {
  const char* name;
  std::function<void()> raise;
  const char* title;
  std::optional<QString> message;  // none: the error's own message is checked separately
};

class BootPrepareTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BootPrepareTest, AFailedFirstPhaseShowsItsTitleAndMessage) {
  const FailureCase& c = GetParam();
  test::FakeClock clock;
  BootController boot("Windows secure storage", {}, std::nullopt, std::nullopt, clock);
  // The error is thrown inside the coroutine, so it reaches prepare through the awaited task,
  // where it is caught and turned into an empty result.
  std::function<QCoro::Task<int>()> create = [&c]() -> QCoro::Task<int> {
    c.raise();
    co_return 1;
  };
  const std::optional<int> result = test::await(boot.prepare<int>(create));
  EXPECT_FALSE(result.has_value());
  EXPECT_FALSE(boot.preparing);
  EXPECT_EQ(boot.errorTitle, QString::fromUtf8(c.title));
  if (c.message) {
    EXPECT_EQ(boot.message, *c.message);
  }
}

// The release and schema cases take the expected message from the exception itself, because
// showFailure passes that text on unchanged. The other two spell out the fixed texts.
const FailureCase kFailures[] = {
    {"Release", [] { throw ReleaseConfigurationException("QUORVEL_API_BASE_URL"); },
     "Quorvel release configuration is invalid",
     ReleaseConfigurationException("QUORVEL_API_BASE_URL").message()},
    {"Schema", [] { throw UnsupportedCacheSchemaException(); }, "Your offline library couldn\u2019t open",
     UnsupportedCacheSchemaException().message()},
    {"Protection", [] { throw CacheProtectionException("locked"); },
     "Your offline library couldn\u2019t open",
     QString("Unlock this device and its key store, and check that there is free storage. Then try again. If "
             "it still fails, restart Quorvel or contact support. Your saved research stays protected.")},
    {"Other", [] { throw std::runtime_error("boom"); }, "Quorvel couldn\u2019t start",
     QString("Try again, or restart Quorvel. If it still fails, contact support. Your saved research stays "
             "protected.")},
};

INSTANTIATE_TEST_SUITE_P(Cases, BootPrepareTest, ::testing::ValuesIn(kFailures), test::CaseName());

// The restart callback only counts here, so errorTitle outlives the retry and is cleared by the
// next prepare. A retry before any failure must leave the count at 0.
TEST(BootController, RetryRunsTheStartOnlyAfterAFailure) {
  test::FakeClock clock;
  int restarts = 0;
  BootController boot(
      "store",
      [&restarts]() -> QCoro::Task<> {
        ++restarts;
        co_return;
      },
      std::nullopt, std::nullopt, clock);
  test::await(boot.retry());
  EXPECT_EQ(restarts, 0);
  std::function<QCoro::Task<int>()> fail = []() -> QCoro::Task<int> {
    throw std::runtime_error("x");
    // Never reached, but it makes the lambda a coroutine, so the error is stored in the task
    // instead of leaving the call itself.
    co_return 0;
  };
  (void)test::await(boot.prepare<int>(fail));
  test::await(boot.retry());
  EXPECT_EQ(restarts, 1);
  std::function<QCoro::Task<int>()> ok = []() -> QCoro::Task<int> { co_return 7; };
  EXPECT_EQ(test::await(boot.prepare<int>(ok)), 7);
  EXPECT_FALSE(boot.errorTitle.has_value());
}

// Without an application controller the phase skips the sign-in and goes straight to the hold,
// which leaves the launch time as the only thing measured.
TEST(BootController, TheSecondPhaseKeepsTheLaunchPageUpFor700Ms) {
  test::FakeClock clock;
  BootController boot("Windows secure storage", {}, std::nullopt, std::nullopt, clock);
  auto running = boot.run();
  EXPECT_EQ(boot.message, QString("Reading this computer\u2019s key from the Windows secure storage"));
  // One millisecond short of the limit, the task must still be waiting; the next millisecond ends
  // it.
  clock.advance(std::chrono::milliseconds(699));
  EXPECT_FALSE(test::finished(running));
  EXPECT_FALSE(boot.finished);
  clock.advance(std::chrono::milliseconds(1));
  test::await(std::move(running));
  EXPECT_TRUE(boot.finished);
}

TEST(BootController, LaunchTexts) {
  EXPECT_EQ(BootController::sending(1, 3), QString("Sending 3 changes made offline \u00b7 1 of 3"));
  EXPECT_EQ(BootController::sending(0, 1), QString("Sending 1 change made offline \u00b7 0 of 1"));
  // More sent than the total is cut down to the total.
  EXPECT_EQ(BootController::sending(5, 1), QString("Sending 1 change made offline \u00b7 1 of 1"));
  EXPECT_EQ(BootController::offlineProjects(2),
            "No connection. Opening the 2 projects kept on this computer.");
  EXPECT_EQ(BootController::offlineProjects(1),
            "No connection. Opening the 1 project kept on this computer.");
  EXPECT_EQ(BootController::offlineProjects(0), "No connection. Opening what this computer keeps.");
}

// ---- A failed second phase and its retry, over a real application controller

// The secure storage of named secrets: its next reads fail with a chosen
// error, later ones answer from memory.
class FlakySecrets final : public CacheKeyStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString name) override {
    // Counted before the failure test, so failed attempts are included and the number shows how
    // often the phase really ran.
    if (name == AuthService::tokenKey) ++tokenReads;
    if (failures > 0) {
      // Lowered before the throw, so a count of 1 fails one read and the next one answers from
      // `values`.
      --failures;
      std::rethrow_exception(failure);
    }
    co_return values.contains(name) ? std::optional<QString>(values.value(name)) : std::nullopt;
  }
  QCoro::Task<> write(QString name, QString value) override {
    values.insert(name, value);
    co_return;
  }
  QCoro::Task<> remove(QString name) override {
    values.remove(name);
    co_return;
  }

  // Replaces any failures still outstanding instead of adding to them. The count covers reads of
  // every name, not just the token.
  void failNextReads(int count, std::exception_ptr error) {
    failures = count;
    failure = std::move(error);
  }

  QHash<QString, QString> values;
  int failures = 0;
  std::exception_ptr failure;
  int tokenReads = 0;
};

// The order of the bases matters: ServiceTest must be built first, because AppStack's constructor
// already uses its service, client and clock.
class BootSecondPhaseTest : public test::ServiceTest, public test::AppStack {
 protected:
  BootSecondPhaseTest() : AppStack(service, client, clock, std::make_shared<FlakySecrets>()) {}

  void SetUp() override {
    boot = std::make_unique<BootController>(
        QStringLiteral("Windows secure storage"),
        [this]() -> QCoro::Task<> {
          ++restarts;
          co_return;
        },
        std::nullopt, std::nullopt, clock);
    // The stack has built `app` by now. BootController only points to it and does not own it.
    boot->appController = app.get();
  }

  // Waits for the task, moving the fake clock on so the launch page's
  // shortest time can pass.
  bool advanceUntilDone(const QCoro::Task<>& task) {
    // Moves time in steps of 50 ms, so a 700 ms hold needs 14 of them. The first test comes before
    // any step, so a finished task does not move the clock.
    return test::waitUntil([&] {
      if (test::finished(task)) return true;
      clock.advance(std::chrono::milliseconds(50));
      return test::finished(task);
    });
  }

  // The cast holds because this fixture's constructor puts a FlakySecrets into secureStorage.
  // `secrets` is null here and cannot be used instead.
  FlakySecrets& flaky() { return static_cast<FlakySecrets&>(*secureStorage); }

  // Destroyed before `app`, which belongs to a base class.
  std::unique_ptr<BootController> boot;
  int restarts = 0;
};

// `error` is a function, so the exception is made when the test runs, not when the cases are
// listed.
struct SecondPhaseFailure {
  const char* name;
  std::function<std::exception_ptr()> error;
  QString title;
  QString message;
};

class BootSecondPhaseFailure : public BootSecondPhaseTest,
                               public ::testing::WithParamInterface<SecondPhaseFailure> {};

TEST_P(BootSecondPhaseFailure, IsRecordedAndShownAndTryAgainRunsOnlyTheSecondPhase) {
  // A single failure: the first run meets it and the retry reads normally.
  flaky().failNextReads(1, GetParam().error());
  // The log is one shared instance that may already hold lines from other tests, so the test
  // compares against this copy instead of expecting an empty log.
  const QStringList logged = LocalErrorLog::instance().lines();
  // The wait starts before the run, to show that a failed phase leaves it open and that the same
  // wait is answered after the retry.
  auto waiting = boot->untilFinished();

  // Needs no clock step, because a failure returns before the hold.
  test::await(boot->run());
  EXPECT_EQ(boot->errorTitle, GetParam().title);
  EXPECT_EQ(boot->message, GetParam().message);
  EXPECT_FALSE(boot->finished);
  EXPECT_FALSE(boot->preparing) << "the recovery panel's Try again is enabled";
  EXPECT_FALSE(test::finished(waiting)) << "nothing hands over after a failed second phase";
  ASSERT_NE(LocalErrorLog::instance().lines(), logged) << "the failure is recorded";
  const Json record = Json::parse(LocalErrorLog::instance().lines().last().toStdString());
  EXPECT_EQ(record.at("origin"), "controller");

  // The task runs up to its first suspension within this call, so the cleared title and the first
  // message can be checked without waiting.
  auto retrying = boot->retry();
  EXPECT_FALSE(boot->errorTitle.has_value()) << "the progress comes back at once";
  EXPECT_EQ(boot->message, QString("Reading this computer\u2019s key from the Windows secure storage"));
  // A second press while the phase runs again starts nothing more.
  auto pressedAgain = boot->retry();
  EXPECT_TRUE(test::finished(pressedAgain));
  ASSERT_TRUE(advanceUntilDone(retrying));
  test::await(std::move(retrying));

  EXPECT_EQ(restarts, 0) << "the services exist; the first phase does not run again";
  // One token read for each run of the phase: the failed one and the retried one. The second press
  // added none.
  EXPECT_EQ(flaky().tokenReads, 2);
  EXPECT_TRUE(boot->finished);
  EXPECT_FALSE(boot->errorTitle.has_value());
  // The storage holds no token, so the start ends signed out.
  EXPECT_EQ(boot->outcome(), BootOutcome::signedOut);
  EXPECT_TRUE(test::await(std::move(waiting)));
  EXPECT_TRUE(test::await(boot->untilFinished())) << "answers at once once finished";

  // Once the phase has ended there is nothing to retry.
  test::await(boot->retry());
  EXPECT_EQ(flaky().tokenReads, 2);
  EXPECT_EQ(restarts, 0);
}

// Both errors come from the storage, yet only the protection error gets the offline library title;
// the plain key store error falls to the general one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootSecondPhaseFailure,
    ::testing::Values(
        SecondPhaseFailure{
            "secure_storage_unreadable",
            [] { return std::make_exception_ptr(CacheKeyStoreError(QStringLiteral("locked"))); },
            QStringLiteral("Quorvel couldn\u2019t start"),
            QStringLiteral("Try again, or restart Quorvel. If it still fails, contact support. Your saved "
                           "research stays protected.")},
        SecondPhaseFailure{
            "store_protection",
            [] { return std::make_exception_ptr(CacheProtectionException(QStringLiteral("sealed"))); },
            QStringLiteral("Your offline library couldn\u2019t open"),
            QStringLiteral("Unlock this device and its key store, and check that there is free storage. "
                           "Then try again. If it still fails, restart Quorvel or contact support. Your "
                           "saved research stays protected.")}),
    test::CaseName());

TEST_F(BootSecondPhaseTest, ASecondFailureShowsTheRecoveryAgain) {
  // Two failures, one for each of the first two runs, so the third is the first to succeed and the
  // token is read three times.
  flaky().failNextReads(2, std::make_exception_ptr(CacheKeyStoreError(QStringLiteral("locked"))));
  test::await(boot->run());
  ASSERT_TRUE(boot->errorTitle.has_value());
  // This retry fails before the hold, so it too ends without moving the clock.
  test::await(boot->retry());
  EXPECT_EQ(boot->errorTitle, QString("Quorvel couldn\u2019t start"));
  EXPECT_FALSE(boot->finished);

  auto third = boot->retry();
  ASSERT_TRUE(advanceUntilDone(third));
  EXPECT_TRUE(boot->finished);
  EXPECT_EQ(flaky().tokenReads, 3);
}

TEST_F(BootSecondPhaseTest, AControllerThatGoesAwayLetsItsWaitersGo) {
  flaky().failNextReads(1, std::make_exception_ptr(CacheKeyStoreError(QStringLiteral("locked"))));
  test::await(boot->run());
  auto waiting = boot->untilFinished();
  EXPECT_FALSE(test::finished(waiting));
  // The destructor answers the open wait with false. The waiter reads that from its own copy of
  // the shared run, so the await below does not touch the destroyed controller.
  boot.reset();
  EXPECT_FALSE(test::await(std::move(waiting)));
}

}  // namespace
}  // namespace quorvel
