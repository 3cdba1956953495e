#include "state/boot_controller.h"

#include <gtest/gtest.h>

#include "data/app_config.h"
#include "data/service_test_fixture.h"
#include "data/store/cache_protection_exception.h"
#include "fake_clock.h"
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
    co_return 0;
  };
  (void)test::await(boot.prepare<int>(fail));
  test::await(boot.retry());
  EXPECT_EQ(restarts, 1);
  std::function<QCoro::Task<int>()> ok = []() -> QCoro::Task<int> { co_return 7; };
  EXPECT_EQ(test::await(boot.prepare<int>(ok)), 7);
  EXPECT_FALSE(boot.errorTitle.has_value());
}

TEST(BootController, TheSecondPhaseKeepsTheLaunchPageUpFor700Ms) {
  test::FakeClock clock;
  BootController boot("Windows secure storage", {}, std::nullopt, std::nullopt, clock);
  auto running = boot.run();
  EXPECT_EQ(boot.message, QString("Reading this computer\u2019s key from the Windows secure storage"));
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
  EXPECT_EQ(BootController::sending(5, 1), QString("Sending 1 change made offline \u00b7 1 of 1"));
  EXPECT_EQ(BootController::offlineProjects(2),
            "No connection. Opening the 2 projects kept on this computer.");
  EXPECT_EQ(BootController::offlineProjects(1),
            "No connection. Opening the 1 project kept on this computer.");
  EXPECT_EQ(BootController::offlineProjects(0), "No connection. Opening what this computer keeps.");
}

}  // namespace
}  // namespace quorvel
