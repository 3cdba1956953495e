/*
 * Tests DeviceLock against a fake clock, a real local store and a scripted sensor, then the
 * simulated check that an environment variable switches on. The fixture builds the lock over the
 * three; tests set the stored switch, the sensor's support and the sign-in, move the clock, and
 * read whether the lock closed. QCoro tasks start at once and run to their first real wait, so a
 * check stays pending until the clock is advanced past its one second.
 */
#include "features/device/device_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "data/store/local_store_test_fixture.h"
#include "features/device/dev_biometric.h"
#include "test_support.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A device check that answers as told, after a second of fake time, so that a
// second press can come while the first check runs.
class ScriptedAuthenticator final : public BiometricAuthenticator {
 public:
  explicit ScriptedAuthenticator(Clock& clock) : _clock(clock) {}

  bool supported = true;
  // The three ends a check can have: a pass, a refusal answered as false, and an exception.
  enum class Answer { pass, refuse, fail } answer = Answer::pass;
  int checks = 0;

  [[nodiscard]] QCoro::Task<bool> isSupported() const override { co_return supported; }
  // Counts a check when it starts, not when it ends, so a test can tell whether a second press
  // reached the sensor. The answer is read after the wait, so the value set when the clock moves
  // is the one that counts.
  [[nodiscard]] QCoro::Task<bool> authenticate(QString) override {
    ++checks;
    co_await _clock.sleep(1s);
    if (answer == Answer::fail) throw std::runtime_error("sensor gone");
    co_return answer == Answer::pass;
  }

 private:
  // Held by reference: the fixture's clock must outlive the authenticator and a check still asleep
  // on it.
  Clock& _clock;
};

// Gives each test a fresh store and clock from the base fixture, plus a lock whose sign-in answer
// the test can change through signedIn.
class DeviceLockTest : public test::LocalStoreTest {
 protected:
  void SetUp() override {
    // The base comes first, since the lock below is built over the store it sets up.
    test::LocalStoreTest::SetUp();
    authenticator = std::make_unique<ScriptedAuthenticator>(clock);
    // The lambda reads signedIn when the lock asks, so a test can change the flag after the lock
    // is built.
    lock = std::make_unique<DeviceLock>(DevicePreferences(*store), *authenticator, clock,
                                        [this] { return signedIn; });
  }
  void TearDown() override {
    // The lock goes before the base tears down the store that its preferences refer to.
    lock.reset();
    test::LocalStoreTest::TearDown();
  }
  // Writes through a separate DevicePreferences over the same store, so the lock has to find the
  // change in the store itself.
  void switchOn(bool on) { test::await(DevicePreferences(*store).setBiometricLock(on)); }

  bool signedIn = true;
  std::unique_ptr<ScriptedAuthenticator> authenticator;
  std::unique_ptr<DeviceLock> lock;
};

// Walks through absences around the limit of 300 seconds, then long ones in which a single
// condition is missing: 299 seconds stays open and 300 locks, while an hour does not lock without
// the sign-in, the sensor or the switch.
TEST_F(DeviceLockTest, AnAbsenceLocksFromFiveMinutesOnOnlyWhenEverythingAllowsIt) {
  struct Case {
    const char* name;
    bool switchOn;
    bool supported;
    bool signedIn;
    // Background reports, as offsets from the first; then the return.
    std::vector<std::chrono::seconds> pauses;
    std::chrono::seconds back;
    bool locks;
  };
  // In the row with two pauses the return comes 300 seconds after the first but only 180 after the
  // second, so it locks only if the second pause leaves the first time in place.
  const std::vector<Case> cases = {
      {"4:59 away", true, true, true, {0s}, 299s, false},
      {"5:00 away", true, true, true, {0s}, 300s, true},
      {"an hour away", true, true, true, {0s}, 3600s, true},
      {"a second pause keeps the first's time", true, true, true, {0s, 120s}, 300s, true},
      {"signed out", true, true, false, {0s}, 3600s, false},
      {"no biometrics on the device", true, false, true, {0s}, 3600s, false},
      {"the switch off", false, true, true, {0s}, 3600s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    switchOn(c.switchOn);
    authenticator->supported = c.supported;
    signedIn = c.signedIn;
    // A new lock for each row keeps a locked state or pause time from leaking into the next one.
    lock = std::make_unique<DeviceLock>(DevicePreferences(*store), *authenticator, clock,
                                        [this] { return signedIn; });
    // Where the clock stands, as an offset from the row's first pause. The rows give offsets but
    // the clock moves by differences: pauses at 0 and 120 with a return at 300 advance it by 0,
    // 120 and then 180.
    std::chrono::seconds at = 0s;
    for (const auto pause : c.pauses) {
      clock.advance(pause - at);
      at = pause;
      lock->paused();
    }
    clock.advance(c.back - at);
    test::await(lock->resumed());
    EXPECT_EQ(lock->locked(), c.locks);
    // Every return forgets the time, signed in or not.
    EXPECT_EQ(lock->pausedAt(), std::nullopt);
  }
}

// An hour with no pause reported does not count as an absence. After a 10 second absence the first
// return clears the time, so a second return an hour later has nothing to measure from.
TEST_F(DeviceLockTest, AReturnWithoutAPauseAndAResumeAfterTheFirstNeverLock) {
  switchOn(true);
  clock.advance(3600s);
  test::await(lock->resumed());
  EXPECT_FALSE(lock->locked());

  lock->paused();
  clock.advance(10s);
  test::await(lock->resumed());
  clock.advance(3600s);
  test::await(lock->resumed());
  EXPECT_FALSE(lock->locked());
}

// Covers the start of the app, where no absence is timed: the clock stays still, and the lock
// closes only when switch, sensor and sign-in are all there.
TEST_F(DeviceLockTest, ARestoredSignInStartsLockedOnlyWithTheSwitchOnADeviceThatCanCheck) {
  struct Case {
    const char* name;
    bool switchOn;
    bool supported;
    bool signedIn;
    bool locks;
  };
  for (const Case& c :
       {Case{"on", true, true, true, true}, Case{"off", false, true, true, false},
        Case{"unsupported", true, false, true, false}, Case{"signed out", true, true, false, false}}) {
    SCOPED_TRACE(c.name);
    switchOn(c.switchOn);
    authenticator->supported = c.supported;
    signedIn = c.signedIn;
    lock = std::make_unique<DeviceLock>(DevicePreferences(*store), *authenticator, clock,
                                        [this] { return signedIn; });
    test::await(lock->lockIfRestored());
    EXPECT_EQ(lock->locked(), c.locks);
  }
}

// Takes one locked lock through a refusal, a broken sensor and a pass, in that order, so each
// later try also proves that the one before left the lock usable.
TEST_F(DeviceLockTest, UnlockRunsOneCheckAtATimeAndOnlyAPassOpensTheLock) {
  switchOn(true);
  test::await(lock->lockIfRestored());
  // Asserted rather than expected, since the unlock steps below mean nothing on an open lock.
  ASSERT_TRUE(lock->locked());

  // Two quick presses: one check.
  authenticator->answer = ScriptedAuthenticator::Answer::refuse;
  // The call runs up to the sensor's wait before it returns, so busy is already set on the next
  // line.
  QCoro::Task<> first = lock->unlock();
  EXPECT_TRUE(lock->busy());
  // The second press ends without the clock moving, which shows that it does not wait for the
  // running check.
  test::await(lock->unlock());
  clock.advance(1s);
  test::await(std::move(first));
  EXPECT_EQ(authenticator->checks, 1);
  EXPECT_TRUE(lock->locked());
  EXPECT_FALSE(lock->busy());

  // A failing sensor is a refusal: still locked, ready for another try.
  authenticator->answer = ScriptedAuthenticator::Answer::fail;
  // The sensor throws after its second, yet awaiting the task must not throw: unlock keeps the
  // exception to itself.
  QCoro::Task<> failing = lock->unlock();
  clock.advance(1s);
  test::await(std::move(failing));
  EXPECT_TRUE(lock->locked());
  EXPECT_FALSE(lock->busy());

  authenticator->answer = ScriptedAuthenticator::Answer::pass;
  QCoro::Task<> passing = lock->unlock();
  clock.advance(1s);
  test::await(std::move(passing));
  EXPECT_FALSE(lock->locked());
  // Three checks for four presses: the refusal, the failure and the pass, with the ignored second
  // press adding none.
  EXPECT_EQ(authenticator->checks, 3);
}

// Destroys the lock while its check sleeps. The pending coroutine must then finish without
// touching the lock; the authenticator and clock are still alive, so the sensor can complete its
// answer.
TEST_F(DeviceLockTest, ALockGoneDuringTheCheckIsLeftAlone) {
  switchOn(true);
  test::await(lock->lockIfRestored());
  QCoro::Task<> check = lock->unlock();
  lock.reset();
  clock.advance(1s);
  test::await(std::move(check));
  EXPECT_EQ(authenticator->checks, 1);
}

// Requires both a known value, yes or no, and a service address on the local machine; otherwise
// the factory returns null. Both known values report a supported sensor and differ only in the
// outcome of the check.
TEST(DevBiometric, TheEnvironmentSimulatesACheckOnlyAgainstALocalService) {
  // Builds an environment of its own, so the result does not depend on the machine running the
  // test. A null value leaves the variable unset.
  const auto with = [](const char* value) {
    QProcessEnvironment environment;
    if (value != nullptr)
      environment.insert(QStringLiteral("QUORVEL_DEV_BIOMETRIC"), QString::fromLatin1(value));
    return environment;
  };
  const QString local = QStringLiteral("http://127.0.0.1:8787/api/v1");
  auto yes = devBiometricAuthenticator(with("yes"), local);
  ASSERT_NE(yes, nullptr);
  EXPECT_TRUE(test::await(yes->isSupported()));
  EXPECT_TRUE(test::await(yes->authenticate(QString())));
  auto no = devBiometricAuthenticator(with("no"), QStringLiteral("http://localhost:9/api/v1"));
  ASSERT_NE(no, nullptr);
  EXPECT_TRUE(test::await(no->isSupported()));
  EXPECT_FALSE(test::await(no->authenticate(QString())));
  // A usable value with a remote address still gives no simulated check.
  EXPECT_EQ(devBiometricAuthenticator(with("yes"), QStringLiteral("https://api.quorvel.app/api/v1")),
            nullptr);
  EXPECT_EQ(devBiometricAuthenticator(with("maybe"), local), nullptr);
  EXPECT_EQ(devBiometricAuthenticator(with(nullptr), local), nullptr);
}

}  // namespace
}  // namespace quorvel
